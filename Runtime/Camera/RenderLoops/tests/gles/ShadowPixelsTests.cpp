// vivov: own unit
// Shadows and camera depth textures on the OpenGL ES device (EGL without a window): a box over a
// ground plane under a directional light, with the map sampled directly and through the
// screen-space mask of four cascades; a point light's six faces; the depth pass's entries; the
// depth and depth-normals textures; the mask shader's pass choice.

#include "Runtime/Camera/tests/CameraTestFixture.h"

#include <string>
#include <utility>
#include <vector>

#include "Runtime/Camera/CameraRender.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderLoops/DepthPass.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererRegistry.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Camera/Shadows/ScreenSpaceShadows.h"
#include "Runtime/Camera/Shadows/ShadowMapJob.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/HostGLES.h"
#include "Runtime/Graphics/Image.h"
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
