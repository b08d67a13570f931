#pragma once
// Colour value types of the script API: Color (four floats, any value allowed) and Color32 (four
// bytes). Everything is computed here except the colour-space curves, which are Mathf engine calls.

#include <cstdint>

#include "scripting/engine/Vector.h"

namespace VivovEngine
{
struct Color32;

struct Color
{
    float r, g, b, a;

    Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}
    // a = 1.
    constexpr Color(float r_, float g_, float b_) : r(r_), g(g_), b(b_), a(1.0f) {}
    // From a 4-vector, the same four values.
    constexpr Color(const Vector4& v) : r(v.x), g(v.y), b(v.z), a(v.w) {}
    // Each byte divided by 255.
    Color(const Color32& c);
    // To a 4-vector (x = r, y = g, z = b, w = a).
    constexpr operator Vector4() const { return {r, g, b, a}; }

    // Named colours, built on every call.
    static constexpr Color red() { return {1.0f, 0.0f, 0.0f, 1.0f}; }
    static constexpr Color green() { return {0.0f, 1.0f, 0.0f, 1.0f}; }
    static constexpr Color blue() { return {0.0f, 0.0f, 1.0f, 1.0f}; }
    static constexpr Color white() { return {1.0f, 1.0f, 1.0f, 1.0f}; }
    static constexpr Color black() { return {0.0f, 0.0f, 0.0f, 1.0f}; }
    // 235/255 and 4/255.
    static constexpr Color yellow() { return {1.0f, 0.921568632f, 0.0156862754f, 1.0f}; }
    static constexpr Color cyan() { return {0.0f, 1.0f, 1.0f, 1.0f}; }
    static constexpr Color magenta() { return {1.0f, 0.0f, 1.0f, 1.0f}; }
    static constexpr Color gray() { return {0.5f, 0.5f, 0.5f, 1.0f}; }
    static constexpr Color grey() { return {0.5f, 0.5f, 0.5f, 1.0f}; }
    static constexpr Color clear() { return {0.0f, 0.0f, 0.0f, 0.0f}; }

    static Color Lerp(Color a, Color b, float t);
    float grayscale() const { return 0.299f * r + 0.587f * g + 0.114f * b; }
    // Alpha ignored.
    float maxColorComponent() const;
    Color linear() const;
    Color gamma() const;
    static Color HSVToRGB(float H, float S, float V) { return HSVToRGB(H, S, V, true); }
    // Alpha is always 1; without hdr the result of a coloured conversion is clamped to 0..1.
    static Color HSVToRGB(float H, float S, float V, bool hdr);

    bool Equals(const Color& o) const
    {
        return FloatEquals(r, o.r) && FloatEquals(g, o.g) && FloatEquals(b, o.b) && FloatEquals(a, o.a);
    }
    bool Equals(Managed::ManagedObject* other) const;
    int32_t GetHashCode() const { return Vector4(r, g, b, a).GetHashCode(); }
    Managed::String* ToString() const;
};

struct Color32
{
    uint8_t r, g, b, a;

    Color32() = default;
    constexpr Color32(uint8_t r_, uint8_t g_, uint8_t b_, uint8_t a_) : r(r_), g(g_), b(b_), a(a_) {}
    // Each channel clamped to 0..1, times 255, truncated (0.999 gives 254); NaN gives 0.
    Color32(const Color& c);

    static Color32 Lerp(Color32 a, Color32 b, float t);
    Managed::String* ToString() const;
};

inline Color operator-(Color a, Color b) { return {a.r - b.r, a.g - b.g, a.b - b.b, a.a - b.a}; }
inline Color operator*(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }
inline Color operator*(Color a, float s) { return {a.r * s, a.g * s, a.b * s, a.a * s}; }
// Tolerant, through the 4-vector equality.
inline bool operator==(Color a, Color b) { return Vector4(a) == Vector4(b); }
inline bool operator!=(Color a, Color b) { return !(a == b); }

static_assert(sizeof(Color) == 16 && sizeof(Color32) == 4, "engine colour layouts");

} // namespace VivovEngine
