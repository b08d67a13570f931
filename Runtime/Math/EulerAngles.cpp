// Euler conversions for the six rotation orders, and the polynomial sine/cosine.

#include "Runtime/Math/EulerAngles.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Math/FastMath.h"

namespace
{
const float kTwoPi = 6.2831855f;

// Quaternion component index of each order's first- and last-applied axis.
const int kFirstAxis[6] = { 0, 0, 1, 1, 2, 2 };
const int kLastAxis[6] = { 2, 1, 0, 2, 1, 0 };

struct EulerTerms
{
    float s;                // sine of the middle angle (doubled term)
    float half;             // the un-doubled term
    float num[3], den[3];   // atan2 arguments of the outer angles per output component
    int middle;             // output component holding the middle angle
    float middleSign;       // +asin or -asin
};

EulerTerms ComputeTerms(float x, float y, float z, float w, int order)
{
    const float xx = x * x, yy = y * y, zz = z * z, ww = w * w;
    EulerTerms t = {};
    switch (order)
    {
        case kOrderXYZ:
            t.half = x * z - y * w;
            t.num[0] = 2.0f * (y * z + x * w); t.den[0] = ww - xx - yy + zz;
            t.num[2] = 2.0f * (x * y + z * w); t.den[2] = ww + xx - yy - zz;
            t.middle = 1; t.middleSign = -1.0f;
            break;
        case kOrderXZY:
            t.half = x * y + z * w;
            t.num[0] = 2.0f * (x * w - y * z); t.den[0] = ww - xx + yy - zz;
            t.num[1] = 2.0f * (y * w - x * z); t.den[1] = ww + xx - yy - zz;
            t.middle = 2; t.middleSign = 1.0f;
            break;
        case kOrderYZX:
            t.half = x * y - z * w;
            t.num[0] = 2.0f * (y * z + x * w); t.den[0] = ww - xx + yy - zz;
            t.num[1] = 2.0f * (x * z + y * w); t.den[1] = ww + xx - yy - zz;
            t.middle = 2; t.middleSign = -1.0f;
            break;
        case kOrderYXZ:
            t.half = y * z + x * w;
            t.num[1] = 2.0f * (y * w - x * z); t.den[1] = ww - xx - yy + zz;
            t.num[2] = 2.0f * (z * w - x * y); t.den[2] = ww - xx + yy - zz;
            t.middle = 0; t.middleSign = 1.0f;
            break;
        case kOrderZXY:
            t.half = y * z - x * w;
            t.num[1] = 2.0f * (x * z + y * w); t.den[1] = ww - xx - yy + zz;
            t.num[2] = 2.0f * (x * y + z * w); t.den[2] = ww - xx + yy - zz;
            t.middle = 0; t.middleSign = -1.0f;
            break;
        default: // kOrderZYX
            t.half = x * z + y * w;
            t.num[0] = 2.0f * (x * w - y * z); t.den[0] = ww - xx - yy + zz;
            t.num[2] = 2.0f * (z * w - x * y); t.den[2] = ww + xx - yy - zz;
            t.middle = 1; t.middleSign = 1.0f;
            break;
    }
    t.s = 2.0f * t.half;
    return t;
}

// Refined reciprocal as the vector code computes it. The refinement step of a zero or
// infinite input is defined to keep the estimate (infinite, respectively zero).
float Rcp(float a)
{
    float x = 1.0f / a;
    if (a == 0.0f || std::isinf(a))
        return x;
    x = x * (2.0f - a * x);
    x = x * (2.0f - a * x);
    return x;
}

float Rsqrt(float a)
{
    float x = 1.0f / std::sqrt(a);
    if (a == 0.0f || std::isinf(a))
        return x;
    x = x * (3.0f - a * x * x) * 0.5f;
    x = x * (3.0f - a * x * x) * 0.5f;
    return x;
}

float PolyAtan2(float n, float d)
{
    float r;
    if (n == 0.0f)
        r = 0.0f;   // also for d == 0: a defined angle instead of NaN
    else
        r = std::fabs(n) * Rcp(std::fabs(d));
    float a = math_detail::PolyAtan(r);
    if (d < 0.0f)
        a = 3.1415927f - a;
    return std::copysign(a, n);
}

float PolyAsin(float s)
{
    const float a = math_detail::PolyAtan(std::fabs(s) * Rsqrt(1.0f - s * s));
    return std::copysign(a, s);
}
} // namespace

namespace math_detail
{
float PolyAtan(float rIn)
{
    const float r = std::fabs(rIn);
    const bool inverted = r > 1.0f;
    const float t = inverted ? Rcp(r) : r;
    const float t2 = t * t;
    float p = 0.007862508f;
    p = p * t2 - 0.037013143f;
    p = p * t2 + 0.08387136f;
    p = p * t2 - 0.13487266f;
    p = p * t2 + 0.19881524f;
    p = p * t2 - 0.3332646f;
    p = p * t2 + 0.99999946f;
    p = p * t;
    const float a = inverted ? 1.5707964f - p : p;
    return std::copysign(a, rIn);
}
} // namespace math_detail

Quaternionf EulerToQuaternion(const Vector3f& e, int order)
{
    float sx, cx, sy, cy, sz, cz;
    sincosf(e.x * 0.5f, &sx, &cx);
    sincosf(e.y * 0.5f, &sy, &cy);
    sincosf(e.z * 0.5f, &sz, &cz);
    const Quaternionf qx(sx, 0.0f, 0.0f, cx);
    const Quaternionf qy(0.0f, sy, 0.0f, cy);
    const Quaternionf qz(0.0f, 0.0f, sz, cz);
    Quaternionf out;
    switch (order)
    {
        case kOrderXYZ: ComposeQuaternions(qz, qy, qx, out); break;
        case kOrderXZY: ComposeQuaternions(qy, qz, qx, out); break;
        case kOrderYZX: ComposeQuaternions(qx, qz, qy, out); break;
        case kOrderYXZ: ComposeQuaternions(qz, qx, qy, out); break;
        case kOrderZXY: ComposeQuaternions(qy, qx, qz, out); break;
        case kOrderZYX: ComposeQuaternions(qx, qy, qz, out); break;
        default: out = Quaternionf(0.0f, 0.0f, 0.0f, 0.0f); break;
    }
    return out;
}

Vector3f QuaternionToEuler(const Quaternionf& q, int order)
{
    if (order < 0 || order >= kRotationOrderCount)
        return Vector3f::zero;
    const EulerTerms t = ComputeTerms(q.x, q.y, q.z, q.w, order);
    Vector3f out;
    const double s = std::clamp((double)t.s, -1.0, 1.0);
    out[t.middle] = t.middleSign * (float)std::asin(s);
    if (std::fabs(t.half) >= 0.499999f)
    {
        const int first = kFirstAxis[order];
        const int last = kLastAxis[order];
        const float l = q[last];
        float k = 0.0f;
        for (int i = 0; i < 3; ++i)
            if (i != last)
                k += q[i] * q[i];
        out[first] = 0.0f;
        out[last] = atan2f(2.0f * l * q.w * k, (q.w * q.w - l * l) * k);
    }
    else
    {
        for (int i = 0; i < 3; ++i)
            if (i != t.middle)
                out[i] = atan2f(t.num[i], t.den[i]);
    }
    return out;
}

Vector4f QuaternionToEulerVectorized(const Vector4f& q, int order)
{
    if (order < 0 || order >= kRotationOrderCount)
        return Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    const EulerTerms t = ComputeTerms(q.x, q.y, q.z, q.w, order);
    Vector4f out(0.0f, 0.0f, 0.0f, 0.0f);
    const float s = std::clamp(t.s, -1.0f, 1.0f);
    out[t.middle] = t.middleSign * PolyAsin(s);
    if (t.s * t.s >= 0.99999595f)
    {
        const int first = kFirstAxis[order];
        const int last = kLastAxis[order];
        const float f = q[first];
        float k = 0.0f;
        for (int i = 0; i < 3; ++i)
            if (i != first)
                k += q[i] * q[i];
        out[last] = 0.0f;
        out[first] = PolyAtan2(8.0f * f * q.w * k, 4.0f * (q.w * q.w - f * f) * k);
    }
    else
    {
        for (int i = 0; i < 3; ++i)
            if (i != t.middle)
                out[i] = PolyAtan2(t.num[i], t.den[i]);
    }
    return out;
}

float FastSin(float angle)
{
    float s, c;
    FastSinCos(angle, s, c);
    return s;
}

namespace
{
// sin(2π·x) for x in [-0.25, 0.25]: Taylor terms of degree 1..9 written in turns.
float SinTurnsQuarter(float x)
{
    const float c1 = 6.2831855f;
    const float c3 = -41.341702f;
    const float c5 = 81.605249f;
    const float c7 = -76.705860f;
    const float c9 = 42.058694f;
    const float x2 = x * x;
    return x * (c1 + x2 * (c3 + x2 * (c5 + x2 * (c7 + x2 * c9))));
}

float SinTurns(float x)
{
    // Fold half a turn onto a quarter turn: sin(π - a) = sin(a).
    if (x > 0.25f)
        x = 0.5f - x;
    else if (x < -0.25f)
        x = -0.5f - x;
    return SinTurnsQuarter(x);
}
} // namespace

void FastSinCos(float angle, float& s, float& c)
{
    float turns = angle * (1.0f / kTwoPi);
    turns -= std::nearbyint(turns);
    s = SinTurns(turns);
    float ct = turns + 0.25f;
    if (ct > 0.5f)
        ct -= 1.0f;
    c = SinTurns(ct);
}
