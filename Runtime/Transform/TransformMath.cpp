// World-space math of transforms and the setters. World values are computed by walking the parentOf
// chain: each level applies scale, then rotation, then translation. Nothing is cached.

#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Runtime/Math/FastMath.h"
#include "Runtime/Math/RotationHelpers.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyWalks.h"

using namespace TransformHierarchyOps;

namespace
{
// Column-major 3x3 rotation matrix of q: element (r, c) at m[r + 3c].
struct Rot
{
    float m[9];
    explicit Rot(const Quaternionf& q)
    {
        const float x = q.x, y = q.y, z = q.z, w = q.w;
        const float xx = x * x, yy = y * y, zz = z * z;
        const float xy = x * y, xz = x * z, yz = y * z;
        const float wx = w * x, wy = w * y, wz = w * z;
        m[0] = 1.0f - 2.0f * (yy + zz);
        m[1] = 2.0f * (xy + wz);
        m[2] = 2.0f * (xz - wy);
        m[3] = 2.0f * (xy - wz);
        m[4] = 1.0f - 2.0f * (xx + zz);
        m[5] = 2.0f * (yz + wx);
        m[6] = 2.0f * (xz + wy);
        m[7] = 2.0f * (yz - wx);
        m[8] = 1.0f - 2.0f * (xx + yy);
    }
    Vector3f Apply(const Vector3f& v) const
    {
        return Vector3f(m[0] * v.x + m[3] * v.y + m[6] * v.z, m[1] * v.x + m[4] * v.y + m[7] * v.z,
                        m[2] * v.x + m[5] * v.y + m[8] * v.z);
    }
    Vector3f ApplyTransposed(const Vector3f& v) const
    {
        return Vector3f(m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z,
                        m[6] * v.x + m[7] * v.y + m[8] * v.z);
    }
};

struct M3
{
    float m[9];
    static M3 FromRotScale(const Rot& r, const Vector3f& s)
    {
        M3 o;
        for (int i = 0; i < 3; ++i)
        {
            o.m[i] = r.m[i] * s.x;
            o.m[3 + i] = r.m[3 + i] * s.y;
            o.m[6 + i] = r.m[6 + i] * s.z;
        }
        return o;
    }
    static M3 FromRotTransposed(const Rot& r)
    {
        M3 o;
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                o.m[row + 3 * col] = r.m[col + 3 * row];
        return o;
    }
    // this · b
    M3 operator*(const M3& b) const
    {
        M3 o;
        for (int col = 0; col < 3; ++col)
            for (int row = 0; row < 3; ++row)
                o.m[row + 3 * col] = m[row] * b.m[3 * col] + m[row + 3] * b.m[3 * col + 1] + m[row + 6] * b.m[3 * col + 2];
        return o;
    }
};

inline Vector3f Mul(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x * b.x, a.y * b.y, a.z * b.z);
}

inline float InverseScale(float s)
{
    return std::fabs(s) < 1e-9f ? 0.0f : 1.0f / s;
}

inline Vector3f InverseScale(const Vector3f& s)
{
    return Vector3f(InverseScale(s.x), InverseScale(s.y), InverseScale(s.z));
}

inline bool SignBit(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return (bits & 0x80000000u) != 0;
}

// Before q is combined with the rotation of a level with these scale signs.
inline Quaternionf MirrorFixup(const Quaternionf& q, const Vector3f& scale)
{
    const float sx = SignBit(scale.x) ? -1.0f : 1.0f;
    const float sy = SignBit(scale.y) ? -1.0f : 1.0f;
    const float sz = SignBit(scale.z) ? -1.0f : 1.0f;
    return Quaternionf(q.x * (sy * sz), q.y * (sx * sz), q.z * (sx * sy), q.w);
}

inline Vector3f NegateWhereNegative(const Vector3f& d, const Vector3f& scale)
{
    return Vector3f(scale.x < 0.0f ? -d.x : d.x, scale.y < 0.0f ? -d.y : d.y, scale.z < 0.0f ? -d.z : d.z);
}

inline Quaternionf NormalizeRotation(const Quaternionf& q)
{
    const float n2 = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (n2 > 1e-30f)
    {
        const float n = std::sqrt(n2);
        return Quaternionf(q.x / n, q.y / n, q.z / n, q.w / n);
    }
    return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}

inline bool SameVector(const Vector3f& a, const Vector3f& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

inline bool SameRotation(const Quaternionf& a, const Quaternionf& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

// The chain of a slot from the root down: slots [count-1] = root ... [0] = the slot itself.
class Chain
{
public:
    Chain(const TransformHierarchy& h, int32_t slot)
    {
        int32_t* out = m_Stack;
        for (int32_t s = slot; s != -1; s = h.parentOf[s])
        {
            if (m_Count == kStack)
            {
                m_Heap.resize_uninitialized(0);
                for (int32_t i = 0; i < m_Count; ++i)
                    m_Heap.push_back(m_Stack[i]);
            }
            if (m_Count >= kStack)
                m_Heap.push_back(s);
            else
                out[m_Count] = s;
            ++m_Count;
        }
    }
    int32_t Count() const { return m_Count; }
    int32_t operator[](int32_t i) const { return m_Count > kStack ? m_Heap[i] : m_Stack[i]; }

private:
    static constexpr int32_t kStack = 64;
    int32_t m_Stack[kStack];
    int32_t m_Count = 0;
    dynamic_array<int32_t> m_Heap{kMemTempAlloc};
};

#if defined(__SSE2__)
// The hot walks work on the 16-byte trs vectors directly. Rotating by a unit quaternion as
// v + 2w(u x v) + u x 2(u x v) is R(q)·v with another grouping of the same terms.
inline __m128 Cross4(__m128 a, __m128 b)
{
    const __m128 aYZX = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 bYZX = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 c = _mm_sub_ps(_mm_mul_ps(a, bYZX), _mm_mul_ps(aYZX, b));
    return _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 0, 2, 1));
}

inline __m128 RotateByQuaternion(__m128 q, __m128 v)
{
    const __m128 u = _mm_and_ps(q, _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1)));
    __m128 t = Cross4(u, v);
    t = _mm_add_ps(t, t);
    const __m128 w = _mm_shuffle_ps(q, q, _MM_SHUFFLE(3, 3, 3, 3));
    return _mm_add_ps(_mm_add_ps(v, _mm_mul_ps(w, t)), Cross4(u, t));
}

// p in the space of slot `a`'s parent: P(a) + R(Q(a))·(S(a) ∘ p), for a and each further ancestor.
inline Vector3f WalkPointUp(const TransformHierarchy& h, int32_t a, __m128 p, bool translate)
{
    for (; a != -1; a = h.parentOf[a])
    {
        const float* r = reinterpret_cast<const float*>(&h.trs[a]);
        const __m128 position = _mm_load_ps(r);
        const __m128 rotation = _mm_load_ps(r + 4);
        const __m128 scale = _mm_load_ps(r + 8);
        p = RotateByQuaternion(rotation, _mm_mul_ps(scale, p));
        if (translate)
            p = _mm_add_ps(position, p);
    }
    alignas(16) float out[4];
    _mm_store_ps(out, p);
    return Vector3f(out[0], out[1], out[2]);
}

Vector3f WorldPosition(const TransformHierarchy& h, int32_t s)
{
    return WalkPointUp(h, h.parentOf[s], _mm_load_ps(reinterpret_cast<const float*>(&h.trs[s])), true);
}
#else
Vector3f WorldPosition(const TransformHierarchy& h, int32_t s)
{
    Vector3f p = h.trs[s].position;
    for (int32_t a = h.parentOf[s]; a != -1; a = h.parentOf[a])
    {
        const TransformTRS& r = h.trs[a];
        p = r.position + Rot(r.rotation).Apply(Mul(r.scale, p));
    }
    return p;
}
#endif

Quaternionf WorldRotation(const TransformHierarchy& h, int32_t s)
{
    Quaternionf q = h.trs[s].rotation;
    for (int32_t a = h.parentOf[s]; a != -1; a = h.parentOf[a])
    {
        const TransformTRS& r = h.trs[a];
        q = r.rotation * MirrorFixup(q, r.scale);
    }
    return q;
}

M3 WorldRotationAndScale(const TransformHierarchy& h, int32_t s)
{
    const Quaternionf w = WorldRotation(h, s);
    M3 m = M3::FromRotScale(Rot(h.trs[s].rotation), h.trs[s].scale);
    for (int32_t a = h.parentOf[s]; a != -1; a = h.parentOf[a])
        m = M3::FromRotScale(Rot(h.trs[a].rotation), h.trs[a].scale) * m;
    return M3::FromRotTransposed(Rot(w)) * m;
}

// A world position or rotation brought into the space of `parent` (from the root down to it), by the
// hierarchy walks every writer of world values shares.
Vector3f PositionToSpace(const TransformHierarchy& h, int32_t parent, Vector3f p)
{
    InverseTransformPointInHierarchy(h, parent, p);
    return p;
}

Quaternionf RotationToSpace(const TransformHierarchy& h, int32_t parent, Quaternionf q)
{
    InverseTransformRotationInHierarchy(TransformAccess{const_cast<TransformHierarchy*>(&h), static_cast<uint32_t>(parent)}, q);
    return q;
}

void PositionAndRotationToSpace(const TransformHierarchy& h, int32_t parent, Vector3f& p, Quaternionf& q)
{
    p = PositionToSpace(h, parent, p);
    q = RotationToSpace(h, parent, q);
}

Matrix3x3f ToMatrix3x3(const M3& m)
{
    Matrix3x3f out;
    std::memcpy(out.m_Data, m.m, sizeof(m.m));
    return out;
}

// Stores the position and rotation (normalised) of a slot and flags what changed; true on a change.
bool StoreLocalPositionAndRotation(TransformHierarchy& h, int32_t s, const Vector3f& p, const Quaternionf& q)
{
    TransformTRS& r = h.trs[s];
    const Quaternionf n = NormalizeRotation(q);
    const bool positionChanged = !SameVector(r.position, p);
    const bool rotationChanged = !SameRotation(r.rotation, n);
    r.position = p;
    r.positionW = 0.0f;
    r.rotation = n;
    if (!positionChanged && !rotationChanged)
        return false;
    uint64_t self = h.localSystems;
    uint64_t descendants = 0;
    if (positionChanged || rotationChanged)
        descendants |= h.positionSystems;
    if (positionChanged)
        self |= h.positionSystems;
    if (rotationChanged)
    {
        self |= h.rotationSystems;
        descendants |= h.rotationSystems;
    }
    FlagChanges(h, s, self, descendants);
    return true;
}

inline void Queue(TransformHierarchy& h)
{
    if (TransformChangeDispatch* d = GetTransformChangeDispatchPtr())
        d->QueueHierarchy(h);
}
} // namespace

namespace TransformHierarchyOps
{
bool SetWorldPositionRotationAndScale(TransformHierarchy& h, int32_t s, const Vector3f& position, const Quaternionf& rotation,
                                      const Matrix3x3f& worldRotationAndScale)
{
    Vector3f p = position;
    Quaternionf q = rotation;
    const int32_t parent = h.parentOf[s];
    if (s != 0 && parent != -1)
        PositionAndRotationToSpace(h, parent, p, q);
    bool changed = StoreLocalPositionAndRotation(h, s, p, q);

    M3 k;
    std::memcpy(k.m, worldRotationAndScale.m_Data, sizeof(k.m));
    M3 m = M3::FromRotScale(Rot(rotation), Vector3f(1.0f, 1.0f, 1.0f)) * k;
    if (parent != -1)
    {
        // Undo the parent's world rotation and scale, outermost level first.
        Chain chain(h, parent);
        for (int32_t i = chain.Count() - 1; i >= 0; --i)
        {
            const TransformTRS& r = h.trs[chain[i]];
            const Vector3f inv = InverseScale(r.scale);
            M3 level = M3::FromRotTransposed(Rot(r.rotation));
            for (int c = 0; c < 3; ++c)
            {
                level.m[3 * c] *= inv.x;
                level.m[3 * c + 1] *= inv.y;
                level.m[3 * c + 2] *= inv.z;
            }
            m = level * m;
        }
    }
    m = M3::FromRotTransposed(Rot(h.trs[s].rotation)) * m;
    const Vector3f scale(m.m[0], m.m[4], m.m[8]);
    TransformTRS& r = h.trs[s];
    if (!SameVector(r.scale, scale))
    {
        r.scale = scale;
        r.scaleW = 0.0f;
        UpdateScaleClass(h, s);
        FlagChanges(h, s, h.localSystems | h.scaleSystems, h.positionSystems | h.rotationSystems | h.scaleSystems);
        changed = true;
    }
    return changed;
}
} // namespace TransformHierarchyOps

// ---- local values ----

Vector3f Transform::GetLocalPosition()
{
    m_Hierarchy->CompleteFence();
    return m_Hierarchy->trs[m_Slot].position;
}

Quaternionf Transform::GetLocalRotation()
{
    m_Hierarchy->CompleteFence();
    return m_Hierarchy->trs[m_Slot].rotation;
}

Vector3f Transform::GetLocalScale()
{
    m_Hierarchy->CompleteFence();
    return m_Hierarchy->trs[m_Slot].scale;
}

void Transform::SetLocalPosition(const Vector3f& position)
{
    TransformHierarchy& h = *m_Hierarchy;
    h.CompleteFence();
    TransformTRS& r = h.trs[m_Slot];
    if (SameVector(r.position, position))
        return;
    r.position = position;
    r.positionW = 0.0f;
    FlagChanges(h, static_cast<int32_t>(m_Slot), h.localSystems | h.positionSystems, h.positionSystems);
    Queue(h);
}

void Transform::SetLocalRotation(const Quaternionf& rotation)
{
    TransformHierarchy& h = *m_Hierarchy;
    h.CompleteFence();
    const Quaternionf n = NormalizeRotation(rotation);
    TransformTRS& r = h.trs[m_Slot];
    if (SameRotation(r.rotation, n))
        return;
    r.rotation = n;
    FlagChanges(h, static_cast<int32_t>(m_Slot), h.localSystems | h.rotationSystems, h.positionSystems | h.rotationSystems);
    Queue(h);
}

void Transform::SetLocalScale(const Vector3f& scale)
{
    TransformHierarchy& h = *m_Hierarchy;
    h.CompleteFence();
    TransformTRS& r = h.trs[m_Slot];
    if (SameVector(r.scale, scale))
        return;
    r.scale = scale;
    r.scaleW = 0.0f;
    UpdateScaleClass(h, static_cast<int32_t>(m_Slot));
    FlagChanges(h, static_cast<int32_t>(m_Slot), h.localSystems | h.scaleSystems, h.positionSystems | h.rotationSystems | h.scaleSystems);
    Queue(h);
}

void Transform::SetLocalPositionWithMask(const Vector3f& position, uint64_t extraMask)
{
    TransformHierarchy& h = *m_Hierarchy;
    h.CompleteFence();
    TransformTRS& r = h.trs[m_Slot];
    if (SameVector(r.position, position))
        return;
    r.position = position;
    FlagChanges(h, static_cast<int32_t>(m_Slot), h.localSystems | h.positionSystems | extraMask, h.positionSystems | extraMask);
}

void Transform::SetLocalRotationWithMask(const Quaternionf& rotation, uint64_t extraMask)
{
    TransformHierarchy& h = *m_Hierarchy;
    h.CompleteFence();
    const Quaternionf n = NormalizeRotation(rotation);
    TransformTRS& r = h.trs[m_Slot];
    if (SameRotation(r.rotation, n))
        return;
    r.rotation = n;
    FlagChanges(h, static_cast<int32_t>(m_Slot), h.localSystems | h.rotationSystems | extraMask,
                h.positionSystems | h.rotationSystems | extraMask);
}

void Transform::SetLocalScaleWithMask(const Vector3f& scale, uint64_t extraMask)
{
    TransformHierarchy& h = *m_Hierarchy;
    h.CompleteFence();
    TransformTRS& r = h.trs[m_Slot];
    if (SameVector(r.scale, scale))
        return;
    r.scale = scale;
    UpdateScaleClass(h, static_cast<int32_t>(m_Slot));
    FlagChanges(h, static_cast<int32_t>(m_Slot), h.localSystems | h.scaleSystems | extraMask,
                h.positionSystems | h.rotationSystems | h.scaleSystems | extraMask);
}

void Transform::SetLocalPositionExcluding(const Vector3f& position, uint64_t excludedMask)
{
    TransformHierarchy& h = *m_Hierarchy;
    h.CompleteFence();
    TransformTRS& r = h.trs[m_Slot];
    if (SameVector(r.position, position))
        return;
    r.position = position;
    FlagChanges(h, static_cast<int32_t>(m_Slot), (h.localSystems | h.positionSystems) & ~excludedMask, h.positionSystems & ~excludedMask);
}

// ---- world queries ----

Vector3f Transform::GetPosition()
{
    m_Hierarchy->CompleteFence();
    return WorldPosition(*m_Hierarchy, static_cast<int32_t>(m_Slot));
}

Quaternionf Transform::GetRotation()
{
    m_Hierarchy->CompleteFence();
    return WorldRotation(*m_Hierarchy, static_cast<int32_t>(m_Slot));
}

void Transform::GetPositionAndRotation(Vector3f& position, Quaternionf& rotation)
{
    TransformHierarchy& h = *m_Hierarchy;
    h.CompleteFence();
    const int32_t s = static_cast<int32_t>(m_Slot);
    Vector3f p = h.trs[s].position;
    Quaternionf q = h.trs[s].rotation;
    for (int32_t a = h.parentOf[s]; a != -1; a = h.parentOf[a])
    {
        const TransformTRS& r = h.trs[a];
        p = r.position + Rot(r.rotation).Apply(Mul(r.scale, p));
        q = r.rotation * MirrorFixup(q, r.scale);
    }
    position = p;
    rotation = q;
}

Matrix3x3f Transform::GetWorldRotationAndScale()
{
    m_Hierarchy->CompleteFence();
    return ToMatrix3x3(WorldRotationAndScale(*m_Hierarchy, static_cast<int32_t>(m_Slot)));
}

Vector3f Transform::GetWorldScaleLossy()
{
    m_Hierarchy->CompleteFence();
    const M3 m = WorldRotationAndScale(*m_Hierarchy, static_cast<int32_t>(m_Slot));
    return Vector3f(m.m[0], m.m[4], m.m[8]);
}

void Transform::GetLocalToWorldMatrix(Matrix4x4f& out)
{
    TransformHierarchy& h = *m_Hierarchy;
    h.CompleteFence();
    const int32_t s = static_cast<int32_t>(m_Slot);
    M3 m = M3::FromRotScale(Rot(h.trs[s].rotation), h.trs[s].scale);
    Vector3f t = h.trs[s].position;
    for (int32_t a = h.parentOf[s]; a != -1; a = h.parentOf[a])
    {
        const TransformTRS& r = h.trs[a];
        const M3 level = M3::FromRotScale(Rot(r.rotation), r.scale);
        m = level * m;
        t = r.position + Rot(r.rotation).Apply(Mul(r.scale, t));
    }
    for (int c = 0; c < 3; ++c)
    {
        out.m_Data[4 * c] = m.m[3 * c];
        out.m_Data[4 * c + 1] = m.m[3 * c + 1];
        out.m_Data[4 * c + 2] = m.m[3 * c + 2];
        out.m_Data[4 * c + 3] = 0.0f;
    }
    out.m_Data[12] = t.x;
    out.m_Data[13] = t.y;
    out.m_Data[14] = t.z;
    out.m_Data[15] = 1.0f;
}

Matrix4x4f Transform::GetLocalToWorldMatrix()
{
    Matrix4x4f m;
    GetLocalToWorldMatrix(m);
    return m;
}

Matrix4x4f Transform::GetWorldToLocalMatrix()
{
    TransformHierarchy& h = *m_Hierarchy;
    h.CompleteFence();
    Matrix4x4f result;
    result.SetIdentity();
    for (int32_t a = static_cast<int32_t>(m_Slot); a != -1; a = h.parentOf[a])
    {
        const TransformTRS& r = h.trs[a];
        const Vector3f inv = InverseScale(r.scale);
        const M3 rt = M3::FromRotTransposed(Rot(r.rotation));
        Matrix4x4f level;
        for (int c = 0; c < 3; ++c)
        {
            level.m_Data[4 * c] = rt.m[3 * c] * inv.x;
            level.m_Data[4 * c + 1] = rt.m[3 * c + 1] * inv.y;
            level.m_Data[4 * c + 2] = rt.m[3 * c + 2] * inv.z;
            level.m_Data[4 * c + 3] = 0.0f;
        }
        const Vector3f t = level.MultiplyVector3(r.position);
        level.m_Data[12] = -t.x;
        level.m_Data[13] = -t.y;
        level.m_Data[14] = -t.z;
        level.m_Data[15] = 1.0f;
        Matrix4x4f product;
        MultiplyMatrices4x4(result, level, product);
        result = product;
    }
    return result;
}

Matrix4x4f Transform::GetLocalToWorldMatrixNoScale()
{
    Vector3f p;
    Quaternionf q;
    GetPositionAndRotation(p, q);
    const Rot r(q);
    Matrix4x4f m;
    for (int c = 0; c < 3; ++c)
    {
        m.m_Data[4 * c] = r.m[3 * c];
        m.m_Data[4 * c + 1] = r.m[3 * c + 1];
        m.m_Data[4 * c + 2] = r.m[3 * c + 2];
        m.m_Data[4 * c + 3] = 0.0f;
    }
    m.m_Data[12] = p.x;
    m.m_Data[13] = p.y;
    m.m_Data[14] = p.z;
    m.m_Data[15] = 1.0f;
    return m;
}

Matrix4x4f Transform::GetWorldToLocalMatrixNoScale()
{
    Vector3f p;
    Quaternionf q;
    GetPositionAndRotation(p, q);
    const Rot r(q);
    Matrix4x4f m;
    for (int c = 0; c < 3; ++c)
    {
        for (int row = 0; row < 3; ++row)
            m.m_Data[4 * c + row] = r.m[3 * row + c];
        m.m_Data[4 * c + 3] = 0.0f;
    }
    const Vector3f t = r.ApplyTransposed(p);
    m.m_Data[12] = -t.x;
    m.m_Data[13] = -t.y;
    m.m_Data[14] = -t.z;
    m.m_Data[15] = 1.0f;
    return m;
}

Vector3f Transform::TransformPoint(const Vector3f& v)
{
    TransformHierarchy& h = *m_Hierarchy;
    h.CompleteFence();
#if defined(__SSE2__)
    return WalkPointUp(h, static_cast<int32_t>(m_Slot), _mm_set_ps(0.0f, v.z, v.y, v.x), true);
#else
    Vector3f p = v;
    for (int32_t a = static_cast<int32_t>(m_Slot); a != -1; a = h.parentOf[a])
    {
        const TransformTRS& r = h.trs[a];
        p = r.position + Rot(r.rotation).Apply(Mul(r.scale, p));
    }
    return p;
#endif
}

Vector3f Transform::TransformVector(const Vector3f& v)
{
    TransformHierarchy& h = *m_Hierarchy;
    h.CompleteFence();
#if defined(__SSE2__)
    return WalkPointUp(h, static_cast<int32_t>(m_Slot), _mm_set_ps(0.0f, v.z, v.y, v.x), false);
#else
    Vector3f p = v;
    for (int32_t a = static_cast<int32_t>(m_Slot); a != -1; a = h.parentOf[a])
    {
        const TransformTRS& r = h.trs[a];
        p = Rot(r.rotation).Apply(Mul(r.scale, p));
    }
    return p;
#endif
}

Vector3f Transform::TransformDirection(const Vector3f& v)
{
    TransformHierarchy& h = *m_Hierarchy;
    h.CompleteFence();
    const int32_t s = static_cast<int32_t>(m_Slot);
    Vector3f d = Rot(h.trs[s].rotation).Apply(v);
    for (int32_t a = h.parentOf[s]; a != -1; a = h.parentOf[a])
    {
        const TransformTRS& r = h.trs[a];
        d = Rot(r.rotation).Apply(NegateWhereNegative(d, r.scale));
    }
    return d;
}

Vector3f Transform::InverseTransformPoint(const Vector3f& point)
{
    m_Hierarchy->CompleteFence();
    return PositionToSpace(*m_Hierarchy, static_cast<int32_t>(m_Slot), point);
}

Vector3f Transform::InverseTransformDirection(const Vector3f& direction)
{
    TransformHierarchy& h = *m_Hierarchy;
    h.CompleteFence();
    const int32_t s = static_cast<int32_t>(m_Slot);
    Chain chain(h, s);
    Vector3f d = direction;
    for (int32_t i = chain.Count() - 1; i >= 0; --i)
    {
        const TransformTRS& r = h.trs[chain[i]];
        d = Rot(r.rotation).ApplyTransposed(d);
        if (chain[i] != s)
            d = NegateWhereNegative(d, r.scale);
    }
    return d;
}

// ---- world setters ----

void Transform::SetPositionWithoutQueue(const Vector3f& position)
{
    TransformHierarchy& h = *m_Hierarchy;
    h.CompleteFence();
    const int32_t s = static_cast<int32_t>(m_Slot);
    const Vector3f local = s != 0 ? PositionToSpace(h, h.parentOf[s], position) : position;
    TransformTRS& r = h.trs[s];
    if (SameVector(r.position, local))
        return;
    r.position = local;
    FlagChanges(h, s, h.localSystems | h.positionSystems, h.positionSystems);
}

void Transform::SetPosition(const Vector3f& position)
{
    TransformHierarchy& h = *m_Hierarchy;
    h.CompleteFence();
    const int32_t s = static_cast<int32_t>(m_Slot);
    SetLocalPosition(s != 0 ? PositionToSpace(h, h.parentOf[s], position) : position);
}

void Transform::SetRotationWithoutQueue(const Quaternionf& rotation)
{
    TransformHierarchy& h = *m_Hierarchy;
    h.CompleteFence();
    const int32_t s = static_cast<int32_t>(m_Slot);
    const Quaternionf n = NormalizeRotation(s != 0 ? RotationToSpace(h, h.parentOf[s], rotation) : rotation);
    TransformTRS& r = h.trs[s];
    if (SameRotation(r.rotation, n))
        return;
    r.rotation = n;
    FlagChanges(h, s, h.localSystems | h.rotationSystems, h.positionSystems | h.rotationSystems);
}

void Transform::SetRotation(const Quaternionf& rotation)
{
    TransformHierarchy& h = *m_Hierarchy;
    h.CompleteFence();
    const int32_t s = static_cast<int32_t>(m_Slot);
    SetLocalRotation(s != 0 ? RotationToSpace(h, h.parentOf[s], rotation) : rotation);
}

void Transform::SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation)
{
    TransformHierarchy& h = *m_Hierarchy;
    h.CompleteFence();
    const int32_t s = static_cast<int32_t>(m_Slot);
    Vector3f p = position;
    Quaternionf q = rotation;
    if (s != 0)
        PositionAndRotationToSpace(h, h.parentOf[s], p, q);
    if (StoreLocalPositionAndRotation(h, s, p, q))
        Queue(h);
}

void Transform::RotateAround(const Vector3f& axis, float angle)
{
    TransformHierarchy& h = *m_Hierarchy;
    h.CompleteFence();
    const int32_t s = static_cast<int32_t>(m_Slot);
    const float len2 = axis.x * axis.x + axis.y * axis.y + axis.z * axis.z;
    Vector3f a = Vector3f(0.0f, 0.0f, 0.0f);
    if (len2 > 1e-30f)
    {
        const float len = std::sqrt(len2);
        a = Vector3f(axis.x / len, axis.y / len, axis.z / len);
    }
    Quaternionf r(0.0f, 0.0f, 0.0f, 1.0f);
    const Vector3f aa = a * angle;
    if (aa.x != 0.0f || aa.y != 0.0f || aa.z != 0.0f)
    {
        float sine, cosine;
        FastSinCos(angle * 0.5f, sine, cosine);
        r = Quaternionf(a.x * sine, a.y * sine, a.z * sine, cosine);
    }
    Quaternionf q = r * WorldRotation(h, s);
    if (s != 0)
        q = RotationToSpace(h, h.parentOf[s], q);
    SetLocalRotation(q);
}

void Transform::LookAt(const Vector3f& target, const Vector3f& up)
{
    const Vector3f d = target - GetPosition();
    Quaternionf q;
    if (!LookRotationToQuaternion(d, up, q))
    {
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        if (length <= 1e-5f)
            return;
        Matrix3x3f m;
        FromToRotation(Vector3f(0.0f, 0.0f, 1.0f), d / length, m);
        MatrixToQuaternion(m, q);
    }
    SetRotation(q);
}

void Transform::SetPositionForLocalPoint(const Vector3f& worldPoint, const Vector3f& localPoint)
{
    SetPosition(worldPoint - TransformPoint(localPoint) + GetPosition());
}
