// vivov: own unit
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <GLES3/gl3.h>

#include "Classes/engine/DisplaySurfaceGLES.h"
#include "platform/egl/EGLHost.h"

namespace
{
VivovDisplaySurfaceGLES MadeSurface(uint32_t renderWidth, uint32_t renderHeight, uint32_t systemWidth, uint32_t systemHeight, int32_t msaa)
{
    VivovDisplaySurfaceGLES s{};
    s.systemFramebuffer = 7; // built before
    s.renderWidth = renderWidth;
    s.renderHeight = renderHeight;
    s.systemWidth = systemWidth;
    s.systemHeight = systemHeight;
    s.msaaSampleCount = msaa;
    return s;
}

RenderingSurfaceParams Params(int32_t renderWidth, int32_t renderHeight, int32_t msaa, int32_t disableDepth = 0)
{
    RenderingSurfaceParams p{};
    p.msaaSampleCount = msaa;
    p.renderWidth = renderWidth;
    p.renderHeight = renderHeight;
    p.disableDepthAndStencil = disableDepth;
    return p;
}
} // namespace

TEST(DisplaySurfaceRebuild, ChangedParametersRebuildOnlyTheirGroups)
{
    struct Case
    {
        const char* what;
        VivovDisplaySurfaceGLES before;
        RenderingSurfaceParams params;
        uint32_t screenWidth, screenHeight;
        bool msaaSupported;
        bool system, rendering, depth;
        uint32_t renderWidth;
        int32_t msaa;
    };
    VivovDisplaySurfaceGLES fresh{};
    const Case cases[] = {
        {"first creation", fresh, Params(-1, -1, 1), 100, 200, true, true, true, true, 100, 1},
        {"unchanged", MadeSurface(100, 200, 100, 200, 1), Params(-1, -1, 1), 100, 200, true, false, false, false, 100, 1},
        {"unchanged explicit size", MadeSurface(50, 100, 100, 200, 1), Params(50, 100, 1), 100, 200, true, false, false, false, 50, 1},
        {"new rendering size", MadeSurface(100, 200, 100, 200, 1), Params(50, 100, 1), 100, 200, true, false, true, true, 50, 1},
        {"back to the screen's size", MadeSurface(50, 100, 100, 200, 1), Params(0, 0, 1), 100, 200, true, false, true, true, 100, 1},
        {"screen size", MadeSurface(100, 200, 100, 200, 1), Params(-1, -1, 1), 200, 100, true, true, true, true, 200, 1},
        {"more samples", MadeSurface(100, 200, 100, 200, 1), Params(-1, -1, 4), 100, 200, true, false, true, true, 100, 4},
        {"samples without MSAA", MadeSurface(100, 200, 100, 200, 0), Params(-1, -1, 4), 100, 200, false, false, false, false, 100, 0},
        {"depth off", MadeSurface(100, 200, 100, 200, 1), Params(-1, -1, 1, 1), 100, 200, true, false, false, true, 100, 1},
    };
    for (const Case& c : cases)
    {
        VivovDisplaySurfaceGLES s = c.before;
        const DisplaySurfaceRebuild r = DecideDisplaySurfaceRebuild(s, c.params, c.screenWidth, c.screenHeight, c.msaaSupported);
        EXPECT_EQ(c.system, r.system) << c.what;
        EXPECT_EQ(c.rendering, r.rendering) << c.what;
        EXPECT_EQ(c.depth, r.depth) << c.what;
        EXPECT_EQ(c.system || c.rendering || c.depth, r.engineSurfaces) << c.what;
        EXPECT_EQ(c.renderWidth, s.renderWidth) << c.what;
        EXPECT_EQ(c.screenWidth, s.systemWidth) << c.what;
        EXPECT_EQ(c.msaa, s.msaaSampleCount) << c.what;
    }
}

TEST(DisplaySurfaceRebuild, DesiredSamplesAreClampedToOneToFour)
{
    // Without quality settings the default decides.
    const int32_t cases[][2] = {{-3, 1}, {0, 1}, {1, 1}, {2, 2}, {4, 4}, {8, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(c[1], VivovDesiredMSAASampleCount(c[0])) << c[0];
}

TEST(DisplaySurfaceGLES, MultisampledSmallerRenderingIsResolvedAndScaledIntoTheLayer)
{
    host::EGLHost egl;
    std::string error;
    if (!egl.Create(3, 64, 64, error))
        GTEST_SKIP() << "no EGL context on this machine: " << error;
    InitRenderingGLES(apiOpenGLES3);
    DisplayLayerGLES layer{egl.BackBufferColorRenderbuffer(), 64, 64};
    VivovDisplaySurfaceGLES surface{};
    surface.layer = &layer;

    // At the screen's size without samples the engine renders straight into the system surface.
    DisplaySurfaceRebuild r = RecreateDisplaySurfaceGLES(surface, Params(-1, -1, 1), 64, 64);
    EXPECT_TRUE(r.system && r.rendering && r.depth);
    EXPECT_NE(0u, surface.systemFramebuffer);
    EXPECT_EQ(0u, surface.targetFramebuffer);
    EXPECT_EQ(0u, surface.msaaFramebuffer);
    EXPECT_EQ(surface.systemFramebuffer, RenderingFramebufferGLES(surface));
    EXPECT_NE(0u, surface.depthRenderbuffer);

    // Half the size with four samples: the engine renders into the multisampled surface, which is
    // resolved into the rendering texture and drawn over the whole layer.
    r = RecreateDisplaySurfaceGLES(surface, Params(32, 32, 4), 64, 64);
    EXPECT_FALSE(r.system);
    EXPECT_TRUE(r.rendering && r.depth);
    ASSERT_NE(0u, surface.msaaFramebuffer);
    ASSERT_NE(0u, surface.targetFramebuffer);
    EXPECT_EQ(surface.msaaFramebuffer, RenderingFramebufferGLES(surface));
    glBindFramebuffer(GL_FRAMEBUFFER, RenderingFramebufferGLES(surface));
    EXPECT_EQ(GLenum(GL_FRAMEBUFFER_COMPLETE), glCheckFramebufferStatus(GL_FRAMEBUFFER));
    glViewport(0, 0, 32, 32);
    glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // A quarter of it green, to see the scale.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 16, 16);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    PreparePresentGLES(surface);
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(egl.ReadBackBuffer(pixels));
    auto at = [&](int x, int y) { return &pixels[(static_cast<size_t>(63 - y) * 64 + x) * 4]; }; // GL's y up
    EXPECT_EQ(255, at(60, 60)[0]);
    EXPECT_NEAR(128, at(60, 60)[1], 1);
    EXPECT_EQ(0, at(10, 10)[0]);
    EXPECT_EQ(255, at(10, 10)[1]);
    EXPECT_EQ(255, at(40, 10)[0]); // green covers the lower left quarter of the layer only

    // Depth and stencil off: no shared depth; back to the screen's size: no rendering surface.
    r = RecreateDisplaySurfaceGLES(surface, Params(-1, -1, 1, 1), 64, 64);
    EXPECT_TRUE(r.rendering && r.depth);
    EXPECT_EQ(0u, surface.depthRenderbuffer);
    EXPECT_EQ(0u, surface.targetFramebuffer);
    EXPECT_EQ(surface.systemFramebuffer, RenderingFramebufferGLES(surface));
    DestroyDisplaySurfaceGLES(surface);
    EXPECT_EQ(0u, surface.systemFramebuffer);
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}
