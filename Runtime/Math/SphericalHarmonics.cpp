// Spherical-harmonics accumulation and shader constants.

#include "Runtime/Math/SphericalHarmonics.h"

const char* const kSHShaderVectorNames[7] = {
    "vivov_SHAr", "vivov_SHAg", "vivov_SHAb", "vivov_SHBr", "vivov_SHBg", "vivov_SHBb", "vivov_SHC",
};

void SphericalHarmonicsL2::Clear()
{
    for (float& f : sh)
        f = 0.0f;
}

SphericalHarmonicsL2& SphericalHarmonicsL2::operator+=(const SphericalHarmonicsL2& other)
{
    for (int i = 0; i < kFloatCount; ++i)
        sh[i] += other.sh[i];
    return *this;
}

void SphericalHarmonicsL2::AddWeighted(const SphericalHarmonicsL2& other, float weight)
{
    for (int i = 0; i < kFloatCount; ++i)
        sh[i] += other.sh[i] * weight;
}

void SphericalHarmonicsL2::AddAmbient(const ColorRGBAf& color)
{
    for (int c = 0; c < kChannelCount; ++c)
        Get(c, 0) += color[c];
}

void SphericalHarmonicsL2::AddDirectionalLight(const Vector3f& d, const ColorRGBAf& color)
{
    const float x = d.x, y = d.y, z = d.z;
    // Basis value, then convolution factor, then the light: the products in this order.
    const float basis[9] = {
        0.2820948f * 0.2820948f,
        -0.325735f * (0.48860252f * -y),
        0.325735f * (0.48860252f * z),
        -0.325735f * (0.48860252f * -x),
        0.2731371f * (1.0925485f * x * y),
        -0.2731371f * (1.0925485f * (-y * z)),
        0.0788479f * (0.9461747f * (z * z - 0.33333334f)),
        -0.2731371f * (1.0925485f * (-x * z)),
        0.1365685f * (0.54627424f * (x * x - y * y)),
    };
    for (int c = 0; c < kChannelCount; ++c)
    {
        const float light = color[c] * 2.956793f;
        for (int k = 0; k < kCoeffCount; ++k)
            Get(c, k) += basis[k] * light;
    }
}

void SHShaderConstants::SetDefault()
{
    for (Vector4f& v : vectors)
        v = Vector4f(0, 0, 0, 0);
    vectors[6].w = 1.0f;
}

void GetShaderConstants(const SphericalHarmonicsL2& sh, SHShaderConstants& out)
{
    for (int c = 0; c < 3; ++c)
    {
        const float* k = &sh.sh[c * 9];
        out.vectors[c] = Vector4f(k[3], k[1], k[2], k[0] - k[6]);
        out.vectors[3 + c] = Vector4f(k[4], k[5], 3.0f * k[6], k[7]);
    }
    out.vectors[6] = Vector4f(sh.Get(0, 8), sh.Get(1, 8), sh.Get(2, 8), 1.0f);
}

void SetSHShaderConstantsFromProperties(SHShaderConstants& out, const ShaderPropertySheetVectors* sheet)
{
    out.SetDefault();
    if (sheet == nullptr || sheet->nameIds == nullptr || sheet->descriptors == nullptr || sheet->values == nullptr)
        return;
    const int32_t kBuiltinFlag = 1 << 30;
    for (int i = sheet->firstVector; i < sheet->endVector; ++i)
    {
        const int32_t id = sheet->nameIds[i];
        if (!(id & kBuiltinFlag))
            continue;
        const int index = id & ((1 << 30) - 1);
        if (index < 68 || index > 74)
            continue;
        const uint32_t offset = sheet->descriptors[i] & 0xFFFFFu;
        if ((int)offset + 4 > sheet->valueCount)
            continue;
        const float* v = sheet->values + offset;
        out.vectors[index - 68] = Vector4f(v[0], v[1], v[2], v[3]);
    }
}
