#pragma once
// The base of every node of a playable graph: its ports and connections, its local time with speed,
// delay and duration, its run state, and the preparation traversal that the graph runs from each
// output once per evaluation. Node types derive from it; a node that carries a script object
// behaves through the script callbacks of its class.

#include <cstdint>

#include "Runtime/BaseClasses/ObjectServices.h"
#include "Runtime/Director/PlayableHandle.h"
#include "Runtime/Director/PlayablePorts.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

struct EvaluationInfo;
struct PlayableTraversalVisit;
class PlayableGraph;

enum PlayableRunState : int32_t
{
    kPlayableRunStatePaused = 0,
    kPlayableRunStatePlaying = 1,
    kPlayableRunStateDelayed = 2,
};

// What a node does when its time reaches its duration.
enum PlayableEndBehaviour : int32_t
{
    kPlayableEndClamp = 0,
    kPlayableEndWrap = 1,
    kPlayableEndClampAndFinish = 2,
    kPlayableEndUnbounded = 3,
};

// The node kind that every output accepts.
inline constexpr int32_t kPlayableKindGeneric = 3;

// Given by the creator of a node: bytes reserved after the node object for the node type's use.
struct PlayableCreationDescriptor
{
    size_t extraSize = 0;
};

// Applies animated values to a script node's fields before its PrepareFrame; released through the
// animation side when the node is cleaned up.
class PlayableAnimatedFieldsBinder
{
public:
    virtual ~PlayableAnimatedFieldsBinder() = default;
    virtual void Apply(Playable& node, double time) = 0;
};
// How binders are released (installed by the animation side; without it they are deleted).
void SetPlayableAnimatedFieldsBinderRelease(void (*release)(PlayableAnimatedFieldsBinder* binder));

class Playable
{
public:
    enum Flags : int32_t
    {
        kDestroyed = 1 << 0,
        kTimeSetExplicitly = 1 << 1,
        kPropagateTime = 1 << 2,
        kGraphStartSent = 1 << 3,
        kGraphStopSent = 1 << 4,
        kDone = 1 << 5,
        kTimeAdvancedNormally = 1 << 6,
        kConnectionsChanged = 1 << 7,
        kLooped = 1 << 8,
        kReachedDuration = 1 << 9,
        kPassThrough = 1 << 10,
    };

    // With a script object: a strong reference to it and the callback key of its class. With only a
    // script class: a new instance of it (no constructor run). With neither: a plain node.
    Playable(Scripting::ClassPtr scriptClass, Scripting::ObjectPtr scriptObject, int32_t kind);
    virtual ~Playable();
    Playable(const Playable&) = delete;
    Playable& operator=(const Playable&) = delete;

    virtual bool CanPrepareOffMainThread() const;
    // A negative count raises an ArgumentException to the script caller and changes nothing.
    virtual void SetInputCount(int32_t count);
    virtual void SetOutputCount(int32_t count);
    virtual void SetPortWeight(int32_t port, float weight);
    virtual float GetPortWeight(int32_t port) const;
    virtual void PrepareData(const EvaluationInfo& info, double nodeDelta);
    virtual void PrepareFrame(const EvaluationInfo& info, double nodeDelta);
    virtual void SetLeadTime(float seconds);
    virtual float GetLeadTime() const { return m_LeadTime; }
    virtual void SetLocalTime(double time);
    virtual double GetLocalTime() const { return m_Time; }
    virtual void* GetSourceAsset() const { return nullptr; }
    virtual void VisitInputs(void* a, void* b);
    virtual void ProcessFrame(const EvaluationInfo& info);
    virtual Scripting::ClassPtr GetScriptClass() const;
    virtual bool IsOfScriptClass(Scripting::ClassPtr klass) const { return klass == GetScriptClass(); }
    virtual void OnPlayerPause(bool /*paused*/) {}
    virtual void* GetExtensionData() { return m_ExtensionData; }
    virtual void OnRunStateChanged(int32_t /*state*/) {}
    virtual void Cleanup();
    virtual void AdvanceTime(double delta);
    virtual bool ConnectInput(Playable* source, int32_t port, int32_t sourcePort);
    virtual bool ConnectOutput(Playable* destination, int32_t port);
    virtual void ClearInput(int32_t port);
    virtual void ClearOutput(int32_t port);

    HPlayable GetHandle();
    void Play();
    void Pause();
    int32_t GetRunState() const { return m_Delay > 0.0 ? kPlayableRunStateDelayed : m_RunState; }

    static bool LinkNodes(Playable* source, Playable* destination, int32_t sourcePort, int32_t destinationPort);
    static void DisconnectInput(Playable& node, int32_t port);
    static void DisconnectAllInputs(Playable& node);
    static void DisconnectAllOutputs(Playable& node);

    // The preparation traversal from an output's source node (the graph runs it).
    static void Traverse(PlayableTraversalVisit& visit);
    // The prepare callback of every preparation: false when the subtree is not to be visited.
    static bool PrepareVisit(PlayableTraversalVisit& visit);
    // Run-state dispatch: graph start, run-state changes and graph stop to the node.
    void DispatchRunState(const EvaluationInfo& info, double nodeDelta);

    // Ports.
    int32_t GetInputCount() const { return static_cast<int32_t>(m_Ports->inputs.size()); }
    int32_t GetOutputCount() const { return static_cast<int32_t>(m_Ports->outputs.size()); }
    const PlayableInput& GetInput(int32_t port) const { return m_Ports->inputs[port]; }
    Playable* GetOutput(int32_t port) const { return m_Ports->outputs[port]; }
    int32_t GetPortBlockSizeClass() const { return m_Ports->sizeClass; }

    // Time and state fields; node types and the script bindings write them directly.
    double GetDelay() const { return m_Delay; }
    void SetDelay(double delay) { m_Delay = delay; }
    double GetPreviousTime() const { return m_PreviousTime; }
    double GetDuration() const { return m_Duration; }
    void SetDuration(double duration) { m_Duration = duration; }
    double GetSpeed() const { return m_Speed; }
    void SetSpeed(double speed) { m_Speed = speed; }
    int32_t GetEndBehaviour() const { return m_EndBehaviour; }
    void SetEndBehaviour(int32_t behaviour) { m_EndBehaviour = behaviour; }
    int32_t GetFlags() const { return m_Flags; }
    bool HasFlag(int32_t flag) const { return (m_Flags & flag) != 0; }
    void SetFlag(int32_t flag, bool on) { m_Flags = on ? (m_Flags | flag) : (m_Flags & ~flag); }
    bool IsDone() const { return HasFlag(kDone); }
    bool IsDestroyed() const { return HasFlag(kDestroyed); }
    int32_t GetKind() const { return m_Kind; }
    uint64_t GetLastPreparedFrameId() const { return m_LastPreparedFrameId; }

    PlayableGraph* GetGraph() const { return m_Graph; }
    Scripting::ObjectPtr GetScriptObject() const;
    int16_t GetScriptCallbackKey() const { return m_ScriptCallbackKey; }
    void SetAnimatedFieldsBinder(PlayableAnimatedFieldsBinder* binder) { m_AnimatedFieldsBinder = binder; }
    const PlayableCreationDescriptor* GetCreationDescriptor() const { return m_CreationDescriptor; }

private:
    friend class PlayableGraph;
    // Calls one script callback by its slot with the node handle (and the frame info when given).
    void SendScriptCallback(int slot, const EvaluationInfo* info, double nodeDelta);
    int16_t ResolveScriptCallbackKey();
    // True (with an error logged) when a walk from a root is deeper than the graph has nodes.
    static bool IsCyclePath(const Playable& node, int32_t depth);

public:
    // Links in the graph's node list (owned by the graph).
    Playable* m_PrevInGraph = nullptr;
    Playable* m_NextInGraph = nullptr;

private:
    PlayablePortBlock* m_Ports = nullptr;
    PlayableAnimatedFieldsBinder* m_AnimatedFieldsBinder = nullptr;
    uint64_t m_LastPreparedFrameId = ~0ull;
    double m_Delay = 0.0;
    double m_Time = 0.0;
    double m_PreviousTime = 0.0;
    double m_Duration = 1.7976931348623157e308;
    double m_Speed = 1.0;
    float m_LeadTime = 0.0f;
    int32_t m_RunState = kPlayableRunStatePlaying;
    uint8_t m_LastDispatchedRunState = 255;
    uint8_t m_LastDispatchedEffectiveRunState = 255;
    int32_t m_Kind;
    PlayableHandleNode* m_HandleNode = nullptr;
    int16_t m_ScriptCallbackKey = 0;
    ScriptingGCHandle m_ScriptObject;
    const PlayableCreationDescriptor* m_CreationDescriptor = nullptr;
    PlayableGraph* m_Graph = nullptr;
    int32_t m_Flags = kConnectionsChanged;
    int32_t m_EndBehaviour = kPlayableEndClampAndFinish;
    void* m_ExtensionData = nullptr;
};
