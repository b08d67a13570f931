// Lightmap settings: the stored form and its old layouts, the shared render-time block, additive
// scenes' append and remove with their index shifts, and the renderer-to-GI-system mapping.

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Camera/RenderLoops/RenderPathSwitches.h"
#include "Runtime/Graphics/Lightmaps/LightmapSettings.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureClasses.h"
#include "serialization/tests/TransferTestHelpers.h"
#include "tests/support/ConvertingReadHelpers.h"
#include "tests/support/TestStartup.h"

namespace
{
class LightmapEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        TestStartup startup;
        startup.setMainThread = true;
        startup.staticInitializers = {&RegisterMessageStaticInit};
        startup.bindClasses = [] {
            BindTextureClasses();
            BindLightmapClasses();
        };
        StartTestEngine(startup);
    }
};
::testing::Environment* const g_LightmapEnvironment = ::testing::AddGlobalTestEnvironment(new LightmapEnvironment);

// Older stored layouts.
struct StoredVersion9
{
    int32_t m_ShadowMaskMode = 0;
    bool m_UseShadowMask = false;
    bool writeUseShadowMask = false;
    static const char* GetTypeString() { return "LightmapSettings"; }
    template<class T>
    void Transfer(T& t)
    {
        t.SetVersion(9);
        t.Transfer(m_ShadowMaskMode, "m_ShadowMaskMode");
        if (writeUseShadowMask)
            t.Transfer(m_UseShadowMask, "m_UseShadowMask");
    }
};

struct StoredVersion10
{
    bool m_UseShadowMask = false;
    int32_t m_LightmapsMode = 1;
    static const char* GetTypeString() { return "LightmapSettings"; }
    template<class T>
    void Transfer(T& t)
    {
        t.SetVersion(10);
        t.Transfer(m_UseShadowMask, "m_UseShadowMask");
        t.Transfer(m_LightmapsMode, "m_LightmapsMode");
    }
};

LightmapSettings* MakeSettings()
{
    LightmapSettings* s = static_cast<LightmapSettings*>(
        Object::Produce(TypeOf<LightmapSettings>(), TypeOf<LightmapSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
    s->Reset();
    return s;
}

Texture2D* MakeTexture()
{
    return static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
}

// Sets whose references are plain fake instance IDs (they resolve to nothing).
dynamic_array<LightmapData> FakeSets(int count, int32_t firstID)
{
    dynamic_array<LightmapData> sets(kMemTempAlloc);
    for (int i = 0; i < count; ++i)
    {
        LightmapData d;
        d.m_Lightmap = PPtr<Texture2D>(firstID + 2 * i);
        d.m_DirLightmap = PPtr<Texture2D>(firstID + 2 * i + 1);
        sets.push_back(d);
    }
    return sets;
}

Hash128 H(uint64_t v)
{
    Hash128 h;
    h.u64[0] = v;
    return h;
}

class LightmapSettingsTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (Object* o : m_Objects)
            DeleteObject(o);
        SetManagerInContext(ManagerContext::kLightmapSettings, nullptr);
    }
    LightmapSettings* Make()
    {
        m_Objects.push_back(MakeSettings());
        return static_cast<LightmapSettings*>(m_Objects.back());
    }
    std::vector<Object*> m_Objects;
};
} // namespace

TEST_F(LightmapSettingsTest, TheStoredFormRoundTripsByteForByte)
{
    LightmapSettings* s = Make();
    const dynamic_array<LightmapData> sets = FakeSets(2, 0);
    s->SetLightmaps(sets.data(), sets.size());
    s->SetLightmapsMode(0);
    s->GetGISettingsForWriting().m_BounceScale = 2.5f;
    s->SetUseShadowmask(false);
    EnlightenRendererInformation r;
    r.systemId = 0;
    r.instanceHash = H(7);
    s->GetEnlightenSceneMapping().GetRenderers().push_back(r);
    EnlightenSystemInformation sys;
    sys.rendererSize = 1;
    sys.inputSystemHash = H(9);
    s->GetEnlightenSceneMapping().GetSystems().push_back(sys);
    s->GetEnlightenSceneMapping().GetProbesets().push_back(H(3));

    const std::vector<uint8_t> bytes = WriteValueImage(*s);
    // Mapping: renderer record 4 + 12 (reference) + 16 + 4 + 16, system 20 + 32, one probe set of
    // 16, two empty arrays; probes reference 12; two sets of three references; mode; GI settings
    // 18 bytes padded to 20; the shadow-mask byte without padding.
    const size_t mapping = 4 + (12 + 16 + 4 + 16) + 4 + (20 + 32) + 4 + 16 + 4 + 4;
    EXPECT_EQ(bytes.size(), mapping + 12 + 4 + 2 * 36 + 4 + 20 + 1);
    EXPECT_EQ(bytes.back(), 0);

    LightmapSettings* copy = Make();
    ASSERT_TRUE(ReadValueImage(*copy, bytes));
    EXPECT_EQ(WriteValueImage(*copy), bytes);
    EXPECT_EQ(copy->GetLightmapsMode(), 0);
    EXPECT_FALSE(copy->GetUseShadowmask());
    EXPECT_EQ(copy->GetGISettings().m_BounceScale, 2.5f);
    ASSERT_EQ(copy->GetLightmaps().size(), 2u);
    EXPECT_EQ(copy->GetLightmaps()[1].m_DirLightmap.GetInstanceID(), 3);
    EXPECT_EQ(copy->GetEnlightenSceneMapping().GetInputSystemHashForRenderer(0), H(9));
}

TEST_F(LightmapSettingsTest, ABakedOnlyEnvironmentIsStoredAsRealtimeWhenBakedLightmapsAreOff)
{
    LightmapSettings* s = Make();
    s->GetGISettingsForWriting().m_EnvironmentLightingMode = 1;
    s->GetGISettingsForWriting().m_EnableBakedLightmaps = false;
    const std::vector<uint8_t> bytes = WriteValueImage(*s);
    EXPECT_EQ(s->GetGISettings().m_EnvironmentLightingMode, 1u);
    LightmapSettings* copy = Make();
    ASSERT_TRUE(ReadValueImage(*copy, bytes));
    EXPECT_EQ(copy->GetGISettings().m_EnvironmentLightingMode, 0u);
}

TEST_F(LightmapSettingsTest, OldShadowMaskFieldsConvert)
{
    const struct
    {
        int32_t mode;
        bool hasOldBool, oldBool, expected;
    } cases[] = {{2, false, false, true}, {0, true, true, true}, {0, false, false, false}, {1, true, false, false}};
    for (const auto& c : cases)
    {
        LightmapSettings* s = Make();
        StoredVersion9 stored;
        stored.m_ShadowMaskMode = c.mode;
        stored.writeUseShadowMask = c.hasOldBool;
        stored.m_UseShadowMask = c.oldBool;
        ASSERT_TRUE(ConvertInto(*s, stored));
        EXPECT_EQ(s->GetUseShadowmask(), c.expected) << c.mode << " " << c.hasOldBool << " " << c.oldBool;
    }
    LightmapSettings* s = Make();
    StoredVersion10 stored;
    stored.m_UseShadowMask = false;
    stored.m_LightmapsMode = 0;
    ASSERT_TRUE(ConvertInto(*s, stored));
    EXPECT_FALSE(s->GetUseShadowmask());
    EXPECT_EQ(s->GetLightmapsMode(), 0);
}

TEST_F(LightmapSettingsTest, AppendAndRemoveReturnTheIndexShifts)
{
    LightmapSettings* s = Make();
    s->AppendLightmaps(1, FakeSets(0, 100));
    EXPECT_TRUE(s->GetSceneRanges().empty());
    s->AppendLightmaps(1, FakeSets(3, 100)); // scene A
    s->AppendLightmaps(2, FakeSets(2, 200)); // scene B
    ASSERT_EQ(s->GetSharedData().lightmaps.size(), 5u);

    EXPECT_EQ(s->RemoveLightmapsOfScene(1), (LightmapIndexShift{3, -3}));
    ASSERT_EQ(s->GetLightmaps().size(), 2u);
    EXPECT_EQ(s->GetLightmaps()[0].m_Lightmap.GetInstanceID(), 200);
    EXPECT_EQ(s->GetLightmaps()[1].m_Lightmap.GetInstanceID(), 202);
    ASSERT_EQ(s->GetSceneRanges().size(), 1u);
    EXPECT_EQ(s->GetSceneRanges()[0].first, 0);
    EXPECT_EQ(s->GetSharedData().lightmaps.size(), 2u);

    EXPECT_EQ(s->RemoveLightmapsOfScene(2), LightmapIndexShift::None());
    EXPECT_EQ(s->RemoveLightmapsOfScene(5), LightmapIndexShift::None());
    EXPECT_EQ(LightmapIndexShift::None().Packed(), 0xFFFFFFFFull);
    EXPECT_EQ((LightmapIndexShift{3, -3}).Packed(), 0xFFFFFFFD00000003ull);
    // The reserved indices never move.
    EXPECT_EQ((LightmapIndexShift{3, -3}).Apply(4), 1);
    EXPECT_EQ((LightmapIndexShift{3, -3}).Apply(2), 2);
    EXPECT_EQ((LightmapIndexShift{0, 5}).Apply(0xFFFE), 0xFFFE);
}

TEST_F(LightmapSettingsTest, AppendingPastTheLimitLogsAndChangesNothing)
{
    LightmapSettings* s = Make();
    const dynamic_array<LightmapData> many(65000, LightmapData(), kMemTempAlloc);
    s->SetLightmaps(many.data(), many.size());
    TestLog::Open();
    s->AppendLightmaps(1, dynamic_array<LightmapData>(534, LightmapData(), kMemTempAlloc));
    EXPECT_EQ(TestLog::Count("Can't append 534 lightmaps, since that would exceed the 65533 lightmaps limit. "), 1u);
    EXPECT_EQ(s->GetLightmaps().size(), 65000u);
    EXPECT_TRUE(s->GetSceneRanges().empty());
    s->AppendLightmaps(1, dynamic_array<LightmapData>(533, LightmapData(), kMemTempAlloc));
    TestLog::Close();
    EXPECT_EQ(s->GetLightmaps().size(), 65533u);
    EXPECT_EQ(s->GetSharedData().lightmaps.size(), 65533u);
}

TEST_F(LightmapSettingsTest, ASnapshotKeepsItsDataWhileTheManagerChanges)
{
    LightmapSettings* s = Make();
    Texture2D* color = MakeTexture();
    Texture2D* mask = MakeTexture();
    m_Objects.push_back(color);
    m_Objects.push_back(mask);
    LightmapData set;
    set.m_Lightmap = color;
    s->SetLightmaps(&set, 1);
    EXPECT_FALSE(s->GetSharedData().hasShadowMasks);
    EXPECT_EQ(s->GetSharedData().lightmaps[0].lightmap, color->GetTextureID());

    LightmapSettingsData* snapshot = s->AcquireSharedData();
    set.m_ShadowMask = mask;
    s->SetLightmaps(&set, 1);
    s->SetLightmapsMode(0);
    EXPECT_TRUE(s->GetSharedData().hasShadowMasks);
    EXPECT_NE(&s->GetSharedData(), snapshot);
    EXPECT_FALSE(snapshot->hasShadowMasks);
    EXPECT_EQ(snapshot->lightmapsMode, 1);
    EXPECT_EQ(snapshot->refCount.load(), 1);
    snapshot->Release();

    // The render loops read the active manager's sets.
    SetManagerInContext(ManagerContext::kLightmapSettings, s);
    LightmapTable table;
    ASSERT_TRUE(FillLightmapTableFromSettings(table));
    ASSERT_EQ(table.staticLightmaps.size(), 1u);
    EXPECT_EQ(table.staticLightmaps[0].shadowMask, mask->GetTextureID());
    EXPECT_EQ(table.directionalMode, 0);
}

TEST_F(LightmapSettingsTest, ResetSceneRangesCoversTheActiveManagersLightmaps)
{
    LightmapSettings* s = Make();
    SetManagerInContext(ManagerContext::kLightmapSettings, s);
    s->ResetSceneRanges(4);
    EXPECT_TRUE(s->GetSceneRanges().empty());
    const dynamic_array<LightmapData> sets = FakeSets(3, 10);
    s->SetLightmaps(sets.data(), sets.size());
    s->GetEnlightenSceneMapping().GetProbesets().push_back(H(1));
    s->ResetSceneRanges(4);
    ASSERT_EQ(s->GetSceneRanges().size(), 1u);
    EXPECT_EQ(s->GetSceneRanges()[0].count, 3);
    ASSERT_EQ(s->GetEnlightenSceneMapping().GetSceneRanges().size(), 1u);
    EXPECT_EQ(s->GetEnlightenSceneMapping().GetSceneRanges()[0].secondCount, 1);

    LightmapSettings* merged = Make();
    merged->CopyFrom(*s);
    EXPECT_EQ(merged->GetSharedData().lightmaps.size(), 3u);
    EXPECT_EQ(merged->GetSceneRanges().size(), 1u);
}

TEST(SceneManagerRegistryTest, RegistersOverwritesAndForgetsScenes)
{
    SceneManagerRegistry* registry = GetSceneManagerRegistry();
    ASSERT_NE(registry, nullptr);
    LightmapSettings* a = MakeSettings();
    LightmapSettings* b = MakeSettings();
    registry->Register(7, a, nullptr);
    registry->Register(7, b, nullptr);
    EXPECT_EQ(registry->FindLightmapSettings(7), b);
    EXPECT_EQ(registry->FindRenderSettings(7), nullptr);
    registry->Unregister(7);
    registry->Unregister(8);
    EXPECT_EQ(registry->FindLightmapSettings(7), nullptr);
    registry->Clear();
    DeleteObject(a);
    DeleteObject(b);
}

namespace
{
// Mapping A: 3 renderers in 2 systems (atlases 0 and 1); mapping B: 2 renderers, 1 system, 1 atlas.
EnlightenSceneMapping MakeMapping(int renderers, const std::vector<std::pair<uint32_t, uint32_t> >& systems, int atlases, int32_t firstID,
                                  uint64_t hashBase)
{
    EnlightenSceneMapping m;
    for (int i = 0; i < renderers; ++i)
    {
        EnlightenRendererInformation r;
        r.renderer = PPtr<Object>(firstID + i);
        m.GetRenderers().push_back(r);
    }
    for (size_t i = 0; i < systems.size(); ++i)
    {
        EnlightenSystemInformation s;
        s.rendererIndex = systems[i].first;
        s.rendererSize = systems[i].second;
        s.atlasIndex = static_cast<int32_t>(i) % atlases;
        s.inputSystemHash = H(hashBase + i);
        m.GetSystems().push_back(s);
        for (uint32_t k = 0; k < s.rendererSize; ++k)
            m.GetRenderers()[s.rendererIndex + k].systemId = static_cast<int32_t>(i);
    }
    for (int i = 0; i < atlases; ++i)
    {
        EnlightenSystemAtlasInformation a;
        a.firstSystemId = i;
        m.GetSystemAtlases().push_back(a);
    }
    m.BuildRendererLookup();
    return m;
}
} // namespace

TEST(EnlightenSceneMappingTest, AppendAndRemoveFixTheIndices)
{
    const EnlightenSceneMapping a = MakeMapping(3, {{0, 2}, {2, 1}}, 2, 100, 10);
    const EnlightenSceneMapping b = MakeMapping(2, {{0, 2}}, 1, 200, 20);

    EnlightenSceneMapping m;
    m.AppendSceneMapping(1, a);
    m.AppendSceneMapping(2, b);
    EXPECT_EQ(m.GetSystems()[2].rendererIndex, 3u);
    EXPECT_EQ(m.GetSystems()[2].atlasIndex, 2);
    EXPECT_EQ(m.GetRenderers()[3].systemId, 2);
    EXPECT_EQ(m.GetRenderers()[4].systemId, 2);
    EXPECT_EQ(m.GetSystemAtlases()[2].firstSystemId, 2);
    ASSERT_EQ(m.GetSceneRanges().size(), 2u);
    EXPECT_EQ(m.GetSceneRanges()[1].first, 2);
    EXPECT_EQ(m.GetSceneRanges()[1].count, 1);
    EXPECT_EQ(m.GetInputSystemHashForRenderer(201), H(20));

    // Removing B (the last range) restores A and moves nothing.
    EnlightenSceneMapping onlyA = m;
    EXPECT_EQ(onlyA.RemoveSceneMapping(1), LightmapIndexShift::None());
    EXPECT_EQ(onlyA.GetRenderers().size(), 3u);
    EXPECT_EQ(onlyA.GetSystems().size(), 2u);
    EXPECT_EQ(onlyA.GetSystemAtlases().size(), 2u);
    EXPECT_EQ(onlyA.GetRendererInformation(200), nullptr);

    // Removing A moves B down.
    EXPECT_EQ(m.RemoveSceneMapping(0), (LightmapIndexShift{2, -2}));
    ASSERT_EQ(m.GetSystems().size(), 1u);
    EXPECT_EQ(m.GetSystems()[0].rendererIndex, 0u);
    EXPECT_EQ(m.GetSystems()[0].atlasIndex, 0);
    EXPECT_EQ(m.GetRenderers()[0].systemId, 0);
    EXPECT_EQ(m.GetSystemAtlases()[0].firstSystemId, 0);
    EXPECT_EQ(m.GetSceneRanges()[0].first, 0);
    EXPECT_EQ(m.GetRendererInformation(100), nullptr);
    EXPECT_EQ(m.GetRendererInformation(201), &m.GetRenderers()[1]);
    EXPECT_EQ(m.RemoveSceneMapping(3), LightmapIndexShift::None());
}

TEST(EnlightenSceneMappingTest, LookupsAnswerOutOfRangeAndDuplicateRenderers)
{
    EnlightenSceneMapping m = MakeMapping(3, {{0, 3}}, 1, 50, 1);
    m.GetRenderers()[2].renderer = PPtr<Object>(50);
    m.BuildRendererLookup();
    EXPECT_EQ(m.GetRendererInformation(50), &m.GetRenderers()[0]);
    EXPECT_EQ(m.GetRendererInformation(52), nullptr);
    EXPECT_EQ(m.GetSystemFirstRenderer(-1), nullptr);
    EXPECT_EQ(m.GetSystemFirstRenderer(1), nullptr);
    EXPECT_EQ(m.GetSystemRendererCount(1), 0u);
    EXPECT_EQ(m.GetSystemRendererCount(0), 3u);
    EXPECT_EQ(m.FindSystemIndex(H(5)), -1);
    EXPECT_EQ(m.FindSystemAtlas(H(1)), &m.GetSystemAtlases()[0]);
    EXPECT_EQ(m.GetInputSystemHashForRenderer(99), Hash128());
}

TEST(EnlightenSceneMappingTest, TerrainChunksGiveTheirScaleOffset)
{
    EnlightenSceneMapping m;
    EnlightenRendererInformation r;
    r.renderer = PPtr<Object>(77);
    m.GetRenderers().push_back(r);
    for (int j = 0; j < 6; ++j)
    {
        EnlightenSystemInformation s;
        s.rendererSize = 1;
        s.inputSystemHash = H(100 + j);
        m.GetSystems().push_back(s);
    }
    m.GetTerrainChunks().push_back(EnlightenTerrainChunksInformation{0, 2, 3});
    m.BuildRendererLookup();
    Vector4f st;
    ASSERT_TRUE(m.GetTerrainChunkScaleOffset(77, H(104), st));
    EXPECT_FLOAT_EQ(st.x, 0.5f);
    EXPECT_FLOAT_EQ(st.y, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(st.z, 0.0f);
    EXPECT_FLOAT_EQ(st.w, 2.0f / 3.0f);
    EXPECT_FALSE(m.GetTerrainChunkScaleOffset(78, H(104), st));
    int32_t nx = 0, ny = 0, first = -1;
    EXPECT_TRUE(m.GetTerrainChunkCounts(H(100), nx, ny));
    EXPECT_EQ(nx * 10 + ny, 23);
    EXPECT_TRUE(m.GetTerrainChunksForRenderer(77, first));
    EXPECT_EQ(first, 0);
}
