#include <gtest/gtest.h>

#include "Runtime/Graphics/TextureFormat.h"

namespace
{
TEST(TextureFormat, GraphicsFormatOfTextureFormats)
{
    EXPECT_EQ(kFormatRGB_ETC2_SRGB, GetGraphicsFormat(kTexFormatETC_RGB4, true));
    EXPECT_EQ(kFormatRGB_ETC_UNorm, GetGraphicsFormat(kTexFormatETC_RGB4, false));
    EXPECT_EQ(kFormatR16_UNorm, GetGraphicsFormat(kTexFormatR16, true));
    EXPECT_EQ(kFormatRGB_ETC_UNorm, GetGraphicsFormat(kTexFormatETC_RGB4_Alt, true));
    EXPECT_EQ(kFormatR8G8B8A8_SRGB, GetGraphicsFormat(kTexFormatRGBA32, true));
    EXPECT_EQ(kFormatA8R8G8B8_SRGB, GetGraphicsFormat(kTexFormatARGB32, true));
    EXPECT_EQ(kFormatRGBA_ASTC12X12_SRGB, GetGraphicsFormat(kTexFormatASTC_RGBA_12x12, true));
    EXPECT_EQ(kFormatNone, GetGraphicsFormat(37, false));
    EXPECT_EQ(kFormatNone, GetGraphicsFormat(kTexFormatInternalRGBA8, false));
    // Every valid uncompressed format maps back to itself through its graphics format.
    for (int f = 1; f <= 65; ++f)
    {
        if (!IsValidTextureFormat(f) || GetBytesFromTextureFormat(f) == 0)
            continue;
        EXPECT_EQ(f, GetTextureFormat(GetGraphicsFormat(f, false))) << f;
    }
}

TEST(TextureFormat, Classification)
{
    for (int f = 0; f <= 70; ++f)
    {
        const bool compressed = (f >= 10 && f <= 12) || (f >= 24 && f <= 34) || (f >= 41 && f <= 59) || f == 64 || f == 65;
        EXPECT_EQ(compressed, IsAnyCompressedTextureFormat(f)) << f;
        const bool valid = (f >= 1 && f <= 34) || (f >= 41 && f <= 59) || (f >= 62 && f <= 65);
        EXPECT_EQ(valid, IsValidTextureFormat(f)) << f;
    }
    EXPECT_TRUE(IsHDRTextureFormat(kTexFormatBC6H));
    EXPECT_FALSE(IsHDRTextureFormat(kTexFormatYUY2));
    EXPECT_TRUE(IsHalfTextureFormat(kTexFormatRGBAHalf));
    EXPECT_TRUE(IsFloatTextureFormat(kTexFormatRGBFloat));
    EXPECT_FALSE(IsFloatTextureFormat(kTexFormatRGB9e5Float));
    EXPECT_EQ(kTexFormatETC2_RGBA8, GetUncrunchedFormat(kTexFormatETC2_RGBA8Crunched));
    EXPECT_EQ(kTexFormatDXT1, GetUncrunchedFormat(kTexFormatDXT1Crunched));
    EXPECT_EQ(kTexFormatRGB24, GetUncrunchedFormat(kTexFormatRGB24));
    EXPECT_TRUE(IsReadPixelsFormat(kTexFormatRGBAHalf, 0));
    EXPECT_FALSE(IsReadPixelsFormat(kTexFormatRGB565, 0));
    EXPECT_TRUE(IsReadPixelsFormat(kTexFormatRGB565, 11));
    EXPECT_FALSE(IsReadPixelsFormat(kTexFormatBGRA32, 8));
}

TEST(TextureFormat, SizesAndAlignment)
{
    EXPECT_EQ(4u, GetBytesFromTextureFormat(kTexFormatInternalRGBA8));
    EXPECT_EQ(1u, GetBytesFromTextureFormat(kTexFormatInternalL8));
    EXPECT_EQ(2u, GetBytesFromTextureFormat(kTexFormatInternalA1RGB5));
    EXPECT_EQ(12u, GetBytesFromTextureFormat(kTexFormatRGBFloat));
    EXPECT_EQ(0u, TextureFormatBytesPerPixel(kTexFormatDXT1));
    EXPECT_EQ(0u, TextureFormatBytesPerPixel(kTexFormatDXT1Crunched));
    EXPECT_EQ(0u, TextureFormatBytesPerPixel(kTexFormatETC2_RGBA8Crunched));
    EXPECT_EQ(1u, TextureFormatBytesPerPixel(kTexFormatR8));
    EXPECT_EQ(4u, TextureFormatBytesPerPixel(kTexFormatRGBA32));
    EXPECT_EQ(30, GetRowBytesFromWidthAndFormat(10, kTexFormatRGB24));
    EXPECT_EQ(16, GetMinimumTextureSize(kTexFormatPVRTC_RGBA2));
    EXPECT_EQ(8, GetMinimumTextureSize(kTexFormatPVRTC_RGB4));
    EXPECT_EQ(4, GetMinimumTextureSize(kTexFormatETC2_RGBA8Crunched));
    EXPECT_EQ(1, GetMinimumTextureSize(kTexFormatASTC_RGB_4x4));
    EXPECT_EQ(1, GetTextureFormatAlignment(kTexFormatPVRTC_RGB4));
    EXPECT_EQ(4, GetTextureFormatAlignment(kTexFormatBC7));
}

TEST(TextureFormat, ComputeTextureSize)
{
    struct Case { int w, h; TextureFormat f; uint64_t size; };
    const Case cases[] = {
        {0, 16, kTexFormatRGBA32, 0},     {16, -1, kTexFormatDXT1, 0},      {1, 1, kTexFormatDXT5, 16},
        {1, 1, kTexFormatPVRTC_RGB2, 32}, {1, 1, kTexFormatPVRTC_RGB4, 32}, {256, 256, kTexFormatDXT1Crunched, 0},
        {5, 5, kTexFormatDXT1, 32},       {6, 6, kTexFormatETC2_RGBA8, 64}, {6, 6, kTexFormatASTC_RGB_5x5, 64},
        {13, 1, kTexFormatASTC_RGBA_12x12, 32}, {3, 2, kTexFormatYUY2, 12}, {3, 2, kTexFormatRGB24, 18},
        {17, 9, kTexFormatPVRTC_RGBA2, 24 * 3}, {4, 4, kTexFormatETC_RGB4_Alt, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.size, ComputeTextureSize(c.w, c.h, c.f)) << c.w << "x" << c.h << " " << c.f;
    EXPECT_EQ(4u, ComputeFullMipChainSize(1, 1, kTexFormatRGBA32));
    EXPECT_EQ(44u, ComputeFullMipChainSize(4, 2, kTexFormatRGBA32));
    EXPECT_EQ(24u, ComputeFullMipChainSize(4, 4, kTexFormatDXT1));
    EXPECT_EQ(0u, ComputeMipChainSize(0, 4, kTexFormatRGBA32, 3));
    EXPECT_EQ(64u + 16 + 4, ComputeMipChainSize(4, 4, kTexFormatRGBA32, 3));
}

TEST(TextureFormat, MipLevelForSize)
{
    struct Case { int fw, fh, w, h, level; };
    const Case cases[] = {
        {256, 256, 64, 64, 2}, {256, 128, 64, 64, 2}, {1024, 512, 100, 100, 3},
        {257, 256, 256, 256, 1}, {256, 256, 512, 512, 0}, {100, 100, 100, 100, 0}, {16, 16, 0, 0, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.level, GetMipLevelForSize(c.fw, c.fh, c.w, c.h)) << c.fw << " " << c.w;
}
} // namespace
