#pragma once
// Effector2D: the base of the components that change how bodies touching one of their game object's
// colliders move. A collider marked usedByEffector reports its contacts to the first effector of its
// game object, which records them (one record per contact side), may decide on each contact when it
// begins, and acts on the recorded bodies once per step after the world has stepped. An effector that
// uses its collider mask also decides which colliders meet its colliders at all.

#include <box2d/box2d.h>

#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Utilities/BitField.h"

class Collider2D;
class PhysicsScene2D;

// One side of one library contact, seen from the effector.
struct EffectorContact
{
    b2Body* effectorBody = nullptr;
    Collider2D* effectorCollider = nullptr;
    b2Fixture* effectorFixture = nullptr;
    int32_t effectorChildIndex = 0;
    b2Body* otherBody = nullptr;
    Collider2D* otherCollider = nullptr;
    b2Fixture* otherFixture = nullptr;
    int32_t otherChildIndex = 0;
    b2Contact* contact = nullptr;
    bool effectorIsFixtureA = false;
};

// xorshift128 over four words; seeded as the generator seeded with 0 by next = previous * 1812433253 + 1.
struct EffectorRandom
{
    uint32_t x = 0, y = 1, z = 1812433254u, w = 1900727103u;

    uint32_t Next()
    {
        uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }
    // A value in [0, 1).
    float NextFloat() { return static_cast<float>(Next() & 0x7FFFFFu) * 1.192093e-7f; }
};

class Effector2D : public Behaviour
{
    DECLARE_NATIVE_CLASS(Effector2D, Behaviour, Effector2D)
public:
    explicit Effector2D(MemLabelId label) : Behaviour(label) {}
    ~Effector2D() override;

    void AwakeAfterLoad(int32_t mode) override;
    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    virtual void OnContactBegin(EffectorContact& record) { (void)record; }
    virtual void ApplyEffector(float timeStep) { (void)timeStep; }
    virtual bool TracksContacts() const { return true; }
    virtual bool ExcludesCollider(const Collider2D* other) const
    {
        (void)other;
        return false;
    }
    virtual bool NeedsCollider() const { return true; }
    virtual bool SuitsTriggerColliders() const = 0;
    virtual bool SuitsSolidColliders() const = 0;
    virtual void Refresh();

    // The contact listener's hooks (called first at a contact's begin and end) and the contact
    // filter's mask rule.
    static void DispatchContactBegin(b2Contact* contact);
    static void DispatchContactEnd(b2Contact* contact);
    static bool AllowsCollision(const Collider2D* a, const Collider2D* b);
    // The first effector of the collider's game object, or null.
    static Effector2D* FindEffector(const Collider2D* collider);
    // Clears the enabled bit of a contact and marks it, so it stays disabled until it ends.
    static void DisableContactForLife(b2Contact* contact);

    bool GetUseColliderMask() const { return m_UseColliderMask; }
    void SetUseColliderMask(bool value);
    int32_t GetColliderMask() const { return static_cast<int32_t>(m_ColliderMask.m_Bits); }
    void SetColliderMask(int32_t mask);

    const std::vector<EffectorContact>& GetContacts() const { return m_Contacts; }
    // The world holding the recorded contacts is going away.
    void ForgetContacts() { m_Contacts.clear(); }
    PhysicsScene2D* GetScene() const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_UseColliderMask, "m_UseColliderMask");
        transfer.Align();
        transfer.Transfer(m_ColliderMask, "m_ColliderMask");
    }

protected:
    // Wakes a non-static body; a static one is kept asleep and still.
    static void WakeRecordedBody(b2Body* body);
    void WakeRecordedBodies();

    std::vector<EffectorContact> m_Contacts;
    bool m_UseColliderMask = true;
    BitField32 m_ColliderMask;

private:
    int32_t m_SceneHandle = -1;
};
