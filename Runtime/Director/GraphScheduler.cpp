#include "Runtime/Director/GraphScheduler.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/StaticInit.h"

namespace
{
GraphScheduler* g_Scheduler = nullptr;
DirectorAudioClockSource g_AudioClock;

constexpr int kMaxOperationPasses = 10;
constexpr int kPreallocatedNodeHandles = 128;

LazyStaticObject<GraphScheduler>& SchedulerHolder()
{
    static LazyStaticObject<GraphScheduler> s_Holder(kMemDirector, 0, "Director", "GraphScheduler");
    return s_Holder;
}

PlayableHandleNode* HandleNodeOf(AtomicNode* node)
{
    // The link is the handle node's first member.
    return reinterpret_cast<PlayableHandleNode*>(node);
}

// Adds a non-negative amount of samples to a counter with a fractional part, carrying whole samples.
void AddSamples(uint64_t& whole, double& fraction, double amount)
{
    if (!(amount > 0.0))
        return;
    const double integral = std::floor(amount);
    whole += static_cast<uint64_t>(integral);
    fraction += amount - integral;
    if (fraction >= 1.0)
    {
        const double carry = std::floor(fraction);
        whole += static_cast<uint64_t>(carry);
        fraction -= carry;
    }
}

void FlushAndResetCallback()
{
    if (GraphScheduler* s = GetGraphSchedulerIfExists())
        s->FlushAndReset();
}

void SkipNextDeltaCallback()
{
    if (GraphScheduler* s = GetGraphSchedulerIfExists())
        s->SkipNextDelta();
}

struct WorkerJobData
{
    std::vector<GraphScheduler::PhaseEntry>* table;
};

void PrepareEntry(GraphScheduler::PhaseEntry& entry, bool inWorker)
{
    PlayableGraph* graph = entry.graph;
    const GraphClock clock = graph->GetClock();
    graph->PrepareGraph(kEvaluationFrameUpdate, entry.time.ClockPositionFor(clock), entry.time.sampleRate, inWorker,
                        entry.time.DeltaFor(clock));
}

void PrepareWorkerEntry(void* userData, uint32_t index)
{
    WorkerJobData* data = static_cast<WorkerJobData*>(userData);
    PrepareEntry((*data->table)[index], true);
}
} // namespace

void DirectorTimeRecord::ResetAudioClock()
{
    audioDelta = 0.0f;
    audioPosition = 0;
    audioPositionFraction = 0.0;
    smoothedError = 0.0;
    predictedClock = 0;
    predictedClockFraction = 0.0;
    sampleRate = 0;
    bufferLength = 0;
    lastAudioClockRead = 0;
}

double DirectorTimeRecord::DeltaFor(GraphClock clock) const
{
    switch (clock)
    {
        case GraphClock::AudioSamples:
            return audioDelta;
        case GraphClock::ScaledTime:
            return scaledDelta;
        case GraphClock::RealTime:
            return realDelta;
        default:
            return 0.0;
    }
}

uint64_t DirectorTimeRecord::ClockPositionFor(GraphClock clock) const
{
    return clock == GraphClock::AudioSamples ? audioPosition : predictedClock;
}

void SetDirectorAudioClockSource(const DirectorAudioClockSource& source)
{
    g_AudioClock = source;
}

GraphScheduler::GraphScheduler()
{
    g_Scheduler = this;
    m_PendingOperations = CreateAtomicStack();
    m_FreeNodeHandles = CreateAtomicStack();
    m_FreeGraphHandles = CreateAtomicStack();
    m_FreeOutputHandles = CreateAtomicStack();
    for (int i = 0; i < kPreallocatedNodeHandles; ++i)
        m_FreeNodeHandles->Push(&VIVOV_NEW(PlayableHandleNode, kMemDirector)->link);
    m_DeferredEvaluation.reserve(10);
    m_NotificationDelivery.reserve(10);

    // The core decides which events raise these lists: the end of the play session and the
    // teardown of all objects flush the graphs and drop the script tables; a finished scene load
    // makes the next frame's delta 0, so graphs do not jump over the loading time.
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    CallbackArray<>* flushLists[] = {&callbacks.exitPlayMode, &callbacks.destroyAllObjectsBegin, &callbacks.afterPlayerQuit};
    for (CallbackArray<>* list : flushLists)
    {
        if (!list->IsRegistered(&FlushAndResetCallback))
            list->Register(&FlushAndResetCallback);
    }
    if (!callbacks.levelObjectsDestroyed.IsRegistered(&SkipNextDeltaCallback))
        callbacks.levelObjectsDestroyed.Register(&SkipNextDeltaCallback);
}

GraphScheduler::~GraphScheduler()
{
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.exitPlayMode.Unregister(&FlushAndResetCallback);
    callbacks.destroyAllObjectsBegin.Unregister(&FlushAndResetCallback);
    callbacks.afterPlayerQuit.Unregister(&FlushAndResetCallback);
    callbacks.levelObjectsDestroyed.Unregister(&SkipNextDeltaCallback);

    while (AtomicNode* node = m_PendingOperations->Pop())
        VIVOV_FREE(kMemTempJobAlloc, node);
    DestroyAtomicStack(m_PendingOperations);
    AtomicStack* freeLists[] = {m_FreeNodeHandles, m_FreeGraphHandles, m_FreeOutputHandles};
    for (AtomicStack* list : freeLists)
    {
        while (AtomicNode* node = list->Pop())
            VIVOV_DELETE(HandleNodeOf(node), kMemDirector);
        DestroyAtomicStack(list);
    }
    if (g_Scheduler == this)
        g_Scheduler = nullptr;
}

GraphScheduler& GetGraphScheduler()
{
    if (g_Scheduler != nullptr)
        return *g_Scheduler;
    return *SchedulerHolder().Get();
}

GraphScheduler* GetGraphSchedulerIfExists()
{
    return g_Scheduler;
}

void RegisterGraphSchedulerStatic()
{
    SchedulerHolder();
}

// ---- handles ---------------------------------------------------------------------------------------

PlayableHandleNode* GraphScheduler::TakeHandleNode(AtomicStack* freeList)
{
    if (AtomicNode* node = freeList->Pop())
        return HandleNodeOf(node);
    return VIVOV_NEW(PlayableHandleNode, kMemDirector);
}

HPlayable GraphScheduler::GetHandle(Playable& node, PlayableHandleNode*& slot)
{
    if (slot == nullptr)
        slot = TakeHandleNode(m_FreeNodeHandles);
    slot->target = &node;
    return HPlayable{slot, slot->version};
}

HPlayableGraph GraphScheduler::GetHandle(PlayableGraph& graph, PlayableHandleNode*& slot)
{
    if (slot == nullptr)
        slot = TakeHandleNode(m_FreeGraphHandles);
    slot->target = &graph;
    return HPlayableGraph{slot, slot->version};
}

HPlayableOutput GraphScheduler::GetHandle(PlayableOutput& output, PlayableHandleNode*& slot)
{
    if (slot == nullptr)
        slot = TakeHandleNode(m_FreeOutputHandles);
    slot->target = &output;
    return HPlayableOutput{slot, slot->version};
}

void GraphScheduler::ReleaseNodeHandle(PlayableHandleNode* node)
{
    node->version += 2;
    node->target = nullptr;
    m_FreeNodeHandles->Push(&node->link);
}

void GraphScheduler::ReleaseGraphHandle(PlayableHandleNode* node)
{
    node->version += 2;
    node->target = nullptr;
    m_FreeGraphHandles->Push(&node->link);
}

void GraphScheduler::ReleaseOutputHandle(PlayableHandleNode* node)
{
    node->version += 2;
    node->target = nullptr;
    m_FreeOutputHandles->Push(&node->link);
}

size_t GraphScheduler::GetFreeNodeHandleCount() const
{
    // Main thread, for inspection: the chain is taken and put back unchanged.
    AtomicNode* chain = m_FreeNodeHandles->PopAll();
    size_t count = 0;
    AtomicNode* last = nullptr;
    for (AtomicNode* n = chain; n != nullptr; n = n->Next())
    {
        ++count;
        last = n;
    }
    if (chain != nullptr)
        m_FreeNodeHandles->PushAll(chain, last);
    return count;
}

// ---- graph lists -----------------------------------------------------------------------------------

std::vector<PlayableGraph*> GraphScheduler::ListToVector(const GraphList& list)
{
    std::vector<PlayableGraph*> graphs;
    for (PlayableGraph* g = list.first; g != nullptr; g = g->m_NextInList)
        graphs.push_back(g);
    return graphs;
}

void GraphScheduler::Unlink(GraphList& list, PlayableGraph* graph)
{
    if (graph->m_PrevInList != nullptr)
        graph->m_PrevInList->m_NextInList = graph->m_NextInList;
    else
        list.first = graph->m_NextInList;
    if (graph->m_NextInList != nullptr)
        graph->m_NextInList->m_PrevInList = graph->m_PrevInList;
    else
        list.last = graph->m_PrevInList;
    graph->m_PrevInList = nullptr;
    graph->m_NextInList = nullptr;
}

void GraphScheduler::Append(GraphList& list, PlayableGraph* graph)
{
    graph->m_PrevInList = list.last;
    graph->m_NextInList = nullptr;
    if (list.last != nullptr)
        list.last->m_NextInList = graph;
    else
        list.first = graph;
    list.last = graph;
}

void GraphScheduler::MoveTo(PlayableGraph* graph, bool playing)
{
    Unlink(graph->m_InPlayingList ? m_Playing : m_Stopped, graph);
    graph->m_InPlayingList = playing;
    Append(playing ? m_Playing : m_Stopped, graph);
}

// ---- graphs and operations -------------------------------------------------------------------------

PlayableGraph* GraphScheduler::CreateGraph(const char* name)
{
    PlayableGraph* graph = VIVOV_NEW(PlayableGraph, kMemDirector, name);
    graph->m_InPlayingList = false;
    Append(m_Stopped, graph);
    return graph;
}

void GraphScheduler::DestroyGraph(HPlayableGraph handle)
{
    PlayableGraph* graph = handle.Resolve();
    if (graph == nullptr)
        return;
    graph->SetAssociatedObject(nullptr);
    PlayableHandleNode* node = handle.node;
    node->version += 2;
    node->target = graph;
    PushOperation(HPlayableGraph{node, node->version}, kGraphOperationDestroy);
}

void GraphScheduler::PushOperation(HPlayableGraph handle, int32_t code)
{
    if (!handle.IsValid())
        return;
    void* memory = VIVOV_MALLOC(kMemTempJobAlloc, sizeof(Operation));
    Operation* op = new (memory) Operation();
    op->link._next = nullptr;
    op->graphNode = handle.node;
    op->version = handle.version;
    op->code = code;
    m_PendingOperations->Push(&op->link);
}

bool GraphScheduler::ApplyOperation(PlayableGraph& graph, int32_t code)
{
    const DirectorTimeRecord& time = m_VariableTime;
    const uint64_t position = time.ClockPositionFor(graph.GetClock());
    switch (code)
    {
        case kGraphOperationPlay:
            graph.PrepareGraph(kEvaluationGraphStart, position, time.sampleRate, false, 0.0);
            graph.IncrementFrameId();
            MoveTo(&graph, true);
            return true;
        case kGraphOperationStop:
            graph.PrepareGraph(kEvaluationGraphStop, position, time.sampleRate, false, 0.0);
            graph.DeliverNotifications();
            MoveTo(&graph, false);
            return true;
        case kGraphOperationDestroy:
            graph.PrepareGraph(kEvaluationGraphDestroy, position, time.sampleRate, false, 0.0);
            graph.DeliverNotifications();
            Unlink(graph.m_InPlayingList ? m_Playing : m_Stopped, &graph);
            graph.DestroyContents();
            return true;
        case kGraphOperationRecheckWorkerEligibility:
        {
            const bool before = graph.HasFlag(PlayableGraph::kWorkerEligible);
            const bool after = graph.ComputeWorkerEligibility();
            graph.SetFlag(PlayableGraph::kWorkerEligible, after);
            return before != after;
        }
        case kGraphOperationRevokeWorkerEligibility:
            graph.SetFlag(PlayableGraph::kWorkerEligible, false);
            return true;
        case kGraphOperationReapNodes:
            graph.ReapNodes();
            return false;
        default:
            return false;
    }
}

void GraphScheduler::ApplyPendingOperations()
{
    if (m_ApplyingOperations)
        return;
    m_ApplyingOperations = true;
    bool rebuild = false;
    std::vector<Operation> operations;
    for (int pass = 0; pass < kMaxOperationPasses; ++pass)
    {
        AtomicNode* chain = m_PendingOperations->PopAll();
        if (chain == nullptr)
            break;
        operations.clear();
        for (AtomicNode* n = chain; n != nullptr;)
        {
            AtomicNode* next = n->Next();
            operations.push_back(*reinterpret_cast<Operation*>(n));
            VIVOV_FREE(kMemTempJobAlloc, n);
            n = next;
        }
        // The chain comes newest first: walked backwards, the operations apply in push order.
        for (size_t i = operations.size(); i-- > 0;)
        {
            const Operation& op = operations[i];
            if (op.graphNode->version != (op.version & ~1) || op.graphNode->target == nullptr)
                continue;
            PlayableGraph* graph = static_cast<PlayableGraph*>(op.graphNode->target);
            graph->IncrementFrameId();
            rebuild = ApplyOperation(*graph, op.code) || rebuild;
        }
    }
    if (rebuild)
        RebuildPhaseTables();
    m_ApplyingOperations = false;
}

void GraphScheduler::RebuildPhaseTables()
{
    for (int p = 0; p < kDirectorPhaseCount; ++p)
    {
        m_WorkerTables[p].clear();
        m_MainTables[p].clear();
        m_ProcessCallbacks[p].clear();
    }
    dynamic_array<PlayableProcessCallbackEntry> entries(kMemTempAlloc);
    for (PlayableGraph* graph = m_Playing.first; graph != nullptr; graph = graph->m_NextInList)
    {
        PhaseEntry entry;
        entry.time = DirectorTimeRecord();
        entry.time.timeScale = 1.0f;
        entry.graph = graph;
        const int32_t phase = graph->GetUpdatePhase();
        if (graph->HasFlag(PlayableGraph::kWorkerEligible))
            m_WorkerTables[phase].push_back(entry);
        else
            m_MainTables[phase].push_back(entry);
        for (PlayableOutput* output = graph->GetFirstOutput(); output != nullptr; output = output->m_NextInGraph)
        {
            entries.clear();
            output->CollectProcessCallbacks(entries);
            for (const PlayableProcessCallbackEntry& e : entries)
            {
                if (e.callback == nullptr || e.phase < 0 || e.phase >= kDirectorPhaseCount)
                    continue;
                std::vector<ProcessCallbackGroup>& groups = m_ProcessCallbacks[e.phase];
                ProcessCallbackGroup* group = nullptr;
                for (ProcessCallbackGroup& g : groups)
                {
                    if (g.callback == e.callback)
                    {
                        group = &g;
                        break;
                    }
                }
                if (group == nullptr)
                {
                    groups.push_back(ProcessCallbackGroup{e.callback, {}});
                    group = &groups.back();
                }
                group->outputs.push_back(output);
            }
        }
    }
}

void GraphScheduler::EvaluateNow(HPlayableGraph handle, double delta)
{
    PlayableGraph* graph = handle.Resolve();
    if (graph == nullptr)
        return;
    graph->ManualEvaluate(m_VariableTime.ClockPositionFor(graph->GetClock()), m_VariableTime.sampleRate, delta);
}

void GraphScheduler::SetPlayerPaused(bool paused)
{
    for (PlayableGraph* graph = m_Playing.first; graph != nullptr; graph = graph->m_NextInList)
    {
        for (Playable* node = graph->GetFirstNode(); node != nullptr; node = node->m_NextInGraph)
            node->OnPlayerPause(paused);
    }
    if (!paused)
    {
        m_VariableTime.ResetAudioClock();
        m_FixedTime.ResetAudioClock();
    }
}

// ---- clocks ----------------------------------------------------------------------------------------

void GraphScheduler::AdvanceAudioClock(DirectorTimeRecord& r)
{
    if (g_AudioClock.getOutputClock == nullptr || g_AudioClock.getSampleRate == nullptr || g_AudioClock.getBufferLength == nullptr)
    {
        r.ResetAudioClock();
        return;
    }
    if (r.sampleRate == 0)
        r.sampleRate = g_AudioClock.getSampleRate();
    if (r.bufferLength == 0)
        r.bufferLength = g_AudioClock.getBufferLength();
    const uint64_t h = g_AudioClock.getOutputClock();
    if (r.lastAudioClockRead == 0)
        r.lastAudioClockRead = h;

    const double frameSamples = static_cast<double>(r.sampleRate) * r.realDelta;
    AddSamples(r.predictedClock, r.predictedClockFraction, frameSamples);
    const double drift = std::fabs(static_cast<double>(r.predictedClock) - static_cast<double>(h));
    if (drift > 2.0 * r.bufferLength)
    {
        r.predictedClock = h;
        r.predictedClockFraction = 0.0;
    }

    double advance = frameSamples;
    if (r.audioPosition == 0)
    {
        r.audioPosition = h;
        r.audioPositionFraction = 0.0;
        r.smoothedError = 0.0;
        advance = 0.0;
    }
    if (h != r.lastAudioClockRead)
        r.smoothedError = r.smoothedError * 0.5 + (static_cast<double>(h) - static_cast<double>(r.audioPosition)) * 0.5;
    const double correction = std::fabs(r.smoothedError) > r.bufferLength * 0.5 ? r.smoothedError * r.realDelta * 0.5 : 0.0;
    advance = std::max(0.0, advance + correction);
    AddSamples(r.audioPosition, r.audioPositionFraction, advance);
    r.audioDelta = r.sampleRate > 0 ? static_cast<float>(advance / r.sampleRate) : 0.0f;
    r.lastAudioClockRead = h;
}

void GraphScheduler::SampleTime(float scaledDelta, float realDelta, float timeScale)
{
    m_PortBlocks.Refill();
    m_VariableTime.scaledDelta = scaledDelta;
    m_VariableTime.realDelta = realDelta;
    m_VariableTime.timeScale = timeScale;
    AdvanceAudioClock(m_VariableTime);
    if (m_SkipNextDelta)
    {
        m_VariableTime.scaledDelta = 0.0f;
        m_VariableTime.realDelta = 0.0f;
        m_SkipNextDelta = false;
    }
    for (int p = kDirectorUpdate; p < kDirectorPhaseCount; ++p)
    {
        for (PhaseEntry& e : m_WorkerTables[p])
            e.graph->IncrementFrameId();
        for (PhaseEntry& e : m_MainTables[p])
            e.graph->IncrementFrameId();
    }
}

void GraphScheduler::SampleFixedTime(float fixedDelta, float realDelta, float timeScale)
{
    m_FixedTime.scaledDelta = fixedDelta;
    m_FixedTime.realDelta = realDelta;
    m_FixedTime.timeScale = timeScale;
    for (int p = kDirectorFixedUpdate; p <= kDirectorFixedUpdatePostPhysics; ++p)
    {
        for (PhaseEntry& e : m_WorkerTables[p])
            e.graph->IncrementFrameId();
        for (PhaseEntry& e : m_MainTables[p])
            e.graph->IncrementFrameId();
    }
}

// ---- evaluation ------------------------------------------------------------------------------------

void GraphScheduler::PrepareTable(std::vector<PhaseEntry>& table, const DirectorTimeRecord& time, bool onWorkers)
{
    if (table.empty())
        return;
    for (PhaseEntry& entry : table)
        entry.time = time;
    if (!onWorkers)
    {
        for (PhaseEntry& entry : table)
            PrepareEntry(entry, false);
        return;
    }
    WorkerJobData data{&table};
    if (GetJobQueue() == nullptr)
    {
        // Without worker threads the worker table runs here, still as worker preparations.
        for (uint32_t i = 0; i < table.size(); ++i)
            PrepareWorkerEntry(&data, i);
        return;
    }
    JobFence fence;
    ScheduleJobForEach(fence, &PrepareWorkerEntry, &data, static_cast<uint32_t>(table.size()), nullptr, kJobScheduleImmediate);
    fence.Complete();
}

void GraphScheduler::EvaluatePhase(int32_t phase)
{
    if (phase < 0 || phase >= kDirectorPhaseCount)
        return;
    const DirectorTimeRecord& time = phase <= kDirectorFixedUpdatePostPhysics ? m_FixedTime : m_VariableTime;
    PrepareTable(m_WorkerTables[phase], time, true);
    PrepareTable(m_MainTables[phase], time, false);
    for (PhaseEntry& e : m_WorkerTables[phase])
        e.graph->NotifyOutputTopologyChanges();
    for (PhaseEntry& e : m_MainTables[phase])
        e.graph->NotifyOutputTopologyChanges();
    for (const ProcessCallbackGroup& group : m_ProcessCallbacks[phase])
    {
        if (!group.outputs.empty())
            group.callback(group.outputs.data(), group.outputs.size(), phase);
    }
}

void GraphScheduler::ForgetOutput(PlayableOutput* output)
{
    for (std::vector<ProcessCallbackGroup>& groups : m_ProcessCallbacks)
    {
        for (ProcessCallbackGroup& group : groups)
            group.outputs.erase(std::remove(group.outputs.begin(), group.outputs.end(), output), group.outputs.end());
    }
}

void GraphScheduler::QueueDeferredEvaluation(HPlayableGraph handle)
{
    if (PlayableGraph* graph = handle.Resolve())
    {
        graph->SetFlag(PlayableGraph::kDeferredEvaluation, true);
        m_DeferredEvaluation.push_back(handle);
    }
}

void GraphScheduler::QueueNotificationDelivery(HPlayableGraph handle)
{
    if (handle.IsValid())
        m_NotificationDelivery.push_back(handle);
}

void GraphScheduler::RunDeferredEvaluation()
{
    std::vector<HPlayableGraph> deferred;
    deferred.swap(m_DeferredEvaluation);
    for (const HPlayableGraph& handle : deferred)
    {
        PlayableGraph* graph = handle.Resolve();
        if (graph != nullptr && graph->HasFlag(PlayableGraph::kDeferredEvaluation))
            EvaluateNow(handle, 0.0);
    }
    ApplyPendingOperations();

    std::vector<HPlayableGraph> deliveries;
    deliveries.swap(m_NotificationDelivery);
    for (const HPlayableGraph& handle : deliveries)
    {
        if (PlayableGraph* graph = handle.Resolve())
            graph->DeliverNotifications();
    }
    ApplyPendingOperations();
}

void GraphScheduler::FlushAndReset()
{
    ApplyPendingOperations();
    m_ScriptCallbacks.ResetTables();
}

void GraphScheduler::SkipNextDelta()
{
    m_SkipNextDelta = true;
    m_VariableTime.ResetAudioClock();
    m_FixedTime.ResetAudioClock();
}
