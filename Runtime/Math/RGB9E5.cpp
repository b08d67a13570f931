#include "Runtime/Math/RGB9E5.h"

#include <cmath>

namespace
{
float ClampChannel(float v)
{
    // NaN and negatives to 0.
    if (!(v > 0.0f))
        return 0.0f;
    return v < 65408.0f ? v : 65408.0f;
}

uint32_t RoundToUnsigned(float v) { return (uint32_t)std::floor(v + 0.5f); }
} // namespace

uint32_t FloatToRGB9E5(float r, float g, float b)
{
    r = ClampChannel(r);
    g = ClampChannel(g);
    b = ClampChannel(b);
    float maxChannel = r > g ? r : g;
    if (b > maxChannel)
        maxChannel = b;
    int e = maxChannel > 0.0f ? (int)std::floor(std::log2(maxChannel)) : -16;
    if (e < -16)
        e = -16;
    float scale = std::ldexp(1.0f, e - 8);
    if (RoundToUnsigned(maxChannel / scale) == 512)
    {
        scale *= 2.0f;
        ++e;
    }
    uint32_t rm = RoundToUnsigned(r / scale);
    uint32_t gm = RoundToUnsigned(g / scale);
    uint32_t bm = RoundToUnsigned(b / scale);
    rm = rm > 511 ? 511 : rm;
    gm = gm > 511 ? 511 : gm;
    bm = bm > 511 ? 511 : bm;
    return rm | (gm << 9) | (bm << 18) | ((uint32_t)(e + 16) << 27);
}

ColorRGBAf RGB9E5ToFloat(uint32_t word)
{
    const float scale = std::ldexp(1.0f, (int)(word >> 27) - 24);
    return ColorRGBAf((float)(word & 511u) * scale, (float)((word >> 9) & 511u) * scale, (float)((word >> 18) & 511u) * scale, 1.0f);
}
