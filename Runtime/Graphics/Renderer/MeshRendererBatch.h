#pragma once
// The batch draw callback of mesh nodes: instanced batches go to the instanced draw, parts of one
// combined static-batch mesh are drawn with one call over adjacent index ranges, and small meshes
// of the standard vertex layout are transformed to world space on the processor and drawn together
// from one chunk of the dynamic vertex buffer; everything else is drawn alone.

#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"

class GfxDevice;
class RenderNodeQueue;
struct InstancedDrawBuffers;
struct MeshGeometry;
struct RenderNode;
struct RenderNodeBatch;
struct SubMesh;

void DrawMeshRendererBatch(const RenderNodeQueue& queue, const RenderNodeBatch& batch);
// The prepare step of instanced mesh draws: the node's buffers and its sub-mesh range.
bool PrepareMeshRendererInstanceDraw(const RenderNodeQueue& queue, const RenderNode& node, int channels, int subMesh, InstancedDrawBuffers& out,
                                     DrawBuffersRange& subDraw, int& extra);

// Small enough, with processor copies, 16-bit indices and the standard layout.
bool IsMeshDynamicBatchable(const MeshGeometry& mesh, uint32_t channels, uint32_t vertexCount, uint32_t baseVertex);

// Copies count indices plus delta; with `stitch` after earlier geometry of a strip, a degenerate
// pair (the index before dst, then the first new one) comes first, and an odd count repeats its
// last index. Returns the number written.
uint32_t CopyRebasedIndices(uint16_t* dst, const uint16_t* src, uint32_t count, int32_t delta, bool stitch, bool afterEarlierGeometry);

// The plan of a dynamic batch: items (one per record) grouped into jobs and chunks.
struct DynamicBatchItemSize
{
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    int32_t topology = 0;
};
struct DynamicBatchJobPlan
{
    uint32_t firstItem = 0;
    uint32_t itemCount = 0;
    uint32_t vertexBase = 0;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
};
struct DynamicBatchChunkPlan
{
    std::vector<DynamicBatchJobPlan> jobs;
    std::vector<uint32_t> items; // the item indices drawn, in order (empty items are left out)
    std::vector<uint32_t> destinationIndexCounts;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
};
// The per-job index budget for a worker count.
uint32_t DynamicBatchIndexBudget(uint32_t workerCount);
std::vector<DynamicBatchChunkPlan> PlanDynamicBatch(const DynamicBatchItemSize* items, uint32_t count, uint32_t workerCount);

// The sub-draws of a static batch run: adjacent ranges of equal triangle topology merge. Ranges are
// adjacent when the next starts where the previous one's indices end, in index bytes.
void BuildStaticBatchSubDraws(const SubMesh* subMeshes, uint32_t subMeshCount, const uint32_t* subMeshIndices, uint32_t count, uint32_t indexSize,
                              bool tessellation, std::vector<DrawBuffersRange>& out);
