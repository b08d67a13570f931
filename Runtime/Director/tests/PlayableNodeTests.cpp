// Graph nodes: connections with weighted ports and their errors, local time under the end
// behaviours, explicit time, speed and delay through the traversal, run states of children, and
// the once-per-frame rule for nodes reached twice.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Director/tests/DirectorTestSupport.h"
#include "platform/managed/Exceptions.h"
#include "tests/support/TestStartup.h"

TEST_F(DirectorTest, LinkDisconnectAndWeights)
{
    PlayableGraph* graph = NewGraph("ports");
    Playable* mixer = graph->CreateGenericNode();
    Playable* a = graph->CreateGenericNode();
    Playable* b = graph->CreateGenericNode();
    ASSERT_TRUE(Playable::LinkNodes(a, mixer, -1, -1));
    ASSERT_TRUE(Playable::LinkNodes(b, mixer, -1, -1));
    ASSERT_EQ(mixer->GetInputCount(), 2);
    EXPECT_EQ(mixer->GetInput(1).source, b);
    EXPECT_EQ(mixer->GetInput(1).sourcePort, 0);
    EXPECT_EQ(a->GetOutput(0), mixer);
    EXPECT_EQ(mixer->GetPortWeight(0), 1.0f);

    mixer->SetPortWeight(1, 0.25f);
    mixer->SetPortWeight(1, -1.0f); // ignored
    mixer->SetPortWeight(5, 0.5f);  // ignored
    EXPECT_EQ(mixer->GetPortWeight(1), 0.25f);
    EXPECT_EQ(mixer->GetPortWeight(2), -1.0f);
    EXPECT_EQ(mixer->GetPortWeight(-1), -1.0f);

    TestLog::Open();
    // An occupied output port keeps its connection.
    Playable* other = graph->CreateGenericNode();
    EXPECT_FALSE(Playable::LinkNodes(a, other, 0, -1));
    EXPECT_EQ(TestLog::Count("Cannot connect output 0, it is already connected, the tree topology will be invalid. Disconnect it first"), 1u);
    EXPECT_EQ(a->GetOutput(0), mixer);
    EXPECT_EQ(other->GetInputCount(), 0);
    // A refused input connection undoes the output side.
    Playable* c = graph->CreateGenericNode();
    EXPECT_FALSE(Playable::LinkNodes(c, mixer, 0, 7));
    EXPECT_EQ(c->GetOutput(0), nullptr);
    EXPECT_FALSE(mixer->ConnectInput(c, -2, 0));
    EXPECT_FALSE(c->ConnectOutput(mixer, 3));
    EXPECT_EQ(TestLog::Count("attempting to explicitely set an output connection to a non-existing port"), 1u);
    mixer->ClearInput(9);
    EXPECT_EQ(TestLog::Count("Attempt to disconnect invalid input (9)"), 1u);
    c->ClearOutput(-1);
    EXPECT_EQ(TestLog::Count("Attempt to disconnect invalid output (-1)"), 1u);
    TestLog::Close();

    // Disconnecting clears both sides; the input keeps its slot with weight 1.
    Playable::DisconnectInput(*mixer, 1);
    EXPECT_EQ(mixer->GetInput(1).source, nullptr);
    EXPECT_EQ(mixer->GetInput(1).sourcePort, -1);
    EXPECT_EQ(mixer->GetPortWeight(1), 1.0f);
    EXPECT_EQ(b->GetOutput(0), nullptr);
    Playable::DisconnectAllOutputs(*a);
    EXPECT_EQ(a->GetOutput(0), nullptr);
    EXPECT_EQ(mixer->GetInput(0).source, nullptr);

    // Counts: new inputs are empty with weight 0; negative counts raise to the script caller.
    mixer->SetInputCount(20);
    EXPECT_EQ(mixer->GetInputCount(), 20);
    EXPECT_EQ(mixer->GetPortWeight(19), 0.0f);
    EXPECT_EQ(mixer->GetPortBlockSizeClass(), 3);
    bool raised = false;
    try
    {
        mixer->SetInputCount(-1);
    }
    catch (const Managed::ManagedThrow&)
    {
        raised = true;
    }
    EXPECT_TRUE(raised);
    EXPECT_EQ(mixer->GetInputCount(), 20);
}

TEST(PlayableTime, AdvanceUnderEachEndBehaviour)
{
    struct Row
    {
        int32_t end;
        double duration, time, delta, expected;
        int32_t flags; // of done, looped, reached duration
    };
    const int32_t kFlags = Playable::kDone | Playable::kLooped | Playable::kReachedDuration;
    const Row rows[] = {
        {kPlayableEndWrap, 2.0, 1.5, 1.0, 0.5, Playable::kLooped},
        {kPlayableEndWrap, 0.0, 0.0, 1.0, 0.0, Playable::kLooped},
        {kPlayableEndWrap, 2.0, 0.5, 1.0, 1.5, 0},
        {kPlayableEndClamp, 2.0, 1.5, 1.0, 2.0, Playable::kReachedDuration},
        {kPlayableEndClamp, 2.0, 0.0, 1.0, 1.0, 0},
        {kPlayableEndClampAndFinish, 2.0, 1.5, 1.0, 2.0, Playable::kDone},
        {kPlayableEndUnbounded, 2.0, 1.5, 1.0, 2.5, 0},
    };
    for (const Row& r : rows)
    {
        Playable node(nullptr, nullptr, kPlayableKindGeneric);
        node.SetEndBehaviour(r.end);
        node.SetDuration(r.duration);
        node.SetLocalTime(r.time);
        node.AdvanceTime(0.0); // takes the explicit time
        node.AdvanceTime(r.delta);
        EXPECT_DOUBLE_EQ(node.GetLocalTime(), r.expected) << r.end << " " << r.time;
        EXPECT_EQ(node.GetFlags() & kFlags, r.flags) << r.end << " " << r.time;
        EXPECT_TRUE(node.HasFlag(Playable::kTimeAdvancedNormally));
    }

    // An explicit time holds the next advance and is reported as set.
    Playable node(nullptr, nullptr, kPlayableKindGeneric);
    node.SetEndBehaviour(kPlayableEndUnbounded);
    node.AdvanceTime(1.0);
    node.SetLocalTime(5.0);
    node.SetLocalTime(6.0);
    EXPECT_EQ(node.GetPreviousTime(), 1.0);
    node.AdvanceTime(1.0);
    EXPECT_EQ(node.GetLocalTime(), 6.0);
    EXPECT_FALSE(node.HasFlag(Playable::kTimeAdvancedNormally));
    node.AdvanceTime(1.0);
    EXPECT_EQ(node.GetLocalTime(), 7.0);

    // A negative lead time is clamped with a warning.
    TestLog::Open();
    node.SetLeadTime(-0.5f);
    EXPECT_EQ(TestLog::Count("Can't set a negative lead time (-0.50), value clamped to 0.0f."), 1u);
    TestLog::Close();
    EXPECT_EQ(node.GetLeadTime(), 0.0f);
}

TEST_F(DirectorTest, SpeedAndDelayThroughTheTree)
{
    PlayableGraph* graph = nullptr;
    RecordingNode* root = NewGraphWithRoot("root", graph);
    RecordingNode* child = graph->CreateNode<RecordingNode>(nullptr, "child");
    ASSERT_TRUE(Playable::LinkNodes(child, root, -1, -1));
    root->SetSpeed(2.0);
    child->SetDelay(0.25);
    EXPECT_EQ(child->GetRunState(), kPlayableRunStateDelayed);
    graph->Play();
    S().ApplyPendingOperations();
    DirectorEvents().Take();

    // The delay counts down at the parent's speed: 0.25 - 0.1 x 2 leaves 0.05.
    Frame(0.1f);
    EXPECT_NEAR(root->GetLocalTime(), 0.2, 1e-6);
    EXPECT_EQ(child->GetLocalTime(), 0.0);
    EXPECT_NEAR(child->GetDelay(), 0.05, 1e-6);
    // Still delayed, as dispatched when the graph started: no new state.
    EXPECT_TRUE(DirectorEvents().Take().empty());
    // It runs out: the 0.15 s overshoot (at speed 2) becomes the child's delta of 0.075.
    Frame(0.1f);
    EXPECT_NEAR(child->m_LastNodeDelta, 0.075, 1e-6);
    EXPECT_NEAR(child->GetLocalTime(), 0.15, 1e-6);
    EXPECT_EQ(child->GetRunState(), kPlayableRunStatePlaying);
    EXPECT_EQ((std::vector<std::string>{"child state 1"}), DirectorEvents().Take());

    // A paused child of a playing parent stays put; a delayed child of a paused parent stays
    // delayed without counting down.
    child->Pause();
    Frame(0.1f);
    EXPECT_NEAR(child->GetLocalTime(), 0.15, 1e-6);
    EXPECT_EQ((std::vector<std::string>{"child state 0"}), DirectorEvents().Take());
    child->SetDelay(1.0);
    root->Pause();
    Frame(0.1f);
    EXPECT_NEAR(root->GetLocalTime(), 0.6, 1e-6);
    EXPECT_EQ(child->GetDelay(), 1.0);
    EXPECT_EQ((std::vector<std::string>{"root state 0", "child state 2"}), DirectorEvents().Take());
}

TEST_F(DirectorTest, NodeReachedThroughTwoOutputsIsPreparedOnce)
{
    PlayableGraph* graph = nullptr;
    RecordingNode* root = NewGraphWithRoot("shared", graph);
    graph->CreateOutput<RecordingOutput>("second")->SetSourceNode(root);
    graph->Play();
    S().ApplyPendingOperations();
    Frame(0.1f);
    EXPECT_EQ(root->m_Frames, 1);
    EXPECT_NEAR(root->GetLocalTime(), 0.1, 1e-6);
}

TEST_F(DirectorTest, EachOutputTreeStartsFromAPlayingParent)
{
    // The first output's tree ends with a paused node; the second output's root still plays.
    PlayableGraph* graph = nullptr;
    RecordingNode* first = NewGraphWithRoot("first", graph);
    RecordingNode* paused = graph->CreateNode<RecordingNode>(nullptr, "paused");
    ASSERT_TRUE(Playable::LinkNodes(paused, first, -1, -1));
    paused->Pause();
    RecordingNode* second = graph->CreateNode<RecordingNode>(nullptr, "second");
    graph->CreateOutput<RecordingOutput>("out2")->SetSourceNode(second);
    graph->Play();
    S().ApplyPendingOperations();
    Frame(0.1f);
    EXPECT_NEAR(second->GetLocalTime(), 0.1, 1e-6);
    EXPECT_EQ(paused->GetLocalTime(), 0.0);
}

TEST_F(DirectorTest, PassThroughVisitsOnlyThePortItIsReachedBy)
{
    PlayableGraph* graph = nullptr;
    RecordingNode* root = NewGraphWithRoot("root", graph);
    Playable* pass = graph->CreateGenericNode();
    pass->SetFlag(Playable::kPassThrough, true);
    RecordingNode* in0 = graph->CreateNode<RecordingNode>(nullptr, "in0");
    RecordingNode* in1 = graph->CreateNode<RecordingNode>(nullptr, "in1");
    pass->SetOutputCount(2);
    ASSERT_TRUE(Playable::LinkNodes(in0, pass, -1, -1));
    ASSERT_TRUE(Playable::LinkNodes(in1, pass, -1, -1));
    // Reached through its output port 1.
    ASSERT_TRUE(Playable::LinkNodes(pass, root, 1, -1));
    EXPECT_EQ(root->GetInput(0).sourcePort, 1);
    graph->Play();
    S().ApplyPendingOperations();
    Frame(0.1f);
    EXPECT_EQ(in0->m_Frames, 0);
    EXPECT_EQ(in1->m_Frames, 1);
}

TEST_F(DirectorTest, DestroyNodeTreeQueuesTheSubtreeAndLeavesTheRest)
{
    PlayableGraph* graph = nullptr;
    RecordingNode* root = NewGraphWithRoot("root", graph);
    Playable* branch = graph->CreateGenericNode();
    Playable* leafA = graph->CreateGenericNode();
    Playable* leafB = graph->CreateGenericNode();
    Playable* sibling = graph->CreateGenericNode();
    ASSERT_TRUE(Playable::LinkNodes(branch, root, -1, -1));
    ASSERT_TRUE(Playable::LinkNodes(sibling, root, -1, -1));
    ASSERT_TRUE(Playable::LinkNodes(leafA, branch, -1, -1));
    ASSERT_TRUE(Playable::LinkNodes(leafB, branch, -1, -1));
    const HPlayable leafHandle = leafB->GetHandle();
    graph->DestroyNodeTree(branch->GetHandle());
    EXPECT_TRUE(leafA->IsDestroyed());
    EXPECT_TRUE(leafB->IsDestroyed());
    EXPECT_EQ(root->GetInput(0).source, nullptr);
    EXPECT_EQ(root->GetInput(1).source, sibling);
    EXPECT_EQ(graph->GetPendingDestroyCount(), 3u);
    // Destroying an already queued subtree again adds nothing.
    graph->DestroyNodeTree(branch->GetHandle());
    EXPECT_EQ(graph->GetPendingDestroyCount(), 3u);
    S().ApplyPendingOperations();
    EXPECT_EQ(graph->GetNodeCount(), 2);
    EXPECT_FALSE(leafHandle.IsValid());
    EXPECT_FALSE(sibling->IsDestroyed());
}

TEST_F(DirectorTest, DelayedNodePreparesItsDataOnceWithinItsLeadTime)
{
    PlayableGraph* graph = nullptr;
    RecordingNode* root = NewGraphWithRoot("root", graph);
    RecordingNode* child = graph->CreateNode<RecordingNode>(nullptr, "child");
    ASSERT_TRUE(Playable::LinkNodes(child, root, -1, -1));
    child->SetDelay(0.5);
    child->SetLeadTime(0.25f);
    graph->Play();
    S().ApplyPendingOperations();
    struct Step
    {
        double remaining;
        int dataPreparations;
        int frames;
    };
    // Delay 0.5 at 0.2 s per frame: outside the lead time, inside it, then playing.
    const Step steps[] = {{0.3, 0, 0}, {0.1, 1, 0}, {0.0, 1, 1}};
    for (const Step& s : steps)
    {
        Frame(0.2f);
        EXPECT_NEAR(child->GetDelay(), s.remaining, 1e-6);
        EXPECT_EQ(child->m_DataPreparations, s.dataPreparations) << s.remaining;
        EXPECT_EQ(child->m_Frames, s.frames) << s.remaining;
    }
    EXPECT_NEAR(child->GetLocalTime(), 0.1, 1e-6);
}

TEST_F(DirectorTest, ConnectionCyclesEndTheWalksWithAnError)
{
    PlayableGraph* graph = nullptr;
    RecordingNode* root = NewGraphWithRoot("root", graph);
    Playable* p1 = graph->CreateGenericNode();
    Playable* p2 = graph->CreateGenericNode();
    p1->SetOutputCount(2);
    ASSERT_TRUE(Playable::LinkNodes(p1, root, 0, -1));
    ASSERT_TRUE(Playable::LinkNodes(p2, p1, 0, -1));
    ASSERT_TRUE(Playable::LinkNodes(p1, p2, 1, -1));
    // Pass-through nodes are walked even when already prepared: the cycle would never end.
    p1->SetFlag(Playable::kPassThrough, true);
    p2->SetFlag(Playable::kPassThrough, true);
    graph->Play();
    S().ApplyPendingOperations();
    const char* kCycle = "The playable graph's connections form a cycle; the nodes on it are visited once only.";
    const size_t before = TestLog::Count(kCycle);
    Frame(0.1f);
    EXPECT_NEAR(root->GetLocalTime(), 0.1, 1e-6);
    EXPECT_EQ(TestLog::Count(kCycle), before + 1);

    // Time propagation around the cycle ends the same way.
    p1->SetFlag(Playable::kPropagateTime, true);
    p2->SetFlag(Playable::kPropagateTime, true);
    p1->SetLocalTime(4.0);
    EXPECT_EQ(p2->GetLocalTime(), 4.0);
    EXPECT_EQ(TestLog::Count(kCycle), before + 2);
    p1->VisitInputs(nullptr, nullptr);
    EXPECT_EQ(TestLog::Count(kCycle), before + 3);
}
