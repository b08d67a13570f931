// The culling results record (fences, snapshot, providers), the scene culling jobs and the
// per-node lighting choice.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "Runtime/Camera/LightSettingsBlock.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Jobs/JobQueue.h"
#include "tests/support/TestStartup.h"

namespace
{
class PlainRenderer : public BaseRenderer
{
public:
    PlainRenderer() : BaseRenderer(1u) {}
    AABB GetRendererWorldBounds() const override { return AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)); }
};

struct JobLog
{
    std::mutex mutex;
    std::vector<std::pair<int32_t, int> > calls; // first index seen, count
};

void RecordJob(const RendererRegistryNode*, const AABB*, IndexList& visible, void* user)
{
    JobLog& log = *static_cast<JobLog*>(user);
    std::lock_guard<std::mutex> lock(log.mutex);
    log.calls.emplace_back(visible.m_Size > 0 ? visible.m_Indices[0] : -1, visible.m_Size);
}

// A scene of n unit boxes on the origin; every tenth casts shadows only.
struct NodeScene
{
    explicit NodeScene(int n) : nodes(static_cast<size_t>(n)), bounds(static_cast<size_t>(n), AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)))
    {
        for (int i = 0; i < n; ++i)
        {
            nodes[static_cast<size_t>(i)].m_Renderer = &renderer;
            if (i % 10 == 9)
                nodes[static_cast<size_t>(i)].m_Flags = 3u << RendererRegistryNode::kShadowCastingShift;
        }
    }
    PlainRenderer renderer;
    std::vector<RendererRegistryNode> nodes;
    std::vector<AABB> bounds;
};

class JobQueueScope
{
public:
    explicit JobQueueScope(int workers) { CreateJobQueue("Job", "Worker", workers); }
    ~JobQueueScope() { DestroyJobQueue(); }
};
} // namespace

TEST(SceneCullingJobs, ThousandObjectsWithFourWorkersRunInFourJobsOf250AndJoinInIndexOrder)
{
    NodeScene scene(1000);
    for (int workers : {4, 0})
    {
        JobQueueScope queue(workers);
        JobLog log;
        CullResults results;
        CullingParameters& p = results.m_Parameters;
        p.m_NodeSets[kCullingNodesDynamic] = CullingNodeSet{scene.bounds.data(), scene.nodes.data(), 1000};
        p.m_UserCallback = &RecordJob;
        p.m_UserData = &log;
        EXPECT_EQ(CountNonEmptyNodeSets(p), 1);
        results.AllocateVisibleLists();
        ScheduleSceneCulling(results);
        results.WaitAll();
        // Empty node sets schedule nothing.
        for (int kind : {0, 2, 3, 4, 5})
            EXPECT_TRUE(results.m_RendererCullingFences[kind].IsEmpty()) << kind;

        std::sort(log.calls.begin(), log.calls.end());
        if (workers == 4)
        {
            // Each job keeps 225 of its 250 (the shadows-only ones are dropped).
            const std::vector<std::pair<int32_t, int> > expected = {{0, 225}, {250, 225}, {500, 225}, {750, 225}};
            EXPECT_EQ(log.calls, expected);
        }
        const IndexList& v = results.m_Visible[kCullingNodesDynamic];
        ASSERT_EQ(v.m_Size, 900);
        for (int i = 0; i < v.m_Size; ++i)
        {
            EXPECT_NE(v.m_Indices[i] % 10, 9);
            if (i > 0)
                ASSERT_LT(v.m_Indices[i - 1], v.m_Indices[i]);
        }
    }
}

TEST(CullResults, DestroyingTheRecordWaitsForItsRunningJobs)
{
    // The queue always keeps at least one worker, which may take a deferred job before anyone
    // waits for it: the jobs hold until the record is about to go, so whether they started early
    // or are run by the wait, only the record's own wait can make all three finish in time.
    JobQueueScope queue(0);
    static std::atomic<int> ran;
    static std::atomic<bool> go;
    ran = 0;
    go = false;
    const JobFunc job = [](void*) {
        while (!go.load())
            std::this_thread::yield();
        ++ran;
    };
    {
        CullResults results;
        ScheduleJob(results.m_LightGatheringFence, job, nullptr, kJobScheduleDeferred);
        ScheduleJob(results.m_ReflectionProbeCullingFence, job, nullptr, kJobScheduleDeferred);
        results.m_ShadowCullingFences.resize(1);
        ScheduleJob(results.m_ShadowCullingFences[0], job, nullptr, kJobScheduleDeferred);
        EXPECT_EQ(ran.load(), 0);
        go = true;
    }
    EXPECT_EQ(ran.load(), 3);
}

TEST(CullResults, TheSnapshotIsBuiltOnceAndMayOutliveTheRecord)
{
    static int added, cleaned;
    added = cleaned = 0;
    LightSettingsBlock* light = LightSettingsBlock::Create(kMemDefault);
    RenderSceneSnapshot* snapshot = nullptr;
    {
        CullResults results;
        CulledLight culled;
        light->Retain();
        culled.light = light;
        results.m_Lights.push_back(culled);
        RenderNodeProvider provider;
        provider.addNodes = [](void*, RenderNodeQueue& queue, int first) {
            ++added;
            queue.GetNodeStorage().resize(static_cast<size_t>(first + 2));
            return first + 2;
        };
        provider.cleanup = [](void*) { ++cleaned; };
        results.m_NodeProviders.push_back(provider);

        snapshot = GetOrCreateRenderSceneSnapshot(results);
        EXPECT_EQ(GetOrCreateRenderSceneSnapshot(results), snapshot);
        EXPECT_EQ(added, 1);
        EXPECT_EQ(snapshot->m_Queue.GetSize(), 2u);
        ASSERT_EQ(snapshot->m_Lights.size(), 1u);
        EXPECT_EQ(light->GetRefCount(), 3); // owner, record, snapshot
        snapshot->Retain();
    }
    EXPECT_EQ(cleaned, 1);
    EXPECT_EQ(snapshot->GetRefCount(), 1);
    EXPECT_EQ(light->GetRefCount(), 2);
    snapshot->Release();
    EXPECT_EQ(light->GetRefCount(), 1);
    light->Release();
}

TEST(CullResults, ARendererTypeWithAnEmptyListGetsNoCallback)
{
    static std::vector<int> calls;
    calls.clear();
    VisibleRendererTypeCallback one = [](const std::vector<BaseRenderer*>& list, void*) { calls.push_back(static_cast<int>(list.size())); };
    VisibleRendererTypeCallback two = [](const std::vector<BaseRenderer*>&, void*) { calls.push_back(-2); };
    RegisterVisibleRendererTypeCallback(1, one);
    RegisterVisibleRendererTypeCallback(2, two);
    PlainRenderer renderer;
    CullResults results;
    results.m_VisibleByRendererType[1].push_back(&renderer);
    InvokeVisibleRendererTypeCallbacks(results, nullptr);
    EXPECT_EQ(calls, std::vector<int>({1}));
    UnregisterVisibleRendererTypeCallback(1, one);
    UnregisterVisibleRendererTypeCallback(2, two);
}

TEST(CullResults, SetCullingPlanesCopiesTheViewAndClearsTheFlags)
{
    CullingParameters p;
    p.m_Flags = 7;
    LODParameters lod;
    lod.fieldOfView = 40.0f;
    lod.viewportPixelHeight = 600;
    Plane planes[6];
    for (int i = 0; i < 6; ++i)
        planes[i] = Plane(Vector3f(0, 1, 0), static_cast<float>(i));
    SetCullingPlanes(p, lod, 0x5u, 0x9ull, planes, 6);
    EXPECT_EQ(p.m_CullingPlaneCount, 6);
    EXPECT_EQ(p.m_CullingPlanes[5].distance, 5.0f);
    EXPECT_EQ(p.m_CullingMask, 0x5u);
    EXPECT_EQ(p.m_SceneCullingMask, 0x9ull);
    EXPECT_EQ(p.m_LodParameters.viewportPixelHeight, 600);
    EXPECT_EQ(p.m_Flags, 0u);
}

TEST(LightingSourceKind, TheKindFollowsLightmapsProbesAndLodMembership)
{
    const struct
    {
        uint32_t passFlags;
        int32_t usage;
        uint16_t lightmap, dynamicLightmap;
        uint32_t lodMask;
        bool flag;
        int kind;
    } cases[] = {
        {0, 0, 0xFFFF, 3, 0, false, 0},      // a real-time lightmap wins over everything
        {3, 4, 0xFFFF, 0xFFFF, 0, false, 5}, // proxy volume
        {2, 1, 0xFFFF, 0xFFFF, 0, false, 4}, // probes
        {1, 1, 0xFFFF, 0xFFFF, 0, false, 1}, // probes not wanted by the pass
        {1, 3, 0xFFFF, 0xFFFF, 0, false, 4}, // usage 3 asks pass bit 0
        {2, 1, 5, 0xFFFF, 0, false, 0},      // baked lightmap
        {2, 1, 5, 0xFFFF, 2, true, 3},       // lightmapped LOD member with probes
        {2, 1, 0xFFFE, 0xFFFF, 2, true, 4},  // 0xFFFE counts as no lightmap
        {2, 1, 5, 0xFFFF, 1, true, 0},       // a LOD mask of 1 is not a membership
        {0, 0, 0xFFFF, 0xFFFF, 0, false, 1},
    };
    for (const auto& c : cases)
    {
        LightingSourceInputs node;
        node.lightProbeUsage = c.usage;
        node.staticLightmapIndex = c.lightmap;
        node.dynamicLightmapIndex = c.dynamicLightmap;
        node.lodMembershipMask = c.lodMask;
        EXPECT_EQ(GetLightingSourceKind(c.passFlags, node, c.flag), c.kind) << c.passFlags << " " << c.usage << " " << c.lightmap;
    }
}
