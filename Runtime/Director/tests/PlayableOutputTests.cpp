// Graph outputs: accepted source kinds, topology notices after source and connection changes,
// sources cleared when their node is reaped, and destroying single outputs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Director/tests/DirectorTestSupport.h"

TEST_F(DirectorTest, OutputAcceptsItsKindAndTheGenericKindOnly)
{
    PlayableGraph* graph = NewGraph("kinds");
    auto* output = graph->CreateOutput<RecordingOutput>("out");
    Playable* accepted = graph->CreateNode<RecordingNode>(nullptr, "zero", 0);
    Playable* generic = graph->CreateGenericNode();
    Playable* foreign = graph->CreateNode<RecordingNode>(nullptr, "five", 5);
    EXPECT_TRUE(output->SetSourceNode(accepted));
    EXPECT_FALSE(output->SetSourceNode(foreign));
    EXPECT_EQ(output->GetSourceNode(), accepted);
    EXPECT_TRUE(output->SetSourceNode(generic));
    EXPECT_EQ(output->GetSourceNode(), generic);
    EXPECT_TRUE(output->SetSourceNode(nullptr));
    EXPECT_EQ(output->GetSourceNode(), nullptr);
    EXPECT_EQ(output->GetOutputWeight(), 1.0f);
}

TEST_F(DirectorTest, OutputsAreToldOfTopologyChangesAfterEvaluation)
{
    PlayableGraph* graph = nullptr;
    RecordingNode* root = NewGraphWithRoot("topology", graph);
    auto* output = static_cast<RecordingOutput*>(graph->GetFirstOutput());
    graph->Play();
    S().ApplyPendingOperations();
    // Setting the source marked the output; the first phase run tells it once.
    Frame(0.1f);
    EXPECT_EQ(output->m_TopologyNotices, 1);
    Frame(0.1f);
    EXPECT_EQ(output->m_TopologyNotices, 1);

    // A new connection under the output is noticed during preparation.
    RecordingNode* child = graph->CreateNode<RecordingNode>(nullptr, "child");
    ASSERT_TRUE(Playable::LinkNodes(child, root, -1, -1));
    Frame(0.1f);
    EXPECT_EQ(output->m_TopologyNotices, 2);
    Frame(0.1f);
    EXPECT_EQ(output->m_TopologyNotices, 2);

    // Destroying the source clears it at the reap; the output no longer prepares anything.
    graph->DestroyNode(root->GetHandle());
    EXPECT_EQ(output->GetSourceNode(), root);
    EXPECT_EQ(output->GetLiveSourceNode(), nullptr);
    Frame(0.1f);
    EXPECT_EQ(output->GetSourceNode(), nullptr);
    EXPECT_EQ(graph->GetNodeCount(), 1);
    EXPECT_EQ(child->GetOutput(0), nullptr);
    const int frames = child->m_Frames;
    Frame(0.1f);
    EXPECT_EQ(child->m_Frames, frames);
}

TEST_F(DirectorTest, DestroyingOneOutputLeavesTheOthers)
{
    PlayableGraph* graph = nullptr;
    NewGraphWithRoot("outputs", graph);
    auto* second = graph->CreateOutput<RecordingOutput>("second");
    auto* third = graph->CreateOutput<RecordingOutput>("third");
    const HPlayableOutput h = second->GetHandle();
    EXPECT_EQ(graph->GetOutputCount(), 3);
    graph->DestroyOutput(h);
    EXPECT_FALSE(h.IsValid());
    EXPECT_EQ(graph->GetOutputCount(), 2);
    EXPECT_EQ(graph->GetOutput(1), third);
    graph->DestroyOutput(h); // stale: ignored
    EXPECT_EQ(graph->GetOutputCount(), 2);
}

namespace
{
std::vector<std::string> g_ManualCalls;
void ManualA(PlayableOutput* const* outputs, size_t count, int32_t phase)
{
    std::string call = "A" + std::to_string(phase);
    for (size_t i = 0; i < count; ++i)
        call += " " + static_cast<RecordingOutput*>(outputs[i])->m_Name;
    g_ManualCalls.push_back(call);
}
void ManualB(PlayableOutput* const*, size_t count, int32_t phase)
{
    g_ManualCalls.push_back("B" + std::to_string(phase) + " " + std::to_string(count));
}
} // namespace

TEST_F(DirectorTest, ManualEvaluationRunsEachProcessCallbackOncePerPhaseInPhaseOrder)
{
    PlayableGraph* graph = nullptr;
    NewGraphWithRoot("first", graph, GraphClock::ManualOnly);
    auto* first = static_cast<RecordingOutput*>(graph->GetFirstOutput());
    auto* second = graph->CreateOutput<RecordingOutput>("second");
    first->m_Callbacks = {{&ManualA, kDirectorUpdateAnimationBegin}, {&ManualA, kDirectorUpdateAnimationBegin}, {&ManualB, kDirectorFixedUpdate}};
    second->m_Callbacks = {{&ManualA, kDirectorUpdateAnimationBegin}, {&ManualA, kDirectorLateUpdate}};
    g_ManualCalls.clear();
    S().EvaluateNow(graph->GetHandle(), 0.1);
    EXPECT_EQ((std::vector<std::string>{"B0 1", "A3 first second", "A5 second"}), g_ManualCalls);
    // The set source was reported once.
    EXPECT_EQ(first->m_TopologyNotices, 1);
}

TEST_F(DirectorTest, DestroyedOutputOfAPlayingGraphLeavesTheProcessCallbacks)
{
    PlayableGraph* graph = nullptr;
    NewGraphWithRoot("kept", graph);
    auto* kept = static_cast<RecordingOutput*>(graph->GetFirstOutput());
    auto* dropped = graph->CreateOutput<RecordingOutput>("dropped");
    kept->m_Callbacks = {{&ManualA, kDirectorUpdate}};
    dropped->m_Callbacks = {{&ManualA, kDirectorUpdate}, {&ManualB, kDirectorLateUpdate}};
    graph->Play();
    S().ApplyPendingOperations();
    g_ManualCalls.clear();
    graph->DestroyOutput(dropped->GetHandle());
    Frame(0.1f);
    S().EvaluatePhase(kDirectorLateUpdate);
    EXPECT_EQ((std::vector<std::string>{"A2 kept"}), g_ManualCalls);
}
