#pragma once
// Script-side information as log text: the message and traces of a script exception, and the
// log system's script stack-trace hook. Both ask "StackTraceUtility" of the core engine module for
// the raw text and rewrite it into the short console form.

#include <cstdint>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

struct ScriptExceptionInfo
{
    core::string message{kMemString};
    core::string stackTrace{kMemString};    // console form
    core::string rawStackTrace{kMemString}; // as the script side returned it
    int32_t errorNumber = 0;
    core::string file{kMemString};
    int32_t line = 0;
};

// Fills the record. When the script side itself raises while extracting, the error is logged and
// the record's texts stay empty; a failure while extracting that second exception is not asked of
// the script side again, so the chain stops there.
void ExtractScriptExceptionInfo(Scripting::ObjectPtr exception, ScriptExceptionInfo& info);

// The hook: fills the traces of a log entry whose stack-trace mode asks for script frames only.
void ExtractScriptStackTraceForLog(const char* message, core::string& processed, core::string& raw, const char* file,
                                   int32_t* line, uint32_t mode);
// Installs / removes the hook with the logging system.
void InstallScriptStackTraceHook();
void RemoveScriptStackTraceHook();

// Rewrites a raw script trace into the console form.
void ProcessScriptStackTrace(const char* raw, core::string& out);
// A line that starts with an engine or library namespace.
bool IsInternalStackFrame(const char* line);

// The folder removed from file paths in traces; the current directory unless set (null restores).
void SetScriptStackTraceProjectFolder(const char* folder);
