// The shared text formatting of the script-side engine API.

#include "scripting/engine/Bindings.h"

#include "platform/managed/Exceptions.h"
#include "platform/managed/Text.h"

namespace VivovEngine::FormatHelper
{
Managed::String* Format(Managed::String* format, Managed::ArrayOf<Managed::ManagedObject*> args)
{
    if (args == nullptr)
        Managed::RaiseArgumentNull("args");
    return Managed::StringOps::Format(format, args);
}

Managed::String* Format(const char* format, std::initializer_list<Managed::ManagedObject*> args)
{
    auto array = Managed::ArrayOf<Managed::ManagedObject*>::New(static_cast<int32_t>(args.size()));
    int32_t i = 0;
    for (Managed::ManagedObject* a : args)
        array->GetUnchecked(i++) = a;
    return Format(Managed::String::New(format), array);
}
} // namespace VivovEngine::FormatHelper
