// The deferred paths on the OpenGL ES device (EGL without a window): lit spheres drawn through the
// G-buffer and light volumes against the forward loop's pixels, and the stencil layer bits.

#include "Runtime/Camera/tests/CameraTestFixture.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Camera/CameraRender.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/LightSettingsBlock.h"
#include "Runtime/Camera/ReflectionProbe.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/RenderLoops/DeferredSupport.h"
#include "Runtime/Camera/RenderLoops/RenderPathSwitches.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererRegistry.h"
#include "Runtime/Camera/Shadows/ShadowMapJob.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/HostGLES.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Camera/CameraIntermediateRenderers.h"
#include "Runtime/Graphics/Mesh/MeshDeviceData.h"
#include "Runtime/Graphics/Renderer/IntermediateRenderer.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureClasses.h"
#include "Runtime/Math/EulerAngles.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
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

class DeferredEnvironment : public ::testing::Environment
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
            BindTextureClasses();
            BindRenderTextureClasses();
            BindMeshClasses();
        };
        StartTestEngine(startup);
    }
};
::testing::Environment* const g_DeferredEnvironment = ::testing::AddGlobalTestEnvironment(new DeferredEnvironment);

// The sample data's built-in meshes, read from the data writer source: the light volumes the
// deferred lighting draws, and the fine sphere again (with normals) as the lit object.
std::vector<Mesh*> g_Meshes;
Mesh* g_Sphere = nullptr;

Mesh* MakeMesh(const rapidjson::Value& geometry, bool withNormals)
{
    std::vector<Vector3f> positions;
    for (const rapidjson::Value& v : geometry["vertices"].GetArray())
        positions.emplace_back(v[0].GetFloat(), v[1].GetFloat(), v[2].GetFloat());
    std::vector<uint32_t> indices;
    for (const rapidjson::Value& i : geometry["submeshes"][0]["indices"].GetArray())
        indices.push_back(i.GetUint());
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    Object::AllocateAndAssignInstanceID(mesh);
    const uint32_t channels = (1u << kShaderChannelVertex) | (withNormals ? 1u << kShaderChannelNormal : 0u);
    mesh->ResizeVertices(static_cast<uint32_t>(positions.size()), channels);
    mesh->SetChannelData(kShaderChannelVertex, kVertexFormatFloat, 3, positions.data(), static_cast<uint32_t>(positions.size()));
    if (withNormals)
    {
        std::vector<Vector3f> normals;
        for (const Vector3f& p : positions)
            normals.push_back(Normalize(p));
        mesh->SetChannelData(kShaderChannelNormal, kVertexFormatFloat, 3, normals.data(), static_cast<uint32_t>(normals.size()));
    }
    mesh->SetSubMeshCount(1, false);
    mesh->SetIndices(0, indices.data(), static_cast<uint32_t>(indices.size()), kPrimitiveTriangles);
    mesh->RecalculateBounds();
    g_Meshes.push_back(mesh);
    return mesh;
}

void LoadSampleMeshes()
{
    std::ifstream file(VIVOV_SAMPLE_SOURCE);
    std::stringstream text;
    text << file.rdbuf();
    rapidjson::Document doc;
    doc.Parse(text.str().c_str());
    ASSERT_FALSE(doc.HasParseError());
    for (const rapidjson::Value& f : doc["files"].GetArray())
    {
        if (std::string(f["path"].GetString()) != "vivov default resources")
            continue;
        for (const rapidjson::Value& o : f["objects"].GetArray())
        {
            if (!o.HasMember("geometry"))
                continue;
            const std::string name = o["fields"]["m_Name"].GetString();
            Mesh* mesh = MakeMesh(o["geometry"], false);
            mesh->SetName((name + ".fbx").c_str());
            if (name == "icosphere")
                g_Sphere = MakeMesh(o["geometry"], true);
        }
    }
}

Mesh* FindSampleMesh(const char* name)
{
    for (Mesh* m : g_Meshes)
        if (std::string(m->GetName()) == name)
            return m;
    return nullptr;
}

void DrawSphereNode(const RenderNodeQueue&, int, int channelMask, int)
{
    DrawMeshSubMesh(GetGfxDevice(), *g_Sphere, 0, static_cast<uint32_t>(channelMask));
}

// A sphere of the given radius on a layer.
class SphereRenderer : public BaseRenderer
{
public:
    SphereRenderer(Material* material, const Vector3f& position, float radius, uint32_t layer)
        : BaseRenderer(3), m_Material(material), m_Position(position), m_Radius(radius), m_Layer(layer)
    {
        // Casts and receives shadows (used where quality settings turn shadows on).
        SetRendererFlags((GetRendererFlags() & ~(3u << kRendererShadowCastingShift)) | (1u << kRendererShadowCastingShift) | kRendererReceiveShadowsBit);
    }
    // Motion mode (flags bits 10-11) and where the sphere was last frame (moved this frame).
    void SetMotion(int mode, const Vector3f& previous)
    {
        m_MotionMode = mode;
        m_Previous = previous;
    }
    void SetLightmap(uint16_t index) { m_LightmapIndex = index; }
    void SetProbeUsage(int32_t usage) { m_ProbeUsage = usage; }
    AABB GetRendererWorldBounds() const override { return AABB(m_Position, Vector3f(m_Radius, m_Radius, m_Radius) * 1.1f); }
    uint32_t GetRendererLayer() const override { return m_Layer; }
    int AddAsRenderNode(RenderNode* nodes, const RenderNodeFillArgs& args) override
    {
        RenderNode& node = nodes[args.outIndex];
        node = RenderNode();
        if (m_MotionMode == 1 && m_Previous == Vector3f(0, 0, 0))
            m_Previous = m_Position; // not moved
        node.localToWorld.SetTranslate(m_Position);
        Matrix4x4f scale;
        scale.SetScale(Vector3f(m_Radius, m_Radius, m_Radius));
        node.localToWorld = node.localToWorld * scale;
        node.worldBounds = GetRendererWorldBounds();
        node.localBounds = AABB(Vector3f(0, 0, 0), Vector3f(1.1f, 1.1f, 1.1f));
        node.layer = m_Layer;
        node.materialCount = 1;
        node.materials = args.queue->AllocateMaterials(1);
        node.materials[0].shared = m_Material->AcquireSharedMaterialData();
        node.materials[0].value = m_Material->GetInstanceID();
        node.drawCallback = &DrawSphereNode;
        node.renderer = this;
        node.rendererFlags = (GetRendererFlags() & ~(3u << 10)) | static_cast<uint32_t>(m_MotionMode) << 10;
        node.receiveShadows = true;
        node.lightmapIndex = m_LightmapIndex;
        node.lightProbeUsage = m_ProbeUsage;
        node.reflectionProbeUsage = 1; // blend probes
        node.previousWorldMatrix.SetTranslate(m_Previous);
        node.previousWorldMatrix = node.previousWorldMatrix * scale;
        node.transformChangeFrame = kFrame;
        return args.outIndex;
    }
    static constexpr uint32_t kFrame = 7;

private:
    Material* m_Material;
    Vector3f m_Position;
    float m_Radius;
    uint32_t m_Layer;
    int m_MotionMode = 1;
    Vector3f m_Previous{0, 0, 0};
    uint16_t m_LightmapIndex = 0xFFFF;
    int32_t m_ProbeUsage = 1;
};

bool RenderTextureBindingInfo(int32_t instanceID, TextureBindingInfo& info)
{
    Texture* texture = PPtr<Texture>(instanceID).Dereference();
    if (texture == nullptr)
        return false;
    info.textureID = static_cast<int32_t>(texture->GetUnscaledTextureID());
    info.dimension = texture->GetDimension();
    info.width = texture->GetGPUWidth();
    info.height = texture->GetGPUHeight();
    texture->GetTexelSize(info.texelWidth, info.texelHeight);
    return true;
}

class DeferredPixelTest : public CameraTest
{
protected:
    static DeferredPixelTest* s_Test;
    // The device's API: OpenGL ES 3 unless a fixture asks for OpenGL ES 2.
    int m_Api = kHostRenderingAPIOpenGLES3;
    host::EGLHost egl;
    std::string eglError;
    GfxDevice* device = nullptr;
    std::vector<Shader*> shaders;
    std::vector<Material*> materials;
    std::vector<SphereRenderer*> renderers;
    GraphicsSettings* settings = nullptr;
    ScriptMapper* mapper = nullptr;
    RenderTexture* target = nullptr;
    QualitySettings* quality = nullptr;

    void SetUp() override
    {
        CameraTest::SetUp();
        Screen().width = kSize;
        Screen().height = kSize;
        s_Test = this;
        HostGLESHooks hooks;
        hooks.renderingAPI = m_Api;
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
        device = InitializeGfxDevice(m_Api);
        if (device == nullptr)
            return;
        SetTextureBindingInfoFunc(&RenderTextureBindingInfo);
        // The lights' attenuation ramp and the default textures.
        builtintex::InitializeBuiltinTextures();
        LoadSampleMeshes();
        SetBuiltinMeshLookup(&FindSampleMesh);
        ResetLightMeshes();

        settings = static_cast<GraphicsSettings*>(ProduceNativeObject<GraphicsSettings>(kMemBaseObject, kCreateObjectDefault));
        Object::AllocateAndAssignInstanceID(settings);
        SetManagerInContext(ManagerContext::kGraphicsSettings, settings);
        settings->SettingsForBuiltinKind(kBuiltinShaderDeferred).m_Shader = PPtr<Shader>(Load(VIVOV_SHADER_SOURCES, "Internal-DeferredShading.json"));
        settings->SettingsForBuiltinKind(kBuiltinShaderLegacyDeferred).m_Shader =
            PPtr<Shader>(Load(VIVOV_SHADER_SOURCES, "Internal-PrePassLighting.json"));
        settings->SettingsForBuiltinKind(kBuiltinShaderMotionVectors).m_Shader = PPtr<Shader>(Load(VIVOV_SHADER_SOURCES, "Internal-MotionVectors.json"));
        GetCameraRenderHooks().rendererFrameCounter = [] { return SphereRenderer::kFrame; };
        // The forward reference draws the bulb per pixel.
        quality = static_cast<QualitySettings*>(ProduceNativeObject<QualitySettings>(kMemBaseObject, kCreateObjectDefault));
        Object::AllocateAndAssignInstanceID(quality);
        quality->GetLevelsForWriting().assign(1, QualitySetting());
        quality->SetPixelLightCount(4);
        SetManagerInContext(ManagerContext::kQualitySettings, quality);
        mapper = static_cast<ScriptMapper*>(ProduceNativeObject<ScriptMapper>(kMemBaseObject, kCreateObjectDefault));
        Object::AllocateAndAssignInstanceID(mapper);
        SetManagerInContext(ManagerContext::kScriptMapper, mapper);
        mapper->AddShader(Load(VIVOV_SHADER_SOURCES, "Internal-StencilWrite.json"), "Hidden/Internal-StencilWrite");
        // A deferred camera renders into an intermediate texture that is copied to the screen.
        mapper->AddShader(Load(VIVOV_SHADER_SOURCES, "BlitCopy.json"), "Hidden/BlitCopy");
    }
    void TearDown() override
    {
        for (SphereRenderer* r : renderers)
        {
            r->RemoveFromScene();
            delete r;
        }
        GetRendererRegistry().ApplyPendingChanges();
        for (Material* m : materials)
            DeleteObject(m);
        for (Shader* s : shaders)
            DeleteObject(s);
        for (Mesh* m : g_Meshes)
            DeleteObject(m);
        if (target != nullptr)
        {
            RenderTexture::SetActive(nullptr);
            DeleteObject(target);
        }
        g_Meshes.clear();
        g_Sphere = nullptr;
        SetBuiltinMeshLookup(nullptr);
        ResetLightMeshes();
        GetCameraRenderHooks().rendererFrameCounter = nullptr;
        CameraTest::TearDown();
        if (settings != nullptr)
        {
            SetManagerInContext(ManagerContext::kGraphicsSettings, nullptr);
            DeleteObject(settings);
        }
        if (quality != nullptr)
        {
            SetManagerInContext(ManagerContext::kQualitySettings, nullptr);
            DeleteObject(quality);
        }
        if (mapper != nullptr)
        {
            SetManagerInContext(ManagerContext::kScriptMapper, nullptr);
            DeleteObject(mapper);
        }
        SetTextureBindingInfoFunc(nullptr);
        builtintex::ClearBuiltinTextures();
        // The pooled targets belong to this test's device.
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
    Shader* Load(const char* folder, const char* description)
    {
        dynamic_array<uint8_t> image(kMemTempAlloc);
        std::string name, error;
        EXPECT_TRUE(shaderpacker::PackShaderFile(std::string(folder) + "/" + description, image, name, error)) << error;
        Shader* shader = static_cast<Shader*>(ProduceNativeObject<Shader>(kMemBaseObject, kCreateObjectDefault));
        Object::AllocateAndAssignInstanceID(shader);
        EXPECT_TRUE(ReadObjectFromMemory(*shader, image, 0));
        shader->AwakeAfterLoad(0);
        shaders.push_back(shader);
        return shader;
    }
    Material* LitMaterial(const ColorRGBAf& color, float range)
    {
        static Shader* lit = nullptr;
        if (lit == nullptr || std::find(shaders.begin(), shaders.end(), lit) == shaders.end())
            lit = Load(VIVOV_DEFERRED_TEST_DATA, "TestLit.json");
        Material* m = Material::CreateMaterial(lit, 0);
        m->SetColor(FastPropertyName("_Color").index, color);
        m->SetFloat(FastPropertyName("_Range").index, range);
        materials.push_back(m);
        return m;
    }
    SphereRenderer* AddSphere(Material* material, const Vector3f& position, float radius, uint32_t layer = 0)
    {
        SphereRenderer* r = new SphereRenderer(material, position, radius, layer);
        r->AddToScene();
        renderers.push_back(r);
        GetRendererRegistry().ApplyPendingChanges();
        return r;
    }
    void RemoveSpheres()
    {
        for (SphereRenderer* r : renderers)
        {
            r->RemoveFromScene();
            delete r;
        }
        renderers.clear();
        GetRendererRegistry().ApplyPendingChanges();
    }
    // A camera drawing into a texture of its own (with depth and stencil), read back after.
    Camera* MakeSceneCamera(int path, RenderTexture** own = nullptr)
    {
        Camera* c = MakeCamera("Main", Vector3f(0, 0, -5));
        c->SetClearFlags(kClearSolidColor);
        c->SetBackgroundColor(ColorRGBAf(0, 0, 0.25f, 1));
        c->SetRenderingPath(path);
        RenderTexture*& texture = own != nullptr ? *own : target;
        texture = static_cast<RenderTexture*>(Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
        Object::AllocateAndAssignInstanceID(texture);
        texture->Reset();
        RenderTextureDesc d;
        d.width = d.height = kSize;
        d.depthFormat = 2;
        texture->SetRenderTextureDesc(d);
        texture->AwakeAfterLoad(4);
        c->SetTargetTexture(PPtr<RenderTexture>(texture));
        return c;
    }
    Light* MakeDirectional(const Quaternionf& rotation, const ColorRGBAf& color)
    {
        Light* light = MakeLight("Sun");
        light->SetType(kLightDirectional);
        light->SetColor(color);
        light->GetGameObject()->QueryComponent<Transform>()->SetRotation(rotation);
        return light;
    }
    Light* MakePoint(const Vector3f& position, float range, const ColorRGBAf& color)
    {
        Light* light = MakeLight("Bulb", position);
        light->SetType(kLightPoint);
        light->SetRange(range);
        light->SetColor(color);
        return light;
    }
    std::vector<uint8_t> RenderFrame()
    {
        device->BeginFrame();
        GetRenderManager().RenderOffscreenCameras();
        device->EndFrame();
        return ReadBack(target);
    }
    std::vector<uint8_t> ReadBack(RenderTexture* texture)
    {
        EXPECT_TRUE(RenderTexture::SetActive(texture));
        std::vector<uint8_t> frame(kSize * kSize * 4, 0);
        ImageView view(kSize, kSize, kTexFormatRGBA32, frame.data());
        EXPECT_TRUE(device->ReadbackImage(view, 0, 0, kSize, kSize, 0, 0));
        return frame;
    }
    static const uint8_t* Pixel(const std::vector<uint8_t>& frame, int x, int y)
    {
        return &frame[(static_cast<size_t>(y) * kSize + static_cast<size_t>(x)) * 4];
    }
    // The largest difference of any colour channel between two frames.
    static int LargestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int& x, int& y)
    {
        int largest = 0;
        for (int py = 0; py < kSize; ++py)
            for (int px = 0; px < kSize; ++px)
                for (int c = 0; c < 3; ++c)
                {
                    const int d = std::abs(Pixel(a, px, py)[c] - Pixel(b, px, py)[c]);
                    if (d > largest)
                    {
                        largest = d;
                        x = px;
                        y = py;
                    }
                }
        return largest;
    }
};
DeferredPixelTest* DeferredPixelTest::s_Test = nullptr;

#define REQUIRE_DEVICE()                                                                   \
    if (device == nullptr)                                                                 \
    GTEST_SKIP() << "no OpenGL ES device on this machine: " << eglError

TEST_F(DeferredPixelTest, ASphereLitByAPointAndADirectionalLightMatchesTheForwardResult)
{
    REQUIRE_DEVICE();
    struct Case
    {
        const char* name;
        Vector3f bulb;
        float range;
    };
    const Case cases[] = {
        {"the bulb's volume inside the view: stencil pre-pass", Vector3f(0.9f, 0.9f, -1.2f), 2.5f},
        {"the bulb's volume through the near plane: back faces", Vector3f(0.6f, -0.6f, -2.5f), 3.0f},
    };
    Camera* camera = MakeSceneCamera(1);
    MakeDirectional(EulerToQuaternion(Vector3f(0.5f, -0.6f, 0.0f)), ColorRGBAf(0.6f, 0.6f, 0.5f, 1));
    for (const Case& c : cases)
    {
        Light* bulb = MakePoint(c.bulb, c.range, ColorRGBAf(0.9f, 0.3f, 0.2f, 1));
        AddSphere(LitMaterial(ColorRGBAf(0.9f, 0.8f, 0.7f, 1), c.range), Vector3f(0, 0, 0), 1.2f);
        camera->SetRenderingPath(1);
        const std::vector<uint8_t> forward = RenderFrame();
        camera->SetRenderingPath(3);
        const std::vector<uint8_t> deferred = RenderFrame();
        int x = 0, y = 0;
        EXPECT_LE(LargestDifference(forward, deferred, x, y), 6) << c.name << " at " << x << "," << y;
        // Lit at all (the attenuation ramp falls off fast): the bulb's side is red, the background stays.
        int brightest = 0;
        for (size_t i = 0; i < deferred.size(); i += 4)
            brightest = std::max(brightest, static_cast<int>(deferred[i]));
        EXPECT_GT(brightest, 80) << c.name;
        EXPECT_EQ(64, Pixel(deferred, 1, 1)[2]) << c.name;
        EXPECT_EQ(0u, GetRenderBufferManager().GetUsedTextureCount()) << c.name;
        GameObject* bulbObject = bulb->GetGameObject(); // the light goes with its game object
        DestroyWithoutChecks(bulbObject);
        m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), bulbObject));
        RemoveSpheres();
    }
}

TEST_F(DeferredPixelTest, TheLightPrePassMatchesTheForwardResultAndFakesTheLightBufferWithoutLights)
{
    REQUIRE_DEVICE();
    Camera* camera = MakeSceneCamera(1);
    AddSphere(LitMaterial(ColorRGBAf(0.9f, 0.8f, 0.7f, 1), 3.0f), Vector3f(0, 0, 0), 1.2f);
    // No light: the pass reads the 16 x 16 stand-in (its width comes out in alpha), which holds no
    // light, so the sphere is black.
    camera->SetRenderingPath(2);
    std::vector<uint8_t> frame = RenderFrame();
    const uint8_t* centre = Pixel(frame, kSize / 2, kSize / 2);
    EXPECT_EQ(16, centre[3]);
    EXPECT_LE(std::max({centre[0], centre[1], centre[2]}), 2);
    EXPECT_EQ(64, Pixel(frame, 1, 1)[2]); // the background colour
    // With a sun and a bulb the light buffer is the camera's size and the result is the forward one.
    MakeDirectional(EulerToQuaternion(Vector3f(0.5f, -0.6f, 0.0f)), ColorRGBAf(0.6f, 0.6f, 0.5f, 1));
    MakePoint(Vector3f(0.9f, 0.9f, -1.2f), 3.0f, ColorRGBAf(0.9f, 0.3f, 0.2f, 1));
    camera->SetRenderingPath(1);
    const std::vector<uint8_t> forward = RenderFrame();
    camera->SetRenderingPath(2);
    frame = RenderFrame();
    EXPECT_EQ(64, Pixel(frame, kSize / 2, kSize / 2)[3]);
    int x = 0, y = 0;
    // The low dynamic range light buffer keeps 8 bits of exp2(-light).
    EXPECT_LE(LargestDifference(forward, frame, x, y), 8) << "at " << x << "," << y;
    EXPECT_EQ(0u, GetRenderBufferManager().GetUsedTextureCount());
}

TEST_F(DeferredPixelTest, MotionVectorsShowMovingObjectsAndSkipStaticOnes)
{
    REQUIRE_DEVICE();
    Camera* camera = MakeSceneCamera(3);
    camera->SetDepthTextureMode(1 | 4);
    Transform* place = camera->GetGameObject()->QueryComponent<Transform>();
    Material* white = LitMaterial(ColorRGBAf(1, 1, 1, 1), 1);
    // Left: static; middle: moved up by 1 this frame; right: static but forced to show no motion.
    SphereRenderer* moving = AddSphere(white, Vector3f(0, 0, 0), 0.4f);
    moving->SetMotion(1, Vector3f(0, -1, 0));
    AddSphere(white, Vector3f(-1.2f, 0, 0), 0.4f);
    AddSphere(white, Vector3f(1.2f, 0, 0), 0.4f)->SetMotion(2, Vector3f(0, 0, 0));
    Material* show = Material::CreateMaterial(Load(VIVOV_DEFERRED_TEST_DATA, "ShowMotion.json"), 0);
    materials.push_back(show);
    place->SetPosition(Vector3f(-0.25f, 0, -5));
    AddSphere(show, Vector3f(-0.25f, 0, -5), 1.0f); // around the camera: it shows the motion texture
    RenderFrame();
    GetRenderManager().RollMotionVectorMatrices();
    // The camera moves right, the display sphere with it.
    place->SetPosition(Vector3f(0.25f, 0, -5));
    renderers.back()->RemoveFromScene();
    delete renderers.back();
    renderers.pop_back();
    AddSphere(show, Vector3f(0.25f, 0, -5), 1.0f);
    const std::vector<uint8_t> frame = RenderFrame();
    auto at = [&](float worldX) {
        const float halfWidth = 5.0f * std::tan(30.0f * 3.14159265f / 180.0f);
        return Pixel(frame, static_cast<int>((worldX - 0.25f) / halfWidth * 0.5f * kSize + 0.5f * kSize), kSize / 2);
    };
    const uint8_t* still = at(-1.2f);
    const uint8_t* up = at(0.0f);
    const uint8_t* forced = at(1.2f);
    EXPECT_LT(still[0], 118) << "a static object shows the camera's motion (the view slid left)";
    EXPECT_NEAR(128, still[1], 6);
    EXPECT_GT(up[1], 150) << "the moving object shows its own motion";
    EXPECT_NEAR(128, forced[0], 4) << "forced to no motion: drawn with zero";
    EXPECT_NEAR(128, forced[1], 4);
}

TEST_F(DeferredPixelTest, LayersBeyondTheFourthExcludedAreLitByEveryLight)
{
    REQUIRE_DEVICE();
    MakeSceneCamera(3);
    // The light leaves out layers 1..5; five spheres lie on them, left to right.
    Light* sun = MakeDirectional(EulerToQuaternion(Vector3f(0, 0, 0)), ColorRGBAf(1, 1, 1, 1));
    sun->GetWritableLightData().m_CullingMask = 1u;
    sun->Refresh();
    Material* white = LitMaterial(ColorRGBAf(1, 1, 1, 1), 1);
    for (int i = 0; i < 5; ++i)
        AddSphere(white, Vector3f(-2.0f + static_cast<float>(i), 0, 0), 0.35f, static_cast<uint32_t>(i + 1));
    const std::vector<uint8_t> frame = RenderFrame();
    for (int i = 0; i < 5; ++i)
    {
        // Sphere centres on screen (the camera sees 2 x tan(30 degrees) x 5 across at the origin).
        const float halfWidth = 5.0f * std::tan(30.0f * 3.14159265f / 180.0f);
        const int x = static_cast<int>((static_cast<float>(i) - 2.0f) / halfWidth * 0.5f * kSize + 0.5f * kSize);
        const uint8_t* p = Pixel(frame, x, kSize / 2);
        if (i < 4)
            EXPECT_LT(p[0], 10) << "layer " << i + 1 << " has a stencil bit: the light leaves it out";
        else
            EXPECT_GT(p[0], 150) << "the fifth layer has no bit: the light lights it";
    }
}
} // namespace

namespace
{
TEST_F(DeferredPixelTest, ACameraDrawingToTheScreenThroughAnIntermediateTextureShowsItsScene)
{
    REQUIRE_DEVICE();
    settings->GetTierSettingsForWriting(GetGraphicsCaps().activeTier).useHDR = true;
    // No target texture: the screen. High dynamic range and the deferred path both draw the stack
    // into an intermediate texture that reaches the screen at the end.
    Camera* camera = MakeCamera("Main", Vector3f(0, 0, -5));
    camera->SetClearFlags(kClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 0.25f, 1));
    MakeDirectional(EulerToQuaternion(Vector3f(0, 0, 0)), ColorRGBAf(1, 1, 1, 1));
    AddSphere(LitMaterial(ColorRGBAf(0.9f, 0.8f, 0.7f, 1), 1), Vector3f(0, 0, 0), 1.2f);
    struct Case
    {
        const char* name;
        int path;
        bool hdr;
    };
    const Case cases[] = {
        {"forward in high dynamic range", 1, true},
        {"deferred", 3, false},
        {"deferred in high dynamic range", 3, true},
    };
    for (const Case& c : cases)
    {
        camera->SetRenderingPath(c.path);
        camera->SetAllowHDR(c.hdr);
        device->BeginFrame();
        GetRenderManager().RenderDisplayCameras(0);
        device->EndFrame();
        RenderTexture::SetActive(nullptr);
        std::vector<uint8_t> frame(kSize * kSize * 4, 0);
        ImageView view(kSize, kSize, kTexFormatRGBA32, frame.data());
        ASSERT_TRUE(device->ReadbackImage(view, 0, 0, kSize, kSize, 0, 0)) << c.name;
        EXPECT_GT(Pixel(frame, kSize / 2, kSize / 2)[0], 150) << c.name << ": the lit sphere";
        EXPECT_EQ(64, Pixel(frame, 1, 1)[2]) << c.name << ": the background colour";
        EXPECT_EQ(0u, GetRenderBufferManager().GetUsedTextureCount()) << c.name;
    }
}
} // namespace

namespace
{
TEST_F(DeferredPixelTest, ADirectionalLightsCookieMasksTheLight)
{
    REQUIRE_DEVICE();
    MakeSceneCamera(3);
    // Two texels over ten units: transparent left of the light's origin, opaque right of it.
    Texture2D* cookie = static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    cookie->InitTexture(2, 1, kTexFormatRGBA32, 0, 1, 1);
    cookie->SetPixel(0, 0, 0, ColorRGBAf(1, 1, 1, 0));
    cookie->SetPixel(0, 1, 0, ColorRGBAf(1, 1, 1, 1));
    cookie->SetFilterMode(0);
    cookie->SetWrapMode(1);
    cookie->UploadTexture();
    Light* sun = MakeDirectional(EulerToQuaternion(Vector3f(0, 0, 0)), ColorRGBAf(1, 1, 1, 1));
    sun->SetCookieSize(10.0f);
    sun->SetCookie(PPtr<Texture>(cookie->GetInstanceID()));
    AddSphere(LitMaterial(ColorRGBAf(1, 1, 1, 1), 1), Vector3f(0, 0, 0), 1.2f);
    const std::vector<uint8_t> frame = RenderFrame();
    EXPECT_LT(Pixel(frame, kSize / 2 - 8, kSize / 2)[0], 10) << "under the cookie's transparent texel";
    EXPECT_GT(Pixel(frame, kSize / 2 + 8, kSize / 2)[0], 150) << "under the opaque texel";
    // Without the cookie both sides are lit.
    sun->SetCookie(PPtr<Texture>());
    EXPECT_GT(Pixel(RenderFrame(), kSize / 2 - 8, kSize / 2)[0], 150);
    DestroyWithoutChecks(cookie);
}
} // namespace

namespace
{
TEST_F(DeferredPixelTest, DeferredReflectionsGiveEachSphereItsProbesColourOverTheDefault)
{
    REQUIRE_DEVICE();
    settings->SettingsForBuiltinKind(kBuiltinShaderDeferredReflections).m_Shader =
        PPtr<Shader>(Load(VIVOV_SHADER_SOURCES, "Internal-DeferredReflections.json"));
    const bool ownManager = GetReflectionProbes() == nullptr;
    if (ownManager)
        CreateReflectionProbes();
    const uint8_t blue[4] = {0, 0, 255, 255}, red[4] = {255, 0, 0, 255}, green[4] = {0, 255, 0, 255};
    Cubemap* sky = builtintex::CreateBuiltinCubemap("Test Sky", blue);
    Cubemap* redCube = builtintex::CreateBuiltinCubemap("Test Red", red);
    Cubemap* greenCube = builtintex::CreateBuiltinCubemap("Test Green", green);
    GetReflectionProbes()->SetDefaultReflection(sky->GetInstanceID(), 1.0f);
    // Black mirrors: all they show is the reflections. Left in a red box, middle in a green box
    // drawn over a larger red one around both, right in no box.
    Camera* camera = MakeSceneCamera(3);
    Material* mirror = LitMaterial(ColorRGBAf(0, 0, 0, 1), 1);
    mirror->SetColor(FastPropertyName("_SpecColor").index, ColorRGBAf(1, 1, 1, 1));
    const float xs[3] = {-1.2f, 0.0f, 1.2f};
    for (float x : xs)
        AddSphere(mirror, Vector3f(x, 0, 0), 0.4f);
    auto makeProbe = [&](const char* name, const Vector3f& at, const Vector3f& size, Cubemap* cube) {
        const char* names[] = {"Transform", "ReflectionProbe", nullptr};
        GameObject* go = CreateNamedGameObject(name, names);
        go->QueryComponent<Transform>()->SetPosition(at);
        m_Objects.push_back(go);
        ReflectionProbe* probe = go->QueryComponent<ReflectionProbe>();
        probe->m_Mode = ReflectionProbe::kModeCustom;
        probe->m_CustomBakedTexture = PPtr<Texture>(cube->GetInstanceID());
        probe->m_BoxSize = size;
        probe->m_BlendDistance = 0.0f;
        return probe;
    };
    makeProbe("Small green", Vector3f(0, 0, 0), Vector3f(1, 1, 1), greenCube);
    makeProbe("Large red", Vector3f(-0.6f, 0, 0), Vector3f(2.4f, 1, 1), redCube);
    ASSERT_EQ(2u, GetReflectionProbes()->GetProbes().size());
    // Culling reads the probes' slots, which the frame's probe update fills.
    GetReflectionProbes()->RebuildCullData();
    // The reflections pass adds them into the light buffer; without it (mode 0) the G-buffer pass
    // binds each object's own probes, which the test material adds itself, as its forward pass does.
    const struct
    {
        const char* name;
        int renderingPath;
        int mode;
    } paths[] = {{"reflections pass", 3, 1}, {"probes bound per object in the G-buffer", 3, 0}, {"probes bound per object forward", 1, 1}};
    for (const auto& path : paths)
    {
        camera->SetRenderingPath(path.renderingPath);
        settings->SettingsForBuiltinKind(kBuiltinShaderDeferredReflections).m_Mode = path.mode;
        const std::vector<uint8_t> frame = RenderFrame();
        const float halfWidth = 5.0f * std::tan(30.0f * 3.14159265f / 180.0f);
        auto at = [&](float worldX) { return Pixel(frame, static_cast<int>(worldX / halfWidth * 0.5f * kSize + 0.5f * kSize), kSize / 2); };
        const struct
        {
            const char* name;
            float x;
            int channel;
        } expected[] = {{"in the red box", -1.2f, 0}, {"in the green box over the red one", 0.0f, 1}, {"outside every box", 1.2f, 2}};
        for (const auto& e : expected)
        {
            const uint8_t* p = at(e.x);
            for (int c = 0; c < 3; ++c)
            {
                if (c == e.channel)
                    EXPECT_GT(p[c], 200) << path.name << ", " << e.name << " channel " << c;
                else
                    EXPECT_LT(p[c], 40) << path.name << ", " << e.name << " channel " << c;
            }
        }
        EXPECT_EQ(64, Pixel(frame, 1, 1)[2]) << path.name << ": the background keeps the camera's colour";
    }
    for (size_t i = m_Objects.size(); i-- > 0;)
        if (m_Objects[i]->QueryComponent<ReflectionProbe>() != nullptr)
        {
            DestroyWithoutChecks(m_Objects[i]);
            m_Objects.erase(m_Objects.begin() + static_cast<std::ptrdiff_t>(i));
        }
    GetReflectionProbes()->SetDefaultReflection(0, 1.0f);
    DestroyWithoutChecks(sky);
    DestroyWithoutChecks(redCube);
    DestroyWithoutChecks(greenCube);
    if (ownManager)
        DestroyReflectionProbes();
}
} // namespace

namespace
{
std::vector<uint8_t> g_DepthNormals;

TEST_F(DeferredPixelTest, DepthNormalsComeFromTheGBufferInTheForwardPassLayout)
{
    REQUIRE_DEVICE();
    mapper->AddShader(Load(VIVOV_SHADER_SOURCES, "Internal-CombineDepthNormals.json"), "Hidden/Internal-CombineDepthNormals");
    Camera* camera = MakeSceneCamera(3);
    camera->SetDepthTextureMode(2);
    MakeDirectional(EulerToQuaternion(Vector3f(0, 0, 0)), ColorRGBAf(1, 1, 1, 1));
    AddSphere(LitMaterial(ColorRGBAf(1, 1, 1, 1), 1), Vector3f(0, 0, 0), 1.2f);
    // A forward-only ball to the right falls back to the forward loop; its depth-normals come from
    // the replacement pass after it.
    settings->SettingsForBuiltinKind(kBuiltinShaderDepthNormals).m_Shader = PPtr<Shader>(Load(VIVOV_SHADER_SOURCES, "DepthNormalsTexture.json"));
    Material* forwardOnly = Material::CreateMaterial(Load(VIVOV_DEFERRED_TEST_DATA, "TestForwardOnly.json"), 0);
    materials.push_back(forwardOnly);
    AddSphere(forwardOnly, Vector3f(2.2f, 0, 0), 0.5f);
    // The texture lives until the camera render ends: read it after the opaque objects.
    g_DepthNormals.clear();
    GetCameraRenderHooks().executeCommandBuffers = [](Camera&, int point) {
        CameraStackState* stack = GetRenderManager().GetCurrentStackState();
        if (point != kCameraEventBeforeImageEffectsOpaque || stack == nullptr)
            return;
        RenderTexture* texture = PPtr<RenderTexture>(stack->PeekBuiltinTexture(4)).Dereference();
        if (texture == nullptr || !RenderTexture::SetActive(texture))
            return;
        EXPECT_STREQ("Camera DepthNormals", texture->GetName());
        g_DepthNormals.assign(kSize * kSize * 4, 0);
        ImageView view(kSize, kSize, kTexFormatRGBA32, g_DepthNormals.data());
        EXPECT_TRUE(GetGfxDevice().ReadbackImage(view, 0, 0, kSize, kSize, 0, 0));
    };
    RenderFrame();
    GetCameraRenderHooks().executeCommandBuffers = nullptr;
    ASSERT_EQ(static_cast<size_t>(kSize * kSize * 4), g_DepthNormals.size());
    const uint8_t* corner = Pixel(g_DepthNormals, 1, 1);
    EXPECT_EQ(255, corner[2]) << "no deferred object: the clear value";
    const uint8_t* centre = Pixel(g_DepthNormals, kSize / 2, kSize / 2);
    EXPECT_NEAR(128, centre[0], 8) << "facing the camera";
    EXPECT_NEAR(128, centre[1], 8);
    EXPECT_LT(centre[2], 8) << "near the camera: a small linear depth";
    EXPECT_LT(Pixel(g_DepthNormals, kSize / 2 - 9, kSize / 2)[0], 110) << "the left side faces left";
    EXPECT_GT(Pixel(g_DepthNormals, kSize / 2 + 9, kSize / 2)[0], 146) << "the right side faces right";
    EXPECT_GT(Pixel(g_DepthNormals, kSize / 2, kSize / 2 - 9)[1], 146) << "the top (first rows) faces up";
    const uint8_t* fallback = Pixel(g_DepthNormals, static_cast<int>(2.2f / (5.0f * std::tan(30.0f * 3.14159265f / 180.0f)) * 0.5f * kSize + 0.5f * kSize),
                                    kSize / 2);
    EXPECT_LT(fallback[2], 8) << "the forward ball's depth-normals are drawn too";
}
} // namespace

namespace
{
TEST_F(DeferredPixelTest, ASpotOrPointLightsShadowDarkensTheGroundUnderTheCasterInBothDeferredPaths)
{
    REQUIRE_DEVICE();
    QualitySetting& level = quality->GetCurrentForWriting();
    level.shadows = 1;
    level.shadowDistance = 30.0f;
    level.shadowResolution = 1;
    // A ball (a forward object with a shadow caster pass) over the top of a large ground ball that
    // both deferred paths draw; the lamp (a spot pointing down, or a point light) right above both.
    Material* caster = Material::CreateMaterial(Load(VIVOV_SHADER_SOURCES, "Lit-Diffuse.json"), 0);
    materials.push_back(caster);
    Camera* camera = MakeSceneCamera(3);
    AddSphere(LitMaterial(ColorRGBAf(1, 1, 1, 1), 10.0f), Vector3f(0, -4, 0), 3.0f);
    AddSphere(caster, Vector3f(0, 0.2f, 0), 0.5f);
    auto redAt = [&](const std::vector<uint8_t>& frame, const Vector3f& world) {
        const Vector3f p = camera->WorldToScreenPoint(world);
        const int x = std::clamp(static_cast<int>(p.x), 0, kSize - 1);
        const int y = std::clamp(kSize - 1 - static_cast<int>(p.y), 0, kSize - 1); // top row first
        return static_cast<int>(Pixel(frame, x, y)[0]);
    };
    const struct
    {
        const char* name;
        int path;
        int shadowType;
        int lightType;
    } cases[] = {{"deferred, hard shadows", 3, 1, kLightSpot},
                 {"deferred, no shadows", 3, 0, kLightSpot},
                 {"light pre-pass, hard shadows", 2, 1, kLightSpot},
                 {"deferred, point light, hard shadows", 3, 1, kLightPoint},
                 {"deferred, point light, no shadows", 3, 0, kLightPoint},
                 {"light pre-pass, point light, hard shadows", 2, 1, kLightPoint}};
    for (const auto& c : cases)
    {
        camera->SetRenderingPath(c.path);
        Light* light = MakeLight("Lamp", Vector3f(0, 3, 0));
        light->SetType(c.lightType);
        light->GetGameObject()->QueryComponent<Transform>()->SetRotation(EulerToQuaternion(Vector3f(1.5707964f, 0, 0)));
        light->SetRange(10.0f);
        light->SetSpotAngle(90.0f);
        light->SetIntensity(6.0f);
        light->GetWritableLightData().m_Shadows.m_Type = c.shadowType;
        // A small depth bias: the spot's perspective map leaves little depth between ball and ground.
        light->GetWritableLightData().m_Shadows.m_Bias = 0.002f;
        light->SetShadowStrength(1.0f);
        light->Refresh();
        const std::vector<uint8_t> frame = RenderFrame();
        const int shadowed = redAt(frame, Vector3f(0, -1.0f, 0));
        const int lit = redAt(frame, Vector3f(1.3f, -4.0f + std::sqrt(9.0f - 1.69f), 0));
        EXPECT_GT(lit, 150) << c.name << ": the ground beside the shadow";
        if (c.shadowType != 0)
            EXPECT_LT(shadowed, lit - 60) << c.name << ": the ground under the ball";
        else
            EXPECT_GT(shadowed, 150) << c.name << ": the ground under the ball";
        GameObject* lamp = light->GetGameObject();
        DestroyWithoutChecks(lamp);
        m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), lamp));
    }
}
} // namespace

namespace
{
// The mixed-lighting state a deferred light is drawn with, caught when its shadow map starts.
struct MixedLightingSeen
{
    bool shadowmask = false;
    bool mixing = false;
    BuiltinVectorValue selector{-1, -1, -1, -1};
    int calls = 0;
};
MixedLightingSeen g_MixedSeen;

TEST_F(DeferredPixelTest, ADeferredLightSetsItsShadowMaskSelectorAndMixedLightingKeywords)
{
    REQUIRE_DEVICE();
    quality->GetCurrentForWriting().shadows = 1;
    quality->GetCurrentForWriting().shadowDistance = 30.0f;
    Material* caster = Material::CreateMaterial(Load(VIVOV_SHADER_SOURCES, "Lit-Diffuse.json"), 0);
    materials.push_back(caster);
    Camera* camera = MakeSceneCamera(3);
    AddSphere(LitMaterial(ColorRGBAf(1, 1, 1, 1), 10.0f), Vector3f(0, -4, 0), 3.0f);
    AddSphere(caster, Vector3f(0, 0.2f, 0), 0.5f);
    Light* bulb = MakePoint(Vector3f(0, 3, 0), 10.0f, ColorRGBAf(1, 1, 1, 1));
    bulb->SetShadowStrength(1.0f);
    struct CallbackReset
    {
        ~CallbackReset() { SetLightShadowEventCallback(nullptr); }
    } reset;
    SetLightShadowEventCallback([](const LightSettingsBlock&, int event, uint32_t) {
        if (event != kLightEventBeforeShadowMap)
            return;
        const PassStateContext* state = GetPassStateContextPtr();
        g_MixedSeen.shadowmask = state->keywords.IsEnabled(kKeywordShadowsShadowmask);
        g_MixedSeen.mixing = state->keywords.IsEnabled(kKeywordLightmapShadowMixing);
        g_MixedSeen.selector = GetGfxDevice().GetBuiltinParamValues().vectors[kShaderVecOcclusionMaskSelector];
        ++g_MixedSeen.calls;
    });
    const struct
    {
        const char* name;
        int bakeType;
        int mixedMode;
        int channel;
        int qualityShadowmaskMode;
        bool shadowmask;
        bool mixing;
        BuiltinVectorValue selector;
    } cases[] = {
        {"shadow-mask mixed light, channel 2, mask mixed in", 1, 2, 2, 0, true, true, {0, 0, 1, 0}},
        {"shadow-mask mixed light, distance shadow mask", 1, 2, 1, 1, true, false, {0, 1, 0, 0}},
        {"subtractive mixed light", 1, 1, -1, 0, false, true, {1, 0, 0, 0}},
        {"realtime light", 4, 2, -1, 0, false, false, {1, 0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        LightBakingOutput& baking = bulb->GetWritableLightData().m_BakingOutput;
        baking.isBaked = true;
        baking.lightmapBakeType = c.bakeType;
        baking.mixedLightingMode = c.mixedMode;
        baking.occlusionMaskChannel = c.channel;
        bulb->GetWritableLightData().m_Shadows.m_Type = 1;
        bulb->Refresh();
        quality->GetCurrentForWriting().shadowmaskMode = c.qualityShadowmaskMode;
        g_MixedSeen = MixedLightingSeen();
        RenderFrame();
        ASSERT_EQ(1, g_MixedSeen.calls) << c.name;
        EXPECT_EQ(c.shadowmask, g_MixedSeen.shadowmask) << c.name;
        EXPECT_EQ(c.mixing, g_MixedSeen.mixing) << c.name;
        const BuiltinVectorValue& v = g_MixedSeen.selector;
        EXPECT_TRUE(v.x == c.selector.x && v.y == c.selector.y && v.z == c.selector.z && v.w == c.selector.w)
            << c.name << ": selector " << v.x << " " << v.y << " " << v.z << " " << v.w;
    }
    // The light pre-pass sets no shadow-mask state for its lights.
    LightBakingOutput& baking = bulb->GetWritableLightData().m_BakingOutput;
    baking.lightmapBakeType = 1;
    baking.mixedLightingMode = 2;
    baking.occlusionMaskChannel = 2;
    bulb->Refresh();
    quality->GetCurrentForWriting().shadowmaskMode = 0;
    camera->SetRenderingPath(2);
    g_MixedSeen = MixedLightingSeen();
    RenderFrame();
    ASSERT_EQ(1, g_MixedSeen.calls);
    EXPECT_FALSE(g_MixedSeen.shadowmask);
    EXPECT_FALSE(g_MixedSeen.mixing);
}
} // namespace

namespace
{
TEST_F(DeferredPixelTest, APointLightsCubeCookieMasksTheLight)
{
    REQUIRE_DEVICE();
    MakeSceneCamera(3);
    AddSphere(LitMaterial(ColorRGBAf(1, 1, 1, 1), 4.0f), Vector3f(0, 0, 0), 1.2f);
    Light* bulb = MakePoint(Vector3f(0, 0, -2.0f), 4.0f, ColorRGBAf(1, 0, 0, 1));
    bulb->SetIntensity(4.0f);
    const uint8_t clear[4] = {255, 255, 255, 0}, opaque[4] = {255, 255, 255, 255};
    Cubemap* dark = builtintex::CreateBuiltinCubemap("Test Dark Cookie", clear);
    Cubemap* bright = builtintex::CreateBuiltinCubemap("Test Bright Cookie", opaque);
    const struct
    {
        const char* name;
        Cubemap* cookie;
        bool lit;
    } cases[] = {{"a transparent cookie", dark, false}, {"an opaque cookie", bright, true}};
    for (const auto& c : cases)
    {
        bulb->SetCookie(PPtr<Texture>(c.cookie->GetInstanceID()));
        ASSERT_TRUE(bulb->GetSharedLightData()->m_HasCookie) << c.name;
        const std::vector<uint8_t> frame = RenderFrame();
        const int red = Pixel(frame, kSize / 2, kSize / 2)[0];
        if (c.lit)
            EXPECT_GT(red, 150) << c.name;
        else
            EXPECT_LT(red, 10) << c.name;
    }
    bulb->SetCookie(PPtr<Texture>());
    DestroyWithoutChecks(dark);
    DestroyWithoutChecks(bright);
}
} // namespace

namespace
{
// A one-texel texture of the lightmap tests (destroyed by the caller).
Texture2D* MakeTexel(const ColorRGBAf& colour)
{
    Texture2D* texture = static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    texture->InitTexture(1, 1, kTexFormatRGBA32, 0, 1, 1);
    texture->SetPixel(0, 0, 0, colour);
    texture->UploadTexture();
    return texture;
}

// The test's lightmap table provider, removed at the end of the test.
struct LightmapProviderScope
{
    explicit LightmapProviderScope(LightmapTableProvider provider) { SetLightmapTableProvider(provider); }
    ~LightmapProviderScope() { SetLightmapTableProvider(nullptr); }
};

TextureID g_ShadowMaskTexture = 0;

TEST_F(DeferredPixelTest, ALightsBakedOcclusionInTheShadowMaskDarkensItsPixels)
{
    REQUIRE_DEVICE();
    // One lightmap whose shadow mask is occluded in channel 0 and open in channel 1.
    Texture2D* mask = MakeTexel(ColorRGBAf(0, 1, 0, 0));
    g_ShadowMaskTexture = mask->GetTextureID();
    LightmapProviderScope provider(
        [](LightmapTable& table) { table.staticLightmaps.assign(1, LightmapTableEntry{0, 0, static_cast<int32_t>(g_ShadowMaskTexture)}); });
    MakeSceneCamera(3);
    AddSphere(LitMaterial(ColorRGBAf(1, 1, 1, 1), 4.0f), Vector3f(0, 0, 0), 1.2f)->SetLightmap(0);
    Light* bulb = MakePoint(Vector3f(0, 0, -2.0f), 4.0f, ColorRGBAf(1, 0, 0, 1));
    bulb->SetIntensity(4.0f);
    const struct
    {
        const char* name;
        int bakeType;
        int channel;
        bool lit;
    } cases[] = {
        {"shadow-mask light on the occluded channel", 1, 0, false},
        {"shadow-mask light on the open channel", 1, 1, true},
        {"realtime light: the mask is not read", 4, 0, true},
    };
    for (const auto& c : cases)
    {
        LightBakingOutput& baking = bulb->GetWritableLightData().m_BakingOutput;
        baking.isBaked = true;
        baking.lightmapBakeType = c.bakeType;
        baking.mixedLightingMode = 2;
        baking.occlusionMaskChannel = c.channel;
        bulb->Refresh();
        const int red = Pixel(RenderFrame(), kSize / 2, kSize / 2)[0];
        if (c.lit)
            EXPECT_GT(red, 150) << c.name;
        else
            EXPECT_LT(red, 10) << c.name;
    }
    DestroyWithoutChecks(mask);
}
} // namespace

namespace
{
TEST_F(DeferredPixelTest, AMeshDrawnForOneCameraShowsInThatCamerasFrameOnly)
{
    REQUIRE_DEVICE();
    RenderTexture* secondTarget = nullptr;
    Camera* first = MakeSceneCamera(1);
    Camera* second = MakeSceneCamera(3, &secondTarget);
    MakeDirectional(EulerToQuaternion(Vector3f(0.3f, -0.4f, 0.0f)), ColorRGBAf(1, 1, 1, 1));
    Material* lit = LitMaterial(ColorRGBAf(1, 1, 1, 1), 1.0f);
    const struct
    {
        const char* name;
        Camera* drawnFor;
        bool inFirst;
        bool inSecond;
    } cases[] = {
        {"drawn for the forward camera", first, true, false},
        {"drawn for the deferred camera", second, false, true},
    };
    for (const auto& c : cases)
    {
        Matrix4x4f scale;
        scale.SetScale(Vector3f(1.2f, 1.2f, 1.2f));
        ASSERT_TRUE(DrawMeshIntermediate(*g_Sphere, scale, lit->GetInstanceID(), 0, 0, 0, false, c.drawnFor->GetInstanceID()));
        EXPECT_EQ(1u, GetCameraIntermediateRenderers().GetCount(c.drawnFor->GetInstanceID())) << c.name;
        RenderFrame();
        // The background is (0, 0, 64); the lit sphere is bright in the middle.
        const std::vector<uint8_t> frames[2] = {ReadBack(target), ReadBack(secondTarget)};
        const bool expected[2] = {c.inFirst, c.inSecond};
        for (int i = 0; i < 2; ++i)
        {
            const uint8_t* middle = Pixel(frames[i], kSize / 2, kSize / 2);
            if (expected[i])
                EXPECT_GT(middle[0], 100) << c.name << ", camera " << i;
            else
                EXPECT_TRUE(middle[0] == 0 && middle[2] == 64) << c.name << ", camera " << i;
        }
        // The list outlives the camera's render and goes with the frame.
        EXPECT_EQ(1u, GetCameraIntermediateRenderers().GetCount(c.drawnFor->GetInstanceID())) << c.name;
        ClearCameraIntermediateRenderers();
    }
    RenderTexture::SetActive(nullptr);
    DestroyWithoutChecks(secondTarget);
}
TextureID g_LightmapTexture = 0;
float g_LightmapDecode = 1.0f;

TEST_F(DeferredPixelTest, ALightmappedObjectsGBufferDecodesItsLightmapWithTheSettingsValues)
{
    REQUIRE_DEVICE();
    Texture2D* lightmap = MakeTexel(ColorRGBAf(0.25f, 0.25f, 0.25f, 1));
    g_LightmapTexture = lightmap->GetTextureID();
    LightmapProviderScope provider([](LightmapTable& table) {
        table.staticLightmaps.assign(1, LightmapTableEntry{static_cast<int32_t>(g_LightmapTexture), 0, 0});
        table.lightmapDecode[0] = g_LightmapDecode;
    });
    MakeSceneCamera(3);
    AddSphere(LitMaterial(ColorRGBAf(1, 1, 1, 1), 1.0f), Vector3f(0, 0, 0), 1.2f)->SetLightmap(0);
    // No light: the sphere shows its lightmap alone, scaled by the decode multiplier.
    const struct
    {
        float decode;
        int low, high;
    } cases[] = {{1.0f, 50, 80}, {2.0f, 115, 140}, {4.0f, 240, 255}};
    for (const auto& c : cases)
    {
        g_LightmapDecode = c.decode;
        const int red = Pixel(RenderFrame(), kSize / 2, kSize / 2)[0];
        EXPECT_GE(red, c.low) << "decode " << c.decode;
        EXPECT_LE(red, c.high) << "decode " << c.decode;
    }
    DestroyWithoutChecks(lightmap);
}
} // namespace

namespace
{
// A subtractive mixed light lights only what takes its lighting from probes (stencil bit 6). An
// object asking for a proxy volume, which this build never has, falls back to the ambient probe
// and is lit; one supplying its own probe values is not. Both deferred paths agree.
TEST_F(DeferredPixelTest, ASubtractiveLightLightsObjectsByTheirProbeModeNotTheirRawProbeUsage)
{
    REQUIRE_DEVICE();
    Camera* camera = MakeSceneCamera(3);
    Light* bulb = MakePoint(Vector3f(0, 0, -2.0f), 6.0f, ColorRGBAf(1, 0, 0, 1));
    bulb->SetIntensity(4.0f);
    LightBakingOutput& baking = bulb->GetWritableLightData().m_BakingOutput;
    baking.isBaked = true;
    baking.lightmapBakeType = 1;
    baking.mixedLightingMode = 1;
    bulb->Refresh();
    Material* white = LitMaterial(ColorRGBAf(1, 1, 1, 1), 6.0f);
    AddSphere(white, Vector3f(-0.9f, 0, 0), 0.6f)->SetProbeUsage(2);
    AddSphere(white, Vector3f(0.9f, 0, 0), 0.6f)->SetProbeUsage(4);
    const float halfWidth = 5.0f * std::tan(30.0f * 3.14159265f / 180.0f);
    auto column = [&](float worldX) { return static_cast<int>(worldX / halfWidth * 0.5f * kSize + 0.5f * kSize); };
    const struct
    {
        const char* name;
        int path;
    } cases[] = {{"deferred shading", 3}, {"light pre-pass", 2}};
    for (const auto& c : cases)
    {
        camera->SetRenderingPath(c.path);
        const std::vector<uint8_t> frame = RenderFrame();
        EXPECT_GT(Pixel(frame, column(-0.9f), kSize / 2)[0], 100) << c.name << ": proxy volume asked, ambient probe used";
        EXPECT_LT(Pixel(frame, column(0.9f), kSize / 2)[0], 10) << c.name << ": the renderer's own probe values";
    }
}
} // namespace

namespace
{
class DeferredPixelTestES2 : public DeferredPixelTest
{
protected:
    void SetUp() override
    {
        m_Api = kHostRenderingAPIOpenGLES2;
        DeferredPixelTest::SetUp();
    }
};

// OpenGL ES 2 cannot sample the depth buffer the normals pass drew into: the objects draw their
// depth once more into "Deferred BasePassDepth", which the lights read as the scene's depth.
TEST_F(DeferredPixelTestES2, TheLightPrePassReadsTheBasePassDepthAndMatchesTheForwardResult)
{
    REQUIRE_DEVICE();
    if (device->GetRenderer() != kGfxRendererOpenGLES20 || GetGraphicsCaps().hasDeferredLighting == 0)
        GTEST_SKIP() << "no OpenGL ES 2 device with the light pre-pass here";
    Camera* camera = MakeSceneCamera(1);
    AddSphere(LitMaterial(ColorRGBAf(0.9f, 0.8f, 0.7f, 1), 3.0f), Vector3f(0, 0, 0), 1.2f);
    MakeDirectional(EulerToQuaternion(Vector3f(0.5f, -0.6f, 0.0f)), ColorRGBAf(0.6f, 0.6f, 0.5f, 1));
    MakePoint(Vector3f(0.9f, 0.9f, -1.2f), 3.0f, ColorRGBAf(0.9f, 0.3f, 0.2f, 1));
    const std::vector<uint8_t> forward = RenderFrame();
    camera->SetRenderingPath(2);
    const std::vector<uint8_t> frame = RenderFrame();
    int x = 0, y = 0;
    EXPECT_LE(LargestDifference(forward, frame, x, y), 8) << "at " << x << "," << y;
    EXPECT_EQ(0u, GetRenderBufferManager().GetUsedTextureCount());
}
} // namespace
