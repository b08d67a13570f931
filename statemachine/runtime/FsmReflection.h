#pragma once
// Type lookup by name for the runtime: the stored type names of object and enumeration variables
// are resolved here, once per variable. Found types are cached; names that resolve to nothing are
// looked up again next time.

#include "platform/managed/ManagedObject.h"
#include "platform/managed/Metadata.h"

namespace StateKit
{
class FsmReflection
{
public:
    // The class of a full name ("Namespace.Name", nested classes with '+'), optionally followed by
    // ", Module"; none for an empty or unknown name.
    static const Managed::Class* FindType(Managed::String* name);
};
} // namespace StateKit
