// vivov: own unit
// Shadows and camera depth textures on the OpenGL ES device (EGL without a window): a box over a
// ground plane under a directional light, with the map sampled directly and through the
// screen-space mask of four cascades; a point light's six faces; the depth pass's entries; the
// depth and depth-normals textures; the mask shader's pass choice; cube maps rendered from a camera,
// blended and convolved.

#include "Runtime/Camera/tests/CameraTestFixture.h"

#include <string>
#include <utility>
#include <vector>

#include "Runtime/Camera/CameraRender.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/ImageEffects.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/RenderLoops/CameraRenderLoop.h"
#include "Runtime/Camera/RenderLoops/DeferredShadingRenderLoop.h"
#include "Runtime/Camera/RenderLoops/DeferredSupport.h"
#include "Runtime/Camera/RenderLoops/DepthPass.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererRegistry.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Camera/Shadows/ScreenSpaceShadows.h"
#include "Runtime/Camera/Shadows/ShadowMapCache.h"
#include "Runtime/Camera/Shadows/ShadowMapJob.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/HostGLES.h"
#include "Runtime/Graphics/CubemapRendering.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TextureClasses.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PassStateContext.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKitModule.h"
#include "Runtime/Shaders/ShaderTagRegistry.h"
#include "Runtime/Shaders/TextureReference.h"
#include "platform/egl/EGLHost.h"
#include "serialization/ObjectTransfer.h"
#include "tools/shaderpacker/ShaderDescription.h"
#include "tools/shaderpacker/ShaderPacker.h"

using namespace camera_test;

namespace
{
constexpr int kSize = 64;

class ShadowEnvironment : public ::testing::Environment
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
            BindBehaviourClasses();
            BindCameraClasses();
            RegisterShaderClass();
            RegisterMaterialClass();
            BindTextureClasses();
            BindRenderTextureClasses();
        };
        StartTestEngine(startup);
    }
};
::testing::Environment* const g_ShadowEnvironment = ::testing::AddGlobalTestEnvironment(new ShadowEnvironment);

// Box draws while the depth-normals texture is being drawn (-1: not counting).
int g_DepthNormalsDraws = -1;

// A box drawn through the immediate mode with face normals.
void DrawBoxNode(const RenderNodeQueue& queue, int nodeIndex, int channelMask, int subMesh)
{
    (void)subMesh;
    if (g_DepthNormalsDraws >= 0)
        ++g_DepthNormalsDraws;
    const RenderNode& node = queue.GetNode(static_cast<size_t>(nodeIndex));
    const Vector3f e = node.localBounds.m_Extent;
    GfxDevice& device = GetGfxDevice();
    device.ImmediateBegin(GfxDeviceGLES::kImmediateQuads, static_cast<uint32_t>(channelMask));
    for (int axis = 0; axis < 3; ++axis)
        for (float sign : {-1.0f, 1.0f})
        {
            Vector3f n(0, 0, 0);
            n[axis] = sign;
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            const float su[4] = {-1, 1, 1, -1}, sv[4] = {-1, -1, 1, 1};
            for (int k = 0; k < 4; ++k)
            {
                const int i = sign > 0 ? k : 3 - k;
                Vector3f p(0, 0, 0);
                p[axis] = sign * e[axis];
                p[u] = su[i] * e[u];
                p[v] = sv[i] * e[v];
                device.ImmediateNormal(n.x, n.y, n.z);
                device.ImmediateTexCoordAll(0, 0, 0);
                device.ImmediateColor(1, 1, 1, 1);
                device.ImmediateVertex(p.x, p.y, p.z);
            }
        }
    device.ImmediateEnd();
}

class BoxRenderer : public BaseRenderer
{
public:
    BoxRenderer(Material* material, const Vector3f& centre, const Vector3f& extent, bool casts, int32_t queue)
        : BaseRenderer(3), m_Material(material), m_Centre(centre), m_Extent(extent), m_Queue(queue)
    {
        uint32_t flags = GetRendererFlags() & ~(3u << kRendererShadowCastingShift);
        flags |= (casts ? 1u : 0u) << kRendererShadowCastingShift;
        flags |= kRendererReceiveShadowsBit;
        SetRendererFlags(flags);
    }
    AABB GetRendererWorldBounds() const override { return AABB(m_Centre, m_Extent); }
    int AddAsRenderNode(RenderNode* nodes, const RenderNodeFillArgs& args) override
    {
        RenderNode& node = nodes[args.outIndex];
        node = RenderNode();
        node.localToWorld.SetTranslate(m_Centre);
        node.worldBounds = GetRendererWorldBounds();
        node.localBounds = AABB(Vector3f(0, 0, 0), m_Extent);
        node.materialCount = 1;
        node.materials = args.queue->AllocateMaterials(1);
        node.materials[0].shared = m_Material->AcquireSharedMaterialData();
        node.materials[0].value = m_Material->GetInstanceID();
        node.materials[0].renderQueue = m_Queue;
        node.drawCallback = &DrawBoxNode;
        node.rendererFlags = GetRendererFlags();
        node.receiveShadows = true;
        node.renderer = this;
        return args.outIndex;
    }

private:
    Material* m_Material;
    Vector3f m_Centre;
    Vector3f m_Extent;
    int32_t m_Queue;
};

std::vector<std::pair<int, uint32_t>> g_Events;
std::vector<std::pair<int, int32_t>> g_CameraTextures;

class ShadowPixelTest : public CameraTest
{
public:
    static ShadowPixelTest* s_Test;
    host::EGLHost egl;
    std::string eglError;
    GfxDevice* device = nullptr;
    std::vector<Shader*> shaders;
    std::vector<Material*> materials;
    std::vector<BoxRenderer*> renderers;
    QualitySettings* quality = nullptr;
    GraphicsSettings* graphics = nullptr;
    Shader* lit = nullptr;
    Shader* mask = nullptr;

    void SetUp() override
    {
        CameraTest::SetUp();
        Screen().width = kSize;
        Screen().height = kSize;
        s_Test = this;
        g_Events.clear();
        g_CameraTextures.clear();
        HostGLESHooks hooks;
        hooks.renderingAPI = kHostRenderingAPIOpenGLES3;
        hooks.createMasterContext = [](int api) { return s_Test->egl.Create(api, kSize, kSize, s_Test->eglError); };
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
        if (device == nullptr)
            return;
        SetTextureBindingInfoFunc([](int32_t instanceID, TextureBindingInfo& info) {
            Texture* texture = PPtr<Texture>(instanceID).Dereference();
            if (texture == nullptr)
                return false;
            info.textureID = static_cast<int32_t>(texture->GetUnscaledTextureID());
            info.dimension = texture->GetDimension();
            info.width = texture->GetGPUWidth();
            info.height = texture->GetGPUHeight();
            texture->GetTexelSize(info.texelWidth, info.texelHeight);
            return true;
        });
        quality = static_cast<QualitySettings*>(
            Object::Produce(TypeOf<QualitySettings>(), TypeOf<QualitySettings>(), 0, kMemBaseObject, kCreateObjectDefault));
        Object::AllocateAndAssignInstanceID(quality);
        quality->GetLevelsForWriting().resize(1);
        QualitySetting& level = quality->GetCurrentForWriting();
        level.shadows = 1;
        level.shadowDistance = 30.0f;
        level.shadowProjection = 1;
        level.shadowCascades = 1;
        level.shadowResolution = 1;
        level.pixelLightCount = 4;
        SetManagerInContext(ManagerContext::kQualitySettings, quality);
        graphics = static_cast<GraphicsSettings*>(
            Object::Produce(TypeOf<GraphicsSettings>(), TypeOf<GraphicsSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
        Object::AllocateAndAssignInstanceID(graphics);
        for (int tier = 0; tier < 3; ++tier)
            graphics->GetTierSettingsForWriting(tier).renderingPath = 1;
        SetManagerInContext(ManagerContext::kGraphicsSettings, graphics);
        lit = Load("Lit-Diffuse.json");
        mask = Load("ScreenSpaceShadowMask.json");
        graphics->SettingsForBuiltinKind(kBuiltinShaderScreenSpaceShadows).m_Shader = PPtr<Shader>(mask);
    }
    void TearDown() override
    {
        for (BoxRenderer* r : renderers)
        {
            r->RemoveFromScene();
            delete r;
        }
        GetRendererRegistry().ApplyPendingChanges();
        SetLightShadowEventCallback(nullptr);
        GetCameraRenderHooks().executeCommandBuffers = nullptr;
        CleanupScreenSpaceShadowMaterial();
        for (Material* m : materials)
            DeleteObject(m);
        for (Shader* s : shaders)
            DeleteObject(s);
        CameraTest::TearDown();
        SetManagerInContext(ManagerContext::kQualitySettings, nullptr);
        SetManagerInContext(ManagerContext::kGraphicsSettings, nullptr);
        if (quality != nullptr)
            DeleteObject(quality);
        if (graphics != nullptr)
            DeleteObject(graphics);
        SetTextureBindingInfoFunc(nullptr);
        // The pooled targets belong to this test's device: a later test must not draw into them.
        GetRenderBufferManager().Cleanup();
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
        shaders.push_back(shader);
        return shader;
    }
    // A shader from a description text whose programs lie with the data folder's shaders.
    Shader* LoadText(const std::string& json)
    {
        shaderpacker::PackedShader packed;
        std::string error;
        EXPECT_TRUE(shaderpacker::ReadShaderDescription(json, VIVOV_SHADER_SOURCES, packed, error)) << error;
        dynamic_array<uint8_t> image(kMemTempAlloc);
        EXPECT_TRUE(shaderpacker::WriteShaderObject(packed.form.m_Name.c_str(), packed.form, packed.platforms, image, error)) << error;
        Object* o = ProduceNativeObject<Shader>(kMemBaseObject, kCreateObjectDefault);
        Object::AllocateAndAssignInstanceID(o);
        Shader* shader = static_cast<Shader*>(o);
        EXPECT_TRUE(ReadObjectFromMemory(*shader, image, 0));
        shader->AwakeAfterLoad(0);
        shaders.push_back(shader);
        return shader;
    }
    Material* MakeMaterial(Shader* shader, const ColorRGBAf& color)
    {
        Material* m = Material::CreateMaterial(shader, 0);
        m->SetColor(FastPropertyName("_Color").index, color);
        materials.push_back(m);
        return m;
    }
    void AddBox(Material* material, const Vector3f& centre, const Vector3f& extent, bool casts = true, int32_t queue = -1)
    {
        BoxRenderer* r = new BoxRenderer(material, centre, extent, casts, queue);
        r->AddToScene();
        renderers.push_back(r);
    }
    // A ground plane (top at y = 0) with a box floating over its centre.
    void MakeScene()
    {
        Material* ground = MakeMaterial(lit, ColorRGBAf(1, 1, 1, 1));
        AddBox(ground, Vector3f(0, -0.5f, 0), Vector3f(8, 0.5f, 8));
        AddBox(ground, Vector3f(0, 1.5f, 0), Vector3f(0.75f, 0.5f, 0.75f));
        GetRendererRegistry().ApplyPendingChanges();
    }
    Camera* MakeSceneCamera()
    {
        Camera* c = MakeCamera("Main", Vector3f(0, 7, -7));
        c->GetGameObject()->QueryComponent<Transform>()->LookAt(Vector3f(0, 0, 0), Vector3f(0, 1, 0));
        c->SetClearFlags(kClearSolidColor);
        c->SetBackgroundColor(ColorRGBAf(0, 0, 1, 1));
        c->SetRenderingPath(1);
        c->SetFar(40.0f);
        return c;
    }
    Light* MakeSun()
    {
        Light* light = MakeLight("Sun", Vector3f(0, 10, 0));
        light->SetType(kLightDirectional);
        // Straight down, slightly tilted so that no face is edge-on.
        light->GetGameObject()->QueryComponent<Transform>()->LookAt(Vector3f(0.2f, 0, 0.1f), Vector3f(0, 0, 1));
        light->GetWritableLightData().m_Shadows.m_Type = 1;
        light->SetShadowStrength(1.0f);
        return light;
    }
    std::vector<uint8_t> Frame()
    {
        std::vector<uint8_t> frame(kSize * kSize * 4, 0);
        ImageView view(kSize, kSize, kTexFormatRGBA32, frame.data());
        EXPECT_TRUE(device->ReadbackImage(view, 0, 0, kSize, kSize, 0, 0));
        return frame;
    }
    // The red level of the back-buffer pixel where a world point appears.
    int RedAt(const std::vector<uint8_t>& frame, const Camera& camera, const Vector3f& world)
    {
        const Vector3f s = camera.WorldToScreenPoint(world);
        const int x = std::clamp(static_cast<int>(s.x), 0, kSize - 1);
        const int y = std::clamp(kSize - 1 - static_cast<int>(s.y), 0, kSize - 1); // the read-back is top row first
        return frame[(static_cast<size_t>(y) * kSize + static_cast<size_t>(x)) * 4];
    }
    void RenderFrame()
    {
        device->BeginFrame();
        GetRenderManager().RenderDisplayCameras(0);
        device->EndFrame();
    }
};
ShadowPixelTest* ShadowPixelTest::s_Test = nullptr;

#define VIVOV_REQUIRE_DEVICE()                                                                                                                 \
    if (device == nullptr)                                                                                                                      \
    GTEST_SKIP() << "no OpenGL ES device on this machine: " << eglError

TEST_F(ShadowPixelTest, DirectionalLightShadowsTheGroundUnderTheBox)
{
    VIVOV_REQUIRE_DEVICE();
    struct Case
    {
        const char* name;
        bool cascadedTier;
        int cascades;
        int projection;
    };
    const Case cases[] = {
        {"one map sampled directly, stable fit", false, 1, 1},
        {"one map sampled directly, close fit", false, 1, 0},
        {"screen-space mask over four cascades", true, 4, 1},
        {"screen-space mask over one cascade", true, 1, 0},
    };
    MakeScene();
    Camera* camera = MakeSceneCamera();
    MakeSun();
    for (const Case& c : cases)
    {
        for (int tier = 0; tier < 3; ++tier)
            graphics->GetTierSettingsForWriting(tier).useCascadedShadowMaps = c.cascadedTier;
        quality->GetCurrentForWriting().shadowCascades = c.cascades;
        quality->GetCurrentForWriting().shadowProjection = c.projection;
        RenderFrame();
        const std::vector<uint8_t> frame = Frame();
        const int shadowed = RedAt(frame, *camera, Vector3f(0.2f, 0.0f, 0.1f));
        const int lit = RedAt(frame, *camera, Vector3f(-3.0f, 0.0f, -2.0f));
        EXPECT_GT(lit, 200) << c.name;
        EXPECT_LT(shadowed, 120) << c.name;
        EXPECT_GT(RedAt(frame, *camera, Vector3f(0, 2.0f, 0)), 200) << c.name << ": the box's top is lit";
        EXPECT_EQ(0u, TestLog::Count("Screenspace cascaded shadow map support is disabled in graphics settings")) << c.name;
    }
    // Quality shadows off: the ground under the box is lit too.
    quality->GetCurrentForWriting().shadows = 0;
    RenderFrame();
    EXPECT_GT(RedAt(Frame(), *camera, Vector3f(0.2f, 0.0f, 0.1f)), 200);
}

TEST_F(ShadowPixelTest, WithoutAMaskShaderTheWarningComesOnceAndTheLightIsUnshadowed)
{
    VIVOV_REQUIRE_DEVICE();
    graphics->SettingsForBuiltinKind(kBuiltinShaderScreenSpaceShadows).m_Shader = PPtr<Shader>();
    for (int tier = 0; tier < 3; ++tier)
        graphics->GetTierSettingsForWriting(tier).useCascadedShadowMaps = true;
    MakeScene();
    Camera* camera = MakeSceneCamera();
    MakeSun();
    RenderFrame();
    RenderFrame();
    EXPECT_LE(TestLog::Count("Screenspace cascaded shadow map support is disabled in graphics settings"), 1u);
    EXPECT_GT(RedAt(Frame(), *camera, Vector3f(0.2f, 0.0f, 0.1f)), 200);
}

TEST_F(ShadowPixelTest, PointLightRendersSixFacesWithTheirEventMasks)
{
    VIVOV_REQUIRE_DEVICE();
    MakeScene();
    MakeSceneCamera();
    Light* light = MakeLight("Bulb", Vector3f(0, 4, 0));
    light->SetType(kLightPoint);
    light->SetRange(12.0f);
    light->GetWritableLightData().m_Shadows.m_Type = 1;
    light->SetShadowStrength(1.0f);
    SetLightShadowEventCallback([](const LightSettingsBlock&, int event, uint32_t mask) { g_Events.emplace_back(event, mask); });
    RenderFrame();
    std::vector<std::pair<int, uint32_t>> expected = {{kLightEventBeforeShadowMap, 63}};
    for (uint32_t f = 0; f < 6; ++f)
    {
        expected.emplace_back(kLightEventBeforeShadowMapPass, 1u << f);
        expected.emplace_back(kLightEventAfterShadowMapPass, 1u << f);
    }
    expected.emplace_back(kLightEventAfterShadowMap, 63);
    EXPECT_EQ(expected, g_Events);
}

TEST_F(ShadowPixelTest, PointLightShadowsTheGroundUnderTheBox)
{
    VIVOV_REQUIRE_DEVICE();
    MakeScene();
    Camera* camera = MakeSceneCamera();
    Light* light = MakeLight("Bulb", Vector3f(0.3f, 4, 0.2f));
    light->SetType(kLightPoint);
    light->SetRange(12.0f);
    light->GetWritableLightData().m_Shadows.m_Type = 1;
    light->SetShadowStrength(1.0f);
    // The light sits slightly off the box's axis so that a mirrored or rotated face would move the
    // shadow; the points sampled lie under the box and well outside its shadow on every side.
    struct Probe
    {
        const char* name;
        Vector3f world;
        bool shadowed;
    };
    const Probe probes[] = {
        {"under the box", Vector3f(-0.1f, 0, -0.1f), true},
        {"under the box's +x side", Vector3f(0.45f, 0, 0), true},
        {"under the box's -z side", Vector3f(0, 0, -0.5f), true},
        {"beside the shadow on +x", Vector3f(3.5f, 0, 0), false},
        {"beside the shadow on -x", Vector3f(-3.5f, 0, 0), false},
        {"beside the shadow on -z", Vector3f(0, 0, -3.5f), false},
    };
    const struct
    {
        int shadowType;
    } modes[] = {{1}, {0}};
    for (const auto& mode : modes)
    {
        light->GetWritableLightData().m_Shadows.m_Type = mode.shadowType;
        RenderFrame();
        const std::vector<uint8_t> frame = Frame();
        for (const Probe& probe : probes)
        {
            const int red = RedAt(frame, *camera, probe.world);
            if (probe.shadowed && mode.shadowType != 0)
                EXPECT_LT(red, 110) << probe.name;
            else
                EXPECT_GT(red, 150) << probe.name << " (shadow type " << mode.shadowType << ")";
        }
    }
}

TEST_F(ShadowPixelTest, DepthTextureModeMakesTheCameraDepthTextures)
{
    VIVOV_REQUIRE_DEVICE();
    Shader* depthNormals = Load("DepthNormalsTexture.json");
    graphics->SettingsForBuiltinKind(kBuiltinShaderDepthNormals).m_Shader = PPtr<Shader>(depthNormals);
    MakeScene();
    Camera* camera = MakeSceneCamera();
    camera->SetDepthTextureMode(3);
    // A transparent-tagged box has no "RenderType" match in the depth-normals shader.
    Shader* sprite = Load("Sprites-Default.json");
    AddBox(MakeMaterial(sprite, ColorRGBAf(1, 1, 1, 1)), Vector3f(3, 1, 3), Vector3f(0.5f, 0.5f, 0.5f), false);
    GetRendererRegistry().ApplyPendingChanges();
    g_DepthNormalsDraws = -1;
    GetCameraRenderHooks().executeCommandBuffers = [](Camera& c, int point) {
        if (point == kCameraEventAfterDepthTexture)
            g_CameraTextures.emplace_back(point, c.GetDepthTexture());
        if (point == kCameraEventBeforeDepthNormalsTexture)
            g_DepthNormalsDraws = 0;
        if (point == kCameraEventAfterDepthNormalsTexture)
        {
            g_CameraTextures.emplace_back(point, c.GetDepthNormalsTexture());
            g_CameraTextures.emplace_back(100, g_DepthNormalsDraws);
            g_DepthNormalsDraws = -1;
        }
    };
    RenderFrame();
    ASSERT_EQ(3u, g_CameraTextures.size());
    EXPECT_EQ(kCameraEventAfterDepthTexture, g_CameraTextures[0].first);
    RenderTexture* depth = PPtr<RenderTexture>(g_CameraTextures[0].second).Dereference();
    ASSERT_NE(nullptr, depth);
    EXPECT_STREQ("Camera DepthTexture", depth->GetName());
    EXPECT_EQ(kRTFormatDepth, depth->GetDesc().colorFormat);
    EXPECT_EQ(kCameraEventAfterDepthNormalsTexture, g_CameraTextures[1].first);
    RenderTexture* normals = PPtr<RenderTexture>(g_CameraTextures[1].second).Dereference();
    ASSERT_NE(nullptr, normals);
    EXPECT_STREQ("Camera DepthNormalsTexture", normals->GetName());
    // The two opaque boxes, through the replacement shader's "Opaque" sub-shader.
    EXPECT_EQ(2, g_CameraTextures[2].second);
    // Both went back to the pool at the end of the render.
    EXPECT_EQ(0, camera->GetDepthTexture());
    EXPECT_EQ(0, camera->GetDepthNormalsTexture());
    // Without a depth texture mode and without shadows nothing is made.
    g_CameraTextures.clear();
    camera->SetDepthTextureMode(0);
    RenderFrame();
    EXPECT_TRUE(g_CameraTextures.empty());
}

TEST_F(ShadowPixelTest, DepthPassTakesOpaqueQueuesWithShadowCasterPasses)
{
    VIVOV_REQUIRE_DEVICE();
    Shader* sprite = Load("Sprites-Default.json");
    Material* opaque = MakeMaterial(lit, ColorRGBAf(1, 1, 1, 1));
    Material* noCaster = MakeMaterial(sprite, ColorRGBAf(1, 1, 1, 1));
    RenderSceneSnapshot* scene = new RenderSceneSnapshot(kMemTempAlloc);
    struct Slot
    {
        Material* material;
        int32_t queue;
        uint32_t flags;
    };
    const Slot slots[] = {{opaque, 2500, 0}, {opaque, 2501, 0}, {noCaster, 2000, 0}, {opaque, 2000, 0xC0u}, {opaque, -1, 0}};
    std::vector<RenderNode>& nodes = scene->m_Queue.GetNodeStorage();
    nodes.resize(std::size(slots));
    for (size_t i = 0; i < std::size(slots); ++i)
    {
        RenderNode& node = nodes[i];
        node.worldBounds = AABB(Vector3f(0, 0, static_cast<float>(i)), Vector3f(1, 1, 1));
        node.materialCount = 1;
        node.materials = scene->m_Queue.AllocateMaterials(1);
        node.materials[0].shared = slots[i].material->AcquireSharedMaterialData();
        node.materials[0].renderQueue = slots[i].queue;
        node.rendererFlags = slots[i].flags;
    }
    scene->m_Queue.SetPreparedCount(static_cast<int>(nodes.size()));
    std::vector<DepthPassEntry> entries;
    Matrix4x4f view;
    view.SetIdentity();
    BuildDepthPassEntries(*scene, view, nullptr, 0, entries);
    std::vector<uint32_t> drawn;
    for (const DepthPassEntry& e : entries)
        drawn.push_back(e.nodeIndex);
    std::sort(drawn.begin(), drawn.end());
    // Queue 2501, a shader without a shadow caster and a shadows-only renderer stay out; -1 takes
    // the shader's queue (geometry).
    EXPECT_EQ((std::vector<uint32_t>{0, 4}), drawn);
    scene->Release();
}

TEST_F(ShadowPixelTest, MaskPassIsChosenByItsFilterTagWithFallbacks)
{
    VIVOV_REQUIRE_DEVICE();
    struct Case
    {
        const char* name;
        bool soft, inverse;
        int expected;
    };
    const Case full[] = {{"hard", false, false, 0}, {"soft", true, false, 1}, {"soft inverse", true, true, 2}, {"hard inverse", false, true, 3}};
    for (const Case& c : full)
        EXPECT_EQ(c.expected, FindScreenSpaceShadowPass(*mask, 0, c.soft, c.inverse)) << c.name;
    // A shader with only a soft pass: the soft inverse falls back to it, the hard inverse to pass 0.
    Shader* partial = LoadText(R"({ "name": "Test/SoftOnlyMask", "subShaders": [ { "passes": [
        { "name": "HARD", "program": "screen-space-shadows.glsl" },
        { "name": "SOFT", "tags": { "ShadowmapFilter": "PCF_SOFT" }, "program": "screen-space-shadows.glsl", "variants": [["SOFT_FILTER"]] } ] } ] })");
    EXPECT_EQ(1, FindScreenSpaceShadowPass(*partial, 0, true, true));
    EXPECT_EQ(0, FindScreenSpaceShadowPass(*partial, 0, false, true));
    Matrix4x4f ortho, perspective;
    ortho.SetOrtho(-1, 1, -1, 1, 0.1f, 10);
    perspective.SetPerspective(60, 1, 0.1f, 10);
    EXPECT_FALSE(NeedsInverseProjectionShadowPass(kProjectionExplicit, ortho));
    EXPECT_TRUE(NeedsInverseProjectionShadowPass(kProjectionExplicit, perspective));
    EXPECT_FALSE(NeedsInverseProjectionShadowPass(kProjectionImplicit, perspective));
}

// Cube maps: the three cube shaders found by name, cube render textures made and filled per face.
class CubemapPixelTest : public ShadowPixelTest
{
public:
    ScriptMapper* mapper = nullptr;
    std::vector<RenderTexture*> cubes;

    void SetUp() override
    {
        ShadowPixelTest::SetUp();
        if (device == nullptr)
            return;
        mapper = static_cast<ScriptMapper*>(Object::Produce(TypeOf<ScriptMapper>(), TypeOf<ScriptMapper>(), 0, kMemBaseObject, kCreateObjectDefault));
        Object::AllocateAndAssignInstanceID(mapper);
    }
    void TearDown() override
    {
        CleanupCubemapMaterials();
        CleanupBlitMaterials();
        if (mapper != nullptr)
        {
            SetManagerInContext(ManagerContext::kScriptMapper, nullptr);
            DeleteObject(mapper);
        }
        for (RenderTexture* t : cubes)
            GetRenderBufferManager().ReleaseTempBuffer(t);
        // Pooled textures belong to this test's device.
        GetRenderBufferManager().Cleanup();
        ShadowPixelTest::TearDown();
    }
    void LoadCubeShaders()
    {
        for (const char* description : {"Hidden-CubeBlend.json", "Hidden-CubeCopy.json", "Hidden-CubeBlur.json", "BlitCopy.json"})
        {
            Shader* shader = Load(description);
            mapper->AddShader(shader, shader->GetName());
        }
        SetManagerInContext(ManagerContext::kScriptMapper, mapper);
    }
    RenderTexture* MakeCube(int size, bool mips)
    {
        RenderTexture* t = GetRenderBufferManager().GetTempBuffer(size, size, 0, 0, 1, 0x1u | (mips ? 0x100u | 0x200u : 0u), 1);
        EXPECT_NE(nullptr, t);
        if (t != nullptr)
        {
            cubes.push_back(t);
            if (!t->IsCreated())
                EXPECT_TRUE(t->Create());
        }
        return t;
    }
    // Every mip of the listed faces cleared to one colour.
    void FillFaces(RenderTexture* t, int faceMask, const float colour[4])
    {
        for (int mip = 0; (t->GetDataWidth() >> mip) > 0; ++mip)
        {
            for (int face = 0; face < 6; ++face)
                if ((faceMask & (1 << face)) != 0)
                {
                    RenderTexture::SetActive(t, mip, face, 0, 0);
                    device->Clear(kGfxClearAll, colour, 1.0f, 0);
                }
            if (!t->HasMipMap())
                break;
        }
    }
    // Texel (x, y) of a face and mip as r, g, b.
    std::vector<int> Texel(RenderTexture* t, int mip, int face, int x, int y)
    {
        const int size = std::max(t->GetDataWidth() >> mip, 1);
        std::vector<uint8_t> texels(static_cast<size_t>(size * size * 4), 0);
        RenderTexture::SetActive(t, mip, face, 0, 0);
        ImageView view(size, size, kTexFormatRGBA32, texels.data());
        EXPECT_TRUE(device->ReadbackImage(view, 0, 0, size, size, 0, 0));
        const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x)) * 4;
        return {texels[i], texels[i + 1], texels[i + 2]};
    }
};

TEST_F(CubemapPixelTest, BlendAndConvolutionFailWithoutTheirShaders)
{
    VIVOV_REQUIRE_DEVICE();
    RenderTexture* a = MakeCube(16, true);
    RenderTexture* b = MakeCube(16, true);
    ASSERT_TRUE(a != nullptr && b != nullptr);
    EXPECT_FALSE(BlendCubemaps(a, b, b, 0.5f));
    EXPECT_EQ(-1, ConvolveCubemap(a, b, 0, 63, 1, 4, true));
    LoadCubeShaders();
    EXPECT_EQ(-1, ConvolveCubemap(a, nullptr, 0, 63, 1, 4, true));
    EXPECT_FALSE(BlendCubemaps(a, b, nullptr, 0.5f));
}

TEST_F(CubemapPixelTest, BlendMixesTwoCubesOnEveryFaceAndMip)
{
    VIVOV_REQUIRE_DEVICE();
    LoadCubeShaders();
    RenderTexture* a = MakeCube(16, true);
    RenderTexture* b = MakeCube(16, true);
    RenderTexture* blended = MakeCube(16, true);
    ASSERT_TRUE(a != nullptr && b != nullptr && blended != nullptr);
    struct Case
    {
        float t;
        int red, green;
    };
    // The factor is clamped to 0..1.
    const Case cases[] = {{0.25f, 191, 64}, {0.0f, 255, 0}, {1.5f, 0, 255}};
    device->BeginFrame();
    const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
    FillFaces(a, 63, red);
    FillFaces(b, 63, green);
    for (const Case& c : cases)
    {
        ASSERT_TRUE(BlendCubemaps(a, b, blended, c.t));
        for (int face = 0; face < 6; ++face)
            for (int mip : {0, 2})
            {
                const std::vector<int> texel = Texel(blended, mip, face, 1, 1);
                EXPECT_NEAR(c.red, texel[0], 2) << c.t << " face " << face << " mip " << mip;
                EXPECT_NEAR(c.green, texel[1], 2) << c.t << " face " << face << " mip " << mip;
                EXPECT_EQ(0, texel[2]);
            }
    }
    RenderTexture::SetActive(nullptr);
    device->EndFrame();
}

TEST_F(CubemapPixelTest, ProbeConvolutionBlursEachMipAcrossFaceEdges)
{
    VIVOV_REQUIRE_DEVICE();
    LoadCubeShaders();
    ProbeRenderTargets targets;
    RenderTexture* capture = MakeCube(64, true);
    RenderTexture* second = MakeCube(64, true);
    ASSERT_TRUE(capture != nullptr && second != nullptr);
    targets.capture = capture->GetInstanceID();
    targets.second = second->GetInstanceID();
    // +X red, every other face green; the mips below start black, as a fresh capture's do.
    device->BeginFrame();
    const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1}, black[4] = {0, 0, 0, 1};
    FillFaces(capture, 63, black);
    FillFaces(second, 63, black);
    for (int face = 0; face < 6; ++face)
    {
        RenderTexture::SetActive(capture, 0, face, 0, 0);
        device->Clear(kGfxClearAll, face == 0 ? red : green, 1.0f, 0);
    }
    device->EndFrame();
    // The probe manager's two rounds: the convolution, then the finishing copy.
    ConvolveProbeTextures(targets, 1, 63, 1, 1, 0);
    EXPECT_TRUE(ConvolveProbeTextures(targets, 1, 63, 2, -1, 1));
    device->BeginFrame();
    // Mip 1 of +X (32 texels): red in the middle, green mixed in at the edge from the next faces;
    // an average within the face alone would stay pure red.
    const std::vector<int> middle = Texel(capture, 1, 0, 16, 16);
    const std::vector<int> edge = Texel(capture, 1, 0, 0, 16);
    EXPECT_GT(middle[0], 150);
    EXPECT_GT(edge[1], 20);
    EXPECT_LT(edge[0], middle[0]);
    // Every mip down to the last texel is filled, darker green faces with red mixed in.
    for (int mip = 1; mip <= 6; ++mip)
    {
        const std::vector<int> texel = Texel(capture, mip, 2, 0, 0);
        EXPECT_GT(texel[0] + texel[1], 100) << "mip " << mip;
    }
    const std::vector<int> last = Texel(capture, 6, 3, 0, 0);
    EXPECT_GT(last[0], 0);
    EXPECT_GT(last[1], last[0]);
    RenderTexture::SetActive(nullptr);
    device->EndFrame();
}

TEST_F(CubemapPixelTest, CameraRendersTheSceneIntoTheFacesOfCubeTextures)
{
    VIVOV_REQUIRE_DEVICE();
    LoadCubeShaders();
    MakeScene();
    MakeSun();
    Camera* camera = MakeCamera("Probe", Vector3f(0, 4, 0));
    camera->SetClearFlags(kClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 1, 1));
    camera->SetRenderingPath(2);
    camera->SetEnabled(false);
    const float fov = camera->GetFov();

    // Refusals, each with its message.
    RenderTexture* flat = GetRenderBufferManager().GetTempBuffer(16, 16, 0, 0, 1, 0, 1);
    ASSERT_NE(nullptr, flat);
    Cubemap* unreadable = static_cast<Cubemap*>(Object::Produce(TypeOf<Cubemap>(), TypeOf<Cubemap>(), 0, kMemBaseObject, kCreateObjectDefault));
    Object::AllocateAndAssignInstanceID(unreadable);
    ASSERT_TRUE(unreadable->InitTexture(16, 16, kTexFormatRGBA32, 0, 6, 1));
    unreadable->SetIsReadable(false);
    Cubemap* alpha = static_cast<Cubemap*>(Object::Produce(TypeOf<Cubemap>(), TypeOf<Cubemap>(), 0, kMemBaseObject, kCreateObjectDefault));
    Object::AllocateAndAssignInstanceID(alpha);
    ASSERT_TRUE(alpha->InitTexture(16, 16, kTexFormatAlpha8, 0, 6, 1));
    struct Refusal
    {
        Texture* target;
        const char* message;
    };
    const Refusal refusals[] = {
        {nullptr, "A valid cubemap texture or render texture must be provided for camera with name 'Probe'."},
        {flat, "Render texture must be a cubemap for camera with name 'Probe'"},
        {unreadable, "Unable to render to cubemap for camera with name 'Probe'. Make sure it's marked as 'Readable'."},
        {alpha, "Unsupported texture format while rendering to cubemap for camera with name 'Probe'. Needs to be RGBA32, ARGB32, RGB24, RGBAFloat or "
                "RGBAHalf."},
    };
    for (const Refusal& r : refusals)
    {
        EXPECT_FALSE(RenderToCubemap(*camera, r.target, 63));
        EXPECT_EQ(1u, TestLog::Count(r.message)) << r.message;
    }
    GetRenderBufferManager().ReleaseTempBuffer(flat);
    DeleteObject(unreadable);
    DeleteObject(alpha);

    // A cube render texture: the box top below, the clear colour above; the camera is given back
    // its own settings.
    RenderTexture* faces = MakeCube(16, false);
    ASSERT_NE(nullptr, faces);
    ASSERT_TRUE(RenderToCubemap(*camera, faces, 63));
    EXPECT_EQ(2, camera->GetRenderingPath());
    EXPECT_FLOAT_EQ(fov, camera->GetFov());
    EXPECT_EQ(nullptr, camera->GetTargetTexture().Dereference());
    device->BeginFrame();
    const std::vector<int> down = Texel(faces, 0, 3, 8, 8);
    const std::vector<int> up = Texel(faces, 0, 2, 8, 8);
    RenderTexture::SetActive(nullptr);
    device->EndFrame();
    EXPECT_GT(down[0], 40);
    EXPECT_EQ(down[0], down[2]); // grey, not the clear colour
    EXPECT_EQ(0, up[0]);
    EXPECT_EQ(255, up[2]);

    // A readable cube map texture, with only the faces of the mask rendered (twice as large first).
    Cubemap* cubemap = static_cast<Cubemap*>(Object::Produce(TypeOf<Cubemap>(), TypeOf<Cubemap>(), 0, kMemBaseObject, kCreateObjectDefault));
    Object::AllocateAndAssignInstanceID(cubemap);
    ASSERT_TRUE(cubemap->InitTexture(16, 16, kTexFormatRGB24, 0, 6, 1));
    for (int face = 0; face < 6; ++face)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                cubemap->SetPixel(face, x, y, ColorRGBAf(0, 1, 0, 1));
    ASSERT_TRUE(RenderToCubemap(*camera, cubemap, (1 << 2) | (1 << 3), 2));
    const ColorRGBAf below = cubemap->GetPixel(3, 8, 8);
    const ColorRGBAf above = cubemap->GetPixel(2, 8, 8);
    const ColorRGBAf untouched = cubemap->GetPixel(0, 8, 8);
    EXPECT_GT(below.r, 0.15f);
    EXPECT_NEAR(below.r, below.b, 0.01f);
    EXPECT_NEAR(0.0f, above.r, 0.01f);
    EXPECT_NEAR(1.0f, above.b, 0.01f);
    EXPECT_NEAR(1.0f, untouched.g, 0.01f);
    EXPECT_NEAR(0.0f, untouched.b, 0.01f);
    DeleteObject(cubemap);
}
} // namespace

namespace
{
TEST_F(ShadowPixelTest, DeferredLightingShadowsTheGroundAsTheForwardLoopDoes)
{
    VIVOV_REQUIRE_DEVICE();
    graphics->SettingsForBuiltinKind(kBuiltinShaderDeferred).m_Shader = PPtr<Shader>(Load("Internal-DeferredShading.json"));
    // The deferred camera draws into an intermediate texture copied to the screen at the end.
    ScriptMapper* mapper = static_cast<ScriptMapper*>(ProduceNativeObject<ScriptMapper>(kMemBaseObject, kCreateObjectDefault));
    Object::AllocateAndAssignInstanceID(mapper);
    SetManagerInContext(ManagerContext::kScriptMapper, mapper);
    mapper->AddShader(Load("BlitCopy.json"), "Hidden/BlitCopy");
    MakeScene();
    Camera* camera = MakeSceneCamera();
    MakeSun();
    struct Case
    {
        const char* name;
        int path;
        bool cascadedTier;
        int cascades;
    };
    const Case cases[] = {
        {"forward reference", 1, false, 1},
        {"deferred, one cascade", 3, false, 1},
        {"deferred, four cascades", 3, true, 4},
    };
    for (const Case& c : cases)
    {
        for (int tier = 0; tier < 3; ++tier)
            graphics->GetTierSettingsForWriting(tier).useCascadedShadowMaps = c.cascadedTier;
        quality->GetCurrentForWriting().shadowCascades = c.cascades;
        camera->SetRenderingPath(c.path);
        RenderFrame();
        const std::vector<uint8_t> frame = Frame();
        EXPECT_GT(RedAt(frame, *camera, Vector3f(-3.0f, 0.0f, -2.0f)), 200) << c.name << ": the lit ground";
        EXPECT_LT(RedAt(frame, *camera, Vector3f(0.2f, 0.0f, 0.1f)), 120) << c.name << ": the ground in the box's shadow";
        EXPECT_GT(RedAt(frame, *camera, Vector3f(0, 2.0f, 0)), 200) << c.name << ": the box's top";
    }
    // Quality shadows off: the deferred light is unshadowed.
    quality->GetCurrentForWriting().shadows = 0;
    RenderFrame();
    EXPECT_GT(RedAt(Frame(), *camera, Vector3f(0.2f, 0.0f, 0.1f)), 200);
    SetManagerInContext(ManagerContext::kScriptMapper, nullptr);
    DeleteObject(mapper);
}
} // namespace

namespace
{
// What the camera's shadow cache holds for the sun at one event point of the render.
struct CacheSeen
{
    int point = -1;
    int32_t light = 0;
    bool reached = false;
    size_t entries = 0;
    std::string cachedName;
    int maps = 0;
    int masks = 0;
    // The other eye, drawn from the cache at the event point: its maps and masks, the textures it
    // left taken, and what the cache holds after it.
    Material* otherEye = nullptr;
    int otherEyeMaps = -1;
    int otherEyeMasks = -1;
    long otherEyeTaken = -1;
    std::string cachedAfterOtherEye;
};
CacheSeen g_CacheSeen;

std::string CachedName(const ShadowMapCache& cache, int32_t light)
{
    if (const ShadowMapResult* result = cache.Find(light))
        if (RenderTexture* texture = PPtr<RenderTexture>(result->shadowMap).Dereference())
            return texture->GetName();
    return std::string();
}

// The sun drawn once more by the deferred lighting, as the second eye draws it: from the map in
// the camera's cache.
void DrawTheOtherEye(Camera& camera, const ShadowMapCache& cache)
{
    CacheSeen& seen = g_CacheSeen;
    Light* sun = PPtr<Light>(seen.light).Dereference();
    const ShadowMapResult* cached = cache.Find(seen.light);
    if (sun == nullptr || cached == nullptr || camera.GetRenderLoopHolder() == nullptr)
        return;
    CulledLight culled;
    culled.light = sun->GetSharedLightData();
    culled.lightType = kLightDirectional;
    DeferredLightEntry entry;
    entry.light = &culled;
    entry.cachedShadow = cached;
    StencilLayerTable layers;
    BuildStencilLayerTable(layers, 0);
    DeferredLightDraw draw;
    draw.context = camera.GetRenderLoopHolder()->context;
    draw.stencilLayers = &layers;
    draw.material = seen.otherEye;
    const int maps = seen.maps, masks = seen.masks;
    const long taken = static_cast<long>(GetRenderBufferManager().GetUsedTextureCount());
    DrawDeferredLight(draw, entry);
    seen.otherEyeMaps = seen.maps - maps;
    seen.otherEyeMasks = seen.masks - masks;
    seen.otherEyeTaken = static_cast<long>(GetRenderBufferManager().GetUsedTextureCount()) - taken;
    seen.cachedAfterOtherEye = CachedName(cache, seen.light);
}

// A stereo camera draws each light once per eye: the sun's map is rendered once and kept in the
// camera's cache as the map for the other eye, while every eye makes (and gives back) its own
// screen-space mask. Outside stereo the mask stands for the map, and a deferred light keeps
// nothing that no forward object reads.
TEST_F(ShadowPixelTest, AStereoCameraKeepsTheSunsMapForTheOtherEyeAndGivesBackItsMask)
{
    VIVOV_REQUIRE_DEVICE();
    Shader* deferred = Load("Internal-DeferredShading.json");
    graphics->SettingsForBuiltinKind(kBuiltinShaderDeferred).m_Shader = PPtr<Shader>(deferred);
    Material* otherEye = MakeMaterial(deferred, ColorRGBAf(1, 1, 1, 1));
    ScriptMapper* mapper = static_cast<ScriptMapper*>(ProduceNativeObject<ScriptMapper>(kMemBaseObject, kCreateObjectDefault));
    Object::AllocateAndAssignInstanceID(mapper);
    SetManagerInContext(ManagerContext::kScriptMapper, mapper);
    mapper->AddShader(Load("BlitCopy.json"), "Hidden/BlitCopy");
    for (int tier = 0; tier < 3; ++tier)
        graphics->GetTierSettingsForWriting(tier).useCascadedShadowMaps = true;
    MakeScene();
    Camera* camera = MakeSceneCamera();
    Light* sun = MakeSun();
    g_CacheSeen.light = sun->GetInstanceID();
    SetLightShadowEventCallback([](const LightSettingsBlock&, int event, uint32_t) {
        g_CacheSeen.maps += event == kLightEventBeforeShadowMap ? 1 : 0;
        g_CacheSeen.masks += event == kLightEventBeforeScreenspaceMask ? 1 : 0;
    });
    GetCameraRenderHooks().executeCommandBuffers = [](Camera& c, int point) {
        if (point != g_CacheSeen.point || g_CacheSeen.reached)
            return;
        g_CacheSeen.reached = true;
        const ShadowMapCache* cache = c.GetShadowMapCache();
        g_CacheSeen.entries = cache->GetSize();
        g_CacheSeen.cachedName = CachedName(*cache, g_CacheSeen.light);
        if (g_CacheSeen.otherEye != nullptr)
            DrawTheOtherEye(c, *cache);
    };
    const struct
    {
        const char* name;
        int path;
        bool stereo;
        int point;
        size_t entries;
        const char* cachedName;
    } cases[] = {
        {"forward: the mask is cached", 1, false, kCameraEventBeforeForwardOpaque, 1, "Screenspace ShadowMap"},
        {"forward in stereo: the map is cached", 1, true, kCameraEventBeforeForwardOpaque, 1, "Shadowmap"},
        {"deferred: nothing kept after the light", 3, false, kCameraEventAfterLighting, 0, ""},
        {"deferred in stereo: the map is cached", 3, true, kCameraEventAfterLighting, 1, "Shadowmap"},
    };
    for (const auto& c : cases)
    {
        Screen().stereo = c.stereo;
        ASSERT_EQ(c.stereo, camera->IsStereoEnabled()) << c.name;
        camera->SetRenderingPath(c.path);
        g_CacheSeen = CacheSeen{c.point, g_CacheSeen.light};
        // The deferred stereo camera's second eye finds the map in the cache.
        const bool twoEyes = c.stereo && c.path == 3;
        g_CacheSeen.otherEye = twoEyes ? otherEye : nullptr;
        RenderFrame();
        ASSERT_TRUE(g_CacheSeen.reached) << c.name;
        if (twoEyes)
        {
            EXPECT_EQ(0, g_CacheSeen.otherEyeMaps) << c.name << ": no second map";
            EXPECT_EQ(1, g_CacheSeen.otherEyeMasks) << c.name << ": a mask of its own";
            EXPECT_EQ(0, g_CacheSeen.otherEyeTaken) << c.name << ": its mask given back";
            EXPECT_EQ("Shadowmap", g_CacheSeen.cachedAfterOtherEye) << c.name << ": the map still cached";
            g_CacheSeen.masks -= 1;
        }
        EXPECT_EQ(c.entries, g_CacheSeen.entries) << c.name;
        EXPECT_EQ(std::string(c.cachedName), g_CacheSeen.cachedName) << c.name;
        EXPECT_EQ(1, g_CacheSeen.maps) << c.name;
        EXPECT_EQ(1, g_CacheSeen.masks) << c.name;
        // The shadow still falls, and every texture went back to the pool exactly once.
        const std::vector<uint8_t> frame = Frame();
        EXPECT_GT(RedAt(frame, *camera, Vector3f(-3.0f, 0.0f, -2.0f)), 200) << c.name << ": the lit ground";
        EXPECT_LT(RedAt(frame, *camera, Vector3f(0.2f, 0.0f, 0.1f)), 120) << c.name << ": the ground in the box's shadow";
        EXPECT_EQ(0u, GetRenderBufferManager().GetUsedTextureCount()) << c.name;
        EXPECT_EQ(0u, camera->GetShadowMapCache()->GetSize()) << c.name;
    }
    // A camera drawing into a loaded texture renders one view, even on a stereo screen.
    RenderTexture* texture =
        static_cast<RenderTexture*>(Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    Object::AllocateAndAssignInstanceID(texture);
    camera->SetTargetTexture(PPtr<RenderTexture>(texture));
    EXPECT_FALSE(camera->IsStereoEnabled());
    camera->SetTargetTexture(PPtr<RenderTexture>());
    DeleteObject(texture);
    Screen().stereo = false;
    SetManagerInContext(ManagerContext::kScriptMapper, nullptr);
    DeleteObject(mapper);
}
} // namespace
