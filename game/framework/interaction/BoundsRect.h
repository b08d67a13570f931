#pragma once
// BoundsRect: a centre-and-size rectangle in world units with its edges and anchor points, the
// value that sprite-bounds measurement returns. Halves are the size times 0.5 (or -0.5 for the
// lower and left sides).

#include "scripting/engine/Vector.h"

namespace GameFramework
{
struct BoundsRect
{
    VivovEngine::Vector2 Size{0.0f, 0.0f};
    VivovEngine::Vector2 CenterPoint{0.0f, 0.0f};

    BoundsRect() = default;
    // Centre first, size second.
    BoundsRect(VivovEngine::Vector2 center, VivovEngine::Vector2 size) : Size(size), CenterPoint(center) {}

    float Bottom() const { return CenterPoint.y + Size.y * -0.5f; }
    float Top() const { return CenterPoint.y + Size.y * 0.5f; }
    float Left() const { return CenterPoint.x + Size.x * -0.5f; }
    float Right() const { return CenterPoint.x + Size.x * 0.5f; }
    VivovEngine::Vector2 BottomLeft() const { return {Left(), Bottom()}; }
    VivovEngine::Vector2 TopLeft() const { return {Left(), Top()}; }
    VivovEngine::Vector2 TopRight() const { return {Right(), Top()}; }
    VivovEngine::Vector2 BottomRight() const { return {Right(), Bottom()}; }
    VivovEngine::Vector2 LeftCenter() const { return {Left(), CenterPoint.y}; }
    VivovEngine::Vector2 RightCenter() const { return {Right(), CenterPoint.y}; }
    VivovEngine::Vector2 TopCenter() const { return {CenterPoint.x, Top()}; }
    VivovEngine::Vector2 BottomCenter() const { return {CenterPoint.x, Bottom()}; }
    VivovEngine::Vector2 Center() const { return CenterPoint; }
    // Changes only the centre.
    void SetCenter(VivovEngine::Vector2 center) { CenterPoint = center; }
};
} // namespace GameFramework
