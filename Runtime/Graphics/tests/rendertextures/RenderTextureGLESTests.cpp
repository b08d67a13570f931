// Render textures on the OpenGL ES device over a headless EGL context: rendering into a render
// texture, going back to the back buffer, multisample resolves, clears and copies, all checked by
// reading the pixels back.
// vivov: own unit

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/HostGLES.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderKitModule.h"
#include "platform/egl/EGLHost.h"
#include "tests/support/TestStartup.h"

namespace
{
constexpr int kBackBufferSize = 32;

struct GLESRenderTextureFixture : ::testing::Test
{
    host::EGLHost egl;
    std::string eglError;
    GfxDevice* device = nullptr;
    GfxDevice* previous = nullptr;
    GraphicsCaps savedCaps = GetGraphicsCaps();
    std::vector<RenderTexture*> made;
    static GLESRenderTextureFixture* s_Fixture;

    void SetUp() override
    {
        s_Fixture = this;
        previous = GetGfxDevicePtr();
        HostGLESHooks hooks;
        hooks.renderingAPI = kHostRenderingAPIOpenGLES3;
        hooks.createMasterContext = [](int api) { return s_Fixture->egl.Create(api, kBackBufferSize, kBackBufferSize, s_Fixture->eglError); };
        hooks.makeMasterContextCurrent = [] { return s_Fixture->egl.MakeCurrent(); };
        hooks.getCurrentContext = [] { return host::EGLHost::CurrentContext(); };
        hooks.clearCurrentContext = [] { s_Fixture->egl.ClearCurrent(); };
        hooks.presentFrame = [] {};
        hooks.getBackBuffer = [](uint32_t& fbo, int& width, int& height) {
            fbo = s_Fixture->egl.BackBufferFramebuffer();
            width = s_Fixture->egl.Width();
            height = s_Fixture->egl.Height();
        };
        SetHostGLESHooks(hooks);
        RegisterGfxDeviceGLES();
        InitializePropertyNameRegistry();
        InitializeShaderKitModule();
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        device = InitializeGfxDevice(kHostRenderingAPIOpenGLES3);
        TestLog::Open();
    }
    void TearDown() override
    {
        TestLog::Close();
        for (RenderTexture* t : made)
            DeleteObject(t);
        if (device != nullptr)
            DestroyGfxDevice();
        CleanupShaderKitModule();
        SetGfxBackendFactory(kGfxRendererOpenGLES20, nullptr);
        SetGfxBackendFactory(kGfxRendererOpenGLES3x, nullptr);
        SetGfxBackendFactory(kGfxRendererOpenGLCore, nullptr);
        SetHostGLESHooks(HostGLESHooks());
        GetGraphicsCaps() = savedCaps;
        SetGfxDevice(previous);
        SetRealGfxDevice(previous);
        s_Fixture = nullptr;
    }

    RenderTexture* Make(int size, int antiAliasing = 1, int depthFormat = 2)
    {
        auto* t = static_cast<RenderTexture*>(Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
        t->Reset();
        RenderTextureDesc d;
        d.width = d.height = size;
        d.antiAliasing = antiAliasing;
        d.depthFormat = depthFormat;
        t->SetRenderTextureDesc(d);
        t->AwakeAfterLoad(4);
        made.push_back(t);
        return t;
    }

    // The active target's pixels (rows from the top).
    std::vector<uint8_t> Read(int width, int height)
    {
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 0);
        ImageView image(width, height, kTexFormatRGBA32, pixels.data());
        EXPECT_TRUE(device->ReadbackImage(image, 0, 0, width, height, 0, 0));
        return pixels;
    }
};
GLESRenderTextureFixture* GLESRenderTextureFixture::s_Fixture = nullptr;

#define VIVOV_REQUIRE_GLES_DEVICE()                                                                     \
    if (device == nullptr)                                                                              \
    GTEST_SKIP() << "no OpenGL ES device on this machine (Mesa's EGL is needed): " << eglError

::testing::AssertionResult AllPixelsAre(const std::vector<uint8_t>& pixels, uint8_t r, uint8_t g, uint8_t b, uint8_t a, int tolerance = 2)
{
    for (size_t i = 0; i < pixels.size(); i += 4)
    {
        const uint8_t expected[4] = {r, g, b, a};
        for (int c = 0; c < 4; ++c)
            if (std::abs(int(pixels[i + c]) - int(expected[c])) > tolerance)
                return ::testing::AssertionFailure() << "pixel " << i / 4 << " channel " << c << " is " << int(pixels[i + c]) << " not "
                                                     << int(expected[c]);
    }
    return ::testing::AssertionSuccess();
}

TEST_F(GLESRenderTextureFixture, RendersIntoARenderTextureAndBackToTheBackBuffer)
{
    VIVOV_REQUIRE_GLES_DEVICE();
    const float blue[4] = {0, 0, 1, 1};
    const float red[4] = {1, 0, 0, 1};
    RenderTexture::SetActive(nullptr);
    device->Clear(kGfxClearAll, blue, 1.0f, 0);

    RenderTexture* rt = Make(64);
    ASSERT_TRUE(RenderTexture::SetActive(rt));
    ASSERT_TRUE(rt->IsCreated());
    EXPECT_EQ(rt, RenderTexture::GetActive());
    EXPECT_EQ(64, device->GetViewport().width);
    device->Clear(kGfxClearAll, red, 1.0f, 0);
    EXPECT_TRUE(AllPixelsAre(Read(64, 64), 255, 0, 0, 255));

    RenderTexture::SetActive(nullptr);
    EXPECT_EQ(nullptr, RenderTexture::GetActive());
    EXPECT_EQ(kBackBufferSize, device->GetViewport().width);
    EXPECT_TRUE(AllPixelsAre(Read(kBackBufferSize, kBackBufferSize), 0, 0, 255, 255));

    // The render texture is an ordinary texture of its identifier: its level reads back red.
    std::vector<uint8_t> texels(64 * 64 * 4);
    ASSERT_TRUE(ReadTexturePixelsRGBA8(static_cast<GfxDeviceGLES*>(device)->GetWrapper(), rt->GetTextureID(), 0, 0, 0, 64, 64, texels.data()));
    EXPECT_TRUE(AllPixelsAre(texels, 255, 0, 0, 255));
    RenderTexture::SetActive(nullptr);

    rt->Release();
    EXPECT_FALSE(rt->IsCreated());
    EXPECT_EQ(0u, static_cast<GfxDeviceGLES*>(device)->GetRenderTargetFramebufferCount());
    EXPECT_TRUE(TestLog::Messages().empty());
}

TEST_F(GLESRenderTextureFixture, MultisampledTexturesResolveWhenLeft)
{
    VIVOV_REQUIRE_GLES_DEVICE();
    if (GetGraphicsCaps().gles.maxSamples < 4)
        GTEST_SKIP() << "the context has no 4-sample render targets";
    RenderTexture* rt = Make(16, 4);
    ASSERT_TRUE(RenderTexture::SetActive(rt));
    ASSERT_EQ(4, rt->GetColorSurface()->samples);
    ASSERT_NE(nullptr, rt->GetResolvedColorSurface());
    const float green[4] = {0, 1, 0, 1};
    device->Clear(kGfxClearAll, green, 1.0f, 0);
    RenderTexture::SetActive(nullptr);
    std::vector<uint8_t> texels(16 * 16 * 4);
    ASSERT_TRUE(ReadTexturePixelsRGBA8(static_cast<GfxDeviceGLES*>(device)->GetWrapper(), rt->GetTextureID(), 0, 0, 0, 16, 16, texels.data()));
    EXPECT_TRUE(AllPixelsAre(texels, 0, 255, 0, 255));
}
} // namespace
