#pragma once
// Four-component float vector: homogeneous points and shader vectors.

#include "Runtime/Math/Vector3.h"

struct Vector4f
{
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;

    constexpr Vector4f() = default;
    constexpr Vector4f(float ix, float iy, float iz, float iw) : x(ix), y(iy), z(iz), w(iw) {}
    constexpr Vector4f(const Vector3f& v, float iw) : x(v.x), y(v.y), z(v.z), w(iw) {}

    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }
    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }
    bool operator==(const Vector4f& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
    bool operator!=(const Vector4f& v) const { return !(*this == v); }
};

inline Vector4f operator+(const Vector4f& a, const Vector4f& b) { return Vector4f(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w); }
inline Vector4f operator-(const Vector4f& a, const Vector4f& b) { return Vector4f(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w); }
inline Vector4f operator*(const Vector4f& a, float s) { return Vector4f(a.x * s, a.y * s, a.z * s, a.w * s); }
inline float Dot(const Vector4f& a, const Vector4f& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

// The twelve four-float sign vectors used by the vectorised matrix and quaternion code.
extern const Vector4f kSignVectors[12];
