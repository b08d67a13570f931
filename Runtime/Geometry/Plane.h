#pragma once
// A plane n·p + d = 0; the inside is the non-negative side.

#include "Runtime/Math/Vector3.h"

struct Plane
{
    Vector3f normal;
    float distance = 0.0f;

    Plane() = default;
    Plane(const Vector3f& n, float d) : normal(n), distance(d) {}

    float GetDistanceToPoint(const Vector3f& p) const { return Dot(normal, p) + distance; }
};
