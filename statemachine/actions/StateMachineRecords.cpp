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
#include "game/serializer/objects/ObjectReferences.h"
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

// The state machine's active state is kept under the tag its field name hashes to.
const int32_t kActiveStateTag = TypeNameHash(u"activeStateName");

// The variable set: one nested array per variable kind.
constexpr int32_t kFloatsTag = static_cast<int32_t>(0x8D853550u);
constexpr int32_t kIntsTag = static_cast<int32_t>(0xD4835B30u);
constexpr int32_t kBoolsTag = static_cast<int32_t>(0x89892AD6u);
constexpr int32_t kStringsTag = static_cast<int32_t>(0x7D3BA9A4u);
constexpr int32_t kVector2sTag = static_cast<int32_t>(0xDB921430u);
constexpr int32_t kVector3sTag = static_cast<int32_t>(0x6217D290u);
constexpr int32_t kColorsTag = static_cast<int32_t>(0x2BE5CC30u);
constexpr int32_t kRectsTag = static_cast<int32_t>(0x206387CAu);
constexpr int32_t kQuaternionsTag = static_cast<int32_t>(0x98E1F57Eu);
constexpr int32_t kMaterialsTag = static_cast<int32_t>(0xBCC2CFD0u);
constexpr int32_t kTexturesTag = static_cast<int32_t>(0x0420A8B0u);
constexpr int32_t kArraysTag = static_cast<int32_t>(0x7A49A6F0u);
constexpr int32_t kEnumsTag = static_cast<int32_t>(0x5109FD84u);

// The value field of each plain variable kind.
template <class T>
constexpr int32_t kValueTag = 0;
template <> constexpr int32_t kValueTag<FsmBoolVariable> = static_cast<int32_t>(0x997CB70Eu);
template <> constexpr int32_t kValueTag<FsmFloatVariable> = static_cast<int32_t>(0x5B6F44A2u);
template <> constexpr int32_t kValueTag<FsmIntVariable> = static_cast<int32_t>(0xD91E2AF4u);
template <> constexpr int32_t kValueTag<FsmStringVariable> = static_cast<int32_t>(0x5C0C206Bu);
template <> constexpr int32_t kValueTag<FsmVector2Variable> = static_cast<int32_t>(0xA9C39235u);
template <> constexpr int32_t kValueTag<FsmVector3Variable> = static_cast<int32_t>(0xA9C39236u);
template <> constexpr int32_t kValueTag<FsmRectVariable> = static_cast<int32_t>(0xC4F468BEu);
template <> constexpr int32_t kValueTag<FsmQuaternionVariable> = static_cast<int32_t>(0x3BF50E78u);
template <> constexpr int32_t kValueTag<FsmColorVariable> = static_cast<int32_t>(0xD8C9FBC9u);

// Material and texture variables: the object variable's fields, without a persistent id.
constexpr int32_t kAssetTypeNameTag = static_cast<int32_t>(0x8D55292Du);
constexpr int32_t kAssetValueTag = static_cast<int32_t>(0x54376399u);

// Enumeration variables.
constexpr int32_t kEnumTypeNameTag = static_cast<int32_t>(0xDF52E234u);
constexpr int32_t kEnumValueTag = static_cast<int32_t>(0xD404CE35u);

// Array variables: the element kind, the element object type and one typed store per family.
constexpr int32_t kArrayElementTypeTag = static_cast<int32_t>(0x10557D3Du);
constexpr int32_t kArrayObjectTypeTag = static_cast<int32_t>(0xB54A010Cu);
constexpr int32_t kArrayFloatsTag = static_cast<int32_t>(0x81AA3CF1u);
constexpr int32_t kArrayIntsTag = static_cast<int32_t>(0x3A3B7556u);
constexpr int32_t kArrayBoolsTag = static_cast<int32_t>(0x3EC784C7u);
constexpr int32_t kArrayStringsTag = static_cast<int32_t>(0x096BB37Du);
constexpr int32_t kArrayVectorsTag = static_cast<int32_t>(0xD15174B7u);
constexpr int32_t kArrayObjectsTag = static_cast<int32_t>(0xB0237A3Fu);

// ---- plain variables: value, flag, name --------------------------------------------------------

template <class V>
void WriteValue(TaggedBinaryWriter& w, int32_t tag, const V& value)
{
    if constexpr (std::is_same_v<V, float>)
        w.WriteFloat(tag, value);
    else if constexpr (std::is_same_v<V, int32_t>)
        w.WriteInt(tag, value);
    else if constexpr (std::is_same_v<V, bool>)
        w.WriteBool(tag, value);
    else if constexpr (std::is_same_v<V, Managed::String*>)
        WriteString(w, tag, value);
    else if constexpr (std::is_same_v<V, VivovEngine::Vector2>)
        w.WriteVector2(tag, std::bit_cast<Vector2f>(value));
    else if constexpr (std::is_same_v<V, VivovEngine::Vector3>)
        w.WriteVector3(tag, std::bit_cast<Vector3f>(value));
    else if constexpr (std::is_same_v<V, VivovEngine::Color>)
        w.WriteColor(tag, std::bit_cast<SaveColor>(value));
    else if constexpr (std::is_same_v<V, VivovEngine::Rect>)
        w.WriteRect(tag, std::bit_cast<SaveRect>(value));
    else
        w.WriteQuaternion(tag, std::bit_cast<Quaternionf>(value));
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

// The two fields every variable kind ends with.
void WriteCommon(TaggedBinaryWriter& w, const NamedVariable* v)
{
    w.WriteBool(kVariableFlagTag, v->m_UseVariable);
    WriteString(w, kMachineNameTag, v->m_Name);
}

bool ReadCommon(TaggedBinaryReader& r, NamedVariable* v, int32_t tag)
{
    if (tag == kVariableFlagTag)
        v->m_UseVariable = r.ReadBoolField();
    else if (tag == kMachineNameTag)
        v->m_Name = ReadStringField(r);
    else
        return false;
    return true;
}

template <class T>
struct PlainVariable
{
    static void Write(T* v, SerializationContext& c)
    {
        TaggedBinaryWriter& w = c.GetWriter();
        WriteValue(w, kValueTag<T>, v->m_Value);
        WriteCommon(w, v);
    }
    static T* Read(T* existing, DeserializationContext& c, int32_t end)
    {
        T* v = existing != nullptr ? existing : Managed::New<T>();
        TaggedBinaryReader& r = c.GetReader();
        while (r.HasMore(end))
        {
            const int32_t tag = r.ReadInt32();
            if (tag == kValueTag<T>)
                v->m_Value = ReadValue<decltype(v->m_Value)>(r);
            else if (!ReadCommon(r, v, tag))
                r.SkipField();
        }
        return v;
    }
};

// Material and texture variables: the record type, and so the class made at load, comes from the
// array the element sits in.
template <class T>
struct AssetVariable
{
    static void Write(T* v, SerializationContext& c)
    {
        TaggedBinaryWriter& w = c.GetWriter();
        WriteString(w, kAssetTypeNameTag, v->m_TypeName);
        c.WriteObjectReference(kAssetValueTag, v->m_Value);
        WriteCommon(w, v);
    }
    static T* Read(T* existing, DeserializationContext& c, int32_t end)
    {
        T* v = existing != nullptr ? existing : Managed::New<T>();
        TaggedBinaryReader& r = c.GetReader();
        while (r.HasMore(end))
        {
            const int32_t tag = r.ReadInt32();
            if (tag == kAssetTypeNameTag)
            {
                v->m_TypeName = ReadStringField(r);
                v->m_ResolvedType = nullptr;
            }
            else if (tag == kAssetValueTag)
                v->m_Value = ReadObjectReference<VivovEngine::Object>(c);
            else if (!ReadCommon(r, v, tag))
                r.SkipField();
        }
        return v;
    }
};

void WriteEnumVariable(FsmEnumVariable* v, SerializationContext& c)
{
    TaggedBinaryWriter& w = c.GetWriter();
    WriteString(w, kEnumTypeNameTag, v->m_EnumTypeName);
    w.WriteInt(kEnumValueTag, v->m_IntValue);
    WriteCommon(w, v);
}

FsmEnumVariable* ReadEnumVariable(FsmEnumVariable* existing, DeserializationContext& c, int32_t end)
{
    FsmEnumVariable* v = existing != nullptr ? existing : Managed::New<FsmEnumVariable>();
    TaggedBinaryReader& r = c.GetReader();
    while (r.HasMore(end))
    {
        const int32_t tag = r.ReadInt32();
        if (tag == kEnumTypeNameTag)
        {
            // The type is found again from its name on first use.
            v->m_EnumTypeName = ReadStringField(r);
            v->m_EnumType = nullptr;
        }
        else if (tag == kEnumValueTag)
            v->m_IntValue = r.ReadIntField();
        else if (!ReadCommon(r, v, tag))
            r.SkipField();
    }
    v->m_CachedValue = nullptr;
    v->m_CachedInt = -1;
    return v;
}

// The array variable keeps its stored form; the live list is rebuilt from the stores on first use.
void WriteArrayVariable(FsmArray* v, SerializationContext& c)
{
    TaggedBinaryWriter& w = c.GetWriter();
    w.WriteInt(kArrayElementTypeTag, v->m_ElementType);
    WriteString(w, kArrayObjectTypeTag, v->m_ObjectTypeName);
    WriteBlittableArray(w, kArrayFloatsTag, v->m_FloatStore);
    WriteBlittableArray(w, kArrayIntsTag, v->m_IntStore);
    WriteBlittableArray(w, kArrayBoolsTag, v->m_BoolStore);
    WriteStringArray(w, kArrayStringsTag, v->m_StringStore);
    WriteBlittableArray(w, kArrayVectorsTag, v->m_VectorStore);
    WriteObjectReferenceArray(c, kArrayObjectsTag, v->m_ObjectStore, nullptr);
    WriteCommon(w, v);
}

FsmArray* ReadArrayVariable(FsmArray* existing, DeserializationContext& c, int32_t end)
{
    FsmArray* v = existing != nullptr ? existing : Managed::New<FsmArray>();
    TaggedBinaryReader& r = c.GetReader();
    while (r.HasMore(end))
    {
        const int32_t tag = r.ReadInt32();
        if (tag == kArrayElementTypeTag)
            v->m_ElementType = r.ReadIntField();
        else if (tag == kArrayObjectTypeTag)
            v->m_ObjectTypeName = ReadStringField(r);
        else if (tag == kArrayFloatsTag)
            v->m_FloatStore = ReadBlittableArray<Managed::ArrayOf<float>>(r);
        else if (tag == kArrayIntsTag)
            v->m_IntStore = ReadBlittableArray<Managed::ArrayOf<int32_t>>(r);
        else if (tag == kArrayBoolsTag)
            v->m_BoolStore = ReadBlittableArray<Managed::ArrayOf<bool>>(r);
        else if (tag == kArrayStringsTag)
            v->m_StringStore = ReadStringArray(r);
        else if (tag == kArrayVectorsTag)
            v->m_VectorStore = ReadBlittableArray<Managed::ArrayOf<VivovEngine::Vector4>>(r);
        else if (tag == kArrayObjectsTag)
            v->m_ObjectStore = ReadObjectReferenceArray<VivovEngine::Object>(c);
        else if (!ReadCommon(r, v, tag))
            r.SkipField();
    }
    v->m_ObjectType = nullptr;
    v->m_StoreInUse = nullptr;
    v->m_Values = nullptr;
    return v;
}

template <class T>
Managed::List<T*>* ReadList(DeserializationContext& c, typename NestedObjectSerializer<T>::ReadDelegate read)
{
    return NestedObjectSerializer<T>::template ReadList<Managed::List<T*>>(c, read);
}

// ---- variable set ----------------------------------------------------------------------------

template <class T>
void WritePlainList(int32_t tag, Managed::List<T*>* list, SerializationContext& c)
{
    NestedObjectSerializer<T>::WriteList(tag, list, c, &PlainVariable<T>::Write);
}

void WriteVariables(FsmVariables* vars, SerializationContext& c)
{
    WritePlainList(kFloatsTag, vars->m_FloatVariables, c);
    WritePlainList(kIntsTag, vars->m_IntVariables, c);
    WritePlainList(kBoolsTag, vars->m_BoolVariables, c);
    WritePlainList(kStringsTag, vars->m_StringVariables, c);
    WritePlainList(kVector2sTag, vars->m_Vector2Variables, c);
    WritePlainList(kVector3sTag, vars->m_Vector3Variables, c);
    WritePlainList(kColorsTag, vars->m_ColorVariables, c);
    WritePlainList(kRectsTag, vars->m_RectVariables, c);
    WritePlainList(kQuaternionsTag, vars->m_QuaternionVariables, c);
    NestedObjectSerializer<FsmGameObjectVariable>::WriteList(kGameObjectVariablesTag, vars->m_GameObjectVariables, c,
                                                             &FsmGameObjectVariableSerializer::Write);
    NestedObjectSerializer<FsmObjectVariable>::WriteList(kObjectVariablesTag, vars->m_ObjectVariables, c, &FsmObjectVariableSerializer::Write);
    NestedObjectSerializer<FsmMaterialVariable>::WriteList(kMaterialsTag, vars->m_MaterialVariables, c, &AssetVariable<FsmMaterialVariable>::Write);
    NestedObjectSerializer<FsmTextureVariable>::WriteList(kTexturesTag, vars->m_TextureVariables, c, &AssetVariable<FsmTextureVariable>::Write);
    NestedObjectSerializer<FsmArray>::WriteList(kArraysTag, vars->m_ArrayVariables, c, &WriteArrayVariable);
    NestedObjectSerializer<FsmEnumVariable>::WriteList(kEnumsTag, vars->m_EnumVariables, c, &WriteEnumVariable);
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
        else if (tag == kMaterialsTag)
            vars->m_MaterialVariables = ReadList<FsmMaterialVariable>(c, &AssetVariable<FsmMaterialVariable>::Read);
        else if (tag == kTexturesTag)
            vars->m_TextureVariables = ReadList<FsmTextureVariable>(c, &AssetVariable<FsmTextureVariable>::Read);
        else if (tag == kArraysTag)
            vars->m_ArrayVariables = ReadList<FsmArray>(c, &ReadArrayVariable);
        else if (tag == kEnumsTag)
            vars->m_EnumVariables = ReadList<FsmEnumVariable>(c, &ReadEnumVariable);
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
