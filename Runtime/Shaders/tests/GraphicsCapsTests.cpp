#include <gtest/gtest.h>

#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// A format whose fallback chain has at least two further formats: (start, next, after next).
struct Chain
{
    GraphicsFormat start = 0, next = 0, after = 0;
};
Chain FindChainOfThree()
{
    for (GraphicsFormat f = 1; f < kGraphicsFormatCount; ++f)
    {
        const GraphicsFormat n = GetFallbackFormat(f);
        if (n == kFormatNone || n == f)
            continue;
        const GraphicsFormat a = GetFallbackFormat(n);
        if (a != kFormatNone && a != n && a != f)
            return {f, n, a};
    }
    return {};
}

int s_CapsCallbacks = 0;
void CountCapsCallback() { ++s_CapsCallbacks; }
} // namespace

TEST(GraphicsCapsTest, FreshRecordDefaults)
{
    GraphicsCaps caps;
    EXPECT_EQ(256, caps.maxTextureSize);
    EXPECT_EQ(128, caps.maxRenderTextureSize);
    EXPECT_EQ(2, caps.shaderHardwareTier);
    EXPECT_EQ(16.0f, caps.videoMemoryMB);
    EXPECT_EQ(kFormatR8G8B8A8_UNorm, caps.defaultLDRFormat);
    EXPECT_EQ(kFormatR16G16B16A16_SFloat, caps.defaultHDRFormat);
    for (int f = 0; f < kGraphicsFormatCount; ++f)
    {
        const uint32_t expected = (f == kFormatDefaultLDR || f == kFormatDefaultHDR) ? 0xFFFFFFFFu : 0x112u;
        EXPECT_EQ(expected, caps.formatSupport[f]) << "format " << f;
    }
    EXPECT_EQ(0, caps.gles.level);
    EXPECT_EQ(0, caps.gles.glMajorVersion);
}

TEST(GraphicsCapsTest, FallbackChainAndModes)
{
    const Chain chain = FindChainOfThree();
    ASSERT_NE(kFormatNone, chain.start) << "the format table has a chain of three";
    GraphicsCaps caps;
    for (uint32_t& bits : caps.formatSupport)
        bits = 0;
    caps.formatSupport[chain.after] = 1u << kUsageRender;
    // Not supported itself, supported two steps down the chain.
    EXPECT_FALSE(caps.IsFormatSupported(chain.start, kUsageRender, 0));
    EXPECT_TRUE(caps.IsFormatSupported(chain.start, kUsageRender, 1));
    EXPECT_FALSE(caps.IsFormatSupported(chain.start, kUsageRender, 2));
    EXPECT_EQ(chain.after, caps.FindSupportedFallback(chain.start, kUsageRender));
    EXPECT_EQ(chain.after, caps.FindSupportedFallback(chain.after, kUsageRender));
    // The format itself wins when it has the usage.
    caps.formatSupport[chain.start] = 1u << kUsageRender;
    EXPECT_EQ(chain.start, caps.FindSupportedFallback(chain.start, kUsageRender));
    // Nothing along the chain: the walk ends (loop back or self-loop) with 0.
    EXPECT_EQ(kFormatNone, caps.FindSupportedFallback(chain.start, kUsageSample));
    EXPECT_FALSE(caps.IsFormatSupported(chain.start, kUsageSample, 1));
    EXPECT_EQ(kFormatNone, caps.FindSupportedFallback(kFormatNone, kUsageRender));
    EXPECT_FALSE(caps.IsFormatSupported(kFormatNone, kUsageRender, 1));
    EXPECT_FALSE(caps.IsFormatSupported(kGraphicsFormatCount, kUsageRender, 0));
}

TEST(GraphicsCapsTest, LegacyTablesFillTheFormatBits)
{
    GraphicsCaps caps;
    uint8_t tex[66] = {};
    uint8_t rt[29] = {};
    tex[4] = 0x01;  // RGBA32: sampling, linear and sRGB forms
    rt[0] = 1;      // ARGB32: render target, with an sRGB variant
    caps.InitFormatSupportFromLegacyTables(0x20, tex, rt);
    for (int f = 0; f < kGraphicsFormatCount; ++f)
        EXPECT_EQ(0x132u, caps.formatSupport[f] & 0x132u) << "format " << f;
    const GraphicsFormat linear = GetGraphicsFormat(kTexFormatRGBA32, false);
    const GraphicsFormat srgb = GetGraphicsFormat(kTexFormatRGBA32, true);
    EXPECT_TRUE(caps.IsFormatSupported(linear, kUsageSample));
    EXPECT_TRUE(caps.IsFormatSupported(srgb, kUsageSample));
    const GraphicsFormat rtLinear = GetGraphicsFormatForRenderTextureFormat(0, false);
    const GraphicsFormat rtSRGB = GetGraphicsFormatForRenderTextureFormat(0, true);
    ASSERT_NE(kFormatNone, rtLinear);
    EXPECT_TRUE(caps.IsFormatSupported(rtLinear, kUsageRender));
    if (rtSRGB != kFormatNone)
        EXPECT_TRUE(caps.IsFormatSupported(rtSRGB, kUsageRender));
    EXPECT_FALSE(caps.IsFormatSupported(GetGraphicsFormat(kTexFormatRGB24, false), kUsageSample));
}

TEST(GraphicsCapsTest, DeferredFlagsFromMemoryAndTargets)
{
    struct Case
    {
        uint32_t shaderCaps;
        bool depthRenders;
        int memoryMB;
        int renderTargets;
        bool lighting;
        bool shading;
    };
    const Case cases[] = {
        {kShaderCapsBase, true, 449, 4, false, false},
        {kShaderCapsBase, true, 450, 4, true, true},
        {kShaderCapsBase, true, 0, 4, true, true},
        {kShaderCapsBase, true, 2048, 3, true, false},
        {0, true, 2048, 8, false, false},
        {kShaderCapsBase, false, 2048, 8, false, false},
    };
    GetGraphicsCapsInitializedCallbacks().Register(&CountCapsCallback);
    s_CapsCallbacks = 0;
    for (const Case& c : cases)
    {
        GraphicsCaps caps;
        caps.shaderCaps = c.shaderCaps;
        caps.maxRenderTargets = c.renderTargets;
        caps.formatSupport[kFormatDefaultDepth] = c.depthRenders ? 0xFFFFFFFFu : 0u;
        caps.InitializeDerivedCaps(c.memoryMB, 11);
        EXPECT_EQ(c.lighting, caps.hasDeferredLighting != 0) << c.memoryMB << " MB, " << c.renderTargets << " targets";
        EXPECT_EQ(c.shading, caps.hasDeferredShading != 0) << c.memoryMB << " MB, " << c.renderTargets << " targets";
    }
    EXPECT_EQ(6, s_CapsCallbacks);
    GetGraphicsCapsInitializedCallbacks().Unregister(&CountCapsCallback);
}

TEST(GraphicsCapsTest, GPUSupportMessages)
{
    struct Case
    {
        uint32_t renderer;
        int level;
        int major, minor;
        bool linear, srgb;
        const char* message;
    };
    const Case cases[] = {
        {17, kGLESLevelGL45, 3, 1, false, false, "OpenGL 3.2 is required. Your GPU (TestGPU) or OpenGL drivers only supports OpenGL 3.1"},
        {17, kGLESLevelGL45, 3, 2, false, false, ""},
        {11, kGLESLevelES31, 3, 0, false, false, "OpenGL ES 3.1 is required. Your GPU (TestGPU) or OpenGL ES drivers only supports OpenGL 3.0"},
        {11, kGLESLevelES31, 3, 1, false, false, ""},
        {11, kGLESLevelES30, 0, 0, false, false, "Your GPU (TestGPU) or driver doesn't support OpenGL ES 3"},
        {11, kGLESLevelES30, 2, 0, false, false, "OpenGL ES 3.0 is required. Your GPU (TestGPU) or OpenGL ES drivers only supports OpenGL 2.0"},
        {8, kGLESLevelES20, 1, 9, false, false, "OpenGL ES 2.0 is required. Your GPU (TestGPU) or OpenGL ES drivers only supports OpenGL 1.9"},
        // Linear rendering without sRGB support fails before any version check.
        {17, kGLESLevelGL45, 4, 5, true, false, "Your GPU (TestGPU) or driver doesn't support linear rendering"},
        {17, kGLESLevelGL45, 4, 5, true, true, ""},
        {16, 0, 0, 0, false, false, ""},
    };
    for (const Case& c : cases)
    {
        GraphicsCaps caps;
        caps.rendererString = "TestGPU";
        caps.gles.level = c.level;
        caps.gles.glMajorVersion = c.major;
        caps.gles.glMinorVersion = c.minor;
        caps.hasSRGBReadWrite = c.srgb ? 1 : 0;
        EXPECT_EQ(std::string(c.message), std::string(caps.CheckGPUSupported(c.renderer, c.linear).c_str()));
    }
}

TEST(GraphicsCapsTest, ScriptQueriesReadTheProcessRecord)
{
    const GraphicsCaps saved = GetGraphicsCaps();
    GraphicsCaps& caps = GetGraphicsCaps();
    caps = GraphicsCaps();
    caps.npotRenderTextureSupport = 2;
    caps.shaderCaps = kShaderCapsCompute;
    caps.maxRenderTargets = 4;
    EXPECT_TRUE(ScriptingGraphicsCaps::SupportsShadows(true));
    EXPECT_FALSE(ScriptingGraphicsCaps::SupportsShadows(false));
    EXPECT_TRUE(ScriptingGraphicsCaps::SupportsImageEffects());
    EXPECT_TRUE(ScriptingGraphicsCaps::SupportsComputeShaders());
    EXPECT_EQ(4, ScriptingGraphicsCaps::SupportedRenderTargetCount());
    EXPECT_FALSE(ScriptingGraphicsCaps::IsFormatSupported(kFormatNone, 0));
    // Usage 0 needs sampling and a legacy texture format; the default bits (1, 4, 8) lack sampling.
    EXPECT_FALSE(ScriptingGraphicsCaps::IsFormatSupported(kFormatR8G8B8A8_UNorm, kUsageSample));
    caps.formatSupport[kFormatR8G8B8A8_UNorm] |= 1u << kUsageSample;
    EXPECT_TRUE(ScriptingGraphicsCaps::IsFormatSupported(kFormatR8G8B8A8_UNorm, kUsageSample));
    EXPECT_TRUE(ScriptingGraphicsCaps::SupportsTextureFormat(kTexFormatRGBA32));
    EXPECT_FALSE(ScriptingGraphicsCaps::HasRenderTexture(0));
    caps.formatSupport[GetGraphicsFormatForRenderTextureFormat(0, false)] |= 1u << kUsageRender;
    EXPECT_TRUE(ScriptingGraphicsCaps::HasRenderTexture(0));
    caps = saved;
}
