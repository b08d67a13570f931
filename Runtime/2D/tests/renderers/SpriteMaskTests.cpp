// Sprite masks: the range invariant, the two items' keys, cutoff rules, the invalid-layer error,
// the stored form, the stencil states of the two nodes and their room in the render-node queue.

#include "Runtime/2D/tests/SpriteRenderTestFixture.h"

#include <algorithm>
#include <vector>

#include "Modules/SpriteMask/SpriteMask.h"
#include "Runtime/2D/SpriteRenderer.h"
#include "Runtime/2D/SpriteRendering.h"
#include "Runtime/2D/tests/SpriteTestDevice.h"
#include "Runtime/Camera/CullingLoops.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererRegistry.h"
#include "serialization/ObjectTransfer.h"

using namespace sprite_test;

namespace
{
// A visible list of one renderer, as culling hands it to the queue's preparation.
struct RegistryLikeCursor
{
    RendererRegistryNode entry;
    int32_t index = 0;
    RenderNodeCursor cursor;
    RegistryLikeCursor(RenderNode* nodes, BaseRenderer& renderer)
    {
        entry.m_Renderer = &renderer;
        cursor.nodes = nodes;
        cursor.nodeSet.m_Nodes = &entry;
        cursor.nodeSet.m_Count = 1;
        cursor.indices = &index;
        cursor.m_End = 1;
    }
};
} // namespace

TEST_F(SpriteRendererTest, MaskRangeKeysAndCutoff)
{
    SpriteMask* m = MakeObject("m", {"SpriteMask"})->QueryComponent<SpriteMask>();
    // Without a custom range: the smallest and the largest key whatever the stored ends.
    m->SetMaskSortingOrder(1, 7);
    EXPECT_EQ(m->GetSortingItem(0).sortKey, 0u);
    EXPECT_EQ(m->GetSortingItem(1).sortKey, 0xFFFFFFFFu);
    EXPECT_EQ(m->GetSortingKey(1) & 0xFFFFFFFFu, 0xFFFFFFFFu);
    // Custom range: back order -5, front 0 on the default layer.
    m->SetMaskSortingOrder(1, 0);
    m->SetMaskSortingOrder(0, -5);
    m->SetCustomRangeActive(true);
    EXPECT_EQ(m->GetSortingItem(0).sortKey, 0x80007FFBu);
    EXPECT_EQ(m->GetSortingItem(1).sortKey, 0x80008000u);
    // The back end never passes the front end.
    m->SetMaskSortingOrder(0, 9);
    EXPECT_EQ(m->GetMaskSortingOrder(0), 0);
    m->SetMaskSortingLayerID(0, 2222); // "Front", after the front end's default layer
    EXPECT_EQ(m->GetMaskSortingLayer(0), 0);
    TestLog::Clear();
    m->SetMaskSortingLayerID(1, 777);
    EXPECT_EQ(TestLog::Count("Invalid layer id. Please use the unique id of the layer (which is not the same as its index in the list). UniqueID : 777 "
                             "Node : 1"),
              1u);
    m->SetAlphaCutoff(1.5f);
    EXPECT_EQ(m->GetAlphaCutoff(), 1.0f);
    m->SetAlphaCutoff(0.2f);
    m->SetAlphaCutoff(0.2000001f);
    EXPECT_EQ(m->GetAlphaCutoff(), 0.2f);

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToMemory(*m, bytes, kSkipSceneLinks);
    SpriteMask* copy = Make<SpriteMask>();
    ASSERT_TRUE(ReadObjectFromMemory(*copy, bytes, kSkipSceneLinks));
    dynamic_array<uint8_t> again(kMemTempAlloc);
    WriteObjectToMemory(*copy, again, kSkipSceneLinks);
    EXPECT_TRUE(bytes.size() == again.size() && std::memcmp(bytes.data(), again.data(), bytes.size()) == 0);
    EXPECT_TRUE(copy->IsCustomRangeActive());
}

TEST_F(SpriteRendererTest, MaskNodesIncrementThenDecrement)
{
    ScopedSpriteDevice device;
    Texture2D* texture = MakeTexture();
    Sprite* sprite = MakeSprite(texture, 8, 8, 8);
    SpriteMask* m = MakeObject("m", {"SpriteMask"})->QueryComponent<SpriteMask>();
    m->SetSprite(sprite->GetInstanceID());
    RenderNodeQueue queue;
    std::vector<RenderNode>& nodes = queue.GetNodeStorage();
    nodes.resize(2);
    RegistryLikeCursor cursor(nodes.data(), *m);
    cursor.cursor.queue = &queue;
    PrepareSpriteMaskNodes(cursor.cursor);
    queue.SetPreparedCount(cursor.cursor.m_OutIndex);
    ASSERT_EQ(queue.GetSize(), 2u);
    EXPECT_EQ(queue.GetNode(0).sortingKey, 0u);
    EXPECT_EQ(queue.GetNode(1).sortingKey, 0xFFFFFFFFu);
    DrawMaskNode(queue, 0, 0x11, 0);
    DrawMaskNode(queue, 1, 0x11, 0);
    ASSERT_EQ(device->stencilSets.size(), 2u);
    EXPECT_EQ(device->stencilSets[0]->sourceState.stencilPassOpFront, 3);
    EXPECT_EQ(device->stencilSets[1]->sourceState.stencilPassOpFront, 4);
    EXPECT_EQ(device->stencilRefs[0], 0);
    EXPECT_EQ(device->draws_.size(), 2u);
    queue.Clear(false);
}

TEST_F(SpriteRendererTest, AMaskLastInTheVisibleListStillGetsRoomForBothNodes)
{
    ScopedSpriteDevice device;
    Texture2D* texture = MakeTexture();
    Sprite* sprite = MakeSprite(texture, 8, 8, 8);
    SpriteRenderer* r = MakeObject("s", {"SpriteRenderer"})->QueryComponent<SpriteRenderer>();
    r->SetSprite(sprite->GetInstanceID());
    SpriteMask* m = MakeObject("m", {"SpriteMask"})->QueryComponent<SpriteMask>();
    m->SetSprite(sprite->GetInstanceID());
    // The queue is sized for one node per visible renderer; the mask, prepared last on the main
    // thread, writes a second one past that.
    RendererRegistryNode entries[2];
    entries[0].m_Renderer = r;
    entries[1].m_Renderer = m;
    int32_t indices[2] = {0, 1};
    IndexList lists[kCullingNodeKindCount];
    lists[kCullingNodesDynamic] = IndexList{indices, 2, 2};
    CullingNodeSet sets[kCullingNodeKindCount];
    sets[kCullingNodesDynamic].m_Nodes = entries;
    sets[kCullingNodesDynamic].m_Count = 2;
    RenderNodeQueue queue;
    // Spare capacity: a node written past the end is then dropped by the queue's final resize
    // instead of corrupting memory, so its loss shows below.
    queue.GetNodeStorage().reserve(8);
    ASSERT_TRUE(FinishRenderNodeQueue(PrepareRenderNodeQueue(queue, lists, sets, nullptr)));
    ASSERT_EQ(queue.GetSize(), 3u);
    std::vector<uint32_t> keys;
    for (size_t i = 0; i < queue.GetSize(); ++i)
    {
        EXPECT_NE(queue.GetNode(i).customData, nullptr) << i;
        keys.push_back(queue.GetNode(i).sortingKey);
    }
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<uint32_t>{0u, 0x80008000u, 0xFFFFFFFFu}));
    queue.Clear(false);
}
