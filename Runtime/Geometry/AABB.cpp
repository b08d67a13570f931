// Box corners, transforms, distances and overlap tests.

#include "Runtime/Geometry/AABB.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Math/Matrix3x3.h"

const AABB AABB::zero(Vector3f(0, 0, 0), Vector3f(0, 0, 0));

AABB::AABB(const MinMaxAABB& box) : m_Center(box.GetCenter()), m_Extent(box.GetExtent()) {}

void GetCorners(const AABB& box, Vector3f corners[8])
{
    const Vector3f& c = box.m_Center;
    const Vector3f& e = box.m_Extent;
    for (int k = 0; k < 8; ++k)
    {
        corners[k] = Vector3f(c.x + ((k & 1) ? e.x : -e.x), c.y + ((k & 2) ? e.y : -e.y), c.z + ((k & 4) ? e.z : -e.z));
    }
}

namespace
{
template<class M>
Vector3f AbsTransformExtent(const M& m, const Vector3f& e)
{
    Vector3f out;
    for (int i = 0; i < 3; ++i)
        out[i] = std::fabs(m.Get(i, 0) * e.x) + std::fabs(m.Get(i, 1) * e.y) + std::fabs(m.Get(i, 2) * e.z);
    return out;
}
} // namespace

void TransformAABB(const AABB& in, const Matrix4x4f& m, AABB& out)
{
    const Vector3f extent = AbsTransformExtent(m, in.m_Extent);
    out.m_Center = m.MultiplyPoint3(in.m_Center);
    out.m_Extent = extent;
}

void TransformAABBByRotation(const AABB& in, const Vector3f& position, const Quaternionf& rotation, AABB& out)
{
    Matrix3x3f r;
    QuaternionToMatrix(rotation, r);
    const Vector3f extent = AbsTransformExtent(r, in.m_Extent);
    out.m_Center = r.MultiplyVector3(in.m_Center) + position;
    out.m_Extent = extent;
}

void InverseTransformAABB(const AABB& in, const Vector3f& position, const Quaternionf& rotation, AABB& out)
{
    Matrix3x3f r;
    QuaternionToMatrix(Conjugate(rotation), r);
    const Vector3f extent = AbsTransformExtent(r, in.m_Extent);
    out.m_Center = r.MultiplyVector3(in.m_Center - position);
    out.m_Extent = extent;
}

void TransformAABBSlow(const AABB& in, const Matrix4x4f& m, AABB& out)
{
    Vector3f corners[8];
    GetCorners(in, corners);
    MinMaxAABB box;
    for (const Vector3f& c : corners)
        box.Encapsulate(m.MultiplyPoint3(c));
    out = AABB(box);
}

void TransformMinMaxAABB(const MinMaxAABB& in, const Matrix4x4f& m, MinMaxAABB& out)
{
    Vector3f corners[8];
    GetCorners(AABB(in), corners);
    MinMaxAABB box;
    for (const Vector3f& c : corners)
        box.Encapsulate(m.MultiplyPoint3(c));
    out = box;
}

Vector3f ClosestPointOnAABB(const Vector3f& point, const AABB& box, float& sqrDistance)
{
    Vector3f closest = point;
    float sqr = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        const float offset = point[i] - box.m_Center[i];
        const float e = box.m_Extent[i];
        if (offset < -e)
        {
            const float d = offset + e;
            sqr += d * d;
            closest[i] = box.m_Center[i] - e;
        }
        else if (offset > e)
        {
            const float d = offset - e;
            sqr += d * d;
            closest[i] = box.m_Center[i] + e;
        }
    }
    sqrDistance = sqr;
    return closest;
}

float SqrDistancePointAABB(const Vector3f& point, const AABB& box)
{
    float sqr = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        const float d = std::max(std::fabs(point[i] - box.m_Center[i]) - box.m_Extent[i], 0.0f);
        sqr += d * d;
    }
    return sqr;
}

bool PointInAABB(const AABB& box, const Vector3f& p)
{
    const Vector3f mn = box.GetMin(), mx = box.GetMax();
    return p.x >= mn.x && p.x <= mx.x && p.y >= mn.y && p.y <= mx.y && p.z >= mn.z && p.z <= mx.z;
}

bool AABBContainsAABB(const AABB& inner, const AABB& outer)
{
    const Vector3f imn = inner.GetMin(), imx = inner.GetMax(), omn = outer.GetMin(), omx = outer.GetMax();
    for (int i = 0; i < 3; ++i)
        if (!(imn[i] >= omn[i] && imx[i] <= omx[i]))
            return false;
    return true;
}

bool AABBOverlap(const AABB& a, const AABB& b)
{
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(a.m_Center[i] - b.m_Center[i]) <= a.m_Extent[i] + b.m_Extent[i]))
            return false;
    return true;
}

bool AABBOverlapStrict(const AABB& a, const AABB& b)
{
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(a.m_Center[i] - b.m_Center[i]) < a.m_Extent[i] + b.m_Extent[i]))
            return false;
    return true;
}

bool MinMaxAABBOverlap(const MinMaxAABB& a, const MinMaxAABB& b)
{
    for (int i = 0; i < 3; ++i)
        if (a.m_Min[i] > b.m_Max[i] || b.m_Min[i] > a.m_Max[i])
            return false;
    return true;
}

bool MinMaxAABBIntersection(const MinMaxAABB& a, const MinMaxAABB& b, MinMaxAABB& out)
{
    if (!MinMaxAABBOverlap(a, b))
        return false;
    out.m_Min = Max(a.m_Min, b.m_Min);
    out.m_Max = Min(a.m_Max, b.m_Max);
    return true;
}

bool SphereOverlapsAABB(const AABB& box, const Vector3f& center, float radius)
{
    return SqrDistancePointAABB(center, box) < radius * radius;
}
