#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/ShaderGLES.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/GfxDevice/opengles/UniformBufferSetGLES.h"
#include "Runtime/GfxDevice/opengles/tests/EGLTestContext.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PassStateContext.h"
#include "Runtime/Shaders/ShaderKitModule.h"
#include "Runtime/Shaders/ShaderParameterValues.h"

namespace
{
const char kProgramSource[] = R"(#version 300 es
#define SHARED_LINE 1
#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD0;
uniform highp mat4 vivov_ObjectToWorld;
uniform highp vec4 xlslcc_mtx4x4vivov_MatrixVP[4];
out highp vec2 uv;
void main()
{
    highp vec4 p = vivov_ObjectToWorld * in_POSITION0;
    gl_Position = xlslcc_mtx4x4vivov_MatrixVP[0] * p.x + xlslcc_mtx4x4vivov_MatrixVP[1] * p.y +
                  xlslcc_mtx4x4vivov_MatrixVP[2] * p.z + xlslcc_mtx4x4vivov_MatrixVP[3] * p.w;
    uv = in_TEXCOORD0;
}
#endif
#ifdef FRAGMENT
precision mediump float;
uniform vec4 _Color;
uniform sampler2D _MainTex;
layout(std140) uniform VivovPerDraw
{
    vec4 _BlockTint;
};
in highp vec2 uv;
out vec4 fragColor;
void main()
{
    fragColor = _Color * texture(_MainTex, uv) + _BlockTint;
}
#endif
)";

struct ProgramFixture : ::testing::Test
{
    EGLTestContext egl{EGLTestContext::kGLES3};
    GLWrapperGLES wrapper;
    void SetUp() override
    {
        if (!egl.IsValid())
            return;
        InitializePropertyNameRegistry();
        InitializeShaderKitModule();
        int level = kGLESLevelES30;
        InitGLWrapper(wrapper, level);
    }
    void TearDown() override
    {
        if (!egl.IsValid())
            return;
        CleanupShaderKitModule();
        CleanupPropertyNameRegistry();
    }
    static int32_t Id(const char* name) { return FastPropertyName(name).index; }
};
} // namespace

TEST_F(ProgramFixture, CombinedSourceBecomesAReflectedProgram)
{
    VIVOV_REQUIRE_EGL(egl);
    GpuProgramCreateInfo info;
    PropertyNameSet names;
    info.names = &names;
    DataBufferManagerGLES buffers(wrapper);
    UniformBufferSetGLES uniformBuffers(buffers);
    GlslGpuProgramGLES program(wrapper, kProgramSource, info, &uniformBuffers);
    // The program's uniform block has its entry in the device's set.
    EXPECT_EQ(1u, uniformBuffers.GetCount());
    ASSERT_TRUE(program.IsSupported());
    EXPECT_EQ(6, program.m_Kind);
    // Shared code in front of each stage.
    EXPECT_EQ(0u, program.GetStageText(1).find("#version 300 es\n#define SHARED_LINE 1\n"));
    EXPECT_EQ(std::string::npos, program.GetStageText(1).find("FRAGMENT"));
    // Position (channel 0) and the first texture coordinates (channel 4).
    EXPECT_EQ(0x11, info.vertexChannelMask);
    ASSERT_NE(nullptr, info.reflectedParameters);
    const GpuProgramParameters& p = *info.reflectedParameters;
    EXPECT_GE(p.builtinMatrices[0].index, 0);
    EXPECT_EQ(4, p.builtinMatrices[0].rows);
    // The vectorised view-projection matrix: a matrix parameter stored as rows, and its slot.
    EXPECT_GE(p.builtinMatrices[5].index, 0);
    EXPECT_EQ(1, p.builtinMatrices[5].vectorised);
    bool vpFound = false, colorFound = false;
    for (const GpuProgramParameters::ValueParameter& v : p.values)
    {
        if (v.nameID == Id("vivov_MatrixVP"))
        {
            vpFound = true;
            EXPECT_EQ(3, v.flags);
            EXPECT_EQ(0, v.arraySize);
        }
        if (v.nameID == Id("_Color"))
            colorFound = v.columns == 4;
        EXPECT_NE(Id("vivov_ObjectToWorld"), v.nameID);
    }
    EXPECT_TRUE(vpFound);
    EXPECT_TRUE(colorFound);
    ASSERT_EQ(1u, p.textures.size());
    EXPECT_EQ(Id("_MainTex"), p.textures[0].nameID);
    EXPECT_EQ(0, p.textures[0].index);
    EXPECT_EQ(2, p.textures[0].dimension);
    ASSERT_EQ(1u, p.constantBuffers.size());
    EXPECT_EQ(Id("VivovPerDraw"), p.constantBuffers[0].nameID);
    EXPECT_EQ(16, p.constantBuffers[0].size);
    ASSERT_EQ(1u, p.constantBuffers[0].members.size());
    EXPECT_EQ(0, p.constantBuffers[0].members[0].index);
    EXPECT_TRUE(names.count(Id("_Color")) == 1 && names.count(Id("_MainTex")) == 1);
    EXPECT_GT(p.valuesSize, 16);
}

TEST_F(ProgramFixture, AppliedParametersShowInADraw)
{
    VIVOV_REQUIRE_EGL(egl);
    ASSERT_NE(nullptr, InitializeNullGfxDeviceTestDouble());
    // InitializeNullGfxDeviceTestDouble filled the capabilities for the null device: bring back
    // the ones of this context.
    int level = kGLESLevelES30;
    InitGLWrapper(wrapper, level);
    Matrix4x4f identity;
    identity.SetIdentity();
    GetGfxDevice().GetBuiltinParamValuesForWriting().matrices[kShaderMatViewProj] = identity;

    // Created the way the device creates programs: by type, for the running renderer.
    GetGfxDevice().SetRenderer(kGfxRendererOpenGLES3x);
    GpuProgramCreateInfo info;
    DataBufferManagerGLES buffers(wrapper);
    UniformBufferSetGLES uniformBuffers(buffers);
    InstallGLSLGpuProgramCreator(&wrapper, &uniformBuffers);
    EXPECT_EQ(nullptr, CreateGpuProgramForType(5, kProgramSource, info));
    std::unique_ptr<GpuProgram> created(CreateGpuProgramForType(4, kProgramSource, info));
    InstallGLSLGpuProgramCreator(nullptr, nullptr);
    ASSERT_NE(nullptr, created);
    GlslGpuProgramGLES& program = static_cast<GlslGpuProgramGLES&>(*created);
    ASSERT_TRUE(program.IsSupported());
    const GpuProgramParameters& p = *info.reflectedParameters;

    const TextureID texture = CreateTextureID();
    const std::vector<uint8_t> green(4 * 4 * 4, 0);
    std::vector<uint8_t> texels = green;
    for (size_t i = 0; i < texels.size(); i += 4)
    {
        texels[i + 1] = 255;
        texels[i + 3] = 255;
    }
    ASSERT_NE(nullptr, UploadTexture2DGLES(wrapper, texture, kFormatR8G8B8A8_UNorm, 4, 4, 1, texels.data()));
    const TextureID target = CreateTextureID();
    ASSERT_NE(nullptr, UploadTexture2DGLES(wrapper, target, kFormatR8G8B8A8_UNorm, 8, 8, 1, nullptr));

    ShaderPropertySheet material(kMemShader);
    const float color[4] = {1.0f, 0.5f, 1.0f, 1.0f};
    const float tint[4] = {0.0f, 0.0f, 0.5f, 0.0f};
    material.SetVector(FastPropertyName("_Color"), color);
    material.SetVector(FastPropertyName("_BlockTint"), tint);
    material.SetTextureByID(FastPropertyName("_MainTex"), static_cast<int32_t>(texture), 2, 0);
    std::vector<uint8_t> values;
    WriteParameterValues(p, &material, GetGlobalShaderProperties(), values);
    program.ApplyParameters(1, p, values.data(), values.size(), true);
    ASSERT_EQ(1u, uniformBuffers.GetCount());
    EXPECT_EQ(0, uniformBuffers.GetBinding(0));
    EXPECT_TRUE(uniformBuffers.IsDirty(0));
    program.BindForDraw(1, p, 0);
    // The device's draw path uploads and binds the uniform buffers.
    uniformBuffers.UploadAndBind(2, false);
    EXPECT_FALSE(uniformBuffers.IsDirty(0));
    // The object-to-world matrix is the device's to set through its slot.
    wrapper.gl.glUniformMatrix4fv(p.builtinMatrices[0].index, 1, GL_FALSE, identity.GetPtr());

    GLuint framebuffer = 0;
    wrapper.gl.glGenFramebuffers(1, &framebuffer);
    wrapper.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    wrapper.gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, GetTextureGLES(target)->name, 0);
    wrapper.gl.glViewport(0, 0, 8, 8);
    wrapper.gl.glDisable(GL_BLEND);
    wrapper.gl.glDisable(GL_DEPTH_TEST);
    const float vertices[] = {-1, -1, 0, 1, 0, 0, 3, -1, 0, 1, 2, 0, -1, 3, 0, 1, 0, 2};
    GLuint vertexBuffer = 0;
    wrapper.gl.glGenBuffers(1, &vertexBuffer);
    wrapper.BindVertexArray(0);
    wrapper.BindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    wrapper.gl.glBufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices, GL_STATIC_DRAW);
    wrapper.gl.glEnableVertexAttribArray(0);
    wrapper.gl.glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 24, nullptr);
    wrapper.gl.glEnableVertexAttribArray(1);
    wrapper.gl.glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<const void*>(16));
    wrapper.gl.glDrawArrays(GL_TRIANGLES, 0, 3);
    uint8_t pixel[4] = {};
    ASSERT_TRUE(ReadTexturePixelsRGBA8(wrapper, target, 0, 4, 4, 1, 1, pixel));
    EXPECT_NEAR(0, pixel[0], 2);
    EXPECT_NEAR(128, pixel[1], 2);
    EXPECT_NEAR(128, pixel[2], 2);
    EXPECT_EQ(255, pixel[3]);

    // Applying the same values again changes nothing; a new colour is sent at the next draw.
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    material.SetVector(FastPropertyName("_Color"), red);
    values.clear();
    WriteParameterValues(p, &material, nullptr, values);
    program.ApplyParameters(2, p, values.data(), values.size(), true);
    // The block's value did not change: nothing to upload.
    EXPECT_FALSE(uniformBuffers.IsDirty(0));
    program.BindForDraw(2, p, 0);
    uniformBuffers.UploadAndBind(2, false);
    wrapper.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    wrapper.gl.glDrawArrays(GL_TRIANGLES, 0, 3);
    ASSERT_TRUE(ReadTexturePixelsRGBA8(wrapper, target, 0, 4, 4, 1, 1, pixel));
    EXPECT_NEAR(0, pixel[0], 2);
    EXPECT_NEAR(0, pixel[1], 2);
    EXPECT_NEAR(128, pixel[2], 2);

    wrapper.DeleteBuffer(vertexBuffer);
    wrapper.BindFramebuffer(GL_FRAMEBUFFER, 0);
    wrapper.gl.glDeleteFramebuffers(1, &framebuffer);
    DeleteTextureGLES(wrapper, texture);
    DeleteTextureGLES(wrapper, target);
    FreeTextureID(texture);
    FreeTextureID(target);
    EXPECT_TRUE(CheckGLErrors(wrapper, "draw", __FILE__, __LINE__));
    DestroyGfxDevice();
}

TEST_F(ProgramFixture, InstancingSizeVariantsAndFailures)
{
    VIVOV_REQUIRE_EGL(egl);
    const char source[] = R"(#version 300 es
#ifndef VIVOV_RUNTIME_INSTANCING_ARRAY_SIZE
#define VIVOV_RUNTIME_INSTANCING_ARRAY_SIZE 2
#endif
#ifdef VERTEX
in highp vec4 in_POSITION0;
uniform highp vec4 _Offsets[VIVOV_RUNTIME_INSTANCING_ARRAY_SIZE];
void main() { gl_Position = in_POSITION0 + _Offsets[VIVOV_RUNTIME_INSTANCING_ARRAY_SIZE - 1]; }
#endif
#ifdef FRAGMENT
precision mediump float;
out vec4 c;
void main() { c = vec4(1.0); }
#endif
)";
    GpuProgramCreateInfo info;
    GlslGpuProgramGLES program(wrapper, source, info, nullptr);
    ASSERT_TRUE(program.IsSupported());
    // The guard's two occurrences stay; the later ones hold the run-time size (2 here).
    EXPECT_NE(std::string::npos, program.GetStageText(1).find("_Offsets[VIVOV_RUNTIME_INSTANCING_ARRAY_SIZE]"));
    EXPECT_EQ(0, program.GetCurrentInstancingSize());
    EXPECT_TRUE(program.SelectInstancingVariant(32));
    EXPECT_EQ(32, program.GetCurrentInstancingSize());
    EXPECT_EQ(2u, program.GetVariantCount());
    EXPECT_TRUE(program.SelectInstancingVariant(0));
    EXPECT_FALSE(program.SelectInstancingVariant(0));
    EXPECT_EQ(2u, program.GetVariantCount());

    GpuProgramCreateInfo broken;
    const std::string name = "Broken";
    broken.shaderName = &name;
    GlslGpuProgramGLES bad(wrapper, "#ifdef VERTEX\nnot glsl\n#endif\n#ifdef FRAGMENT\nvoid main(){}\n#endif\n", broken, nullptr);
    EXPECT_FALSE(bad.IsSupported());
    EXPECT_EQ(0u, bad.GetVariantCount());
}

TEST(GlslSourcePatching, VersionPrecisionAndDirectives)
{
    const GraphicsCapsGLES saved = GetGraphicsCaps().gles;
    GraphicsCapsGLES& g = GetGraphicsCaps().gles;
    g.level = kGLESLevelES31;
    g.glMajorVersion = 3;
    g.glMinorVersion = 1;
    struct Case
    {
        const char* in;
        const char* out;
    };
    const Case versions[] = {
        {"#version 300 es\nvoid main(){}", "#version 310 es\nvoid main(){}"},
        {"#version 100\n", "#version 100\n"},
        {"#define A 1\n#version 150\n", "#define A 1\n#version 310\n"},
        {"no directive", "no directive"},
    };
    for (const Case& c : versions)
    {
        std::string text = c.in;
        UpgradeVersionDirective(text);
        EXPECT_EQ(c.out, text);
    }
    g.level = kGLESLevelES30;
    std::string unchanged = "#version 300 es\n";
    UpgradeVersionDirective(unchanged);
    EXPECT_EQ("#version 300 es\n", unchanged);

    g.hasDynamicIndexingES2 = true;
    std::string fragment = "#ifdef GL_FRAGMENT_PRECISION_HIGH\nx\n#endif\n#define VIVOV_DYNAMIC_INDEX_ES2 0\n";
    const size_t length = fragment.size();
    PatchFragmentStage(fragment, true);
    EXPECT_EQ(length, fragment.size());
    EXPECT_EQ(0u, fragment.find("#if 1                            \nx"));
    EXPECT_NE(std::string::npos, fragment.find("#define VIVOV_DYNAMIC_INDEX_ES2 1"));
    std::string noRetry = "#ifdef GL_FRAGMENT_PRECISION_HIGH\n";
    PatchFragmentStage(noRetry, false);
    EXPECT_EQ("#ifdef GL_FRAGMENT_PRECISION_HIGH\n", noRetry);

    std::string vertex = "#version 100\n#extension GL_OES_EGL_image_external : require\nvoid main(){}";
    g.isNvidiaGpu = false;
    PatchVertexStage(vertex);
    EXPECT_NE(std::string::npos, vertex.find("GL_OES_EGL_image_external"));
    g.isNvidiaGpu = true;
    g.hasVertexTextures = false;
    PatchVertexStage(vertex);
    EXPECT_EQ("#version 100\n\nvoid main(){}", vertex);
    g = saved;
}
