#pragma once
// The contact store of one 2D world: library contact events (begin, pre-solve, post-solve, end),
// gathered per collider pair, turned once per step into the six collision and trigger messages that
// scripts receive. The queries IsTouching and IsTouchingLayers read the same records. Also the
// world's contact listener and contact filter.

#include <box2d/box2d.h>

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Runtime/Math/Vector2.h"

class Collider2D;
class Rigidbody2D;
class PhysicsScene2D;

struct ContactEntry2D
{
    bool enabled = false;
    b2Contact* contact = nullptr;
    b2Fixture* shapeA = nullptr;
    b2Fixture* shapeB = nullptr;
    int32_t childA = 0;
    int32_t childB = 0;
    uint32_t stamp = 0;
    int32_t pointCount = 0;
    Vector2f normal; // from collider B towards collider A
    Vector2f points[2];
    Vector2f relativeVelocities[2];
    float separations[2] = {0.0f, 0.0f};
    float normalImpulses[2] = {0.0f, 0.0f};
    float tangentImpulses[2] = {0.0f, 0.0f};
};

enum ContactState2D : int32_t
{
    kContactEntered = 1,
    kContactExited = 2,
    kContactEnteredAndExited = 3,
    kContactStaying = 4,
};

struct ContactRecord2D
{
    static constexpr int kMaxEntries = 32;
    ContactEntry2D entries[kMaxEntries];
    int32_t entryCount = 0;
    int32_t state = kContactEntered;
    int32_t touchingCount = 0;
    Collider2D* colliderA = nullptr; // the lower instance ID
    Collider2D* colliderB = nullptr;
    int32_t rigidbodyA = 0; // instance IDs of the attached rigid bodies at creation (0: none)
    int32_t rigidbodyB = 0;
    Collider2D* receivingCollider = nullptr;
    int32_t index = -1;
    bool enabled = true;
    bool trigger = false;
    bool markedForReuse = false;
    bool swapped = false;

    bool IsTouchingState() const { return state == kContactEntered || state == kContactStaying; }
};

class PhysicsContacts2D
{
public:
    explicit PhysicsContacts2D(PhysicsScene2D* scene) : m_Scene(scene) {}
    virtual ~PhysicsContacts2D();

    void BeginContact(b2Contact* contact);
    void UpdateContactPoints(b2Contact* contact);
    void AddContactImpulses(b2Contact* contact, const b2ContactImpulse* impulse);
    void EndContact(b2Contact* contact);
    // Turns record states into messages and sends them when send is set; with a collider only that
    // collider's records.
    void ReportContacts(Collider2D* collider, bool send);
    void RemoveColliderContacts(Collider2D* collider);
    void MarkColliderContactsForReuse(Collider2D* collider);

    void CountStep() { ++m_StepStamp; }
    const std::vector<ContactRecord2D*>& GetRecords() const { return m_Records; }
    ContactRecord2D* FindRecord(const Collider2D* a, const Collider2D* b) const;
    bool IsDispatching() const { return m_Dispatching; }

    // The 32-bit pair hash of two instance IDs.
    static uint32_t PairHash(int32_t idA, int32_t idB);

private:
    struct PairKey
    {
        const Collider2D* a;
        const Collider2D* b;
        bool operator==(const PairKey& o) const { return a == o.a && b == o.b; }
    };
    struct PairKeyHash
    {
        size_t operator()(const PairKey& k) const;
    };
    struct Link
    {
        ContactRecord2D* record = nullptr;
        int32_t entry = -1;
    };
    struct Message
    {
        int kind; // 0 enter, 1 stay, 2 exit
        bool trigger;
        Collider2D* colliderA;
        Collider2D* colliderB;
        Rigidbody2D* rigidbodyA;
        Rigidbody2D* rigidbodyB;
        ContactRecord2D* copy; // collisions only
    };

    ContactRecord2D* AllocateRecord();
    void FreeRecord(ContactRecord2D* record);
    void RemoveRecord(ContactRecord2D* record);
    void ProduceMessages(ContactRecord2D* record, bool send, std::vector<Message>& out);
    void Dispatch(std::vector<Message>& messages);
    void FillManifold(b2Contact* contact, ContactEntry2D& entry, bool swapped, bool velocities);

    PhysicsScene2D* m_Scene;
    std::vector<ContactRecord2D*> m_Records;
    std::unordered_map<PairKey, int32_t, PairKeyHash> m_PairMap;
    std::unordered_map<b2Contact*, Link> m_Links;
    std::vector<ContactRecord2D*> m_FreeRecords;
    std::vector<ContactRecord2D*> m_ScratchCopies;
    uint32_t m_StepStamp = 0;
    bool m_Dispatching = false;
};

class WorldContactListener2D : public b2ContactListener
{
public:
    explicit WorldContactListener2D(PhysicsContacts2D* contacts) : m_Contacts(contacts) {}
    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;
    void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override;
    void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override;

private:
    PhysicsContacts2D* m_Contacts;
};

class WorldContactFilter2D : public b2ContactFilter
{
public:
    explicit WorldContactFilter2D(PhysicsScene2D* scene) : m_Scene(scene) {}
    bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) override;

private:
    static void WakeForNewContact(b2Fixture* fixtureA, b2Fixture* fixtureB);
    PhysicsScene2D* m_Scene;
};

// The collider of a fixture (its user data).
inline Collider2D* GetFixtureCollider(const b2Fixture* fixture)
{
    return reinterpret_cast<Collider2D*>(const_cast<b2Fixture*>(fixture)->GetUserData().pointer);
}
// The rigid body of a library body (its user data); null for ground bodies.
inline Rigidbody2D* GetBodyRigidbody(const b2Body* body)
{
    return reinterpret_cast<Rigidbody2D*>(const_cast<b2Body*>(body)->GetUserData().pointer);
}
