// Transform: forwarders to the engine and the formulas computed on the script side.

#include "scripting/engine/Transform.h"

#include "scripting/engine/Bindings.h"
#include "scripting/engine/Debug.h"

using Managed::ManagedObject;
using Managed::String;

namespace VivovEngine
{
namespace
{
constexpr float kDegToRad = 0.017453292f;

template<BindingName Name>
Vector3 GetVector(Transform* self)
{
    Vector3 v{};
    Bound<Name, void (*)(ManagedObject*, Vector3*)>()(self, &v);
    return v;
}
template<BindingName Name>
void SetVector(Transform* self, Vector3 v)
{
    Bound<Name, void (*)(ManagedObject*, Vector3*)>()(self, &v);
}
template<BindingName Name>
Quaternion GetRotation(Transform* self)
{
    Quaternion q{};
    Bound<Name, void (*)(ManagedObject*, Quaternion*)>()(self, &q);
    return q;
}
template<BindingName Name>
void SetRotation(Transform* self, Quaternion q)
{
    Bound<Name, void (*)(ManagedObject*, Quaternion*)>()(self, &q);
}
template<BindingName Name>
Vector3 MapVector(Transform* self, Vector3 in)
{
    Vector3 out{};
    Bound<Name, void (*)(ManagedObject*, Vector3*, Vector3*)>()(self, &in, &out);
    return out;
}
template<BindingName Name>
Matrix4x4 GetMatrix(Transform* self)
{
    Matrix4x4 m{};
    Bound<Name, void (*)(ManagedObject*, Matrix4x4*)>()(self, &m);
    return m;
}
template<BindingName Name>
void CallVoid(Transform* self)
{
    Bound<Name, void (*)(ManagedObject*)>()(self);
}
template<BindingName Name>
int32_t GetInt(Transform* self)
{
    return Bound<Name, int32_t (*)(ManagedObject*)>()(self);
}
template<BindingName Name>
void SetInt(Transform* self, int32_t value)
{
    Bound<Name, void (*)(ManagedObject*, int32_t)>()(self, value);
}
} // namespace

Vector3 Transform::position() { return GetVector<"VivovEngine.Transform::get_position_Injected(VivovEngine.Vector3&)">(this); }
void Transform::set_position(Vector3 v) { SetVector<"VivovEngine.Transform::set_position_Injected(VivovEngine.Vector3&)">(this, v); }
Vector3 Transform::localPosition() { return GetVector<"VivovEngine.Transform::get_localPosition_Injected(VivovEngine.Vector3&)">(this); }
void Transform::set_localPosition(Vector3 v)
{
    SetVector<"VivovEngine.Transform::set_localPosition_Injected(VivovEngine.Vector3&)">(this, v);
}
Quaternion Transform::rotation() { return GetRotation<"VivovEngine.Transform::get_rotation_Injected(VivovEngine.Quaternion&)">(this); }
void Transform::set_rotation(Quaternion q) { SetRotation<"VivovEngine.Transform::set_rotation_Injected(VivovEngine.Quaternion&)">(this, q); }
Quaternion Transform::localRotation()
{
    return GetRotation<"VivovEngine.Transform::get_localRotation_Injected(VivovEngine.Quaternion&)">(this);
}
void Transform::set_localRotation(Quaternion q)
{
    SetRotation<"VivovEngine.Transform::set_localRotation_Injected(VivovEngine.Quaternion&)">(this, q);
}
Vector3 Transform::localScale() { return GetVector<"VivovEngine.Transform::get_localScale_Injected(VivovEngine.Vector3&)">(this); }
void Transform::set_localScale(Vector3 v) { SetVector<"VivovEngine.Transform::set_localScale_Injected(VivovEngine.Vector3&)">(this, v); }
Vector3 Transform::lossyScale() { return GetVector<"VivovEngine.Transform::get_lossyScale_Injected(VivovEngine.Vector3&)">(this); }
Matrix4x4 Transform::worldToLocalMatrix()
{
    return GetMatrix<"VivovEngine.Transform::get_worldToLocalMatrix_Injected(VivovEngine.Matrix4x4&)">(this);
}
Matrix4x4 Transform::localToWorldMatrix()
{
    return GetMatrix<"VivovEngine.Transform::get_localToWorldMatrix_Injected(VivovEngine.Matrix4x4&)">(this);
}

Transform* Transform::parent()
{
    return static_cast<Transform*>(Bound<"VivovEngine.Transform::GetParent()", ManagedObject* (*)(ManagedObject*)>()(this));
}

void Transform::set_parent(Transform* value)
{
    if (GetClass() != nullptr && GetClass()->GetName() == "RectTransform" && GetClass()->GetNamespace() == "VivovEngine")
        Debug::LogWarning(String::New("Parent of a rectangle transform is being set with the parent property. Use SetParent with "
                                      "worldPositionStays false to keep its layout."),
                          this);
    SetParent(value, true);
}

void Transform::SetParent(Transform* parent, bool worldPositionStays)
{
    Bound<"VivovEngine.Transform::SetParent(VivovEngine.Transform,System.Boolean)", void (*)(ManagedObject*, ManagedObject*, bool)>()(
        this, parent, worldPositionStays);
}

Vector3 Transform::TransformPoint(Vector3 p)
{
    return MapVector<"VivovEngine.Transform::TransformPoint_Injected(VivovEngine.Vector3&,VivovEngine.Vector3&)">(this, p);
}
Vector3 Transform::InverseTransformPoint(Vector3 p)
{
    return MapVector<"VivovEngine.Transform::InverseTransformPoint_Injected(VivovEngine.Vector3&,VivovEngine.Vector3&)">(this, p);
}
Vector3 Transform::TransformDirection(Vector3 d)
{
    return MapVector<"VivovEngine.Transform::TransformDirection_Injected(VivovEngine.Vector3&,VivovEngine.Vector3&)">(this, d);
}
Vector3 Transform::InverseTransformDirection(Vector3 d)
{
    return MapVector<"VivovEngine.Transform::InverseTransformDirection_Injected(VivovEngine.Vector3&,VivovEngine.Vector3&)">(this, d);
}

void Transform::Translate(Vector3 translation, Space relativeTo)
{
    if (relativeTo == Space::World)
    {
        set_position(position() + translation);
        return;
    }
    // The position is read before the direction is turned into world space.
    Vector3 p = position();
    set_position(p + TransformDirection(translation));
}

void Transform::Rotate(Vector3 eulers, Space relativeTo)
{
    Quaternion q = Quaternion::Euler(eulers.x, eulers.y, eulers.z);
    if (relativeTo == Space::Self)
    {
        set_localRotation(localRotation() * q);
        return;
    }
    Quaternion r = rotation();
    Quaternion inner = rotation();
    set_rotation(r * (Quaternion::Inverse(inner) * q * inner));
}

void Transform::Rotate(Vector3 axis, float angle, Space relativeTo)
{
    if (relativeTo == Space::Self)
        axis = TransformDirection(axis);
    RotateAroundInternal(axis, angle * kDegToRad);
}

void Transform::RotateAround(Vector3 point, Vector3 axis, float angle)
{
    Vector3 p = position();
    Quaternion q = Quaternion::AngleAxis(angle, axis);
    set_position(point + q * (p - point));
    RotateAroundInternal(axis, angle * kDegToRad);
}

void Transform::RotateAroundInternal(Vector3 axis, float radians)
{
    Bound<"VivovEngine.Transform::RotateAroundInternal_Injected(VivovEngine.Vector3&,System.Single)", void (*)(ManagedObject*, Vector3*, float)>()(
        this, &axis, radians);
}

void Transform::LookAt(Transform* target, Vector3 worldUp)
{
    if (Object::op_Implicit(target))
        LookAt(target->position(), worldUp);
}

void Transform::LookAt(Vector3 worldPosition, Vector3 worldUp)
{
    Bound<"VivovEngine.Transform::Internal_LookAt_Injected(VivovEngine.Vector3&,VivovEngine.Vector3&)",
          void (*)(ManagedObject*, Vector3*, Vector3*)>()(this, &worldPosition, &worldUp);
}

Transform* Transform::root()
{
    return static_cast<Transform*>(Bound<"VivovEngine.Transform::GetRoot()", ManagedObject* (*)(ManagedObject*)>()(this));
}
int32_t Transform::childCount() { return GetInt<"VivovEngine.Transform::get_childCount()">(this); }
Transform* Transform::GetChild(int32_t index)
{
    return static_cast<Transform*>(
        Bound<"VivovEngine.Transform::GetChild(System.Int32)", ManagedObject* (*)(ManagedObject*, int32_t)>()(this, index));
}
void Transform::DetachChildren() { CallVoid<"VivovEngine.Transform::DetachChildren()">(this); }
void Transform::SetAsFirstSibling() { CallVoid<"VivovEngine.Transform::SetAsFirstSibling()">(this); }
void Transform::SetAsLastSibling() { CallVoid<"VivovEngine.Transform::SetAsLastSibling()">(this); }
void Transform::SetSiblingIndex(int32_t index) { SetInt<"VivovEngine.Transform::SetSiblingIndex(System.Int32)">(this, index); }
int32_t Transform::GetSiblingIndex() { return GetInt<"VivovEngine.Transform::GetSiblingIndex()">(this); }
bool Transform::IsChildOf(Transform* parent)
{
    return Bound<"VivovEngine.Transform::IsChildOf(VivovEngine.Transform)", bool (*)(ManagedObject*, ManagedObject*)>()(this, parent);
}
bool Transform::hasChanged() { return Bound<"VivovEngine.Transform::get_hasChanged()", bool (*)(ManagedObject*)>()(this); }
void Transform::set_hasChanged(bool value)
{
    Bound<"VivovEngine.Transform::set_hasChanged(System.Boolean)", void (*)(ManagedObject*, bool)>()(this, value);
}
int32_t Transform::hierarchyCapacity() { return GetInt<"VivovEngine.Transform::internal_getHierarchyCapacity()">(this); }
void Transform::set_hierarchyCapacity(int32_t value)
{
    SetInt<"VivovEngine.Transform::internal_setHierarchyCapacity(System.Int32)">(this, value);
}
int32_t Transform::hierarchyCount() { return GetInt<"VivovEngine.Transform::internal_getHierarchyCount()">(this); }

Transform* Transform::Find(String* path)
{
    if (path == nullptr)
        Managed::RaiseArgumentNull("path");
    return static_cast<Transform*>(
        Bound<"VivovEngine.Transform::FindRelativeTransformWithPath(VivovEngine.Transform,System.String,System.Boolean)",
              ManagedObject* (*)(ManagedObject*, String*, bool)>()(this, path, false));
}

Transform::Enumerator* Transform::GetEnumerator()
{
    auto* e = Managed::New<Enumerator>();
    e->outer = this;
    e->currentIndex = -1;
    return e;
}

bool Transform::Enumerator::MoveNext()
{
    ++currentIndex;
    return currentIndex < outer->childCount();
}

} // namespace VivovEngine
