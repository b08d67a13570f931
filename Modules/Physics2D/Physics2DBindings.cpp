// The native half of the 2D physics script API: rigid bodies, colliders, joints, effectors,
// materials, the settings' switches and the queries (single results, results written into script
// arrays in place, and new script arrays). Each body checks its target, converts its arguments,
// calls one native operation and converts the result.

#include "Modules/Physics2D/Physics2DModule.h"

#include <algorithm>
#include <cstring>

#include "Modules/Physics2D/AreaEffector2D.h"
#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/Joint2D.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/PlatformEffector2D.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/PhysicsQuery2D.h"
#include "Modules/Physics2D/PhysicsScene2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Modules/Physics2D/SurfaceEffector2D.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Scripting/InternalCallRegistry.h"

namespace
{
using Scripting::ObjectPtr;

template<class T>
T* Self(ObjectPtr self)
{
    return GetSelfOrRaise<T>(self);
}

template<class T>
T* NativeOf(ObjectPtr wrapper)
{
    Object* o = wrapper != nullptr ? GetCachedPtrFromScriptingWrapper(wrapper) : nullptr;
    return o != nullptr && o->IsDerivedFrom(TypeOf<T>()) ? static_cast<T*>(o) : nullptr;
}

int32_t InstanceIDOf(ObjectPtr wrapper)
{
    Object* o = wrapper != nullptr ? GetCachedPtrFromScriptingWrapper(wrapper) : nullptr;
    return o != nullptr ? o->GetInstanceID() : 0;
}

ObjectPtr WrapperOfID(int32_t id)
{
    return id != 0 ? Scripting::ScriptingWrapperFor(PPtrDereference(id)) : nullptr;
}

PhysicsScene2D* SceneOf(const int32_t* handle)
{
    PhysicsManager2D* m = GetPhysicsManager2D();
    return m != nullptr && handle != nullptr ? m->GetPhysicsScene(*handle) : nullptr;
}

template<auto Getter, class T>
auto Get(ObjectPtr self)
{
    return (Self<T>(self)->*Getter)();
}

// ---- Rigidbody2D ----
using RB = Rigidbody2D;
void RB_get_velocity(ObjectPtr self, Vector2f* out) { *out = Self<RB>(self)->GetVelocity(); }
void RB_set_velocity(ObjectPtr self, const Vector2f* v) { Self<RB>(self)->SetVelocity(*v); }
void RB_set_angularVelocity(ObjectPtr self, float v) { Self<RB>(self)->SetAngularVelocity(v); }
int32_t RB_get_useAutoMass(ObjectPtr self) { return Self<RB>(self)->GetUseAutoMass() ? 1 : 0; }
void RB_set_useAutoMass(ObjectPtr self, int32_t v) { Self<RB>(self)->SetUseAutoMass(v != 0); }
float RB_get_mass(ObjectPtr self) { return Self<RB>(self)->GetMass(); }
void RB_set_mass(ObjectPtr self, float v) { Self<RB>(self)->SetMass(v); }
ObjectPtr RB_get_sharedMaterial(ObjectPtr self) { return WrapperOfID(Self<RB>(self)->GetMaterialID()); }
void RB_set_sharedMaterial(ObjectPtr self, ObjectPtr m) { Self<RB>(self)->SetMaterial(InstanceIDOf(m)); }
float RB_get_drag(ObjectPtr self) { return Self<RB>(self)->GetDrag(); }
void RB_set_drag(ObjectPtr self, float v) { Self<RB>(self)->SetDrag(v); }
float RB_get_angularDrag(ObjectPtr self) { return Self<RB>(self)->GetAngularDrag(); }
void RB_set_angularDrag(ObjectPtr self, float v) { Self<RB>(self)->SetAngularDrag(v); }
float RB_get_gravityScale(ObjectPtr self) { return Self<RB>(self)->GetGravityScale(); }
void RB_set_gravityScale(ObjectPtr self, float v) { Self<RB>(self)->SetGravityScale(v); }
int32_t RB_get_bodyType(ObjectPtr self) { return Self<RB>(self)->GetBodyType(); }
void RB_set_bodyType(ObjectPtr self, int32_t v) { Self<RB>(self)->SetBodyType(v, false); }
void RB_set_freezeRotation(ObjectPtr self, int32_t v)
{
    RB* rb = Self<RB>(self);
    rb->SetConstraints(v != 0 ? (rb->GetConstraints() | kFreezeRotation) : (rb->GetConstraints() & ~kFreezeRotation));
}
int32_t RB_get_constraints(ObjectPtr self) { return Self<RB>(self)->GetConstraints(); }
void RB_set_constraints(ObjectPtr self, int32_t v) { Self<RB>(self)->SetConstraints(v); }
int32_t RB_IsSleeping(ObjectPtr self) { return Self<RB>(self)->IsSleeping() ? 1 : 0; }
void RB_Sleep(ObjectPtr self) { Self<RB>(self)->SetAwake(true); }
void RB_WakeUp(ObjectPtr self) { Self<RB>(self)->SetAwake(false); }
int32_t RB_get_simulated(ObjectPtr self) { return Self<RB>(self)->GetSimulated() ? 1 : 0; }
void RB_set_simulated(ObjectPtr self, int32_t v) { Self<RB>(self)->SetSimulated(v != 0, true); }
int32_t RB_get_interpolation(ObjectPtr self) { return Self<RB>(self)->GetInterpolation(); }
void RB_set_interpolation(ObjectPtr self, int32_t v) { Self<RB>(self)->SetInterpolation(v); }
int32_t RB_get_sleepMode(ObjectPtr self) { return Self<RB>(self)->GetSleepMode(); }
void RB_set_sleepMode(ObjectPtr self, int32_t v) { Self<RB>(self)->SetSleepMode(v); }
int32_t RB_get_collisionDetectionMode(ObjectPtr self) { return Self<RB>(self)->GetCollisionDetection(); }
void RB_set_collisionDetectionMode(ObjectPtr self, int32_t v) { Self<RB>(self)->SetCollisionDetectionMode(v); }
void RB_AddForce(ObjectPtr self, const Vector2f* f, int32_t mode) { Self<RB>(self)->AddForce(*f, mode); }
void RB_AddRelativeForce(ObjectPtr self, const Vector2f* f, int32_t mode) { Self<RB>(self)->AddRelativeForce(*f, mode); }
void RB_AddForceAtPosition(ObjectPtr self, const Vector2f* f, const Vector2f* p, int32_t mode)
{
    Self<RB>(self)->AddForceAtPosition(*f, *p, mode);
}
void RB_AddTorque(ObjectPtr self, float t, int32_t mode) { Self<RB>(self)->AddTorque(t, mode); }

// ---- Collider2D and its shapes ----
using C2 = Collider2D;
int32_t C_get_isTrigger(ObjectPtr self) { return Self<C2>(self)->GetIsTrigger() ? 1 : 0; }
void C_set_isTrigger(ObjectPtr self, int32_t v) { Self<C2>(self)->SetIsTrigger(v != 0); }
int32_t C_get_usedByEffector(ObjectPtr self) { return Self<C2>(self)->GetUsedByEffector() ? 1 : 0; }
void C_set_usedByEffector(ObjectPtr self, int32_t v) { Self<C2>(self)->SetUsedByEffector(v != 0); }
int32_t C_get_usedByComposite(ObjectPtr self) { return Self<C2>(self)->GetUsedByComposite() ? 1 : 0; }
void C_set_usedByComposite(ObjectPtr self, int32_t v) { Self<C2>(self)->SetUsedByComposite(v != 0); }
void C_get_offset(ObjectPtr self, Vector2f* out) { *out = Self<C2>(self)->GetOffset(); }
void C_set_offset(ObjectPtr self, const Vector2f* v) { Self<C2>(self)->SetOffset(*v); }
ObjectPtr C_get_attachedRigidbody(ObjectPtr self)
{
    return Scripting::ScriptingWrapperFor(Self<C2>(self)->GetAttachedRigidbody(true));
}
int32_t C_get_shapeCount(ObjectPtr self) { return Self<C2>(self)->GetShapeCount(); }
ObjectPtr C_get_sharedMaterial(ObjectPtr self) { return WrapperOfID(Self<C2>(self)->GetMaterialID()); }
void C_set_sharedMaterial(ObjectPtr self, ObjectPtr m) { Self<C2>(self)->SetMaterial(InstanceIDOf(m)); }
int32_t C_IsTouching(ObjectPtr self, const ContactFilter2D* filter)
{
    return PhysicsQuery2D::IsTouching(Self<C2>(self), *filter) ? 1 : 0;
}
int32_t C_IsTouchingLayers(ObjectPtr self, int32_t mask) { return PhysicsQuery2D::IsTouchingLayers(Self<C2>(self), mask) ? 1 : 0; }
int32_t C_OverlapPoint(ObjectPtr self, const Vector2f* p) { return Self<C2>(self)->OverlapPoint(*p) ? 1 : 0; }

float Circle_get_radius(ObjectPtr self) { return Self<CircleCollider2D>(self)->GetRadius(); }
void Circle_set_radius(ObjectPtr self, float v) { Self<CircleCollider2D>(self)->SetRadius(v); }
void Capsule_get_size(ObjectPtr self, Vector2f* out) { *out = Self<CapsuleCollider2D>(self)->GetSize(); }
void Capsule_set_size(ObjectPtr self, const Vector2f* v) { Self<CapsuleCollider2D>(self)->SetSize(*v); }
int32_t Capsule_get_direction(ObjectPtr self) { return Self<CapsuleCollider2D>(self)->GetDirection(); }
void Capsule_set_direction(ObjectPtr self, int32_t v) { Self<CapsuleCollider2D>(self)->SetDirection(v); }
void Box_get_size(ObjectPtr self, Vector2f* out) { *out = Self<BoxCollider2D>(self)->GetSize(); }
void Box_set_size(ObjectPtr self, const Vector2f* v) { Self<BoxCollider2D>(self)->SetSize(*v); }
float Box_get_edgeRadius(ObjectPtr self) { return Self<BoxCollider2D>(self)->GetEdgeRadius(); }
void Box_set_edgeRadius(ObjectPtr self, float v) { Self<BoxCollider2D>(self)->SetEdgeRadius(v); }
int32_t Box_get_autoTiling(ObjectPtr self) { return Self<BoxCollider2D>(self)->GetAutoTiling() ? 1 : 0; }
void Box_set_autoTiling(ObjectPtr self, int32_t v) { Self<BoxCollider2D>(self)->SetAutoTiling(v != 0); }
float Edge_get_edgeRadius(ObjectPtr self) { return Self<EdgeCollider2D>(self)->GetEdgeRadius(); }
void Edge_set_edgeRadius(ObjectPtr self, float v) { Self<EdgeCollider2D>(self)->SetEdgeRadius(v); }
int32_t Polygon_get_autoTiling(ObjectPtr self) { return Self<PolygonCollider2D>(self)->GetAutoTiling() ? 1 : 0; }
void Polygon_set_autoTiling(ObjectPtr self, int32_t v) { Self<PolygonCollider2D>(self)->SetAutoTiling(v != 0); }
void Polygon_set_pathCount(ObjectPtr self, int32_t v) { Self<PolygonCollider2D>(self)->SetPathCount(v); }

// ---- material ----
float M_get_friction(ObjectPtr self) { return Self<PhysicsMaterial2D>(self)->GetFriction(); }
void M_set_friction(ObjectPtr self, float v) { Self<PhysicsMaterial2D>(self)->SetFriction(v); }
float M_get_bounciness(ObjectPtr self) { return Self<PhysicsMaterial2D>(self)->GetBounciness(); }
void M_set_bounciness(ObjectPtr self, float v) { Self<PhysicsMaterial2D>(self)->SetBounciness(v); }

// ---- Physics2D and PhysicsScene2D ----
void P_get_defaultPhysicsScene(int32_t* out)
{
    PhysicsManager2D* m = GetPhysicsManager2D();
    *out = m != nullptr ? m->GetDefaultPhysicsSceneHandle() : -1;
}
void P_set_gravity(const Vector2f* g)
{
    if (Physics2DSettings* s = GetPhysics2DSettings())
        s->SetGravity(*g);
}
int32_t P_get_queriesHitTriggers()
{
    Physics2DSettings* s = GetPhysics2DSettings();
    return s != nullptr && s->GetQueriesHitTriggers() ? 1 : 0;
}
void P_set_queriesHitTriggers(int32_t v)
{
    if (Physics2DSettings* s = GetPhysics2DSettings())
        s->SetQueriesHitTriggers(v != 0);
}
int32_t P_get_queriesStartInColliders()
{
    Physics2DSettings* s = GetPhysics2DSettings();
    return s != nullptr && s->GetQueriesStartInColliders() ? 1 : 0;
}
void P_set_queriesStartInColliders(int32_t v)
{
    if (Physics2DSettings* s = GetPhysics2DSettings())
        s->SetQueriesStartInColliders(v != 0);
}
// A collider argument that is null or destroyed is an argument error naming the parameter.
Collider2D* ColliderArgument(ObjectPtr wrapper, const char* name)
{
    Collider2D* c = NativeOf<Collider2D>(wrapper);
    if (c == nullptr)
        RaiseScriptingException(CreateArgumentNullException(name));
    return c;
}
void P_IgnoreCollision(ObjectPtr a, ObjectPtr b, int32_t ignore)
{
    Collider2D* ca = ColliderArgument(a, "collider1");
    Collider2D* cb = ColliderArgument(b, "collider2");
    PhysicsManager2D* m = GetPhysicsManager2D();
    if (ca == nullptr || cb == nullptr || m == nullptr)
        return;
    PhysicsScene2D* sa = m->GetPhysicsSceneForGameObject(ca->GetGameObject());
    PhysicsScene2D* sb = m->GetPhysicsSceneForGameObject(cb->GetGameObject());
    if (sa != nullptr && sa == sb)
        sa->SetIgnoreCollision(ca, cb, ignore != 0);
}
void P_Distance(ObjectPtr a, ObjectPtr b, ColliderDistance2D* out)
{
    Collider2D* ca = ColliderArgument(a, "colliderA");
    Collider2D* cb = ColliderArgument(b, "colliderB");
    *out = PhysicsQuery2D::Distance(ca, cb);
}

void S_Linecast(const int32_t* scene, const Vector2f* start, const Vector2f* end, const ContactFilter2D* filter, RaycastHit2D* out)
{
    std::vector<RaycastHit2D> hits;
    PhysicsQuery2D::Linecast(SceneOf(scene), *start, *end, *filter, nullptr, false, hits);
    *out = hits.empty() ? RaycastHit2D() : hits[0];
}
void S_Raycast(const int32_t* scene, const Vector2f* origin, const Vector2f* direction, float distance, const ContactFilter2D* filter,
               RaycastHit2D* out)
{
    std::vector<RaycastHit2D> hits;
    PhysicsQuery2D::Raycast(SceneOf(scene), *origin, *direction, distance, *filter, hits);
    *out = hits.empty() ? RaycastHit2D() : hits[0];
}
void S_GetRayIntersection(const int32_t* scene, const Vector3f* origin, const Vector3f* direction, float distance, int32_t mask,
                          RaycastHit2D* out)
{
    std::vector<RaycastHit2D> hits;
    PhysicsQuery2D::GetRayIntersection(SceneOf(scene), *origin, *direction, distance, mask, hits);
    *out = hits.empty() ? RaycastHit2D() : hits[0];
}
ObjectPtr S_OverlapPoint(const int32_t* scene, const Vector2f* point, const ContactFilter2D* filter)
{
    return Scripting::ScriptingWrapperFor(PhysicsQuery2D::OverlapPointOne(SceneOf(scene), *point, *filter));
}

// ---- array queries ----
Scripting::ClassPtr ElementClassOrRaise(const char* assembly, const char* name)
{
    Scripting::ClassPtr klass = FindScriptingClass(assembly, "VivovEngine", name);
    if (klass == nullptr)
        RaiseScriptingException(CreateArgumentException("Cannot unmarshal. No scripting class type for element!"));
    return klass;
}
constexpr const char* kPhysics2DAssembly = "VivovEngine.Physics2DModule.dll";

Scripting::ArrayPtr HitArray(const std::vector<RaycastHit2D>& hits)
{
    Scripting::ClassPtr klass = ElementClassOrRaise(kPhysics2DAssembly, "RaycastHit2D");
    Scripting::ArrayPtr array = ScriptingArrayNew(klass, sizeof(RaycastHit2D), static_cast<uint32_t>(hits.size()));
    if (!hits.empty())
        std::memcpy(ScriptingArrayElementPtr(array, 0, sizeof(RaycastHit2D)), hits.data(), hits.size() * sizeof(RaycastHit2D));
    return array;
}
Scripting::ArrayPtr ColliderArray(const std::vector<Collider2D*>& colliders)
{
    Scripting::ClassPtr klass = ElementClassOrRaise(kPhysics2DAssembly, "Collider2D");
    Scripting::ArrayPtr array = ScriptingArrayNew(klass, sizeof(void*), static_cast<uint32_t>(colliders.size()));
    for (size_t i = 0; i < colliders.size(); ++i)
        ScriptingArraySetObject(array, static_cast<int32_t>(i), Scripting::ScriptingWrapperFor(colliders[i]));
    return array;
}
// The script array's own storage receives the hits: no native copy.
RaycastHit2D* HitStorage(Scripting::ArrayPtr array, int& capacity)
{
    capacity = static_cast<int>(GetScriptingArrayLength(array));
    if (capacity == 0)
        return nullptr;
    ElementClassOrRaise(kPhysics2DAssembly, "RaycastHit2D");
    return static_cast<RaycastHit2D*>(ScriptingArrayElementPtr(array, 0, sizeof(RaycastHit2D)));
}

int32_t S_RaycastNonAlloc(const int32_t* scene, const Vector2f* origin, const Vector2f* direction, float distance,
                          const ContactFilter2D* filter, Scripting::ArrayPtr results)
{
    int capacity = 0;
    RaycastHit2D* buffer = HitStorage(results, capacity);
    return PhysicsQuery2D::RaycastNonAlloc(SceneOf(scene), *origin, *direction, distance, *filter, buffer, capacity);
}
void S_CircleCast(const int32_t* scene, const Vector2f* origin, float radius, const Vector2f* direction, float distance,
                  const ContactFilter2D* filter, RaycastHit2D* out)
{
    std::vector<RaycastHit2D> hits;
    PhysicsQuery2D::CircleCast(SceneOf(scene), *origin, radius, *direction, distance, *filter, hits);
    *out = hits.empty() ? RaycastHit2D() : hits[0];
}
int32_t S_GetRayIntersectionNonAlloc(const int32_t* scene, const Vector3f* origin, const Vector3f* direction, float distance,
                                     int32_t mask, Scripting::ArrayPtr results)
{
    int capacity = 0;
    RaycastHit2D* buffer = HitStorage(results, capacity);
    return PhysicsQuery2D::GetRayIntersectionNonAlloc(SceneOf(scene), *origin, *direction, distance, mask, buffer, capacity);
}
int32_t S_OverlapCollider(ObjectPtr colliderWrapper, const ContactFilter2D* filter, Scripting::ArrayPtr results)
{
    Collider2D* collider = ColliderArgument(colliderWrapper, "collider");
    uint32_t length = GetScriptingArrayLength(results);
    if (length == 0)
        return 0;
    std::vector<Collider2D*> found;
    PhysicsQuery2D::OverlapCollider(collider, *filter, found);
    // Elements past the count keep their objects.
    uint32_t count = std::min<uint32_t>(length, static_cast<uint32_t>(found.size()));
    for (uint32_t i = 0; i < count; ++i)
        ScriptingArraySetObject(results, static_cast<int32_t>(i), Scripting::ScriptingWrapperFor(found[i]));
    return static_cast<int32_t>(count);
}
Scripting::ArrayPtr P_LinecastAll(const int32_t* scene, const Vector2f* start, const Vector2f* end, const ContactFilter2D* filter)
{
    std::vector<RaycastHit2D> hits;
    PhysicsQuery2D::Linecast(SceneOf(scene), *start, *end, *filter, nullptr, false, hits);
    return HitArray(hits);
}
Scripting::ArrayPtr P_RaycastAll(const int32_t* scene, const Vector2f* origin, const Vector2f* direction, float distance,
                                 const ContactFilter2D* filter)
{
    std::vector<RaycastHit2D> hits;
    PhysicsQuery2D::Raycast(SceneOf(scene), *origin, *direction, distance, *filter, hits);
    return HitArray(hits);
}
Scripting::ArrayPtr P_CircleCastAll(const int32_t* scene, const Vector2f* origin, float radius, const Vector2f* direction, float distance,
                                    const ContactFilter2D* filter)
{
    std::vector<RaycastHit2D> hits;
    PhysicsQuery2D::CircleCast(SceneOf(scene), *origin, radius, *direction, distance, *filter, hits);
    return HitArray(hits);
}
Scripting::ArrayPtr P_BoxCastAll(const int32_t* scene, const Vector2f* origin, const Vector2f* size, float angle, const Vector2f* direction,
                                 float distance, const ContactFilter2D* filter)
{
    std::vector<RaycastHit2D> hits;
    PhysicsQuery2D::BoxCast(SceneOf(scene), *origin, *size, angle, *direction, distance, *filter, hits);
    return HitArray(hits);
}
Scripting::ArrayPtr P_GetRayIntersectionAll(const int32_t* scene, const Vector3f* origin, const Vector3f* direction, float distance,
                                            int32_t mask)
{
    std::vector<RaycastHit2D> hits;
    PhysicsQuery2D::GetRayIntersection(SceneOf(scene), *origin, *direction, distance, mask, hits);
    return HitArray(hits);
}
Scripting::ArrayPtr P_OverlapPointAll(const int32_t* scene, const Vector2f* point, const ContactFilter2D* filter)
{
    std::vector<Collider2D*> found;
    PhysicsQuery2D::OverlapPoint(SceneOf(scene), *point, *filter, nullptr, found);
    return ColliderArray(found);
}
Scripting::ArrayPtr P_OverlapCircleAll(const int32_t* scene, const Vector2f* point, float radius, const ContactFilter2D* filter)
{
    std::vector<Collider2D*> found;
    PhysicsQuery2D::OverlapCircle(SceneOf(scene), *point, radius, *filter, found);
    return ColliderArray(found);
}
Scripting::ArrayPtr P_OverlapBoxAll(const int32_t* scene, const Vector2f* point, const Vector2f* size, float angle,
                                    const ContactFilter2D* filter)
{
    std::vector<Collider2D*> found;
    PhysicsQuery2D::OverlapBox(SceneOf(scene), *point, *size, angle, *filter, found);
    return ColliderArray(found);
}

// ---- points, bounds, materials ----
struct ScriptBounds
{
    Vector3f center;
    Vector3f extents;
};
void C_get_bounds(ObjectPtr self, ScriptBounds* out)
{
    Collider2D* c = Self<C2>(self);
    if (PhysicsManager2D* m = GetPhysicsManager2D())
        m->AutoSyncTransforms();
    Transform* t = TransformOfComponent(c);
    Vector3f position = t != nullptr ? t->GetPosition() : Vector3f(0, 0, 0);
    float z = position.z;
    // Without shapes: the transform's position with zero extents.
    *out = ScriptBounds{position, Vector3f(0, 0, 0)};
    b2AABB box;
    if (!c->ComputeShapeAABB(box))
        return;
    b2Vec2 centre = box.GetCenter(), extents = box.GetExtents();
    *out = ScriptBounds{Vector3f(centre.x, centre.y, z), Vector3f(extents.x, extents.y, 0.0f)};
}
Scripting::ArrayPtr PointArray(const dynamic_array<Vector2f>& points)
{
    Scripting::ClassPtr klass = ElementClassOrRaise("VivovEngine.CoreModule.dll", "Vector2");
    Scripting::ArrayPtr array = ScriptingArrayNew(klass, sizeof(Vector2f), static_cast<uint32_t>(points.size()));
    if (!points.empty())
        std::memcpy(ScriptingArrayElementPtr(array, 0, sizeof(Vector2f)), points.data(), points.size() * sizeof(Vector2f));
    return array;
}
std::vector<Vector2f> PointsOf(Scripting::ArrayPtr array)
{
    uint32_t n = GetScriptingArrayLength(array);
    std::vector<Vector2f> points(n);
    if (n > 0)
        std::memcpy(points.data(), ScriptingArrayElementPtr(array, 0, sizeof(Vector2f)), n * sizeof(Vector2f));
    return points;
}
Scripting::ArrayPtr Edge_get_points(ObjectPtr self) { return PointArray(Self<EdgeCollider2D>(self)->GetPoints()); }
void Edge_set_points(ObjectPtr self, Scripting::ArrayPtr points)
{
    EdgeCollider2D* edge = Self<EdgeCollider2D>(self);
    std::vector<Vector2f> copy = PointsOf(points);
    edge->SetPoints(copy.data(), copy.size());
}
Scripting::ArrayPtr Polygon_get_points(ObjectPtr self)
{
    PolygonCollider2D* polygon = Self<PolygonCollider2D>(self);
    dynamic_array<Vector2f> none;
    return PointArray(polygon->GetPathCount() > 0 ? polygon->GetPath(0) : none);
}
void Polygon_set_points(ObjectPtr self, Scripting::ArrayPtr points)
{
    PolygonCollider2D* polygon = Self<PolygonCollider2D>(self);
    std::vector<Vector2f> copy = PointsOf(points);
    polygon->SetPoints(copy.data(), copy.size());
}
void Polygon_SetPath(ObjectPtr self, int32_t index, Scripting::ArrayPtr points)
{
    PolygonCollider2D* polygon = Self<PolygonCollider2D>(self);
    std::vector<Vector2f> copy = PointsOf(points);
    polygon->SetPath(index, copy.data(), copy.size());
}
void M_Create(ObjectPtr wrapper, Scripting::StringPtr name)
{
    auto* material = static_cast<PhysicsMaterial2D*>(
        Object::Produce(TypeOf<PhysicsMaterial2D>(), TypeOf<PhysicsMaterial2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (material == nullptr)
        return;
    material->Reset();
    material->SetName(ScriptingStringToCoreString(name).c_str());
    material->AwakeAfterLoad(0);
    SetNativePtrOnScriptingWrapper(wrapper, material);
    material->SetCachedScriptingObject(wrapper);
}

// ---- joints ----
using J2 = Joint2D;
using AJ = AnchoredJoint2D;
ObjectPtr J_get_connectedBody(ObjectPtr self) { return WrapperOfID(Self<J2>(self)->GetConnectedBodyID()); }
void J_set_connectedBody(ObjectPtr self, ObjectPtr body) { Self<J2>(self)->SetConnectedBody(InstanceIDOf(body)); }
int32_t J_get_enableCollision(ObjectPtr self) { return Self<J2>(self)->GetEnableCollision() ? 1 : 0; }
void J_set_enableCollision(ObjectPtr self, int32_t v) { Self<J2>(self)->SetEnableCollision(v != 0); }
float J_get_breakForce(ObjectPtr self) { return Self<J2>(self)->GetBreakForce(); }
void J_set_breakForce(ObjectPtr self, float v) { Self<J2>(self)->SetBreakForce(v); }
float J_get_breakTorque(ObjectPtr self) { return Self<J2>(self)->GetBreakTorque(); }
void J_set_breakTorque(ObjectPtr self, float v) { Self<J2>(self)->SetBreakTorque(v); }
void J_get_reactionForce(ObjectPtr self, Vector2f* out) { *out = Self<J2>(self)->GetReactionForceFixedTime(); }
float J_get_reactionTorque(ObjectPtr self) { return Self<J2>(self)->GetReactionTorqueFixedTime(); }
void AJ_get_anchor(ObjectPtr self, Vector2f* out) { *out = Self<AJ>(self)->GetAnchor(); }
void AJ_set_anchor(ObjectPtr self, const Vector2f* v) { Self<AJ>(self)->SetAnchor(*v); }
void AJ_get_connectedAnchor(ObjectPtr self, Vector2f* out) { *out = Self<AJ>(self)->GetConnectedAnchor(); }
void AJ_set_connectedAnchor(ObjectPtr self, const Vector2f* v) { Self<AJ>(self)->SetConnectedAnchor(*v); }
int32_t AJ_get_autoConfigureConnectedAnchor(ObjectPtr self) { return Self<AJ>(self)->GetAutoConfigureConnectedAnchor() ? 1 : 0; }
void AJ_set_autoConfigureConnectedAnchor(ObjectPtr self, int32_t v) { Self<AJ>(self)->SetAutoConfigureConnectedAnchor(v != 0); }
int32_t DJ_get_autoConfigureDistance(ObjectPtr self) { return Self<DistanceJoint2D>(self)->GetAutoConfigureDistance() ? 1 : 0; }
void DJ_set_autoConfigureDistance(ObjectPtr self, int32_t v) { Self<DistanceJoint2D>(self)->SetAutoConfigureDistance(v != 0); }
float DJ_get_distance(ObjectPtr self) { return Self<DistanceJoint2D>(self)->GetDistance(); }
void DJ_set_distance(ObjectPtr self, float v) { Self<DistanceJoint2D>(self)->SetDistance(v); }
int32_t DJ_get_maxDistanceOnly(ObjectPtr self) { return Self<DistanceJoint2D>(self)->GetMaxDistanceOnly() ? 1 : 0; }
void DJ_set_maxDistanceOnly(ObjectPtr self, int32_t v) { Self<DistanceJoint2D>(self)->SetMaxDistanceOnly(v != 0); }
int32_t HJ_get_useMotor(ObjectPtr self) { return Self<HingeJoint2D>(self)->GetUseMotor() ? 1 : 0; }
void HJ_set_useMotor(ObjectPtr self, int32_t v) { Self<HingeJoint2D>(self)->SetUseMotor(v != 0); }
int32_t HJ_get_useLimits(ObjectPtr self) { return Self<HingeJoint2D>(self)->GetUseLimits() ? 1 : 0; }
void HJ_set_useLimits(ObjectPtr self, int32_t v) { Self<HingeJoint2D>(self)->SetUseLimits(v != 0); }
void HJ_get_motor(ObjectPtr self, JointMotor2D* out) { *out = Self<HingeJoint2D>(self)->GetMotor(); }
void HJ_set_motor(ObjectPtr self, const JointMotor2D* v) { Self<HingeJoint2D>(self)->SetMotor(*v); }
void HJ_get_limits(ObjectPtr self, JointAngleLimits2D* out) { *out = Self<HingeJoint2D>(self)->GetLimits(); }
void HJ_set_limits(ObjectPtr self, const JointAngleLimits2D* v) { Self<HingeJoint2D>(self)->SetLimits(*v); }
void WJ_get_suspension(ObjectPtr self, JointSuspension2D* out) { *out = Self<WheelJoint2D>(self)->GetSuspension(); }
void WJ_set_suspension(ObjectPtr self, const JointSuspension2D* v) { Self<WheelJoint2D>(self)->SetSuspension(*v); }
void WJ_set_useMotor(ObjectPtr self, int32_t v) { Self<WheelJoint2D>(self)->SetUseMotor(v != 0); }
void WJ_get_motor(ObjectPtr self, JointMotor2D* out) { *out = Self<WheelJoint2D>(self)->GetMotor(); }
void WJ_set_motor(ObjectPtr self, const JointMotor2D* v) { Self<WheelJoint2D>(self)->SetMotor(*v); }
using TJ = TargetJoint2D;
void TJ_get_anchor(ObjectPtr self, Vector2f* out) { *out = Self<TJ>(self)->GetAnchor(); }
void TJ_set_anchor(ObjectPtr self, const Vector2f* v) { Self<TJ>(self)->SetAnchor(*v); }
void TJ_get_target(ObjectPtr self, Vector2f* out) { *out = Self<TJ>(self)->GetTarget(); }
void TJ_set_target(ObjectPtr self, const Vector2f* v) { Self<TJ>(self)->SetTarget(*v); }
int32_t TJ_get_autoConfigureTarget(ObjectPtr self) { return Self<TJ>(self)->GetAutoConfigureTarget() ? 1 : 0; }
void TJ_set_autoConfigureTarget(ObjectPtr self, int32_t v) { Self<TJ>(self)->SetAutoConfigureTarget(v != 0); }
float TJ_get_maxForce(ObjectPtr self) { return Self<TJ>(self)->GetMaxForce(); }
void TJ_set_maxForce(ObjectPtr self, float v) { Self<TJ>(self)->SetMaxForce(v); }
float TJ_get_dampingRatio(ObjectPtr self) { return Self<TJ>(self)->GetDampingRatio(); }
void TJ_set_dampingRatio(ObjectPtr self, float v) { Self<TJ>(self)->SetDampingRatio(v); }
float TJ_get_frequency(ObjectPtr self) { return Self<TJ>(self)->GetFrequency(); }
void TJ_set_frequency(ObjectPtr self, float v) { Self<TJ>(self)->SetFrequency(v); }

// ---- effectors ----
int32_t EF_get_useColliderMask(ObjectPtr self) { return Self<Effector2D>(self)->GetUseColliderMask() ? 1 : 0; }
void EF_set_useColliderMask(ObjectPtr self, int32_t v) { Self<Effector2D>(self)->SetUseColliderMask(v != 0); }
int32_t EF_get_colliderMask(ObjectPtr self) { return Self<Effector2D>(self)->GetColliderMask(); }
void EF_set_colliderMask(ObjectPtr self, int32_t v) { Self<Effector2D>(self)->SetColliderMask(v); }
float AE_get_forceAngle(ObjectPtr self) { return Self<AreaEffector2D>(self)->GetForceAngle(); }
void AE_set_forceAngle(ObjectPtr self, float v) { Self<AreaEffector2D>(self)->SetForceAngle(v); }
int32_t AE_get_useGlobalAngle(ObjectPtr self) { return Self<AreaEffector2D>(self)->GetUseGlobalAngle() ? 1 : 0; }
void AE_set_useGlobalAngle(ObjectPtr self, int32_t v) { Self<AreaEffector2D>(self)->SetUseGlobalAngle(v != 0); }
float AE_get_forceMagnitude(ObjectPtr self) { return Self<AreaEffector2D>(self)->GetForceMagnitude(); }
void AE_set_forceMagnitude(ObjectPtr self, float v) { Self<AreaEffector2D>(self)->SetForceMagnitude(v); }
float AE_get_forceVariation(ObjectPtr self) { return Self<AreaEffector2D>(self)->GetForceVariation(); }
void AE_set_forceVariation(ObjectPtr self, float v) { Self<AreaEffector2D>(self)->SetForceVariation(v); }
float AE_get_drag(ObjectPtr self) { return Self<AreaEffector2D>(self)->GetDrag(); }
void AE_set_drag(ObjectPtr self, float v) { Self<AreaEffector2D>(self)->SetDrag(v); }
float AE_get_angularDrag(ObjectPtr self) { return Self<AreaEffector2D>(self)->GetAngularDrag(); }
void AE_set_angularDrag(ObjectPtr self, float v) { Self<AreaEffector2D>(self)->SetAngularDrag(v); }
int32_t AE_get_forceTarget(ObjectPtr self) { return Self<AreaEffector2D>(self)->GetForceTarget(); }
void AE_set_forceTarget(ObjectPtr self, int32_t v) { Self<AreaEffector2D>(self)->SetForceTarget(v); }
int32_t PE_get_useOneWay(ObjectPtr self) { return Self<PlatformEffector2D>(self)->GetUseOneWay() ? 1 : 0; }
void PE_set_useOneWay(ObjectPtr self, int32_t v) { Self<PlatformEffector2D>(self)->SetUseOneWay(v != 0); }
int32_t PE_get_useOneWayGrouping(ObjectPtr self) { return Self<PlatformEffector2D>(self)->GetUseOneWayGrouping() ? 1 : 0; }
void PE_set_useOneWayGrouping(ObjectPtr self, int32_t v) { Self<PlatformEffector2D>(self)->SetUseOneWayGrouping(v != 0); }
int32_t PE_get_useSideFriction(ObjectPtr self) { return Self<PlatformEffector2D>(self)->GetUseSideFriction() ? 1 : 0; }
void PE_set_useSideFriction(ObjectPtr self, int32_t v) { Self<PlatformEffector2D>(self)->SetUseSideFriction(v != 0); }
int32_t PE_get_useSideBounce(ObjectPtr self) { return Self<PlatformEffector2D>(self)->GetUseSideBounce() ? 1 : 0; }
void PE_set_useSideBounce(ObjectPtr self, int32_t v) { Self<PlatformEffector2D>(self)->SetUseSideBounce(v != 0); }
float PE_get_surfaceArc(ObjectPtr self) { return Self<PlatformEffector2D>(self)->GetSurfaceArc(); }
void PE_set_surfaceArc(ObjectPtr self, float v) { Self<PlatformEffector2D>(self)->SetSurfaceArc(v); }
float PE_get_sideArc(ObjectPtr self) { return Self<PlatformEffector2D>(self)->GetSideArc(); }
void PE_set_sideArc(ObjectPtr self, float v) { Self<PlatformEffector2D>(self)->SetSideArc(v); }
float PE_get_rotationalOffset(ObjectPtr self) { return Self<PlatformEffector2D>(self)->GetRotationalOffset(); }
void PE_set_rotationalOffset(ObjectPtr self, float v) { Self<PlatformEffector2D>(self)->SetRotationalOffset(v); }
float SE_get_speed(ObjectPtr self) { return Self<SurfaceEffector2D>(self)->GetSpeed(); }
void SE_set_speed(ObjectPtr self, float v) { Self<SurfaceEffector2D>(self)->SetSpeed(v); }
float SE_get_speedVariation(ObjectPtr self) { return Self<SurfaceEffector2D>(self)->GetSpeedVariation(); }
void SE_set_speedVariation(ObjectPtr self, float v) { Self<SurfaceEffector2D>(self)->SetSpeedVariation(v); }
float SE_get_forceScale(ObjectPtr self) { return Self<SurfaceEffector2D>(self)->GetForceScale(); }
void SE_set_forceScale(ObjectPtr self, float v) { Self<SurfaceEffector2D>(self)->SetForceScale(v); }
int32_t SE_get_useContactForce(ObjectPtr self) { return Self<SurfaceEffector2D>(self)->GetUseContactForce() ? 1 : 0; }
void SE_set_useContactForce(ObjectPtr self, int32_t v) { Self<SurfaceEffector2D>(self)->SetUseContactForce(v != 0); }
int32_t SE_get_useFriction(ObjectPtr self) { return Self<SurfaceEffector2D>(self)->GetUseFriction() ? 1 : 0; }
void SE_set_useFriction(ObjectPtr self, int32_t v) { Self<SurfaceEffector2D>(self)->SetUseFriction(v != 0); }
int32_t SE_get_useBounce(ObjectPtr self) { return Self<SurfaceEffector2D>(self)->GetUseBounce() ? 1 : 0; }
void SE_set_useBounce(ObjectPtr self, int32_t v) { Self<SurfaceEffector2D>(self)->SetUseBounce(v != 0); }

template<class F>
void Add(const char* name, F function)
{
    AddInternalCall(name, reinterpret_cast<const void*>(function));
}
} // namespace

void RegisterPhysics2DInternalCalls()
{
    Add("VivovEngine.PhysicsScene2D::Linecast_Internal_Injected", &S_Linecast);
    Add("VivovEngine.PhysicsScene2D::Raycast_Internal_Injected", &S_Raycast);
    Add("VivovEngine.PhysicsScene2D::GetRayIntersection_Internal_Injected", &S_GetRayIntersection);
    Add("VivovEngine.PhysicsScene2D::OverlapPoint_Internal_Injected", &S_OverlapPoint);
    Add("VivovEngine.Physics2D::get_defaultPhysicsScene_Injected", &P_get_defaultPhysicsScene);
    Add("VivovEngine.Physics2D::set_gravity_Injected", &P_set_gravity);
    Add("VivovEngine.Physics2D::get_queriesHitTriggers", &P_get_queriesHitTriggers);
    Add("VivovEngine.Physics2D::set_queriesHitTriggers", &P_set_queriesHitTriggers);
    Add("VivovEngine.Physics2D::get_queriesStartInColliders", &P_get_queriesStartInColliders);
    Add("VivovEngine.Physics2D::set_queriesStartInColliders", &P_set_queriesStartInColliders);
    Add("VivovEngine.Physics2D::IgnoreCollision", &P_IgnoreCollision);
    Add("VivovEngine.Physics2D::Distance_Internal_Injected", &P_Distance);

    Add("VivovEngine.Rigidbody2D::get_velocity_Injected", &RB_get_velocity);
    Add("VivovEngine.Rigidbody2D::set_velocity_Injected", &RB_set_velocity);
    Add("VivovEngine.Rigidbody2D::set_angularVelocity", &RB_set_angularVelocity);
    Add("VivovEngine.Rigidbody2D::get_useAutoMass", &RB_get_useAutoMass);
    Add("VivovEngine.Rigidbody2D::set_useAutoMass", &RB_set_useAutoMass);
    Add("VivovEngine.Rigidbody2D::get_mass", &RB_get_mass);
    Add("VivovEngine.Rigidbody2D::set_mass", &RB_set_mass);
    Add("VivovEngine.Rigidbody2D::get_sharedMaterial", &RB_get_sharedMaterial);
    Add("VivovEngine.Rigidbody2D::set_sharedMaterial", &RB_set_sharedMaterial);
    Add("VivovEngine.Rigidbody2D::get_drag", &RB_get_drag);
    Add("VivovEngine.Rigidbody2D::set_drag", &RB_set_drag);
    Add("VivovEngine.Rigidbody2D::get_angularDrag", &RB_get_angularDrag);
    Add("VivovEngine.Rigidbody2D::set_angularDrag", &RB_set_angularDrag);
    Add("VivovEngine.Rigidbody2D::get_gravityScale", &RB_get_gravityScale);
    Add("VivovEngine.Rigidbody2D::set_gravityScale", &RB_set_gravityScale);
    Add("VivovEngine.Rigidbody2D::get_bodyType", &RB_get_bodyType);
    Add("VivovEngine.Rigidbody2D::set_bodyType", &RB_set_bodyType);
    Add("VivovEngine.Rigidbody2D::set_freezeRotation", &RB_set_freezeRotation);
    Add("VivovEngine.Rigidbody2D::get_constraints", &RB_get_constraints);
    Add("VivovEngine.Rigidbody2D::set_constraints", &RB_set_constraints);
    Add("VivovEngine.Rigidbody2D::IsSleeping", &RB_IsSleeping);
    Add("VivovEngine.Rigidbody2D::Sleep", &RB_Sleep);
    Add("VivovEngine.Rigidbody2D::WakeUp", &RB_WakeUp);
    Add("VivovEngine.Rigidbody2D::get_simulated", &RB_get_simulated);
    Add("VivovEngine.Rigidbody2D::set_simulated", &RB_set_simulated);
    Add("VivovEngine.Rigidbody2D::get_interpolation", &RB_get_interpolation);
    Add("VivovEngine.Rigidbody2D::set_interpolation", &RB_set_interpolation);
    Add("VivovEngine.Rigidbody2D::get_sleepMode", &RB_get_sleepMode);
    Add("VivovEngine.Rigidbody2D::set_sleepMode", &RB_set_sleepMode);
    Add("VivovEngine.Rigidbody2D::get_collisionDetectionMode", &RB_get_collisionDetectionMode);
    Add("VivovEngine.Rigidbody2D::set_collisionDetectionMode", &RB_set_collisionDetectionMode);
    Add("VivovEngine.Rigidbody2D::AddForce_Injected", &RB_AddForce);
    Add("VivovEngine.Rigidbody2D::AddRelativeForce_Injected", &RB_AddRelativeForce);
    Add("VivovEngine.Rigidbody2D::AddForceAtPosition_Injected", &RB_AddForceAtPosition);
    Add("VivovEngine.Rigidbody2D::AddTorque", &RB_AddTorque);

    Add("VivovEngine.Collider2D::get_isTrigger", &C_get_isTrigger);
    Add("VivovEngine.Collider2D::set_isTrigger", &C_set_isTrigger);
    Add("VivovEngine.Collider2D::get_usedByEffector", &C_get_usedByEffector);
    Add("VivovEngine.Collider2D::set_usedByEffector", &C_set_usedByEffector);
    Add("VivovEngine.Collider2D::get_usedByComposite", &C_get_usedByComposite);
    Add("VivovEngine.Collider2D::set_usedByComposite", &C_set_usedByComposite);
    Add("VivovEngine.Collider2D::get_offset_Injected", &C_get_offset);
    Add("VivovEngine.Collider2D::set_offset_Injected", &C_set_offset);
    Add("VivovEngine.Collider2D::get_attachedRigidbody", &C_get_attachedRigidbody);
    Add("VivovEngine.Collider2D::get_shapeCount", &C_get_shapeCount);
    Add("VivovEngine.Collider2D::get_sharedMaterial", &C_get_sharedMaterial);
    Add("VivovEngine.Collider2D::set_sharedMaterial", &C_set_sharedMaterial);
    Add("VivovEngine.Collider2D::IsTouching_AnyColliderWithFilter_Injected", &C_IsTouching);
    Add("VivovEngine.Collider2D::IsTouchingLayers", &C_IsTouchingLayers);
    Add("VivovEngine.Collider2D::OverlapPoint_Injected", &C_OverlapPoint);
    Add("VivovEngine.CircleCollider2D::get_radius", &Circle_get_radius);
    Add("VivovEngine.CircleCollider2D::set_radius", &Circle_set_radius);
    Add("VivovEngine.CapsuleCollider2D::get_size_Injected", &Capsule_get_size);
    Add("VivovEngine.CapsuleCollider2D::set_size_Injected", &Capsule_set_size);
    Add("VivovEngine.CapsuleCollider2D::get_direction", &Capsule_get_direction);
    Add("VivovEngine.CapsuleCollider2D::set_direction", &Capsule_set_direction);
    Add("VivovEngine.BoxCollider2D::get_size_Injected", &Box_get_size);
    Add("VivovEngine.BoxCollider2D::set_size_Injected", &Box_set_size);
    Add("VivovEngine.BoxCollider2D::get_edgeRadius", &Box_get_edgeRadius);
    Add("VivovEngine.BoxCollider2D::set_edgeRadius", &Box_set_edgeRadius);
    Add("VivovEngine.BoxCollider2D::get_autoTiling", &Box_get_autoTiling);
    Add("VivovEngine.BoxCollider2D::set_autoTiling", &Box_set_autoTiling);
    Add("VivovEngine.EdgeCollider2D::get_edgeRadius", &Edge_get_edgeRadius);
    Add("VivovEngine.EdgeCollider2D::set_edgeRadius", &Edge_set_edgeRadius);
    Add("VivovEngine.PolygonCollider2D::get_autoTiling", &Polygon_get_autoTiling);
    Add("VivovEngine.PolygonCollider2D::set_autoTiling", &Polygon_set_autoTiling);
    Add("VivovEngine.PolygonCollider2D::set_pathCount", &Polygon_set_pathCount);
    Add("VivovEngine.PhysicsMaterial2D::get_friction", &M_get_friction);
    Add("VivovEngine.PhysicsMaterial2D::set_friction", &M_set_friction);
    Add("VivovEngine.PhysicsMaterial2D::get_bounciness", &M_get_bounciness);
    Add("VivovEngine.PhysicsMaterial2D::set_bounciness", &M_set_bounciness);

    Add("VivovEngine.Joint2D::get_connectedBody", &J_get_connectedBody);
    Add("VivovEngine.Joint2D::set_connectedBody", &J_set_connectedBody);
    Add("VivovEngine.Joint2D::get_enableCollision", &J_get_enableCollision);
    Add("VivovEngine.Joint2D::set_enableCollision", &J_set_enableCollision);
    Add("VivovEngine.Joint2D::get_breakForce", &J_get_breakForce);
    Add("VivovEngine.Joint2D::set_breakForce", &J_set_breakForce);
    Add("VivovEngine.Joint2D::get_breakTorque", &J_get_breakTorque);
    Add("VivovEngine.Joint2D::set_breakTorque", &J_set_breakTorque);
    Add("VivovEngine.Joint2D::get_reactionForce_Injected", &J_get_reactionForce);
    Add("VivovEngine.Joint2D::get_reactionTorque", &J_get_reactionTorque);
    Add("VivovEngine.AnchoredJoint2D::get_anchor_Injected", &AJ_get_anchor);
    Add("VivovEngine.AnchoredJoint2D::set_anchor_Injected", &AJ_set_anchor);
    Add("VivovEngine.AnchoredJoint2D::get_connectedAnchor_Injected", &AJ_get_connectedAnchor);
    Add("VivovEngine.AnchoredJoint2D::set_connectedAnchor_Injected", &AJ_set_connectedAnchor);
    Add("VivovEngine.AnchoredJoint2D::get_autoConfigureConnectedAnchor", &AJ_get_autoConfigureConnectedAnchor);
    Add("VivovEngine.AnchoredJoint2D::set_autoConfigureConnectedAnchor", &AJ_set_autoConfigureConnectedAnchor);
    Add("VivovEngine.DistanceJoint2D::get_autoConfigureDistance", &DJ_get_autoConfigureDistance);
    Add("VivovEngine.DistanceJoint2D::set_autoConfigureDistance", &DJ_set_autoConfigureDistance);
    Add("VivovEngine.DistanceJoint2D::get_distance", &DJ_get_distance);
    Add("VivovEngine.DistanceJoint2D::set_distance", &DJ_set_distance);
    Add("VivovEngine.DistanceJoint2D::get_maxDistanceOnly", &DJ_get_maxDistanceOnly);
    Add("VivovEngine.DistanceJoint2D::set_maxDistanceOnly", &DJ_set_maxDistanceOnly);
    Add("VivovEngine.HingeJoint2D::get_useMotor", &HJ_get_useMotor);
    Add("VivovEngine.HingeJoint2D::set_useMotor", &HJ_set_useMotor);
    Add("VivovEngine.HingeJoint2D::get_useLimits", &HJ_get_useLimits);
    Add("VivovEngine.HingeJoint2D::set_useLimits", &HJ_set_useLimits);
    Add("VivovEngine.HingeJoint2D::get_motor_Injected", &HJ_get_motor);
    Add("VivovEngine.HingeJoint2D::set_motor_Injected", &HJ_set_motor);
    Add("VivovEngine.HingeJoint2D::get_limits_Injected", &HJ_get_limits);
    Add("VivovEngine.HingeJoint2D::set_limits_Injected", &HJ_set_limits);
    Add("VivovEngine.WheelJoint2D::get_suspension_Injected", &WJ_get_suspension);
    Add("VivovEngine.WheelJoint2D::set_suspension_Injected", &WJ_set_suspension);
    Add("VivovEngine.WheelJoint2D::set_useMotor", &WJ_set_useMotor);
    Add("VivovEngine.WheelJoint2D::get_motor_Injected", &WJ_get_motor);
    Add("VivovEngine.WheelJoint2D::set_motor_Injected", &WJ_set_motor);
    Add("VivovEngine.TargetJoint2D::get_anchor_Injected", &TJ_get_anchor);
    Add("VivovEngine.TargetJoint2D::set_anchor_Injected", &TJ_set_anchor);
    Add("VivovEngine.TargetJoint2D::get_target_Injected", &TJ_get_target);
    Add("VivovEngine.TargetJoint2D::set_target_Injected", &TJ_set_target);
    Add("VivovEngine.TargetJoint2D::get_autoConfigureTarget", &TJ_get_autoConfigureTarget);
    Add("VivovEngine.TargetJoint2D::set_autoConfigureTarget", &TJ_set_autoConfigureTarget);
    Add("VivovEngine.TargetJoint2D::get_maxForce", &TJ_get_maxForce);
    Add("VivovEngine.TargetJoint2D::set_maxForce", &TJ_set_maxForce);
    Add("VivovEngine.TargetJoint2D::get_dampingRatio", &TJ_get_dampingRatio);
    Add("VivovEngine.TargetJoint2D::set_dampingRatio", &TJ_set_dampingRatio);
    Add("VivovEngine.TargetJoint2D::get_frequency", &TJ_get_frequency);
    Add("VivovEngine.TargetJoint2D::set_frequency", &TJ_set_frequency);

    Add("VivovEngine.Effector2D::get_useColliderMask", &EF_get_useColliderMask);
    Add("VivovEngine.Effector2D::set_useColliderMask", &EF_set_useColliderMask);
    Add("VivovEngine.Effector2D::get_colliderMask", &EF_get_colliderMask);
    Add("VivovEngine.Effector2D::set_colliderMask", &EF_set_colliderMask);
    Add("VivovEngine.AreaEffector2D::get_forceAngle", &AE_get_forceAngle);
    Add("VivovEngine.AreaEffector2D::set_forceAngle", &AE_set_forceAngle);
    Add("VivovEngine.AreaEffector2D::get_useGlobalAngle", &AE_get_useGlobalAngle);
    Add("VivovEngine.AreaEffector2D::set_useGlobalAngle", &AE_set_useGlobalAngle);
    Add("VivovEngine.AreaEffector2D::get_forceMagnitude", &AE_get_forceMagnitude);
    Add("VivovEngine.AreaEffector2D::set_forceMagnitude", &AE_set_forceMagnitude);
    Add("VivovEngine.AreaEffector2D::get_forceVariation", &AE_get_forceVariation);
    Add("VivovEngine.AreaEffector2D::set_forceVariation", &AE_set_forceVariation);
    Add("VivovEngine.AreaEffector2D::get_drag", &AE_get_drag);
    Add("VivovEngine.AreaEffector2D::set_drag", &AE_set_drag);
    Add("VivovEngine.AreaEffector2D::get_angularDrag", &AE_get_angularDrag);
    Add("VivovEngine.AreaEffector2D::set_angularDrag", &AE_set_angularDrag);
    Add("VivovEngine.AreaEffector2D::get_forceTarget", &AE_get_forceTarget);
    Add("VivovEngine.AreaEffector2D::set_forceTarget", &AE_set_forceTarget);
    Add("VivovEngine.PlatformEffector2D::get_useOneWay", &PE_get_useOneWay);
    Add("VivovEngine.PlatformEffector2D::set_useOneWay", &PE_set_useOneWay);
    Add("VivovEngine.PlatformEffector2D::get_useOneWayGrouping", &PE_get_useOneWayGrouping);
    Add("VivovEngine.PlatformEffector2D::set_useOneWayGrouping", &PE_set_useOneWayGrouping);
    Add("VivovEngine.PlatformEffector2D::get_useSideFriction", &PE_get_useSideFriction);
    Add("VivovEngine.PlatformEffector2D::set_useSideFriction", &PE_set_useSideFriction);
    Add("VivovEngine.PlatformEffector2D::get_useSideBounce", &PE_get_useSideBounce);
    Add("VivovEngine.PlatformEffector2D::set_useSideBounce", &PE_set_useSideBounce);
    Add("VivovEngine.PlatformEffector2D::get_surfaceArc", &PE_get_surfaceArc);
    Add("VivovEngine.PlatformEffector2D::set_surfaceArc", &PE_set_surfaceArc);
    Add("VivovEngine.PlatformEffector2D::get_sideArc", &PE_get_sideArc);
    Add("VivovEngine.PlatformEffector2D::set_sideArc", &PE_set_sideArc);
    Add("VivovEngine.PlatformEffector2D::get_rotationalOffset", &PE_get_rotationalOffset);
    Add("VivovEngine.PlatformEffector2D::set_rotationalOffset", &PE_set_rotationalOffset);
    Add("VivovEngine.SurfaceEffector2D::get_speed", &SE_get_speed);
    Add("VivovEngine.SurfaceEffector2D::set_speed", &SE_set_speed);
    Add("VivovEngine.SurfaceEffector2D::get_speedVariation", &SE_get_speedVariation);
    Add("VivovEngine.SurfaceEffector2D::set_speedVariation", &SE_set_speedVariation);
    Add("VivovEngine.SurfaceEffector2D::get_forceScale", &SE_get_forceScale);
    Add("VivovEngine.SurfaceEffector2D::set_forceScale", &SE_set_forceScale);
    Add("VivovEngine.SurfaceEffector2D::get_useContactForce", &SE_get_useContactForce);
    Add("VivovEngine.SurfaceEffector2D::set_useContactForce", &SE_set_useContactForce);
    Add("VivovEngine.SurfaceEffector2D::get_useFriction", &SE_get_useFriction);
    Add("VivovEngine.SurfaceEffector2D::set_useFriction", &SE_set_useFriction);
    Add("VivovEngine.SurfaceEffector2D::get_useBounce", &SE_get_useBounce);
    Add("VivovEngine.SurfaceEffector2D::set_useBounce", &SE_set_useBounce);

    Add("VivovEngine.PhysicsScene2D::RaycastNonAlloc_Internal_Injected", &S_RaycastNonAlloc);
    Add("VivovEngine.PhysicsScene2D::CircleCast_Internal_Injected", &S_CircleCast);
    Add("VivovEngine.PhysicsScene2D::GetRayIntersectionNonAlloc_Internal_Injected", &S_GetRayIntersectionNonAlloc);
    Add("VivovEngine.PhysicsScene2D::OverlapCollider_Internal_Injected", &S_OverlapCollider);
    Add("VivovEngine.Physics2D::LinecastAll_Internal_Injected", &P_LinecastAll);
    Add("VivovEngine.Physics2D::RaycastAll_Internal_Injected", &P_RaycastAll);
    Add("VivovEngine.Physics2D::CircleCastAll_Internal_Injected", &P_CircleCastAll);
    Add("VivovEngine.Physics2D::BoxCastAll_Internal_Injected", &P_BoxCastAll);
    Add("VivovEngine.Physics2D::GetRayIntersectionAll_Internal_Injected", &P_GetRayIntersectionAll);
    Add("VivovEngine.Physics2D::OverlapPointAll_Internal_Injected", &P_OverlapPointAll);
    Add("VivovEngine.Physics2D::OverlapCircleAll_Internal_Injected", &P_OverlapCircleAll);
    Add("VivovEngine.Physics2D::OverlapBoxAll_Internal_Injected", &P_OverlapBoxAll);
    Add("VivovEngine.Collider2D::get_bounds_Injected", &C_get_bounds);
    Add("VivovEngine.EdgeCollider2D::get_points", &Edge_get_points);
    Add("VivovEngine.EdgeCollider2D::set_points", &Edge_set_points);
    Add("VivovEngine.PolygonCollider2D::get_points", &Polygon_get_points);
    Add("VivovEngine.PolygonCollider2D::set_points", &Polygon_set_points);
    Add("VivovEngine.PolygonCollider2D::SetPath_Internal", &Polygon_SetPath);
    Add("VivovEngine.PhysicsMaterial2D::Create_Internal", &M_Create);
}
