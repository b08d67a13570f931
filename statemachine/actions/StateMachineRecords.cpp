#include "statemachine/actions/StateMachineRecords.h"

#include <bit>
#include <iterator>
#include <type_traits>
#include <memory>
#include <stdexcept>

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "game/serializer/HashPrimes.h"
#include "game/serializer/ManagedSaveFields.h"
#include "game/serializer/NestedSerializers.h"
#include "game/serializer/objects/DeserializationContext.h"
#include "game/serializer/objects/SaveTypeRegistry.h"
#include "game/serializer/objects/SerializationContext.h"
#include "platform/managed/GCHandle.h"
#include "platform/managed/Metadata.h"
#include "statemachine/actions/FsmVariableSerializers.h"
#include "statemachine/runtime/Fsm.h"
#include "statemachine/runtime/FsmVariables.h"
#include "statemachine/runtime/StateKitFSM.h"

using namespace StateKit;

namespace
{
constexpr int32_t kDisabledComponentTag = 0x1E65097E;
constexpr int32_t kFsmTag = 0x7544D2B7;
constexpr int32_t kVariablesTag = 0x65CA1377;
constexpr int32_t kMachineNameTag = static_cast<int32_t>(0x33F881D3u);
constexpr int32_t kVariableFlagTag = static_cast<int32_t>(0x8D59C9DCu);
constexpr int32_t kGameObjectVariablesTag = static_cast<int32_t>(0xD1CF1124u);
constexpr int32_t kObjectVariablesTag = static_cast<int32_t>(0x980AB980u);

// Tags of the fields whose numbers the generated records fix by the field's name.
int32_t NameTag(const char16_t* name)
{
    return TypeNameHash(name);
}
const int32_t kActiveStateTag = NameTag(u"activeStateName");
const int32_t kValueTag = NameTag(u"value");
const int32_t kFloatsTag = NameTag(u"floatVariables");
const int32_t kIntsTag = NameTag(u"intVariables");
const int32_t kBoolsTag = NameTag(u"boolVariables");
const int32_t kStringsTag = NameTag(u"stringVariables");
const int32_t kVector2sTag = NameTag(u"vector2Variables");
const int32_t kVector3sTag = NameTag(u"vector3Variables");
const int32_t kColorsTag = NameTag(u"colorVariables");
const int32_t kRectsTag = NameTag(u"rectVariables");
const int32_t kQuaternionsTag = NameTag(u"quaternionVariables");

// ---- plain variables: flag, name, value ------------------------------------------------------

template <class V>
void WriteValue(TaggedBinaryWriter& w, const V& value)
{
    if constexpr (std::is_same_v<V, float>)
        w.WriteFloat(kValueTag, value);
    else if constexpr (std::is_same_v<V, int32_t>)
        w.WriteInt(kValueTag, value);
    else if constexpr (std::is_same_v<V, bool>)
        w.WriteBool(kValueTag, value);
    else if constexpr (std::is_same_v<V, Managed::String*>)
        WriteString(w, kValueTag, value);
    else if constexpr (std::is_same_v<V, VivovEngine::Vector2>)
        w.WriteVector2(kValueTag, std::bit_cast<Vector2f>(value));
    else if constexpr (std::is_same_v<V, VivovEngine::Vector3>)
        w.WriteVector3(kValueTag, std::bit_cast<Vector3f>(value));
    else if constexpr (std::is_same_v<V, VivovEngine::Color>)
        w.WriteColor(kValueTag, std::bit_cast<SaveColor>(value));
    else if constexpr (std::is_same_v<V, VivovEngine::Rect>)
        w.WriteRect(kValueTag, std::bit_cast<SaveRect>(value));
    else
        w.WriteQuaternion(kValueTag, std::bit_cast<Quaternionf>(value));
}

template <class V>
V ReadValue(TaggedBinaryReader& r)
{
    if constexpr (std::is_same_v<V, float>)
        return r.ReadFloatField();
    else if constexpr (std::is_same_v<V, int32_t>)
        return r.ReadIntField();
    else if constexpr (std::is_same_v<V, bool>)
        return r.ReadBoolField();
    else if constexpr (std::is_same_v<V, Managed::String*>)
        return ReadStringField(r);
    else if constexpr (std::is_same_v<V, VivovEngine::Vector2>)
        return std::bit_cast<VivovEngine::Vector2>(r.ReadVector2Field());
    else if constexpr (std::is_same_v<V, VivovEngine::Vector3>)
        return std::bit_cast<VivovEngine::Vector3>(r.ReadVector3Field());
    else if constexpr (std::is_same_v<V, VivovEngine::Color>)
        return std::bit_cast<VivovEngine::Color>(r.ReadColorField());
    else if constexpr (std::is_same_v<V, VivovEngine::Rect>)
        return std::bit_cast<VivovEngine::Rect>(r.ReadRectField());
    else
        return std::bit_cast<VivovEngine::Quaternion>(r.ReadQuaternionField());
}

template <class T>
struct PlainVariable
{
    static void Write(T* v, SerializationContext& c)
    {
        TaggedBinaryWriter& w = c.GetWriter();
        w.WriteBool(kVariableFlagTag, v->m_UseVariable);
        WriteString(w, kMachineNameTag, v->m_Name);
        WriteValue(w, v->m_Value);
    }
    static T* Read(T* existing, DeserializationContext& c, int32_t end)
    {
        T* v = existing != nullptr ? existing : Managed::New<T>();
        TaggedBinaryReader& r = c.GetReader();
        while (r.HasMore(end))
        {
            const int32_t tag = r.ReadInt32();
            if (tag == kVariableFlagTag)
                v->m_UseVariable = r.ReadBoolField();
            else if (tag == kMachineNameTag)
                v->m_Name = ReadStringField(r);
            else if (tag == kValueTag)
                v->m_Value = ReadValue<decltype(v->m_Value)>(r);
            else
                r.SkipField();
        }
        return v;
    }
};

template <class T>
Managed::List<T*>* ReadList(DeserializationContext& c, typename NestedObjectSerializer<T>::ReadDelegate read)
{
    return NestedObjectSerializer<T>::template ReadList<Managed::List<T*>>(c, read);
}

// ---- variable set ----------------------------------------------------------------------------

void WriteVariables(FsmVariables* vars, SerializationContext& c)
{
    NestedObjectSerializer<FsmFloatVariable>::WriteList(kFloatsTag, vars->m_FloatVariables, c, &PlainVariable<FsmFloatVariable>::Write);
    NestedObjectSerializer<FsmIntVariable>::WriteList(kIntsTag, vars->m_IntVariables, c, &PlainVariable<FsmIntVariable>::Write);
    NestedObjectSerializer<FsmBoolVariable>::WriteList(kBoolsTag, vars->m_BoolVariables, c, &PlainVariable<FsmBoolVariable>::Write);
    NestedObjectSerializer<FsmStringVariable>::WriteList(kStringsTag, vars->m_StringVariables, c, &PlainVariable<FsmStringVariable>::Write);
    NestedObjectSerializer<FsmVector2Variable>::WriteList(kVector2sTag, vars->m_Vector2Variables, c, &PlainVariable<FsmVector2Variable>::Write);
    NestedObjectSerializer<FsmVector3Variable>::WriteList(kVector3sTag, vars->m_Vector3Variables, c, &PlainVariable<FsmVector3Variable>::Write);
    NestedObjectSerializer<FsmColorVariable>::WriteList(kColorsTag, vars->m_ColorVariables, c, &PlainVariable<FsmColorVariable>::Write);
    NestedObjectSerializer<FsmRectVariable>::WriteList(kRectsTag, vars->m_RectVariables, c, &PlainVariable<FsmRectVariable>::Write);
    NestedObjectSerializer<FsmQuaternionVariable>::WriteList(kQuaternionsTag, vars->m_QuaternionVariables, c,
                                                             &PlainVariable<FsmQuaternionVariable>::Write);
    NestedObjectSerializer<FsmGameObjectVariable>::WriteList(kGameObjectVariablesTag, vars->m_GameObjectVariables, c,
                                                             &FsmGameObjectVariableSerializer::Write);
    NestedObjectSerializer<FsmObjectVariable>::WriteList(kObjectVariablesTag, vars->m_ObjectVariables, c, &FsmObjectVariableSerializer::Write);
}

FsmVariables* ReadVariables(FsmVariables* existing, DeserializationContext& c, int32_t end)
{
    FsmVariables* vars = existing != nullptr ? existing : Managed::New<FsmVariables>();
    TaggedBinaryReader& r = c.GetReader();
    while (r.HasMore(end))
    {
        const int32_t tag = r.ReadInt32();
        if (tag == kFloatsTag)
            vars->m_FloatVariables = ReadList<FsmFloatVariable>(c, &PlainVariable<FsmFloatVariable>::Read);
        else if (tag == kIntsTag)
            vars->m_IntVariables = ReadList<FsmIntVariable>(c, &PlainVariable<FsmIntVariable>::Read);
        else if (tag == kBoolsTag)
            vars->m_BoolVariables = ReadList<FsmBoolVariable>(c, &PlainVariable<FsmBoolVariable>::Read);
        else if (tag == kStringsTag)
            vars->m_StringVariables = ReadList<FsmStringVariable>(c, &PlainVariable<FsmStringVariable>::Read);
        else if (tag == kVector2sTag)
            vars->m_Vector2Variables = ReadList<FsmVector2Variable>(c, &PlainVariable<FsmVector2Variable>::Read);
        else if (tag == kVector3sTag)
            vars->m_Vector3Variables = ReadList<FsmVector3Variable>(c, &PlainVariable<FsmVector3Variable>::Read);
        else if (tag == kColorsTag)
            vars->m_ColorVariables = ReadList<FsmColorVariable>(c, &PlainVariable<FsmColorVariable>::Read);
        else if (tag == kRectsTag)
            vars->m_RectVariables = ReadList<FsmRectVariable>(c, &PlainVariable<FsmRectVariable>::Read);
        else if (tag == kQuaternionsTag)
            vars->m_QuaternionVariables = ReadList<FsmQuaternionVariable>(c, &PlainVariable<FsmQuaternionVariable>::Read);
        else if (tag == kGameObjectVariablesTag)
            vars->m_GameObjectVariables = ReadList<FsmGameObjectVariable>(c, &FsmGameObjectVariableSerializer::Read);
        else if (tag == kObjectVariablesTag)
            vars->m_ObjectVariables = ReadList<FsmObjectVariable>(c, &FsmObjectVariableSerializer::Read);
        else
            r.SkipField();
    }
    return vars;
}

// ---- machine ---------------------------------------------------------------------------------

// Returns the machine to its saved state once the whole save has been read.
class RestoreActiveState : public DeferredAction
{
public:
    RestoreActiveState(Fsm* machine, Managed::String* state)
        : m_Machine(machine, Managed::GCHandle::kStrong), m_State(state, Managed::GCHandle::kStrong)
    {
    }
    void Run() override
    {
        auto* machine = m_Machine.GetAs<Fsm>();
        auto* state = m_State.GetAs<Managed::String>();
        if (machine == nullptr || state == nullptr || machine->GetState(state) == nullptr)
            return;
        if (!machine->m_Started)
            machine->m_StartState = state;
        else if (!Managed::StringEquals(machine->get_ActiveStateName(), state))
            machine->SetState(state);
    }

private:
    Managed::GCHandle m_Machine;
    Managed::GCHandle m_State;
};

void WriteMachine(Fsm* machine, SerializationContext& c)
{
    TaggedBinaryWriter& w = c.GetWriter();
    WriteString(w, kMachineNameTag, machine->m_Name);
    WriteString(w, kActiveStateTag, machine->get_ActiveStateName());
    NestedObjectSerializer<FsmVariables>::Write(kVariablesTag, machine->m_Variables, c, &WriteVariables);
}

Fsm* ReadMachine(Fsm* existing, DeserializationContext& c, int32_t end)
{
    Fsm* machine = existing != nullptr ? existing : Fsm::NewMachine();
    TaggedBinaryReader& r = c.GetReader();
    while (r.HasMore(end))
    {
        const int32_t tag = r.ReadInt32();
        if (tag == kMachineNameTag)
            machine->m_Name = ReadStringField(r);
        else if (tag == kActiveStateTag)
        {
            if (Managed::String* state = ReadStringField(r))
                c.AddPendingActivation(std::make_unique<RestoreActiveState>(machine, state));
        }
        else if (tag == kVariablesTag)
            machine->m_Variables = NestedObjectSerializer<FsmVariables>::Read(machine->m_Variables, c, &ReadVariables);
        else
            r.SkipField();
    }
    return machine;
}

StateKitFSM* ComponentOf(Object* target)
{
    auto* behaviour = dynamic_cast<::MonoBehaviour*>(target);
    auto* component = behaviour != nullptr ? static_cast<StateKitFSM*>(Managed::IsInstanceOf(
                                                 behaviour->GetInstance(), Managed::ManagedClassOf<StateKitFSM>::Get()))
                                           : nullptr;
    if (component == nullptr)
        throw std::logic_error("StateKitFSMSerializer: the target is not a state-machine component");
    return component;
}
} // namespace

void StateKitFSMSerializer::Write(Object* target, SerializationContext& context)
{
    StateKitFSM* component = ComponentOf(target);
    if (!static_cast<Behaviour*>(target)->GetEnabled())
        context.GetWriter().WriteMarker(kDisabledComponentTag);
    NestedObjectSerializer<Fsm>::Write(kFsmTag, component->m_Fsm, context, &WriteMachine);
}

void StateKitFSMSerializer::Read(Object* target, DeserializationContext& context, int32_t end)
{
    StateKitFSM* component = ComponentOf(target);
    TaggedBinaryReader& r = context.GetReader();
    while (r.HasMore(end))
    {
        const int32_t tag = r.ReadInt32();
        if (tag == kDisabledComponentTag)
        {
            r.Skip(4);
            static_cast<Behaviour*>(target)->SetEnabled(false);
        }
        else if (tag == kFsmTag)
            component->m_Fsm = NestedObjectSerializer<Fsm>::Read(component->m_Fsm, context, &ReadMachine);
        else
            r.SkipField();
    }
}

namespace
{
const SaveTypeRegistration kStateMachineRows[] = {
    {"StateKit", "StateKit.StateKitFSM", &StateKitFSMSerializer::Write, &StateKitFSMSerializer::Read},
};
} // namespace

void RegisterStateMachineSaveTypes()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    SaveTypeRegistry::AddTable(kStateMachineRows, std::size(kStateMachineRows));
}
