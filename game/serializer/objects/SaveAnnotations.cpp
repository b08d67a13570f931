#include "game/serializer/objects/SaveAnnotations.h"

#include <mutex>

#include "platform/managed/Exceptions.h"
#include "platform/managed/Metadata.h"
#include "platform/managed/Registration.h"
#include "platform/managed/TypeTraits.h"

namespace VivovGame
{
SaveTagAttribute* SaveTagAttribute::Create(int32_t tag, Managed::ManagedObject* defaultValue)
{
    auto* a = Managed::New<SaveTagAttribute>();
    a->m_Tag = tag;
    a->m_DefaultValue = defaultValue;
    return a;
}

TypeObjectAttribute* TypeObjectAttribute::Create(Managed::ManagedObject* type, Managed::ManagedObject* value)
{
    if (type == nullptr)
        Managed::RaiseArgumentNull("type");
    if (value == nullptr)
        Managed::RaiseArgumentNull("value");
    auto* a = Managed::New<TypeObjectAttribute>();
    a->m_Type = type;
    a->m_Value = value;
    return a;
}

void DontSaveMarker::Awake()
{
    set_hideFlags(52);
}

void RegisterSaveAnnotationClasses()
{
    static std::once_flag s_Once;
    std::call_once(s_Once, [] {
        Managed::Image* image = Managed::CreateImage("VivovGame.Serialization.dll");
        Managed::DefineClass<SaveMarkerAttribute>(image, "VivovGame", "SaveMarkerAttribute");
        Managed::DefineClass<AuxiliaryMarkerAttribute>(image, "VivovGame", "AuxiliaryMarkerAttribute");
        Managed::DefineClass<SaveTagAttribute>(image, "VivovGame", "SaveTagAttribute")
            .Field("m_Tag", &SaveTagAttribute::m_Tag)
            .Field("m_DefaultValue", &SaveTagAttribute::m_DefaultValue);
        Managed::DefineClass<TypeObjectAttribute>(image, "VivovGame", "TypeObjectAttribute")
            .Field("m_Type", &TypeObjectAttribute::m_Type)
            .Field("m_Value", &TypeObjectAttribute::m_Value);
        Managed::DefineClass<DontSaveMarker>(image, "VivovGame", "DontSaveMarker").Method("Awake", &DontSaveMarker::Awake);
    });
}
} // namespace VivovGame

namespace SaveTypeInspector
{
namespace
{
std::string Replace(std::string text, const char* from, char to)
{
    for (char& c : text)
        for (const char* f = from; *f != 0; ++f)
            if (c == *f)
                c = to;
    return text;
}

// The name of a nested class includes its outer classes, joined by '+'.
std::string NestedName(const Managed::Class* type)
{
    std::string name = type->GetName();
    for (const Managed::Class* outer = type->GetDeclaringClass(); outer != nullptr; outer = outer->GetDeclaringClass())
        name = outer->GetName() + "+" + name;
    return name;
}

std::string OutermostNamespace(const Managed::Class* type)
{
    while (type->GetDeclaringClass() != nullptr)
        type = type->GetDeclaringClass();
    return type->GetNamespace();
}
} // namespace

std::string GetIdentifierName(const Managed::Class* type)
{
    if (!type->IsGenericInstance())
        return Replace(NestedName(type), "+'.", '_');
    std::string name = NestedName(type);
    const size_t mark = name.find('`');
    if (mark != std::string::npos)
        name.resize(mark);
    name = Replace(name, "+'.", '_') + "_Of_";
    const auto& args = type->GetGenericArguments();
    for (size_t i = 0; i < args.size(); ++i)
        name += (i == 0 ? "" : "_And_") + GetIdentifierName(args[i]);
    return name;
}

std::string GetDottedName(const Managed::Class* type)
{
    return Replace(NestedName(type), "+'", '.');
}

std::string GetQualifiedName(const Managed::Class* type)
{
    const std::string ns = OutermostNamespace(type);
    return ns.empty() ? GetDottedName(type) : ns + "." + GetDottedName(type);
}

std::vector<const Managed::Field*> GetFieldsWithBases(const Managed::Class* type)
{
    std::vector<const Managed::Field*> fields;
    for (const Managed::Class* c = type; c != nullptr; c = c->GetParent())
        for (const Managed::Field* f : c->GetFields())
        {
            bool present = false;
            for (const Managed::Field* g : fields)
                present = present || g->GetName() == f->GetName();
            if (!present)
                fields.push_back(f);
        }
    return fields;
}

bool IsPrimitiveLike(const Managed::Class* type)
{
    if (type == nullptr)
        return false;
    if (type->IsEnum())
        return true;
    const uint8_t code = type->GetTypeCode();
    return code >= Managed::kTypeBoolean && code <= Managed::kTypeR8;
}
} // namespace SaveTypeInspector
