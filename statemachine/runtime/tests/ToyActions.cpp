// vivov: own unit (toy action classes and the bench)
#include "statemachine/runtime/tests/ToyActions.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"
#include "scripting/engine/GameObject.h"
#include "scripting/engine/Mathf.h"
#include "scripting/engine/Transform.h"

namespace ToyActions
{
using Managed::String;

// ---- the toys ----

void ToyFloatAdd::Enter()
{
    if (floatVariable != nullptr && add != nullptr)
        floatVariable->set_Value(floatVariable->get_Value() + add->get_Value());
    if (!everyFrame)
        Finish();
}

void ToyFloatAdd::UpdateStep()
{
    if (floatVariable != nullptr && add != nullptr)
        floatVariable->set_Value(floatVariable->get_Value() + add->get_Value());
}

void ToyIntCompare::Compare()
{
    const int32_t a = integer1 != nullptr ? integer1->get_Value() : 0;
    const int32_t b = integer2 != nullptr ? integer2->get_Value() : 0;
    FsmEvent* outcome = a == b ? equal : (a < b ? lessThan : greaterThan);
    if (outcome != nullptr)
        get_Fsm()->EventToTarget(outcome);
}

void ToyIntCompare::Enter()
{
    Compare();
    if (!everyFrame)
        Finish();
}

void ToyIntCompare::UpdateStep() { Compare(); }

void ToyStringSwitch::Switch()
{
    if (stringVariable == nullptr || compareTo == nullptr || sendEvent == nullptr)
        return;
    String* text = stringVariable->get_Value();
    for (int32_t i = 0; i < compareTo->GetLength() && i < sendEvent->GetLength(); ++i)
    {
        FsmStringVariable* candidate = compareTo->GetUnchecked(i);
        if (candidate != nullptr && Managed::StringEquals(candidate->get_Value(), text))
        {
            if (FsmEvent* e = sendEvent->GetUnchecked(i))
                get_Fsm()->EventToTarget(e);
            return;
        }
    }
}

void ToyStringSwitch::Enter()
{
    Switch();
    if (!everyFrame)
        Finish();
}

void ToyStringSwitch::UpdateStep() { Switch(); }

VivovEngine::Transform* ToyMoveTo::Target()
{
    VivovEngine::GameObject* go = get_Fsm()->ResolveOwnerDefault(gameObject);
    if (go != m_Cached)
    {
        m_Cached = go;
        m_Transform = VivovEngine::Object::op_Implicit(go) ? go->transform() : nullptr;
        ++lookups;
    }
    return m_Transform;
}

void ToyMoveTo::Enter() { UpdateStep(); }

void ToyMoveTo::UpdateStep()
{
    VivovEngine::Transform* t = Target();
    if (t == nullptr || position == nullptr || position->IsNone())
        return;
    const VivovEngine::Vector3 from = t->position();
    const VivovEngine::Vector3 to = position->get_Value();
    const float step = speed != nullptr ? speed->get_Value() * static_cast<float>(StateKitTests::TestClock().delta) : 0.0f;
    VivovEngine::Vector3 d{to.x - from.x, to.y - from.y, to.z - from.z};
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (length <= step || length == 0.0f)
    {
        t->set_position(to);
        Finish();
        return;
    }
    const float k = step / length;
    t->set_position(VivovEngine::Vector3{from.x + d.x * k, from.y + d.y * k, from.z + d.z * k});
}

// ---- the bench's event recorder ----

namespace
{
std::map<int32_t, std::vector<std::string>>& Recordings()
{
    static std::map<int32_t, std::vector<std::string>> s_Recordings;
    return s_Recordings;
}

class BenchEventRecorder : public FsmAction
{
public:
    using Super = FsmAction;
    int32_t m_Target = 0;
    bool HandleEvent(FsmEvent* event) override
    {
        Recordings()[m_Target].push_back(event != nullptr ? Managed::ToUTF8(event->m_Name) : std::string("(none)"));
        return false;
    }
};
} // namespace

void RegisterToyActions()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    Managed::Image* image = Managed::CreateImage("StateKitToyActions.dll");
    RegisterAction<ToyFloatAdd>(image, "StateKit.Actions", "ToyFloatAdd");
    RegisterAction<ToyIntCompare>(image, "StateKit.Actions", "ToyIntCompare");
    RegisterAction<ToyStringSwitch>(image, "StateKit.Actions", "ToyStringSwitch");
    RegisterAction<ToyMoveTo>(image, "StateKit.Actions", "ToyMoveTo");
    Managed::DefineClass<BenchEventRecorder>(image, "StateKitTests", "BenchEventRecorder");
}

// ---- the bench ----

ActionBench::ActionBench(int32_t seed)
{
    static int32_t s_Next = 0;
    m_Recorder = ++s_Next;
    RegisterToyActions();
    TestLog::Open();
    VivovEngine::Random::InitState(seed);
    StateKitTests::TestClock() = StateKitTests::Clock{};
    m_Object = StateKitTests::MakeObject("Bench", false);
    m_Variables = Managed::New<FsmVariables>();
}

ActionBench::~ActionBench()
{
    StateKitTests::DestroyObject(m_Object);
    TestLog::Close();
}

namespace
{
template<class V, class T>
V* Declare(Managed::List<V*>*& list, const char* name, T value)
{
    if (list == nullptr)
        list = Managed::List<V*>::New();
    auto* v = Managed::New<V>(String::New(name));
    v->m_Value = value;
    list->Add(v);
    return v;
}
} // namespace

FsmFloatVariable* ActionBench::DeclareFloat(const char* name, float value)
{
    return Declare(m_Variables->m_FloatVariables, name, value);
}
FsmIntVariable* ActionBench::DeclareInt(const char* name, int32_t value)
{
    return Declare(m_Variables->m_IntVariables, name, value);
}
FsmStringVariable* ActionBench::DeclareString(const char* name, const char* value)
{
    return Declare(m_Variables->m_StringVariables, name, String::New(value));
}
FsmVector3Variable* ActionBench::DeclareVector3(const char* name, VivovEngine::Vector3 value)
{
    return Declare(m_Variables->m_Vector3Variables, name, value);
}

void ActionBench::Start(const std::vector<FsmAction*>& actions, const std::vector<std::string>& exitEvents)
{
    auto* recorder = Managed::New<BenchEventRecorder>();
    recorder->m_Target = m_Recorder;
    std::vector<FsmAction*> all{recorder};
    all.insert(all.end(), actions.begin(), actions.end());
    std::vector<std::pair<std::string, std::string>> transitions;
    for (const std::string& e : exitEvents)
        transitions.emplace_back(e, "Done");
    Fsm* machine = StateKitTests::BuildMachine("Run", {{"Run", all, transitions}, {"Done", {}, {}}});
    machine->m_Variables = m_Variables;
    m_Component = StateKitTests::AddMachine(m_Object, machine);
    StateKitTests::RunFrame();
}

void ActionBench::Frame(int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        StateKitTests::RunFrame();
}

Fsm* ActionBench::Machine() const { return m_Component != nullptr ? m_Component->get_Fsm() : nullptr; }

const std::vector<std::string>& ActionBench::Events() const { return Recordings()[m_Recorder]; }

} // namespace ToyActions
