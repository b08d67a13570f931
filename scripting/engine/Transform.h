#pragma once
// VivovEngine.Transform: position, rotation and scale of a game object in the scene tree. The
// engine keeps the values; the script side computes the Euler-angle properties, the direction
// vectors, translation, rotation by Euler angles or about an axis, rotation about a point and
// the child walk from them.

#include <cstdint>

#include "scripting/engine/GameObject.h"
#include "scripting/engine/Quaternion.h"

namespace VivovEngine
{
enum class Space : int32_t
{
    World = 0,
    Self = 1,
};

class Transform : public Component
{
public:
    using Super = Component;

    Vector3 position();
    void set_position(Vector3 value);
    Vector3 localPosition();
    void set_localPosition(Vector3 value);
    Quaternion rotation();
    void set_rotation(Quaternion value);
    Quaternion localRotation();
    void set_localRotation(Quaternion value);
    Vector3 localScale();
    void set_localScale(Vector3 value);
    Vector3 lossyScale();
    Matrix4x4 worldToLocalMatrix();
    Matrix4x4 localToWorldMatrix();

    // Degrees, each axis made positive (0 to 360).
    Vector3 eulerAngles() { return rotation().eulerAngles(); }
    void set_eulerAngles(Vector3 value) { set_rotation(Quaternion::Euler(value)); }
    Vector3 localEulerAngles() { return localRotation().eulerAngles(); }
    void set_localEulerAngles(Vector3 value) { set_localRotation(Quaternion::Euler(value)); }
    Vector3 right() { return rotation() * Vector3::right(); }
    void set_right(Vector3 value) { set_rotation(Quaternion::FromToRotation(Vector3::right(), value)); }
    Vector3 up() { return rotation() * Vector3::up(); }
    Vector3 forward() { return rotation() * Vector3::forward(); }

    Transform* parent();
    // A rectangle transform logs a warning first; then SetParent(value, true).
    void set_parent(Transform* value);
    void SetParent(Transform* parent) { SetParent(parent, true); }
    void SetParent(Transform* parent, bool worldPositionStays);

    Vector3 TransformPoint(Vector3 position);
    Vector3 InverseTransformPoint(Vector3 position);
    Vector3 TransformDirection(Vector3 direction);
    Vector3 InverseTransformDirection(Vector3 direction);

    // World space adds to the position; any other value moves along this transform's axes.
    void Translate(Vector3 translation, Space relativeTo);
    void Translate(Vector3 translation) { Translate(translation, Space::Self); }
    void Translate(float x, float y, float z) { Translate(Vector3{x, y, z}, Space::Self); }
    // Self turns the local rotation; any other value turns about the world axes.
    void Rotate(Vector3 eulers, Space relativeTo);
    void Rotate(Vector3 eulers) { Rotate(eulers, Space::Self); }
    void Rotate(float x, float y, float z) { Rotate(Vector3{x, y, z}, Space::Self); }
    // Angle in degrees; self converts the axis to world space first.
    void Rotate(Vector3 axis, float angle, Space relativeTo);
    void Rotate(Vector3 axis, float angle) { Rotate(axis, angle, Space::Self); }
    void RotateAround(Vector3 point, Vector3 axis, float angle);

    // A target that tests false as an engine object is ignored.
    void LookAt(Transform* target) { LookAt(target, Vector3::up()); }
    void LookAt(Transform* target, Vector3 worldUp);
    void LookAt(Vector3 worldPosition, Vector3 worldUp);
    void LookAt(Vector3 worldPosition) { LookAt(worldPosition, Vector3::up()); }

    Transform* root();
    int32_t childCount();
    Transform* GetChild(int32_t index);
    void DetachChildren();
    void SetAsFirstSibling();
    void SetAsLastSibling();
    void SetSiblingIndex(int32_t index);
    int32_t GetSiblingIndex();
    bool IsChildOf(Transform* parent);
    bool hasChanged();
    void set_hasChanged(bool value);
    int32_t hierarchyCapacity();
    void set_hierarchyCapacity(int32_t value);
    int32_t hierarchyCount();
    // A null path raises ArgumentNullException; no match gives null.
    Transform* Find(Managed::String* path);

    class Enumerator;
    Enumerator* GetEnumerator();

private:
    void RotateAroundInternal(Vector3 axis, float radians);
};

// The walk over a transform's children; the count is read again at every step.
class Transform::Enumerator : public Managed::ManagedObject
{
public:
    Transform* outer = nullptr;
    int32_t currentIndex = -1;

    bool MoveNext();
    Managed::ManagedObject* Current() { return outer->GetChild(currentIndex); }
    void Reset() { currentIndex = -1; }
};

} // namespace VivovEngine
