// vivov: own unit (its file-scope names clash with other files of a batch)
// The event registry's copy and ordering rules, and the finer points of sending and engine
// messages: targets reset on state entry, unknown target kinds, sends from Exit, physics records.

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "statemachine/runtime/FsmGlobals.h"
#include "statemachine/runtime/tests/StateMachineTestSupport.h"

using namespace StateKit;
using namespace StateKitTests;
using Managed::String;

namespace
{
String* S(const char* text)
{
    return String::New(text);
}

// Sends an event to its own machine from Exit, and asks for a switch while a 2D collision is
// forwarded.
class ExitAndCollisionAction : public FsmAction
{
public:
    using Super = FsmAction;
    void Exit() override
    {
        get_Fsm()->Event(S("fromExit"));
        Calls().push_back("exit sent");
    }
    void CollisionEntered2D(Managed::ManagedObject*) override
    {
        Calls().push_back("collision seen");
        if (m_SwitchOnCollision)
            get_Fsm()->Event(S("bump"));
    }
    bool m_SwitchOnCollision = false;
};

const Managed::Class* ActionClass()
{
    static const Managed::Class* s_Class = Managed::DefineClass<ExitAndCollisionAction>(
        Managed::CreateImage("StateKitTests.dll"), "StateKitTests", "ExitAndCollisionAction");
    return s_Class;
}

class EventTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ActionClass();
        Calls().clear();
        TestClock().delta = 0.1;
        TestClock().scale = 1.0;
    }
    void TearDown() override
    {
        for (::GameObject* go : m_Objects)
            DestroyObject(go);
        GetFsmPhysicsRecordReaders() = FsmPhysicsRecordReaders();
    }
    StateKitFSM* Run(const char* name, Fsm* machine)
    {
        ::GameObject* go = MakeObject(name);
        m_Objects.push_back(go);
        return AddMachine(go, machine);
    }
    std::vector<::GameObject*> m_Objects;
};
} // namespace

TEST_F(EventTest, CopiesRegisterTheSourceAndSpreadTheGlobalFlag)
{
    FsmEvent* unregistered = Managed::New<FsmEvent>();
    unregistered->m_Name = S("CopySource");
    FsmEvent* copy = FsmEvent::Copy(unregistered);
    EXPECT_EQ(FsmEvent::FindEvent(S("CopySource")), unregistered);
    EXPECT_NE(copy, unregistered);

    FsmEvent* registered = FsmEvent::GetFsmEvent("CopyGlobal");
    FsmEvent* flagged = Managed::New<FsmEvent>();
    flagged->m_Name = S("CopyGlobal");
    FsmEvent::Copy(flagged);
    EXPECT_FALSE(registered->m_IsGlobal);
    flagged->m_IsGlobal = true;
    FsmEvent::Copy(flagged);
    EXPECT_TRUE(registered->m_IsGlobal);

    // Clearing the flag removes the name from the globals list and clears this event only.
    registered->set_IsGlobal(true);
    EXPECT_GE(FsmGlobals::get_Instance()->m_Events->IndexOf(S("CopyGlobal")), 0);
    registered->set_IsGlobal(false);
    EXPECT_EQ(FsmGlobals::get_Instance()->m_Events->IndexOf(S("CopyGlobal")), -1);
    EXPECT_FALSE(registered->m_IsGlobal);

    // System events sort first, then ordinal names.
    FsmEvent* b = FsmEvent::GetFsmEvent("B-event");
    FsmEvent* a = FsmEvent::GetFsmEvent("a-event");
    EXPECT_LT(FsmEvent::Finished()->CompareTo(b), 0);
    EXPECT_GT(a->CompareTo(b), 0);
    EXPECT_THROW(a->CompareTo(S("text")), Managed::ManagedThrow);
    EXPECT_TRUE(FsmEvent::IsNullOrEmpty(nullptr));
    auto* list = Managed::List<FsmEvent*>::New();
    list->Add(Managed::New<FsmEvent>());
    list->Get(0)->m_Name = S("");
    EXPECT_FALSE(FsmEvent::ListHasName(list, S("")));
}

TEST_F(EventTest, EventTargetResetsOnEntryAndUnknownKindsDeliverNothing)
{
    Fsm* listener = BuildMachine("Idle", {{"Idle", {}, {{"ping", "Hit"}}}, {"Hit", {}, {}}});
    StateKitFSM* other = Run("Listener", listener);
    Fsm* f = BuildMachine("A", {{"A", {}, {{"ping", "B"}, {"next", "B"}}}, {"B", {}, {{"ping", "C"}}}, {"C", {}, {}}});
    StateKitFSM* c = Run("Sender", f);
    RunFrame();
    auto* broadcast = Managed::New<FsmEventTarget>();
    broadcast->m_Kind = FsmEventTargetKind::BroadcastAll;
    broadcast->m_ExcludeSelf->m_Value = true;
    f->m_EventTarget = broadcast;
    f->EventToTarget(FsmEvent::GetFsmEvent("ping"));
    EXPECT_EQ(Managed::ToUTF8(other->get_ActiveStateName()), "Hit");
    EXPECT_EQ(Managed::ToUTF8(c->get_ActiveStateName()), "A");
    // Sends by name follow the current target too; entering a state clears it, and sends go to the
    // machine itself again.
    c->SendEvent(S("next"));
    EXPECT_EQ(Managed::ToUTF8(c->get_ActiveStateName()), "A");
    f->ProcessEvent(FsmEvent::GetFsmEvent("next"), nullptr);
    EXPECT_EQ(f->m_EventTarget, nullptr);
    c->SendEvent(S("ping"));
    EXPECT_EQ(Managed::ToUTF8(c->get_ActiveStateName()), "C");

    auto* odd = Managed::New<FsmEventTarget>();
    odd->m_Kind = static_cast<FsmEventTargetKind>(7);
    f->Dispatch(odd, FsmEvent::GetFsmEvent("ping"));
    auto* subs = Managed::New<FsmEventTarget>();
    subs->m_Kind = FsmEventTargetKind::SubMachines;
    f->m_SubMachines = nullptr;
    f->Dispatch(subs, FsmEvent::GetFsmEvent("ping"));
    ASSERT_NE(f->m_SubMachines, nullptr);
    EXPECT_EQ(f->m_SubMachines->GetCount(), 0);
}

TEST_F(EventTest, SendsFromExitAreDroppedAndCollisionsRecordBeforeTheSystemEvent)
{
    auto* action = Managed::New<ExitAndCollisionAction>();
    Fsm* f = BuildMachine("A", {{"A", {action}, {{"leave", "B"}, {"fromExit", "X"}}},
                                {"B", {}, {{"fromExit", "X"}, {"CollisionEnter2D", "C"}}},
                                {"C", {}, {}},
                                {"X", {}, {}}});
    StateKitFSM* c = Run("Exiter", f);
    RunFrame();
    c->SendEvent(S("leave"));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"exit sent"}));
    EXPECT_EQ(Managed::ToUTF8(c->get_ActiveStateName()), "B");

    // A 2D collision: the record and its object's name are kept, then the system event follows.
    static VivovEngine::GameObject* s_Other = nullptr;
    s_Other = c->gameObject();
    GetFsmPhysicsRecordReaders().collision2DGameObject = [](Managed::ManagedObject*) { return s_Other; };
    Managed::ManagedObject* record = S("a collision record");
    f->OnCollisionEnter2D(record);
    EXPECT_EQ(f->m_Collision2DInfo, record);
    EXPECT_EQ(Managed::ToUTF8(f->m_Collision2DName), "Exiter");
    EXPECT_EQ(Managed::ToUTF8(c->get_ActiveStateName()), "C");
}

TEST_F(EventTest, AnActionSwitchingDuringACollisionSuppressesTheSystemEvent)
{
    auto* action = Managed::New<ExitAndCollisionAction>();
    action->m_SwitchOnCollision = true;
    Fsm* f = BuildMachine("A", {{"A", {action}, {{"bump", "Bumped"}, {"CollisionEnter2D", "System"}}},
                                {"Bumped", {}, {}},
                                {"System", {}, {}}});
    StateKitFSM* c = Run("Bumper", f);
    RunFrame();
    f->OnCollisionEnter2D(S("record"));
    EXPECT_EQ(Managed::ToUTF8(c->get_ActiveStateName()), "Bumped");
    EXPECT_EQ(FsmExecutionStack::get_Count(), 0);
}
