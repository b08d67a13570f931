#pragma once
// A ray: origin and direction (not normalised by the intersection functions).

#include "Runtime/Math/Vector3.h"

struct Ray
{
    Vector3f origin;
    Vector3f direction;

    Ray() = default;
    Ray(const Vector3f& o, const Vector3f& d) : origin(o), direction(d) {}
    Vector3f GetPoint(float t) const { return origin + direction * t; }
};
