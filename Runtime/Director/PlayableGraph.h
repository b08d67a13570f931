#pragma once
// A playable graph: a set of nodes connected through weighted ports, and the outputs from which
// evaluation starts. The graph scheduler creates, plays, stops, evaluates and destroys graphs; the
// graph holds the evaluation record that travels down the node tree and destroys nodes and outputs.

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ObjectServices.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Director/PlayableHandle.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

// The clock of a graph: which delta an automatically evaluated graph receives.
enum class GraphClock : int32_t
{
    AudioSamples = 0,
    ScaledTime = 1,
    RealTime = 2,
    ManualOnly = 3, // never put in the phase tables
};

enum EvaluationKind : int32_t
{
    kEvaluationFrameUpdate = 0,
    kEvaluationGraphStart = 1,
    kEvaluationGraphStop = 2,
    kEvaluationManual = 3,
    kEvaluationGraphDestroy = 4,
};

// The record that travels down the node tree during one graph preparation.
struct EvaluationInfo
{
    uint64_t frameId = 0;
    double deltaTime = 0.0;
    double rootTime = 0.0;
    float unusedOne = 1.0f; // for node types; the graph core never reads it
    uint64_t clockPosition = 0;
    int32_t sampleRate = 0;
    void* playerData = nullptr;
    float accumulatedWeight = 1.0f;
    float weight = 1.0f;
    double accumulatedDelay = 0.0;
    float parentSpeed = 1.0f;
    int32_t parentRunState = kPlayableRunStatePlaying;
    float accumulatedSpeed = 1.0f;
    int32_t runState = kPlayableRunStatePlaying;
    int32_t evaluationKind = kEvaluationFrameUpdate;
    int32_t inWorker = 0;
    PlayableOutput* currentOutput = nullptr;
};

// One step of the preparation traversal.
struct PlayableTraversalVisit
{
    EvaluationInfo* info = nullptr;
    Playable* node = nullptr;
    Playable* parent = nullptr;
    int32_t port = 0;
    double nodeDelta = 0.0;
    float weight = 1.0f;
    bool changed = false;
    bool* workerEligible = nullptr; // the accumulator of the whole traversal
    int32_t depth = 0;              // nodes above this one on the way from the root
};

class PlayableGraph
{
public:
    enum Flags : uint8_t
    {
        kPlaying = 1 << 0,
        kDeferredEvaluation = 1 << 1,
        kWorkerEligible = 1 << 2,
        kTopologyChanged = 1 << 3,
        kNotificationsPending = 1 << 4,
    };

    explicit PlayableGraph(const char* name);
    ~PlayableGraph();
    PlayableGraph(const PlayableGraph&) = delete;
    PlayableGraph& operator=(const PlayableGraph&) = delete;

    HPlayableGraph GetHandle();

    void Play();
    void Stop();
    bool IsPlaying() const { return HasFlag(kPlaying); }
    void SetClock(GraphClock clock);
    GraphClock GetClock() const { return m_Clock; }
    void SetUpdatePhase(int32_t phase);
    int32_t GetUpdatePhase() const { return m_UpdatePhase; }
    void RequestWorkerRecheck();
    void RevokeWorkerEligibility();
    // The nodes in list order, stopping at the first that needs the main thread.
    bool ComputeWorkerEligibility() const;

    // Creates a node of type T (with extra bytes after it when the descriptor asks), adds it and
    // revokes the worker eligibility when it needs the main thread.
    template<class T, class... Args>
    T* CreateNode(const PlayableCreationDescriptor* descriptor, Args&&... args)
    {
        const size_t extra = descriptor != nullptr ? descriptor->extraSize : 0;
        void* memory = VIVOV_MALLOC(kMemDirector, sizeof(T) + extra);
        T* node = new (memory) T(std::forward<Args>(args)...);
        AdoptNode(node, descriptor, extra != 0 ? static_cast<char*>(memory) + sizeof(T) : nullptr);
        return node;
    }
    // A plain node of the generic kind, accepted by every output.
    Playable* CreateGenericNode() { return CreateNode<Playable>(nullptr, nullptr, nullptr, kPlayableKindGeneric); }
    void AddNode(Playable* node);
    void DestroyNode(HPlayable handle);
    void DestroyNodeTree(HPlayable handle);

    // Creates an output of type T and links it at the end of the output list.
    template<class T, class... Args>
    T* CreateOutput(Args&&... args)
    {
        T* output = VIVOV_NEW(T, kMemDirector, std::forward<Args>(args)..., this);
        AddOutput(output);
        return output;
    }
    void AddOutput(PlayableOutput* output);
    // Cleans up, unlinks and frees one output.
    void DestroyOutput(HPlayableOutput handle);

    void SetAssociatedObject(Scripting::ObjectPtr object);
    Scripting::ObjectPtr GetAssociatedObject() const;

    void PrepareGraph(int32_t kind, uint64_t clockPosition, int32_t sampleRate, bool inWorker, double delta);
    void ManualEvaluate(uint64_t clockPosition, int32_t sampleRate, double delta);
    void DeliverNotifications();
    void ReapNodes();
    // Queues every node, reaps, destroys the outputs, releases the graph's own resources and frees
    // the graph. The graph must not be used afterwards.
    void DestroyContents();
    // Every output whose topology changed is told.
    void NotifyOutputTopologyChanges();

    uint64_t GetFrameId() const { return m_FrameId; }
    void IncrementFrameId() { ++m_FrameId; }
    double GetLastDelta() const { return m_LastDelta; }
    int32_t GetNodeCount() const { return m_NodeCount; }
    Playable* GetFirstNode() const { return m_FirstNode; }
    PlayableOutput* GetFirstOutput() const { return m_FirstOutput; }
    int32_t GetOutputCount() const;
    PlayableOutput* GetOutput(int32_t index) const;
    size_t GetPendingDestroyCount() const { return m_PendingDestroy.size(); }
    uint8_t GetFlags() const { return m_Flags; }
    bool HasFlag(uint8_t flag) const { return (m_Flags & flag) != 0; }
    void SetFlag(uint8_t flag, bool on) { m_Flags = on ? uint8_t(m_Flags | flag) : uint8_t(m_Flags & ~flag); }
    const core::string& GetName() const { return m_Name; }

    // Links in the scheduler's playing or stopped list (owned by the scheduler).
    PlayableGraph* m_PrevInList = nullptr;
    PlayableGraph* m_NextInList = nullptr;
    bool m_InPlayingList = false;

private:
    friend class GraphScheduler;
    void AdoptNode(Playable* node, const PlayableCreationDescriptor* descriptor, void* extensionData);
    void QueueNodeForDestruction(Playable& node);
    void QueueTreeForDestruction(Playable& node);
    void UnlinkNode(Playable* node);
    void UnlinkOutput(PlayableOutput* output);
    void FreeNode(Playable* node);
    void FreeOutput(PlayableOutput* output);

    PlayableHandleNode* m_HandleNode = nullptr;
    GraphClock m_Clock = GraphClock::AudioSamples;
    uint64_t m_FrameId = 0xDEADBEEFull;
    int32_t m_UpdatePhase = 2;
    int32_t m_NodeCount = 0;
    double m_LastDelta = 0.0;
    Playable* m_FirstNode = nullptr;
    Playable* m_LastNode = nullptr;
    dynamic_array<HPlayable> m_PendingDestroy{kMemDirector};
    PlayableOutput* m_FirstOutput = nullptr;
    PlayableOutput* m_LastOutput = nullptr;
    uint8_t m_Flags = kWorkerEligible | kTopologyChanged;
    ScriptingGCHandle m_AssociatedObject;
    bool m_Evaluating = false;
    core::string m_Name;
};
