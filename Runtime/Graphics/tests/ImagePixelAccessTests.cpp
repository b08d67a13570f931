#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Graphics/ImagePixelAccess.h"
#include "Runtime/Graphics/tests/ImageTestSupport.h"

namespace
{
typedef std::vector<uint8_t> Bytes;

const char* const kReadError =
    "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, R8, Alpha8, RGBAFloat, RGBAHalf or one of supported compressed formats.";
const char* const kWriteError = "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, R8, Alpha8 or one of float formats";

TEST(PixelAccess, ReadAndWriteSinglePixels)
{
    ColorRGBAf c;
    const Bytes argbf = FloatBytes({0.25f, 1.0f, 0.5f, 0.0f});
    ASSERT_TRUE(ReadPixelRGBAf(argbf.data(), kTexFormatARGBFloat, c));
    EXPECT_EQ(ColorRGBAf(1.0f, 0.5f, 0.0f, 0.25f), c);
    const Bytes a8 = {51};
    ASSERT_TRUE(ReadPixelRGBAf(a8.data(), kTexFormatAlpha8, c));
    EXPECT_EQ(ColorRGBAf(1.0f, 1.0f, 1.0f, 51 / 255.0f), c);
    const Bytes rg = {255, 0};
    ASSERT_TRUE(ReadPixelRGBAf(rg.data(), kTexFormatRG16, c));
    EXPECT_EQ(ColorRGBAf(1.0f, 0.0f, 1.0f, 1.0f), c);
    const Bytes p565 = {0x1F, 0xF8};
    ASSERT_TRUE(ReadPixelRGBAf(p565.data(), kTexFormatRGB565, c));
    EXPECT_EQ(ColorRGBAf(31 * 0.032258064f, 0.0f, 31 * 0.032258064f, 1.0f), c);
    const Bytes bgra = {1, 2, 3, 4};
    ASSERT_TRUE(ReadPixelRGBAf(bgra.data(), kTexFormatBGRA32, c));
    EXPECT_EQ(ColorRGBAf(3 / 255.0f, 2 / 255.0f, 1 / 255.0f, 4 / 255.0f), c);

    Bytes px(4, 0);
    ASSERT_TRUE(WritePixelRGBAf(px.data(), ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f), kTexFormatRGBA4444));
    EXPECT_EQ(0x8888, px[0] | (px[1] << 8));
    ASSERT_TRUE(WritePixelRGBAf(px.data(), ColorRGBAf(1.0f, 0.0f, 0.0f, 0.5f), kTexFormatInternalA1RGB5));
    EXPECT_EQ(0x8000 | (31 << 10), px[0] | (px[1] << 8));
    ASSERT_TRUE(WritePixelRGBAf(px.data(), ColorRGBAf(2.0f, -1.0f, NAN, 0.5f), kTexFormatARGB32));
    EXPECT_EQ((Bytes{128, 255, 0, 0}), px);

    ImageLogCapture log;
    Bytes yuy(2, 0x33);
    ColorRGBAf untouched(9, 9, 9, 9);
    EXPECT_FALSE(ReadPixelRGBAf(yuy.data(), kTexFormatYUY2, untouched));
    EXPECT_EQ(ColorRGBAf(9, 9, 9, 9), untouched);
    EXPECT_FALSE(WritePixelRGBAf(yuy.data(), c, kTexFormatYUY2));
    EXPECT_EQ(Bytes(2, 0x33), yuy);
    ASSERT_EQ(2u, log.messages().size());
    EXPECT_EQ(kReadError, log.messages()[0]);
    EXPECT_EQ(kWriteError, log.messages()[1]);
}

TEST(PixelAccess, AddressingAndBilinearSamples)
{
    EXPECT_EQ(3, AddressPixelCoordinate(-1, 4, false));
    EXPECT_EQ(1, AddressPixelCoordinate(-7, 4, false));
    EXPECT_EQ(1, AddressPixelCoordinate(9, 4, false));
    EXPECT_EQ(0, AddressPixelCoordinate(-1, 4, true));
    EXPECT_EQ(3, AddressPixelCoordinate(9, 4, true));
    EXPECT_EQ(0, AddressPixelCoordinate(5, 0, false));

    const Bytes row = {0, 255, 128, 64}; // R8, 4 x 1
    EXPECT_EQ(64 / 255.0f, GetPixelAddressed(row.data(), 4, 1, kTexFormatR8, false, false, -1, 0).r);
    EXPECT_NEAR(0.5f, SampleBilinear(row.data(), 4, 1, kTexFormatR8, false, false, 0.5f / 4, 0.0f).r, 1e-6f);
    EXPECT_EQ(0.0f, SampleBilinear(row.data(), 4, 1, kTexFormatR8, false, false, 1.0f, 0.0f).r);  // wraps to column 0
    EXPECT_EQ(64 / 255.0f, SampleBilinear(row.data(), 4, 1, kTexFormatR8, true, true, 1.0f, 0.0f).r); // last column

    Bytes target(4, 0);
    SetPixelAddressed(ImageView(4, 1, kTexFormatR8, target.data()), -1, 3, false, true, ColorRGBAf(1, 0, 0, 0));
    EXPECT_EQ((Bytes{0, 0, 0, 255}), target);

    ImageLogCapture log;
    const Bytes dxt(8, 0);
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), GetPixelAddressed(dxt.data(), 4, 4, kTexFormatDXT1, false, false, 0, 0));
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), SampleBilinear(dxt.data(), 4, 4, kTexFormatPVRTC_RGB4, false, false, 0, 0));
    ASSERT_EQ(2u, log.messages().size());
    EXPECT_EQ(kReadError, log.messages()[1]);
}

TEST(PixelAccess, RectangleChecksReportTheirMessages)
{
    const Bytes level(4 * 4 * 4, 7);
    ColorRGBAf out[16];
    ColorRGBA32 out32[16];
    ImageLogCapture log;
    EXPECT_FALSE(ReadPixelRect(level.data(), 4, 4, kTexFormatRGBA32, -2, -3, 1, 1, out));
    EXPECT_EQ("Texture rectangle is out of bounds (-3 < 0)", log.messages().back());
    EXPECT_FALSE(ReadPixelRect(level.data(), 4, 4, kTexFormatRGBA32, 3, 3, 2, 2, out));
    EXPECT_EQ("Texture rectangle is out of bounds (3 + 2 > 4)", log.messages().back());
    EXPECT_FALSE(ReadPixelRect32(level.data(), 4, 4, kTexFormatRGBA32, 0, 0, 0, 1, out32));
    EXPECT_EQ("Width and height must be positive", log.messages().back());
    EXPECT_FALSE(ReadPixelRect32(level.data(), 4, 4, kTexFormatBGR24, 0, 0, 1, 1, out32));
    EXPECT_EQ(kReadError, log.messages().back());
    EXPECT_FALSE(ReadPixelRect32(level.data(), 4, 4, kTexFormatRG16, 0, 0, 1, 1, out32));
    EXPECT_EQ(kReadError, log.messages().back());
    EXPECT_FALSE(ReadPixelRect(level.data(), 4, 4, kTexFormatDXT5, 0, 0, 4, 4, out));
    EXPECT_EQ("Cannot access pixel data of compressed texture formats which cannot be partially decompressed (such as Crunch).", log.messages().back());

    Bytes pvrtc(32, 0);
    EXPECT_FALSE(ReadPixelRect(pvrtc.data(), 8, 8, kTexFormatPVRTC_RGBA4, 0, 0, 4, 4, out));
    EXPECT_EQ("Cannot access pixel data of compressed texture formats which cannot be partially decompressed (such as Crunch).", log.messages().back());
    std::vector<ColorRGBAf> whole(64);
    EXPECT_TRUE(ReadPixelRect(pvrtc.data(), 8, 8, kTexFormatPVRTC_RGBA4, 0, 0, 8, 8, whole.data()));

    Bytes writable(4 * 4 * 2, 0);
    const ColorRGBAf colors[4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}};
    EXPECT_FALSE(WritePixelRect(writable.data(), 4, 4, kTexFormatRG16, 0, 0, 2, 2, 3, colors));
    EXPECT_EQ("Array size must be at least width*height", log.messages().back());
    EXPECT_FALSE(WritePixelRect(writable.data(), 4, 4, kTexFormatRG16, 3, 0, 2, 2, 4, colors));
    EXPECT_EQ("Texture rectangle is out of bounds", log.messages().back());
    EXPECT_FALSE(WritePixelRect(writable.data(), 4, 4, kTexFormatETC_RGB4, 0, 0, 2, 2, 4, colors));
    EXPECT_EQ(kWriteError, log.messages().back());
    EXPECT_FALSE(WritePixelRect(writable.data(), 4, 4, kTexFormatBGRA32, 0, 0, 2, 2, 4, colors));
    EXPECT_EQ(kWriteError, log.messages().back());
    EXPECT_TRUE(WritePixelRect(writable.data(), 4, 4, kTexFormatRG16, 1, 1, 2, 2, 4, colors));
    EXPECT_EQ((Bytes{255, 0, 0, 255}), Bytes(writable.begin() + 10, writable.begin() + 14));
    EXPECT_EQ((Bytes{0, 0, 255, 255}), Bytes(writable.begin() + 18, writable.begin() + 22));
}

TEST(PixelAccess, RectangleReadsOfUncompressedFormats)
{
    const Bytes p565 = {0x1F, 0xF8, 0xE0, 0x07}; // magenta, green
    ColorRGBA32 out32[2];
    ASSERT_TRUE(ReadPixelRect32(p565.data(), 2, 1, kTexFormatRGB565, 0, 0, 2, 1, out32));
    EXPECT_EQ(ColorRGBA32(255, 0, 255, 255), out32[0]);
    EXPECT_EQ(ColorRGBA32(0, 255, 0, 255), out32[1]);
    const Bytes r16 = {0x34, 0x12};
    ASSERT_TRUE(ReadPixelRect32(r16.data(), 1, 1, kTexFormatR16, 0, 0, 1, 1, out32));
    EXPECT_EQ(ColorRGBA32(0x12, 255, 255, 255), out32[0]);
    const Bytes a8 = {9};
    ASSERT_TRUE(ReadPixelRect32(a8.data(), 1, 1, kTexFormatAlpha8, 0, 0, 1, 1, out32));
    EXPECT_EQ(ColorRGBA32(255, 255, 255, 9), out32[0]);
    const Bytes f = FloatBytes({0.5f, 2.0f, -1.0f, 1.0f});
    ASSERT_TRUE(ReadPixelRect32(f.data(), 1, 1, kTexFormatRGBAFloat, 0, 0, 1, 1, out32));
    EXPECT_EQ(ColorRGBA32(128, 255, 0, 255), out32[0]);
    ColorRGBAf outf[1];
    const Bytes argb = {10, 20, 30, 40};
    ASSERT_TRUE(ReadPixelRect(argb.data(), 1, 1, kTexFormatARGB32, 0, 0, 1, 1, outf));
    EXPECT_EQ(ColorRGBAf(20 / 255.0f, 30 / 255.0f, 40 / 255.0f, 10 / 255.0f), outf[0]);
}

TEST(PixelAccess, CompressedRegionsDecodeTheirBlocks)
{
    // An 8 x 4 EAC R level (two blocks): block 0 base 10, block 1 base 200 (multiplier 0).
    Bytes level;
    for (uint64_t w : {0x0A00000000000000ull, 0xC800000000000000ull})
        for (int i = 7; i >= 0; --i)
            level.push_back((uint8_t)(w >> (8 * i)));
    ColorRGBA32 out[4];
    ASSERT_TRUE(ReadPixelRect32(level.data(), 8, 4, kTexFormatEAC_R, 3, 1, 2, 2, out));
    EXPECT_EQ(ColorRGBA32(10, 0, 0, 255), out[0]);
    EXPECT_EQ(ColorRGBA32(200, 0, 0, 255), out[1]);
    EXPECT_EQ(ColorRGBA32(200, 0, 0, 255), out[3]);
    EXPECT_EQ(200 / 255.0f, GetPixelAddressed(level.data(), 8, 4, kTexFormatEAC_R, false, false, 6, 3).r);
    EXPECT_NEAR(105 / 255.0f, SampleBilinear(level.data(), 8, 4, kTexFormatEAC_R, true, true, 3.5f / 8, 0.0f).r, 1e-6f);
}
} // namespace
