#include <cstring>
#include <string>

#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "platform/managed/Corlib.h"
#include "platform/managed/Exceptions.h"
#include "platform/managed/Runtime.h"
#include "platform/managed/Text.h"
#include "scripting/engine/Debug.h"
#include "statemachine/runtime/FsmParams.h"

namespace StateKit
{
using Managed::Class;
using Managed::ManagedObject;
using Managed::String;

namespace
{
const Class* AnyEngineClass(const char* name)
{
    const Managed::Image* image = Managed::OpenAssembly(kCoreModuleAssembly);
    return image != nullptr ? image->FindClass("VivovEngine", name) : nullptr;
}

const Class* AnyObjectBase() { return Managed::ManagedClassOf<VivovEngine::Object>::Get(); }
const Class* AnyGameObjectClass() { return Managed::ManagedClassOf<VivovEngine::GameObject>::Get(); }

[[noreturn]] void BadKind(int32_t kind)
{
    Managed::RaiseArgumentOutOfRange("kind", ("unknown variable kind " + std::to_string(kind)).c_str());
}

// The typed-variable class of a kind.
const Class* VariableClassOfKind(int32_t kind)
{
    switch (kind)
    {
        case 0: return Managed::ManagedClassOf<FsmFloatVariable>::Get();
        case 1: return Managed::ManagedClassOf<FsmIntVariable>::Get();
        case 2: return Managed::ManagedClassOf<FsmBoolVariable>::Get();
        case 3: return Managed::ManagedClassOf<FsmGameObjectVariable>::Get();
        case 4: return Managed::ManagedClassOf<FsmStringVariable>::Get();
        case 5: return Managed::ManagedClassOf<FsmVector2Variable>::Get();
        case 6: return Managed::ManagedClassOf<FsmVector3Variable>::Get();
        case 7: return Managed::ManagedClassOf<FsmColorVariable>::Get();
        case 8: return Managed::ManagedClassOf<FsmRectVariable>::Get();
        case 9: return Managed::ManagedClassOf<FsmMaterialVariable>::Get();
        case 10: return Managed::ManagedClassOf<FsmTextureVariable>::Get();
        case 11: return Managed::ManagedClassOf<FsmQuaternionVariable>::Get();
        case 12: return Managed::ManagedClassOf<FsmObjectVariable>::Get();
        case 13: return Managed::ManagedClassOf<FsmArray>::Get();
        case 14: return Managed::ManagedClassOf<FsmEnumVariable>::Get();
        default: return nullptr;
    }
}

template<class V>
V* CheckedAs(NamedVariable* variable, int32_t kind)
{
    const Class* cls = VariableClassOfKind(kind);
    if (Managed::IsInstanceOf(variable, cls) == nullptr)
        Managed::RaiseInvalidCast(variable->GetClass(), cls);
    return static_cast<V*>(variable);
}

template<class T>
T UnboxExactly(ManagedObject* value)
{
    if (value->GetClass() != Managed::ClassOf<T>())
        Managed::RaiseInvalidCast(value->GetClass(), Managed::ClassOf<T>());
    return Managed::UnboxAs<T>(value);
}

template<class T>
ManagedObject* Boxed(T value)
{
    return Managed::BoxValue(Managed::ClassOf<T>(), &value);
}
} // namespace

int32_t FsmAnyValue::VariableTypeOfValueType(const Class* type)
{
    if (type == nullptr)
        Managed::RaiseArgumentNull("type");
    const std::pair<const Class*, int32_t> exact[] = {
        {AnyEngineClass("Material"), 9}, {AnyEngineClass("Texture"), 10}, {Managed::ClassOf<float>(), 0},
        {Managed::ClassOf<int32_t>(), 1}, {Managed::ClassOf<bool>(), 2}, {Managed::ClassOf<String*>(), 4},
        {AnyGameObjectClass(), 3}, {Managed::ClassOf<VivovEngine::Vector2>(), 5},
        {Managed::ClassOf<VivovEngine::Vector3>(), 6}, {Managed::ClassOf<VivovEngine::Rect>(), 8},
        {Managed::ClassOf<VivovEngine::Quaternion>(), 11}, {Managed::ClassOf<VivovEngine::Color>(), 7},
    };
    for (const auto& [cls, code] : exact)
        if (cls != nullptr && cls == type)
            return code;
    if (type->IsSubclassOf(AnyObjectBase()))
        return 12;
    if (type->IsEnum())
        return 14;
    if (type->IsArray())
        return 13;
    return -1;
}

FsmAnyValue::FsmAnyValue(const Class* valueType)
{
    m_Kind = VariableTypeOfValueType(valueType);
    if (valueType->IsEnum())
    {
        SetEnumType(valueType);
        return;
    }
    if (!valueType->IsArray())
    {
        if (valueType != AnyObjectBase() && valueType->IsSubclassOf(AnyObjectBase()))
            SetObjectType(valueType);
        return;
    }
    const Class* element = valueType->GetElementClass();
    m_ArrayStore = Managed::New<FsmArray>(String::Empty());
    m_ArrayStore->set_ElementType(VariableTypeOfValueType(element));
    if (element->IsEnum() || element->IsSubclassOf(AnyObjectBase()))
        m_ArrayStore->set_ObjectType(element);
}

FsmAnyValue::FsmAnyValue(FsmAnyValue* source)
{
    if (source == nullptr)
        Managed::RaiseNullReference();
    m_BoundName = source->m_BoundName;
    m_IsBound = source->m_IsBound;
    m_Kind = source->m_Kind;
    if (source->m_CachedVariable == nullptr)
        source->RebuildNamedVar();
    ReadFromVariable(source->m_CachedVariable);
}

FsmAnyValue::FsmAnyValue(NamedVariable* variable)
{
    if (variable == nullptr)
        Managed::RaiseNullReference();
    m_Kind = static_cast<int32_t>(variable->VariableType());
    SetObjectType(variable->get_ObjectType());
    m_BoundName = variable->m_Name;
    ReadFromVariable(variable);
}

NamedVariable* FsmAnyValue::GetNamedVar()
{
    if (m_CachedVariable == nullptr)
        RebuildNamedVar();
    return m_CachedVariable;
}

void FsmAnyValue::SetNamedVar(NamedVariable* variable)
{
    if (variable != nullptr)
    {
        TakeTypeFrom(variable);
        m_CachedVariable = variable;
        m_CachedVariableClass = variable->GetClass();
        m_BoundName = variable->m_Name;
        m_IsBound = variable->m_UseVariable;
    }
    else
    {
        m_BoundName = nullptr;
        m_CachedVariable = nullptr;
        m_CachedVariableClass = nullptr;
    }
    ReadFromNamedVar();
}

const Class* FsmAnyValue::GetNamedVarClass()
{
    if (m_CachedVariableClass != nullptr)
        return m_CachedVariableClass;
    if (m_CachedVariable == nullptr)
        RebuildNamedVar();
    if (m_CachedVariable == nullptr)
        return nullptr;
    m_CachedVariableClass = m_CachedVariable->GetClass();
    return m_CachedVariableClass;
}

const Class* FsmAnyValue::GetEnumType()
{
    if (m_CachedEnumType == nullptr)
        ResolveEnumType();
    return m_CachedEnumType;
}

void FsmAnyValue::ResolveEnumType()
{
    m_CachedEnumType = FsmReflection::FindType(m_TypeName);
    if (m_CachedEnumType != nullptr && !m_CachedEnumType->IsAbstract() && m_CachedEnumType->IsEnum())
        return;
    m_CachedEnumType = Managed::ClassOf<FsmDefaultEnum>();
    m_TypeName = String::New(m_CachedEnumType->GetFullName());
}

void FsmAnyValue::SetEnumType(const Class* type)
{
    if (type != m_CachedEnumType)
    {
        if (type == nullptr)
            type = Managed::ClassOf<FsmDefaultEnum>();
        m_CachedEnumType = type;
        SetObjectType(type);
        m_IntStore = 0;
        m_CachedEnumValue = nullptr;
    }
    if (m_CachedVariable == nullptr)
        RebuildNamedVar();
    if (m_CachedVariable == nullptr)
        return;
    if (auto* e = static_cast<FsmEnumVariable*>(Managed::IsInstanceOf(m_CachedVariable, Managed::ManagedClassOf<FsmEnumVariable>::Get())))
        e->set_EnumType(m_CachedEnumType);
    else if (auto* a = static_cast<FsmArray*>(Managed::IsInstanceOf(m_CachedVariable, Managed::ManagedClassOf<FsmArray>::Get())))
        a->set_ObjectType(m_CachedEnumType);
}

ManagedObject* FsmAnyValue::GetEnumValue()
{
    if (m_CachedEnumValue == nullptr)
    {
        int32_t v = m_IntStore;
        m_CachedEnumValue = Managed::BoxValue(GetEnumType(), &v);
    }
    return m_CachedEnumValue;
}

void FsmAnyValue::SetEnumValue(ManagedObject* value)
{
    if (value != nullptr)
    {
        SetEnumType(value->GetClass());
        m_CachedEnumValue = value;
        m_IntStore = Managed::UnboxAs<int32_t>(value);
        return;
    }
    int32_t zero = 0;
    m_CachedEnumValue = Managed::BoxValue(GetEnumType(), &zero);
}

const Class* FsmAnyValue::GetObjectType()
{
    if (m_CachedObjectType != nullptr)
        return m_CachedObjectType;
    m_CachedObjectType = FsmReflection::FindType(m_TypeName);
    if (m_CachedObjectType == nullptr)
    {
        m_CachedObjectType = AnyObjectBase();
        m_TypeName = String::New(m_CachedObjectType->GetFullName());
    }
    return m_CachedObjectType;
}

void FsmAnyValue::SetObjectType(const Class* type)
{
    m_CachedObjectType = type != nullptr ? type : AnyObjectBase();
    m_TypeName = String::New(m_CachedObjectType->GetFullName());
    if (m_CachedVariable != nullptr)
        m_CachedVariable->set_ObjectType(m_CachedObjectType);
}

void FsmAnyValue::SetKind(int32_t kind)
{
    if (kind == m_Kind)
        return;
    m_Kind = kind;
    RebuildNamedVar();
}

const Class* FsmAnyValue::GetValueType()
{
    switch (m_Kind)
    {
        case -1: return nullptr;
        case 9: return AnyEngineClass("Material");
        case 10: return AnyEngineClass("Texture");
        case 12: return GetObjectType();
        case 13: return m_ArrayStore != nullptr ? m_ArrayStore->get_ArrayType() : nullptr;
        case 14: return GetEnumType();
        default:
            if (m_Kind < -1 || m_Kind > 14)
                BadKind(m_Kind);
            return FsmArray::ElementClassOf(m_Kind);
    }
}

bool FsmAnyValue::HasEmptyBinding() const
{
    return m_IsBound && (m_BoundName == nullptr || m_BoundName->GetLength() == 0);
}

VivovEngine::Vector2 FsmAnyValue::GetVector2Value()
{
    m_ScratchVector2 = VivovEngine::Vector2{m_VectorStore.x, m_VectorStore.y};
    return m_ScratchVector2;
}
void FsmAnyValue::SetVector2Value(VivovEngine::Vector2 v) { m_VectorStore = VivovEngine::Vector4{v.x, v.y, 0.0f, 0.0f}; }
VivovEngine::Vector3 FsmAnyValue::GetVector3Value()
{
    m_ScratchVector3 = VivovEngine::Vector3{m_VectorStore.x, m_VectorStore.y, m_VectorStore.z};
    return m_ScratchVector3;
}
void FsmAnyValue::SetVector3Value(VivovEngine::Vector3 v) { m_VectorStore = VivovEngine::Vector4{v.x, v.y, v.z, 0.0f}; }
VivovEngine::Color FsmAnyValue::GetColorValue()
{
    return VivovEngine::Color{m_VectorStore.x, m_VectorStore.y, m_VectorStore.z, m_VectorStore.w};
}
void FsmAnyValue::SetColorValue(VivovEngine::Color v) { m_VectorStore = VivovEngine::Vector4{v.r, v.g, v.b, v.a}; }
VivovEngine::Rect FsmAnyValue::GetRectValue()
{
    m_ScratchRect = VivovEngine::Rect{m_VectorStore.x, m_VectorStore.y, m_VectorStore.z, m_VectorStore.w};
    return m_ScratchRect;
}
void FsmAnyValue::SetRectValue(VivovEngine::Rect v)
{
    m_VectorStore = VivovEngine::Vector4{v.m_XMin, v.m_YMin, v.m_Width, v.m_Height};
}
VivovEngine::Quaternion FsmAnyValue::GetQuaternionValue()
{
    return VivovEngine::Quaternion{m_VectorStore.x, m_VectorStore.y, m_VectorStore.z, m_VectorStore.w};
}
void FsmAnyValue::SetQuaternionValue(VivovEngine::Quaternion v) { m_VectorStore = VivovEngine::Vector4{v.x, v.y, v.z, v.w}; }

VivovEngine::GameObject* FsmAnyValue::GetGameObjectValue()
{
    return m_ObjectStore != nullptr && m_ObjectStore->GetClass() == AnyGameObjectClass()
               ? static_cast<VivovEngine::GameObject*>(m_ObjectStore)
               : nullptr;
}
VivovEngine::Object* FsmAnyValue::GetMaterialValue()
{
    const Class* c = AnyEngineClass("Material");
    return m_ObjectStore != nullptr && c != nullptr && m_ObjectStore->GetClass()->IsSubclassOf(c) ? m_ObjectStore : nullptr;
}
VivovEngine::Object* FsmAnyValue::GetTextureValue()
{
    const Class* c = AnyEngineClass("Texture");
    return m_ObjectStore != nullptr && c != nullptr && m_ObjectStore->GetClass()->IsSubclassOf(c) ? m_ObjectStore : nullptr;
}

void FsmAnyValue::BindToVariable(NamedVariable* variable)
{
    if (variable != nullptr)
    {
        m_Kind = static_cast<int32_t>(variable->VariableType());
        m_BoundName = variable->m_Name;
    }
    SetNamedVar(variable);
}

void FsmAnyValue::TakeTypeFrom(NamedVariable* variable)
{
    if (variable != nullptr)
    {
        const int32_t kind = static_cast<int32_t>(variable->VariableType());
        if (kind != m_Kind)
        {
            m_Kind = kind;
            RebuildNamedVar();
        }
        SetObjectType(variable->get_ObjectType());
        return;
    }
    if (m_Kind != -1)
    {
        m_Kind = -1;
        RebuildNamedVar();
    }
}

void FsmAnyValue::RebuildNamedVar()
{
    if (m_Kind == -1)
    {
        m_CachedVariable = nullptr;
        m_CachedVariableClass = nullptr;
        return;
    }
    NamedVariable* v = nullptr;
    String* name = m_BoundName;
    switch (m_Kind)
    {
        case 0: { auto* x = Managed::New<FsmFloatVariable>(name); x->m_Value = m_FloatStore; v = x; break; }
        case 1: { auto* x = Managed::New<FsmIntVariable>(name); x->m_Value = m_IntStore; v = x; break; }
        case 2: { auto* x = Managed::New<FsmBoolVariable>(name); x->m_Value = m_BoolStore; v = x; break; }
        case 3: { auto* x = Managed::New<FsmGameObjectVariable>(name); x->set_Value(GetGameObjectValue()); v = x; break; }
        case 4: { auto* x = Managed::New<FsmStringVariable>(name); x->m_Value = m_StringStore; v = x; break; }
        case 5: { auto* x = Managed::New<FsmVector2Variable>(name); x->m_Value = GetVector2Value(); v = x; break; }
        case 6: { auto* x = Managed::New<FsmVector3Variable>(name); x->m_Value = GetVector3Value(); v = x; break; }
        case 7: { auto* x = Managed::New<FsmColorVariable>(name); x->m_Value = GetColorValue(); v = x; break; }
        case 8: { auto* x = Managed::New<FsmRectVariable>(name); x->m_Value = GetRectValue(); v = x; break; }
        case 9: { auto* x = Managed::New<FsmMaterialVariable>(name); x->set_Value(GetMaterialValue()); v = x; break; }
        case 10: { auto* x = Managed::New<FsmTextureVariable>(name); x->set_Value(GetTextureValue()); v = x; break; }
        case 11: { auto* x = Managed::New<FsmQuaternionVariable>(name); x->m_Value = GetQuaternionValue(); v = x; break; }
        case 12:
        {
            auto* x = Managed::New<FsmObjectVariable>(name);
            x->set_ObjectType(GetObjectType());
            x->set_Value(m_ObjectStore);
            v = x;
            break;
        }
        case 13:
        {
            auto* x = Managed::New<FsmArray>(name);
            if (m_ArrayStore != nullptr)
            {
                x->set_ElementType(m_ArrayStore->m_ElementType);
                x->set_ObjectType(m_ArrayStore->get_ObjectType());
                x->CopyValues(m_ArrayStore);
                x->SaveChanges();
            }
            v = x;
            break;
        }
        case 14:
        {
            auto* x = Managed::New<FsmEnumVariable>(name);
            x->set_EnumType(GetEnumType());
            x->set_Value(GetEnumValue());
            v = x;
            break;
        }
        default: BadKind(m_Kind);
    }
    m_CachedVariable = v;
    m_CachedVariableClass = v->GetClass();
    v->m_UseVariable = m_IsBound;
}

ManagedObject* FsmAnyValue::GetBoxedValue()
{
    if (m_CachedVariable == nullptr)
        RebuildNamedVar();
    switch (m_Kind)
    {
        case -1: return nullptr;
        case 0: return Boxed(m_FloatStore);
        case 1: return Boxed(m_IntStore);
        case 2: return Boxed(m_BoolStore);
        case 3: return GetGameObjectValue();
        case 4: return m_StringStore;
        case 5: return Boxed(GetVector2Value());
        case 6: return Boxed(GetVector3Value());
        case 7: return Boxed(GetColorValue());
        case 8: return Boxed(GetRectValue());
        case 9: return GetMaterialValue();
        case 10: return GetTextureValue();
        case 11: return Boxed(GetQuaternionValue());
        case 12: return m_ObjectStore;
        case 13: return m_ArrayStore != nullptr ? m_ArrayStore->get_Values() : nullptr;
        case 14: return m_CachedEnumValue;
        default: BadKind(m_Kind);
    }
}

void FsmAnyValue::ReadFromVariable(NamedVariable* variable)
{
    if (variable == nullptr || m_Kind == -1)
        return;
    if (m_Kind < -1 || m_Kind > 14)
        BadKind(m_Kind);
    switch (m_Kind)
    {
        case 0: m_FloatStore = CheckedAs<FsmFloatVariable>(variable, 0)->get_Value(); return;
        case 1: m_IntStore = CheckedAs<FsmIntVariable>(variable, 1)->get_Value(); return;
        case 2: m_BoolStore = CheckedAs<FsmBoolVariable>(variable, 2)->get_Value(); return;
        case 3: m_ObjectStore = CheckedAs<FsmGameObjectVariable>(variable, 3)->get_Value(); return;
        case 4: m_StringStore = CheckedAs<FsmStringVariable>(variable, 4)->get_Value(); return;
        case 5: SetVector2Value(CheckedAs<FsmVector2Variable>(variable, 5)->get_Value()); return;
        case 6: SetVector3Value(CheckedAs<FsmVector3Variable>(variable, 6)->get_Value()); return;
        case 7: SetColorValue(CheckedAs<FsmColorVariable>(variable, 7)->get_Value()); return;
        case 8: SetRectValue(CheckedAs<FsmRectVariable>(variable, 8)->get_Value()); return;
        case 9: m_ObjectStore = CheckedAs<FsmMaterialVariable>(variable, 9)->get_Value(); return;
        case 10: m_ObjectStore = CheckedAs<FsmTextureVariable>(variable, 10)->get_Value(); return;
        case 11: SetQuaternionValue(CheckedAs<FsmQuaternionVariable>(variable, 11)->get_Value()); return;
        case 12: m_ObjectStore = CheckedAs<FsmObjectVariable>(variable, 12)->get_Value(); return;
        case 13: m_ArrayStore = Managed::New<FsmArray>(CheckedAs<FsmArray>(variable, 13)); return;
        default: SetEnumValue(CheckedAs<FsmEnumVariable>(variable, 14)->get_Value()); return;
    }
}

void FsmAnyValue::ReadFromNamedVar()
{
    if (m_CachedVariable == nullptr)
        RebuildNamedVar();
    ReadFromVariable(m_CachedVariable);
}

void FsmAnyValue::WriteToVariable(NamedVariable* variable)
{
    if (variable == nullptr || m_Kind == -1)
        return;
    if (m_Kind < -1 || m_Kind > 14)
        BadKind(m_Kind);
    switch (m_Kind)
    {
        case 0: CheckedAs<FsmFloatVariable>(variable, 0)->set_Value(m_FloatStore); return;
        case 1: CheckedAs<FsmIntVariable>(variable, 1)->set_Value(m_IntStore); return;
        case 2: CheckedAs<FsmBoolVariable>(variable, 2)->set_Value(m_BoolStore); return;
        case 3: CheckedAs<FsmGameObjectVariable>(variable, 3)->set_Value(GetGameObjectValue()); return;
        case 4: CheckedAs<FsmStringVariable>(variable, 4)->set_Value(m_StringStore); return;
        case 5: CheckedAs<FsmVector2Variable>(variable, 5)->set_Value(GetVector2Value()); return;
        case 6: CheckedAs<FsmVector3Variable>(variable, 6)->set_Value(GetVector3Value()); return;
        case 7: CheckedAs<FsmColorVariable>(variable, 7)->set_Value(GetColorValue()); return;
        case 8: CheckedAs<FsmRectVariable>(variable, 8)->set_Value(GetRectValue()); return;
        case 9: CheckedAs<FsmMaterialVariable>(variable, 9)->set_Value(GetMaterialValue()); return;
        case 10: CheckedAs<FsmTextureVariable>(variable, 10)->set_Value(GetTextureValue()); return;
        case 11: CheckedAs<FsmQuaternionVariable>(variable, 11)->set_Value(GetQuaternionValue()); return;
        case 12: CheckedAs<FsmObjectVariable>(variable, 12)->set_Value(m_ObjectStore); return;
        case 13: CheckedAs<FsmArray>(variable, 13)->CopyValues(m_ArrayStore); return;
        default: CheckedAs<FsmEnumVariable>(variable, 14)->set_Value(GetEnumValue()); return;
    }
}

String* FsmAnyValue::DescribeBinding()
{
    if (m_BoundName == nullptr || m_BoundName->GetLength() == 0)
        return NamedVariable::NoneText();
    NamedVariable* v = GetNamedVar();
    return String::New(Managed::ToUTF8(m_BoundName) + " : " + (v != nullptr ? Managed::ToUTF8(v->ToString()) : std::string()));
}

String* FsmAnyValue::ToString()
{
    NamedVariable* v = GetNamedVar();
    return v != nullptr ? v->ToString() : NamedVariable::NoneText();
}

void FsmAnyValue::SetBoxedValue(ManagedObject* value)
{
    switch (m_Kind)
    {
        case 0: m_FloatStore = value != nullptr ? UnboxExactly<float>(value) : 0.0f; break;
        case 1: m_IntStore = value != nullptr ? UnboxExactly<int32_t>(value) : 0; break;
        case 2: m_BoolStore = value != nullptr ? UnboxExactly<bool>(value) : false; break;
        case 3:
            m_ObjectStore = value != nullptr && value->GetClass() == AnyGameObjectClass() ? static_cast<VivovEngine::Object*>(value)
                                                                                          : nullptr;
            break;
        case 4:
            m_StringStore = value != nullptr && value->GetClass() == Managed::ClassOf<String*>() ? static_cast<String*>(value) : nullptr;
            break;
        case 5: SetVector2Value(value != nullptr ? UnboxExactly<VivovEngine::Vector2>(value) : VivovEngine::Vector2{}); break;
        case 6: SetVector3Value(value != nullptr ? UnboxExactly<VivovEngine::Vector3>(value) : VivovEngine::Vector3{}); break;
        case 7:
            SetColorValue(value != nullptr ? UnboxExactly<VivovEngine::Color>(value) : VivovEngine::Color{1.0f, 1.0f, 1.0f, 1.0f});
            break;
        case 8: SetRectValue(value != nullptr ? UnboxExactly<VivovEngine::Rect>(value) : VivovEngine::Rect{}); break;
        case 11:
            SetQuaternionValue(value != nullptr ? UnboxExactly<VivovEngine::Quaternion>(value)
                                                : VivovEngine::Quaternion{0.0f, 0.0f, 0.0f, 1.0f});
            break;
        case 9:
        case 10:
        {
            const Class* c = AnyEngineClass(m_Kind == 9 ? "Material" : "Texture");
            m_ObjectStore = value != nullptr && c != nullptr && value->GetClass()->IsSubclassOf(c)
                                ? static_cast<VivovEngine::Object*>(value)
                                : nullptr;
            break;
        }
        case 12:
            m_ObjectStore = static_cast<VivovEngine::Object*>(Managed::IsInstanceOf(value, AnyObjectBase()));
            break;
        case 13:
            if (value != nullptr && value->GetClass()->IsArray())
            {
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
                if (m_ArrayStore == nullptr)
                    m_ArrayStore = Managed::New<FsmArray>(String::Empty());
                m_ArrayStore->set_Values(values);
                m_ArrayStore->SaveChanges();
            }
            break;
        case 14:
            SetEnumValue(value != nullptr && value->GetClass()->IsEnum() ? value : nullptr);
            break;
        case -1:
            VivovEngine::Debug::LogError(("An any-type value of no kind cannot hold " +
                                          (value != nullptr ? value->GetClass()->GetFullName() : std::string("nothing")))
                                             .c_str());
            return;
        default: BadKind(m_Kind);
    }
    WriteToVariable(m_CachedVariable);
}

void FsmAnyValue::LogState()
{
    static const char* kNames[] = {"Unknown", "Float", "Int", "Bool", "GameObject", "String", "Vector2", "Vector3",
                                   "Color", "Rect", "Material", "Texture", "Quaternion", "Object", "Array", "Enum"};
    const char* kind = m_Kind >= -1 && m_Kind <= 14 ? kNames[m_Kind + 1] : "?";
    VivovEngine::Debug::Log((std::string("Any value kind: ") + kind).c_str());
    VivovEngine::Debug::Log((std::string("Any value bound: ") + (m_IsBound ? "True" : "False")).c_str());
}

} // namespace StateKit
