#pragma once
// The four-float value of the animation runtime (positions and scales with an unused fourth
// component, rotations as x, y, z, w) and the rotation arithmetic the value blending uses.

#include <cmath>

namespace math
{
struct alignas(16) float4
{
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;

    constexpr float4() = default;
    constexpr float4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    float& operator[](int i) { return (&x)[i]; }
    float operator[](int i) const { return (&x)[i]; }
};

inline float4 operator+(const float4& a, const float4& b) { return float4(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w); }
inline float4 operator-(const float4& a, const float4& b) { return float4(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w); }
inline float4 operator*(const float4& a, const float4& b) { return float4(a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w); }
inline float4 operator*(const float4& a, float s) { return float4(a.x * s, a.y * s, a.z * s, a.w * s); }
inline float4 operator*(float s, const float4& a) { return a * s; }
inline float4 operator-(const float4& a) { return float4(-a.x, -a.y, -a.z, -a.w); }
inline float dot(const float4& a, const float4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

inline constexpr float4 quatIdentity() { return float4(0.0f, 0.0f, 0.0f, 1.0f); }

// Hamilton product a ⊗ b.
inline float4 quatMul(const float4& a, const float4& b)
{
    return float4(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                  a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
                  a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x,
                  a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}
inline float4 quatConj(const float4& q) { return float4(-q.x, -q.y, -q.z, q.w); }

// Normalised by the reciprocal square root of the four-component dot product. A (near) zero
// quaternion has no direction; it becomes the identity rather than NaN.
inline float4 quatNormalize(const float4& q)
{
    float d = dot(q, q);
    if (!(d > 1e-30f))
        return quatIdentity();
    return q * (1.0f / std::sqrt(d));
}

// q weighted by w: the vector part scaled, the scalar part kept, then normalised (w 0 gives the
// identity, w 1 gives q).
inline float4 quatWeight(const float4& q, float w) { return quatNormalize(float4(q.x * w, q.y * w, q.z * w, q.w)); }

// s negated when it points away from r, so adding it to r follows the shorter arc.
inline float4 quatAlign(const float4& r, const float4& s) { return dot(r, s) < 0.0f ? -s : s; }

// A transform: position, rotation and scale, each four floats.
struct xform
{
    float4 t = float4(0.0f, 0.0f, 0.0f, 0.0f);
    float4 q = quatIdentity();
    float4 s = float4(1.0f, 1.0f, 1.0f, 1.0f);
};
} // namespace math
