#pragma once
// Axis-aligned boxes in centre/extent and min/max form, their corners and transforms.

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

class MinMaxAABB;

class AABB
{
public:
    Vector3f m_Center;
    Vector3f m_Extent;   // half-size per axis

    AABB() = default;
    AABB(const Vector3f& center, const Vector3f& extent) : m_Center(center), m_Extent(extent) {}
    explicit AABB(const MinMaxAABB& box);

    Vector3f GetMin() const { return m_Center - m_Extent; }
    Vector3f GetMax() const { return m_Center + m_Extent; }
    bool operator==(const AABB& o) const { return m_Center == o.m_Center && m_Extent == o.m_Extent; }

    static const AABB zero;
};

class MinMaxAABB
{
public:
    Vector3f m_Min;
    Vector3f m_Max;

    // Empty: minimum +infinity, maximum -infinity, so that any point encapsulated sets both.
    MinMaxAABB() : m_Min(Vector3f::infinityVec), m_Max(-Vector3f::infinityVec) {}
    MinMaxAABB(const Vector3f& mn, const Vector3f& mx) : m_Min(mn), m_Max(mx) {}
    explicit MinMaxAABB(const AABB& box) : m_Min(box.GetMin()), m_Max(box.GetMax()) {}

    void Encapsulate(const Vector3f& p) { m_Min = Min(m_Min, p); m_Max = Max(m_Max, p); }
    bool IsEmpty() const { return !(m_Min.x <= m_Max.x && m_Min.y <= m_Max.y && m_Min.z <= m_Max.z); }
    Vector3f GetCenter() const { return (m_Min + m_Max) * 0.5f; }
    Vector3f GetExtent() const { return (m_Max - m_Min) * 0.5f; }
};

// Corner k = centre + (±ex, ±ey, ±ez), x varying fastest, then y, then z, minus before plus.
void GetCorners(const AABB& box, Vector3f corners[8]);
// Affine matrix: centre through M, extent through |M|.
void TransformAABB(const AABB& in, const Matrix4x4f& m, AABB& out);
void TransformAABBByRotation(const AABB& in, const Vector3f& position, const Quaternionf& rotation, AABB& out);
void InverseTransformAABB(const AABB& in, const Vector3f& position, const Quaternionf& rotation, AABB& out);
// Exact box of the eight transformed corners (affine part only, no division by w).
void TransformAABBSlow(const AABB& in, const Matrix4x4f& m, AABB& out);
void TransformMinMaxAABB(const MinMaxAABB& in, const Matrix4x4f& m, MinMaxAABB& out);

// The point of the box nearest to `point` (the point itself inside) and its squared distance.
Vector3f ClosestPointOnAABB(const Vector3f& point, const AABB& box, float& sqrDistance);
float SqrDistancePointAABB(const Vector3f& point, const AABB& box);
bool PointInAABB(const AABB& box, const Vector3f& point);
bool AABBContainsAABB(const AABB& inner, const AABB& outer);
bool AABBOverlap(const AABB& a, const AABB& b);
bool AABBOverlapStrict(const AABB& a, const AABB& b);
bool MinMaxAABBOverlap(const MinMaxAABB& a, const MinMaxAABB& b);
bool MinMaxAABBIntersection(const MinMaxAABB& a, const MinMaxAABB& b, MinMaxAABB& out);
bool SphereOverlapsAABB(const AABB& box, const Vector3f& center, float radius);
