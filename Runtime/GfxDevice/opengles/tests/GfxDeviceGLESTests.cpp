#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/HostGLES.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/GfxDevice/opengles/tests/EGLTestContext.h"

namespace
{
// The host's part for the device under test: the master context is the test's EGL context and the
// back buffer a 64x64 framebuffer object with 8 stencil bits.
struct TestHostGLES
{
    EGLTestContext egl{EGLTestContext::kGLES3};
    GLuint framebuffer = 0;
    GLuint color = 0;
    GLuint depthStencil = 0;
    int presents = 0;
    bool contextGiven = true;
    static constexpr int kSize = 64;

    void Install()
    {
        s_Host = this;
        HostGLESHooks hooks;
        hooks.renderingAPI = kHostRenderingAPIOpenGLES3;
        hooks.createMasterContext = [](int api) {
            if (!s_Host->contextGiven || api != kHostRenderingAPIOpenGLES3 || !s_Host->egl.MakeCurrent())
                return false;
            s_Host->MakeBackBuffer();
            return true;
        };
        hooks.makeMasterContextCurrent = [] { return s_Host->egl.MakeCurrent(); };
        hooks.getCurrentContext = [] { return reinterpret_cast<uintptr_t>(eglGetCurrentContext()); };
        hooks.clearCurrentContext = [] {};
        hooks.presentFrame = [] { ++s_Host->presents; };
        hooks.getBackBuffer = [](uint32_t& fbo, int& width, int& height) {
            fbo = s_Host->framebuffer;
            width = height = kSize;
        };
        SetHostGLESHooks(hooks);
    }
    void MakeBackBuffer()
    {
        if (framebuffer != 0)
            return;
        glGenRenderbuffers(1, &color);
        glBindRenderbuffer(GL_RENDERBUFFER, color);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSize, kSize);
        glGenRenderbuffers(1, &depthStencil);
        glBindRenderbuffer(GL_RENDERBUFFER, depthStencil);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kSize, kSize);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthStencil);
    }
    ~TestHostGLES()
    {
        SetHostGLESHooks(HostGLESHooks());
        s_Host = nullptr;
    }
    static TestHostGLES* s_Host;
};
TestHostGLES* TestHostGLES::s_Host = nullptr;

struct GfxDeviceGLESFixture : ::testing::Test
{
    TestHostGLES host;
    GfxDevice* device = nullptr;
    void SetUp() override
    {
        if (!host.egl.IsValid())
            return;
        host.Install();
        RegisterGfxDeviceGLES();
    }
    void TearDown() override
    {
        if (device != nullptr)
            DestroyGfxDevice();
        SetGfxBackendFactory(kGfxRendererOpenGLES20, nullptr);
        SetGfxBackendFactory(kGfxRendererOpenGLES3x, nullptr);
        SetGfxBackendFactory(kGfxRendererOpenGLCore, nullptr);
    }
};

// Each channel within tolerance of the expected RGBA pixel.
::testing::AssertionResult PixelNear(const uint8_t* pixel, const uint8_t expected[4], int tolerance = 2)
{
    for (int c = 0; c < 4; ++c)
        if (std::abs(int(pixel[c]) - int(expected[c])) > tolerance)
            return ::testing::AssertionFailure() << "channel " << c << " is " << int(pixel[c]) << ", expected " << int(expected[c]);
    return ::testing::AssertionSuccess();
}
} // namespace

TEST(GfxDeviceGLESNames, LevelNamesFollowTheForceClampedOption)
{
    EXPECT_STREQ(" <OpenGL ES 3.0>", GetGLESLevelName(kGLESLevelES30, false));
    EXPECT_STREQ(" <OpenGL ES 3.0 (no extensions)>", GetGLESLevelName(kGLESLevelES30, true));
    EXPECT_STREQ(" <OpenGL>", GetGLESLevelName(kGLESLevelNone, true));
    EXPECT_STREQ(" <OpenGL 4.5>", GetGLESLevelName(kGLESLevelGL45, false));
}

TEST_F(GfxDeviceGLESFixture, HostOpenGLES3GivesALevelTwoDeviceOnTheMasterContext)
{
    VIVOV_REQUIRE_EGL(host.egl);
    device = InitializeGfxDevice(kHostRenderingAPIOpenGLES3);
    ASSERT_NE(nullptr, device);
    EXPECT_EQ(kGfxRendererOpenGLES3x, device->GetRenderer());
    EXPECT_EQ(kGLESLevelES30, device->GetContextLevel());
    EXPECT_EQ(GfxThreadingMode::Direct, GetGfxThreadingMode());
    auto* gles = dynamic_cast<GfxDeviceGLES*>(device);
    ASSERT_NE(nullptr, gles);
    ASSERT_EQ(1u, gles->GetContextRegistry()->records.size());
    const ContextRecordGLES* master = gles->GetContextRegistry()->master;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(eglGetCurrentContext()), master->context);
    // Returning to the master context makes no new record.
    gles->ApplyDefaultStateForContext(1);
    EXPECT_EQ(1u, gles->GetContextRegistry()->records.size());
    EXPECT_EQ(master, gles->GetContextRegistry()->current);
    EXPECT_EQ(64, device->GetBackBufferColorSurface()->width);
    gles->SetSRGBWrite(true);
    EXPECT_FALSE(gles->GetSRGBWrite());
    EXPECT_TRUE(gles->GetRequestedSRGBWrite());
}

TEST_F(GfxDeviceGLESFixture, NoHostContextGivesNoDevice)
{
    VIVOV_REQUIRE_EGL(host.egl);
    host.contextGiven = false;
    EXPECT_EQ(nullptr, InitializeGfxDevice(kHostRenderingAPIOpenGLES3));
}

TEST_F(GfxDeviceGLESFixture, ClearedAndScissoredFrameReadsBack)
{
    VIVOV_REQUIRE_EGL(host.egl);
    device = InitializeGfxDevice(kHostRenderingAPIOpenGLES3);
    ASSERT_NE(nullptr, device);
    device->BeginFrame();
    device->SetViewport({0, 0, 64, 64});
    const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    device->Clear(kGfxClearAll, blue, 1.0f, 0);
    // A scissored clear only reaches its rectangle (GL's lower-left origin: rows 48..63 from the top).
    device->SetScissorRect({8, 0, 16, 16});
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    device->Clear(kGfxClearColor, red, 1.0f, 0);
    device->DisableScissor();
    device->EndFrame();
    device->PresentFrame();
    EXPECT_EQ(1, host.presents);

    std::vector<uint8_t> pixels(64 * 64 * 4, 0);
    ImageView image(64, 64, kTexFormatRGBA32, pixels.data());
    ASSERT_TRUE(device->ReadbackImage(image, 0, 0, 64, 64, 0, 0));
    const uint8_t kBlue[4] = {0, 0, 255, 255}, kRed[4] = {255, 0, 0, 255};
    struct Probe
    {
        int x, y;
        const uint8_t* expected;
    };
    const Probe probes[] = {{0, 0, kBlue}, {63, 63, kBlue}, {8, 63, kRed}, {23, 48, kRed}, {24, 48, kBlue}, {8, 47, kBlue}, {7, 63, kBlue}};
    for (const Probe& p : probes)
        EXPECT_TRUE(PixelNear(&pixels[(p.y * 64 + p.x) * 4], p.expected)) << "at " << p.x << "," << p.y;

    // A part of the frame into a 24-bit image at an offset; a rectangle past the image is refused.
    std::vector<uint8_t> rgb(4 * 4 * 3, 7);
    ImageView small(4, 4, kTexFormatRGB24, rgb.data());
    ASSERT_TRUE(device->ReadbackImage(small, 8, 0, 2, 2, 2, 2));
    EXPECT_EQ(7, rgb[0]);
    EXPECT_EQ(255, rgb[(3 * 4 + 3) * 3]);
    EXPECT_EQ(0, rgb[(3 * 4 + 3) * 3 + 2]);
    EXPECT_FALSE(device->ReadbackImage(small, 0, 0, 4, 4, 1, 0));
}

TEST_F(GfxDeviceGLESFixture, SparseTexturesFollowTheContextCapability)
{
    VIVOV_REQUIRE_EGL(host.egl);
    device = InitializeGfxDevice(kHostRenderingAPIOpenGLES3);
    ASSERT_NE(nullptr, device);
    auto* gles = dynamic_cast<GfxDeviceGLES*>(device);
    ASSERT_NE(nullptr, gles);
    const TextureID id = 47;
    int tileW = 0, tileH = 0;
    gles->CreateSparseTexture(id, 256, 256, kFormatR8G8B8A8_UNorm, 1, &tileW, &tileH);
    if (GetGraphicsCaps().sparseTextureSupport == 0)
    {
        // Not supported: 1 by 1 tiles, nothing made, tile uploads do nothing.
        EXPECT_EQ(1, tileW);
        EXPECT_EQ(1, tileH);
        EXPECT_EQ(0u, gles->GetSparseTextureCount());
        EXPECT_EQ(nullptr, GetTextureGLES(id));
        const std::vector<uint8_t> tile(64, 0xFF);
        gles->UploadSparseTextureTile(id, 0, 0, 0, tile.data(), tile.size(), 16);
        EXPECT_EQ(nullptr, GetTextureGLES(id));
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
        return;
    }
    // Supported: a committed tile reads back what was uploaded.
    ASSERT_EQ(1u, gles->GetSparseTextureCount());
    ASSERT_GT(tileW, 0);
    ASSERT_GT(tileH, 0);
    std::vector<uint8_t> tile(static_cast<size_t>(tileW) * tileH * 4);
    for (size_t i = 0; i < tile.size(); ++i)
        tile[i] = static_cast<uint8_t>(i * 5 + 3);
    gles->UploadSparseTextureTile(id, 0, 0, 0, tile.data(), tile.size(), tileW * 4);
    std::vector<uint8_t> back(tile.size());
    ASSERT_TRUE(ReadTexturePixelsRGBA8(gles->GetWrapper(), id, 0, 0, 0, tileW, tileH, back.data()));
    EXPECT_EQ(tile, back);
    gles->DeleteTexture(id);
    EXPECT_EQ(0u, gles->GetSparseTextureCount());
}
