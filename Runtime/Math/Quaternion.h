#pragma once
// Rotation quaternion (x, y, z, w) with w the scalar part; products are Hamilton products.

#include "Runtime/Math/Vector3.h"

struct Quaternionf
{
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;

    constexpr Quaternionf() = default;
    constexpr Quaternionf(float ix, float iy, float iz, float iw) : x(ix), y(iy), z(iz), w(iw) {}

    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }
    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }
    bool operator==(const Quaternionf& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
    bool operator!=(const Quaternionf& q) const { return !(*this == q); }
    Quaternionf operator-() const { return Quaternionf(-x, -y, -z, -w); }

    static constexpr Quaternionf identity() { return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f); }
};

inline Quaternionf operator+(const Quaternionf& a, const Quaternionf& b) { return Quaternionf(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w); }
inline Quaternionf operator-(const Quaternionf& a, const Quaternionf& b) { return Quaternionf(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w); }
inline Quaternionf operator*(const Quaternionf& a, float s) { return Quaternionf(a.x * s, a.y * s, a.z * s, a.w * s); }
inline Quaternionf operator*(float s, const Quaternionf& a) { return a * s; }

// Hamilton product: the rotation b followed by the rotation a.
inline Quaternionf operator*(const Quaternionf& a, const Quaternionf& b)
{
    return Quaternionf(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                       a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
                       a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x,
                       a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

inline float Dot(const Quaternionf& a, const Quaternionf& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
inline Quaternionf Conjugate(const Quaternionf& q) { return Quaternionf(-q.x, -q.y, -q.z, q.w); }
float Magnitude(const Quaternionf& q);
// q / |q|; a zero quaternion gives the identity instead of NaNs.
Quaternionf NormalizeSafe(const Quaternionf& q);
// Inverse rotation of a unit quaternion is its conjugate; this divides by |q|² for any non-zero q.
Quaternionf Inverse(const Quaternionf& q);

// Rotates v by q (q·v·q⁻¹ for a unit q).
inline Vector3f RotateVectorByQuat(const Quaternionf& q, const Vector3f& v)
{
    const Vector3f u(q.x, q.y, q.z);
    const Vector3f t = Cross(u, v) * 2.0f;
    return v + t * q.w + Cross(u, t);
}

// out = (a·b)·c.
void ComposeQuaternions(const Quaternionf& a, const Quaternionf& b, const Quaternionf& c, Quaternionf& out);
// Spherical interpolation; t is not clamped.
Quaternionf Slerp(const Quaternionf& q1, const Quaternionf& q2, float t);
// Angle in radians between two rotations.
float AngularDistance(const Quaternionf& q1, const Quaternionf& q2);
// Rotation by `angle` radians about a unit `axis`.
Quaternionf AxisAngleToQuaternion(const Vector3f& axis, float angle);
bool CompareApproximately(const Quaternionf& a, const Quaternionf& b, float dist = 1e-5f);
