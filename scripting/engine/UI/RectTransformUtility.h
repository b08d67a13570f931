#pragma once
// VivovEngine.RectTransformUtility: conversions between screen points and the plane of a rect
// transform. Without a camera a screen point is the ray from (x, y, -100) straight into the screen
// (a screen-space overlay canvas).

#include "scripting/engine/Rect.h"
#include "scripting/engine/Vector.h"

namespace VivovEngine
{
class Camera;
class RectTransform;

struct RectTransformUtility
{
    static Ray ScreenPointToRay(Camera* cam, Vector2 screenPos);
    // The point where the screen ray meets the rectangle's plane in front of the ray's origin;
    // false with (0, 0, 0) when the ray runs along the plane or meets it behind the origin. A null
    // rectangle raises the null reference after the ray is built.
    static bool ScreenPointToWorldPointInRect(RectTransform* rect, Vector2 screenPoint, Camera* cam, Vector3& worldPoint);
    // The same point in the rectangle's local space; false with (0, 0) on a miss.
    static bool ScreenPointToLocalPointInRect(RectTransform* rect, Vector2 screenPoint, Camera* cam, Vector2& localPoint);
    static Vector2 WorldToScreenPoint(Camera* cam, Vector3 worldPoint);
};
} // namespace VivovEngine
