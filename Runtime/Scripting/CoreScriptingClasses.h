#pragma once
// The class registry of the core engine module ("VivovEngine.CoreModule.dll"): 345 class and method
// handles that engine code reads by position (player-loop types, coroutine yield types, the base
// classes of scripts, engine value types, attributes) and the script methods through which the
// engine calls back into scripts. The entries are listed in CoreScriptingClasses.def.

#include "Runtime/Scripting/ScriptingClassRegistry.h"

inline constexpr const char* kCoreModuleAssembly = "VivovEngine.CoreModule.dll";

enum CoreScriptingClassIndex : uint32_t
{
#define VIVOV_CORE_CLASS(kind, ident, ns, cls, method) kCore_##ident,
#include "Runtime/Scripting/CoreScriptingClasses.def"
#undef VIVOV_CORE_CLASS
    kCoreScriptingClassCount
};

struct CoreScriptingClasses
{
    void* entries[kCoreScriptingClassCount];

    Scripting::ClassPtr GetClass(CoreScriptingClassIndex i) const { return static_cast<Scripting::ClassPtr>(entries[i]); }
    Scripting::MethodPtr GetMethod(CoreScriptingClassIndex i) const { return static_cast<Scripting::MethodPtr>(entries[i]); }
};

// The current table, filled on first use. Never null; entries may be.
CoreScriptingClasses& GetCoreScriptingClasses();
// True while a table is current (tests and shut-down).
bool HasCoreScriptingClasses();
// The lookups, in table order.
const ScriptingClassEntryDesc* GetCoreScriptingClassDescs();

// ---- engine-to-script invokers ------------------------------------------------------------------
// With an exception slot the invocation does not log and the caller gets the exception; without
// one the invocation logs it. A method entry that stayed null is skipped and gives the empty result.

bool Internal_ApplicationWantsToQuit(Scripting::ObjectPtr* exception = nullptr);
void Internal_ApplicationQuit(Scripting::ObjectPtr* exception = nullptr);
void InvokeFocusChanged(bool focus, Scripting::ObjectPtr* exception = nullptr);
Scripting::ObjectPtr Internal_BuiltinRuntimeReflectionSystem_New(Scripting::ObjectPtr* exception = nullptr);
void set_Internal_ScriptableRuntimeReflectionSystemSettings_system(Scripting::ObjectPtr system,
                                                                   Scripting::ObjectPtr* exception = nullptr);
Scripting::ObjectPtr get_Internal_ScriptableRuntimeReflectionSystemSettings_instance(Scripting::ObjectPtr* exception = nullptr);
void Internal_ScriptableRuntimeReflectionSystemWrapper_TickRealtimeProbes(Scripting::ObjectPtr* wrapper, bool* changed,
                                                                          Scripting::ObjectPtr* exception = nullptr);
// The reflection probe notices: a probe entered (0) or left (1) the manager; the default reflection.
void CallReflectionProbeEvent(Scripting::ObjectPtr probe, int32_t event, Scripting::ObjectPtr* exception = nullptr);
void CallSetDefaultReflection(Scripting::ObjectPtr texture, Scripting::ObjectPtr* exception = nullptr);
void IsLightmapBakeTypeSupportedByRef(int32_t bakeType, bool* supported, Scripting::ObjectPtr* exception = nullptr);
void SetMouseMoved(Scripting::ObjectPtr* exception = nullptr);
// The per-frame mouse-event dispatch of the scripts' SendMouseEvents.
void DoSendMouseEvents(int32_t skipRenderTextureCameras, Scripting::ObjectPtr* exception = nullptr);
// The host's displays (an array of native display pointers) and the displays-updated event.
void RecreateDisplayList(Scripting::ArrayPtr nativeDisplays, Scripting::ObjectPtr* exception = nullptr);
void FireDisplaysUpdated(Scripting::ObjectPtr* exception = nullptr);
void ExecuteTasks(Scripting::ObjectPtr* exception = nullptr);
void InitializeSynchronizationContext(Scripting::ObjectPtr* exception = nullptr);
