#include "Runtime/Scripting/ScriptingClassRegistry.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/StaticInit.h"
#include "platform/managed/Runtime.h"

// ---- class proxies ------------------------------------------------------------------------------

void InitializeScriptingClassProxy(ScriptingClassProxy& proxy)
{
    proxy.klass = FindScriptingClass(proxy.assembly, proxy.nameSpace, proxy.className);
    if (proxy.klass == nullptr)
        return;
    ScriptingGCHandleRelease(proxy.arrayHandle);
    ScriptingGCHandleAcquireStrong(proxy.arrayHandle, ScriptingArrayNew(proxy.klass, proxy.elementSize, 0));
    for (uint32_t i = 0; i < proxy.fieldCount; ++i)
    {
        ScriptingClassProxyField& f = proxy.fields[i];
        f.field = proxy.klass->GetFieldByName(f.fieldName);
        f.offset = f.field != nullptr ? static_cast<int32_t>(f.field->GetOffset()) : -1;
    }
}

void CleanupScriptingClassProxy(ScriptingClassProxy& proxy)
{
    proxy.klass = nullptr;
    ScriptingGCHandleRelease(proxy.arrayHandle);
    for (uint32_t i = 0; i < proxy.fieldCount; ++i)
    {
        proxy.fields[i].field = nullptr;
        proxy.fields[i].offset = -1;
    }
}

namespace
{
ScriptingProxyRegistry* g_ProxyRegistry = nullptr;
}

ScriptingProxyRegistry* GetScriptingProxyRegistry()
{
    return g_ProxyRegistry;
}

void CreateScriptingProxyRegistry()
{
    if (g_ProxyRegistry != nullptr)
        return;
    g_ProxyRegistry = VIVOV_NEW(ScriptingProxyRegistry, kMemScriptingNativeRuntime);
    g_ProxyRegistry->entries.reserve(128);
}

void DestroyScriptingProxyRegistry()
{
    if (g_ProxyRegistry == nullptr)
        return;
    VIVOV_DELETE(g_ProxyRegistry, kMemScriptingNativeRuntime);
    g_ProxyRegistry = nullptr;
}

void RegisterScriptingProxyRegistryStaticInit()
{
    static StaticInitRecord record;
    if (record.linked)
        return;
    StaticInitCallbacks::Add(
        &record, [](void*) { CreateScriptingProxyRegistry(); }, [](void*) { DestroyScriptingProxyRegistry(); }, -1,
        nullptr);
}

void RegisterScriptingProxyStaticInit(StaticInitRecordHolder& holder, const char* name, ScriptingProxyFunc initialize,
                                      ScriptingProxyFunc cleanup)
{
    StaticInitRecord* record = &holder.record;
    if (record->linked)
        return;
    holder.entry = ScriptingProxyRegistryEntry{name, initialize, cleanup};
    StaticInitCallbacks::Add(
        record,
        [](void* userData) {
            const ScriptingProxyRegistryEntry& e = *static_cast<const ScriptingProxyRegistryEntry*>(userData);
            RegisterScriptingProxy(GetScriptingProxyRegistry(), e.name, e.initialize, e.cleanup);
        },
        nullptr, 0, &holder.entry);
}

void RegisterScriptingProxy(ScriptingProxyRegistry* registry, const char* name, ScriptingProxyFunc initialize,
                            ScriptingProxyFunc cleanup)
{
    if (registry == nullptr)
        return;
    registry->entries.push_back(ScriptingProxyRegistryEntry{name, initialize, cleanup});
}

void InitializeScriptingProxies(ScriptingProxyRegistry* registry)
{
    if (registry == nullptr)
        return;
    for (size_t i = 0; i < registry->entries.size(); ++i)
    {
        if (registry->entries[i].initialize != nullptr)
            registry->entries[i].initialize();
    }
}

void CleanupScriptingProxies(ScriptingProxyRegistry* registry)
{
    if (registry == nullptr)
        return;
    for (size_t i = 0; i < registry->entries.size(); ++i)
    {
        if (registry->entries[i].cleanup != nullptr)
            registry->entries[i].cleanup();
    }
}

// ---- class registries ---------------------------------------------------------------------------

static void* ResolveEntry(const char* assembly, const ScriptingClassEntryDesc& e)
{
    switch (e.kind)
    {
        case RequiredClass:
            return const_cast<Managed::Class*>(RequireScriptingClass(assembly, e.nameSpace, e.className));
        case OptionalClass:
            return const_cast<Managed::Class*>(FindScriptingClass(assembly, e.nameSpace, e.className));
        case RequiredMethod:
            return const_cast<Managed::Method*>(RequireScriptingMethod(assembly, e.nameSpace, e.className, e.methodName));
        case OptionalMethod:
            return const_cast<Managed::Method*>(FindScriptingMethod(assembly, e.nameSpace, e.className, e.methodName));
    }
    return nullptr;
}

void FillScriptingClassTable(ScriptingClassTable& table)
{
    if (table.current != nullptr)
        FreeScriptingClassTable(table);
    size_t bytes = sizeof(void*) * (table.count == 0 ? 1 : table.count);
    void** block = static_cast<void**>(VIVOV_MALLOC_ALIGNED(kMemScriptManager, bytes, 8));
    std::memset(block, 0, bytes);
    table.current = block;
    for (uint32_t i = 0; i < table.count; ++i)
        block[i] = ResolveEntry(table.assembly, table.entries[i]);
}

void FreeScriptingClassTable(ScriptingClassTable& table)
{
    if (table.current != nullptr)
        VIVOV_FREE(kMemScriptManager, table.current);
    table.current = nullptr;
}

void** GetScriptingClassTable(ScriptingClassTable& table, void (*fill)(), void (*free)())
{
    if (table.current != nullptr)
        return table.current;
    fill();
    RegisterScriptingClassesCallbacks(fill, free);
    return table.current;
}

CallbackArray<>& GetScriptingClassesFillList()
{
    static CallbackArray<> list;
    return list;
}

CallbackArray<>& GetScriptingClassesFreeList()
{
    static CallbackArray<> list;
    return list;
}

void RegisterScriptingClassesCallbacks(void (*fill)(), void (*free)())
{
    CallbackArray<>& fills = GetScriptingClassesFillList();
    CallbackArray<>& frees = GetScriptingClassesFreeList();
    if (!fills.IsRegistered(fill))
        fills.Register(fill);
    if (!frees.IsRegistered(free))
        frees.Register(free);
}
