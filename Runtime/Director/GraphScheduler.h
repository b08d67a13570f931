#pragma once
// The one engine-wide owner of all playable graphs. It hands out versioned handles, keeps the port
// block pool, applies the graph operations requested during a frame (play, stop, destroy, worker
// eligibility, node reaping) at fixed points of the frame, samples the four clocks that drive the
// graphs, and evaluates every playing graph from the director entries of the player loop.

#include <atomic>
#include <cstdint>
#include <vector>

#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/PlayableHandle.h"
#include "Runtime/Director/PlayableOutput.h"
#include "Runtime/Director/PlayablePorts.h"
#include "Runtime/Director/ScriptPlayableCallbacks.h"
#include "Runtime/Threads/AtomicContainers.h"

inline constexpr int kDirectorPhaseCount = 7;

// The update phases: a graph's phase selects the player-loop entry that evaluates it.
enum DirectorUpdatePhase : int32_t
{
    kDirectorFixedUpdate = 0,
    kDirectorFixedUpdatePostPhysics = 1,
    kDirectorUpdate = 2,
    kDirectorUpdateAnimationBegin = 3,
    kDirectorUpdateAnimationEnd = 4,
    kDirectorLateUpdate = 5,
    kDirectorRenderImage = 6,
};

enum GraphOperationCode : int32_t
{
    kGraphOperationPlay = 0,
    kGraphOperationStop = 1,
    kGraphOperationDestroy = 2,
    kGraphOperationRecheckWorkerEligibility = 3,
    kGraphOperationRevokeWorkerEligibility = 4,
    kGraphOperationReapNodes = 5,
};

// The clocks of one group of phases (variable-rate or fixed-rate).
struct DirectorTimeRecord
{
    float timeScale = 1.0f;
    float scaledDelta = 0.0f;
    float realDelta = 0.0f;
    float audioDelta = 0.0f;
    uint64_t audioPosition = 0;
    double audioPositionFraction = 0.0;
    double smoothedError = 0.0;
    uint64_t predictedClock = 0;
    double predictedClockFraction = 0.0;
    int32_t sampleRate = 0;
    int32_t bufferLength = 0;
    uint64_t lastAudioClockRead = 0;

    // Zeroes the audio-clock fields (from the audio delta onwards).
    void ResetAudioClock();
    // The delta a graph with this clock receives.
    double DeltaFor(GraphClock clock) const;
    // The clock position handed to graphs: the audio position for audio-clocked graphs, else the
    // predicted clock.
    uint64_t ClockPositionFor(GraphClock clock) const;
};

// The audio output the audio clock follows (installed by the audio side; without it the audio
// clock stays at 0).
struct DirectorAudioClockSource
{
    int32_t (*getSampleRate)() = nullptr;
    int32_t (*getBufferLength)() = nullptr;
    uint64_t (*getOutputClock)() = nullptr; // in samples
};
void SetDirectorAudioClockSource(const DirectorAudioClockSource& source);

class GraphScheduler
{
public:
    struct PhaseEntry
    {
        DirectorTimeRecord time;
        PlayableGraph* graph = nullptr;
    };
    struct ProcessCallbackGroup
    {
        PlayableProcessCallback callback = nullptr;
        std::vector<PlayableOutput*> outputs;
    };

    GraphScheduler();
    ~GraphScheduler();
    GraphScheduler(const GraphScheduler&) = delete;
    GraphScheduler& operator=(const GraphScheduler&) = delete;

    // Handles. GetHandle gives the object a handle node on first use.
    HPlayable GetHandle(Playable& node, PlayableHandleNode*& slot);
    HPlayableGraph GetHandle(PlayableGraph& graph, PlayableHandleNode*& slot);
    HPlayableOutput GetHandle(PlayableOutput& output, PlayableHandleNode*& slot);
    // version += 2, target cleared, node back on its free list. Nodes are never freed before the
    // scheduler is destroyed.
    void ReleaseNodeHandle(PlayableHandleNode* node);
    void ReleaseGraphHandle(PlayableHandleNode* node);
    void ReleaseOutputHandle(PlayableHandleNode* node);

    // Graphs.
    PlayableGraph* CreateGraph(const char* name);
    // Old handles fail at once; the graph goes away when the Destroy operation is applied.
    void DestroyGraph(HPlayableGraph handle);
    void PushOperation(HPlayableGraph handle, int32_t code);
    void ApplyPendingOperations();
    void EvaluateNow(HPlayableGraph handle, double delta);
    void SetPlayerPaused(bool paused);

    PlayablePortBlockPool& GetPortBlockPool() { return m_PortBlocks; }
    ScriptPlayableCallbacks& GetScriptCallbacks() { return m_ScriptCallbacks; }

    // Clock sampling ("DirectorSampleTime", "DirectorFixedSampleTime") from the given frame values.
    void SampleTime(float scaledDelta, float realDelta, float timeScale);
    void SampleFixedTime(float fixedDelta, float realDelta, float timeScale);
    // Prepares the graphs of one phase, tells changed outputs, runs the phase's process callbacks.
    void EvaluatePhase(int32_t phase);
    // "DirectorDeferredEvaluate".
    void RunDeferredEvaluation();
    // Flush-and-reset and skip-next-delta reactions to the engine-wide events.
    void FlushAndReset();
    void SkipNextDelta();

    // An output leaving its graph outside a graph destruction: it is taken out of the process
    // callback lists at once, so no phase calls back with a freed output.
    void ForgetOutput(PlayableOutput* output);

    // Queues for operations outside the graph core.
    void QueueDeferredEvaluation(HPlayableGraph handle);
    void QueueNotificationDelivery(HPlayableGraph handle);

    // Inspection.
    const DirectorTimeRecord& GetVariableTime() const { return m_VariableTime; }
    const DirectorTimeRecord& GetFixedTime() const { return m_FixedTime; }
    const std::vector<PhaseEntry>& GetWorkerTable(int32_t phase) const { return m_WorkerTables[phase]; }
    const std::vector<PhaseEntry>& GetMainThreadTable(int32_t phase) const { return m_MainTables[phase]; }
    const std::vector<ProcessCallbackGroup>& GetProcessCallbacks(int32_t phase) const { return m_ProcessCallbacks[phase]; }
    std::vector<PlayableGraph*> GetPlayingGraphs() const { return ListToVector(m_Playing); }
    std::vector<PlayableGraph*> GetStoppedGraphs() const { return ListToVector(m_Stopped); }
    size_t GetFreeNodeHandleCount() const;
    bool IsSkipNextDeltaSet() const { return m_SkipNextDelta; }

private:
    struct GraphList
    {
        PlayableGraph* first = nullptr;
        PlayableGraph* last = nullptr;
    };
    struct Operation
    {
        AtomicNode link;
        PlayableHandleNode* graphNode;
        int32_t version;
        int32_t code;
    };

    static std::vector<PlayableGraph*> ListToVector(const GraphList& list);
    static void Unlink(GraphList& list, PlayableGraph* graph);
    static void Append(GraphList& list, PlayableGraph* graph);
    void MoveTo(PlayableGraph* graph, bool playing);
    PlayableHandleNode* TakeHandleNode(AtomicStack* freeList);
    bool ApplyOperation(PlayableGraph& graph, int32_t code);
    void RebuildPhaseTables();
    void AdvanceAudioClock(DirectorTimeRecord& record);
    void PrepareTable(std::vector<PhaseEntry>& table, const DirectorTimeRecord& time, bool onWorkers);

    DirectorTimeRecord m_VariableTime;
    DirectorTimeRecord m_FixedTime;
    std::vector<PhaseEntry> m_WorkerTables[kDirectorPhaseCount];
    std::vector<PhaseEntry> m_MainTables[kDirectorPhaseCount];
    std::vector<ProcessCallbackGroup> m_ProcessCallbacks[kDirectorPhaseCount];
    ScriptPlayableCallbacks m_ScriptCallbacks;
    GraphList m_Playing;
    GraphList m_Stopped;
    std::vector<HPlayableGraph> m_DeferredEvaluation;
    std::vector<HPlayableGraph> m_NotificationDelivery;
    bool m_SkipNextDelta = false;
    bool m_ApplyingOperations = false;
    PlayablePortBlockPool m_PortBlocks;
    AtomicStack* m_PendingOperations = nullptr;
    AtomicStack* m_FreeNodeHandles = nullptr;
    AtomicStack* m_FreeGraphHandles = nullptr;
    AtomicStack* m_FreeOutputHandles = nullptr;
};

// The scheduler of the process, built on first use (or at engine start).
GraphScheduler& GetGraphScheduler();
GraphScheduler* GetGraphSchedulerIfExists();
// Adds the scheduler's start-up record (its construction at engine start, its destruction at exit).
void RegisterGraphSchedulerStatic();
