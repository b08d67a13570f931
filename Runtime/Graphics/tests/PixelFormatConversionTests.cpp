#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Graphics/PixelFormatConversion.h"
#include "Runtime/Graphics/tests/ImageTestSupport.h"
#include "Runtime/Math/Half.h"
#include "Runtime/Math/RGB9E5.h"

namespace
{
std::vector<uint8_t> Convert(TextureFormat src, const std::vector<uint8_t>& bytes, TextureFormat dst)
{
    const uint32_t sb = GetBytesFromTextureFormat(src), db = GetBytesFromTextureFormat(dst);
    const uint32_t count = (uint32_t)(bytes.size() / sb);
    std::vector<uint8_t> out(count * db, 0xCD);
    ConversionPlan plan;
    plan.Make(src, dst);
    EXPECT_TRUE(plan.IsUsable()) << src << " -> " << dst;
    ConvertRowJob job{out.data(), bytes.data(), (uint8_t)db, (uint8_t)sb, count};
    plan.Run(job);
    return out;
}

typedef std::vector<uint8_t> Bytes;

TEST(PixelFormatConversion, RulesGiveTheirBytes)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case { TextureFormat src; Bytes in; TextureFormat dst; Bytes out; };
    const Case cases[] = {
        // ARGB32 bytes are alpha, red, green, blue.
        {7, {0x1F, 0xF8}, 5, {255, 255, 0, 255}},
        {63, {128}, 5, {255, 128, 255, 255}},
        {1, {128}, 5, {128, 0, 0, 0}},
        {20, FloatBytes({2.0f, -1.0f, 0.5f, nan}), 5, {0, 255, 0, 128}},
        {62, {10, 20}, 5, {255, 10, 20, 255}},
        {18, FloatBytes({0.5f}), 5, {255, 128, 255, 255}},
        {5, {0x80, 0xFF, 0x84, 0x0C}, 7, {0x21, 0xFC}},            // r 255, g 0x84, b 0x0C -> 0xFC21
        {5, {0xF0, 0xA0, 0xB0, 0xC0}, 2, {0xBC, 0xFA}},            // alpha F, red A, green B, blue C
        {5, {0x80, 0xFF, 0x00, 0xFF}, 1002, {0x1F, 0xFC}},         // A1 R31 G0 B31
        {5, {0, 0x12, 0, 0}, 9, {0x12, 0x12}},                     // red x 257
        {5, {1, 2, 3, 4}, 14, {4, 3, 2, 1}},                       // byte reversal
        {4, {1, 2, 3, 4}, 5, {4, 1, 2, 3}},                        // alpha to the first byte
        {5, {1, 2, 3, 4}, 1000, {1, 4, 3, 2}},
        {3, {100, 150, 200}, 1001, {139}},                         // 29 + 88 + 22
        {1001, {0x77}, 2, {0x77, 0xF7}},                             // ARGB4444 alpha 15
        {2, {0x9A, 0x00}, 7, {0xD5, 0x04}},                        // 4-bit to 5/6 bits by replication
        {7, {0xFF, 0xFF}, 2, {0xFF, 0xFF}},                        // alpha missing: maximum 15
        {1002, {0x00, 0x80}, 4, {0, 0, 0, 255}},
        {6, FloatBytes({2.0f, 0, 0, 0}), 9, {0xFE, 0xFF}},         // alpha element, unclamped, low 16 bits
        {15, HalfBytes({0x3800}), 63, {128}},                      // through ARGB32
        {13, {0x21, 0x43}, 1000, {0x11, 0x22, 0x33, 0x44}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.out, Convert(c.src, c.in, c.dst)) << c.src << " -> " << c.dst;
}

TEST(PixelFormatConversion, FloatingPointRules)
{
    Bytes out = Convert(18, FloatBytes({0.25f}), 19);
    EXPECT_EQ(0.25f, FloatAt(out, 0));
    EXPECT_EQ(1.0f, FloatAt(out, 1));

    out = Convert(19, FloatBytes({0.5f, -2.0f}), 17);
    EXPECT_EQ(HalfBytes({0x3800, 0xC000, 0x3C00, 0x3C00}), out);

    out = Convert(20, FloatBytes({1, 2, 3, 4}), 6);
    EXPECT_EQ(FloatBytes({4, 1, 2, 3}), out);

    out = Convert(5, {255, 51, 0, 255}, 20);
    EXPECT_EQ(51.0f * 0.003921569f, FloatAt(out, 0));
    EXPECT_EQ(255.0f * 0.003921569f, FloatAt(out, 3));

    // R16 to RFloat has no converter and is not float-to-float: through ARGB32, keeping the high byte.
    ConversionPlan plan;
    plan.Make(9, 18);
    EXPECT_EQ(kTexFormatARGB32, plan.GetHub());
    out = Convert(9, {0xFF, 0x12}, 18);
    EXPECT_EQ(0x12 * 0.003921569f, FloatAt(out, 0));

    // R16 to ARGBFloat writes v / 65535 into all four elements.
    out = Convert(9, {0x00, 0x80}, 6);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(32768.0f / 65535.0f, FloatAt(out, i));

    // RHalf to RFloat is direct; RHalf to R8 goes through ARGB32.
    ConversionPlan direct;
    direct.Make(15, 18);
    EXPECT_TRUE(direct.IsDirect());
    ConversionPlan viaHub;
    viaHub.Make(15, 63);
    EXPECT_EQ(kTexFormatARGB32, viaHub.GetHub());
    ConversionPlan floatHub;
    floatHub.Make(22, 17);
    EXPECT_EQ(kTexFormatRGBAFloat, floatHub.GetHub());

    // Shared exponent: encode from floats and decode back.
    out = Convert(20, FloatBytes({1.0f, 0.5f, 0.25f, 1.0f}), 22);
    uint32_t word;
    std::memcpy(&word, out.data(), 4);
    EXPECT_EQ(FloatToRGB9E5(1.0f, 0.5f, 0.25f), word);
    out = Convert(22, out, 20);
    EXPECT_EQ(FloatBytes({1.0f, 0.5f, 0.25f, 1.0f}), out);
}

TEST(PixelFormatConversion, YUY2HasNoConverters)
{
    ConversionPlan plan;
    plan.Make(kTexFormatYUY2, kTexFormatRGBA32);
    EXPECT_FALSE(plan.IsUsable());
    plan.Make(kTexFormatRGBA32, kTexFormatYUY2);
    EXPECT_FALSE(plan.IsUsable());
    EXPECT_EQ(nullptr, FindDirectConverter(kTexFormatRGB24, kTexFormatRGBA32));
    EXPECT_NE(nullptr, FindDirectConverter(kTexFormatRGB24, kTexFormatRGB565));
}

TEST(PixelFormatConversion, BlockVariantSplit)
{
    EXPECT_EQ(8u, GetBlockVariantPixelCount(9, 4, 0, 4, 4));
    EXPECT_EQ(8u, GetBlockVariantPixelCount(12, 4, 4, 3, 4)); // reserve 2, v = 10
    EXPECT_EQ(0u, GetBlockVariantPixelCount(7, 4, 4, 3, 4));  // v = 5: per pixel
    EXPECT_EQ(0u, GetBlockVariantPixelCount(4, 4, 0, 4, 4));
    EXPECT_EQ(32u, GetBlockVariantPixelCount(40, 16, 0, 1, 4));

    // A row converted with the block variant equals the same pixels converted one by one.
    const FormatConverter* conv = FindDirectConverter(18, 5);
    ASSERT_NE(nullptr, conv);
    EXPECT_EQ(4, conv->blockLength);
    const Bytes in = FloatBytes({0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 2.0f});
    Bytes row(36), single(36);
    RunConverter(*conv, ConvertRowJob{row.data(), in.data(), 4, 4, 9});
    for (int i = 0; i < 9; ++i)
        RunConverter(*conv, ConvertRowJob{single.data() + 4 * i, in.data() + 4 * i, 4, 4, 1});
    EXPECT_EQ(single, row);
}

TEST(PixelFormatConversion, PixelLayouts)
{
    EXPECT_EQ(0xF800u, GetPixelLayout(7).red.mask);
    EXPECT_EQ(kPixelKindHalf, GetPixelLayout(17).kind);
    EXPECT_EQ(0x8u, GetPixelLayout(20).alpha.mask);
    // Formats without a record read as Alpha8.
    EXPECT_EQ(1, GetPixelLayout(kTexFormatDXT1).bytesPerPixel);
    EXPECT_EQ(0xFFu, GetPixelLayout(kTexFormatInternalL8).alpha.mask);
}

TEST(HalfToFloat, ExactValues)
{
    EXPECT_EQ(1.0f, HalfToFloat(0x3C00));
    EXPECT_EQ(-2.0f, HalfToFloat(0xC000));
    EXPECT_EQ(std::ldexp(1.0f, -24), HalfToFloat(0x0001));
    EXPECT_TRUE(std::isinf(HalfToFloat(0x7C00)));
    EXPECT_TRUE(std::isnan(HalfToFloat(0x7E00)));
    for (uint32_t h = 0; h < 0x7C00; h += 97)
        EXPECT_EQ(h, FloatToHalf(HalfToFloat((uint16_t)h))) << h;
}
} // namespace

namespace
{
TEST(PixelFormatConversion, RowPathsMatchThePerPixelRules)
{
    // Every direct converter's row path (integer channel plans, block variants) against the rules.
    const TextureFormat formats[] = {5, 1001, 1, 7, 3, 1002, 2, 8, 1000, 13, 14, 4, 63, 62, 9, 18, 19, 23, 20, 6, 15, 16, 17, 22};
    uint32_t seed = 99;
    int checked = 0;
    for (TextureFormat s : formats)
        for (TextureFormat d : formats)
        {
            const FormatConverter* conv = FindDirectConverter(s, d);
            if (conv == nullptr)
                continue;
            const uint32_t sb = GetBytesFromTextureFormat(s), db = GetBytesFromTextureFormat(d);
            const uint32_t count = 37;
            Bytes in(count * sb), row(count * db + 16), single(db);
            for (uint8_t& b : in)
            {
                seed = seed * 1664525u + 1013904223u;
                b = (uint8_t)(seed >> 24);
            }
            // Floats from random bytes may be NaN or huge; keep them in a sane range.
            if (IsFloatTextureFormat(s))
                for (uint32_t i = 0; i < count * sb / 4; ++i)
                {
                    const float f = (float)in[i * 4] / 200.0f - 0.1f;
                    std::memcpy(&in[i * 4], &f, 4);
                }
            RunConverter(*conv, ConvertRowJob{row.data(), in.data(), (uint8_t)db, (uint8_t)sb, count});
            for (uint32_t i = 0; i < count; ++i)
            {
                ConvertPixelByRules(s, d, &in[i * sb], single.data());
                ASSERT_EQ(single, Bytes(&row[i * db], &row[i * db] + db)) << s << " -> " << d << " pixel " << i;
            }
            ++checked;
        }
    EXPECT_GT(checked, 100);
}
} // namespace
