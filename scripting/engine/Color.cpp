// Colour conversions, interpolation and the HSV table.

#include "scripting/engine/Color.h"

#include <cmath>
#include <cstdint>

#include "platform/managed/TypeTraits.h"
#include "scripting/engine/Bindings.h"
#include "scripting/engine/Mathf.h"

namespace VivovEngine
{
namespace
{
// A float truncated toward zero into a byte; the value is already inside 0..255 or NaN.
uint8_t TruncateToByte(float v)
{
    if (!(v >= 0.0f))
        return 0;
    if (v >= 255.0f)
        return 255;
    return static_cast<uint8_t>(static_cast<int32_t>(v));
}

float Clamp01Channel(float v)
{
    return v < 0.0f ? 0.0f : Mathf::Min(v, 1.0f);
}
} // namespace

Color::Color(const Color32& c)
    : r(c.r / 255.0f), g(c.g / 255.0f), b(c.b / 255.0f), a(c.a / 255.0f)
{
}

Color Color::Lerp(Color a, Color b, float t)
{
    t = Mathf::Clamp01(t);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

float Color::maxColorComponent() const
{
    return Mathf::Max(Mathf::Max(r, g), b);
}

Color Color::linear() const
{
    return {Mathf::GammaToLinearSpace(r), Mathf::GammaToLinearSpace(g), Mathf::GammaToLinearSpace(b), a};
}

Color Color::gamma() const
{
    return {Mathf::LinearToGammaSpace(r), Mathf::LinearToGammaSpace(g), Mathf::LinearToGammaSpace(b), a};
}

Color Color::HSVToRGB(float H, float S, float V, bool hdr)
{
    Color c = white();
    if (S == 0.0f)
    {
        c.r = V;
        c.g = V;
        c.b = V;
        return c;
    }
    if (V == 0.0f)
    {
        c.r = 0.0f;
        c.g = 0.0f;
        c.b = 0.0f;
        return c;
    }
    c.r = 0.0f;
    c.g = 0.0f;
    c.b = 0.0f;
    float h6 = H * 6.0f;
    // A hue that is not a number selects no row: black.
    int32_t i = h6 != h6 ? INT32_MIN : SaturatingToInt32(std::floor(static_cast<double>(h6)));
    float f = h6 - static_cast<float>(i);
    float p = (1.0f - S) * V;
    float q = (1.0f - S * f) * V;
    float t = (1.0f - S * (1.0f - f)) * V;
    switch (i)
    {
    case -1: c.r = V; c.g = p; c.b = q; break;
    case 0: c.r = V; c.g = t; c.b = p; break;
    case 1: c.r = q; c.g = V; c.b = p; break;
    case 2: c.r = p; c.g = V; c.b = t; break;
    case 3: c.r = p; c.g = q; c.b = V; break;
    case 4: c.r = t; c.g = p; c.b = V; break;
    case 5: c.r = V; c.g = p; c.b = q; break;
    case 6: c.r = V; c.g = t; c.b = p; break;
    default: break;
    }
    if (!hdr)
    {
        c.r = Clamp01Channel(c.r);
        c.g = Clamp01Channel(c.g);
        c.b = Clamp01Channel(c.b);
    }
    return c;
}

bool Color::Equals(Managed::ManagedObject* other) const
{
    if (other == nullptr || other->GetClass() != Managed::ClassOf<Color>())
        return false;
    return Equals(*static_cast<const Color*>(Managed::Unbox(other)));
}

Managed::String* Color::ToString() const
{
    return FormatHelper::Format("RGBA({0:F3}, {1:F3}, {2:F3}, {3:F3})",
                                {Managed::Box(r), Managed::Box(g), Managed::Box(b), Managed::Box(a)});
}

Color32::Color32(const Color& c)
    : r(TruncateToByte(Mathf::Clamp01(c.r) * 255.0f)), g(TruncateToByte(Mathf::Clamp01(c.g) * 255.0f)),
      b(TruncateToByte(Mathf::Clamp01(c.b) * 255.0f)), a(TruncateToByte(Mathf::Clamp01(c.a) * 255.0f))
{
}

Color32 Color32::Lerp(Color32 a, Color32 b, float t)
{
    t = Mathf::Clamp01(t);
    auto channel = [t](uint8_t from, uint8_t to) {
        int32_t difference = static_cast<int32_t>(to) - static_cast<int32_t>(from);
        return TruncateToByte(static_cast<float>(from) + static_cast<float>(difference) * t);
    };
    return {channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b), channel(a.a, b.a)};
}

Managed::String* Color32::ToString() const
{
    return FormatHelper::Format("RGBA({0}, {1}, {2}, {3})",
                                {Managed::Box(r), Managed::Box(g), Managed::Box(b), Managed::Box(a)});
}

} // namespace VivovEngine
