#include "Runtime/Scripting/CoreScriptingClasses.h"

namespace
{
const ScriptingClassEntryDesc kCoreDescs[] = {
#define VIVOV_CORE_CLASS(kind, ident, ns, cls, method) {kind, ns, cls, method},
#include "Runtime/Scripting/CoreScriptingClasses.def"
#undef VIVOV_CORE_CLASS
};
static_assert(sizeof(kCoreDescs) / sizeof(kCoreDescs[0]) == 345, "the core table has 345 entries");

ScriptingClassTable g_CoreTable = {kCoreModuleAssembly, kCoreDescs, kCoreScriptingClassCount, nullptr};

void FillCoreScriptingClasses()
{
    FillScriptingClassTable(g_CoreTable);
}

void FreeCoreScriptingClasses()
{
    FreeScriptingClassTable(g_CoreTable);
}

// Prepares the invocation on a core method; false when the entry stayed null.
bool Prepare(ScriptingInvocation& invocation, CoreScriptingClassIndex index, Scripting::ObjectPtr* exception)
{
    invocation.method = GetCoreScriptingClasses().GetMethod(index);
    if (exception != nullptr)
    {
        *exception = nullptr;
        invocation.logException = false;
    }
    return invocation.method != nullptr;
}

Scripting::ObjectPtr Run(ScriptingInvocation& invocation, Scripting::ObjectPtr* exception)
{
    Scripting::ObjectPtr local = nullptr;
    return invocation.Invoke(exception != nullptr ? exception : &local);
}
} // namespace

CoreScriptingClasses& GetCoreScriptingClasses()
{
    return *reinterpret_cast<CoreScriptingClasses*>(
        GetScriptingClassTable(g_CoreTable, &FillCoreScriptingClasses, &FreeCoreScriptingClasses));
}

bool HasCoreScriptingClasses()
{
    return g_CoreTable.current != nullptr;
}

const ScriptingClassEntryDesc* GetCoreScriptingClassDescs()
{
    return kCoreDescs;
}

bool Internal_ApplicationWantsToQuit(Scripting::ObjectPtr* exception)
{
    ScriptingInvocation invocation;
    if (!Prepare(invocation, kCore_Application_Internal_ApplicationWantsToQuit, exception))
        return true;
    Scripting::ObjectPtr local = nullptr;
    return invocation.InvokeBoolean(exception != nullptr ? exception : &local);
}

void Internal_ApplicationQuit(Scripting::ObjectPtr* exception)
{
    ScriptingInvocation invocation;
    if (Prepare(invocation, kCore_Application_Internal_ApplicationQuit, exception))
        Run(invocation, exception);
}

void InvokeFocusChanged(bool focus, Scripting::ObjectPtr* exception)
{
    ScriptingInvocation invocation;
    if (!Prepare(invocation, kCore_Application_InvokeFocusChanged, exception))
        return;
    invocation.arguments.AddBoolean(focus);
    Run(invocation, exception);
}

Scripting::ObjectPtr Internal_BuiltinRuntimeReflectionSystem_New(Scripting::ObjectPtr* exception)
{
    ScriptingInvocation invocation;
    if (!Prepare(invocation, kCore_BuiltinRuntimeReflectionSystem_Internal_BuiltinRuntimeReflectionSystem_New, exception))
        return nullptr;
    return Run(invocation, exception);
}

void set_Internal_ScriptableRuntimeReflectionSystemSettings_system(Scripting::ObjectPtr system,
                                                                   Scripting::ObjectPtr* exception)
{
    ScriptingInvocation invocation;
    if (!Prepare(invocation,
                 kCore_ScriptableRuntimeReflectionSystemSettings_set_Internal_ScriptableRuntimeReflectionSystemSettings_system,
                 exception))
        return;
    invocation.arguments.AddObject(system);
    Run(invocation, exception);
}

void CallReflectionProbeEvent(Scripting::ObjectPtr probe, int32_t event, Scripting::ObjectPtr* exception)
{
    ScriptingInvocation invocation;
    if (!Prepare(invocation, kCore_ReflectionProbe_CallReflectionProbeEvent, exception))
        return;
    invocation.arguments.AddObject(probe);
    invocation.arguments.AddEnum(event);
    Run(invocation, exception);
}

void CallSetDefaultReflection(Scripting::ObjectPtr texture, Scripting::ObjectPtr* exception)
{
    ScriptingInvocation invocation;
    if (!Prepare(invocation, kCore_ReflectionProbe_CallSetDefaultReflection, exception))
        return;
    invocation.arguments.AddObject(texture);
    Run(invocation, exception);
}

Scripting::ObjectPtr get_Internal_ScriptableRuntimeReflectionSystemSettings_instance(Scripting::ObjectPtr* exception)
{
    ScriptingInvocation invocation;
    if (!Prepare(invocation,
                 kCore_ScriptableRuntimeReflectionSystemSettings_get_Internal_ScriptableRuntimeReflectionSystemSettings_instance,
                 exception))
        return nullptr;
    return Run(invocation, exception);
}

void Internal_ScriptableRuntimeReflectionSystemWrapper_TickRealtimeProbes(Scripting::ObjectPtr* wrapper, bool* changed,
                                                                          Scripting::ObjectPtr* exception)
{
    ScriptingInvocation invocation;
    if (!Prepare(invocation,
                 kCore_ScriptableRuntimeReflectionSystemWrapper_Internal_ScriptableRuntimeReflectionSystemWrapper_TickRealtimeProbes,
                 exception))
        return;
    invocation.object = wrapper != nullptr ? *wrapper : nullptr;
    invocation.arguments.AddStruct(changed);
    Run(invocation, exception);
}

void IsLightmapBakeTypeSupportedByRef(int32_t bakeType, bool* supported, Scripting::ObjectPtr* exception)
{
    ScriptingInvocation invocation;
    if (!Prepare(invocation, kCore_SupportedRenderingFeatures_IsLightmapBakeTypeSupportedByRef, exception))
        return;
    invocation.arguments.AddEnum(bakeType);
    invocation.arguments.AddStruct(supported);
    Run(invocation, exception);
}

void SetMouseMoved(Scripting::ObjectPtr* exception)
{
    ScriptingInvocation invocation;
    if (Prepare(invocation, kCore_SendMouseEvents_SetMouseMoved, exception))
        Run(invocation, exception);
}

void DoSendMouseEvents(int32_t skipRenderTextureCameras, Scripting::ObjectPtr* exception)
{
    ScriptingInvocation invocation;
    if (!Prepare(invocation, kCore_SendMouseEvents_DoSendMouseEvents, exception))
        return;
    invocation.arguments.AddInt(skipRenderTextureCameras);
    Run(invocation, exception);
}

void RecreateDisplayList(Scripting::ArrayPtr nativeDisplays, Scripting::ObjectPtr* exception)
{
    ScriptingInvocation invocation;
    if (!Prepare(invocation, kCore_Display_RecreateDisplayList, exception))
        return;
    invocation.arguments.AddArray(nativeDisplays);
    Run(invocation, exception);
}

void FireDisplaysUpdated(Scripting::ObjectPtr* exception)
{
    ScriptingInvocation invocation;
    if (Prepare(invocation, kCore_Display_FireDisplaysUpdated, exception))
        Run(invocation, exception);
}

void ExecuteTasks(Scripting::ObjectPtr* exception)
{
    ScriptingInvocation invocation;
    if (Prepare(invocation, kCore_VivovSynchronizationContext_ExecuteTasks, exception))
        Run(invocation, exception);
}

void InitializeSynchronizationContext(Scripting::ObjectPtr* exception)
{
    ScriptingInvocation invocation;
    if (Prepare(invocation, kCore_VivovSynchronizationContext_InitializeSynchronizationContext, exception))
        Run(invocation, exception);
}
