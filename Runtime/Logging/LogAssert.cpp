// The log entry point, its output step and the console printers.
#include "Runtime/Logging/LogAssert.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <tuple>
#include <vector>

#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/StaticInit.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    const char kNoStacktraceText[] = "Stacktrace is not supported on this platform.";

    // ---- stack-trace tables -------------------------------------------------------------------

    // Plain words in spirit (set during start-up or by the main thread); relaxed atomics keep a
    // concurrent reader well defined.
    std::atomic<int32_t> g_ForcedStackTrace[LogType_NumLevels] = {-1, -1, -1, -1, -1, -1};
    std::atomic<int32_t> g_EffectiveStackTrace[LogType_NumLevels] = {
        StackTraceLogType_ScriptOnly, StackTraceLogType_ScriptOnly, StackTraceLogType_ScriptOnly,
        StackTraceLogType_None, StackTraceLogType_ScriptOnly, StackTraceLogType_ScriptOnly};

    bool IsValidLogTypeIndex(int32_t type)
    {
        return type >= 0 && type < LogType_NumLevels;
    }

    int32_t EffectiveStackTrace(LogType type)
    {
        return g_EffectiveStackTrace[type].load(std::memory_order_relaxed);
    }

    // ---- hook slots ---------------------------------------------------------------------------

    std::atomic<ConsoleHookFunc> g_ConsoleHook{nullptr};
    std::atomic<StackTraceProviderFunc> g_StackTraceProvider{nullptr};
    std::atomic<LogEntryHookFunc> g_EntryHook{nullptr};
    // Absent until the first hook is added; freed by ShutdownLogging.
    std::vector<PrintHookFunc>* g_PrintHooks = nullptr;

    // ---- nesting depth ------------------------------------------------------------------------

    // One counter per thread. Shutdown bumps the generation, which makes every thread's counter read
    // 0 again the next time that thread logs.
    std::atomic<uint32_t> g_DepthGeneration{0};
    struct ThreadDepth
    {
        int32_t depth = 0;
        uint32_t generation = 0;
    };
    thread_local ThreadDepth t_Depth;

    int32_t& CurrentDepth()
    {
        const uint32_t g = g_DepthGeneration.load(std::memory_order_relaxed);
        if (t_Depth.generation != g)
        {
            t_Depth.generation = g;
            t_Depth.depth = 0;
        }
        return t_Depth.depth;
    }

    struct DepthScope
    {
        int32_t& depth;
        explicit DepthScope(int32_t& d) : depth(d) { ++depth; }
        ~DepthScope() { --depth; }
    };

    // ---- once-only set ------------------------------------------------------------------------

    struct OnceOnlyMessages
    {
        // Logging happens on any thread: the set carries its own lock.
        std::mutex lock;
        std::set<std::tuple<core::string, uint32_t, int32_t>> keys;
    };

    LazyStaticObject<OnceOnlyMessages>& OnceOnlyHolder()
    {
        // Never destroyed: static destructors may still log at process exit.
        static LazyStaticObject<OnceOnlyMessages>* s_Holder =
            new LazyStaticObject<OnceOnlyMessages>(kMemUtility, 0, "Log System", "LogMessages");
        return *s_Holder;
    }

    // ---- console ------------------------------------------------------------------------------

    void ConsolePrintV(int32_t kind, const char* format, va_list args)
    {
        ConsoleHookFunc hook = g_ConsoleHook.load(std::memory_order_relaxed);
        if (hook != nullptr)
        {
            va_list copy;
            va_copy(copy, args);
            const bool alsoToStream = hook(kind, format, copy);
            va_end(copy);
            if (!alsoToStream)
                return;
        }
        FILE* stream = stdout;
        if (stream == nullptr)
            return;
        std::vfprintf(stream, format, args);
        std::fflush(stream);
    }

    void ConsolePrint(int32_t kind, const char* format, ...)
    {
        va_list args;
        va_start(args, format);
        ConsolePrintV(kind, format, args);
        va_end(args);
    }

    void CallPrintHook(PrintHookFunc hook, LogType type, const char* format, ...)
    {
        va_list args;
        va_start(args, format);
        hook(type, format, args);
        va_end(args);
    }

    int32_t ConsoleKindFromMode(uint32_t mode)
    {
        if (mode & 0x404)
            return kConsoleKindLog;
        if (mode & 0x280)
            return kConsoleKindWarning;
        if (mode & 0x200002)
            return kConsoleKindAssert;
        return kConsoleKindError;
    }

    // ---- output step --------------------------------------------------------------------------

    void OutputEntry(const LogEntryData& r)
    {
        int32_t& depth = CurrentDepth();
        DepthScope scope(depth);
        if (depth > 2)
            return;

        const LogType type = LogTypeFromMode(r.mode);

        if (r.forwardToCallbacks)
            GetGlobalCallbacks().logMessage.Invoke(r, type, CurrentThread::IsMainThread());

        if (g_PrintHooks != nullptr && !g_PrintHooks->empty())
        {
            // Copy: a hook may add or remove hooks.
            const std::vector<PrintHookFunc> hooks = *g_PrintHooks;
            core::string assertText;
            if (r.errorNumber == 0 && type == LogType_Assert)
            {
                assertText = r.message;
                if (r.stackTrace != nullptr)
                {
                    assertText.append("\n", 1);
                    assertText.append(r.stackTrace, std::strlen(r.stackTrace));
                }
            }
            for (PrintHookFunc hook : hooks)
            {
                if (r.errorNumber != 0)
                    CallPrintHook(hook, type, "%s (Error: %d)\n\n", r.message, r.errorNumber);
                else if (type == LogType_Assert)
                    CallPrintHook(hook, type, "Assertion failed: %s\n\n", assertText.c_str());
                else
                    CallPrintHook(hook, type, "%s\n\n", r.message);
            }
        }

        const int32_t kind = ConsoleKindFromMode(r.mode);
        if (EffectiveStackTrace(type) != StackTraceLogType_None || (r.mode & (kScriptingError | kScriptingWarning)))
        {
            core::string s(r.message, kMemTempAlloc);
            if (r.consoleStackTrace != nullptr)
            {
                s.append("\n", 1);
                s.append(r.consoleStackTrace, std::strlen(r.consoleStackTrace));
            }
            char errorText[32] = "";
            if (r.errorNumber != 0)
                std::snprintf(errorText, sizeof(errorText), "Error: %i ", r.errorNumber);
            const bool multi = r.consoleStackTrace != nullptr || std::strchr(s.c_str(), '\n') != nullptr;
            ConsolePrint(kind, "%s %s(%sFilename: %s Line: %i)%s", s.c_str(), multi ? "\n" : "", errorText,
                         r.file != nullptr ? r.file : "", r.line, multi ? "\n\n" : "\n");
        }
        else
        {
            ConsolePrint(kind, "%s\n", r.message);
        }

        if (LogEntryHookFunc entryHook = g_EntryHook.load(std::memory_order_relaxed))
            entryHook(r);

        if (r.mode & kFatal)
            std::raise(SIGTRAP);
    }

    void CleanupLoggingDepth(void*)
    {
        g_DepthGeneration.fetch_add(1, std::memory_order_relaxed);
    }

    StaticInitRecord& LoggingDepthRecord()
    {
        static StaticInitRecord s_Record;
        return s_Record;
    }
}

// The trace texts and file of one WriteLogEntry call.
struct StackTraceSink
{
    core::string stackTrace{kMemTempAlloc};
    core::string consoleStackTrace{kMemTempAlloc};
    core::string file{kMemTempAlloc};
    int32_t line = 0;
};

void StackTraceSinkSetTraces(StackTraceSink* sink, const char* stackTrace, const char* consoleStackTrace)
{
    sink->stackTrace = stackTrace != nullptr ? stackTrace : "";
    sink->consoleStackTrace = consoleStackTrace != nullptr ? consoleStackTrace : "";
}

void StackTraceSinkSetLocation(StackTraceSink* sink, const char* file, int32_t line)
{
    sink->file = file != nullptr ? file : "";
    sink->line = line;
}

LogType LogTypeFromMode(uint32_t mode)
{
    if (mode & 0x20000)
        return LogType_Exception;
    if (mode & 0x2951)
        return LogType_Error;
    if (mode & 0x200002)
        return LogType_Assert;
    if (mode & 0x1280)
        return LogType_Warning;
    return LogType_Log;
}

void WriteLogEntry(const LogEntryData& entry)
{
    const LogType type = LogTypeFromMode(entry.mode);
    const int32_t setting = (entry.mode & kDontExtractStacktrace) ? StackTraceLogType_None : EffectiveStackTrace(type);
    if (setting != StackTraceLogType_None && (entry.mode & kStacktraceIsPostprocessed))
    {
        OutputEntry(entry);
        return;
    }

    LogEntryData copy = entry;
    StackTraceSink sink;
    sink.file = entry.file != nullptr ? entry.file : "";
    sink.line = entry.line;
    bool providerRan = false;
    if (setting == StackTraceLogType_Full)
    {
        sink.stackTrace = kNoStacktraceText;
        sink.consoleStackTrace = kNoStacktraceText;
    }
    else if (setting == StackTraceLogType_ScriptOnly)
    {
        if (StackTraceProviderFunc provider = g_StackTraceProvider.load(std::memory_order_relaxed))
        {
            provider(entry, &sink);
            providerRan = true;
        }
    }
    if (providerRan)
    {
        copy.file = sink.file.c_str();
        copy.line = sink.line;
    }
    copy.stackTrace = sink.stackTrace.c_str();
    copy.consoleStackTrace = sink.consoleStackTrace.c_str();
    OutputEntry(copy);
}

void DebugStringToFile(const char* message, const char* file, int line, uint32_t mode, int32_t instanceID)
{
    LogEntryData e;
    e.message = message;
    e.file = file;
    e.line = line;
    e.mode = mode;
    e.instanceID = instanceID;
    WriteLogEntry(e);
}

// ---- hooks ------------------------------------------------------------------------------------

void SetConsoleHook(ConsoleHookFunc hook)
{
    g_ConsoleHook.store(hook, std::memory_order_relaxed);
}

void SetStackTraceProvider(StackTraceProviderFunc provider)
{
    g_StackTraceProvider.store(provider, std::memory_order_relaxed);
}

void AddPrintHook(PrintHookFunc hook)
{
    if (hook == nullptr)
        return;
    if (g_PrintHooks == nullptr)
        g_PrintHooks = new std::vector<PrintHookFunc>();
    g_PrintHooks->push_back(hook);
}

void RemovePrintHook(PrintHookFunc hook)
{
    if (g_PrintHooks == nullptr)
        return;
    for (auto it = g_PrintHooks->begin(); it != g_PrintHooks->end(); ++it)
    {
        if (*it == hook)
        {
            g_PrintHooks->erase(it);
            return;
        }
    }
}

void SetLogEntryHook(LogEntryHookFunc hook)
{
    g_EntryHook.store(hook, std::memory_order_relaxed);
}

void ShutdownLogging()
{
    delete g_PrintHooks;
    g_PrintHooks = nullptr;
}

// ---- console printers -------------------------------------------------------------------------

void VPrintConsole(int32_t kind, const char* format, va_list args)
{
    ConsolePrintV(kind, format, args);
}

void PrintConsole(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ConsolePrintV(kConsoleKindPlain, format, args);
    va_end(args);
}

void PrintConsoleLongText(const char* text, int maxPieceLength)
{
    if (text == nullptr)
        return;
    // -1 is the documented default; any other value that is not a positive length would never make
    // progress, so it takes the default too.
    const size_t limit = maxPieceLength > 0 ? static_cast<size_t>(maxPieceLength) : 1023;
    auto isLineEnd = [](char c) { return c == '\n' || c == '\r'; };

    const char* p = text;
    while (isLineEnd(*p))
        ++p;
    std::vector<char> piece(limit + 1);
    while (*p != '\0')
    {
        const char* end = p;
        while (*end != '\0' && !isLineEnd(*end))
            ++end;
        size_t length = static_cast<size_t>(end - p);
        if (length > limit)
            length = limit;
        std::memcpy(piece.data(), p, length);
        piece[length] = '\0';
        PrintConsole("%s\n", piece.data());
        p += length;
        if (isLineEnd(*p))
        {
            while (isLineEnd(*p))
                ++p;
        }
    }
}

// ---- stack-trace settings ---------------------------------------------------------------------

void SetStackTraceLogType(int32_t type, int32_t value)
{
    if (!IsValidLogTypeIndex(type))
        return;
    const int32_t forced = g_ForcedStackTrace[type].load(std::memory_order_relaxed);
    g_EffectiveStackTrace[type].store(forced != -1 ? forced : value, std::memory_order_relaxed);
}

int32_t GetStackTraceLogType(int32_t type)
{
    if (!IsValidLogTypeIndex(type))
        return StackTraceLogType_None;
    return g_EffectiveStackTrace[type].load(std::memory_order_relaxed);
}

void ForceStackTraceLogType(int32_t type, int32_t value)
{
    if (!IsValidLogTypeIndex(type))
        return;
    g_ForcedStackTrace[type].store(value, std::memory_order_relaxed);
    if (value != -1)
        g_EffectiveStackTrace[type].store(value, std::memory_order_relaxed);
}

void ForceStackTraceLogTypeForAll(int32_t value)
{
    for (int32_t t = 0; t < LogType_NumLevels; ++t)
        ForceStackTraceLogType(t, value);
}

void ResetStackTraceLogTypes()
{
    static const int32_t kInitial[LogType_NumLevels] = {
        StackTraceLogType_ScriptOnly, StackTraceLogType_ScriptOnly, StackTraceLogType_ScriptOnly,
        StackTraceLogType_None, StackTraceLogType_ScriptOnly, StackTraceLogType_ScriptOnly};
    for (int32_t t = 0; t < LogType_NumLevels; ++t)
    {
        g_ForcedStackTrace[t].store(-1, std::memory_order_relaxed);
        g_EffectiveStackTrace[t].store(kInitial[t], std::memory_order_relaxed);
    }
}

// ---- once-only messages -----------------------------------------------------------------------

void LogMessageOnce(const char* message, uint32_t mode, int32_t instanceID)
{
    if (message == nullptr)
        message = "";
    if (OnceOnlyMessages* set = OnceOnlyHolder().GetIfExists())
    {
        std::lock_guard<std::mutex> guard(set->lock);
        if (!set->keys.emplace(core::string(message), mode, instanceID).second)
            return;
    }
    LogEntryData e;
    e.message = message;
    e.mode = mode;
    e.instanceID = instanceID;
    WriteLogEntry(e);
}

void ClearLogMessagesOnce()
{
    if (OnceOnlyMessages* set = OnceOnlyHolder().GetIfExists())
    {
        std::lock_guard<std::mutex> guard(set->lock);
        set->keys.clear();
    }
}

void RegisterLoggingStaticInit()
{
    StaticInitCallbacks::Add(&LoggingDepthRecord(), nullptr, &CleanupLoggingDepth, -1000000, nullptr);
    OnceOnlyHolder();
}
