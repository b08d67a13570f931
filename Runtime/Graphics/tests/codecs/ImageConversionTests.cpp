// Image codecs: PNG, JPEG, EXR and TGA encoding of textures and images, and LoadImage with its
// placeholder and the PNG colour types that need expanding. The odd PNG files are written here
// with libpng.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <png.h>
#include <tinyexr.h>

#include "Runtime/Graphics/ImageConversion.h"
#include "Runtime/Graphics/tests/codecs/CodecTestSupport.h"

using namespace codectest;

namespace
{
void AppendPng(png_structp png, png_bytep data, png_size_t n)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

// A PNG of `rows` (already packed for the bit depth and colour type), with optional PLTE and tRNS.
std::vector<uint8_t> WritePng(int width, int height, int bitDepth, int colorType, const std::vector<std::vector<uint8_t>>& rows,
                              const std::vector<png_color>& palette = {}, const std::vector<uint8_t>& trns = {})
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, AppendPng, nullptr);
    png_set_IHDR(png, info, width, height, bitDepth, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (!trns.empty())
        png_set_tRNS(png, info, trns.data(), static_cast<int>(trns.size()), nullptr);
    png_write_info(png, info);
    for (const auto& row : rows)
        png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// ARGB32 pixel (x, y) of stored row y.
const uint8_t* Argb(Texture2D& t, int x, int y)
{
    return t.GetImageData()->GetData() + (static_cast<size_t>(y) * t.GetDataWidth() + x) * 4;
}

Texture2D* MakeFilled(int w, int h, TextureFormat format)
{
    Texture2D* t = Make();
    t->InitTexture(w, h, format);
    return t;
}
} // namespace

TEST(ImageConversionTests, PngRoundTripKeepsPixelsAndColourType)
{
    AllFormatsScope caps;
    struct Case
    {
        TextureFormat format;
        int colorType;
    } cases[] = {{kTexFormatRGB24, 2}, {kTexFormatARGB32, 6}, {kTexFormatRHalf, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        Texture2D* t = MakeFilled(3, 2, c.format);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                t->SetPixel(0, x, y, ColorRGBAf(y == 0 ? 1.0f : 0.0f, x / 2.0f, y == 1 ? 1.0f : 0.0f, 0.5f));
        dynamic_array<uint8_t> png(kMemTempAlloc);
        ASSERT_TRUE(EncodeTexture(*t, png, kTextureEncodePNG, 0));
        ASSERT_GT(png.size(), 26u);
        EXPECT_EQ(png[25], c.colorType);

        // The file's first scanline is the picture's top row (stored row 1: blue).
        ImageMemorySource source{png.data(), png.size()};
        PngDecoder decoder;
        decoder.Open(&source, MemoryReadFunction);
        ASSERT_EQ(decoder.GetWidth(), 3u);
        std::vector<uint8_t> rgba(3 * 2 * 4);
        decoder.Decode(rgba.data(), 12, false, kTexFormatRGBA32);
        ASSERT_FALSE(decoder.Failed());
        EXPECT_EQ(rgba[0], 0);
        if (c.format != kTexFormatRHalf)
        {
            EXPECT_EQ(rgba[2], 255);
        }
        EXPECT_EQ(rgba[12], 255);

        Texture2D* back = Make();
        ASSERT_TRUE(LoadImage(*back, png.data(), png.size(), false, false));
        EXPECT_EQ(back->GetImageData()->m_Format, kTexFormatARGB32);
        if (c.format != kTexFormatRHalf)
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 3; ++x)
                {
                    const ColorRGBAf a = t->GetPixel(0, x, y), b = back->GetPixel(0, x, y);
                    EXPECT_NEAR(a.r, b.r, 1.0f / 255);
                    EXPECT_NEAR(a.g, b.g, 1.0f / 255);
                    EXPECT_NEAR(a.b, b.b, 1.0f / 255);
                    EXPECT_NEAR(c.colorType == 6 ? a.a : 1.0f, b.a, 1.0f / 255);
                }
        DeleteObject(back);
        DeleteObject(t);
    }
}

TEST(ImageConversionTests, JpegDecodesWithinToleranceTopRowLast)
{
    Texture2D* t = MakeFilled(16, 16, kTexFormatRGB24);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            t->SetPixel(0, x, y, y < 8 ? ColorRGBAf(0.8f, 0.2f, 0.1f, 1) : ColorRGBAf(0.1f, 0.3f, 0.9f, 1));
    dynamic_array<uint8_t> jpg(kMemTempAlloc);
    ASSERT_TRUE(EncodeTexture(*t, jpg, kTextureEncodeJPG, 90));
    ASSERT_GT(jpg.size(), 2u);
    EXPECT_EQ(jpg[0], 0xFF);
    Texture2D* back = Make();
    ASSERT_TRUE(LoadImage(*back, jpg.data(), jpg.size(), false, false));
    EXPECT_EQ(back->GetImageData()->m_Format, kTexFormatRGB24);
    for (int y : {0, 15})
    {
        const ColorRGBAf a = t->GetPixel(0, 3, y), b = back->GetPixel(0, 3, y);
        EXPECT_NEAR(a.r, b.r, 0.06f);
        EXPECT_NEAR(a.b, b.b, 0.06f);
    }
    // Truncated halfway: completed with an end marker, never a crash, always true.
    Texture2D* cut = Make();
    EXPECT_TRUE(LoadImage(*cut, jpg.data(), jpg.size() / 2, false, false));
    DeleteObject(cut);
    DeleteObject(back);
    DeleteObject(t);
}

TEST(ImageConversionTests, ExrLoadsBackThroughTinyexr)
{
    AllFormatsScope caps;
    LogScope log;
    Texture2D* t = MakeFilled(2, 2, kTexFormatRGBAFloat);
    t->SetPixel(0, 0, 1, ColorRGBAf(2.5f, 0.25f, 0.0f, 0.5f)); // top-left of the picture
    t->SetPixel(0, 0, 0, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f));
    for (int flags : {0, kEXRFlagOutputAsFloat | kEXRFlagCompressZIP, int(kEXRFlagCompressPIZ)})
    {
        SCOPED_TRACE(flags);
        dynamic_array<uint8_t> exr(kMemTempAlloc);
        ASSERT_TRUE(EncodeTexture(*t, exr, kTextureEncodeEXR, flags));
        float* rgba = nullptr;
        int w = 0, h = 0;
        const char* err = nullptr;
        ASSERT_EQ(LoadEXRFromMemory(&rgba, &w, &h, exr.data(), exr.size(), &err), TINYEXR_SUCCESS);
        EXPECT_EQ(w, 2);
        EXPECT_EQ(rgba[0], 2.5f);
        EXPECT_EQ(rgba[1], 0.25f);
        EXPECT_EQ(rgba[3], 0.5f);
        EXPECT_EQ(rgba[8 + 1], 1.0f); // second file row is the bottom
        free(rgba);
    }
    Texture2D* ldr = MakeFilled(2, 2, kTexFormatRGBA32);
    dynamic_array<uint8_t> none(kMemTempAlloc);
    EXPECT_FALSE(EncodeTexture(*ldr, none, kTextureEncodeEXR, 0));
    EXPECT_EQ(TestLog::Count("Unsupported texture format - Texture2D::EncodeToEXR needs an uncompressed HDR texture format."), 1u);
    DeleteObject(ldr);
    DeleteObject(t);
}

TEST(ImageConversionTests, TgaHeaderAndBottomRowFirst)
{
    struct Case
    {
        TextureFormat format;
        uint8_t bits;
        size_t pixelBytes;
    } cases[] = {{kTexFormatRGB24, 24, 3}, {kTexFormatRGBA32, 32, 4}};
    for (const Case& c : cases)
    {
        Texture2D* t = MakeFilled(300, 2, c.format);
        t->SetPixel(0, 0, 0, ColorRGBAf(1.0f, 0.0f, 0.2f, 1.0f));
        dynamic_array<uint8_t> tga(kMemTempAlloc);
        ASSERT_TRUE(EncodeTexture(*t, tga, kTextureEncodeTGA, 0));
        const uint8_t expected[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x2C, 0x01, 2, 0, c.bits, 0};
        ASSERT_EQ(tga.size(), 18 + 300 * 2 * c.pixelBytes);
        EXPECT_EQ(std::memcmp(tga.data(), expected, 18), 0);
        EXPECT_EQ(tga[18], 51);  // blue first
        EXPECT_EQ(tga[20], 255); // then red
        DeleteObject(t);
    }
}

TEST(ImageConversionTests, CompressedAndUnknownFormatsFail)
{
    AllFormatsScope caps;
    LogScope log;
    Texture2D* t = MakeFilled(4, 4, kTexFormatETC2_RGBA8);
    dynamic_array<uint8_t> out(kMemTempAlloc);
    EXPECT_FALSE(EncodeTexture(*t, out, kTextureEncodePNG, 0));
    EXPECT_EQ(TestLog::Count("Unsupported texture format - Texture2D::EncodeTo functions do not support compressed texture formats."), 1u);
    Texture2D* plain = MakeFilled(4, 4, kTexFormatRGBA32);
    EXPECT_FALSE(EncodeTexture(*plain, out, 9, 0));
    EXPECT_EQ(TestLog::Count("Failed to encode to <Unknown 'TextureEncodeFormat' value>"), 1u);
    DeleteObject(plain);
    DeleteObject(t);
}

TEST(ImageConversionTests, UndecodableDataGivesThePlaceholder)
{
    const std::vector<uint8_t> pngHeaderOnly = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0};
    const std::vector<uint8_t> garbage = {'G', 'I', 'F', '8', '9'};
    const std::vector<uint8_t> badJpeg = {0xFF, 0xD8, 0x00, 0x13, 0x77};
    for (const auto* data : {&pngHeaderOnly, &garbage, &badJpeg, static_cast<const std::vector<uint8_t>*>(nullptr)})
    {
        Texture2D* t = Make();
        EXPECT_TRUE(LoadImage(*t, data != nullptr ? data->data() : nullptr, data != nullptr ? data->size() : 0, false, false));
        ASSERT_EQ(t->GetDataWidth(), 8);
        ASSERT_EQ(t->GetImageData()->m_Format, kTexFormatRGB24);
        const uint8_t* p = t->GetImageData()->GetData();
        auto red = [p](int x, int y) { return p[(y * 8 + x) * 3 + 1] == 0; };
        EXPECT_TRUE(red(3, 0) && red(4, 0) && !red(2, 0));
        for (int x = 0; x < 8; ++x)
            EXPECT_FALSE(red(x, 2));
        EXPECT_TRUE(red(1, 5) && red(6, 6) && red(2, 7) && red(5, 7) && !red(6, 7));
        DeleteObject(t);
    }
}

TEST(ImageConversionTests, PngColourTypesThatNeedExpanding)
{
    // Palette with tRNS: index 0 opaque red, index 1 half-transparent green.
    const std::vector<png_color> palette = {{255, 0, 0}, {0, 255, 0}};
    const auto paletted = WritePng(2, 1, 8, PNG_COLOR_TYPE_PALETTE, {{0, 1}}, palette, {255, 128});
    // 16-bit RGB: 0x1234 stays 0x12.
    const auto wide = WritePng(1, 1, 16, PNG_COLOR_TYPE_RGB, {{0x12, 0x34, 0xAB, 0xCD, 0xFF, 0xFF}});
    // Grey 2-bit: levels 0..3 become 0, 85, 170, 255.
    const auto grey2 = WritePng(4, 1, 2, PNG_COLOR_TYPE_GRAY, {{0x1B}});

    Texture2D* t = Make();
    ASSERT_TRUE(LoadImage(*t, paletted.data(), paletted.size(), false, false));
    EXPECT_EQ(t->GetImageData()->m_Format, kTexFormatARGB32);
    EXPECT_EQ(Argb(*t, 0, 0)[0], 255);
    EXPECT_EQ(Argb(*t, 0, 0)[1], 255);
    EXPECT_EQ(Argb(*t, 1, 0)[0], 128);
    EXPECT_EQ(Argb(*t, 1, 0)[2], 255);

    ASSERT_TRUE(LoadImage(*t, wide.data(), wide.size(), false, false));
    EXPECT_EQ(Argb(*t, 0, 0)[0], 255);
    EXPECT_EQ(Argb(*t, 0, 0)[1], 0x12);
    EXPECT_EQ(Argb(*t, 0, 0)[2], 0xAB);

    ASSERT_TRUE(LoadImage(*t, grey2.data(), grey2.size(), false, false));
    ASSERT_EQ(t->GetDataWidth(), 4);
    const uint8_t levels[4] = {0, 85, 170, 255};
    for (int x = 0; x < 4; ++x)
    {
        EXPECT_EQ(Argb(*t, x, 0)[1], levels[x]);
        EXPECT_EQ(Argb(*t, x, 0)[3], levels[x]);
    }
    DeleteObject(t);
}

TEST(ImageConversionTests, SameShapeKeepsTheBlockAndNonReadableStays)
{
    Texture2D* t = Make();
    ASSERT_TRUE(t->InitTexture(2, 1, kTexFormatARGB32));
    const TextureImageData* block = t->GetImageData();
    const auto png = WritePng(2, 1, 8, PNG_COLOR_TYPE_RGB, {{1, 2, 3, 4, 5, 6}});
    ASSERT_TRUE(LoadImage(*t, png.data(), png.size(), false, false));
    EXPECT_EQ(t->GetImageData(), block);
    EXPECT_EQ(Argb(*t, 1, 0)[3], 6);

    ASSERT_TRUE(LoadImageAndUpload(*t, png.data(), png.size(), false, true));
    EXPECT_FALSE(t->IsReadable());
    EXPECT_TRUE(t->IsNoLongerReadable());
    DeleteObject(t);
}
