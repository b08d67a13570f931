// The job split of the render loops and the draw batcher with fake nodes: which draws go out as one
// batch call, which alone, and why a batch breaks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/PerDrawState.h"
#include "Runtime/Camera/RenderLoops/RenderLoopJobs.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/PassStateContext.h"

namespace
{
struct SplitCase
{
    const char* name;
    std::vector<RenderJobRange> (*split)(int, int);
    int items;
    int jobs;
    std::vector<int> sizes;
};

std::vector<RenderJobRange> ForwardWithDefaultMinimum(int items, int jobs)
{
    return SplitForwardRenderJobs(items, jobs, 128);
}

TEST(RenderLoopJobs, SplitTable)
{
    const SplitCase cases[] = {
        {"forward 1000 items on 4 jobs", &ForwardWithDefaultMinimum, 1000, 4, {251, 251, 251, 247}},
        {"forward empty list still makes one job", &ForwardWithDefaultMinimum, 0, 4, {0}},
        {"forward minimum per job wins", &ForwardWithDefaultMinimum, 300, 4, {128, 128, 44}},
        {"forward single device job", &ForwardWithDefaultMinimum, 1000, 1, {1000}},
        {"depth 1000 items on 4 jobs", &SplitDepthPassRenderJobs, 1000, 4, {250, 250, 250, 250}},
        {"depth few items stay in one job", &SplitDepthPassRenderJobs, 255, 4, {255}},
        {"depth remainder goes to the last job", &SplitDepthPassRenderJobs, 1003, 4, {250, 250, 250, 253}},
        {"depth empty list starts nothing", &SplitDepthPassRenderJobs, 0, 4, {}},
        {"motion 1000 items on 2 workers", &SplitMotionVectorRenderJobs, 1000, 2, {501, 499}},
        {"motion without workers", &SplitMotionVectorRenderJobs, 10, 0, {10}},
    };
    for (const SplitCase& c : cases)
    {
        const std::vector<RenderJobRange> ranges = c.split(c.items, c.jobs);
        std::vector<int> sizes;
        int expectedStart = 0;
        for (const RenderJobRange& r : ranges)
        {
            EXPECT_EQ(expectedStart, r.start) << c.name;
            expectedStart = r.end;
            sizes.push_back(r.end - r.start);
        }
        EXPECT_EQ(c.sizes, sizes) << c.name;
    }
}

// ---- the batcher ----

std::vector<std::string> g_Calls;

void DrawOne(const RenderNodeQueue&, int node, int, int subMesh)
{
    g_Calls.push_back("draw " + std::to_string(node) + "/" + std::to_string(subMesh));
}

void DrawMany(const RenderNodeQueue&, const RenderNodeBatch& batch)
{
    std::string s = "batch";
    for (int i = 0; i < batch.count; ++i)
        s += " " + std::to_string(batch.draws[i].nodeIndex);
    g_Calls.push_back(s);
}

struct BatcherFixture : ::testing::Test
{
    GfxDevice device{kMemGfxDevice};
    PassStateContext state;
    RenderNodeQueue queue;

    void SetUp() override { g_Calls.clear(); }
    // Nodes with the test callbacks: batch word and LOD fade per node.
    void MakeNodes(const std::vector<std::pair<uint32_t, float> >& nodes)
    {
        auto& storage = queue.GetNodeStorage();
        storage.resize(nodes.size());
        for (size_t i = 0; i < nodes.size(); ++i)
        {
            storage[i].drawCallback = &DrawOne;
            storage[i].batchCallback = &DrawMany;
            storage[i].batchFlags = kRenderNodeBatchable;
            storage[i].batchWord = nodes[i].first;
            storage[i].lodFade = nodes[i].second;
        }
        queue.SetPreparedCount(static_cast<int>(nodes.size()));
    }
    std::vector<std::string> DrawAll(int batchingMode, bool unbatched = false)
    {
        DrawBatcher batcher(state, queue, device, true, false, unbatched);
        batcher.PassApplied(0x7, batchingMode, false);
        for (size_t i = 0; i < queue.GetSize(); ++i)
            batcher.AddDraw(static_cast<uint32_t>(i), 0);
        batcher.Flush();
        return g_Calls;
    }
};

TEST_F(BatcherFixture, BatchBreaksByBatchWordAndLODFade)
{
    struct Case
    {
        const char* name;
        int mode;
        std::vector<std::pair<uint32_t, float> > nodes;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"same word joins", kBatchFreely, {{1, 0}, {1, 0}, {1, 0}}, {"batch 0 1 2"}},
        {"another word starts a new batch", kBatchFreely, {{1, 0}, {2, 0}, {2, 0}}, {"draw 0/0", "batch 1 2"}},
        {"mode 2 sends a fading node alone", kBatchOnlyWithoutLODFade, {{1, 0}, {1, 0.5f}, {1, 0}}, {"draw 0/0", "draw 1/0", "draw 2/0"}},
        {"mode 2 batches nodes without fade", kBatchOnlyWithoutLODFade, {{1, 0}, {1, 0}}, {"batch 0 1"}},
        {"mode 1 never batches", kBatchNever, {{1, 0}, {1, 0}}, {"draw 0/0", "draw 1/0"}},
    };
    for (const Case& c : cases)
    {
        g_Calls.clear();
        MakeNodes(c.nodes);
        EXPECT_EQ(c.calls, DrawAll(c.mode)) << c.name;
    }
}

TEST_F(BatcherFixture, UnbatchedAndUnappliedPasses)
{
    MakeNodes({{1, 0}, {1, 0}});
    EXPECT_EQ((std::vector<std::string>{"draw 0/0", "draw 1/0"}), DrawAll(kBatchFreely, true));

    // A pass that failed to apply drops its draws.
    g_Calls.clear();
    DrawBatcher batcher(state, queue, device, true, false, false);
    batcher.PassApplied(-1, kBatchFreely, false);
    batcher.AddDraw(0, 0);
    batcher.Flush();
    EXPECT_TRUE(g_Calls.empty());
}

TEST_F(BatcherFixture, CanJoinBatchReasons)
{
    MakeNodes({{1, 0}, {2, 0}});
    queue.GetNode(1).customPropertiesHash = 5;
    DrawBatcher batcher(state, queue, device, true, false, false);
    batcher.PassApplied(0x7, kBatchFreely, false);
    batcher.AddDraw(0, 0);
    EXPECT_EQ(kBatchJoins, batcher.CanJoinBatch(queue.GetNode(0), 0));
    EXPECT_EQ(kBatchBreakBatchWord, batcher.CanJoinBatch(queue.GetNode(1), 0));
    queue.GetNode(1).batchWord = 1;
    EXPECT_EQ(kBatchBreakInstancingInactive, batcher.CanJoinBatch(queue.GetNode(1), 0));
}

TEST(LightProbeModes, NodeModeFromUsageLightmapsAndProbes)
{
    struct Case
    {
        const char* name;
        int usage;
        uint16_t lightmap, dynamicLightmap;
        bool probes;
        int mode;
    };
    const Case cases[] = {
        {"no probes: ambient", 1, 0xFFFF, 0xFFFF, false, 1},
        {"probes blend", 1, 0xFFFF, 0xFFFF, true, 4},
        {"lightmapped", 1, 0, 0xFFFF, true, 0},
        {"realtime lightmap wins", 4, 0xFFFF, 0, true, 0},
        {"renderer's own values", 4, 0xFFFF, 0xFFFF, false, 5},
        {"usage off", 0, 0xFFFF, 0xFFFF, true, 1},
    };
    for (const Case& c : cases)
    {
        LightProbeContext context;
        context.hasProbes = context.hasOcclusion = c.probes;
        RenderNode node;
        node.lightProbeUsage = c.usage;
        node.lightmapIndex = c.lightmap;
        node.dynamicLightmapIndex = c.dynamicLightmap;
        EXPECT_EQ(c.mode, GetNodeProbeMode(context, node, false)) << c.name;
    }
}

// The SH and probe-occlusion values a draw receives, as the G-buffer loop sets them per object.
TEST_F(BatcherFixture, ProbeTrackersGiveEachDrawItsProbeValues)
{
    if (!PropertyNameRegistryExists())
        InitializePropertyNameRegistry();
    MakeNodes({{1, 0}, {1, 0}, {1, 0}});
    ShaderPropertySheet own(kMemTempAlloc);
    const float sh[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    const float occlusionValue[4] = {0.5f, 0.25f, 1, 1};
    own.SetVector(FastPropertyName("vivov_SHAr"), sh);
    own.SetVector(FastPropertyName("vivov_ProbesOcclusion"), occlusionValue);
    queue.GetNode(2).customProperties = &own;
    LightProbeContext context;
    context.ambient.AddAmbient(ColorRGBAf(0.5f, 0.25f, 0.125f, 1));
    SHShaderConstants ambient;
    GetShaderConstants(context.ambient, ambient);
    const std::vector<ProbeProxyRecord> proxies;

    DrawBatcher batcher(state, queue, device, true, false, false);
    ProbeStateTracker tracker(batcher, state);
    ProbeOcclusionTracker occlusion(batcher);
    struct Case
    {
        const char* name;
        uint32_t node;
        int mode;
        bool occlusionWanted;
        Vector4f shAr;
        Vector4f occlusion;
    };
    const Case cases[] = {
        {"lightmapped: neutral, no occlusion", 0, 0, true, Vector4f(0, 0, 0, 0), Vector4f(1, 1, 1, 1)},
        {"ambient probe", 1, 1, true, ambient.vectors[0], Vector4f(1, 1, 1, 1)},
        {"the renderer's own values", 2, 5, true, Vector4f(0.1f, 0.2f, 0.3f, 0.4f), Vector4f(0.5f, 0.25f, 1, 1)},
        {"occlusion not wanted", 2, 5, false, Vector4f(0.1f, 0.2f, 0.3f, 0.4f), Vector4f(1, 1, 1, 1)},
    };
    for (const Case& c : cases)
    {
        tracker.Set(context, proxies, c.mode, queue.GetNode(c.node));
        occlusion.SetForNode(context, c.occlusionWanted, c.mode, queue.GetNode(c.node));
        const BuiltinVectorValue& a = device.GetBuiltinParamValues().vectors[kShaderVecSHAr];
        const BuiltinVectorValue& o = device.GetBuiltinParamValues().vectors[kShaderVecProbesOcclusion];
        EXPECT_EQ(c.shAr, Vector4f(a.x, a.y, a.z, a.w)) << c.name;
        EXPECT_EQ(c.occlusion, Vector4f(o.x, o.y, o.z, o.w)) << c.name;
        EXPECT_EQ(1.0f, device.GetBuiltinParamValues().vectors[kShaderVecSHAr + 6].w) << c.name; // vivov_SHC w stays 1
    }
    // Unchanged values leave the pending batch alone.
    batcher.PassApplied(0x7, kBatchFreely, false);
    batcher.AddDraw(2, 0);
    tracker.Set(context, proxies, 5, queue.GetNode(2));
    occlusion.SetForNode(context, false, 5, queue.GetNode(2));
    EXPECT_EQ(1u, batcher.GetPendingCount());
    tracker.Set(context, proxies, 1, queue.GetNode(1));
    EXPECT_EQ(0u, batcher.GetPendingCount());
}

TEST(DynamicPropertySheet, PendingEntriesAnswerTheDynamicQuery)
{
    DynamicPropertySheet sheet(kMemTempAlloc);
    EXPECT_FALSE(sheet.HasDynamicProperties());
    sheet.GetPendingEntries().push_back(DynamicPropertySheet::Entry());
    EXPECT_TRUE(sheet.HasDynamicProperties());
    sheet.ClearAll();
    EXPECT_FALSE(sheet.HasDynamicProperties());
}
} // namespace
