#pragma once
// Barycentric weights of a point in a triangle, computed in the plane of the two axes the
// triangle's normal leans on least. A degenerate triangle gives weights that are not finite.

#include "Runtime/Math/Vector3.h"

// (wa, wb, wc) with wc = 1 - wa - wb.
Vector3f Barycentric(const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& p);
