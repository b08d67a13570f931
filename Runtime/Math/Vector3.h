#pragma once
// Three-component float vector: points, directions, scales and Euler angles.

struct Vector3f
{
    float x = 0.0f, y = 0.0f, z = 0.0f;

    constexpr Vector3f() = default;
    constexpr Vector3f(float ix, float iy, float iz) : x(ix), y(iy), z(iz) {}
    explicit Vector3f(const float* v) : x(v[0]), y(v[1]), z(v[2]) {}

    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }
    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }

    Vector3f& operator+=(const Vector3f& v) { x += v.x; y += v.y; z += v.z; return *this; }
    Vector3f& operator-=(const Vector3f& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
    Vector3f& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    Vector3f& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }
    bool operator==(const Vector3f& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const Vector3f& v) const { return !(*this == v); }
    Vector3f operator-() const { return Vector3f(-x, -y, -z); }

    static const Vector3f zero;
    static const Vector3f one;
    static const Vector3f xAxis;
    static const Vector3f yAxis;
    static const Vector3f zAxis;
    static const Vector3f forward;      // (0, 0, 1), the transform code's forward axis
    static const Vector3f infinityVec;
};

inline Vector3f operator+(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x + b.x, a.y + b.y, a.z + b.z); }
inline Vector3f operator-(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x - b.x, a.y - b.y, a.z - b.z); }
inline Vector3f operator*(const Vector3f& a, float s) { return Vector3f(a.x * s, a.y * s, a.z * s); }
inline Vector3f operator*(float s, const Vector3f& a) { return Vector3f(a.x * s, a.y * s, a.z * s); }
inline Vector3f operator/(const Vector3f& a, float s) { return Vector3f(a.x / s, a.y / s, a.z / s); }

inline float Dot(const Vector3f& a, const Vector3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vector3f Cross(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline Vector3f Scale(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x * b.x, a.y * b.y, a.z * b.z); }
inline float SqrMagnitude(const Vector3f& v) { return Dot(v, v); }
float Magnitude(const Vector3f& v);
// v / |v|; a zero vector gives NaNs, so callers test the length first or use NormalizeSafe.
Vector3f Normalize(const Vector3f& v);
// v / |v|, or `fallback` when |v| is not above 1e-5 (never NaN for a zero vector).
Vector3f NormalizeSafe(const Vector3f& v, const Vector3f& fallback = Vector3f(0, 0, 0));
Vector3f Abs(const Vector3f& v);
Vector3f Min(const Vector3f& a, const Vector3f& b);
Vector3f Max(const Vector3f& a, const Vector3f& b);
Vector3f Lerp(const Vector3f& a, const Vector3f& b, float t);
bool CompareApproximately(const Vector3f& a, const Vector3f& b, float dist = 1e-5f);
bool IsFinite(const Vector3f& v);
