// Sprite renderers and their render nodes on a recording device: properties, bounds and draw
// modes, node preparation over a hand-made visible list, and the runs of batched sprites.

#include "Runtime/2D/tests/SpriteRenderTestFixture.h"

#include <cstring>

#include "Runtime/2D/SpriteRendering.h"
#include "Runtime/2D/tests/SpriteTestDevice.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Graphics/Mesh/TransientGeometry.h"
#include "serialization/ObjectTransfer.h"

using namespace sprite_test;

namespace
{
// Nodes for the renderers, as the queue's main-thread preparation writes them.
void FillQueue(RenderNodeQueue& queue, const std::vector<SpriteRenderer*>& renderers)
{
    std::vector<RenderNode>& nodes = queue.GetNodeStorage();
    nodes.resize(renderers.size());
    int written = 0;
    for (SpriteRenderer* r : renderers)
    {
        RenderNodeFillArgs args;
        args.outIndex = written;
        args.queue = &queue;
        if (AddSpriteRendererNode(*r, nodes.data(), args) >= 0)
            ++written;
    }
    queue.SetPreparedCount(written);
}

std::vector<RenderNodeDraw> AllItems(const RenderNodeQueue& queue)
{
    std::vector<RenderNodeDraw> items(queue.GetSize());
    for (size_t i = 0; i < items.size(); ++i)
        items[i].nodeIndex = static_cast<uint32_t>(i);
    return items;
}

void DrawBatch(const RenderNodeQueue& queue, const std::vector<RenderNodeDraw>& items)
{
    RenderNodeBatch batch;
    batch.draws = items.data();
    batch.count = static_cast<int>(items.size());
    batch.channelMask = 0x19;
    batch.dynamicBatching = true;
    DrawSpriteNodeBatch(queue, batch);
}

struct DrawCounts
{
    uint32_t vertices;
    uint32_t indices;
};

std::vector<DrawCounts> Draws(const SpriteRecordingDevice& device)
{
    std::vector<DrawCounts> out;
    for (const RecordedDraw& d : device.draws_)
        out.push_back({d.range.vertexCount, d.range.indexCount});
    return out;
}
} // namespace

Texture2D* SpriteRendererTest::MakeTexture(int w, int h)
{
    Texture2D* t = Make<Texture2D>();
    t->InitTexture(w, h, kTexFormatRGBA32);
    return t;
}

TEST_F(SpriteRendererTest, SizeBoundsAndDrawModes)
{
    Texture2D* texture = MakeTexture();
    Sprite* sprite = MakeSprite(texture, 2, 1);
    Sprite* other = MakeSprite(texture, 4, 4);
    GameObject* go = MakeObject("s", {"SpriteRenderer"});
    SpriteRenderer* r = go->QueryComponent<SpriteRenderer>();
    r->SetSprite(sprite->GetInstanceID());
    EXPECT_EQ(r->GetSize().x, 2.0f);
    EXPECT_EQ(r->GetSize().y, 1.0f);
    r->SetSprite(other->GetInstanceID());
    EXPECT_EQ(r->GetSize().x, 2.0f); // a later sprite keeps the size
    r->SetSprite(sprite->GetInstanceID());

    // Mode 0 to 1 with size (4, 1): the local scale halves on x so the drawn size stays 2 x 1.
    r->SetSize(Vector2f(4, 1));
    r->SetDrawMode(kSpriteDrawModeSliced);
    const Vector3f scale = go->QueryComponent<Transform>()->GetLocalScale();
    EXPECT_FLOAT_EQ(scale.x, 0.5f);
    EXPECT_FLOAT_EQ(scale.y, 1.0f);

    // Mode 1, pivot centred, size (2, 4), both flips.
    r->SetSize(Vector2f(2, 4));
    r->SetFlipX(true);
    r->SetFlipY(true);
    const AABB b = r->ComputeLocalBounds(kSpriteDrawModeSliced);
    EXPECT_FLOAT_EQ(b.m_Center.x, 0.0f);
    EXPECT_FLOAT_EQ(b.m_Extent.x, 1.0f);
    EXPECT_FLOAT_EQ(b.m_Extent.y, 2.0f);
    EXPECT_FLOAT_EQ(b.m_Extent.z, 0.1f);

    // The sliced mesh is drawn once the fill ran.
    ASSERT_TRUE(r->PrepareGeometry(false));
    SpriteRenderData* rd = r->GetRenderDataForDrawing();
    EXPECT_EQ(rd, &r->GetPrivateRenderData());
    EXPECT_EQ(rd->GetGeometry().vertexData.GetVertexCount(), 4u);

    // Colour changes nothing else.
    const uint32_t updates = r->GetSortingKeyUpdateCount();
    r->SetColor(ColorRGBAf(1, 0, 0, 1));
    EXPECT_EQ(r->GetSortingKeyUpdateCount(), updates);
}

TEST_F(SpriteRendererTest, TenQuadsMakeOneRun)
{
    ScopedSpriteDevice device;
    Texture2D* texture = MakeTexture();
    Sprite* sprite = MakeSprite(texture, 8, 8, 8);
    std::vector<SpriteRenderer*> renderers;
    for (int i = 0; i < 10; ++i)
    {
        SpriteRenderer* r = MakeObject("s", {"SpriteRenderer"})->QueryComponent<SpriteRenderer>();
        r->SetSprite(sprite->GetInstanceID());
        renderers.push_back(r);
    }
    RenderNodeQueue queue;
    FillQueue(queue, renderers);
    ASSERT_EQ(queue.GetSize(), 10u);
    const std::vector<RenderNodeDraw> items = AllItems(queue);
    DrawBatch(queue, items);
    const std::vector<DrawCounts> draws = Draws(*device.device);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].vertices, 40u);
    EXPECT_EQ(draws[0].indices, 60u);

    // A change of mask interaction ends a run; the next run sets its own stencil state.
    device->draws_.clear();
    queue.Clear(false);
    renderers[4]->SetMaskInteraction(kSpriteMaskInteractionVisibleInside);
    FillQueue(queue, renderers);
    DrawBatch(queue, items);
    const std::vector<DrawCounts> split = Draws(*device.device);
    ASSERT_EQ(split.size(), 3u);
    EXPECT_EQ(split[0].vertices, 16u);
    EXPECT_EQ(split[1].vertices, 4u);
    EXPECT_EQ(split[2].vertices, 20u);
    ASSERT_EQ(device->stencilRefs.size(), 1u);
    EXPECT_EQ(device->stencilRefs[0], 1);
    queue.Clear(false);
}

TEST_F(SpriteRendererTest, LargeSpriteIsDrawnAlone)
{
    ScopedSpriteDevice device;
    Texture2D* texture = MakeTexture();
    Sprite* quad = MakeSprite(texture, 8, 8, 8);
    struct Row
    {
        uint32_t vertices;
        size_t draws;
    };
    // 300 vertices still join the run of their neighbours; 301 are drawn alone between two runs.
    const Row rows[] = {{300u, 1u}, {301u, 3u}};
    for (const Row& row : rows)
    {
        Sprite* big = MakeSprite(texture, 8, 8, 8);
        {
            MeshGeometry& g = big->GetRenderData().AcquireGeometryForWrite();
            ResizeSpriteVertices(g, row.vertices);
            ResizeSpriteIndices(g, 3);
            const uint16_t tri[3] = {0, 1, 2};
            std::memcpy(g.indexBuffer.data(), tri, sizeof(tri));
            g.subMeshes[0].indexCount = 3;
            g.subMeshes[0].vertexCount = row.vertices;
            g.Release();
        }
        std::vector<SpriteRenderer*> renderers;
        for (int i = 0; i < 3; ++i)
        {
            SpriteRenderer* r = MakeObject("s", {"SpriteRenderer"})->QueryComponent<SpriteRenderer>();
            r->SetSprite((i == 1 ? big : quad)->GetInstanceID());
            renderers.push_back(r);
        }
        RenderNodeQueue queue;
        FillQueue(queue, renderers);
        ASSERT_EQ(queue.GetSize(), 3u);
        device->draws_.clear();
        const std::vector<RenderNodeDraw> items = AllItems(queue);
        DrawBatch(queue, items);
        EXPECT_EQ(device->draws_.size(), row.draws) << row.vertices;
        queue.Clear(false);
    }
}

TEST_F(SpriteRendererTest, NodesHoldTheirBlocksAndIncompleteMeshesWarn)
{
    ScopedSpriteDevice device;
    Texture2D* texture = MakeTexture();
    Sprite* sprite = MakeSprite(texture, 8, 8, 8);
    SpriteRenderer* r = MakeObject("s", {"SpriteRenderer"})->QueryComponent<SpriteRenderer>();
    r->SetSprite(sprite->GetInstanceID());
    r->SetFlipX(true);
    RenderNodeQueue queue;
    FillQueue(queue, {r});
    ASSERT_EQ(queue.GetSize(), 1u);
    const SpriteNodeData& d = *static_cast<const SpriteNodeData*>(queue.GetNode(0).customData);
    EXPECT_TRUE(d.flipX);
    EXPECT_EQ(d.geometry->GetRefCount(), 2);
    DrawSpriteNode(queue, 0, 0x19, 0);
    ASSERT_EQ(device->draws_.size(), 1u);
    queue.Clear(false);
    EXPECT_EQ(sprite->GetRenderData().GetGeometry().GetRefCount(), 1);

    // Two submeshes: the warning and no node.
    {
        MeshGeometry& g = sprite->GetRenderData().AcquireGeometryForWrite();
        g.subMeshes.push_back(g.subMeshes[0]);
        g.Release();
    }
    TestLog::Clear();
    FillQueue(queue, {r});
    EXPECT_EQ(queue.GetSize(), 0u);
    EXPECT_EQ(TestLog::Count("Incomplete mesh data in Sprite. Please reimport or recreate the Sprite."), 1u);
}

TEST_F(SpriteRendererTest, StoredFormIsByteExact)
{
    Texture2D* texture = MakeTexture();
    Sprite* sprite = MakeSprite(texture, 8, 8, 8);
    SpriteRenderer* r = MakeObject("s", {"SpriteRenderer"})->QueryComponent<SpriteRenderer>();
    r->SetSprite(sprite->GetInstanceID());
    r->SetColor(ColorRGBAf(0.5f, 0.25f, 1.0f, 0.75f));
    r->SetFlipY(true);
    r->SetDrawMode(kSpriteDrawModeTiled);
    r->SetSize(Vector2f(3, 2));
    r->SetMaskInteraction(kSpriteMaskInteractionVisibleOutside);
    r->SetSpriteSortPoint(1);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToMemory(*r, bytes, kSkipSceneLinks);
    SpriteRenderer* copy = Make<SpriteRenderer>();
    ASSERT_TRUE(ReadObjectFromMemory(*copy, bytes, kSkipSceneLinks));
    dynamic_array<uint8_t> again(kMemTempAlloc);
    WriteObjectToMemory(*copy, again, kSkipSceneLinks);
    EXPECT_TRUE(bytes.size() == again.size() && std::memcmp(bytes.data(), again.data(), bytes.size()) == 0);
    EXPECT_EQ(copy->GetDrawMode(), kSpriteDrawModeTiled);
    EXPECT_EQ(copy->GetSize(), Vector2f(3, 2));
    EXPECT_EQ(copy->GetMaskInteraction(), 2);
    EXPECT_EQ(copy->GetSpriteSortPoint(), 1);
    EXPECT_TRUE(copy->GetFlipY());
}
