// Building live actions from a state's stored action record and writing them back. Everything in
// the record comes from outside (scene files), so every position and count is checked against
// its list before use; an entry out of range reads as absent.

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

#include "platform/managed/Corlib.h"
#include "platform/managed/Exceptions.h"
#include "platform/managed/Runtime.h"
#include "scripting/engine/Debug.h"
#include "statemachine/runtime/Fsm.h"
#include "statemachine/runtime/FsmGlobals.h"
#include "statemachine/runtime/FsmActionShape.h"
#include "statemachine/runtime/FsmReflection.h"
#include "statemachine/runtime/FsmUtilities.h"
#include "statemachine/runtime/StateKitFSM.h"

namespace StateKit
{
using Managed::ArrayOf;
using Managed::Class;
using Managed::Field;
using Managed::List;
using Managed::ManagedObject;
using Managed::String;

bool FsmActionData::s_NeedsResave = false;

namespace
{
// The old name that was renamed outright, and the namespace stored names lacked before.
constexpr const char* kOldActionTypeName = "StateKit.Actions.SendMessageAction";
constexpr const char* kNewActionTypeName = "StateKit.Actions.SendMessage";
constexpr const char* kActionNamespacePrefix = "StateKit.Actions.";

template<class T>
int32_t Count(const List<T>* list)
{
    return list != nullptr ? list->GetCount() : 0;
}

template<class T>
T At(const List<T>* list, int32_t i, T fallback = T{})
{
    if (list == nullptr || i < 0 || i >= list->GetCount())
        return fallback;
    return list->Get(i);
}

template<class T>
List<T>* Ensure(List<T>*& list)
{
    if (list == nullptr)
        list = List<T>::New();
    return list;
}

template<class T>
const Class* C()
{
    return Managed::ClassOf<T>();
}

void ConsoleError(const std::string& text) { VivovEngine::Debug::LogError(text.c_str()); }

std::string ShortTypeName(String* name) { return Managed::ToUTF8(FsmHelpers::ShortTypeName(name)); }

std::string StateLabel(FsmState* state) { return Managed::ToUTF8(FsmHelpers::StateLabel(state)); }

bool IsEngineObjectType(const Class* type)
{
    const Class* base = C<VivovEngine::Object*>();
    return type != nullptr && base != nullptr && type != base && type->HasParent(base);
}

bool IsAssignable(const Class* type, const Class* base) { return type != nullptr && base != nullptr && type->HasParent(base); }

void StoreRef(void* slot, ManagedObject* value) { std::memcpy(slot, &value, sizeof value); }
ManagedObject* LoadRef(const void* slot)
{
    ManagedObject* value = nullptr;
    std::memcpy(&value, slot, sizeof value);
    return value;
}

void ReportError(FsmActionLoadContext* context, const std::string& text)
{
    FsmActionData::LogLoadError(*context, String::New(text));
}

void ReportInfo(FsmActionLoadContext* context, const std::string& text)
{
    FsmActionData::LogLoadInfo(*context, String::New(text));
}

template<class V>
V* NamedOrSelf(V* v, Fsm* machine, V* (Fsm::*lookup)(String*))
{
    if (v == nullptr || v->m_Name == nullptr || v->m_Name->GetLength() == 0 || machine == nullptr)
        return v;
    return (machine->*lookup)(v->m_Name);
}
} // namespace

FsmActionData::FsmActionData()
{
    m_ActionTypeNames = List<String*>::New();
    m_ActionDisplayNames = List<String*>::New();
    m_ActionEnabled = List<bool>::New();
    m_ActionPersistedFlags = List<bool>::New();
    m_ActionFirstParams = List<int32_t>::New();
    m_ActionLayoutHashes = List<int32_t>::New();
    m_ByteStore = List<uint8_t>::New();
    m_ParamKinds = List<FsmParamKind>::New();
    m_ParamFieldNames = List<String*>::New();
    m_ParamValuePositions = List<int32_t>::New();
    m_ParamByteCounts = List<int32_t>::New();
}

int32_t FsmActionData::get_ActionCount() const
{
    if (m_CodeActions != nullptr)
        return m_CodeActions->GetLength();
    return Count(m_ActionTypeNames);
}

bool FsmActionData::UsesVariableLists() const
{
    return Count(m_ArrayVariables) > 0 || Count(m_EnumVariables) > 0 || Count(m_FloatVariables) > 0 ||
           Count(m_IntVariables) > 0 || Count(m_BoolVariables) > 0 || Count(m_Vector2Variables) > 0 ||
           Count(m_Vector3Variables) > 0 || Count(m_ColorVariables) > 0 || Count(m_RectVariables) > 0 ||
           Count(m_QuaternionVariables) > 0 || Count(m_StringValues) > 0;
}

// ---- types, fields, hashes -----------------------------------------------------------------------

FsmParamKind FsmActionData::GetParamKind(const Class* type)
{
    using K = FsmParamKind;
    if (type == nullptr)
        return K::Unsupported;
    const std::pair<const Class*, K> exact[] = {
        {C<int32_t>(), K::Integer}, {C<bool>(), K::Boolean}, {C<float>(), K::Float}, {C<String*>(), K::String},
        {C<VivovEngine::Color>(), K::Color}, {C<VivovEngine::Vector2>(), K::Vector2}, {C<VivovEngine::Vector3>(), K::Vector3},
        {C<VivovEngine::Vector4>(), K::Vector4}, {C<VivovEngine::Rect>(), K::Rect}, {C<VivovEngine::Quaternion>(), K::Quaternion},
        {C<VivovEngine::GameObject*>(), K::GameObject}, {C<FsmFloatVariable*>(), K::FloatVariable},
        {C<FsmIntVariable*>(), K::IntVariable}, {C<FsmBoolVariable*>(), K::BoolVariable},
        {C<FsmStringVariable*>(), K::StringVariable}, {C<FsmGameObjectVariable*>(), K::GameObjectVariable},
        {C<FsmOwnerDefault*>(), K::OwnerDefault}, {C<FsmEvent*>(), K::Event}, {C<FsmObjectVariable*>(), K::ObjectVariable},
        {C<FsmColorVariable*>(), K::ColorVariable}, {C<FsmVector3Variable*>(), K::Vector3Variable},
        {C<FsmRectVariable*>(), K::RectVariable}, {C<FsmEventTarget*>(), K::EventTarget},
        {C<FsmMaterialVariable*>(), K::MaterialVariable}, {C<FsmTextureVariable*>(), K::TextureVariable},
        {C<FsmQuaternionVariable*>(), K::QuaternionVariable}, {C<FsmVector2Variable*>(), K::Vector2Variable},
        {C<FsmArray*>(), K::ArrayVariable}, {C<FsmEnumVariable*>(), K::EnumVariable},
        {C<FsmCallArguments*>(), K::CallArguments}, {C<FsmAnimationCurveValue*>(), K::AnimationCurve},
        {C<FsmLayoutOption*>(), K::LayoutOption}, {C<FsmPropertyBinding*>(), K::PropertyBinding},
        {C<FsmTemplateRunner*>(), K::TemplateRunner}, {C<FsmAnyValue*>(), K::AnyValue},
    };
    for (const auto& [cls, kind] : exact)
        if (cls == type)
            return kind;
    if (type->IsArray())
        return K::Array;
    if (IsEngineObjectType(type))
        return K::ObjectReference;
    if (type->IsEnum())
        return K::Enum;
    if (!type->IsValueType())
        return K::CustomType;
    return K::Unsupported;
}

const Class* FsmActionData::GetActionType(String* name)
{
    // FsmReflection caches found names and searches again for unknown ones.
    return FsmReflection::FindType(name);
}

const std::vector<const Field*>& FsmActionData::GetFields(const Class* type)
{
    static std::unordered_map<const Class*, std::vector<const Field*>> s_Fields;
    auto it = s_Fields.find(type);
    if (it != s_Fields.end())
        return it->second;
    return s_Fields.emplace(type, FsmReflection::GetPublicFields(type)).first->second;
}

namespace
{
std::unordered_map<const Class*, int32_t>& HashCache()
{
    static std::unordered_map<const Class*, int32_t> s_Hashes;
    return s_Hashes;
}
} // namespace

int32_t FsmActionData::GetActionTypeHash(const Class* type)
{
    auto& cache = HashCache();
    if (auto it = cache.find(type); it != cache.end())
        return it->second;
    int32_t hash = ComputeHash(String::New(FsmActionRegistry::LayoutHashInput(type)));
    cache.emplace(type, hash);
    return hash;
}

int32_t FsmActionData::ComputeHash(String* text)
{
    uint32_t h = 0;
    auto mix = [&h](uint8_t b) {
        h += b;
        h += h << 10;
        h ^= h >> 6;
    };
    if (text != nullptr)
        for (char16_t unit : text->View())
        {
            mix(static_cast<uint8_t>(unit & 0xFF));
            mix(static_cast<uint8_t>(unit >> 8));
        }
    h += h << 3;
    h ^= h >> 11;
    h += h << 15;
    return static_cast<int32_t>(h % 100000000u);
}

String* FsmActionData::FixActionTypeName(String* name)
{
    std::string text = Managed::ToUTF8(name);
    if (text == kOldActionTypeName)
        return String::New(kNewActionTypeName);
    return String::New(std::string(kActionNamespacePrefix) + text);
}

String* FsmActionData::TypeName(const Class* type)
{
    if (type == nullptr)
        return String::Empty();
    std::string name = type->GetFullName();
    for (char& ch : name)
        if (ch == '/')
            ch = '+';
    return String::New(name);
}

// ---- loading -------------------------------------------------------------------------------------

FsmByteView FsmActionData::Snapshot() const
{
    if (m_ByteSnapshot == nullptr)
        return FsmByteView{nullptr, 0, true};
    return FsmByteView{m_ByteSnapshot->GetData(), m_ByteSnapshot->GetLength(), true};
}

bool FsmActionData::CurrentFormat(Fsm* machine) const
{
    int32_t version = machine != nullptr ? machine->m_DataVersion : 2;
    return version > 1;
}

ArrayOf<FsmAction*> FsmActionData::LoadActions(FsmState* state)
{
    if (m_CodeActions != nullptr)
        return m_CodeActions;
    FsmActionLoadContext context;
    context.state = state;
    context.machine = state != nullptr ? state->m_Fsm : nullptr;
    int32_t n = Count(m_ActionTypeNames);
    auto actions = ArrayOf<FsmAction*>::New(n);
    int32_t bytes = Count(m_ByteStore);
    m_ByteSnapshot = ArrayOf<uint8_t>::New(bytes);
    if (bytes > 0)
        std::memcpy(m_ByteSnapshot->GetData(), m_ByteStore->GetItemsArray()->GetData(), static_cast<size_t>(bytes));
    s_NeedsResave = false;
    for (int32_t i = 0; i < n; ++i)
        actions->GetUnchecked(i) = CreateAction(context, i);
    if (s_NeedsResave && !FsmGlobals::s_ForcePlayingMode)
    {
        SaveActions(state, actions);
        ArrayOf<FsmAction*> second = LoadActions(state);
        if (context.machine != nullptr)
            context.machine->m_UpgradePending = true;
        return second;
    }
    return actions;
}

FsmAction* FsmActionData::CreateAction(FsmState* state, int32_t actionIndex)
{
    FsmActionLoadContext context;
    context.state = state;
    context.machine = state != nullptr ? state->m_Fsm : nullptr;
    return CreateAction(context, actionIndex);
}

FsmAction* FsmActionData::CreateAction(FsmActionLoadContext& context, int32_t a)
{
    context.actionIndex = a;
    if (context.machine == nullptr)
        ConsoleError("Loading actions of a state that has no machine: " + StateLabel(context.state));
    String* name = At(m_ActionTypeNames, a);
    const Class* type = GetActionType(name);
    auto placeholder = [&]() -> FsmAction* {
        auto* missing = Managed::New<FsmMissingAction>();
        std::string shortName = ShortTypeName(name);
        missing->m_ActionName = String::New(shortName);
        context.currentAction = missing;
        ReportError(&context, "missing action: " + shortName);
        ConsoleError("Missing action " + shortName + " in " + StateLabel(context.state));
        return missing;
    };
    if (type == nullptr)
    {
        String* fixed = FixActionTypeName(name);
        type = GetActionType(fixed);
        if (type == nullptr)
            return placeholder();
        ReportInfo(&context, "action type " + Managed::ToUTF8(name) + " is now " + Managed::ToUTF8(fixed));
        s_NeedsResave = true;
        name = fixed;
    }
    ManagedObject* object = Managed::AllocateObject(type);
    if (object == nullptr || Managed::IsInstanceOf(object, C<FsmAction*>()) == nullptr ||
        !Managed::RunDefaultConstructor(object, nullptr))
        return placeholder();
    auto* action = static_cast<FsmAction*>(object);
    context.currentAction = action;

    bool consistent = Count(m_ParamKinds) == Count(m_ParamFieldNames) && Count(m_ParamKinds) == Count(m_ParamValuePositions);
    if (At(m_ActionLayoutHashes, a, -1) != GetActionTypeHash(type))
    {
        action->ResetParameters();
        if (Count(m_ParamKinds) == Count(m_ParamValuePositions))
        {
            try
            {
                LoadActionFieldsByName(context, type, action, a);
            }
            catch (const Managed::ManagedThrow&)
            {
                ReportError(&context, "loading the changed fields of " + ShortTypeName(name) + " failed");
                throw;
            }
        }
        else
        {
            ReportError(&context, "the stored parameters of " + ShortTypeName(name) + " are inconsistent; defaults kept");
            ConsoleError("Inconsistent stored parameters of " + ShortTypeName(name) + " in " + StateLabel(context.state));
        }
        consistent = false;
    }
    m_ParamCursor = At(m_ActionFirstParams, a);
    if (consistent)
    {
        for (const Field* field : GetFields(type))
        {
            context.currentFieldName = String::New(field->GetName());
            try
            {
                LoadField(context.machine, action, field, m_ParamCursor);
            }
            catch (const Managed::ManagedThrow& failure)
            {
                String* message = failure.GetException() != nullptr ? failure.GetException()->GetMessage() : nullptr;
                ConsoleError("Loading action field failed: " + Managed::ToUTF8(context.state ? context.state->m_Name : nullptr) +
                             " : " + Managed::ToUTF8(name) + " : " + field->GetName() + " : " + Managed::ToUTF8(message));
            }
            ++m_ParamCursor;
        }
    }
    if (a < Count(m_ActionDisplayNames))
    {
        action->m_Name = m_ActionDisplayNames->Get(a);
        if (!FsmGlobals::s_ForcePlayingMode && Managed::ToUTF8(action->m_Name) == kAutoNameMarker)
        {
            action->m_Name = action->MakeAutoName();
            action->m_AutoNamed = true;
        }
    }
    if (a < Count(m_ActionEnabled))
        action->m_Enabled = m_ActionEnabled->Get(a);
    action->m_PersistedFlag = At(m_ActionPersistedFlags, a, true);
    return action;
}

void FsmActionData::LoadField(Fsm* machine, ManagedObject* target, const Field* field, int32_t paramIndex)
{
    if (target == nullptr || field == nullptr)
        return;
    void* slot = reinterpret_cast<uint8_t*>(target) + field->GetOffset();
    ReadValue(machine, field->GetType().GetClass(), slot, paramIndex, false);
}

void FsmActionData::LoadArrayElement(Fsm* machine, Managed::Array* array, const Class* elementType, int32_t e, int32_t i)
{
    if (array == nullptr || e < 0 || e >= array->GetLength() || i >= Count(m_ParamValuePositions))
        return;
    void* slot = array->GetElementAddress(e, elementType->GetStorageSize());
    ReadValue(machine, elementType, slot, i, true);
}

namespace
{
template<class V>
V* ReadTypedVariable(Fsm* machine, bool current, List<V*>* list, int32_t pos, V* (Fsm::*lookup)(String*),
                     const List<int32_t>* byteCounts, int32_t i,
                     V* (*legacy)(Fsm*, FsmByteView, int32_t, int32_t), FsmByteView bytes)
{
    if (machine == nullptr)
    {
        ConsoleError("A typed variable parameter was loaded without a machine.");
        return Managed::New<V>();
    }
    if (current)
    {
        V* v = At(list, pos);
        if (v == nullptr)
            return Managed::New<V>();
        return NamedOrSelf(v, machine, lookup);
    }
    if (byteCounts == nullptr)
    {
        ConsoleError("A legacy variable record has no byte counts (data version " + std::to_string(machine->m_DataVersion) + ").");
        return Managed::New<V>();
    }
    return legacy(machine, bytes, pos, At(byteCounts, i));
}
} // namespace

bool FsmActionData::ReadValue(Fsm* machine, const Class* type, void* slot, int32_t i, bool element)
{
    if (type == nullptr)
        return false;
    const int32_t pos = At(m_ParamValuePositions, i);
    const FsmByteView bytes = Snapshot();
    const bool current = CurrentFormat(machine);
    const bool stringsInList = current && Count(m_StringValues) > 0;
    auto setRef = [slot](ManagedObject* v) { StoreRef(slot, v); };
    auto setValue = [slot](const auto& v) { std::memcpy(slot, &v, sizeof v); };

#define STATEKIT_TYPED(V, LIST, LOOKUP, LEGACY)                                                                 \
    if (type == C<V*>())                                                                                           \
    {                                                                                                              \
        setRef(ReadTypedVariable<V>(machine, current, LIST, pos, &Fsm::LOOKUP, m_ParamByteCounts, i,            \
                                    &FsmByteCodec::LEGACY, bytes));                                                \
        return true;                                                                                               \
    }
    STATEKIT_TYPED(FsmFloatVariable, m_FloatVariables, GetFsmFloat, BytesToFloatVariable)
    STATEKIT_TYPED(FsmIntVariable, m_IntVariables, GetFsmInt, BytesToIntVariable)
    STATEKIT_TYPED(FsmBoolVariable, m_BoolVariables, GetFsmBool, BytesToBoolVariable)
    STATEKIT_TYPED(FsmVector2Variable, m_Vector2Variables, GetFsmVector2, BytesToVector2Variable)
    STATEKIT_TYPED(FsmVector3Variable, m_Vector3Variables, GetFsmVector3, BytesToVector3Variable)
    STATEKIT_TYPED(FsmRectVariable, m_RectVariables, GetFsmRect, BytesToRectVariable)
    STATEKIT_TYPED(FsmQuaternionVariable, m_QuaternionVariables, GetFsmQuaternion, BytesToQuaternionVariable)
    STATEKIT_TYPED(FsmColorVariable, m_ColorVariables, GetFsmColor, BytesToColorVariable)
#undef STATEKIT_TYPED

    if (type == C<FsmGameObjectVariable*>())
    {
        FsmGameObjectVariable* v = At(m_GameObjectVariables, pos);
        setRef(v == nullptr ? Managed::New<FsmGameObjectVariable>() : NamedOrSelf(v, machine, &Fsm::GetFsmGameObject));
        return true;
    }
    if (type == C<FsmStringVariable*>())
    {
        FsmStringVariable* v = At(m_StringVariables, pos);
        setRef(v == nullptr ? Managed::New<FsmStringVariable>() : NamedOrSelf(v, machine, &Fsm::GetFsmString));
        return true;
    }
    if (type == C<FsmObjectVariable*>())
    {
        FsmObjectVariable* v = At(m_ObjectVariables, pos);
        setRef(v == nullptr ? Managed::New<FsmObjectVariable>() : NamedOrSelf(v, machine, &Fsm::GetFsmObject));
        return true;
    }
    if (type == C<FsmArray*>())
    {
        FsmArray* v = At(m_ArrayVariables, pos);
        setRef(v == nullptr ? Managed::New<FsmArray>() : NamedOrSelf(v, machine, &Fsm::GetFsmArray));
        return true;
    }
    if (type == C<FsmEnumVariable*>())
    {
        FsmEnumVariable* v = At(m_EnumVariables, pos);
        setRef(v == nullptr ? Managed::New<FsmEnumVariable>() : NamedOrSelf(v, machine, &Fsm::GetFsmEnum));
        return true;
    }
    if (type == C<FsmMaterialVariable*>() || type == C<FsmTextureVariable*>())
    {
        bool material = type == C<FsmMaterialVariable*>();
        FsmObjectVariable* v = At(m_ObjectVariables, pos);
        if (v != nullptr && Managed::IsInstanceOf(v, type) == nullptr)
            v = nullptr; // an entry of another kind is not reinterpreted
        if (v == nullptr)
            setRef(material ? static_cast<ManagedObject*>(Managed::New<FsmMaterialVariable>())
                            : static_cast<ManagedObject*>(Managed::New<FsmTextureVariable>()));
        else if (v->m_Name == nullptr || v->m_Name->GetLength() == 0 || machine == nullptr)
            setRef(material ? static_cast<ManagedObject*>(Managed::New<FsmMaterialVariable>(static_cast<FsmMaterialVariable*>(v)))
                            : static_cast<ManagedObject*>(Managed::New<FsmTextureVariable>(static_cast<FsmTextureVariable*>(v))));
        else
            setRef(material ? static_cast<ManagedObject*>(machine->GetFsmMaterial(v->m_Name))
                            : static_cast<ManagedObject*>(machine->GetFsmTexture(v->m_Name)));
        return true;
    }
    if (type == C<FsmOwnerDefault*>())
    {
        FsmOwnerDefault* v = At(m_OwnerDefaults, pos);
        if (v == nullptr)
            v = Managed::New<FsmOwnerDefault>();
        else if (v->m_OwnerOption != 0)
            v->m_GameObject = NamedOrSelf(v->m_GameObject, machine, &Fsm::GetFsmGameObject);
        setRef(v);
        return true;
    }
    if (type == C<FsmEventTarget*>() && !element)
    {
        FsmEventTarget* v = At(m_EventTargets, pos);
        if (v == nullptr)
            v = Managed::New<FsmEventTarget>();
        else
        {
            v->m_ExcludeSelf = NamedOrSelf(v->m_ExcludeSelf, machine, &Fsm::GetFsmBool);
            if (v->m_GameObject != nullptr)
                v->m_GameObject->m_GameObject = NamedOrSelf(v->m_GameObject->m_GameObject, machine, &Fsm::GetFsmGameObject);
            v->m_MachineName = NamedOrSelf(v->m_MachineName, machine, &Fsm::GetFsmString);
            v->m_SendToChildren = NamedOrSelf(v->m_SendToChildren, machine, &Fsm::GetFsmBool);
        }
        setRef(v);
        return true;
    }
    if (type == C<FsmAnyValue*>())
    {
        FsmAnyValue* v = At(m_AnyValues, pos);
        if (v == nullptr)
            v = Managed::New<FsmAnyValue>();
        else if (machine != nullptr && v->m_BoundName != nullptr && v->m_BoundName->GetLength() != 0)
            v->SetNamedVar(machine->m_Variables->GetVariable(v->m_BoundName));
        setRef(v);
        return true;
    }
    if (type == C<FsmLayoutOption*>())
    {
        FsmLayoutOption* v = At(m_LayoutOptions, pos);
        if (v == nullptr)
            v = Managed::New<FsmLayoutOption>();
        else
        {
            v->m_BoolValue = NamedOrSelf(v->m_BoolValue, machine, &Fsm::GetFsmBool);
            v->m_FloatValue = NamedOrSelf(v->m_FloatValue, machine, &Fsm::GetFsmFloat);
        }
        setRef(v);
        return true;
    }
    if (type == C<FsmCallArguments*>())
    {
        FsmCallArguments* v = At(m_CallArguments, pos);
        if (v == nullptr)
            v = Managed::New<FsmCallArguments>();
        else
        {
            // The colour argument is not bound by name.
            v->m_BoolParameter = NamedOrSelf(v->m_BoolParameter, machine, &Fsm::GetFsmBool);
            v->m_FloatParameter = NamedOrSelf(v->m_FloatParameter, machine, &Fsm::GetFsmFloat);
            v->m_GameObjectParameter = NamedOrSelf(v->m_GameObjectParameter, machine, &Fsm::GetFsmGameObject);
            v->m_IntParameter = NamedOrSelf(v->m_IntParameter, machine, &Fsm::GetFsmInt);
            v->m_MaterialParameter = NamedOrSelf(v->m_MaterialParameter, machine, &Fsm::GetFsmMaterial);
            v->m_ObjectParameter = NamedOrSelf(v->m_ObjectParameter, machine, &Fsm::GetFsmObject);
            v->m_QuaternionParameter = NamedOrSelf(v->m_QuaternionParameter, machine, &Fsm::GetFsmQuaternion);
            v->m_RectParameter = NamedOrSelf(v->m_RectParameter, machine, &Fsm::GetFsmRect);
            v->m_StringParameter = NamedOrSelf(v->m_StringParameter, machine, &Fsm::GetFsmString);
            v->m_TextureParameter = NamedOrSelf(v->m_TextureParameter, machine, &Fsm::GetFsmTexture);
            v->m_Vector2Parameter = NamedOrSelf(v->m_Vector2Parameter, machine, &Fsm::GetFsmVector2);
            v->m_Vector3Parameter = NamedOrSelf(v->m_Vector3Parameter, machine, &Fsm::GetFsmVector3);
            v->m_EnumParameter = NamedOrSelf(v->m_EnumParameter, machine, &Fsm::GetFsmEnum);
            v->m_ArrayParameter = NamedOrSelf(v->m_ArrayParameter, machine, &Fsm::GetFsmArray);
        }
        setRef(v);
        return true;
    }
    if (type == C<FsmPropertyBinding*>())
    {
        FsmPropertyBinding* v = At(m_PropertyBindings, pos);
        if (v == nullptr)
            v = Managed::New<FsmPropertyBinding>();
        else
        {
            v->m_TargetObject = NamedOrSelf(v->m_TargetObject, machine, &Fsm::GetFsmObject);
            v->m_BoolParameter = NamedOrSelf(v->m_BoolParameter, machine, &Fsm::GetFsmBool);
            v->m_FloatParameter = NamedOrSelf(v->m_FloatParameter, machine, &Fsm::GetFsmFloat);
            v->m_GameObjectParameter = NamedOrSelf(v->m_GameObjectParameter, machine, &Fsm::GetFsmGameObject);
            v->m_IntParameter = NamedOrSelf(v->m_IntParameter, machine, &Fsm::GetFsmInt);
            v->m_MaterialParameter = NamedOrSelf(v->m_MaterialParameter, machine, &Fsm::GetFsmMaterial);
            v->m_ObjectParameter = NamedOrSelf(v->m_ObjectParameter, machine, &Fsm::GetFsmObject);
            v->m_QuaternionParameter = NamedOrSelf(v->m_QuaternionParameter, machine, &Fsm::GetFsmQuaternion);
            v->m_RectParameter = NamedOrSelf(v->m_RectParameter, machine, &Fsm::GetFsmRect);
            v->m_StringParameter = NamedOrSelf(v->m_StringParameter, machine, &Fsm::GetFsmString);
            v->m_TextureParameter = NamedOrSelf(v->m_TextureParameter, machine, &Fsm::GetFsmTexture);
            v->m_ColorParameter = NamedOrSelf(v->m_ColorParameter, machine, &Fsm::GetFsmColor);
            v->m_Vector2Parameter = NamedOrSelf(v->m_Vector2Parameter, machine, &Fsm::GetFsmVector2);
            v->m_Vector3Parameter = NamedOrSelf(v->m_Vector3Parameter, machine, &Fsm::GetFsmVector3);
            v->m_EnumParameter = NamedOrSelf(v->m_EnumParameter, machine, &Fsm::GetFsmEnum);
            v->m_ArrayParameter = NamedOrSelf(v->m_ArrayParameter, machine, &Fsm::GetFsmArray);
        }
        setRef(v);
        return true;
    }
    if (type == C<FsmTemplateRunner*>() && !element)
    {
        FsmTemplateRunner* v = At(m_TemplateRunners, pos);
        if (v != nullptr)
            for (int32_t o = 0; v->m_Overrides != nullptr && o < v->m_Overrides->GetLength(); ++o)
            {
                FsmVariableOverride* entry = v->m_Overrides->GetUnchecked(o);
                if (entry == nullptr)
                    continue;
                Fsm* templateMachine = v->m_Template != nullptr ? v->m_Template->m_Machine : nullptr;
                if (templateMachine != nullptr && entry->m_Variable != nullptr && entry->m_Variable->UsesVariable())
                    entry->m_Variable = templateMachine->m_Variables->GetVariable(entry->m_Variable->m_Name);
                if (entry->m_Value != nullptr && machine != nullptr)
                {
                    NamedVariable* bound = entry->m_Value->GetNamedVar();
                    if (bound != nullptr && bound->UsesVariable())
                        entry->m_Value->SetNamedVar(machine->m_Variables->GetVariable(bound->m_Name));
                }
            }
        setRef(v);
        return true;
    }
    if (type == C<FsmAnimationCurveValue*>())
    {
        FsmAnimationCurveValue* v = At(m_AnimationCurves, pos);
        if (v == nullptr)
        {
            v = Managed::New<FsmAnimationCurveValue>();
            v->m_Curve = VivovEngine::AnimationCurve::Create();
        }
        setRef(v);
        return true;
    }
    if (type == C<FsmEvent*>())
    {
        if (stringsInList)
        {
            String* eventName = At(m_StringValues, pos);
            setRef(eventName == nullptr || eventName->GetLength() == 0 ? nullptr : FsmEvent::GetFsmEvent(eventName));
        }
        else
            setRef(FsmByteCodec::BytesToEvent(bytes, pos, At(m_ParamByteCounts, i)));
        return true;
    }
    if (type == C<String*>())
    {
        if (stringsInList)
            setRef(At(m_StringValues, pos));
        else
            setRef(FsmByteCodec::BytesToString(bytes, pos, At(m_ParamByteCounts, i)));
        return true;
    }
    if (type == C<float>())
        return setValue(FsmByteCodec::BytesToFloat(bytes, pos)), true;
    if (type == C<int32_t>())
        return setValue(FsmByteCodec::BytesToInt(bytes, pos)), true;
    if (type == C<bool>())
        return setValue(FsmByteCodec::BytesToBool(bytes, pos)), true;
    if (type == C<VivovEngine::Color>())
        return setValue(FsmByteCodec::BytesToColor(bytes, pos)), true;
    if (type == C<VivovEngine::Vector2>())
        return setValue(FsmByteCodec::BytesToVector2(bytes, pos)), true;
    if (type == C<VivovEngine::Vector3>())
        return setValue(FsmByteCodec::BytesToVector3(bytes, pos)), true;
    if (type == C<VivovEngine::Vector4>())
        return setValue(FsmByteCodec::BytesToVector4(bytes, pos)), true;
    if (type == C<VivovEngine::Rect>())
        return setValue(FsmByteCodec::BytesToRect(bytes, pos)), true;

    if (type->IsEnum())
    {
        int32_t value = FsmByteCodec::BytesToInt(bytes, pos);
        uint32_t size = type->GetValueSize();
        std::memset(slot, 0, size);
        std::memcpy(slot, &value, std::min<size_t>(size, sizeof value));
        return true;
    }
    if (IsAssignable(type, C<FsmObjectVariable*>()))
    {
        FsmObjectVariable* v = At(m_ObjectVariables, pos);
        if (v != nullptr && Managed::IsInstanceOf(v, type) == nullptr)
            v = nullptr;
        if (v == nullptr && element)
            return false;
        setRef(v);
        return true;
    }
    if (!IsAssignable(type, C<VivovEngine::Object*>()))
    {
        if (type->IsArray())
        {
            if (element)
            {
                ConsoleError("Nested arrays are not supported in action parameters.");
                return false;
            }
            const Class* elementType = type->GetElementClass();
            // The stored element type must be the declared one; anything else would put values of
            // another type into the field's array.
            const Class* stored = FsmReflection::FindType(At(m_ArrayElementTypeNames, pos));
            if (stored != nullptr && stored != elementType)
                ConsoleError("Stored array element type " + stored->GetFullName() + " differs from " + elementType->GetFullName());
            int32_t length = At(m_ArrayLengths, pos);
            int32_t remaining = Count(m_ParamValuePositions) - m_ParamCursor - 1;
            if (length < 0 || length > remaining)
            {
                ConsoleError("A stored array length is out of range: " + std::to_string(length));
                length = 0;
            }
            Managed::Array* array = Managed::Array::New(elementType, length);
            for (int32_t e = 0; e < length; ++e)
            {
                ++m_ParamCursor;
                LoadArrayElement(machine, array, elementType, e, m_ParamCursor);
            }
            setRef(array);
            return true;
        }
        if (!type->IsValueType())
        {
            const Class* cls = FsmReflection::FindType(At(m_NestedClassNames, pos));
            if (cls == nullptr || !cls->HasParent(type))
                cls = type;
            ManagedObject* instance = Managed::AllocateObject(cls);
            if (instance != nullptr)
                Managed::RunDefaultConstructor(instance, nullptr);
            int32_t count = At(m_NestedFieldCounts, pos);
            int32_t remaining = Count(m_ParamValuePositions) - m_ParamCursor - 1;
            if (count < 0 || count > remaining)
                count = 0;
            const auto& fields = GetFields(cls);
            for (int32_t k = 0; k < count; ++k)
            {
                ++m_ParamCursor;
                std::string fieldName = Managed::ToUTF8(At(m_ParamFieldNames, m_ParamCursor));
                for (const Field* f : fields)
                    if (f->GetName() == fieldName)
                    {
                        if (instance != nullptr)
                            LoadField(machine, instance, f, m_ParamCursor);
                        break;
                    }
            }
            setRef(instance);
            return true;
        }
        if (!element)
            ConsoleError("Unsupported action field type: " + type->GetFullName());
        std::memset(slot, 0, type->GetStorageSize());
        return true;
    }
    ManagedObject* entry = At(m_ObjectReferences, pos);
    if (entry != nullptr && entry->GetClass() == C<VivovEngine::Object*>())
        return false;
    if (entry != nullptr && Managed::IsInstanceOf(entry, type) == nullptr)
        entry = nullptr; // a reference of another type never lands in a typed field
    if (entry == nullptr && element)
        return false;
    setRef(entry);
    return true;
}

// ---- writing -------------------------------------------------------------------------------------

void FsmActionData::ClearActionData()
{
    FsmActionData fresh;
    ArrayOf<FsmAction*> code = m_CodeActions;
    m_ActionTypeNames = fresh.m_ActionTypeNames;
    m_ActionDisplayNames = fresh.m_ActionDisplayNames;
    m_ActionEnabled = fresh.m_ActionEnabled;
    m_ActionPersistedFlags = fresh.m_ActionPersistedFlags;
    m_ActionFirstParams = fresh.m_ActionFirstParams;
    m_ActionLayoutHashes = fresh.m_ActionLayoutHashes;
    m_ObjectReferences = nullptr;
    m_GameObjectVariables = nullptr;
    m_OwnerDefaults = nullptr;
    m_AnimationCurves = nullptr;
    m_CallArguments = nullptr;
    m_TemplateRunners = nullptr;
    m_EventTargets = nullptr;
    m_PropertyBindings = nullptr;
    m_LayoutOptions = nullptr;
    m_StringVariables = nullptr;
    m_ObjectVariables = nullptr;
    m_AnyValues = nullptr;
    m_ArrayVariables = nullptr;
    m_EnumVariables = nullptr;
    m_FloatVariables = nullptr;
    m_IntVariables = nullptr;
    m_BoolVariables = nullptr;
    m_Vector2Variables = nullptr;
    m_Vector3Variables = nullptr;
    m_ColorVariables = nullptr;
    m_RectVariables = nullptr;
    m_QuaternionVariables = nullptr;
    m_StringValues = nullptr;
    m_ByteStore = fresh.m_ByteStore;
    m_ArrayLengths = nullptr;
    m_ArrayElementTypeNames = nullptr;
    m_NestedFieldCounts = nullptr;
    m_NestedClassNames = nullptr;
    m_ParamKinds = fresh.m_ParamKinds;
    m_ParamFieldNames = fresh.m_ParamFieldNames;
    m_ParamValuePositions = fresh.m_ParamValuePositions;
    m_ParamByteCounts = fresh.m_ParamByteCounts;
    m_ParamCursor = 0;
    m_CodeActions = code;
}

void FsmActionData::SaveActions(FsmState* state, ArrayOf<FsmAction*> actions)
{
    if (m_CodeActions != nullptr)
    {
        m_CodeActions = actions;
        return;
    }
    ClearActionData();
    Fsm* machine = state != nullptr ? state->m_Fsm : nullptr;
    if (actions != nullptr)
        for (FsmAction* action : *actions)
            SaveAction(machine, action);
}

void FsmActionData::SaveAction(Fsm* machine, FsmAction* action)
{
    if (action == nullptr)
        return;
    const Class* type = action->GetClass();
    HashCache().erase(type);
    m_ActionTypeNames->Add(TypeName(type));
    m_ActionDisplayNames->Add(action->m_AutoNamed ? String::New(kAutoNameMarker) : action->m_Name);
    m_ActionEnabled->Add(action->m_Enabled);
    m_ActionPersistedFlags->Add(action->m_PersistedFlag);
    m_ActionFirstParams->Add(m_ParamCursor);
    m_ActionLayoutHashes->Add(GetActionTypeHash(type));
    for (const Field* field : GetFields(type))
    {
        m_ParamFieldNames->Add(String::New(field->GetName()));
        SaveField(machine, field->GetType().GetClass(), reinterpret_cast<const uint8_t*>(action) + field->GetOffset());
        ++m_ParamCursor;
    }
}

void FsmActionData::AddByteParam(const std::vector<uint8_t>* bytes)
{
    m_ParamValuePositions->Add(Count(m_ByteStore));
    if (bytes == nullptr)
    {
        m_ParamByteCounts->Add(0);
        return;
    }
    m_ParamByteCounts->Add(static_cast<int32_t>(bytes->size()));
    for (uint8_t b : *bytes)
        m_ByteStore->Add(b);
}

void FsmActionData::AddStringValue(String* text)
{
    Ensure(m_StringValues);
    m_ParamValuePositions->Add(m_StringValues->GetCount());
    m_ParamByteCounts->Add(0);
    m_StringValues->Add(text != nullptr ? text : String::Empty());
}

void FsmActionData::SaveField(Fsm* machine, const Class* type, const void* slot)
{
    using K = FsmParamKind;
    ManagedObject* ref = type != nullptr && !type->IsValueType() ? LoadRef(slot) : nullptr;
    auto listAppend = [&](auto*& list, K kind) {
        using L = std::remove_reference_t<decltype(*list)>;
        using E = std::remove_pointer_t<std::remove_cvref_t<decltype(list->Get(0))>>;
        Ensure(list);
        m_ParamKinds->Add(kind);
        m_ParamValuePositions->Add(list->GetCount());
        m_ParamByteCounts->Add(0);
        ManagedObject* value = ref != nullptr && Managed::IsInstanceOf(ref, Managed::ClassOf<E*>()) != nullptr ? ref : nullptr;
        list->Add(static_cast<E*>(value));
        (void)sizeof(L*);
    };
    auto byteRule = [&](K kind, const FsmBytes* bytes) {
        m_ParamKinds->Add(kind);
        AddByteParam(bytes);
    };
    auto value = [slot](auto proto) {
        decltype(proto) v;
        std::memcpy(&v, slot, sizeof v);
        return v;
    };
    const bool legacy = !CurrentFormat(machine);

    if (type == nullptr)
    {
        byteRule(K::Unsupported, nullptr);
        return;
    }
    if (IsAssignable(type, C<VivovEngine::Object*>()))
        return listAppend(m_ObjectReferences, type == C<VivovEngine::GameObject*>() ? K::GameObject : K::ObjectReference);
    if (type == C<FsmEventTarget*>())
        return listAppend(m_EventTargets, K::EventTarget);
    if (type == C<FsmGameObjectVariable*>())
        return listAppend(m_GameObjectVariables, K::GameObjectVariable);
    if (type == C<FsmOwnerDefault*>())
        return listAppend(m_OwnerDefaults, K::OwnerDefault);
    if (type == C<FsmStringVariable*>())
        return listAppend(m_StringVariables, K::StringVariable);
    if (type == C<FsmAnyValue*>())
        return listAppend(m_AnyValues, K::AnyValue);
    if (type == C<FsmCallArguments*>())
        return listAppend(m_CallArguments, K::CallArguments);
    if (type == C<FsmLayoutOption*>())
        return listAppend(m_LayoutOptions, K::LayoutOption);
    if (type == C<FsmPropertyBinding*>())
        return listAppend(m_PropertyBindings, K::PropertyBinding);
    if (type == C<FsmTemplateRunner*>())
        return listAppend(m_TemplateRunners, K::TemplateRunner);
    if (type == C<FsmAnimationCurveValue*>())
        return listAppend(m_AnimationCurves, K::AnimationCurve);
    if (type->IsArray())
    {
        const Class* elementType = type->GetElementClass();
        auto* array = static_cast<Managed::Array*>(ref);
        int32_t length = array != nullptr ? array->GetLength() : 0;
        Ensure(m_ArrayLengths);
        Ensure(m_ArrayElementTypeNames);
        m_ParamKinds->Add(K::Array);
        m_ParamValuePositions->Add(m_ArrayLengths->GetCount());
        m_ParamByteCounts->Add(0);
        m_ArrayLengths->Add(length);
        m_ArrayElementTypeNames->Add(TypeName(elementType));
        for (int32_t e = 0; e < length; ++e)
        {
            ++m_ParamCursor;
            m_ParamFieldNames->Add(String::Empty());
            SaveField(machine, elementType, array->GetElementAddress(e, elementType->GetStorageSize()));
        }
        return;
    }
    FsmBytes bytes;
    if (type == C<float>())
        return bytes = FsmByteCodec::FloatToBytes(value(0.0f)), byteRule(K::Float, &bytes);
    if (type == C<int32_t>())
        return bytes = FsmByteCodec::IntToBytes(value(int32_t{})), byteRule(K::Integer, &bytes);
    if (type == C<bool>())
        return bytes = FsmByteCodec::BoolToBytes(value(false)), byteRule(K::Boolean, &bytes);
    if (type == C<VivovEngine::Color>())
    {
        auto c = value(VivovEngine::Color{});
        return bytes = FsmByteCodec::ColorToBytes(c.r, c.g, c.b, c.a), byteRule(K::Color, &bytes);
    }
    if (type == C<VivovEngine::Vector2>())
    {
        auto v = value(VivovEngine::Vector2{});
        return bytes = FsmByteCodec::Vector2ToBytes(v.x, v.y), byteRule(K::Vector2, &bytes);
    }
    if (type == C<VivovEngine::Vector3>())
    {
        auto v = value(VivovEngine::Vector3{});
        return bytes = FsmByteCodec::Vector3ToBytes(v.x, v.y, v.z), byteRule(K::Vector3, &bytes);
    }
    if (type == C<VivovEngine::Vector4>())
    {
        auto v = value(VivovEngine::Vector4{});
        return bytes = FsmByteCodec::Vector4ToBytes(v.x, v.y, v.z, v.w), byteRule(K::Vector4, &bytes);
    }
    if (type == C<VivovEngine::Rect>())
    {
        auto r = value(VivovEngine::Rect{});
        return bytes = FsmByteCodec::RectToBytes(r.m_XMin, r.m_YMin, r.m_Width, r.m_Height), byteRule(K::Rect, &bytes);
    }
#define STATEKIT_TYPED(V, LIST, KIND, WRITER)                                                   \
    if (type == C<V*>())                                                                         \
    {                                                                                            \
        if (!legacy)                                                                             \
            return listAppend(LIST, KIND);                                                       \
        bytes = FsmByteCodec::WRITER(static_cast<V*>(ref));                                      \
        return byteRule(KIND, &bytes);                                                           \
    }
    STATEKIT_TYPED(FsmFloatVariable, m_FloatVariables, K::FloatVariable, FloatVariableToBytes)
    STATEKIT_TYPED(FsmIntVariable, m_IntVariables, K::IntVariable, IntVariableToBytes)
    STATEKIT_TYPED(FsmBoolVariable, m_BoolVariables, K::BoolVariable, BoolVariableToBytes)
    STATEKIT_TYPED(FsmVector2Variable, m_Vector2Variables, K::Vector2Variable, Vector2VariableToBytes)
    STATEKIT_TYPED(FsmVector3Variable, m_Vector3Variables, K::Vector3Variable, Vector3VariableToBytes)
    STATEKIT_TYPED(FsmRectVariable, m_RectVariables, K::RectVariable, RectVariableToBytes)
    STATEKIT_TYPED(FsmQuaternionVariable, m_QuaternionVariables, K::QuaternionVariable, QuaternionVariableToBytes)
    STATEKIT_TYPED(FsmColorVariable, m_ColorVariables, K::ColorVariable, ColorVariableToBytes)
#undef STATEKIT_TYPED
    if (type == C<FsmEvent*>())
    {
        auto* event = static_cast<FsmEvent*>(ref);
        m_ParamKinds->Add(K::Event);
        if (legacy)
        {
            bool has = FsmByteCodec::EventToBytes(event, bytes);
            AddByteParam(has ? &bytes : nullptr);
        }
        else
            AddStringValue(event != nullptr ? event->m_Name : String::Empty());
        return;
    }
    if (type == C<String*>())
    {
        m_ParamKinds->Add(K::String);
        if (!legacy)
            AddStringValue(static_cast<String*>(ref));
        else
        {
            bytes = FsmByteCodec::StringToBytes(static_cast<String*>(ref));
            AddByteParam(&bytes);
        }
        return;
    }
    if (type == C<FsmObjectVariable*>())
        return listAppend(m_ObjectVariables, K::ObjectVariable);
    if (type == C<FsmArray*>())
        return listAppend(m_ArrayVariables, K::ArrayVariable);
    if (type == C<FsmEnumVariable*>())
        return listAppend(m_EnumVariables, K::EnumVariable);
    if (type == C<FsmMaterialVariable*>())
        return listAppend(m_ObjectVariables, K::MaterialVariable);
    if (type == C<FsmTextureVariable*>())
        return listAppend(m_ObjectVariables, K::TextureVariable);
    if (type->IsEnum())
    {
        int32_t v = 0;
        std::memcpy(&v, slot, std::min<size_t>(type->GetValueSize(), sizeof v));
        bytes = FsmByteCodec::IntToBytes(v);
        return byteRule(K::Enum, &bytes);
    }
    if (!type->IsValueType())
    {
        ManagedObject* instance = ref;
        if (instance == nullptr)
        {
            instance = Managed::AllocateObject(type);
            if (instance != nullptr)
                Managed::RunDefaultConstructor(instance, nullptr);
        }
        const Class* cls = instance != nullptr ? instance->GetClass() : type;
        const auto& fields = GetFields(cls);
        Ensure(m_NestedFieldCounts);
        Ensure(m_NestedClassNames);
        m_ParamKinds->Add(K::CustomType);
        m_ParamValuePositions->Add(m_NestedFieldCounts->GetCount());
        m_NestedClassNames->Add(TypeName(cls));
        m_ParamByteCounts->Add(0);
        m_NestedFieldCounts->Add(instance != nullptr ? static_cast<int32_t>(fields.size()) : 0);
        if (instance == nullptr)
            return;
        for (const Field* f : fields)
        {
            ++m_ParamCursor;
            m_ParamFieldNames->Add(String::New(f->GetName()));
            SaveField(machine, f->GetType().GetClass(), reinterpret_cast<const uint8_t*>(instance) + f->GetOffset());
        }
        return;
    }
    if (ref != nullptr || type->IsValueType())
        ConsoleError("Unsupported action field type: " + type->GetFullName());
    m_ParamKinds->Add(K::Unsupported);
    m_ParamValuePositions->Add(Count(m_ByteStore));
    m_ParamByteCounts->Add(0);
}

// ---- loading actions whose fields changed ----------------------------------------------------------

const Field* FsmActionData::FindFieldForParam(const Class* type, int32_t i)
{
    std::string name = Managed::ToUTF8(At(m_ParamFieldNames, i));
    FsmParamKind kind = At(m_ParamKinds, i, FsmParamKind::None);
    for (const Field* f : GetFields(type))
    {
        if (f->GetName() != name || std::find(m_LoadedFields.begin(), m_LoadedFields.end(), f) != m_LoadedFields.end())
            continue;
        const Class* fieldType = f->GetType().GetClass();
        if (GetParamKind(fieldType) != kind)
            continue;
        if (kind == FsmParamKind::Array)
        {
            if (fieldType == nullptr || fieldType->GetElementClass() == nullptr)
                return nullptr;
            // An array whose element type changed is left to the conversion pass; loading it by
            // position would read its elements as the wrong kind.
            const Class* stored = FsmReflection::FindType(At(m_ArrayElementTypeNames, At(m_ParamValuePositions, i)));
            if (stored != fieldType->GetElementClass())
                continue;
        }
        return f;
    }
    return nullptr;
}

const Field* FsmActionData::FindFieldByName(const Class* type, String* name)
{
    std::string text = Managed::ToUTF8(name);
    for (const Field* f : GetFields(type))
        if (f->GetName() == text && std::find(m_LoadedFields.begin(), m_LoadedFields.end(), f) == m_LoadedFields.end())
            return f;
    return nullptr;
}

FsmAction* FsmActionData::LoadActionFieldsByName(FsmActionLoadContext& context, const Class* type, FsmAction* action, int32_t a)
{
    m_UsedParams.clear();
    m_LoadedFields.clear();
    int32_t start = At(m_ActionFirstParams, a);
    int32_t end = a < Count(m_ActionTypeNames) - 1 ? At(m_ActionFirstParams, a + 1) : Count(m_ParamValuePositions);
    end = std::min(end, Count(m_ParamValuePositions));
    if (Count(m_ParamFieldNames) == Count(m_ParamValuePositions) && start >= 0 && start < end)
    {
        for (int32_t i = start; i < end; ++i)
        {
            const Field* f = FindFieldForParam(type, i);
            if (f == nullptr)
                continue;
            context.currentFieldName = String::New(f->GetName());
            m_ParamCursor = i;
            LoadField(context.machine, action, f, i);
            m_UsedParams.push_back(i);
            m_LoadedFields.push_back(f);
        }
        for (int32_t i = start; i < end; ++i)
        {
            if (std::find(m_UsedParams.begin(), m_UsedParams.end(), i) != m_UsedParams.end())
                continue;
            const Field* f = FindFieldByName(type, At(m_ParamFieldNames, i));
            if (f == nullptr)
                continue;
            context.currentFieldName = String::New(f->GetName());
            m_ParamCursor = i;
            if (TryConvertParam(context, action, f, i))
            {
                m_UsedParams.push_back(i);
                m_LoadedFields.push_back(f);
            }
        }
    }
    for (const Field* f : GetFields(type))
        if (std::find(m_LoadedFields.begin(), m_LoadedFields.end(), f) == m_LoadedFields.end())
        {
            context.currentFieldName = String::New(f->GetName());
            ReportInfo(&context, "field not loaded: " + f->GetName());
        }
    return action;
}

ManagedObject* FsmActionData::ConvertParam(Fsm* machine, FsmParamKind ks, FsmParamKind kt, int32_t p)
{
    (void)machine;
    using K = FsmParamKind;
    const int32_t pos = At(m_ParamValuePositions, p);
    const FsmByteView bytes = Snapshot();
    if (ks == K::String && kt == K::StringVariable)
    {
        auto* v = Managed::New<FsmStringVariable>();
        v->m_Value = Count(m_StringValues) > 0 && CurrentFormat(machine)
                         ? At(m_StringValues, pos)
                         : FsmByteCodec::BytesToString(bytes, pos, At(m_ParamByteCounts, p));
        return v;
    }
    if (ks == K::Integer && kt == K::IntVariable)
    {
        auto* v = Managed::New<FsmIntVariable>();
        v->m_Value = FsmByteCodec::BytesToInt(bytes, pos);
        return v;
    }
    if (ks == K::Float && kt == K::FloatVariable)
    {
        auto* v = Managed::New<FsmFloatVariable>();
        v->m_Value = FsmByteCodec::BytesToFloat(bytes, pos);
        return v;
    }
    if (ks == K::Boolean && kt == K::BoolVariable)
    {
        auto* v = Managed::New<FsmBoolVariable>();
        v->m_Value = FsmByteCodec::BytesToBool(bytes, pos);
        return v;
    }
    if (ks == K::GameObject && (kt == K::GameObjectVariable || kt == K::OwnerDefault))
    {
        auto* go = static_cast<VivovEngine::GameObject*>(Managed::IsInstanceOf(At(m_ObjectReferences, pos), C<VivovEngine::GameObject*>()));
        auto* v = Managed::New<FsmGameObjectVariable>();
        v->m_Value = go;
        if (kt == K::GameObjectVariable)
            return v;
        auto* owner = Managed::New<FsmOwnerDefault>();
        owner->m_OwnerOption = 1;
        owner->m_GameObject = v;
        return owner;
    }
    if (ks == K::GameObjectVariable && kt == K::OwnerDefault)
    {
        auto* owner = Managed::New<FsmOwnerDefault>();
        owner->m_OwnerOption = 1;
        owner->m_GameObject = At(m_GameObjectVariables, pos);
        return owner;
    }
    if (ks == K::Vector3 && kt == K::Vector3Variable)
    {
        auto* v = Managed::New<FsmVector3Variable>();
        v->m_Value = FsmByteCodec::BytesToVector3(bytes, pos);
        return v;
    }
    if (ks == K::Vector2 && kt == K::Vector2Variable)
    {
        auto* v = Managed::New<FsmVector2Variable>();
        v->m_Value = FsmByteCodec::BytesToVector2(bytes, pos);
        return v;
    }
    if (ks == K::Rect && kt == K::RectVariable)
    {
        auto* v = Managed::New<FsmRectVariable>();
        v->m_Value = FsmByteCodec::BytesToRect(bytes, pos);
        return v;
    }
    if (ks == K::Quaternion && kt == K::QuaternionVariable)
    {
        auto* v = Managed::New<FsmQuaternionVariable>();
        v->m_Value = FsmByteCodec::BytesToQuaternion(bytes, pos);
        return v;
    }
    if (ks == K::Color && kt == K::ColorVariable)
    {
        auto* v = Managed::New<FsmColorVariable>();
        v->m_Value = FsmByteCodec::BytesToColor(bytes, pos);
        return v;
    }
    if (ks == K::ObjectReference && (kt == K::MaterialVariable || kt == K::TextureVariable || kt == K::ObjectVariable))
    {
        VivovEngine::Object* entry = At(m_ObjectReferences, pos);
        FsmObjectVariable* v = nullptr;
        const Class* wanted = nullptr;
        if (kt == K::MaterialVariable)
        {
            v = Managed::New<FsmMaterialVariable>();
            wanted = FsmReflection::FindType(String::New("VivovEngine.Material"));
        }
        else if (kt == K::TextureVariable)
        {
            v = Managed::New<FsmTextureVariable>();
            wanted = FsmReflection::FindType(String::New("VivovEngine.Texture"));
        }
        else
            v = Managed::New<FsmObjectVariable>();
        if (kt == K::ObjectVariable || (wanted != nullptr && Managed::IsInstanceOf(entry, wanted) != nullptr))
            v->m_Value = entry;
        return v;
    }
    return nullptr;
}

bool FsmActionData::TryConvertParam(FsmActionLoadContext& context, FsmAction* action, const Field* field, int32_t i)
{
    using K = FsmParamKind;
    const Class* fieldType = field->GetType().GetClass();
    K stored = At(m_ParamKinds, i, K::None);
    K target = GetParamKind(fieldType);
    const int32_t pos = At(m_ParamValuePositions, i);
    void* slot = reinterpret_cast<uint8_t*>(action) + field->GetOffset();
    if (stored == target && target != K::Array)
    {
        LoadField(context.machine, action, field, i);
        return false;
    }
    if (stored == K::Enum && target == K::EnumVariable)
    {
        ReportInfo(&context, "enumeration converted to an enum variable: " + field->GetName());
        // The field's object-type attribute names the enumeration; without one the general
        // enumeration type stands.
        const Class* enumType = Managed::GetCorlibClasses().enumClass;
        if (auto* attribute = static_cast<FsmObjectTypeAttribute*>(
                field->GetAttributes().Get(Managed::ManagedClassOf<FsmObjectTypeAttribute>::Get())))
            if (attribute->m_ObjectType != nullptr)
                enumType = attribute->m_ObjectType;
        auto* v = Managed::New<FsmEnumVariable>(String::Empty());
        v->m_EnumType = enumType;
        if (enumType != Managed::GetCorlibClasses().enumClass)
            v->m_EnumTypeName = String::New(enumType->GetFullName());
        v->m_IntValue = FsmByteCodec::BytesToInt(Snapshot(), pos);
        StoreRef(slot, v);
        return false;
    }
    if (ManagedObject* value = ConvertParam(context.machine, stored, target, i))
    {
        ReportInfo(&context, "converted stored value of field " + field->GetName());
        StoreRef(slot, value);
        return true;
    }
    if (target != K::Array || stored != K::Array)
        return false;
    const Class* elementType = fieldType->GetElementClass();
    if (elementType == nullptr)
    {
        ReportError(&context, "array field without element type: " + field->GetName());
        return false;
    }
    const Class* storedElement = FsmReflection::FindType(At(m_ArrayElementTypeNames, pos));
    if (storedElement == nullptr)
        return false;
    int32_t length = At(m_ArrayLengths, pos);
    if (length < 0 || length > Count(m_ParamValuePositions) - m_ParamCursor - 1)
        return false;
    Managed::Array* array = Managed::Array::New(elementType, length);
    if (storedElement == elementType)
    {
        for (int32_t e = 0; e < length; ++e)
        {
            ++m_ParamCursor;
            LoadArrayElement(context.machine, array, elementType, e, m_ParamCursor);
        }
        StoreRef(slot, array);
        return true;
    }
    K ks = GetParamKind(storedElement);
    K kt = GetParamKind(elementType);
    for (int32_t e = 0; e < length; ++e)
    {
        ++m_ParamCursor;
        if (!TryConvertArrayElement(context.machine, array, ks, kt, e, m_ParamCursor))
        {
            ReportError(&context, "array field " + field->GetName() + " could not convert kind " +
                                       std::to_string(static_cast<int32_t>(ks)) + " to " + std::to_string(static_cast<int32_t>(kt)));
            return false;
        }
        ReportInfo(&context, "array field " + field->GetName() + ": element of " + storedElement->GetFullName() +
                                  " converted to kind " + std::to_string(static_cast<int32_t>(kt)));
    }
    StoreRef(slot, array);
    return true;
}

bool FsmActionData::TryConvertArrayElement(Fsm* machine, Managed::Array* array, FsmParamKind ks, FsmParamKind kt, int32_t e, int32_t p)
{
    if (array == nullptr || e < 0 || e >= array->GetLength())
    {
        ConsoleError("Array element index out of range: " + std::to_string(e));
        return false;
    }
    if (p < 0 || p >= Count(m_ParamValuePositions))
    {
        ConsoleError("Parameter index out of range: " + std::to_string(p));
        return false;
    }
    ManagedObject* v = ConvertParam(machine, ks, kt, p);
    if (v == nullptr || array->GetElementClass() == nullptr || array->GetElementClass()->IsValueType() ||
        Managed::IsInstanceOf(v, array->GetElementClass()) == nullptr)
        return false;
    StoreRef(array->GetElementAddress(e, 8), v);
    return true;
}

// ---- copying -------------------------------------------------------------------------------------

namespace
{
template<class T>
List<T>* CopyPlain(const List<T>* source)
{
    if (source == nullptr)
        return nullptr;
    auto* copy = List<T>::New(source->GetCount());
    for (int32_t i = 0; i < source->GetCount(); ++i)
        copy->Add(source->Get(i));
    return copy;
}

template<class V, class Make = V>
List<V*>* CopyVariableList(const List<V*>* source)
{
    if (source == nullptr)
        return nullptr;
    auto* copy = List<V*>::New(source->GetCount());
    for (int32_t i = 0; i < source->GetCount(); ++i)
    {
        V* entry = source->Get(i);
        copy->Add(entry != nullptr ? static_cast<V*>(Managed::New<Make>(static_cast<const Make*>(entry)))
                                   : static_cast<V*>(Managed::New<Make>()));
    }
    return copy;
}
// Records whose copy constructors fill caches of their source.
template<class V>
List<V*>* CopyRecordList(const List<V*>* source)
{
    if (source == nullptr)
        return nullptr;
    auto* copy = List<V*>::New(source->GetCount());
    for (int32_t i = 0; i < source->GetCount(); ++i)
    {
        V* entry = source->Get(i);
        copy->Add(entry != nullptr ? Managed::New<V>(entry) : nullptr);
    }
    return copy;
}
} // namespace

FsmActionData::FsmActionData(const FsmActionData* source) : FsmActionData()
{
    if (source == nullptr)
        return;
    m_ActionTypeNames = CopyPlain(source->m_ActionTypeNames);
    m_ActionDisplayNames = CopyPlain(source->m_ActionDisplayNames);
    m_ActionEnabled = CopyPlain(source->m_ActionEnabled);
    m_ActionPersistedFlags = CopyPlain(source->m_ActionPersistedFlags);
    m_ActionFirstParams = CopyPlain(source->m_ActionFirstParams);
    m_ActionLayoutHashes = CopyPlain(source->m_ActionLayoutHashes);
    m_ByteStore = CopyPlain(source->m_ByteStore);
    m_ParamKinds = CopyPlain(source->m_ParamKinds);
    m_ParamFieldNames = CopyPlain(source->m_ParamFieldNames);
    m_ParamValuePositions = CopyPlain(source->m_ParamValuePositions);
    m_ParamByteCounts = CopyPlain(source->m_ParamByteCounts);
    for (auto* list : {&m_ActionTypeNames, &m_ActionDisplayNames, &m_ParamFieldNames})
        if (*list == nullptr)
            *list = List<String*>::New();
    m_StringValues = CopyPlain(source->m_StringValues);
    m_ArrayLengths = CopyPlain(source->m_ArrayLengths);
    m_ArrayElementTypeNames = CopyPlain(source->m_ArrayElementTypeNames);
    m_NestedFieldCounts = CopyPlain(source->m_NestedFieldCounts);
    m_NestedClassNames = CopyPlain(source->m_NestedClassNames);
    m_ObjectReferences = CopyPlain(source->m_ObjectReferences);
    m_FloatVariables = CopyVariableList(source->m_FloatVariables);
    m_IntVariables = CopyVariableList(source->m_IntVariables);
    m_BoolVariables = CopyVariableList(source->m_BoolVariables);
    m_Vector2Variables = CopyVariableList(source->m_Vector2Variables);
    m_Vector3Variables = CopyVariableList(source->m_Vector3Variables);
    m_ColorVariables = CopyVariableList(source->m_ColorVariables);
    m_RectVariables = CopyVariableList(source->m_RectVariables);
    m_QuaternionVariables = CopyVariableList(source->m_QuaternionVariables);
    m_StringVariables = CopyVariableList(source->m_StringVariables);
    m_GameObjectVariables = CopyVariableList(source->m_GameObjectVariables);
    m_ObjectVariables = CopyVariableList(source->m_ObjectVariables);
    m_OwnerDefaults = CopyVariableList(source->m_OwnerDefaults);
    m_EventTargets = CopyVariableList(source->m_EventTargets);
    m_ArrayVariables = CopyVariableList(source->m_ArrayVariables);
    m_EnumVariables = CopyVariableList(source->m_EnumVariables);
    m_AnimationCurves = CopyRecordList(source->m_AnimationCurves);
    m_CallArguments = CopyRecordList(source->m_CallArguments);
    m_TemplateRunners = CopyRecordList(source->m_TemplateRunners);
    m_PropertyBindings = CopyRecordList(source->m_PropertyBindings);
    m_LayoutOptions = CopyRecordList(source->m_LayoutOptions);
    m_AnyValues = CopyRecordList(source->m_AnyValues);
    m_CodeActions = source->m_CodeActions;
}

FsmActionData* FsmActionData::Copy() const { return Managed::New<FsmActionData>(this); }

// ---- the loading report --------------------------------------------------------------------------

List<FsmActionReport*>* FsmActionReport::s_Entries = nullptr;
int32_t FsmActionReport::s_Recorded = 0;
int32_t FsmActionReport::s_ConsoleMessages = 0;

List<FsmActionReport*>* FsmActionReport::get_Entries()
{
    if (s_Entries == nullptr)
        s_Entries = List<FsmActionReport*>::New();
    return s_Entries;
}

bool FsmActionReport::Equals(FsmActionReport* x, FsmActionReport* y)
{
    if (x == nullptr || y == nullptr)
        return x == y;
    return x->m_Component == y->m_Component && x->m_State == y->m_State && x->m_ActionIndex == y->m_ActionIndex &&
           Managed::StringEquals(x->m_Message, y->m_Message) && x->m_Logged == y->m_Logged &&
           Managed::StringEquals(x->m_ParameterName, y->m_ParameterName);
}

bool FsmActionReport::Exists(FsmActionReport* entry)
{
    List<FsmActionReport*>* entries = get_Entries();
    for (int32_t i = 0; i < entries->GetCount(); ++i)
        if (Equals(entries->Get(i), entry))
            return true;
    return false;
}

FsmActionReport* FsmActionReport::Add(StateKitFSM* component, FsmState* state, FsmAction* action, int32_t index,
                                      String* parameterName, String* message, bool logged)
{
    if (!FsmGlobals::s_IsEditor)
        return nullptr;
    auto* entry = Managed::New<FsmActionReport>();
    entry->m_Component = component;
    entry->m_State = state;
    entry->m_Action = action;
    entry->m_ActionIndex = index;
    entry->m_Message = message;
    entry->m_Logged = logged;
    entry->m_ParameterName = parameterName != nullptr ? parameterName : String::Empty();
    if (Exists(entry))
        return nullptr;
    get_Entries()->Add(entry);
    ++s_Recorded;
    return entry;
}

void FsmActionReport::LogError(StateKitFSM* component, FsmState* state, FsmAction* action, int32_t index,
                               String* parameterName, String* message)
{
    Add(component, state, action, index, parameterName, message, true);
    std::string label = StateLabel(state) + " : " + (action != nullptr && action->GetClass() ? action->GetClass()->GetName() : std::string());
    ConsoleError(label + " : " + Managed::ToUTF8(message));
    ++s_ConsoleMessages;
}

void FsmActionReport::LogWarning(StateKitFSM* component, FsmState* state, FsmAction* action, int32_t index,
                                 String* parameterName, String* message)
{
    Add(component, state, action, index, parameterName, message, true);
    std::string label = StateLabel(state) + " : " + (action != nullptr && action->GetClass() ? action->GetClass()->GetName() : std::string());
    VivovEngine::Debug::LogWarning((label + " : " + Managed::ToUTF8(message)).c_str());
    ++s_ConsoleMessages;
}

void FsmActionReport::LogErrorWithoutParam(StateKitFSM* component, FsmState* state, FsmAction* action, int32_t index, String* message)
{
    LogError(component, state, action, index, String::Empty(), message);
}

void FsmActionReport::Clear()
{
    get_Entries()->Clear();
    s_Recorded = 0;
    s_ConsoleMessages = 0;
}

void FsmActionReport::ClearEntries() { get_Entries()->Clear(); }

void FsmActionReport::RemoveEntriesOf(StateKitFSM* component)
{
    auto* kept = List<FsmActionReport*>::New();
    for (int32_t i = 0; i < get_Entries()->GetCount(); ++i)
        if (s_Entries->Get(i)->m_Component != component)
            kept->Add(s_Entries->Get(i));
    s_Entries = kept;
}

int32_t FsmActionReport::get_Count() { return get_Entries()->GetCount(); }

void FsmActionData::LogLoadError(FsmActionLoadContext& context, String* message)
{
    if (context.state == nullptr || context.currentAction == nullptr || context.machine == nullptr ||
        context.machine->m_Owner == nullptr)
        return;
    auto* component = static_cast<StateKitFSM*>(Managed::IsInstanceOf(context.machine->m_Owner, C<StateKitFSM*>()));
    FsmActionReport::LogError(component, context.state, context.currentAction, context.actionIndex, context.currentFieldName, message);
}

void FsmActionData::LogLoadInfo(FsmActionLoadContext& context, String* message)
{
    if (context.state == nullptr || context.currentAction == nullptr || context.machine == nullptr)
        return;
    auto* component = context.machine->m_Owner != nullptr
                          ? static_cast<StateKitFSM*>(Managed::IsInstanceOf(context.machine->m_Owner, C<StateKitFSM*>()))
                          : nullptr;
    FsmActionReport::Add(component, context.state, context.currentAction, context.actionIndex, context.currentFieldName, message, false);
}
} // namespace StateKit
