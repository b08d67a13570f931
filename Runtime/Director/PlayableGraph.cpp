#include "Runtime/Director/PlayableGraph.h"

#include <algorithm>
#include <vector>

#include "Runtime/Director/GraphScheduler.h"
#include "Runtime/Director/PlayableOutput.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

PlayableGraph::PlayableGraph(const char* name) : m_Name(name != nullptr ? name : "")
{
}

PlayableGraph::~PlayableGraph()
{
    if (m_HandleNode != nullptr)
        GetGraphScheduler().ReleaseGraphHandle(m_HandleNode);
    m_HandleNode = nullptr;
    m_AssociatedObject.Release();
}

HPlayableGraph PlayableGraph::GetHandle()
{
    return GetGraphScheduler().GetHandle(*this, m_HandleNode);
}

bool PlayableGraph::ComputeWorkerEligibility() const
{
    for (Playable* node = m_FirstNode; node != nullptr; node = node->m_NextInGraph)
    {
        if (!node->CanPrepareOffMainThread())
            return false;
    }
    return true;
}

void PlayableGraph::Play()
{
    if (IsPlaying())
        return;
    if (HasFlag(kWorkerEligible) && !ComputeWorkerEligibility())
        SetFlag(kWorkerEligible, false);
    if (m_Clock != GraphClock::ManualOnly)
        GetGraphScheduler().PushOperation(GetHandle(), kGraphOperationPlay);
    SetFlag(kPlaying, true);
}

void PlayableGraph::Stop()
{
    if (!IsPlaying())
        return;
    GetGraphScheduler().PushOperation(GetHandle(), kGraphOperationStop);
    SetFlag(kPlaying, false);
}

void PlayableGraph::SetClock(GraphClock clock)
{
    if (clock == GraphClock::ManualOnly)
        GetGraphScheduler().PushOperation(GetHandle(), kGraphOperationStop);
    m_Clock = clock;
}

void PlayableGraph::SetUpdatePhase(int32_t phase)
{
    if (IsPlaying())
        return;
    if (phase < 0 || phase >= kDirectorPhaseCount)
    {
        ErrorString(FormatString("Invalid update phase %d for the PlayableGraph '%s'.", phase, m_Name.c_str()).c_str());
        return;
    }
    m_UpdatePhase = phase;
}

void PlayableGraph::RequestWorkerRecheck()
{
    if (IsPlaying())
        GetGraphScheduler().PushOperation(GetHandle(), kGraphOperationRecheckWorkerEligibility);
}

void PlayableGraph::RevokeWorkerEligibility()
{
    if (IsPlaying() && HasFlag(kWorkerEligible))
        GetGraphScheduler().PushOperation(GetHandle(), kGraphOperationRevokeWorkerEligibility);
    SetFlag(kWorkerEligible, false);
}

void PlayableGraph::AdoptNode(Playable* node, const PlayableCreationDescriptor* descriptor, void* extensionData)
{
    node->m_CreationDescriptor = descriptor;
    node->m_ExtensionData = extensionData;
    AddNode(node);
    if (!node->CanPrepareOffMainThread())
        RevokeWorkerEligibility();
}

void PlayableGraph::AddNode(Playable* node)
{
    node->m_PrevInGraph = m_LastNode;
    node->m_NextInGraph = nullptr;
    if (m_LastNode != nullptr)
        m_LastNode->m_NextInGraph = node;
    else
        m_FirstNode = node;
    m_LastNode = node;
    ++m_NodeCount;
    SetFlag(kTopologyChanged, true);
    node->m_Graph = this;
}

void PlayableGraph::UnlinkNode(Playable* node)
{
    if (node->m_PrevInGraph != nullptr)
        node->m_PrevInGraph->m_NextInGraph = node->m_NextInGraph;
    else
        m_FirstNode = node->m_NextInGraph;
    if (node->m_NextInGraph != nullptr)
        node->m_NextInGraph->m_PrevInGraph = node->m_PrevInGraph;
    else
        m_LastNode = node->m_PrevInGraph;
    node->m_PrevInGraph = nullptr;
    node->m_NextInGraph = nullptr;
}

void PlayableGraph::FreeNode(Playable* node)
{
    node->~Playable();
    VIVOV_FREE(kMemDirector, node);
}

void PlayableGraph::QueueNodeForDestruction(Playable& node)
{
    Playable::DisconnectAllInputs(node);
    Playable::DisconnectAllOutputs(node);
    node.SetFlag(Playable::kDestroyed, true);
    m_PendingDestroy.push_back(node.GetHandle());
    SetFlag(kTopologyChanged, true);
}

void PlayableGraph::QueueTreeForDestruction(Playable& node)
{
    if (node.IsDestroyed())
        return;
    Playable::DisconnectAllOutputs(node);
    // Sources are read first: queuing a source disconnects it from this node's input.
    std::vector<Playable*> sources;
    for (int32_t i = 0; i < node.GetInputCount(); ++i)
    {
        if (Playable* source = node.GetInput(i).source)
            sources.push_back(source);
    }
    for (Playable* source : sources)
        QueueTreeForDestruction(*source);
    QueueNodeForDestruction(node);
}

void PlayableGraph::DestroyNode(HPlayable handle)
{
    Playable* node = handle.Resolve();
    if (node == nullptr || node->m_Graph != this || node->IsDestroyed())
        return;
    const bool wasEmpty = m_PendingDestroy.empty();
    QueueNodeForDestruction(*node);
    if (wasEmpty)
        GetGraphScheduler().PushOperation(GetHandle(), kGraphOperationReapNodes);
}

void PlayableGraph::DestroyNodeTree(HPlayable handle)
{
    Playable* node = handle.Resolve();
    if (node == nullptr || node->m_Graph != this)
        return;
    const bool wasEmpty = m_PendingDestroy.empty();
    QueueTreeForDestruction(*node);
    if (wasEmpty && !m_PendingDestroy.empty())
        GetGraphScheduler().PushOperation(GetHandle(), kGraphOperationReapNodes);
}

void PlayableGraph::AddOutput(PlayableOutput* output)
{
    output->m_PrevInGraph = m_LastOutput;
    output->m_NextInGraph = nullptr;
    if (m_LastOutput != nullptr)
        m_LastOutput->m_NextInGraph = output;
    else
        m_FirstOutput = output;
    m_LastOutput = output;
}

void PlayableGraph::UnlinkOutput(PlayableOutput* output)
{
    if (output->m_PrevInGraph != nullptr)
        output->m_PrevInGraph->m_NextInGraph = output->m_NextInGraph;
    else
        m_FirstOutput = output->m_NextInGraph;
    if (output->m_NextInGraph != nullptr)
        output->m_NextInGraph->m_PrevInGraph = output->m_PrevInGraph;
    else
        m_LastOutput = output->m_PrevInGraph;
    output->m_PrevInGraph = nullptr;
    output->m_NextInGraph = nullptr;
}

void PlayableGraph::FreeOutput(PlayableOutput* output)
{
    output->Cleanup();
    UnlinkOutput(output);
    VIVOV_DELETE(output, kMemDirector);
}

void PlayableGraph::DestroyOutput(HPlayableOutput handle)
{
    PlayableOutput* output = handle.Resolve();
    if (output == nullptr || output->GetGraph() != this)
        return;
    GetGraphScheduler().ForgetOutput(output);
    FreeOutput(output);
}

int32_t PlayableGraph::GetOutputCount() const
{
    int32_t count = 0;
    for (PlayableOutput* o = m_FirstOutput; o != nullptr; o = o->m_NextInGraph)
        ++count;
    return count;
}

PlayableOutput* PlayableGraph::GetOutput(int32_t index) const
{
    PlayableOutput* o = m_FirstOutput;
    for (int32_t i = 0; o != nullptr && i < index; ++i)
        o = o->m_NextInGraph;
    return index >= 0 ? o : nullptr;
}

void PlayableGraph::SetAssociatedObject(Scripting::ObjectPtr object)
{
    m_AssociatedObject.Release();
    if (object != nullptr)
        m_AssociatedObject.AcquireStrong(object);
}

Scripting::ObjectPtr PlayableGraph::GetAssociatedObject() const
{
    return m_AssociatedObject.HasTarget() ? static_cast<Scripting::ObjectPtr>(m_AssociatedObject.Resolve()) : nullptr;
}

void PlayableGraph::PrepareGraph(int32_t kind, uint64_t clockPosition, int32_t sampleRate, bool inWorker, double delta)
{
    if (m_Evaluating)
    {
        ErrorString("A PlayableGraph is being directly or indirectly evaluated recursively.");
        return;
    }
    m_Evaluating = true;
    EvaluationInfo info;
    info.frameId = m_FrameId;
    info.deltaTime = delta;
    info.clockPosition = clockPosition;
    info.sampleRate = sampleRate;
    info.evaluationKind = kind;
    info.inWorker = inWorker ? 1 : 0;
    m_LastDelta = delta;

    if (m_FirstOutput == nullptr)
        WarningString("PlayableGraph being evaluated with no outputs. Playables will not be updated");

    int32_t index = 0;
    for (PlayableOutput* output = m_FirstOutput; output != nullptr; output = output->m_NextInGraph, ++index)
    {
        info.currentOutput = output;
        // Each output's tree starts from a playing parent: the record is rewritten in place by the
        // previous output's traversal, whose last visited node may have been paused.
        info.runState = kPlayableRunStatePlaying;
        info.parentRunState = kPlayableRunStatePlaying;
        Playable* source = output->GetLiveSourceNode();
        output->PreEvaluate(info, index);
        if (source == nullptr)
            continue;
        bool workerEligible = true;
        PlayableTraversalVisit visit;
        visit.info = &info;
        visit.node = source;
        visit.parent = nullptr;
        visit.port = index;
        visit.nodeDelta = info.deltaTime;
        visit.weight = 1.0f;
        visit.workerEligible = &workerEligible;
        Playable::Traverse(visit);
        if (!workerEligible && inWorker)
            RevokeWorkerEligibility();
        if (visit.changed)
            output->MarkTopologyChanged();
    }
    m_Evaluating = false;
}

void PlayableGraph::NotifyOutputTopologyChanges()
{
    for (PlayableOutput* output = m_FirstOutput; output != nullptr; output = output->m_NextInGraph)
        output->NotifyTopologyChangeIfNeeded();
}

void PlayableGraph::ManualEvaluate(uint64_t clockPosition, int32_t sampleRate, double delta)
{
    if (m_Evaluating)
    {
        ErrorString("A PlayableGraph is being directly or indirectly evaluated recursively.");
        return;
    }
    ++m_FrameId;
    PrepareGraph(kEvaluationManual, clockPosition, sampleRate, false, delta);
    NotifyOutputTopologyChanges();

    // Process pass: per phase, each distinct callback once with the outputs that registered it.
    struct Group
    {
        int32_t phase;
        PlayableProcessCallback callback;
        std::vector<PlayableOutput*> outputs;
    };
    std::vector<Group> groups;
    dynamic_array<PlayableProcessCallbackEntry> entries(kMemTempAlloc);
    for (PlayableOutput* output = m_FirstOutput; output != nullptr; output = output->m_NextInGraph)
    {
        entries.clear();
        output->CollectProcessCallbacks(entries);
        for (const PlayableProcessCallbackEntry& e : entries)
        {
            if (e.callback == nullptr || e.phase < 0 || e.phase >= kDirectorPhaseCount)
                continue;
            auto g = std::find_if(groups.begin(), groups.end(),
                                  [&](const Group& x) { return x.phase == e.phase && x.callback == e.callback; });
            if (g == groups.end())
            {
                groups.push_back({e.phase, e.callback, {}});
                g = groups.end() - 1;
            }
            if (std::find(g->outputs.begin(), g->outputs.end(), output) == g->outputs.end())
                g->outputs.push_back(output);
        }
    }
    for (int32_t phase = 0; phase < kDirectorPhaseCount; ++phase)
    {
        for (const Group& g : groups)
        {
            if (g.phase == phase)
                g.callback(g.outputs.data(), g.outputs.size(), phase);
        }
    }

    DeliverNotifications();
    SetFlag(kDeferredEvaluation, false);
    ReapNodes();
    ++m_FrameId;
}

void PlayableGraph::DeliverNotifications()
{
    if (!HasFlag(kNotificationsPending))
        return;
    for (PlayableOutput* output = m_FirstOutput; output != nullptr; output = output->m_NextInGraph)
        output->DeliverNotifications();
    SetFlag(kNotificationsPending, false);
}

void PlayableGraph::ReapNodes()
{
    for (PlayableOutput* output = m_FirstOutput; output != nullptr; output = output->m_NextInGraph)
        output->ClearSourceIfGone();
    dynamic_array<HPlayable> pending(kMemDirector);
    pending.swap(m_PendingDestroy);
    for (const HPlayable& handle : pending)
    {
        Playable* node = handle.Resolve();
        if (node == nullptr)
            continue;
        node->Cleanup();
        UnlinkNode(node);
        --m_NodeCount;
        FreeNode(node);
    }
}

void PlayableGraph::DestroyContents()
{
    for (Playable* node = m_FirstNode; node != nullptr; node = node->m_NextInGraph)
    {
        if (!node->IsDestroyed())
            QueueNodeForDestruction(*node);
    }
    ReapNodes();
    std::vector<PlayableOutput*> outputs;
    for (PlayableOutput* output = m_FirstOutput; output != nullptr; output = output->m_NextInGraph)
        outputs.push_back(output);
    for (PlayableOutput* output : outputs)
        FreeOutput(output);
    VIVOV_DELETE(this, kMemDirector);
}
