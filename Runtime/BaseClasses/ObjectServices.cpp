// Default stand-ins for the persistent manager and the script runtime, and the handle operations.

#include "Runtime/BaseClasses/ObjectServices.h"

namespace
{
IPersistentManager* g_PersistentManager = nullptr;
ScriptingObjectHooks g_ScriptingHooks;
int64_t g_LocalHandleCounter = 0;
} // namespace

IPersistentManager* GetPersistentManagerPtr()
{
    return g_PersistentManager;
}

void SetPersistentManager(IPersistentManager* manager)
{
    g_PersistentManager = manager;
}

void SetScriptingObjectHooks(const ScriptingObjectHooks& hooks)
{
    g_ScriptingHooks = hooks;
}

const ScriptingObjectHooks& GetScriptingObjectHooks()
{
    return g_ScriptingHooks;
}

void SetCachedPtrOnScriptingWrapper(void* wrapper, Object* native)
{
    if (wrapper != nullptr && g_ScriptingHooks.setCachedPtrOnWrapper != nullptr)
        g_ScriptingHooks.setCachedPtrOnWrapper(wrapper, native);
}

void ScriptingGCHandle::AcquireStrong(void* wrapper)
{
    if (g_ScriptingHooks.newStrongHandle != nullptr)
        handle = g_ScriptingHooks.newStrongHandle(wrapper);
    else
        handle = ++g_LocalHandleCounter;
    weakness = kGCHandleStrongCached;
    cachedObject = wrapper;
}

void ScriptingGCHandle::Release()
{
    if (handle != -1 && g_ScriptingHooks.freeHandle != nullptr)
        g_ScriptingHooks.freeHandle(handle);
    handle = -1;
    weakness = kGCHandleNone;
    cachedObject = nullptr;
}

void* ScriptingGCHandle::Resolve() const
{
    if (handle == -1)
        return nullptr;
    if (weakness == kGCHandleStrongCached)
        return cachedObject;
    return g_ScriptingHooks.resolveHandle != nullptr ? g_ScriptingHooks.resolveHandle(handle) : nullptr;
}
