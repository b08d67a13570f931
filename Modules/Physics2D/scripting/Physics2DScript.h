#pragma once
// The script-facing 2D physics API of "VivovEngine.Physics2DModule.dll": the static Physics2D class
// with its query families, the value types that carry query input and output and joint settings,
// and the wrappers of the 2D physics components. Every member ends in one internal call of the
// native bindings (or is a little script logic over such calls).

#include <cstdint>

#include "platform/managed/ManagedObject.h"
#include "scripting/engine/GameObject.h"
#include "scripting/engine/Object.h"
#include "scripting/engine/Rect.h"
#include "scripting/engine/Transform.h"
#include "scripting/engine/Vector.h"

namespace Managed
{
class Image;
}

namespace VivovEngine
{
class Collider2D;
class Rigidbody2D;
class PhysicsMaterial2D;

#define VIVOV_P2D_PROPERTY(Type, name) \
    Type name();                       \
    void set_##name(Type value);

struct ContactFilter2D
{
    bool useTriggers = false;
    bool useLayerMask = false;
    bool useDepth = false;
    bool useOutsideDepth = false;
    bool useNormalAngle = false;
    bool useOutsideNormalAngle = false;
    int32_t layerMask = 0;
    float minDepth = 0.0f;
    float maxDepth = 0.0f;
    float minNormalAngle = 0.0f;
    float maxNormalAngle = 0.0f;

    void SetLayerMask(int32_t mask);
    void SetDepth(float min, float max);
    // Infinite or NaN depths to the float range, ordered; angles into 0..359.9999, ordered.
    void CheckConsistency();
    // The filter every layer-mask overload builds.
    static ContactFilter2D CreateLegacyFilter(int32_t layerMask, float minDepth, float maxDepth);
};
static_assert(sizeof(ContactFilter2D) == 28, "the native filter has the same layout");

struct RaycastHit2D
{
    Vector2 m_Centroid{0.0f, 0.0f};
    Vector2 m_Point{0.0f, 0.0f};
    Vector2 m_Normal{0.0f, 0.0f};
    float m_Distance = 0.0f;
    float m_Fraction = 0.0f;
    int32_t m_Collider = 0;

    Vector2 point() { return m_Point; }
    void set_point(Vector2 value) { m_Point = value; }
    Vector2 normal() { return m_Normal; }
    float distance() { return m_Distance; }
    float fraction() { return m_Fraction; }
    Collider2D* collider();
    Rigidbody2D* rigidbody();
    Transform* transform();
    // A hit converts to true exactly when its collider resolves.
    static bool op_Implicit(RaycastHit2D hit) { return hit.collider() != nullptr; }
};
static_assert(sizeof(RaycastHit2D) == 36, "the native hit record has the same layout");

struct ColliderDistance2D
{
    Vector2 m_PointA{0.0f, 0.0f};
    Vector2 m_PointB{0.0f, 0.0f};
    Vector2 m_Normal{0.0f, 0.0f};
    float m_Distance = 0.0f;
    int32_t m_IsValid = 0;

    Vector2 pointA() { return m_PointA; }
    Vector2 pointB() { return m_PointB; }
    Vector2 normal() { return m_Normal; }
    float distance() { return m_Distance; }
    bool isOverlapped() { return m_Distance < 0.0f; }
    bool isValid() { return m_IsValid != 0; }
};
static_assert(sizeof(ColliderDistance2D) == 32, "the native distance record has the same layout");

struct PhysicsScene2D
{
    int32_t m_Handle = 0;

    RaycastHit2D Linecast(Vector2 start, Vector2 end, ContactFilter2D contactFilter);
    RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask);
    RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance, ContactFilter2D contactFilter);
    int32_t Raycast(Vector2 origin, Vector2 direction, float distance, ContactFilter2D contactFilter,
                    Managed::ArrayOf<RaycastHit2D> results);
    RaycastHit2D CircleCast(Vector2 origin, float radius, Vector2 direction, float distance, ContactFilter2D contactFilter);
    RaycastHit2D GetRayIntersection(Ray ray, float distance, int32_t layerMask);
    int32_t GetRayIntersection(Ray ray, float distance, Managed::ArrayOf<RaycastHit2D> results, int32_t layerMask);
    Collider2D* OverlapPoint(Vector2 point, ContactFilter2D contactFilter);
    static int32_t OverlapCollider(Collider2D* collider, ContactFilter2D contactFilter, Managed::ArrayOf<Collider2D*> results);
    // Equal only to another scene with the same handle.
    bool Equals(Managed::ManagedObject* other);
    int32_t GetHashCode() { return m_Handle; }
    Managed::String* ToString();
};

struct JointMotor2D
{
    float m_MotorSpeed = 0.0f;
    float m_MaximumMotorForce = 0.0f;
    float motorSpeed() { return m_MotorSpeed; }
    void set_motorSpeed(float v) { m_MotorSpeed = v; }
    float maximumMotorForce() { return m_MaximumMotorForce; }
    void set_maximumMotorForce(float v) { m_MaximumMotorForce = v; }
};

struct JointAngleLimits2D
{
    float m_LowerAngle = 0.0f;
    float m_UpperAngle = 0.0f;
    float lowerAngle() { return m_LowerAngle; }
    void set_lowerAngle(float v) { m_LowerAngle = v; }
    float upperAngle() { return m_UpperAngle; }
    void set_upperAngle(float v) { m_UpperAngle = v; }
};

struct JointSuspension2D
{
    float m_DampingRatio = 0.0f;
    float m_Frequency = 0.0f;
    float m_Angle = 0.0f;
    void set_dampingRatio(float v) { m_DampingRatio = v; }
    void set_frequency(float v) { m_Frequency = v; }
    void set_angle(float v) { m_Angle = v; }
};

// The static class of the 2D queries and settings.
class Physics2D : public Managed::ManagedObject
{
public:
    static constexpr int32_t DefaultRaycastLayers = -5;
    static constexpr int32_t AllLayers = -1;

    static PhysicsScene2D defaultPhysicsScene();
    static void set_gravity(Vector2 value);
    static bool queriesHitTriggers();
    static void set_queriesHitTriggers(bool value);
    static bool queriesStartInColliders();
    static void set_queriesStartInColliders(bool value);
    static void IgnoreCollision(Collider2D* collider1, Collider2D* collider2, bool ignore);
    static void IgnoreCollision(Collider2D* collider1, Collider2D* collider2) { IgnoreCollision(collider1, collider2, true); }
    static ColliderDistance2D Distance(Collider2D* colliderA, Collider2D* colliderB);

    static RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask, float minDepth, float maxDepth);
    static int32_t Raycast(Vector2 origin, Vector2 direction, ContactFilter2D contactFilter, Managed::ArrayOf<RaycastHit2D> results,
                           float distance);
    static Managed::ArrayOf<RaycastHit2D> RaycastAll(Vector2 origin, Vector2 direction, float distance, int32_t layerMask,
                                                      float minDepth, float maxDepth);
    static RaycastHit2D Linecast(Vector2 start, Vector2 end, int32_t layerMask, float minDepth, float maxDepth);
    static Managed::ArrayOf<RaycastHit2D> LinecastAll(Vector2 start, Vector2 end, int32_t layerMask, float minDepth, float maxDepth);
    static RaycastHit2D CircleCast(Vector2 origin, float radius, Vector2 direction, float distance, int32_t layerMask);
    static Managed::ArrayOf<RaycastHit2D> CircleCastAll(Vector2 origin, float radius, Vector2 direction, float distance,
                                                         int32_t layerMask);
    static Managed::ArrayOf<RaycastHit2D> BoxCastAll(Vector2 origin, Vector2 size, float angle, Vector2 direction, float distance,
                                                      int32_t layerMask);
    static RaycastHit2D GetRayIntersection(Ray ray, float distance, int32_t layerMask);
    static Managed::ArrayOf<RaycastHit2D> GetRayIntersectionAll(Ray ray, float distance, int32_t layerMask);
    static int32_t GetRayIntersectionNonAlloc(Ray ray, Managed::ArrayOf<RaycastHit2D> results, float distance, int32_t layerMask);
    static Collider2D* OverlapPoint(Vector2 point, int32_t layerMask);
    static Managed::ArrayOf<Collider2D*> OverlapPointAll(Vector2 point, int32_t layerMask, float minDepth, float maxDepth);
    static Managed::ArrayOf<Collider2D*> OverlapCircleAll(Vector2 point, float radius, int32_t layerMask, float minDepth,
                                                           float maxDepth);
    static Managed::ArrayOf<Collider2D*> OverlapBoxAll(Vector2 point, Vector2 size, float angle, int32_t layerMask, float minDepth,
                                                        float maxDepth);
    static Managed::ArrayOf<Collider2D*> OverlapAreaAll(Vector2 pointA, Vector2 pointB, int32_t layerMask, float minDepth,
                                                         float maxDepth);
};

class PhysicsMaterial2D : public Object
{
public:
    using Super = Object;
    void Construct();
    VIVOV_P2D_PROPERTY(float, bounciness)
    VIVOV_P2D_PROPERTY(float, friction)
};

class Rigidbody2D : public Component
{
public:
    using Super = Component;
    VIVOV_P2D_PROPERTY(Vector2, velocity)
    void set_angularVelocity(float value);
    VIVOV_P2D_PROPERTY(bool, useAutoMass)
    VIVOV_P2D_PROPERTY(float, mass)
    VIVOV_P2D_PROPERTY(PhysicsMaterial2D*, sharedMaterial)
    VIVOV_P2D_PROPERTY(float, drag)
    VIVOV_P2D_PROPERTY(float, angularDrag)
    VIVOV_P2D_PROPERTY(float, gravityScale)
    VIVOV_P2D_PROPERTY(int32_t, bodyType)
    VIVOV_P2D_PROPERTY(bool, isKinematic)
    void set_freezeRotation(bool value);
    VIVOV_P2D_PROPERTY(int32_t, constraints)
    VIVOV_P2D_PROPERTY(bool, simulated)
    VIVOV_P2D_PROPERTY(int32_t, interpolation)
    VIVOV_P2D_PROPERTY(int32_t, sleepMode)
    VIVOV_P2D_PROPERTY(int32_t, collisionDetectionMode)
    bool IsSleeping();
    void Sleep();
    void WakeUp();
    void AddForce(Vector2 force) { AddForce(force, 0); }
    void AddForce(Vector2 force, int32_t mode);
    void AddRelativeForce(Vector2 force, int32_t mode);
    void AddForceAtPosition(Vector2 force, Vector2 position, int32_t mode);
    void AddTorque(float torque, int32_t mode);
};

class Collider2D : public Behaviour
{
public:
    using Super = Behaviour;
    VIVOV_P2D_PROPERTY(bool, isTrigger)
    VIVOV_P2D_PROPERTY(bool, usedByEffector)
    VIVOV_P2D_PROPERTY(bool, usedByComposite)
    VIVOV_P2D_PROPERTY(Vector2, offset)
    Rigidbody2D* attachedRigidbody();
    int32_t shapeCount();
    Bounds bounds();
    VIVOV_P2D_PROPERTY(PhysicsMaterial2D*, sharedMaterial)
    ColliderDistance2D Distance(Collider2D* collider) { return Physics2D::Distance(this, collider); }
    int32_t OverlapCollider(ContactFilter2D contactFilter, Managed::ArrayOf<Collider2D*> results)
    {
        return PhysicsScene2D::OverlapCollider(this, contactFilter, results);
    }
    bool IsTouching(ContactFilter2D contactFilter);
    bool IsTouchingLayers(int32_t layerMask);
    bool OverlapPoint(Vector2 point);
};

class CircleCollider2D : public Collider2D
{
public:
    using Super = Collider2D;
    VIVOV_P2D_PROPERTY(float, radius)
};

class CapsuleCollider2D : public Collider2D
{
public:
    using Super = Collider2D;
    VIVOV_P2D_PROPERTY(Vector2, size)
    VIVOV_P2D_PROPERTY(int32_t, direction)
};

class EdgeCollider2D : public Collider2D
{
public:
    using Super = Collider2D;
    VIVOV_P2D_PROPERTY(float, edgeRadius)
    VIVOV_P2D_PROPERTY(Managed::ArrayOf<Vector2>, points)
};

class BoxCollider2D : public Collider2D
{
public:
    using Super = Collider2D;
    VIVOV_P2D_PROPERTY(Vector2, size)
    VIVOV_P2D_PROPERTY(float, edgeRadius)
    VIVOV_P2D_PROPERTY(bool, autoTiling)
};

class PolygonCollider2D : public Collider2D
{
public:
    using Super = Collider2D;
    VIVOV_P2D_PROPERTY(bool, autoTiling)
    VIVOV_P2D_PROPERTY(Managed::ArrayOf<Vector2>, points)
    void set_pathCount(int32_t count);
    void SetPath(int32_t index, Managed::ArrayOf<Vector2> points);
};

class Joint2D : public Behaviour
{
public:
    using Super = Behaviour;
    VIVOV_P2D_PROPERTY(Rigidbody2D*, connectedBody)
    VIVOV_P2D_PROPERTY(bool, enableCollision)
    VIVOV_P2D_PROPERTY(float, breakForce)
    VIVOV_P2D_PROPERTY(float, breakTorque)
    Vector2 reactionForce();
    float reactionTorque();
};

class AnchoredJoint2D : public Joint2D
{
public:
    using Super = Joint2D;
    VIVOV_P2D_PROPERTY(Vector2, anchor)
    VIVOV_P2D_PROPERTY(Vector2, connectedAnchor)
    VIVOV_P2D_PROPERTY(bool, autoConfigureConnectedAnchor)
};

class DistanceJoint2D : public AnchoredJoint2D
{
public:
    using Super = AnchoredJoint2D;
    VIVOV_P2D_PROPERTY(bool, autoConfigureDistance)
    VIVOV_P2D_PROPERTY(float, distance)
    VIVOV_P2D_PROPERTY(bool, maxDistanceOnly)
};

class HingeJoint2D : public AnchoredJoint2D
{
public:
    using Super = AnchoredJoint2D;
    VIVOV_P2D_PROPERTY(bool, useMotor)
    VIVOV_P2D_PROPERTY(bool, useLimits)
    VIVOV_P2D_PROPERTY(JointMotor2D, motor)
    VIVOV_P2D_PROPERTY(JointAngleLimits2D, limits)
};

class WheelJoint2D : public AnchoredJoint2D
{
public:
    using Super = AnchoredJoint2D;
    VIVOV_P2D_PROPERTY(JointSuspension2D, suspension)
    void set_useMotor(bool value);
    VIVOV_P2D_PROPERTY(JointMotor2D, motor)
};

class TargetJoint2D : public Joint2D
{
public:
    using Super = Joint2D;
    VIVOV_P2D_PROPERTY(Vector2, anchor)
    VIVOV_P2D_PROPERTY(Vector2, target)
    VIVOV_P2D_PROPERTY(bool, autoConfigureTarget)
    VIVOV_P2D_PROPERTY(float, maxForce)
    VIVOV_P2D_PROPERTY(float, dampingRatio)
    VIVOV_P2D_PROPERTY(float, frequency)
};

class Effector2D : public Behaviour
{
public:
    using Super = Behaviour;
    VIVOV_P2D_PROPERTY(bool, useColliderMask)
    VIVOV_P2D_PROPERTY(int32_t, colliderMask)
};

class AreaEffector2D : public Effector2D
{
public:
    using Super = Effector2D;
    VIVOV_P2D_PROPERTY(float, forceAngle)
    VIVOV_P2D_PROPERTY(bool, useGlobalAngle)
    VIVOV_P2D_PROPERTY(float, forceMagnitude)
    VIVOV_P2D_PROPERTY(float, forceVariation)
    VIVOV_P2D_PROPERTY(float, drag)
    VIVOV_P2D_PROPERTY(float, angularDrag)
    VIVOV_P2D_PROPERTY(int32_t, forceTarget)
};

class PlatformEffector2D : public Effector2D
{
public:
    using Super = Effector2D;
    VIVOV_P2D_PROPERTY(bool, useOneWay)
    VIVOV_P2D_PROPERTY(bool, useOneWayGrouping)
    VIVOV_P2D_PROPERTY(bool, useSideFriction)
    VIVOV_P2D_PROPERTY(bool, useSideBounce)
    VIVOV_P2D_PROPERTY(float, surfaceArc)
    VIVOV_P2D_PROPERTY(float, sideArc)
    VIVOV_P2D_PROPERTY(float, rotationalOffset)
};

class SurfaceEffector2D : public Effector2D
{
public:
    using Super = Effector2D;
    VIVOV_P2D_PROPERTY(float, speed)
    VIVOV_P2D_PROPERTY(float, speedVariation)
    VIVOV_P2D_PROPERTY(float, forceScale)
    VIVOV_P2D_PROPERTY(bool, useContactForce)
    VIVOV_P2D_PROPERTY(bool, useFriction)
    VIVOV_P2D_PROPERTY(bool, useBounce)
};

#undef VIVOV_P2D_PROPERTY

// Defines the classes above in the module's script image (called by RegisterPhysics2DScriptClasses).
void RegisterPhysics2DApiClasses(Managed::Image* image);
} // namespace VivovEngine
