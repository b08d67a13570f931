#include "Runtime/Camera/RenderNodeQueue.h"

#include <algorithm>
#include <new>

#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Shaders/Material.h"

namespace
{
constexpr int kMinEntriesPerPrepareJob = 128;
constexpr int kVisibleListsForNodes = 5; // node kinds 0..4

RenderNodeTypeCallbacks g_RenderNodeCallbacks[kRenderNodeTypeCallbackCount];

// The end of the run of consecutive entries whose renderers share the type of the first.
int RunEnd(const RenderNodeCursor& cursor)
{
    const int type = cursor.RendererAt(cursor.m_Position)->GetRendererType();
    int end = cursor.m_Position + 1;
    while (end < cursor.m_End && cursor.RendererAt(end)->GetRendererType() == type)
        ++end;
    return end;
}

// The default job function: the run goes to the main thread, except nodes marked for removal.
void DeferRenderNodes(RenderNodeCursor& cursor)
{
    const int end = RunEnd(cursor);
    for (int p = cursor.m_Position; p < end; ++p)
        if ((cursor.NodeAt(p).m_Flags & RendererRegistryNode::kRemovalPending) == 0)
            cursor.m_Deferred.push_back(RenderNodeCursor::Deferred{cursor.m_List, p});
    cursor.m_Position = end;
}

int TypeOfEntry(const RenderNodeCursor& cursor)
{
    const int type = cursor.RendererAt(cursor.m_Position)->GetRendererType();
    return type < kRenderNodeTypeCallbackCount ? type : 0;
}
} // namespace

struct RenderNodePrepareContext
{
    RenderNodeQueue* queue = nullptr;
    int preparedAtStart = 0;
    const IndexList* visible = nullptr;
    const CullingNodeSet* nodeSets = nullptr;
    const LODDataSet* lodData = nullptr;
    int jobCount = 0;
    RenderNodeCursor cursors[kMaxJobRanges];
    JobRange ranges[kMaxJobRanges];
    JobFence fence;

    void PointAt(RenderNodeCursor& cursor, int list) const
    {
        cursor.m_List = list;
        cursor.indices = visible[list].m_Indices;
        cursor.nodeSet = nodeSets[list];
    }
};

namespace
{
void PrepareRenderNodesJob(void* userData, uint32_t k)
{
    RenderNodePrepareContext& context = *static_cast<RenderNodePrepareContext*>(userData);
    RenderNodeCursor& cursor = context.cursors[k];
    const JobRange& range = context.ranges[k];
    int64_t listStart = 0;
    for (int list = 0; list < kVisibleListsForNodes; ++list)
    {
        const int64_t size = context.visible[list].m_Size;
        const int64_t from = std::max(range.start, listStart);
        const int64_t to = std::min(range.start + range.count, listStart + size);
        if (from < to)
        {
            context.PointAt(cursor, list);
            cursor.m_Position = static_cast<int>(from - listStart);
            cursor.m_End = static_cast<int>(to - listStart);
            while (cursor.m_Position < cursor.m_End)
            {
                const RenderNodeTypeCallbacks& callbacks = g_RenderNodeCallbacks[TypeOfEntry(cursor)];
                if (callbacks.m_AddNodesMain != nullptr && callbacks.m_AddNodesJob != nullptr)
                    callbacks.m_AddNodesJob(cursor);
                else
                    DeferRenderNodes(cursor);
            }
        }
        listStart += size;
    }
}

// Every job wrote its nodes at the front of its range; the gaps are closed with nodes taken from
// the end of the last later job that still has some.
void CompactRenderNodesJob(void* userData)
{
    RenderNodePrepareContext& context = *static_cast<RenderNodePrepareContext*>(userData);
    RenderNode* nodes = context.queue->GetNodeStorage().data();
    int counts[kMaxJobRanges];
    for (int k = 0; k < context.jobCount; ++k)
        counts[k] = context.cursors[k].m_OutIndex - static_cast<int>(context.ranges[k].start);
    for (int k = 0; k + 1 < context.jobCount; ++k)
    {
        const int nextStart = static_cast<int>(context.ranges[k + 1].start);
        while (static_cast<int>(context.ranges[k].start) + counts[k] < nextStart)
        {
            int donor = -1;
            for (int j = context.jobCount - 1; j > k; --j)
                if (counts[j] > 0)
                {
                    donor = j;
                    break;
                }
            if (donor < 0)
                break;
            --counts[donor];
            nodes[context.ranges[k].start + counts[k]] = nodes[context.ranges[donor].start + counts[donor]];
            ++counts[k];
        }
    }
    int prepared = 0;
    for (int k = context.jobCount - 1; k >= 0; --k)
        if (counts[k] > 0)
        {
            prepared = static_cast<int>(context.ranges[k].start) + counts[k];
            break;
        }
    context.queue->SetPreparedCount(prepared);
}
} // namespace

void RegisterRenderNodeCallbacks(int typeIndex, RenderNodeAddFunction addNodesMain, RenderNodeAddFunction addNodesJob)
{
    if (typeIndex < 0 || typeIndex >= kRenderNodeTypeCallbackCount)
        return;
    g_RenderNodeCallbacks[typeIndex].m_AddNodesMain = addNodesMain;
    g_RenderNodeCallbacks[typeIndex].m_AddNodesJob = addNodesJob;
}

const RenderNodeTypeCallbacks& GetRenderNodeCallbacks(int typeIndex)
{
    return g_RenderNodeCallbacks[typeIndex >= 0 && typeIndex < kRenderNodeTypeCallbackCount ? typeIndex : 0];
}

void DefaultAddRenderNodes(RenderNodeCursor& cursor)
{
    const int end = RunEnd(cursor);
    for (int p = cursor.m_Position; p < end; ++p)
    {
        const RendererRegistryNode& node = cursor.NodeAt(p);
        RenderNodeFillArgs args;
        const uint32_t group = node.m_Flags & RendererRegistryNode::kLodGroupMask;
        const LODDataSet* lod = cursor.lodData;
        args.lodFade = group != 0 && lod != nullptr && group < lod[node.m_LodDataIndex].count
                           ? CalculateLODFade(lod[node.m_LodDataIndex].activeLODMasks[group], node.m_LodMask, lod[node.m_LodDataIndex].lodFades[group])
                           : 0.0f;
        args.outIndex = cursor.m_OutIndex;
        args.queue = cursor.queue;
        const int written = node.m_Renderer->AddAsRenderNode(cursor.nodes, args);
        if (written != -1)
            cursor.m_OutIndex = written + 1;
    }
    cursor.m_Position = end;
}

void RenderNodeQueue::Clear(bool keepNodeMemory)
{
    CompleteFences();
    const int count = static_cast<int>(GetSize());
    for (int i = 0; i < count; ++i)
    {
        RenderNode& node = m_Nodes[static_cast<size_t>(i)];
        if (node.cleanupCallback != nullptr)
            node.cleanupCallback(*this, i);
        ReleaseRenderNodeReferences(node);
    }
    if (keepNodeMemory)
        m_Nodes.clear();
    else
        std::vector<RenderNode>().swap(m_Nodes);
    m_PreparedCount = 0;
    m_ExtraCount = 0;
    m_FrameAllocator.Reset();
}

RenderNodeMaterial* RenderNodeQueue::AllocateMaterials(int count)
{
    if (count <= 0)
        return nullptr;
    RenderNodeMaterial* records = m_FrameAllocator.AllocateArray<RenderNodeMaterial>(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        new (&records[i]) RenderNodeMaterial();
    return records;
}

void RenderNodeQueue::CompleteFences()
{
    for (JobFence& fence : m_Fences)
        if (!fence.IsEmpty())
            fence.Complete();
    m_Fences.clear();
}

RenderNodePrepareContext* PrepareRenderNodeQueue(RenderNodeQueue& queue, const IndexList* visibleLists, const CullingNodeSet* nodeSets,
                                                 const LODDataSet* lodData)
{
    int visible = 0;
    for (int list = 0; list < kVisibleListsForNodes; ++list)
        visible += visibleLists[list].m_Size;
    if (visible == 0)
        return nullptr;
    RenderNodePrepareContext* context = new RenderNodePrepareContext();
    context->queue = &queue;
    context->visible = visibleLists;
    context->nodeSets = nodeSets;
    context->lodData = lodData;
    // Room for every visible renderer after the nodes already there.
    context->preparedAtStart = queue.GetPreparedCount();
    queue.GetNodeStorage().resize(static_cast<size_t>(queue.GetPreparedCount()) + static_cast<size_t>(visible));
    context->jobCount = ConfigureJobRanges(context->ranges, visible, std::max(CalculateJobCount(visible, kMinEntriesPerPrepareJob), 1));
    for (int k = 0; k < context->jobCount; ++k)
    {
        context->ranges[k].start += queue.GetPreparedCount();
        RenderNodeCursor& cursor = context->cursors[k];
        cursor.nodes = queue.GetNodeStorage().data();
        cursor.queue = &queue;
        cursor.lodData = lodData;
        cursor.m_OutIndex = static_cast<int>(context->ranges[k].start);
    }
    // The jobs see ranges in visible-entry positions; keep the queue offset apart.
    for (int k = 0; k < context->jobCount; ++k)
        context->ranges[k].start -= queue.GetPreparedCount();
    if (GetJobQueue() != nullptr)
    {
        ScheduleJobForEach(context->fence, &PrepareRenderNodesJob, context, static_cast<uint32_t>(context->jobCount), nullptr,
                           kJobScheduleImmediate);
    }
    else
    {
        for (int k = 0; k < context->jobCount; ++k)
            PrepareRenderNodesJob(context, static_cast<uint32_t>(k));
    }
    return context;
}

void ReserveExtraMainThreadNode(RenderNodeCursor& cursor)
{
    if (cursor.queue == nullptr)
        return;
    std::vector<RenderNode>& storage = cursor.queue->GetNodeStorage();
    storage.resize(std::max(storage.size(), static_cast<size_t>(cursor.m_OutIndex) + 1) + 1);
    cursor.nodes = storage.data();
}

bool FinishRenderNodeQueue(RenderNodePrepareContext* context)
{
    if (context == nullptr)
        return false;
    if (!context->fence.IsEmpty())
        context->fence.Complete();
    RenderNodeQueue& queue = *context->queue;
    // Close the gaps (ranges in queue positions for the compaction).
    for (int k = 0; k < context->jobCount; ++k)
        context->ranges[k].start += context->preparedAtStart;
    CompactRenderNodesJob(context);
    int out = queue.GetPreparedCount();
    for (int k = 0; k < context->jobCount; ++k)
    {
        RenderNodeCursor& cursor = context->cursors[k];
        for (const RenderNodeCursor::Deferred& d : cursor.m_Deferred)
        {
            context->PointAt(cursor, d.list);
            cursor.m_Position = d.position;
            cursor.m_End = d.position + 1;
            cursor.m_OutIndex = out;
            // A main-thread preparation may grow the storage (a renderer with two nodes).
            cursor.nodes = queue.GetNodeStorage().data();
            const RenderNodeTypeCallbacks& callbacks = g_RenderNodeCallbacks[TypeOfEntry(cursor)];
            if (callbacks.m_AddNodesMain != nullptr)
                callbacks.m_AddNodesMain(cursor);
            else
                DefaultAddRenderNodes(cursor);
            out = cursor.m_OutIndex;
        }
    }
    queue.SetPreparedCount(out);
    queue.GetNodeStorage().resize(static_cast<size_t>(queue.GetPreparedCount()) + queue.GetExtraCount());
    const bool added = static_cast<int>(queue.GetSize()) != context->preparedAtStart;
    delete context;
    return added;
}

bool BuildRenderNodeQueue(const CullResults& results, RenderNodeQueue& queue)
{
    return FinishRenderNodeQueue(
        PrepareRenderNodeQueue(queue, results.m_Visible, results.m_Parameters.m_NodeSets, results.m_Parameters.m_LodData));
}
