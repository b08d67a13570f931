// Spherical harmonics, Perlin noise and float-to-half conversion.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Math/Noise.h"
#include "Runtime/Math/SphericalHarmonics.h"

TEST(SphericalHarmonics, DirectionalLightCoefficients)
{
    SphericalHarmonicsL2 sh;
    sh.AddDirectionalLight(Vector3f(0, 1, 0), ColorRGBAf(1, 1, 1, 1));
    const float expected[9] = { 0.235294f, 0.470588f, 0, 0, 0, 0, -0.0735294f, 0, -0.220588f };
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 9; ++k)
            EXPECT_NEAR(sh.Get(c, k), expected[k], 2e-6f) << "channel " << c << " coeff " << k;

    SphericalHarmonicsL2 twice = sh;
    twice += sh;
    SphericalHarmonicsL2 weighted;
    weighted.AddWeighted(sh, 2.0f);
    for (int i = 0; i < 27; ++i)
        EXPECT_EQ(twice.sh[i], weighted.sh[i]);
}

TEST(SphericalHarmonics, ShaderConstants)
{
    SphericalHarmonicsL2 sh;
    sh.AddAmbient(ColorRGBAf(0.2f, 0.3f, 0.4f, 1));
    SHShaderConstants block;
    GetShaderConstants(sh, block);
    EXPECT_EQ(block.vectors[0], Vector4f(0, 0, 0, 0.2f));
    EXPECT_EQ(block.vectors[1], Vector4f(0, 0, 0, 0.3f));
    EXPECT_EQ(block.vectors[2], Vector4f(0, 0, 0, 0.4f));
    for (int i = 3; i < 6; ++i)
        EXPECT_EQ(block.vectors[i], Vector4f(0, 0, 0, 0));
    EXPECT_EQ(block.vectors[6], Vector4f(0, 0, 0, 1));
    EXPECT_STREQ(kSHShaderVectorNames[6], "vivov_SHC");

    // A sheet: one unrelated vector, built-in 69 ("vivov_SHAg") and one with a bad offset.
    const int32_t names[3] = { 5, (1 << 30) | 69, (1 << 30) | 70 };
    const uint32_t descriptors[3] = { 0, 4, 1000 };
    const float values[8] = { 9, 9, 9, 9, 1, 2, 3, 4 };
    ShaderPropertySheetVectors sheet;
    sheet.nameIds = names;
    sheet.firstVector = 0;
    sheet.endVector = 3;
    sheet.descriptors = descriptors;
    sheet.values = values;
    sheet.valueCount = 8;
    SetSHShaderConstantsFromProperties(block, &sheet);
    EXPECT_EQ(block.vectors[1], Vector4f(1, 2, 3, 4));
    EXPECT_EQ(block.vectors[0], Vector4f(0, 0, 0, 0));
    EXPECT_EQ(block.vectors[2], Vector4f(0, 0, 0, 0));
    SetSHShaderConstantsFromProperties(block, nullptr);
    EXPECT_EQ(block.vectors[1], Vector4f(0, 0, 0, 0));
    EXPECT_EQ(block.vectors[6].w, 1.0f);
}

TEST(PerlinNoise, LatticeZerosMirroringAndRange)
{
    for (int x = -5; x <= 300; x += 7)
        for (int y = -3; y <= 40; y += 5)
            EXPECT_EQ(PerlinNoise2D((float)x, (float)y), 0.0f);
    float lo = 1, hi = -1;
    for (float x = 0.05f; x < 20; x += 0.37f)
    {
        for (float y = 0.05f; y < 20; y += 0.41f)
        {
            const float n = PerlinNoise2D(x, y);
            EXPECT_EQ(n, PerlinNoise2D(-x, y));
            EXPECT_EQ(n, PerlinNoise2D(x, -y));
            lo = std::min(lo, n);
            hi = std::max(hi, n);
        }
    }
    EXPECT_LT(lo, -0.2f);
    EXPECT_GT(hi, 0.2f);
    EXPECT_GE(lo, -1.0f);
    EXPECT_LE(hi, 1.0f);
    // Coordinates far beyond the integer range still give a finite value.
    EXPECT_TRUE(std::isfinite(PerlinNoise2D(1e30f, 3.5f)));
}

TEST(FloatToHalf, TableConversions)
{
    struct Case
    {
        float value;
        uint16_t half;
    };
    const Case cases[] = {
        { 1.0f, 0x3C00 }, { 65504.0f, 0x7BFF }, { 65520.0f, 0x7C00 }, { std::ldexp(1.0f, -24), 0x0001 },
        { std::ldexp(1.0f, -25), 0x0001 }, { std::ldexp(1.0f, -26), 0x0000 }, { -2.0f, 0xC000 },
        { std::numeric_limits<float>::infinity(), 0x7C00 }, { 0.0f, 0x0000 }, { -0.0f, 0x8000 },
        { 0.5f, 0x3800 }, { 1e10f, 0x7C00 }, { std::ldexp(1.0f, -14), 0x0400 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloatToHalf(c.value), c.half) << c.value;
    const uint16_t nan = FloatToHalf(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(nan & 0x7C00, 0x7C00);
    EXPECT_NE(nan & 0x03FF, 0);
    EXPECT_NE(nan & 0x0100, 0);
    EXPECT_EQ(FloatToHalfTable[127], (12u << 16) | 0x7800u);
}

TEST(PerlinNoise, NonFiniteInputGivesZero)
{
    EXPECT_EQ(PerlinNoise2D(std::numeric_limits<float>::quiet_NaN(), 1.5f), 0.0f);
    EXPECT_EQ(PerlinNoise2D(0.5f, std::numeric_limits<float>::infinity()), 0.0f);
}
