#include "Runtime/Camera/tests/layers/LayersTestSupport.h"

#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/TextureClasses.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PassStateContext.h"
#include "serialization/ObjectTransfer.h"
#include "tools/shaderpacker/ShaderDescription.h"

namespace layers_test
{
namespace
{
class LayersEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        TestStartup startup;
        startup.setMainThread = true;
        startup.staticInitializers = {&RegisterMessageStaticInit, &RegisterTransformDispatchStaticInit,
                                      &RegisterTransformAccessRegistryStaticInit};
        startup.bindClasses = [] {
            BindGameObjectClasses();
            BindTransformClasses();
            BindRectTransformClasses();
            BindBehaviourClasses();
            BindCameraClasses();
            RegisterShaderClass();
            BindTextureClasses();
            BindMeshClasses();
        };
        StartTestEngine(startup);
        if (!PropertyNameRegistryExists())
            InitializePropertyNameRegistry();
        if (GetPassStateContextPtr() == nullptr)
            CreatePassStateContext();
    }
};
::testing::Environment* const g_LayersEnvironment = ::testing::AddGlobalTestEnvironment(new LayersEnvironment);
} // namespace

void LayersTest::SetUp()
{
    CameraTest::SetUp();
    device = VIVOV_NEW(RecordingGfxDevice, kMemGfxDevice, kGfxRendererNull);
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    settings = static_cast<GraphicsSettings*>(
        Object::Produce(TypeOf<GraphicsSettings>(), TypeOf<GraphicsSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
    Object::AllocateAndAssignInstanceID(settings);
    SetManagerInContext(ManagerContext::kGraphicsSettings, settings);
}

void LayersTest::TearDown()
{
    GetRenderManager().SetCurrentCamera(nullptr);
    CameraTest::TearDown();
    SetManagerInContext(ManagerContext::kGraphicsSettings, nullptr);
    DeleteObject(settings);
    for (auto it = assets.rbegin(); it != assets.rend(); ++it)
        DeleteObject(*it);
    assets.clear();
    DestroyGfxDevice();
    device = nullptr;
}

Shader* LayersTest::LoadShader(const char* file)
{
    dynamic_array<uint8_t> image(kMemTempAlloc);
    std::string name, error;
    EXPECT_TRUE(shaderpacker::PackShaderFile(std::string(VIVOV_SHADER_SOURCES) + "/" + file, image, name, error)) << error;
    Shader* shader = static_cast<Shader*>(ProduceNativeObject<Shader>(kMemBaseObject, kCreateObjectDefault));
    Object::AllocateAndAssignInstanceID(shader);
    EXPECT_TRUE(ReadObjectFromMemory(*shader, image, 0));
    shader->AwakeAfterLoad(0);
    assets.push_back(shader);
    return shader;
}

std::vector<RecordedDraw> LayersTest::TakeDraws()
{
    std::vector<RecordedDraw> draws;
    draws.swap(device->draws_);
    return draws;
}
} // namespace layers_test
