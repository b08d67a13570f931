// Engine-side bodies of the internal calls that only the engine API uses: the script log entry
// point, exception logging, the no-op drawing and break requests, the console writer and the trap
// for script exceptions that escaped every handler.

#include <csignal>
#include <cstdlib>
#include <string>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Threads/CurrentThread.h"
#include "scripting/engine/ApplicationBodies.h"
#include "scripting/engine/CoreTypes.h"
#include "scripting/engine/DeviceBodies.h"
#include "scripting/engine/EngineApi.h"
#include "scripting/engine/EngineObjects.h"

namespace VivovEngine
{
namespace
{
// Log-mode flags of the script log types 0..4 (error, assertion, warning, message, exception).
constexpr uint32_t kScriptLogModes[] = {kScriptingError, kScriptingAssertion, kScriptingWarning, kScriptingLog,
                                        kScriptingException};

int32_t ContextInstanceID(Scripting::ObjectPtr context)
{
    if (context == nullptr || !CurrentThread::IsMainThread())
        return 0;
    return GetInstanceIDFromScriptingWrapper(context);
}

void Internal_Log(int32_t logType, Scripting::StringPtr message, Scripting::ObjectPtr context)
{
    std::string text = Managed::ToUTF8(message);
    uint32_t mode = (logType >= 0 && logType < 5 ? kScriptLogModes[logType] : kScriptingAssertion) | kMayIgnoreLineNumber;
    LogEntryData entry;
    entry.message = text.c_str();
    entry.file = "./Runtime/Export/Debug.bindings.h";
    entry.line = 45;
    entry.mode = mode;
    entry.instanceID = ContextInstanceID(context);
    WriteLogEntry(entry);
}

void Internal_LogException(Scripting::ObjectPtr exception, Scripting::ObjectPtr context)
{
    LogScriptingException(exception, ContextInstanceID(context));
}

void DrawLine_Injected(void*, void*, void*, float, bool)
{
}

void Break()
{
}

void WriteStringToVivovLogImpl(Scripting::StringPtr text)
{
    std::string utf8 = Managed::ToUTF8(text);
    PrintConsole("%s", utf8.c_str());
}

// The texts kept for the crash report of a script exception that stopped the process.
struct ScriptCrashRecord
{
    std::string type;
    std::string message;
    std::string stackTrace;
    bool causedByScript = false;
};
ScriptCrashRecord g_ScriptCrash;

void iOSNativeUnhandledExceptionHandler(Scripting::StringPtr type, Scripting::StringPtr message,
                                        Scripting::StringPtr stackTrace)
{
    if (!CurrentThread::IsMainThread())
        return;
    g_ScriptCrash.type = Managed::ToUTF8(type);
    g_ScriptCrash.message = Managed::ToUTF8(message);
    g_ScriptCrash.stackTrace = Managed::ToUTF8(stackTrace);
    g_ScriptCrash.causedByScript = true;
    PrintConsole("Unhandled script exception %s: %s\n%s", g_ScriptCrash.type.c_str(), g_ScriptCrash.message.c_str(),
                 g_ScriptCrash.stackTrace.c_str());
    __builtin_trap();
}
} // namespace

void RegisterEngineApiInternalCalls()
{
    ::AddInternalCall("VivovEngine.DebugLogHandler::Internal_Log", reinterpret_cast<const void*>(&Internal_Log));
    ::AddInternalCall("VivovEngine.DebugLogHandler::Internal_LogException",
                      reinterpret_cast<const void*>(&Internal_LogException));
    ::AddInternalCall("VivovEngine.Debug::DrawLine_Injected", reinterpret_cast<const void*>(&DrawLine_Injected));
    ::AddInternalCall("VivovEngine.Debug::Break", reinterpret_cast<const void*>(&Break));
    ::AddInternalCall("VivovEngine.VivovLogWriter::WriteStringToVivovLogImpl",
                      reinterpret_cast<const void*>(&WriteStringToVivovLogImpl));
    ::AddInternalCall("VivovEngine.UnhandledExceptionHandler::iOSNativeUnhandledExceptionHandler",
                      reinterpret_cast<const void*>(&iOSNativeUnhandledExceptionHandler));
    RegisterEngineObjectInternalCalls();
    RegisterApplicationInternalCalls();
    RegisterSceneInternalCalls();
    RegisterResourceInternalCalls();
    RegisterCoreTypeInternalCalls();
    RegisterDeviceInternalCalls();
    RegisterCameraInternalCalls();
    RegisterLightInternalCalls();
    RegisterCullingGroupInternalCalls();
    RegisterGUIElementInternalCalls();
    RegisterReflectionSystemInternalCalls();
    RegisterRendererInternalCalls();
}

} // namespace VivovEngine
