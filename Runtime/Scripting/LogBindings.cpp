// Bodies of the script log calls: Debug.Log and friends reach the engine log here.

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/InternalCallBodies.h"
#include "Runtime/Threads/CurrentThread.h"

using namespace Scripting;

namespace
{
// The context object's instance ID, read on the main thread only (other threads may log while the
// object is being destroyed).
int32_t ContextInstanceID(ObjectPtr context)
{
    if (!CurrentThread::IsMainThread())
        return 0;
    return GetInstanceIDFromScriptingWrapper(context);
}
} // namespace

namespace DebugLogHandlerBindings
{
uint32_t ModeForScriptLogType(int32_t logType)
{
    switch (logType)
    {
        case 0:
            return 0x100 | kMayIgnoreLineNumber;
        case 2:
            return 0x200 | kMayIgnoreLineNumber;
        case 3:
            return 0x400 | kMayIgnoreLineNumber;
        case 4:
            return 0x20000 | kMayIgnoreLineNumber;
        default:
            return 0x200000 | kMayIgnoreLineNumber;
    }
}

void Internal_Log(int32_t logType, StringPtr message, ObjectPtr context)
{
    ScriptingStringArgument text(message);
    LogEntryData entry;
    entry.message = text.c_str();
    entry.file = "./Runtime/Export/Debug.bindings.h";
    entry.line = 45;
    entry.mode = ModeForScriptLogType(logType);
    entry.instanceID = ContextInstanceID(context);
    entry.forwardToCallbacks = true;
    WriteLogEntry(entry);
}

void Internal_LogException(ObjectPtr exception, ObjectPtr context)
{
    LogScriptingException(exception, ContextInstanceID(context), nullptr, true);
}
} // namespace DebugLogHandlerBindings

namespace VivovLogWriterBindings
{
void WriteStringToVivovLogImpl(StringPtr text)
{
    ScriptingStringArgument s(text);
    PrintConsole("%s", s.c_str());
}
} // namespace VivovLogWriterBindings
