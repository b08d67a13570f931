// Colour space query, colour string parsing and colour temperature.

#include "Runtime/Math/ColorUtility.h"

#include <algorithm>
#include <atomic>

namespace
{
std::atomic<ActiveColorSpaceProvider> s_ColorSpaceProvider{nullptr};

struct NamedColor
{
    const char* name;
    uint8_t r, g, b, a;
};

// Searched in this order; the first match wins.
const NamedColor kColorNames[] = {
    { "red", 0xFF, 0x00, 0x00, 0xFF },      { "cyan", 0x00, 0xFF, 0xFF, 0xFF },
    { "blue", 0x00, 0x00, 0xFF, 0xFF },     { "darkblue", 0x00, 0x00, 0xA0, 0xFF },
    { "lightblue", 0xAD, 0xD8, 0xE6, 0xFF }, { "purple", 0x80, 0x00, 0x80, 0xFF },
    { "yellow", 0xFF, 0xFF, 0x00, 0xFF },   { "lime", 0x00, 0xFF, 0x00, 0xFF },
    { "fuchsia", 0xFF, 0x00, 0xFF, 0xFF },  { "white", 0xFF, 0xFF, 0xFF, 0xFF },
    { "silver", 0xC0, 0xC0, 0xC0, 0xFF },   { "grey", 0x80, 0x80, 0x80, 0xFF },
    { "black", 0x00, 0x00, 0x00, 0xFF },    { "orange", 0xFF, 0xA5, 0x00, 0xFF },
    { "brown", 0xA5, 0x2A, 0x2A, 0xFF },    { "maroon", 0x80, 0x00, 0x00, 0xFF },
    { "green", 0x00, 0x80, 0x00, 0xFF },    { "olive", 0x80, 0x80, 0x00, 0xFF },
    { "navy", 0x00, 0x00, 0x80, 0xFF },     { "teal", 0x00, 0x80, 0x80, 0xFF },
    { "aqua", 0x00, 0xFF, 0xFF, 0xFF },     { "magenta", 0xFF, 0x00, 0xFF, 0xFF },
    { "transparent", 0x00, 0x00, 0x00, 0x00 },
};

char ToLowerAscii(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }

bool EqualsIgnoreCase(std::string_view a, const char* b)
{
    size_t i = 0;
    for (; i < a.size(); ++i)
    {
        if (b[i] == 0 || ToLowerAscii(a[i]) != ToLowerAscii(b[i]))
            return false;
    }
    return b[i] == 0;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
} // namespace

void SetActiveColorSpaceProvider(ActiveColorSpaceProvider provider)
{
    s_ColorSpaceProvider.store(provider);
}

int GetActiveColorSpace()
{
    const ActiveColorSpaceProvider provider = s_ColorSpaceProvider.load();
    return provider ? provider() : kUninitializedColorSpace;
}

bool ParseColorString(std::string_view text, uint32_t& out)
{
    out = 0xFFFFFFFFu;
    if (text.empty() || text[0] != '#')
    {
        for (const NamedColor& c : kColorNames)
        {
            if (EqualsIgnoreCase(text, c.name))
            {
                out = ColorRGBA32(c.r, c.g, c.b, c.a).ToPacked();
                return true;
            }
        }
        return false;
    }
    if (text.size() > 9)
        return false;
    for (size_t i = 1; i < text.size(); ++i)
        if (HexDigit(text[i]) < 0)
            return false;

    char digits[8];
    size_t count = 0;
    switch (text.size())
    {
        case 4:
        case 5:
            for (size_t i = 1; i < text.size(); ++i)
            {
                digits[count++] = text[i];
                digits[count++] = text[i];
            }
            break;
        case 7:
        case 9:
            for (size_t i = 1; i < text.size(); ++i)
                digits[count++] = text[i];
            break;
        default:
            return false;
    }
    uint8_t bytes[4] = { 0xFF, 0xFF, 0xFF, 0xFF };
    for (size_t p = 0; p < count / 2; ++p)
        bytes[p] = (uint8_t)(HexDigit(digits[2 * p]) * 16 + HexDigit(digits[2 * p + 1]));
    out = ColorRGBA32(bytes[0], bytes[1], bytes[2], bytes[3]).ToPacked();
    return true;
}

ColorRGBAf ColorTemperatureToRGB(float kelvin)
{
    const float t = kelvin < 1000.0f ? 1.0f : std::min(kelvin, 40000.0f) / 1000.0f;
    const float t2 = t * t;
    float red, green, blue;
    if (t < 6.57f)
    {
        red = 1.0f;
        green = (-399.809f + 414.271f * t + 111.543f * t2) / (2779.24f + 164.143f * t + 84.7356f * t2);
    }
    else
    {
        red = (1.35651f + 0.216422f * t + 0.000633715f * t2) / (-3.24223f + 0.918711f * t);
        green = (1370.38f + 734.616f * t + 0.689955f * t2) / (-4625.69f + 1699.87f * t);
    }
    if (t > 6.57f)
        blue = 1.0f;
    else
        blue = (348.963f - 523.53f * t + 183.62f * t2) / (2848.82f - 214.52f * t + 78.8614f * t2);
    auto clamp01 = [](float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); };
    return ColorRGBAf(clamp01(red), clamp01(green), clamp01(blue), 1.0f);
}
