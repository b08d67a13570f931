// Texture2D pixel access in main memory: access checks, single pixels, 32-bit colour levels
// (compressed levels widened to their block), read-back rectangles, resizing and raw bytes.

#include <gtest/gtest.h>

#include "Runtime/Graphics/tests/codecs/CodecTestSupport.h"

namespace codectest
{
ReadbackDevice& Device()
{
    static ReadbackDevice* device = nullptr;
    if (device == nullptr)
    {
        device = new ReadbackDevice();
        SetGfxDevice(device);
        SetRealGfxDevice(device);
    }
    return *device;
}

namespace
{
class CodecEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        TestStartup startup;
        startup.setMainThread = true;
        startup.staticInitializers = {&RegisterTextureStaticInit};
        startup.bindClasses = [] { BindTextureClasses(); };
        StartTestEngine(startup);
        Device();
    }
};
::testing::Environment* const g_Env = ::testing::AddGlobalTestEnvironment(new CodecEnvironment());
} // namespace
} // namespace codectest

using namespace codectest;

TEST(Texture2DPixelTests, AccessWithoutPixelsLogsOnceAndAnswersWhite)
{
    LogScope log;
    Texture2D* t = Make();
    t->SetName("Photo");
    t->SetIsReadable(false);
    for (int i = 0; i < 2; ++i)
    {
        const ColorRGBAf c = t->GetPixel(0, 1, 1);
        EXPECT_EQ(c.r, 1.0f);
        EXPECT_EQ(c.a, 1.0f);
    }
    EXPECT_EQ(TestLog::Count("Texture 'Photo' is not readable, the texture memory can not be accessed from scripts."), 1u);
    t->SetIsReadable(true);
    EXPECT_EQ(t->GetPixelBilinear(0, 0.5f, 0.5f).g, 1.0f);
    EXPECT_EQ(TestLog::Count("Texture 'Photo' has no data"), 1u);
    DeleteObject(t);
}

TEST(Texture2DPixelTests, SetAndGetPixelHonourWrapAndImageIndex)
{
    LogScope log;
    Texture2D* t = Make();
    ASSERT_TRUE(t->InitTexture(4, 4, kTexFormatRGBA32));
    t->GetSettingsForWriting().m_WrapU = 0; // repeat
    const uint32_t before = t->GetUpdateCount();
    t->SetPixel(0, 5, 2, ColorRGBAf(1, 0, 0, 1)); // repeats to x = 1
    EXPECT_EQ(t->GetUpdateCount(), before + 1);
    EXPECT_EQ(t->GetPixel(0, 1, 2).r, 1.0f);
    EXPECT_EQ(t->GetPixel(0, 1, 2).g, 0.0f);
    t->SetPixel(1, 0, 0, ColorRGBAf(0, 0, 0, 0));
    EXPECT_EQ(TestLog::Count("SetPixel called on an undefined image (valid values are 0 - 0"), 1u);
    EXPECT_EQ(t->GetPixel(3, 0, 0).b, 1.0f);
    EXPECT_EQ(TestLog::Count("GetPixel called on an undefined image (valid values are 0 - 0"), 1u);
    DeleteObject(t);
}

TEST(Texture2DPixelTests, GetPixels32WidensCompressedLevelsAndChecksBufferSize)
{
    AllFormatsScope caps;
    LogScope log;
    Texture2D* t = Make();
    ASSERT_TRUE(t->InitTexture(4, 4, kTexFormatETC_RGB4, Texture2D::kMipmapsFlag));
    ASSERT_GE(t->CountMipmaps(), 2);
    std::vector<ColorRGBA32> colors(16);
    EXPECT_TRUE(t->GetPixels32(1, colors.data(), 16));
    EXPECT_FALSE(t->GetPixels32(1, colors.data(), 15));
    EXPECT_EQ(TestLog::Count("GetPixels32 failed: insufficent pixel buffer size (15), must be at least 4 x 4"), 1u);
    DeleteObject(t);
}

TEST(Texture2DPixelTests, SetPixels32ChecksFormatAndCount)
{
    AllFormatsScope caps;
    LogScope log;
    Texture2D* t = Make();
    ASSERT_TRUE(t->InitTexture(2, 2, kTexFormatRGB24));
    std::vector<ColorRGBA32> colors(5, ColorRGBA32(10, 20, 30, 40));
    t->SetPixels32(0, colors.data(), 5);
    EXPECT_EQ(TestLog::Count("SetPixels32 called with invalid number of pixels in the array"), 1u);
    EXPECT_EQ(t->GetImageData()->GetData()[0], 0xCD);
    t->SetPixels32(0, colors.data(), 4);
    std::vector<ColorRGBA32> back(4);
    ASSERT_TRUE(t->GetPixels32(0, back.data(), 4));
    EXPECT_EQ(back[3].r, 10);
    EXPECT_EQ(back[3].b, 30);
    EXPECT_EQ(back[3].a, 255); // RGB24 keeps no alpha

    ASSERT_TRUE(t->InitTexture(2, 2, kTexFormatRGBAHalf));
    t->SetPixels32(0, colors.data(), 4);
    EXPECT_EQ(TestLog::Count("SetPixels32 can only be called on a RGBA32, BGRA32, ARGB32, RGB24, BGR24 or Alpha8 texture but is being called on "
                             "TextureFormat(17)"),
              1u);
    DeleteObject(t);
}

TEST(Texture2DPixelTests, ReadPixelsClipsTheRectangleAndFlips)
{
    LogScope log;
    Texture2D* t = Make();
    ASSERT_TRUE(t->InitTexture(128, 4, kTexFormatRGBA32));
    Device().reads.clear();
    t->ReadPixels(0, 0, 0, 4, 4, 128, 0, false, false);
    EXPECT_EQ(TestLog::Count("Trying to read pixels out of bounds"), 1u);
    t->ReadPixels(0, 0, 0, -1, 4, 0, 0, false, false);
    EXPECT_EQ(TestLog::Count("Negative read pixels rectangle width|height"), 1u);
    EXPECT_TRUE(Device().reads.empty());

    t->ReadPixels(0, -10, 0, 100, 4, 0, 0, false, false);
    ASSERT_EQ(Device().reads.size(), 1u);
    EXPECT_EQ(Device().reads[0].x, 0);
    EXPECT_EQ(Device().reads[0].width, 90);

    // Wider than the texture from destX: cut to what fits; the flip turns the rows over.
    t->ReadPixels(0, 0, 0, 50, 2, 100, 1, true, false);
    ASSERT_EQ(Device().reads.size(), 2u);
    EXPECT_EQ(Device().reads[1].width, 28);
    EXPECT_EQ(t->GetPixel(0, 100, 1).g, 1.0f / 255.0f); // source row 1 now at the first written row
    EXPECT_EQ(t->GetPixel(0, 100, 2).g, 0.0f);

    Device().backBuffer = true;
    t->ReadPixels(0, 0, 0, 1, 1, 0, 0, false, false);
    Device().backBuffer = false;
    EXPECT_EQ(TestLog::Count("ReadPixels was called to read pixels from system frame buffer, while not inside drawing frame."), 1u);
    EXPECT_EQ(Device().reads.size(), 3u);

    ASSERT_TRUE(t->InitTexture(4, 4, kTexFormatAlpha8));
    t->ReadPixels(0, 0, 0, 1, 1, 0, 0, false, false);
    EXPECT_EQ(TestLog::Count("Unsupported texture format for ReadPixels - needs to be RGBA32, ARGB32, RGB24, RGBAFloat or RGBAHalf"), 1u);
    DeleteObject(t);
}

TEST(Texture2DPixelTests, ResizeAndRawData)
{
    AllFormatsScope caps;
    LogScope log;
    Texture2D* t = Make();
    ASSERT_TRUE(t->InitTexture(4, 4, kTexFormatRGBA32));
    EXPECT_FALSE(t->Resize(8, 8, kTexFormatDXT5, false));
    EXPECT_EQ(TestLog::Count("Can't resize to a compressed texture format"), 1u);
    EXPECT_EQ(t->GetDataWidth(), 4);
    EXPECT_TRUE(t->Resize(8, 2, kTexFormatRGB24, false));
    EXPECT_EQ(t->GetDataWidth(), 8);
    EXPECT_EQ(t->GetImageData()->m_Format, kTexFormatRGB24);
    EXPECT_EQ(t->GetImageData()->GetData()[0], 0xCD);

    std::vector<uint8_t> raw(48, 9);
    EXPECT_FALSE(t->LoadRawData(raw.data(), 47));
    EXPECT_TRUE(t->LoadRawData(raw.data(), 48));
    EXPECT_EQ(t->GetImageData()->GetData()[47], 9);

    t->SetIsReadable(false);
    EXPECT_FALSE(t->Resize(2, 2, kTexFormatRGB24, false));
    EXPECT_EQ(TestLog::Count("Texture is not readable."), 1u);
    DeleteObject(t);
}
