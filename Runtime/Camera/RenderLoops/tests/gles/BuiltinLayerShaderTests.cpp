// The built-in shaders of halos, lens flares and the screen-space GUI compile and link on the
// OpenGL ES device.

#include <gtest/gtest.h>

#include <string>

#include "Runtime/Camera/tests/CameraTestFixture.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/HostGLES.h"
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
