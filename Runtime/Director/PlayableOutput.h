#pragma once
// The base of a graph's outputs. An output names the node from which the graph's preparation
// starts, carries a weight and a reference object, tells its type when the topology under it
// changed, contributes the process callbacks that the scheduler runs per update phase, and delivers
// the notifications queued on it to its registered script receivers.

#include <cstdint>

#include "Runtime/BaseClasses/ObjectServices.h"
#include "Runtime/Director/PlayableHandle.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Utilities/dynamic_array.h"

struct EvaluationInfo;
class PlayableGraph;
class Playable;

// Called once per phase with every output that registered it.
typedef void (*PlayableProcessCallback)(PlayableOutput* const* outputs, size_t count, int32_t phase);

struct PlayableProcessCallbackEntry
{
    PlayableProcessCallback callback = nullptr;
    int32_t phase = 0;
};

class PlayableOutput
{
public:
    struct Notification
    {
        HPlayable origin;
        ScriptingGCHandle notification;
        ScriptingGCHandle context;
    };

    PlayableOutput(int32_t kind, PlayableGraph* graph);
    virtual ~PlayableOutput();
    PlayableOutput(const PlayableOutput&) = delete;
    PlayableOutput& operator=(const PlayableOutput&) = delete;

    virtual void OnCleanup() {}
    virtual Scripting::ClassPtr GetScriptClass() const;
    virtual bool IsOfScriptClass(Scripting::ClassPtr klass) const { return klass == GetScriptClass(); }
    virtual int32_t GetAcceptedNodeKind() const = 0;
    virtual void CollectProcessCallbacks(dynamic_array<PlayableProcessCallbackEntry>& list) = 0;
    // A node of another kind than the accepted one (or the generic kind) is refused (false) and the
    // previous source stays; null clears the source.
    virtual bool SetSourceNode(Playable* node);
    virtual void OnReferencedObjectDestroyed(Object* /*object*/) {}
    virtual void SetSourcePort(int32_t port) { m_SourcePort = port; }
    virtual void OnTopologyChanged() = 0;
    virtual void PreEvaluate(EvaluationInfo& /*info*/, int32_t /*index*/) {}

    HPlayableOutput GetHandle();
    PlayableGraph* GetGraph() const { return m_Graph; }
    Playable* GetSourceNode() const;
    // As GetSourceNode, but null for a node already queued for destruction.
    Playable* GetLiveSourceNode() const;
    void ClearSourceIfGone();
    int32_t GetSourcePort() const { return m_SourcePort; }
    float GetOutputWeight() const { return m_Weight; }
    void SetOutputWeight(float weight) { m_Weight = weight; }
    int32_t GetOutputKind() const { return m_Kind; }
    bool IsTopologyChanged() const { return m_TopologyChanged != 0; }
    void MarkTopologyChanged() { m_TopologyChanged = 1; }
    void NotifyTopologyChangeIfNeeded();

    void SetReferenceObject(Scripting::ObjectPtr object);
    Scripting::ObjectPtr GetReferenceObject() const;

    // Notifications and receivers (the script bindings queue and register; the base delivers).
    void QueueNotification(HPlayable origin, Scripting::ObjectPtr notification, Scripting::ObjectPtr context);
    void AddNotificationReceiver(Scripting::ObjectPtr receiver, Scripting::MethodPtr method);
    size_t GetNotificationCount() const { return m_Notifications.size(); }
    size_t GetReceiverCount() const { return m_Receivers.size(); }
    void DeliverNotifications();

    // Before destruction: handle released, references released, queue and receivers emptied.
    void Cleanup();

    // Links in the graph's output list (owned by the graph).
    PlayableOutput* m_PrevInGraph = nullptr;
    PlayableOutput* m_NextInGraph = nullptr;

private:
    void ClearNotifications();
    void RemoveReceiver(size_t index);

    PlayableHandleNode* m_HandleNode = nullptr;
    PlayableGraph* m_Graph;
    HPlayable m_Source;
    float m_Weight = 1.0f;
    int32_t m_Kind;
    int32_t m_SourcePort = 0;
    ScriptingGCHandle m_ReferenceObject;
    uint8_t m_TopologyChanged = 0;
    dynamic_array<Notification> m_Notifications{kMemDirector};
    dynamic_array<ScriptingGCHandle> m_Receivers{kMemDirector};
    dynamic_array<Scripting::MethodPtr> m_ReceiverMethods{kMemDirector};
};
