#include "Runtime/Scripting/ApplicationSupport.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Jobs/ZirovCompilerService.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/InternalCallBodies.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

using namespace Scripting;

// The runtime's handler of a call to a pure virtual function: reports it and ends the process.
extern "C" [[noreturn]] void __cxa_pure_virtual();

void ForwardLogMessageToScript(const LogEntryData& entry, LogType type, bool onMainThread)
{
    if (GetMonoManager() == nullptr || !IsCurrentThreadAttachedToScripting())
        return;
    ScriptingInvocation invocation(GetCoreScriptingClasses().GetMethod(kCore_Application_CallLogCallback));
    if (invocation.method == nullptr)
        return;
    invocation.logException = false;
    invocation.arguments.AddString(entry.message);
    invocation.arguments.AddString(entry.stackTrace);
    invocation.arguments.AddInt(static_cast<int32_t>(type));
    invocation.arguments.AddBoolean(onMainThread);
    ObjectPtr exception = nullptr;
    invocation.Invoke(&exception);
    if (exception != nullptr)
        LogScriptingException(exception, 0, nullptr, false);
}

void TriggerCrash(int32_t crashType, ObjectPtr* exception)
{
    switch (static_cast<uint32_t>(crashType))
    {
        case 0:
            PrintConsole("Forcing a crash -- Intentionally Dereferencing NULL pointer\n");
            std::raise(SIGSEGV);
            return;
        case 1:
            DebugStringToFile("Intentionally caused fatal error", "", 0, 0x8011);
            return;
        case 2:
            std::abort();
        case 3:
            __cxa_pure_virtual();
        default:
            if (exception != nullptr)
                *exception = CreateArgumentException("Invalid crash type: %d", crashType);
            return;
    }
}

void RegisterInternalCallsEntry()
{
    // The compiler service keeps every internal call by name: its table observes each registration
    // through a hook, installed once (now when the service exists, else when it is created).
    static bool s_ObserverInstalled = false;
    if (!s_ObserverInstalled)
    {
        s_ObserverInstalled = true;
        SetInternalCallObserverRegistrar(&RegisterInternalCallHook);
    }
    RegisterAllInternalCalls();
}

namespace
{
StreamedLevelLookup g_StreamedLevelLookup;
} // namespace

void SetStreamedLevelLookup(const StreamedLevelLookup& lookup)
{
    g_StreamedLevelLookup = lookup;
}

namespace Application_Bindings
{
bool CanStreamedLevelBeLoaded(const core::string& levelName)
{
    const StreamedLevelLookup& lookup = g_StreamedLevelLookup;
    if (lookup.sceneIndexOfName != nullptr && lookup.sceneIndexOfName(levelName.c_str()) >= 0)
        return true;
    return lookup.canLoadSceneFromAssetBundle != nullptr && lookup.canLoadSceneFromAssetBundle(levelName.c_str());
}

bool CanStreamedLevelBeLoaded(StringPtr levelName)
{
    ScriptingStringArgument name(levelName);
    return CanStreamedLevelBeLoaded(name.ToCoreString());
}

bool GetIsPlaying()
{
    return IsWorldPlaying();
}

StringPtr GetVivovVersion()
{
    return ScriptingStringNew(kVivovVersion);
}

void SetLogCallbackDefined(bool defined)
{
    auto& callbacks = GetGlobalCallbacks().logMessage;
    if (defined)
    {
        if (!callbacks.IsRegistered(&ForwardLogMessageToScript))
            callbacks.Register(&ForwardLogMessageToScript);
    }
    else
        callbacks.Unregister(&ForwardLogMessageToScript);
}

int32_t GetStackTraceLogType(int32_t logType)
{
    return ::GetStackTraceLogType(logType);
}

void SetStackTraceLogType(int32_t logType, int32_t stackTraceType)
{
    ::SetStackTraceLogType(logType, stackTraceType);
}
} // namespace Application_Bindings
