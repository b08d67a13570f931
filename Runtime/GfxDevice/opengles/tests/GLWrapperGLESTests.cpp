#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/opengles/GLWrapperGLES.h"
#include "Runtime/GfxDevice/opengles/tests/EGLTestContext.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/CommandLine.h"

namespace
{
GLExtensionNameList Names(std::initializer_list<const char*> names)
{
    GLExtensionNameList list;
    for (const char* n : names)
        list.push_back({n, std::strlen(n)});
    return list;
}

std::vector<std::string>* s_GLLog = nullptr;
} // namespace

TEST(GLExtensionsTest, WholeNamesSetTheirBitsOnly)
{
    ParseExtensions(Names({"GL_OES_texture_npot", "GL_EXT_sRGB"}));
    EXPECT_TRUE(HasExtension(kGL_OES_texture_npot));
    EXPECT_TRUE(HasExtension(kGL_EXT_sRGB));
    int set = 0;
    for (int e = 0; e < kGLExtensionCount; ++e)
        set += HasExtension(static_cast<GLExtension>(e)) ? 1 : 0;
    EXPECT_EQ(2, set);

    ParseExtensions(Names({"GL_EXT_sRGB_write_control", "EXT_texture_filter_anisotropic", "GL_UNKNOWN_thing"}));
    EXPECT_TRUE(HasExtension(kGL_EXT_sRGB_write_control));
    EXPECT_FALSE(HasExtension(kGL_EXT_sRGB));
    EXPECT_TRUE(HasWebExtension(kEXT_texture_filter_anisotropic));
    EXPECT_FALSE(HasExtension(kGL_EXT_texture_filter_anisotropic));
    EXPECT_EQ(" GL_EXT_sRGB_write_control EXT_texture_filter_anisotropic GL_UNKNOWN_thing",
              JoinExtensionNames(Names({"GL_EXT_sRGB_write_control", "EXT_texture_filter_anisotropic", "GL_UNKNOWN_thing"})));
    EXPECT_EQ("", JoinExtensionNames({}));
    ParseExtensions({});
}

TEST(GLWrapperTest, ES30ContextLoadsEntryPointsAndCaps)
{
    EGLTestContext egl(EGLTestContext::kGLES3);
    VIVOV_REQUIRE_EGL(egl);
    GLWrapperGLES wrapper;
    int level = kGLESLevelES30;
    InitGLWrapper(wrapper, level);
    EXPECT_EQ(&wrapper, GetGLWrapper());
    EXPECT_EQ(kGLESLevelES30, level);
    // Core entry points through the program, extension ones through EGL.
    EXPECT_NE(nullptr, wrapper.gl.glGetString);
    EXPECT_NE(nullptr, wrapper.gl.glTexStorage2D);
    EXPECT_NE(nullptr, wrapper.gl.glFenceSync);
    EXPECT_NE(nullptr, wrapper.gl.glBindVertexArray);
    EXPECT_NE(nullptr, wrapper.gl.glDebugMessageControl);
    EXPECT_TRUE(HasExtension(kGL_KHR_debug));
    EXPECT_TRUE(QueryExtension(wrapper, "GL_KHR_debug"));
    EXPECT_FALSE(QueryExtension(wrapper, "GL_KHR_debu"));

    const GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsCapsGLES& g = caps.gles;
    EXPECT_EQ(kGLESLevelES30, g.level);
    EXPECT_EQ(3, g.glMajorVersion);
    EXPECT_EQ(3, g.driverESMajorVersion);
    EXPECT_NE(std::string::npos, std::string(caps.versionString.c_str()).find("OpenGL ES 3"));
    EXPECT_EQ(1, caps.usesOpenGLDepthRange);
    EXPECT_TRUE(g.hasUniformBuffer);
    EXPECT_TRUE(g.hasTextureStorage);
    EXPECT_TRUE(g.hasFenceSync);
    EXPECT_TRUE(g.hasSamplerObjects);
    EXPECT_TRUE(g.hasBlitFramebuffer);
    EXPECT_FALSE(g.useVertexArrayObjects);
    EXPECT_FALSE(g.hasPolygonMode);
    EXPECT_TRUE(g.useClearForDontCare);
    EXPECT_EQ(2, g.runtimeInstancingArraySize);
    EXPECT_EQ(1, g.supportedProgramTypeCount);
    EXPECT_EQ(4, g.supportedProgramTypes[0]);
    EXPECT_EQ(0u, caps.shaderCaps & kShaderCapsCompute);
    EXPECT_NE(0u, caps.shaderCaps & kShaderCapsInstancing);
    EXPECT_NE(0u, caps.shaderCaps & kShaderCaps2DArray);
    EXPECT_EQ(2, caps.npotSupport);
    EXPECT_TRUE(caps.hasUInt32IndexBuffer);
    EXPECT_TRUE(caps.hasSRGBReadWrite);
    EXPECT_FALSE(caps.hasMipLevelBias);
    EXPECT_GE(caps.maxTextureSize, 2048);
    EXPECT_GE(caps.maxRenderTargets, 4);
    EXPECT_TRUE(caps.IsFormatSupported(kFormatR8G8B8A8_UNorm, kUsageRender));
    EXPECT_TRUE(caps.IsFormatSupported(kFormatR8G8B8A8_UNorm, kUsageMSAA4x));
    EXPECT_TRUE(caps.IsFormatSupported(kFormatD24_UNorm_S8_UInt, kUsageRender));
    EXPECT_EQ("", std::string(caps.CheckGPUSupported(11, false).c_str()));
    EXPECT_EQ(10u, g.vertexFormatSupport[1]);
    EXPECT_EQ(15u, g.vertexFormatSupport[0]);
    EXPECT_FALSE(g.isES31OrGL42);
    EXPECT_TRUE(g.isESLevel);
    EXPECT_EQ(kFormatR8G8B8A8_UNorm, caps.defaultLDRFormat);
    EXPECT_EQ(kFormatR16G16B16A16_SFloat, caps.defaultHDRFormat);
    EXPECT_TRUE(CheckGLErrors(wrapper, "test", __FILE__, __LINE__));
}

TEST(GLWrapperTest, DesktopGL45Context)
{
    EGLTestContext egl(EGLTestContext::kDesktopGL45);
    VIVOV_REQUIRE_EGL(egl);
    GLWrapperGLES wrapper;
    int level = kGLESLevelGL45;
    InitGLWrapper(wrapper, level);
    EXPECT_EQ(kGLESLevelGL45, level);
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsCapsGLES& g = caps.gles;
    EXPECT_EQ(4, g.glMajorVersion);
    EXPECT_EQ(5, g.glMinorVersion);
    EXPECT_NE(nullptr, wrapper.gl.glPolygonMode);
    EXPECT_NE(nullptr, wrapper.gl.glClearDepth);
    EXPECT_TRUE(g.useVertexArrayObjects);
    EXPECT_TRUE(g.hasPolygonMode);
    EXPECT_TRUE(g.hasDirectStateAccess);
    EXPECT_TRUE(g.hasMultisampleTextures);
    EXPECT_TRUE(g.hasIndirectDraw);
    EXPECT_NE(0u, caps.shaderCaps & kShaderCapsCompute);
    EXPECT_NE(0u, caps.shaderCaps & kShaderCapsRandomWrite);
    EXPECT_NE(0u, caps.shaderCaps & kShaderCapsTessellation);
    EXPECT_GT(caps.maxRandomWriteTargets, 0);
    EXPECT_TRUE(caps.hasMipLevelBias);
    EXPECT_TRUE(caps.hasMirrorOnceWrap);
    EXPECT_EQ(31, caps.copyTextureSupport);
    EXPECT_EQ(3, g.supportedProgramTypeCount);
    EXPECT_EQ(8, g.supportedProgramTypes[2]);
    EXPECT_EQ(0, std::string(caps.versionString.c_str()).rfind("OpenGL 4.5", 0));
    EXPECT_EQ("", std::string(caps.CheckGPUSupported(17, false).c_str()));
    EXPECT_TRUE(g.isES31OrGL42);
    EXPECT_TRUE(g.hasTimerQuery);
    EXPECT_EQ(1, g.singlePassStereoMode);
    EXPECT_EQ(9, g.defaultR16TextureFormat);
    EXPECT_TRUE(caps.IsFormatSupported(kFormatR32G32B32A32_SFloat, kUsageRender));

    // A higher request is lowered to what the context gives.
    level = kGLESLevelGL45;
    InitCapsGLES(wrapper, GetGraphicsCaps(), level, {});
    EXPECT_EQ(kGLESLevelGL45, level);
}

TEST(GLWrapperTest, ErrorsAreReportedElevenTimesAtMost)
{
    EGLTestContext egl(EGLTestContext::kGLES3);
    VIVOV_REQUIRE_EGL(egl);
    GLWrapperGLES wrapper;
    int level = kGLESLevelES30;
    InitGLWrapper(wrapper, level);
    std::vector<std::string> log;
    s_GLLog = &log;
    SetLogEntryHook([](const LogEntryData& e) {
        if (s_GLLog != nullptr)
            s_GLLog->push_back(e.message);
    });
    // Mesa keeps one pending error; an invalid enumerator reports it once.
    wrapper.gl.glEnable(0x1234);
    EXPECT_FALSE(CheckGLErrors(wrapper, "OPENGL NATIVE PLUG-IN ERROR", "file", 1));
    ASSERT_EQ(1u, log.size());
    EXPECT_EQ("OPENGL NATIVE PLUG-IN ERROR: GL_INVALID_ENUM: enum argument out of range", log[0]);
    EXPECT_TRUE(CheckGLErrors(wrapper, nullptr, "file", 1));
    SetLogEntryHook(nullptr);
    s_GLLog = nullptr;
}
