#pragma once
// A small world for the state-machine tests: game objects with StateKitFSM components run through
// the script passes of the player loop on a clock the tests set (delta, scale, real time); a
// resource load that finds a globals asset with two variables and one global event and nothing
// else; and a handful of test actions that record what they are asked to do.

#include <string>
#include <vector>

#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "statemachine/runtime/StateKitFSM.h"
#include "tests/support/TestStartup.h"

class GameObject;

namespace StateKitTests
{
// What the test actions did, in order ("enter:A1", "update:A1", "exit:A1", ...).
std::vector<std::string>& Calls();

struct Clock
{
    double delta = 0.1;
    double scale = 1.0;
    double realtime = 0.0;
    int32_t frame = 0;
};
Clock& TestClock();

// Runs one frame's script passes with the clock's delta (scaled) and real time advanced.
void RunFrame();

// The script component of a new game object that carries the machine; the object is made inactive,
// given the component and the machine, then activated (Awake and OnEnable run then).
StateKit::StateKitFSM* AddMachine(::GameObject* go, StateKit::Fsm* machine);
// A new component on an inactive object (its Awake waits for the activation).
StateKit::StateKitFSM* AddInactiveComponent(::GameObject* go);
::GameObject* MakeObject(const char* name, bool active = true);
void DestroyObject(::GameObject* go);
VivovEngine::GameObject* Wrapper(::GameObject* go);

// Builds machines in code: states with actions and transitions ("event" -> "state"); the events of
// every transition are listed as the machine's events, as stored machines list them.
struct StateSpec
{
    std::string name;
    std::vector<StateKit::FsmAction*> actions;
    std::vector<std::pair<std::string, std::string>> transitions;
    bool runInSequence = false;
};
StateKit::Fsm* BuildMachine(const std::string& startState, const std::vector<StateSpec>& states,
                            const std::vector<std::pair<std::string, std::string>>& globalTransitions = {});

// The test actions.
class RecordAction : public StateKit::FsmAction
{
public:
    using Super = StateKit::FsmAction;
    std::string* m_Tag = nullptr;
    int32_t m_FinishAfterUpdates = -1;
    int32_t m_Updates = 0;
    void Enter() override;
    void UpdateStep() override;
    void Exit() override;
    static RecordAction* Make(const std::string& tag, int32_t finishAfterUpdates = -1);
};

class FinishInEnterAction : public StateKit::FsmAction
{
public:
    using Super = StateKit::FsmAction;
    std::string* m_Tag = nullptr;
    void Enter() override;
    static FinishInEnterAction* Make(const std::string& tag);
};

// Sends an event in Enter: to its own machine by name, or to another component; records the active
// state of the receiver right after the send.
class SendInEnterAction : public StateKit::FsmAction
{
public:
    using Super = StateKit::FsmAction;
    std::string* m_Event = nullptr;
    StateKit::StateKitFSM* m_Other = nullptr;
    void Enter() override;
    static SendInEnterAction* Make(const std::string& event, StateKit::StateKitFSM* other = nullptr);
};

class DelayedSendAction : public StateKit::FsmAction
{
public:
    using Super = StateKit::FsmAction;
    std::string* m_Event = nullptr;
    float m_Delay = 0.0f;
    void Enter() override;
    static DelayedSendAction* Make(const std::string& event, float delay);
};

// Answers "handled" for one event name.
class HandleEventAction : public StateKit::FsmAction
{
public:
    using Super = StateKit::FsmAction;
    std::string* m_Event = nullptr;
    bool HandleEvent(StateKit::FsmEvent* event) override;
    static HandleEventAction* Make(const std::string& event);
};

} // namespace StateKitTests
