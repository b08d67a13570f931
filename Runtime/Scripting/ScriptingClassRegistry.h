#pragma once
// How native engine code holds script classes and methods of the engine's own assemblies.
//
// Class proxies: one static record per declared script class; every proxy enters itself in the
// process-wide proxy registry, which resolves all of them once the script assemblies are loaded
// and empties them when the script manager goes away.
//
// Class registries: one table per engine module of class and method handles in a fixed order,
// built on first use, refilled when the script runtime starts again and freed with the script
// manager. Engine code reads entries by position.

#include <cstdint>

#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Utilities/CallbackArray.h"
#include "Runtime/Utilities/StaticInit.h"
#include "Runtime/Utilities/dynamic_array.h"

// ---- class proxies ------------------------------------------------------------------------------

struct ScriptingClassProxyField
{
    const char* fieldName;      // looked up in the class ("m_Text")
    const char* descriptorName; // the name without "m_" ("Text"); not used for the lookup
    Scripting::FieldPtr field = nullptr;
    int32_t offset = -1;
};

struct ScriptingClassProxy
{
    const char* name;      // "::Scripting::VivovEngine::ObjectProxy"
    const char* assembly;  // "VivovEngine.CoreModule.dll"
    const char* nameSpace; // empty for nested classes
    const char* className;
    uint32_t elementSize;
    ScriptingClassProxyField* fields = nullptr;
    uint32_t fieldCount = 0;

    Scripting::ClassPtr klass = nullptr;
    ScriptingGCHandle arrayHandle;
};

// Class lookup (absence is silent), an empty array of the class under a strong handle, and the
// cached fields.
void InitializeScriptingClassProxy(ScriptingClassProxy& proxy);
// Class null, handle released, fields unresolved; harmless when run twice.
void CleanupScriptingClassProxy(ScriptingClassProxy& proxy);

typedef void (*ScriptingProxyFunc)();

struct ScriptingProxyRegistryEntry
{
    const char* name;
    ScriptingProxyFunc initialize;
    ScriptingProxyFunc cleanup;
};

// The storage of one proxy's start-up record.
struct StaticInitRecordHolder
{
    StaticInitRecord record;
    ScriptingProxyRegistryEntry entry;
};

struct ScriptingProxyRegistry
{
    dynamic_array<ScriptingProxyRegistryEntry> entries{kMemDynamicArray};
};

// Null outside the span between creation and destruction.
ScriptingProxyRegistry* GetScriptingProxyRegistry();
// Made by the start-up node of order -1 (room for 128 entries); destroyed by its clean-up.
void CreateScriptingProxyRegistry();
void DestroyScriptingProxyRegistry();
// Adds the start-up record of order -1 that creates the registry before any proxy registers (order
// 0) and destroys it at shut-down; later calls do nothing.
void RegisterScriptingProxyRegistryStaticInit();
// A proxy's start-up record (order 0): registers the proxy with the registry.
void RegisterScriptingProxyStaticInit(StaticInitRecordHolder& holder, const char* name, ScriptingProxyFunc initialize,
                                      ScriptingProxyFunc cleanup);
void RegisterScriptingProxy(ScriptingProxyRegistry* registry, const char* name, ScriptingProxyFunc initialize,
                            ScriptingProxyFunc cleanup);
// Both walk the entries first to last.
void InitializeScriptingProxies(ScriptingProxyRegistry* registry);
void CleanupScriptingProxies(ScriptingProxyRegistry* registry);

// ---- class registries ---------------------------------------------------------------------------

enum ScriptingClassEntryKind : int32_t
{
    RequiredClass,
    OptionalClass,
    RequiredMethod,
    OptionalMethod,
};

struct ScriptingClassEntryDesc
{
    ScriptingClassEntryKind kind;
    const char* nameSpace;
    const char* className; // "Outer/Inner" for nested classes
    const char* methodName; // "" for classes
};

// One module's table: its lookups, and the current block of resolved handles (null when none).
struct ScriptingClassTable
{
    const char* assembly;
    const ScriptingClassEntryDesc* entries;
    uint32_t count;
    void** current;
};

// Allocates (label "ScriptManager"), zeroes and installs a new block (freeing a current one),
// then resolves every entry in order, null included.
void FillScriptingClassTable(ScriptingClassTable& table);
void FreeScriptingClassTable(ScriptingClassTable& table);
// The current block, filled first when there is none; the module's fill and free operations are
// entered in the two callback lists on that first fill.
void** GetScriptingClassTable(ScriptingClassTable& table, void (*fill)(), void (*free)());

// Every class registry that has been built at least once.
CallbackArray<>& GetScriptingClassesFillList();
CallbackArray<>& GetScriptingClassesFreeList();
// Enters each operation in its list unless it is already there.
void RegisterScriptingClassesCallbacks(void (*fill)(), void (*free)());
