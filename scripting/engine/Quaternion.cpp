// Quaternion and Matrix4x4: script-side formulas and the engine calls behind the rest.

#include "scripting/engine/Quaternion.h"

#include <cmath>

#include "platform/managed/Exceptions.h"
#include "platform/managed/TypeTraits.h"
#include "scripting/engine/Bindings.h"
#include "scripting/engine/Mathf.h"

namespace VivovEngine
{
namespace
{
constexpr float kDeg2Rad = 0.017453292f;         // bits 0x3C8EFA35
constexpr float kRad2Deg = 57.29578f;            // bits 0x42652EE1
constexpr float kLowerEulerWrap = -0.005729578f; // bits 0xBBBBBF2F
constexpr float kUpperEulerWrap = 359.99426f;    // bits 0x43B3FF44

template<class T>
const T* UnboxIf(Managed::ManagedObject* o)
{
    if (o == nullptr || o->GetClass() == nullptr || o->GetClass() != Managed::ClassOf<T>())
        return nullptr;
    return static_cast<const T*>(Managed::Unbox(o));
}
} // namespace

Quaternion operator*(Quaternion lhs, Quaternion rhs)
{
    return {lhs.w * rhs.x + lhs.x * rhs.w + lhs.y * rhs.z - lhs.z * rhs.y,
            lhs.w * rhs.y + lhs.y * rhs.w + lhs.z * rhs.x - lhs.x * rhs.z,
            lhs.w * rhs.z + lhs.z * rhs.w + lhs.x * rhs.y - lhs.y * rhs.x,
            lhs.w * rhs.w - lhs.x * rhs.x - lhs.y * rhs.y - lhs.z * rhs.z};
}

Vector3 operator*(Quaternion q, Vector3 p)
{
    float x2 = q.x * 2.0f;
    float y2 = q.y * 2.0f;
    float z2 = q.z * 2.0f;
    float xx = q.x * x2;
    float yy = q.y * y2;
    float zz = q.z * z2;
    float xy = q.x * y2;
    float xz = q.x * z2;
    float yz = q.y * z2;
    float wx = q.w * x2;
    float wy = q.w * y2;
    float wz = q.w * z2;
    Vector3 r;
    r.x = (1.0f - (yy + zz)) * p.x + (xy - wz) * p.y + (xz + wy) * p.z;
    r.y = (xy + wz) * p.x + (1.0f - (xx + zz)) * p.y + (yz - wx) * p.z;
    r.z = (xz - wy) * p.x + (yz + wx) * p.y + (1.0f - (xx + yy)) * p.z;
    return r;
}

float Quaternion::Angle(Quaternion a, Quaternion b)
{
    float dot = Dot(a, b);
    if (IsEqualUsingDot(dot))
        return 0.0f;
    return std::acos(Mathf::Min(std::fabs(dot), 1.0f)) * 2.0f * kRad2Deg;
}

Quaternion Quaternion::RotateTowards(Quaternion from, Quaternion to, float maxDegreesDelta)
{
    float angle = Angle(from, to);
    if (angle == 0.0f)
        return to;
    return SlerpUnclamped(from, to, Mathf::Min(1.0f, maxDegreesDelta / angle));
}

Quaternion Quaternion::Normalize(Quaternion q)
{
    float mag = std::sqrt(Dot(q, q));
    if (mag < Mathf::Epsilon)
        return identity();
    return {q.x / mag, q.y / mag, q.z / mag, q.w / mag};
}

Vector3 Quaternion::Internal_MakePositive(Vector3 euler)
{
    auto wrap = [](float c) {
        if (c < kLowerEulerWrap)
            return c + 360.0f;
        if (c > kUpperEulerWrap)
            return c - 360.0f;
        return c;
    };
    return {wrap(euler.x), wrap(euler.y), wrap(euler.z)};
}

Vector3 Quaternion::eulerAngles() const
{
    return Internal_MakePositive(Internal_ToEulerRad(*this) * kRad2Deg);
}

void Quaternion::set_eulerAngles(Vector3 value)
{
    *this = Internal_FromEulerRad(value * kDeg2Rad);
}

Quaternion Quaternion::Euler(float x, float y, float z)
{
    return Internal_FromEulerRad(Vector3(x, y, z) * kDeg2Rad);
}

Quaternion Quaternion::Euler(Vector3 euler)
{
    return Internal_FromEulerRad(euler * kDeg2Rad);
}

Vector3 Quaternion::ToEuler() const
{
    return Internal_ToEulerRad(*this);
}

Quaternion Quaternion::LookRotation(Vector3 forward)
{
    return LookRotation(forward, Vector3::up());
}

Quaternion Quaternion::FromToRotation(Vector3 fromDirection, Vector3 toDirection)
{
    Quaternion r{};
    Bound<"VivovEngine.Quaternion::FromToRotation_Injected(VivovEngine.Vector3&,VivovEngine.Vector3&,VivovEngine.Quaternion&)",
          void (*)(Vector3*, Vector3*, Quaternion*)>()(&fromDirection, &toDirection, &r);
    return r;
}

Quaternion Quaternion::Inverse(Quaternion rotation)
{
    Quaternion r{};
    Bound<"VivovEngine.Quaternion::Inverse_Injected(VivovEngine.Quaternion&,VivovEngine.Quaternion&)",
          void (*)(Quaternion*, Quaternion*)>()(&rotation, &r);
    return r;
}

Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t)
{
    Quaternion r{};
    Bound<"VivovEngine.Quaternion::Slerp_Injected(VivovEngine.Quaternion&,VivovEngine.Quaternion&,System.Single,VivovEngine.Quaternion&)",
          void (*)(Quaternion*, Quaternion*, float, Quaternion*)>()(&a, &b, t, &r);
    return r;
}

Quaternion Quaternion::SlerpUnclamped(Quaternion a, Quaternion b, float t)
{
    Quaternion r{};
    Bound<"VivovEngine.Quaternion::SlerpUnclamped_Injected(VivovEngine.Quaternion&,VivovEngine.Quaternion&,System.Single,VivovEngine.Quaternion&)",
          void (*)(Quaternion*, Quaternion*, float, Quaternion*)>()(&a, &b, t, &r);
    return r;
}

Quaternion Quaternion::Lerp(Quaternion a, Quaternion b, float t)
{
    Quaternion r{};
    Bound<"VivovEngine.Quaternion::Lerp_Injected(VivovEngine.Quaternion&,VivovEngine.Quaternion&,System.Single,VivovEngine.Quaternion&)",
          void (*)(Quaternion*, Quaternion*, float, Quaternion*)>()(&a, &b, t, &r);
    return r;
}

Quaternion Quaternion::Internal_FromEulerRad(Vector3 euler)
{
    Quaternion r{};
    Bound<"VivovEngine.Quaternion::Internal_FromEulerRad_Injected(VivovEngine.Vector3&,VivovEngine.Quaternion&)",
          void (*)(Vector3*, Quaternion*)>()(&euler, &r);
    return r;
}

Vector3 Quaternion::Internal_ToEulerRad(Quaternion rotation)
{
    Vector3 r{};
    Bound<"VivovEngine.Quaternion::Internal_ToEulerRad_Injected(VivovEngine.Quaternion&,VivovEngine.Vector3&)",
          void (*)(Quaternion*, Vector3*)>()(&rotation, &r);
    return r;
}

Quaternion Quaternion::AngleAxis(float angle, Vector3 axis)
{
    Quaternion r{};
    Bound<"VivovEngine.Quaternion::AngleAxis_Injected(System.Single,VivovEngine.Vector3&,VivovEngine.Quaternion&)",
          void (*)(float, Vector3*, Quaternion*)>()(angle, &axis, &r);
    return r;
}

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 upwards)
{
    Quaternion r{};
    Bound<"VivovEngine.Quaternion::LookRotation_Injected(VivovEngine.Vector3&,VivovEngine.Vector3&,VivovEngine.Quaternion&)",
          void (*)(Vector3*, Vector3*, Quaternion*)>()(&forward, &upwards, &r);
    return r;
}

bool Quaternion::Equals(Managed::ManagedObject* other) const
{
    const Quaternion* q = UnboxIf<Quaternion>(other);
    return q != nullptr && Equals(*q);
}

Managed::String* Quaternion::ToString() const
{
    return FormatHelper::Format("({0:F5}, {1:F5}, {2:F5}, {3:F5})",
                                {Managed::Box(x), Managed::Box(y), Managed::Box(z), Managed::Box(w)});
}

// ---- Matrix4x4 ----------------------------------------------------------------------------------

Vector4 Matrix4x4::GetColumn(int32_t index) const
{
    switch (index)
    {
    case 0: return {m00, m10, m20, m30};
    case 1: return {m01, m11, m21, m31};
    case 2: return {m02, m12, m22, m32};
    case 3: return {m03, m13, m23, m33};
    default: Managed::RaiseCorlib("System", "IndexOutOfRangeException", "%s", "Matrix4x4 column index must be 0 to 3.");
    }
}

Matrix4x4 operator*(const Matrix4x4& lhs, const Matrix4x4& rhs)
{
    float r[16];
    for (int32_t row = 0; row < 4; ++row)
        for (int32_t column = 0; column < 4; ++column)
            r[row + column * 4] = lhs.Get(row, 0) * rhs.Get(0, column) + lhs.Get(row, 1) * rhs.Get(1, column) +
                                  lhs.Get(row, 2) * rhs.Get(2, column) + lhs.Get(row, 3) * rhs.Get(3, column);
    Matrix4x4 m;
    std::memcpy(&m, r, sizeof m);
    return m;
}

Vector3 Matrix4x4::MultiplyVector(Vector3 v) const
{
    return {m00 * v.x + m01 * v.y + m02 * v.z, m10 * v.x + m11 * v.y + m12 * v.z, m20 * v.x + m21 * v.y + m22 * v.z};
}

Vector3 Matrix4x4::MultiplyPoint3x4(Vector3 v) const
{
    return {m00 * v.x + m01 * v.y + m02 * v.z + m03, m10 * v.x + m11 * v.y + m12 * v.z + m13,
            m20 * v.x + m21 * v.y + m22 * v.z + m23};
}

Vector3 Matrix4x4::MultiplyPoint(Vector3 v) const
{
    Vector3 r = MultiplyPoint3x4(v);
    float w = m30 * v.x + m31 * v.y + m32 * v.z + m33;
    // No guard for w == 0: IEEE infinities or NaN come out, as callers expect.
    float s = 1.0f / w;
    return {r.x * s, r.y * s, r.z * s};
}

Vector3 Matrix4x4::lossyScale() const
{
    Matrix4x4 self = *this;
    Vector3 r{};
    Bound<"VivovEngine.Matrix4x4::GetLossyScale_Injected(VivovEngine.Matrix4x4&,VivovEngine.Vector3&)",
          void (*)(Matrix4x4*, Vector3*)>()(&self, &r);
    return r;
}

Matrix4x4 Matrix4x4::TRS(Vector3 position, Quaternion rotation, Vector3 scale)
{
    Matrix4x4 r{};
    Bound<"VivovEngine.Matrix4x4::TRS_Injected(VivovEngine.Vector3&,VivovEngine.Quaternion&,VivovEngine.Vector3&,VivovEngine.Matrix4x4&)",
          void (*)(Vector3*, Quaternion*, Vector3*, Matrix4x4*)>()(&position, &rotation, &scale, &r);
    return r;
}

Matrix4x4 Matrix4x4::Ortho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    Matrix4x4 r{};
    Bound<"VivovEngine.Matrix4x4::Ortho_Injected(System.Single,System.Single,System.Single,System.Single,System.Single,System.Single,VivovEngine.Matrix4x4&)",
          void (*)(float, float, float, float, float, float, Matrix4x4*)>()(left, right, bottom, top, zNear, zFar, &r);
    return r;
}

bool Matrix4x4::Equals(const Matrix4x4& other) const
{
    for (int32_t i = 0; i < 4; ++i)
        if (!GetColumn(i).Equals(other.GetColumn(i)))
            return false;
    return true;
}

bool Matrix4x4::Equals(Managed::ManagedObject* other) const
{
    const Matrix4x4* m = UnboxIf<Matrix4x4>(other);
    return m != nullptr && Equals(*m);
}

int32_t Matrix4x4::GetHashCode() const
{
    return GetColumn(0).GetHashCode() ^ (GetColumn(1).GetHashCode() << 2) ^ (GetColumn(2).GetHashCode() >> 2) ^
           (GetColumn(3).GetHashCode() >> 1);
}

Managed::String* Matrix4x4::ToString() const
{
    auto args = Managed::ArrayOf<Managed::ManagedObject*>::New(16);
    for (int32_t row = 0; row < 4; ++row)
        for (int32_t column = 0; column < 4; ++column)
            args->GetUnchecked(row * 4 + column) = Managed::Box(Get(row, column));
    return FormatHelper::Format(
        Managed::String::New("{0:F5}\t{1:F5}\t{2:F5}\t{3:F5}\n{4:F5}\t{5:F5}\t{6:F5}\t{7:F5}\n"
                             "{8:F5}\t{9:F5}\t{10:F5}\t{11:F5}\n{12:F5}\t{13:F5}\t{14:F5}\t{15:F5}\n"),
        args);
}

} // namespace VivovEngine
