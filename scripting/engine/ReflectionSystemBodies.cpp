// vivov: own unit
// The script side of the runtime reflection system: the engine's hooks call the settings and
// wrapper methods of the scripting core module, and scripts mark the cached instance dirty. The
// instance is kept alive by a strong handle while it is cached.

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ObjectServices.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "scripting/engine/DeviceBodies.h"

namespace VivovEngine
{
namespace
{
ScriptingGCHandle g_ReflectionSystemInstance;

bool InstallBuiltin()
{
    Scripting::ObjectPtr system = Internal_BuiltinRuntimeReflectionSystem_New();
    set_Internal_ScriptableRuntimeReflectionSystemSettings_system(system);
    return true;
}

uintptr_t CurrentInstance()
{
    Scripting::ObjectPtr instance = get_Internal_ScriptableRuntimeReflectionSystemSettings_instance();
    g_ReflectionSystemInstance.Release();
    if (instance != nullptr)
        g_ReflectionSystemInstance.AcquireStrong(instance);
    return reinterpret_cast<uintptr_t>(instance);
}

bool TickProbes(uintptr_t instance)
{
    Scripting::ObjectPtr wrapper = reinterpret_cast<Scripting::ObjectPtr>(instance);
    bool changed = false;
    Scripting::ObjectPtr exception = nullptr;
    Internal_ScriptableRuntimeReflectionSystemWrapper_TickRealtimeProbes(&wrapper, &changed, &exception);
    return exception == nullptr && changed;
}

void ProbeEvent(int32_t probe, int32_t event)
{
    CallReflectionProbeEvent(Scripting::ScriptingWrapperFor(PPtrDereference(probe)), event);
}

void SetDefaultReflection(int32_t texture)
{
    CallSetDefaultReflection(texture != 0 ? Scripting::ScriptingWrapperFor(PPtrDereference(texture)) : nullptr);
}

bool BuiltinUpdate()
{
    ReflectionProbes* probes = GetReflectionProbes();
    return probes != nullptr && probes->Update();
}

void ScriptingDirtyReflectionSystemInstance()
{
    MarkReflectionSystemDirty();
}
} // namespace

void RegisterReflectionSystemInternalCalls()
{
    ReflectionSystemHooks& hooks = GetReflectionSystemHooks();
    hooks.installBuiltin = &InstallBuiltin;
    hooks.currentInstance = &CurrentInstance;
    hooks.tickRealtimeProbes = &TickProbes;
    hooks.probeEvent = &ProbeEvent;
    hooks.setDefaultReflection = &SetDefaultReflection;
    ::AddInternalCall("VivovEngine.Experimental.Rendering.BuiltinRuntimeReflectionSystem::BuiltinUpdate", reinterpret_cast<const void*>(&BuiltinUpdate));
    ::AddInternalCall("VivovEngine.Experimental.Rendering.ScriptableRuntimeReflectionSystemSettings::ScriptingDirtyReflectionSystemInstance",
                      reinterpret_cast<const void*>(&ScriptingDirtyReflectionSystemInstance));
}
} // namespace VivovEngine
