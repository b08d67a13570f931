// Batched drawing of mesh nodes: the dynamic-batch plan of chunks and jobs, index rebasing and
// stitching, static-batch range merging, and whole batches drawn on a recording device.

#include "Runtime/Graphics/Renderer/tests/RendererTestFixture.h"

#include <vector>

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/tests/MeshTestDevice.h"
#include "Runtime/Graphics/Renderer/MeshRendererBatch.h"
#include "Runtime/Graphics/Renderer/RenderNodeDrawing.h"

using namespace renderer_test;

namespace
{
TEST(MeshRendererBatch, DynamicBatchPlan)
{
    struct Case
    {
        const char* name;
        std::vector<DynamicBatchItemSize> items;
        uint32_t workers;
        std::vector<std::vector<uint32_t> > chunks; // per chunk: jobs, vertices, indices
        std::vector<uint32_t> destination;          // destination index counts of the first chunk
    };
    const Case cases[] = {
        {"ten cubes", std::vector<DynamicBatchItemSize>(10, {24, 36, kPrimitiveTriangles}), 4, {{1, 240, 360}}, std::vector<uint32_t>(10, 36)},
        {"quads become triangles", {{4, 4, kPrimitiveQuads}, {4, 8, kPrimitiveQuads}}, 1, {{1, 8, 18}}, {6, 12}},
        {"strips are made even and stitched", {{5, 5, kPrimitiveTriangleStrip}, {4, 4, kPrimitiveTriangleStrip}}, 1, {{1, 9, 12}}, {6, 6}},
        {"empty items are left out", {{0, 3, kPrimitiveTriangles}, {3, 3, kPrimitiveTriangles}}, 1, {{1, 3, 3}}, {3}},
        {"the per-job budget splits jobs", std::vector<DynamicBatchItemSize>(3, {300, 3000, kPrimitiveTriangles}), 8, {{2, 900, 9000}},
         {3000, 3000, 3000}},
        {"a chunk ends before 32000 indices", std::vector<DynamicBatchItemSize>(12, {300, 3000, kPrimitiveTriangles}), 1,
         {{1, 3000, 30000}, {1, 600, 6000}}, std::vector<uint32_t>(10, 3000)},
    };
    for (const Case& c : cases)
    {
        const std::vector<DynamicBatchChunkPlan> plan = PlanDynamicBatch(c.items.data(), static_cast<uint32_t>(c.items.size()), c.workers);
        std::vector<std::vector<uint32_t> > got;
        for (const DynamicBatchChunkPlan& chunk : plan)
            got.push_back({static_cast<uint32_t>(chunk.jobs.size()), chunk.vertexCount, chunk.indexCount});
        EXPECT_EQ(c.chunks, got) << c.name;
        ASSERT_FALSE(plan.empty()) << c.name;
        EXPECT_EQ(c.destination, plan[0].destinationIndexCounts) << c.name;
    }
    EXPECT_EQ(8000u, DynamicBatchIndexBudget(4));
    EXPECT_EQ(4000u, DynamicBatchIndexBudget(16));
}

TEST(MeshRendererBatch, CopyRebasedIndices)
{
    const uint16_t src[5] = {0, 1, 2, 3, 4};
    uint16_t buffer[12] = {7, 0};
    // Triangles: rebased only.
    EXPECT_EQ(3u, CopyRebasedIndices(buffer + 1, src, 3, 10, false, true));
    EXPECT_EQ((std::vector<uint16_t>{7, 10, 11, 12}), std::vector<uint16_t>(buffer, buffer + 4));
    // A strip after earlier geometry: degenerate pair first, odd count repeats the last index.
    EXPECT_EQ(8u, CopyRebasedIndices(buffer + 1, src, 5, 20, true, true));
    EXPECT_EQ((std::vector<uint16_t>{7, 7, 20, 20, 21, 22, 23, 24, 24}), std::vector<uint16_t>(buffer, buffer + 9));
    // The first strip of a chunk is not stitched.
    EXPECT_EQ(4u, CopyRebasedIndices(buffer, src, 4, 0, true, false));
    EXPECT_EQ(0u, CopyRebasedIndices(buffer, src, 0, 0, true, true));
}

TEST(MeshRendererBatch, StaticBatchRangesMergeWhenAdjacent)
{
    SubMesh subMeshes[3];
    subMeshes[0].firstByte = 0, subMeshes[0].indexCount = 150, subMeshes[0].firstVertex = 0, subMeshes[0].vertexCount = 100;
    subMeshes[1].firstByte = 300, subMeshes[1].indexCount = 150, subMeshes[1].firstVertex = 100, subMeshes[1].vertexCount = 50;
    subMeshes[2].firstByte = 700, subMeshes[2].indexCount = 30, subMeshes[2].firstVertex = 150, subMeshes[2].vertexCount = 10;
    std::vector<DrawBuffersRange> draws;
    const uint32_t all[3] = {0, 1, 2};
    BuildStaticBatchSubDraws(subMeshes, 3, all, 3, 2, false, draws);
    ASSERT_EQ(2u, draws.size());
    EXPECT_EQ(300u, draws[0].indexCount);
    EXPECT_EQ(0u, draws[0].firstVertex);
    EXPECT_EQ(150u, draws[0].vertexCount);
    EXPECT_EQ(700u, draws[1].firstIndexByte);
    // With 32-bit indices the first two are not adjacent either.
    BuildStaticBatchSubDraws(subMeshes, 3, all, 3, 4, false, draws);
    EXPECT_EQ(3u, draws.size());
    // Quads without tessellation draw their triangle copy.
    subMeshes[2].topology = kPrimitiveQuads;
    subMeshes[2].triangulatedFirstByte = 900;
    subMeshes[2].triangulatedIndexCount = 45;
    const uint32_t quad[1] = {2};
    BuildStaticBatchSubDraws(subMeshes, 3, quad, 1, 2, false, draws);
    ASSERT_EQ(1u, draws.size());
    EXPECT_EQ(kPrimitiveTriangles, draws[0].topology);
    EXPECT_EQ(45u, draws[0].indexCount);
}

Mesh* NewCube()
{
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    std::vector<Vector3f> positions(24), normals(24, Vector3f(0, 0, 1));
    std::vector<float> uv(48, 0.5f);
    for (int i = 0; i < 24; ++i)
        positions[static_cast<size_t>(i)] = Vector3f(static_cast<float>(i % 2), static_cast<float>((i / 2) % 2), static_cast<float>(i / 4));
    mesh->ResizeVertices(24, (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelTexCoord0));
    mesh->SetChannelData(kShaderChannelVertex, kVertexFormatFloat, 3, positions.data(), 24);
    mesh->SetChannelData(kShaderChannelNormal, kVertexFormatFloat, 3, normals.data(), 24);
    mesh->SetChannelData(kShaderChannelTexCoord0, kVertexFormatFloat, 2, uv.data(), 24);
    mesh->SetSubMeshCount(1, false);
    std::vector<uint32_t> indices(36);
    for (uint32_t i = 0; i < 36; ++i)
        indices[i] = (i / 6) * 4 + (i % 6 < 3 ? i % 6 : (i % 6 == 3 ? 0 : i % 6 - 2));
    mesh->SetIndices(0, indices.data(), 36, kPrimitiveTriangles);
    return mesh;
}

TEST(MeshRendererBatch, TenCubesAreOneDynamicBatchAndMirroredNodesDrawAlone)
{
    ScopedRecordingDevice device;
    Mesh* cube = NewCube();
    const uint32_t channels = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelTexCoord0);
    struct Case
    {
        const char* name;
        int mirrored; // node index drawn mirrored, -1 none
        size_t draws;
        uint32_t firstIndexCount;
    };
    const Case cases[] = {{"ten cubes", -1, 1, 360}, {"a mirrored cube in the middle", 5, 3, 180}};
    for (const Case& c : cases)
    {
        device->draws_.clear();
        RenderNodeQueue queue;
        queue.GetNodeStorage().resize(10);
        queue.SetPreparedCount(10);
        std::vector<RenderNodeDraw> draws(10);
        for (uint32_t i = 0; i < 10; ++i)
        {
            RenderNode& node = queue.GetNode(i);
            node.localToWorld.SetTranslate(Vector3f(static_cast<float>(i) * 2.0f, 0, 0));
            node.transformType = static_cast<int>(i) == c.mirrored ? 4 : 0;
            SetMeshNodeGeometry(queue.GetFrameAllocator(), node, *cube);
            draws[i].nodeIndex = i;
        }
        EXPECT_EQ(&DrawMeshRendererBatch, queue.GetNode(0).batchCallback) << c.name;
        RenderNodeBatch batch;
        batch.draws = draws.data();
        batch.count = 10;
        batch.channelMask = static_cast<int>(channels);
        batch.dynamicBatching = true;
        DrawMeshRendererBatch(queue, batch);
        ASSERT_EQ(c.draws, device->draws_.size()) << c.name;
        EXPECT_EQ(c.firstIndexCount, device->draws_[0].range.indexCount) << c.name;
        EXPECT_EQ(c.firstIndexCount / 36 * 24, device->draws_[0].range.vertexCount) << c.name;
        if (c.mirrored < 0)
        {
            // The batch is drawn in world space: the last cube's first vertex moved by 18 in x.
            const Matrix4x4f& world = device->GetWorldMatrix();
            EXPECT_EQ(0.0f, world.m_Data[12]) << c.name;
            const RecordingBuffer* vertices = static_cast<const RecordingBuffer*>(device->draws_[0].streams[0].buffer);
            const uint32_t stride = device->draws_[0].streams[0].stride;
            float x = 0;
            std::memcpy(&x, vertices->bytes.data() + (static_cast<size_t>(device->draws_[0].range.baseVertex) + 9 * 24) * stride, 4);
            EXPECT_EQ(18.0f, x) << c.name;
        }
        queue.Clear(false);
    }
    DeleteObject(cube);
}
} // namespace
