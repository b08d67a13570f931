#pragma once
// The single log entry point of the engine and the helpers that build its records.

#include <cstdint>

enum LogType : int32_t
{
    LogType_Error = 0,
    LogType_Assert = 1,
    LogType_Warning = 2,
    LogType_Log = 3,
    LogType_Exception = 4,
    LogType_Debug = 5,
    LogType_NumLevels = 6,
};

enum StackTraceLogType : int32_t
{
    StackTraceLogType_None = 0,
    StackTraceLogType_ScriptOnly = 1,
    StackTraceLogType_Full = 2,
};

// Mode bits of a log record.
enum LogMessageFlags : uint32_t
{
    kError = 0x1,
    kAssert = 0x2,
    kLog = 0x4,
    kFatal = 0x10,                 // internal error: the process stops after the output
    kAssetImportError = 0x40,
    kAssetImportWarning = 0x80,
    kScriptingError = 0x100,        // console line always carries file and line
    kScriptingWarning = 0x200,      // console line always carries file and line
    kScriptingLog = 0x400,
    kScriptCompileError = 0x800,
    kScriptCompileWarning = 0x1000,
    kStickyError = 0x2000,
    kMayIgnoreLineNumber = 0x4000,  // entry made by a script log call
    kReportBug = 0x8000,
    kScriptingException = 0x20000,
    kDontExtractStacktrace = 0x40000,
    kScriptingAssertion = 0x200000,
    kStacktraceIsPostprocessed = 0x400000,
};

// The log record. Writers fill it on their stack; the logging code keeps no pointer into it.
struct LogEntryData
{
    const char* message = "";
    const char* exceptionClass = "";
    const char* stackTrace = "";
    const char* consoleStackTrace = "";
    int32_t errorNumber = 0;
    const char* file = "";
    int32_t line = 0;
    uint32_t mode = 0;
    int32_t instanceID = 0;
    int32_t reserved = 0;
    int64_t identifier = 0;
    bool forwardToCallbacks = true;
};

void WriteLogEntry(const LogEntryData& entry);

// Builds a record with empty texts and hands it to WriteLogEntry.
void DebugStringToFile(const char* message, const char* file, int line, uint32_t mode, int32_t instanceID = 0);

#define ErrorString(msg) DebugStringToFile((msg), "", __LINE__, kError)
#define ErrorStringObject(msg, instanceID) DebugStringToFile((msg), "", __LINE__, kError, (instanceID))
#define WarningString(msg) DebugStringToFile((msg), "", __LINE__, kScriptingWarning)
#define WarningStringObject(msg, instanceID) DebugStringToFile((msg), "", __LINE__, kScriptingWarning, (instanceID))
#define LogString(msg) DebugStringToFile((msg), "", __LINE__, kLog)
#define FatalErrorString(msg) DebugStringToFile((msg), "", __LINE__, kError | kFatal)
