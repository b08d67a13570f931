#pragma once
// Colours: four floats (ColorRGBAf) and four bytes r, g, b, a (ColorRGBA32, type name "ColorRGBA").

#include <cstdint>

struct ColorRGBAf
{
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;

    constexpr ColorRGBAf() = default;
    constexpr ColorRGBAf(float ir, float ig, float ib, float ia = 1.0f) : r(ir), g(ig), b(ib), a(ia) {}

    float& operator[](int i) { return (&r)[i]; }
    const float& operator[](int i) const { return (&r)[i]; }
    bool operator==(const ColorRGBAf& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
    bool operator!=(const ColorRGBAf& c) const { return !(*this == c); }
};

inline ColorRGBAf operator+(const ColorRGBAf& x, const ColorRGBAf& y) { return ColorRGBAf(x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a); }
inline ColorRGBAf operator-(const ColorRGBAf& x, const ColorRGBAf& y) { return ColorRGBAf(x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a); }
inline ColorRGBAf operator*(const ColorRGBAf& x, float s) { return ColorRGBAf(x.r * s, x.g * s, x.b * s, x.a * s); }

struct ColorRGBA32
{
    uint8_t r = 0, g = 0, b = 0, a = 0;

    constexpr ColorRGBA32() = default;
    constexpr ColorRGBA32(uint8_t ir, uint8_t ig, uint8_t ib, uint8_t ia) : r(ir), g(ig), b(ib), a(ia) {}
    // r in the lowest byte.
    static constexpr ColorRGBA32 FromPacked(uint32_t v)
    {
        return ColorRGBA32((uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24));
    }
    constexpr uint32_t ToPacked() const { return (uint32_t)r | ((uint32_t)g << 8) | ((uint32_t)b << 16) | ((uint32_t)a << 24); }
    bool operator==(const ColorRGBA32& c) const { return ToPacked() == c.ToPacked(); }
    bool operator!=(const ColorRGBA32& c) const { return !(*this == c); }
};

// Each channel clamped to [0, 1], times 255, plus 0.5, truncated.
ColorRGBA32 ToColorRGBA32(const ColorRGBAf& c);
ColorRGBAf ToColorRGBAf(const ColorRGBA32& c);
