// The streaming job over hand-built tables: levels from cameras and overrides, the merge, the
// budget fit (reduction walk and keeping detail) and the request order.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Rendering/TextureStreamingJob.h"
#include "Runtime/Rendering/TextureStreamingTables.h"

namespace
{
class TextureStreamingJobTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { GetMemoryManager().InitializeMainThread(); }
};

struct Tex
{
    int size = 256;
    int priority = 0;
    uint8_t override = 255;
    uint8_t level = 0; // requested and loaded
};

// 256 x 256 at 4 bytes a pixel: bytes of levels k..8.
constexpr int64_t kMem256[9] = {349524, 87380, 21844, 5460, 1364, 340, 84, 20, 4};

// One renderer (bounds at `centre`, no extent) linking every texture with metric `metric`.
struct StreamingScene
{
    StreamingTextureTable* data = StreamingTextureTable::Create();
    StreamingMipResults* results = StreamingMipResults::Create();
    ~StreamingScene()
    {
        data->Release();
        results->Release();
    }
    StreamingScene(const std::vector<Tex>& textures, float centreZ, float extent = 0.0f, float metric = 1.0f)
    {
        for (const Tex& t : textures)
            data->AddTexture(t.size, t.size, 0, t.override, t.priority, t.level);
        const uint32_t r = data->AddRenderer();
        StreamingRenderer& rec = data->GetRenderers()[r];
        const float bounds[6] = {0.0f, 0.0f, centreZ, extent, extent, extent};
        std::memcpy(rec.bounds, bounds, sizeof(bounds));
        std::vector<StreamingTextureRef> links(textures.size());
        for (size_t i = 0; i < links.size(); ++i)
        {
            links[i].textureIndex = static_cast<uint32_t>(i);
            std::memcpy(&links[i].data, &metric, sizeof(metric));
        }
        data->AllocRendererTexturesFrom(r, static_cast<uint32_t>(links.size()), links.data());
    }
    const TextureStreamingStatistics Run(int64_t budget, int minLevel, int maxLevel, int cameras = 1, int maxRequests = 8)
    {
        StreamingCamera camera;
        camera.fieldOfView = 90.0f;
        camera.pixelHeight = 200; // (100 / tan 45)^2 = 10000
        TextureStreamingJob job;
        EXPECT_TRUE(job.Prepare(*data, *results, 0, budget, 0, minLevel, maxLevel, maxRequests, &camera, static_cast<size_t>(cameras)));
        EXPECT_EQ(data->GetRefCount(), 2);
        TextureStreamingJob::Run(&job);
        EXPECT_EQ(data->GetRefCount(), 1);
        return job.GetStatistics();
    }
    uint8_t Wanted(int slot) const { return results->GetMerged()[slot].level; }
    uint8_t Budgeted(int slot) const { return results->GetMerged()[slot].secondLevel; }
    std::vector<uint32_t> Order() const
    {
        return std::vector<uint32_t>(results->GetExtra().begin(), results->GetExtra().begin() + results->GetExtraUsed());
    }
};
} // namespace

TEST_F(TextureStreamingJobTest, WantedLevelsFromCamerasOverridesAndRange)
{
    struct Case
    {
        const char* what;
        uint8_t override;
        float centreZ, extent, metric;
        int size, minLevel, maxLevel, cameras;
        int wanted;
    } cases[] = {
        {"override wins however near", 3, 0.0f, 5.0f, 1.0f, 256, 0, 5, 1, 3},
        {"override clamped to the levels", 6, 0.0f, 5.0f, 1.0f, 256, 0, 4, 1, 4},
        {"camera inside the bounds", 255, 0.0f, 5.0f, 1.0f, 256, 0, 5, 1, 0},
        {"master limit floor", 255, 0.0f, 5.0f, 1.0f, 256, 1, 5, 1, 1},
        // d^2 = 100, texels 65536, S = 10000: 0.5 log2(655.36) = 4.68
        {"distance", 255, 10.0f, 0.0f, 1.0f, 256, 0, 8, 1, 4},
        {"denser texels need more detail", 255, 10.0f, 0.0f, 4.0f, 256, 0, 8, 1, 3},
        {"farther than the highest level", 255, 10.0f, 0.0f, 1.0f, 256, 0, 2, 1, 2},
        {"no cameras", 255, 0.0f, 5.0f, 1.0f, 256, 1, 3, 0, 3},
    };
    for (const Case& c : cases)
    {
        Tex t;
        t.size = c.size;
        t.override = c.override;
        StreamingScene s({t}, c.centreZ, c.extent, c.metric);
        s.Run(int64_t(1) << 40, c.minLevel, c.maxLevel, c.cameras);
        EXPECT_EQ(s.Wanted(0), c.wanted) << c.what;
    }
}

TEST_F(TextureStreamingJobTest, ReductionWalkFitsTheBudgetLowestPriorityFarthestFirst)
{
    // Three full-detail textures (1048572 bytes) into 500000: the two priority-0 textures give
    // levels from the end of the sort order until the target fits; priority 5 keeps its detail.
    StreamingScene s({{256, 0}, {256, 0}, {256, 5}}, 0.0f, 5.0f);
    const TextureStreamingStatistics stats = s.Run(500000, 0, 4);
    EXPECT_EQ(stats.desired, 3 * kMem256[0]);
    EXPECT_EQ(stats.total, 3 * kMem256[0]);
    EXPECT_EQ(stats.current, 3 * kMem256[0]);
    EXPECT_EQ(s.Budgeted(0), 1);
    EXPECT_EQ(s.Budgeted(1), 2);
    EXPECT_EQ(s.Budgeted(2), 0);
    EXPECT_EQ(stats.target, kMem256[1] + kMem256[2] + kMem256[0]);
    EXPECT_LE(stats.target, 500000);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(s.Wanted(i), 0);
    EXPECT_EQ(s.results->GetTextureInts()[0], 2); // higher priority sorts first

    // The highest level stops the walk even when the budget stays exceeded; the threshold then
    // rises until the priority-5 texture gives its level too.
    StreamingScene capped({{256, 0}, {256, 0}, {256, 5}}, 0.0f, 5.0f);
    const TextureStreamingStatistics c = capped.Run(100000, 0, 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(capped.Budgeted(i), 1) << i;
    EXPECT_EQ(c.target, 3 * kMem256[1]);
}

TEST_F(TextureStreamingJobTest, UnderBudgetARequestedLevelKeepsItsDetailWhileItFits)
{
    struct Case
    {
        int64_t budget;
        int budgeted;
    } cases[] = {{int64_t(1) << 30, 0}, {kMem256[0] - 1, 2}};
    for (const Case& c : cases)
    {
        StreamingScene s({{256, 0, 255, 0}}, 0.0f, 5.0f);
        s.Run(c.budget, 0, 2, 0); // no cameras: wanted 2
        EXPECT_EQ(s.Wanted(0), 2);
        EXPECT_EQ(s.Budgeted(0), c.budgeted) << c.budget;
    }
}

TEST_F(TextureStreamingJobTest, OrderTakesAffordableUpgradesThenDowngradesWithinCapacity)
{
    // Loaded at level 2, wanted at 0: both need more detail; only one request fits the order.
    StreamingScene up({{256, 1, 255, 2}, {256, 0, 255, 2}}, 0.0f, 5.0f);
    up.Run(int64_t(1) << 30, 0, 4, 1, 1);
    EXPECT_EQ(up.Order(), (std::vector<uint32_t>{0}));

    // Over budget with everything loaded at 0: the reductions come from the end of the sort order.
    StreamingScene down({{256, 1, 255, 0}, {256, 0, 255, 0}}, 0.0f, 5.0f);
    down.Run(kMem256[0] + kMem256[1], 0, 4, 1, 4);
    EXPECT_EQ(down.Budgeted(0), 0);
    EXPECT_EQ(down.Budgeted(1), 1);
    EXPECT_EQ(down.Order(), (std::vector<uint32_t>{1}));

    // A free slot and a slot with a request in flight are never ordered.
    StreamingScene busy({{256, 0, 255, 2}, {256, 0, 255, 2}}, 0.0f, 5.0f);
    busy.data->GetTextures()[0].valueA = 3; // requested 3, loaded 2
    busy.data->RemoveTexture(1);
    busy.Run(int64_t(1) << 30, 0, 4, 1, 4);
    EXPECT_TRUE(busy.Order().empty());
}

TEST_F(TextureStreamingJobTest, NoJobWithoutTexturesOrRenderers)
{
    StreamingTextureTable* data = StreamingTextureTable::Create();
    StreamingMipResults* results = StreamingMipResults::Create();
    TextureStreamingJob job;
    data->AddTexture(4, 4, 0, 255, 0, 0);
    EXPECT_FALSE(job.Prepare(*data, *results, 0, 100, 0, 0, 2, 4, nullptr, 0));
    EXPECT_EQ(data->GetRefCount(), 1);
    data->Release();
    results->Release();
}
