#pragma once
// InteractiveBehaviour: the script component from which nearly every play-world script derives.
// It adds the Detached event (raised when the object is taken out of play), non-virtual 2D
// shortcuts over the object's transform (x and y carry the layout, z only depth; angles are
// degrees about z), collider switches, and DetachFromInteraction, which returns the object to a
// neutral state and hands it to the object registry. Main thread only.

#include <cstdint>

#include "game/framework/core/FrameworkEvents.h"
#include "scripting/engine/MonoBehaviour.h"
#include "scripting/engine/Transform.h"

namespace VivovEngine
{
class Collider2D;
}

namespace GameFramework
{
class RegisteredObject;

using ColliderFilter = Managed::DelegateOf<bool(VivovEngine::Collider2D*)>;

class InteractiveBehaviour : public VivovEngine::MonoBehaviour
{
public:
    using Super = VivovEngine::MonoBehaviour;
    using Vector2 = VivovEngine::Vector2;
    using Vector3 = VivovEngine::Vector3;

    // The one field: raised by DetachFromInteraction with this component as its only argument.
    InteractionHandler* Detached = nullptr;

    void add_Detached(InteractionHandler* handler) { AddHandler(Detached, handler); }
    void remove_Detached(InteractionHandler* handler) { RemoveHandler(Detached, handler); }

    VivovEngine::GameObject* GetGameObject() { return gameObject(); }
    VivovEngine::Transform* GetTransform() { return transform(); }
    bool GetActiveSelf();
    void SetActive(bool active);
    int32_t GetChildCount() { return transform()->childCount(); }
    // The object's RegisteredObject; null after a logged notice when it has none.
    RegisteredObject* GetRegisteredObject();
    // The object's registry id; 0 without a RegisteredObject (no notice).
    int32_t GetObjectId();

    Vector3 GetPosition() { return transform()->position(); }
    Vector3 GetWorldPosition() { return transform()->position(); }
    Vector2 GetPosition2D();
    // Ignored entirely when x or y is NaN; z kept.
    void SetPosition2D(float x, float y);
    void SetPositionX(float x);
    float GetPositionY() { return transform()->position().y; }
    void SetPositionY(float y);
    float GetPositionZ() { return transform()->position().z; }
    void SetPositionZ(float z);
    Vector3 GetLocalPosition() { return transform()->localPosition(); }
    Vector2 GetLocalPosition2D();
    // No NaN test; z kept.
    void SetLocalPosition2D(float x, float y);
    void SetLocalPositionX(float x);
    float GetLocalPositionY() { return transform()->localPosition().y; }
    void SetLocalPositionY(float y);
    float GetLocalPositionZ() { return transform()->localPosition().z; }
    void SetLocalPositionZ(float z);
    float GetAngleZ() { return transform()->eulerAngles().z; }
    // World Euler angles become (0, 0, angle): x and y rotation are cleared.
    void SetRotationZ(float angle);
    float GetLocalAngleY() { return transform()->localEulerAngles().y; }
    void SetLocalAngleY(float angle);
    float GetLocalAngleZ() { return transform()->localEulerAngles().z; }
    void SetLocalAngleZ(float angle);
    // Turns about z through (x, y, world z) so that the local z angle becomes angle.
    void RotateAroundPivot(float x, float y, float angle);
    Vector2 GetLocalScale2D();
    // z scale kept.
    void SetLocalScale2D(float x, float y);
    Vector2 InverseTransformPoint2D(Vector2 worldPoint);

    // The first Collider2D of the object, if any.
    void SetComponentEnabled(bool enabled);
    // Every Collider2D of the object (through one shared accept-all filter).
    void SetComponentsEnabled(bool enabled);
    void SetComponentsEnabledWhere(bool enabled, ColliderFilter* filter);

    // Physics on, out of any socket and drag (for a draggable), moved to the scene root at unit
    // scale, Detached raised, released through the object registry. Callers treat the object as
    // gone afterwards.
    void DetachFromInteraction();

private:
    static ColliderFilter* AcceptAllColliders();
};
} // namespace GameFramework
