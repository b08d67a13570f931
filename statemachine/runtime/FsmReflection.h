#pragma once
// Type lookup by name for the runtime: the stored type names of object and enumeration variables
// are resolved here, once per variable. Found types are cached; names that resolve to nothing are
// looked up again next time.

#include <vector>

#include "platform/managed/ManagedObject.h"
#include "platform/managed/Metadata.h"

namespace StateKit
{
// A member found by name: a field, or a property (its "get_" and "set_" methods).
struct FsmMember
{
    enum class Kind
    {
        None,
        Field,
        Property,
    };
    Kind kind = Kind::None;
    const Managed::Field* field = nullptr;
    const Managed::Method* getter = nullptr;
    const Managed::Method* setter = nullptr;
    const Managed::Class* valueType = nullptr;
};

class FsmReflection
{
public:
    // The class of a full name ("Namespace.Name", nested classes with '+'), optionally followed by
    // ", Module"; none for an empty or unknown name.
    static const Managed::Class* FindType(Managed::String* name);

    // Public instance fields in declaration order (the most derived class first).
    static std::vector<const Managed::Field*> GetPublicFields(const Managed::Class* type);
    // A public member of the type by name: the property before a field of the same name.
    static FsmMember FindMember(const Managed::Class* type, std::string_view name);
    // Member paths: names separated by '.'; false (or none) when a segment names no member.
    static bool GetMemberPath(const Managed::Class* type, Managed::String* path, std::vector<FsmMember>& members);
    static const Managed::Class* GetMemberPathType(const Managed::Class* type, Managed::String* path);
    static const Managed::Class* GetMemberType(const FsmMember& member);
    static bool CanReadMember(const FsmMember& member);
    static bool CanWriteMember(const FsmMember& member);
    // Values go in and out boxed (value types) or as references.
    static Managed::ManagedObject* GetMemberValue(const FsmMember& member, Managed::ManagedObject* target);
    static void SetMemberValue(const FsmMember& member, Managed::ManagedObject* target, Managed::ManagedObject* value);
    static Managed::ManagedObject* GetMemberPathValue(const std::vector<FsmMember>& members, Managed::ManagedObject* target);
    // Stores into the last member; a value-type holder is changed as a copy and written back into
    // its parent's member (one level up).
    static void SetMemberPathValue(const std::vector<FsmMember>& members, Managed::ManagedObject* target,
                                   Managed::ManagedObject* value);
    static void SetValueInParent(Managed::ManagedObject* parent, const FsmMember& parentMember,
                                 Managed::ManagedObject* holder, const FsmMember& member, Managed::ManagedObject* value);
    static bool DeclaresMethod(const Managed::Class* type, std::string_view name);
};
} // namespace StateKit
