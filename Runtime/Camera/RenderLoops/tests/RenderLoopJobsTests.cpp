// The job split of the render loops and the draw batcher with fake nodes: which draws go out as one
// batch call, which alone, and why a batch breaks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/RenderLoopJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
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
