#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/StaticInit.h"

namespace
{
    std::mutex g_CaptureLock;
    std::string g_Console;
    std::vector<int32_t> g_ConsoleKinds;
    std::vector<std::string> g_PrintHookTexts;

    std::string Format(const char* format, va_list args)
    {
        char buffer[8192];
        std::vsnprintf(buffer, sizeof(buffer), format, args);
        return buffer;
    }

    bool CaptureConsole(int32_t kind, const char* format, va_list args)
    {
        std::lock_guard<std::mutex> guard(g_CaptureLock);
        g_Console += Format(format, args);
        g_ConsoleKinds.push_back(kind);
        return false;
    }

    void CapturePrintHook(LogType, const char* format, va_list args)
    {
        g_PrintHookTexts.push_back(Format(format, args));
    }

    class LoggingTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            g_Console.clear();
            g_ConsoleKinds.clear();
            g_PrintHookTexts.clear();
            ResetStackTraceLogTypes();
            SetConsoleHook(&CaptureConsole);
            SetStackTraceProvider(nullptr);
            SetLogEntryHook(nullptr);
            AddPrintHook(&CapturePrintHook);
        }
        void TearDown() override
        {
            ShutdownLogging();
            SetConsoleHook(nullptr);
            SetStackTraceProvider(nullptr);
            SetLogEntryHook(nullptr);
            ResetStackTraceLogTypes();
        }

        static void Write(const char* message, uint32_t mode, int line = 0, int errorNumber = 0)
        {
            LogEntryData e;
            e.message = message;
            e.mode = mode;
            e.line = line;
            e.errorNumber = errorNumber;
            WriteLogEntry(e);
        }
    };
}

TEST(LogTypeTest, ModeBitsMapToLogTypeAndConsoleKind)
{
    struct Case { uint32_t mode; LogType type; int32_t kind; };
    const Case cases[] = {
        {0x0, LogType_Log, kConsoleKindError},
        {0x1, LogType_Error, kConsoleKindError},
        {0x2, LogType_Assert, kConsoleKindAssert},
        {0x4, LogType_Log, kConsoleKindLog},
        {0x40, LogType_Error, kConsoleKindError},
        {0x2000, LogType_Error, kConsoleKindError},
        {0x80, LogType_Warning, kConsoleKindWarning},
        {0x200, LogType_Warning, kConsoleKindWarning},
        {0x400, LogType_Log, kConsoleKindLog},
        {0x804, LogType_Error, kConsoleKindLog},
        {0x1000, LogType_Warning, kConsoleKindError},
        {0x20001, LogType_Exception, kConsoleKindError},
        {0x200000, LogType_Assert, kConsoleKindAssert},
        {0x420100, LogType_Exception, kConsoleKindError},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(LogTypeFromMode(c.mode), c.type) << std::hex << c.mode;
        g_ConsoleKinds.clear();
        SetConsoleHook(&CaptureConsole);
        LogEntryData e;
        e.message = "m";
        e.mode = c.mode;
        WriteLogEntry(e);
        SetConsoleHook(nullptr);
        ASSERT_EQ(g_ConsoleKinds.size(), 1u);
        EXPECT_EQ(g_ConsoleKinds[0], c.kind) << std::hex << c.mode;
    }
    g_Console.clear();
}

TEST_F(LoggingTest, ConsoleLineFormats)
{
    Write("msg", kLog);
    EXPECT_EQ(g_Console, "msg\n");

    g_Console.clear();
    Write("msg", kError, 12);
    EXPECT_EQ(g_Console, "msg\n \n(Filename:  Line: 12)\n\n");

    // A warning shown with file and line although Warning's trace setting is None.
    SetStackTraceLogType(LogType_Warning, StackTraceLogType_None);
    g_Console.clear();
    Write("w", kScriptingWarning, 3);
    EXPECT_EQ(g_Console, "w\n \n(Filename:  Line: 3)\n\n");

    // Without a trace and without 0x100/0x200 the plain form is used.
    g_Console.clear();
    Write("plain", 0x80, 3);
    EXPECT_EQ(g_Console, "plain\n");
}

TEST_F(LoggingTest, ErrorNumberReachesPrintHooksAndConsole)
{
    Write("msg", kError, 7, 5);
    ASSERT_EQ(g_PrintHookTexts.size(), 1u);
    EXPECT_EQ(g_PrintHookTexts[0], "msg (Error: 5)\n\n");
    EXPECT_NE(g_Console.find("(Error: 5 Filename: "), std::string::npos) << g_Console;
}

TEST_F(LoggingTest, FullSettingFillsBothTracesWithThePlatformText)
{
    ForceStackTraceLogType(LogType_Assert, StackTraceLogType_Full);
    Write("msg", kAssert, 1);
    ASSERT_EQ(g_PrintHookTexts.size(), 1u);
    EXPECT_EQ(g_PrintHookTexts[0], "Assertion failed: msg\nStacktrace is not supported on this platform.\n\n");
    EXPECT_EQ(g_Console, "msg\nStacktrace is not supported on this platform. \n(Filename:  Line: 1)\n\n");
}

TEST_F(LoggingTest, ForcedSettingsWinAndBadIndexesAreRejected)
{
    ForceStackTraceLogType(LogType_Log, StackTraceLogType_Full);
    SetStackTraceLogType(LogType_Log, StackTraceLogType_None);
    EXPECT_EQ(GetStackTraceLogType(LogType_Log), StackTraceLogType_Full);

    // -1 un-forces without changing the effective value.
    ForceStackTraceLogTypeForAll(-1);
    EXPECT_EQ(GetStackTraceLogType(LogType_Log), StackTraceLogType_Full);
    SetStackTraceLogType(LogType_Log, StackTraceLogType_None);
    EXPECT_EQ(GetStackTraceLogType(LogType_Log), StackTraceLogType_None);

    for (int32_t bad : {-1, 6, 7, 1000000, INT32_MIN})
    {
        SetStackTraceLogType(bad, StackTraceLogType_Full);
        ForceStackTraceLogType(bad, StackTraceLogType_Full);
        EXPECT_EQ(GetStackTraceLogType(bad), StackTraceLogType_None);
    }
    const int32_t expected[6] = {1, 1, 1, 0, 1, 1};
    for (int32_t t = 0; t < 6; ++t)
        EXPECT_EQ(GetStackTraceLogType(t), expected[t]) << t;
}

namespace
{
    int g_ProviderCalls = 0;
    void Provider(const LogEntryData& entry, StackTraceSink* sink)
    {
        ++g_ProviderCalls;
        StackTraceSinkSetTraces(sink, "trace", (std::string("at ") + entry.message).c_str());
        StackTraceSinkSetLocation(sink, "Script.cs", 42);
    }
}

TEST_F(LoggingTest, ProviderFillsTracesUnlessTheModeSaysNot)
{
    g_ProviderCalls = 0;
    SetStackTraceProvider(&Provider);
    Write("boom", kError, 1);
    EXPECT_EQ(g_ProviderCalls, 1);
    EXPECT_EQ(g_Console, "boom\nat boom \n(Filename: Script.cs Line: 42)\n\n");

    g_Console.clear();
    Write("quiet", kError | kDontExtractStacktrace, 9);
    EXPECT_EQ(g_ProviderCalls, 1);
    EXPECT_EQ(g_Console, "quiet\n \n(Filename:  Line: 9)\n\n");

    // Traces already present: the record goes out as given.
    g_Console.clear();
    LogEntryData e;
    e.message = "pre";
    e.consoleStackTrace = "given";
    e.file = "f.cs";
    e.line = 2;
    e.mode = kError | kStacktraceIsPostprocessed;
    WriteLogEntry(e);
    EXPECT_EQ(g_ProviderCalls, 1);
    EXPECT_EQ(g_Console, "pre\ngiven \n(Filename: f.cs Line: 2)\n\n");
}

namespace
{
    int g_CallbackCalls = 0;
    void NestingCallback(const void*, const LogEntryData&, LogType, bool)
    {
        ++g_CallbackCalls;
        LogEntryData inner;
        inner.message = "nested";
        inner.mode = kLog;
        WriteLogEntry(inner);
    }
}

TEST_F(LoggingTest, NestingIsLimitedToTwoLevelsPerThread)
{
    g_CallbackCalls = 0;
    GetGlobalCallbacks().logMessage.Register(&NestingCallback, nullptr);
    Write("outer", kLog);
    GetGlobalCallbacks().logMessage.Unregister(&NestingCallback, nullptr);
    // outer -> nested (depth 2) -> nested (depth 3, dropped before its callbacks).
    EXPECT_EQ(g_CallbackCalls, 2);
    EXPECT_EQ(g_Console, "nested\nouter\n");

    // The depth is back to 0: a fresh entry prints.
    g_Console.clear();
    Write("again", kLog);
    EXPECT_EQ(g_Console, "again\n");
}

TEST_F(LoggingTest, EntriesNotForwardedSkipTheCallbacks)
{
    g_CallbackCalls = 0;
    GetGlobalCallbacks().logMessage.Register(&NestingCallback, nullptr);
    LogEntryData e;
    e.message = "x";
    e.mode = kLog;
    e.forwardToCallbacks = false;
    WriteLogEntry(e);
    GetGlobalCallbacks().logMessage.Unregister(&NestingCallback, nullptr);
    EXPECT_EQ(g_CallbackCalls, 0);
    EXPECT_EQ(g_Console, "x\n");
}

namespace
{
    std::string g_ConsoleAtEntryHook;
    void EntryHook(const LogEntryData&) { g_ConsoleAtEntryHook = g_Console; }
}

TEST_F(LoggingTest, EntryHookRunsAfterTheConsole)
{
    SetLogEntryHook(&EntryHook);
    Write("m", kLog);
    EXPECT_EQ(g_ConsoleAtEntryHook, "m\n");
}

TEST_F(LoggingTest, LongTextIsCutIntoLinesAndPieces)
{
    PrintConsoleLongText("\r\nab\r\n\r\ncd", -1);
    EXPECT_EQ(g_Console, "ab\ncd\n");
    for (int32_t k : g_ConsoleKinds)
        EXPECT_EQ(k, kConsoleKindPlain);

    g_Console.clear();
    const std::string line(2500, 'x');
    PrintConsoleLongText(line.c_str(), -1);
    EXPECT_EQ(g_Console, std::string(1023, 'x') + "\n" + std::string(1023, 'x') + "\n" + std::string(454, 'x') + "\n");

    // A limit that could never make progress takes the default instead of looping.
    g_Console.clear();
    PrintConsoleLongText("abc", 0);
    EXPECT_EQ(g_Console, "abc\n");
}

TEST_F(LoggingTest, MessagesOnceAreSuppressedPerMessageModeAndObject)
{
    RegisterLoggingStaticInit();
    StaticInitCallbacks::ExecuteInitializations();

    LogMessageOnce("dup", kError | kDontExtractStacktrace, 1);
    LogMessageOnce("dup", kError | kDontExtractStacktrace, 1);
    EXPECT_EQ(g_Console, "dup\n \n(Filename:  Line: 0)\n\n");

    g_Console.clear();
    LogMessageOnce("dup", kError | kDontExtractStacktrace, 2);
    LogMessageOnce("dup", kLog, 1);
    EXPECT_EQ(g_Console, "dup\n \n(Filename:  Line: 0)\n\ndup\n");

    g_Console.clear();
    ClearLogMessagesOnce();
    LogMessageOnce("dup", kLog, 1);
    EXPECT_EQ(g_Console, "dup\n");

    // From many threads at once the message still appears once.
    g_Console.clear();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 200; ++i)
                LogMessageOnce("threaded", kLog, 7);
        });
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(g_Console, "threaded\n");
}

TEST(LoggingDeathTest, InternalErrorStopsTheProcess)
{
    EXPECT_DEATH(DebugStringToFile("fatal", "", 1, kError | kFatal), "");
}
