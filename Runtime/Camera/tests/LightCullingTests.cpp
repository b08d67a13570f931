// Camera light culling: candidates, the main light, the off-screen band, clipped lights, the order
// of the per-camera list and its independence of the worker count.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/ScreenProjection.h"
#include "Runtime/Jobs/JobQueue.h"
#include "tests/support/TestStartup.h"

namespace
{
// A light component without a game object, added to the light list.
class ListedLight
{
public:
    ListedLight(int32_t type, Vector3f position, float range = 2.0f)
        : light(static_cast<Light*>(Object::Produce(TypeOf<Light>(), TypeOf<Light>(), 0, kMemBaseObject, kCreateObjectDefault))),
          block(&light->GetWritableLightData())
    {
        block->m_Type = type;
        block->m_Range = range;
        block->m_LocalToWorld.SetTranslate(position);
        GetLightManagerPtr()->AddLight(light);
    }
    ~ListedLight()
    {
        GetLightManagerPtr()->RemoveLight(light);
        light->CleanupBeforeDestroy();
        DeleteObject(light);
    }
    Light* light;
    LightSettingsBlock* block;
};

// An orthographic view from the origin down +z: x and y in -10..10, z in 0.1..100.
void SetupView(CullingParameters& p)
{
    Matrix4x4f projection, flip, viewProjection;
    projection.SetOrtho(-10, 10, -10, 10, 0.1f, 100.0f);
    flip.SetScale(Vector3f(1, 1, -1));
    MultiplyMatrices4x4(projection, flip, viewProjection);
    ExtractFrustumPlanes(viewProjection, p.m_CullingPlanes);
    p.m_CullingPlaneCount = 6;
    p.m_LightView.worldToClip[0] = viewProjection;
    p.m_LightView.forward = Vector3f(0, 0, 1);
    p.m_LightView.nearPlane = 0.1f;
    p.m_LightView.farPlane = 100.0f;
    p.m_LightView.shadowDistance = 50.0f;
}

void CullLights(CullResults& results)
{
    SetupView(results.m_Parameters);
    CullCameraLights(results);
    results.WaitAll();
}

const PerCameraLight* FindRecord(const CullResults& results, const LightSettingsBlock* block)
{
    for (const PerCameraLight& r : results.m_Lights)
        if (r.light == block)
            return &r;
    return nullptr;
}

class LightCullingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestLog::Open();
        InitializeLightManager();
    }
    void TearDown() override { TestLog::Close(); }
};
} // namespace

TEST(LightCulling, OnlyLightsThatCanLightSomethingAreCandidates)
{
    const struct
    {
        int32_t type;
        float range, spotAngle, intensity;
        int32_t bakeType;
        bool candidate;
    } cases[] = {
        {kLightSpot, 1.0f, 30.0f, 1.0f, 4, true},
        {kLightSpot, 1.0f, 0.0009f, 1.0f, 4, false},
        {kLightSpot, 0.0009f, 30.0f, 1.0f, 4, false},
        {kLightPoint, 0.0009f, 30.0f, 1.0f, 4, true},
        {kLightPoint, 0.9e-8f, 30.0f, 1.0f, 4, false},
        {kLightDirectional, 0.0f, 0.0f, 1.0f, 4, true},
        {kLightDirectional, 0.0f, 0.0f, 0.0009f, 4, false},
        {kLightPoint, 1.0f, 30.0f, 1.0f, 2, false}, // baked only
        {kLightRectangle, 1.0f, 30.0f, 1.0f, 4, false},
    };
    LightSettingsBlock block(kMemDefault);
    for (const auto& c : cases)
    {
        block.m_Type = c.type;
        block.m_Range = c.range;
        block.m_SpotAngle = c.spotAngle;
        block.m_Intensity = c.intensity;
        block.m_BakingOutput.lightmapBakeType = c.bakeType;
        block.m_BakingOutput.isBaked = c.bakeType == 2;
        EXPECT_EQ(IsLightCullingCandidate(block, 1u), c.candidate) << c.type << " " << c.range << " " << c.spotAngle << " " << c.intensity;
    }
    block.m_Type = kLightPoint;
    block.m_BakingOutput = LightBakingOutput();
    block.m_CullingMask = 2u;
    EXPECT_FALSE(IsLightCullingCandidate(block, 1u));
}

TEST(LightCulling, TheMainLightIsTheFirstMostImportantWithShadowsCountingSixteenfold)
{
    LightSettingsBlock a(kMemDefault), b(kMemDefault), c(kMemDefault);
    const LightSettingsBlock* lights[] = {&a, &b, &c};
    EXPECT_EQ(PickMainLight(lights, 3), 0); // equals: the first
    a.m_Shadows.m_Type = 1;
    b.m_Intensity = 16.5f;
    EXPECT_EQ(PickMainLight(lights, 3), 1);
    b.m_Intensity = 15.5f;
    EXPECT_EQ(PickMainLight(lights, 3), 0);
    a.m_RenderMode = 2; // never the main light
    EXPECT_EQ(PickMainLight(lights, 3), 1);
    EXPECT_EQ(PickMainLight(lights, 0), -1);
}

TEST_F(LightCullingTest, LightsJustOutsideFadeInOverOneRadius)
{
    // Point lights of range 2 to the right of the view: the sphere lies d = x - 10 outside.
    const struct
    {
        float x;
        bool listed, onScreen;
        float fade;
    } cases[] = {
        {11.0f, true, true, 1.0f}, {12.5f, true, false, 0.75f}, {13.0f, true, false, 0.5f}, {13.9f, true, false, 0.05f}, {14.5f, false, false, 0.0f},
    };
    for (const auto& c : cases)
    {
        ListedLight point(kLightPoint, Vector3f(c.x, 0, 50));
        CullResults results;
        CullLights(results);
        const PerCameraLight* r = FindRecord(results, point.block);
        ASSERT_EQ(r != nullptr, c.listed) << c.x;
        if (r == nullptr)
            continue;
        EXPECT_EQ(r->m_OnScreen, c.onScreen) << c.x;
        EXPECT_EQ(r->offScreen, c.onScreen ? 0 : 1) << c.x;
        EXPECT_NEAR(r->fade, c.fade, 1e-4f) << c.x;
        if (c.onScreen)
        {
            // The cube x in 9..13 shows from x = 9 to the right edge.
            EXPECT_NEAR(r->screenRects[0].x, 0.95f, 1e-4f);
            EXPECT_NEAR(r->screenRects[0].z, 0.05f, 1e-4f);
        }
    }
}

TEST_F(LightCullingTest, AVisibleLightWhoseHullIsClippedAwayIsListedOffScreenAtFullFade)
{
    // A spot just right of the view pointing further right: its sphere reaches in, its cone does not.
    ListedLight spot(kLightSpot, Vector3f(10.5f, 0, 50));
    Matrix4x4f& m = spot.block->m_LocalToWorld;
    m.SetIdentity();
    m.Get(2, 0) = -1.0f; // x axis -> -z
    m.Get(0, 2) = 1.0f;  // z axis -> +x
    m.Get(0, 0) = 0.0f;
    m.Get(2, 2) = 0.0f;
    m.Get(0, 3) = 10.5f;
    m.Get(2, 3) = 50.0f;
    CullResults results;
    CullLights(results);
    const PerCameraLight* r = FindRecord(results, spot.block);
    ASSERT_NE(r, nullptr);
    EXPECT_FALSE(r->m_OnScreen);
    EXPECT_EQ(r->fade, 1.0f);
    EXPECT_EQ(results.m_LightGroupCounts[kLightGroupOffscreenSpot], 1u);
    EXPECT_EQ(results.m_LightGroupCounts[kLightGroupOnscreenSpot], 0u);
}

namespace
{
LightSettingsBlock* g_ExtraSpot = nullptr;
LightSettingsBlock* g_ExtraPoint = nullptr;

void AddTestExtraLights(const LightCullContext&, const CullResults&, ExtraLightsBlock& block, uint32_t* counter, int32_t type)
{
    LightSettingsBlock* light = type == kLightSpot ? g_ExtraSpot : g_ExtraPoint;
    PerCameraLight record;
    light->Retain();
    record.light = light;
    record.lightType = type;
    record.m_OnScreen = true;
    block.records.push_back(record);
    ++*counter;
}
} // namespace

TEST_F(LightCullingTest, TheListRunsDirectionalOnScreenExtraAndOffScreenLightsInOrder)
{
    ListedLight offPoint(kLightPoint, Vector3f(13, 0, 50));
    ListedLight point(kLightPoint, Vector3f(0, 0, 50));
    ListedLight dim(kLightDirectional, Vector3f(0, 0, 0));
    ListedLight offSpot(kLightSpot, Vector3f(0, 11.5f, 50), 1.0f);
    ListedLight spot(kLightSpot, Vector3f(0, 0, 20));
    ListedLight bright(kLightDirectional, Vector3f(0, 0, 0));
    dim.block->m_Intensity = 0.5f;
    g_ExtraSpot = LightSettingsBlock::Create(kMemDefault);
    g_ExtraPoint = LightSettingsBlock::Create(kMemDefault);
    RegisterAdditionalLightsCallback(&AddTestExtraLights);
    {
        CullResults results;
        CullLights(results);
        const std::vector<const LightSettingsBlock*> expected = {bright.block, dim.block,   spot.block,    g_ExtraSpot,
                                                                 point.block,  g_ExtraPoint, offSpot.block, offPoint.block};
        std::vector<const LightSettingsBlock*> order;
        for (const PerCameraLight& r : results.m_Lights)
            order.push_back(r.light);
        EXPECT_EQ(order, expected);
        EXPECT_TRUE(results.m_HasMainLight);
        const uint64_t counts[] = {2, 2, 2, 1, 1};
        for (int g = 0; g < kLightGroupCount; ++g)
            EXPECT_EQ(results.m_LightGroupCounts[g], counts[g]) << g;
        EXPECT_EQ(results.m_LightIndexRemap.size(), 6u); // four gathered local lights and two extra
        EXPECT_EQ(results.m_Lights[2].screenRects[0].w > 0.0f, true);
        EXPECT_EQ(results.m_Lights[0].screenRects[0], Vector4f(0, 0, 1, 1));
        EXPECT_EQ(g_ExtraSpot->GetRefCount(), 3); // ours, the extra block's, the list's
    }
    UnregisterAdditionalLightsCallback(&AddTestExtraLights);
    EXPECT_EQ(g_ExtraSpot->GetRefCount(), 1);
    g_ExtraSpot->Release();
    g_ExtraPoint->Release();
}

TEST_F(LightCullingTest, TheListDoesNotDependOnTheWorkerCount)
{
    std::vector<std::unique_ptr<ListedLight> > lights;
    for (int i = 0; i < 60; ++i)
    {
        const float x = static_cast<float>((i * 37) % 31) - 15.0f;
        const float y = static_cast<float>((i * 17) % 23) - 11.0f;
        lights.push_back(std::make_unique<ListedLight>(i % 3 == 0 ? kLightSpot : kLightPoint, Vector3f(x, y, 10.0f + static_cast<float>(i)), 2.0f));
    }
    std::vector<std::vector<std::pair<const LightSettingsBlock*, float> > > lists;
    DestroyJobQueue();
    for (int workers : {-1, 0, 3})
    {
        if (workers >= 0)
            CreateJobQueue("Job", "Worker", workers);
        CullResults results;
        CullLights(results);
        lists.emplace_back();
        for (const PerCameraLight& r : results.m_Lights)
            lists.back().emplace_back(r.light, r.fade);
        if (workers >= 0)
            DestroyJobQueue();
    }
    EXPECT_GT(lists[0].size(), 20u);
    EXPECT_EQ(lists[0], lists[1]);
    EXPECT_EQ(lists[0], lists[2]);
}
