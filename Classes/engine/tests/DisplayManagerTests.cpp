// vivov: own unit
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include <GLES3/gl3.h>

#include "Classes/HostInterface.h"
#include "Classes/engine/DisplayManager.h"
#include "platform/egl/EGLHost.h"

namespace
{
bool g_Ready = false;
int g_MainPresents = 0;

class DisplayManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        DisplayManager::Shutdown();
        g_Ready = false;
        g_MainPresents = 0;
        DisplayManagerHost host;
        host.selectedRenderingAPI = [] { return static_cast<int>(apiOpenGLES3); };
        host.renderingReady = [] { return g_Ready; };
        host.presentMain = [] { ++g_MainPresents; };
        SetDisplayManagerHost(host);
        main.widthPoints = 32;
        main.heightPoints = 16;
        main.nativeScale = 2.0f;
        DisplayManager::Initialize(&main);
    }
    void TearDown() override
    {
        DisplayManager::Shutdown();
        SetDisplayManagerHost({});
        VivovUpdateDisplayList(nullptr, 0);
    }
    // The screens the engine's display cache holds, in slot order.
    static std::vector<const void*> CachedScreens()
    {
        std::vector<const void*> screens;
        for (int i = 0; i < VivovDisplayCount(); ++i)
            if (const VivovDisplay* d = VivovDisplayRecord(i))
                screens.push_back(d->screen);
        return screens;
    }
    DisplayScreen main;
};
} // namespace

// Screens connect and disconnect: the engine's list has the main screen first and at most eight;
// a connected screen gets no layer or record until the engine activates it; a second Initialize
// keeps the first instance.
TEST_F(DisplayManagerTest, ConnectionsFollowTheScreensAndTheEngineListFollows)
{
    DisplayManager* manager = DisplayManager::Instance();
    ASSERT_NE(nullptr, manager);
    DisplayScreen other;
    DisplayManager::Initialize(&other);
    EXPECT_EQ(manager, DisplayManager::Instance());
    EXPECT_EQ(&main, manager->mainDisplay()->screen());
    EXPECT_DOUBLE_EQ(64.0, manager->mainDisplay()->screenWidth());

    std::vector<DisplayScreen> externals(9);
    for (DisplayScreen& s : externals)
        manager->screenDidConnect(&s);
    EXPECT_EQ(10, VivovDisplayManagerDisplayCount());
    std::vector<const void*> cached = CachedScreens();
    ASSERT_EQ(8u, cached.size());
    EXPECT_EQ(&main, cached[0]);
    EXPECT_EQ(&externals[0], cached[1]);
    EXPECT_FALSE(manager->display(&externals[0])->hasView());
    EXPECT_EQ(nullptr, manager->display(&externals[0])->surface());
    int withRecord = 0;
    manager->enumerateDisplays([&](DisplayConnection&) { ++withRecord; });
    EXPECT_EQ(0, withRecord);

    manager->screenDidDisconnect(&externals[0]);
    EXPECT_FALSE(manager->displayAvailable(&externals[0]));
    EXPECT_EQ(9, VivovDisplayManagerDisplayCount());
    // The engine keeps each screen in its slot: the freed one goes to the screen that now fits.
    cached = CachedScreens();
    ASSERT_EQ(8u, cached.size());
    EXPECT_EQ(&main, cached[0]);
    EXPECT_EQ(&externals[7], cached[1]);
    EXPECT_EQ(&externals[1], cached[2]);
    // The main screen never goes.
    manager->screenDidDisconnect(&main);
    EXPECT_TRUE(manager->displayAvailable(&main));
}

// Scale factor and refresh-rate answers.
TEST_F(DisplayManagerTest, ScaleFactorAndRefreshRate)
{
    struct Case
    {
        float native;
        float expected;
    };
    for (const Case c : {Case{2.0f, 2.0f}, Case{0.0f, 1.0f}, Case{std::numeric_limits<float>::quiet_NaN(), 1.0f}, Case{3.0f, 3.0f}})
    {
        DisplayScreen s;
        s.nativeScale = c.native;
        EXPECT_FLOAT_EQ(c.expected, VivovScreenScaleFactor(&s)) << c.native;
    }
    EXPECT_EQ(30, VivovMainScreenRefreshRate());
    main.maximumFramesPerSecond = 120;
    EXPECT_EQ(120, VivovMainScreenRefreshRate());
}

// On a real context: activating an external screen makes its layer and surface; its sizes reach the
// engine; a requested rendering resolution takes effect after the next present, and a recreation
// with the same parameters rebuilds nothing. Only the main screen's present is shown.
TEST_F(DisplayManagerTest, ActivationRecreationAndPresent)
{
    host::EGLHost egl;
    std::string error;
    if (!egl.Create(3, 64, 32, error))
        GTEST_SKIP() << "no EGL context on this machine: " << error;
    InitRenderingGLES(apiOpenGLES3);
    g_Ready = true;
    DisplayManager* manager = DisplayManager::Instance();
    DisplayLayerGLES layer{egl.BackBufferColorRenderbuffer(), 64, 32};
    manager->mainDisplay()->createWithLayer(&layer, 2.0f);
    VivovActivateDisplay(manager->mainDisplay());
    ASSERT_NE(nullptr, manager->mainDisplay()->surfaceGLES());
    DisplayScreen external;
    external.widthPoints = 20;
    external.heightPoints = 10;
    manager->screenDidConnect(&external);

    unsigned w = 0, h = 0;
    VivovDisplayRenderingResolution(&external, &w, &h);
    EXPECT_EQ(20u, w);
    EXPECT_EQ(10u, h);
    DisplayConnection* c = manager->display(&external);
    ASSERT_TRUE(c->hasView());
    ASSERT_NE(nullptr, c->surfaceGLES());
    EXPECT_NE(0u, c->surfaceGLES()->systemFramebuffer);
    EXPECT_NE(0u, c->layer()->colorRenderbuffer);
    VivovDisplaySystemResolution(&main, &w, &h);
    EXPECT_EQ(64u, w);
    EXPECT_EQ(32u, h);

    c->requestRenderingResolution(10, 4);
    EXPECT_TRUE(c->needRecreateSurface());
    manager->present();
    EXPECT_FALSE(c->needRecreateSurface());
    EXPECT_EQ(10u, c->surfaceGLES()->renderWidth);
    EXPECT_EQ(4u, c->surfaceGLES()->renderHeight);
    EXPECT_NE(0u, c->surfaceGLES()->targetFramebuffer);
    EXPECT_EQ(1, g_MainPresents);
    VivovDisplayRenderingResolution(&external, &w, &h);
    EXPECT_EQ(10u, w);

    RenderingSurfaceParams same{};
    same.msaaSampleCount = c->surfaceGLES()->msaaSampleCount;
    same.renderWidth = 10;
    same.renderHeight = 4;
    const DisplaySurfaceRebuild r = c->recreateSurface(same);
    EXPECT_FALSE(r.system || r.rendering || r.depth || r.engineSurfaces);
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    manager->screenDidDisconnect(&external);
    EXPECT_EQ(1, VivovDisplayManagerDisplayCount());
}
