// The reflection probe component and its manager: defaults and consistency, the culling-data slots,
// capture scheduling over frames, the render-target pool and the resolution limits.

#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Camera/ReflectionProbe.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/tests/CameraTestFixture.h"
#include "Runtime/Graphics/QualitySettings.h"

using namespace camera_test;

namespace
{
struct CaptureLog
{
    std::vector<ReflectionProbeTextureDesc> created;
    std::vector<int> faceMasks;
    int convolutions = 0;
    int copies = 0;
    int destroyed = 0;
    int32_t nextTexture = 0x7000;
    ReflectionProbe* scheduleFromCapture = nullptr;
};
CaptureLog* g_Log = nullptr;

class ProbeManagerTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        ASSERT_NE(GetReflectionProbes(), nullptr);
        g_Log = &m_Log;
        m_SavedHooks = GetReflectionProbeRenderHooks();
        ReflectionProbeRenderHooks& hooks = GetReflectionProbeRenderHooks();
        hooks = ReflectionProbeRenderHooks();
        hooks.createTexture = [](const ReflectionProbeTextureDesc& d) {
            g_Log->created.push_back(d);
            return g_Log->nextTexture++;
        };
        hooks.destroyTexture = [](int32_t) { ++g_Log->destroyed; };
        hooks.copyCubemap = [](int32_t, int32_t) {
            ++g_Log->copies;
            return true;
        };
        hooks.mipCount = [](int32_t) { return 5; };
        hooks.convolveCubemap = [](int32_t, int32_t, int, int, int, int, int) {
            ++g_Log->convolutions;
            return 1;
        };
        hooks.renderToCubemap = [](Camera&, int32_t, int mask) {
            g_Log->faceMasks.push_back(mask);
            if (g_Log->scheduleFromCapture != nullptr)
                GetReflectionProbes()->ScheduleUpdate(*g_Log->scheduleFromCapture, 3, 63);
            return true;
        };
        m_Quality = static_cast<QualitySettings*>(Object::Produce(TypeOf<QualitySettings>(), TypeOf<QualitySettings>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Quality->Reset();
        m_Quality->GetCurrentForWriting().realtimeReflectionProbes = true;
        SetManagerInContext(ManagerContext::kQualitySettings, m_Quality);
    }
    void TearDown() override
    {
        if (Object* camera = PPtrDereference(Manager().GetCaptureCameraID()))
            m_Objects.push_back(static_cast<Camera*>(camera)->GetGameObject());
        CameraTest::TearDown();
        SetManagerInContext(ManagerContext::kQualitySettings, nullptr);
        DestroyWithoutChecks(m_Quality);
        GetReflectionProbes()->ReleaseFreeRenderTargets(false);
        GetReflectionProbeRenderHooks() = m_SavedHooks;
        SetReflectionProbeSceneReadyQuery(nullptr);
        g_Log = nullptr;
    }
    ReflectionProbe* MakeProbe(const char* name, Vector3f position, int32_t type = ReflectionProbe::kTypeCube)
    {
        const char* names[] = {"Transform", "ReflectionProbe", nullptr};
        GameObject* go = CreateNamedGameObject(name, names);
        go->QueryComponent<Transform>()->SetPosition(position);
        m_Objects.push_back(go);
        ReflectionProbe* probe = go->QueryComponent<ReflectionProbe>();
        probe->m_Type = type;
        probe->m_Mode = ReflectionProbe::kModeRealtime;
        probe->m_RefreshMode = 2; // captured only on request
        return probe;
    }
    ReflectionProbes& Manager() { return *GetReflectionProbes(); }

    CaptureLog m_Log;
    ReflectionProbeRenderHooks m_SavedHooks;
    QualitySettings* m_Quality = nullptr;
};
} // namespace

TEST_F(ProbeManagerTest, AResetProbeHasItsDefaultsAndTheConsistencyCheckBoundsItsFields)
{
    ReflectionProbe* p = MakeProbe("probe", Vector3f(0, 0, 0));
    p->Reset();
    EXPECT_EQ(p->m_Resolution, 128);
    EXPECT_EQ(p->m_BoxSize, Vector3f(10, 10, 10));
    EXPECT_EQ(p->m_ClearFlags, 1u);
    EXPECT_EQ(p->m_CullingMask.m_Bits, 0xFFFFFFFFu);
    EXPECT_EQ(p->m_Importance, 1);
    EXPECT_TRUE(p->m_HDR);
    EXPECT_EQ(p->m_LastCompletedFrame, -9999);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float nearIn, farIn, nearOut, farOut;
        int16_t importanceIn, importanceOut;
        int32_t resolutionIn, resolutionOut;
    } cases[] = {
        {0.5f, 0.5f, 0.5f, 0.5f + 1e-5f, 1, 1, 128, 128},  // far equal to near
        {0.01f, 100.0f, 0.01f, 100.0f, -3, 0, 1, 2},       // exactly 0.01 stays the bound
        {nan, 100.0f, 0.01f, 100.0f, 7, 7, -4, 2},           // NaN near plane
        {0.005f, 0.001f, 0.01f, 0.01f + 1e-5f, 0, 0, 64, 64}, // far below the raised near plane
    };
    for (const Case& c : cases)
    {
        p->m_NearClip = c.nearIn;
        p->m_FarClip = c.farIn;
        p->m_Importance = c.importanceIn;
        p->m_Resolution = c.resolutionIn;
        p->CheckConsistency();
        EXPECT_FLOAT_EQ(p->m_NearClip, c.nearOut) << c.nearIn;
        EXPECT_FLOAT_EQ(p->m_FarClip, c.farOut) << c.farIn;
        EXPECT_EQ(p->m_Importance, c.importanceOut);
        EXPECT_EQ(p->m_Resolution, c.resolutionOut);
    }
}

TEST_F(ProbeManagerTest, CubeProbesTakeCullingSlotsInListOrderWhileCardsGetNone)
{
    ReflectionProbe* a = MakeProbe("a", Vector3f(1, 0, 0));
    ReflectionProbe* card = MakeProbe("card", Vector3f(2, 0, 0), ReflectionProbe::kTypeCard);
    ReflectionProbe* b = MakeProbe("b", Vector3f(3, 0, 0));
    b->m_BoxOffset = Vector3f(0, 1, 0);
    b->m_BoxSize = Vector3f(-4, 2, 6);
    b->m_Importance = 5;
    b->m_BoxProjection = true;
    ASSERT_TRUE(Manager().IsListed(*card));
    Manager().RebuildCullData();
    EXPECT_EQ(a->m_CullIndex, 0);
    EXPECT_EQ(card->m_CullIndex, -1);
    EXPECT_EQ(b->m_CullIndex, 1);
    ReflectionProbeArrays& data = Manager().GetCullData();
    ASSERT_EQ(data.data.size(), 2u);
    EXPECT_EQ(data.bounds[1], AABB(Vector3f(3, 1, 0), Vector3f(2, 1, 3)));
    EXPECT_EQ(data.data[1].importance, 5);
    EXPECT_EQ(data.data[1].boxProjection, 1);
    EXPECT_EQ(data.data[1].probeInstanceID, b->GetInstanceID());
    EXPECT_EQ(data.data[1].localToWorld.GetPosition(), Vector3f(3, 0, 0));
    // The culling job sees the same box.
    EXPECT_EQ(data.probes[1].localBox, data.bounds[1]);
    EXPECT_EQ(GetReflectionProbeArrays(), &data);

    // A probe that leaves loses its slot and the rest close up.
    a->SetEnabled(false);
    EXPECT_FALSE(Manager().IsListed(*a));
    EXPECT_EQ(a->m_CullIndex, -1);
    EXPECT_EQ(b->m_CullIndex, 0);
    EXPECT_EQ(data.data.size(), 1u);
    // The default record covers everything with the default cube.
    const ReflectionProbeBlend defaults = Manager().GetDefaultBlend();
    EXPECT_TRUE(std::isinf(defaults.extents[0][0]));
    EXPECT_EQ(defaults.blend, 0.0f);
}

TEST_F(ProbeManagerTest, TimeSlicingSpreadsACaptureOverFramesOrRunsItAtOnce)
{
    struct Case
    {
        int32_t slicing;
        int framesToComplete;
        std::vector<int> faceMasks;
        bool lastFrameReportsFinish;
    } cases[] = {
        {ReflectionProbe::kSliceIndividualFaces, 8, {1, 2, 4, 8, 16, 32}, true},
        {ReflectionProbe::kSliceAllFacesAtOnce, 3, {63}, true},
        {ReflectionProbe::kSliceNone, 1, {63}, false},
    };
    for (const Case& c : cases)
    {
        ReflectionProbe* p = MakeProbe("sliced", Vector3f(0, 0, 0));
        m_Log.faceMasks.clear();
        p->RequestCapture(c.slicing, 0, false);
        EXPECT_TRUE(p->m_RenderPending);
        for (int frame = 1; frame <= c.framesToComplete; ++frame)
        {
            EXPECT_FALSE(p->m_HasValidRealtimeTexture) << c.slicing << " frame " << frame;
            const bool finished = Manager().Update();
            EXPECT_EQ(finished, frame == c.framesToComplete && c.lastFrameReportsFinish) << c.slicing << " frame " << frame;
        }
        EXPECT_TRUE(p->m_HasValidRealtimeTexture) << c.slicing;
        EXPECT_FALSE(p->m_RenderPending);
        EXPECT_NE(p->m_RealtimeTexture, 0);
        EXPECT_GE(p->m_LastCompletedFrame, 0);
        EXPECT_EQ(m_Log.faceMasks, c.faceMasks) << c.slicing;
        EXPECT_EQ(Manager().GetPendingRequestCount(), 0u);
        // The culling slot now samples the capture.
        EXPECT_EQ(p->CurrentTexture(), p->m_RealtimeTexture);
        p->SetEnabled(false);
    }
    // Every capture was done with one pooled pair, reused and free again.
    ASSERT_EQ(Manager().GetRenderTargetPool().size(), 1u);
    EXPECT_TRUE(Manager().GetRenderTargetPool()[0]->free);
}

TEST_F(ProbeManagerTest, RequestsWaitWhileRealtimeProbesAreOffAndRepeatedFullCapturesRunOnce)
{
    ReflectionProbe* p = MakeProbe("probe", Vector3f(0, 0, 0));
    m_Quality->GetCurrentForWriting().realtimeReflectionProbes = false;
    Manager().ScheduleUpdate(*p, 3, 63);
    Manager().ScheduleUpdate(*p, 3, 63);
    EXPECT_FALSE(Manager().Update());
    EXPECT_TRUE(m_Log.faceMasks.empty());
    EXPECT_EQ(Manager().GetPendingRequestCount(), 1u);

    m_Quality->GetCurrentForWriting().realtimeReflectionProbes = true;
    Manager().Update();
    EXPECT_EQ(m_Log.faceMasks.size(), 1u);
    EXPECT_TRUE(p->m_HasValidRealtimeTexture);

    // A request stays pending and is not repeated without force; force starts a new one.
    const int32_t frame = p->RequestCapture(ReflectionProbe::kSliceAllFacesAtOnce, 0, false);
    EXPECT_EQ(p->RequestCapture(ReflectionProbe::kSliceAllFacesAtOnce, 0, false), frame);
    EXPECT_EQ(Manager().GetPendingRequestCount(), 3u);
    p->RequestCapture(ReflectionProbe::kSliceAllFacesAtOnce, 0, true);
    EXPECT_EQ(Manager().GetPendingRequestCount(), 6u);
}

TEST_F(ProbeManagerTest, AProbeThatRefreshesOnLoadWaitsUntilTheSceneIsReady)
{
    static bool ready = false;
    SetReflectionProbeSceneReadyQuery([] { return ready; });
    ReflectionProbe* p = MakeProbe("probe", Vector3f(0, 0, 0));
    p->m_RefreshMode = ReflectionProbe::kRefreshOnAwake;
    Manager().ScheduleUpdate(*p, 3, 63);
    Manager().Update();
    EXPECT_TRUE(m_Log.faceMasks.empty());
    ready = true;
    Manager().Update();
    EXPECT_EQ(m_Log.faceMasks.size(), 1u);
}

TEST_F(ProbeManagerTest, LeavingTheListDropsRequestsAndThePendingMarkAndCaptureCannotRecurse)
{
    ReflectionProbe* p = MakeProbe("probe", Vector3f(0, 0, 0));
    ReflectionProbe* other = MakeProbe("other", Vector3f(5, 0, 0));
    p->RequestCapture(ReflectionProbe::kSliceIndividualFaces, 0, false);
    p->SetEnabled(false);
    EXPECT_EQ(Manager().GetPendingRequestCount(), 0u);
    EXPECT_FALSE(p->m_RenderPending);
    // Back in the list, a plain request is honoured again.
    p->SetEnabled(true);
    p->RequestCapture(ReflectionProbe::kSliceNone, 0, false);
    EXPECT_EQ(Manager().GetPendingRequestCount(), 1u);

    // Scheduling from inside a capture is refused with a warning.
    m_Log.scheduleFromCapture = other;
    Manager().Update();
    EXPECT_EQ(TestLog::Count("Reflection Probe 'other' cannot schedule a refresh at this point. Recursive rendering has been detected."), 1u);
    EXPECT_EQ(Manager().GetPendingRequestCount(), 0u);
    EXPECT_TRUE(Manager().IsIdle());

    // A disabled probe warns but still records the request.
    m_Log.scheduleFromCapture = nullptr;
    other->SetEnabled(false);
    other->RequestCapture(ReflectionProbe::kSliceNone, 0, false);
    EXPECT_EQ(TestLog::Count("Attempting to update a disabled Reflection Probe. Action will be ignored."), 1u);
    EXPECT_EQ(Manager().GetPendingRequestCount(), 0u);
}

TEST_F(ProbeManagerTest, CaptureTexturesAreClampedToTheCubemapSizeLimitsWithAWarning)
{
    ReflectionProbe* p = MakeProbe("limits", Vector3f(0, 0, 0));
    struct Case
    {
        int32_t resolution, size;
        const char* warning;
    } cases[] = {
        {8, 16, "The minimum cubemap resolution is 16. The reflection probe 'limits' will use this resolution instead when baking the cubemap."},
        {4096, 2048, "The maximum cubemap resolution is 2048. The reflection probe 'limits' will use this resolution instead when baking the cubemap."},
        {16, 16, nullptr},
        {2048, 2048, nullptr},
    };
    for (const Case& c : cases)
    {
        TestLog::Clear();
        m_Log.created.clear();
        p->m_Resolution = c.resolution;
        EXPECT_NE(Manager().CreateProbeRenderTexture(*p, true), 0);
        ASSERT_EQ(m_Log.created.size(), 1u);
        EXPECT_EQ(m_Log.created[0].size, c.size) << c.resolution;
        EXPECT_TRUE(m_Log.created[0].cube);
        EXPECT_TRUE(m_Log.created[0].mipMaps);
        EXPECT_EQ(TestLog::Entries().size(), c.warning != nullptr ? 1u : 0u) << c.resolution;
        if (c.warning != nullptr)
            EXPECT_EQ(TestLog::Count(c.warning), 1u);
    }
}

TEST_F(ProbeManagerTest, ACubeCaptureSetsTheCaptureCameraFromTheProbeAndRestoresTheShadowDistance)
{
    ReflectionProbe* p = MakeProbe("probe", Vector3f(4, 5, 6));
    p->m_BackGroundColor = ColorRGBAf(0.5f, 0.25f, 1.0f, 0.0f);
    p->m_NearClip = 0.5f;
    p->m_FarClip = 50.0f;
    p->m_ShadowDistance = 7.0f;
    p->m_CullingMask.m_Bits = 0x5u;
    m_Quality->GetCurrentForWriting().shadowDistance = 40.0f;
    static float shadowDistanceDuringCapture = 0.0f;
    GetReflectionProbeRenderHooks().renderToCubemap = [](Camera&, int32_t, int) {
        shadowDistanceDuringCapture = GetQualitySettings().GetCurrent().shadowDistance;
        return GetCubeCapturesInProgress() == 1;
    };
    p->RequestCapture(ReflectionProbe::kSliceNone, 0, false);
    Manager().Update();
    EXPECT_EQ(shadowDistanceDuringCapture, 7.0f);
    EXPECT_EQ(m_Quality->GetCurrent().shadowDistance, 40.0f);
    EXPECT_EQ(GetCubeCapturesInProgress(), 0);
    Camera* camera = Manager().GetCaptureCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_FALSE(camera->GetEnabled());
    EXPECT_EQ(camera->GetCameraType(), 16);
    EXPECT_EQ(camera->QueryComponent<Transform>()->GetPosition(), Vector3f(4, 5, 6));
    EXPECT_EQ(camera->GetNear(), 0.5f);
    EXPECT_EQ(camera->GetFar(), 50.0f);
    EXPECT_EQ(camera->GetCullingMask(), 0x5u);
    // Quantised to bytes and made opaque.
    EXPECT_FLOAT_EQ(camera->GetBackgroundColor().g, 64.0f / 255.0f);
    EXPECT_EQ(camera->GetBackgroundColor().a, 1.0f);
}

TEST_F(ProbeManagerTest, ACardCaptureLooksAlongTheProbeAxisWithAnOrthographicViewOfItsScale)
{
    ReflectionProbe* card = MakeProbe("card", Vector3f(1, 2, 3), ReflectionProbe::kTypeCard);
    card->QueryComponent<Transform>()->SetLocalScale(Vector3f(0, 5, 1));
    card->m_NearClip = 0.5f;
    card->RequestCapture(ReflectionProbe::kSliceNone, 0, false);
    Manager().Update();
    EXPECT_TRUE(card->m_HasValidRealtimeTexture);
    ASSERT_EQ(m_Log.created.size(), 3u); // the pair and the card's own texture, all flat
    EXPECT_FALSE(m_Log.created[0].cube);
    EXPECT_TRUE(m_Log.faceMasks.empty());
    Camera* camera = Manager().GetCaptureCamera();
    EXPECT_TRUE(camera->GetOrthographic());
    EXPECT_EQ(camera->GetOrthographicSize(), 5.0f);
    EXPECT_FLOAT_EQ(camera->GetAspect(), 0.01f / 5.0f);
    // Moved off the probe by the near plane along its (unnormalised) z axis.
    EXPECT_EQ(camera->QueryComponent<Transform>()->GetPosition(), Vector3f(1, 2, 3.5f));
    EXPECT_EQ(camera->GetTargetTexture().GetInstanceID(), card->m_Targets != nullptr ? card->m_Targets->capture : Manager().GetRenderTargetPool()[0]->capture);
}
