#include "Runtime/Transform/TransformHierarchyWalks.h"

#include <cmath>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace
{
// The single-precision value nearest to 10^-9.
constexpr float kSmallestScale = 1e-9f;

Vector3f RotateByConjugate(const Quaternionf& q, const Vector3f& v)
{
    // The rotation matrix of (-q.x, -q.y, -q.z, q.w), i.e. the transpose of q's matrix.
    const float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
    const float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
    const float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
    const float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
    const float m00 = 1.0f - (yy + zz), m01 = xy + wz, m02 = xz - wy;
    const float m10 = xy - wz, m11 = 1.0f - (xx + zz), m12 = yz + wx;
    const float m20 = xz + wy, m21 = yz - wx, m22 = 1.0f - (xx + yy);
    return Vector3f(m00 * v.x + m01 * v.y + m02 * v.z, m10 * v.x + m11 * v.y + m12 * v.z, m20 * v.x + m21 * v.y + m22 * v.z);
}

Quaternionf ConjugateTimes(const Quaternionf& q, const Quaternionf& b)
{
    const float ax = -q.x, ay = -q.y, az = -q.z, aw = q.w;
    // vector part: a.w * b.xyz + b.w * a.xyz + a.xyz x b.xyz; scalar: a.w * b.w - a.xyz . b.xyz
    return Quaternionf(aw * b.x + b.w * ax + (ay * b.z - az * b.y), aw * b.y + b.w * ay + (az * b.x - ax * b.z),
                       aw * b.z + b.w * az + (ax * b.y - ay * b.x), aw * b.w - (ax * b.x + ay * b.y + az * b.z));
}

// The indices from a slot up to the root, walked backwards so the root's record applies first. Deep
// hierarchies spill to the heap instead of recursing once per level.
class AncestorChain
{
public:
    AncestorChain(const TransformHierarchy& h, int32_t index)
    {
        for (int32_t s = index;; s = h.parentOf[s])
        {
            Push(s);
            if (s == 0 || h.parentOf[s] < 0)
                break;
        }
    }
    int32_t Count() const { return m_Count; }
    int32_t operator[](int32_t i) const { return m_Count > kInline ? m_Heap[static_cast<size_t>(i)] : m_Inline[i]; }

private:
    void Push(int32_t s)
    {
        if (m_Count == kInline)
            for (int32_t i = 0; i < kInline; ++i)
                m_Heap.push_back(m_Inline[i]);
        if (m_Count >= kInline)
            m_Heap.push_back(s);
        else
            m_Inline[m_Count] = s;
        ++m_Count;
    }
    static constexpr int32_t kInline = 64;
    int32_t m_Inline[kInline];
    int32_t m_Count = 0;
    dynamic_array<int32_t> m_Heap{kMemTempAlloc};
};
} // namespace

float HierarchyScaleReciprocal(float scale)
{
    // Also NaN (which compares false) and an infinite scale, whose refinement would give NaN.
    if (!(std::fabs(scale) >= kSmallestScale) || std::isinf(scale))
        return 0.0f;
#if defined(__SSE__)
    // Two steps of r' = r * (2 - s * r), grouped as r + r * (1 - s * r): the same iteration, but
    // the grouped form ends on the exact reciprocal of a power of two (a unit scale gives exactly
    // 1, not the float just below it) and stays within one unit in the last place elsewhere.
    float r = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(scale)));
    r = r + r * (1.0f - scale * r);
    r = r + r * (1.0f - scale * r);
    return r;
#else
    return 1.0f / scale;
#endif
}

void InverseTransformPointInHierarchy(const TransformHierarchy& hierarchy, int32_t index, Vector3f& point)
{
    const AncestorChain chain(hierarchy, index);
    for (int32_t i = chain.Count() - 1; i >= 0; --i)
    {
        const TransformTRS& r = hierarchy.trs[chain[i]];
        const Vector3f d(point.x - r.position.x, point.y - r.position.y, point.z - r.position.z);
        const Vector3f local = RotateByConjugate(r.rotation, d);
        point = Vector3f(local.x * HierarchyScaleReciprocal(r.scale.x), local.y * HierarchyScaleReciprocal(r.scale.y),
                         local.z * HierarchyScaleReciprocal(r.scale.z));
    }
}

void InverseTransformRotationInHierarchy(const TransformAccess& access, Quaternionf& rotation)
{
    const TransformHierarchy& h = *access.hierarchy;
    const AncestorChain chain(h, static_cast<int32_t>(access.index));
    for (int32_t i = chain.Count() - 1; i >= 0; --i)
    {
        const TransformTRS& r = h.trs[chain[i]];
        Quaternionf q = ConjugateTimes(r.rotation, rotation);
        // Mirroring: sign bits, so -0 counts as negative.
        const bool nx = std::signbit(r.scale.x), ny = std::signbit(r.scale.y), nz = std::signbit(r.scale.z);
        if (ny != nz)
            q.x = -q.x;
        if (nx != nz)
            q.y = -q.y;
        if (nx != ny)
            q.z = -q.z;
        rotation = q;
    }
}
