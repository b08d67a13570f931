#pragma once
// PhysicsScene2D: the record behind one 2D physics scene. It owns the library world, its static
// ground body, the contact store with its listener and filter, and the bookkeeping the components
// share: rigid bodies by hierarchy depth (parents before children), the interpolation list, and the
// collider pairs told to ignore each other. The 2D physics manager keys the scenes by handle and
// steps them.

#include <box2d/box2d.h>

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

class Collider2D;
class Effector2D;
class Joint2D;
class Rigidbody2D;
class PhysicsContacts2D;
class WorldContactListener2D;
class WorldContactFilter2D;

// A pose as the transform sees it.
struct Pose2D
{
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf rotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
};

// The per-body record the step and the interpolation read and write.
struct RigidbodyPoseState
{
    int32_t interpolationSlot = -1;
    Rigidbody2D* owner = nullptr;
    Pose2D previous;
    Pose2D current;
    Pose2D transformPose; // last read from or written to the transform; the interpolation output
    Pose2D extrapolation;
    Vector2f savedVelocity = Vector2f(0.0f, 0.0f);
    float savedAngularVelocity = 0.0f; // radians per second
    bool valid = false;
    bool positionMovePending = false;
    bool rotationMovePending = false;
    bool poseFlag = false;
};

class PhysicsScene2D
{
public:
    static constexpr int kDepthListCount = 64;

    PhysicsScene2D(MemLabelId label, int32_t handle);
    ~PhysicsScene2D();
    PhysicsScene2D(const PhysicsScene2D&) = delete;
    PhysicsScene2D& operator=(const PhysicsScene2D&) = delete;

    // Creates the library world (the settings' gravity, zero without settings), the contact store,
    // its listener and filter, and the static ground body; returns the ground body.
    b2Body* CreateWorld();
    void DestroyWorld();
    // No world, or only the ground body without fixtures and joints.
    bool IsEmpty() const;

    int32_t GetHandle() const { return m_Handle; }
    MemLabelId GetMemLabel() const { return m_Label; }
    b2World* GetWorld() const { return m_World; }
    b2Body* GetGroundBody() const { return m_GroundBody; }
    PhysicsContacts2D* GetContacts() const { return m_Contacts; }

    // Depth 0-63; negative depths give list 0, deeper ones list 63.
    std::vector<Rigidbody2D*>& GetDepthList(int depth);
    void AddRigidbody(Rigidbody2D* body);
    void RemoveRigidbody(Rigidbody2D* body);

    // Ignored collider pairs (ordered by instance ID); a change refilters both colliders.
    void SetIgnoreCollision(Collider2D* a, Collider2D* b, bool ignore);
    bool IsIgnoredCollision(const Collider2D* a, const Collider2D* b) const;
    void RemoveIgnoredCollider(const Collider2D* collider);

    // One step of the library world; the contact store counts it first.
    void Step(int32_t velocityIterations, int32_t positionIterations, float step);
    // Joints with a finite break force or torque, in the order they became breakable.
    void AddBreakableJoint(Joint2D* joint);
    void RemoveBreakableJoint(Joint2D* joint);
    const std::vector<Joint2D*>& GetBreakableJoints() const { return m_BreakableJoints; }
    // After a step: a joint whose reaction exceeds a threshold gets "OnJointBreak2D" and is destroyed.
    void ProcessJointBreaks(float step);
    // Effectors in registration order; after each step every one with a recorded contact acts.
    void RegisterEffector(Effector2D* effector);
    void UnregisterEffector(Effector2D* effector);
    const std::vector<Effector2D*>& GetEffectors() const { return m_Effectors; }
    void ApplyEffectors(float step);

    std::vector<RigidbodyPoseState*>& GetInterpolationList() { return m_InterpolationList; }

    double lastSimulationTime = 0.0;
    float lastSimulationStep = 0.0f;
    bool simulating = false;
    bool interpolationDirty = true;

private:
    MemLabelId m_Label;
    int32_t m_Handle;
    b2World* m_World = nullptr;
    b2Body* m_GroundBody = nullptr;
    WorldContactFilter2D* m_Filter = nullptr;
    WorldContactListener2D* m_Listener = nullptr;
    PhysicsContacts2D* m_Contacts = nullptr;
    std::set<std::pair<const Collider2D*, const Collider2D*>> m_IgnoredPairs;
    std::vector<RigidbodyPoseState*> m_InterpolationList;
    std::vector<Rigidbody2D*> m_DepthLists[kDepthListCount];
    std::vector<Joint2D*> m_BreakableJoints;
    std::vector<Effector2D*> m_Effectors;
    b2DestructionListener* m_DestructionListener = nullptr;
};

class Transform;
namespace Vivov { class Component; }
// The transform of a component's game object, or null.
Transform* TransformOfComponent(const Vivov::Component* component);
// The number of ancestors of a transform.
int GetTransformDepth(Transform* transform);
// 2·atan2(z, w) of a rotation after negating z and w when w < 0: the rotation about z.
float ZAngleOfRotation(const Quaternionf& q);
