// The display's reduced-resolution path on the OpenGL ES device: the engine renders into a smaller
// rendering surface bound as its target, and the present draws it over the whole screen through
// the screen manager's blit texture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <GLES3/gl3.h>

#include "Classes/engine/DisplayManager.h"
#include "Classes/engine/DisplaySurfaceGLES.h"
#include "PlatformDependent/iPhonePlayer/ScreenManager.h"
#include "Runtime/BaseClasses/DestroyObjects.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/HostGLES.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/Graphics/LowerResBlitTexture.h"
#include "Runtime/Graphics/TextureClasses.h"
#include "platform/egl/EGLHost.h"
#include "tests/support/TestStartup.h"

namespace
{
class DisplayBlitEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        TestStartup startup;
        startup.setMainThread = true;
        startup.bindClasses = [] { BindTextureClasses(); };
        startup.messages = false;
        StartTestEngine(startup);
    }
};
::testing::Environment* const g_Env = ::testing::AddGlobalTestEnvironment(new DisplayBlitEnvironment());

host::EGLHost* g_EGL = nullptr;

RenderingSurfaceParams Params(int32_t renderWidth, int32_t renderHeight)
{
    RenderingSurfaceParams p{};
    p.msaaSampleCount = 1;
    p.renderWidth = renderWidth;
    p.renderHeight = renderHeight;
    return p;
}

// The OpenGL ES device on a 64x64 EGL back buffer, with a screen manager.
struct DisplayBlitFixture : ::testing::Test
{
    host::EGLHost egl;
    std::string error;
    GfxDevice* device = nullptr;
    GfxDeviceGLES* gles = nullptr;
    ScreenManager screen;
    void SetUp() override
    {
        if (!egl.Create(3, 64, 64, error))
            return;
        g_EGL = &egl;
        HostGLESHooks hooks;
        hooks.renderingAPI = kHostRenderingAPIOpenGLES3;
        hooks.createMasterContext = [](int) { return g_EGL->MakeCurrent(); };
        hooks.makeMasterContextCurrent = [] { return g_EGL->MakeCurrent(); };
        hooks.getCurrentContext = [] { return host::EGLHost::CurrentContext(); };
        hooks.clearCurrentContext = [] {};
        hooks.presentFrame = [] {};
        hooks.getBackBuffer = [](uint32_t& framebuffer, int& width, int& height) {
            framebuffer = g_EGL->BackBuffer().Framebuffer();
            width = height = 64;
        };
        SetHostGLESHooks(hooks);
        RegisterGfxDeviceGLES();
        device = InitializeGfxDevice(kHostRenderingAPIOpenGLES3);
        gles = dynamic_cast<GfxDeviceGLES*>(device);
        SetScreenManager(&screen);
        InitRenderingGLES(apiOpenGLES3);
    }
    void TearDown() override
    {
        SetScreenManager(nullptr);
        if (device != nullptr)
            DestroyGfxDevice();
        SetHostGLESHooks(HostGLESHooks());
        g_EGL = nullptr;
    }
};
} // namespace

TEST_F(DisplayBlitFixture, SmallerRenderingIsDrawnOverTheScreenThroughTheBlitTexture)
{
    if (gles == nullptr)
        GTEST_SKIP() << "no OpenGL ES device on this machine: " << error;

    DisplayLayerGLES layer{egl.BackBufferColorRenderbuffer(), 64, 64};
    VivovDisplaySurfaceGLES surface{};
    surface.layer = &layer;
    surface.allowScreenshot = 0;
    RecreateDisplaySurfaceGLES(surface, Params(16, 16), 64, 64);
    ASSERT_NE(0u, surface.targetFramebuffer);
    ASSERT_NE(nullptr, surface.renderColorBuffer);
    ASSERT_NE(nullptr, surface.systemColorBuffer);
    ASSERT_NE(nullptr, surface.systemDepthBuffer);

    // The engine's target is the rendering surface: its own framebuffer is bound.
    VivovSetRenderTarget(surface.renderColorBuffer, surface.renderDepthBuffer);
    EXPECT_EQ(surface.targetFramebuffer, gles->GetActiveFramebuffer());
    device->SetViewport(GfxRectInt{0, 0, 16, 16});
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    device->Clear(kGfxClearAll, red, 1.0f, 0);
    // A green quarter, to see the scale.
    device->SetScissorRect(GfxRectInt{0, 0, 8, 8});
    device->Clear(kGfxClearColor, green, 1.0f, 0);
    device->DisableScissor();

    PreparePresentGLES(surface);
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(egl.ReadBackBuffer(pixels));
    auto at = [&](int x, int y) { return &pixels[(static_cast<size_t>(63 - y) * 64 + x) * 4]; }; // GL's y up
    EXPECT_EQ(255, at(60, 60)[0]);
    EXPECT_EQ(0, at(60, 60)[1]);
    EXPECT_EQ(0, at(10, 10)[0]);
    EXPECT_EQ(255, at(10, 10)[1]);
    EXPECT_EQ(255, at(40, 10)[0]);

    // The blit texture took the source's size and borrows its GL texture.
    LowerResBlitTexture* blit = GetLowerResBlitTexture(&screen);
    ASSERT_NE(nullptr, blit);
    EXPECT_EQ(blit, GetLowerResBlitTexture(&screen));
    EXPECT_EQ(16, blit->GetDataWidth());
    EXPECT_EQ(16, blit->GetDataHeight());
    float tx = 0, ty = 0;
    blit->GetTexelSize(tx, ty);
    EXPECT_FLOAT_EQ(1.0f / 16.0f, tx);
    EXPECT_FLOAT_EQ(1.0f / 16.0f, ty);
    const TextureGLES* record = GetTextureGLES(blit->GetTextureID());
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(surface.targetColorRT, record->name);

    // A display's surfaces going away take their framebuffer registration with them.
    DestroyDisplaySurfaceGLES(surface);
    EXPECT_EQ(nullptr, surface.renderColorBuffer);
    const TextureID blitID = blit->GetTextureID();
    DestroyWithoutChecks(blit);
    EXPECT_EQ(nullptr, GetTextureGLES(blitID));
}

// At engine shutdown every display's engine surfaces go; its GL objects stay.
TEST_F(DisplayBlitFixture, ShutdownDestroysEveryDisplaysEngineSurfaces)
{
    if (gles == nullptr)
        GTEST_SKIP() << "no OpenGL ES device on this machine: " << error;
    DisplayManagerHost host;
    host.selectedRenderingAPI = [] { return static_cast<int>(apiOpenGLES3); };
    host.renderingReady = [] { return true; };
    SetDisplayManagerHost(host);
    DisplayScreen main;
    main.widthPoints = 64;
    main.heightPoints = 64;
    DisplayManager::Initialize(&main);
    DisplayLayerGLES layer{egl.BackBufferColorRenderbuffer(), 64, 64};
    DisplayConnection* connection = DisplayManager::Instance()->mainDisplay();
    connection->createWithLayer(&layer, 1.0f);
    VivovActivateDisplay(connection);
    ASSERT_NE(nullptr, connection->surfaceGLES());
    ASSERT_NE(nullptr, connection->surfaceGLES()->renderColorBuffer);
    VivovDestroyDisplaysRenderBuffers();
    EXPECT_EQ(nullptr, connection->surfaceGLES()->renderColorBuffer);
    EXPECT_EQ(nullptr, connection->surfaceGLES()->renderDepthBuffer);
    EXPECT_NE(0u, connection->surfaceGLES()->systemFramebuffer);
    DisplayManager::Shutdown();
    SetDisplayManagerHost({});
}
