#pragma once
// Toy actions, one per shape that real actions take, each declared by its table: a step that may
// run every frame, a test that branches by sending events, a switch over a list, and an action
// that caches a component of its target game object. And the bench the action tests run on.

#include <map>
#include <string>
#include <vector>

#include "statemachine/runtime/FsmActionShape.h"
#include "statemachine/runtime/tests/StateMachineTestSupport.h"

namespace ToyActions
{
using namespace StateKit;

// Adds a value to a float variable on enter, and again each frame when everyFrame is set.
class ToyFloatAdd : public FsmAction
{
public:
    using Super = FsmAction;
    FsmFloatVariable* floatVariable = nullptr;
    FsmFloatVariable* add = nullptr;
    bool everyFrame = false;
    static auto Declaration()
    {
        return FsmActionTable<ToyFloatAdd>(FsmUnset("floatVariable", &ToyFloatAdd::floatVariable),
                                           FsmConstant("add", &ToyFloatAdd::add, 1.0f),
                                           FsmConstant("everyFrame", &ToyFloatAdd::everyFrame, false));
    }
    void Enter() override;
    void UpdateStep() override;
};

// Compares two integers and sends the event of the outcome.
class ToyIntCompare : public FsmAction
{
public:
    using Super = FsmAction;
    FsmIntVariable* integer1 = nullptr;
    FsmIntVariable* integer2 = nullptr;
    FsmEvent* equal = nullptr;
    FsmEvent* lessThan = nullptr;
    FsmEvent* greaterThan = nullptr;
    bool everyFrame = false;
    static auto Declaration()
    {
        return FsmActionTable<ToyIntCompare>(
            FsmConstant("integer1", &ToyIntCompare::integer1, 0), FsmConstant("integer2", &ToyIntCompare::integer2, 0),
            FsmUnset("equal", &ToyIntCompare::equal), FsmUnset("lessThan", &ToyIntCompare::lessThan),
            FsmUnset("greaterThan", &ToyIntCompare::greaterThan), FsmConstant("everyFrame", &ToyIntCompare::everyFrame, false));
    }
    void Enter() override;
    void UpdateStep() override;

private:
    void Compare();
};

// Sends the event paired with the first entry of a list that equals a text.
class ToyStringSwitch : public FsmAction
{
public:
    using Super = FsmAction;
    FsmStringVariable* stringVariable = nullptr;
    Managed::ArrayOf<FsmStringVariable*> compareTo = nullptr;
    Managed::ArrayOf<FsmEvent*> sendEvent = nullptr;
    bool everyFrame = false;
    static auto Declaration()
    {
        return FsmActionTable<ToyStringSwitch>(
            FsmUnset("stringVariable", &ToyStringSwitch::stringVariable), FsmUnset("compareTo", &ToyStringSwitch::compareTo),
            FsmUnset("sendEvent", &ToyStringSwitch::sendEvent), FsmConstant("everyFrame", &ToyStringSwitch::everyFrame, false));
    }
    void Enter() override;
    void UpdateStep() override;

private:
    void Switch();
};

// Moves the target's transform to a position, caching the transform while the target stays.
class ToyMoveTo : public FsmAction
{
public:
    using Super = FsmAction;
    FsmOwnerDefault* gameObject = nullptr;
    FsmVector3Variable* position = nullptr;
    FsmFloatVariable* speed = nullptr;
    int32_t lookups = 0;
    static auto Declaration()
    {
        return FsmActionTable<ToyMoveTo>(FsmFresh("gameObject", &ToyMoveTo::gameObject), FsmNone("position", &ToyMoveTo::position),
                                         FsmConstant("speed", &ToyMoveTo::speed, 2.0f), FsmKept("lookups", &ToyMoveTo::lookups));
    }
    void Enter() override;
    void UpdateStep() override;

private:
    VivovEngine::GameObject* m_Cached = nullptr;
    VivovEngine::Transform* m_Transform = nullptr;
    VivovEngine::Transform* Target();
};

// Registers the toy actions (once) under "StateKit.Actions".
void RegisterToyActions();

// One game object with a machine whose single state runs actions built in code; variables declared
// in code; the machine starts on Start() and runs frame by frame on the test clock. The engine
// Random is seeded, the events each machine receives are recorded, and the log is captured.
class ActionBench
{
public:
    explicit ActionBench(int32_t seed = 12345);
    ~ActionBench();
    // Variables are declared before Start.
    FsmFloatVariable* DeclareFloat(const char* name, float value);
    FsmIntVariable* DeclareInt(const char* name, int32_t value);
    FsmStringVariable* DeclareString(const char* name, const char* value);
    FsmVector3Variable* DeclareVector3(const char* name, VivovEngine::Vector3 value);
    // The state's actions, in order; an event recorder is put first. Transitions leave to "Done".
    void Start(const std::vector<FsmAction*>& actions, const std::vector<std::string>& exitEvents = {});
    void Frame(int32_t count = 1);
    StateKitFSM* Component() const { return m_Component; }
    Fsm* Machine() const;
    ::GameObject* Object() const { return m_Object; }
    // The events the machine received, in order.
    const std::vector<std::string>& Events() const;
    const std::vector<TestLogEntry>& Log() const { return TestLog::Entries(); }

private:
    ::GameObject* m_Object = nullptr;
    StateKitFSM* m_Component = nullptr;
    FsmVariables* m_Variables = nullptr;
    int32_t m_Recorder = 0;
};

} // namespace ToyActions
