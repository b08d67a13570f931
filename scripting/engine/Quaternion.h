#pragma once
// Rotation and 4x4 matrix value types of the script API. Products, dot products, equality, angle,
// Euler wrapping and degree conversion are computed here; Euler conversion, interpolation,
// axis-angle, look and from-to rotations, inversion and the matrix builders are engine calls.

#include <cstdint>
#include <cstring>

#include "scripting/engine/Vector.h"

namespace VivovEngine
{
struct Quaternion
{
    float x, y, z, w;

    static constexpr float kEpsilon = 0.000001f;

    Quaternion() = default;
    constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    static constexpr Quaternion identity() { return {0.0f, 0.0f, 0.0f, 1.0f}; }

    static float Dot(Quaternion a, Quaternion b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
    // dot > 0.999999: q and -q are therefore not equal.
    static bool IsEqualUsingDot(float dot) { return dot > 0.999999f; }
    // Degrees; q and -q give 0.
    static float Angle(Quaternion a, Quaternion b);
    static Quaternion RotateTowards(Quaternion from, Quaternion to, float maxDegreesDelta);
    // Identity below the Mathf epsilon.
    static Quaternion Normalize(Quaternion q);
    void Normalize() { *this = Normalize(*this); }
    Quaternion normalized() const { return Normalize(*this); }

    // Degrees, each component wrapped into [0, 360) with a small tolerance below 0 and 360.
    Vector3 eulerAngles() const;
    void set_eulerAngles(Vector3 value);
    // Degrees in; rotates about z first, then x, then y.
    static Quaternion Euler(float x, float y, float z);
    static Quaternion Euler(Vector3 euler);
    // Radians, not wrapped.
    Vector3 ToEuler() const;
    Vector3 ToEulerAngles() const { return ToEuler(); }
    static Vector3 Internal_MakePositive(Vector3 euler);
    static Quaternion LookRotation(Vector3 forward);

    // Engine calls.
    static Quaternion FromToRotation(Vector3 fromDirection, Vector3 toDirection);
    static Quaternion Inverse(Quaternion rotation);
    static Quaternion Slerp(Quaternion a, Quaternion b, float t);
    static Quaternion SlerpUnclamped(Quaternion a, Quaternion b, float t);
    static Quaternion Lerp(Quaternion a, Quaternion b, float t);
    static Quaternion Internal_FromEulerRad(Vector3 euler);
    static Vector3 Internal_ToEulerRad(Quaternion rotation);
    static Quaternion AngleAxis(float angle, Vector3 axis);
    static Quaternion LookRotation(Vector3 forward, Vector3 upwards);

    bool Equals(const Quaternion& o) const
    {
        return FloatEquals(x, o.x) && FloatEquals(y, o.y) && FloatEquals(z, o.z) && FloatEquals(w, o.w);
    }
    bool Equals(Managed::ManagedObject* other) const;
    int32_t GetHashCode() const
    {
        return FloatHash(x) ^ (FloatHash(y) << 2) ^ (FloatHash(z) >> 2) ^ (FloatHash(w) >> 1);
    }
    Managed::String* ToString() const;
};

// Hamilton product, evaluated left to right as written.
Quaternion operator*(Quaternion lhs, Quaternion rhs);
// The point rotated by the rotation (no normalization of the rotation).
Vector3 operator*(Quaternion rotation, Vector3 point);
inline bool operator==(Quaternion a, Quaternion b) { return Quaternion::IsEqualUsingDot(Quaternion::Dot(a, b)); }
inline bool operator!=(Quaternion a, Quaternion b) { return !(a == b); }

// Sixteen floats in column-major order; mRC is row R, column C.
struct Matrix4x4
{
    float m00, m10, m20, m30;
    float m01, m11, m21, m31;
    float m02, m12, m22, m32;
    float m03, m13, m23, m33;

    Matrix4x4() = default;
    // The four arguments become columns 0..3.
    constexpr Matrix4x4(Vector4 c0, Vector4 c1, Vector4 c2, Vector4 c3)
        : m00(c0.x), m10(c0.y), m20(c0.z), m30(c0.w), m01(c1.x), m11(c1.y), m21(c1.z), m31(c1.w), m02(c2.x),
          m12(c2.y), m22(c2.z), m32(c2.w), m03(c3.x), m13(c3.y), m23(c3.z), m33(c3.w)
    {
    }

    static constexpr Matrix4x4 zero() { return {Vector4::zero(), Vector4::zero(), Vector4::zero(), Vector4::zero()}; }
    static constexpr Matrix4x4 identity()
    {
        return {Vector4(1, 0, 0, 0), Vector4(0, 1, 0, 0), Vector4(0, 0, 1, 0), Vector4(0, 0, 0, 1)};
    }

    // Element at (row, column) for 0..3 each; no range check.
    float Get(int32_t row, int32_t column) const
    {
        float f;
        std::memcpy(&f, reinterpret_cast<const char*>(this) + sizeof(float) * static_cast<size_t>(row + column * 4),
                    sizeof f);
        return f;
    }
    // Column 0..3; any other index raises IndexOutOfRangeException.
    Vector4 GetColumn(int32_t index) const;

    Vector3 MultiplyPoint(Vector3 point) const;
    Vector3 MultiplyPoint3x4(Vector3 point) const;
    Vector3 MultiplyVector(Vector3 vector) const;

    // Engine calls.
    Vector3 lossyScale() const;
    static Matrix4x4 TRS(Vector3 position, Quaternion rotation, Vector3 scale);
    static Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar);

    bool Equals(const Matrix4x4& other) const;
    bool Equals(Managed::ManagedObject* other) const;
    int32_t GetHashCode() const;
    Managed::String* ToString() const;
};

Matrix4x4 operator*(const Matrix4x4& lhs, const Matrix4x4& rhs);

static_assert(sizeof(Quaternion) == 16 && sizeof(Matrix4x4) == 64, "engine rotation and matrix layouts");

} // namespace VivovEngine
