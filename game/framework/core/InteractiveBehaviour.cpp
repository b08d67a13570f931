#include "game/framework/core/InteractiveBehaviour.h"

#include <cmath>

#include "game/framework/core/ClassWideRef.h"
#include "game/framework/core/ComponentExtensions.h"
#include "game/framework/core/HierarchyUtils.h"
#include "game/framework/core/NeighbourServices.h"
#include "game/framework/core/RegisteredObject.h"
#include "Modules/Physics2D/scripting/Physics2DScript.h"

using VivovEngine::Vector2;
using VivovEngine::Vector3;

namespace GameFramework
{
namespace
{
bool AcceptAnyCollider(VivovEngine::Collider2D*)
{
    return true;
}
} // namespace

NeighbourServices& Neighbours()
{
    static NeighbourServices s_Services;
    return s_Services;
}

bool InteractiveBehaviour::GetActiveSelf() { return gameObject()->activeSelf(); }
void InteractiveBehaviour::SetActive(bool active) { gameObject()->SetActive(active); }

RegisteredObject* InteractiveBehaviour::GetRegisteredObject() { return HierarchyUtils::GetRequiredComponent(this); }

int32_t InteractiveBehaviour::GetObjectId()
{
    RegisteredObject* r = nullptr;
    return HierarchyUtils::TryGetRequiredComponent(this, r) ? r->Id : 0;
}

Vector2 InteractiveBehaviour::GetPosition2D()
{
    const Vector3 p = transform()->position();
    return Vector2{p.x, p.y};
}

void InteractiveBehaviour::SetPosition2D(float x, float y)
{
    if (std::isnan(x) || std::isnan(y))
        return;
    VivovEngine::Transform* t = transform();
    const Vector3 p = t->position();
    t->set_position(Vector3{x, y, p.z});
}

void InteractiveBehaviour::SetPositionX(float x)
{
    VivovEngine::Transform* t = transform();
    const Vector3 p = t->position();
    t->set_position(Vector3{x, p.y, p.z});
}

void InteractiveBehaviour::SetPositionY(float y)
{
    VivovEngine::Transform* t = transform();
    const Vector3 p = t->position();
    t->set_position(Vector3{p.x, y, p.z});
}

void InteractiveBehaviour::SetPositionZ(float z)
{
    VivovEngine::Transform* t = transform();
    const Vector3 p = t->position();
    t->set_position(Vector3{p.x, p.y, z});
}

Vector2 InteractiveBehaviour::GetLocalPosition2D()
{
    const Vector3 p = transform()->localPosition();
    return Vector2{p.x, p.y};
}

void InteractiveBehaviour::SetLocalPosition2D(float x, float y)
{
    VivovEngine::Transform* t = transform();
    const Vector3 p = t->localPosition();
    t->set_localPosition(Vector3{x, y, p.z});
}

void InteractiveBehaviour::SetLocalPositionX(float x)
{
    VivovEngine::Transform* t = transform();
    const Vector3 p = t->localPosition();
    t->set_localPosition(Vector3{x, p.y, p.z});
}

void InteractiveBehaviour::SetLocalPositionY(float y)
{
    VivovEngine::Transform* t = transform();
    const Vector3 p = t->localPosition();
    t->set_localPosition(Vector3{p.x, y, p.z});
}

void InteractiveBehaviour::SetLocalPositionZ(float z)
{
    VivovEngine::Transform* t = transform();
    const Vector3 p = t->localPosition();
    t->set_localPosition(Vector3{p.x, p.y, z});
}

void InteractiveBehaviour::SetRotationZ(float angle) { transform()->set_eulerAngles(Vector3{0.0f, 0.0f, angle}); }

void InteractiveBehaviour::SetLocalAngleY(float angle)
{
    VivovEngine::Transform* t = transform();
    const Vector3 e = t->localEulerAngles();
    t->set_localEulerAngles(Vector3{e.x, angle, e.z});
}

void InteractiveBehaviour::SetLocalAngleZ(float angle)
{
    VivovEngine::Transform* t = transform();
    const Vector3 e = t->localEulerAngles();
    t->set_localEulerAngles(Vector3{e.x, e.y, angle});
}

void InteractiveBehaviour::RotateAroundPivot(float x, float y, float angle)
{
    VivovEngine::Transform* t = transform();
    const float current = t->localEulerAngles().z;
    const Vector3 pivot{x, y, t->position().z};
    t->RotateAround(pivot, Vector3{0.0f, 0.0f, 1.0f}, angle - current);
}

Vector2 InteractiveBehaviour::GetLocalScale2D()
{
    const Vector3 s = transform()->localScale();
    return Vector2{s.x, s.y};
}

void InteractiveBehaviour::SetLocalScale2D(float x, float y)
{
    VivovEngine::Transform* t = transform();
    const Vector3 s = t->localScale();
    t->set_localScale(Vector3{x, y, s.z});
}

Vector2 InteractiveBehaviour::InverseTransformPoint2D(Vector2 worldPoint)
{
    const Vector3 local = transform()->InverseTransformPoint(Vector3{worldPoint.x, worldPoint.y, 0.0f});
    return Vector2{local.x, local.y};
}

ColliderFilter* InteractiveBehaviour::AcceptAllColliders()
{
    // Made once and kept, so that later calls allocate no filter.
    static ClassWideRef<ColliderFilter> s_Filter;
    if (s_Filter.Get() == nullptr)
        s_Filter.Set(ColliderFilter::Create(&AcceptAnyCollider));
    return s_Filter.Get();
}

void InteractiveBehaviour::SetComponentEnabled(bool enabled) { ComponentExtensions::SetEnabled<VivovEngine::Collider2D>(this, enabled); }

void InteractiveBehaviour::SetComponentsEnabled(bool enabled) { SetComponentsEnabledWhere(enabled, AcceptAllColliders()); }

void InteractiveBehaviour::SetComponentsEnabledWhere(bool enabled, ColliderFilter* filter)
{
    ComponentExtensions::SetEnabledWhere<VivovEngine::Collider2D>(this, enabled, filter);
}

void InteractiveBehaviour::DetachFromInteraction()
{
    // The draggable half belongs to the interaction layer, which fills the hook when it starts.
    if (Neighbours().detachDraggable != nullptr)
        Neighbours().detachDraggable(this);
    HierarchyUtils::Unparent(this);
    transform()->set_localScale(Vector3::one());
    RaiseDynamic(Detached, static_cast<Managed::ManagedObject*>(this));
    if (Neighbours().releaseToRegistry != nullptr)
        Neighbours().releaseToRegistry(this);
}
} // namespace GameFramework
