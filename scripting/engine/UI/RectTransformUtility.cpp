#include "scripting/engine/UI/RectTransformUtility.h"

#include "scripting/engine/Camera.h"
#include "scripting/engine/Mathf.h"
#include "scripting/engine/Quaternion.h"
#include "scripting/engine/RectTransform.h"

namespace VivovEngine
{
Ray RectTransformUtility::ScreenPointToRay(Camera* cam, Vector2 screenPos)
{
    if (Object::op_Implicit(cam))
        return cam->ScreenPointToRay(Vector3{screenPos.x, screenPos.y, 0});
    return Ray(Vector3{screenPos.x, screenPos.y, -100.0f}, Vector3{0, 0, 1});
}

bool RectTransformUtility::ScreenPointToWorldPointInRect(RectTransform* rect, Vector2 screenPoint, Camera* cam,
                                                         Vector3& worldPoint)
{
    worldPoint = Vector3{0, 0, 0};
    const Ray ray = ScreenPointToRay(cam, screenPoint);
    Managed::CheckNotNull(rect);
    const Vector3 normal = (rect->rotation() * Vector3{0, 0, -1}).normalized();
    const float distance = -Vector3::Dot(normal, rect->position());
    const float denominator = Vector3::Dot(ray.direction(), normal);
    if (Mathf::Approximately(denominator, 0.0f))
        return false;
    const float t = (-Vector3::Dot(ray.origin(), normal) - distance) / denominator;
    if (!(t > 0.0f))
        return false;
    worldPoint = ray.GetPoint(t);
    return true;
}

bool RectTransformUtility::ScreenPointToLocalPointInRect(RectTransform* rect, Vector2 screenPoint, Camera* cam,
                                                         Vector2& localPoint)
{
    localPoint = Vector2{0, 0};
    Vector3 world;
    if (!ScreenPointToWorldPointInRect(rect, screenPoint, cam, world))
        return false;
    const Vector3 local = rect->InverseTransformPoint(world);
    localPoint = Vector2{local.x, local.y};
    return true;
}

Vector2 RectTransformUtility::WorldToScreenPoint(Camera* cam, Vector3 worldPoint)
{
    if (!Object::op_Implicit(cam))
        return Vector2{worldPoint.x, worldPoint.y};
    const Vector3 screen = cam->WorldToScreenPoint(worldPoint);
    return Vector2{screen.x, screen.y};
}

} // namespace VivovEngine
