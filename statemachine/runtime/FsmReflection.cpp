#include "statemachine/runtime/FsmReflection.h"

#include "platform/managed/Corlib.h"
#include "platform/managed/Exceptions.h"
#include "platform/managed/Runtime.h"
#include "platform/managed/Text.h"

#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

namespace StateKit
{
namespace
{
// Classes are process-lifetime metadata (not managed objects), so a native map may hold them.
std::unordered_map<std::string, const Managed::Class*>& TypeCache()
{
    static std::unordered_map<std::string, const Managed::Class*> s_Cache;
    return s_Cache;
}

const Managed::Class* FindInImages(const std::string& fullName, const std::string& module)
{
    std::string outer = fullName;
    std::string nested;
    if (size_t plus = fullName.find('+'); plus != std::string::npos)
    {
        outer = fullName.substr(0, plus);
        nested = fullName.substr(plus + 1);
    }
    size_t dot = outer.rfind('.');
    std::string ns = dot == std::string::npos ? std::string() : outer.substr(0, dot);
    std::string name = dot == std::string::npos ? outer : outer.substr(dot + 1);
    for (const Managed::Image* image : Managed::GetImages())
    {
        if (!module.empty() && image->GetName() != module && image->GetName() != module + ".dll")
            continue;
        const Managed::Class* c = image->FindClass(ns, name);
        while (c != nullptr && !nested.empty())
        {
            size_t next = nested.find('+');
            c = c->GetNestedClass(nested.substr(0, next));
            nested = next == std::string::npos ? std::string() : nested.substr(next + 1);
        }
        if (c != nullptr)
            return c;
    }
    return nullptr;
}
} // namespace

namespace
{
// The runtime's own module, by the full name stored data qualifies its types with.
constexpr const char* kRuntimeModule = "StateKit, Version=1.6.0.0, Culture=neutral, PublicKeyToken=null";
// Tried after the name, before the name alone: the game's and the engine's script modules.
constexpr const char* kQualifierSuffixes[] = {", VivovGame", ", VivovEngine.CoreModule", ", VivovEngine"};
// The namespaces whose types are found by their short name alone (actions are not: a stored
// action name without its namespace is fixed and the record written again).
constexpr const char* kScannedNamespaces[] = {"StateKit", "VivovEngine", "System"};

std::string Trim(const std::string& s)
{
    size_t b = s.find_first_not_of(' ');
    size_t e = s.find_last_not_of(' ');
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// The module's own name ("StateKit" of "StateKit, Version=...", of "StateKit.dll").
std::string ModuleName(const std::string& text)
{
    std::string m = Trim(text.substr(0, text.find(',')));
    if (m.size() > 4 && m.compare(m.size() - 4, 4, ".dll") == 0)
        m.resize(m.size() - 4);
    return m;
}

const Managed::Class* ResolveIn(const std::string& fullName, const std::string& module)
{
    return FindInImages(fullName, module);
}

// One candidate: a name that names its module is tried as written; one without is tried in the
// runtime's module, then in the base library.
const Managed::Class* ResolveCandidate(const std::string& candidate)
{
    const size_t comma = candidate.find(',');
    if (comma != std::string::npos)
        return ResolveIn(Trim(candidate.substr(0, comma)), ModuleName(candidate.substr(comma + 1)));
    if (const Managed::Class* c = ResolveIn(candidate, ModuleName(kRuntimeModule)))
        return c;
    const Managed::Image* corlib = Managed::GetCorlibClasses().object != nullptr ? Managed::GetCorlibClasses().object->GetImage() : nullptr;
    return corlib != nullptr ? ResolveIn(candidate, ModuleName(corlib->GetName())) : nullptr;
}

std::vector<std::string>& ModuleNames()
{
    static std::vector<std::string> s_Names;
    return s_Names;
}
} // namespace

const Managed::Class* FsmReflection::FindType(Managed::String* name)
{
    if (name == nullptr || name->GetLength() == 0)
        return nullptr;
    const std::string text = name->ToUTF8();
    auto& cache = TypeCache();
    if (auto it = cache.find(text); it != cache.end() && it->second != nullptr)
        return it->second;
    const Managed::Class* found = nullptr;
    for (const char* suffix : kQualifierSuffixes)
        if (found == nullptr && text.find(',') == std::string::npos)
            found = ResolveCandidate(text + suffix);
    if (found == nullptr)
        found = ResolveCandidate(text);
    if (found == nullptr)
    {
        // Every module registers at start-up in this system; the list is gathered again when more
        // modules exist than were seen, so none registered later is missed.
        std::vector<const Managed::Image*> images = Managed::GetImages();
        if (ModuleNames().size() != images.size())
        {
            ModuleNames().clear();
            for (const Managed::Image* image : images)
                ModuleNames().push_back(image->GetName());
        }
        for (const std::string& module : ModuleNames())
            if (found == nullptr && text.find(',') == std::string::npos)
                found = ResolveCandidate(text + ", " + module);
        for (size_t i = 0; found == nullptr && i < images.size(); ++i)
            for (const Managed::Class* c : images[i]->GetClasses())
            {
                bool scanned = false;
                for (const char* ns : kScannedNamespaces)
                    scanned |= c->GetNamespace() == ns;
                if (scanned && c->GetName() == text)
                {
                    found = c;
                    break;
                }
            }
    }
    cache.erase(text);
    cache.emplace(text, found);
    return found;
}

std::vector<const Managed::Field*> FsmReflection::GetPublicFields(const Managed::Class* type)
{
    // The most derived class's fields first, as the platform lists them.
    std::vector<const Managed::Field*> fields;
    for (const Managed::Class* c = type; c != nullptr; c = c->GetParent())
        for (const Managed::Field* f : c->GetFields())
            if (!f->IsStatic() && (f->GetFlags() & Managed::kFieldAccessMask) == Managed::kFieldPublic)
                fields.push_back(f);
    return fields;
}

FsmMember FsmReflection::FindMember(const Managed::Class* type, std::string_view name)
{
    FsmMember member;
    if (type == nullptr || name.empty())
        return member;
    const std::string getName = "get_" + std::string(name);
    const std::string setName = "set_" + std::string(name);
    for (const Managed::Class* c = type; c != nullptr; c = c->GetParent())
    {
        const Managed::Method* getter = c->FindMethod(getName, 0);
        if (getter != nullptr && member.getter == nullptr)
            member.getter = getter;
        const Managed::Method* setter = c->FindMethod(setName, 1);
        if (setter != nullptr && member.setter == nullptr)
            member.setter = setter;
    }
    if (member.getter != nullptr || member.setter != nullptr)
    {
        member.kind = FsmMember::Kind::Property;
        member.valueType = member.getter != nullptr ? member.getter->GetReturnType().GetClass()
                                                    : member.setter->GetParamType(0).GetClass();
        return member;
    }
    for (const Managed::Class* c = type; c != nullptr; c = c->GetParent())
        for (const Managed::Field* f : c->GetFields())
            if (f->GetName() == name && (f->GetFlags() & Managed::kFieldAccessMask) == Managed::kFieldPublic)
            {
                member.kind = FsmMember::Kind::Field;
                member.field = f;
                member.valueType = f->GetType().GetClass();
                return member;
            }
    return member;
}

bool FsmReflection::GetMemberPath(const Managed::Class* type, Managed::String* path, std::vector<FsmMember>& members)
{
    members.clear();
    if (type == nullptr)
        return false;
    std::string text = Managed::ToUTF8(path);
    size_t start = 0;
    const Managed::Class* current = type;
    while (true)
    {
        size_t dot = text.find('.', start);
        std::string segment = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        FsmMember member = FindMember(current, segment);
        if (member.kind == FsmMember::Kind::None)
        {
            members.clear();
            return false;
        }
        members.push_back(member);
        current = member.valueType;
        if (dot == std::string::npos)
            return true;
        start = dot + 1;
    }
}

const Managed::Class* FsmReflection::GetMemberPathType(const Managed::Class* type, Managed::String* path)
{
    if (type == nullptr)
        Managed::RaiseArgumentNull("type");
    std::vector<FsmMember> members;
    if (!GetMemberPath(type, path, members))
        return nullptr;
    return members.back().valueType;
}

const Managed::Class* FsmReflection::GetMemberType(const FsmMember& member)
{
    if (member.kind == FsmMember::Kind::None)
        Managed::RaiseArgument("The member is neither a field nor a property.", "member");
    return member.valueType;
}

bool FsmReflection::CanReadMember(const FsmMember& member)
{
    return member.kind == FsmMember::Kind::Field || (member.kind == FsmMember::Kind::Property && member.getter != nullptr);
}

bool FsmReflection::CanWriteMember(const FsmMember& member)
{
    return member.kind == FsmMember::Kind::Field || (member.kind == FsmMember::Kind::Property && member.setter != nullptr);
}

namespace
{
// Where an instance member's code finds its object: the value's data for a boxed value type.
void* InstanceTarget(Managed::ManagedObject* target)
{
    return target->GetClass()->IsValueType() ? Managed::Unbox(target) : static_cast<void*>(target);
}

void RaiseFrom(Managed::ManagedObject* exception)
{
    if (exception != nullptr)
        Managed::Raise(exception);
}
} // namespace

Managed::ManagedObject* FsmReflection::GetMemberValue(const FsmMember& member, Managed::ManagedObject* target)
{
    if (target == nullptr)
        Managed::RaiseNullReference();
    if (member.kind == FsmMember::Kind::Field)
    {
        void* slot = reinterpret_cast<uint8_t*>(target) + member.field->GetOffset();
        if (member.valueType != nullptr && member.valueType->IsValueType())
            return Managed::BoxValue(member.valueType, slot);
        Managed::ManagedObject* value = nullptr;
        std::memcpy(&value, slot, sizeof value);
        return value;
    }
    if (member.kind == FsmMember::Kind::Property)
    {
        if (member.getter == nullptr)
            Managed::RaiseArgument("The property cannot be read.", "member");
        Managed::ManagedObject* exception = nullptr;
        Managed::ManagedObject* result = Managed::InvokeWithConversion(member.getter, InstanceTarget(target), nullptr, 0, &exception);
        RaiseFrom(exception);
        return result;
    }
    Managed::RaiseArgument("The member is neither a field nor a property.", "member");
}

void FsmReflection::SetMemberValue(const FsmMember& member, Managed::ManagedObject* target, Managed::ManagedObject* value)
{
    if (target == nullptr)
        Managed::RaiseNullReference();
    if (member.kind == FsmMember::Kind::Field)
    {
        void* slot = reinterpret_cast<uint8_t*>(target) + member.field->GetOffset();
        const Managed::Class* type = member.valueType;
        if (type != nullptr && type->IsValueType())
        {
            if (value == nullptr)
                Managed::RaiseNullReference();
            if (value->GetClass() != type)
                Managed::RaiseInvalidCast(value->GetClass(), type);
            std::memcpy(slot, Managed::Unbox(value), type->GetValueSize());
            return;
        }
        if (value != nullptr && type != nullptr && Managed::IsInstanceOf(value, type) == nullptr)
            Managed::RaiseArgument("The value does not fit the field.", "value");
        std::memcpy(slot, &value, sizeof value);
        return;
    }
    if (member.kind == FsmMember::Kind::Property)
    {
        if (member.setter == nullptr)
            Managed::RaiseArgument("The property cannot be written.", "member");
        Managed::ManagedObject* exception = nullptr;
        Managed::ManagedObject* args[1] = {value};
        Managed::InvokeWithConversion(member.setter, InstanceTarget(target), args, 1, &exception);
        RaiseFrom(exception);
        return;
    }
    Managed::RaiseArgument("The member is neither a field nor a property.", "member");
}

Managed::ManagedObject* FsmReflection::GetMemberPathValue(const std::vector<FsmMember>& members, Managed::ManagedObject* target)
{
    Managed::ManagedObject* current = target;
    for (const FsmMember& member : members)
        current = GetMemberValue(member, current);
    return current;
}

void FsmReflection::SetMemberPathValue(const std::vector<FsmMember>& members, Managed::ManagedObject* target,
                                       Managed::ManagedObject* value)
{
    if (members.empty())
        return;
    Managed::ManagedObject* current = target;
    Managed::ManagedObject* parent = nullptr;
    const FsmMember* parentMember = nullptr;
    for (size_t i = 0; i + 1 < members.size(); ++i)
    {
        parent = current;
        parentMember = &members[i];
        current = GetMemberValue(members[i], current);
    }
    if (current != nullptr && current->GetClass()->IsValueType() && parentMember != nullptr)
        SetValueInParent(parent, *parentMember, current, members.back(), value);
    else
        SetMemberValue(members.back(), current, value);
}

void FsmReflection::SetValueInParent(Managed::ManagedObject* parent, const FsmMember& parentMember,
                                     Managed::ManagedObject* holder, const FsmMember& member, Managed::ManagedObject* value)
{
    SetMemberValue(member, holder, value);
    SetMemberValue(parentMember, parent, holder);
}

bool FsmReflection::DeclaresMethod(const Managed::Class* type, std::string_view name)
{
    for (const Managed::Class* c = type; c != nullptr; c = c->GetParent())
        if (const Managed::Method* m = c->FindMethod(name))
            return m->GetDeclaringClass() == type;
    return false;
}

} // namespace StateKit
