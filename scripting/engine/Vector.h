#pragma once
// The vector value types of the script API: Vector2, Vector3, Vector4 (floats) and Vector2Int,
// Vector3Int (32-bit ints). Their layouts are exactly their fields: engine calls receive the same
// bytes by reference. == on the float vectors is tolerant (squared distance below 9.9999994E-11)
// while Equals and GetHashCode are exact, so hashed containers must use Equals.

#include <cstdint>
#include <cstring>

#include "platform/managed/ManagedObject.h"

namespace VivovEngine
{
// Hash of one float: its bit pattern, with +0 and -0 both 0.
inline int32_t FloatHash(float f)
{
    if (f == 0.0f)
        return 0;
    int32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}
// The class library's float equality: exact, NaN equals NaN, +0 equals -0.
inline bool FloatEquals(float a, float b)
{
    return a == b || (a != a && b != b);
}

struct Vector3;
struct Vector4;

struct Vector2
{
    float x, y;

    static constexpr float kEpsilonNormalSqrt = 1E-15f;
    static constexpr float kEpsilon = 1E-05f;

    Vector2() = default;
    constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}
    // Drops z.
    Vector2(const Vector3& v);

    void Set(float nx, float ny)
    {
        x = nx;
        y = ny;
    }
    // 0 is x, 1 is y; any other index raises IndexOutOfRangeException.
    float operator[](int32_t index) const;
    void SetItem(int32_t index, float value);

    static constexpr Vector2 zero() { return {0.0f, 0.0f}; }
    static constexpr Vector2 one() { return {1.0f, 1.0f}; }
    static constexpr Vector2 up() { return {0.0f, 1.0f}; }
    static constexpr Vector2 down() { return {0.0f, -1.0f}; }
    static constexpr Vector2 left() { return {-1.0f, 0.0f}; }
    static constexpr Vector2 right() { return {1.0f, 0.0f}; }
    static constexpr Vector2 positiveInfinity() { return {__builtin_huge_valf(), __builtin_huge_valf()}; }
    static constexpr Vector2 negativeInfinity() { return {-__builtin_huge_valf(), -__builtin_huge_valf()}; }

    float magnitude() const;
    float sqrMagnitude() const { return x * x + y * y; }
    float SqrMagnitude() const { return sqrMagnitude(); }
    static float SqrMagnitude(Vector2 v) { return v.sqrMagnitude(); }
    Vector2 normalized() const;
    void Normalize();

    static float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
    static float Distance(Vector2 a, Vector2 b);
    static Vector2 Scale(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }
    static Vector2 Lerp(Vector2 a, Vector2 b, float t);
    static Vector2 MoveTowards(Vector2 current, Vector2 target, float maxDistanceDelta);
    // Degrees, never negative.
    static float Angle(Vector2 from, Vector2 to);
    static Vector2 ClampMagnitude(Vector2 vector, float maxLength);
    static Vector2 Min(Vector2 a, Vector2 b);
    static Vector2 Max(Vector2 a, Vector2 b);

    bool Equals(const Vector2& other) const { return FloatEquals(x, other.x) && FloatEquals(y, other.y); }
    // False for null and for any other boxed type.
    bool Equals(Managed::ManagedObject* other) const;
    int32_t GetHashCode() const { return FloatHash(x) ^ (FloatHash(y) << 2); }
    Managed::String* ToString() const;
};

struct Vector3
{
    float x, y, z;

    static constexpr float kEpsilon = 1E-05f;
    static constexpr float kEpsilonNormalSqrt = 1E-15f;

    Vector3() = default;
    constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    constexpr Vector3(float x_, float y_) : x(x_), y(y_), z(0.0f) {}
    // z = 0.
    constexpr Vector3(const Vector2& v) : x(v.x), y(v.y), z(0.0f) {}

    void Set(float nx, float ny, float nz)
    {
        x = nx;
        y = ny;
        z = nz;
    }
    float operator[](int32_t index) const;
    void SetItem(int32_t index, float value);

    static constexpr Vector3 zero() { return {0.0f, 0.0f, 0.0f}; }
    static constexpr Vector3 one() { return {1.0f, 1.0f, 1.0f}; }
    static constexpr Vector3 up() { return {0.0f, 1.0f, 0.0f}; }
    static constexpr Vector3 down() { return {0.0f, -1.0f, 0.0f}; }
    static constexpr Vector3 left() { return {-1.0f, 0.0f, 0.0f}; }
    static constexpr Vector3 right() { return {1.0f, 0.0f, 0.0f}; }
    static constexpr Vector3 forward() { return {0.0f, 0.0f, 1.0f}; }
    static constexpr Vector3 back() { return {0.0f, 0.0f, -1.0f}; }
    static constexpr Vector3 positiveInfinity()
    {
        return {__builtin_huge_valf(), __builtin_huge_valf(), __builtin_huge_valf()};
    }
    static constexpr Vector3 negativeInfinity()
    {
        return {-__builtin_huge_valf(), -__builtin_huge_valf(), -__builtin_huge_valf()};
    }

    float magnitude() const;
    float sqrMagnitude() const { return x * x + y * y + z * z; }
    static float Magnitude(Vector3 v) { return v.magnitude(); }
    static float SqrMagnitude(Vector3 v) { return v.sqrMagnitude(); }
    Vector3 normalized() const { return Normalize(*this); }
    void Normalize() { *this = Normalize(*this); }
    static Vector3 Normalize(Vector3 v);

    static float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    static Vector3 Cross(Vector3 a, Vector3 b)
    {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    static float Distance(Vector3 a, Vector3 b);
    static Vector3 Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
    static Vector3 Lerp(Vector3 a, Vector3 b, float t);
    static Vector3 MoveTowards(Vector3 current, Vector3 target, float maxDistanceDelta);
    static float Angle(Vector3 from, Vector3 to);
    static Vector3 ClampMagnitude(Vector3 vector, float maxLength);
    static Vector3 Project(Vector3 vector, Vector3 onNormal);
    static Vector3 Reflect(Vector3 inDirection, Vector3 inNormal);
    static Vector3 Min(Vector3 a, Vector3 b);
    static Vector3 Max(Vector3 a, Vector3 b);
    // Engine calls; Slerp clamps t to 0..1 on the engine side.
    static Vector3 Slerp(Vector3 a, Vector3 b, float t);
    static Vector3 RotateTowards(Vector3 current, Vector3 target, float maxRadiansDelta, float maxMagnitudeDelta);

    bool Equals(const Vector3& o) const { return FloatEquals(x, o.x) && FloatEquals(y, o.y) && FloatEquals(z, o.z); }
    bool Equals(Managed::ManagedObject* other) const;
    int32_t GetHashCode() const { return FloatHash(x) ^ (FloatHash(y) << 2) ^ (FloatHash(z) >> 2); }
    Managed::String* ToString() const;
};

struct Vector4
{
    float x, y, z, w;

    static constexpr float kEpsilon = 1E-05f;

    Vector4() = default;
    constexpr Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    // w = 0.
    constexpr Vector4(const Vector3& v) : x(v.x), y(v.y), z(v.z), w(0.0f) {}
    // z = 0, w = 0.
    constexpr Vector4(const Vector2& v) : x(v.x), y(v.y), z(0.0f), w(0.0f) {}
    // To a 3-vector: drops w.
    explicit operator Vector3() const { return {x, y, z}; }

    void Set(float nx, float ny, float nz, float nw)
    {
        x = nx;
        y = ny;
        z = nz;
        w = nw;
    }
    float operator[](int32_t index) const;
    void SetItem(int32_t index, float value);

    static constexpr Vector4 zero() { return {0.0f, 0.0f, 0.0f, 0.0f}; }
    static constexpr Vector4 one() { return {1.0f, 1.0f, 1.0f, 1.0f}; }
    static constexpr Vector4 positiveInfinity()
    {
        return {__builtin_huge_valf(), __builtin_huge_valf(), __builtin_huge_valf(), __builtin_huge_valf()};
    }
    static constexpr Vector4 negativeInfinity()
    {
        return {-__builtin_huge_valf(), -__builtin_huge_valf(), -__builtin_huge_valf(), -__builtin_huge_valf()};
    }

    static float Dot(Vector4 a, Vector4 b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
    float magnitude() const;
    float sqrMagnitude() const { return Dot(*this, *this); }
    float SqrMagnitude() const { return sqrMagnitude(); }
    static float Magnitude(Vector4 v) { return v.magnitude(); }
    static float SqrMagnitude(Vector4 v) { return v.sqrMagnitude(); }
    Vector4 normalized() const { return Normalize(*this); }
    void Normalize() { *this = Normalize(*this); }
    static Vector4 Normalize(Vector4 v);

    bool Equals(const Vector4& o) const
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

struct Vector2Int
{
    int32_t m_X, m_Y;

    Vector2Int() = default;
    constexpr Vector2Int(int32_t x, int32_t y) : m_X(x), m_Y(y) {}

    int32_t x() const { return m_X; }
    void set_x(int32_t v) { m_X = v; }
    int32_t y() const { return m_Y; }
    void set_y(int32_t v) { m_Y = v; }

    static constexpr Vector2Int zero() { return {0, 0}; }
    static constexpr Vector2Int one() { return {1, 1}; }
    static constexpr Vector2Int up() { return {0, 1}; }
    static constexpr Vector2Int down() { return {0, -1}; }
    static constexpr Vector2Int left() { return {-1, 0}; }
    static constexpr Vector2Int right() { return {1, 0}; }

    // Sum of squares as a 32-bit integer, wrapping on overflow.
    int32_t sqrMagnitude() const;
    // The wrapped sum converted to float, then the single-precision square root.
    float magnitude() const;

    bool Equals(const Vector2Int& o) const { return m_X == o.m_X && m_Y == o.m_Y; }
    bool Equals(Managed::ManagedObject* other) const;
    int32_t GetHashCode() const { return m_X ^ (m_Y << 2); }
    Managed::String* ToString() const;
};

struct Vector3Int
{
    int32_t m_X, m_Y, m_Z;

    Vector3Int() = default;
    constexpr Vector3Int(int32_t x, int32_t y, int32_t z) : m_X(x), m_Y(y), m_Z(z) {}

    int32_t x() const { return m_X; }
    int32_t y() const { return m_Y; }
    int32_t z() const { return m_Z; }

    static constexpr Vector3Int zero() { return {0, 0, 0}; }
    static constexpr Vector3Int one() { return {1, 1, 1}; }
    static constexpr Vector3Int up() { return {0, 1, 0}; }
    static constexpr Vector3Int down() { return {0, -1, 0}; }
    static constexpr Vector3Int left() { return {-1, 0, 0}; }
    static constexpr Vector3Int right() { return {1, 0, 0}; }

    int32_t sqrMagnitude() const;
    float magnitude() const;

    bool operator==(const Vector3Int& o) const { return Equals(o); }
    bool operator!=(const Vector3Int& o) const { return !Equals(o); }
    bool Equals(const Vector3Int& o) const { return m_X == o.m_X && m_Y == o.m_Y && m_Z == o.m_Z; }
    bool Equals(Managed::ManagedObject* other) const;
    // Right shifts are arithmetic.
    int32_t GetHashCode() const { return m_X ^ (m_Y << 4) ^ (m_Y >> 28) ^ (m_Z >> 4) ^ (m_Z << 28); }
    Managed::String* ToString() const;
};

static_assert(sizeof(Vector2) == 8 && sizeof(Vector3) == 12 && sizeof(Vector4) == 16, "engine vector layouts");
static_assert(sizeof(Vector2Int) == 8 && sizeof(Vector3Int) == 12, "engine integer vector layouts");

// ---- operators ----------------------------------------------------------------------------------

inline Vector2 operator+(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
inline Vector2 operator-(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
inline Vector2 operator*(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }
inline Vector2 operator/(Vector2 a, Vector2 b) { return {a.x / b.x, a.y / b.y}; }
inline Vector2 operator-(Vector2 a) { return {-a.x, -a.y}; }
inline Vector2 operator*(Vector2 a, float d) { return {a.x * d, a.y * d}; }
inline Vector2 operator*(float d, Vector2 a) { return {a.x * d, a.y * d}; }
inline Vector2 operator/(Vector2 a, float d) { return {a.x / d, a.y / d}; }
// Tolerant: the squared distance is below 9.9999994E-11.
bool operator==(Vector2 a, Vector2 b);
inline bool operator!=(Vector2 a, Vector2 b) { return !(a == b); }

inline Vector3 operator+(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vector3 operator-(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vector3 operator-(Vector3 a) { return {-a.x, -a.y, -a.z}; }
inline Vector3 operator*(Vector3 a, float d) { return {a.x * d, a.y * d, a.z * d}; }
inline Vector3 operator*(float d, Vector3 a) { return {a.x * d, a.y * d, a.z * d}; }
inline Vector3 operator/(Vector3 a, float d) { return {a.x / d, a.y / d, a.z / d}; }
bool operator==(Vector3 a, Vector3 b);
inline bool operator!=(Vector3 a, Vector3 b) { return !(a == b); }

inline Vector4 operator-(Vector4 a, Vector4 b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
inline Vector4 operator*(Vector4 a, float d) { return {a.x * d, a.y * d, a.z * d, a.w * d}; }
inline Vector4 operator/(Vector4 a, float d) { return {a.x / d, a.y / d, a.z / d, a.w / d}; }
bool operator==(Vector4 a, Vector4 b);
inline bool operator!=(Vector4 a, Vector4 b) { return !(a == b); }

inline Vector2::Vector2(const Vector3& v) : x(v.x), y(v.y) {}

} // namespace VivovEngine
