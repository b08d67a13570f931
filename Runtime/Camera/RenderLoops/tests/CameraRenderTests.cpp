// The camera render driver with a recording device: the built-in constants, clears, the render
// manager's per-frame order, camera stacks, the re-entrancy messages; and the forward light set and
// stack target-type tables.

#include "Runtime/Camera/tests/CameraTestFixture.h"

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Camera/CameraRender.h"
#include "Runtime/Camera/CameraRenderSetup.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/LightSettingsBlock.h"
#include "Runtime/Camera/RenderLoops/DeferredSupport.h"
#include "Runtime/Camera/RenderLoops/ForwardLightSet.h"
#include "Runtime/Camera/RenderLoops/RenderPathSwitches.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <algorithm>
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/GfxDevice/GfxRenderSurface.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/PassStateContext.h"

using namespace camera_test;

namespace
{
class RecordingDevice : public GfxDevice
{
public:
    RecordingDevice() : GfxDevice(kMemGfxDevice) { SetRenderer(kGfxRendererOpenGLES3x); }
    void Clear(uint32_t flags, const float color[4], float depth, uint32_t stencil) override
    {
        clears.push_back(flags);
        lastColor[0] = color[0];
        lastColor[1] = color[1];
        lastColor[2] = color[2];
        lastColor[3] = color[3];
        (void)depth;
        (void)stencil;
    }
    std::vector<uint32_t> clears;
    float lastColor[4] = {0, 0, 0, 0};
};

class DriverEnvironment : public ::testing::Environment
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
        };
        StartTestEngine(startup);
        InitializePropertyNameRegistry();
        CreatePassStateContext();
    }
};
::testing::Environment* const g_DriverEnvironment = ::testing::AddGlobalTestEnvironment(new DriverEnvironment);

std::vector<std::string> g_Order;

// Records "name:code" at the camera's event points (codes 1, 0, 2 at points 10, 16, 17).
void RecordEvent(void* user, Camera* camera, int32_t code)
{
    (void)user;
    g_Order.push_back(std::string(camera->GetGameObject()->GetName()) + ":" + std::to_string(code));
}

class DriverTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        SetGfxDevice(&device);
        g_Order.clear();
    }
    void TearDown() override
    {
        SetGfxDevice(nullptr);
        CameraTest::TearDown();
    }
    Camera* MakeRecordedCamera(const char* name, float depth)
    {
        Camera* c = MakeCamera(name);
        c->SetDepth(depth);
        c->SetClearFlags(kClearSolidColor);
        CameraRenderEventCallback entry;
        entry.callback = &RecordEvent;
        entry.eventCode = 1;
        c->AddRenderEventCallback(entry);
        return c;
    }
    RecordingDevice device;
};

TEST_F(DriverTest, BuiltinConstantsFollowTheirFormulas)
{
    Camera* c = MakeCamera("Cam", Vector3f(1, 2, -10));
    c->SetOrthographic(true);
    c->SetNear(0.5f);
    c->SetFar(100.0f);
    PrepareCameraRenderState(*c, *GetPassStateContextPtr(), kCameraRenderActivateTarget);
    const BuiltinShaderParamValues& v = device.GetBuiltinParamValues();
    const BuiltinVectorValue& z = v.vectors[kShaderVecZBufferParams];
    const float r = 100.0f / 0.5f;
    EXPECT_FLOAT_EQ(1.0f - r, z.x);
    EXPECT_FLOAT_EQ(r, z.y);
    EXPECT_FLOAT_EQ((1.0f - r) / 100.0f, z.z);
    EXPECT_FLOAT_EQ(2.0f, z.w);
    EXPECT_EQ(1.0f, v.vectors[kShaderVecOrthoParams].w);
    EXPECT_FLOAT_EQ(5.0f, v.vectors[kShaderVecOrthoParams].y);
    EXPECT_FLOAT_EQ(5.0f * 800.0f / 600.0f, v.vectors[kShaderVecOrthoParams].x);
    const BuiltinVectorValue& pos = v.vectors[kShaderVecWorldSpaceCameraPos];
    EXPECT_NEAR(1.0f, pos.x, 1e-5f);
    EXPECT_NEAR(2.0f, pos.y, 1e-5f);
    EXPECT_NEAR(-10.0f, pos.z, 1e-5f);
    const BuiltinVectorValue& screen = v.vectors[kShaderVecScreenParams];
    EXPECT_EQ(800.0f, screen.x);
    EXPECT_FLOAT_EQ(1.0f + 1.0f / 600.0f, screen.w);
    EXPECT_EQ(1.0f, v.vectors[kShaderVecProjectionParams].x);
    EXPECT_EQ(100.0f, v.vectors[kShaderVecProjectionParams].z);
    EXPECT_EQ((GfxRectInt{0, 0, 800, 600}), device.GetViewport());

    // Reversed depth (the flag the Metal device sets), and a perspective camera.
    const Vector4f reversed = CalculateZBufferParams(0.5f, 100.0f, true);
    EXPECT_FLOAT_EQ(r - 1.0f, reversed.x);
    EXPECT_EQ(1.0f, reversed.y);
    EXPECT_FLOAT_EQ((r - 1.0f) / 100.0f, reversed.z);
    EXPECT_FLOAT_EQ(1.0f / 100.0f, reversed.w);
    c->SetOrthographic(false);
    EXPECT_EQ(0.0f, CalculateOrthoParams(c->GetProjectionMatrix(), 5.0f, 1.0f).w);
}

TEST(CameraRenderTables, BuiltinIndicesMatchTheNameTables)
{
    struct Row
    {
        const char* name;
        int index;
    };
    const Row vectors[] = {{"_WorldSpaceCameraPos", kShaderVecWorldSpaceCameraPos}, {"_ProjectionParams", kShaderVecProjectionParams},
                           {"_ScreenParams", kShaderVecScreenParams},             {"_ZBufferParams", kShaderVecZBufferParams},
                           {"vivov_OrthoParams", kShaderVecOrthoParams},          {"vivov_LODFade", kShaderVecLODFade},
                           {"vivov_SHAr", kShaderVecSHAr},                        {"vivov_SpecCube0_HDR", kShaderVecSpecCube0HDR},
                           {"vivov_ProbeVolumeMin", kShaderVecProbeVolumeMin},    {"_LightColor0", kShaderVecMainLightColor0},
                           {"vivov_ProbesOcclusion", kShaderVecProbesOcclusion},  {"vivov_LightmapST", kShaderVecLightmapST},
                           {"vivov_4LightPosX0", kShaderVec4LightPosX0},          {"vivov_HalfStereoSeparation", kShaderVecHalfStereoSeparation},
                           {"vivov_CameraWorldClipPlanes0", kShaderVecCameraWorldClipPlanes0}};
    for (const Row& row : vectors)
    {
        int index = -1;
        EXPECT_TRUE(FindBuiltinVectorParam(row.name, &index)) << row.name;
        EXPECT_EQ(row.index, index) << row.name;
    }
    int matrix = -1;
    EXPECT_TRUE(FindBuiltinMatrixParam("vivov_LightmapMatrix", &matrix));
    EXPECT_EQ(kShaderMatLightmapMatrix, matrix);
    EXPECT_TRUE(FindBuiltinMatrixParam("vivov_ProbeVolumeWorldToObject", &matrix));
    EXPECT_EQ(kShaderMatProbeVolumeWorldToObject, matrix);
    int texture = -1;
    EXPECT_TRUE(FindBuiltinTextureParam("vivov_ProbeVolumeSH", &texture));
    EXPECT_EQ(kShaderTexProbeVolumeSH, texture);
}

TEST(CameraRenderTables, ClearBitsAndColours)
{
    struct Row
    {
        uint32_t type;
        bool sky, full, colorOnly;
        uint32_t bits;
    };
    const Row rows[] = {{1, true, false, false, 6}, {1, true, true, false, 7}, {1, false, false, false, 7}, {2, false, false, false, 7},
                        {3, false, false, false, 6}, {4, false, false, false, 0}, {2, false, false, true, 1}, {9, false, false, false, 7}};
    for (const Row& r : rows)
        EXPECT_EQ(r.bits, CalculateCameraClearBits(r.type, r.sky, r.full, r.colorOnly)) << r.type << r.sky << r.full << r.colorOnly;

    // Linear colour space on the OpenGL ES 3 device: 0.5 clears to about 0.214, alpha kept.
    EXPECT_TRUE(CameraClearColorIsLinearized(kGfxRendererOpenGLES3x, true, false));
    EXPECT_FALSE(CameraClearColorIsLinearized(kGfxRendererOpenGLES3x, false, true));
    EXPECT_TRUE(CameraClearColorIsLinearized(kGfxRendererOpenGLES20, false, true));
    const ColorRGBAf c = CalculateCameraClearColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f), true);
    EXPECT_NEAR(0.214f, c.r, 0.001f);
    EXPECT_NEAR(0.214f, c.b, 0.001f);
    EXPECT_EQ(0.5f, c.a);
}

TEST_F(DriverTest, ClearFlagsReachTheDevice)
{
    Camera* c = MakeCamera("Cam");
    c->SetBackgroundColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    const uint32_t flags[] = {kClearSkybox, kClearSolidColor, kClearDepth, kClearNothing};
    device.GetFrameStatsForWriting().Reset();
    // Flag 4 clears nothing and spends no clear time; a real clear adds its time.
    c->SetClearFlags(kClearNothing);
    ClearCamera(*c, false);
    EXPECT_EQ(0.0, device.GetFrameStats().clearTime);
    for (uint32_t f : flags)
    {
        c->SetClearFlags(f);
        ClearCamera(*c, false);
    }
    EXPECT_GT(device.GetFrameStats().clearTime, 0.0);
    // Without a sky, clear flag 1 clears like clear flag 2; flag 4 clears nothing.
    EXPECT_EQ((std::vector<uint32_t>{7, 7, 6}), device.clears);
    EXPECT_EQ(0.5f, device.lastColor[1]);
    EXPECT_FALSE(device.IsScissorEnabled());
}

TEST_F(DriverTest, CamerasRenderInDepthOrderOffscreenFirst)
{
    // Depths -1, 0, 0, 2 added as C, A, B, D.
    MakeRecordedCamera("C", -1);
    MakeRecordedCamera("A", 0);
    MakeRecordedCamera("B", 0);
    MakeRecordedCamera("D", 2);
    // A camera with a target texture (any live object stands for it here) renders off screen.
    Camera* target = MakeRecordedCamera("T", 5);
    target->SetTargetTexture(PPtr<RenderTexture>(m_Objects.front()->GetInstanceID()));
    RenderManager& manager = GetRenderManager();
    ASSERT_EQ(1u, manager.GetOffscreenCameras().size());
    manager.RenderOffscreenCameras();
    manager.RenderDisplayCameras(0);
    EXPECT_EQ((std::vector<std::string>{"T:1", "C:1", "A:1", "B:1", "D:1"}), g_Order);
    EXPECT_EQ(std::string("D"), manager.GetCurrentCamera()->GetGameObject()->GetName());
}

void DisableInPostRender(void* user, Camera* camera, int32_t code)
{
    (void)user;
    (void)code;
    camera->SetEnabled(false);
}

TEST_F(DriverTest, DisablingACameraDuringThePassTakesEffectAtItsEnd)
{
    Camera* a = MakeRecordedCamera("A", 0);
    MakeRecordedCamera("B", 1);
    CameraRenderEventCallback disable;
    disable.callback = &DisableInPostRender;
    disable.eventCode = 2;
    a->AddRenderEventCallback(disable);
    RenderManager& manager = GetRenderManager();
    manager.RenderDisplayCameras(0);
    EXPECT_EQ((std::vector<std::string>{"A:1", "B:1"}), g_Order);
    EXPECT_EQ(1u, manager.GetOnscreenCameras().size());
    EXPECT_TRUE(manager.GetPendingRemovals().empty());
}

void RenderAgainFromInside(void* user, Camera* camera, int32_t code)
{
    (void)code;
    RenderFromCullResults(*camera, *static_cast<CullResults*>(user), *GetPassStateContextPtr(), kCameraRenderActivateTarget, nullptr);
}

TEST_F(DriverTest, ReentrantRenderWarnsAndRecursiveCullFails)
{
    Camera* c = MakeCamera("Cam");
    CullResults results;
    CullCameraForFrame(*c, results);
    ASSERT_TRUE(results.m_CullingDone);
    CameraRenderEventCallback again;
    again.callback = &RenderAgainFromInside;
    again.user = &results;
    again.eventCode = 1;
    c->AddRenderEventCallback(again);
    RenderFromCullResults(*c, results, *GetPassStateContextPtr(), kCameraRenderActivateTarget, &DefaultPerformRender);
    EXPECT_EQ(1u, TestLog::Count("Attempting to render from camera 'Cam' that is currently being used to render. Create a copy of the camera "
                                 "(Camera.CopyFrom) if you wish to do this."));
    EXPECT_FALSE(c->IsInRender());

    // A cull started while the camera is culling is refused; the outer cull goes on.
    c->SetInCull(true);
    CullResults inner;
    CullCameraForFrame(*c, inner);
    c->SetInCull(false);
    EXPECT_EQ(1u, TestLog::Count("Recursive culling with the same camera is not possible for camera with name 'Cam'."));
    EXPECT_FALSE(inner.m_CullingDone);
}

TEST_F(DriverTest, OrthographicAndObliqueCamerasRenderForward)
{
    Camera* c = MakeCamera("Cam");
    c->SetRenderingPath(0);
    EXPECT_EQ(0, c->EffectiveRenderingPath());
    c->SetRenderingPath(3);
    GetGraphicsCaps().hasDeferredShading = 1;
    EXPECT_EQ(3, c->EffectiveRenderingPath());
    c->SetOrthographic(true);
    EXPECT_EQ(1, c->EffectiveRenderingPath());
    GetGraphicsCaps().hasDeferredShading = 0;
    c->SetOrthographic(false);
    EXPECT_EQ(1, c->EffectiveRenderingPath());
}

// ---- camera stacks ----

TEST(CameraStackTables, TargetTypeDecision)
{
    struct Row
    {
        const char* name;
        int32_t texture;
        int colorBuffers;
        CameraStackTargetFormat format;
        bool force, hdr, deferred, dynamic;
        CameraStackTargetType expected;
    };
    const CameraStackTargetFormat none;
    const CameraStackTargetFormat ldr{true, 0, false, 1};
    const CameraStackTargetFormat floating{true, 2, true, 1};
    const CameraStackTargetFormat msaa{true, 0, false, 4};
    const CameraStackTargetFormat depth{true, 1, false, 1};
    const Row rows[] = {
        {"plain camera on the screen", 0, 0, none, false, false, false, false, kCameraStackBackBuffer},
        {"an image effect", 0, 0, none, true, false, false, false, kCameraStackIntermediate},
        {"HDR", 0, 0, none, false, true, false, false, kCameraStackIntermediate},
        {"deferred", 0, 0, none, false, false, true, false, kCameraStackIntermediate},
        {"dynamic resolution", 0, 0, none, false, false, false, true, kCameraStackIntermediate},
        {"explicit colour buffers", 0, 1, none, false, false, false, false, kCameraStackCameraTarget},
        {"explicit buffers and deferred", 0, 1, none, false, false, true, false, kCameraStackIntermediate},
        {"LDR target with HDR", 7, 0, ldr, false, true, false, false, kCameraStackIntermediate},
        {"float target with HDR", 7, 0, floating, false, true, false, false, kCameraStackCameraTarget},
        {"depth target with HDR", 7, 0, depth, false, true, false, false, kCameraStackCameraTarget},
        {"LDR target", 7, 0, ldr, false, false, false, false, kCameraStackCameraTarget},
        {"deferred with 4 samples", 7, 0, msaa, false, false, true, false, kCameraStackIntermediate},
        {"forward with 4 samples", 7, 0, msaa, false, false, false, false, kCameraStackCameraTarget},
    };
    for (const Row& r : rows)
    {
        CameraTargetDescription d;
        d.targetTexture = r.texture;
        d.colorBufferCount = r.colorBuffers;
        EXPECT_EQ(r.expected, ComputeCameraStackTargetType(d, r.format, r.force, r.hdr, r.deferred, r.dynamic)) << r.name;
    }
}

TEST_F(DriverTest, StacksSplitAtEveryDescriptionChange)
{
    Camera* a = MakeCamera("A");
    Camera* b = MakeCamera("B");
    Camera* c = MakeCamera("C");
    b->SetNormalizedViewportRect(Rectf(0, 0, 0.5f, 1));
    std::vector<CameraStack> stacks;
    FindCameraStacks({a->GetInstanceID(), b->GetInstanceID(), c->GetInstanceID()}, stacks);
    ASSERT_EQ(3u, stacks.size());
    b->SetNormalizedViewportRect(Rectf(0, 0, 1, 1));
    FindCameraStacks({a->GetInstanceID(), b->GetInstanceID(), c->GetInstanceID()}, stacks);
    ASSERT_EQ(1u, stacks.size());
    EXPECT_EQ(3u, stacks[0].cameras.size());
    CameraStackState state;
    state.BeginStack(stacks[0], true);
    EXPECT_EQ(kCameraStackBackBuffer, state.GetTargetType());
    EXPECT_EQ(0, state.GetCurrentTarget(false));
    EXPECT_EQ(0, state.GetBuiltinTexture(1, -1, -1, 0, 7, 0, 0, 1)); // the active texture: the back buffer
}

// ---- forward light sets ----

struct LightFixture
{
    std::vector<LightSettingsBlock*> blocks;
    std::vector<CulledLight> lights;
    std::vector<RendererLightEntry> candidates;

    ~LightFixture()
    {
        for (LightSettingsBlock* b : blocks)
            b->Release();
    }
    void Add(int type, float importance, int renderMode = 0)
    {
        LightSettingsBlock* block = LightSettingsBlock::Create(kMemDefault);
        block->m_Type = type;
        blocks.push_back(block);
        CulledLight l;
        l.light = block;
        l.renderMode = renderMode;
        candidates.push_back(RendererLightEntry{static_cast<uint32_t>(lights.size()), importance});
        lights.push_back(l);
    }
    ForwardLightSet Build(uint32_t flags, int pixelLimit)
    {
        ForwardLightInputs inputs;
        inputs.lights = lights.data();
        inputs.lightCount = lights.size();
        inputs.bounds = AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
        ForwardLightSettings settings;
        settings.flags = flags;
        settings.pixelLightLimit = pixelLimit;
        ForwardLightSet set;
        BuildForwardLightSet(set, candidates.data(), static_cast<int>(candidates.size()), inputs, settings, false, 0.0f);
        return set;
    }
};

TEST(ForwardLightSets, CutsAndFades)
{
    {
        // Pixel limit 0: five point lights give four vertex lights, the fifth goes to SH.
        LightFixture f;
        for (int i = 0; i < 5; ++i)
            f.Add(kLightPoint, 5.0f - static_cast<float>(i));
        const ForwardLightSet set = f.Build(0, 0);
        EXPECT_EQ(0, set.pixelCount);
        EXPECT_EQ(4, set.vertexCount);
        EXPECT_EQ(1.0f, set.pixelFade);
        EXPECT_NE(set.sh.vectors[0].w, 0.0f); // the fifth light reached the SH
    }
    {
        // Pixel limit 0 with a directional light: it becomes the main light.
        LightFixture f;
        f.Add(kLightDirectional, 2.0f);
        f.Add(kLightPoint, 1.0f);
        const ForwardLightSet set = f.Build(0, 0);
        EXPECT_EQ(f.lights.data(), set.mainLight);
        EXPECT_EQ(1, set.vertexCount);
    }
    {
        // Two candidates: no fades.
        LightFixture f;
        f.Add(kLightPoint, 2.0f);
        f.Add(kLightPoint, 1.0f);
        const ForwardLightSet set = f.Build(0, 1);
        EXPECT_EQ(1, set.pixelCount);
        EXPECT_EQ(1.0f, set.pixelFade);
        EXPECT_EQ(1.0f, set.vertexFade);
    }
    {
        // Four lights, one pixel slot: the pixel cut fades; a forced-pixel gap of 1000 stops it.
        LightFixture f;
        f.Add(kLightPoint, 4.0f);
        f.Add(kLightPoint, 3.0f);
        f.Add(kLightPoint, 2.0f);
        f.Add(kLightPoint, 1.0f);
        const ForwardLightSet faded = f.Build(0, 2);
        EXPECT_EQ(2, faded.pixelCount);
        EXPECT_NEAR((3.0f - 2.0f) / (4.0f - 2.0f + 0.001f), faded.pixelFade, 1e-6f);
        f.candidates[0].importance = 1004.0f;
        const ForwardLightSet gap = f.Build(0, 2);
        EXPECT_EQ(1.0f, gap.pixelFade);
    }
    {
        // A vertex-lit pass takes the first eight of twelve candidates.
        LightFixture f;
        for (int i = 0; i < 12; ++i)
            f.Add(kLightPoint, 12.0f - static_cast<float>(i));
        const ForwardLightSet set = f.Build(kForwardVertexLit, 4);
        EXPECT_EQ(8, set.vertexCount);
        EXPECT_EQ(0, set.pixelCount);
        EXPECT_EQ(nullptr, set.mainLight);
        EXPECT_EQ(&f.lights[7], set.lights[7]);
    }
}

// Vertex-lit passes light with up to eight view-space light slots: directional lights by their
// negated direction, local lights by position, spots with their cone terms; the rest are dark.
TEST(ForwardLightSets, VertexLitPassesFillTheEightFixedFunctionSlots)
{
    Matrix4x4f view;
    view.SetTranslate(Vector3f(0, 0, -5)); // the camera five units back along z
    const struct
    {
        const char* name;
        std::vector<int> types;
        uint64_t keywords; // bits 0-4
    } rows[] = {
        {"directional only", {kLightDirectional}, 0},
        {"a point light", {kLightDirectional, kLightPoint}, 8},
        {"a spot light wins", {kLightPoint, kLightSpot}, 1},
        {"twelve lights, eight slots", std::vector<int>(12, kLightPoint), 8},
    };
    for (const auto& r : rows)
    {
        LightFixture f;
        for (size_t i = 0; i < r.types.size(); ++i)
            f.Add(r.types[i], 20.0f - static_cast<float>(i));
        for (size_t i = 0; i < f.blocks.size(); ++i)
        {
            LightSettingsBlock& b = *f.blocks[i];
            Matrix4x4f localToWorld;
            localToWorld.SetTranslate(Vector3f(1, 2, 3)); // forward is +z
            b.SetTransformMatrices(localToWorld, Matrix4x4f::identity);
            b.m_Range = 2.0f;
            b.m_SpotAngle = 90.0f;
            b.Precompute(false, true);
            f.lights[i].fade = 0.5f;
        }
        const ForwardLightSet set = f.Build(kForwardVertexLit, 4);
        GfxDevice device(kMemGfxDevice);
        device.SetViewMatrix(view);
        PassStateContext state;
        state.keywords.words[0] = 0x1F | 0x20;
        GatherFixedFunctionLights(set, device, state);
        const BuiltinShaderParamValues& v = device.GetBuiltinParamValues();
        const int count = std::min(static_cast<int>(r.types.size()), 8);
        EXPECT_EQ(static_cast<float>(count), v.vectors[kShaderVecVertexLightParams].x) << r.name;
        EXPECT_EQ(0x20u | r.keywords, state.keywords.words[0]) << r.name;
        for (int i = 0; i < 8; ++i)
        {
            const BuiltinVectorValue& colour = v.vectors[kShaderVecLightColor0 + i];
            const BuiltinVectorValue& position = v.vectors[kShaderVecLightPosition0 + i];
            if (i >= count)
            {
                EXPECT_EQ(0.0f, colour.x) << r.name << " slot " << i;
                EXPECT_EQ(1.0f, position.z) << r.name << " slot " << i;
                continue;
            }
            EXPECT_FLOAT_EQ(0.5f, colour.x) << r.name << " slot " << i; // white times the fade
            EXPECT_EQ(1.0f, colour.w) << r.name << " slot " << i;
            const int type = r.types[static_cast<size_t>(i)];
            const BuiltinVectorValue& atten = v.vectors[kShaderVecLightAtten0 + i];
            if (type == kLightDirectional)
            {
                EXPECT_EQ(-1.0f, position.z) << r.name; // minus the forward axis, not moved by the view
                EXPECT_EQ(0.0f, position.w) << r.name;
            }
            else
            {
                EXPECT_FLOAT_EQ(-2.0f, position.z) << r.name; // 3 - 5 in view space
                EXPECT_EQ(1.0f, position.w) << r.name;
                EXPECT_FLOAT_EQ(25.0f / 4.0f, atten.z) << r.name;
            }
            if (type == kLightSpot)
            {
                EXPECT_NEAR(std::cos(0.25f * 3.14159265f), atten.x, 1e-5f) << r.name;
                EXPECT_EQ(-1.0f, v.vectors[kShaderVecSpotDirection0 + i].z) << r.name;
            }
            else
            {
                EXPECT_EQ(-1.0f, atten.x) << r.name;
            }
        }
    }
}

// The forward-base pass gets each light's colour as shaders take it (gamma in a gamma project, the
// linear final colour only in a linear one), and the main light's cookie through the pass set-up.
TEST(ForwardLightSets, BaseLightsTakeTheShaderColourAndTheMainLightsCookie)
{
    const struct
    {
        const char* name;
        bool linear;
        float green; // what the shaders get for a colour channel of 0.3
    } rows[] = {
        {"gamma project", false, 0.3f},
        {"linear project", true, GammaToLinearSpace(0.3f)},
    };
    for (const auto& r : rows)
    {
        LightFixture f;
        f.Add(kLightDirectional, 2.0f);
        f.Add(kLightPoint, 1.0f);
        for (LightSettingsBlock* b : f.blocks)
        {
            b->m_Color = ColorRGBAf(0.9f, 0.3f, 0.2f, 1.0f);
            b->m_Intensity = 1.0f;
            b->Precompute(false, r.linear);
        }
        f.blocks[0]->m_HasCookie = true;
        f.blocks[0]->m_CookieTextureRef = LightCookieInfo{40, 2, 64, 64};
        ForwardLightSet set = f.Build(0, 0);
        ASSERT_EQ(f.lights.data(), set.mainLight) << r.name;
        ASSERT_EQ(1, set.vertexCount) << r.name;
        set.mainOcclusion = 0.5f;
        GfxDevice device(kMemGfxDevice);
        PassStateContext state;
        SetupForwardBaseLights(set, device, state, LightPassTextures{11, 12});
        const BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
        EXPECT_NEAR(r.green * 0.5f, values.vectors[kShaderVecMainLightColor0].y, 1e-5f) << r.name;
        EXPECT_NEAR(r.green, values.vectors[kShaderVecLightColor0].y, 1e-5f) << r.name;
        EXPECT_EQ(0.0f, values.vectors[kShaderVecWorldSpaceLightPos0].w) << r.name;
        EXPECT_TRUE(state.keywords.IsEnabled(kKeywordDirectionalCookie)) << r.name;
        const ShaderTextureSlot* slot = state.properties.GetTextureSlot(FastPropertyName("_LightTexture0"));
        EXPECT_EQ(40, slot != nullptr ? slot->textureID : 0) << r.name;
    }
}
} // namespace

namespace
{
TEST(DeferredDepthTextures, WithoutACopyTheLightsReadTheTargetsOwnDepth)
{
    RenderSurfaceBase sampled{};
    sampled.textureID = 77;
    sampled.width = 64;
    sampled.height = 32;
    RenderSurfaceBase backBuffer = sampled;
    backBuffer.isBackBuffer = 1;
    RenderSurfaceBase renderbuffer = sampled;
    renderbuffer.textureID = 0;
    struct Row
    {
        const char* name;
        const RenderSurfaceBase* depth;
        bool canSampleDepth;
        int32_t expected; // 0: the names stay unset
    };
    const Row rows[] = {
        {"the target's depth texture", &sampled, true, 77},
        {"a device that samples no depth textures", &sampled, false, 0},
        {"the back buffer's depth", &backBuffer, true, 0},
        {"a depth without a texture", &renderbuffer, true, 0},
        {"no depth at all", nullptr, true, 0},
    };
    for (const Row& r : rows)
    {
        PassStateContext state;
        EXPECT_EQ(r.expected != 0, SetCameraDepthTextures(state, 0, r.depth, r.canSampleDepth)) << r.name;
        for (const char* name : {"_CameraDepthTexture", "_LastCameraDepthTexture"})
        {
            const ShaderTextureSlot* slot = state.properties.GetTextureSlot(FastPropertyName(name));
            EXPECT_EQ(r.expected, slot != nullptr ? slot->textureID : 0) << r.name << " " << name;
        }
    }
}
} // namespace

namespace
{
TEST(RenderPathSwitches, ShadowAndLightmapKeywords)
{
    struct Row
    {
        const char* name;
        int lightType, shadowType, projection;
        bool screenSpace, softAllowed;
        std::vector<ShaderKeyword> on;
    };
    const Row rows[] = {
        {"soft point light with screen-space shadows", kLightPoint, 2, 0, true, true, {kKeywordShadowsScreen, kKeywordShadowsSoft}},
        {"hard point light", kLightPoint, 1, 0, false, true, {kKeywordShadowsCube}},
        {"directional with stable fit", kLightDirectional, 1, 1, false, true, {kKeywordShadowsSplitSpheres, kKeywordShadowsDepth}},
        {"soft spot without soft shadows allowed", kLightSpot, 2, 1, false, false, {kKeywordShadowsDepth}},
    };
    const ShaderKeyword all[] = {kKeywordShadowsDepth, kKeywordShadowsScreen, kKeywordShadowsCube, kKeywordShadowsSoft, kKeywordShadowsSplitSpheres};
    for (const Row& r : rows)
    {
        PassStateContext state;
        state.keywords.Enable(kKeywordShadowsCube);
        SetShadowKeywords(state, r.lightType, r.shadowType, r.projection, r.screenSpace, r.softAllowed);
        for (ShaderKeyword k : all)
            EXPECT_EQ(std::find(r.on.begin(), r.on.end(), k) != r.on.end(), state.keywords.IsEnabled(k)) << r.name << " keyword " << k;
    }

    GfxDevice device(kMemGfxDevice);
    PassStateContext state;
    LightmapTable table;
    table.staticLightmaps.resize(3, LightmapTableEntry{7, 8, 9});
    const uint16_t none[2] = {0xFFFE, 0xFFFF};
    SetLightmapTextures(table, none, state, device, false);
    EXPECT_FALSE(state.keywords.IsEnabled(kKeywordLightmapOn));
    EXPECT_FALSE(state.keywords.IsEnabled(kKeywordDynamicLightmapOn));
    EXPECT_FALSE(state.keywords.IsEnabled(kKeywordDirLightmapCombined));
    EXPECT_EQ(0, device.GetBuiltinParamValues().textures[kShaderTexLightmap].words[0]);
    // An index past the table binds the all-zero entry.
    const uint16_t beyond[2] = {5, 0xFFFF};
    device.GetBuiltinParamValuesForWriting().textures[kShaderTexLightmap].words[0] = 42;
    SetLightmapTextures(table, beyond, state, device, false);
    EXPECT_TRUE(state.keywords.IsEnabled(kKeywordLightmapOn));
    EXPECT_EQ(0, device.GetBuiltinParamValues().textures[kShaderTexLightmap].words[0]);
    const uint16_t first[2] = {1, 0xFFFF};
    SetLightmapTextures(table, first, state, device, false);
    EXPECT_EQ(7, device.GetBuiltinParamValues().textures[kShaderTexLightmap].words[0]);
    EXPECT_EQ(8, device.GetBuiltinParamValues().textures[kShaderTexLightmapInd].words[0]);

    // A subtractive mixed light mixes; a shadow-mask mixed light on an object without a lightmap
    // ends with the shadow-mask keyword off.
    LightSettingsBlock* light = LightSettingsBlock::Create(kMemDefault);
    light->m_Type = kLightPoint;
    light->m_BakingOutput.isBaked = true;
    light->m_BakingOutput.lightmapBakeType = 1;
    light->m_BakingOutput.mixedLightingMode = 1;
    SetMixedLightingState(false, *light, state, device);
    EXPECT_TRUE(state.keywords.IsEnabled(kKeywordLightmapShadowMixing));
    EXPECT_FALSE(state.keywords.IsEnabled(kKeywordShadowsShadowmask));
    light->m_BakingOutput.mixedLightingMode = 2;
    const uint16_t noStatic[2] = {0xFFFF, 0xFFFF};
    SetupMixedLighting(true, *light, table, noStatic, state, device);
    EXPECT_FALSE(state.keywords.IsEnabled(kKeywordShadowsShadowmask));
    light->Release();
}
} // namespace

namespace
{
TEST_F(DriverTest, CameraTexturesAreRequestedOnlyByTheDepthTextureMode)
{
    Camera* c = MakeCamera("Cam");
    CullResults results;
    GetPassStateContextPtr()->keywords.Enable(kKeywordSoftParticlesOn);
    EXPECT_FALSE(RenderCameraTextures(*c, results));
    EXPECT_FALSE(GetPassStateContextPtr()->keywords.IsEnabled(kKeywordSoftParticlesOn));
    c->SetDepthTextureMode(1);
    EXPECT_TRUE(RenderCameraTextures(*c, results));
    c->SetCurrentTargetTexture(77);
    EXPECT_EQ(77, GetCameraTexture(*c, 2));
    EXPECT_EQ(0, GetCameraTexture(*c, 3));
    c->SetCurrentTargetTexture(0);
}
} // namespace

// A light's screen rectangles become whole-pixel scissors of the viewport; with single-pass stereo
// the two eyes merge (an empty one gives way) and side-by-side moves the result half an eye right.
struct StereoScissorRecorder : ISinglePassStereoImpl
{
    GfxRectInt enabled[2] = {};
    void StereoEnableScissor(const GfxRectInt rects[2]) override
    {
        enabled[0] = rects[0];
        enabled[1] = rects[1];
    }
};

TEST(LightScissor, RectanglesBecomeViewportPixelsAndStereoEyesMerge)
{
    const GfxRectInt viewport{10, 20, 200, 100};
    const struct
    {
        const char* name;
        uint32_t stereo;
        Vector4f eyes[2];
        bool perEye;
        int activeEye;
        bool addOrigin;
        GfxRectInt expected;
    } rows[] = {
        {"eye 0 without stereo", kSinglePassStereoNone, {Vector4f(0.25f, 0.5f, 0.5f, 0.25f), Vector4f(0, 0, 1, 1)}, false, 1, false, {50, 50, 100, 25}},
        {"the current eye when asked", kSinglePassStereoNone, {Vector4f(0, 0, 1, 1), Vector4f(0.5f, 0, 0.5f, 1)}, true, 1, false, {100, 0, 100, 100}},
        {"offset by the viewport origin", kSinglePassStereoNone, {Vector4f(0, 0, 0.5f, 0.5f), Vector4f()}, false, 0, true, {10, 20, 100, 50}},
        {"stereo union", kSinglePassStereoInstancing, {Vector4f(0, 0, 0.25f, 0.5f), Vector4f(0.5f, 0.25f, 0.25f, 0.5f)}, false, 0, false, {0, 0, 150, 75}},
        {"an empty first eye gives way", kSinglePassStereoInstancing, {Vector4f(0.5f, 0.5f, 0.001f, 0.5f), Vector4f(0, 0, 0.5f, 0.5f)}, false, 0, false,
         {0, 0, 100, 50}},
        {"side by side moves half an eye", kSinglePassStereoSideBySide, {Vector4f(0, 0, 0.5f, 0.5f), Vector4f(0, 0, 0, 0)}, false, 0, false,
         {33, 0, 100, 50}},
    };
    for (const auto& r : rows)
    {
        GfxDevice device(kMemGfxDevice);
        StereoScissorRecorder recorder;
        device.SetSinglePassStereoImpl(&recorder);
        device.SetSinglePassStereo(r.stereo);
        device.SetStereoActiveEye(r.activeEye);
        SetLightScissorRect(r.eyes, r.perEye, viewport, r.addOrigin, 67, device);
        const GfxRectInt got = r.stereo == kSinglePassStereoNone ? device.GetScissorRect() : recorder.enabled[0];
        EXPECT_EQ(r.expected, got) << r.name << ": " << got.x << "," << got.y << " " << got.width << "x" << got.height;
        if (r.stereo == kSinglePassStereoNone)
            EXPECT_TRUE(device.IsScissorEnabled()) << r.name;
        EnableLightScissor(false, got, device);
        EXPECT_FALSE(device.IsScissorEnabled()) << r.name;
        device.SetSinglePassStereoImpl(nullptr);
    }
}

// One light's pass set-up per light kind: position or direction, world-to-light matrix, type
// keywords, the record's colour times the multiplier and the light texture it falls back to.
TEST(LightPassSetup, EachLightKindWritesItsPositionMatrixKeywordsColourAndTexture)
{
    struct Row
    {
        const char* name;
        int32_t type;
        bool cookie;
        float positionW;
        bool matrix;
        uint64_t keywords;
        int32_t texture; // 0: none set
    };
    const LightPassTextures defaults{11, 12};
    const Row rows[] = {
        {"directional", kLightDirectional, false, 0.0f, false, 2, 0}, {"directional cookie", kLightDirectional, true, 0.0f, true, 4, 40},
        {"point", kLightPoint, false, 1.0f, true, 8, 12},              {"point cookie", kLightPoint, true, 1.0f, true, 16, 40},
        {"spot", kLightSpot, false, 1.0f, true, 1, 11},                {"area", kLightRectangle, false, 1.0f, false, 0, 0},
    };
    for (const Row& r : rows)
    {
        LightSettingsBlock light(kMemDefault);
        light.m_Type = r.type;
        light.m_HasCookie = r.cookie;
        light.m_CookieTextureRef = LightCookieInfo{40, 2, 64, 64};
        Matrix4x4f localToWorld;
        localToWorld.SetTranslate(Vector3f(1, 2, 3)); // forward is +z
        light.SetTransformMatrices(localToWorld, Matrix4x4f::identity);
        light.m_ShaderData.words[8] = 0.5f;
        light.m_ShaderData.words[11] = 1.0f;
        BuiltinShaderParamValues values;
        Matrix4x4f sentinel;
        sentinel.SetScale(Vector3f(7, 7, 7));
        values.SetMatrix(kShaderMatWorldToLight, sentinel);
        ShaderPropertySheet sheet(kMemDefault);
        const uint64_t keywords = SetupLightForPass(light, 0xE0u, values, sheet, defaults, 0.5f);
        const BuiltinVectorValue& pos = values.vectors[kShaderVecWorldSpaceLightPos0];
        EXPECT_EQ(r.positionW, pos.w) << r.name;
        EXPECT_EQ(r.positionW == 0.0f ? -1.0f : 3.0f, pos.z) << r.name;
        EXPECT_EQ(r.matrix, values.matrices[kShaderMatWorldToLight].Get(0, 0) != 7.0f) << r.name;
        EXPECT_EQ(0xE0u | r.keywords, keywords) << r.name;
        EXPECT_EQ(0.25f, values.vectors[kShaderVecMainLightColor0].x) << r.name;
        EXPECT_EQ(0.5f, values.vectors[kShaderVecMainLightColor0].w) << r.name;
        const ShaderTextureSlot* slot = sheet.GetTextureSlot(FastPropertyName("_LightTexture0"));
        EXPECT_EQ(r.texture, slot != nullptr ? slot->textureID : 0) << r.name;
    }
}
