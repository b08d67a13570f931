// The scheduler: versioned handles, the port block pool, pending graph operations and where they
// take effect, the clocks (scaled, real, audio samples, manual), the phase tables with worker and
// main-thread preparation and the process callbacks.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Director/tests/DirectorTestSupport.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "platform/managed/Exceptions.h"
#include "platform/managed/Metadata.h"
#include "tests/support/TestStartup.h"

namespace
{
std::string ExceptionClass(Scripting::ObjectPtr e)
{
    return e != nullptr ? std::string(e->GetClass()->GetName().c_str()) : std::string();
}
} // namespace

TEST_F(DirectorTest, HandleChecksFollowTheNodeVersion)
{
    Scripting::ObjectPtr e = nullptr;
    EXPECT_TRUE(CheckPlayableHandle(kNullPlayableHandle, &e));
    EXPECT_EQ(e, nullptr);
    EXPECT_FALSE(CheckPlayableHandleNotNull(kNullPlayableHandle, &e));
    EXPECT_EQ(ExceptionClass(e), "ArgumentNullException");
    EXPECT_EQ(PlayableHandleBindings::GetPlayableType(kNullPlayableHandle, nullptr), nullptr);

    PlayableHandleNode node;
    node.version = 4;
    struct Check
    {
        PlayableHandleNode* node;
        int32_t version;
        bool valid;
    };
    // Bit 0 of the handle's version is ignored; any other difference fails.
    const Check checks[] = {{nullptr, 3, false}, {&node, 6, false}, {&node, 2, false}, {&node, 4, true}, {&node, 5, true}};
    for (const Check& c : checks)
    {
        HPlayable h{c.node, c.version};
        EXPECT_EQ(h.IsValid(), c.valid) << c.version;
        EXPECT_EQ(PlayableHandleBindings::IsValid_Injected(&h), c.valid);
        e = nullptr;
        EXPECT_EQ(CheckPlayableHandle(h, &e), c.valid);
        EXPECT_EQ(ExceptionClass(e), c.valid ? "" : "ArgumentException") << c.version;
    }

    // The internal call raises what the query leaves in its slot.
    HPlayable stale{&node, 8};
    bool raised = false;
    try
    {
        PlayableHandleBindings::GetPlayableType_Injected(&stale);
    }
    catch (const Managed::ManagedThrow& t)
    {
        raised = ExceptionClass(t.GetException()) == "ArgumentException";
    }
    EXPECT_TRUE(raised);
}

TEST_F(DirectorTest, DestroyedNodeHandleStaysInvalidWhenItsSlotIsReused)
{
    PlayableGraph* graph = NewGraph("handles");
    Playable* node = graph->CreateGenericNode();
    const HPlayable h = node->GetHandle();
    EXPECT_EQ(h.Resolve(), node);
    // A generic node without a script object reports the core class Playable.
    Scripting::ClassPtr core = GetCoreScriptingClasses().GetClass(kCore_Playable);
    EXPECT_EQ(PlayableHandleBindings::GetPlayableType(h, nullptr), core != nullptr ? core->GetTypeObject() : nullptr);

    graph->DestroyNode(h);
    // Queued: flagged and still resolvable until the graph reaps.
    EXPECT_TRUE(node->IsDestroyed());
    EXPECT_TRUE(h.IsValid());
    S().ApplyPendingOperations();
    EXPECT_FALSE(h.IsValid());
    EXPECT_EQ(h.Resolve(), nullptr);
    Scripting::ObjectPtr e = nullptr;
    EXPECT_FALSE(CheckPlayableHandle(h, &e));
    EXPECT_EQ(ExceptionClass(e), "ArgumentException");

    // The next node takes the same handle node back under a version 2 higher.
    Playable* reused = graph->CreateGenericNode();
    const HPlayable h2 = reused->GetHandle();
    EXPECT_EQ(h2.node, h.node);
    EXPECT_EQ(h2.version, h.version + 2);
    EXPECT_FALSE(h.IsValid());
    EXPECT_EQ(h2.Resolve(), reused);
}

TEST_F(DirectorTest, DestroyedGraphHandleFailsAtOnceWhileTheGraphWaitsForItsOperation)
{
    PlayableGraph* graph = S().CreateGraph("doomed");
    const HPlayableGraph h = graph->GetHandle();
    S().DestroyGraph(h);
    EXPECT_FALSE(h.IsValid());
    std::vector<PlayableGraph*> stopped = S().GetStoppedGraphs();
    EXPECT_NE(std::find(stopped.begin(), stopped.end(), graph), stopped.end());
    // Operations pushed with the old handle are ignored.
    S().PushOperation(h, kGraphOperationPlay);
    S().ApplyPendingOperations();
    stopped = S().GetStoppedGraphs();
    EXPECT_EQ(std::find(stopped.begin(), stopped.end(), graph), stopped.end());
    std::vector<PlayableGraph*> playing = S().GetPlayingGraphs();
    EXPECT_EQ(std::find(playing.begin(), playing.end(), graph), playing.end());
    // A second destroy with the stale handle does nothing.
    S().DestroyGraph(h);
    S().ApplyPendingOperations();
}

TEST(PlayablePortBlockPool, AcquireGrowReleaseAndRefill)
{
    PlayablePortBlockPool pool;
    PlayablePortBlock* a = pool.Acquire(0);
    PlayablePortBlock* b = pool.Acquire(0);
    EXPECT_EQ(a->inputs.capacity(), 4u);
    EXPECT_EQ(pool.GetCreatedCount(0), 2);
    EXPECT_EQ(pool.GetInUseCount(0), 2);
    EXPECT_TRUE(pool.IsRefillNeeded());
    // The dry class doubles at the next refill; the in-use count is unchanged.
    pool.Refill();
    EXPECT_FALSE(pool.IsRefillNeeded());
    EXPECT_EQ(pool.GetCreatedCount(0), 4);
    EXPECT_EQ(pool.GetInUseCount(0), 2);
    PlayablePortBlock* c = pool.Acquire(0);
    EXPECT_EQ(pool.GetCreatedCount(0), 4);
    EXPECT_FALSE(pool.IsRefillNeeded());

    // Growing below the last class moves the contents into a block of the next class.
    PlayableInput in;
    in.weight = 0.5f;
    a->inputs.push_back(in);
    a->outputs.push_back(nullptr);
    PlayablePortBlock* grown = pool.Grow(a);
    EXPECT_EQ(grown->sizeClass, 1);
    EXPECT_EQ(grown->inputs.capacity(), 8u);
    ASSERT_EQ(grown->inputs.size(), 1u);
    EXPECT_EQ(grown->inputs[0].weight, 0.5f);
    EXPECT_EQ(grown->outputs.size(), 1u);
    EXPECT_EQ(pool.GetInUseCount(0), 2);
    EXPECT_EQ(pool.GetInUseCount(1), 1);

    // At the last class the block doubles in place.
    PlayablePortBlock* big = pool.Acquire(4);
    EXPECT_EQ(big->inputs.capacity(), 64u);
    EXPECT_EQ(pool.Grow(big), big);
    EXPECT_EQ(big->inputs.capacity(), 128u);
    EXPECT_EQ(big->outputs.capacity(), 128u);

    for (PlayablePortBlock* block : {b, c, grown, big})
        pool.Release(block);
    for (int k = 0; k < PlayablePortBlockPool::kSizeClassCount; ++k)
        EXPECT_EQ(pool.GetInUseCount(k), 0) << k;
}

TEST_F(DirectorTest, PlayAndStopTakeEffectWhenOperationsAreApplied)
{
    PlayableGraph* graph = nullptr;
    NewGraphWithRoot("g", graph);
    const uint64_t frame = graph->GetFrameId();
    EXPECT_EQ(frame, 0xDEADBEEFull);
    EXPECT_EQ(graph->GetUpdatePhase(), kDirectorUpdate);

    graph->Play();
    graph->Play();
    EXPECT_TRUE(graph->IsPlaying());
    EXPECT_FALSE(InPhaseTables(graph));
    S().ApplyPendingOperations();
    EXPECT_TRUE(InPhaseTables(graph));
    // One operation applied (+1) and the play itself (+1): the second Play pushed nothing.
    EXPECT_EQ(graph->GetFrameId(), frame + 2);
    EXPECT_EQ((std::vector<std::string>{"g state 1"}), DirectorEvents().Take());

    // Stop then Play in one frame apply in push order.
    graph->Stop();
    EXPECT_FALSE(graph->IsPlaying());
    graph->Stop();
    graph->Play();
    S().ApplyPendingOperations();
    EXPECT_TRUE(InPhaseTables(graph));
    EXPECT_EQ((std::vector<std::string>{"g state 0", "g state 1"}), DirectorEvents().Take());

    // The phase cannot change while playing.
    graph->SetUpdatePhase(kDirectorLateUpdate);
    EXPECT_EQ(graph->GetUpdatePhase(), kDirectorUpdate);
    graph->Stop();
    S().ApplyPendingOperations();
    EXPECT_FALSE(InPhaseTables(graph));
    graph->SetUpdatePhase(kDirectorLateUpdate);
    EXPECT_EQ(graph->GetUpdatePhase(), kDirectorLateUpdate);
    graph->Play();
    S().ApplyPendingOperations();
    EXPECT_EQ(S().GetWorkerTable(kDirectorLateUpdate).size() + S().GetMainThreadTable(kDirectorLateUpdate).size(), 1u);
}

TEST_F(DirectorTest, ManualOnlyGraphsPlayWithoutEnteringThePhaseTables)
{
    PlayableGraph* manual = nullptr;
    RecordingNode* root = NewGraphWithRoot("m", manual, GraphClock::ManualOnly);
    manual->Play();
    S().ApplyPendingOperations();
    EXPECT_TRUE(manual->IsPlaying());
    EXPECT_FALSE(InPhaseTables(manual));

    // Switching a playing graph to manual stops its automatic evaluation with stop callbacks.
    PlayableGraph* graph = nullptr;
    RecordingNode* other = NewGraphWithRoot("a", graph);
    graph->Play();
    S().ApplyPendingOperations();
    DirectorEvents().Take();
    graph->SetClock(GraphClock::ManualOnly);
    S().ApplyPendingOperations();
    EXPECT_TRUE(graph->IsPlaying());
    EXPECT_FALSE(InPhaseTables(graph));
    EXPECT_EQ((std::vector<std::string>{"a state 0"}), DirectorEvents().Take());
    Frame(0.5f);
    EXPECT_EQ(other->GetLocalTime(), 0.0);

    // A manual evaluation advances by the given delta and moves the frame id by 2.
    const uint64_t frame = manual->GetFrameId();
    S().EvaluateNow(manual->GetHandle(), 0.25);
    EXPECT_DOUBLE_EQ(root->GetLocalTime(), 0.25);
    EXPECT_EQ(manual->GetFrameId(), frame + 2);
}

TEST_F(DirectorTest, TwoNodeDestructionsInOneFramePushOneReap)
{
    PlayableGraph* graph = NewGraph("reap");
    Playable* a = graph->CreateGenericNode();
    Playable* b = graph->CreateGenericNode();
    graph->CreateGenericNode();
    EXPECT_EQ(graph->GetNodeCount(), 3);
    const uint64_t frame = graph->GetFrameId();
    graph->DestroyNode(a->GetHandle());
    graph->DestroyNode(b->GetHandle());
    EXPECT_EQ(graph->GetPendingDestroyCount(), 2u);
    S().ApplyPendingOperations();
    EXPECT_EQ(graph->GetFrameId(), frame + 1);
    EXPECT_EQ(graph->GetNodeCount(), 1);
    EXPECT_EQ(graph->GetPendingDestroyCount(), 0u);
}

TEST_F(DirectorTest, ClocksSelectTheDeltaOfEachGraph)
{
    struct Row
    {
        GraphClock clock;
        double expected;
    };
    // Scaled 0.1, real 0.2; no audio output, so the audio clock gives 0.
    const Row rows[] = {{GraphClock::ScaledTime, 0.1f}, {GraphClock::RealTime, 0.2f}, {GraphClock::AudioSamples, 0.0}};
    std::vector<RecordingNode*> roots;
    for (const Row& r : rows)
    {
        PlayableGraph* graph = nullptr;
        roots.push_back(NewGraphWithRoot("clock", graph, r.clock));
        graph->Play();
    }
    S().ApplyPendingOperations();
    S().SampleTime(0.1f, 0.2f, 0.5f);
    EXPECT_EQ(S().GetVariableTime().timeScale, 0.5f);
    S().EvaluatePhase(kDirectorUpdate);
    for (size_t i = 0; i < roots.size(); ++i)
        EXPECT_DOUBLE_EQ(roots[i]->GetLocalTime(), rows[i].expected) << i;

    // After the skip-next-delta event the next frame hands out zero deltas.
    GetGlobalCallbacks().levelObjectsDestroyed.Invoke();
    S().SampleTime(0.1f, 0.2f, 1.0f);
    EXPECT_EQ(S().GetVariableTime().scaledDelta, 0.0f);
    EXPECT_EQ(S().GetVariableTime().realDelta, 0.0f);
    S().EvaluatePhase(kDirectorUpdate);
    for (size_t i = 0; i < roots.size(); ++i)
        EXPECT_DOUBLE_EQ(roots[i]->GetLocalTime(), rows[i].expected) << i;
    S().SampleTime(0.1f, 0.2f, 1.0f);
    EXPECT_EQ(S().GetVariableTime().scaledDelta, 0.1f);
}

namespace
{
uint64_t g_AudioClock = 0;
}

TEST_F(DirectorTest, AudioClockFollowsTheOutputClockWithSmoothing)
{
    DirectorAudioClockSource source;
    source.getSampleRate = [] { return 1024; };
    source.getBufferLength = [] { return 128; };
    source.getOutputClock = [] { return g_AudioClock; };
    SetDirectorAudioClockSource(source);
    GetGlobalCallbacks().levelObjectsDestroyed.Invoke(); // starts from a reset audio clock

    PlayableGraph* audio = nullptr;
    RecordingNode* root = NewGraphWithRoot("audio", audio, GraphClock::AudioSamples);
    PlayableGraph* fixed = nullptr;
    RecordingNode* fixedRoot = NewGraphWithRoot("fixed", fixed, GraphClock::AudioSamples);
    fixed->SetUpdatePhase(kDirectorFixedUpdate);
    audio->Play();
    fixed->Play();
    S().ApplyPendingOperations();

    struct Step
    {
        uint64_t clock;
        uint64_t position;
        double audioDelta;
        uint64_t predicted;
    };
    // 1024 samples per second and frames of 1/64 s: 16 samples predicted per frame.
    const Step steps[] = {
        // First read: the position starts at the clock and does not advance; the prediction,
        // far from the clock, restarts from it.
        {5000, 5000, 0.0, 5000},
        // The clock moved by what was predicted: error 8, below half a buffer, no correction.
        {5016, 5016, 16.0 / 1024, 5016},
        // The clock did not move: the error stays, the position advances by the prediction.
        {5016, 5032, 16.0 / 1024, 5032},
        // A jump of more than two buffers: the prediction resets to the clock; the error
        // 8 x 0.5 + 368 x 0.5 = 188 exceeds half a buffer, so the advance gains 188 / 64 x 0.5.
        {5400, 5049, 17.46875 / 1024, 5400},
    };
    double expectedTime = 0.0;
    for (const Step& s : steps)
    {
        g_AudioClock = s.clock;
        S().SampleTime(0.5f, 1.0f / 64, 1.0f);
        const DirectorTimeRecord& t = S().GetVariableTime();
        EXPECT_EQ(t.audioPosition, s.position) << s.clock;
        EXPECT_NEAR(t.audioDelta, s.audioDelta, 1e-6) << s.clock;
        EXPECT_EQ(t.predictedClock, s.predicted) << s.clock;
        S().EvaluatePhase(kDirectorUpdate);
        expectedTime += t.audioDelta;
        EXPECT_NEAR(root->GetLocalTime(), expectedTime, 1e-6);
    }
    EXPECT_NEAR(S().GetVariableTime().audioPositionFraction, 0.46875, 1e-9);

    // The fixed record has no audio clock.
    S().SampleFixedTime(0.02f, 0.02f, 1.0f);
    S().EvaluatePhase(kDirectorFixedUpdate);
    EXPECT_EQ(fixedRoot->GetLocalTime(), 0.0);
    EXPECT_EQ(fixedRoot->m_Frames, 1);

    // Resuming the player resets the audio clock of both records.
    S().SetPlayerPaused(true);
    S().SetPlayerPaused(false);
    EXPECT_EQ(S().GetVariableTime().audioPosition, 0u);
    const std::vector<std::string> events = DirectorEvents().Take();
    EXPECT_NE(std::find(events.begin(), events.end(), "audio paused"), events.end());
    EXPECT_NE(std::find(events.begin(), events.end(), "fixed resumed"), events.end());
    SetDirectorAudioClockSource(DirectorAudioClockSource());
    S().SampleTime(0.1f, 0.1f, 1.0f);
    EXPECT_EQ(S().GetVariableTime().audioDelta, 0.0f);
    EXPECT_EQ(S().GetVariableTime().sampleRate, 0);
}

namespace
{
std::vector<std::string> g_ProcessCalls;
void ProcessA(PlayableOutput* const* outputs, size_t count, int32_t phase)
{
    std::string call = "A" + std::to_string(phase);
    for (size_t i = 0; i < count; ++i)
        call += " " + static_cast<RecordingOutput*>(outputs[i])->m_Name;
    g_ProcessCalls.push_back(call);
}
void ProcessB(PlayableOutput* const* outputs, size_t count, int32_t phase)
{
    g_ProcessCalls.push_back("B" + std::to_string(phase) + " " + std::to_string(count));
}
} // namespace

TEST_F(DirectorTest, PhaseRunsWorkerGraphsFirstThenMainGraphsInPlayOrderThenProcessCallbacks)
{
    PlayableGraph* mainFirst = nullptr;
    RecordingNode* m1 = NewGraphWithRoot("main1", mainFirst, GraphClock::ScaledTime, true);
    PlayableGraph* worker = nullptr;
    RecordingNode* w = NewGraphWithRoot("worker", worker);
    PlayableGraph* mainSecond = nullptr;
    RecordingNode* m2 = NewGraphWithRoot("main2", mainSecond, GraphClock::ScaledTime, true);
    for (RecordingNode* n : {m1, w, m2})
        n->m_LogFrames = true;
    // Played in this order: main2, worker, main1.
    for (PlayableGraph* g : {mainSecond, worker, mainFirst})
        g->Play();
    S().ApplyPendingOperations();
    EXPECT_EQ(S().GetWorkerTable(kDirectorUpdate).size(), 1u);
    ASSERT_EQ(S().GetMainThreadTable(kDirectorUpdate).size(), 2u);
    EXPECT_EQ(S().GetMainThreadTable(kDirectorUpdate)[0].graph, mainSecond);

    auto* o1 = static_cast<RecordingOutput*>(mainFirst->GetFirstOutput());
    auto* o2 = static_cast<RecordingOutput*>(mainSecond->GetFirstOutput());
    auto* ow = static_cast<RecordingOutput*>(worker->GetFirstOutput());
    o1->m_Callbacks = {{&ProcessA, kDirectorUpdate}};
    o2->m_Callbacks = {{&ProcessA, kDirectorUpdate}, {&ProcessB, kDirectorLateUpdate}};
    ow->m_Callbacks = {{&ProcessB, kDirectorLateUpdate}};
    // Callbacks are collected when the tables are rebuilt.
    mainFirst->Stop();
    mainFirst->Play();
    S().ApplyPendingOperations();
    DirectorEvents().Take();
    g_ProcessCalls.clear();

    Frame(0.1f);
    EXPECT_EQ((std::vector<std::string>{"worker frame", "main2 frame", "main1 frame"}), DirectorEvents().Take());
    EXPECT_TRUE(w->m_PreparedInWorker);
    EXPECT_FALSE(m1->m_PreparedInWorker);
    EXPECT_EQ((std::vector<std::string>{"A2 main2 main1"}), g_ProcessCalls);
    S().EvaluatePhase(kDirectorLateUpdate);
    EXPECT_EQ((std::vector<std::string>{"A2 main2 main1", "B5 2"}), g_ProcessCalls);
}

TEST_F(DirectorTest, WorkerPreparationLeavesMainThreadNodesAndRevokesEligibility)
{
    PlayableGraph* graph = nullptr;
    RecordingNode* root = NewGraphWithRoot("mixed", graph);
    RecordingNode* child = graph->CreateNode<RecordingNode>(nullptr, "child");
    ASSERT_TRUE(Playable::LinkNodes(child, root, -1, -1));
    graph->Play();
    S().ApplyPendingOperations();
    ASSERT_EQ(S().GetWorkerTable(kDirectorUpdate).size(), 1u);

    // The child starts to need the main thread while the graph sits in the worker table.
    child->m_MainThreadOnly = true;
    Frame(0.1f);
    EXPECT_EQ(root->m_Frames, 1);
    EXPECT_EQ(child->m_Frames, 0);
    EXPECT_FALSE(graph->HasFlag(PlayableGraph::kWorkerEligible));
    // The revocation moves the graph to the main-thread table at the next application.
    Frame(0.1f);
    EXPECT_EQ(S().GetWorkerTable(kDirectorUpdate).size(), 0u);
    EXPECT_EQ(S().GetMainThreadTable(kDirectorUpdate).size(), 1u);
    EXPECT_EQ(child->m_Frames, 1);
    EXPECT_FALSE(child->m_PreparedInWorker);

    // A recheck finds the graph eligible again.
    child->m_MainThreadOnly = false;
    graph->RequestWorkerRecheck();
    S().ApplyPendingOperations();
    EXPECT_EQ(S().GetWorkerTable(kDirectorUpdate).size(), 1u);
}

TEST_F(DirectorTest, GraphDestroyReleasesNodesOutputsPortsAndHandles)
{
    PlayablePortBlockPool& pool = S().GetPortBlockPool();
    int32_t inUse[PlayablePortBlockPool::kSizeClassCount];
    for (int c = 0; c < PlayablePortBlockPool::kSizeClassCount; ++c)
        inUse[c] = pool.GetInUseCount(c);
    const size_t freeHandles = S().GetFreeNodeHandleCount();

    PlayableGraph* graph = nullptr;
    RecordingNode* root = NewGraphWithRoot("whole", graph);
    std::vector<HPlayable> handles{root->GetHandle()};
    for (int i = 0; i < 6; ++i)
    {
        Playable* n = graph->CreateGenericNode();
        ASSERT_TRUE(Playable::LinkNodes(n, root, -1, -1));
        handles.push_back(n->GetHandle());
    }
    EXPECT_EQ(root->GetPortBlockSizeClass(), 1);
    auto* second = graph->CreateOutput<RecordingOutput>("second");
    const HPlayableOutput outputHandle = second->GetHandle();
    graph->Play();
    S().ApplyPendingOperations();
    DirectorEvents().Take();

    S().DestroyGraph(graph->GetHandle());
    S().ApplyPendingOperations();
    for (const HPlayable& h : handles)
        EXPECT_FALSE(h.IsValid());
    EXPECT_FALSE(outputHandle.IsValid());
    EXPECT_FALSE(InPhaseTables(graph));
    // Destroy preparation pauses the nodes, then both outputs are cleaned up.
    const std::vector<std::string> events = DirectorEvents().Take();
    EXPECT_EQ(events.front(), "whole state 0");
    EXPECT_EQ(std::count(events.begin(), events.end(), "whole cleanup"), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "second cleanup"), 1);
    for (int c = 0; c < PlayablePortBlockPool::kSizeClassCount; ++c)
        EXPECT_EQ(pool.GetInUseCount(c), inUse[c]) << c;
    EXPECT_EQ(S().GetFreeNodeHandleCount(), freeHandles);
}

TEST_F(DirectorTest, RecursiveEvaluationIsRefused)
{
    struct Recursing : RecordingNode
    {
        Recursing() : RecordingNode("r") {}
        void PrepareFrame(const EvaluationInfo& info, double delta) override
        {
            RecordingNode::PrepareFrame(info, delta);
            GetGraphScheduler().EvaluateNow(GetGraph()->GetHandle(), 1.0);
        }
    };
    PlayableGraph* graph = NewGraph("recursive", GraphClock::ManualOnly);
    Recursing* node = graph->CreateNode<Recursing>(nullptr);
    graph->CreateOutput<RecordingOutput>("out")->SetSourceNode(node);
    TestLog::Open();
    S().EvaluateNow(graph->GetHandle(), 0.5);
    EXPECT_EQ(TestLog::Count("A PlayableGraph is being directly or indirectly evaluated recursively."), 1u);
    TestLog::Close();
    EXPECT_EQ(node->m_Frames, 1);
    EXPECT_DOUBLE_EQ(node->GetLocalTime(), 0.5);
}
