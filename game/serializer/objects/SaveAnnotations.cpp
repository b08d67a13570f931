#include "game/serializer/objects/SaveAnnotations.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <string_view>

#include "platform/managed/Exceptions.h"
#include "platform/managed/Metadata.h"
#include "platform/managed/Registration.h"
#include "platform/managed/TypeTraits.h"
#include "scripting/engine/Object.h"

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
        Managed::DefineClass<ExcludeFromSaveAttribute>(image, "VivovGame", "ExcludeFromSaveAttribute")
            .Field("m_Exclude", &ExcludeFromSaveAttribute::m_Exclude);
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

namespace SaveTypeInspector
{
namespace
{
// The types whose fields the save writes with its own typed writers and records.
constexpr std::array<std::string_view, 34> kBuiltInTypes = {
    "System.Boolean", "System.Char", "System.SByte", "System.Byte", "System.Int16", "System.UInt16",
    "System.Int32", "System.UInt32", "System.Int64", "System.UInt64", "System.Single", "System.Double",
    "System.Decimal", "System.String", "System.Object", "System.Type", "System.IntPtr", "System.UIntPtr",
    "VivovEngine.Vector2", "VivovEngine.Vector2Int", "VivovEngine.Vector3", "VivovEngine.Vector3Int",
    "VivovEngine.Vector4", "VivovEngine.Quaternion", "VivovEngine.Color", "VivovEngine.Color32",
    "VivovEngine.Rect", "VivovEngine.RectInt", "VivovEngine.Bounds", "VivovEngine.LayerMask",
    "VivovEngine.Matrix4x4", "VivovEngine.AnimationCurve", "VivovEngine.Keyframe", "VivovEngine.RectOffset",
};

bool InBuiltInSet(const Managed::Class* type)
{
    const std::string name = type->GetFullName();
    return std::find(kBuiltInTypes.begin(), kBuiltInTypes.end(), name) != kBuiltInTypes.end();
}

bool FlagSet(const Managed::AttributeList& attributes)
{
    const Managed::Class* cls = Managed::ManagedClassOf<VivovGame::ExcludeFromSaveAttribute>::Get();
    auto* a = static_cast<VivovGame::ExcludeFromSaveAttribute*>(attributes.Get(cls));
    return a != nullptr && a->m_Exclude;
}

// Visible from the generated code: public, and every outer class public too.
bool IsVisible(const Managed::Class* type)
{
    for (; type != nullptr; type = type->GetDeclaringClass())
        if ((type->GetFlags() & (Managed::kTypeAttrPublic | Managed::kTypeAttrNestedPublic)) == 0)
            return false;
    return true;
}
} // namespace

std::vector<const Managed::Class*> GetAllTypes()
{
    std::vector<const Managed::Class*> types;
    for (const Managed::Image* image : Managed::GetImages())
        if (image != nullptr && !image->IsAlias())
            types.insert(types.end(), image->GetClasses().begin(), image->GetClasses().end());
    return types;
}

bool HasEnabledFlagAttribute(const Managed::Field* member)
{
    return member != nullptr && FlagSet(member->GetAttributes());
}

bool HasEnabledFlagAttribute(const Managed::Class* type)
{
    return type != nullptr && FlagSet(type->GetAttributes());
}

bool IsBuiltIn(const Managed::Class* type)
{
    if (type == nullptr)
        return false;
    const Managed::Class* engineObject = Managed::ManagedClassOf<VivovEngine::Object>::Get();
    if ((engineObject != nullptr && type->IsSubclassOf(engineObject, false)) || type->IsDelegate())
        return true;
    if (InBuiltInSet(type))
        return true;
    return type->IsArray() && type->GetElementClass() != nullptr && InBuiltInSet(type->GetElementClass());
}

bool IsSerializable(const Managed::Class* type)
{
    if (type == nullptr)
        return false;
    const Managed::CorlibClasses& corlib = Managed::GetCorlibClasses();
    if (type == corlib.valueType || type == corlib.enumClass || type == corlib.attribute)
        return false;
    if (!IsVisible(type) || type->IsAbstract() || type->IsInterface() || type->IsGenericDefinition() || type->IsArray() ||
        IsPrimitiveLike(type) || type->IsSubclassOf(corlib.attribute, false))
        return false;
    if (HasEnabledFlagAttribute(type))
        return false;
    return !IsBuiltIn(type);
}
} // namespace SaveTypeInspector
