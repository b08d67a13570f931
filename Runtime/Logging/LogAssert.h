#pragma once
// The single log entry point of the engine and the helpers that build its records.

#include <cstdarg>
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

// The single entry point: every message of the engine leaves through here.
void WriteLogEntry(const LogEntryData& entry);

// Log type of a record from its mode bits.
LogType LogTypeFromMode(uint32_t mode);

// Builds a record with empty texts and hands it to WriteLogEntry.
void DebugStringToFile(const char* message, const char* file, int line, uint32_t mode, int32_t instanceID = 0);

#define ErrorString(msg) DebugStringToFile((msg), "", __LINE__, kError)
#define ErrorStringObject(msg, instanceID) DebugStringToFile((msg), "", __LINE__, kError, (instanceID))
#define WarningString(msg) DebugStringToFile((msg), "", __LINE__, kScriptingWarning)
#define WarningStringObject(msg, instanceID) DebugStringToFile((msg), "", __LINE__, kScriptingWarning, (instanceID))
#define LogString(msg) DebugStringToFile((msg), "", __LINE__, kLog)
#define FatalErrorString(msg) DebugStringToFile((msg), "", __LINE__, kError | kFatal)

// ---- output destinations ----------------------------------------------------------------------

// Console kinds handed to the console hook.
enum ConsoleKind : int32_t
{
    kConsoleKindError = 0,
    kConsoleKindAssert = 1,
    kConsoleKindWarning = 2,
    kConsoleKindLog = 3,
    kConsoleKindPlain = 5,
};

// Receives every console line; returning true lets the line reach standard output as well.
typedef bool (*ConsoleHookFunc)(int32_t kind, const char* format, va_list args);
void SetConsoleHook(ConsoleHookFunc hook);

// Fills the two traces of an entry while it is written (set and cleared by the scripting layer).
// The provider reads the entry's message, error number, file, line, mode and instance ID and
// answers through the sink; what it does not set stays empty / unchanged.
struct StackTraceSink;
void StackTraceSinkSetTraces(StackTraceSink* sink, const char* stackTrace, const char* consoleStackTrace);
void StackTraceSinkSetLocation(StackTraceSink* sink, const char* file, int32_t line);
typedef void (*StackTraceProviderFunc)(const LogEntryData& entry, StackTraceSink* sink);
void SetStackTraceProvider(StackTraceProviderFunc provider);

// Print hooks: a list of functions that receive each entry's text with its log type.
typedef void (*PrintHookFunc)(LogType type, const char* format, va_list args);
void AddPrintHook(PrintHookFunc hook);
void RemovePrintHook(PrintHookFunc hook);

// Called with each record after its console output.
typedef void (*LogEntryHookFunc)(const LogEntryData& entry);
void SetLogEntryHook(LogEntryHookFunc hook);

// Log callbacks live in GetGlobalCallbacks().logMessage (Runtime/Utilities/GlobalCallbacks.h).

// ---- console printers -------------------------------------------------------------------------

void PrintConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));
void VPrintConsole(int32_t kind, const char* format, va_list args);
// Prints a multi-line text as lines of at most maxPieceLength characters (-1 = 1023).
void PrintConsoleLongText(const char* text, int maxPieceLength = -1);

// ---- stack-trace settings ---------------------------------------------------------------------
// Indexes are log types 0-5 (Debug = 5); other indexes are rejected: the setters do nothing and the
// getter answers None.

void SetStackTraceLogType(int32_t type, int32_t value);
int32_t GetStackTraceLogType(int32_t type);
void ForceStackTraceLogTypeForAll(int32_t value);
void ForceStackTraceLogType(int32_t type, int32_t value);
// Back to the start values, nothing forced (engine shutdown and tests).
void ResetStackTraceLogTypes();

// ---- once-only messages -----------------------------------------------------------------------

void LogMessageOnce(const char* message, uint32_t mode, int32_t instanceID);
void ClearLogMessagesOnce();

// Frees the print-hook list; near the end of engine shutdown.
void ShutdownLogging();
// Start-up registration of the logging unit (the once-only set and the nesting depth reset).
void RegisterLoggingStaticInit();
