#include "Runtime/Director/PlayableHandle.h"

#include "Runtime/Director/Playable.h"

bool CheckPlayableHandle(const HPlayable& handle, Scripting::ObjectPtr* exception)
{
    if (handle.IsValid() || handle.IsNull())
        return true;
    if (exception != nullptr)
        *exception = CreateArgumentException("The Playable is invalid. It has either been Disposed or was never created.");
    return false;
}

bool CheckPlayableHandleNotNull(const HPlayable& handle, Scripting::ObjectPtr* exception)
{
    if (!CheckPlayableHandle(handle, exception))
        return false;
    if (!handle.IsNull())
        return true;
    if (exception != nullptr)
        *exception = CreateArgumentNullException("The Playable is null.");
    return false;
}

namespace PlayableHandleBindings
{
Scripting::ObjectPtr GetPlayableType(const HPlayable& handle, Scripting::ObjectPtr* exception)
{
    if (!CheckPlayableHandleNotNull(handle, exception))
        return nullptr;
    Playable* node = handle.Resolve();
    Scripting::ClassPtr klass = node != nullptr ? node->GetScriptClass() : nullptr;
    return klass != nullptr ? klass->GetTypeObject() : nullptr;
}

bool IsValid_Injected(const HPlayable* handle)
{
    return handle != nullptr && handle->IsValid();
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
