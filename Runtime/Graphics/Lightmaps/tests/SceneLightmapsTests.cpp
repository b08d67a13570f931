// Lightmaps of additively loaded scenes: the merge into the active settings with the renderers'
// index offsets and the mode warning, the removal with its shift, and the special indices kept.

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Graphics/Lightmaps/LightmapSettings.h"
#include "Runtime/Graphics/Lightmaps/SceneLightmaps.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "serialization/AwakeFromLoadQueue.h"
#include "tests/support/TestStartup.h"

namespace
{
// A renderer with nothing but its per-renderer data.
struct PlainRenderer : BaseRenderer
{
    PlainRenderer() : BaseRenderer(0) {}
};

class SceneLightmapsTest : public ::testing::Test
{
protected:
    void SetUp() override { TestLog::Open(); }
    void TearDown() override
    {
        TestLog::Close();
        SetManagerInContext(ManagerContext::kLightmapSettings, nullptr);
        for (Object* o : m_Objects)
            DeleteObject(o);
    }
    LightmapSettings* Make(int lightmaps, int32_t mode)
    {
        auto* s = static_cast<LightmapSettings*>(
            Object::Produce(TypeOf<LightmapSettings>(), TypeOf<LightmapSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
        s->Reset();
        dynamic_array<LightmapData> sets(kMemTempAlloc);
        sets.resize_initialized(lightmaps);
        s->SetLightmaps(sets.data(), sets.size());
        s->SetLightmapsMode(mode);
        m_Objects.push_back(s);
        return s;
    }
    std::vector<Object*> m_Objects;
};


} // namespace

TEST(SceneLightmapOffsets, ShiftBothHalvesAndKeepTheSpecialIndices)
{
    PlainRenderer a, b, c;
    a.GetRendererData().block.lightmapIndex = 2, a.GetRendererData().block.lightmapIndexDynamic = 0;
    b.GetRendererData().block.lightmapIndex = 0xFFFF, b.GetRendererData().block.lightmapIndexDynamic = 0xFFFE;
    c.GetRendererData().block.lightmapIndex = 7, c.GetRendererData().block.lightmapIndexDynamic = 5;
    dynamic_array<BaseRenderer*> renderers(kMemTempAlloc);
    for (BaseRenderer* r : {&a, &b, &c})
        renderers.push_back(r);
    OffsetLightmapIndices(renderers, LightmapIndexShift{5, -3}, LightmapIndexShift{0, 4});
    EXPECT_EQ(a.GetRendererData().block.lightmapIndex, 2);        // below the threshold
    EXPECT_EQ(a.GetRendererData().block.lightmapIndexDynamic, 4);
    EXPECT_EQ(b.GetRendererData().block.lightmapIndex, 0xFFFF);   // "none" markers stay
    EXPECT_EQ(b.GetRendererData().block.lightmapIndexDynamic, 0xFFFE);
    EXPECT_EQ(c.GetRendererData().block.lightmapIndex, 4);
    EXPECT_EQ(c.GetRendererData().block.lightmapIndexDynamic, 9);
}

TEST_F(SceneLightmapsTest, AdditiveLoadAppendsWithTheModeWarningAndUnloadRemoves)
{
    LightmapSettings* active = Make(2, 0);
    SetManagerInContext(ManagerContext::kLightmapSettings, active);
    LightmapSettings* loaded = Make(3, 1);
    dynamic_array<Object*> objects(kMemTempAlloc);
    objects.push_back(loaded);

    OnSceneLoaded(7, objects, 1);
    EXPECT_EQ(active->GetLightmaps().size(), 5u);
    EXPECT_EQ(active->GetLightmapsMode(), 0);
    EXPECT_EQ(TestLog::Count("The loaded level has a different lightmaps mode than the current one. Current: Non-Directional. Loaded: "
                             "Directional. Will use: Non-Directional."),
              1u);
    ASSERT_NE(GetSceneManagerRegistry(), nullptr);
    EXPECT_EQ(GetSceneManagerRegistry()->FindLightmapSettings(7), loaded);

    // A scene without lightmaps merges nothing.
    LightmapSettings* empty = Make(0, 0);
    dynamic_array<Object*> emptyObjects(kMemTempAlloc);
    emptyObjects.push_back(empty);
    OnSceneLoaded(8, emptyObjects, 1);
    EXPECT_EQ(active->GetLightmaps().size(), 5u);

    OnSceneUnloading(7);
    EXPECT_EQ(active->GetLightmaps().size(), 2u);
    EXPECT_EQ(GetSceneManagerRegistry()->FindLightmapSettings(7), nullptr);
    OnSceneUnloading(42); // never registered
    EXPECT_EQ(active->GetLightmaps().size(), 2u);
    OnSceneLoaded(9, objects, 0); // a single load merges nothing
    EXPECT_EQ(active->GetLightmaps().size(), 2u);
    OnAllScenesCleared();
    EXPECT_EQ(GetSceneManagerRegistry()->FindLightmapSettings(8), nullptr);

    OnManagerContextCopied(loaded, active);
    EXPECT_EQ(active->GetLightmaps().size(), 3u);
    EXPECT_EQ(active->GetLightmapsMode(), 1);
    OnManagerContextCopied(nullptr, active);
    EXPECT_EQ(active->GetLightmaps().size(), 3u);
}

TEST_F(SceneLightmapsTest, AwakenedSceneRegistersItsFirstLightmapSettingsInEveryLoadMode)
{
    RegisterSceneLightmapCallbacks();
    LightmapSettings* first = Make(1, 0);
    LightmapSettings* second = Make(2, 0);
    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Add(*first);
    queue.Add(*second);
    ASSERT_NE(GetSceneManagerRegistry(), nullptr);
    for (int32_t mode : {0, 1, 2})
    {
        const int32_t handle = 20 + mode;
        GetSceneManagerCallbacks().afterSceneAwake.Invoke(handle, queue, mode);
        EXPECT_EQ(GetSceneManagerRegistry()->FindLightmapSettings(handle), first) << "load mode " << mode;
    }
    queue.Clear();
    OnAllScenesCleared();
}
