#pragma once
// RenderNodeQueue: what the render loops draw from. After culling every visible renderer writes a
// self-contained RenderNode (matrices, bounds, layer, materials...) into the queue, so the loops
// never touch renderer components. Renderer types that can fill their nodes off the main thread
// register a job function; the others are collected by the jobs and filled on the main thread
// afterwards. Each job writes inside its own range of the node array; the combine step closes the
// gaps by moving tail nodes.

#include <cstdint>
#include <vector>

#include "Runtime/Camera/CullingLoops.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Math/Matrix4x4.h"

class RenderNodeQueue;
struct RenderNodeCursor;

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
};

struct RenderNodeFillArgs
{
    float lodFade = 0.0f;
    int outIndex = 0;
};

// Consumes a run of consecutive visible entries of one renderer type from m_Position, writes nodes
// at m_OutIndex and advances both.
typedef void (*RenderNodeAddFunction)(RenderNodeCursor& cursor);

struct RenderNodeCursor
{
    RenderNode* nodes = nullptr;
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
const RenderNodeTypeCallbacks& GetRenderNodeCallbacks(int typeIndex);

class RenderNodeQueue
{
public:
    RenderNodeQueue() = default;
    ~RenderNodeQueue() { Clear(false); }
    RenderNodeQueue(const RenderNodeQueue&) = delete;
    RenderNodeQueue& operator=(const RenderNodeQueue&) = delete;

    // Runs every node's clean-up callback and empties the queue.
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

private:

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
