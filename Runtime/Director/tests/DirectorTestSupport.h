#pragma once
// Shared pieces of the playables tests: a recording node and a recording output, and a fixture that
// gives every test a clean scheduler state (its graphs destroyed, its operations applied).

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "Runtime/Director/GraphScheduler.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/PlayableOutput.h"

// Events of every recording node and output, in order; safe for worker preparations.
struct DirectorEventLog
{
    std::mutex mutex;
    std::vector<std::string> events;
    void Add(const std::string& e)
    {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(e);
    }
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> out;
        out.swap(events);
        return out;
    }
};
DirectorEventLog& DirectorEvents();

class RecordingNode : public Playable
{
public:
    explicit RecordingNode(const char* name, int32_t kind = 0, bool mainThreadOnly = false)
        : Playable(nullptr, nullptr, kind), m_Name(name), m_MainThreadOnly(mainThreadOnly)
    {
    }
    bool CanPrepareOffMainThread() const override { return !m_MainThreadOnly && Playable::CanPrepareOffMainThread(); }
    void PrepareFrame(const EvaluationInfo& info, double nodeDelta) override;
    void PrepareData(const EvaluationInfo& info, double nodeDelta) override;
    void OnRunStateChanged(int32_t state) override;
    void OnPlayerPause(bool paused) override;

    std::string m_Name;
    bool m_MainThreadOnly;
    bool m_LogFrames = false;
    double m_LastNodeDelta = -1.0;
    int m_Frames = 0;
    int m_DataPreparations = 0;
    bool m_PreparedInWorker = false;
};

class RecordingOutput : public PlayableOutput
{
public:
    RecordingOutput(const char* name, PlayableGraph* graph) : PlayableOutput(0, graph), m_Name(name) {}
    int32_t GetAcceptedNodeKind() const override { return 0; }
    void CollectProcessCallbacks(dynamic_array<PlayableProcessCallbackEntry>& list) override
    {
        for (const PlayableProcessCallbackEntry& e : m_Callbacks)
            list.push_back(e);
    }
    void OnTopologyChanged() override { ++m_TopologyNotices; }
    void OnCleanup() override { DirectorEvents().Add(m_Name + " cleanup"); }

    std::string m_Name;
    std::vector<PlayableProcessCallbackEntry> m_Callbacks;
    int m_TopologyNotices = 0;
};

class DirectorTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    PlayableGraph* NewGraph(const char* name, GraphClock clock = GraphClock::ScaledTime);
    // A graph with one recording output whose source is the returned node.
    RecordingNode* NewGraphWithRoot(const char* name, PlayableGraph*& graph, GraphClock clock = GraphClock::ScaledTime,
                                    bool mainThreadOnly = false);
    bool InPhaseTables(PlayableGraph* graph) const;
    // One frame on the variable clock through phase 2 (operations applied first).
    void Frame(float delta);

    GraphScheduler& S() { return GetGraphScheduler(); }
    std::vector<HPlayableGraph> m_Graphs;
};
