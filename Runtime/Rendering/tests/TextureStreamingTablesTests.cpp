#include <gtest/gtest.h>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Rendering/TextureStreamingTables.h"

namespace
{
class TextureStreamingTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { GetMemoryManager().InitializeMainThread(); }
};

// A 16-bit format of id 7 (2 bytes per pixel), everything else 4 bytes.
int32_t FormatForId(int32_t id) { return id == 7 ? 100 : 200; }
uint32_t ByteSize(int32_t w, int32_t h, int32_t format) { return static_cast<uint32_t>(w * h * (format == 100 ? 2 : 4)); }
}

TEST_F(TextureStreamingTest, AddTextureStoresCumulativeMipSizes)
{
    SetTextureStreamingFormatFunctions(&FormatForId, &ByteSize);
    StreamingTextureTable* t = StreamingTextureTable::Create();
    const uint32_t i = t->AddTexture(256, 128, 7, 255, -300, 0xFF);
    const StreamingTexture& tex = t->GetTextures()[i];
    EXPECT_EQ(tex.pixelCount, 32768.0f);
    EXPECT_EQ(tex.bias, -128);
    EXPECT_EQ(tex.fixedLevel, 255);
    EXPECT_EQ(tex.valueA, 0x7F);
    EXPECT_EQ(tex.valueB, 0x7F);
    // Level k is (256 >> k) x max(1, 128 >> k) at 2 bytes; entry k sums levels k..8.
    uint32_t expected[9];
    uint32_t sum = 0;
    for (int k = 8; k >= 0; --k)
    {
        const int w = std::max(1, 256 >> k), h = std::max(1, 128 >> k);
        sum += static_cast<uint32_t>(w * h * 2);
        expected[k] = sum;
    }
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(tex.mipSizes[k], expected[k]) << k;
    EXPECT_EQ(tex.mipSizes[8], 2u); // 1 x 1
    EXPECT_EQ(t->GetTextures().capacity(), 100u);
    t->Release();
    SetTextureStreamingFormatFunctions(nullptr, nullptr);
}

TEST_F(TextureStreamingTest, RemovedTextureIndexIsReused)
{
    StreamingTextureTable* t = StreamingTextureTable::Create();
    for (int i = 0; i < 5; ++i)
        t->AddTexture(4, 4, 0, 255, 0, 0);
    t->RemoveTexture(3);
    t->RemoveTexture(3); // already free: ignored
    t->RemoveTexture(99);
    EXPECT_EQ(t->GetLiveTextureCount(), 4);
    EXPECT_EQ(t->GetFreeTextureCount(), 1);
    t->UpdateLiveFlags();
    EXPECT_EQ(t->GetLiveFlags()[3], 0);
    EXPECT_EQ(t->GetLiveFlags()[2], 1);
    EXPECT_EQ(t->AddTexture(8, 8, 0, 255, 0, 0), 3u);
    EXPECT_EQ(t->GetFreeTextureHead(), -1);
    EXPECT_EQ(t->AddTexture(8, 8, 0, 255, 0, 0), 5u);
    t->Release();
}

TEST_F(TextureStreamingTest, ReferenceBlocksReuseFreeListsUpTo31)
{
    StreamingTextureTable* t = StreamingTextureTable::Create();
    const uint32_t a = t->AddRenderer(), b = t->AddRenderer(), c = t->AddRenderer();
    StreamingTextureRef* blockA = t->AllocRendererTextures(a, 4);
    ASSERT_NE(blockA, nullptr);
    t->AllocRendererTextures(b, 40);
    EXPECT_EQ(t->GetReferencesInUse(), 44u);
    t->ReleaseRendererTextures(a);
    EXPECT_EQ(t->GetReferencesFree(), 4u);
    EXPECT_EQ(t->GetFreeBlockHead(4), 0);
    t->AllocRendererTextures(c, 4);
    EXPECT_EQ(t->GetRenderers()[c].referenceStart, 0); // the released block
    EXPECT_EQ(t->GetReferencesFree(), 0u);

    t->ReleaseRendererTextures(b); // 40 entries: abandoned until compaction
    EXPECT_EQ(t->GetReferencesFree(), 40u);
    t->AllocRendererTextures(a, 40);
    EXPECT_EQ(t->GetRenderers()[a].referenceStart, 44); // appended, never from a free list
    EXPECT_TRUE(t->IsFragmented(0.3f));
    EXPECT_FALSE(t->IsFragmented(0.5f));

    StreamingTextureTable* compact = t->CloneCompacted();
    EXPECT_EQ(compact->GetReferences().size(), 44u);
    EXPECT_EQ(compact->GetReferencesFree(), 0u);
    EXPECT_FALSE(compact->IsFragmented(0.0f));
    compact->Release();
    t->Release();
}

TEST_F(TextureStreamingTest, RemoveRendererMovesTheLastIntoPlace)
{
    StreamingTextureTable* t = StreamingTextureTable::Create();
    for (int i = 0; i < 3; ++i)
        t->AddRenderer();
    StreamingTextureRef src[2] = {{5, 0}, {6, 0}};
    t->AllocRendererTexturesFrom(2, 2, src);
    t->GetRenderers()[2].lengthAndFlags |= 0x80000000u;
    t->RemoveRenderer(0);
    ASSERT_EQ(t->GetRenderers().size(), 2u);
    EXPECT_EQ(t->GetRenderers()[0].GetLength(), 2u);
    EXPECT_EQ(t->GetRenderers()[0].lengthAndFlags >> 30, 2u); // the manager's flags moved along
    EXPECT_EQ(t->GetRendererBlock(0)[1].textureIndex, 6u);
    t->Release();
}

TEST_F(TextureStreamingTest, MakeUniqueCopiesSharedTables)
{
    StreamingTextureTable* t = StreamingTextureTable::Create();
    t->AddTexture(2, 2, 0, 255, 0, 0);
    EXPECT_EQ(t->MakeUnique(), t);
    t->Retain();
    StreamingTextureTable* mine = t->MakeUnique();
    ASSERT_NE(mine, t);
    EXPECT_EQ(t->GetRefCount(), 1);
    EXPECT_EQ(mine->GetRefCount(), 1);
    mine->AddTexture(2, 2, 0, 255, 0, 0);
    EXPECT_EQ(t->GetTextures().size(), 1u);
    EXPECT_EQ(mine->GetTextures().size(), 2u);
    mine->Release();
    t->Release();
}

TEST_F(TextureStreamingTest, MipResultsJobArrays)
{
    struct Case
    {
        uint32_t textures, renderers;
        int32_t perJob;
        size_t jobs;
    };
    const Case cases[] = {
        {1000, 1025, 512, 3},
        {10, 0, 512, 1},
        {10, 512, 512, 1},
        {10, 513, 256, 3},
    };
    for (const Case& c : cases)
    {
        StreamingMipResults* r = StreamingMipResults::Create(2);
        r->SetRenderersPerJob(c.perJob);
        r->Resize(c.textures, c.renderers);
        ASSERT_EQ(r->GetJobArrayCount(), c.jobs) << c.renderers;
        for (size_t j = 0; j < c.jobs; ++j)
        {
            ASSERT_EQ(r->GetJobArray(j).size(), c.textures);
            EXPECT_EQ(r->GetJobArray(j)[0].metric, StreamingMipResults::kUnsetMetric);
            EXPECT_EQ(r->GetJobArray(j)[0].level, 2);
        }
        EXPECT_EQ(r->GetMerged().size(), c.textures);
        EXPECT_EQ(r->GetMerged()[0].secondLevel, 2);
        EXPECT_EQ(r->GetTextureInts().size(), c.textures);
        r->Release();
    }
}

TEST_F(TextureStreamingTest, MipResultsPerJobChangesAndCopies)
{
    StreamingMipResults* r = StreamingMipResults::Create(1);
    r->Resize(50, 2000);
    EXPECT_EQ(r->GetJobArrayCount(), 4u);
    r->SetRenderersPerJob(0); // ignored
    EXPECT_EQ(r->GetRenderersPerJob(), 512u);
    r->SetRenderersPerJob(100);
    ASSERT_EQ(r->GetJobArrayCount(), 20u);
    EXPECT_EQ(r->GetJobArray(19).size(), 50u); // new arrays sized like the merged array
    r->SetRenderersPerJob(1000);
    EXPECT_EQ(r->GetJobArrayCount(), 2u);
    r->ResizeExtra(7);
    EXPECT_EQ(r->GetExtra().size(), 7u);

    StreamingMipResults* copy = r->Copy();
    EXPECT_EQ(copy->GetRefCount(), 1);
    EXPECT_EQ(copy->GetJobArrayCount(), 2u);
    EXPECT_EQ(copy->GetMerged().size(), 50u);
    copy->Release();

    r->ReserveTextures(1000);
    EXPECT_TRUE(r->IsOversized(0.9f));
    EXPECT_FALSE(r->IsOversized(0.99f));
    r->Release();
}
