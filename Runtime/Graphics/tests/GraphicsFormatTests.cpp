#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Graphics/GraphicsFormat.h"

namespace
{
TEST(GraphicsFormatTable, DisplayNamesOfEveryRow)
{
    static const char* const kNames[kGraphicsFormatCount] = {
        "None",
        "R8 sRGB",
        "RG8 sRGB",
        "RGB8 sRGB",
        "RGBA8 sRGB",
        "R8 UNorm",
        "RG8 UNorm",
        "RGB8 UNorm",
        "RGBA8 UNorm",
        "R8 SNorm",
        "RG8 SNorm",
        "RGB8 SNorm",
        "RGBA8 SNorm",
        "R8 UInt",
        "RG8 UInt",
        "RGB8 UInt",
        "RGBA8 UInt",
        "R8 SInt",
        "RG8 SInt",
        "RGB8 SInt",
        "RGBA8 SInt",
        "R16 UNorm",
        "RG16 UNorm",
        "RGB16 UNorm",
        "RGBA16 UNorm",
        "R16 SNorm",
        "RG16 SNorm",
        "RGB16 SNorm",
        "RGBA16 SNorm",
        "R16 UInt",
        "RG16 UInt",
        "RGB16 UInt",
        "RGBA16 UInt",
        "R16 SInt",
        "RG16 SInt",
        "RGB16 SInt",
        "RGBA16 SInt",
        "R32 UInt",
        "RG32 UInt",
        "RGB32 UInt",
        "RGBA32 UInt",
        "R32 SInt",
        "RG32 SInt",
        "RGB32 SInt",
        "RGBA32 SInt",
        "R16 SFloat",
        "RG16 SFloat",
        "RGB16 SFloat",
        "RGBA16 SFloat",
        "R32 SFloat",
        "RG32 SFloat",
        "RGB32 SFloat",
        "RGBA32 SFloat",
        "Luminance8 UNorm",
        "Alpha8 UNorm",
        "Alpha16 UNorm",
        "BGR8 sRGB",
        "BGRA8 sRGB",
        "BGR8 UNorm",
        "BGRA8 UNorm",
        "BGR8 SNorm",
        "BGRA8 SNorm",
        "BGR8 UInt",
        "BGRA8 UInt",
        "BGR8 SInt",
        "BGRA8 SInt",
        "RGBA4 UNorm",
        "BGRA4 UNorm",
        "R5G6B5 UNorm",
        "B5G6B5 UNorm",
        "RGB5A1 UNorm",
        "BGR5A1 UNorm",
        "A1RGB5 UNorm",
        "RGB9E5 UFloat",
        "RG11B10 UFloat",
        "RGB10A2 UNorm",
        "RGB10A2 UInt",
        "RGB10A2 SInt",
        "BGR10A2 UNorm",
        "BGR10A2 UInt",
        "BGR10A2 SInt",
        "BGR10A2XR sRGB",
        "BGR10A2XR UNorm",
        "BGR10XR sRGB",
        "BGR10XR UNorm",
        "BGRA10XR sRGB",
        "BGRA10XR UNorm",
        "ARGB8 sRGB",
        "ARGB8 UNorm",
        "ARGB32 SFloat",
        "D16 UNorm",
        "D24 UNorm",
        "D24 UNorm S8 UInt",
        "D32 SFloat",
        "D32 SFloat S8 UInt",
        "S8 UInt",
        "RGB Compressed DXT1 sRGB",
        "RGB Compressed DXT1 UNorm",
        "RGBA Compressed DXT3 sRGB",
        "RGBA Compressed DXT3 UNorm",
        "RGBA Compressed DXT5 sRGB",
        "RGBA Compressed DXT5 UNorm",
        "R Compressed BC4 UNorm",
        "R Compressed BC4 SNorm",
        "RG Compressed BC5 UNorm",
        "RG Compressed BC5 SNorm",
        "RGB Compressed BC6H UFloat",
        "RGB Compressed BC6H SFloat",
        "RGBA Compressed BC7 sRGB",
        "RGBA Compressed BC7 UNorm",
        "RGB Compressed PVRTC 2BPP sRGB",
        "RGB Compressed PVRTC 2BPP UNorm",
        "RGB Compressed PVRTC 4BPP sRGB",
        "RGB Compressed PVRTC 4BPP UNorm",
        "RGBA Compressed PVRTC 2BPP sRGB",
        "RGBA Compressed PVRTC 2BPP UNorm",
        "RGBA Compressed PVRTC 4BPP sRGB",
        "RGBA Compressed PVRTC 4BPP UNorm",
        "RGB Compressed ETC UNorm",
        "RGB Compressed ETC2 sRGB",
        "RGB Compressed ETC2 UNorm",
        "RGBA Compressed ETC2 punchthrough sRGB",
        "RGBA Compressed ETC2 punchthrough UNorm",
        "RGBA Compressed ETC2 sRGB",
        "RGBA Compressed ETC2 UNorm",
        "R Compressed EAC UNorm",
        "R Compressed EAC SNorm",
        "RG Compressed EAC UNorm",
        "RG Compressed EAC SNorm",
        "RGBA Compressed ASTC4X4 sRGB",
        "RGBA Compressed ASTC4X4 UNorm",
        "RGBA Compressed ASTC5X5 sRGB",
        "RGBA Compressed ASTC5X5 UNorm",
        "RGBA Compressed ASTC6X6 sRGB",
        "RGBA Compressed ASTC6X6 UNorm",
        "RGBA Compressed ASTC8X8 sRGB",
        "RGBA Compressed ASTC8X8 UNorm",
        "RGBA Compressed ASTC10X10 sRGB",
        "RGBA Compressed ASTC10X10 UNorm",
        "RGBA Compressed ASTC12X12 sRGB",
        "RGBA Compressed ASTC12X12 UNorm",
        "YUV",
        "RGBA4 UNorm",
        "RGBA4 UNorm",
        "RGBA4",
        "RGBA4",
        "YUV",
    };
    for (int f = 0; f < kGraphicsFormatCount; ++f)
        EXPECT_EQ(kNames[f], GetFormatString(f)) << f;
}

TEST(GraphicsFormatTable, RowFacts)
{
    // Family flag values, component counts and the column values that feed the devices.
    struct Case { GraphicsFormat f; uint32_t flags; int block; int bw; int fallback; int tex; int rt; int color; int alpha; };
    const Case cases[] = {
        {kFormatR8_SRGB, 0x1C, 1, 1, 4, 63, 16, 1, 0},
        {kFormatR8G8B8A8_UNorm, 0x1018, 4, 1, 0, 4, 0, 3, 1},
        {kFormatR8G8B8A8_SNorm, 0x28, 4, 1, 0, 0, 29, 3, 1},
        {kFormatR32G32B32A32_SInt, 0x60, 16, 1, 0, 0, 17, 3, 1},
        {kFormatR16G16B16A16_SFloat, 0x10A0, 8, 1, 52, 17, 2, 3, 1},
        {kFormatA16_UNorm, 0x18, 2, 1, 54, 0, 29, 0, 1},
        {kFormatB8G8R8A8_SRGB, 0x101C, 4, 1, 4, 14, 20, 3, 1},
        {kFormatB5G6R5_UNorm, 0x101A, 2, 1, 68, 7, 4, 3, 0},
        {kFormatRG11B10_UFloat, 0x92, 4, 1, 47, 0, 22, 3, 0},
        {kFormatBGRA10XR_UNorm, 0x1A, 8, 1, 0, 0, 26, 3, 1},
        {kFormatA32R32G32B32_SFloat, 0xA0, 16, 1, 52, 6, 29, 3, 1},
        {kFormatD32_SFloat_S8_UInt, 0x382, 8, 1, 0, 0, 29, 2, 0},
        {kFormatS8_UInt, 0x242, 1, 1, 0, 0, 29, 1, 0},
        {kFormatRGB_BC6H_SFloat, 0xA1, 16, 4, 48, 0, 29, 3, 0},
        {kFormatRGB_PVRTC2BPP_UNorm, 0x419, 32, 16, 8, 30, 29, 3, 0},
        {kFormatR_EAC_SNorm, 0x429, 8, 4, 10, 42, 29, 1, 0},
        {kFormatRGBA_ASTC10X10_SRGB, 0x1D, 16, 10, 4, 52, 29, 3, 1},
        {kFormatYUV, 0, 2, 2, 0, 21, 29, 3, 0},
        {kFormatDefaultShadow, 0x11A, 2, 1, 66, 13, 3, 3, 1},
        {kFormatDefaultVideo, 0, 2, 2, 0, 0, 21, 3, 0},
    };
    for (const Case& c : cases)
    {
        const GraphicsFormatDesc& d = GetDesc(c.f);
        EXPECT_EQ(c.flags, d.flags) << c.f;
        EXPECT_EQ(c.block, (int)GetBlockSize(c.f)) << c.f;
        EXPECT_EQ(c.bw, (int)d.blockWidth) << c.f;
        EXPECT_EQ(c.fallback, d.fallbackFormat) << c.f;
        EXPECT_EQ(c.tex, GetTextureFormat(c.f)) << c.f;
        EXPECT_EQ(c.rt, GetRenderTextureFormat(c.f)) << c.f;
        EXPECT_EQ(c.color, (int)GetColorComponentCount(c.f)) << c.f;
        EXPECT_EQ(c.alpha, (int)GetAlphaComponentCount(c.f)) << c.f;
    }
    EXPECT_EQ(0, GetDesc(kFormatNone).blockWidth);
    const GraphicsFormatDesc& argb = GetDesc(kFormatA8R8G8B8_UNorm);
    EXPECT_EQ(3, argb.swizzle[0]);
    EXPECT_EQ(2, argb.swizzle[3]);
}

TEST(GraphicsFormatTable, Classifications)
{
    for (int f = 0; f < kGraphicsFormatCount; ++f)
        EXPECT_EQ(f >= 66 && f <= 72, Is16BitPackedFormat(f)) << f;
    EXPECT_TRUE(IsFloat32Format(kFormatR32G32B32_SFloat));
    EXPECT_TRUE(IsFloat32Format(kFormatD32_SFloat));
    EXPECT_FALSE(IsFloat32Format(kFormatR16_SFloat));
    EXPECT_TRUE(IsHalfFormat(kFormatR16G16B16A16_SFloat));
    EXPECT_FALSE(IsHalfFormat(kFormatR16_UNorm));
    EXPECT_TRUE(IsDepthFormat(kFormatDefaultDepth));
    EXPECT_TRUE(IsStencilFormat(kFormatS8_UInt));
    EXPECT_TRUE(IsIntegerFormat(kFormatRGB10A2_UInt));
    EXPECT_TRUE(IsSRGBFormat(kFormatBGR10XR_SRGB));
    EXPECT_TRUE(IsCompressedFormat(kFormatRGBA_ASTC4X4_UNorm));
    EXPECT_FALSE(IsCompressedFormat(kFormatYUV));
}

TEST(GraphicsFormatTable, ImageSizes)
{
    EXPECT_EQ(64u, ComputeImageSize(4, 4, kFormatRGB_PVRTC2BPP_UNorm));
    EXPECT_EQ(18u, ComputeImageSize(6, 6, kFormatRGB_ETC_UNorm));
    EXPECT_EQ(64u, ComputeImageSize(6, 6, kFormatRGBA_ASTC5X5_UNorm));
    EXPECT_EQ(16u, ComputeImageSize(1, 1, kFormatRGBA_DXT5_UNorm));
    EXPECT_EQ(0u, ComputeImageSize(0, 4, kFormatR8G8B8A8_UNorm));
    EXPECT_EQ(48u, ComputeImageSize(2, 2, 3, kFormatR8G8B8A8_UNorm));
    // 64-bit: a 16384 x 16384 RGBA float image is 4 GiB.
    EXPECT_EQ(4294967296ull, ComputeImageSize(16384, 16384, kFormatR32G32B32A32_SFloat));
    EXPECT_EQ(64, GetRowSize(16, kFormatRGBA_DXT5_UNorm));
    EXPECT_EQ(64, GetRowSize(16, kFormatR8G8B8A8_UNorm));
    EXPECT_EQ(4u, GetMinimumSize(kFormatRGB_ETC_UNorm));
    EXPECT_EQ(16u, GetMinimumSize(kFormatRGBA_PVRTC2BPP_SRGB));
    EXPECT_EQ(1u, GetMinimumSize(kFormatRGBA_ASTC12X12_UNorm));
}

bool SupportsOnly8(GraphicsFormat f, int) { return f == kFormatR8G8B8A8_UNorm; }
bool SupportsNothing(GraphicsFormat, int) { return false; }

TEST(GraphicsFormatTable, FallbackChains)
{
    auto chain = [](GraphicsFormat f) {
        std::vector<int> out;
        for (GraphicsFormat g = GetFallbackFormat(f); g != 0; g = GetFallbackFormat(g))
            out.push_back(g);
        return out;
    };
    EXPECT_EQ((std::vector<int>{68, 7, 8}), chain(kFormatB5G6R5_UNorm));
    EXPECT_EQ((std::vector<int>{48, 52}), chain(kFormatR16G16B16_SFloat));
    EXPECT_EQ((std::vector<int>{71, 70, 8}), chain(kFormatA1RGB5_UNorm));
    EXPECT_EQ((std::vector<int>{66, 8}), chain(kFormatDefaultLDR));
    EXPECT_EQ((std::vector<int>{10, 12}), chain(kFormatRG_EAC_SNorm));
    EXPECT_TRUE(chain(kFormatD24_UNorm_S8_UInt).empty());
    EXPECT_EQ(kFormatR8G8B8A8_UNorm, FindSupportedFormatInChain(kFormatB5G6R5_UNorm, 0, &SupportsOnly8));
    EXPECT_EQ(kFormatNone, FindSupportedFormatInChain(kFormatB5G6R5_UNorm, 0, &SupportsNothing));
    EXPECT_EQ(kFormatNone, FindSupportedFormatInChain(kFormatR8G8B8A8_SNorm, 0, &SupportsOnly8));
}

TEST(GraphicsFormatTable, AntiAliasingUsage)
{
    EXPECT_EQ(0, GetAntiAliasingUsageIndex(3));
    EXPECT_EQ(0, GetAntiAliasingUsageIndex(1));
    EXPECT_EQ(2, GetAntiAliasingUsageIndex(4));
    EXPECT_EQ(11, GetAntiAliasingUsageEntry(3).usage);
    EXPECT_EQ(8, GetAntiAliasingUsageEntry(3).sampleCount);
}
} // namespace

#include "Runtime/Graphics/GraphicsFormatUtilityBindings.h"

namespace
{
TEST(GraphicsFormatUtilityBindings, ScriptValuesOutsideTheTableReadAsNone)
{
    EXPECT_TRUE(GraphicsFormatUtilityBindings::IsSRGBFormat(kFormatR8G8B8A8_SRGB));
    EXPECT_FALSE(GraphicsFormatUtilityBindings::IsSRGBFormat(-5));
    EXPECT_FALSE(GraphicsFormatUtilityBindings::IsSRGBFormat(100000));
    EXPECT_EQ(29, GraphicsFormatUtilityBindings::GetRenderTextureFormat(100000));
    EXPECT_EQ(2, GraphicsFormatUtilityBindings::GetRenderTextureFormat(kFormatR16G16B16A16_SFloat));
    EXPECT_EQ(kFormatRGB_ETC2_SRGB, GraphicsFormatUtilityBindings::GetGraphicsFormat_Native_TextureFormat(34, true));
    EXPECT_EQ(kFormatNone, GraphicsFormatUtilityBindings::GetGraphicsFormat_Native_TextureFormat(-1, true));
    EXPECT_FALSE(GraphicsFormatUtilityBindings::IsCompressedTextureFormat(60));
    EXPECT_TRUE(GraphicsFormatUtilityBindings::IsCompressedTextureFormat(65));
}
} // namespace
