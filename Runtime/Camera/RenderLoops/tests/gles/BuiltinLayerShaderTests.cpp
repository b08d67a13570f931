// The built-in shaders of halos, lens flares and the screen-space GUI compile and link on the
// OpenGL ES device, and the rounded-rectangle shader cuts its corners.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Camera/tests/CameraTestFixture.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/HostGLES.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PassStateContext.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKitModule.h"
#include "Runtime/Shaders/ShaderTagRegistry.h"
#include "platform/egl/EGLHost.h"
#include "serialization/ObjectTransfer.h"
#include "tools/shaderpacker/ShaderDescription.h"

namespace
{
constexpr int kLayerShaderSize = 32;

class LayerShaderTest : public camera_test::CameraTest
{
protected:
    static LayerShaderTest* s_Test;
    host::EGLHost egl;
    std::string eglError;
    GfxDevice* device = nullptr;

    void SetUp() override
    {
        CameraTest::SetUp();
        s_Test = this;
        HostGLESHooks hooks;
        hooks.renderingAPI = kHostRenderingAPIOpenGLES3;
        hooks.createMasterContext = [](int api) { return s_Test->egl.Create(api, kLayerShaderSize, kLayerShaderSize, s_Test->eglError); };
        hooks.makeMasterContextCurrent = [] { return s_Test->egl.MakeCurrent(); };
        hooks.getCurrentContext = [] { return host::EGLHost::CurrentContext(); };
        hooks.clearCurrentContext = [] { s_Test->egl.ClearCurrent(); };
        hooks.presentFrame = [] {};
        hooks.getBackBuffer = [](uint32_t& fbo, int& width, int& height) {
            fbo = s_Test->egl.BackBufferFramebuffer();
            width = s_Test->egl.Width();
            height = s_Test->egl.Height();
        };
        SetHostGLESHooks(hooks);
        RegisterGfxDeviceGLES();
        InitializePropertyNameRegistry();
        ShaderTagRegistry::Initialize();
        InitializeShaderKitModule();
        device = InitializeGfxDevice(kHostRenderingAPIOpenGLES3);
    }
    void TearDown() override
    {
        CameraTest::TearDown();
        if (device != nullptr)
            DestroyGfxDevice();
        CleanupShaderKitModule();
        ShaderTagRegistry::Cleanup();
        CleanupPropertyNameRegistry();
        SetGfxBackendFactory(kGfxRendererOpenGLES20, nullptr);
        SetGfxBackendFactory(kGfxRendererOpenGLES3x, nullptr);
        SetGfxBackendFactory(kGfxRendererOpenGLCore, nullptr);
        SetHostGLESHooks(HostGLESHooks());
        s_Test = nullptr;
    }
};
LayerShaderTest* LayerShaderTest::s_Test = nullptr;
} // namespace

TEST_F(LayerShaderTest, HaloFlareAndGUIShadersApplyTheirPasses)
{
    if (device == nullptr)
        GTEST_SKIP() << "no OpenGL ES device on this machine: " << eglError;
    if (GetPassStateContextPtr() == nullptr)
        CreatePassStateContext();
    const char* files[] = {"Internal-Halo.json", "Internal-Flare.json", "Internal-GUITexture.json", "Internal-GUIRoundedRect.json"};
    for (const char* file : files)
    {
        dynamic_array<uint8_t> image(kMemTempAlloc);
        std::string name, error;
        ASSERT_TRUE(shaderpacker::PackShaderFile(std::string(VIVOV_SHADER_SOURCES) + "/" + file, image, name, error)) << error;
        Shader* shader = static_cast<Shader*>(ProduceNativeObject<Shader>(kMemBaseObject, kCreateObjectDefault));
        Object::AllocateAndAssignInstanceID(shader);
        ASSERT_TRUE(ReadObjectFromMemory(*shader, image, 0));
        shader->AwakeAfterLoad(0);
        Material* material = Material::CreateMaterial(shader, 0);
        ASSERT_NE(shader->GetRuntimeShader(), nullptr) << file;
        EXPECT_NE(material->SetPass(0, *GetPassStateContextPtr(), shader->GetRuntimeShader()->activeSubShader), -1) << file;
        DeleteObject(material);
        DeleteObject(shader);
    }
}

TEST_F(LayerShaderTest, RoundedRectangleShaderCutsTheCornersAndTheBorderHole)
{
    if (device == nullptr)
        GTEST_SKIP() << "no OpenGL ES device on this machine: " << eglError;
    if (GetPassStateContextPtr() == nullptr)
        CreatePassStateContext();
    dynamic_array<uint8_t> image(kMemTempAlloc);
    std::string name, error;
    ASSERT_TRUE(shaderpacker::PackShaderFile(std::string(VIVOV_SHADER_SOURCES) + "/Internal-GUIRoundedRect.json", image, name, error)) << error;
    Shader* shader = static_cast<Shader*>(ProduceNativeObject<Shader>(kMemBaseObject, kCreateObjectDefault));
    Object::AllocateAndAssignInstanceID(shader);
    ASSERT_TRUE(ReadObjectFromMemory(*shader, image, 0));
    shader->AwakeAfterLoad(0);
    // The material's default texture is the built-in white one.
    builtintex::InitializeBuiltinTextures();
    Material* material = Material::CreateMaterial(shader, 0);
    const int n = kLayerShaderSize;
    struct Case
    {
        const char* name;
        float radii[4];  // top-left, top-right, bottom-right, bottom-left
        float borders[4]; // left, top, right, bottom; as wide as the rectangle: filled
        int x, y;        // a GUI pixel (y down)
        bool covered;
    };
    const Case cases[] = {
        {"the top-left corner is cut", {8, 8, 8, 8}, {32, 32, 32, 32}, 1, 1, false},
        {"the bottom-right corner is cut", {8, 8, 8, 8}, {32, 32, 32, 32}, 30, 30, false},
        {"the middle is filled", {8, 8, 8, 8}, {32, 32, 32, 32}, 16, 16, true},
        {"along the top edge beside the corner", {8, 8, 8, 8}, {32, 32, 32, 32}, 9, 0, true},
        {"a square corner stays", {0, 8, 8, 8}, {32, 32, 32, 32}, 1, 1, true},
        {"the top-right radius is its own", {0, 12, 0, 0}, {32, 32, 32, 32}, 29, 3, false},
        {"a border leaves a hole", {8, 8, 8, 8}, {4, 4, 4, 4}, 16, 16, false},
        {"the border itself is drawn", {8, 8, 8, 8}, {4, 4, 4, 4}, 2, 16, true},
        {"the border's corner is cut too", {8, 8, 8, 8}, {4, 4, 4, 4}, 1, 1, false},
    };
    for (const Case& c : cases)
    {
        const float rect[4] = {0, 0, static_cast<float>(n), static_cast<float>(n)};
        material->SetVector(FastPropertyName("_Rect").index, rect);
        material->SetVector(FastPropertyName("_CornerRadiuses").index, c.radii);
        material->SetVector(FastPropertyName("_BorderWidths").index, c.borders);
        device->BeginFrame();
        device->SetBackBufferActive();
        device->SetViewport({0, 0, n, n});
        const float black[4] = {0, 0, 0, 0};
        device->Clear(kGfxClearAll, black, 1.0f, 0);
        Matrix4x4f projection, identity;
        projection.SetOrtho(0, static_cast<float>(n), static_cast<float>(n), 0, -1, 100);
        identity.SetIdentity();
        device->SetProjectionMatrix(projection);
        device->SetViewMatrix(identity);
        device->SetWorldMatrix(identity);
        const int channels = material->SetPass(0, *GetPassStateContextPtr(), shader->GetRuntimeShader()->activeSubShader);
        ASSERT_NE(channels, -1);
        device->ImmediateBegin(GfxDeviceGLES::kImmediateQuads, static_cast<uint32_t>(channels));
        const float xs[4] = {0, 0, 1, 1}, ys[4] = {0, 1, 1, 0};
        for (int i = 0; i < 4; ++i)
        {
            device->ImmediateTexCoordAll(xs[i], ys[i], 0);
            device->ImmediateColor(1, 1, 1, 1);
            device->ImmediateVertex(xs[i] * static_cast<float>(n), ys[i] * static_cast<float>(n), 0);
        }
        device->ImmediateEnd();
        device->EndFrame();
        std::vector<uint8_t> frame(static_cast<size_t>(n * n * 4), 0);
        ImageView view(n, n, kTexFormatRGBA32, frame.data());
        ASSERT_TRUE(device->ReadbackImage(view, 0, 0, n, n, 0, 0));
        // The read-back is top row first, as the GUI's rows.
        const uint8_t red = frame[(static_cast<size_t>(c.y) * n + static_cast<size_t>(c.x)) * 4];
        if (c.covered)
            EXPECT_GT(red, 200) << c.name;
        else
            EXPECT_LT(red, 50) << c.name;
    }
    DeleteObject(material);
    DeleteObject(shader);
    builtintex::ClearBuiltinTextures();
}
