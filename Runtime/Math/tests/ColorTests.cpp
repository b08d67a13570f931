// Gradient keys, evaluation and baking; colour strings; colour temperature.

#include <gtest/gtest.h>

#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Math/Gradient.h"

namespace
{
uint32_t Packed(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { return ColorRGBA32(r, g, b, a).ToPacked(); }
} // namespace

TEST(Gradient, DefaultBakesToThreeWhiteSamples)
{
    Gradient g;
    BakedGradient baked;
    g.Bake(baked);
    ASSERT_EQ(baked.count, 3);
    EXPECT_EQ(baked.times[0], 0.0f);
    EXPECT_EQ(baked.times[1], 1.0f);
    EXPECT_EQ(baked.times[2], 1.0f);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(baked.colors[i], 0xFFFFFFFFu);
    EXPECT_EQ(baked.invDeltas[0], 0.0f);
    EXPECT_EQ(baked.invDeltas[1], 1.0f);
    EXPECT_FLOAT_EQ(baked.invDeltas[2], 1e6f);
}

TEST(Gradient, KeySettingClampsRoundsSortsAndRepairs)
{
    Gradient g;
    const GradientColorKey one[] = { { ColorRGBAf(1, 0, 0), 0.3f } };
    g.SetColorKeys(one, 1);
    EXPECT_EQ(g.GetNumColorKeys(), 2);
    EXPECT_EQ(g.m_ColorTimes[0], 0);
    EXPECT_EQ(g.m_ColorTimes[1], 65535);
    EXPECT_EQ(g.m_Keys[1].r, 1.0f);
    EXPECT_EQ(g.m_Keys[1].g, 0.0f);

    const GradientColorKey clampKeys[] = { { ColorRGBAf(0, 0, 0), -0.5f }, { ColorRGBAf(0, 0, 0), 2.0f }, { ColorRGBAf(0, 0, 0), 0.5f } };
    g.SetColorKeys(clampKeys, 3);
    EXPECT_EQ(g.m_ColorTimes[0], 0);
    EXPECT_EQ(g.m_ColorTimes[1], 32768);
    EXPECT_EQ(g.m_ColorTimes[2], 65535);

    const GradientAlphaKey alphas[] = { { 0.8f, 0.8f }, { 0.2f, 0.2f }, { 0.5f, 0.5f } };
    g.SetAlphaKeys(alphas, 3);
    EXPECT_EQ(g.m_Keys[0].a, 0.2f);
    EXPECT_EQ(g.m_Keys[1].a, 0.5f);
    EXPECT_EQ(g.m_Keys[2].a, 0.8f);

    // Corrupt counts from stored data are repaired rather than used as indices.
    Gradient bad;
    bad.m_NumColorKeys = 200;
    bad.m_NumAlphaKeys = 0;
    bad.ValidateColorKeys();
    bad.ValidateAlphaKeys();
    EXPECT_EQ(bad.GetNumColorKeys(), 8);
    EXPECT_EQ(bad.GetNumAlphaKeys(), 2);
}

TEST(Gradient, Evaluation)
{
    Gradient g;
    const GradientColorKey keys[] = { { ColorRGBAf(1, 0, 0), 0.0f }, { ColorRGBAf(0, 0, 1), 1.0f } };
    g.SetColorKeys(keys, 2);
    struct Case
    {
        float t;
        float r, b;
    };
    const Case blend[] = { { 0.0f, 1, 0 }, { -1.0f, 1, 0 }, { 0.5f, 0.5f, 0.5f }, { 1.0f, 0, 1 }, { 3.0f, 0, 1 } };
    for (const Case& c : blend)
    {
        const ColorRGBAf v = g.Evaluate(c.t);
        EXPECT_NEAR(v.r, c.r, 1e-4f) << c.t;
        EXPECT_NEAR(v.b, c.b, 1e-4f) << c.t;
        EXPECT_EQ(v.a, 1.0f);
    }
    g.SetMode(Gradient::kModeFixed);
    EXPECT_EQ(g.Evaluate(0.0f).r, 1.0f);
    EXPECT_EQ(g.Evaluate(0.4f).b, 1.0f);

    const float times[4] = { 0, 0.25f, 0.5f, 1 };
    uint32_t packed[4];
    g.SetMode(Gradient::kModeBlend);
    g.EvaluatePacked4(times, packed);
    EXPECT_EQ(packed[0], Packed(255, 0, 0, 255));
    EXPECT_EQ(packed[3], Packed(0, 0, 255, 255));
    EXPECT_EQ(packed[2], Packed(128, 0, 128, 255));
}

TEST(Gradient, BakeFullAndFixed)
{
    Gradient g;
    GradientColorKey ck[8];
    GradientAlphaKey ak[8];
    for (int i = 0; i < 8; ++i)
    {
        ck[i] = { ColorRGBAf(i / 8.0f, 0, 0), (2 * i) / 16.0f };
        ak[i] = { 1.0f, (2 * i + 1) / 16.0f };
    }
    g.SetColorKeys(ck, 8);
    g.SetAlphaKeys(ak, 8);
    BakedGradient baked;
    g.Bake(baked);
    EXPECT_EQ(baked.count, 16);
    EXPECT_EQ(baked.times[15], 1.0f);
    for (int i = 1; i < 16; ++i)
        EXPECT_GE(baked.times[i], baked.times[i - 1]);

    Gradient f;
    f.SetMode(Gradient::kModeFixed);
    const GradientColorKey mid[] = { { ColorRGBAf(1, 0, 0), 0.0f }, { ColorRGBAf(0, 1, 0), 0.5f }, { ColorRGBAf(0, 0, 1), 1.0f } };
    f.SetColorKeys(mid, 3);
    f.Bake(baked);
    bool found = false;
    for (int i = 0; i < baked.count; ++i)
        found = found || baked.times[i] == 32768 * 1.5259022e-05f - 1.5259022e-05f;
    EXPECT_TRUE(found);
}

TEST(Gradient, EqualityComparesUsedKeysOnly)
{
    Gradient a, b;
    EXPECT_TRUE(a == b);
    b.m_Keys[5] = ColorRGBAf(9, 9, 9, 9); // unused slot
    EXPECT_TRUE(a == b);
    // Three colour keys, two alpha keys: colour key 2 must be compared.
    const GradientColorKey ck[] = { { ColorRGBAf(1, 0, 0), 0 }, { ColorRGBAf(0, 1, 0), 0.5f }, { ColorRGBAf(0, 0, 1), 1 } };
    a.SetColorKeys(ck, 3);
    b = a;
    EXPECT_TRUE(a == b);
    b.m_Keys[2].b = 0.5f;
    EXPECT_FALSE(a == b);
    // The alpha of a slot beyond the alpha keys is not part of the value.
    b = a;
    b.m_Keys[2].a = 0.25f;
    EXPECT_TRUE(a == b);
}

TEST(ColorString, NamesAndHexForms)
{
    struct Case
    {
        const char* text;
        bool ok;
        uint32_t value;
    };
    const uint32_t white = 0xFFFFFFFFu;
    const Case cases[] = {
        { "red", true, Packed(0xFF, 0, 0, 0xFF) },
        { "RED", true, Packed(0xFF, 0, 0, 0xFF) },
        { "Red", true, Packed(0xFF, 0, 0, 0xFF) },
        { "grey", true, Packed(0x80, 0x80, 0x80, 0xFF) },
        { "gray", false, white },
        { "aqua", true, Packed(0, 0xFF, 0xFF, 0xFF) },
        { "cyan", true, Packed(0, 0xFF, 0xFF, 0xFF) },
        { "magenta", true, Packed(0xFF, 0, 0xFF, 0xFF) },
        { "fuchsia", true, Packed(0xFF, 0, 0xFF, 0xFF) },
        { "transparent", true, 0u },
        { "lightblue", true, Packed(0xAD, 0xD8, 0xE6, 0xFF) },
        { "redd", false, white },
        { "", false, white },
        { "#f00", true, Packed(0xFF, 0, 0, 0xFF) },
        { "#f008", true, Packed(0xFF, 0, 0, 0x88) },
        { "#12345678", true, Packed(0x12, 0x34, 0x56, 0x78) },
        { "#123456", true, Packed(0x12, 0x34, 0x56, 0xFF) },
        { "#12345", false, white },
        { "#1234567", false, white },
        { "#1234567890", false, white },
        { "#12G", false, white },
        { "#", false, white },
    };
    for (const Case& c : cases)
    {
        uint32_t out = 0x12345678u;
        EXPECT_EQ(ParseColorString(c.text, out), c.ok) << c.text;
        EXPECT_EQ(out, c.value) << c.text;
    }
}

TEST(ColorUtility, TemperatureAndColorSpace)
{
    EXPECT_EQ(ColorTemperatureToRGB(500), ColorTemperatureToRGB(1000));
    EXPECT_EQ(ColorTemperatureToRGB(100000), ColorTemperatureToRGB(40000));
    const ColorRGBAf d65 = ColorTemperatureToRGB(6500);
    EXPECT_EQ(d65.r, 1.0f);
    EXPECT_LT(d65.b, 1.0f);
    EXPECT_GT(d65.b, 0.9f);
    EXPECT_EQ(d65.a, 1.0f);
    const ColorRGBAf hot = ColorTemperatureToRGB(20000);
    EXPECT_EQ(hot.b, 1.0f);
    EXPECT_LT(hot.r, 1.0f);

    EXPECT_EQ(GetActiveColorSpace(), -1);
    SetActiveColorSpaceProvider([] { return 1; });
    EXPECT_EQ(GetActiveColorSpace(), 1);
    SetActiveColorSpaceProvider(nullptr);
}
