// LOD selection: switch and fade distances of a group, per-camera evaluation with its cache, the
// animated cross-fades and the per-renderer fade.

#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Graphics/LOD/LODGroupManager.h"

namespace
{
// Heights 0.5 and 0.1 (and a fade width on level 0 when asked), size 2.
LODGroup TwoLevelGroup(int32_t fadeMode, float width0)
{
    LODGroup g;
    g.instanceID = 40;
    g.size = 2.0f;
    g.fadeMode = fadeMode;
    g.levels.resize(2);
    g.levels[0].screenRelativeHeight = 0.5f;
    g.levels[0].fadeTransitionWidth = width0;
    g.levels[0].renderers = {11};
    g.levels[1].screenRelativeHeight = 0.1f;
    g.levels[1].renderers = {11, 12};
    return g;
}
} // namespace

TEST(LODGroupManagerTest, SwitchAndFadeDistancesOfAGroup)
{
    LODGroupManager manager;
    LODGroup plain = TwoLevelGroup(LODGroup::kFadeNone, 0.2f);
    const uint32_t a = manager.AddLODGroup(plain, Vector3f(0, 0, 0), 2.0f);
    EXPECT_EQ(a, 1u);
    const LODGroupRecord& r = manager.GetRecord(a);
    EXPECT_FLOAT_EQ(r.switchDistances[0], 4.0f);
    EXPECT_FLOAT_EQ(r.switchDistances[1], 20.0f);
    EXPECT_FLOAT_EQ(r.cullingDistance, 20.0f);
    EXPECT_EQ(r.fadeParameters[0], 0u);

    LODGroup crossFade = TwoLevelGroup(LODGroup::kFadeCrossFade, 0.2f);
    const LODGroupRecord& c = manager.GetRecord(manager.AddLODGroup(crossFade, Vector3f(0, 0, 0), 2.0f));
    EXPECT_NEAR(c.FadeDistance(0), 4.0f - 2.0f / 0.6f, 1e-5f);

    LODGroup inBand = TwoLevelGroup(LODGroup::kFadeInBand, 0.0f);
    const LODGroupRecord& b = manager.GetRecord(manager.AddLODGroup(inBand, Vector3f(0, 0, 0), 2.0f));
    EXPECT_EQ(b.fadeParameters[0], LODGroupRecord::kFadeInBand);
    EXPECT_EQ(b.fadeParameters[1], 0u);

    // A group without size switches without fading.
    LODGroup flat = TwoLevelGroup(LODGroup::kFadeCrossFade, 0.2f);
    EXPECT_EQ(manager.GetRecord(manager.AddLODGroup(flat, Vector3f(0, 0, 0), 0.0f)).fadeParameters[0], 0u);

    uint32_t index = 0;
    uint8_t mask = 0;
    crossFade.GetLODIndexAndMask(11, index, mask);
    EXPECT_EQ(index, 2u);
    EXPECT_EQ(mask, 3);
    crossFade.GetLODIndexAndMask(0, index, mask);
    EXPECT_EQ(mask, 0);
}

TEST(LODGroupManagerTest, EvaluationPicksTheLevelAndTheCrossFade)
{
    LODGroupManager manager;
    LODGroup g = TwoLevelGroup(LODGroup::kFadeCrossFade, 0.2f);
    const LODGroupRecord& r = manager.GetRecord(manager.AddLODGroup(g, Vector3f(0, 0, 0), 2.0f));
    const struct
    {
        float distance;
        int32_t startLevel;
        uint8_t mask;
        float fade;
    } cases[] = {
        {3.5f, 0, 3, 0.75f},  // inside level 0's fade band
        {1.0f, 0, 1, 0.0f},   // well inside level 0
        {4.0f, 0, 2, 0.0f},   // exactly the switch distance selects the next level
        {19.0f, 0, 2, 0.0f},
        {20.0f, 0, 0, 0.0f},  // culled
        {1.0f, 1, 2, 0.0f},   // maximum LOD level 1 never picks level 0
        {1.0f, 2, 0, 0.0f},
    };
    for (const auto& c : cases)
    {
        uint8_t mask = 0xFF;
        float fade = -1.0f;
        LODGroupManager::EvaluateGroup(r, c.distance, c.startLevel, 1u << c.startLevel, 0.0f, mask, fade);
        EXPECT_EQ(mask, c.mask) << c.distance << " from " << c.startLevel;
        EXPECT_NEAR(fade, c.fade, 1e-4f) << c.distance;
    }
}

TEST(LODGroupManagerTest, AnimatedFadeOutToCulledRunsOverTheCacheLifetime)
{
    LODGroupManager manager;
    LODGroup g = TwoLevelGroup(LODGroup::kFadeCrossFade, 0.0f);
    g.animateCrossFading = true;
    const LODGroupRecord& r = manager.GetRecord(manager.AddLODGroup(g, Vector3f(0, 0, 0), 2.0f));
    ASSERT_EQ(r.fadeParameters[1], LODGroupRecord::kFadeAnimatedPastBand);
    uint8_t mask = 2;
    float fade = 0.0f;
    // Beyond the culling distance: level 1 fades out to the culled bit 2 in two steps of 0.5.
    LODGroupManager::EvaluateGroup(r, 30.0f, 0, 1, 0.5f, mask, fade);
    EXPECT_EQ(mask, 6);
    EXPECT_EQ(fade, 1.0f);
    LODGroupManager::EvaluateGroup(r, 30.0f, 0, 1, 0.5f, mask, fade);
    EXPECT_EQ(mask, 6);
    EXPECT_EQ(fade, 0.5f);
    LODGroupManager::EvaluateGroup(r, 30.0f, 0, 1, 0.5f, mask, fade);
    EXPECT_EQ(mask, 4);
    EXPECT_EQ(fade, 0.0f);
    // Coming back into level 1 from the culled state fades in from the less detailed side.
    mask = 1;
    LODGroupManager::EvaluateGroup(r, 10.0f, 0, 1, 0.25f, mask, fade);
    EXPECT_EQ(mask, 3);
    EXPECT_EQ(fade, 1.0f);
    LODGroupManager::EvaluateGroup(r, 10.0f, 0, 1, 0.25f, mask, fade);
    EXPECT_EQ(fade, 0.75f);
}

TEST(LODGroupManagerTest, CameraCachesAreReusedBrieflyAndPurgedWhenStale)
{
    LODGroupManager manager;
    LODGroup g = TwoLevelGroup(LODGroup::kFadeNone, 0.0f);
    manager.AddLODGroup(g, Vector3f(0, 0, 10), 2.0f);
    LODCameraParameters camera;
    camera.fieldOfView = 90.0f; // relative distance = 2 x distance
    const LODCameraData* first = manager.GetCameraLODData(5, camera, 1.0, 0.016f);
    ASSERT_EQ(first->count, 2u);
    EXPECT_EQ(first->activeLODMasks[1], 0); // relative distance 20: culled
    camera.cameraPosition = Vector3f(0, 0, 9);
    const LODCameraData* again = manager.GetCameraLODData(5, camera, 1.0005, 0.016f);
    EXPECT_EQ(again, first);
    EXPECT_EQ(manager.GetEvaluationCount(), 1u);
    EXPECT_EQ(again->activeLODMasks[1], 0);
    manager.GetCameraLODData(5, camera, 1.01, 0.016f);
    EXPECT_EQ(manager.GetEvaluationCount(), 2u);
    EXPECT_EQ(first->activeLODMasks[1], 1); // relative distance 2

    manager.GetCameraLODData(6, camera, 1.2, 0.016f);
    manager.PurgeStaleCameras(1.5);
    EXPECT_EQ(manager.GetCameraCacheCount(), 2u);
    manager.PurgeStaleCameras(1.6);
    EXPECT_EQ(manager.GetCameraCacheCount(), 1u);
    manager.RemoveCamera(6);
    EXPECT_EQ(manager.GetCameraCacheCount(), 0u);
}

TEST(LODGroupManagerTest, ForcedMaskAndBiasApply)
{
    LODGroupManager manager;
    LODGroup g = TwoLevelGroup(LODGroup::kFadeNone, 0.0f);
    const uint32_t index = manager.AddLODGroup(g, Vector3f(0, 0, 3), 2.0f);
    LODCameraParameters camera;
    camera.fieldOfView = 90.0f;
    manager.SetLODBias(2.0f); // relative distance 3
    EXPECT_EQ(manager.GetCameraLODData(1, camera, 0.0, 0.0f)->activeLODMasks[index], 1);
    manager.SetForcedMask(index, 2);
    EXPECT_EQ(manager.GetCameraLODData(1, camera, 1.0, 0.0f)->activeLODMasks[index], 2);
}

TEST(LODGroupManagerTest, RendererFadeFromGroupMaskAndMembership)
{
    const struct
    {
        uint8_t groupMask, rendererMask;
        float groupFade, expected;
    } cases[] = {
        {3, 1, 0.3f, -0.3f},    // member of one level
        {3, 1, -0.2f, 0.0f},
        {1, 3, 0.3f, 0.3f},     // two levels, only the lower visible, not in the shifted mask
        {2, 3, 0.3f, 0.7f},     // shares a bit with mask >> 1
        {3, 3, 0.3f, 0.0f},     // entirely inside the mask
        {1, 7, 0.3f, 0.0f},     // more than two levels
        {1, 6, 0.0f, 0.001f},   // clamped
        {1, 6, 0.75f, 0.75f},
        {1, 6, 0.5f, 0.499f},
        {1, 6, 1.0f, 0.999f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(CalculateLODFade(c.groupMask, c.rendererMask, c.groupFade), c.expected, 1e-6f)
            << int(c.groupMask) << " " << int(c.rendererMask) << " " << c.groupFade;
}
