#include "Runtime/Graphics/Renderer/RenderNodeDrawing.h"
#include "Runtime/Graphics/Renderer/MeshRendererBatch.h"

#include <algorithm>
#include <new>
#include <vector>

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshDeviceData.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
constexpr uint32_t kPlainVertexStride = 24;    // position, colour, one texture coordinate
constexpr uint32_t kExtendedVertexStride = 52; // plus normal and tangent
constexpr int kStackBatchRanges = 62;

void CopyRange(const MeshDrawRange& m, DrawBuffersRange& range)
{
    range.topology = m.topology;
    range.firstIndexByte = m.firstByte;
    range.indexCount = m.indexCount;
    range.baseVertex = m.baseVertex;
    range.firstVertex = m.firstVertex;
    range.vertexCount = m.vertexCount;
}

VertexDeclaration* DynamicGeometryDeclaration(GfxDevice& device, bool extended, uint32_t channelMask)
{
    MeshVertexFormat* format = GetStaticVertexFormat(extended ? kStaticFormat1F : kStaticFormat19).GetFormat();
    return format != nullptr ? format->GetVertexDeclaration(device, channelMask) : nullptr;
}
} // namespace

void ApplyNodePropertyOverrides(GfxDevice& device, const RenderNode& node, int subset)
{
    if (const ShaderPropertySheet* sheet = node.GetSheetForSubset(subset))
        device.SetShaderPropertiesShared(*sheet);
}

// ---- mesh nodes ----

namespace
{
void UploadIfDirty(Mesh& mesh)
{
    // A dirty mesh that keeps its data uploads first (main thread), so the snapshot has buffers.
    if ((mesh.IsReadable() || mesh.GetKeepVertices()) && (mesh.GetDirtyFlags() & (Mesh::kDirtyVertices | Mesh::kDirtyIndices)) && IsGfxDevice())
        mesh.UploadDeviceData(false);
}
} // namespace

void SetMeshNodeGeometry(FrameAllocator& allocator, RenderNode& node, Mesh& mesh, Mesh* additionalStreams)
{
    UploadIfDirty(mesh);
    if (additionalStreams != nullptr)
        UploadIfDirty(*additionalStreams);
    MeshNodeData* data = allocator.AllocateArray<MeshNodeData>(1);
    data->snapshot = new MeshRenderSnapshot(mesh, additionalStreams);
    data->indexStride = GetIndexFormatSize(mesh.GetIndexFormat());
    node.customData = data;
    node.drawCallback = &DrawMeshNode;
    node.cleanupCallback = &ReleaseMeshNodeSnapshot;
    // Mesh nodes batch (statically, dynamically or instanced) through one callback.
    node.batchCallback = &DrawMeshRendererBatch;
    node.meshKey = reinterpret_cast<uintptr_t>(data->snapshot->GetGeometry());
}

void DrawMeshNode(const RenderNodeQueue& queue, int nodeIndex, int channelMask, int subset)
{
    const RenderNode& node = queue.GetNode(static_cast<size_t>(nodeIndex));
    const MeshNodeData* data = static_cast<const MeshNodeData*>(node.customData);
    if (data == nullptr || data->snapshot == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    MeshDrawBuffers buffers;
    MeshDrawRange m;
    // OpenGL ES draws strips natively: only quads use their triangulated copy.
    if (!data->snapshot->GetDrawBuffers(device, static_cast<uint32_t>(channelMask), buffers) ||
        !data->snapshot->GetDrawRange(device, static_cast<uint32_t>(std::max(subset, 0)), false, m))
        return;
    ApplyNodePropertyOverrides(device, node, subset);
    DrawBuffersRange range;
    CopyRange(m, range);
    VertexStreamSource streams[kVertexStreamCount];
    for (uint32_t i = 0; i < buffers.streamCount; ++i)
        streams[i] = {buffers.streams[i].buffer, buffers.streams[i].stride};
    device.DrawBuffers(buffers.indexBuffer, data->indexStride, streams, static_cast<int>(buffers.streamCount), &range, 1, buffers.declaration);
}

void ReleaseMeshNodeSnapshot(RenderNodeQueue& queue, int nodeIndex)
{
    RenderNode& node = queue.GetNode(static_cast<size_t>(nodeIndex));
    MeshNodeData* data = static_cast<MeshNodeData*>(node.customData);
    if (data == nullptr)
        return;
    delete data->snapshot;
    data->snapshot = nullptr;
}

// ---- dynamic geometry nodes ----

uint32_t DynamicGeometryFirstVertex(int32_t byteOffset, bool extendedLayout)
{
    const uint32_t stride = extendedLayout ? kExtendedVertexStride : kPlainVertexStride;
    const uint32_t offset = byteOffset > 0 ? static_cast<uint32_t>(byteOffset) : 0u;
    return (offset + stride - 1) / stride;
}

void DrawDynamicGeometryNode(const RenderNodeQueue& queue, int nodeIndex, int channelMask, int subset)
{
    const RenderNode& node = queue.GetNode(static_cast<size_t>(nodeIndex));
    const DynamicGeometryNodeData* record = static_cast<const DynamicGeometryNodeData*>(node.customData);
    if (record == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    Matrix4x4f identity;
    device.SetWorldMatrix(identity.SetIdentity());
    ApplyNodePropertyOverrides(device, node, subset);
    const uint32_t stride = record->extendedLayout ? kExtendedVertexStride : kPlainVertexStride;
    DrawBuffersRange range;
    range.topology = 1; // triangle strip
    range.firstVertex = DynamicGeometryFirstVertex(record->byteOffset, record->extendedLayout);
    range.vertexCount = record->vertexCount;
    const VertexStreamSource stream{record->buffer, stride};
    (void)record->leadingValue;
    device.DrawBuffers(nullptr, 0, &stream, 1, &range, 1, DynamicGeometryDeclaration(device, record->extendedLayout, static_cast<uint32_t>(channelMask)));
}

void DrawDynamicGeometryNodeBatch(const RenderNodeQueue& queue, const RenderNodeBatch& batch)
{
    const int count = batch.count;
    const RenderNodeDraw* items = batch.draws;
    const uint32_t channelMask = static_cast<uint32_t>(batch.channelMask);
    if (count <= 0)
        return;
    GfxDevice& device = GetGfxDevice();
    Matrix4x4f identity;
    device.SetWorldMatrix(identity.SetIdentity());
    // Up to 62 ranges on the stack, more in temporary memory freed afterwards.
    DrawBuffersRange stackRanges[kStackBatchRanges];
    std::vector<DrawBuffersRange> heapRanges;
    DrawBuffersRange* ranges = stackRanges;
    if (count > kStackBatchRanges)
    {
        heapRanges.resize(static_cast<size_t>(count));
        ranges = heapRanges.data();
    }
    const DynamicGeometryNodeData* first = nullptr;
    int written = 0;
    for (int i = 0; i < count; ++i)
    {
        const RenderNode& node = queue.GetNode(static_cast<size_t>(items[i].nodeIndex));
        const DynamicGeometryNodeData* record = static_cast<const DynamicGeometryNodeData*>(node.customData);
        ApplyNodePropertyOverrides(device, node, static_cast<int>(items[i].subMesh));
        if (record == nullptr)
            continue;
        if (first == nullptr)
            first = record;
        DrawBuffersRange& range = ranges[written++];
        range = DrawBuffersRange();
        range.topology = 1;
        range.firstVertex = DynamicGeometryFirstVertex(record->byteOffset, first->extendedLayout);
        range.vertexCount = record->vertexCount;
    }
    if (first == nullptr)
        return;
    const VertexStreamSource stream{first->buffer, first->extendedLayout ? kExtendedVertexStride : kPlainVertexStride};
    device.DrawBuffers(nullptr, 0, &stream, 1, ranges, written, DynamicGeometryDeclaration(device, first->extendedLayout, channelMask));
}

// ---- immediate mesh drawing ----

void DrawMeshNow(uint32_t channelMask, Mesh& mesh, const Matrix4x4f& matrix, int subMeshIndex)
{
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f saved = device.GetWorldMatrix();
    device.SetWorldMatrix(matrix);
    const uint32_t subMeshCount = mesh.GetSubMeshCount();
    const int first = subMeshIndex < 0 ? 0 : subMeshIndex;
    const int end = subMeshIndex < 0 ? static_cast<int>(subMeshCount) : subMeshIndex + 1;
    for (int s = first; s < end; ++s)
    {
        MeshDrawBuffers buffers;
        if (!GetMeshDrawBuffers(mesh, channelMask, buffers) || buffers.streamCount == 0)
            continue;
        const uint32_t clamped = subMeshCount == 0 ? 0u : std::min(static_cast<uint32_t>(s), subMeshCount - 1);
        const MeshDrawRange m = GetSubMeshDrawRange(mesh, clamped, false);
        if (m.vertexCount == 0)
            continue;
        DrawBuffersRange range;
        CopyRange(m, range);
        VertexStreamSource streams[kVertexStreamCount];
        for (uint32_t i = 0; i < buffers.streamCount; ++i)
            streams[i] = {buffers.streams[i].buffer, buffers.streams[i].stride};
        device.DrawBuffers(buffers.indexBuffer, GetIndexFormatSize(mesh.GetIndexFormat()), streams, static_cast<int>(buffers.streamCount),
                           &range, 1, buffers.declaration);
    }
    device.SetWorldMatrix(saved);
}
