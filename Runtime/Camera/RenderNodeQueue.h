#pragma once
// RenderNodeQueue: what the render loops draw from. After culling every visible renderer writes a
// self-contained RenderNode (matrices, bounds, layer, materials...) into the queue, so the loops
// never touch renderer components. Renderer types that can fill their nodes off the main thread
// register a job function; the others are collected by the jobs and filled on the main thread
// afterwards. Each job writes inside its own range of the node array; the combine step closes the
// gaps by moving tail nodes.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CullingLoops.h"
#include "Runtime/Camera/FrameAllocator.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Math/Matrix4x4.h"

class RenderNodeQueue;
struct RenderNodeCursor;
class SharedMaterialData;
class ShaderPropertySheet;
struct RenderNodeBatch;
class InstancingLayout;
struct InstanceUnit;

// One material slot of a node: the material's shared data (one reference held by the node), the
// material's instance ID (-1 when the default material stands in) and its render queue.
struct RenderNodeMaterial
{
    SharedMaterialData* shared = nullptr;
    int32_t value = -1;
    // The material's render queue (-1: the shader's).
    int32_t renderQueue = -1;
};

// One property sheet of a node's per-subset array, with the sheet's two hashes.
struct RenderNodeSheetEntry
{
    ShaderPropertySheet* sheet = nullptr;
    uint32_t contentHash = 0;
    uint32_t layoutHash = 0;
};

// The draws of a node: one sub-mesh alone (channelMask is what the applied pass reads), or a batch
// of consecutive compatible draws in one call.
typedef void (*RenderNodeDrawCallback)(const RenderNodeQueue& queue, int nodeIndex, int channelMask, int subMesh);
typedef void (*RenderNodeBatchCallback)(const RenderNodeQueue& queue, const RenderNodeBatch& batch);

// Node batching flags.
enum RenderNodeBatchFlags : uint32_t
{
    kRenderNodeBatchable = 1,          // may join a batch with other nodes of the same callbacks
    kRenderNodeLastFramePositions = 2, // draws with drawCallbackAlt in unbatched loops
};

struct RenderNode
{
    Matrix4x4f localToWorld;
    AABB worldBounds;
    AABB localBounds;
    uint32_t customKind = 0; // 2 for provider nodes
    uint32_t layer = 0;
    int32_t materialCount = 0;
    float lodFade = 0.0f;
    void* customData = nullptr;
    void (*drawFunction)(const RenderNodeQueue& queue, int index) = nullptr;
    void (*cleanupCallback)(RenderNodeQueue& queue, int index) = nullptr;
    int32_t instanceID = 0;
    int32_t rendererType = 0;
    BaseRenderer* renderer = nullptr;

    // ---- what the render loops read ----
    // m_MaterialCount records; the node releases their shared data when the queue is cleared.
    RenderNodeMaterial* materials = nullptr;
    RenderNodeDrawCallback drawCallback = nullptr;
    RenderNodeDrawCallback drawCallbackAlt = nullptr;
    RenderNodeBatchCallback batchCallback = nullptr;
    uint32_t batchFlags = 0;
    uint32_t batchWord = 0;
    // The per-renderer property block (may be null) and its 31-bit hash.
    ShaderPropertySheet* customProperties = nullptr;
    uint32_t customPropertiesHash = 0;
    // Sorting: the renderer's sorting key, its sorting-group word (group index in bits 12..31,
    // 0xFFFFF none), the distance bias and the tie-break value.
    uint32_t sortingKey = 0;
    uint32_t sortingGroupWord = 0xFFFFF000u;
    float distanceBias = 0.0f;
    uint16_t tieBreak = 0;
    // The renderer's flags word (bits 6 and 7 both set: not drawn by cameras) and the renderer word
    // the loops copy into their records.
    uint32_t rendererFlags = 0;
    uint32_t rendererWord = 0;
    // Static lightmap index (0xFFFF none) and dynamic lightmap index, with their scale-offsets.
    uint16_t lightmapIndex = 0xFFFF;
    uint16_t dynamicLightmapIndex = 0xFFFF;
    float lightmapST[4] = {1, 1, 0, 0};
    float dynamicLightmapST[4] = {1, 1, 0, 0};
    // Static batching: the first sub-mesh and the sub-mesh count (0: not statically batched).
    uint16_t staticBatchFirstSubMesh = 0;
    uint16_t staticBatchSubMeshCount = 0;
    int32_t transformType = 0;
    // Equal for two nodes exactly when they can share vertex and index buffers (their mesh); 0 none.
    uintptr_t meshKey = 0;
    // Light probe usage (0 off, 1 blend probes, 2 proxy volume, 3 custom, 4 use proxy volume) and
    // the proxy volume index (-1 none).
    int32_t lightProbeUsage = 0;
    int32_t lightProbeProxyVolumeIndex = -1;
    // Reflection probe usage (0 off, 1 blend probes, 2 blend probes and sky, 3 simple).
    int32_t reflectionProbeUsage = 0;
    bool receiveShadows = true;

    // ---- what the renderer base adds ----
    Matrix4x4f previousWorldMatrix;
    uint32_t transformChangeFrame = 0;
    uint32_t renderingLayerMask = 1;
    int32_t rendererPriority = 0;
    uint8_t lodMask = 0;
    // Per-subset property sheets (multipleSheets): an array indexed by subset - firstSubset, each
    // entry holding one reference; otherwise customProperties alone (one reference) serves every
    // subset.
    bool multipleSheets = false;
    uint16_t firstSubset = 0;
    RenderNodeSheetEntry* sheets = nullptr;
    int32_t sheetCount = 0;
    // Probes: the two probe indices (0xFFFF none), the sample position (the anchor's or the bounds
    // centre), and the light-probe tetrahedron with its weights.
    uint16_t probeIndices[2] = {0xFFFF, 0xFFFF};
    Vector3f probeSamplePosition;
    int32_t lightProbeTetrahedron = -1;
    float lightProbeWeights[4] = {};
    bool lightProbeValid = false;

    // The property sheet of a subset (null when the node holds none for it).
    ShaderPropertySheet* GetSheetForSubset(int subset) const;
};

// Drops the node's references to its property sheets and material data.
void ReleaseRenderNodeReferences(RenderNode& node);

// One draw of a batch: a node and a sub-mesh.
struct RenderNodeDraw
{
    uint32_t nodeIndex = 0;
    uint32_t subMesh = 0;
};

// What a batch callback receives.
struct RenderNodeBatch
{
    const RenderNodeDraw* draws = nullptr;
    int count = 0;
    int channelMask = 0;
    bool dynamicBatching = false;
    bool staticBatching = false;
    uint32_t stereoInstancing = 0;
    // Per-instance built-in data (four floats per vector) when the pass draws instanced; null else.
    const float* instanceData = nullptr;
    int instanceVectorsPerDraw = 0;
    // Instanced passes: the pass's layout and the instance list (per instance: node index and
    // sub-mesh, then the lighting units the layout reads).
    const InstancingLayout* instancingLayout = nullptr;
    const InstanceUnit* instanceUnits = nullptr;
    uint32_t instanceUnitCount = 0;
};

struct RenderNodeFillArgs
{
    float lodFade = 0.0f;
    int outIndex = 0;
    // The queue being filled: its per-frame memory holds the node's arrays (null: no arrays).
    RenderNodeQueue* queue = nullptr;
};

// Consumes a run of consecutive visible entries of one renderer type from m_Position, writes nodes
// at m_OutIndex and advances both.
typedef void (*RenderNodeAddFunction)(RenderNodeCursor& cursor);

struct RenderNodeCursor
{
    RenderNode* nodes = nullptr;
    RenderNodeQueue* queue = nullptr;
    int m_OutIndex = 0;
    int m_List = 0;
    int m_Position = 0;
    int m_End = 0;
    const int32_t* indices = nullptr;
    CullingNodeSet nodeSet;
    const LODDataSet* lodData = nullptr;
    struct Deferred
    {
        int list;
        int position;
    };
    std::vector<Deferred> m_Deferred;

    const RendererRegistryNode& NodeAt(int position) const { return nodeSet.m_Nodes[indices[position]]; }
    BaseRenderer* RendererAt(int position) const { return NodeAt(position).m_Renderer; }
};

inline constexpr int kRenderNodeTypeCallbackCount = 16;

struct RenderNodeTypeCallbacks
{
    RenderNodeAddFunction m_AddNodesMain = nullptr;
    RenderNodeAddFunction m_AddNodesJob = nullptr;
};
void RegisterRenderNodeCallbacks(int typeIndex, RenderNodeAddFunction addNodesMain, RenderNodeAddFunction addNodesJob);
// The queue holds one node per visible renderer. A main-thread preparation that writes one more
// node than that (a sprite mask: its two nodes) makes room first; the storage may move, and the
// cursor is pointed at its new place.
void ReserveExtraMainThreadNode(RenderNodeCursor& cursor);
const RenderNodeTypeCallbacks& GetRenderNodeCallbacks(int typeIndex);

class RenderNodeQueue
{
public:
    RenderNodeQueue() = default;
    ~RenderNodeQueue() { Clear(false); }
    RenderNodeQueue(const RenderNodeQueue&) = delete;
    RenderNodeQueue& operator=(const RenderNodeQueue&) = delete;

    // Runs every node's clean-up callback, drops the nodes' material and sheet references and
    // empties the queue with its per-frame node memory.
    void Clear(bool keepNodeMemory);
    // Jobs outside the queue that read the nodes; they complete before the queue is cleared.
    void AddFence(const JobFence& fence) { m_Fences.push_back(fence); }
    void CompleteFences();

    size_t GetSize() const { return static_cast<size_t>(m_PreparedCount) + m_ExtraCount; }
    const RenderNode& GetNode(size_t i) const { return m_Nodes[i]; }
    RenderNode& GetNode(size_t i) { return m_Nodes[i]; }
    int GetPreparedCount() const { return m_PreparedCount; }

    // The node storage and the written count, for the preparation and the node providers.
    std::vector<RenderNode>& GetNodeStorage() { return m_Nodes; }
    void SetPreparedCount(int count) { m_PreparedCount = count; }
    uint32_t GetExtraCount() const { return m_ExtraCount; }
    // Nodes written after the prepared ones by node providers.
    void AddExtraCount(uint32_t count) { m_ExtraCount += count; }

    // Room for a node's material records, freed all at once by Clear (which also releases the
    // records' shared data). Safe to call from several preparation jobs at once.
    RenderNodeMaterial* AllocateMaterials(int count);
    // Per-frame memory for node data (material and sheet arrays, kind data).
    FrameAllocator& GetFrameAllocator() { return m_FrameAllocator; }

private:
    FrameAllocator m_FrameAllocator;

    std::vector<RenderNode> m_Nodes;
    int m_PreparedCount = 0;
    uint32_t m_ExtraCount = 0;
    std::vector<JobFence> m_Fences;
};

struct RenderNodePrepareContext;
// Schedules the preparation jobs over visible lists 0..4; null when nothing is visible.
RenderNodePrepareContext* PrepareRenderNodeQueue(RenderNodeQueue& queue, const IndexList* visibleLists, const CullingNodeSet* nodeSets,
                                                 const LODDataSet* lodData);
// Main-thread completion: the deferred renderers write their nodes. True when nodes were added.
bool FinishRenderNodeQueue(RenderNodePrepareContext* context);
class CullResults;
bool BuildRenderNodeQueue(const CullResults& results, RenderNodeQueue& queue);
// The default main-thread writer: each renderer's own AddAsRenderNode.
void DefaultAddRenderNodes(RenderNodeCursor& cursor);
