// Machines built in code run on StateKitFSM components through the player loop's script passes.

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "scripting/engine/Transform.h"
#include "serialization/scripting/JsonUtility.h"
#include "statemachine/runtime/FsmGlobals.h"
#include "statemachine/runtime/tests/StateMachineTestSupport.h"

using namespace StateKit;
using namespace StateKitTests;
using Managed::String;

namespace
{
using Calls_t = std::vector<std::string>;

String* S(const char* text)
{
    return String::New(text);
}

class StateMachineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Calls().clear();
        TestClock().delta = 0.1;
        TestClock().scale = 1.0;
    }
    void TearDown() override
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyObject(*it);
    }
    ::GameObject* Make(const char* name)
    {
        ::GameObject* go = MakeObject(name);
        m_Objects.push_back(go);
        return go;
    }
    StateKitFSM* Run(const char* name, Fsm* machine)
    {
        return AddMachine(Make(name), machine);
    }
    static std::string Active(StateKitFSM* c) { return Managed::ToUTF8(c->get_ActiveStateName()); }

    std::vector<::GameObject*> m_Objects;
};
} // namespace

TEST_F(StateMachineTest, RegistryHoldsTheSystemEventsThenTheGlobalNames)
{
    FsmEvent* first = FsmEvent::GetFsmEvent("RegistryProbe");
    Managed::List<FsmEvent*>* all = FsmEvent::get_AllEvents();
    ASSERT_GE(all->GetCount(), 57);
    for (int32_t i = 0; i < FsmEvent::kSystemEventCount; ++i)
    {
        FsmEvent* e = all->Get(i);
        EXPECT_EQ(e, FsmEvent::System(static_cast<FsmEvent::SystemEvent>(i)));
        EXPECT_TRUE(e->m_IsSystemEvent);
        EXPECT_EQ(Managed::ToUTF8(e->m_Name), FsmEvent::SystemEventName(static_cast<FsmEvent::SystemEvent>(i)));
    }
    EXPECT_EQ(Managed::ToUTF8(all->Get(FsmEvent::kPlayerConnected)->m_Path), "Network Events/");
    EXPECT_EQ(Managed::ToUTF8(all->Get(FsmEvent::kUiClick)->m_Path), "UI Events/");
    // The global event of the globals asset follows the system events.
    EXPECT_EQ(Managed::ToUTF8(all->Get(FsmEvent::kSystemEventCount)->m_Name), "GlobalPing");
    EXPECT_TRUE(all->Get(FsmEvent::kSystemEventCount)->m_IsGlobal);
    // One object per name; names differing in case are different events.
    EXPECT_EQ(FsmEvent::GetFsmEvent("RegistryProbe"), first);
    EXPECT_NE(FsmEvent::GetFsmEvent("registryprobe"), first);
    // A constructed event of a taken name stays unregistered.
    FsmEvent* duplicate = FsmEvent::Create("RegistryProbe");
    EXPECT_NE(duplicate, first);
    EXPECT_EQ(FsmEvent::FindEvent(S("RegistryProbe")), first);
    EXPECT_EQ(FsmEvent::UiEventBit(FsmEvent::System(FsmEvent::kUiVector2ValueChanged)), 16384);
    EXPECT_EQ(FsmEvent::UiEventBit(FsmEvent::System(FsmEvent::kUiClick)), 1);
}

TEST_F(StateMachineTest, StartStateIsEnteredOnStartAndEventsSwitchByName)
{
    Fsm* f = BuildMachine("A", {{"A", {RecordAction::Make("A")}, {{"go", "B"}}}, {"B", {RecordAction::Make("B")}, {}}});
    StateKitFSM* c = Run("Switcher", f);
    // Selected by OnEnable, entered by Start.
    EXPECT_TRUE(Calls().empty());
    RunFrame();
    EXPECT_EQ(Calls(), (Calls_t{"enter:A", "update:A"}));
    EXPECT_EQ(Active(c), "A");
    Calls().clear();
    c->SendEvent(S(""));
    c->SendEvent(S("nothing"));
    EXPECT_EQ(Active(c), "A");
    // Game code sends: the switch happens at once.
    c->SendEvent(S("go"));
    EXPECT_EQ(Calls(), (Calls_t{"exit:A", "enter:B"}));
    EXPECT_EQ(Active(c), "B");
    EXPECT_EQ(StateKitFSM::get_LiveComponents()->IndexOf(c) >= 0, true);
}

TEST_F(StateMachineTest, GlobalTransitionsComeFirstAndTheFirstExistingTargetWins)
{
    Fsm* f = BuildMachine("A",
                          {{"A", {}, {{"hop", "Missing"}, {"hop", "B"}, {"hop", "C"}, {"both", "B"}}},
                           {"B", {HandleEventAction::Make("hop")}, {{"hop", "C"}}},
                           {"C", {}, {}},
                           {"G", {}, {}}},
                          {{"both", "G"}});
    StateKitFSM* c = Run("Chooser", f);
    RunFrame();
    c->SendEvent(S("hop"));
    EXPECT_EQ(Active(c), "B");
    // An action that handles the event suppresses every transition.
    c->SendEvent(S("hop"));
    EXPECT_EQ(Active(c), "B");
    c->SendEvent(S("both"));
    EXPECT_EQ(Active(c), "G");
}

TEST_F(StateMachineTest, SelfSentEventsSwitchAfterTheCallbackOthersAtOnce)
{
    Fsm* target = BuildMachine("X", {{"X", {}, {{"poke", "Y"}}}, {"Y", {}, {}}});
    StateKitFSM* other = Run("Other", target);
    Fsm* f = BuildMachine("A", {{"A", {SendInEnterAction::Make("self"), RecordAction::Make("A2")}, {{"self", "B"}}},
                                {"B", {SendInEnterAction::Make("poke", other)}, {}}});
    StateKitFSM* c = Run("Sender", f);
    RunFrame();
    // The self-sent switch waits for the state's entering to stop; the remaining action is not
    // entered; another machine switches before the sender's action returns.
    EXPECT_EQ(Calls(), (Calls_t{"self now in A", "other now in Y"}));
    EXPECT_EQ(Active(c), "B");
    EXPECT_EQ(Active(other), "Y");
}

TEST_F(StateMachineTest, FinishedEventFollowsWhenAllActionsFinishAndSequencesRunOneByOne)
{
    Fsm* f = BuildMachine("A", {{"A", {FinishInEnterAction::Make("A1"), FinishInEnterAction::Make("A2")}, {{"Finished", "S"}}},
                                {"S", {RecordAction::Make("S1", 2), RecordAction::Make("S2", 1)}, {{"Finished", "End"}}, true},
                                {"End", {RecordAction::Make("End")}, {}}});
    StateKitFSM* c = Run("Finisher", f);
    RunFrame();
    EXPECT_EQ(Calls(), (Calls_t{"enter:A1", "enter:A2", "enter:S1", "update:S1"}));
    Calls().clear();
    RunFrame();
    // S1 finishes in its second update; S2 is entered in the same frame.
    EXPECT_EQ(Calls(), (Calls_t{"update:S1", "enter:S2"}));
    Calls().clear();
    RunFrame();
    EXPECT_EQ(Calls(), (Calls_t{"update:S2", "exit:S1", "exit:S2", "enter:End"}));
    EXPECT_EQ(Active(c), "End");
}

TEST_F(StateMachineTest, LoopGuardRefusesTheEntryPastTheLimitAndDisablesTheComponent)
{
    Fsm* f = BuildMachine("A", {{"A", {FinishInEnterAction::Make("A")}, {{"Finished", "B"}}},
                                {"B", {FinishInEnterAction::Make("B")}, {{"Finished", "A"}}}});
    f->set_LoopLimitOverride(3);
    TestLog::Open();
    StateKitFSM* c = Run("Looper", f);
    RunFrame();
    std::vector<TestLogEntry> entries = TestLog::Entries();
    TestLog::Close();
    EXPECT_EQ(Calls(), (Calls_t{"enter:A", "enter:B", "enter:A", "enter:B", "enter:A", "enter:B"}));
    EXPECT_FALSE(c->enabled());
    size_t errors = 0;
    for (const TestLogEntry& e : entries)
        if (e.message.find("limit of 3") != std::string::npos)
            ++errors;
    EXPECT_EQ(errors, 1u);
    f->set_LoopLimitOverride(-5);
    EXPECT_EQ(f->m_LoopLimitOverride, 0);
    EXPECT_EQ(f->get_LoopLimit(), 1000);
}

TEST_F(StateMachineTest, DelayedEventsUseScaledTimeFireBelowZeroAndDropOnExit)
{
    Fsm* f = BuildMachine("A", {{"A", {DelayedSendAction::Make("later", 0.2f)}, {{"later", "B"}, {"leave", "C"}}},
                                {"B", {}, {}},
                                {"C", {DelayedSendAction::Make("later", 0.05f)}, {{"later", "B"}}}});
    StateKitFSM* c = Run("Waiter", f);
    RunFrame(); // created at start, 0.1 left after this frame's update
    TestClock().scale = 0.0;
    RunFrame(); // frozen
    TestClock().scale = 1.0;
    RunFrame(); // 0.0 left: not below zero yet
    EXPECT_EQ(Active(c), "A");
    RunFrame();
    EXPECT_EQ(Active(c), "B");

    Fsm* g = BuildMachine("A", {{"A", {DelayedSendAction::Make("later", 0.15f)}, {{"later", "B"}, {"leave", "C"}}},
                                {"B", {}, {}},
                                {"C", {}, {}}});
    StateKitFSM* d = Run("Leaver", g);
    RunFrame();
    d->SendEvent(S("leave"));
    RunFrame();
    RunFrame();
    EXPECT_EQ(Active(d), "C");
    EXPECT_EQ(d->get_Fsm()->m_DelayedEvents->GetCount(), 0);
}

TEST_F(StateMachineTest, TargetsReachChildrenNamedMachinesAndBroadcasts)
{
    auto listener = [](const char* name) {
        Fsm* f = BuildMachine("Idle", {{"Idle", {}, {{"ping", "Hit"}}}, {"Hit", {}, {}}});
        f->m_Name = String::New(name);
        return f;
    };
    StateKitFSM* parent = Run("Parent", listener("P"));
    StateKitFSM* child = Run("Child", listener("C"));
    StateKitFSM* grandChild = Run("GrandChild", listener("G"));
    child->transform()->SetParent(parent->transform(), false);
    grandChild->transform()->SetParent(child->transform(), false);
    StateKitFSM* first = AddMachine(m_Objects[0], listener("Twin"));
    StateKitFSM* second = AddMachine(m_Objects[0], listener("Twin"));
    RunFrame();

    // A named machine: only the first of that name on the object.
    Fsm::SendEventToNamedMachine(parent->gameObject(), S("Twin"), S("ping"));
    EXPECT_EQ(Active(first), "Hit");
    EXPECT_EQ(Active(second), "Idle");
    EXPECT_EQ(Active(parent), "Idle");

    // The object and its subtree.
    parent->get_Fsm()->BroadcastEventToGameObject(parent->gameObject(), S("ping"), true, true);
    EXPECT_EQ(Active(parent), "Idle"); // the sender is excluded
    EXPECT_EQ(Active(second), "Hit");
    EXPECT_EQ(Active(child), "Hit");
    EXPECT_EQ(Active(grandChild), "Hit");

    // Broadcast to all, excluding the sender.
    StateKitFSM* far = Run("Far", listener("F"));
    RunFrame();
    parent->get_Fsm()->BroadcastEvent(S("ping"), true);
    EXPECT_EQ(Active(far), "Hit");
    EXPECT_EQ(Active(parent), "Idle");
}

TEST_F(StateMachineTest, RestartOnEnableDecidesWhetherEnablingReentersTheStartState)
{
    for (bool restart : {true, false})
    {
        Calls().clear();
        Fsm* f = BuildMachine("A", {{"A", {RecordAction::Make("A")}, {{"go", "B"}}}, {"B", {RecordAction::Make("B")}, {}}});
        f->m_RestartOnEnable = restart;
        StateKitFSM* c = Run("Toggler", f);
        RunFrame();
        c->SendEvent(S("go"));
        Calls().clear();
        c->set_enabled(false);
        EXPECT_EQ(StateKitFSM::get_LiveComponents()->IndexOf(c), -1);
        c->set_enabled(true);
        c->set_enabled(false);
        c->set_enabled(true);
        EXPECT_EQ(StateKitFSM::get_LiveComponents()->GetItemsArray() != nullptr, true);
        int32_t listed = 0;
        for (int32_t i = 0; i < StateKitFSM::get_LiveComponents()->GetCount(); ++i)
            listed += StateKitFSM::get_LiveComponents()->Get(i) == c ? 1 : 0;
        EXPECT_EQ(listed, 1);
        if (restart)
        {
            EXPECT_EQ(Calls(), (Calls_t{"exit:B", "enter:A", "exit:A", "enter:A"}));
            EXPECT_EQ(Active(c), "A");
        }
        else
        {
            EXPECT_TRUE(Calls().empty());
            EXPECT_EQ(Active(c), "B");
        }
    }
}

TEST_F(StateMachineTest, VariableLookupsSearchOwnThenGlobalsAndLinkANewVariableOnAMiss)
{
    Fsm* f = BuildMachine("A", {{"A", {}, {}}});
    auto* floats = Managed::List<FsmFloatVariable*>::New();
    auto* own = Managed::New<FsmFloatVariable>(S("Speed"));
    own->m_Value = 9.0f;
    floats->Add(own);
    f->m_Variables->m_FloatVariables = floats;
    StateKitFSM* c = Run("Vars", f);
    FsmVariables* vars = c->get_FsmVariables();

    EXPECT_EQ(vars->GetFloatVariable(S("Speed")), own);
    FsmIntVariable* count = vars->GetIntVariable(S("Count"));
    EXPECT_EQ(count->get_Value(), 7);
    EXPECT_EQ(count, FsmVariables::get_GlobalVariables()->FindIntVariable(S("Count")));
    // A miss: a new float variable of that name, linked to the global int, not added to the set.
    FsmFloatVariable* asFloat = vars->GetFloatVariable(S("Count"));
    EXPECT_NE(asFloat, vars->GetFloatVariable(S("Count")));
    EXPECT_TRUE(asFloat->m_UseVariable);
    EXPECT_EQ(asFloat->get_LinkedVariable(), count);
    EXPECT_FLOAT_EQ(asFloat->get_Value(), 7.0f);
    EXPECT_EQ(vars->FindFloatVariable(S("Count")), nullptr);
    // Vector2 lookups never link.
    EXPECT_EQ(vars->GetVector2Variable(S("Count"))->get_LinkedVariable(), nullptr);
    EXPECT_EQ(vars->GetNamedVariables(0)->GetCount(), 1);
    EXPECT_THROW(vars->GetNamedVariables(15), Managed::ManagedThrow);
}

TEST_F(StateMachineTest, ATrigger2DFlagAddsExactlyItsHandlerWhichForwardsTheMessage)
{
    Fsm* f = BuildMachine("A", {{"A", {}, {{"TriggerEnter2D", "Touched"}}}, {"Touched", {}, {}}});
    StateKitFSM* c = Run("Trigger", f);
    EXPECT_TRUE(f->m_HandleTriggerEnter2D);
    VivovEngine::GameObject* go = c->gameObject();
    Managed::ArrayOf<FsmEventHandlerBase*> handlers = go->GetComponents<FsmEventHandlerBase>();
    ASSERT_EQ(handlers->GetLength(), 1);
    auto* handler = static_cast<FsmTriggerEnter2DHandler*>(
        Managed::IsInstanceOf(handlers->GetUnchecked(0), Managed::ManagedClassOf<FsmTriggerEnter2DHandler>::Get()));
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->hideFlags(), 2);
    EXPECT_EQ(handler->m_Targets->GetCount(), 1);
    RunFrame();

    int32_t raised = 0;
    static int32_t* s_Raised = nullptr;
    s_Raised = &raised;
    FsmEventHandlerBase::Add(handler->m_Trigger2DEvent, ObjectHandler::Create([](Managed::ManagedObject*) { ++*s_Raised; }));
    // The engine delivers the message by name to the components that declare it.
    go->SendMessage(S("OnTriggerEnter2D"), c->transform());
    EXPECT_EQ(Active(c), "Touched");
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(Managed::ToUTF8(f->m_Trigger2DName), "Trigger");
}

TEST_F(StateMachineTest, StoredMachineFieldsRoundTripAndAreBoundAfterReading)
{
    Fsm* f = BuildMachine("A", {{"A", {}, {{"go", "B"}}}, {"B", {}, {}}});
    auto* speed = Managed::New<FsmFloatVariable>(S("Speed"));
    speed->m_Value = 3.0f;
    f->m_Variables->m_FloatVariables = Managed::List<FsmFloatVariable*>::New();
    f->m_Variables->m_FloatVariables->Add(speed);
    f->m_Name = S("Stored");
    StateKitFSM* original = Run("Original", f);
    core::string json = ToJsonString(original, false);

    ::GameObject* go = Make("Copy");
    StateKitFSM* copy = AddInactiveComponent(go);
    core::string error;
    ASSERT_TRUE(FromJsonOverwrite(json, copy, error, 0)) << error.c_str();
    Fsm* read = copy->m_Fsm;
    ASSERT_NE(read, f);
    ASSERT_EQ(read->m_States->GetLength(), 2);
    EXPECT_EQ(Managed::ToUTF8(read->m_Name), "Stored");
    EXPECT_EQ(Managed::ToUTF8(read->m_States->GetUnchecked(1)->m_Name), "B");
    FsmTransition* t = read->m_States->GetUnchecked(0)->m_Transitions->GetUnchecked(0);
    EXPECT_EQ(Managed::ToUTF8(t->get_EventName()), "go");
    // After reading, the machine bound its transitions (the globals asset is initialised by now).
    EXPECT_EQ(t->m_ToFsmState, read->m_States->GetUnchecked(1));
    EXPECT_FLOAT_EQ(read->m_Variables->FindFloatVariable(S("Speed"))->m_Value, 3.0f);

    Wrapper(go)->SetActive(true);
    RunFrame();
    copy->SendEvent(S("go"));
    EXPECT_EQ(Active(copy), "B");
}

TEST_F(StateMachineTest, DisabledActionsFinishAtOnceAndKeptDelayedEventsSurviveASwitch)
{
    // All actions disabled: entering finishes the state at once and follows Finished.
    RecordAction* off = RecordAction::Make("off");
    off->m_Enabled = false;
    Fsm* f = BuildMachine("A", {{"A", {off}, {{"Finished", "B"}}},
                                {"B", {DelayedSendAction::Make("late", 0.15f)}, {{"leave", "C"}}},
                                {"C", {}, {{"late", "D"}}},
                                {"D", {}, {}}});
    f->m_KeepDelayedEventsOnExit = true;
    StateKitFSM* c = Run("Keeper", f);
    RunFrame();
    EXPECT_EQ(Active(c), "B");
    EXPECT_FALSE(off->m_Entered);
    EXPECT_TRUE(off->m_Finished);
    c->SendEvent(S("leave"));
    EXPECT_EQ(Active(c), "C");
    // The delayed event of B still arrives after the switch.
    RunFrame();
    RunFrame();
    EXPECT_EQ(Active(c), "D");
}

TEST_F(StateMachineTest, ManualUpdateMachinesAreNotDrivenAndInactiveMachinesGetNoPhysics)
{
    Fsm* f = BuildMachine("A", {{"A", {RecordAction::Make("A")}, {}}});
    f->m_ManualUpdate = true;
    StateKitFSM* manual = Run("Manual", f);
    RunFrame();
    RunFrame();
    EXPECT_EQ(Calls(), (Calls_t{"enter:A"}));
    manual->get_Fsm()->Update();
    EXPECT_EQ(Calls(), (Calls_t{"enter:A", "update:A"}));

    // Two machines on one handler: the one that is not active gets no trigger; the handler event
    // is raised once per message; registering twice lists once.
    Fsm* g = BuildMachine("A", {{"A", {}, {{"TriggerEnter2D", "B"}, {"ApplicationFocus", "F"}}}, {"B", {}, {}}, {"F", {}, {}}});
    Fsm* h = BuildMachine("A", {{"A", {}, {{"TriggerEnter2D", "B"}, {"ApplicationFocus", "F"}}}, {"B", {}, {}}, {"F", {}, {}}});
    ::GameObject* go = Make("Pair");
    StateKitFSM* first = AddMachine(go, g);
    StateKitFSM* second = AddMachine(go, h);
    RunFrame();
    auto* handler = Wrapper(go)->GetComponent<FsmTriggerEnter2DHandler>();
    ASSERT_NE(handler, nullptr);
    handler->AddTarget(first);
    EXPECT_EQ(handler->m_Targets->GetCount(), 2);
    ASSERT_EQ(Wrapper(go)->GetComponents<FsmApplicationEventsHandler>()->GetLength(), 1);
    first->get_Fsm()->m_Finished = true; // stopped: not active
    Wrapper(go)->SendMessage(S("OnTriggerEnter2D"), first->transform());
    EXPECT_EQ(Active(first), "A");
    EXPECT_EQ(Active(second), "B");
    // Application events are sent to every machine with the flag, whatever its state.
    first->get_Fsm()->m_Finished = false;
    Wrapper(go)->GetComponent<FsmApplicationEventsHandler>()->OnApplicationFocus(true);
    EXPECT_EQ(Active(first), "F");
    EXPECT_EQ(Active(second), "B");
}

TEST_F(StateMachineTest, SubMachineNeedsLandOnTheRootAndHostsKeepTheirFlags)
{
    Fsm* host = BuildMachine("A", {{"A", {}, {}}});
    StateKitFSM* c = Run("Host", host);
    Fsm* templateMachine = BuildMachine("S", {{"S", {}, {{"TriggerEnter2D", "T"}}}, {"T", {}, {}}});
    auto* machineTemplate = Managed::New<FsmTemplate>();
    machineTemplate->m_Machine = templateMachine;
    auto* runner = Managed::New<FsmTemplateRunner>();
    runner->m_Template = machineTemplate;
    Fsm* sub = host->CreateSubMachine(runner);
    EXPECT_EQ(host->get_SubMachines()->GetCount(), 1);
    EXPECT_EQ(sub->m_Host, host);
    EXPECT_TRUE(host->m_HandleTriggerEnter2D);
    EXPECT_FALSE(sub->m_HandleTriggerEnter2D);
    sub->set_HandleFixedUpdate(true);
    sub->set_HandleFixedUpdate(false);
    EXPECT_TRUE(host->m_HandleFixedUpdate);
    EXPECT_FALSE(sub->m_HandleFixedUpdate);
    EXPECT_EQ(c->get_Fsm(), host);
}

namespace
{
// Starts a routine on its machine's component; each step notes whether its machine is the one
// executing.
class CoroutineAction : public FsmAction
{
public:
    using Super = FsmAction;
    void Enter() override { StartCoroutine(Routine()); }
    Managed::ScriptCoroutine Routine()
    {
        Calls().push_back(FsmExecutionStack::get_ExecutingFsm() == get_Fsm() ? "step 1 on its machine" : "step 1 elsewhere");
        co_yield nullptr;
        Calls().push_back(FsmExecutionStack::get_ExecutingFsm() == get_Fsm() ? "step 2 on its machine" : "step 2 elsewhere");
    }
};
} // namespace

TEST_F(StateMachineTest, ActionCoroutinesRunOnTheComponentWithTheirMachineExecuting)
{
    static const Managed::Class* s_Class =
        Managed::DefineClass<CoroutineAction>(Managed::CreateImage("StateKitTests.dll"), "StateKitTests", "CoroutineAction");
    ASSERT_NE(s_Class, nullptr);
    Fsm* f = BuildMachine("A", {{"A", {Managed::New<CoroutineAction>()}, {}}});
    Run("Routines", f);
    RunFrame();
    RunFrame();
    RunFrame();
    EXPECT_EQ(Calls(), (Calls_t{"step 1 on its machine", "step 2 on its machine"}));
}
