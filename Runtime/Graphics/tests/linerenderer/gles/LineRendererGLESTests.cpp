// vivov: own unit
// Line and trail renderers drawn for real on the OpenGL ES device (Mesa's EGL without a window)
// and read back: a horizontal line of width 0.2 is a band across the frame, and a trail behind an
// object that moved is a band from where it was to where it is.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/DestroyObjects.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererRegistry.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/HostGLES.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/LineRenderer.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Renderer/RendererUpdateRegistry.h"
#include "Runtime/Graphics/TrailRenderer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKitModule.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "platform/egl/EGLHost.h"
#include "tests/support/TestStartup.h"

namespace
{
class LineGLESEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        TestStartup startup;
        startup.setMainThread = true;
        startup.staticInitializers = {&RegisterMessageStaticInit, &RegisterTransformDispatchStaticInit, &RegisterTransformAccessRegistryStaticInit};
        startup.bindClasses = [] {
            BindGameObjectClasses();
            BindTransformClasses();
            BindBehaviourClasses();
            BindTagManagerClass();
            BindMeshClasses();
            BindRendererClasses();
            BindLineRendererClasses();
        };
        startup.buildMessageSupportTable = true;
        StartTestEngine(startup);
        CreateTestTagManager();
    }
};
const ::testing::Environment* const g_LineGLESEnvironment = ::testing::AddGlobalTestEnvironment(new LineGLESEnvironment);

// Position and vertex colour.
const char kColorProgram[] = R"(#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
in mediump vec4 in_COLOR0;
uniform highp mat4 vivov_ObjectToWorld;
out mediump vec4 tint;
void main()
{
    gl_Position = vivov_ObjectToWorld * in_POSITION0;
    tint = in_COLOR0;
}
#endif
#ifdef FRAGMENT
precision mediump float;
in mediump vec4 tint;
out vec4 fragColor;
void main()
{
    fragColor = tint;
}
#endif
)";

constexpr int kSize = 64;

struct LineGLESFixture : ::testing::Test
{
    host::EGLHost egl;
    std::string eglError;
    GfxDevice* device = nullptr;
    GpuProgramCreateInfo info;
    std::unique_ptr<GpuProgram> program;
    std::vector<int32_t> objects;
    static LineGLESFixture* s_Fixture;

    void SetUp() override
    {
        s_Fixture = this;
        HostGLESHooks hooks;
        hooks.renderingAPI = kHostRenderingAPIOpenGLES3;
        hooks.createMasterContext = [](int api) { return s_Fixture->egl.Create(api, kSize, kSize, s_Fixture->eglError); };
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
        InitializeShaderKitModule();
        device = InitializeGfxDevice(kHostRenderingAPIOpenGLES3);
        if (device == nullptr)
            return;
        StaticVertexFormat::InitializeAll();
        program.reset(CreateGpuProgramForType(4, kColorProgram, info));
        GpuProgram* programs[kShaderTypeCount] = {};
        const GpuProgramParameters* parameters[kShaderTypeCount] = {};
        programs[kShaderFragment] = program.get();
        parameters[kShaderFragment] = info.reflectedParameters;
        ShaderPropertySheet sheet(kMemShader);
        device->BeginFrame();
        device->SetViewport({0, 0, kSize, kSize});
        const float black[4] = {0, 0, 0, 1};
        device->Clear(kGfxClearAll, black, 1.0f, 0);
        static_cast<GfxThreadableDevice*>(device)->SetShaders(programs, parameters, &sheet);
        // Strips wind both ways.
        GfxRasterState noCull;
        noCull.cullMode = 0;
        device->SetRasterState(device->CreateRasterState(noCull));
    }
    void TearDown() override
    {
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            if (Object* o = InstanceIDMap::Find(*it))
                DestroyWithoutChecks(o);
        GetRendererRegistry().ApplyPendingChanges();
        if (device != nullptr)
        {
            program.reset();
            StaticVertexFormat::CleanupAll();
            DestroyGfxDevice();
        }
        CleanupShaderKitModule();
        CleanupPropertyNameRegistry();
        SetGfxBackendFactory(kGfxRendererOpenGLES20, nullptr);
        SetGfxBackendFactory(kGfxRendererOpenGLES3x, nullptr);
        SetGfxBackendFactory(kGfxRendererOpenGLCore, nullptr);
        SetHostGLESHooks(HostGLESHooks());
        s_Fixture = nullptr;
    }

    template<class T>
    T* Make(const char* component)
    {
        const char* names[] = {"Transform", component, nullptr};
        GameObject* go = CreateNamedGameObjectWithFlags("g", true, 0, names);
        objects.push_back(go->GetInstanceID());
        return go->QueryComponent<T>();
    }

    // Prepares the renderers with the identity view (view space is clip space here), fills their
    // nodes and draws them, then reads the frame.
    template<class R>
    std::vector<uint8_t> DrawAndRead(R* renderer)
    {
        LineViewFrame frame;
        frame.worldToView.SetIdentity();
        frame.viewToWorld.SetIdentity();
        BaseRenderer* list[] = {renderer};
        R::PrepareGeometry(list, 1, frame, false);
        RenderNodeQueue queue;
        queue.GetNodeStorage().resize(1);
        RenderNodeFillArgs args;
        args.queue = &queue;
        EXPECT_EQ(renderer->AddAsRenderNode(queue.GetNodeStorage().data(), args), 0);
        queue.SetPreparedCount(1);
        const uint32_t channels = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor);
        queue.GetNode(0).drawCallback(queue, 0, static_cast<int>(channels), 0);
        queue.Clear(false);
        device->EndFrame();
        std::vector<uint8_t> pixels(kSize * kSize * 4, 0);
        ImageView image(kSize, kSize, kTexFormatRGBA32, pixels.data());
        EXPECT_TRUE(device->ReadbackImage(image, 0, 0, kSize, kSize, 0, 0));
        return pixels;
    }
};
LineGLESFixture* LineGLESFixture::s_Fixture = nullptr;

#define VIVOV_REQUIRE_LINE_DEVICE()                                                                     \
    if (device == nullptr)                                                                              \
    GTEST_SKIP() << "no OpenGL ES device on this machine (Mesa's EGL is needed): " << eglError

bool Lit(const std::vector<uint8_t>& frame, int x, int y)
{
    return frame[(static_cast<size_t>(y) * kSize + x) * 4] > 200;
}
} // namespace

TEST_F(LineGLESFixture, AHorizontalLineIsABandOfItsWidth)
{
    VIVOV_REQUIRE_LINE_DEVICE();
    ASSERT_TRUE(program && program->IsSupported());
    LineRenderer* line = Make<LineRenderer>("LineRenderer");
    const Vector3f points[2] = {{-1, 0, 0}, {1, 0, 0}};
    line->SetPositions(points, 2);
    line->UnsharedParameters().widthMultiplier = 0.2f;
    LineRenderer::UpdateTransform(*line, 1);
    const std::vector<uint8_t> frame = DrawAndRead(line);
    // Width 0.2 of the 2-unit frame: rows 29 to 34 of 64 around the middle.
    for (int x : {1, 20, 32, 62})
    {
        EXPECT_TRUE(Lit(frame, x, 30)) << x;
        EXPECT_TRUE(Lit(frame, x, 33)) << x;
        EXPECT_FALSE(Lit(frame, x, 26)) << x;
        EXPECT_FALSE(Lit(frame, x, 37)) << x;
    }
}

TEST_F(LineGLESFixture, ATrailFollowsTheObjectThatMoved)
{
    VIVOV_REQUIRE_LINE_DEVICE();
    ASSERT_TRUE(program && program->IsSupported());
    TrailRenderer* trail = Make<TrailRenderer>("TrailRenderer");
    trail->UnsharedParameters().widthMultiplier = 0.2f;
    Transform* transform = trail->GetGameObject()->QueryComponent<Transform>();
    transform->SetPosition(Vector3f(-0.5f, 0.5f, 0));
    GetRendererUpdateRegistry().UpdateAll();
    transform->SetPosition(Vector3f(0.5f, 0.5f, 0));
    GetRendererUpdateRegistry().UpdateAll();
    ASSERT_EQ(trail->GetPointCount(), 2);
    const std::vector<uint8_t> frame = DrawAndRead(trail);
    // The band runs at y = 0.5 (row 16 from the top) from x = -0.5 to 0.5 (columns 16 to 48).
    for (int x : {18, 32, 46})
        EXPECT_TRUE(Lit(frame, x, 16)) << x;
    EXPECT_FALSE(Lit(frame, 8, 16));
    EXPECT_FALSE(Lit(frame, 56, 16));
    EXPECT_FALSE(Lit(frame, 32, 48));
}
