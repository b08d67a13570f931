#include "Runtime/Graphics/Renderer/MeshRendererBatch.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Camera/RenderLoops/InstancedDraw.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshDeviceData.h"
#include "Runtime/Graphics/Mesh/TransientGeometry.h"
#include "Runtime/Graphics/Mesh/VertexKernels.h"
#include "Runtime/Graphics/Renderer/RenderNodeDrawing.h"
#include "Runtime/Jobs/JobQueue.h"

namespace
{
constexpr uint32_t kMaxBatchIndices = 32000;
constexpr uint32_t kMaxBatchVertices = 65536;
constexpr uint32_t kMaxJobsPerChunk = 88;
constexpr uint32_t kMaxItemsPerJob = 64;

const MeshRenderSnapshot* SnapshotOf(const RenderNode& node)
{
    const MeshNodeData* data = static_cast<const MeshNodeData*>(node.customData);
    return data != nullptr ? data->snapshot : nullptr;
}

uint32_t DestinationIndexCount(const SubMesh& s, bool firstInChunk)
{
    if (s.topology == kPrimitiveTriangleStrip)
        return ((s.indexCount + 1) & ~1u) + (firstInChunk ? 0u : 2u);
    if (s.topology == kPrimitiveQuads)
        return s.indexCount / 4 * 6;
    return s.indexCount;
}

// One record of a batch as the batching code sees it.
struct BatchRecord
{
    const RenderNode* node = nullptr;
    const MeshRenderSnapshot* snapshot = nullptr;
    const MeshGeometry* geometry = nullptr;
    const SubMesh* subMesh = nullptr;
    MeshDrawBuffers buffers;
    bool prepared = false;
};

bool PrepareRecord(GfxDevice& device, const RenderNodeQueue& queue, const RenderNodeDraw& draw, uint32_t channels, BatchRecord& out)
{
    out = BatchRecord();
    out.node = &queue.GetNode(draw.nodeIndex);
    out.snapshot = SnapshotOf(*out.node);
    if (out.snapshot == nullptr)
        return false;
    out.geometry = out.snapshot->GetGeometry();
    if (out.geometry == nullptr || out.geometry->subMeshes.empty() || !out.snapshot->GetDrawBuffers(device, channels, out.buffers))
        return false;
    out.subMesh = &out.geometry->subMeshes[std::min<size_t>(draw.subMesh, out.geometry->subMeshes.size() - 1)];
    out.prepared = true;
    return true;
}

bool SameChannelFormats(const MeshGeometry& a, const MeshGeometry& b, uint32_t mask)
{
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        if ((mask & (1u << c)) == 0)
            continue;
        const ChannelInfo& x = a.vertexData.GetChannel(c);
        const ChannelInfo& y = b.vertexData.GetChannel(c);
        if (x.format != y.format || x.dimension != y.dimension)
            return false;
    }
    return true;
}

void DrawAlone(GfxDevice& device, const RenderNodeQueue& queue, const RenderNodeDraw& draw, int channels)
{
    const RenderNode& node = queue.GetNode(draw.nodeIndex);
    device.SetWorldMatrixAndType(node.localToWorld, node.transformType);
    if (node.drawCallback != nullptr)
        node.drawCallback(queue, static_cast<int>(draw.nodeIndex), channels, static_cast<int>(draw.subMesh));
}

void DrawStaticBatchRanges(GfxDevice& device, const Matrix4x4f& matrix, const BatchRecord* records, uint32_t count)
{
    device.SetWorldMatrixAndType(matrix, 0);
    const bool tessellation = device.IsShaderActive(kShaderHull) || device.IsShaderActive(kShaderDomain);
    const MeshGeometry& g = *records[0].geometry;
    std::vector<uint32_t> indices(count);
    for (uint32_t i = 0; i < count; ++i)
        indices[i] = static_cast<uint32_t>(records[i].subMesh - g.subMeshes.data());
    std::vector<DrawBuffersRange> draws;
    BuildStaticBatchSubDraws(g.subMeshes.data(), static_cast<uint32_t>(g.subMeshes.size()), indices.data(), count,
                             GetIndexFormatSize(g.indexFormat), tessellation, draws);
    VertexStreamSource streams[kVertexStreamCount];
    for (uint32_t s = 0; s < records[0].buffers.streamCount; ++s)
        streams[s] = {records[0].buffers.streams[s].buffer, records[0].buffers.streams[s].stride};
    DrawBuffersSimple(device, records[0].buffers.indexBuffer, streams, static_cast<int>(records[0].buffers.streamCount), draws.data(),
                      static_cast<int>(draws.size()), records[0].buffers.declaration);
}

// Transforms the run's meshes into one chunk of the dynamic vertex buffer per planned chunk.
void DrawDynamicBatch(GfxDevice& device, const BatchRecord* records, uint32_t count, uint32_t usedChannels)
{
    const int topology = records[0].subMesh->topology;
    std::vector<DynamicBatchItemSize> sizes(count);
    for (uint32_t i = 0; i < count; ++i)
        sizes[i] = {records[i].subMesh->vertexCount, records[i].subMesh->indexCount, records[i].subMesh->topology};
    const std::vector<DynamicBatchChunkPlan> chunks = PlanDynamicBatch(sizes.data(), count, std::max(1u, GetJobWorkerCount()));
    const VertexLayout& layout0 = records[0].geometry->vertexData;
    const uint32_t stride = layout0.GetStream(0).stride;
    // The batch keeps the meshes' own vertex layout: present normals and tangents are transformed
    // whether or not the pass reads them.
    (void)usedChannels;
    const bool normals = layout0.HasChannel(kShaderChannelNormal);
    const bool tangents = layout0.HasChannel(kShaderChannelTangent);
    const uint32_t transformed = 12 + (layout0.HasChannel(kShaderChannelNormal) ? 12 : 0) + (layout0.HasChannel(kShaderChannelTangent) ? 16 : 0);
    uint64_t flags = (normals ? kTransformNormals : 0) | (tangents ? kTransformTangents : 0) |
                     (layout0.HasChannel(kShaderChannelNormal) && layout0.HasChannel(kShaderChannelTangent) ? kTransformNormalBeforeTangent : 0);
    DynamicVBO& vbo = GetDynamicVBO();
    VertexDeclaration* declaration = records[0].buffers.declaration;
    std::vector<uint16_t> quadTriangles;
    for (const DynamicBatchChunkPlan& chunk : chunks)
    {
        if (chunk.items.empty())
            continue;
        DynamicVBOChunk out;
        const int drawTopology = topology == kPrimitiveQuads ? kPrimitiveTriangles : topology;
        if (!vbo.BeginChunkWith16BitIndices(stride, chunk.vertexCount, chunk.indexCount, drawTopology, out))
            return;
        uint8_t* vertices = static_cast<uint8_t*>(out.vertices);
        uint16_t* indices = static_cast<uint16_t*>(out.indices);
        uint32_t base = 0;
        uint32_t written = 0;
        for (uint32_t k = 0; k < chunk.items.size(); ++k)
        {
            const BatchRecord& r = records[chunk.items[k]];
            const SubMesh& s = *r.subMesh;
            const uint16_t* src = reinterpret_cast<const uint16_t*>(r.geometry->indexBuffer.data() + s.firstByte);
            uint32_t n = s.indexCount;
            if (topology == kPrimitiveQuads)
            {
                quadTriangles.resize(n / 4 * 6);
                for (uint32_t q = 0; q + 3 < n; q += 4)
                {
                    uint16_t* t = &quadTriangles[q / 4 * 6];
                    t[0] = src[q], t[1] = src[q + 1], t[2] = src[q + 2], t[3] = src[q], t[4] = src[q + 2], t[5] = src[q + 3];
                }
                src = quadTriangles.data();
                n = static_cast<uint32_t>(quadTriangles.size());
            }
            written += CopyRebasedIndices(indices + written, src, n, static_cast<int32_t>(base) - static_cast<int32_t>(s.firstVertex),
                                          topology == kPrimitiveTriangleStrip, base != 0);
            const uint8_t* source = r.geometry->vertexData.GetDataPtr() + static_cast<size_t>(s.firstVertex) * stride;
            uint64_t itemFlags = flags;
            // Non-uniformly scaled nodes transform their normals by the inverse transpose.
            if (normals && (r.node->transformType & 2) != 0)
                itemFlags |= kTransformNormalsInverseTranspose;
            TransformVertices(vertices + static_cast<size_t>(base) * stride, r.node->localToWorld.m_Data, s.vertexCount, source, stride,
                              stride > transformed ? source + transformed : nullptr, stride, stride - transformed, itemFlags);
            base += s.vertexCount;
        }
        vbo.EndChunk(base, written);
        Matrix4x4f identity;
        identity.SetIdentity();
        device.SetWorldMatrixAndType(identity, 0);
        vbo.DrawChunk(declaration);
    }
}
} // namespace

bool PrepareMeshRendererInstanceDraw(const RenderNodeQueue& queue, const RenderNode& node, int channels, int subMesh, InstancedDrawBuffers& out,
                                     DrawBuffersRange& subDraw, int& extra)
{
    (void)queue;
    extra = 0;
    const MeshRenderSnapshot* snapshot = SnapshotOf(node);
    GfxDevice& device = GetGfxDevice();
    MeshDrawBuffers buffers;
    MeshDrawRange range;
    if (snapshot == nullptr || !snapshot->GetDrawBuffers(device, static_cast<uint32_t>(channels), buffers) ||
        !snapshot->GetDrawRange(device, static_cast<uint32_t>(std::max(subMesh, 0)), false, range))
        return false;
    SetInstancedDrawFromMesh(buffers, range, out, subDraw);
    return true;
}

bool IsMeshDynamicBatchable(const MeshGeometry& mesh, uint32_t channels, uint32_t vertexCount, uint32_t baseVertex)
{
    uint32_t requested = 0;
    for (uint32_t c = channels; c != 0; c &= c - 1)
        ++requested;
    return !mesh.indexBuffer.empty() && mesh.vertexData.GetDataPtr() != nullptr && vertexCount <= 300 && requested * vertexCount <= 900 &&
           mesh.vertexData.batchable && mesh.indexFormat == kIndexFormat16 && baseVertex == 0;
}

uint32_t CopyRebasedIndices(uint16_t* dst, const uint16_t* src, uint32_t count, int32_t delta, bool stitch, bool afterEarlierGeometry)
{
    if (count == 0)
        return 0;
    uint32_t n = 0;
    if (stitch && afterEarlierGeometry)
    {
        dst[n] = dst[-1];
        ++n;
        dst[n] = static_cast<uint16_t>(src[0] + delta);
        ++n;
    }
    for (uint32_t i = 0; i < count; ++i)
        dst[n++] = static_cast<uint16_t>(src[i] + delta);
    if (stitch && (count & 1u) != 0)
    {
        dst[n] = dst[n - 1];
        ++n;
    }
    return n;
}

uint32_t DynamicBatchIndexBudget(uint32_t workerCount)
{
    return std::max(4000u, kMaxBatchIndices / std::max(1u, workerCount));
}

std::vector<DynamicBatchChunkPlan> PlanDynamicBatch(const DynamicBatchItemSize* items, uint32_t count, uint32_t workerCount)
{
    const uint32_t budget = DynamicBatchIndexBudget(workerCount);
    std::vector<DynamicBatchChunkPlan> chunks;
    uint32_t next = 0;
    while (next < count)
    {
        DynamicBatchChunkPlan chunk;
        bool jobOpen = false;
        while (next < count)
        {
            const DynamicBatchItemSize& item = items[next];
            const bool strip = item.topology == kPrimitiveTriangleStrip;
            uint32_t destination = item.indexCount;
            if (strip)
                destination = ((item.indexCount + 1) & ~1u) + (chunk.items.empty() ? 0u : 2u);
            else if (item.topology == kPrimitiveQuads)
                destination = item.indexCount / 4 * 6;
            if (item.vertexCount == 0 || destination == 0)
            {
                ++next;
                continue;
            }
            if (jobOpen && chunk.indexCount + destination >= kMaxBatchIndices)
                break;
            if (!jobOpen && chunk.jobs.size() == kMaxJobsPerChunk)
                break;
            if (!jobOpen)
            {
                DynamicBatchJobPlan job;
                job.firstItem = static_cast<uint32_t>(chunk.items.size());
                job.vertexBase = chunk.vertexCount;
                chunk.jobs.push_back(job);
                jobOpen = true;
            }
            DynamicBatchJobPlan& job = chunk.jobs.back();
            ++job.itemCount;
            job.vertexCount += item.vertexCount;
            job.indexCount += destination;
            chunk.items.push_back(next);
            chunk.destinationIndexCounts.push_back(destination);
            chunk.vertexCount += item.vertexCount;
            chunk.indexCount += destination;
            ++next;
            if (job.indexCount >= budget || job.itemCount == kMaxItemsPerJob)
            {
                jobOpen = false;
                if (strip)
                    break;
            }
        }
        chunks.push_back(std::move(chunk));
    }
    return chunks;
}

void BuildStaticBatchSubDraws(const SubMesh* subMeshes, uint32_t subMeshCount, const uint32_t* subMeshIndices, uint32_t count, uint32_t indexSize,
                              bool tessellation, std::vector<DrawBuffersRange>& out)
{
    out.clear();
    const SubMesh* previous = nullptr;
    for (uint32_t i = 0; i < count; ++i)
    {
        const SubMesh& s = subMeshes[std::min(subMeshIndices[i], subMeshCount - 1)];
        const bool triangles = s.topology == kPrimitiveTriangles || (tessellation && s.topology == kPrimitiveQuads);
        if (previous != nullptr && !out.empty() && s.firstByte == previous->firstByte + indexSize * previous->indexCount &&
            s.topology == previous->topology && triangles)
        {
            DrawBuffersRange& last = out.back();
            const uint32_t end = std::max(last.firstVertex + last.vertexCount, s.firstVertex + s.vertexCount);
            last.indexCount += s.indexCount;
            last.firstVertex = std::min(last.firstVertex, s.firstVertex);
            last.vertexCount = end - last.firstVertex;
        }
        else
        {
            DrawBuffersRange r;
            r.topology = s.topology;
            r.firstIndexByte = s.firstByte;
            r.indexCount = s.indexCount;
            r.baseVertex = s.baseVertex;
            r.firstVertex = s.firstVertex;
            r.vertexCount = s.vertexCount;
            if ((!tessellation && s.topology == kPrimitiveQuads) || (tessellation && s.topology == kPrimitiveTriangleStrip))
            {
                r.topology = kPrimitiveTriangles;
                r.firstIndexByte = s.triangulatedFirstByte;
                r.indexCount = s.triangulatedIndexCount;
            }
            out.push_back(r);
        }
        previous = &s;
    }
}

void DrawMeshRendererBatch(const RenderNodeQueue& queue, const RenderNodeBatch& batch)
{
    GfxDevice& device = GetGfxDevice();
    if (batch.instancingLayout != nullptr)
    {
        DrawInstancedNodes(device, *batch.instancingLayout, queue, batch.instanceUnits, batch.instanceUnitCount, &PrepareMeshRendererInstanceDraw,
                           batch.channelMask);
        return;
    }
    if (batch.count <= 0)
        return;
    const RenderNode& firstNode = queue.GetNode(batch.draws[0].nodeIndex);
    ApplyNodePropertyOverrides(device, firstNode, static_cast<int>(batch.draws[0].subMesh));
    const uint32_t channels = static_cast<uint32_t>(batch.channelMask);
    // Channels from 3 upward between the lowest and the highest requested one.
    uint32_t widened = channels;
    const uint32_t upper = channels & ~7u;
    if (upper != 0)
    {
        const int low = __builtin_ctz(upper), high = 31 - __builtin_clz(upper);
        for (int c = low; c <= high; ++c)
            widened |= 1u << c;
    }
    std::vector<BatchRecord> run;
    int i = 0;
    while (i < batch.count)
    {
        BatchRecord first;
        if (!PrepareRecord(device, queue, batch.draws[i], channels, first))
        {
            ++i;
            continue;
        }
        const RenderNode& node = *first.node;
        const int topology = first.subMesh->topology;
        const uint32_t stripExtra = topology == kPrimitiveTriangleStrip ? 3u : 0u;
        run.assign(1, first);
        int j = i + 1;
        if (node.staticBatchSubMeshCount != 0 && batch.staticBatching)
        {
            uint32_t indexTotal = first.subMesh->indexCount + stripExtra;
            for (; j < batch.count; ++j)
            {
                BatchRecord r;
                const RenderNode& other = queue.GetNode(batch.draws[j].nodeIndex);
                if (other.meshKey != node.meshKey || !PrepareRecord(device, queue, batch.draws[j], channels, r) || r.subMesh->topology != topology ||
                    r.buffers.streams[0].buffer != first.buffers.streams[0].buffer ||
                    (r.geometry->vertexData.GetChannelMask() & channels) != (first.geometry->vertexData.GetChannelMask() & channels))
                    break;
                indexTotal += r.subMesh->indexCount + stripExtra;
                if (indexTotal > GetMaxStaticBatchIndexCount())
                    break;
                run.push_back(r);
            }
            const Matrix4x4f matrix = node.localToWorld;
            DrawStaticBatchRanges(device, matrix, run.data(), static_cast<uint32_t>(run.size()));
            i = j;
            continue;
        }
        const bool mirrored = (node.transformType & 4) != 0;
        const bool candidate = batch.dynamicBatching && first.buffers.streamCount == 1 && !first.snapshot->HasAdditionalStreams() &&
                               topology != kPrimitiveLineStrip && first.subMesh->indexCount + (stripExtra != 0 ? 1 : 0) < kMaxBatchIndices && !mirrored &&
                               IsMeshDynamicBatchable(*first.geometry, channels, first.subMesh->vertexCount, first.subMesh->baseVertex);
        if (candidate)
        {
            uint32_t vertexTotal = first.subMesh->vertexCount;
            uint32_t indexTotal = first.subMesh->indexCount + stripExtra;
            const uint32_t present = first.geometry->vertexData.GetChannelMask() & widened;
            for (; j < batch.count; ++j)
            {
                const RenderNode& other = queue.GetNode(batch.draws[j].nodeIndex);
                BatchRecord r;
                if (other.staticBatchSubMeshCount != 0 || (other.transformType & 4) != 0 || !PrepareRecord(device, queue, batch.draws[j], channels, r) ||
                    r.buffers.streamCount != 1 || r.snapshot->HasAdditionalStreams() || r.subMesh->topology != topology ||
                    !IsMeshDynamicBatchable(*r.geometry, channels, r.subMesh->vertexCount, r.subMesh->baseVertex))
                    break;
                if (vertexTotal + r.subMesh->vertexCount >= kMaxBatchVertices || indexTotal + r.subMesh->indexCount + stripExtra > kMaxBatchIndices)
                    break;
                if (!SameChannelFormats(*first.geometry, *r.geometry, widened & ~7u) || (r.geometry->vertexData.GetChannelMask() & widened) != present ||
                    r.geometry->vertexData.GetStream(0).stride != first.geometry->vertexData.GetStream(0).stride)
                    break;
                vertexTotal += r.subMesh->vertexCount;
                indexTotal += r.subMesh->indexCount + stripExtra;
                run.push_back(r);
            }
            if (run.size() >= 2 && vertexTotal != 0 && indexTotal != 0)
            {
                DrawDynamicBatch(device, run.data(), static_cast<uint32_t>(run.size()), present);
                i = j;
                continue;
            }
        }
        DrawAlone(device, queue, batch.draws[i], batch.channelMask);
        i = run.size() >= 2 ? j : i + 1;
        if (run.size() >= 2)
        {
            // The run did not qualify as a whole: its other members are drawn alone too.
            for (size_t k = 1; k < run.size(); ++k)
            {
                const RenderNodeDraw& d = batch.draws[static_cast<size_t>(j) - run.size() + k];
                DrawAlone(device, queue, d, batch.channelMask);
            }
        }
    }
}
