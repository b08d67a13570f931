// vivov: own unit
// A packed GLSL ES 3.0 shader loaded on the OpenGL ES device and drawn through a material: the
// platform entry for OpenGL ES 3 is unpacked, the material's texture and colour reach the program,
// and the frame equals the device's own textured-quad frame.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/HostGLES.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PassStateContext.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKitModule.h"
#include "Runtime/Shaders/ShaderTagRegistry.h"
#include "Runtime/Utilities/StaticInit.h"
#include "platform/egl/EGLHost.h"
#include "serialization/ObjectTransfer.h"
#include "tools/shaderpacker/ShaderDescription.h"

namespace
{
constexpr int kDrawSize = 64;

struct DrawFixture : ::testing::Test
{
    host::EGLHost egl;
    std::string eglError;
    GfxDevice* device = nullptr;
    static DrawFixture* s_Fixture;
    std::vector<std::string> log;

    void SetUp() override
    {
        s_Fixture = this;
        HostGLESHooks hooks;
        hooks.renderingAPI = kHostRenderingAPIOpenGLES3;
        hooks.createMasterContext = [](int api) { return s_Fixture->egl.Create(api, kDrawSize, kDrawSize, s_Fixture->eglError); };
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
        ShaderTagRegistry::Initialize();
        InitializeShaderKitModule();
        device = InitializeGfxDevice(kHostRenderingAPIOpenGLES3);
        SetLogEntryHook([](const LogEntryData& e) {
            if (s_Fixture != nullptr && e.message != nullptr)
                s_Fixture->log.push_back(e.message);
        });
    }
    void TearDown() override
    {
        SetLogEntryHook(nullptr);
        SetTextureBindingInfoFunc(nullptr);
        if (device != nullptr)
            DestroyGfxDevice();
        CleanupShaderKitModule();
        ShaderTagRegistry::Cleanup();
        CleanupPropertyNameRegistry();
        SetGfxBackendFactory(kGfxRendererOpenGLES20, nullptr);
        SetGfxBackendFactory(kGfxRendererOpenGLES3x, nullptr);
        SetGfxBackendFactory(kGfxRendererOpenGLCore, nullptr);
        SetHostGLESHooks(HostGLESHooks());
        s_Fixture = nullptr;
    }

    Shader* Load(const char* description)
    {
        dynamic_array<uint8_t> image(kMemTempAlloc);
        std::string name, error;
        EXPECT_TRUE(shaderpacker::PackShaderFile(std::string(VIVOV_SHADER_SOURCES) + "/" + description, image, name, error)) << error;
        Object* o = ProduceNativeObject<Shader>(kMemBaseObject, kCreateObjectDefault);
        Object::AllocateAndAssignInstanceID(o);
        Shader* shader = static_cast<Shader*>(o);
        EXPECT_TRUE(ReadObjectFromMemory(*shader, image, 0));
        shader->AwakeAfterLoad(0);
        return shader;
    }
};
DrawFixture* DrawFixture::s_Fixture = nullptr;

// The textures of this test: instance ID 900 + n is texture id n.
bool TestTextureInfo(int32_t instanceID, TextureBindingInfo& info)
{
    if (instanceID < 900)
        return false;
    info.textureID = instanceID - 900;
    info.width = 2;
    info.height = 2;
    info.texelWidth = info.texelHeight = 0.5f;
    return true;
}

::testing::AssertionResult SameAsExpected(const std::vector<uint8_t>& frame, const char* name)
{
    const std::string path = std::string(VIVOV_GLES_TEST_DATA) + "/" + name;
    std::vector<uint8_t> expected;
    int width = 0, height = 0;
    std::string error;
    if (!host::ReadPNGFile(path, expected, width, height, error))
        return ::testing::AssertionFailure() << error;
    if (width != kDrawSize || height != kDrawSize || expected.size() != frame.size())
        return ::testing::AssertionFailure() << name << " has another size";
    int differing = 0;
    for (size_t i = 0; i < frame.size(); ++i)
        if (std::abs(int(frame[i]) - int(expected[i])) > 2)
            ++differing;
    if (differing == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differing << " channels differ from " << name;
}
} // namespace

TEST_F(DrawFixture, MaterialPassDrawsTheTexturedQuadFrame)
{
    if (device == nullptr)
        GTEST_SKIP() << "no OpenGL ES device on this machine: " << eglError;
    auto& gles = static_cast<GfxDeviceGLES&>(*device);
    Shader* shader = Load("BlitCopy.json");
    ASSERT_NE(nullptr, shader->GetRuntimeShader());
    ASSERT_EQ(1u, shader->GetRuntimeShader()->subShaders.size());

    const TextureID texture = CreateTextureID();
    const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    ASSERT_NE(nullptr, UploadTexture2DGLES(gles.GetWrapper(), texture, kFormatR8G8B8A8_UNorm, 2, 2, 1, texels));
    SetTextureBindingInfoFunc(&TestTextureInfo);

    Material* material = Material::CreateMaterial(shader, 0);
    material->SetTexture(FastPropertyName("_MainTex").index, 900 + static_cast<int32_t>(texture));
    material->SetColor(FastPropertyName("_Color").index, ColorRGBAf(1, 1, 1, 1));

    Matrix4x4f identity;
    identity.SetIdentity();
    device->GetBuiltinParamValuesForWriting().matrices[kShaderMatViewProj] = identity;
    device->SetWorldMatrix(identity);
    device->BeginFrame();
    device->SetViewport({0, 0, kDrawSize, kDrawSize});
    const float grey[4] = {0.25f, 0.25f, 0.25f, 1.0f};
    device->Clear(kGfxClearAll, grey, 1.0f, 0);
    ASSERT_NE(-1, material->SetPass(0, *GetPassStateContextPtr(), 0));
    device->ImmediateBegin(GfxDeviceGLES::kImmediateQuads, 0);
    device->ImmediateColor(1, 1, 1, 1);
    device->ImmediateTexCoordAll(0, 0, 0);
    device->ImmediateVertex(-0.5f, -0.5f, 0);
    device->ImmediateTexCoordAll(0, 1, 0);
    device->ImmediateVertex(-0.5f, 0.5f, 0);
    device->ImmediateColor(1, 1, 0.5f, 1);
    device->ImmediateTexCoordAll(1, 1, 0);
    device->ImmediateVertex(0.5f, 0.5f, 0);
    device->ImmediateTexCoordAll(1, 0, 0);
    device->ImmediateVertex(0.5f, -0.5f, 0);
    device->ImmediateEnd();
    device->EndFrame();
    EXPECT_EQ(1u, gles.GetDrawCallCount());

    std::vector<uint8_t> frame(kDrawSize * kDrawSize * 4, 0);
    ImageView view(kDrawSize, kDrawSize, kTexFormatRGBA32, frame.data());
    ASSERT_TRUE(device->ReadbackImage(view, 0, 0, kDrawSize, kDrawSize, 0, 0));
    EXPECT_TRUE(SameAsExpected(frame, "textured-quad.png"));

    DeleteObject(material);
    DeleteObject(shader);
    DeleteTextureGLES(gles.GetWrapper(), texture);
    FreeTextureID(texture);
}

TEST_F(DrawFixture, EveryAuthoredShaderCompilesOnTheDevice)
{
    if (device == nullptr)
        GTEST_SKIP() << "no OpenGL ES device on this machine: " << eglError;
    const char* const descriptions[] = {"Internal-ErrorShader.json", "Internal-Clear.json", "BlitCopy.json",
                                        "Sprites-Default.json",      "UI-Default.json",      "GUI-Text.json"};
    for (const char* description : descriptions)
    {
        Shader* shader = Load(description);
        ASSERT_NE(nullptr, shader->GetRuntimeShader()) << description;
        ASSERT_FALSE(shader->GetRuntimeShader()->subShaders.empty()) << description;
        int variants = 0;
        for (SubShader* sub : shader->GetRuntimeShader()->subShaders)
            for (Pass* pass : sub->passes)
                for (Program* program : pass->state.programs)
                    for (size_t i = 0; program != nullptr && i < program->GetSubProgramCount(); ++i)
                    {
                        SubProgram* variant = program->GetSubProgram(i);
                        variant->EnsureGpuProgram();
                        ASSERT_NE(nullptr, variant->gpuProgram) << description;
                        EXPECT_TRUE(variant->gpuProgram->IsSupported()) << description;
                        ++variants;
                    }
        EXPECT_GT(variants, 0) << description;
        DeleteObject(shader);
    }
}

TEST_F(DrawFixture, MaterialPassAppliesItsRenderStateOnTheDevice)
{
    if (device == nullptr)
        GTEST_SKIP() << "no OpenGL ES device on this machine: " << eglError;
    auto& gles = static_cast<GfxDeviceGLES&>(*device);
    // UI/Default blends SrcAlpha/OneMinusSrcAlpha, tests LEqual without writing depth, culls nothing,
    // and takes its colour mask from the material's _ColorMask.
    Shader* shader = Load("UI-Default.json");
    ASSERT_NE(nullptr, shader->GetRuntimeShader());
    Material* material = Material::CreateMaterial(shader, 0);
    material->SetFloat(FastPropertyName("_ColorMask").index, 14.0f); // red, green, blue; no alpha
    device->BeginFrame();
    ASSERT_NE(-1, material->SetPass(0, *GetPassStateContextPtr(), 0));
    auto integer = [](GLenum name) {
        GLint value = 0;
        glGetIntegerv(name, &value);
        return value;
    };
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(GL_SRC_ALPHA, integer(GL_BLEND_SRC_RGB));
    EXPECT_EQ(GL_ONE_MINUS_SRC_ALPHA, integer(GL_BLEND_DST_RGB));
    EXPECT_EQ(GL_LEQUAL, integer(GL_DEPTH_FUNC));
    EXPECT_EQ(GL_FALSE, integer(GL_DEPTH_WRITEMASK));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_TRUE(mask[0] && mask[1] && mask[2]);
    EXPECT_FALSE(mask[3]);

    // The same pass again makes none of the render state's GL calls.
    SetGLCallCounting(gles.GetWrapper(), true);
    ResetGLCallCount();
    ASSERT_NE(-1, material->SetPass(0, *GetPassStateContextPtr(), 0));
    const char* const stateCalls[] = {"glEnable",          "glDisable",   "glBlendFuncSeparate", "glBlendEquationSeparate", "glColorMask",
                                      "glDepthFunc",       "glDepthMask", "glCullFace",          "glStencilFuncSeparate",   "glStencilOpSeparate",
                                      "glStencilMask",     "glPolygonOffset", "glFrontFace"};
    for (const char* call : stateCalls)
        EXPECT_EQ(0u, GetGLCallCount(call)) << call;
    SetGLCallCounting(gles.GetWrapper(), false);
    device->EndFrame();
    DeleteObject(material);
    DeleteObject(shader);
}

// An OpenGL ES 2 device takes the shaders' GLSL ES 1.00 programs (platform 5, type 5), and those
// compile (an OpenGL ES 3 context runs GLSL ES 1.00 too).
TEST_F(DrawFixture, AnOpenGLES2DeviceTakesTheGLSLES100Programs)
{
    if (device == nullptr)
        GTEST_SKIP() << "no OpenGL ES device on this machine: " << eglError;
    const GraphicsCapsGLES saved = GetGraphicsCaps().gles;
    const uint32_t renderer = device->GetRenderer();
    GraphicsCapsGLES& g = GetGraphicsCaps().gles;
    g.supportedProgramTypeCount = 1;
    g.supportedProgramTypes[0] = 5;
    device->SetRenderer(kGfxRendererOpenGLES20);
    EXPECT_EQ(1u, SelectShaderPlatformEntry({9, 5, 14}));
    const char* const descriptions[] = {"Internal-ErrorShader.json", "Internal-Clear.json", "BlitCopy.json", "Sprites-Default.json", "UI-Default.json"};
    for (const char* description : descriptions)
    {
        SCOPED_TRACE(description);
        Shader* shader = Load(description);
        ASSERT_NE(nullptr, shader->GetRuntimeShader());
        int variants = 0;
        for (SubShader* sub : shader->GetRuntimeShader()->subShaders)
            for (Pass* pass : sub->passes)
                for (Program* program : pass->state.programs)
                    for (size_t i = 0; program != nullptr && i < program->GetSubProgramCount(); ++i)
                    {
                        SubProgram* variant = program->GetSubProgram(i);
                        EXPECT_EQ(0, std::string(variant->code.begin(), variant->code.end()).rfind("#version 100\n", 0));
                        variant->EnsureGpuProgram();
                        ASSERT_NE(nullptr, variant->gpuProgram);
                        EXPECT_TRUE(variant->gpuProgram->IsSupported());
                        ++variants;
                    }
        EXPECT_GT(variants, 0);
        DeleteObject(shader);
    }
    device->SetRenderer(renderer);
    g = saved;
}
