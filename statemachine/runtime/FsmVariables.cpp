#include "statemachine/runtime/FsmVariables.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "platform/managed/Corlib.h"
#include "platform/managed/Exceptions.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"
#include "platform/managed/Text.h"
#include "statemachine/runtime/FsmGlobals.h"
#include "statemachine/runtime/FsmReflection.h"

namespace StateKit
{
using Managed::Class;
using Managed::List;
using Managed::ManagedObject;
using Managed::String;

namespace
{
const Class* EngineClass(const char* name)
{
    const Managed::Image* image = Managed::OpenAssembly(kCoreModuleAssembly);
    return image != nullptr ? image->FindClass("VivovEngine", name) : nullptr;
}

template<class T>
ManagedObject* Box(T value)
{
    return Managed::BoxValue(Managed::ClassOf<T>(), &value);
}

bool IsBoxOf(ManagedObject* value, const Class* cls)
{
    return value != nullptr && value->GetClass() == cls;
}

// The platform's float parser on a text: the longest decimal prefix, 0 when none.
bool ParseFloat(String* text, double& result)
{
    std::string s = Managed::ToUTF8(text);
    const char* begin = s.c_str();
    while (*begin == ' ' || *begin == '\t')
        ++begin;
    char* end = nullptr;
    result = std::strtod(begin, &end);
    if (end == begin)
        return false;
    while (*end == ' ' || *end == '\t')
        ++end;
    return *end == '\0';
}

template<class T>
List<T*>* SharedEmpty()
{
    static List<T*>* s_Empty = nullptr;
    if (s_Empty == nullptr)
        s_Empty = List<T*>::New();
    return s_Empty;
}

template<class T>
List<T*>* ListOrEmpty(List<T*>* list)
{
    return list != nullptr ? list : SharedEmpty<T>();
}

template<class T>
T* FindIn(List<T*>* list, String* name)
{
    if (list == nullptr)
        return nullptr;
    for (int32_t i = 0; i < list->GetCount(); ++i)
    {
        T* v = list->Get(i);
        if (v == nullptr)
            Managed::RaiseNullReference();
        if (Managed::StringEquals(v->m_Name, name))
            return v;
    }
    return nullptr;
}

template<class T>
List<T*>* CopyList(List<T*>* source)
{
    if (source == nullptr)
        return nullptr;
    auto* copy = List<T*>::New(source->GetCount());
    for (int32_t i = 0; i < source->GetCount(); ++i)
    {
        T* v = source->Get(i);
        if (v == nullptr)
            Managed::RaiseNullReference();
        copy->Add(Managed::New<T>(v));
    }
    return copy;
}

template<class T>
void AppendAll(List<NamedVariable*>* out, List<T*>* list)
{
    if (list == nullptr)
        return;
    for (int32_t i = 0; i < list->GetCount(); ++i)
        out->Add(list->Get(i));
}

template<class T>
NamedVariableList AsNamed(List<T*>* list)
{
    // The stored list itself, not a copy: changes made through the machine's lists show in it.
    return NamedVariableList(ListOrEmpty(list));
}

NamedVariable* FindIn(const NamedVariableList& list, String* name)
{
    for (int32_t i = 0; i < list.GetCount(); ++i)
    {
        NamedVariable* v = list.Get(i);
        if (v == nullptr)
            Managed::RaiseNullReference();
        if (Managed::StringEquals(v->m_Name, name))
            return v;
    }
    return nullptr;
}

void SortByName(List<NamedVariable*>* list)
{
    list->Sort([](NamedVariable* a, NamedVariable* b) { return Managed::StringOps::CompareOrdinal(a->m_Name, b->m_Name) < 0; });
}

// Value transfer between two variables of one class, through the source's getter.
template<class T>
void TakeValue(T* target, T* source)
{
    target->set_Value(source->get_Value());
}
template<>
void TakeValue<FsmArray>(FsmArray* target, FsmArray* source)
{
    target->CopyValues(source);
}
template<>
void TakeValue<FsmMaterialVariable>(FsmMaterialVariable* target, FsmMaterialVariable* source)
{
    target->set_Value(source->get_Value());
}
template<>
void TakeValue<FsmTextureVariable>(FsmTextureVariable* target, FsmTextureVariable* source)
{
    target->set_Value(source->get_Value());
}

template<class T>
void OverrideList(List<T*>* mine, List<T*>* overrides)
{
    if (overrides == nullptr)
        return;
    for (int32_t i = 0; i < overrides->GetCount(); ++i)
    {
        T* s = overrides->Get(i);
        if (mine == nullptr)
            continue;
        for (int32_t j = 0; j < mine->GetCount(); ++j)
        {
            T* t = mine->Get(j);
            if (t->m_Exposed && Managed::StringEquals(t->m_Name, s->m_Name))
                TakeValue(t, s);
        }
    }
}

template<class T>
void ApplyByName(List<T*>* mine, List<T*>* source)
{
    if (source == nullptr)
        return;
    for (int32_t i = 0; i < source->GetCount(); ++i)
    {
        T* s = source->Get(i);
        if (T* t = FindIn(mine, s->m_Name))
            TakeValue(t, s);
    }
}

template<class T>
void CopyByPosition(List<T*>* mine, List<T*>* source)
{
    if (source == nullptr || source->GetCount() == 0)
        return;
    if (mine == nullptr)
        Managed::RaiseNullReference();
    for (int32_t i = 0; i < source->GetCount(); ++i)
        TakeValue(mine->Get(i), source->Get(i));
}

// The global set when a globals instance exists.
FsmVariables* GlobalsOrNull()
{
    FsmGlobals* g = FsmGlobals::get_Instance();
    return g != nullptr ? g->m_Variables : nullptr;
}

template<class T>
T* GetTyped(FsmVariables* self, List<T*>* own, List<T*>* (FsmVariables::*globalList)(), String* name, bool link)
{
    if (T* v = FindIn(own, name))
        return v;
    if (FsmVariables* globals = GlobalsOrNull())
        if (T* v = FindIn((globals->*globalList)(), name))
            return v;
    T* created = Managed::New<T>(name);
    if (link)
        created->m_LinkedVariable = self->GetVariable(name);
    return created;
}
} // namespace

// ---- NamedVariable ---------------------------------------------------------------------------

NamedVariable::NamedVariable(String* name)
    : m_UseVariable(name != nullptr && name->GetLength() != 0), m_Name(name), m_Tooltip(String::Empty())
{
}

NamedVariable::NamedVariable(const NamedVariable* source, bool)
    : m_Tooltip(String::Empty())
{
    if (source != nullptr)
    {
        m_UseVariable = source->m_UseVariable;
        m_Exposed = source->m_Exposed;
        m_Name = source->m_Name;
        m_Tooltip = source->m_Tooltip;
        m_SecondFlag = source->m_SecondFlag;
    }
}

NamedVariable* NamedVariable::get_LinkedVariable() const
{
    return static_cast<NamedVariable*>(Managed::IsInstanceOf(m_LinkedVariable, Managed::ManagedClassOf<NamedVariable>::Get()));
}

String* NamedVariable::NoneText()
{
    static String* s_None = nullptr;
    if (s_None == nullptr)
        s_None = String::New("None");
    return s_None;
}

String* NamedVariable::ToString()
{
    return m_Name == nullptr || m_Name->GetLength() == 0 ? NoneText() : m_Name;
}

int32_t NamedVariable::CompareTo(ManagedObject* other)
{
    auto* v = static_cast<NamedVariable*>(Managed::IsInstanceOf(other, Managed::ManagedClassOf<NamedVariable>::Get()));
    if (v == nullptr)
        return 0;
    return Managed::StringOps::CompareOrdinal(m_Name, v->m_Name);
}

FsmVariableType NamedVariable::VariableType()
{
    Managed::RaiseCorlib("System", "Exception", "The variable type of %s is not defined.", GetClass()->GetFullName().c_str());
}

void NamedVariable::set_BoxedValue(ManagedObject*)
{
    Managed::RaiseNotSupported();
}

ManagedObject* NamedVariable::get_BoxedValue()
{
    Managed::RaiseNotSupported();
}

bool NamedVariable::TestTypeConstraint(FsmVariableType code, const Class*)
{
    return code == FsmVariableType::Unknown || code == TypeConstraint();
}

NamedVariable* NamedVariable::Clone()
{
    Managed::RaiseNotSupported();
}

void NamedVariable::Clear()
{
    Managed::RaiseNotSupported();
}

// ---- float, int, bool, string ------------------------------------------------------------------

FsmFloatVariable::FsmFloatVariable(const FsmFloatVariable* source) : NamedVariable(source, true)
{
    if (source != nullptr)
        m_Value = source->m_Value;
}
float FsmFloatVariable::get_Value()
{
    NamedVariable* link = get_LinkedVariable();
    return link != nullptr ? link->ToFloat() : m_Value;
}
FsmFloatVariable* FsmFloatVariable::FromValue(float v)
{
    auto* r = Managed::New<FsmFloatVariable>(String::Empty());
    r->m_Value = v;
    return r;
}
ManagedObject* FsmFloatVariable::get_BoxedValue() { return Box(m_Value); }
void FsmFloatVariable::set_BoxedValue(ManagedObject* value)
{
    if (value == nullptr)
        Managed::RaiseNullReference();
    if (value->GetClass() != Managed::GetCorlibClasses().single)
        Managed::RaiseInvalidCast(value->GetClass(), Managed::GetCorlibClasses().single);
    m_Value = Managed::UnboxAs<float>(value);
}
void FsmFloatVariable::SafeAssign(ManagedObject* value)
{
    if (IsBoxOf(value, Managed::GetCorlibClasses().single))
        m_Value = Managed::UnboxAs<float>(value);
    else if (IsBoxOf(value, Managed::GetCorlibClasses().int32))
        m_Value = static_cast<float>(Managed::UnboxAs<int32_t>(value));
}
NamedVariable* FsmFloatVariable::Clone() { return Managed::New<FsmFloatVariable>(this); }
String* FsmFloatVariable::ToString() { return Box(get_Value())->ToString(); }

FsmIntVariable::FsmIntVariable(const FsmIntVariable* source) : NamedVariable(source, true)
{
    if (source != nullptr)
        m_Value = source->m_Value;
}
int32_t FsmIntVariable::get_Value()
{
    NamedVariable* link = get_LinkedVariable();
    return link != nullptr ? link->ToInt() : m_Value;
}
FsmIntVariable* FsmIntVariable::FromValue(int32_t v)
{
    auto* r = Managed::New<FsmIntVariable>(String::Empty());
    r->m_Value = v;
    return r;
}
ManagedObject* FsmIntVariable::get_BoxedValue() { return Box(m_Value); }
void FsmIntVariable::set_BoxedValue(ManagedObject* value)
{
    if (value == nullptr)
        Managed::RaiseNullReference();
    if (value->GetClass() != Managed::GetCorlibClasses().int32)
        Managed::RaiseInvalidCast(value->GetClass(), Managed::GetCorlibClasses().int32);
    m_Value = Managed::UnboxAs<int32_t>(value);
}
void FsmIntVariable::SafeAssign(ManagedObject* value)
{
    if (IsBoxOf(value, Managed::GetCorlibClasses().int32))
        m_Value = Managed::UnboxAs<int32_t>(value);
    else if (IsBoxOf(value, Managed::GetCorlibClasses().single))
        m_Value = static_cast<int32_t>(std::floor(Managed::UnboxAs<float>(value)));
}
NamedVariable* FsmIntVariable::Clone() { return Managed::New<FsmIntVariable>(this); }
String* FsmIntVariable::ToString() { return Box(get_Value())->ToString(); }

FsmBoolVariable::FsmBoolVariable(const FsmBoolVariable* source) : NamedVariable(source, true)
{
    if (source != nullptr)
        m_Value = source->m_Value;
}
bool FsmBoolVariable::get_Value()
{
    NamedVariable* link = get_LinkedVariable();
    return link != nullptr ? link->ToInt() > 0 : m_Value;
}
FsmBoolVariable* FsmBoolVariable::FromValue(bool v)
{
    auto* r = Managed::New<FsmBoolVariable>(String::Empty());
    r->m_Value = v;
    return r;
}
ManagedObject* FsmBoolVariable::get_BoxedValue() { return Box(m_Value); }
void FsmBoolVariable::set_BoxedValue(ManagedObject* value)
{
    if (value == nullptr)
        Managed::RaiseNullReference();
    if (value->GetClass() != Managed::GetCorlibClasses().boolean)
        Managed::RaiseInvalidCast(value->GetClass(), Managed::GetCorlibClasses().boolean);
    m_Value = Managed::UnboxAs<bool>(value);
}
NamedVariable* FsmBoolVariable::Clone() { return Managed::New<FsmBoolVariable>(this); }
String* FsmBoolVariable::ToString() { return String::New(get_Value() ? "True" : "False"); }

FsmStringVariable::FsmStringVariable(const FsmStringVariable* source)
    : NamedVariable(source, true), m_Value(String::Empty())
{
    if (source != nullptr)
        m_Value = source->m_Value;
}
String* FsmStringVariable::get_Value()
{
    NamedVariable* link = get_LinkedVariable();
    return link != nullptr ? link->ToString() : m_Value;
}
FsmStringVariable* FsmStringVariable::FromValue(String* v)
{
    auto* r = Managed::New<FsmStringVariable>(String::Empty());
    r->m_Value = v;
    return r;
}
bool FsmStringVariable::IsNullOrEmpty(const FsmStringVariable* v)
{
    return v == nullptr || v->IsNone() || v->m_Value == nullptr || v->m_Value->GetLength() == 0;
}
void FsmStringVariable::set_BoxedValue(ManagedObject* value)
{
    if (value != nullptr && value->GetClass() != Managed::GetCorlibClasses().string)
        Managed::RaiseInvalidCast(value->GetClass(), Managed::GetCorlibClasses().string);
    m_Value = static_cast<String*>(value);
}
NamedVariable* FsmStringVariable::Clone() { return Managed::New<FsmStringVariable>(this); }
int32_t FsmStringVariable::ToInt()
{
    double v = 0.0;
    return ParseFloat(m_Value, v) ? static_cast<int32_t>(static_cast<float>(v)) : 0;
}
float FsmStringVariable::ToFloat()
{
    double v = 0.0;
    return ParseFloat(m_Value, v) ? static_cast<float>(v) : 0.0f;
}

// ---- game object ------------------------------------------------------------------------------

FsmGameObjectVariable::FsmGameObjectVariable(const FsmGameObjectVariable* source) : NamedVariable(source, true)
{
    if (source != nullptr)
        m_Value = source->m_Value;
}
VivovEngine::GameObject* FsmGameObjectVariable::get_Value()
{
    if (NamedVariable* link = get_LinkedVariable())
        return static_cast<VivovEngine::GameObject*>(
            Managed::IsInstanceOf(link->get_BoxedValue(), Managed::ManagedClassOf<VivovEngine::GameObject>::Get()));
    return m_Value;
}
void FsmGameObjectVariable::set_Value(VivovEngine::GameObject* v)
{
    if (v == m_Value)
        return;
    m_Value = v;
    if (m_ValueChanged != nullptr)
        m_ValueChanged->Invoke();
}
void FsmGameObjectVariable::add_ValueChanged(ValueChangedHandler* h)
{
    Managed::EventAdd(m_ValueChanged, h);
}
void FsmGameObjectVariable::remove_ValueChanged(ValueChangedHandler* h)
{
    Managed::EventRemove(m_ValueChanged, h);
}
FsmGameObjectVariable* FsmGameObjectVariable::FromValue(VivovEngine::GameObject* v)
{
    auto* r = Managed::New<FsmGameObjectVariable>(String::Empty());
    r->m_Value = v;
    return r;
}
const Class* FsmGameObjectVariable::get_ObjectType()
{
    return Managed::ManagedClassOf<VivovEngine::GameObject>::Get();
}
void FsmGameObjectVariable::set_BoxedValue(ManagedObject* value)
{
    m_Value = static_cast<VivovEngine::GameObject*>(Managed::IsInstanceOf(value, Managed::ManagedClassOf<VivovEngine::GameObject>::Get()));
}
NamedVariable* FsmGameObjectVariable::Clone() { return Managed::New<FsmGameObjectVariable>(this); }
String* FsmGameObjectVariable::ToString()
{
    VivovEngine::GameObject* v = get_Value();
    return VivovEngine::Object::op_Implicit(v) ? v->name() : NoneText();
}

// ---- raw value kinds ---------------------------------------------------------------------------

FsmVector2Variable::FsmVector2Variable(const FsmVector2Variable* source) : FsmValueVariable(source, true)
{
    if (source != nullptr)
        m_Value = source->m_Value;
}
FsmVector2Variable* FsmVector2Variable::FromValue(VivovEngine::Vector2 v)
{
    auto* r = Managed::New<FsmVector2Variable>(String::Empty());
    r->m_Value = v;
    return r;
}
NamedVariable* FsmVector2Variable::Clone() { return Managed::New<FsmVector2Variable>(this); }

FsmVector3Variable::FsmVector3Variable(const FsmVector3Variable* source) : FsmValueVariable(source, true)
{
    if (source != nullptr)
        m_Value = source->m_Value;
}
VivovEngine::Vector3 FsmVector3Variable::get_Value()
{
    if (NamedVariable* link = get_LinkedVariable())
    {
        ManagedObject* boxed = link->get_BoxedValue();
        if (boxed == nullptr)
            Managed::RaiseNullReference();
        if (boxed->GetClass() != Managed::ClassOf<VivovEngine::Vector2>())
            Managed::RaiseInvalidCast(boxed->GetClass(), Managed::ClassOf<VivovEngine::Vector2>());
        VivovEngine::Vector2 v = Managed::UnboxAs<VivovEngine::Vector2>(boxed);
        return VivovEngine::Vector3{v.x, v.y, 0.0f};
    }
    return m_Value;
}
FsmVector3Variable* FsmVector3Variable::FromValue(VivovEngine::Vector3 v)
{
    auto* r = Managed::New<FsmVector3Variable>(String::Empty());
    r->m_Value = v;
    return r;
}
NamedVariable* FsmVector3Variable::Clone() { return Managed::New<FsmVector3Variable>(this); }

FsmColorVariable::FsmColorVariable(const FsmColorVariable* source) : FsmValueVariable(source, true)
{
    m_Value = VivovEngine::Color{0.0f, 0.0f, 0.0f, 1.0f};
    if (source != nullptr)
        m_Value = source->m_Value;
}
FsmColorVariable* FsmColorVariable::FromValue(VivovEngine::Color v)
{
    auto* r = Managed::New<FsmColorVariable>(String::Empty());
    r->m_Value = v;
    return r;
}
NamedVariable* FsmColorVariable::Clone() { return Managed::New<FsmColorVariable>(this); }

FsmRectVariable::FsmRectVariable(const FsmRectVariable* source) : FsmValueVariable(source, true)
{
    if (source != nullptr)
        m_Value = source->m_Value;
}
FsmRectVariable* FsmRectVariable::FromValue(VivovEngine::Rect v)
{
    auto* r = Managed::New<FsmRectVariable>(String::Empty());
    r->m_Value = v;
    return r;
}
NamedVariable* FsmRectVariable::Clone() { return Managed::New<FsmRectVariable>(this); }

FsmQuaternionVariable::FsmQuaternionVariable(const FsmQuaternionVariable* source) : FsmValueVariable(source, true)
{
    if (source != nullptr)
        m_Value = source->m_Value;
}
FsmQuaternionVariable* FsmQuaternionVariable::FromValue(VivovEngine::Quaternion v)
{
    auto* r = Managed::New<FsmQuaternionVariable>(String::Empty());
    r->m_Value = v;
    return r;
}
NamedVariable* FsmQuaternionVariable::Clone() { return Managed::New<FsmQuaternionVariable>(this); }
String* FsmQuaternionVariable::ToString() { return m_Value.eulerAngles().ToString(); }

// ---- object, material, texture -------------------------------------------------------------------

FsmObjectVariable::FsmObjectVariable(String* name) : NamedVariable(name)
{
    const Class* base = Managed::ManagedClassOf<VivovEngine::Object>::Get();
    m_ResolvedType = base;
    m_TypeName = String::New(base->GetFullName());
}
FsmObjectVariable::FsmObjectVariable(const FsmObjectVariable* source) : NamedVariable(source, true)
{
    if (source == nullptr)
        Managed::RaiseNullReference();
    m_TypeName = source->m_TypeName;
    m_Value = source->m_Value;
    m_ResolvedType = source->m_ResolvedType;
}
VivovEngine::Object* FsmObjectVariable::get_Value()
{
    if (NamedVariable* link = get_LinkedVariable())
    {
        auto* other = static_cast<FsmObjectVariable*>(Managed::CastTo(link, Managed::ManagedClassOf<FsmObjectVariable>::Get()));
        return other->get_Value();
    }
    return m_Value;
}
FsmObjectVariable* FsmObjectVariable::FromValue(VivovEngine::Object* v)
{
    auto* r = Managed::New<FsmObjectVariable>();
    r->m_Name = String::Empty();
    r->m_Value = v;
    return r;
}
const Class* FsmObjectVariable::get_ObjectType()
{
    if (m_ResolvedType != nullptr)
        return m_ResolvedType;
    if (m_TypeName == nullptr || m_TypeName->GetLength() == 0)
        m_TypeName = String::New(Managed::ManagedClassOf<VivovEngine::Object>::Get()->GetFullName());
    m_ResolvedType = FsmReflection::FindType(m_TypeName);
    return m_ResolvedType;
}
void FsmObjectVariable::set_ObjectType(const Class* type)
{
    m_ResolvedType = type != nullptr ? type : Managed::ManagedClassOf<VivovEngine::Object>::Get();
    if (m_Value != nullptr && !m_Value->GetClass()->IsSubclassOf(m_ResolvedType))
        m_Value = nullptr;
    m_TypeName = String::New(m_ResolvedType->GetFullName());
}
void FsmObjectVariable::set_BoxedValue(ManagedObject* value)
{
    m_Value = static_cast<VivovEngine::Object*>(Managed::CastTo(value, Managed::ManagedClassOf<VivovEngine::Object>::Get()));
}
bool FsmObjectVariable::TestTypeConstraint(FsmVariableType code, const Class* objectType)
{
    if (code == FsmVariableType::Unknown)
        return true;
    if (!NamedVariable::TestTypeConstraint(code, objectType))
        return false;
    const Class* mine = get_ObjectType();
    return objectType == nullptr || objectType == Managed::ManagedClassOf<VivovEngine::Object>::Get() || objectType == mine ||
           (mine != nullptr && mine->IsSubclassOf(objectType));
}
NamedVariable* FsmObjectVariable::Clone() { return Managed::New<FsmObjectVariable>(this); }
String* FsmObjectVariable::ToString()
{
    VivovEngine::Object* v = get_Value();
    return VivovEngine::Object::op_Implicit(v) ? v->ToString() : NoneText();
}

VivovEngine::Object* FsmMaterialVariable::get_Value()
{
    VivovEngine::Object* v = FsmObjectVariable::get_Value();
    const Class* material = get_ObjectType();
    return v != nullptr && material != nullptr && v->GetClass()->IsSubclassOf(material) ? v : nullptr;
}
const Class* FsmMaterialVariable::get_ObjectType() { return EngineClass("Material"); }
NamedVariable* FsmMaterialVariable::Clone() { return Managed::New<FsmMaterialVariable>(this); }

VivovEngine::Object* FsmTextureVariable::get_Value()
{
    VivovEngine::Object* v = FsmObjectVariable::get_Value();
    const Class* texture = get_ObjectType();
    return v != nullptr && texture != nullptr && v->GetClass()->IsSubclassOf(texture) ? v : nullptr;
}
const Class* FsmTextureVariable::get_ObjectType() { return EngineClass("Texture"); }
NamedVariable* FsmTextureVariable::Clone() { return Managed::New<FsmTextureVariable>(this); }

// ---- enumeration ---------------------------------------------------------------------------------

namespace
{
bool IsUsableEnum(const Class* c)
{
    return c != nullptr && !c->IsAbstract() && c->IsEnum();
}
} // namespace

FsmEnumVariable::FsmEnumVariable(String* name) : NamedVariable(name)
{
    // The general enumeration base: the first type read falls back to the placeholder.
    m_EnumType = Managed::GetCorlibClasses().enumClass;
}
FsmEnumVariable::FsmEnumVariable(String* name, const Class* enumType, int32_t value) : FsmEnumVariable(name)
{
    set_EnumType(enumType);
    m_IntValue = value;
    m_CachedValue = nullptr;
}
FsmEnumVariable::FsmEnumVariable(const FsmEnumVariable* source) : NamedVariable(source, true)
{
    if (source == nullptr)
        Managed::RaiseNullReference();
    m_EnumType = source->m_EnumType;
    m_EnumTypeName = source->m_EnumTypeName;
    m_IntValue = source->m_IntValue;
}
const Class* FsmEnumVariable::get_EnumType()
{
    if (IsUsableEnum(m_EnumType))
        return m_EnumType;
    const Class* found = FsmReflection::FindType(m_EnumTypeName);
    if (IsUsableEnum(found))
        m_EnumType = found;
    else
    {
        m_EnumType = Managed::ClassOf<FsmDefaultEnum>();
        m_EnumTypeName = String::New(m_EnumType->GetFullName());
    }
    return m_EnumType;
}
void FsmEnumVariable::set_EnumType(const Class* type)
{
    const Class* held = get_EnumType();
    if (type == held)
        return;
    m_EnumType = type != nullptr ? type : Managed::ClassOf<FsmDefaultEnum>();
    m_EnumTypeName = String::New(m_EnumType->GetFullName());
    get_EnumType();
    m_IntValue = 0;
    m_CachedValue = nullptr;
}
ManagedObject* FsmEnumVariable::ComputeValue()
{
    const Class* type = get_EnumType();
    int32_t v = m_IntValue;
    return Managed::BoxValue(type, &v);
}
ManagedObject* FsmEnumVariable::get_Value()
{
    if (m_IntValue == m_CachedInt && m_CachedValue != nullptr)
        return m_CachedValue;
    m_CachedValue = ComputeValue();
    m_CachedInt = m_IntValue;
    return m_CachedValue;
}
void FsmEnumVariable::set_Value(ManagedObject* value)
{
    if (value == nullptr)
        Managed::RaiseNullReference();
    m_CachedValue = value;
    m_IntValue = Managed::UnboxAs<int32_t>(value);
}
FsmEnumVariable* FsmEnumVariable::FromValue(ManagedObject* value)
{
    auto* r = Managed::New<FsmEnumVariable>();
    r->m_Name = String::Empty();
    r->m_IntValue = value != nullptr ? Managed::UnboxAs<int32_t>(value) : 0;
    return r;
}
void FsmEnumVariable::set_BoxedValue(ManagedObject* value)
{
    if (value == nullptr)
        Managed::RaiseNullReference();
    if (!value->GetClass()->IsEnum())
        Managed::RaiseInvalidCast(value->GetClass(), Managed::GetCorlibClasses().enumClass);
    set_Value(value);
}
bool FsmEnumVariable::TestTypeConstraint(FsmVariableType code, const Class* objectType)
{
    if (code == FsmVariableType::Unknown)
        return true;
    if (!NamedVariable::TestTypeConstraint(code, objectType))
        return false;
    if (m_EnumType == Managed::GetCorlibClasses().enumClass)
        return true;
    return objectType == nullptr || objectType == get_EnumType();
}
NamedVariable* FsmEnumVariable::Clone() { return Managed::New<FsmEnumVariable>(this); }
String* FsmEnumVariable::ToString() { return get_Value()->ToString(); }

// ---- the variable set ---------------------------------------------------------------------------

FsmVariables::FsmVariables()
{
    m_Categories = List<String*>::New();
    m_Categories->Add(String::Empty());
    m_CategoryIds = List<int32_t>::New();
}

FsmVariables::FsmVariables(const FsmVariables* source) : FsmVariables()
{
    if (source == nullptr)
        return;
    m_FloatVariables = CopyList(source->m_FloatVariables);
    m_IntVariables = CopyList(source->m_IntVariables);
    m_BoolVariables = CopyList(source->m_BoolVariables);
    m_StringVariables = CopyList(source->m_StringVariables);
    m_Vector2Variables = CopyList(source->m_Vector2Variables);
    m_Vector3Variables = CopyList(source->m_Vector3Variables);
    m_ColorVariables = CopyList(source->m_ColorVariables);
    m_RectVariables = CopyList(source->m_RectVariables);
    m_QuaternionVariables = CopyList(source->m_QuaternionVariables);
    m_GameObjectVariables = CopyList(source->m_GameObjectVariables);
    m_ObjectVariables = CopyList(source->m_ObjectVariables);
    m_MaterialVariables = CopyList(source->m_MaterialVariables);
    m_TextureVariables = CopyList(source->m_TextureVariables);
    m_ArrayVariables = CopyList(source->m_ArrayVariables);
    m_EnumVariables = CopyList(source->m_EnumVariables);
    if (source->m_Categories != nullptr)
    {
        m_Categories = List<String*>::New(source->m_Categories->GetCount());
        for (int32_t i = 0; i < source->m_Categories->GetCount(); ++i)
            m_Categories->Add(source->m_Categories->Get(i));
    }
    if (source->m_CategoryIds != nullptr)
    {
        m_CategoryIds = List<int32_t>::New(source->m_CategoryIds->GetCount());
        for (int32_t i = 0; i < source->m_CategoryIds->GetCount(); ++i)
            m_CategoryIds->Add(source->m_CategoryIds->Get(i));
    }
}

FsmVariables* FsmVariables::get_GlobalVariables()
{
    FsmGlobals* g = FsmGlobals::get_Instance();
    if (g == nullptr)
        Managed::RaiseNullReference();
    return g->m_Variables;
}

FsmGlobals* FsmVariables::get_GlobalsAsset()
{
    return FsmGlobals::get_Instance();
}

List<FsmFloatVariable*>* FsmVariables::get_FloatVariables() { return ListOrEmpty(m_FloatVariables); }
List<FsmIntVariable*>* FsmVariables::get_IntVariables() { return ListOrEmpty(m_IntVariables); }
List<FsmBoolVariable*>* FsmVariables::get_BoolVariables() { return ListOrEmpty(m_BoolVariables); }
List<FsmStringVariable*>* FsmVariables::get_StringVariables() { return ListOrEmpty(m_StringVariables); }
List<FsmVector2Variable*>* FsmVariables::get_Vector2Variables() { return ListOrEmpty(m_Vector2Variables); }
List<FsmVector3Variable*>* FsmVariables::get_Vector3Variables() { return ListOrEmpty(m_Vector3Variables); }
List<FsmColorVariable*>* FsmVariables::get_ColorVariables() { return ListOrEmpty(m_ColorVariables); }
List<FsmRectVariable*>* FsmVariables::get_RectVariables() { return ListOrEmpty(m_RectVariables); }
List<FsmQuaternionVariable*>* FsmVariables::get_QuaternionVariables() { return ListOrEmpty(m_QuaternionVariables); }
List<FsmGameObjectVariable*>* FsmVariables::get_GameObjectVariables() { return ListOrEmpty(m_GameObjectVariables); }
List<FsmObjectVariable*>* FsmVariables::get_ObjectVariables() { return ListOrEmpty(m_ObjectVariables); }
List<FsmMaterialVariable*>* FsmVariables::get_MaterialVariables() { return ListOrEmpty(m_MaterialVariables); }
List<FsmTextureVariable*>* FsmVariables::get_TextureVariables() { return ListOrEmpty(m_TextureVariables); }
List<FsmArray*>* FsmVariables::get_ArrayVariables() { return ListOrEmpty(m_ArrayVariables); }
List<FsmEnumVariable*>* FsmVariables::get_EnumVariables() { return ListOrEmpty(m_EnumVariables); }

List<NamedVariable*>* FsmVariables::GetAllNamedVariables()
{
    // Listing order.
    auto* all = List<NamedVariable*>::New();
    AppendAll(all, m_FloatVariables);
    AppendAll(all, m_IntVariables);
    AppendAll(all, m_BoolVariables);
    AppendAll(all, m_StringVariables);
    AppendAll(all, m_Vector2Variables);
    AppendAll(all, m_Vector3Variables);
    AppendAll(all, m_RectVariables);
    AppendAll(all, m_QuaternionVariables);
    AppendAll(all, m_GameObjectVariables);
    AppendAll(all, m_ObjectVariables);
    AppendAll(all, m_MaterialVariables);
    AppendAll(all, m_TextureVariables);
    AppendAll(all, m_ColorVariables);
    AppendAll(all, m_ArrayVariables);
    AppendAll(all, m_EnumVariables);
    return all;
}

List<NamedVariable*>* FsmVariables::GetAllNamedVariablesSorted()
{
    List<NamedVariable*>* all = GetAllNamedVariables();
    SortByName(all);
    return all;
}

NamedVariableList FsmVariables::GetNamedVariables(int32_t typeCode)
{
    switch (static_cast<FsmVariableType>(typeCode))
    {
        case FsmVariableType::Unknown: return NamedVariableList(GetAllNamedVariables());
        case FsmVariableType::Float: return AsNamed(m_FloatVariables);
        case FsmVariableType::Int: return AsNamed(m_IntVariables);
        case FsmVariableType::Bool: return AsNamed(m_BoolVariables);
        case FsmVariableType::GameObject: return AsNamed(m_GameObjectVariables);
        case FsmVariableType::String: return AsNamed(m_StringVariables);
        case FsmVariableType::Vector2: return AsNamed(m_Vector2Variables);
        case FsmVariableType::Vector3: return AsNamed(m_Vector3Variables);
        case FsmVariableType::Color: return AsNamed(m_ColorVariables);
        case FsmVariableType::Rect: return AsNamed(m_RectVariables);
        case FsmVariableType::Material: return AsNamed(m_MaterialVariables);
        case FsmVariableType::Texture: return AsNamed(m_TextureVariables);
        case FsmVariableType::Quaternion: return AsNamed(m_QuaternionVariables);
        case FsmVariableType::Object: return AsNamed(m_ObjectVariables);
        case FsmVariableType::Array: return AsNamed(m_ArrayVariables);
        case FsmVariableType::Enum: return AsNamed(m_EnumVariables);
    }
    Managed::RaiseArgumentOutOfRange("type");
}

List<NamedVariable*>* FsmVariables::GetNamedVariablesSorted(int32_t typeCode)
{
    NamedVariableList stored = GetNamedVariables(typeCode);
    auto* copy = List<NamedVariable*>::New(stored.GetCount());
    for (int32_t i = 0; i < stored->GetCount(); ++i)
        copy->Add(stored->Get(i));
    SortByName(copy);
    return copy;
}

NamedVariableList FsmVariables::GetNamedVariablesOfClass(const Class* c)
{
    using Managed::ManagedClassOf;
    if (c == ManagedClassOf<FsmFloatVariable>::Get()) return AsNamed(m_FloatVariables);
    if (c == ManagedClassOf<FsmIntVariable>::Get()) return AsNamed(m_IntVariables);
    if (c == ManagedClassOf<FsmBoolVariable>::Get()) return AsNamed(m_BoolVariables);
    if (c == ManagedClassOf<FsmStringVariable>::Get()) return AsNamed(m_StringVariables);
    if (c == ManagedClassOf<FsmVector2Variable>::Get()) return AsNamed(m_Vector2Variables);
    if (c == ManagedClassOf<FsmVector3Variable>::Get()) return AsNamed(m_Vector3Variables);
    if (c == ManagedClassOf<FsmColorVariable>::Get()) return AsNamed(m_ColorVariables);
    if (c == ManagedClassOf<FsmRectVariable>::Get()) return AsNamed(m_RectVariables);
    if (c == ManagedClassOf<FsmQuaternionVariable>::Get()) return AsNamed(m_QuaternionVariables);
    if (c == ManagedClassOf<FsmGameObjectVariable>::Get()) return AsNamed(m_GameObjectVariables);
    if (c == ManagedClassOf<FsmObjectVariable>::Get()) return AsNamed(m_ObjectVariables);
    if (c == ManagedClassOf<FsmMaterialVariable>::Get()) return AsNamed(m_MaterialVariables);
    if (c == ManagedClassOf<FsmTextureVariable>::Get()) return AsNamed(m_TextureVariables);
    if (c == ManagedClassOf<FsmArray>::Get()) return AsNamed(m_ArrayVariables);
    if (c == ManagedClassOf<FsmEnumVariable>::Get()) return AsNamed(m_EnumVariables);
    return NamedVariableList(List<NamedVariable*>::New());
}

bool FsmVariables::Contains(String* name)
{
    List<NamedVariable*>* all = GetAllNamedVariables();
    for (int32_t i = 0; i < all->GetCount(); ++i)
        if (Managed::StringEquals(all->Get(i)->m_Name, name))
            return true;
    return false;
}

bool FsmVariables::Contains(const NamedVariable* variable)
{
    List<NamedVariable*>* all = GetAllNamedVariables();
    for (int32_t i = 0; i < all->GetCount(); ++i)
        if (all->Get(i) == variable)
            return true;
    return false;
}

NamedVariable* FsmVariables::FindVariable(String* name)
{
    // Search order.
    if (NamedVariable* v = FindIn(m_FloatVariables, name)) return v;
    if (NamedVariable* v = FindIn(m_IntVariables, name)) return v;
    if (NamedVariable* v = FindIn(m_BoolVariables, name)) return v;
    if (NamedVariable* v = FindIn(m_Vector2Variables, name)) return v;
    if (NamedVariable* v = FindIn(m_Vector3Variables, name)) return v;
    if (NamedVariable* v = FindIn(m_StringVariables, name)) return v;
    if (NamedVariable* v = FindIn(m_RectVariables, name)) return v;
    if (NamedVariable* v = FindIn(m_ColorVariables, name)) return v;
    if (NamedVariable* v = FindIn(m_MaterialVariables, name)) return v;
    if (NamedVariable* v = FindIn(m_TextureVariables, name)) return v;
    if (NamedVariable* v = FindIn(m_ObjectVariables, name)) return v;
    if (NamedVariable* v = FindIn(m_GameObjectVariables, name)) return v;
    if (NamedVariable* v = FindIn(m_QuaternionVariables, name)) return v;
    if (NamedVariable* v = FindIn(m_EnumVariables, name)) return v;
    return FindIn(m_ArrayVariables, name);
}

NamedVariable* FsmVariables::GetVariable(String* name)
{
    if (NamedVariable* v = FindVariable(name))
        return v;
    FsmVariables* globals = GlobalsOrNull();
    return globals != nullptr && globals != this ? globals->FindVariable(name) : nullptr;
}

NamedVariable* FsmVariables::FindVariable(int32_t typeCode, String* name)
{
    if (typeCode == -1)
        return nullptr;
    if (typeCode < -1 || typeCode > 14)
        Managed::RaiseArgumentOutOfRange("type");
    return FindIn(GetNamedVariables(typeCode), name);
}

#define STATEKIT_TYPED_LOOKUPS(Kind, Type, link)                                                                  \
    Type* FsmVariables::Find##Kind##Variable(String* name) { return FindIn(m_##Kind##Variables, name); }          \
    Type* FsmVariables::Get##Kind##Variable(String* name)                                                         \
    {                                                                                                             \
        return GetTyped<Type>(this, m_##Kind##Variables, &FsmVariables::get_##Kind##Variables, name, link);       \
    }

STATEKIT_TYPED_LOOKUPS(Float, FsmFloatVariable, true)
STATEKIT_TYPED_LOOKUPS(Int, FsmIntVariable, true)
STATEKIT_TYPED_LOOKUPS(Bool, FsmBoolVariable, true)
STATEKIT_TYPED_LOOKUPS(GameObject, FsmGameObjectVariable, true)
STATEKIT_TYPED_LOOKUPS(String, FsmStringVariable, true)
STATEKIT_TYPED_LOOKUPS(Vector2, FsmVector2Variable, false)
STATEKIT_TYPED_LOOKUPS(Vector3, FsmVector3Variable, true)
STATEKIT_TYPED_LOOKUPS(Color, FsmColorVariable, false)
STATEKIT_TYPED_LOOKUPS(Rect, FsmRectVariable, false)
STATEKIT_TYPED_LOOKUPS(Material, FsmMaterialVariable, true)
STATEKIT_TYPED_LOOKUPS(Texture, FsmTextureVariable, true)
STATEKIT_TYPED_LOOKUPS(Quaternion, FsmQuaternionVariable, false)
STATEKIT_TYPED_LOOKUPS(Object, FsmObjectVariable, true)
STATEKIT_TYPED_LOOKUPS(Enum, FsmEnumVariable, true)
#undef STATEKIT_TYPED_LOOKUPS

FsmArray* FsmVariables::FindArrayVariable(String* name) { return FindIn(m_ArrayVariables, name); }
FsmArray* FsmVariables::GetArrayVariable(String* name)
{
    return GetTyped<FsmArray>(this, m_ArrayVariables, &FsmVariables::get_ArrayVariables, name, false);
}

void FsmVariables::OverrideVariableValues(FsmVariables* o)
{
    if (o == nullptr)
        Managed::RaiseNullReference();
    OverrideList(m_FloatVariables, o->m_FloatVariables);
    OverrideList(m_IntVariables, o->m_IntVariables);
    OverrideList(m_BoolVariables, o->m_BoolVariables);
    OverrideList(m_GameObjectVariables, o->m_GameObjectVariables);
    OverrideList(m_ColorVariables, o->m_ColorVariables);
    OverrideList(m_Vector2Variables, o->m_Vector2Variables);
    OverrideList(m_Vector3Variables, o->m_Vector3Variables);
    OverrideList(m_RectVariables, o->m_RectVariables);
    OverrideList(m_QuaternionVariables, o->m_QuaternionVariables);
    OverrideList(m_ObjectVariables, o->m_ObjectVariables);
    OverrideList(m_MaterialVariables, o->m_MaterialVariables);
    OverrideList(m_TextureVariables, o->m_TextureVariables);
    OverrideList(m_StringVariables, o->m_StringVariables);
    OverrideList(m_ArrayVariables, o->m_ArrayVariables);
    OverrideList(m_EnumVariables, o->m_EnumVariables);
}

void FsmVariables::ApplyValuesByName(FsmVariables* s)
{
    if (s == nullptr)
        return;
    ApplyByName(m_FloatVariables, s->m_FloatVariables);
    ApplyByName(m_IntVariables, s->m_IntVariables);
    ApplyByName(m_BoolVariables, s->m_BoolVariables);
    ApplyByName(m_GameObjectVariables, s->m_GameObjectVariables);
    ApplyByName(m_ColorVariables, s->m_ColorVariables);
    ApplyByName(m_Vector2Variables, s->m_Vector2Variables);
    ApplyByName(m_Vector3Variables, s->m_Vector3Variables);
    ApplyByName(m_RectVariables, s->m_RectVariables);
    ApplyByName(m_QuaternionVariables, s->m_QuaternionVariables);
    ApplyByName(m_ObjectVariables, s->m_ObjectVariables);
    ApplyByName(m_MaterialVariables, s->m_MaterialVariables);
    ApplyByName(m_TextureVariables, s->m_TextureVariables);
    ApplyByName(m_StringVariables, s->m_StringVariables);
    ApplyByName(m_EnumVariables, s->m_EnumVariables);
    ApplyByName(m_ArrayVariables, s->m_ArrayVariables);
}

void FsmVariables::CopyValuesByPosition(FsmVariables* s)
{
    if (s == nullptr)
        return;
    CopyByPosition(m_FloatVariables, s->m_FloatVariables);
    CopyByPosition(m_IntVariables, s->m_IntVariables);
    CopyByPosition(m_BoolVariables, s->m_BoolVariables);
    CopyByPosition(m_GameObjectVariables, s->m_GameObjectVariables);
    CopyByPosition(m_ColorVariables, s->m_ColorVariables);
    CopyByPosition(m_Vector2Variables, s->m_Vector2Variables);
    CopyByPosition(m_Vector3Variables, s->m_Vector3Variables);
    CopyByPosition(m_RectVariables, s->m_RectVariables);
    CopyByPosition(m_QuaternionVariables, s->m_QuaternionVariables);
    CopyByPosition(m_ObjectVariables, s->m_ObjectVariables);
    CopyByPosition(m_MaterialVariables, s->m_MaterialVariables);
    CopyByPosition(m_TextureVariables, s->m_TextureVariables);
    CopyByPosition(m_StringVariables, s->m_StringVariables);
    CopyByPosition(m_EnumVariables, s->m_EnumVariables);
    CopyByPosition(m_ArrayVariables, s->m_ArrayVariables);
}

} // namespace StateKit
