// Render-node draw callbacks on a recording device (mesh snapshots, dynamic geometry ranges and
// batches, per-subset property sheets, immediate mesh draws) and the intermediate renderers of one
// frame.

#include "Runtime/Graphics/Renderer/tests/RendererTestFixture.h"

#include <cmath>
#include <limits>

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/tests/MeshTestDevice.h"
#include "Runtime/Graphics/Renderer/IntermediateRenderer.h"
#include "Runtime/Graphics/Renderer/RenderNodeDrawing.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

using namespace renderer_test;

namespace
{
class SheetCountingDevice : public RecordingGfxDevice
{
public:
    void SetShaderPropertiesShared(const ShaderPropertySheet& properties) override { applied.push_back(&properties); }
    std::vector<const ShaderPropertySheet*> applied;
};

Mesh* NewDrawingMesh(uint32_t subMeshCount)
{
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    const Vector3f positions[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    mesh->ResizeVertices(4, 0x1);
    mesh->SetChannelData(kShaderChannelVertex, kVertexFormatFloat, 3, positions, 4);
    mesh->SetSubMeshCount(subMeshCount, false);
    const uint32_t quad[6] = {0, 1, 2, 0, 2, 3};
    const uint32_t tri[3] = {0, 1, 2};
    for (uint32_t s = 0; s < subMeshCount; ++s)
        mesh->SetIndices(s, s == subMeshCount - 1 ? tri : quad, s == subMeshCount - 1 ? 3 : 6, kPrimitiveTriangles);
    return mesh;
}
} // namespace

TEST(RenderNodeDrawing, DynamicGeometryFirstVertexRoundsTheOffsetUp)
{
    struct Case
    {
        int32_t offset;
        bool extended;
        uint32_t first;
    };
    const Case cases[] = {{0, false, 0}, {24, false, 1}, {25, false, 2}, {52, true, 1}, {53, true, 2}, {-4, false, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(DynamicGeometryFirstVertex(c.offset, c.extended), c.first) << c.offset;
}

TEST(RenderNodeDrawing, DynamicGeometryBatchIsOneDrawWithOneRangePerNode)
{
    ScopedRecordingDevice device;
    RenderNodeQueue queue;
    std::vector<RenderNode>& nodes = queue.GetNodeStorage();
    const int count = 63; // beyond the stack ranges
    nodes.resize(count);
    queue.SetPreparedCount(count);
    std::vector<DynamicGeometryNodeData> records(count);
    std::vector<RenderNodeDraw> items(count);
    for (int i = 0; i < count; ++i)
    {
        records[static_cast<size_t>(i)].byteOffset = i * 24 * 4;
        records[static_cast<size_t>(i)].vertexCount = 4;
        nodes[static_cast<size_t>(i)].customData = &records[static_cast<size_t>(i)];
        items[static_cast<size_t>(i)].nodeIndex = static_cast<uint32_t>(i);
    }
    RenderNodeBatch batch;
    batch.draws = items.data();
    batch.count = count;
    batch.channelMask = 0x19;
    DrawDynamicGeometryNodeBatch(queue, batch);
    ASSERT_EQ(device->draws_.size(), static_cast<size_t>(count));
    // One device call: every range shares the stream and declaration.
    for (int i = 0; i < count; ++i)
    {
        const RecordedDraw& d = device->draws_[static_cast<size_t>(i)];
        EXPECT_EQ(d.range.topology, 1);
        EXPECT_EQ(d.range.firstVertex, static_cast<uint32_t>(i * 4));
        EXPECT_EQ(d.range.vertexCount, 4u);
        EXPECT_EQ(d.streams[0].stride, 24u);
        EXPECT_EQ(d.declaration, device->draws_[0].declaration);
    }
    batch.count = 0;
    DrawDynamicGeometryNodeBatch(queue, batch);
    EXPECT_EQ(device->draws_.size(), static_cast<size_t>(count));
    for (RenderNode& n : nodes)
        n.customData = nullptr;
    queue.Clear(false);
}

TEST(RenderNodeDrawing, MeshNodesDrawTheirSubsetWithItsPropertySheet)
{
    SheetCountingDevice* recording = VIVOV_NEW(SheetCountingDevice, kMemGfxDevice);
    SetGfxDevice(recording);
    SetRealGfxDevice(recording);
    Mesh* mesh = NewDrawingMesh(2);
    {
        RenderNodeQueue queue;
        queue.GetNodeStorage().resize(1);
        queue.SetPreparedCount(1);
        RenderNode& node = queue.GetNode(0);
        ShaderPropertySheet* sheets[2] = {nullptr, new ShaderPropertySheet(kMemShader)};
        BaseRenderer::FillRenderNodePropertySheets(sheets, 2, &queue, node);
        SetMeshNodeGeometry(queue.GetFrameAllocator(), node, *mesh);
        ASSERT_NE(node.drawCallback, nullptr);
        node.drawCallback(queue, 0, 0x1, 0);
        node.drawCallback(queue, 0, 0x1, 1);
        ASSERT_EQ(recording->draws_.size(), 2u);
        EXPECT_EQ(recording->draws_[0].range.indexCount, 6u);
        EXPECT_EQ(recording->draws_[1].range.indexCount, 3u);
        EXPECT_EQ(recording->draws_[1].indexStride, 2u);
        // Subset 0 has no sheet; subset 1 has its own.
        ASSERT_EQ(recording->applied.size(), 1u);
        EXPECT_EQ(recording->applied[0], sheets[1]);
        sheets[1]->Release();
        // Clearing the queue releases the snapshot and the sheet references.
        queue.Clear(false);
    }
    DeleteObject(mesh);
    DestroyGfxDevice();
}

TEST(RenderNodeDrawing, DrawMeshNowClampsTheSubmeshAndRestoresTheWorldMatrix)
{
    ScopedRecordingDevice device;
    Mesh* mesh = NewDrawingMesh(3);
    Matrix4x4f before;
    before.SetTranslate(Vector3f(1, 2, 3));
    device->SetWorldMatrix(before);
    Matrix4x4f at;
    at.SetTranslate(Vector3f(9, 9, 9));
    DrawMeshNow(0x1, *mesh, at, 7);
    ASSERT_EQ(device->draws_.size(), 1u);
    EXPECT_EQ(device->draws_[0].range.indexCount, 3u); // submesh 2, the triangle
    EXPECT_EQ(device->GetWorldMatrix().GetPosition(), Vector3f(1, 2, 3));
    DrawMeshNow(0x1, *mesh, at, -1);
    EXPECT_EQ(device->draws_.size(), 4u);
    DeleteObject(mesh);
}

// ---- intermediate renderers ----

TEST_F(RendererTest, IntermediateRendererKeepsValidLayersAndFiniteBounds)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(5, 0, 0));
    IntermediateRenderer r;
    r.Initialize(m, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), 0, 40, 2, false);
    EXPECT_EQ(r.GetRendererLayer(), 0u);
    EXPECT_EQ(r.GetShadowCastingMode(), 2u);
    EXPECT_EQ(r.GetRendererFlags() & kRendererReceiveShadowsBit, 0u);
    EXPECT_NE(r.GetRendererFlags() & kRendererIntermediateBit, 0u);
    EXPECT_EQ(r.GetRendererType(), kRendererIntermediate);
    EXPECT_EQ(r.GetRendererData().worldBounds, AABB(Vector3f(5, 0, 0), Vector3f(1, 1, 1)));
    r.Initialize(m, AABB(Vector3f(0, std::numeric_limits<float>::infinity(), 0), Vector3f(1, 1, 1)), 0, 31, 1, true);
    EXPECT_EQ(r.GetRendererLayer(), 31u);
    EXPECT_EQ(r.GetRendererData().worldBounds, AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
    EXPECT_EQ(r.GetRendererData().localBounds, AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
}

namespace
{
int g_IntermediateDestroyed = 0;
class CountedIntermediateRenderer : public IntermediateRenderer
{
public:
    ~CountedIntermediateRenderer() override { ++g_IntermediateDestroyed; }
};
} // namespace

TEST_F(RendererTest, ClearingIntermediateRenderersFromAnIndexDestroysTheRest)
{
    RendererRegistry& registry = GetRendererRegistry();
    registry.ClearIntermediateRenderers();
    g_IntermediateDestroyed = 0;
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(AddIntermediateRendererToFrame(new CountedIntermediateRenderer()));
    registry.ClearIntermediateRenderers(3);
    EXPECT_EQ(g_IntermediateDestroyed, 2);
    EXPECT_EQ(registry.GetIntermediateCount(), 3u);
    // Once culling read the list, additions are refused (and the refused renderer is not leaked).
    registry.MarkIntermediateCulled();
    EXPECT_FALSE(AddIntermediateRendererToFrame(new CountedIntermediateRenderer()));
    EXPECT_EQ(g_IntermediateDestroyed, 3);
    EXPECT_EQ(TestLog::Count("Unable to add Renderer to the Scene after Culling.\nPossible cause: A Camera callback, such as OnPreRender, "
                             "called Graphics.DrawMesh.\nSolution: If this is the cause, move the callback to earlier in the frame, to "
                             "in OnPreCull, for example."),
              1u);
    registry.ClearIntermediateRenderers();
    EXPECT_EQ(g_IntermediateDestroyed, 6);
    EXPECT_TRUE(AddIntermediateRendererToFrame(new CountedIntermediateRenderer()));
    registry.ClearIntermediateRenderers();
}

TEST_F(RendererTest, IntermediateNodeHoldsItsSheetAndNoProbes)
{
    IntermediateRenderer r;
    Matrix4x4f m;
    r.Initialize(m.SetIdentity(), AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), 0, 3, 1, true);
    ShaderPropertySheet& sheet = r.GetOrCreatePropertySheet();
    RenderNodeQueue queue;
    std::vector<RenderNode> nodes(1);
    RenderNodeFillArgs args;
    args.queue = &queue;
    r.AddAsRenderNode(nodes.data(), args);
    EXPECT_EQ(nodes[0].customProperties, &sheet);
    EXPECT_EQ(nodes[0].layer, 3u);
    EXPECT_EQ(nodes[0].instanceID, 0);
    EXPECT_EQ((nodes[0].rendererFlags >> kRendererLightProbeShift) & 7u, 0u);
    EXPECT_EQ(nodes[0].lightProbeUsage, 0);
    EXPECT_EQ(nodes[0].probeIndices[0], 0xFFFF);
    EXPECT_EQ(nodes[0].materialCount, 1);
    ReleaseRenderNodeReferences(nodes[0]);
    EXPECT_EQ(sheet.GetRefCount(), 1);
}
