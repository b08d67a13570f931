#pragma once
// Two-component float vector used by 2D geometry, sprites and UI code.

struct Vector2f
{
    float x = 0.0f, y = 0.0f;

    constexpr Vector2f() = default;
    constexpr Vector2f(float ix, float iy) : x(ix), y(iy) {}

    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    Vector2f& operator+=(const Vector2f& v) { x += v.x; y += v.y; return *this; }
    Vector2f& operator-=(const Vector2f& v) { x -= v.x; y -= v.y; return *this; }
    Vector2f& operator*=(float s) { x *= s; y *= s; return *this; }
    Vector2f& operator/=(float s) { x /= s; y /= s; return *this; }
    bool operator==(const Vector2f& v) const { return x == v.x && y == v.y; }
    bool operator!=(const Vector2f& v) const { return !(*this == v); }
    Vector2f operator-() const { return Vector2f(-x, -y); }
};

inline Vector2f operator+(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x + b.x, a.y + b.y); }
inline Vector2f operator-(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x - b.x, a.y - b.y); }
inline Vector2f operator*(const Vector2f& a, float s) { return Vector2f(a.x * s, a.y * s); }
inline Vector2f operator*(float s, const Vector2f& a) { return Vector2f(a.x * s, a.y * s); }
inline Vector2f operator/(const Vector2f& a, float s) { return Vector2f(a.x / s, a.y / s); }

inline float Dot(const Vector2f& a, const Vector2f& b) { return a.x * b.x + a.y * b.y; }
// z of the 3D cross product of (a, 0) and (b, 0).
inline float Cross(const Vector2f& a, const Vector2f& b) { return a.x * b.y - a.y * b.x; }
inline float SqrMagnitude(const Vector2f& v) { return Dot(v, v); }
float Magnitude(const Vector2f& v);
