#include "statemachine/runtime/FsmParams.h"

#include <cstring>
#include <string>

#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "platform/managed/Corlib.h"
#include "platform/managed/Exceptions.h"
#include "platform/managed/Runtime.h"
#include "platform/managed/Text.h"
#include "statemachine/runtime/Fsm.h"

namespace StateKit
{
using Managed::Class;
using Managed::ManagedObject;
using Managed::String;

namespace
{
const Class* ParamEngineClass(const char* name)
{
    const Managed::Image* image = Managed::OpenAssembly(kCoreModuleAssembly);
    return image != nullptr ? image->FindClass("VivovEngine", name) : nullptr;
}

template<class V>
V* CopyOf(V* source)
{
    return Managed::New<V>(static_cast<const V*>(source));
}
} // namespace

// ---- variable override ---------------------------------------------------------------------------

FsmVariableOverride::FsmVariableOverride(NamedVariable* variable)
{
    if (variable == nullptr)
        Managed::RaiseArgumentNull("variable");
    m_Variable = variable;
    m_Value = Managed::New<FsmAnyValue>(variable);
}

FsmVariableOverride::FsmVariableOverride(FsmVariableOverride* source)
{
    if (source == nullptr || source->m_Variable == nullptr)
        Managed::RaiseArgumentNull("source");
    m_Variable = Managed::New<NamedVariable>(source->m_Variable->m_Name);
    m_Value = source->m_Value != nullptr ? Managed::New<FsmAnyValue>(source->m_Value) : Managed::New<FsmAnyValue>();
    m_Marked = source->m_Marked;
}

void FsmVariableOverride::ApplyTo(FsmVariables* variables)
{
    if (variables == nullptr)
        Managed::RaiseArgumentNull("variables");
    if (m_Variable == nullptr)
        Managed::RaiseArgumentNull("variable");
    NamedVariable* found = variables->GetVariable(m_Variable->m_Name);
    if (found == nullptr)
        return;
    m_Variable = found;
    if (m_Value != nullptr)
        m_Value->WriteToVariable(found);
}

// ---- call arguments -------------------------------------------------------------------------------

FsmCallArguments::FsmCallArguments()
{
    m_FunctionName = String::Empty();
    ResetParameters();
}

FsmCallArguments::FsmCallArguments(FsmCallArguments* source)
{
    if (source == nullptr)
        Managed::RaiseNullReference();
    m_FunctionName = source->m_FunctionName;
    m_ParameterTypeName = source->m_ParameterTypeName;
    m_BoolParameter = CopyOf(source->m_BoolParameter);
    m_FloatParameter = CopyOf(source->m_FloatParameter);
    m_IntParameter = CopyOf(source->m_IntParameter);
    m_GameObjectParameter = CopyOf(source->m_GameObjectParameter);
    m_ObjectParameter = source->m_ObjectParameter; // shared with the source
    m_StringParameter = CopyOf(source->m_StringParameter);
    m_Vector2Parameter = CopyOf(source->m_Vector2Parameter);
    m_Vector3Parameter = CopyOf(source->m_Vector3Parameter);
    m_RectParameter = CopyOf(source->m_RectParameter);
    m_QuaternionParameter = CopyOf(source->m_QuaternionParameter);
    m_MaterialParameter = CopyOf(source->m_MaterialParameter);
    m_TextureParameter = CopyOf(source->m_TextureParameter);
    m_ColorParameter = CopyOf(source->m_ColorParameter);
    m_EnumParameter = CopyOf(source->m_EnumParameter);
    m_ArrayParameter = CopyOf(source->m_ArrayParameter);
}

void FsmCallArguments::ResetParameters()
{
    m_BoolParameter = FsmBoolVariable::FromValue(false);
    m_FloatParameter = FsmFloatVariable::FromValue(0.0f);
    m_IntParameter = FsmIntVariable::FromValue(0);
    m_StringParameter = FsmStringVariable::FromValue(String::Empty());
    m_GameObjectParameter = Managed::New<FsmGameObjectVariable>(String::Empty());
    m_ObjectParameter = nullptr;
    m_Vector2Parameter = Managed::New<FsmVector2Variable>();
    m_Vector3Parameter = Managed::New<FsmVector3Variable>();
    m_RectParameter = Managed::New<FsmRectVariable>();
    m_QuaternionParameter = Managed::New<FsmQuaternionVariable>();
    m_MaterialParameter = Managed::New<FsmMaterialVariable>();
    m_TextureParameter = Managed::New<FsmTextureVariable>();
    m_ColorParameter = Managed::New<FsmColorVariable>();
    m_EnumParameter = Managed::New<FsmEnumVariable>();
    m_ArrayParameter = Managed::New<FsmArray>();
}

// ---- layout option ----------------------------------------------------------------------------------

FsmLayoutOption::FsmLayoutOption() { ResetParameters(); }

FsmLayoutOption::FsmLayoutOption(FsmLayoutOption* source)
{
    if (source == nullptr)
        Managed::RaiseNullReference();
    m_Kind = source->m_Kind;
    m_FloatValue = CopyOf(source->m_FloatValue);
    m_BoolValue = CopyOf(source->m_BoolValue);
}

void FsmLayoutOption::ResetParameters()
{
    m_FloatValue = FsmFloatVariable::FromValue(0.0f);
    m_BoolValue = FsmBoolVariable::FromValue(false);
}

GUILayoutOption* FsmLayoutOption::GetLayoutOption()
{
    const int32_t kind = static_cast<int32_t>(m_Kind);
    if (kind < 0 || kind > 7)
        return nullptr;
    auto* option = Managed::New<GUILayoutOption>();
    option->m_Type = kind;
    if (kind <= 5)
    {
        if (m_FloatValue == nullptr)
            Managed::RaiseNullReference();
        float v = m_FloatValue->get_Value();
        option->m_Value = Managed::BoxValue(Managed::ClassOf<float>(), &v);
    }
    else
    {
        if (m_BoolValue == nullptr)
            Managed::RaiseNullReference();
        // The layout engine keeps expansion flags as integers (1 or 0).
        int32_t v = m_BoolValue->get_Value() ? 1 : 0;
        option->m_Value = Managed::BoxValue(Managed::ClassOf<int32_t>(), &v);
    }
    return option;
}

// ---- template runner --------------------------------------------------------------------------------

FsmTemplateRunner::FsmTemplateRunner() { m_Overrides = Managed::ArrayOf<FsmVariableOverride*>::New(0); }

FsmTemplateRunner::FsmTemplateRunner(FsmTemplateRunner* source)
{
    if (source == nullptr)
        Managed::RaiseNullReference();
    m_Template = source->m_Template;
    m_Overrides = CopyOverrides(source);
}

Managed::ArrayOf<FsmVariableOverride*> FsmTemplateRunner::CopyOverrides(FsmTemplateRunner* source)
{
    const int32_t n = source->m_Overrides != nullptr ? source->m_Overrides->GetLength() : 0;
    auto copy = Managed::ArrayOf<FsmVariableOverride*>::New(n);
    for (int32_t i = 0; i < n; ++i)
        copy->GetUnchecked(i) = Managed::New<FsmVariableOverride>(source->m_Overrides->GetUnchecked(i));
    return copy;
}

void FsmTemplateRunner::SetTemplate(FsmTemplate* machineTemplate)
{
    m_Template = machineTemplate;
    ClearOverrides();
    UpdateOverrides();
}

void FsmTemplateRunner::ClearOverrides() { m_Overrides = Managed::ArrayOf<FsmVariableOverride*>::New(0); }

void FsmTemplateRunner::UpdateOverrides()
{
    if (!VivovEngine::Object::op_Implicit(m_Template))
    {
        ClearOverrides();
        return;
    }
    if (m_Template->m_Machine == nullptr || m_Template->m_Machine->m_Variables == nullptr)
        Managed::RaiseNullReference();
    std::vector<FsmVariableOverride*> candidates;
    for (int32_t i = 0; m_Overrides != nullptr && i < m_Overrides->GetLength(); ++i)
        candidates.push_back(m_Overrides->GetUnchecked(i));
    std::vector<FsmVariableOverride*> result;
    Managed::List<NamedVariable*>* all = m_Template->m_Machine->m_Variables->GetAllNamedVariables();
    for (int32_t i = 0; i < all->GetCount(); ++i)
    {
        NamedVariable* v = all->Get(i);
        if (v == nullptr)
            Managed::RaiseNullReference();
        if (!v->m_Exposed)
            continue;
        FsmVariableOverride* taken = nullptr;
        for (FsmVariableOverride* candidate : candidates)
            if (candidate != nullptr && candidate->m_Variable != nullptr &&
                Managed::StringEquals(candidate->m_Variable->m_Name, v->m_Name))
            {
                taken = candidate;
                break;
            }
        result.push_back(taken != nullptr ? taken : Managed::New<FsmVariableOverride>(v));
    }
    m_Overrides = Managed::ArrayOf<FsmVariableOverride*>::New(static_cast<int32_t>(result.size()));
    for (size_t i = 0; i < result.size(); ++i)
        m_Overrides->GetUnchecked(static_cast<int32_t>(i)) = result[i];
}

Fsm* FsmTemplateRunner::InstantiateFsm()
{
    if (m_Template == nullptr || m_Template->m_Machine == nullptr)
        Managed::RaiseNullReference();
    m_RunFsm = Managed::New<Fsm>(m_Template->m_Machine, static_cast<FsmVariables*>(nullptr));
    ApplyOverrides(m_RunFsm);
    return m_RunFsm;
}

void FsmTemplateRunner::ApplyOverrides(Fsm* machine)
{
    if (machine == nullptr)
        Managed::RaiseNullReference();
    for (int32_t i = 0; m_Overrides != nullptr && i < m_Overrides->GetLength(); ++i)
        m_Overrides->GetUnchecked(i)->ApplyTo(machine->m_Variables);
}

void FsmTemplateRunner::UpdateValues()
{
    for (int32_t i = 0; m_Overrides != nullptr && i < m_Overrides->GetLength(); ++i)
        if (FsmVariableOverride* o = m_Overrides->GetUnchecked(i); o != nullptr && o->m_Value != nullptr)
            o->m_Value->ReadFromNamedVar();
}

// ---- curve ---------------------------------------------------------------------------------------

FsmAnimationCurveValue::FsmAnimationCurveValue(FsmAnimationCurveValue* source)
{
    if (source == nullptr)
        Managed::RaiseNullReference();
    m_Curve = VivovEngine::AnimationCurve::Create();
    if (source->m_Curve != nullptr)
    {
        m_Curve->set_keys(source->m_Curve->keys());
        m_Curve->set_preWrapMode(source->m_Curve->preWrapMode());
        m_Curve->set_postWrapMode(source->m_Curve->postWrapMode());
    }
}

// ---- property binding -------------------------------------------------------------------------------

namespace
{
bool Accepts(const Class* memberType, const Class* valueType)
{
    return memberType != nullptr && valueType != nullptr && valueType->IsSubclassOf(memberType);
}

enum class Slot
{
    Bool, Int, Float, String, Vector2, Vector3, Rect, Quaternion, GameObject, Material, Texture, Color, Object, Array,
    Enum,
};

bool SlotTest(Slot slot, const Class* t)
{
    const Class* objectBase = Managed::ManagedClassOf<VivovEngine::Object>::Get();
    switch (slot)
    {
        case Slot::Bool: return Accepts(t, Managed::ClassOf<bool>());
        case Slot::Int: return Accepts(t, Managed::ClassOf<int32_t>());
        case Slot::Float: return Accepts(t, Managed::ClassOf<float>());
        case Slot::String: return Accepts(t, Managed::ClassOf<String*>());
        case Slot::Vector2: return Accepts(t, Managed::ClassOf<VivovEngine::Vector2>());
        case Slot::Vector3: return Accepts(t, Managed::ClassOf<VivovEngine::Vector3>());
        case Slot::Rect: return Accepts(t, Managed::ClassOf<VivovEngine::Rect>());
        case Slot::Quaternion: return Accepts(t, Managed::ClassOf<VivovEngine::Quaternion>());
        case Slot::GameObject: return t == Managed::ManagedClassOf<VivovEngine::GameObject>::Get();
        case Slot::Material: return t != nullptr && t == ParamEngineClass("Material");
        case Slot::Texture: return t != nullptr && t == ParamEngineClass("Texture");
        case Slot::Color: return t == Managed::ClassOf<VivovEngine::Color>();
        case Slot::Object: return t != nullptr && t != objectBase && t->IsSubclassOf(objectBase);
        case Slot::Array: return t != nullptr && t->IsArray();
        case Slot::Enum: return t != nullptr && t->IsEnum();
    }
    return false;
}

template<class T>
T UnboxSlot(ManagedObject* value)
{
    if (value == nullptr)
        Managed::RaiseNullReference();
    if (value->GetClass() != Managed::ClassOf<T>())
        Managed::RaiseInvalidCast(value->GetClass(), Managed::ClassOf<T>());
    return Managed::UnboxAs<T>(value);
}

template<class T>
ManagedObject* BoxSlot(T value)
{
    return Managed::BoxValue(Managed::ClassOf<T>(), &value);
}
} // namespace

FsmPropertyBinding::FsmPropertyBinding()
{
    m_TargetObject = Managed::New<FsmObjectVariable>();
    m_TargetTypeName = String::Empty();
    m_PropertyPath = String::Empty();
    ResetParameters();
}

FsmPropertyBinding::FsmPropertyBinding(FsmPropertyBinding* source)
{
    if (source == nullptr)
        Managed::RaiseNullReference();
    m_SetMode = source->m_SetMode;
    m_TargetObject = CopyOf(source->m_TargetObject);
    m_TargetTypeName = source->m_TargetTypeName;
    m_TargetType = source->m_TargetType;
    m_PropertyPath = source->m_PropertyPath;
    m_PropertyType = source->m_PropertyType;
    m_BoolParameter = CopyOf(source->m_BoolParameter);
    m_FloatParameter = CopyOf(source->m_FloatParameter);
    m_IntParameter = CopyOf(source->m_IntParameter);
    m_GameObjectParameter = CopyOf(source->m_GameObjectParameter);
    m_StringParameter = CopyOf(source->m_StringParameter);
    m_Vector2Parameter = CopyOf(source->m_Vector2Parameter);
    m_Vector3Parameter = CopyOf(source->m_Vector3Parameter);
    m_RectParameter = CopyOf(source->m_RectParameter);
    m_QuaternionParameter = CopyOf(source->m_QuaternionParameter);
    m_ObjectParameter = CopyOf(source->m_ObjectParameter);
    m_MaterialParameter = CopyOf(source->m_MaterialParameter);
    m_TextureParameter = CopyOf(source->m_TextureParameter);
    m_ColorParameter = CopyOf(source->m_ColorParameter);
    m_EnumParameter = CopyOf(source->m_EnumParameter);
    m_ArrayParameter = CopyOf(source->m_ArrayParameter);
}

void FsmPropertyBinding::ResetParameters()
{
    m_BoolParameter = FsmBoolVariable::FromValue(false);
    m_FloatParameter = FsmFloatVariable::FromValue(0.0f);
    m_IntParameter = FsmIntVariable::FromValue(0);
    m_StringParameter = FsmStringVariable::FromValue(String::Empty());
    m_GameObjectParameter = Managed::New<FsmGameObjectVariable>(String::Empty());
    m_Vector2Parameter = Managed::New<FsmVector2Variable>();
    m_Vector3Parameter = Managed::New<FsmVector3Variable>();
    m_RectParameter = Managed::New<FsmRectVariable>();
    m_QuaternionParameter = Managed::New<FsmQuaternionVariable>();
    m_ObjectParameter = Managed::New<FsmObjectVariable>();
    m_MaterialParameter = Managed::New<FsmMaterialVariable>();
    m_TextureParameter = Managed::New<FsmTextureVariable>();
    m_ColorParameter = Managed::New<FsmColorVariable>();
    m_EnumParameter = Managed::New<FsmEnumVariable>();
    m_ArrayParameter = Managed::New<FsmArray>();
}

void FsmPropertyBinding::SetPropertyPath(String* path)
{
    ResetParameters();
    m_PropertyPath = path;
    if (path == nullptr || path->GetLength() == 0)
        m_PropertyType = nullptr;
    else if (m_TargetType != nullptr)
    {
        m_PropertyType = FsmReflection::GetMemberPathType(m_TargetType, path);
        const Class* objectBase = Managed::ManagedClassOf<VivovEngine::Object>::Get();
        const bool engineTarget = m_TargetType != objectBase && m_TargetType->IsSubclassOf(objectBase);
        if (engineTarget && m_PropertyType != nullptr)
            m_ObjectParameter->set_ObjectType(m_PropertyType);
        else if (!engineTarget && m_PropertyType != nullptr && m_PropertyType->IsArray())
            m_ArrayParameter->set_ElementType(FsmAnyValue::VariableTypeOfValueType(m_PropertyType->GetElementClass()));
    }
    Init();
}

void FsmPropertyBinding::SetVariable(NamedVariable* variable)
{
    if (variable == nullptr)
    {
        ResetParameters();
        return;
    }
    const int32_t code = static_cast<int32_t>(variable->VariableType());
    if (code == -1)
        return;
    if (code < -1 || code > 14)
        Managed::RaiseArgumentOutOfRange("variable");
    auto put = [variable](auto*& slot) {
        using V = std::remove_pointer_t<std::remove_reference_t<decltype(slot)>>;
        slot = static_cast<V*>(Managed::IsInstanceOf(variable, Managed::ManagedClassOf<V>::Get()));
    };
    switch (code)
    {
        case 0: put(m_FloatParameter); break;
        case 1: put(m_IntParameter); break;
        case 2: put(m_BoolParameter); break;
        case 3: put(m_GameObjectParameter); break;
        case 4: put(m_StringParameter); break;
        case 5: put(m_Vector2Parameter); break;
        case 6: put(m_Vector3Parameter); break;
        case 7: put(m_ColorParameter); break;
        case 8: put(m_RectParameter); break;
        case 9: put(m_MaterialParameter); break;
        case 10: put(m_TextureParameter); break;
        case 11: put(m_QuaternionParameter); break;
        case 12: put(m_ObjectParameter); break;
        case 13: put(m_ArrayParameter); break;
        default: put(m_EnumParameter); break;
    }
}

NamedVariable* FsmPropertyBinding::GetVariable()
{
    CheckInit();
    const Class* t = m_PropertyType;
    if (t == nullptr)
        return nullptr;
    const std::pair<Slot, NamedVariable*> order[] = {
        {Slot::Bool, m_BoolParameter}, {Slot::Int, m_IntParameter}, {Slot::Float, m_FloatParameter},
        {Slot::String, m_StringParameter}, {Slot::Vector2, m_Vector2Parameter}, {Slot::Vector3, m_Vector3Parameter},
        {Slot::Rect, m_RectParameter}, {Slot::Quaternion, m_QuaternionParameter}, {Slot::GameObject, m_GameObjectParameter},
        {Slot::Material, m_MaterialParameter}, {Slot::Texture, m_TextureParameter}, {Slot::Color, m_ColorParameter},
        {Slot::Object, m_ObjectParameter}, {Slot::Array, m_ArrayParameter}, {Slot::Enum, m_EnumParameter},
    };
    for (const auto& [slot, variable] : order)
        if (SlotTest(slot, t))
            return variable;
    return nullptr;
}

void FsmPropertyBinding::CheckInit()
{
    if (m_Initialized && m_TargetObject != nullptr)
    {
        VivovEngine::Object* target = m_TargetObject->get_Value();
        const bool sameTarget = VivovEngine::Object::CompareEngineObjects(target, m_CachedTarget);
        if (sameTarget && (!m_TargetObject->UsesVariable() || m_TargetType == m_TargetObject->get_ObjectType()))
            return;
    }
    Init();
}

void FsmPropertyBinding::Init()
{
    if (m_TargetObject == nullptr)
        return;
    m_Initialized = true;
    m_CachedTarget = m_TargetObject->get_Value();
    if (m_TargetObject->UsesVariable())
    {
        m_TargetTypeName = m_TargetObject->m_TypeName;
        m_TargetType = m_TargetObject->get_ObjectType();
    }
    else if (m_CachedTarget != nullptr)
    {
        m_TargetType = m_CachedTarget->GetClass();
        m_TargetTypeName = String::New(m_TargetType->GetFullName());
    }
    if (m_PropertyPath != nullptr && m_PropertyPath->GetLength() != 0)
    {
        m_HasMemberPath = FsmReflection::GetMemberPath(m_TargetType, m_PropertyPath, m_MemberPath);
        if (!m_HasMemberPath)
        {
            m_PropertyPath = String::Empty();
            m_PropertyType = nullptr;
            ResetParameters();
            return;
        }
        m_PropertyType = FsmReflection::GetMemberType(m_MemberPath.back());
    }
    if (m_PropertyType != nullptr && m_PropertyType->IsEnum() && m_StringParameter != nullptr &&
        m_StringParameter->m_Value != nullptr && m_StringParameter->m_Value->GetLength() != 0)
    {
        // Older data kept an enumeration value as text.
        auto* e = Managed::New<FsmEnumVariable>(String::Empty());
        e->set_EnumType(m_PropertyType);
        const std::string text = Managed::ToUTF8(m_StringParameter->m_Value);
        bool found = false;
        for (const auto& value : m_PropertyType->GetEnumValues())
            if (value.name == text)
            {
                int32_t v = static_cast<int32_t>(value.value);
                e->set_Value(Managed::BoxValue(m_PropertyType, &v));
                found = true;
                break;
            }
        if (!found)
            Managed::RaiseArgument(("'" + text + "' is not a value of " + m_PropertyType->GetFullName()).c_str(), "value");
        m_EnumParameter = e;
        m_StringParameter->m_Value = nullptr;
    }
}

void FsmPropertyBinding::GetValue()
{
    CheckInit();
    if (!VivovEngine::Object::op_Implicit(m_CachedTarget) || !m_HasMemberPath)
        return;
    ManagedObject* value = FsmReflection::GetMemberPathValue(m_MemberPath, m_CachedTarget);
    const Class* t = m_PropertyType;
    auto objectInto = [value](FsmObjectVariable* slot, const Class* cls) {
        if (value != nullptr && (cls == nullptr || Managed::IsInstanceOf(value, cls) == nullptr))
            Managed::RaiseInvalidCast(value->GetClass(), cls != nullptr ? cls : Managed::ManagedClassOf<VivovEngine::Object>::Get());
        slot->set_Value(static_cast<VivovEngine::Object*>(value));
    };
    if (SlotTest(Slot::Bool, t)) m_BoolParameter->m_Value = UnboxSlot<bool>(value);
    else if (SlotTest(Slot::Int, t)) m_IntParameter->m_Value = UnboxSlot<int32_t>(value);
    else if (SlotTest(Slot::Float, t)) m_FloatParameter->m_Value = UnboxSlot<float>(value);
    else if (SlotTest(Slot::String, t))
    {
        if (value != nullptr && value->GetClass() != Managed::ClassOf<String*>())
            Managed::RaiseInvalidCast(value->GetClass(), Managed::ClassOf<String*>());
        m_StringParameter->m_Value = static_cast<String*>(value);
    }
    else if (SlotTest(Slot::Vector2, t)) m_Vector2Parameter->m_Value = UnboxSlot<VivovEngine::Vector2>(value);
    else if (SlotTest(Slot::Vector3, t)) m_Vector3Parameter->m_Value = UnboxSlot<VivovEngine::Vector3>(value);
    else if (SlotTest(Slot::Rect, t)) m_RectParameter->m_Value = UnboxSlot<VivovEngine::Rect>(value);
    else if (SlotTest(Slot::Quaternion, t)) m_QuaternionParameter->m_Value = UnboxSlot<VivovEngine::Quaternion>(value);
    else if (SlotTest(Slot::GameObject, t))
    {
        if (value != nullptr && value->GetClass() != t)
            Managed::RaiseInvalidCast(value->GetClass(), t);
        m_GameObjectParameter->set_Value(static_cast<VivovEngine::GameObject*>(value));
    }
    else if (SlotTest(Slot::Material, t)) objectInto(m_MaterialParameter, ParamEngineClass("Material"));
    else if (SlotTest(Slot::Texture, t)) objectInto(m_TextureParameter, ParamEngineClass("Texture"));
    else if (SlotTest(Slot::Color, t)) m_ColorParameter->m_Value = UnboxSlot<VivovEngine::Color>(value);
    else if (SlotTest(Slot::Enum, t))
    {
        if (value == nullptr)
            Managed::RaiseNullReference();
        if (!value->GetClass()->IsEnum())
            Managed::RaiseInvalidCast(value->GetClass(), Managed::GetCorlibClasses().enumClass);
        m_EnumParameter->set_Value(value);
    }
    else if (SlotTest(Slot::Array, t))
    {
        if (value == nullptr)
            Managed::RaiseNullReference();
        if (!value->GetClass()->IsArray())
            Managed::RaiseInvalidCast(value->GetClass(), t);
        auto* source = static_cast<Managed::Array*>(value);
        const Class* element = value->GetClass()->GetElementClass();
        auto values = Managed::ArrayOf<ManagedObject*>::New(source->GetLength());
        for (int32_t i = 0; i < source->GetLength(); ++i)
        {
            void* at = source->GetElementAddress(i, element->GetStorageSize());
            ManagedObject* item = nullptr;
            if (element->IsValueType())
                item = Managed::BoxValue(element, at);
            else
                std::memcpy(&item, at, sizeof item);
            values->GetUnchecked(i) = item;
        }
        m_ArrayParameter->set_Values(values);
    }
    else if (SlotTest(Slot::Object, t))
        objectInto(m_ObjectParameter, t);
}

void FsmPropertyBinding::SetValue()
{
    CheckInit();
    if (!VivovEngine::Object::op_Implicit(m_CachedTarget) || !m_HasMemberPath)
        return;
    const Class* t = m_PropertyType;
    auto usable = [t](Slot slot, NamedVariable* v) { return SlotTest(slot, t) && v != nullptr && !v->IsNone(); };
    ManagedObject* value = nullptr;
    if (usable(Slot::Bool, m_BoolParameter)) value = BoxSlot(m_BoolParameter->get_Value());
    else if (usable(Slot::Int, m_IntParameter)) value = BoxSlot(m_IntParameter->get_Value());
    else if (usable(Slot::Float, m_FloatParameter)) value = BoxSlot(m_FloatParameter->get_Value());
    else if (usable(Slot::String, m_StringParameter)) value = m_StringParameter->get_Value();
    else if (usable(Slot::Vector2, m_Vector2Parameter)) value = BoxSlot(m_Vector2Parameter->get_Value());
    else if (usable(Slot::Vector3, m_Vector3Parameter)) value = BoxSlot(m_Vector3Parameter->get_Value());
    else if (usable(Slot::Rect, m_RectParameter)) value = BoxSlot(m_RectParameter->m_Value);
    else if (usable(Slot::Quaternion, m_QuaternionParameter)) value = BoxSlot(m_QuaternionParameter->m_Value);
    else if (usable(Slot::GameObject, m_GameObjectParameter)) value = m_GameObjectParameter->get_Value();
    else if (usable(Slot::Material, m_MaterialParameter)) value = m_MaterialParameter->get_Value();
    else if (usable(Slot::Texture, m_TextureParameter)) value = m_TextureParameter->get_Value();
    else if (usable(Slot::Color, m_ColorParameter)) value = BoxSlot(m_ColorParameter->m_Value);
    else if (usable(Slot::Object, m_ObjectParameter))
    {
        VivovEngine::Object* o = m_ObjectParameter->get_Value();
        value = VivovEngine::Object::op_Implicit(o) ? o : nullptr;
    }
    else if (usable(Slot::Array, m_ArrayParameter))
    {
        const Class* element = t->GetElementClass();
        const int32_t n = m_ArrayParameter->get_Length();
        Managed::Array* array = Managed::Array::New(element, n);
        for (int32_t i = 0; i < n; ++i)
        {
            ManagedObject* item = m_ArrayParameter->Get(i);
            void* at = array->GetElementAddress(i, element->GetStorageSize());
            if (element->IsValueType())
            {
                if (item == nullptr)
                    Managed::RaiseNullReference();
                std::memcpy(at, Managed::Unbox(item), element->GetValueSize());
            }
            else
                std::memcpy(at, &item, sizeof item);
        }
        value = array;
    }
    else if (usable(Slot::Enum, m_EnumParameter)) value = m_EnumParameter->get_Value();
    else
        return;
    FsmReflection::SetMemberPathValue(m_MemberPath, m_CachedTarget, value);
}

} // namespace StateKit
