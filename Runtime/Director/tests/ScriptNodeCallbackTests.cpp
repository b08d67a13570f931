// Nodes carrying script objects: one callback table per script class under a generation key, the
// callbacks at graph start, frames, pauses, stop and destruction with their frame information,
// stale keys after the tables are reset, exceptions, and notification delivery to receivers.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/DestroyObjects.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NativeTypes.h"
#include "Runtime/Director/tests/DirectorTestSupport.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/CoreModuleClasses.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "platform/managed/Exceptions.h"
#include "platform/managed/ManagedObject.h"
#include "platform/managed/Metadata.h"
#include "platform/managed/Registration.h"
#include "tests/support/TestStartup.h"

namespace
{
// The script layouts of the node handle and of the frame information.
struct ScriptHandle
{
    void* node;
    int32_t version;
};
struct ScriptFrame
{
    uint64_t frameId;
    double deltaTime;
    float weight;
    float accumulatedWeight;
    double accumulatedDelay;
    float parentSpeed;
    float accumulatedSpeed;
    int32_t flags;
    ScriptHandle output;
};

std::vector<std::string>& ScriptCalls()
{
    static std::vector<std::string> s_Calls;
    return s_Calls;
}

std::string FrameText(const ScriptFrame& f)
{
    char text[64];
    std::snprintf(text, sizeof text, " %.2f %d", f.deltaTime, f.flags);
    return text;
}

class BehaviourBase : public Managed::ManagedObject
{
};

class RecordingBehaviour : public BehaviourBase
{
public:
    using Super = BehaviourBase;
    bool ThrowOnPlay = false;
    void OnGraphStart(ScriptHandle) { ScriptCalls().push_back("start"); }
    void OnGraphStop(ScriptHandle) { ScriptCalls().push_back("stop"); }
    void OnBehaviourPlay(ScriptHandle, ScriptFrame f)
    {
        ScriptCalls().push_back("play" + FrameText(f));
        if (ThrowOnPlay)
            Managed::RaiseInvalidOperation("thrown on play");
    }
    void OnBehaviourPause(ScriptHandle, ScriptFrame f) { ScriptCalls().push_back("pause" + FrameText(f)); }
    void OnBehaviourDelay(ScriptHandle, ScriptFrame f) { ScriptCalls().push_back("delay" + FrameText(f)); }
    void PrepareFrame(ScriptHandle, ScriptFrame f) { ScriptCalls().push_back("frame" + FrameText(f)); }
    void OnPlayableDestroy(ScriptHandle) { ScriptCalls().push_back("destroy"); }
    void ProcessFrame(ScriptHandle, ScriptFrame f, Managed::ManagedObject* playerData)
    {
        ScriptCalls().push_back("process" + FrameText(f) + (playerData != nullptr ? " data" : " no data"));
    }
};

class StopOnlyBehaviour : public BehaviourBase
{
public:
    using Super = BehaviourBase;
    void OnGraphStop(ScriptHandle) { ScriptCalls().push_back("stop only"); }
};

class SilentBehaviour : public BehaviourBase
{
public:
    using Super = BehaviourBase;
    void Update() {}
};

class NotificationReceiver : public Managed::ManagedObject
{
public:
    int32_t Id = 0;
    void OnNotify(ScriptHandle, Managed::ManagedObject* notification, Managed::ManagedObject*)
    {
        ScriptCalls().push_back("r" + std::to_string(Id) + " n" +
                                std::to_string(static_cast<NotificationReceiver*>(notification)->Id));
    }
};

Scripting::ClassPtr g_Recording = nullptr;
Scripting::ClassPtr g_StopOnly = nullptr;
Scripting::ClassPtr g_Silent = nullptr;
Scripting::ClassPtr g_Receiver = nullptr;
} // namespace

// Called by the test environment before the script runtime starts.
void DefineDirectorTestScriptClasses()
{
    Managed::Image* core = Managed::CreateImage(kCoreModuleAssembly);
    Managed::DefineValueType<ScriptHandle>(core, "Tests", "ScriptHandle");
    Managed::DefineValueType<ScriptFrame>(core, "Tests", "ScriptFrame");
    Managed::DefineClass<BehaviourBase>(core, "VivovEngine.Playables", "PlayableBehaviour");
    g_Recording = Managed::DefineClass<RecordingBehaviour>(core, "Tests", "RecordingBehaviour")
                      .Field("ThrowOnPlay", &RecordingBehaviour::ThrowOnPlay)
                      .Method("OnGraphStart", &RecordingBehaviour::OnGraphStart)
                      .Method("OnGraphStop", &RecordingBehaviour::OnGraphStop)
                      .Method("OnBehaviourPlay", &RecordingBehaviour::OnBehaviourPlay)
                      .Method("OnBehaviourPause", &RecordingBehaviour::OnBehaviourPause)
                      .Method("OnBehaviourDelay", &RecordingBehaviour::OnBehaviourDelay)
                      .Method("PrepareFrame", &RecordingBehaviour::PrepareFrame)
                      .Method("OnPlayableDestroy", &RecordingBehaviour::OnPlayableDestroy)
                      .Method("ProcessFrame", &RecordingBehaviour::ProcessFrame)
                      .Get();
    g_StopOnly = Managed::DefineClass<StopOnlyBehaviour>(core, "Tests", "StopOnlyBehaviour")
                     .Method("OnGraphStop", &StopOnlyBehaviour::OnGraphStop)
                     .Get();
    g_Silent = Managed::DefineClass<SilentBehaviour>(core, "Tests", "SilentBehaviour").Method("Update", &SilentBehaviour::Update).Get();
    g_Receiver = Managed::DefineClass<NotificationReceiver>(core, "Tests", "NotificationReceiver")
                     .Field("Id", &NotificationReceiver::Id)
                     .Method("OnNotify", &NotificationReceiver::OnNotify)
                     .Get();
}

class ScriptNodeTest : public DirectorTest
{
protected:
    void SetUp() override
    {
        DirectorTest::SetUp();
        ScriptCalls().clear();
        ASSERT_NE(GetCoreScriptingClasses().GetClass(kCore_PlayableBehaviour), nullptr);
    }
    std::vector<std::string> TakeCalls()
    {
        std::vector<std::string> calls;
        calls.swap(ScriptCalls());
        return calls;
    }
};

TEST_F(ScriptNodeTest, ClassesShareOneTableUnderAGenerationKey)
{
    ScriptPlayableCallbacks& callbacks = S().GetScriptCallbacks();
    // Fresh tables: the recording class becomes the first table.
    GetGlobalCallbacks().exitPlayMode.Invoke();
    EXPECT_EQ(callbacks.GetTableCount(), 0u);
    PlayableGraph* graph = NewGraph("keys");
    Playable* a = graph->CreateNode<Playable>(nullptr, g_Recording, nullptr, 0);
    Playable* b = graph->CreateNode<Playable>(nullptr, g_Recording, nullptr, 0);
    const int32_t generation = callbacks.GetGeneration();
    EXPECT_GT(a->GetScriptCallbackKey(), 0);
    EXPECT_EQ(a->GetScriptCallbackKey(), b->GetScriptCallbackKey());
    EXPECT_EQ(a->GetScriptCallbackKey() % 4, generation);
    EXPECT_EQ(a->GetScriptCallbackKey(), generation + 4);
    EXPECT_EQ(callbacks.GetTableCount(), 1u);
    EXPECT_NE(callbacks.GetTable(a->GetScriptCallbackKey()).methods[kScriptCallbackPrepareFrame], nullptr);
    EXPECT_NE(callbacks.GetTable(a->GetScriptCallbackKey()).methods[kScriptCallbackProcessFrame], nullptr);
    EXPECT_EQ(callbacks.GetTable(a->GetScriptCallbackKey()).methods[kScriptCallbackOnPlayableCreate], nullptr);
    // A class with none of the methods costs a -1 entry and can run on workers.
    Playable* silent = graph->CreateNode<Playable>(nullptr, g_Silent, nullptr, 0);
    EXPECT_EQ(silent->GetScriptCallbackKey(), -1);
    EXPECT_TRUE(silent->CanPrepareOffMainThread());
    EXPECT_FALSE(a->CanPrepareOffMainThread());
    EXPECT_FALSE(graph->HasFlag(PlayableGraph::kWorkerEligible));
    // The node reports its script class.
    EXPECT_EQ(PlayableHandleBindings::GetPlayableType(a->GetHandle(), nullptr), g_Recording->GetTypeObject());

    // After a reset, earlier keys are stale; new nodes get a key of the next generation.
    GetGlobalCallbacks().exitPlayMode.Invoke();
    EXPECT_EQ(callbacks.GetGeneration(), (generation + 1) % 4);
    EXPECT_EQ(callbacks.GetTable(a->GetScriptCallbackKey()).methods[kScriptCallbackPrepareFrame], nullptr);
    Playable* c = graph->CreateNode<Playable>(nullptr, g_Recording, nullptr, 0);
    EXPECT_EQ(c->GetScriptCallbackKey() % 4, (generation + 1) % 4);
    EXPECT_NE(callbacks.GetTable(c->GetScriptCallbackKey()).methods[kScriptCallbackPrepareFrame], nullptr);
}

TEST_F(ScriptNodeTest, CallbacksFollowTheGraphAndTheNode)
{
    PlayableGraph* graph = NewGraph("callbacks");
    Playable* node = graph->CreateNode<Playable>(nullptr, g_Recording, nullptr, 0);
    graph->CreateOutput<RecordingOutput>("out")->SetSourceNode(node);
    graph->Play();
    S().ApplyPendingOperations();
    // Script nodes keep their graph on the main thread.
    EXPECT_EQ(S().GetWorkerTable(kDirectorUpdate).size(), 0u);
    // Bit 1: the time was not advanced normally yet; bit 5: playing.
    EXPECT_EQ((std::vector<std::string>{"start", "play 0.00 34"}), TakeCalls());

    Frame(0.1f);
    EXPECT_EQ((std::vector<std::string>{"frame 0.10 32"}), TakeCalls());
    // An explicit time is reported as set in that frame.
    node->SetLocalTime(3.0);
    Frame(0.1f);
    EXPECT_EQ((std::vector<std::string>{"frame 0.10 34"}), TakeCalls());
    EXPECT_EQ(node->GetLocalTime(), 3.0);

    // Output types call ProcessFrame with the frame's delta and their player data.
    EvaluationInfo info;
    info.deltaTime = 0.5;
    info.playerData = ScriptingObjectNew(g_Silent);
    node->ProcessFrame(info);
    info.playerData = nullptr;
    node->ProcessFrame(info);
    EXPECT_EQ((std::vector<std::string>{"process 0.50 34 data", "process 0.50 34 no data"}), TakeCalls());

    node->Pause();
    Frame(0.1f);
    // No advance while paused: the last one (an explicit time) is still reported.
    EXPECT_EQ((std::vector<std::string>{"pause 0.10 2"}), TakeCalls());
    // The stop pauses the node (its own state now playing again), then ends the graph.
    node->Play();
    graph->Stop();
    S().ApplyPendingOperations();
    EXPECT_EQ((std::vector<std::string>{"pause 0.00 34", "stop"}), TakeCalls());
    S().DestroyGraph(graph->GetHandle());
    S().ApplyPendingOperations();
    // Stopped before: only the destruction is reported.
    EXPECT_EQ((std::vector<std::string>{"destroy"}), TakeCalls());
}

TEST_F(ScriptNodeTest, StopOnlyClassHearsTheStopOrTheDestructionOfAStartedNode)
{
    PlayableGraph* graph = NewGraph("stop only");
    Playable* node = graph->CreateNode<Playable>(nullptr, g_StopOnly, nullptr, 0);
    graph->CreateOutput<RecordingOutput>("out")->SetSourceNode(node);
    graph->Play();
    S().ApplyPendingOperations();
    Frame(0.1f);
    graph->Stop();
    S().ApplyPendingOperations();
    EXPECT_EQ((std::vector<std::string>{"stop only"}), TakeCalls());

    // Started and destroyed without a stop: the destruction sends the stop.
    graph->Play();
    S().ApplyPendingOperations();
    graph->DestroyNode(node->GetHandle());
    S().ApplyPendingOperations();
    EXPECT_EQ((std::vector<std::string>{"stop only"}), TakeCalls());
}

TEST_F(ScriptNodeTest, ExceptionInACallbackIsLoggedAndTheFrameGoesOn)
{
    PlayableGraph* graph = NewGraph("throwing");
    Scripting::ObjectPtr object = ScriptingObjectNew(g_Recording);
    static_cast<RecordingBehaviour*>(object)->ThrowOnPlay = true;
    Playable* node = graph->CreateNode<Playable>(nullptr, nullptr, object, 0);
    graph->CreateOutput<RecordingOutput>("out")->SetSourceNode(node);
    graph->Play();
    S().ApplyPendingOperations();
    size_t exceptions = 0;
    for (const TestLogEntry& e : TestLog::Entries())
        if (e.exceptionClass.find("InvalidOperationException") != std::string::npos || e.message.find("thrown on play") != std::string::npos)
            ++exceptions;
    EXPECT_EQ(exceptions, 1u);
    Frame(0.1f);
    EXPECT_EQ((std::vector<std::string>{"start", "play 0.00 34", "frame 0.10 32"}), TakeCalls());
}

TEST_F(ScriptNodeTest, NotificationsReachEveryReceiverInQueueOrderOnce)
{
    PlayableGraph* graph = nullptr;
    RecordingNode* root = NewGraphWithRoot("notify", graph);
    auto* output = static_cast<RecordingOutput*>(graph->GetFirstOutput());
    Scripting::MethodPtr method = g_Receiver->FindMethod("OnNotify");
    for (int32_t id : {1, 2})
    {
        auto* receiver = static_cast<NotificationReceiver*>(ScriptingObjectNew(g_Receiver));
        receiver->Id = id;
        output->AddNotificationReceiver(receiver, method);
    }
    for (int32_t id : {10, 11, 12})
    {
        auto* notification = static_cast<NotificationReceiver*>(ScriptingObjectNew(g_Receiver));
        notification->Id = id;
        output->QueueNotification(root->GetHandle(), notification, nullptr);
    }
    EXPECT_TRUE(graph->HasFlag(PlayableGraph::kNotificationsPending));
    S().QueueNotificationDelivery(graph->GetHandle());
    S().RunDeferredEvaluation();
    EXPECT_EQ((std::vector<std::string>{"r1 n10", "r1 n11", "r1 n12", "r2 n10", "r2 n11", "r2 n12"}), TakeCalls());
    EXPECT_EQ(output->GetNotificationCount(), 0u);
    EXPECT_EQ(output->GetReceiverCount(), 2u);
    EXPECT_FALSE(graph->HasFlag(PlayableGraph::kNotificationsPending));
    S().QueueNotificationDelivery(graph->GetHandle());
    S().RunDeferredEvaluation();
    EXPECT_TRUE(TakeCalls().empty());
}

namespace
{
class ReceiverScript : public EngineObjectWrapper
{
public:
    void OnNotify(ScriptHandle, Managed::ManagedObject*, Managed::ManagedObject*) { ScriptCalls().push_back("component"); }
};

Scripting::ClassPtr ReceiverScriptClass()
{
    static Scripting::ClassPtr s_Class = [] {
        Managed::ClassBuilder<ReceiverScript> b = Managed::DefineClass<ReceiverScript>(Managed::CreateImage("VivovGame.dll"), "Tests", "ReceiverScript");
        Managed::ClassAccess::SetParent(b.Get(), GetMonoBehaviourScriptClass());
        return static_cast<Scripting::ClassPtr>(b.Method("OnNotify", &ReceiverScript::OnNotify).Get());
    }();
    return s_Class;
}
} // namespace

TEST_F(ScriptNodeTest, ComponentReceiversHearOnlyWhileEnabledAndActiveAndLeaveWhenDestroyed)
{
    Scripting::ClassPtr klass = ReceiverScriptClass();
    const char* classes[] = {"Transform", nullptr};
    GameObject* go = CreateNamedGameObjectWithFlags("receiver", true, 0, classes);
    ASSERT_NE(go, nullptr);
    core::string error;
    auto* behaviour = dynamic_cast<MonoBehaviour*>(AddComponent(*go, &NativeType::MonoBehaviour, const_cast<Managed::Class*>(klass), &error));
    ASSERT_NE(behaviour, nullptr) << error.c_str();
    ASSERT_NE(behaviour->GetInstance(), nullptr);

    PlayableGraph* graph = nullptr;
    RecordingNode* root = NewGraphWithRoot("components", graph);
    auto* output = static_cast<RecordingOutput*>(graph->GetFirstOutput());
    output->AddNotificationReceiver(behaviour->GetInstance(), klass->FindMethod("OnNotify"));
    auto deliver = [&] {
        output->QueueNotification(root->GetHandle(), nullptr, nullptr);
        graph->DeliverNotifications();
        return TakeCalls().size();
    };
    EXPECT_EQ(deliver(), 1u);
    behaviour->SetEnabled(false);
    EXPECT_EQ(deliver(), 0u);
    EXPECT_EQ(output->GetReceiverCount(), 1u);
    behaviour->SetEnabled(true);
    go->Deactivate(0);
    EXPECT_EQ(deliver(), 0u);
    go->Activate();
    EXPECT_EQ(deliver(), 1u);
    // A destroyed component is dropped, even when nothing is queued.
    DestroyWithoutChecks(behaviour);
    graph->SetFlag(PlayableGraph::kNotificationsPending, true);
    graph->DeliverNotifications();
    EXPECT_EQ(output->GetReceiverCount(), 0u);
    EXPECT_EQ(output->GetNotificationCount(), 0u);
    DestroyWithoutChecks(go);
}
