// The texture streaming manager with real 2D textures: registration through the texture's own
// notices, non-streaming accounting, full-quality reloads capped by the file requests in flight,
// and its place in the player loop.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/DestroyObjects.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/RendererRegistry.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Renderer/Renderer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureClasses.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Rendering/TextureStreamingTables.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Streaming/TextureStreamingManager.h"
#include "tests/support/TestStartup.h"

namespace
{
class StreamingEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        TestStartup startup;
        startup.setMainThread = true;
        startup.staticInitializers = {&RegisterMessageStaticInit, &RegisterTransformDispatchStaticInit, &RegisterTransformAccessRegistryStaticInit,
                                      &RegisterTextureStaticInit, &RegisterTextureStreamingModule};
        startup.bindClasses = [] {
            BindGameObjectClasses();
            BindTransformClasses();
            BindBehaviourClasses();
            BindTagManagerClass();
            BindRendererClasses();
            BindMeshClasses();
            BindMeshComponentClasses();
            BindTextureClasses();
        };
        startup.buildMessageSupportTable = true;
        StartTestEngine(startup);
        CreateTestTagManager();
        static GfxDevice device(kMemGfxDevice);
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
    }
};
::testing::Environment* const g_Env = ::testing::AddGlobalTestEnvironment(new StreamingEnvironment());

// Requests are accepted and complete when the test says so.
std::map<Texture2D*, int32_t> g_Requested;
bool g_Loaded = false;
bool FakeRequest(Texture2D& t, int32_t level)
{
    g_Requested[&t] = level;
    return true;
}
bool FakeLoaded(Texture2D&)
{
    return g_Loaded;
}

class TextureStreamingManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Caps = GetGraphicsCaps();
        GetGraphicsCaps().hasMipStreaming = 1;
        m_Quality = static_cast<QualitySettings*>(Object::Produce(TypeOf<QualitySettings>(), TypeOf<QualitySettings>(), 0, kMemBaseObject,
                                                                  kCreateObjectDefault));
        m_Quality->Reset();
        SetManagerInContext(ManagerContext::kQualitySettings, m_Quality);
        g_Requested.clear();
        g_Loaded = false;
    }
    void TearDown() override
    {
        for (Texture2D* t : m_Textures)
            DeleteObject(t);
        SetManagerInContext(ManagerContext::kQualitySettings, nullptr);
        DeleteObject(m_Quality);
        GetGraphicsCaps() = m_Caps;
    }
    Texture2D* MakeTexture(int size, bool streaming, bool mips = true)
    {
        Texture2D* t = static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
        t->Reset();
        t->SetStreamingMipmaps(streaming);
        EXPECT_TRUE(t->InitTexture(size, size, kTexFormatRGBA32, mips ? static_cast<uint32_t>(Texture2D::kMipmapsFlag) : 0u));
        m_Textures.push_back(t);
        return t;
    }
    void Delete(Texture2D* t)
    {
        m_Textures.erase(std::find(m_Textures.begin(), m_Textures.end(), t));
        DeleteObject(t);
    }

    GraphicsCaps m_Caps;
    QualitySettings* m_Quality = nullptr;
    std::vector<Texture2D*> m_Textures;
};

// The manager outlives each test; every test leaves it inactive.
struct ManagerScope
{
    TextureStreamingManager& m = *GetTextureStreamingManagerPtr();
    ManagerScope() { m.SetTextureOps({&FakeRequest, &FakeLoaded}); }
    ~ManagerScope()
    {
        m.SetActive(false);
        m.SetMemoryBudget(0.0f);
        m.SetTextureOps(TextureStreamingManager::DefaultTextureOps());
    }
};
} // namespace

TEST_F(TextureStreamingManagerTest, ModuleInstallsTheManagerInThePlayerLoop)
{
    ASSERT_NE(GetTextureStreamingManagerPtr(), nullptr);
    EXPECT_NE(GetPlayerLoopSlots().slots[kPlayerLoop_EarlyUpdate_UpdateTextureStreamingManager], nullptr);
}

TEST_F(TextureStreamingManagerTest, NonStreamingTexturesAreCountedAndLeaveBySwappingWithTheLast)
{
    ManagerScope scope;
    scope.m.SetMemoryBudget(64.0f);
    scope.m.SetActive(true);
    ASSERT_TRUE(scope.m.IsRegistered());
    // Textures made after the first activation register themselves.
    Texture2D* plain = MakeTexture(8, false);
    Texture2D* single = MakeTexture(8, true, false); // one mip level: never streamed
    Texture2D* third = MakeTexture(4, false);
    EXPECT_EQ(scope.m.GetStreamingTextureCount(), 0);
    const uint64_t all = plain->GetStorageMemorySize() + single->GetStorageMemorySize() + third->GetStorageMemorySize();
    EXPECT_EQ(scope.m.GetNonStreamingMemory(), all);
    EXPECT_EQ(single->GetStorageMemorySize(), 8u * 8u * 4u);

    const int32_t middle = single->GetStreamingIndex();
    ASSERT_EQ(middle, plain->GetStreamingIndex() + 1);
    ASSERT_EQ(third->GetStreamingIndex(), middle + 1);
    Delete(single);
    EXPECT_EQ(third->GetStreamingIndex(), middle);
    EXPECT_EQ(scope.m.GetNonStreamingMemory(), all - 8u * 8u * 4u);
    EXPECT_TRUE(scope.m.RemoveTexture(*third));
    EXPECT_FALSE(scope.m.RemoveTexture(*third));
    EXPECT_EQ(scope.m.GetNonStreamingMemory(), plain->GetStorageMemorySize());

    // Off: the statistics are recomputed from what is registered.
    scope.m.SetActive(false);
    scope.m.Update();
    EXPECT_EQ(scope.m.GetStatistics().memory.total, static_cast<int64_t>(scope.m.GetNonStreamingMemory()));
    EXPECT_EQ(scope.m.GetStatistics().memory.current, -1);
}

TEST_F(TextureStreamingManagerTest, FullQualityReloadIssuesAtMostTheFreeFileRequestsAFrame)
{
    ManagerScope scope;
    m_Quality->GetCurrentForWriting().streamingMipmapsMaxFileIORequests = 4;
    m_Quality->GetCurrentForWriting().streamingMipmapsMaxLevelReduction = 2;
    Texture::SetMasterTextureLimit(0, false);
    scope.m.SetMemoryBudget(64.0f);
    scope.m.SetActive(true);
    std::vector<Texture2D*> textures;
    for (int i = 0; i < 6; ++i)
        textures.push_back(MakeTexture(64, true));
    ASSERT_TRUE(scope.m.IsStreamingActive());
    ASSERT_EQ(scope.m.GetStreamingTextureCount(), 6);
    for (Texture2D* t : textures)
        EXPECT_EQ(scope.m.GetLoadedLevel(*t), 2); // registered while effective: the largest reduction

    // A budget of 0 turns streaming off: everything comes back to full quality, four files at a time.
    scope.m.SetMemoryBudget(0.0f);
    EXPECT_FALSE(scope.m.IsStreamingActive());
    EXPECT_TRUE(scope.m.IsLoadingAll());
    scope.m.Update();
    EXPECT_EQ(g_Requested.size(), 4u);
    EXPECT_EQ(scope.m.GetPendingRequests(), 4);
    scope.m.Update(); // nothing loaded yet: no room for more
    EXPECT_EQ(g_Requested.size(), 4u);
    EXPECT_EQ(scope.m.GetStatistics().mipRequests, 4);

    g_Loaded = true;
    scope.m.Update(); // the four complete; the last two go out
    EXPECT_EQ(g_Requested.size(), 6u);
    for (const auto& r : g_Requested)
        EXPECT_EQ(r.second, 0);
    EXPECT_TRUE(scope.m.IsLoadingAll());
    scope.m.Update();
    EXPECT_FALSE(scope.m.IsLoadingAll());
    for (Texture2D* t : textures)
        EXPECT_EQ(scope.m.GetLoadedLevel(*t), 0);
    EXPECT_EQ(scope.m.GetPendingRequests(), 0);
}

TEST_F(TextureStreamingManagerTest, WithThreeRequestsPendingOfFourOnlyOneMoreGoesOut)
{
    ManagerScope scope;
    m_Quality->GetCurrentForWriting().streamingMipmapsMaxFileIORequests = 4;
    m_Quality->GetCurrentForWriting().streamingMipmapsMaxLevelReduction = 3;
    scope.m.SetMemoryBudget(64.0f);
    scope.m.SetActive(true);
    for (int i = 0; i < 5; ++i)
        MakeTexture(64, true);
    m_Quality->GetCurrentForWriting().streamingMipmapsMaxFileIORequests = 3;
    scope.m.SetMemoryBudget(0.0f);
    scope.m.Update();
    ASSERT_EQ(scope.m.GetPendingRequests(), 3);
    m_Quality->GetCurrentForWriting().streamingMipmapsMaxFileIORequests = 4;
    scope.m.Update();
    EXPECT_EQ(scope.m.GetPendingRequests(), 4);
    EXPECT_EQ(g_Requested.size(), 4u);
}

TEST_F(TextureStreamingManagerTest, JobOrderIssuesAtMostTheFreeFileRequestsAFrame)
{
    ManagerScope scope;
    m_Quality->GetCurrentForWriting().streamingMipmapsMaxFileIORequests = 4;
    m_Quality->GetCurrentForWriting().streamingMipmapsMaxLevelReduction = 2;
    m_Quality->GetCurrentForWriting().streamingMipmapsAddAllCameras = false;
    scope.m.SetMemoryBudget(64.0f);
    scope.m.SetActive(true);
    std::vector<Texture2D*> textures;
    for (int i = 0; i < 6; ++i)
    {
        textures.push_back(MakeTexture(64, true));
        scope.m.SetRequestedLevelOverride(*textures.back(), 0); // wanted at full detail whatever the cameras say
        EXPECT_EQ(scope.m.GetLoadedLevel(*textures.back()), 2);
    }
    // One renderer in the scene gives the job something to run over.
    const char* components[] = {"Transform", "MeshRenderer", nullptr};
    GameObject* go = CreateNamedGameObjectWithFlags("Streamed", true, 0, components);
    GetRendererRegistry().ApplyPendingChanges();
    ASSERT_EQ(scope.m.GetRendererCount(), 1u);

    scope.m.Update(); // the first job runs
    EXPECT_TRUE(g_Requested.empty());
    scope.m.Update(); // its order: six textures want more detail, four may load at once
    EXPECT_EQ(g_Requested.size(), 4u);
    for (const auto& r : g_Requested)
        EXPECT_EQ(r.second, 0);
    EXPECT_EQ(scope.m.GetPendingRequests(), 4);
    scope.m.Update();
    EXPECT_EQ(g_Requested.size(), 4u);
    g_Loaded = true;
    scope.m.Update(); // the four complete; the next job's order brings the last two
    scope.m.Update();
    EXPECT_EQ(g_Requested.size(), 6u);
    for (Texture2D* t : textures)
        EXPECT_EQ(scope.m.GetWantedLevel(*t), 0);

    DestroyWithoutChecks(go);
    GetRendererRegistry().ApplyPendingChanges();
    EXPECT_EQ(scope.m.GetRendererCount(), 0u);
}
