#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/CrunchedTexture.h"
#include "Runtime/Graphics/ETCDecompression.h"
#include "Runtime/Graphics/PVRTCDecompression.h"
#include "Runtime/Graphics/TextureDecompression.h"
#include "Runtime/Graphics/tests/ImageTestSupport.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "platform/crunch/CrunchKit.h"

namespace
{
typedef std::vector<uint8_t> Bytes;

Bytes BigEndian(std::initializer_list<uint64_t> words)
{
    Bytes out;
    for (uint64_t w : words)
        for (int i = 7; i >= 0; --i)
            out.push_back((uint8_t)(w >> (8 * i)));
    return out;
}

Bytes Pixel(const uint8_t px[16][4], int x, int y) { return Bytes(px[y * 4 + x], px[y * 4 + x] + 4); }

// Individual mode: left half base 170 (table 0), right half 85 (table 1); pixel (3, 3) index 3.
const uint64_t kIndividualBlock = 0xA500000480008000ull;
// Differential mode, flipped: top base (132, 0, 255), bottom (140, 0, 247), table 7, every index 2.
const uint64_t kDifferentialBlock = 0x8100FFFFFFFF0000ull;
// T mode: paints (221, 0, 0), 152, 136 and 120 grey; row 0 uses indices 0, 1, 2, 3.
const uint64_t kTModeBlock = 0xF900888711001010ull;
// Planar mode: red rises along x from 0 to 255, all else 0.
const uint64_t kPlanarBlock = 0x0000047F00000000ull;
// EAC: base 100, multiplier 2, table 0; pixel (0, 0) index 7, the others 0.
const uint64_t kEACBlock = 0x6420E00000000000ull;

TEST(ETCBlockDecoder, ColorModes)
{
    uint8_t px[16][4];
    DecodeETC2ColorBlock(kIndividualBlock, false, px);
    EXPECT_EQ((Bytes{172, 2, 2, 255}), Pixel(px, 0, 0));
    EXPECT_EQ((Bytes{172, 2, 2, 255}), Pixel(px, 1, 3));
    EXPECT_EQ((Bytes{90, 5, 5, 255}), Pixel(px, 2, 0));
    EXPECT_EQ((Bytes{68, 0, 0, 255}), Pixel(px, 3, 3));

    DecodeETC2ColorBlock(kDifferentialBlock, false, px);
    EXPECT_EQ((Bytes{85, 0, 208, 255}), Pixel(px, 3, 1));
    EXPECT_EQ((Bytes{93, 0, 200, 255}), Pixel(px, 0, 2));

    DecodeETC2ColorBlock(kTModeBlock, false, px);
    EXPECT_EQ((Bytes{221, 0, 0, 255}), Pixel(px, 0, 0));
    EXPECT_EQ((Bytes{152, 152, 152, 255}), Pixel(px, 1, 0));
    EXPECT_EQ((Bytes{136, 136, 136, 255}), Pixel(px, 2, 0));
    EXPECT_EQ((Bytes{120, 120, 120, 255}), Pixel(px, 3, 0));

    DecodeETC2ColorBlock(kPlanarBlock, false, px);
    for (int y = 0; y < 4; ++y)
    {
        EXPECT_EQ((Bytes{0, 0, 0, 255}), Pixel(px, 0, y));
        EXPECT_EQ((Bytes{64, 0, 0, 255}), Pixel(px, 1, y));
        EXPECT_EQ((Bytes{128, 0, 0, 255}), Pixel(px, 2, y));
        EXPECT_EQ((Bytes{191, 0, 0, 255}), Pixel(px, 3, y));
    }
}

TEST(ETCBlockDecoder, PunchThroughAndEAC)
{
    uint8_t px[16][4];
    // Opaque flag clear: index 2 is transparent black, index 0 the plain base colour.
    DecodeETC2ColorBlock(0x8100FFFD000F0000ull, true, px);
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ((Bytes{0, 0, 0, 0}), Pixel(px, 0, y));
    EXPECT_EQ((Bytes{132, 0, 255, 255}), Pixel(px, 1, 0));
    EXPECT_EQ((Bytes{140, 0, 247, 255}), Pixel(px, 1, 3));
    // Opaque flag set: nothing transparent, index 2 is -small.
    DecodeETC2ColorBlock(0x8100FFFF000F0000ull, true, px);
    EXPECT_EQ((Bytes{85, 0, 208, 255}), Pixel(px, 0, 0));

    uint8_t v[16];
    DecodeEACBlock(kEACBlock, v);
    EXPECT_EQ(128, v[0]);
    for (int i = 1; i < 16; ++i)
        EXPECT_EQ(94, v[i]);
    DecodeEACBlock(0x8000FFFFFFFFFFFFull, v); // multiplier 0: the base everywhere
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(128, v[i]);
}

TEST(DecompressNativeTextureFormat, ETCImagesAndDestinations)
{
    // ETC1 data through ETC_RGB4 and ETC2_RGB alike; 6 x 6 clips the right and bottom blocks.
    const Bytes blocks = BigEndian({kIndividualBlock, kIndividualBlock, kIndividualBlock, kIndividualBlock});
    for (TextureFormat f : {kTexFormatETC_RGB4, kTexFormatETC2_RGB})
    {
        Bytes dst(6 * 6 * 4 + 8, 0xCD);
        ASSERT_TRUE(DecompressNativeTextureFormat(f, kTexFormatRGBA32, 6, 6, blocks.data(), 6, 6, dst.data()));
        EXPECT_EQ((Bytes{172, 2, 2, 255}), Bytes(&dst[(5 * 6 + 4) * 4], &dst[(5 * 6 + 4) * 4 + 4])); // block (1, 1) pixel (0, 1)
        EXPECT_EQ((Bytes{90, 5, 5, 255}), Bytes(&dst[(0 * 6 + 2) * 4], &dst[(0 * 6 + 2) * 4 + 4]));
        EXPECT_EQ(Bytes(8, 0xCD), Bytes(dst.end() - 8, dst.end()));
    }

    // A white block as RGB565.
    const Bytes white = BigEndian({0xFFFFFFFC0000FFFFull});
    Bytes p565(4 * 4 * 2);
    ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatETC_RGB4, kTexFormatRGB565, 4, 4, white.data(), 4, 4, p565.data()));
    EXPECT_EQ(Bytes(32, 0xFF), p565);

    // ETC2 RGBA 8 x 8 into 4 x 4: every block writes its top-left 2 x 2.
    Bytes rgba8;
    for (int i = 0; i < 4; ++i)
    {
        const Bytes b = BigEndian({0x8000000000000000ull | ((uint64_t)(i * 40) << 56), kTModeBlock});
        rgba8.insert(rgba8.end(), b.begin(), b.end());
    }
    Bytes small(4 * 4 * 4 + 4, 0xCD);
    ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatETC2_RGBA8, kTexFormatRGBA32, 8, 8, rgba8.data(), 4, 4, small.data()));
    EXPECT_EQ((Bytes{221, 0, 0, 128}), Bytes(&small[0], &small[4]));
    EXPECT_EQ((Bytes{152, 152, 152, 128}), Bytes(&small[4], &small[8]));
    EXPECT_EQ((Bytes{221, 0, 0, 168}), Bytes(&small[8], &small[12]));      // block 1
    EXPECT_EQ((Bytes{221, 0, 0, 248}), Bytes(&small[(2 * 4 + 2) * 4], &small[(2 * 4 + 2) * 4 + 4])); // block 3
    EXPECT_EQ(Bytes(4, 0xCD), Bytes(small.end() - 4, small.end()));

    // ETC2 RGBA into RGBA4444: alpha 128 gives nibble 8, the colour block fills R, G, B.
    const Bytes one = BigEndian({0x8000000000000000ull, kTModeBlock});
    Bytes p4444(32);
    ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatETC2_RGBA8, kTexFormatRGBA4444, 4, 4, one.data(), 4, 4, p4444.data()));
    EXPECT_EQ(0xD008, p4444[0] | (p4444[1] << 8));

    // EAC R into RGBA32 and R8; EAC RG into RG16.
    const Bytes eac = BigEndian({kEACBlock});
    Bytes e32(64), e8(16);
    ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatEAC_R, kTexFormatRGBA32, 4, 4, eac.data(), 4, 4, e32.data()));
    EXPECT_EQ((Bytes{128, 0, 0, 255, 94, 0, 0, 255}), Bytes(e32.begin(), e32.begin() + 8));
    ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatEAC_R, kTexFormatR8, 4, 4, eac.data(), 4, 4, e8.data()));
    EXPECT_EQ((Bytes{128, 94, 94, 94}), Bytes(e8.begin(), e8.begin() + 4));
    const Bytes eacRG = BigEndian({kEACBlock, 0x8000FFFFFFFFFFFFull});
    Bytes rg(32);
    ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatEAC_RG, kTexFormatRG16, 4, 4, eacRG.data(), 4, 4, rg.data()));
    EXPECT_EQ((Bytes{128, 128, 94, 128}), Bytes(rg.begin(), rg.begin() + 4));
}

TEST(DecompressNativeTextureFormat, FormatsWithoutDecoderWriteNothing)
{
    Bytes src(64, 0x11), dst(64, 0xCD);
    for (TextureFormat f : {kTexFormatDXT5, kTexFormatBC7, kTexFormatEAC_R_SIGNED, kTexFormatRGBA32, kTexFormatDXT1Crunched})
    {
        EXPECT_FALSE(DecompressNativeTextureFormat(f, kTexFormatRGBA32, 4, 4, src.data(), 4, 4, dst.data())) << f;
        EXPECT_EQ(Bytes(64, 0xCD), dst);
    }
}

TEST(DecompressNativeTextureFormat, PVRTC)
{
    // Colour A opaque black, colour B opaque white: modulation 0 takes A, 3 takes B.
    auto block = [](uint32_t modulation) {
        Bytes b(8);
        const uint32_t color = 0xFFFF8000u;
        std::memcpy(&b[0], &modulation, 4);
        std::memcpy(&b[4], &color, 4);
        return b;
    };
    for (uint32_t modulation : {0u, 0xFFFFFFFFu})
    {
        Bytes src;
        for (int i = 0; i < 4; ++i)
        {
            const Bytes b = block(modulation);
            src.insert(src.end(), b.begin(), b.end());
        }
        Bytes dst(2 * 2 * 4 + 4, 0xCD);
        ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatPVRTC_RGBA4, kTexFormatRGBA32, 2, 2, src.data(), 2, 2, dst.data()));
        const uint8_t c = modulation == 0 ? 0 : 255;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ((Bytes{c, c, c, 255}), Bytes(&dst[4 * i], &dst[4 * i + 4])) << i;
        EXPECT_EQ(Bytes(4, 0xCD), Bytes(dst.end() - 4, dst.end()));
    }
    // Punch-through mode: index 2 halves the blend and clears alpha.
    Bytes punch;
    for (int i = 0; i < 4; ++i)
    {
        Bytes b(8);
        const uint32_t modulation = 0xAAAAAAAAu, color = 0xFFFF8001u;
        std::memcpy(&b[0], &modulation, 4);
        std::memcpy(&b[4], &color, 4);
        punch.insert(punch.end(), b.begin(), b.end());
    }
    Bytes out(16 * 4);
    ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatPVRTC_RGB4, kTexFormatRGBA32, 4, 4, punch.data(), 4, 4, out.data()));
    EXPECT_EQ((Bytes{127, 127, 127, 0}), Bytes(out.begin(), out.begin() + 4));

    EXPECT_EQ(2u, PVRTCTwiddle(4, 4, 1, 0));
    EXPECT_EQ(1u, PVRTCTwiddle(4, 4, 0, 1));
    EXPECT_EQ(8u, PVRTCTwiddle(4, 4, 2, 0));
    EXPECT_EQ(7u, PVRTCTwiddle(4, 2, 3, 1));
}

Bytes VoidExtentBlock(uint16_t r, uint16_t g, uint16_t b, uint16_t a)
{
    Bytes block = {0xFC, 0x0D, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    for (uint16_t c : {r, g, b, a})
    {
        block.push_back((uint8_t)c);
        block.push_back((uint8_t)(c >> 8));
    }
    return block;
}

TEST(ConvertImage, DecodesASTCThroughTheKitStandIn)
{
    const Bytes astc = VoidExtentBlock(0xFF00, 0x8000, 0x0000, 0xFFFF);
    Bytes dst(4 * 4 * 4, 0xCD);
    ASSERT_TRUE(ConvertImage(kFormatRGBA_ASTC4X4_UNorm, astc.data(), kFormatR8G8B8A8_UNorm, dst.data(), 4, 4, 1));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ((Bytes{255, 128, 0, 255}), Bytes(&dst[4 * i], &dst[4 * i + 4]));

    // 5 x 5 blocks cover a 6 x 6 image with four blocks.
    Bytes four;
    for (int i = 0; i < 4; ++i)
    {
        const Bytes b = VoidExtentBlock((uint16_t)(i * 0x1000), 0, 0, 0xFFFF);
        four.insert(four.end(), b.begin(), b.end());
    }
    Bytes d6(6 * 6 * 4);
    ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatASTC_RGBA_5x5, kTexFormatRGBA32, 6, 6, four.data(), 6, 6, d6.data()));
    EXPECT_EQ(0x30, d6[(5 * 6 + 5) * 4]);
    EXPECT_EQ(0x10, d6[(0 * 6 + 5) * 4]);

    // Blocks the stand-in cannot decode: false, destination untouched.
    Bytes normal(16, 0x42), untouched(64, 0xCD);
    EXPECT_FALSE(ConvertImage(kFormatRGBA_ASTC4X4_SRGB, normal.data(), kFormatR8G8B8A8_SRGB, untouched.data(), 4, 4, 1));
    EXPECT_EQ(Bytes(64, 0xCD), untouched);
}

TEST(ConvertImage, UncompressedImagesThroughBlits)
{
    // Two 2 x 1 BGRA images into RGBA with padded destination rows.
    const Bytes src = {1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15, 16, 17, 18};
    Bytes dst(2 * 12, 0xCD);
    ASSERT_TRUE(ConvertImage(kFormatB8G8R8A8_UNorm, src.data(), kFormatR8G8B8A8_UNorm, dst.data(), 12, 2, 1, 2));
    // Images advance by their own sizes (8 bytes), the row pitch applies within an image.
    EXPECT_EQ((Bytes{3, 2, 1, 4, 7, 6, 5, 8, 13, 12, 11, 14, 17, 16, 15, 18}), Bytes(dst.begin(), dst.begin() + 16));
    EXPECT_EQ(Bytes(8, 0xCD), Bytes(dst.begin() + 16, dst.end()));
}

// Every format samples or none does.
void SetSampleSupport(bool supported)
{
    for (uint32_t& bits : GetGraphicsCaps().formatSupport)
        bits = supported ? (bits | 1u) : (bits & ~1u);
}

std::string* g_Console = nullptr;
bool CaptureConsole(int32_t, const char* format, va_list args)
{
    char buffer[512];
    vsnprintf(buffer, sizeof(buffer), format, args);
    if (g_Console != nullptr)
        *g_Console += buffer;
    return false;
}

TEST(TextureDecompression, UnsupportedFormatsAndWarnings)
{
    const GraphicsCaps saved = GetGraphicsCaps();
    SetSampleSupport(false);
    EXPECT_TRUE(IsCompressedFormatUnsupported(kTexFormatETC2_RGBA8, false));
    EXPECT_FALSE(IsCompressedFormatUnsupported(kTexFormatRGBA32, false));
    SetSampleSupport(true);
    EXPECT_FALSE(IsCompressedFormatUnsupported(kTexFormatETC2_RGBA8, true));
    GetGraphicsCaps() = saved;

    std::string console;
    g_Console = &console;
    SetConsoleHook(&CaptureConsole);
    struct Case { TextureFormat f; const char* text; };
    const Case cases[] = {
        {11, "WARNING: DXT texture format is not supported, decompressing texture\n"},
        {42, "WARNING: EAC texture format is not supported, decompressing texture\n"},
        {64, "WARNING: ETC texture format is not supported, decompressing texture\n"},
        {65, "WARNING: ETC2 texture format is not supported, decompressing texture\n"},
        {31, "WARNING: PVRTC texture format is not supported, decompressing texture\n"},
        {59, "WARNING: ASTC texture format is not supported, decompressing texture\n"},
        {25, "WARNING: BC6H/BC7 texture format is not supported, decompressing texture\n"},
        {26, "WARNING: BC4/BC5 texture format is not supported, decompressing texture\n"},
        {29, "WARNING: Crunch texture format is not supported, decompressing texture\n"},
        {60, "WARNING: Compressed texture format (60) is not supported, decompressing texture\n"},
    };
    for (const Case& c : cases)
    {
        console.clear();
        WarnUnsupportedCompressedFormat(c.f);
        EXPECT_EQ(c.text, console) << c.f;
    }
    console.clear();
    WarnUnsupportedGraphicsFormat(kFormatRGBA_ETC2_SRGB);
    EXPECT_EQ("WARNING: RGBA Compressed ETC2 sRGB format is not supported, decompressing texture\n", console);
    console.clear();
    AstcInternalError("astc.cpp", 12);
    EXPECT_EQ("ASTCenc: Internal error: File=astc.cpp Line=12\n", console);
    SetConsoleHook(nullptr);
    g_Console = nullptr;
}

// A crunch kit that accepts any file and records the unpacked levels.
struct FakeCrunch
{
    static inline uint32_t userData = 1;
    static inline int32_t format = 0;
    static inline std::vector<uint32_t> levels;
    static inline std::vector<uint32_t> pitches;
    static inline std::vector<std::vector<void*>> faces;
    static inline int ends = 0;
    static inline int faceCount = 1;
    static void* Begin(const void*, uint32_t) { return &ends; }
    static bool Info(const void*, uint32_t, CrunchKit::TextureInfo* info)
    {
        EXPECT_EQ(40u, info->structSize);
        info->userData0 = userData;
        info->format = format;
        return true;
    }
    static bool Level(void*, void** f, uint32_t, uint32_t pitch, uint32_t level)
    {
        levels.push_back(level);
        pitches.push_back(pitch);
        faces.emplace_back(f, f + faceCount);
        return true;
    }
    static bool End(void*)
    {
        ++ends;
        return true;
    }
};

TEST(DecrunchTexture, StubAndKitSequence)
{
    ImageLogCapture log;
    const Bytes file(32, 1);
    uint32_t size = 32;
    TextureFormat format = kTexFormatDXT1Crunched;
    EXPECT_EQ(nullptr, DecrunchTexture(file.data(), size, format, 3, 4, 4, 1, kMemTexture, 0));
    ASSERT_EQ(1u, log.messages().size());
    EXPECT_EQ("Failed getting crunch texture info.", log.messages()[0]);
    EXPECT_EQ(32u, size);

    const CrunchKit::Functions fake = {&FakeCrunch::Begin, &FakeCrunch::Info, &FakeCrunch::Level, &FakeCrunch::End};
    CrunchKit::SetFunctions(&fake);
    FakeCrunch::userData = 0;
    EXPECT_EQ(nullptr, DecrunchTexture(file.data(), size, format, 3, 4, 4, 1, kMemTexture, 0));
    EXPECT_NE(std::string::npos, log.messages().back().find("older version of Crunch"));
    EXPECT_EQ(1, FakeCrunch::ends);

    FakeCrunch::userData = 1;
    uint8_t* data = DecrunchTexture(file.data(), size, format, 3, 4, 4, 1, kMemTexture, 0);
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(kTexFormatDXT1, format);
    EXPECT_EQ(24u, size);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2}), FakeCrunch::levels);
    EXPECT_EQ((std::vector<uint32_t>{8, 8, 8}), FakeCrunch::pitches);
    EXPECT_EQ((void*)(data + 16), FakeCrunch::faces[2][0]);
    VIVOV_FREE(kMemTexture, data);

    // Six faces of an ETC2 RGBA 8 x 8 texture from mip 1: six chains of 4 x 4, 2 x 2, 1 x 1.
    FakeCrunch::levels.clear();
    FakeCrunch::faces.clear();
    FakeCrunch::format = 12;
    FakeCrunch::faceCount = 6;
    format = kTexFormatETC2_RGBA8Crunched;
    size = 32;
    data = DecrunchTexture(file.data(), size, format, 4, 8, 8, 6, kMemTexture, 1);
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(kTexFormatETC2_RGBA8, format);
    EXPECT_EQ(6u * 48u, size);
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3}), FakeCrunch::levels);
    EXPECT_EQ((void*)(data + 5 * 48 + 16), FakeCrunch::faces[1][5]);
    VIVOV_FREE(kMemTexture, data);
    CrunchKit::SetFunctions(nullptr);
}
} // namespace

#include "Runtime/Graphics/TextureCaps.h"

namespace
{
TEST(TextureCaps, NonPowerOfTwoSupportLevels)
{
    const int saved = GetGraphicsCaps().npotSupport;
    GetGraphicsCaps().npotSupport = 1;
    EXPECT_TRUE(HasNPOTSupport(false));
    EXPECT_FALSE(HasNPOTSupport(true));
    GetGraphicsCaps().npotSupport = 2;
    EXPECT_TRUE(HasNPOTSupport(true));
    GetGraphicsCaps().npotSupport = 0;
    EXPECT_FALSE(HasNPOTSupport(false));
    GetGraphicsCaps().npotSupport = saved;
}
} // namespace
