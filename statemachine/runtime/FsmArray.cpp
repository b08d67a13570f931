#include <algorithm>
#include <string>

#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "platform/managed/Corlib.h"
#include "platform/managed/Exceptions.h"
#include "platform/managed/Runtime.h"
#include "platform/managed/Text.h"
#include "scripting/engine/Debug.h"
#include "statemachine/runtime/FsmReflection.h"
#include "statemachine/runtime/FsmVariables.h"

namespace StateKit
{
using Managed::Class;
using Managed::ManagedObject;
using Managed::String;
using VivovEngine::Vector4;

namespace
{
using Values = Managed::ArrayOf<ManagedObject*>;

const Class* ArrayEngineClass(const char* name)
{
    const Managed::Image* image = Managed::OpenAssembly(kCoreModuleAssembly);
    return image != nullptr ? image->FindClass("VivovEngine", name) : nullptr;
}

const Class* ObjectBase() { return Managed::ManagedClassOf<VivovEngine::Object>::Get(); }

bool InRange(int32_t code) { return code >= -1 && code <= 14; }

[[noreturn]] void BadCode(int32_t code)
{
    Managed::RaiseArgumentOutOfRange("elementType", ("unknown element type " + std::to_string(code)).c_str());
}

[[noreturn]] void BadIndex()
{
    Managed::RaiseCorlib("System", "IndexOutOfRangeException", "Index was outside the bounds of the array.");
}

void LogArrayOfArrays()
{
    VivovEngine::Debug::LogError("Arrays of arrays are not supported as array variable elements.");
}

template<class T>
T UnboxExact(ManagedObject* value, T fallback)
{
    if (value == nullptr)
        return fallback;
    if (value->GetClass() != Managed::ClassOf<T>())
        Managed::RaiseInvalidCast(value->GetClass(), Managed::ClassOf<T>());
    return Managed::UnboxAs<T>(value);
}

template<class T>
ManagedObject* BoxOf(T value)
{
    return Managed::BoxValue(Managed::ClassOf<T>(), &value);
}

bool IsOf(ManagedObject* value, const Class* cls, bool exact)
{
    if (value == nullptr || cls == nullptr)
        return false;
    return exact ? value->GetClass() == cls : value->GetClass()->IsSubclassOf(cls);
}

const Class* DefaultObjectType(int32_t code)
{
    switch (code)
    {
        case 3: return Managed::ManagedClassOf<VivovEngine::GameObject>::Get();
        case 9: return ArrayEngineClass("Material");
        case 10: return ArrayEngineClass("Texture");
        case 14: return Managed::ClassOf<FsmDefaultEnum>();
        default: return ObjectBase();
    }
}
} // namespace

const Class* FsmArray::ElementClassOf(int32_t code)
{
    switch (code)
    {
        case 0: return Managed::ClassOf<float>();
        case 1: return Managed::ClassOf<int32_t>();
        case 2: return Managed::ClassOf<bool>();
        case 3: return Managed::ManagedClassOf<VivovEngine::GameObject>::Get();
        case 4: return Managed::ClassOf<String*>();
        case 5: return Managed::ClassOf<VivovEngine::Vector2>();
        case 6: return Managed::ClassOf<VivovEngine::Vector3>();
        case 7: return Managed::ClassOf<VivovEngine::Color>();
        case 8: return Managed::ClassOf<VivovEngine::Rect>();
        case 9: return ArrayEngineClass("Material");
        case 10: return ArrayEngineClass("Texture");
        case 11: return Managed::ClassOf<VivovEngine::Quaternion>();
        case 12: return ObjectBase();
        default: return nullptr;
    }
}

FsmArray::FsmArray(const FsmArray* source) : NamedVariable(source, true)
{
    if (source == nullptr)
        return;
    auto* from = const_cast<FsmArray*>(source);
    m_ElementType = from->m_ElementType;
    set_ObjectType(from->get_ObjectType());
    CopyValues(from);
    SaveChanges();
}

NamedVariable* FsmArray::Clone() { return Managed::New<FsmArray>(this); }

void FsmArray::DropStores()
{
    m_FloatStore = nullptr;
    m_IntStore = nullptr;
    m_BoolStore = nullptr;
    m_StringStore = nullptr;
    m_VectorStore = nullptr;
    m_ObjectStore = nullptr;
}

Managed::Array* FsmArray::GetStore()
{
    if (!InRange(m_ElementType))
    {
        VivovEngine::Debug::LogError(("Array variable: unknown element type " + std::to_string(m_ElementType)).c_str());
        BadCode(m_ElementType);
    }
    switch (m_ElementType)
    {
        case 0:
            if (m_FloatStore == nullptr) m_FloatStore = Managed::ArrayOf<float>::New(0);
            return m_FloatStore;
        case 1:
        case 14:
            if (m_IntStore == nullptr) m_IntStore = Managed::ArrayOf<int32_t>::New(0);
            return m_IntStore;
        case 2:
            if (m_BoolStore == nullptr) m_BoolStore = Managed::ArrayOf<bool>::New(0);
            return m_BoolStore;
        case 4:
            if (m_StringStore == nullptr) m_StringStore = Managed::ArrayOf<String*>::New(0);
            return m_StringStore;
        case 5: case 6: case 7: case 8: case 11:
            if (m_VectorStore == nullptr) m_VectorStore = Managed::ArrayOf<Vector4>::New(0);
            return m_VectorStore;
        case 3: case 9: case 10: case 12:
            if (m_ObjectStore == nullptr) m_ObjectStore = Managed::ArrayOf<VivovEngine::Object*>::New(0);
            return m_ObjectStore;
        default:
            return nullptr;
    }
}

void FsmArray::BuildValues()
{
    m_StoreInUse = GetStore();
    const int32_t n = m_StoreInUse != nullptr ? m_StoreInUse->GetLength() : 0;
    m_Values = Values::New(n);
    for (int32_t i = 0; i < n; ++i)
        m_Values->GetUnchecked(i) = Load(i);
}

ManagedObject* FsmArray::Load(int32_t index)
{
    if (!InRange(m_ElementType))
        BadCode(m_ElementType);
    if (m_ElementType == -1)
        return nullptr;
    if (m_ElementType == 13)
    {
        LogArrayOfArrays();
        return nullptr;
    }
    Managed::Array* store = GetStore();
    if (store == nullptr || index < 0 || index >= store->GetLength())
        BadIndex();
    switch (m_ElementType)
    {
        case 0: return BoxOf(m_FloatStore->GetUnchecked(index));
        case 1: return BoxOf(m_IntStore->GetUnchecked(index));
        case 2: return BoxOf(m_BoolStore->GetUnchecked(index));
        case 4: return m_StringStore->GetUnchecked(index);
        case 3:
        {
            VivovEngine::Object* o = m_ObjectStore->GetUnchecked(index);
            return IsOf(o, Managed::ManagedClassOf<VivovEngine::GameObject>::Get(), true) ? o : nullptr;
        }
        case 9:
        case 10:
        {
            VivovEngine::Object* o = m_ObjectStore->GetUnchecked(index);
            return IsOf(o, ElementClassOf(m_ElementType), false) ? o : nullptr;
        }
        case 12: return m_ObjectStore->GetUnchecked(index);
        case 14:
        {
            int32_t v = m_IntStore->GetUnchecked(index);
            return Managed::BoxValue(get_ObjectType(), &v);
        }
        default: break;
    }
    const Vector4 v = m_VectorStore->GetUnchecked(index);
    switch (m_ElementType)
    {
        case 5: return BoxOf(VivovEngine::Vector2{v.x, v.y});
        case 6: return BoxOf(VivovEngine::Vector3{v.x, v.y, v.z});
        case 7: return BoxOf(VivovEngine::Color{v.x, v.y, v.z, v.w});
        case 8: return BoxOf(VivovEngine::Rect{v.x, v.y, v.z, v.w});
        default: return BoxOf(VivovEngine::Quaternion{v.x, v.y, v.z, v.w});
    }
}

void FsmArray::Save(int32_t index, ManagedObject* value)
{
    if (!InRange(m_ElementType))
        BadCode(m_ElementType);
    if (m_ElementType == -1)
        return;
    if (m_ElementType == 13)
    {
        LogArrayOfArrays();
        return;
    }
    Managed::Array* store = GetStore();
    if (store == nullptr || index < 0 || index >= store->GetLength())
        BadIndex();
    switch (m_ElementType)
    {
        case 0: m_FloatStore->GetUnchecked(index) = UnboxExact<float>(value, 0.0f); return;
        case 1: m_IntStore->GetUnchecked(index) = UnboxExact<int32_t>(value, 0); return;
        case 2: m_BoolStore->GetUnchecked(index) = UnboxExact<bool>(value, false); return;
        case 4:
            m_StringStore->GetUnchecked(index) =
                IsOf(value, Managed::ClassOf<String*>(), true) ? static_cast<String*>(value) : nullptr;
            return;
        case 3:
            m_ObjectStore->GetUnchecked(index) = IsOf(value, Managed::ManagedClassOf<VivovEngine::GameObject>::Get(), true)
                                                     ? static_cast<VivovEngine::Object*>(value)
                                                     : nullptr;
            return;
        case 9:
        case 10:
        case 12:
            m_ObjectStore->GetUnchecked(index) = IsOf(value, ElementClassOf(m_ElementType), false)
                                                     ? static_cast<VivovEngine::Object*>(value)
                                                     : nullptr;
            return;
        case 14:
        {
            int32_t v = 0;
            if (value != nullptr)
            {
                const Class* c = value->GetClass();
                if (!c->IsEnum() && c != Managed::ClassOf<int32_t>())
                    Managed::RaiseInvalidCast(c, Managed::ClassOf<int32_t>());
                v = Managed::UnboxAs<int32_t>(value);
            }
            m_IntStore->GetUnchecked(index) = v;
            return;
        }
        default: break;
    }
    Vector4 v{};
    switch (m_ElementType)
    {
        case 5:
        {
            auto x = UnboxExact<VivovEngine::Vector2>(value, {});
            v = Vector4{x.x, x.y, 0.0f, 0.0f};
            break;
        }
        case 6:
        {
            auto x = UnboxExact<VivovEngine::Vector3>(value, {});
            v = Vector4{x.x, x.y, x.z, 0.0f};
            break;
        }
        case 7:
        {
            auto x = UnboxExact<VivovEngine::Color>(value, VivovEngine::Color{1.0f, 1.0f, 1.0f, 1.0f});
            v = Vector4{x.r, x.g, x.b, x.a};
            break;
        }
        case 8:
        {
            auto x = UnboxExact<VivovEngine::Rect>(value, {});
            v = Vector4{x.m_XMin, x.m_YMin, x.m_Width, x.m_Height};
            break;
        }
        default:
        {
            auto x = UnboxExact<VivovEngine::Quaternion>(value, VivovEngine::Quaternion{0.0f, 0.0f, 0.0f, 1.0f});
            v = Vector4{x.x, x.y, x.z, x.w};
            break;
        }
    }
    m_VectorStore->GetUnchecked(index) = v;
}

void FsmArray::ResizeStore()
{
    if (!InRange(m_ElementType))
        BadCode(m_ElementType);
    if (m_ElementType == -1 || m_ElementType == 13)
        return;
    const int32_t n = get_Length();
    switch (m_ElementType)
    {
        case 0: m_FloatStore = Managed::ArrayOf<float>::New(n); break;
        case 1: case 14: m_IntStore = Managed::ArrayOf<int32_t>::New(n); break;
        case 2: m_BoolStore = Managed::ArrayOf<bool>::New(n); break;
        case 4: m_StringStore = Managed::ArrayOf<String*>::New(n); break;
        case 3: case 9: case 10: case 12: m_ObjectStore = Managed::ArrayOf<VivovEngine::Object*>::New(n); break;
        default: m_VectorStore = Managed::ArrayOf<Vector4>::New(n); break;
    }
}

Values FsmArray::get_Values()
{
    if (m_Values == nullptr)
        BuildValues();
    return m_Values;
}

int32_t FsmArray::get_Length() { return get_Values()->GetLength(); }

ManagedObject* FsmArray::Get(int32_t index)
{
    Values values = get_Values();
    if (index < 0 || index >= values->GetLength())
        BadIndex();
    return values->GetUnchecked(index);
}

void FsmArray::Set(int32_t index, ManagedObject* value)
{
    Values values = get_Values();
    if (index < 0 || index >= values->GetLength())
        BadIndex();
    values->GetUnchecked(index) = value;
}

void FsmArray::SaveChanges()
{
    ResizeStore();
    Values values = get_Values();
    for (int32_t i = 0; i < values->GetLength(); ++i)
    {
        Save(i, values->GetUnchecked(i));
        values->GetUnchecked(i) = Load(i);
    }
}

void FsmArray::Resize(int32_t length)
{
    Values values = get_Values();
    if (length == values->GetLength())
        return;
    const int32_t n = std::max(length, 0);
    Values resized = Values::New(n);
    for (int32_t i = 0; i < std::min(n, values->GetLength()); ++i)
        resized->GetUnchecked(i) = values->GetUnchecked(i);
    m_Values = resized;
    SaveChanges();
}

void FsmArray::CopyValues(FsmArray* source)
{
    if (source == nullptr)
        return;
    Resize(source->get_Length());
    Values from = source->get_Values();
    for (int32_t i = 0; i < from->GetLength(); ++i)
        Set(i, from->GetUnchecked(i));
    SaveChanges();
}

void FsmArray::Reset()
{
    m_ObjectType = nullptr;
    m_ObjectTypeName = nullptr;
    DropStores();
    BuildValues();
}

void FsmArray::set_ElementType(int32_t code)
{
    if (code == m_ElementType)
        return;
    m_ElementType = code;
    set_ObjectType(nullptr);
    m_ObjectTypeName = nullptr;
    m_ObjectType = nullptr;
    DropStores();
    BuildValues();
    ResizeStore();
}

const Class* FsmArray::get_ObjectType()
{
    if (m_ObjectType != nullptr)
        return m_ObjectType;
    if (m_ObjectTypeName == nullptr || m_ObjectTypeName->GetLength() == 0)
    {
        const Class* fallback = DefaultObjectType(m_ElementType);
        m_ObjectTypeName = String::New(fallback != nullptr ? fallback->GetFullName() : std::string());
    }
    m_ObjectType = FsmReflection::FindType(m_ObjectTypeName);
    return m_ObjectType;
}

void FsmArray::set_ObjectType(const Class* type)
{
    if (get_ObjectType() == type)
        return;
    m_ObjectTypeName = nullptr;
    m_ObjectType = nullptr;
    DropStores();
    BuildValues();
    const Class* chosen = type;
    if (m_ElementType == 14)
        chosen = type != nullptr && type->IsEnum() ? type : Managed::ClassOf<FsmDefaultEnum>();
    else if (m_ElementType == 12)
        chosen = type != nullptr && type->IsSubclassOf(ObjectBase()) ? type : ObjectBase();
    else if (chosen == nullptr)
        chosen = ObjectBase();
    m_ObjectTypeName = String::New(chosen->GetFullName());
}

void FsmArray::set_BoxedValue(ManagedObject* value)
{
    if (value != nullptr && value->GetClass() != Managed::ClassOf<Values >())
        Managed::RaiseInvalidCast(value->GetClass(), Managed::ClassOf<Values >());
    m_Values = static_cast<Values >(value);
}

bool FsmArray::TestTypeConstraint(FsmVariableType code, const Class* objectType)
{
    if (code == FsmVariableType::Unknown)
        return true;
    if (!NamedVariable::TestTypeConstraint(code, objectType))
        return false;
    if (code == FsmVariableType::Object || code == FsmVariableType::Enum)
        return objectType == nullptr || objectType == get_ObjectType();
    return true;
}

const Class* FsmArray::get_ArrayType()
{
    if (m_ElementType == 13)
    {
        LogArrayOfArrays();
        return nullptr;
    }
    if (m_ElementType == -1)
        return nullptr;
    if (!InRange(m_ElementType))
        BadCode(m_ElementType);
    const Class* element = m_ElementType == 12 || m_ElementType == 14 ? get_ObjectType() : ElementClassOf(m_ElementType);
    return element != nullptr ? element->GetArrayClass() : nullptr;
}

String* FsmArray::ToString()
{
    std::string text;
    Values values = get_Values();
    for (int32_t i = 0; i < values->GetLength(); ++i)
    {
        if (i > 0)
            text += ", ";
        ManagedObject* v = values->GetUnchecked(i);
        auto* object = static_cast<VivovEngine::Object*>(Managed::IsInstanceOf(v, ObjectBase()));
        if (v == nullptr)
            text += Managed::ToUTF8(NoneText());
        else if (object != nullptr && VivovEngine::Object::op_Implicit(object))
            text += Managed::ToUTF8(object->name());
        else
            text += Managed::ToUTF8(v->ToString());
    }
    return String::New(text.empty() ? std::string("Empty") : text);
}

} // namespace StateKit
