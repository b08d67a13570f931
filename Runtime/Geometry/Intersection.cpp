// Plane-set culling tests, ray/segment/line intersections and sphere tests.

#include "Runtime/Geometry/Intersection.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Math/Matrix4x4.h"

namespace
{
bool BoxOutsidePlane(const AABB& box, const Vector3f& n, float d)
{
    const float dist = Dot(n, box.m_Center) + d;
    const float radius = std::fabs(n.x) * box.m_Extent.x + std::fabs(n.y) * box.m_Extent.y + std::fabs(n.z) * box.m_Extent.z;
    return dist + radius < 0.0f;
}
} // namespace

bool AABBInsidePlanes(const AABB& box, const Plane* planes, int count)
{
    for (int i = 0; i < count; ++i)
        if (BoxOutsidePlane(box, planes[i].normal, planes[i].distance))
            return false;
    return true;
}

bool AABBInsidePlanesMasked(const AABB& box, const Plane* planes, unsigned mask)
{
    for (int i = 0; mask != 0; ++i, mask >>= 1)
        if ((mask & 1u) && BoxOutsidePlane(box, planes[i].normal, planes[i].distance))
            return false;
    return true;
}

int PackPlanes(const Plane* planes, int count, float* out)
{
    const int padded = (count + 3) & ~3;
    for (int i = 0; i < padded; ++i)
    {
        const Plane& p = planes[std::min(i, count - 1)];
        float* group = out + (i / 4) * 16;
        const int lane = i & 3;
        group[lane] = p.normal.x;
        group[4 + lane] = p.normal.y;
        group[8 + lane] = p.normal.z;
        group[12 + lane] = p.distance;
    }
    return padded;
}

bool AABBInsidePackedPlanes(const AABB& box, const float* packed, int paddedCount)
{
    for (int g = 0; g < paddedCount; g += 4, packed += 16)
    {
        for (int lane = 0; lane < 4; ++lane)
        {
            const Vector3f n(packed[lane], packed[4 + lane], packed[8 + lane]);
            if (BoxOutsidePlane(box, n, packed[12 + lane]))
                return false;
        }
    }
    return true;
}

bool SphereInsidePackedPlanes(const Vector3f& c, float radius, const float* packed, int paddedCount)
{
    for (int g = 0; g < paddedCount; g += 4, packed += 16)
    {
        for (int lane = 0; lane < 4; ++lane)
        {
            const float dist = packed[lane] * c.x + packed[4 + lane] * c.y + packed[8 + lane] * c.z + packed[12 + lane];
            if (dist < -radius)
                return false;
        }
    }
    return true;
}

float PointPlanePenetration(const Vector3f& point, const Plane* planes, int count)
{
    bool found = false;
    float best = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const float d = planes[i].GetDistanceToPoint(point);
        if (d < 0.0f && (!found || d > best))
        {
            best = d;
            found = true;
        }
    }
    return found ? -best : 0.0f;
}

bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float& t)
{
    const Vector3f edge1 = b - a;
    const Vector3f edge2 = c - a;
    const Vector3f pvec = Cross(ray.direction, edge2);
    const float det = Dot(edge1, pvec);
    if (std::fabs(det) < 0.000001f)
        return false;
    const float inv = 1.0f / det;
    const Vector3f tvec = ray.origin - a;
    const float u = Dot(tvec, pvec) * inv;
    if (u < 0.0f || u > 1.0f)
        return false;
    const Vector3f qvec = Cross(tvec, edge1);
    const float v = Dot(ray.direction, qvec) * inv;
    if (v < 0.0f || u + v > 1.0f)
        return false;
    t = Dot(edge2, qvec) * inv;
    return t >= 0.0f;
}

bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    float t;
    return IntersectRayTriangle(ray, a, b, c, t);
}

bool IntersectRayPlane(const Ray& ray, const Plane& plane, float& t)
{
    const float d = Dot(plane.normal, ray.direction);
    if (std::fabs(d) <= 0.000001f)
        return false;
    t = (-Dot(plane.normal, ray.origin) - plane.distance) / d;
    return t > 0.0f;
}

bool IntersectRayPlaneFront(const Ray& ray, const Plane& plane, float& t)
{
    const float d = Dot(plane.normal, ray.direction);
    if (std::fabs(d) <= 0.000001f || d > 0.0f)
        return false;
    t = (-Dot(plane.normal, ray.origin) - plane.distance) / d;
    return t > 0.0f;
}

bool NearestRayPlaneHit(const Ray& ray, const Plane* planes, int count, float& t, int& index)
{
    t = -1.0f;
    index = -1;
    for (int i = 0; i < count; ++i)
    {
        float hit;
        if (IntersectRayPlaneFront(ray, planes[i], hit) && (index < 0 || hit < t))
        {
            t = hit;
            index = i;
        }
    }
    return index >= 0;
}

bool IntersectSegmentPlane(const Vector3f& p0, const Vector3f& p1, const Plane& plane, Vector3f& point)
{
    const Vector3f dir = p1 - p0;
    const float denom = Dot(plane.normal, dir);
    if (std::fabs(denom) <= 0.000001f)
        return false;
    const float t = (-Dot(plane.normal, p0) - plane.distance) / denom;
    if (t < 0.0f || t > 1.0f)
        return false;
    point = p0 + dir * t;
    return true;
}

bool IntersectSegmentLine2D(const Vector2f& a0, const Vector2f& a1, const Vector2f& b0, const Vector2f& b1, Vector2f& point)
{
    const Vector2f da = a1 - a0;
    const Vector2f db = b1 - b0;
    const float l = Cross(da, db);
    if (std::fabs(l) <= 0.000001f)
        return false;
    const float g = Cross(b0 - a0, db) / l;
    if (g < -0.00001f || g > 1.00001f)
        return false;
    point = a0 + da * g;
    return true;
}

Vector2f ClosestPointOnSegment2D(const Vector2f& point, const Vector2f& a, const Vector2f& b)
{
    const Vector2f ab = b - a;
    const float len = Magnitude(ab);
    if (!(len > 0.00001f))
        return a;
    const Vector2f dir = ab / len;
    const float proj = std::clamp(Dot(point - a, dir), 0.0f, len);
    return a + dir * proj;
}

float TriangleArea3D(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return 0.5f * Magnitude(Cross(b - a, c - a));
}

bool CapsuleInsideSphere(const Vector3f& p0, const Vector3f& p1, float capsuleRadius, const Vector3f& center, float radius)
{
    if (capsuleRadius >= radius)
        return false;
    const float limit = radius - capsuleRadius;
    return SqrMagnitude(p0 - center) < limit * limit && SqrMagnitude(p1 - center) < limit * limit;
}

bool SphereIntersectsTransformedBox(const AABB& box, const Vector3f axes[3], const Vector3f& translation, int kind,
                                    const Vector3f& center, float radius)
{
    if (kind & kTransformNonUniformScale)
    {
        const Vector3f boxCenter = translation + axes[0] * box.m_Center.x + axes[1] * box.m_Center.y + axes[2] * box.m_Center.z;
        const Vector3f v = center - boxCenter;
        if (Magnitude(v) < radius)
            return true;

        float lengths[3];
        Vector3f n[3];
        for (int i = 0; i < 3; ++i)
        {
            lengths[i] = Magnitude(axes[i]);
            n[i] = lengths[i] > 0.0f ? axes[i] / lengths[i] : Vector3f::zero;
        }
        const bool orthogonal = std::fabs(Dot(n[0], n[1])) <= 0.0001f && std::fabs(Dot(n[0], n[2])) <= 0.0001f &&
                                std::fabs(Dot(n[1], n[2])) <= 0.0001f;
        Vector3f testAxes[3];
        float halfSize[3];
        if (orthogonal)
        {
            for (int j = 0; j < 3; ++j)
            {
                testAxes[j] = n[j];
                halfSize[j] = box.m_Extent[j] * lengths[j];
            }
        }
        else
        {
            // Face normals of a sheared box: the columns of the inverse transpose.
            Matrix4x4f basis, inv;
            basis.SetBasis(n[0], n[1], n[2]);
            InvertMatrix3DAffine(basis, inv);
            inv.Transpose();
            for (int j = 0; j < 3; ++j)
            {
                const Vector3f col = inv.GetColumn3(j);
                const float len = Magnitude(col);
                testAxes[j] = len < 0.00001f ? Vector3f::zero : col / len;
                halfSize[j] = box.m_Extent[j] * Dot(axes[j], testAxes[j]);
            }
        }
        float sum = 0.0f, largest = 0.0f;
        for (int j = 0; j < 3; ++j)
        {
            const float excess = std::max(std::fabs(Dot(v, testAxes[j])) - std::fabs(halfSize[j]), 0.0f);
            sum += excess * excess;
            largest = std::max(largest, excess);
        }
        return orthogonal ? sum < radius * radius : largest < radius;
    }

    const float axisLength = Magnitude(axes[0]);
    // A box scaled to nothing is the single point at its translation.
    if (kind != 0 && !(axisLength > 0.0f))
        return SqrMagnitude(center - translation) < radius * radius;
    const float s = kind != 0 ? 1.0f / axisLength : 1.0f;
    const Vector3f rel = center - translation;
    const Vector3f local(Dot(rel, axes[0]) * s * s, Dot(rel, axes[1]) * s * s, Dot(rel, axes[2]) * s * s);
    const float r = s * radius;
    return SqrDistancePointAABB(local, box) < r * r;
}
