#pragma once
// Geometric records of the script API: Rect (floats), RectInt with its position iterator, Bounds
// (centre and extents), BoundsInt (integer corner and size) and Ray (origin and normalized
// direction). Only Bounds.Contains calls the engine.

#include <cstdint>

#include "scripting/engine/Vector.h"

namespace VivovEngine
{
struct Rect
{
    float m_XMin, m_YMin, m_Width, m_Height;

    Rect() = default;
    constexpr Rect(float x, float y, float width, float height) : m_XMin(x), m_YMin(y), m_Width(width), m_Height(height) {}
    constexpr Rect(Vector2 position, Vector2 size) : m_XMin(position.x), m_YMin(position.y), m_Width(size.x), m_Height(size.y) {}

    static constexpr Rect zero() { return {0.0f, 0.0f, 0.0f, 0.0f}; }
    static Rect MinMaxRect(float xmin, float ymin, float xmax, float ymax) { return {xmin, ymin, xmax - xmin, ymax - ymin}; }
    void Set(float x, float y, float width, float height) { *this = Rect(x, y, width, height); }

    float x() const { return m_XMin; }
    void set_x(float v) { m_XMin = v; }
    float y() const { return m_YMin; }
    void set_y(float v) { m_YMin = v; }
    float width() const { return m_Width; }
    void set_width(float v) { m_Width = v; }
    float height() const { return m_Height; }
    void set_height(float v) { m_Height = v; }
    Vector2 position() const { return {m_XMin, m_YMin}; }
    Vector2 size() const { return {m_Width, m_Height}; }
    void set_size(Vector2 v)
    {
        m_Width = v.x;
        m_Height = v.y;
    }
    Vector2 center() const { return {m_XMin + m_Width * 0.5f, m_YMin + m_Height * 0.5f}; }

    float xMin() const { return m_XMin; }
    float yMin() const { return m_YMin; }
    float xMax() const { return m_Width + m_XMin; }
    float yMax() const { return m_Height + m_YMin; }
    // The left edge moves, the right edge stays.
    void set_xMin(float value);
    void set_yMin(float value);
    void set_xMax(float value) { m_Width = value - m_XMin; }
    void set_yMax(float value) { m_Height = value - m_YMin; }
    Vector2 min() const { return {xMin(), yMin()}; }
    Vector2 max() const { return {xMax(), yMax()}; }
    void set_min(Vector2 value);
    void set_max(Vector2 value);
    float left() const { return m_XMin; }
    float right() const { return m_XMin + m_Width; }
    float top() const { return m_YMin; }
    float bottom() const { return m_YMin + m_Height; }

    // Half-open: the minimum edges are inside, the maximum edges are not. z is ignored.
    bool Contains(Vector2 point) const;
    bool Contains(Vector3 point) const { return Contains(Vector2(point.x, point.y)); }
    // Open on every side: rectangles that only touch do not overlap.
    bool Overlaps(Rect other) const;
    bool Overlaps(Rect other, bool allowInverse) const;
    static Rect OrderMinMax(Rect rect);

    bool Equals(const Rect& o) const
    {
        return FloatEquals(m_XMin, o.m_XMin) && FloatEquals(m_YMin, o.m_YMin) && FloatEquals(m_Width, o.m_Width) &&
               FloatEquals(m_Height, o.m_Height);
    }
    bool Equals(Managed::ManagedObject* other) const;
    int32_t GetHashCode() const
    {
        return FloatHash(m_XMin) ^ (FloatHash(m_Width) << 2) ^ (FloatHash(m_YMin) >> 2) ^ (FloatHash(m_Height) >> 1);
    }
    Managed::String* ToString() const;
};

// Exact float comparison on all four fields (any NaN makes them unequal).
inline bool operator==(const Rect& a, const Rect& b)
{
    return a.m_XMin == b.m_XMin && a.m_YMin == b.m_YMin && a.m_Width == b.m_Width && a.m_Height == b.m_Height;
}
inline bool operator!=(const Rect& a, const Rect& b) { return !(a == b); }

struct RectInt
{
    int32_t m_XMin, m_YMin, m_Width, m_Height;

    // Walks the positions row by row, x fastest.
    struct PositionIterator
    {
        Vector2Int m_Min, m_Max, m_Current;

        PositionIterator(Vector2Int min, Vector2Int max) : m_Min(min), m_Max(max), m_Current(min.m_X - 1, min.m_Y) {}
        bool MoveNext();
        void Reset() { m_Current = Vector2Int(m_Min.m_X - 1, m_Min.m_Y); }
        Vector2Int Current() const { return m_Current; }
    };

    RectInt() = default;
    constexpr RectInt(int32_t x, int32_t y, int32_t width, int32_t height)
        : m_XMin(x), m_YMin(y), m_Width(width), m_Height(height)
    {
    }

    int32_t x() const { return m_XMin; }
    void set_x(int32_t v) { m_XMin = v; }
    int32_t y() const { return m_YMin; }
    void set_y(int32_t v) { m_YMin = v; }
    int32_t width() const { return m_Width; }
    void set_width(int32_t v) { m_Width = v; }
    int32_t height() const { return m_Height; }
    void set_height(int32_t v) { m_Height = v; }
    Vector2Int position() const { return {m_XMin, m_YMin}; }
    Vector2Int size() const { return {m_Width, m_Height}; }
    // The smaller / larger of x and x + width (wrapping sum), likewise for y.
    int32_t xMin() const;
    int32_t yMin() const;
    int32_t xMax() const;
    int32_t yMax() const;
    Vector2Int min() const { return {xMin(), yMin()}; }
    Vector2Int max() const { return {xMax(), yMax()}; }
    Vector2 center() const
    {
        return {static_cast<float>(m_XMin) + static_cast<float>(m_Width) * 0.5f,
                static_cast<float>(m_YMin) + static_cast<float>(m_Height) * 0.5f};
    }
    PositionIterator positions() const { return PositionIterator(min(), max()); }

    bool Equals(const RectInt& o) const
    {
        return m_XMin == o.m_XMin && m_YMin == o.m_YMin && m_Width == o.m_Width && m_Height == o.m_Height;
    }
    Managed::String* ToString() const;
};

struct Bounds
{
    Vector3 m_Center, m_Extents;

    Bounds() = default;
    // extents = size * 0.5.
    Bounds(Vector3 center, Vector3 size) : m_Center(center), m_Extents(size * 0.5f) {}

    Vector3 center() const { return m_Center; }
    void set_center(Vector3 v) { m_Center = v; }
    Vector3 extents() const { return m_Extents; }
    void set_extents(Vector3 v) { m_Extents = v; }
    Vector3 size() const { return m_Extents * 2.0f; }
    void set_size(Vector3 v) { m_Extents = v * 0.5f; }
    Vector3 min() const { return m_Center - m_Extents; }
    Vector3 max() const { return m_Center + m_Extents; }
    void SetMinMax(Vector3 min, Vector3 max);
    void Encapsulate(Vector3 point) { SetMinMax(Vector3::Min(min(), point), Vector3::Max(max(), point)); }
    // Engine call; both ends inclusive on every axis.
    bool Contains(Vector3 point) const;

    bool Equals(const Bounds& o) const { return m_Center.Equals(o.m_Center) && m_Extents.Equals(o.m_Extents); }
    bool Equals(Managed::ManagedObject* other) const;
    int32_t GetHashCode() const { return m_Center.GetHashCode() ^ (m_Extents.GetHashCode() << 2); }
    Managed::String* ToString() const;
};

// Tolerant on both vectors.
inline bool operator==(const Bounds& a, const Bounds& b) { return a.m_Center == b.m_Center && a.m_Extents == b.m_Extents; }
inline bool operator!=(const Bounds& a, const Bounds& b) { return !(a == b); }

// An integer box: its minimum corner and its size. Scripts store it as a field value.
struct BoundsInt
{
    Vector3Int m_Position, m_Size;

    BoundsInt() = default;
    constexpr BoundsInt(Vector3Int position, Vector3Int size) : m_Position(position), m_Size(size) {}

    Vector3Int position() const { return m_Position; }
    Vector3Int size() const { return m_Size; }
    bool Equals(const BoundsInt& o) const { return m_Position.Equals(o.m_Position) && m_Size.Equals(o.m_Size); }
};

struct Ray
{
    Vector3 m_Origin, m_Direction;

    Ray() = default;
    // The direction is stored normalized; one of length 1E-05 or less becomes zero.
    Ray(Vector3 origin, Vector3 direction) : m_Origin(origin), m_Direction(direction.normalized()) {}

    Vector3 origin() const { return m_Origin; }
    Vector3 direction() const { return m_Direction; }
    Vector3 GetPoint(float distance) const { return m_Origin + m_Direction * distance; }
    Managed::String* ToString() const;
};

static_assert(sizeof(Rect) == 16 && sizeof(RectInt) == 16, "engine rectangle layouts");
static_assert(sizeof(Bounds) == 24 && sizeof(BoundsInt) == 24 && sizeof(Ray) == 24, "engine bounds and ray layouts");

} // namespace VivovEngine
