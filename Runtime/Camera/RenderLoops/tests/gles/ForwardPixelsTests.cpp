// vivov: own unit
// Cameras rendering on the OpenGL ES device (EGL without a window): overlapping quads of a test
// renderer type drawn by the forward loop in transparent and opaque order, clears, and blits.

#include "Runtime/Camera/tests/CameraTestFixture.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Camera/CameraRender.h"
#include "Runtime/Camera/CameraRenderSetup.h"
#include "Runtime/Camera/ImageEffects.h"
#include "Runtime/Camera/ReflectionProbe.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Camera/RenderLoops/InstancedDraw.h"
#include "Runtime/Camera/RenderLoops/InstancingLayout.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererRegistry.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Camera/SortingGroupRecords.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/HostGLES.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TextureClasses.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PassStateContext.h"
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

class PixelEnvironment : public ::testing::Environment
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
::testing::Environment* const g_PixelEnvironment = ::testing::AddGlobalTestEnvironment(new PixelEnvironment);

std::vector<int> g_DrawOrder;

// Draws the node as a unit quad around its origin with the applied pass.
void DrawQuadNode(const RenderNodeQueue& queue, int nodeIndex, int channelMask, int subMesh)
{
    (void)queue;
    (void)subMesh;
    g_DrawOrder.push_back(nodeIndex);
    GfxDevice& device = GetGfxDevice();
    device.ImmediateBegin(GfxDeviceGLES::kImmediateQuads, static_cast<uint32_t>(channelMask));
    device.ImmediateColor(1, 1, 1, 1);
    const float x[4] = {-0.5f, -0.5f, 0.5f, 0.5f}, y[4] = {-0.5f, 0.5f, 0.5f, -0.5f};
    for (int i = 0; i < 4; ++i)
    {
        device.ImmediateTexCoordAll(x[i] + 0.5f, y[i] + 0.5f, 0.0f);
        device.ImmediateVertex(x[i], y[i], 0.0f);
    }
    device.ImmediateEnd();
}

void DrawInstancedQuads(const RenderNodeQueue& queue, const RenderNodeBatch& batch);

// A renderer type of the tests: one quad with one material, a sorting key and a position.
class QuadRenderer : public BaseRenderer
{
public:
    QuadRenderer(Material* material, const Vector3f& position, uint32_t sortingKey, int32_t queue)
        : BaseRenderer(3), m_Material(material), m_Position(position), m_SortingKey(sortingKey), m_Queue(queue)
    {
    }
    AABB GetRendererWorldBounds() const override { return AABB(m_Position, Vector3f(0.5f, 0.5f, 0.01f)); }
    int AddAsRenderNode(RenderNode* nodes, const RenderNodeFillArgs& args) override
    {
        RenderNode& node = nodes[args.outIndex];
        node = RenderNode();
        node.localToWorld.SetTranslate(m_Position);
        node.worldBounds = GetRendererWorldBounds();
        node.localBounds = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.01f));
        node.materialCount = 1;
        node.materials = args.queue->AllocateMaterials(1);
        node.materials[0].shared = m_Material->AcquireSharedMaterialData();
        node.materials[0].value = m_Material->GetInstanceID();
        node.materials[0].renderQueue = m_Queue;
        node.drawCallback = &DrawQuadNode;
        node.batchFlags = kRenderNodeBatchable;
        if (m_Instanced)
        {
            node.batchCallback = &DrawInstancedQuads;
            node.meshKey = 1;
        }
        node.sortingKey = m_SortingKey;
        node.sortingGroupWord = m_GroupWord;
        node.renderer = this;
        return args.outIndex;
    }

    bool m_Instanced = false;
    uint32_t m_GroupWord = 0xFFFFF000u; // sorting-group index << 12 | order in the group

private:
    Material* m_Material;
    Vector3f m_Position;
    uint32_t m_SortingKey;
    int32_t m_Queue;
};

// Instanced quads: one shared quad mesh (positions only) drawn by the instanced draw of the batch.
GfxBuffer* g_QuadVertices = nullptr;
GfxBuffer* g_QuadIndices = nullptr;
int g_InstancedBatches = 0;

bool PrepareInstancedQuad(const RenderNodeQueue&, const RenderNode&, int, int, InstancedDrawBuffers& out, DrawBuffersRange& range, int& extra)
{
    extra = 0;
    out.indexBuffer = g_QuadIndices;
    out.streams[0] = {g_QuadVertices, 12};
    out.streamCount = 1;
    VertexChannelsInfo channels;
    channels.channels[0].dimension = 3;
    out.declaration = GetGfxDevice().GetCachedVertexDeclaration(channels, 1);
    range.topology = 0;
    range.indexCount = 6;
    range.vertexCount = 4;
    return true;
}

void DrawInstancedQuads(const RenderNodeQueue& queue, const RenderNodeBatch& batch)
{
    if (batch.instancingLayout == nullptr)
        return;
    ++g_InstancedBatches;
    DrawInstancedNodes(GetGfxDevice(), *batch.instancingLayout, queue, batch.instanceUnits, batch.instanceUnitCount, &PrepareInstancedQuad,
                       batch.channelMask);
}

// The textures of these tests: instance ID 900 + n is texture id n.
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

class PixelTest : public CameraTest
{
protected:
    static PixelTest* s_Test;
    host::EGLHost egl;
    std::string eglError;
    GfxDevice* device = nullptr;
    Shader* sprite = nullptr;
    Shader* blit = nullptr;
    std::vector<Material*> materials;
    std::vector<QuadRenderer*> renderers;
    std::vector<Shader*> extraShaders;
    TextureID white = 0;

    void SetUp() override
    {
        CameraTest::SetUp();
        Screen().width = kSize;
        Screen().height = kSize;
        s_Test = this;
        g_DrawOrder.clear();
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
        RegisterInstancingCapsCallback();
        InitializePropertyNameRegistry();
        ShaderTagRegistry::Initialize();
        InitializeShaderKitModule();
        device = InitializeGfxDevice(kHostRenderingAPIOpenGLES3);
        if (device == nullptr)
            return;
        sprite = Load("Sprites-Default.json");
        blit = Load("BlitCopy.json");
        // A white texture for the quads' materials.
        white = CreateTextureID();
        const uint8_t texel[4] = {255, 255, 255, 255};
        UploadTexture2DGLES(static_cast<GfxDeviceGLES&>(*device).GetWrapper(), white, kFormatR8G8B8A8_UNorm, 1, 1, 1, texel);
        SetTextureBindingInfoFunc(&TestTextureInfo);
    }
    void TearDown() override
    {
        for (QuadRenderer* r : renderers)
        {
            r->RemoveFromScene();
            delete r;
        }
        GetRendererRegistry().ApplyPendingChanges();
        for (Material* m : materials)
            DeleteObject(m);
        if (sprite != nullptr)
            DeleteObject(sprite);
        if (blit != nullptr)
            DeleteObject(blit);
        for (Shader* shader : extraShaders)
            DeleteObject(shader);
        CameraTest::TearDown();
        SetTextureBindingInfoFunc(nullptr);
        if (device != nullptr)
        {
            DeleteTextureGLES(static_cast<GfxDeviceGLES&>(*device).GetWrapper(), white);
            FreeTextureID(white);
            DestroyGfxDevice();
        }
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
        extraShaders.push_back(shader);
        return shader;
    }
    Material* MakeMaterial(Shader* shader, const ColorRGBAf& color)
    {
        Material* m = Material::CreateMaterial(shader, 0);
        m->SetColor(FastPropertyName("_Color").index, color);
        m->SetTexture(FastPropertyName("_MainTex").index, 900 + static_cast<int32_t>(white));
        materials.push_back(m);
        return m;
    }
    void AddQuad(Material* material, const Vector3f& position, uint32_t sortingKey, int32_t queue, uint32_t groupWord = 0xFFFFF000u)
    {
        QuadRenderer* r = new QuadRenderer(material, position, sortingKey, queue);
        r->m_GroupWord = groupWord;
        r->AddToScene();
        renderers.push_back(r);
    }
    Camera* MakeSceneCamera()
    {
        Camera* c = MakeCamera("Main", Vector3f(0, 0, -10));
        c->SetOrthographic(true);
        c->SetOrthographicSize(1.0f);
        c->SetClearFlags(kClearSolidColor);
        c->SetBackgroundColor(ColorRGBAf(0, 0, 1, 1));
        c->SetRenderingPath(1);
        return c;
    }
    std::vector<uint8_t> Frame()
    {
        std::vector<uint8_t> frame(kSize * kSize * 4, 0);
        ImageView view(kSize, kSize, kTexFormatRGBA32, frame.data());
        EXPECT_TRUE(device->ReadbackImage(view, 0, 0, kSize, kSize, 0, 0));
        return frame;
    }
    static std::string PixelAt(const std::vector<uint8_t>& frame, int x, int y)
    {
        const uint8_t* p = &frame[(static_cast<size_t>(y) * kSize + static_cast<size_t>(x)) * 4];
        auto level = [](uint8_t v) { return v > 200 ? '1' : (v < 55 ? '0' : '?'); };
        return std::string{level(p[0]), level(p[1]), level(p[2])};
    }
    void RenderFrame()
    {
        device->BeginFrame();
        GetRenderManager().RenderDisplayCameras(0);
        device->EndFrame();
    }
};
PixelTest* PixelTest::s_Test = nullptr;

// One sorting group (index 0) at key 1, standing at the origin.
void OneSortingGroup(std::vector<SortingGroupRecord>& out)
{
    out.assign(1, SortingGroupRecord());
    out[0].sortKey = 1;
}

TEST_F(PixelTest, TransparentQuadsOrderBySortingKeyThenQueueThenDistance)
{
    if (device == nullptr)
        GTEST_SKIP() << "no OpenGL ES device on this machine: " << eglError;
    MakeSceneCamera();
    SetSortingGroupRecordSource(&OneSortingGroup);
    constexpr uint32_t kNone = 0xFFFFF000u;
    Material* red = MakeMaterial(sprite, ColorRGBAf(1, 0, 0, 1));
    Material* green = MakeMaterial(sprite, ColorRGBAf(0, 1, 0, 1));
    struct Case
    {
        const char* name;
        uint32_t redKey, greenKey;
        int32_t redQueue, greenQueue;
        float redZ, greenZ;
        const char* overlap;
        uint32_t redGroup = kNone, greenGroup = kNone;
    };
    // The red quad sits left, the green one right; they overlap in the middle.
    const Case cases[] = {
        {"the higher sorting key draws last", 2, 1, 3000, 3000, 0, 0, "100"},
        {"then the higher queue", 1, 1, 3000, 3001, 0, 0, "010"},
        {"then the farther quad first", 1, 1, 3000, 3000, 1, 2, "100"},
        {"a far quad with a higher key still draws last", 1, 2, 3000, 3000, 0, 5, "010"},
        {"a group member sorts with its group's key, not its own", 5, 2, 3000, 3000, 0, 0, "010", 1},
        {"members of one group draw in their group order", 9, 1, 3000, 3000, 0, 0, "010", 1, 2},
    };
    for (const Case& c : cases)
    {
        AddQuad(red, Vector3f(-0.25f, 0, c.redZ), c.redKey, c.redQueue, c.redGroup);
        AddQuad(green, Vector3f(0.25f, 0, c.greenZ), c.greenKey, c.greenQueue, c.greenGroup);
        GetRendererRegistry().ApplyPendingChanges();
        RenderFrame();
        const std::vector<uint8_t> frame = Frame();
        EXPECT_EQ("100", PixelAt(frame, 20, 32)) << c.name;
        EXPECT_EQ("010", PixelAt(frame, 44, 32)) << c.name;
        EXPECT_EQ(c.overlap, PixelAt(frame, 32, 32)) << c.name;
        EXPECT_EQ("001", PixelAt(frame, 2, 2)) << c.name; // the clear colour
        for (QuadRenderer* r : renderers)
        {
            r->RemoveFromScene();
            delete r;
        }
        renderers.clear();
        GetRendererRegistry().ApplyPendingChanges();
    }
    SetSortingGroupRecordSource(nullptr);
}

TEST_F(PixelTest, OpaqueQuadsDrawFrontToBack)
{
    if (device == nullptr)
        GTEST_SKIP() << "no OpenGL ES device on this machine: " << eglError;
    MakeSceneCamera();
    Material* m = MakeMaterial(sprite, ColorRGBAf(1, 1, 1, 1));
    AddQuad(m, Vector3f(0, 0, 3), 0, 2000);
    AddQuad(m, Vector3f(0, 0, 1), 0, 2000);
    AddQuad(m, Vector3f(0, 0, 2), 0, 2000);
    GetRendererRegistry().ApplyPendingChanges();
    RenderFrame();
    ASSERT_EQ(3u, g_DrawOrder.size());
    // Node indices follow the registration; the nearest (z 1) goes first.
    EXPECT_EQ((std::vector<int>{1, 2, 0}), g_DrawOrder);
}

TEST_F(PixelTest, BlitCopiesPixelsAndRefusesAnInvalidPass)
{
    if (device == nullptr)
        GTEST_SKIP() << "no OpenGL ES device on this machine: " << eglError;
    auto& gles = static_cast<GfxDeviceGLES&>(*device);
    const TextureID texture = CreateTextureID();
    const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    ASSERT_NE(nullptr, UploadTexture2DGLES(gles.GetWrapper(), texture, kFormatR8G8B8A8_UNorm, 2, 2, 1, texels));
    Material* material = MakeMaterial(blit, ColorRGBAf(1, 1, 1, 1));
    const float scale[2] = {1, 1}, offset[2] = {0, 0};
    device->BeginFrame();
    device->SetViewport({0, 0, kSize, kSize});
    const float black[4] = {0, 0, 0, 1};
    device->Clear(kGfxClearAll, black, 1.0f, 0);
    // An invalid pass draws nothing.
    BlitWithMaterial(*GetPassStateContextPtr(), 900 + static_cast<int32_t>(texture), 0, 0, *material, 3, kBlitSetRenderTarget, -1, scale, offset);
    EXPECT_EQ(1u, TestLog::Count("Invalid pass number (3) for Graphics.Blit (Material \"Hidden/BlitCopy\" with 1 passes)"));
    EXPECT_EQ("000", PixelAt(Frame(), 32, 32));
    // The copy: the 2x2 texture fills the back buffer by quadrants (texel row 0 at the bottom; the
    // read-back image is top row first).
    device->SetViewport({0, 0, kSize, kSize});
    BlitWithMaterial(*GetPassStateContextPtr(), 900 + static_cast<int32_t>(texture), 0, 0, *material, -1, kBlitSetRenderTarget, -1, scale, offset);
    device->EndFrame();
    const std::vector<uint8_t> frame = Frame();
    EXPECT_EQ("100", PixelAt(frame, 16, 48));
    EXPECT_EQ("010", PixelAt(frame, 48, 48));
    EXPECT_EQ("001", PixelAt(frame, 16, 16));
    EXPECT_EQ("111", PixelAt(frame, 48, 16));
    // Without a shader name table the built-in blit material is missing.
    BlitToTarget(*GetPassStateContextPtr(), 900 + static_cast<int32_t>(texture), 0, 0, scale, offset, kBlitSetRenderTarget);
    EXPECT_EQ(1u, TestLog::Count("Unable to blit. Shader is not yet initialized!"));
    DeleteTextureGLES(gles.GetWrapper(), texture);
    FreeTextureID(texture);
}
} // namespace

namespace
{
// A sky shader of `passes` identical passes over the textured program (no culling: the sky is seen
// from inside).
std::string SkyShaderText(const char* name, int passes)
{
    std::string text = std::string("{ \"name\": \"") + name +
                       "\", \"properties\": [ { \"name\": \"_MainTex\", \"type\": \"texture\", \"default\": \"white\", \"dimension\": 2 },"
                       " { \"name\": \"_Color\", \"type\": \"color\", \"value\": [1, 1, 1, 1] } ],"
                       " \"subShaders\": [ { \"tags\": { \"Queue\": \"Background\" }, \"passes\": [";
    for (int i = 0; i < passes; ++i)
        text += std::string(i == 0 ? "" : ",") + " { \"zWrite\": 0, \"cull\": \"Off\", \"program\": \"unlit-textured.glsl\", \"variants\": [[]] }";
    return text + " ] } ] }";
}
} // namespace

TEST_F(PixelTest, SkyFillsTheViewBehindTheSceneFromTheCamerasSkybox)
{
    if (device == nullptr)
        GTEST_SKIP() << "no OpenGL ES device on this machine: " << eglError;
    Camera* camera = MakeSceneCamera();
    camera->SetClearFlags(kClearSkybox);
    Skybox* sky = static_cast<Skybox*>(AddComponent(*camera->GetGameObject(), "Skybox", nullptr));
    ASSERT_NE(nullptr, sky);
    Material* sphereSky = MakeMaterial(LoadText(SkyShaderText("Test/SkySphere", 1)), ColorRGBAf(0, 1, 0, 1));
    Material* cubeSky = MakeMaterial(LoadText(SkyShaderText("Test/SkyCube", 6)), ColorRGBAf(1, 0, 1, 1));
    AddQuad(MakeMaterial(sprite, ColorRGBAf(1, 0, 0, 1)), Vector3f(0, 0, 0), 0, 3000);
    GetRendererRegistry().ApplyPendingChanges();

    struct Case
    {
        const char* name;
        Material* material;
        bool enabled;
        const char* corner;
    };
    const Case cases[] = {
        {"one pass: the sphere", sphereSky, true, "010"},
        {"six passes: the cube faces", cubeSky, true, "101"},
        {"a disabled skybox leaves the background colour", cubeSky, false, "001"},
        {"no material leaves the background colour", nullptr, true, "001"},
    };
    for (const Case& c : cases)
    {
        sky->SetMaterialInstanceID(c.material != nullptr ? c.material->GetInstanceID() : 0);
        sky->SetEnabled(c.enabled);
        RenderFrame();
        const std::vector<uint8_t> frame = Frame();
        for (int xy : {1, kSize - 2})
        {
            EXPECT_EQ(c.corner, PixelAt(frame, xy, xy)) << c.name;
            EXPECT_EQ(c.corner, PixelAt(frame, xy, kSize - 1 - xy)) << c.name;
        }
        EXPECT_EQ("100", PixelAt(frame, 32, 32)) << c.name; // the quad in front of the sky
    }
}

TEST_F(PixelTest, NamedGrabCopiesOncePerCameraAndUnnamedGrabCopiesAtEveryUse)
{
    if (device == nullptr)
        GTEST_SKIP() << "no OpenGL ES device on this machine: " << eglError;
    MakeSceneCamera();
    // Red on the left half; two grab quads after it, the first on the right, the second over the
    // red one. Each shows the whole grabbed view squeezed into its quad.
    AddQuad(MakeMaterial(sprite, ColorRGBAf(1, 0, 0, 1)), Vector3f(-0.5f, 0, 0), 1, 3000);
    struct Case
    {
        const char* name;
        const char* grab;
        const char* secondAt20;
    };
    const Case cases[] = {
        {"named: the second quad reads the view before the first grab quad", "_MainTex", "001"},
        {"unnamed: the second quad reads the view with the first grab quad in it", "", "100"},
    };
    for (const Case& c : cases)
    {
        const std::string text = std::string("{ \"name\": \"Test/Grab\", \"properties\": [ { \"name\": \"_Color\", \"type\": \"color\", \"value\": [1, 1, 1, 1] } ],"
                                             " \"subShaders\": [ { \"tags\": { \"Queue\": \"Transparent\" }, \"passes\": [ { \"grabPass\": \"") +
                                 c.grab + "\" }, { \"cull\": \"Off\", \"zWrite\": 0, \"program\": \"unlit-textured.glsl\", \"variants\": [[]] } ] } ] }";
        Material* grab = Material::CreateMaterial(LoadText(text), 0);
        materials.push_back(grab);
        AddQuad(grab, Vector3f(0.5f, 0, 0), 2, 3000);
        AddQuad(grab, Vector3f(-0.5f, 0, 0), 3, 3000);
        GetRendererRegistry().ApplyPendingChanges();
        RenderFrame();
        const std::vector<uint8_t> frame = Frame();
        EXPECT_EQ("100", PixelAt(frame, 44, 32)) << c.name; // the first grab quad: red from the left half
        EXPECT_EQ("001", PixelAt(frame, 58, 32)) << c.name; // and the background on its right
        EXPECT_EQ(c.secondAt20, PixelAt(frame, 20, 32)) << c.name;
        for (size_t i = 1; i < renderers.size(); ++i)
        {
            renderers[i]->RemoveFromScene();
            delete renderers[i];
        }
        renderers.resize(1);
        GetRendererRegistry().ApplyPendingChanges();
    }
    // Every grab texture went back to the pool when the camera finished.
    EXPECT_EQ(0u, GetRenderBufferManager().GetUsedTextureCount());
}

TEST_F(PixelTest, FortyInstancedQuadsDrawInOneBatch)
{
    if (device == nullptr)
        GTEST_SKIP() << "no OpenGL ES device on this machine: " << eglError;
    ASSERT_TRUE(IsInstancingSupported());
    dynamic_array<uint8_t> image(kMemTempAlloc);
    std::string name, error;
    ASSERT_TRUE(shaderpacker::PackShaderFile(std::string(VIVOV_INSTANCING_TEST_DATA) + "/InstancedColor.json", image, name, error)) << error;
    Shader* shader = static_cast<Shader*>(ProduceNativeObject<Shader>(kMemBaseObject, kCreateObjectDefault));
    Object::AllocateAndAssignInstanceID(shader);
    ASSERT_TRUE(ReadObjectFromMemory(*shader, image, 0));
    shader->AwakeAfterLoad(0);
    Material* material = Material::CreateMaterial(shader, 0);
    material->SetColor(FastPropertyName("_Color").index, ColorRGBAf(1, 1, 0, 1));
    material->SetEnableInstancingVariants(true);
    materials.push_back(material);

    const float corners[12] = {-0.06f, -0.06f, 0, -0.06f, 0.06f, 0, 0.06f, 0.06f, 0, 0.06f, -0.06f, 0};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    GfxBufferDesc desc;
    desc.size = sizeof(corners);
    desc.target = kGfxBufferTargetVertex;
    g_QuadVertices = device->CreateBuffer(desc);
    device->UpdateBuffer(g_QuadVertices, corners, 0);
    desc.size = sizeof(indices);
    desc.target = kGfxBufferTargetIndex;
    desc.stride = 2;
    g_QuadIndices = device->CreateBuffer(desc);
    device->UpdateBuffer(g_QuadIndices, indices, 0);

    MakeSceneCamera();
    // An 8 x 5 grid of small quads.
    for (int i = 0; i < 40; ++i)
    {
        QuadRenderer* r = new QuadRenderer(material, Vector3f(-0.875f + 0.25f * static_cast<float>(i % 8), -0.8f + 0.4f * static_cast<float>(i / 8), 0), 0,
                                           2000);
        r->m_Instanced = true;
        r->AddToScene();
        renderers.push_back(r);
    }
    GetRendererRegistry().ApplyPendingChanges();
    g_InstancedBatches = 0;
    RenderFrame();
    EXPECT_EQ(1, g_InstancedBatches);
    EXPECT_TRUE(g_DrawOrder.empty());
    const std::vector<uint8_t> frame = Frame();
    auto pixel = [](float world) { return static_cast<int>((world + 1.0f) * 0.5f * kSize); };
    for (int i = 0; i < 40; ++i)
    {
        const int x = pixel(-0.875f + 0.25f * static_cast<float>(i % 8)), y = pixel(-0.8f + 0.4f * static_cast<float>(i / 8));
        EXPECT_EQ("110", PixelAt(frame, x, y)) << "quad " << i;
    }
    // Between the quads the clear colour stays.
    EXPECT_EQ("001", PixelAt(frame, pixel(-0.75f), pixel(-0.6f)));
    EXPECT_EQ("001", PixelAt(frame, pixel(0.0f), pixel(0.0f)));
    device->DeleteBuffer(g_QuadVertices);
    device->DeleteBuffer(g_QuadIndices);
    g_QuadVertices = g_QuadIndices = nullptr;
    DeleteObject(shader);
}

TEST_F(PixelTest, AProbeCaptureFillsTheCubeFacesAndTheirMips)
{
    if (device == nullptr)
        GTEST_SKIP() << "no OpenGL ES device on this machine: " << eglError;
    ASSERT_NE(GetReflectionProbes(), nullptr);
    // A green quad 2 units in front (+z) of the probe; everything else is the red background.
    AddQuad(MakeMaterial(sprite, ColorRGBAf(0, 1, 0, 1)), Vector3f(0, 0, 2), 0, 3000);
    GetRendererRegistry().ApplyPendingChanges();
    QualitySettings* quality =
        static_cast<QualitySettings*>(Object::Produce(TypeOf<QualitySettings>(), TypeOf<QualitySettings>(), 0, kMemBaseObject, kCreateObjectDefault));
    quality->Reset();
    quality->GetCurrentForWriting().realtimeReflectionProbes = true;
    SetManagerInContext(ManagerContext::kQualitySettings, quality);

    const char* names[] = {"Transform", "ReflectionProbe", nullptr};
    GameObject* go = CreateNamedGameObject("Probe", names);
    m_Objects.push_back(go);
    ReflectionProbe* probe = go->QueryComponent<ReflectionProbe>();
    probe->m_Mode = ReflectionProbe::kModeRealtime;
    probe->m_RefreshMode = 2;
    probe->m_Resolution = 16;
    probe->m_HDR = false;
    probe->m_ClearFlags = kClearSolidColor;
    probe->m_BackGroundColor = ColorRGBAf(1, 0, 0, 1);
    probe->m_NearClip = 0.1f;
    probe->m_FarClip = 10.0f;
    probe->RequestCapture(ReflectionProbe::kSliceNone, 0, false);
    GetReflectionProbes()->Update();
    ASSERT_TRUE(probe->m_HasValidRealtimeTexture);

    Object* o = PPtrDereference(probe->m_RealtimeTexture);
    ASSERT_NE(o, nullptr);
    RenderTexture* cube = static_cast<RenderTexture*>(o);
    EXPECT_EQ(cube->GetDimension(), 4);
    ASSERT_GT(cube->CountMipmaps(), 1);
    auto pixel = [&](int mip, int face) {
        const int size = 16 >> mip;
        std::vector<uint8_t> pixels(static_cast<size_t>(size * size * 4), 0);
        ImageView view(size, size, kTexFormatRGBA32, pixels.data());
        EXPECT_TRUE(RenderTexture::SetActive(cube, mip, face));
        EXPECT_TRUE(device->ReadbackImage(view, 0, 0, size, size, 0, 0));
        const uint8_t* p = &pixels[(static_cast<size_t>(size / 2) * static_cast<size_t>(size) + static_cast<size_t>(size / 2)) * 4];
        auto level = [](uint8_t v) { return v > 200 ? '1' : (v < 55 ? '0' : '?'); };
        return std::string{level(p[0]), level(p[1]), level(p[2])};
    };
    EXPECT_EQ(pixel(0, 4), "010"); // +Z sees the quad
    for (int face : {0, 1, 2, 3, 5})
        EXPECT_EQ(pixel(0, face), "100") << face;
    EXPECT_EQ(pixel(1, 0), "100"); // a filled mip
    EXPECT_EQ(pixel(1, 4), "010");
    RenderTexture::SetActive(nullptr);

    probe->SetEnabled(false);
    if (Object* camera = PPtrDereference(GetReflectionProbes()->GetCaptureCameraID()))
        m_Objects.push_back(static_cast<Camera*>(camera)->GetGameObject());
    SetManagerInContext(ManagerContext::kQualitySettings, nullptr);
    DestroyWithoutChecks(quality);
}

// A pass that draws with a built-in shader gets its material made once, re-targeted when the
// settings name another shader, and left alone when the shader has too few passes or is missing.
TEST_F(PixelTest, BuiltinShaderMaterialsFollowTheSettingsShader)
{
    if (device == nullptr)
        GTEST_SKIP() << "no OpenGL ES device on this machine: " << eglError;
    Shader* onePass = LoadText(SkyShaderText("Test/BuiltinOne", 1));
    Shader* twoPass = LoadText(SkyShaderText("Test/BuiltinTwo", 2));
    BuiltinShaderSettings settings;
    Material* cached = nullptr;

    // No shader: nothing. Too few passes: the error and no material.
    PrepareBuiltinShaderMaterial(settings, cached, 1);
    EXPECT_EQ(nullptr, cached);
    settings.m_Shader = PPtr<Shader>(onePass->GetInstanceID());
    PrepareBuiltinShaderMaterial(settings, cached, 2);
    EXPECT_EQ(nullptr, cached);
    EXPECT_EQ(1u, TestLog::Count("This custom render path shader needs to have at least 2 passes."));

    // Exactly the minimum: made with the hidden flags; the same shader again keeps it.
    PrepareBuiltinShaderMaterial(settings, cached, 1);
    ASSERT_NE(nullptr, cached);
    materials.push_back(cached);
    EXPECT_EQ(onePass, cached->GetShader());
    EXPECT_EQ(61u, cached->GetHideFlags());
    Material* first = cached;
    PrepareBuiltinShaderMaterial(settings, cached, 1);
    EXPECT_EQ(first, cached);

    // Another shader re-targets the same material; one with too few passes leaves it as it was.
    settings.m_Shader = PPtr<Shader>(twoPass->GetInstanceID());
    PrepareBuiltinShaderMaterial(settings, cached, 2);
    EXPECT_EQ(first, cached);
    EXPECT_EQ(twoPass, cached->GetShader());
    settings.m_Shader = PPtr<Shader>(onePass->GetInstanceID());
    PrepareBuiltinShaderMaterial(settings, cached, 2);
    EXPECT_EQ(twoPass, cached->GetShader());
}
