#include "Runtime/Math/Barycentric.h"

#include <cmath>

namespace
{
// Signed area (times two) of the triangle projected onto the plane without the given axis.
float ProjectedArea(const Vector3f& a, const Vector3f& b, const Vector3f& c, int dropped)
{
    const int u = dropped == 0 ? 1 : 0;
    const int v = dropped == 2 ? 1 : 2;
    const float au = (&a.x)[u], av = (&a.x)[v];
    const float bu = (&b.x)[u], bv = (&b.x)[v];
    const float cu = (&c.x)[u], cv = (&c.x)[v];
    return (bu - au) * (cv - av) - (cu - au) * (bv - av);
}
} // namespace

Vector3f Barycentric(const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& p)
{
    const Vector3f e1 = b - a, e2 = c - a;
    const Vector3f n(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
    const float x = std::fabs(n.x), y = std::fabs(n.y), z = std::fabs(n.z);
    const int dropped = (x >= y && x >= z) ? 0 : (y >= x && y >= z) ? 1 : 2;
    const float whole = ProjectedArea(a, b, c, dropped);
    const float wa = ProjectedArea(p, b, c, dropped) / whole;
    const float wb = ProjectedArea(a, p, c, dropped) / whole;
    return Vector3f(wa, wb, 1.0f - wa - wb);
}
