#include "Runtime/Graphics/TextureDecodeValues.h"

#include <cmath>

namespace
{
const float kFivePow22 = 34.493244f; // 5^2.2
const float kTwoPow22 = 4.5947938f;  // 2^2.2

// sRGB to linear, extended above 1.
float GammaToLinear(float v)
{
    if (v <= 0.04045f)
        return v / 12.92f;
    if (v < 1.0f)
        return std::pow((v + 0.055f) / 1.055f, 2.4f);
    if (v == 1.0f)
        return 1.0f;
    return std::pow(v, 2.2f);
}
} // namespace

Vector4f ComputeTextureDecodeValues(uint32_t encoding, int32_t colorSpaceFlag)
{
    switch (encoding)
    {
        case 2: case 5: case 9:
            return colorSpaceFlag != 0 ? Vector4f(kFivePow22, 2.2f, 0.0f, 1.0f) : Vector4f(5.0f, 1.0f, 0.0f, 1.0f);
        case 1: case 7:
            return colorSpaceFlag != 0 ? Vector4f(kTwoPow22, 1.0f, 0.0f, 0.0f) : Vector4f(2.0f, 1.0f, 0.0f, 0.0f);
        case 4:
            return Vector4f(2.0f, 1.0f, -1.0f, 0.0f);
        default:
            return Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    }
}

Vector4f ComputeProbeDecodeValues(uint32_t encoding, int32_t colorSpaceFlag, int32_t activeColorSpace, float intensity)
{
    const float h = activeColorSpace == 1 ? GammaToLinear(intensity) : intensity;
    switch (encoding)
    {
        case 0:
            return Vector4f(h, 1.0f, 0.0f, 0.0f);
        case 1: case 7:
        {
            float k = intensity * 2.0f;
            if (colorSpaceFlag != 0)
                k = GammaToLinear(k);
            return Vector4f(k, 1.0f, 0.0f, 0.0f);
        }
        case 2: case 5: case 9:
            if (colorSpaceFlag != 0)
                return Vector4f(GammaToLinear(intensity) * kFivePow22, 2.2f, 0.0f, 1.0f);
            return Vector4f(h * 5.0f, 1.0f, 0.0f, 1.0f);
        case 4:
            return Vector4f(2.0f, 1.0f, -1.0f, 0.0f);
        default:
            return Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    }
}
