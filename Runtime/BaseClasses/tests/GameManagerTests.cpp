#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/tests/BaseClassesTestSupport.h"

namespace
{
// A global-managers file in memory: (path, local identifier) -> instance ID.
class FakeFiles : public IPersistentManager
{
public:
    std::map<std::pair<std::string, int64_t>, int32_t> ids;
    std::vector<int32_t> batchLoaded;
    std::vector<std::string> completelyLoaded;
    int loadFileResult = 0;

    Object* LoadObjectByInstanceID(int32_t) override { return nullptr; }
    void InstanceIDToFileAndPathID(int32_t, int32_t* f, int64_t* p) override { *f = 0; *p = 0; }
    int32_t FileAndPathIDToInstanceID(int32_t, int64_t) override { return 0; }
    void MakeObjectUnpersistent(int32_t, int) override {}
    int32_t GetInstanceIDFromPathAndFileID(const char* path, int64_t local) override
    {
        auto it = ids.find(std::make_pair(std::string(path), local));
        return it != ids.end() ? it->second : 0;
    }
    Object* ReadObjectThreaded(int32_t) override { return nullptr; }
    Object* FindCreatedObject(int32_t) override { return nullptr; }
    bool IsInstanceIDInFilesAndProducible(int32_t) override { return false; }
    void LoadObjects(const int32_t* list, int count) override { batchLoaded.assign(list, list + count); }
    int LoadFileCompletely(const char* path) override
    {
        completelyLoaded.push_back(path);
        return loadFileResult;
    }
};

// Produces one manager per basic slot and places it in the fake file at slot + 1.
class GameManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetPersistentManager(&m_Files);
        for (int i = 0; i < ManagerContext::kManagerCount; ++i)
            SetManagerInContext(i, nullptr);
    }
    void TearDown() override
    {
        for (Object* o : m_Made)
            DeleteObject(o);
        SetPersistentManager(nullptr);
        SetPreloadDataAssetIDsFunc(nullptr);
    }
    template<class T>
    T* Place(const char* path, int64_t local)
    {
        T* o = ProduceTest<T>();
        m_Made.push_back(o);
        m_Files.ids[std::make_pair(std::string(path), local)] = o->GetInstanceID();
        return o;
    }
    void PlaceBasicManagers()
    {
        Place<TestPlayerSettings>("ggm", 1);
        Place<TestInputManager>("ggm", 2);
        Place<TestGraphicsSettings>("ggm", 7);
        Place<TestBuildSettings>("ggm", 11);
        Place<TestQualitySettings>("ggm", 12);
        Place<TestRuntimeInitializeOnLoadManager>("ggm", 17);
    }

    FakeFiles m_Files;
    std::vector<Object*> m_Made;
};
} // namespace

TEST_F(GameManagerTest, ContextSlotsAndExpectedClasses)
{
    ManagerContext& context = GetManagerContext();
    EXPECT_EQ(context.m_ManagerClasses[ManagerContext::kPlayerSettings], &NativeType::PlayerSettings);
    EXPECT_EQ(context.m_ManagerClasses[ManagerContext::kTimeManager], &NativeType::TimeManager);
    EXPECT_EQ(context.m_ManagerClasses[ManagerContext::kNavMeshSettings], &NativeType::NavMeshSettings);
    // Kinds whose classes this system does not have.
    for (int slot : {15, 18, 19, 20})
        EXPECT_EQ(context.m_ManagerClasses[slot], nullptr) << ManagerContext::GetSlotClassName(slot);
    EXPECT_STREQ(ManagerContext::GetSlotClassName(15), "ClusterInputManager");
    EXPECT_STREQ(ManagerContext::GetSlotClassName(23), "NavMeshSettings");

    EXPECT_EQ(GetManagerFromContext(-1), nullptr);
    EXPECT_EQ(GetManagerFromContext(24), nullptr);
    SetManagerInContext(24, reinterpret_cast<Object*>(1)); // out of range: ignored
    EXPECT_TRUE(IsWorldPlaying());
}

TEST_F(GameManagerTest, DestroyingAManagerEmptiesEverySlotThatHoldsIt)
{
    TestTimeManager* m = ProduceTest<TestTimeManager>();
    SetManagerInContext(ManagerContext::kTimeManager, m);
    SetManagerInContext(ManagerContext::kDelayedCallManager, m);
    EXPECT_EQ(GetManagerPtrFromContext(ManagerContext::kTimeManager), m);
    EXPECT_STREQ(m->GetName(), "TimeManager");
    DeleteObject(m);
    EXPECT_FALSE(IsManagerContextSlotSet(ManagerContext::kTimeManager));
    EXPECT_FALSE(IsManagerContextSlotSet(ManagerContext::kDelayedCallManager));

    TestRenderSettings* r = ProduceTest<TestRenderSettings>();
    EXPECT_STREQ(r->GetName(), "RenderSettings");
    EXPECT_TRUE(r->HasData());
    DeleteObject(r);
}

TEST_F(GameManagerTest, BasicLoadSucceeds)
{
    PlaceBasicManagers();
    EXPECT_EQ(LoadBasicGlobalManagers("ggm").to_std(), "");
    EXPECT_TRUE(GetManagerFromContext(ManagerContext::kInputManager)->Is<TestInputManager>());
    EXPECT_NE(GetBuildSettings(), nullptr);
    EXPECT_NE(GetManagerFromContext(ManagerContext::kRuntimeInitializeOnLoadManager), nullptr);
}

TEST_F(GameManagerTest, BasicLoadReportsTheFirstMissingOrWrongManager)
{
    Place<TestPlayerSettings>("ggm", 1);
    Place<TestTimeManager>("ggm", 2); // not an InputManager
    std::string error = LoadBasicGlobalManagers("ggm").to_std();
    EXPECT_EQ(error, "Failed to load InputManager (internal index #1).\r\nMost likely data file is corrupted, or built with mismatching\r\neditor and platform support versions.");
    EXPECT_NE(GetManagerFromContext(ManagerContext::kPlayerSettings), nullptr);
    EXPECT_EQ(GetManagerFromContext(ManagerContext::kInputManager), nullptr); // never the wrong class

    SetPersistentManager(nullptr);
    EXPECT_EQ(LoadBasicGlobalManagers("ggm").to_std(),
              "Failed to load PlayerSettings (internal index #0).\r\nMost likely data file is corrupted, or built with mismatching\r\neditor and platform support versions.");
}

namespace
{
void PreloadIDs(Object*, dynamic_array<int32_t>& out)
{
    out.push_back(11);
    out.push_back(13);
}
} // namespace

TEST_F(GameManagerTest, FullLoadHonoursTheMaskAndLoadsThePreloadData)
{
    PlaceBasicManagers();
    TestTagManager* tags = Place<TestTagManager>("ggm", 3);
    Place<TestTimeManager>("ggm", 8);
    Place<TestPreloadData>("ggm.assets", 1);
    SetPreloadDataAssetIDsFunc(&PreloadIDs);

    Object* previousTags = reinterpret_cast<Object*>(tags); // any marker value the load must keep
    SetManagerInContext(ManagerContext::kTagManager, nullptr);
    EXPECT_EQ(LoadGlobalManagersAndPreload("ggm", "ggm.assets", 0xFFFFFFFFu & ~(1u << 2)).to_std(), "");
    EXPECT_FALSE(IsManagerContextSlotSet(ManagerContext::kTagManager)); // bit 2 clear: left as it was
    EXPECT_NE(GetManagerFromContext(ManagerContext::kTimeManager), nullptr);
    EXPECT_EQ(GetManagerFromContext(ManagerContext::kAudioManager), nullptr); // missing: no error
    EXPECT_EQ(m_Files.batchLoaded, (std::vector<int32_t>{11, 13}));
    EXPECT_EQ(m_Files.completelyLoaded, std::vector<std::string>{"ggm.assets"});

    EXPECT_EQ(LoadGlobalManagersAndPreload("ggm", "ggm.assets", 1u << 2).to_std(), "");
    EXPECT_EQ(GetManagerFromContext(ManagerContext::kTagManager), previousTags);

    m_Files.loadFileResult = 1;
    EXPECT_EQ(LoadGlobalManagersAndPreload("ggm", "ggm.assets", 0).to_std(), "PlayerInitEngineGraphics: Loading game manager assets failed");
    EXPECT_EQ(LoadGlobalManagersAndPreload("ggm", "other.assets", 0).to_std(), "PreloadData is missing. It should always be there.");
}
