#pragma once
// PhysicsManager2D: the one object through which the engine reaches 2D physics. It owns the 2D
// physics scenes by handle, reads transform changes into bodies, steps the default scene in the
// fixed update and writes the poses back in depth order, interpolates between steps, and builds the
// script-side collision report.

#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

#include "Modules/Physics2D/PhysicsScene2D.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

class Collider2D;
class GameObject;
class Rigidbody2D;
struct ContactRecord2D;
struct ParticleBlock2D;
struct ParticleCollision2D;
struct ParticleCollisionParameters2D;
struct ParticleForce2D;
struct ParticleOverlapBlock2D;
struct RaycastHit2D;

class PhysicsManager2D : public IPhysics2D
{
public:
    static constexpr int32_t kMinimumContactArrayLength = 128;

    explicit PhysicsManager2D(MemLabelId label);
    ~PhysicsManager2D() override;
    PhysicsManager2D(const PhysicsManager2D&) = delete;
    PhysicsManager2D& operator=(const PhysicsManager2D&) = delete;

    // The fixed-update step of the default scene (when auto simulation is on).
    virtual void FixedUpdate();
    // Interpolation of the default scene's bodies between two fixed steps.
    virtual void Update();
    // The script-side report of one collision message (a contact record whose receiving collider
    // is set); null when the script layer is absent.
    virtual void* CreateCollision2D(const ContactRecord2D& record);
    virtual bool GetRayIntersection(int32_t handle, const Vector3f& origin, const Vector3f& direction, int32_t layerMask,
                                    RaycastHit2D& hit, float distance);
    virtual GameObject* GetHitGameObject(int32_t colliderInstanceID);
    virtual Vector2f GetRigidbodyVelocity(Rigidbody2D& body);
    virtual bool IsRigidbodyKinematic(const Rigidbody2D& body);
    virtual void AutoSyncTransforms();
    virtual void SetAutoSyncTransforms(bool value);
    virtual bool GetAutoSyncTransforms() const;
    virtual int32_t CreatePhysicsScene();
    virtual void DestroyPhysicsScene(int32_t handle);
    virtual bool IsDefaultPhysicsScene(int32_t handle) const { return handle == m_DefaultSceneHandle; }
    virtual int32_t GetDefaultPhysicsSceneHandle() const { return m_DefaultSceneHandle; }
    virtual int32_t GetPhysicsSceneHandle(GameObject* gameObject) const;
    // The particle system's services: its particles against the scene's colliders, its particle paths
    // against a list of colliders, and the forces it collected (applied later in the frame).
    virtual void FindParticleCollisions(int32_t handle, const float* parameters, const ParticleBlock2D* blocks, int32_t blockCount,
                                        int32_t particleCount, const ParticleCollisionParameters2D& collision,
                                        std::vector<ParticleCollision2D>& collisions, std::vector<ParticleForce2D>& forces);
    virtual void TestParticleOverlaps(ParticleOverlapBlock2D* blocks, int32_t blockCount, Collider2D* const* colliders,
                                      int32_t colliderCount);
    virtual void ApplyParticleForces(const std::vector<ParticleForce2D>& forces);

    bool Simulate(PhysicsScene2D* scene, float step);
    void SyncTransforms();
    void ClearTransformChanges();
    PhysicsScene2D* GetPhysicsScene(int32_t handle) const;
    PhysicsScene2D* GetPhysicsSceneForGameObject(GameObject* gameObject) const;
    PhysicsScene2D* GetDefaultPhysicsScene() const { return GetPhysicsScene(m_DefaultSceneHandle); }
    void SetGravity(float x, float y);
    void ResetContactsOutsidePlay(int32_t handle);

    // Registration of the manager's systems, loop entries and default scene (settings class start)
    // and its undoing (settings class clean-up).
    void Register();
    void Unregister();
    bool IsRegistered() const { return m_DefaultSceneHandle >= 0; }
    // After every scene unload: empty scenes get a fresh world.
    void RecreateEmptyWorlds();
    // Before the script domain unloads: the cached report objects are forgotten.
    void ReleaseCachedReports();

    void RegisterCollider(Collider2D& collider);
    void UnregisterCollider(Collider2D& collider);
    void RegisterRigidbodyTransform(Rigidbody2D& body, bool interested);

    // The length of the shared contact array after a report of count points, given the cached length
    // (0 when none): at least 128 when first made, replaced by exactly count when too short.
    static int32_t NextContactArrayLength(int32_t cachedLength, int32_t count)
    {
        if (cachedLength <= 0)
            return count > kMinimumContactArrayLength ? count : kMinimumContactArrayLength;
        return cachedLength < count ? count : cachedLength;
    }
    // The cached contact array length while collision callbacks are reused (tests).
    int32_t GetCachedContactArrayLength() const { return m_CachedContactArrayLength; }

private:
    void SyncRigidbodyTransforms();
    void SyncColliderTransforms();
    static void RigidbodyHierarchyChanged(const TransformAccess* accesses, uint32_t count);
    static void ColliderHierarchyChanged(const TransformAccess* accesses, uint32_t count);

    MemLabelId m_Label;
    TransformChangeDispatch::Handle m_RigidbodyT = -1;
    TransformChangeDispatch::Handle m_RigidbodyR = -1;
    TransformChangeDispatch::Handle m_RigidbodyS = -1;
    TransformChangeDispatch::Handle m_RigidbodyAnim = -1;
    TransformChangeDispatch::Handle m_ColliderTRS = -1;
    TransformHierarchyChangeDispatch::Handle m_RigidbodyHierarchy = -1;
    TransformHierarchyChangeDispatch::Handle m_ColliderHierarchy = -1;
    std::unordered_map<int32_t, int32_t> m_ColliderMap;
    std::map<uint32_t, PhysicsScene2D*> m_Scenes;
    int32_t m_DefaultSceneHandle = -1;
    uint32_t m_NextSceneHandle = 0;
    uint32_t m_CachedCollisionHandle = 0;
    uint32_t m_CachedContactArrayHandle = 0;
    int32_t m_CachedContactArrayLength = 0;
};

// The installed manager, or null outside the module's life.
PhysicsManager2D* GetPhysicsManager2D();

// Module start-up and shut-down (creates and destroys the manager, installs the contact table).
void InitializePhysics2DModule();
void CleanupPhysics2DModule();

// Builds the script-side collision report of a record; installed by the script layer of 2D physics.
typedef void* (*Collision2DFactory)(const ContactRecord2D& record, bool reuse, uint32_t* cachedObject,
                                    uint32_t* cachedArray, int32_t* cachedArrayLength);
void SetCollision2DFactory(Collision2DFactory factory);
