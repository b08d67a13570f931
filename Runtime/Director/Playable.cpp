#include "Runtime/Director/Playable.h"

#include <cmath>

#include "Runtime/Director/GraphScheduler.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/PlayableOutput.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Utilities/Word.h"

namespace
{
void (*g_ReleaseBinder)(PlayableAnimatedFieldsBinder* binder) = nullptr;

int32_t CombineRunState(int32_t parent, const Playable& child)
{
    switch (parent)
    {
        case kPlayableRunStatePaused:
            return child.GetDelay() > 0.0 ? kPlayableRunStateDelayed : kPlayableRunStatePaused;
        case kPlayableRunStatePlaying:
            return child.GetRunState();
        default:
            return kPlayableRunStateDelayed;
    }
}

bool IsStartStopOrDestroy(int32_t kind)
{
    return kind == kEvaluationGraphStart || kind == kEvaluationGraphStop || kind == kEvaluationGraphDestroy;
}
} // namespace

void SetPlayableAnimatedFieldsBinderRelease(void (*release)(PlayableAnimatedFieldsBinder* binder))
{
    g_ReleaseBinder = release;
}

Playable::Playable(Scripting::ClassPtr scriptClass, Scripting::ObjectPtr scriptObject, int32_t kind) : m_Kind(kind)
{
    GraphScheduler& scheduler = GetGraphScheduler();
    m_Ports = scheduler.GetPortBlockPool().Acquire(0);
    m_Ports->outputs.push_back(nullptr);
    if (scriptObject == nullptr && scriptClass != nullptr)
        scriptObject = ScriptingObjectNew(scriptClass);
    if (scriptObject != nullptr)
    {
        m_ScriptObject.AcquireStrong(scriptObject);
        m_ScriptCallbackKey = scheduler.GetScriptCallbacks().LookupKey(scriptObject->GetClass());
    }
}

Playable::~Playable()
{
    GraphScheduler& scheduler = GetGraphScheduler();
    scheduler.GetPortBlockPool().Release(m_Ports);
    m_Ports = nullptr;
    if (m_HandleNode != nullptr)
        scheduler.ReleaseNodeHandle(m_HandleNode);
    m_HandleNode = nullptr;
    m_ScriptObject.Release();
}

Scripting::ObjectPtr Playable::GetScriptObject() const
{
    return m_ScriptObject.HasTarget() ? static_cast<Scripting::ObjectPtr>(m_ScriptObject.Resolve()) : nullptr;
}

bool Playable::CanPrepareOffMainThread() const
{
    return m_ScriptCallbackKey <= 0;
}

void Playable::SetInputCount(int32_t count)
{
    if (count < 0)
        RaiseArgumentException("Playable Input Count cannot be a negative number.");
    PlayablePortBlockPool& pool = GetGraphScheduler().GetPortBlockPool();
    while (static_cast<size_t>(count) >= m_Ports->inputs.capacity() && m_Ports->sizeClass < PlayablePortBlockPool::kSizeClassCount - 1)
        m_Ports = pool.Grow(m_Ports);
    m_Ports->inputs.resize_initialized(static_cast<size_t>(count), PlayableInput());
    SetFlag(kConnectionsChanged, true);
    if (m_Graph != nullptr)
        m_Graph->SetFlag(PlayableGraph::kTopologyChanged, true);
}

void Playable::SetOutputCount(int32_t count)
{
    if (count < 0)
        RaiseArgumentException("Playable Output Count cannot be a negative number.");
    m_Ports->outputs.resize_initialized(static_cast<size_t>(count), nullptr);
    SetFlag(kConnectionsChanged, true);
    if (m_Graph != nullptr)
        m_Graph->SetFlag(PlayableGraph::kTopologyChanged, true);
}

void Playable::SetPortWeight(int32_t port, float weight)
{
    if (weight < 0.0f || port < 0 || port >= GetInputCount())
        return;
    m_Ports->inputs[port].weight = weight;
}

float Playable::GetPortWeight(int32_t port) const
{
    if (port < 0 || port >= GetInputCount())
        return -1.0f;
    return m_Ports->inputs[port].weight;
}

void Playable::PrepareData(const EvaluationInfo& info, double nodeDelta)
{
    SendScriptCallback(kScriptCallbackPrepareData, &info, nodeDelta);
}

void Playable::PrepareFrame(const EvaluationInfo& info, double nodeDelta)
{
    if (m_AnimatedFieldsBinder != nullptr)
        m_AnimatedFieldsBinder->Apply(*this, m_Time);
    SendScriptCallback(kScriptCallbackPrepareFrame, &info, nodeDelta);
}

void Playable::SetLeadTime(float seconds)
{
    if (seconds < 0.0f)
    {
        WarningString(FormatString("Can't set a negative lead time (%.2f), value clamped to 0.0f.", seconds).c_str());
        seconds = 0.0f;
    }
    m_LeadTime = seconds;
}

namespace
{
// Depth of the current propagation down the inputs (SetLocalTime, VisitInputs) on this thread.
thread_local int32_t t_PropagationDepth = 0;
} // namespace

void Playable::SetLocalTime(double time)
{
    if (IsCyclePath(*this, t_PropagationDepth))
        return;
    if (!HasFlag(kTimeSetExplicitly))
        m_PreviousTime = m_Time;
    m_Time = time;
    SetFlag(kTimeSetExplicitly, true);
    if (!HasFlag(kPropagateTime))
        return;
    ++t_PropagationDepth;
    for (int32_t i = 0; i < GetInputCount(); ++i)
    {
        if (Playable* source = m_Ports->inputs[i].source)
            source->SetLocalTime(time);
    }
    --t_PropagationDepth;
}

bool Playable::IsCyclePath(const Playable& node, int32_t depth)
{
    const int32_t limit = node.m_Graph != nullptr ? node.m_Graph->GetNodeCount() : 1;
    if (depth <= limit)
        return false;
    ErrorString("The playable graph's connections form a cycle; the nodes on it are visited once only.");
    return true;
}

void Playable::VisitInputs(void* a, void* b)
{
    if (IsCyclePath(*this, t_PropagationDepth))
        return;
    ++t_PropagationDepth;
    for (int32_t i = 0; i < GetInputCount(); ++i)
    {
        if (Playable* source = m_Ports->inputs[i].source)
            source->VisitInputs(a, b);
    }
    --t_PropagationDepth;
}

void Playable::ProcessFrame(const EvaluationInfo& info)
{
    SendScriptCallback(kScriptCallbackProcessFrame, &info, info.deltaTime);
}

Scripting::ClassPtr Playable::GetScriptClass() const
{
    if (Scripting::ObjectPtr object = GetScriptObject())
        return object->GetClass();
    return GetCoreScriptingClasses().GetClass(kCore_Playable);
}

void Playable::Cleanup()
{
    if (HasFlag(kGraphStartSent) && !HasFlag(kGraphStopSent))
    {
        SendScriptCallback(kScriptCallbackOnGraphStop, nullptr, 0.0);
        SetFlag(kGraphStopSent, true);
        SetFlag(kGraphStartSent, false);
    }
    SendScriptCallback(kScriptCallbackOnPlayableDestroy, nullptr, 0.0);
    if (m_AnimatedFieldsBinder != nullptr)
    {
        if (g_ReleaseBinder != nullptr)
            g_ReleaseBinder(m_AnimatedFieldsBinder);
        else
            delete m_AnimatedFieldsBinder;
        m_AnimatedFieldsBinder = nullptr;
    }
    if (m_ScriptObject.HasTarget())
    {
        m_ScriptObject.Release();
        m_ScriptCallbackKey = 0;
        if (m_HandleNode != nullptr)
        {
            m_HandleNode->version += 2;
            m_HandleNode->target = nullptr;
        }
    }
}

void Playable::AdvanceTime(double delta)
{
    SetFlag(kLooped | kReachedDuration, false);
    if (!HasFlag(kTimeSetExplicitly))
    {
        const double old = m_Time;
        m_PreviousTime = m_Time;
        switch (m_EndBehaviour)
        {
            case kPlayableEndClampAndFinish:
                m_Time = std::min(m_Time + delta, m_Duration);
                if (std::fabs(m_Time - m_Duration) <= 1e-30)
                    SetFlag(kDone, true);
                break;
            case kPlayableEndWrap:
            {
                double t = m_Time + delta;
                if (t >= m_Duration)
                    t = std::fabs(m_Duration) <= 1e-6 ? 0.0 : std::fmod(t, m_Duration);
                m_Time = t;
                if (m_Time <= old)
                    SetFlag(kLooped, true);
                break;
            }
            case kPlayableEndClamp:
                m_Time = std::min(m_Time + delta, m_Duration);
                if (m_Time == m_Duration)
                    SetFlag(kReachedDuration, true);
                break;
            default:
                m_Time = m_Time + delta;
                break;
        }
    }
    SetFlag(kTimeAdvancedNormally, !HasFlag(kTimeSetExplicitly));
    SetFlag(kTimeSetExplicitly, false);
}

bool Playable::ConnectInput(Playable* source, int32_t port, int32_t sourcePort)
{
    const int32_t storedSourcePort = sourcePort == -1 ? 0 : sourcePort;
    if (port == -1)
    {
        if (m_Ports->inputs.size() + 1 >= m_Ports->inputs.capacity())
            m_Ports = GetGraphScheduler().GetPortBlockPool().Grow(m_Ports);
        PlayableInput input;
        input.weight = 1.0f;
        input.source = source;
        input.sourcePort = storedSourcePort;
        m_Ports->inputs.push_back(input);
    }
    else if (port >= 0 && port < GetInputCount())
    {
        m_Ports->inputs[port].source = source;
        m_Ports->inputs[port].sourcePort = storedSourcePort;
    }
    else
    {
        return false;
    }
    SetFlag(kConnectionsChanged, true);
    if (m_Graph != nullptr)
        m_Graph->SetFlag(PlayableGraph::kTopologyChanged, true);
    return true;
}

bool Playable::ConnectOutput(Playable* destination, int32_t port)
{
    if (port == -1)
        port = 0;
    if (port < 0 || port >= GetOutputCount())
    {
        ErrorString("attempting to explicitely set an output connection to a non-existing port");
        return false;
    }
    if (m_Ports->outputs[port] != nullptr)
    {
        ErrorString(FormatString("Cannot connect output %d, it is already connected, the tree topology will be invalid. Disconnect it first", port)
                        .c_str());
        return false;
    }
    m_Ports->outputs[port] = destination;
    SetFlag(kConnectionsChanged, true);
    if (m_Graph != nullptr)
        m_Graph->SetFlag(PlayableGraph::kTopologyChanged, true);
    return true;
}

void Playable::ClearInput(int32_t port)
{
    if (port < 0 || port >= GetInputCount())
    {
        ErrorString(FormatString("Attempt to disconnect invalid input (%d)", port).c_str());
        return;
    }
    PlayableInput& input = m_Ports->inputs[port];
    input.weight = 1.0f;
    input.source = nullptr;
    input.sourcePort = -1;
    SetFlag(kConnectionsChanged, true);
    if (m_Graph != nullptr)
        m_Graph->SetFlag(PlayableGraph::kTopologyChanged, true);
}

void Playable::ClearOutput(int32_t port)
{
    if (port < 0 || port >= GetOutputCount())
    {
        ErrorString(FormatString("Attempt to disconnect invalid output (%d)", port).c_str());
        return;
    }
    m_Ports->outputs[port] = nullptr;
    SetFlag(kConnectionsChanged, true);
    if (m_Graph != nullptr)
        m_Graph->SetFlag(PlayableGraph::kTopologyChanged, true);
}

HPlayable Playable::GetHandle()
{
    return GetGraphScheduler().GetHandle(*this, m_HandleNode);
}

void Playable::Play()
{
    m_RunState = kPlayableRunStatePlaying;
    m_Delay = 0.0;
}

void Playable::Pause()
{
    m_RunState = kPlayableRunStatePaused;
    m_Delay = 0.0;
}

bool Playable::LinkNodes(Playable* source, Playable* destination, int32_t sourcePort, int32_t destinationPort)
{
    if (destination == nullptr)
        return true;
    if (source != nullptr)
    {
        if (!source->ConnectOutput(destination, sourcePort))
            return false;
        if (sourcePort == -1)
            sourcePort = source->GetOutputCount() - 1;
    }
    if (destination->ConnectInput(source, destinationPort, sourcePort))
        return true;
    if (source != nullptr)
        source->ClearOutput(sourcePort);
    return false;
}

void Playable::DisconnectInput(Playable& node, int32_t port)
{
    if (port < 0 || port >= node.GetInputCount())
    {
        ErrorString(FormatString("Attempt to disconnect invalid input (%d)", port).c_str());
        return;
    }
    const PlayableInput input = node.m_Ports->inputs[port];
    node.ClearInput(port);
    if (input.source != nullptr && input.sourcePort != -1)
        input.source->ClearOutput(input.sourcePort);
}

void Playable::DisconnectAllInputs(Playable& node)
{
    for (int32_t i = 0; i < node.GetInputCount(); ++i)
    {
        if (node.m_Ports->inputs[i].source != nullptr)
            DisconnectInput(node, i);
    }
}

void Playable::DisconnectAllOutputs(Playable& node)
{
    for (int32_t i = 0; i < node.GetOutputCount(); ++i)
    {
        Playable* destination = node.m_Ports->outputs[i];
        if (destination == nullptr)
            continue;
        bool found = false;
        for (int32_t j = 0; j < destination->GetInputCount(); ++j)
        {
            if (destination->m_Ports->inputs[j].source == &node)
            {
                DisconnectInput(*destination, j);
                found = true;
                break;
            }
        }
        // An output whose destination does not list this node as a source would stay connected
        // for ever; it is emptied here so the node can leave its graph cleanly.
        if (!found)
            node.ClearOutput(i);
    }
}

void Playable::Traverse(PlayableTraversalVisit& visit)
{
    if (visit.node == nullptr)
        return;
    EvaluationInfo& info = *visit.info;
    Playable& node = *visit.node;
    // Connections may form a cycle. A node met twice in one preparation is normally cut off by
    // its frame id, but pass-through nodes are walked on regardless; a path longer than the graph
    // has nodes can only be such a cycle.
    if (IsCyclePath(node, visit.depth))
        return;
    if (visit.parent == nullptr)
    {
        *visit.workerEligible = true;
        info.rootTime = node.GetLocalTime();
        info.accumulatedWeight = visit.weight;
        info.weight = visit.weight;
        info.accumulatedDelay = 0.0;
        info.parentSpeed = 1.0f;
        info.runState = CombineRunState(info.runState, node);
        info.accumulatedSpeed = static_cast<float>(node.m_Speed);
    }
    *visit.workerEligible = *visit.workerEligible && node.CanPrepareOffMainThread();
    if (!*visit.workerEligible && info.inWorker != 0)
        return;
    if (!PrepareVisit(visit) && !node.HasFlag(kPassThrough))
        return;

    const double d = info.accumulatedDelay;
    const float s = info.accumulatedSpeed;
    const float w = info.accumulatedWeight;
    const int32_t r = info.runState;
    const double childDelay = d + s * node.m_Delay;

    auto visitInput = [&](int32_t index) {
        const PlayableInput input = node.m_Ports->inputs[index];
        if (input.source == nullptr)
            return;
        PlayableTraversalVisit child;
        child.info = &info;
        child.node = input.source;
        child.parent = &node;
        child.port = input.sourcePort;
        child.nodeDelta = visit.nodeDelta;
        child.weight = input.weight;
        child.workerEligible = visit.workerEligible;
        child.depth = visit.depth + 1;
        info.accumulatedWeight = w * input.weight;
        info.weight = input.weight;
        info.accumulatedDelay = childDelay;
        info.parentRunState = r;
        info.parentSpeed = s;
        info.runState = CombineRunState(r, *input.source);
        info.accumulatedSpeed = s * static_cast<float>(input.source->m_Speed);
        Traverse(child);
        visit.changed = visit.changed || child.changed;
    };

    if (!node.HasFlag(kPassThrough))
    {
        for (int32_t i = 0; i < node.GetInputCount(); ++i)
            visitInput(i);
        return;
    }
    int32_t index = visit.port;
    if (index < 0 || index >= node.GetInputCount())
        index = 0;
    if (index < node.GetInputCount())
        visitInput(index);
}

bool Playable::PrepareVisit(PlayableTraversalVisit& visit)
{
    EvaluationInfo& info = *visit.info;
    Playable& node = *visit.node;
    if (node.m_LastPreparedFrameId == info.frameId)
        return false;
    node.m_LastPreparedFrameId = info.frameId;

    if (IsStartStopOrDestroy(info.evaluationKind))
    {
        node.DispatchRunState(info, visit.nodeDelta);
        return true;
    }

    if (info.parentRunState == kPlayableRunStatePlaying && node.m_Delay > 0.0)
    {
        node.m_Delay -= visit.nodeDelta * info.parentSpeed;
        if (node.m_Delay > 0.0)
        {
            visit.nodeDelta = 0.0;
        }
        else
        {
            const double overshoot = -node.m_Delay;
            node.m_RunState = kPlayableRunStatePlaying;
            node.m_Delay = 0.0;
            visit.nodeDelta = info.parentSpeed != 0.0f ? overshoot / info.parentSpeed : 0.0;
            info.runState = info.parentRunState;
        }
    }

    if (info.parentRunState == kPlayableRunStateDelayed || node.m_Delay > 0.0)
    {
        node.DispatchRunState(info, visit.nodeDelta);
        if (node.m_Delay <= node.GetLeadTime())
            node.PrepareData(info, visit.nodeDelta);
    }
    else if (info.runState != kPlayableRunStatePlaying)
    {
        node.DispatchRunState(info, visit.nodeDelta);
    }
    else
    {
        node.AdvanceTime(visit.nodeDelta * info.accumulatedSpeed);
        if (visit.parent == nullptr)
            info.rootTime = node.GetLocalTime();
        node.DispatchRunState(info, visit.nodeDelta);
        node.PrepareFrame(info, visit.nodeDelta);
    }

    if (node.HasFlag(kConnectionsChanged))
    {
        visit.changed = true;
        node.SetFlag(kConnectionsChanged, false);
    }
    return true;
}

void Playable::DispatchRunState(const EvaluationInfo& info, double nodeDelta)
{
    const int32_t kind = info.evaluationKind;
    if ((kind == kEvaluationGraphStart || kind == kEvaluationManual) && !HasFlag(kGraphStartSent))
    {
        SendScriptCallback(kScriptCallbackOnGraphStart, nullptr, 0.0);
        SetFlag(kGraphStopSent | kDone, false);
        SetFlag(kGraphStartSent, true);
    }
    const int32_t effective = (kind == kEvaluationGraphStop || kind == kEvaluationGraphDestroy) ? kPlayableRunStatePaused : info.runState;
    if (info.runState != m_LastDispatchedRunState || effective != m_LastDispatchedEffectiveRunState)
    {
        m_LastDispatchedRunState = static_cast<uint8_t>(info.runState);
        m_LastDispatchedEffectiveRunState = static_cast<uint8_t>(effective);
        OnRunStateChanged(effective);
        const int slot = effective == kPlayableRunStatePaused    ? kScriptCallbackOnBehaviourPause
                         : effective == kPlayableRunStatePlaying ? kScriptCallbackOnBehaviourPlay
                                                                 : kScriptCallbackOnBehaviourDelay;
        SendScriptCallback(slot, &info, nodeDelta);
    }
    if (kind == kEvaluationGraphStop)
    {
        if (HasFlag(kGraphStartSent) && !HasFlag(kGraphStopSent))
            SendScriptCallback(kScriptCallbackOnGraphStop, nullptr, 0.0);
        SetFlag(kGraphStopSent, true);
        SetFlag(kGraphStartSent, false);
    }
}

int16_t Playable::ResolveScriptCallbackKey()
{
    if (m_ScriptCallbackKey == 0)
    {
        if (Scripting::ObjectPtr object = GetScriptObject())
            m_ScriptCallbackKey = GetGraphScheduler().GetScriptCallbacks().LookupKey(object->GetClass());
    }
    return m_ScriptCallbackKey;
}

void Playable::SendScriptCallback(int slot, const EvaluationInfo* info, double nodeDelta)
{
    if (!m_ScriptObject.HasTarget())
        return;
    Scripting::ObjectPtr object = GetScriptObject();
    if (object == nullptr)
        return;
    const int16_t key = ResolveScriptCallbackKey();
    Scripting::MethodPtr method = GetGraphScheduler().GetScriptCallbacks().GetTable(key).methods[slot];
    if (method == nullptr)
        return;

    HPlayable handle = GetHandle();
    ScriptingInvocation invocation(object, method);
    invocation.arguments.AddStruct(&handle);
    ScriptFrameInfo frame;
    if (info != nullptr)
    {
        frame.frameId = info->frameId;
        frame.deltaTime = nodeDelta;
        frame.weight = info->weight;
        frame.accumulatedWeight = info->accumulatedWeight;
        frame.accumulatedDelay = info->accumulatedDelay;
        frame.parentSpeed = info->parentSpeed;
        frame.accumulatedSpeed = info->accumulatedSpeed;
        int32_t flags = 0;
        if (info->evaluationKind == kEvaluationManual)
            flags |= ScriptFrameInfo::kManualEvaluation;
        if (!HasFlag(kTimeAdvancedNormally))
            flags |= ScriptFrameInfo::kTimeSetExplicitly;
        if (HasFlag(kLooped))
            flags |= ScriptFrameInfo::kLooped;
        if (HasFlag(kReachedDuration))
            flags |= ScriptFrameInfo::kReachedDuration;
        if (info->runState == kPlayableRunStateDelayed)
            flags |= ScriptFrameInfo::kDelayed;
        if (info->runState == kPlayableRunStatePlaying)
            flags |= ScriptFrameInfo::kPlaying;
        frame.flags = flags;
        frame.output = info->currentOutput != nullptr ? info->currentOutput->GetHandle() : kNullPlayableOutputHandle;
        invocation.arguments.AddStruct(&frame);
        if (slot == kScriptCallbackProcessFrame)
            invocation.arguments.AddObject(static_cast<Scripting::ObjectPtr>(info->playerData));
    }
    Scripting::ObjectPtr exception = nullptr;
    invocation.Invoke(&exception);
}
