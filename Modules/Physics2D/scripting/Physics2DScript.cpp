#include "Modules/Physics2D/scripting/Physics2DScript.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/managed/Exceptions.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"
#include "scripting/engine/Bindings.h"

using Managed::ManagedObject;

namespace VivovEngine
{
namespace
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kMaxNormalAngle = 359.9999f;

template<class T>
T* AsEngineObject(ManagedObject* o)
{
    auto* cast = static_cast<T*>(Managed::CastTo(o, Managed::ManagedClassOf<T>::Get()));
    return Object::op_Implicit(cast) ? cast : nullptr;
}

PhysicsScene2D DefaultScene()
{
    return Physics2D::defaultPhysicsScene();
}

template<class T>
Managed::ArrayOf<T> AsArray(ManagedObject* array)
{
    return static_cast<Managed::ArrayOf<T>>(array);
}
} // namespace

// ---- property bodies: each ends in the internal call of the same name ----

#define P2D_FLOAT(C, p)                                                                                                   \
    float C::p() { return Bound<"VivovEngine." #C "::get_" #p "()", float (*)(ManagedObject*)>()(this); }                 \
    void C::set_##p(float v) { Bound<"VivovEngine." #C "::set_" #p "(System.Single)", void (*)(ManagedObject*, float)>()(this, v); }
#define P2D_BOOL(C, p)                                                                                                    \
    bool C::p() { return Bound<"VivovEngine." #C "::get_" #p "()", int32_t (*)(ManagedObject*)>()(this) != 0; }           \
    void C::set_##p(bool v)                                                                                               \
    {                                                                                                                     \
        Bound<"VivovEngine." #C "::set_" #p "(System.Boolean)", void (*)(ManagedObject*, int32_t)>()(this, v ? 1 : 0);     \
    }
#define P2D_INT(C, p, T)                                                                                                  \
    int32_t C::p() { return Bound<"VivovEngine." #C "::get_" #p "()", int32_t (*)(ManagedObject*)>()(this); }             \
    void C::set_##p(int32_t v) { Bound<"VivovEngine." #C "::set_" #p "(" T ")", void (*)(ManagedObject*, int32_t)>()(this, v); }
#define P2D_VALUE(C, p, V, T)                                                                                             \
    V C::p()                                                                                                              \
    {                                                                                                                     \
        V value{};                                                                                                        \
        Bound<"VivovEngine." #C "::get_" #p "_Injected(" T "&)", void (*)(ManagedObject*, V*)>()(this, &value);             \
        return value;                                                                                                     \
    }                                                                                                                     \
    void C::set_##p(V v) { Bound<"VivovEngine." #C "::set_" #p "_Injected(" T "&)", void (*)(ManagedObject*, V*)>()(this, &v); }
#define P2D_OBJECT(C, p, T)                                                                                               \
    T* C::p() { return AsEngineObject<T>(Bound<"VivovEngine." #C "::get_" #p "()", ManagedObject* (*)(ManagedObject*)>()(this)); } \
    void C::set_##p(T* v)                                                                                                 \
    {                                                                                                                     \
        Bound<"VivovEngine." #C "::set_" #p "(VivovEngine." #T ")", void (*)(ManagedObject*, ManagedObject*)>()(this, v);   \
    }

// ---- value types ----

void ContactFilter2D::SetLayerMask(int32_t mask)
{
    layerMask = mask;
    useLayerMask = true;
}

void ContactFilter2D::SetDepth(float min, float max)
{
    minDepth = min;
    maxDepth = max;
    useDepth = true;
    CheckConsistency();
}

void ContactFilter2D::CheckConsistency()
{
    if (!std::isfinite(minDepth))
        minDepth = -3.4028235e38f;
    if (!std::isfinite(maxDepth))
        maxDepth = 3.4028235e38f;
    if (minDepth > maxDepth)
        std::swap(minDepth, maxDepth);
    minNormalAngle = std::isnan(minNormalAngle) ? 0.0f : std::fmin(std::fmax(minNormalAngle, 0.0f), kMaxNormalAngle);
    maxNormalAngle = std::isnan(maxNormalAngle) ? kMaxNormalAngle : std::fmin(std::fmax(maxNormalAngle, 0.0f), kMaxNormalAngle);
    if (minNormalAngle > maxNormalAngle)
        std::swap(minNormalAngle, maxNormalAngle);
}

ContactFilter2D ContactFilter2D::CreateLegacyFilter(int32_t layerMask, float minDepth, float maxDepth)
{
    ContactFilter2D f;
    f.useTriggers = Physics2D::queriesHitTriggers();
    f.SetLayerMask(layerMask);
    f.SetDepth(minDepth, maxDepth);
    return f;
}

Collider2D* RaycastHit2D::collider()
{
    return AsEngineObject<Collider2D>(Object::FindObjectFromInstanceID(m_Collider));
}

Rigidbody2D* RaycastHit2D::rigidbody()
{
    Collider2D* c = collider();
    return c != nullptr ? c->attachedRigidbody() : nullptr;
}

Transform* RaycastHit2D::transform()
{
    if (Rigidbody2D* rb = rigidbody())
        return rb->transform();
    if (Collider2D* c = collider())
        return c->transform();
    return nullptr;
}

// ---- PhysicsScene2D ----

RaycastHit2D PhysicsScene2D::Linecast(Vector2 start, Vector2 end, ContactFilter2D contactFilter)
{
    RaycastHit2D hit;
    Bound<"VivovEngine.PhysicsScene2D::Linecast_Internal_Injected(VivovEngine.PhysicsScene2D&,VivovEngine.Vector2&,VivovEngine."
          "Vector2&,VivovEngine.ContactFilter2D&,VivovEngine.RaycastHit2D&)",
          void (*)(PhysicsScene2D*, Vector2*, Vector2*, ContactFilter2D*, RaycastHit2D*)>()(this, &start, &end, &contactFilter, &hit);
    return hit;
}

RaycastHit2D PhysicsScene2D::Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask)
{
    return Raycast(origin, direction, distance, ContactFilter2D::CreateLegacyFilter(layerMask, -kInfinity, kInfinity));
}

RaycastHit2D PhysicsScene2D::Raycast(Vector2 origin, Vector2 direction, float distance, ContactFilter2D contactFilter)
{
    RaycastHit2D hit;
    Bound<"VivovEngine.PhysicsScene2D::Raycast_Internal_Injected(VivovEngine.PhysicsScene2D&,VivovEngine.Vector2&,VivovEngine."
          "Vector2&,System.Single,VivovEngine.ContactFilter2D&,VivovEngine.RaycastHit2D&)",
          void (*)(PhysicsScene2D*, Vector2*, Vector2*, float, ContactFilter2D*, RaycastHit2D*)>()(this, &origin, &direction, distance,
                                                                                                 &contactFilter, &hit);
    return hit;
}

int32_t PhysicsScene2D::Raycast(Vector2 origin, Vector2 direction, float distance, ContactFilter2D contactFilter,
                                Managed::ArrayOf<RaycastHit2D> results)
{
    return Bound<"VivovEngine.PhysicsScene2D::RaycastNonAlloc_Internal_Injected(VivovEngine.PhysicsScene2D&,VivovEngine.Vector2&,"
                 "VivovEngine.Vector2&,System.Single,VivovEngine.ContactFilter2D&,VivovEngine.RaycastHit2D[])",
                 int32_t (*)(PhysicsScene2D*, Vector2*, Vector2*, float, ContactFilter2D*, ManagedObject*)>()(
        this, &origin, &direction, distance, &contactFilter, results);
}

RaycastHit2D PhysicsScene2D::CircleCast(Vector2 origin, float radius, Vector2 direction, float distance, ContactFilter2D contactFilter)
{
    RaycastHit2D hit;
    Bound<"VivovEngine.PhysicsScene2D::CircleCast_Internal_Injected(VivovEngine.PhysicsScene2D&,VivovEngine.Vector2&,System.Single,"
          "VivovEngine.Vector2&,System.Single,VivovEngine.ContactFilter2D&,VivovEngine.RaycastHit2D&)",
          void (*)(PhysicsScene2D*, Vector2*, float, Vector2*, float, ContactFilter2D*, RaycastHit2D*)>()(
        this, &origin, radius, &direction, distance, &contactFilter, &hit);
    return hit;
}

RaycastHit2D PhysicsScene2D::GetRayIntersection(Ray ray, float distance, int32_t layerMask)
{
    RaycastHit2D hit;
    Vector3 origin = ray.origin(), direction = ray.direction();
    Bound<"VivovEngine.PhysicsScene2D::GetRayIntersection_Internal_Injected(VivovEngine.PhysicsScene2D&,VivovEngine.Vector3&,"
          "VivovEngine.Vector3&,System.Single,System.Int32,VivovEngine.RaycastHit2D&)",
          void (*)(PhysicsScene2D*, Vector3*, Vector3*, float, int32_t, RaycastHit2D*)>()(this, &origin, &direction, distance, layerMask,
                                                                                        &hit);
    return hit;
}

int32_t PhysicsScene2D::GetRayIntersection(Ray ray, float distance, Managed::ArrayOf<RaycastHit2D> results, int32_t layerMask)
{
    Vector3 origin = ray.origin(), direction = ray.direction();
    return Bound<"VivovEngine.PhysicsScene2D::GetRayIntersectionNonAlloc_Internal_Injected(VivovEngine.PhysicsScene2D&,VivovEngine."
                 "Vector3&,VivovEngine.Vector3&,System.Single,System.Int32,VivovEngine.RaycastHit2D[])",
                 int32_t (*)(PhysicsScene2D*, Vector3*, Vector3*, float, int32_t, ManagedObject*)>()(this, &origin, &direction, distance,
                                                                                                   layerMask, results);
}

Collider2D* PhysicsScene2D::OverlapPoint(Vector2 point, ContactFilter2D contactFilter)
{
    return AsEngineObject<Collider2D>(
        Bound<"VivovEngine.PhysicsScene2D::OverlapPoint_Internal_Injected(VivovEngine.PhysicsScene2D&,VivovEngine.Vector2&,VivovEngine."
              "ContactFilter2D&)",
              ManagedObject* (*)(PhysicsScene2D*, Vector2*, ContactFilter2D*)>()(this, &point, &contactFilter));
}

int32_t PhysicsScene2D::OverlapCollider(Collider2D* collider, ContactFilter2D contactFilter, Managed::ArrayOf<Collider2D*> results)
{
    return Bound<"VivovEngine.PhysicsScene2D::OverlapCollider_Internal_Injected(VivovEngine.Collider2D,VivovEngine.ContactFilter2D&,"
                 "VivovEngine.Collider2D[])",
                 int32_t (*)(ManagedObject*, ContactFilter2D*, ManagedObject*)>()(collider, &contactFilter, results);
}

bool PhysicsScene2D::Equals(ManagedObject* other)
{
    if (other == nullptr || Managed::CastTo(other, Managed::ManagedClassOf<PhysicsScene2D>::Get()) == nullptr)
        return false;
    return Managed::UnboxAs<PhysicsScene2D>(other).m_Handle == m_Handle;
}

Managed::String* PhysicsScene2D::ToString()
{
    char text[64];
    std::snprintf(text, sizeof(text), "(%d), Local", m_Handle);
    return Managed::String::New(text);
}

// ---- Physics2D ----

PhysicsScene2D Physics2D::defaultPhysicsScene()
{
    PhysicsScene2D scene;
    Bound<"VivovEngine.Physics2D::get_defaultPhysicsScene_Injected(VivovEngine.PhysicsScene2D&)", void (*)(PhysicsScene2D*)>()(&scene);
    return scene;
}

void Physics2D::set_gravity(Vector2 value)
{
    Bound<"VivovEngine.Physics2D::set_gravity_Injected(VivovEngine.Vector2&)", void (*)(Vector2*)>()(&value);
}

bool Physics2D::queriesHitTriggers()
{
    return Bound<"VivovEngine.Physics2D::get_queriesHitTriggers()", int32_t (*)()>()() != 0;
}

void Physics2D::set_queriesHitTriggers(bool value)
{
    Bound<"VivovEngine.Physics2D::set_queriesHitTriggers(System.Boolean)", void (*)(int32_t)>()(value ? 1 : 0);
}

bool Physics2D::queriesStartInColliders()
{
    return Bound<"VivovEngine.Physics2D::get_queriesStartInColliders()", int32_t (*)()>()() != 0;
}

void Physics2D::set_queriesStartInColliders(bool value)
{
    Bound<"VivovEngine.Physics2D::set_queriesStartInColliders(System.Boolean)", void (*)(int32_t)>()(value ? 1 : 0);
}

void Physics2D::IgnoreCollision(Collider2D* collider1, Collider2D* collider2, bool ignore)
{
    Bound<"VivovEngine.Physics2D::IgnoreCollision(VivovEngine.Collider2D,VivovEngine.Collider2D,System.Boolean)",
          void (*)(ManagedObject*, ManagedObject*, int32_t)>()(collider1, collider2, ignore ? 1 : 0);
}

ColliderDistance2D Physics2D::Distance(Collider2D* colliderA, Collider2D* colliderB)
{
    if (!Object::op_Implicit(colliderA))
        Managed::RaiseArgumentNull("colliderA");
    if (!Object::op_Implicit(colliderB))
        Managed::RaiseArgumentNull("colliderB");
    if (colliderA == colliderB)
        Managed::RaiseArgument("Cannot calculate the distance between the same collider.", "colliderB");
    ColliderDistance2D result;
    Bound<"VivovEngine.Physics2D::Distance_Internal_Injected(VivovEngine.Collider2D,VivovEngine.Collider2D,VivovEngine."
          "ColliderDistance2D&)",
          void (*)(ManagedObject*, ManagedObject*, ColliderDistance2D*)>()(colliderA, colliderB, &result);
    return result;
}

RaycastHit2D Physics2D::Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask, float minDepth, float maxDepth)
{
    return DefaultScene().Raycast(origin, direction, distance, ContactFilter2D::CreateLegacyFilter(layerMask, minDepth, maxDepth));
}

int32_t Physics2D::Raycast(Vector2 origin, Vector2 direction, ContactFilter2D contactFilter, Managed::ArrayOf<RaycastHit2D> results,
                           float distance)
{
    return DefaultScene().Raycast(origin, direction, distance, contactFilter, results);
}

Managed::ArrayOf<RaycastHit2D> Physics2D::RaycastAll(Vector2 origin, Vector2 direction, float distance, int32_t layerMask,
                                                      float minDepth, float maxDepth)
{
    PhysicsScene2D scene = DefaultScene();
    ContactFilter2D filter = ContactFilter2D::CreateLegacyFilter(layerMask, minDepth, maxDepth);
    return AsArray<RaycastHit2D>(
        Bound<"VivovEngine.Physics2D::RaycastAll_Internal_Injected(VivovEngine.PhysicsScene2D&,VivovEngine.Vector2&,VivovEngine."
              "Vector2&,System.Single,VivovEngine.ContactFilter2D&)",
              ManagedObject* (*)(PhysicsScene2D*, Vector2*, Vector2*, float, ContactFilter2D*)>()(&scene, &origin, &direction, distance,
                                                                                                   &filter));
}

RaycastHit2D Physics2D::Linecast(Vector2 start, Vector2 end, int32_t layerMask, float minDepth, float maxDepth)
{
    return DefaultScene().Linecast(start, end, ContactFilter2D::CreateLegacyFilter(layerMask, minDepth, maxDepth));
}

Managed::ArrayOf<RaycastHit2D> Physics2D::LinecastAll(Vector2 start, Vector2 end, int32_t layerMask, float minDepth, float maxDepth)
{
    PhysicsScene2D scene = DefaultScene();
    ContactFilter2D filter = ContactFilter2D::CreateLegacyFilter(layerMask, minDepth, maxDepth);
    return AsArray<RaycastHit2D>(
        Bound<"VivovEngine.Physics2D::LinecastAll_Internal_Injected(VivovEngine.PhysicsScene2D&,VivovEngine.Vector2&,VivovEngine."
              "Vector2&,VivovEngine.ContactFilter2D&)",
              ManagedObject* (*)(PhysicsScene2D*, Vector2*, Vector2*, ContactFilter2D*)>()(&scene, &start, &end, &filter));
}

RaycastHit2D Physics2D::CircleCast(Vector2 origin, float radius, Vector2 direction, float distance, int32_t layerMask)
{
    return DefaultScene().CircleCast(origin, radius, direction, distance, ContactFilter2D::CreateLegacyFilter(layerMask, -kInfinity, kInfinity));
}

Managed::ArrayOf<RaycastHit2D> Physics2D::CircleCastAll(Vector2 origin, float radius, Vector2 direction, float distance,
                                                         int32_t layerMask)
{
    PhysicsScene2D scene = DefaultScene();
    ContactFilter2D filter = ContactFilter2D::CreateLegacyFilter(layerMask, -kInfinity, kInfinity);
    return AsArray<RaycastHit2D>(
        Bound<"VivovEngine.Physics2D::CircleCastAll_Internal_Injected(VivovEngine.PhysicsScene2D&,VivovEngine.Vector2&,System.Single,"
              "VivovEngine.Vector2&,System.Single,VivovEngine.ContactFilter2D&)",
              ManagedObject* (*)(PhysicsScene2D*, Vector2*, float, Vector2*, float, ContactFilter2D*)>()(&scene, &origin, radius,
                                                                                                         &direction, distance, &filter));
}

Managed::ArrayOf<RaycastHit2D> Physics2D::BoxCastAll(Vector2 origin, Vector2 size, float angle, Vector2 direction, float distance,
                                                      int32_t layerMask)
{
    PhysicsScene2D scene = DefaultScene();
    ContactFilter2D filter = ContactFilter2D::CreateLegacyFilter(layerMask, -kInfinity, kInfinity);
    return AsArray<RaycastHit2D>(
        Bound<"VivovEngine.Physics2D::BoxCastAll_Internal_Injected(VivovEngine.PhysicsScene2D&,VivovEngine.Vector2&,VivovEngine.Vector2&,"
              "System.Single,VivovEngine.Vector2&,System.Single,VivovEngine.ContactFilter2D&)",
              ManagedObject* (*)(PhysicsScene2D*, Vector2*, Vector2*, float, Vector2*, float, ContactFilter2D*)>()(
            &scene, &origin, &size, angle, &direction, distance, &filter));
}

RaycastHit2D Physics2D::GetRayIntersection(Ray ray, float distance, int32_t layerMask)
{
    return DefaultScene().GetRayIntersection(ray, distance, layerMask);
}

Managed::ArrayOf<RaycastHit2D> Physics2D::GetRayIntersectionAll(Ray ray, float distance, int32_t layerMask)
{
    PhysicsScene2D scene = DefaultScene();
    Vector3 origin = ray.origin(), direction = ray.direction();
    return AsArray<RaycastHit2D>(
        Bound<"VivovEngine.Physics2D::GetRayIntersectionAll_Internal_Injected(VivovEngine.PhysicsScene2D&,VivovEngine.Vector3&,"
              "VivovEngine.Vector3&,System.Single,System.Int32)",
              ManagedObject* (*)(PhysicsScene2D*, Vector3*, Vector3*, float, int32_t)>()(&scene, &origin, &direction, distance, layerMask));
}

int32_t Physics2D::GetRayIntersectionNonAlloc(Ray ray, Managed::ArrayOf<RaycastHit2D> results, float distance, int32_t layerMask)
{
    return DefaultScene().GetRayIntersection(ray, distance, results, layerMask);
}

Collider2D* Physics2D::OverlapPoint(Vector2 point, int32_t layerMask)
{
    return DefaultScene().OverlapPoint(point, ContactFilter2D::CreateLegacyFilter(layerMask, -kInfinity, kInfinity));
}

Managed::ArrayOf<Collider2D*> Physics2D::OverlapPointAll(Vector2 point, int32_t layerMask, float minDepth, float maxDepth)
{
    PhysicsScene2D scene = DefaultScene();
    ContactFilter2D filter = ContactFilter2D::CreateLegacyFilter(layerMask, minDepth, maxDepth);
    return AsArray<Collider2D*>(
        Bound<"VivovEngine.Physics2D::OverlapPointAll_Internal_Injected(VivovEngine.PhysicsScene2D&,VivovEngine.Vector2&,VivovEngine."
              "ContactFilter2D&)",
              ManagedObject* (*)(PhysicsScene2D*, Vector2*, ContactFilter2D*)>()(&scene, &point, &filter));
}

Managed::ArrayOf<Collider2D*> Physics2D::OverlapCircleAll(Vector2 point, float radius, int32_t layerMask, float minDepth, float maxDepth)
{
    PhysicsScene2D scene = DefaultScene();
    ContactFilter2D filter = ContactFilter2D::CreateLegacyFilter(layerMask, minDepth, maxDepth);
    return AsArray<Collider2D*>(
        Bound<"VivovEngine.Physics2D::OverlapCircleAll_Internal_Injected(VivovEngine.PhysicsScene2D&,VivovEngine.Vector2&,System.Single,"
              "VivovEngine.ContactFilter2D&)",
              ManagedObject* (*)(PhysicsScene2D*, Vector2*, float, ContactFilter2D*)>()(&scene, &point, radius, &filter));
}

Managed::ArrayOf<Collider2D*> Physics2D::OverlapBoxAll(Vector2 point, Vector2 size, float angle, int32_t layerMask, float minDepth,
                                                        float maxDepth)
{
    PhysicsScene2D scene = DefaultScene();
    ContactFilter2D filter = ContactFilter2D::CreateLegacyFilter(layerMask, minDepth, maxDepth);
    return AsArray<Collider2D*>(
        Bound<"VivovEngine.Physics2D::OverlapBoxAll_Internal_Injected(VivovEngine.PhysicsScene2D&,VivovEngine.Vector2&,VivovEngine."
              "Vector2&,System.Single,VivovEngine.ContactFilter2D&)",
              ManagedObject* (*)(PhysicsScene2D*, Vector2*, Vector2*, float, ContactFilter2D*)>()(&scene, &point, &size, angle, &filter));
}

Managed::ArrayOf<Collider2D*> Physics2D::OverlapAreaAll(Vector2 pointA, Vector2 pointB, int32_t layerMask, float minDepth, float maxDepth)
{
    Vector2 centre((pointA.x + pointB.x) * 0.5f, (pointA.y + pointB.y) * 0.5f);
    Vector2 size(std::fabs(pointA.x - pointB.x), std::fabs(pointA.y - pointB.y));
    return OverlapBoxAll(centre, size, 0.0f, layerMask, minDepth, maxDepth);
}

// ---- components ----

void PhysicsMaterial2D::Construct()
{
    Bound<"VivovEngine.PhysicsMaterial2D::Create_Internal(VivovEngine.PhysicsMaterial2D,System.String)",
          void (*)(ManagedObject*, ManagedObject*)>()(this, nullptr);
}
P2D_FLOAT(PhysicsMaterial2D, bounciness)
P2D_FLOAT(PhysicsMaterial2D, friction)

P2D_VALUE(Rigidbody2D, velocity, Vector2, "VivovEngine.Vector2")
void Rigidbody2D::set_angularVelocity(float v)
{
    Bound<"VivovEngine.Rigidbody2D::set_angularVelocity(System.Single)", void (*)(ManagedObject*, float)>()(this, v);
}
P2D_BOOL(Rigidbody2D, useAutoMass)
P2D_FLOAT(Rigidbody2D, mass)
P2D_OBJECT(Rigidbody2D, sharedMaterial, PhysicsMaterial2D)
P2D_FLOAT(Rigidbody2D, drag)
P2D_FLOAT(Rigidbody2D, angularDrag)
P2D_FLOAT(Rigidbody2D, gravityScale)
P2D_INT(Rigidbody2D, bodyType, "VivovEngine.RigidbodyType2D")
bool Rigidbody2D::isKinematic()
{
    return bodyType() == 1;
}
void Rigidbody2D::set_isKinematic(bool value)
{
    if (this == nullptr)
        Managed::RaiseNullReference(nullptr);
    set_bodyType(value ? 1 : 0);
}
void Rigidbody2D::set_freezeRotation(bool v)
{
    Bound<"VivovEngine.Rigidbody2D::set_freezeRotation(System.Boolean)", void (*)(ManagedObject*, int32_t)>()(this, v ? 1 : 0);
}
P2D_INT(Rigidbody2D, constraints, "VivovEngine.RigidbodyConstraints2D")
P2D_BOOL(Rigidbody2D, simulated)
P2D_INT(Rigidbody2D, interpolation, "VivovEngine.RigidbodyInterpolation2D")
P2D_INT(Rigidbody2D, sleepMode, "VivovEngine.RigidbodySleepMode2D")
P2D_INT(Rigidbody2D, collisionDetectionMode, "VivovEngine.CollisionDetectionMode2D")
bool Rigidbody2D::IsSleeping()
{
    return Bound<"VivovEngine.Rigidbody2D::IsSleeping()", int32_t (*)(ManagedObject*)>()(this) != 0;
}
void Rigidbody2D::Sleep()
{
    Bound<"VivovEngine.Rigidbody2D::Sleep()", void (*)(ManagedObject*)>()(this);
}
void Rigidbody2D::WakeUp()
{
    Bound<"VivovEngine.Rigidbody2D::WakeUp()", void (*)(ManagedObject*)>()(this);
}
void Rigidbody2D::AddForce(Vector2 force, int32_t mode)
{
    Bound<"VivovEngine.Rigidbody2D::AddForce_Injected(VivovEngine.Vector2&,VivovEngine.ForceMode2D)",
          void (*)(ManagedObject*, Vector2*, int32_t)>()(this, &force, mode);
}
void Rigidbody2D::AddRelativeForce(Vector2 force, int32_t mode)
{
    Bound<"VivovEngine.Rigidbody2D::AddRelativeForce_Injected(VivovEngine.Vector2&,VivovEngine.ForceMode2D)",
          void (*)(ManagedObject*, Vector2*, int32_t)>()(this, &force, mode);
}
void Rigidbody2D::AddForceAtPosition(Vector2 force, Vector2 position, int32_t mode)
{
    Bound<"VivovEngine.Rigidbody2D::AddForceAtPosition_Injected(VivovEngine.Vector2&,VivovEngine.Vector2&,VivovEngine.ForceMode2D)",
          void (*)(ManagedObject*, Vector2*, Vector2*, int32_t)>()(this, &force, &position, mode);
}
void Rigidbody2D::AddTorque(float torque, int32_t mode)
{
    Bound<"VivovEngine.Rigidbody2D::AddTorque(System.Single,VivovEngine.ForceMode2D)", void (*)(ManagedObject*, float, int32_t)>()(
        this, torque, mode);
}

P2D_BOOL(Collider2D, isTrigger)
P2D_BOOL(Collider2D, usedByEffector)
P2D_BOOL(Collider2D, usedByComposite)
P2D_VALUE(Collider2D, offset, Vector2, "VivovEngine.Vector2")
Rigidbody2D* Collider2D::attachedRigidbody()
{
    return AsEngineObject<Rigidbody2D>(
        Bound<"VivovEngine.Collider2D::get_attachedRigidbody()", ManagedObject* (*)(ManagedObject*)>()(this));
}
int32_t Collider2D::shapeCount()
{
    return Bound<"VivovEngine.Collider2D::get_shapeCount()", int32_t (*)(ManagedObject*)>()(this);
}
Bounds Collider2D::bounds()
{
    Bounds b{};
    Bound<"VivovEngine.Collider2D::get_bounds_Injected(VivovEngine.Bounds&)", void (*)(ManagedObject*, Bounds*)>()(this, &b);
    return b;
}
P2D_OBJECT(Collider2D, sharedMaterial, PhysicsMaterial2D)
bool Collider2D::IsTouching(ContactFilter2D contactFilter)
{
    return Bound<"VivovEngine.Collider2D::IsTouching_AnyColliderWithFilter_Injected(VivovEngine.ContactFilter2D&)",
                 int32_t (*)(ManagedObject*, ContactFilter2D*)>()(this, &contactFilter) != 0;
}
bool Collider2D::IsTouchingLayers(int32_t layerMask)
{
    return Bound<"VivovEngine.Collider2D::IsTouchingLayers(System.Int32)", int32_t (*)(ManagedObject*, int32_t)>()(this, layerMask) != 0;
}
bool Collider2D::OverlapPoint(Vector2 point)
{
    return Bound<"VivovEngine.Collider2D::OverlapPoint_Injected(VivovEngine.Vector2&)", int32_t (*)(ManagedObject*, Vector2*)>()(
               this, &point) != 0;
}

P2D_FLOAT(CircleCollider2D, radius)
P2D_VALUE(CapsuleCollider2D, size, Vector2, "VivovEngine.Vector2")
P2D_INT(CapsuleCollider2D, direction, "VivovEngine.CapsuleDirection2D")
P2D_FLOAT(EdgeCollider2D, edgeRadius)
Managed::ArrayOf<Vector2> EdgeCollider2D::points()
{
    return AsArray<Vector2>(Bound<"VivovEngine.EdgeCollider2D::get_points()", ManagedObject* (*)(ManagedObject*)>()(this));
}
void EdgeCollider2D::set_points(Managed::ArrayOf<Vector2> v)
{
    Bound<"VivovEngine.EdgeCollider2D::set_points(VivovEngine.Vector2[])", void (*)(ManagedObject*, ManagedObject*)>()(this, v);
}
P2D_VALUE(BoxCollider2D, size, Vector2, "VivovEngine.Vector2")
P2D_FLOAT(BoxCollider2D, edgeRadius)
P2D_BOOL(BoxCollider2D, autoTiling)
P2D_BOOL(PolygonCollider2D, autoTiling)
Managed::ArrayOf<Vector2> PolygonCollider2D::points()
{
    return AsArray<Vector2>(Bound<"VivovEngine.PolygonCollider2D::get_points()", ManagedObject* (*)(ManagedObject*)>()(this));
}
void PolygonCollider2D::set_points(Managed::ArrayOf<Vector2> v)
{
    Bound<"VivovEngine.PolygonCollider2D::set_points(VivovEngine.Vector2[])", void (*)(ManagedObject*, ManagedObject*)>()(this, v);
}
void PolygonCollider2D::set_pathCount(int32_t count)
{
    Bound<"VivovEngine.PolygonCollider2D::set_pathCount(System.Int32)", void (*)(ManagedObject*, int32_t)>()(this, count);
}
void PolygonCollider2D::SetPath(int32_t index, Managed::ArrayOf<Vector2> points)
{
    if (index < 0)
        Managed::RaiseArgumentOutOfRange("index", "Negative path index is invalid.");
    Bound<"VivovEngine.PolygonCollider2D::SetPath_Internal(System.Int32,VivovEngine.Vector2[])",
          void (*)(ManagedObject*, int32_t, ManagedObject*)>()(this, index, points);
}

P2D_OBJECT(Joint2D, connectedBody, Rigidbody2D)
P2D_BOOL(Joint2D, enableCollision)
P2D_FLOAT(Joint2D, breakForce)
P2D_FLOAT(Joint2D, breakTorque)
Vector2 Joint2D::reactionForce()
{
    Vector2 v{};
    Bound<"VivovEngine.Joint2D::get_reactionForce_Injected(VivovEngine.Vector2&)", void (*)(ManagedObject*, Vector2*)>()(this, &v);
    return v;
}
float Joint2D::reactionTorque()
{
    return Bound<"VivovEngine.Joint2D::get_reactionTorque()", float (*)(ManagedObject*)>()(this);
}
P2D_VALUE(AnchoredJoint2D, anchor, Vector2, "VivovEngine.Vector2")
P2D_VALUE(AnchoredJoint2D, connectedAnchor, Vector2, "VivovEngine.Vector2")
P2D_BOOL(AnchoredJoint2D, autoConfigureConnectedAnchor)
P2D_BOOL(DistanceJoint2D, autoConfigureDistance)
P2D_FLOAT(DistanceJoint2D, distance)
P2D_BOOL(DistanceJoint2D, maxDistanceOnly)
P2D_BOOL(HingeJoint2D, useMotor)
P2D_BOOL(HingeJoint2D, useLimits)
P2D_VALUE(HingeJoint2D, motor, JointMotor2D, "VivovEngine.JointMotor2D")
P2D_VALUE(HingeJoint2D, limits, JointAngleLimits2D, "VivovEngine.JointAngleLimits2D")
P2D_VALUE(WheelJoint2D, suspension, JointSuspension2D, "VivovEngine.JointSuspension2D")
void WheelJoint2D::set_useMotor(bool v)
{
    Bound<"VivovEngine.WheelJoint2D::set_useMotor(System.Boolean)", void (*)(ManagedObject*, int32_t)>()(this, v ? 1 : 0);
}
P2D_VALUE(WheelJoint2D, motor, JointMotor2D, "VivovEngine.JointMotor2D")
P2D_VALUE(TargetJoint2D, anchor, Vector2, "VivovEngine.Vector2")
P2D_VALUE(TargetJoint2D, target, Vector2, "VivovEngine.Vector2")
P2D_BOOL(TargetJoint2D, autoConfigureTarget)
P2D_FLOAT(TargetJoint2D, maxForce)
P2D_FLOAT(TargetJoint2D, dampingRatio)
P2D_FLOAT(TargetJoint2D, frequency)

P2D_BOOL(Effector2D, useColliderMask)
P2D_INT(Effector2D, colliderMask, "System.Int32")
P2D_FLOAT(AreaEffector2D, forceAngle)
P2D_BOOL(AreaEffector2D, useGlobalAngle)
P2D_FLOAT(AreaEffector2D, forceMagnitude)
P2D_FLOAT(AreaEffector2D, forceVariation)
P2D_FLOAT(AreaEffector2D, drag)
P2D_FLOAT(AreaEffector2D, angularDrag)
P2D_INT(AreaEffector2D, forceTarget, "VivovEngine.EffectorSelection2D")
P2D_BOOL(PlatformEffector2D, useOneWay)
P2D_BOOL(PlatformEffector2D, useOneWayGrouping)
P2D_BOOL(PlatformEffector2D, useSideFriction)
P2D_BOOL(PlatformEffector2D, useSideBounce)
P2D_FLOAT(PlatformEffector2D, surfaceArc)
P2D_FLOAT(PlatformEffector2D, sideArc)
P2D_FLOAT(PlatformEffector2D, rotationalOffset)
P2D_FLOAT(SurfaceEffector2D, speed)
P2D_FLOAT(SurfaceEffector2D, speedVariation)
P2D_FLOAT(SurfaceEffector2D, forceScale)
P2D_BOOL(SurfaceEffector2D, useContactForce)
P2D_BOOL(SurfaceEffector2D, useFriction)
P2D_BOOL(SurfaceEffector2D, useBounce)

#undef P2D_FLOAT
#undef P2D_BOOL
#undef P2D_INT
#undef P2D_VALUE
#undef P2D_OBJECT

// ---- registration ----

#define P2D_GETSET(C, p) .Method("get_" #p, &C::p).Method("set_" #p, &C::set_##p)
#define P2D_GET(C, p) .Method("get_" #p, &C::p)
#define P2D_SET(C, p) .Method("set_" #p, &C::set_##p)

void RegisterPhysics2DApiClasses(Managed::Image* image)
{
    using namespace Managed;
    using RaycastFn = RaycastHit2D (PhysicsScene2D::*)(Vector2, Vector2, float, ContactFilter2D);
    using RaycastMaskFn = RaycastHit2D (PhysicsScene2D::*)(Vector2, Vector2, float, int32_t);
    using RaycastIntoFn = int32_t (PhysicsScene2D::*)(Vector2, Vector2, float, ContactFilter2D, ArrayOf<RaycastHit2D>);
    using RayIntersectionFn = RaycastHit2D (PhysicsScene2D::*)(Ray, float, int32_t);
    using RayIntersectionIntoFn = int32_t (PhysicsScene2D::*)(Ray, float, ArrayOf<RaycastHit2D>, int32_t);
    DefineValueType<ContactFilter2D>(image, "VivovEngine", "ContactFilter2D")
        .Field("useTriggers", &ContactFilter2D::useTriggers)
        .Field("useLayerMask", &ContactFilter2D::useLayerMask)
        .Field("useDepth", &ContactFilter2D::useDepth)
        .Field("useOutsideDepth", &ContactFilter2D::useOutsideDepth)
        .Field("useNormalAngle", &ContactFilter2D::useNormalAngle)
        .Field("useOutsideNormalAngle", &ContactFilter2D::useOutsideNormalAngle)
        .Field("layerMask", &ContactFilter2D::layerMask)
        .Field("minDepth", &ContactFilter2D::minDepth)
        .Field("maxDepth", &ContactFilter2D::maxDepth)
        .Field("minNormalAngle", &ContactFilter2D::minNormalAngle)
        .Field("maxNormalAngle", &ContactFilter2D::maxNormalAngle)
        .Method("SetLayerMask", &ContactFilter2D::SetLayerMask)
        .Method("SetDepth", &ContactFilter2D::SetDepth)
        .Method("CheckConsistency", &ContactFilter2D::CheckConsistency)
        .StaticMethod("CreateLegacyFilter", &ContactFilter2D::CreateLegacyFilter, kMethodPublic | kMethodStatic);
    DefineValueType<RaycastHit2D>(image, "VivovEngine", "RaycastHit2D")
        .Field("m_Centroid", &RaycastHit2D::m_Centroid, kFieldPrivate)
        .Field("m_Point", &RaycastHit2D::m_Point, kFieldPrivate)
        .Field("m_Normal", &RaycastHit2D::m_Normal, kFieldPrivate)
        .Field("m_Distance", &RaycastHit2D::m_Distance, kFieldPrivate)
        .Field("m_Fraction", &RaycastHit2D::m_Fraction, kFieldPrivate)
        .Field("m_Collider", &RaycastHit2D::m_Collider, kFieldPrivate) P2D_GETSET(RaycastHit2D, point) P2D_GET(RaycastHit2D, normal)
            P2D_GET(RaycastHit2D, distance) P2D_GET(RaycastHit2D, fraction) P2D_GET(RaycastHit2D, collider) P2D_GET(RaycastHit2D, rigidbody)
                P2D_GET(RaycastHit2D, transform)
        .StaticMethod("op_Implicit", &RaycastHit2D::op_Implicit, kMethodPublic | kMethodStatic | kMethodSpecialName);
    DefineValueType<ColliderDistance2D>(image, "VivovEngine", "ColliderDistance2D")
        .Field("m_PointA", &ColliderDistance2D::m_PointA, kFieldPrivate)
        .Field("m_PointB", &ColliderDistance2D::m_PointB, kFieldPrivate)
        .Field("m_Normal", &ColliderDistance2D::m_Normal, kFieldPrivate)
        .Field("m_Distance", &ColliderDistance2D::m_Distance, kFieldPrivate)
        .Field("m_IsValid", &ColliderDistance2D::m_IsValid, kFieldPrivate) P2D_GET(ColliderDistance2D, pointA)
            P2D_GET(ColliderDistance2D, pointB) P2D_GET(ColliderDistance2D, normal) P2D_GET(ColliderDistance2D, distance)
                P2D_GET(ColliderDistance2D, isOverlapped) P2D_GET(ColliderDistance2D, isValid);
    DefineValueType<PhysicsScene2D>(image, "VivovEngine", "PhysicsScene2D")
        .Field("m_Handle", &PhysicsScene2D::m_Handle, kFieldPrivate)
        .Method("Linecast", &PhysicsScene2D::Linecast)
        .Method("Raycast", static_cast<RaycastMaskFn>(&PhysicsScene2D::Raycast))
        .Method("Raycast", static_cast<RaycastFn>(&PhysicsScene2D::Raycast))
        .Method("Raycast", static_cast<RaycastIntoFn>(&PhysicsScene2D::Raycast))
        .Method("CircleCast", &PhysicsScene2D::CircleCast)
        .Method("GetRayIntersection", static_cast<RayIntersectionFn>(&PhysicsScene2D::GetRayIntersection))
        .Method("GetRayIntersection", static_cast<RayIntersectionIntoFn>(&PhysicsScene2D::GetRayIntersection))
        .Method("OverlapPoint", &PhysicsScene2D::OverlapPoint)
        .StaticMethod("OverlapCollider", &PhysicsScene2D::OverlapCollider, kMethodPublic | kMethodStatic)
        .VirtualMethod("Equals", &PhysicsScene2D::Equals)
        .VirtualMethod("GetHashCode", &PhysicsScene2D::GetHashCode)
        .VirtualMethod("ToString", &PhysicsScene2D::ToString);
    DefineValueType<JointMotor2D>(image, "VivovEngine", "JointMotor2D")
        .Field("m_MotorSpeed", &JointMotor2D::m_MotorSpeed, kFieldPrivate)
        .Field("m_MaximumMotorForce", &JointMotor2D::m_MaximumMotorForce, kFieldPrivate) P2D_GETSET(JointMotor2D, motorSpeed)
            P2D_GETSET(JointMotor2D, maximumMotorForce);
    DefineValueType<JointAngleLimits2D>(image, "VivovEngine", "JointAngleLimits2D")
        .Field("m_LowerAngle", &JointAngleLimits2D::m_LowerAngle, kFieldPrivate)
        .Field("m_UpperAngle", &JointAngleLimits2D::m_UpperAngle, kFieldPrivate) P2D_GETSET(JointAngleLimits2D, lowerAngle)
            P2D_GETSET(JointAngleLimits2D, upperAngle);
    DefineValueType<JointSuspension2D>(image, "VivovEngine", "JointSuspension2D")
        .Field("m_DampingRatio", &JointSuspension2D::m_DampingRatio, kFieldPrivate)
        .Field("m_Frequency", &JointSuspension2D::m_Frequency, kFieldPrivate)
        .Field("m_Angle", &JointSuspension2D::m_Angle, kFieldPrivate) P2D_SET(JointSuspension2D, dampingRatio)
            P2D_SET(JointSuspension2D, frequency) P2D_SET(JointSuspension2D, angle);

    using IgnoreFn = void (*)(Collider2D*, Collider2D*, bool);
    using IgnoreDefaultFn = void (*)(Collider2D*, Collider2D*);
    using StaticRaycastFn = RaycastHit2D (*)(Vector2, Vector2, float, int32_t, float, float);
    using StaticRaycastIntoFn = int32_t (*)(Vector2, Vector2, ContactFilter2D, ArrayOf<RaycastHit2D>, float);
    const uint32_t kStatic = kMethodPublic | kMethodStatic;
    DefineClass<Physics2D>(image, "VivovEngine", "Physics2D")
        .Sealed()
        .StaticMethod("get_defaultPhysicsScene", &Physics2D::defaultPhysicsScene, kStatic)
        .StaticMethod("set_gravity", &Physics2D::set_gravity, kStatic)
        .StaticMethod("get_queriesHitTriggers", &Physics2D::queriesHitTriggers, kStatic)
        .StaticMethod("set_queriesHitTriggers", &Physics2D::set_queriesHitTriggers, kStatic)
        .StaticMethod("get_queriesStartInColliders", &Physics2D::queriesStartInColliders, kStatic)
        .StaticMethod("set_queriesStartInColliders", &Physics2D::set_queriesStartInColliders, kStatic)
        .StaticMethod("IgnoreCollision", static_cast<IgnoreFn>(&Physics2D::IgnoreCollision), kStatic)
        .StaticMethod("IgnoreCollision", static_cast<IgnoreDefaultFn>(&Physics2D::IgnoreCollision), kStatic)
        .StaticMethod("Distance", &Physics2D::Distance, kStatic)
        .StaticMethod("Raycast", static_cast<StaticRaycastFn>(&Physics2D::Raycast), kStatic)
        .StaticMethod("Raycast", static_cast<StaticRaycastIntoFn>(&Physics2D::Raycast), kStatic)
        .StaticMethod("RaycastAll", &Physics2D::RaycastAll, kStatic)
        .StaticMethod("Linecast", &Physics2D::Linecast, kStatic)
        .StaticMethod("LinecastAll", &Physics2D::LinecastAll, kStatic)
        .StaticMethod("CircleCast", &Physics2D::CircleCast, kStatic)
        .StaticMethod("CircleCastAll", &Physics2D::CircleCastAll, kStatic)
        .StaticMethod("BoxCastAll", &Physics2D::BoxCastAll, kStatic)
        .StaticMethod("GetRayIntersection", &Physics2D::GetRayIntersection, kStatic)
        .StaticMethod("GetRayIntersectionAll", &Physics2D::GetRayIntersectionAll, kStatic)
        .StaticMethod("GetRayIntersectionNonAlloc", &Physics2D::GetRayIntersectionNonAlloc, kStatic)
        .StaticMethod("OverlapPoint", &Physics2D::OverlapPoint, kStatic)
        .StaticMethod("OverlapPointAll", &Physics2D::OverlapPointAll, kStatic)
        .StaticMethod("OverlapCircleAll", &Physics2D::OverlapCircleAll, kStatic)
        .StaticMethod("OverlapBoxAll", &Physics2D::OverlapBoxAll, kStatic)
        .StaticMethod("OverlapAreaAll", &Physics2D::OverlapAreaAll, kStatic);

    DefineClass<PhysicsMaterial2D>(image, "VivovEngine", "PhysicsMaterial2D")
        .Sealed()
        .Constructor(&PhysicsMaterial2D::Construct) P2D_GETSET(PhysicsMaterial2D, bounciness) P2D_GETSET(PhysicsMaterial2D, friction);
    using ForceFn = void (Rigidbody2D::*)(Vector2, int32_t);
    using ForceDefaultFn = void (Rigidbody2D::*)(Vector2);
    DefineClass<Rigidbody2D>(image, "VivovEngine", "Rigidbody2D")
        .Sealed() P2D_GETSET(Rigidbody2D, velocity) P2D_SET(Rigidbody2D, angularVelocity) P2D_GETSET(Rigidbody2D, useAutoMass)
            P2D_GETSET(Rigidbody2D, mass) P2D_GETSET(Rigidbody2D, sharedMaterial) P2D_GETSET(Rigidbody2D, drag)
                P2D_GETSET(Rigidbody2D, angularDrag) P2D_GETSET(Rigidbody2D, gravityScale) P2D_GETSET(Rigidbody2D, bodyType)
                    P2D_GETSET(Rigidbody2D, isKinematic) P2D_SET(Rigidbody2D, freezeRotation) P2D_GETSET(Rigidbody2D, constraints)
                        P2D_GETSET(Rigidbody2D, simulated) P2D_GETSET(Rigidbody2D, interpolation) P2D_GETSET(Rigidbody2D, sleepMode)
                            P2D_GETSET(Rigidbody2D, collisionDetectionMode)
        .Method("IsSleeping", &Rigidbody2D::IsSleeping)
        .Method("Sleep", &Rigidbody2D::Sleep)
        .Method("WakeUp", &Rigidbody2D::WakeUp)
        .Method("AddForce", static_cast<ForceDefaultFn>(&Rigidbody2D::AddForce))
        .Method("AddForce", static_cast<ForceFn>(&Rigidbody2D::AddForce))
        .Method("AddRelativeForce", &Rigidbody2D::AddRelativeForce)
        .Method("AddForceAtPosition", &Rigidbody2D::AddForceAtPosition)
        .Method("AddTorque", &Rigidbody2D::AddTorque);
    DefineClass<Collider2D>(image, "VivovEngine", "Collider2D") P2D_GETSET(Collider2D, isTrigger) P2D_GETSET(Collider2D, usedByEffector)
        P2D_GETSET(Collider2D, usedByComposite) P2D_GETSET(Collider2D, offset) P2D_GET(Collider2D, attachedRigidbody)
            P2D_GET(Collider2D, shapeCount) P2D_GET(Collider2D, bounds) P2D_GETSET(Collider2D, sharedMaterial)
        .Method("Distance", &Collider2D::Distance)
        .Method("OverlapCollider", &Collider2D::OverlapCollider)
        .Method("IsTouching", &Collider2D::IsTouching)
        .Method("IsTouchingLayers", &Collider2D::IsTouchingLayers)
        .Method("OverlapPoint", &Collider2D::OverlapPoint);
    DefineClass<CircleCollider2D>(image, "VivovEngine", "CircleCollider2D").Sealed() P2D_GETSET(CircleCollider2D, radius);
    DefineClass<CapsuleCollider2D>(image, "VivovEngine", "CapsuleCollider2D")
        .Sealed() P2D_GETSET(CapsuleCollider2D, size) P2D_GETSET(CapsuleCollider2D, direction);
    DefineClass<EdgeCollider2D>(image, "VivovEngine", "EdgeCollider2D")
        .Sealed() P2D_GETSET(EdgeCollider2D, edgeRadius) P2D_GETSET(EdgeCollider2D, points);
    DefineClass<BoxCollider2D>(image, "VivovEngine", "BoxCollider2D")
        .Sealed() P2D_GETSET(BoxCollider2D, size) P2D_GETSET(BoxCollider2D, edgeRadius) P2D_GETSET(BoxCollider2D, autoTiling);
    DefineClass<PolygonCollider2D>(image, "VivovEngine", "PolygonCollider2D")
        .Sealed() P2D_GETSET(PolygonCollider2D, autoTiling) P2D_GETSET(PolygonCollider2D, points) P2D_SET(PolygonCollider2D, pathCount)
        .Method("SetPath", &PolygonCollider2D::SetPath);
    DefineClass<Joint2D>(image, "VivovEngine", "Joint2D") P2D_GETSET(Joint2D, connectedBody) P2D_GETSET(Joint2D, enableCollision)
        P2D_GETSET(Joint2D, breakForce) P2D_GETSET(Joint2D, breakTorque) P2D_GET(Joint2D, reactionForce) P2D_GET(Joint2D, reactionTorque);
    DefineClass<AnchoredJoint2D>(image, "VivovEngine", "AnchoredJoint2D") P2D_GETSET(AnchoredJoint2D, anchor)
        P2D_GETSET(AnchoredJoint2D, connectedAnchor) P2D_GETSET(AnchoredJoint2D, autoConfigureConnectedAnchor);
    DefineClass<DistanceJoint2D>(image, "VivovEngine", "DistanceJoint2D")
        .Sealed() P2D_GETSET(DistanceJoint2D, autoConfigureDistance) P2D_GETSET(DistanceJoint2D, distance)
            P2D_GETSET(DistanceJoint2D, maxDistanceOnly);
    DefineClass<HingeJoint2D>(image, "VivovEngine", "HingeJoint2D")
        .Sealed() P2D_GETSET(HingeJoint2D, useMotor) P2D_GETSET(HingeJoint2D, useLimits) P2D_GETSET(HingeJoint2D, motor)
            P2D_GETSET(HingeJoint2D, limits);
    DefineClass<WheelJoint2D>(image, "VivovEngine", "WheelJoint2D")
        .Sealed() P2D_GETSET(WheelJoint2D, suspension) P2D_SET(WheelJoint2D, useMotor) P2D_GETSET(WheelJoint2D, motor);
    DefineClass<TargetJoint2D>(image, "VivovEngine", "TargetJoint2D")
        .Sealed() P2D_GETSET(TargetJoint2D, anchor) P2D_GETSET(TargetJoint2D, target) P2D_GETSET(TargetJoint2D, autoConfigureTarget)
            P2D_GETSET(TargetJoint2D, maxForce) P2D_GETSET(TargetJoint2D, dampingRatio) P2D_GETSET(TargetJoint2D, frequency);
    DefineClass<Effector2D>(image, "VivovEngine", "Effector2D") P2D_GETSET(Effector2D, useColliderMask) P2D_GETSET(Effector2D, colliderMask);
    DefineClass<AreaEffector2D>(image, "VivovEngine", "AreaEffector2D")
        .Sealed() P2D_GETSET(AreaEffector2D, forceAngle) P2D_GETSET(AreaEffector2D, useGlobalAngle) P2D_GETSET(AreaEffector2D, forceMagnitude)
            P2D_GETSET(AreaEffector2D, forceVariation) P2D_GETSET(AreaEffector2D, drag) P2D_GETSET(AreaEffector2D, angularDrag)
                P2D_GETSET(AreaEffector2D, forceTarget);
    DefineClass<PlatformEffector2D>(image, "VivovEngine", "PlatformEffector2D")
        .Sealed() P2D_GETSET(PlatformEffector2D, useOneWay) P2D_GETSET(PlatformEffector2D, useOneWayGrouping)
            P2D_GETSET(PlatformEffector2D, useSideFriction) P2D_GETSET(PlatformEffector2D, useSideBounce)
                P2D_GETSET(PlatformEffector2D, surfaceArc) P2D_GETSET(PlatformEffector2D, sideArc)
                    P2D_GETSET(PlatformEffector2D, rotationalOffset);
    DefineClass<SurfaceEffector2D>(image, "VivovEngine", "SurfaceEffector2D")
        .Sealed() P2D_GETSET(SurfaceEffector2D, speed) P2D_GETSET(SurfaceEffector2D, speedVariation) P2D_GETSET(SurfaceEffector2D, forceScale)
            P2D_GETSET(SurfaceEffector2D, useContactForce) P2D_GETSET(SurfaceEffector2D, useFriction) P2D_GETSET(SurfaceEffector2D, useBounce);
}

#undef P2D_GETSET
#undef P2D_GET
#undef P2D_SET
} // namespace VivovEngine
