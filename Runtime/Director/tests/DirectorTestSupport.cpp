#include "Runtime/Director/tests/DirectorTestSupport.h"

#include <cstdio>

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Time/TimeManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "tests/support/TestStartup.h"

void DefineDirectorTestScriptClasses();

namespace
{
class DirectorEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        TestStartup startup;
        startup.setMainThread = true;
        startup.jobWorkers = 2;
        startup.staticInitializers = {&RegisterMessageStaticInit, &RegisterTransformDispatchStaticInit,
                                      &RegisterTransformAccessRegistryStaticInit};
        startup.buildMessageSupportTable = true;
        startup.bindClasses = [] {
            BindGameObjectClasses();
            BindTransformClasses();
            BindBehaviourClasses();
            BindScriptingNativeClasses();
            BindMonoClasses();
            BindTimeManagerClass();
            BindTagManagerClass();
        };
        StartTestEngine(startup);
        CreateTestTagManager();
        DefineDirectorTestScriptClasses();
        const char* argv[] = {"director_tests"};
        InitializeScriptingRuntime("", "", 1, argv);
    }
};
::testing::Environment* const g_Environment = ::testing::AddGlobalTestEnvironment(new DirectorEnvironment);
} // namespace

DirectorEventLog& DirectorEvents()
{
    static DirectorEventLog s_Log;
    return s_Log;
}

void RecordingNode::PrepareFrame(const EvaluationInfo& info, double nodeDelta)
{
    m_LastNodeDelta = nodeDelta;
    ++m_Frames;
    if (info.inWorker != 0)
        m_PreparedInWorker = true;
    if (m_LogFrames)
        DirectorEvents().Add(m_Name + " frame");
    Playable::PrepareFrame(info, nodeDelta);
}

void RecordingNode::PrepareData(const EvaluationInfo& info, double nodeDelta)
{
    ++m_DataPreparations;
    Playable::PrepareData(info, nodeDelta);
}

void RecordingNode::OnRunStateChanged(int32_t state)
{
    DirectorEvents().Add(m_Name + " state " + std::to_string(state));
}

void RecordingNode::OnPlayerPause(bool paused)
{
    DirectorEvents().Add(m_Name + (paused ? " paused" : " resumed"));
}

void DirectorTest::SetUp()
{
    // Graphs without outputs warn at every preparation; the capture keeps the console quiet.
    TestLog::Open();
    S().ApplyPendingOperations();
    DirectorEvents().Take();
}

void DirectorTest::TearDown()
{
    for (const HPlayableGraph& h : m_Graphs)
        S().DestroyGraph(h);
    S().ApplyPendingOperations();
    DirectorEvents().Take();
    TestLog::Close();
}

PlayableGraph* DirectorTest::NewGraph(const char* name, GraphClock clock)
{
    PlayableGraph* graph = S().CreateGraph(name);
    graph->SetClock(clock);
    m_Graphs.push_back(graph->GetHandle());
    return graph;
}

RecordingNode* DirectorTest::NewGraphWithRoot(const char* name, PlayableGraph*& graph, GraphClock clock, bool mainThreadOnly)
{
    graph = NewGraph(name, clock);
    RecordingNode* root = graph->CreateNode<RecordingNode>(nullptr, name, 0, mainThreadOnly);
    RecordingOutput* output = graph->CreateOutput<RecordingOutput>(name);
    output->SetSourceNode(root);
    return root;
}

bool DirectorTest::InPhaseTables(PlayableGraph* graph) const
{
    GraphScheduler& s = GetGraphScheduler();
    for (int p = 0; p < kDirectorPhaseCount; ++p)
    {
        for (const GraphScheduler::PhaseEntry& e : s.GetWorkerTable(p))
            if (e.graph == graph)
                return true;
        for (const GraphScheduler::PhaseEntry& e : s.GetMainThreadTable(p))
            if (e.graph == graph)
                return true;
    }
    return false;
}

void DirectorTest::Frame(float delta)
{
    S().SampleTime(delta, delta, 1.0f);
    S().ApplyPendingOperations();
    S().EvaluatePhase(kDirectorUpdate);
}
