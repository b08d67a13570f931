// Bodies of the math and value-type internal calls: quaternions, vectors, matrices, bounds and the
// Mathf helpers. Value types arrive and leave by address, in the order the script side passes them:
// operands and scalars first, the out value last. These are the only bodies of these calls; the
// script API reaches them through the bridge's table.

#include <cmath>
#include <cstring>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/EulerAngles.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Noise.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/RotationHelpers.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scripting/InternalCallBodies.h"

namespace
{
float Clamp01(float t)
{
    return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
}

float Length(const Quaternionf& q)
{
    return std::sqrt(Dot(q, q));
}

// Component-wise division by the length (not a multiplication by its reciprocal, which can round
// differently in the last bit).
Quaternionf DivideBy(const Quaternionf& q, float length)
{
    return Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
}
} // namespace

namespace QuaternionScripting
{
void AngleAxis(float angle, const Vector3f* axis, Quaternionf* out)
{
    float n = Magnitude(*axis);
    if (n > 0.000001f)
    {
        float half = angle / 360.0f * 2.0f * 3.1415927f * 0.5f;
        float s = std::sin(half);
        *out = Quaternionf(axis->x * s / n, axis->y * s / n, axis->z * s / n, std::cos(half));
    }
    else
        *out = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}

void FromToRotation(const Vector3f* from, const Vector3f* to, Quaternionf* out)
{
    *out = FromToQuaternionSafe(*from, *to);
}

void Inverse(const Quaternionf* rotation, Quaternionf* out)
{
    *out = Quaternionf(-rotation->x, -rotation->y, -rotation->z, rotation->w);
}

void Lerp(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* out)
{
    t = Clamp01(t);
    Quaternionf to = Dot(*a, *b) < 0.0f ? -*b : *b;
    Quaternionf r = *a + (to - *a) * t;
    *out = DivideBy(r, Length(r));
}

void Slerp(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* out)
{
    *out = ::Slerp(*a, *b, Clamp01(t));
}

void SlerpUnclamped(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* out)
{
    *out = ::Slerp(*a, *b, t);
}

void FromEulerRad(const Vector3f* euler, Quaternionf* out)
{
    *out = EulerToQuaternion(*euler, kOrderZXY);
}

void ToEulerRad(const Quaternionf* rotation, Vector3f* out)
{
    Quaternionf q = *rotation;
    float len = Length(q);
    q = len < 0.00001f ? Quaternionf(0.0f, 0.0f, 0.0f, 1.0f) : DivideBy(q, len);
    *out = QuaternionToEuler(q, kOrderZXY);
}

void LookRotation(const Vector3f* forward, const Vector3f* upwards, Quaternionf* out)
{
    Quaternionf q(0.0f, 0.0f, 0.0f, 1.0f);
    if (!LookRotationToQuaternion(*forward, *upwards, q))
    {
        float n = Magnitude(*forward);
        if (n > 0.00001f)
        {
            Matrix3x3f m;
            ::FromToRotation(Vector3f(0.0f, 0.0f, 1.0f), *forward / n, m);
            MatrixToQuaternion(m, q);
        }
        else
            DebugStringToFile("Look rotation viewing vector is zero", "", 0, kLog);
    }
    *out = q;
}
} // namespace QuaternionScripting

namespace VectorScripting
{
void Slerp(const Vector3f* a, const Vector3f* b, float t, Vector3f* out)
{
    *out = ::Slerp(*a, *b, Clamp01(t));
}

void RotateTowards(const Vector3f* current, const Vector3f* target, float maxRadiansDelta, float maxMagnitudeDelta,
                   Vector3f* out)
{
    *out = ::RotateTowards(*current, *target, maxRadiansDelta, maxMagnitudeDelta);
}
} // namespace VectorScripting

namespace MatrixScripting
{
void GetLossyScale(const Matrix4x4f* matrix, Vector3f* out)
{
    *out = ::GetLossyScale(*matrix);
}

void TRS(const Vector3f* position, const Quaternionf* rotation, const Vector3f* scale, Matrix4x4f* out)
{
    Matrix4x4f m;
    m.SetTRS(*position, *rotation, *scale);
    std::memcpy(out, &m, sizeof(float) * 16);
}

void Ortho(float left, float right, float bottom, float top, float zNear, float zFar, Matrix4x4f* out)
{
    Matrix4x4f m;
    m.SetOrtho(left, right, bottom, top, zNear, zFar);
    std::memcpy(out, &m, sizeof(float) * 16);
}
} // namespace MatrixScripting

namespace BoundsScripting
{
bool Contains(const float* bounds, const Vector3f* point)
{
    // center (3 floats), then extents (3 floats). Written as "inside on every axis" so that a NaN
    // anywhere fails the test instead of slipping past an "outside" check.
    const float* p = &point->x;
    for (int i = 0; i < 3; ++i)
    {
        if (!(bounds[i] - bounds[3 + i] <= p[i] && p[i] <= bounds[i] + bounds[3 + i]))
            return false;
    }
    return true;
}
} // namespace BoundsScripting

namespace MathfScripting
{
int32_t NextPowerOfTwo(int32_t value)
{
    uint32_t v = static_cast<uint32_t>(value) - 1u;
    v |= v >> 16;
    v |= v >> 8;
    v |= v >> 4;
    v |= v >> 2;
    v |= v >> 1;
    return static_cast<int32_t>(v + 1u);
}

float GammaToLinearSpace(float value)
{
    if (value <= 0.04045f)
        return value / 12.92f;
    if (value < 1.0f)
        return std::pow((value + 0.055f) / 1.055f, 2.4f);
    if (value == 1.0f)
        return 1.0f;
    return std::pow(value, 2.2f);
}

float LinearToGammaSpace(float value)
{
    if (value <= 0.0f)
        return 0.0f;
    if (value <= 0.0031308f)
        return value * 12.92f;
    if (value < 1.0f)
        return 1.055f * std::pow(value, 0.41666667f) - 0.055f;
    if (value == 1.0f)
        return 1.0f;
    return std::pow(value, 0.45454547f);
}

float PerlinNoise(float x, float y)
{
    return (PerlinNoise2D(x, y) + 0.69f) / 1.483f;
}
} // namespace MathfScripting
