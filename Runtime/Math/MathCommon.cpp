// Vector and quaternion helpers that are too large to inline, plus the library's constants.

#include <algorithm>
#include <cmath>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

const Vector3f Vector3f::zero(0.0f, 0.0f, 0.0f);
const Vector3f Vector3f::one(1.0f, 1.0f, 1.0f);
const Vector3f Vector3f::xAxis(1.0f, 0.0f, 0.0f);
const Vector3f Vector3f::yAxis(0.0f, 1.0f, 0.0f);
const Vector3f Vector3f::zAxis(0.0f, 0.0f, 1.0f);
const Vector3f Vector3f::forward(0.0f, 0.0f, 1.0f);
const Vector3f Vector3f::infinityVec(INFINITY, INFINITY, INFINITY);

const Vector4f kSignVectors[12] = {
    { 1, 1, 1, 1 }, { -1, 1, -1, 1 }, { 1, 1, 1, 1 }, { 1, 1, -1, -1 },
    { 1, -1, 1, 1 }, { -1, 1, 1, 1 }, { 1, 1, 1, 1 }, { -1, 1, 1, -1 },
    { 1, -1, 1, 1 }, { 1, 1, -1, 1 }, { 1, -1, 1, 1 }, { 1, 1, 1, -1 },
};

float Magnitude(const Vector2f& v) { return std::sqrt(Dot(v, v)); }
float Magnitude(const Vector3f& v) { return std::sqrt(Dot(v, v)); }
float Magnitude(const Quaternionf& q) { return std::sqrt(Dot(q, q)); }

Vector3f Normalize(const Vector3f& v) { return v / Magnitude(v); }

Vector3f NormalizeSafe(const Vector3f& v, const Vector3f& fallback)
{
    const float len = Magnitude(v);
    return len > 1e-5f ? v / len : fallback;
}

Vector3f Abs(const Vector3f& v) { return Vector3f(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)); }
Vector3f Min(const Vector3f& a, const Vector3f& b) { return Vector3f(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)); }
Vector3f Max(const Vector3f& a, const Vector3f& b) { return Vector3f(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)); }
Vector3f Lerp(const Vector3f& a, const Vector3f& b, float t) { return a + (b - a) * t; }

bool CompareApproximately(const Vector3f& a, const Vector3f& b, float dist)
{
    return SqrMagnitude(a - b) <= dist * dist;
}

bool IsFinite(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

Quaternionf NormalizeSafe(const Quaternionf& q)
{
    const float len = Magnitude(q);
    if (!(len > 1e-5f))
        return Quaternionf::identity();
    return q * (1.0f / len);
}

Quaternionf Inverse(const Quaternionf& q)
{
    const float d = Dot(q, q);
    if (d == 0.0f)
        return Quaternionf::identity();
    return Conjugate(q) * (1.0f / d);
}

void ComposeQuaternions(const Quaternionf& a, const Quaternionf& b, const Quaternionf& c, Quaternionf& out)
{
    out = (a * b) * c;
}

Quaternionf Slerp(const Quaternionf& q1, const Quaternionf& q2In, float t)
{
    Quaternionf q2 = q2In;
    float c = Dot(q1, q2);
    if (c < 0.0f)
    {
        c = -c;
        q2 = -q2;
    }
    if (c < 0.95f)
    {
        const float angle = std::acos(c);
        const float r = 1.0f / std::sin(angle);
        const float s1 = std::sin((1.0f - t) * angle);
        const float s2 = std::sin(t * angle);
        return Quaternionf((q1.x * s1 + q2.x * s2) * r, (q1.y * s1 + q2.y * s2) * r,
                           (q1.z * s1 + q2.z * s2) * r, (q1.w * s1 + q2.w * s2) * r);
    }
    const Quaternionf q = q1 + (q2 - q1) * t;
    const float len = Magnitude(q);
    return Quaternionf(q.x / len, q.y / len, q.z / len, q.w / len);
}

float AngularDistance(const Quaternionf& q1, const Quaternionf& q2)
{
    return 2.0f * std::acos(std::min(std::fabs(Dot(q1, q2)), 1.0f));
}

Quaternionf AxisAngleToQuaternion(const Vector3f& axis, float angle)
{
    float s, c;
    sincosf(angle * 0.5f, &s, &c);
    return Quaternionf(axis.x * s, axis.y * s, axis.z * s, c);
}

bool CompareApproximately(const Quaternionf& a, const Quaternionf& b, float dist)
{
    // q and -q are the same rotation.
    bool same = true, negated = true;
    for (int i = 0; i < 4; ++i)
    {
        same = same && std::fabs(a[i] - b[i]) <= dist;
        negated = negated && std::fabs(a[i] + b[i]) <= dist;
    }
    return same || negated;
}
