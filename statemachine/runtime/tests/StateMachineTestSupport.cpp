#include "statemachine/runtime/tests/StateMachineTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/DestroyObjects.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/tests/startup/ScriptComponentTestStartup.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "platform/managed/InternalCalls.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"
#include "scripting/engine/EngineApi.h"
#include "scripting/engine/Transform.h"
#include "statemachine/runtime/FsmGlobals.h"

namespace StateKitTests
{
using Managed::String;
using namespace StateKit;

namespace
{
DelayedCallClocks g_Clocks;
DelayedCallManager* g_Manager = nullptr;

float ReadDelta() { return static_cast<float>(TestClock().delta * TestClock().scale); }
float ReadRealtime() { return static_cast<float>(TestClock().realtime); }
int32_t ReadFrameCount() { return TestClock().frame; }
bool ReadIsPlaying() { return true; }
void ReadClocks(DelayedCallClocks& clocks) { clocks = g_Clocks; }

// The player's built-in resources as the tests see them: only the globals asset exists.
Managed::ManagedObject* LoadResource(String* path, Managed::ManagedObject*)
{
    if (Managed::ToUTF8(path) != FsmGlobals::kResourcePath)
        return nullptr;
    static FsmGlobals* s_Asset = nullptr;
    if (s_Asset == nullptr)
    {
        s_Asset = Managed::New<FsmGlobals>();
        auto* floats = Managed::List<FsmFloatVariable*>::New();
        auto* speed = Managed::New<FsmFloatVariable>(String::New("Speed"));
        speed->m_Value = 2.5f;
        floats->Add(speed);
        s_Asset->m_Variables->m_FloatVariables = floats;
        auto* ints = Managed::List<FsmIntVariable*>::New();
        auto* count = Managed::New<FsmIntVariable>(String::New("Count"));
        count->m_Value = 7;
        ints->Add(count);
        s_Asset->m_Variables->m_IntVariables = ints;
        s_Asset->m_Events->Add(String::New("GlobalPing"));
    }
    return s_Asset;
}

void AddCall(const char* name, const void* fn)
{
    Managed::AddInternalCall(name, fn);
}

void RegisterTestActions()
{
    Managed::Image* image = Managed::CreateImage("StateKitTests.dll");
    Managed::DefineClass<RecordAction>(image, "StateKitTests", "RecordAction");
    Managed::DefineClass<FinishInEnterAction>(image, "StateKitTests", "FinishInEnterAction");
    Managed::DefineClass<SendInEnterAction>(image, "StateKitTests", "SendInEnterAction");
    Managed::DefineClass<DelayedSendAction>(image, "StateKitTests", "DelayedSendAction");
    Managed::DefineClass<HandleEventAction>(image, "StateKitTests", "HandleEventAction");
}

class StateMachineEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        StartScriptComponentTestEngine();
        VivovEngine::RegisterEngineApiClasses();
        // As the player does: the runtime's classes are registered with the game's scripts.
        RegisterStateMachineClasses();
        RegisterTestActions();
        RegisterMonoScriptClasses();
        const char* argv[] = {"statemachine_tests"};
        InitializeScriptingRuntime("", "", 1, argv);
        VivovEngine::RegisterEngineApiInternalCalls();
        InitializeSynchronizationContext();
        AddCall("VivovEngine.Time::get_deltaTime()", reinterpret_cast<const void*>(&ReadDelta));
        AddCall("VivovEngine.Time::get_realtimeSinceStartup()", reinterpret_cast<const void*>(&ReadRealtime));
        AddCall("VivovEngine.Time::get_frameCount()", reinterpret_cast<const void*>(&ReadFrameCount));
        AddCall("VivovEngine.Application::get_isPlaying()", reinterpret_cast<const void*>(&ReadIsPlaying));
        AddCall("VivovEngine.Resources::Load(System.String,System.Type)", reinterpret_cast<const void*>(&LoadResource));
        SetDelayedCallClockFunc(&ReadClocks);
        g_Manager = static_cast<DelayedCallManager*>(
            Object::Produce(TypeOf<DelayedCallManager>(), TypeOf<DelayedCallManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInContext(ManagerContext::kDelayedCallManager, g_Manager);
    }
};

::testing::Environment* const g_Environment = ::testing::AddGlobalTestEnvironment(new StateMachineEnvironment);

std::string* Text(const std::string& s)
{
    // Test strings live for the process; the actions keep plain pointers to them.
    return new std::string(s);
}
} // namespace

std::vector<std::string>& Calls()
{
    static std::vector<std::string> s_Calls;
    return s_Calls;
}

Clock& TestClock()
{
    static Clock s_Clock;
    return s_Clock;
}

void RunFrame()
{
    Clock& clock = TestClock();
    clock.realtime += clock.delta;
    clock.frame += 1;
    g_Clocks.frameCount += 1;
    g_Clocks.frameTime += clock.delta * clock.scale;
    g_Clocks.fixedTime = g_Clocks.frameTime;
    g_Clocks.activeTime = g_Clocks.frameTime;
    g_Manager->Update(kDelayedPassStartupFrame);
    GetFixedBehaviourManager().Update();
    g_Manager->Update(kDelayedPassFixedFrameRate);
    GetBehaviourManager().Update();
    g_Manager->Update(kDelayedPassDynamicFrameRate);
    GetLateBehaviourManager().Update();
    g_Manager->Update(kDelayedPassEndOfFrame);
}

::GameObject* MakeObject(const char* name, bool active)
{
    const char* classes[] = {"Transform", nullptr};
    return CreateNamedGameObjectWithFlags(name, active, 0, classes);
}

void DestroyObject(::GameObject* go)
{
    DestroyWithoutChecks(go);
}

VivovEngine::GameObject* Wrapper(::GameObject* go)
{
    return static_cast<VivovEngine::GameObject*>(Scripting::ScriptingWrapperFor(go));
}

StateKitFSM* AddInactiveComponent(::GameObject* go)
{
    if (go->IsActive())
        Wrapper(go)->SetActive(false);
    core::string error;
    Vivov::Component* c = AddComponent(*go, &NativeType::MonoBehaviour,
                                       const_cast<Managed::Class*>(Managed::ManagedClassOf<StateKitFSM>::Get()), &error);
    return static_cast<StateKitFSM*>(dynamic_cast<::MonoBehaviour*>(c)->GetInstance());
}

StateKitFSM* AddMachine(::GameObject* go, Fsm* machine)
{
    StateKitFSM* component = AddInactiveComponent(go);
    component->m_Fsm = machine;
    Wrapper(go)->SetActive(true);
    return component;
}

Fsm* BuildMachine(const std::string& startState, const std::vector<StateSpec>& states,
                  const std::vector<std::pair<std::string, std::string>>& globalTransitions)
{
    Fsm* f = Fsm::NewMachine();
    f->m_StartState = String::New(startState);
    f->m_States = Managed::ArrayOf<FsmState*>::New(static_cast<int32_t>(states.size()));
    auto* events = Managed::List<FsmEvent*>::New();
    auto transition = [&](const std::pair<std::string, std::string>& t) {
        auto* tr = Managed::New<FsmTransition>();
        // Stored transitions hold unregistered copies; initialisation binds them by name.
        tr->m_FsmEvent = Managed::New<FsmEvent>();
        tr->m_FsmEvent->m_Name = String::New(t.first);
        tr->m_ToState = String::New(t.second);
        if (!FsmEvent::ListHasName(events, tr->m_FsmEvent->m_Name))
            events->Add(tr->m_FsmEvent);
        return tr;
    };
    for (size_t i = 0; i < states.size(); ++i)
    {
        FsmState* s = Managed::New<FsmState>(f);
        s->m_Name = String::New(states[i].name);
        s->m_RunInSequence = states[i].runInSequence;
        auto actions = Managed::ArrayOf<FsmAction*>::New(static_cast<int32_t>(states[i].actions.size()));
        for (size_t j = 0; j < states[i].actions.size(); ++j)
            actions->GetUnchecked(static_cast<int32_t>(j)) = states[i].actions[j];
        s->SetActions(actions);
        s->m_Transitions = Managed::ArrayOf<FsmTransition*>::New(static_cast<int32_t>(states[i].transitions.size()));
        for (size_t j = 0; j < states[i].transitions.size(); ++j)
            s->m_Transitions->GetUnchecked(static_cast<int32_t>(j)) = transition(states[i].transitions[j]);
        f->m_States->GetUnchecked(static_cast<int32_t>(i)) = s;
    }
    f->m_GlobalTransitions = Managed::ArrayOf<FsmTransition*>::New(static_cast<int32_t>(globalTransitions.size()));
    for (size_t j = 0; j < globalTransitions.size(); ++j)
        f->m_GlobalTransitions->GetUnchecked(static_cast<int32_t>(j)) = transition(globalTransitions[j]);
    f->m_Events = events->ToArray();
    return f;
}

// ---- test actions ----------------------------------------------------------------------------------------

void RecordAction::Enter()
{
    Calls().push_back("enter:" + *m_Tag);
    m_Updates = 0;
}
void RecordAction::UpdateStep()
{
    Calls().push_back("update:" + *m_Tag);
    if (++m_Updates == m_FinishAfterUpdates)
        Finish();
}
void RecordAction::Exit()
{
    Calls().push_back("exit:" + *m_Tag);
}
RecordAction* RecordAction::Make(const std::string& tag, int32_t finishAfterUpdates)
{
    auto* a = Managed::New<RecordAction>();
    a->m_Tag = Text(tag);
    a->m_FinishAfterUpdates = finishAfterUpdates;
    return a;
}

void FinishInEnterAction::Enter()
{
    Calls().push_back("enter:" + *m_Tag);
    Finish();
}
FinishInEnterAction* FinishInEnterAction::Make(const std::string& tag)
{
    auto* a = Managed::New<FinishInEnterAction>();
    a->m_Tag = Text(tag);
    return a;
}

void SendInEnterAction::Enter()
{
    if (m_Other != nullptr)
    {
        m_Other->SendEvent(String::New(*m_Event));
        Calls().push_back("other now in " + Managed::ToUTF8(m_Other->get_ActiveStateName()));
    }
    else
    {
        get_Fsm()->Event(String::New(*m_Event));
        Calls().push_back("self now in " + Managed::ToUTF8(get_Fsm()->m_ActiveStateName));
    }
}
SendInEnterAction* SendInEnterAction::Make(const std::string& event, StateKitFSM* other)
{
    auto* a = Managed::New<SendInEnterAction>();
    a->m_Event = Text(event);
    a->m_Other = other;
    return a;
}

void DelayedSendAction::Enter()
{
    get_Fsm()->DelayedEvent(FsmEvent::GetFsmEvent(String::New(*m_Event)), m_Delay);
}
DelayedSendAction* DelayedSendAction::Make(const std::string& event, float delay)
{
    auto* a = Managed::New<DelayedSendAction>();
    a->m_Event = Text(event);
    a->m_Delay = delay;
    return a;
}

bool HandleEventAction::HandleEvent(FsmEvent* event)
{
    return Managed::ToUTF8(event->m_Name) == *m_Event;
}
HandleEventAction* HandleEventAction::Make(const std::string& event)
{
    auto* a = Managed::New<HandleEventAction>();
    a->m_Event = Text(event);
    return a;
}

} // namespace StateKitTests
