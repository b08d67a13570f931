#include "Runtime/Mono/PlayableTypeQuery.h"

#include "Runtime/Mono/MonoBindings.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"

Scripting::ClassPtr Playable::GetPlayableScriptClass() const
{
    return GetCoreScriptingClasses().GetClass(kCore_Playable);
}

bool IsPlayableHandleValid(const HPlayable& handle)
{
    return handle.node != nullptr && handle.node->version == (handle.version & ~1u);
}

namespace PlayableHandleBindings
{
Scripting::ObjectPtr GetPlayableType(const HPlayable& handle, Scripting::ObjectPtr* exception)
{
    const bool isNull = handle.node == nullptr && handle.version == 0;
    if (!IsPlayableHandleValid(handle) && !isNull)
    {
        if (exception != nullptr)
            *exception = CreateArgumentException("The Playable is invalid. It has either been Disposed or was never created.");
        return nullptr;
    }
    if (isNull)
    {
        if (exception != nullptr)
            *exception = CreateArgumentNullException("The Playable is null.");
        return nullptr;
    }
    Playable* playable = handle.node->playable;
    Scripting::ClassPtr klass = playable != nullptr ? playable->GetPlayableScriptClass() : nullptr;
    return klass != nullptr ? klass->GetTypeObject() : nullptr;
}

bool IsValid_Injected(const HPlayable* handle)
{
    return handle != nullptr && IsPlayableHandleValid(*handle);
}

Scripting::ObjectPtr GetPlayableType_Injected(const HPlayable* handle)
{
    Scripting::ObjectPtr exception = nullptr;
    Scripting::ObjectPtr type = GetPlayableType(handle != nullptr ? *handle : HPlayable(), &exception);
    if (exception != nullptr)
        RaiseScriptingException(exception);
    return type;
}
} // namespace PlayableHandleBindings
