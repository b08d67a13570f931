// Build settings: scene look-ups, path helpers, hash look-ups, the stored layout and the version
// check of old data.

#include "Runtime/Misc/tests/settings/SettingsTestSupport.h"

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Misc/BuildSettings.h"

namespace
{
core::string S(const char* s) { return core::string(s); }

Hash128 H(uint64_t a, uint64_t b)
{
    Hash128 h;
    h.u64[0] = a;
    h.u64[1] = b;
    return h;
}

TEST(BuildSettings, SceneIndicesByNameAndPath)
{
    BuildSettings* b = MakeManager<BuildSettings>();
    b->scenes = {S("Assets/Scenes/Main.vivov"), S("Assets/Scenes/Menu.vivov")};
    struct Case
    {
        const char* query;
        int index;
    } cases[] = {{"menu", 1}, {"Scenes/Main.vivov", 0}, {"assets/scenes/main.vivov", 0}, {"Main.vivov", -1},
                 {"Scenes/Main", -1}, {"", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(b->GetSceneIndex(S(c.query)), c.index) << c.query;
    DeleteObject(b);
}

TEST(BuildSettings, DefaultsOfANewInstance)
{
    BuildSettings* b = MakeManager<BuildSettings>();
    EXPECT_TRUE(b->enableDynamicBatching);
    EXPECT_TRUE(b->hasShadows);
    EXPECT_TRUE(b->hasSoftShadows);
    EXPECT_TRUE(b->hasLocalLightShadows);
    EXPECT_TRUE(b->isDebugBuild);
    EXPECT_TRUE(b->usesOnMouseEvents);
    EXPECT_FALSE(b->hasClusterRendering);
    EXPECT_EQ(b->m_Version, "1.6.0");
    EXPECT_TRUE(b->scenes.empty());
    EXPECT_TRUE(b->m_GraphicsAPIs.empty());
    DeleteObject(b);
}

TEST(BuildSettings, LevelNamesFollowTheScenesAfterLoading)
{
    BuildSettings* b = MakeManager<BuildSettings>();
    b->scenes = {S("a"), S("b"), S("c")};
    b->AwakeAfterLoad(0);
    ASSERT_EQ(b->levelNames.size(), 3u);
    EXPECT_EQ(b->GetLevelName(2), "level2");
    EXPECT_EQ(b->GetLevelName(-1), "");
    EXPECT_EQ(b->GetLevelName(3), "");
    DeleteObject(b);
}

TEST(BuildSettings, PathHelpers)
{
    EXPECT_EQ(BuildSettings::GetFullScenePath(S("Scenes/Main")), "Assets/Scenes/Main.vivov");
    EXPECT_EQ(BuildSettings::GetFullScenePath(S("Assets/Main.VIVOV")), "Assets/Main.VIVOV");
    EXPECT_EQ(BuildSettings::GetFullScenePath(S("AssetsX/Main")), "Assets/AssetsX/Main.vivov");
    EXPECT_TRUE(StartsWithPath(S("Assets"), "Assets/"));
    EXPECT_TRUE(StartsWithPath(S("assets/x"), "Assets/"));
    EXPECT_FALSE(StartsWithPath(S("AssetsX/y"), "Assets/"));
    EXPECT_FALSE(StartsWithPath(S("Ass"), "Assets/"));
    EXPECT_TRUE(StartsWithPath(S("anything"), ""));
    EXPECT_EQ(BuildSettings::StripAssetsFolder(S("Assets/Scenes/Main.vivov")), "Scenes/Main.vivov");
    EXPECT_EQ(BuildSettings::StripAssetsFolder(S("Other/Main.vivov")), "Other/Main.vivov");
}

TEST(BuildSettings, RoundTripKeepsEveryFieldAndSortsClassHashes)
{
    BuildSettings* a = MakeManager<BuildSettings>();
    BuildSettings* b = MakeManager<BuildSettings>();
    a->scenes = {S("Assets/One.vivov"), S("Assets/Two.vivov")};
    a->buildTags = {S("tag")};
    a->buildGUID.data[3] = 42;
    // Each flag read away from its default, so the round trip shows the stored value won.
    a->isDebugBuild = false;
    a->usesOnMouseEvents = false;
    a->hasClusterRendering = true;
    a->m_Version = S("9.4.30f1");
    RuntimeClassHashEntry transform, unknown, none;
    transform.persistentTypeID = 4;
    transform.hash = H(4, 44);
    unknown.persistentTypeID = 99999;
    unknown.hash = H(9, 99);
    none.persistentTypeID = -1;
    none.hash = H(1, 11);
    a->runtimeClassHashes.assign({unknown, transform, none});
    a->scriptHashes.push_back({H(1, 0), H(10, 10)});
    a->scriptHashes.push_back({H(2, 0), H(20, 20)});
    a->m_GraphicsAPIs.push_back(11);
    a->m_GraphicsAPIs.push_back(8);

    dynamic_array<uint8_t> image(kMemTempAlloc);
    WriteObjectToMemory(*a, image, 0);
    ASSERT_TRUE(ReadObjectFromMemory(*b, image, 0));
    b->AwakeAfterLoad(0);
    EXPECT_EQ(b->scenes.size(), 2u);
    EXPECT_EQ(b->GetLevelName(1), "level1");
    EXPECT_EQ(b->buildTags[0], "tag");
    EXPECT_EQ(b->buildGUID.data[3], 42u);
    EXPECT_FALSE(b->isDebugBuild);
    EXPECT_FALSE(b->usesOnMouseEvents);
    EXPECT_TRUE(b->hasClusterRendering);
    EXPECT_EQ(b->m_Version, "9.4.30f1");
    ASSERT_EQ(b->m_GraphicsAPIs.size(), 2u);
    EXPECT_EQ(b->m_GraphicsAPIs[0], 11);

    ASSERT_EQ(b->runtimeClassHashes.size(), 3u);
    EXPECT_EQ(b->runtimeClassHashes[0].persistentTypeID, -1);
    EXPECT_EQ(b->runtimeClassHashes[0].type, nullptr);
    EXPECT_TRUE(b->GetRuntimeClassHash(&NativeType::Transform) == H(4, 44));
    EXPECT_TRUE(b->GetRuntimeClassHash(&NativeType::GameObject) == Hash128());
    ASSERT_NE(b->runtimeClassHashes[2].type, nullptr); // a placeholder keeps the unknown class's hash
    EXPECT_EQ(b->runtimeClassHashes[2].type->persistentTypeID, 99999);
    EXPECT_TRUE(b->GetScriptHash(H(2, 0)) == H(20, 20));
    EXPECT_TRUE(b->GetScriptHash(H(3, 0)) == Hash128());

    // Written back, the entry without a class keeps its -1.
    dynamic_array<uint8_t> again(kMemTempAlloc);
    WriteObjectToMemory(*b, again, 0);
    ASSERT_TRUE(ReadObjectFromMemory(*a, again, 0));
    EXPECT_EQ(a->runtimeClassHashes[0].persistentTypeID, -1);

    TypeTree tree;
    BuildObjectTypeTree(*b, tree, 0);
    TypeTreeIterator hashes = tree.Root().FindByPath("runtimeClassHashes");
    ASSERT_FALSE(hashes.IsNull());
    EXPECT_STREQ(hashes.TypeName(), "map");
    EXPECT_EQ(tree.Root().GetNode().m_Version, 2);
    DeleteObject(a);
    DeleteObject(b);
}

TEST(BuildSettings, VersionCheckOfStoredData)
{
    for (const char* passing : {"5.0.0a1", "5.0.0b1", "5.0.0", "9.4.30f1"})
    {
        BuildSettings* a = MakeManager<BuildSettings>();
        a->m_Version = S(passing);
        dynamic_array<uint8_t> image(kMemTempAlloc);
        WriteObjectToMemory(*a, image, 0);
        EXPECT_TRUE(ReadObjectFromMemory(*a, image, 0)) << passing;
        DeleteObject(a);
    }
}

using BuildSettingsDeathTest = ::testing::Test;

TEST_F(BuildSettingsDeathTest, OlderDataEndsTheProcess)
{
    for (const char* failing : {"4.99.9p9", "5.0.0a0", "1.6.0"})
    {
        EXPECT_EXIT(
            {
                BuildSettings* a = MakeManager<BuildSettings>();
                a->m_Version = S(failing);
                dynamic_array<uint8_t> image(kMemTempAlloc);
                WriteObjectToMemory(*a, image, 0);
                ReadObjectFromMemory(*a, image, 0);
            },
            ::testing::ExitedWithCode(1), "")
            << failing;
    }
}
} // namespace
