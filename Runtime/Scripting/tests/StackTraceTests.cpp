#include <gtest/gtest.h>

#include "Runtime/Scripting/ScriptStackTrace.h"
#include "Runtime/Scripting/tests/ScriptingTestSupport.h"

namespace
{
std::string Process(const std::string& raw)
{
    core::string out(kMemString);
    ProcessScriptStackTrace(raw.c_str(), out);
    return out.c_str();
}

struct ProjectFolder
{
    explicit ProjectFolder(const char* folder) { SetScriptStackTraceProjectFolder(folder); }
    ~ProjectFolder() { SetScriptStackTraceProjectFolder(nullptr); }
};
} // namespace

TEST(ScriptStackTrace, RewritesRawTracesIntoTheConsoleForm)
{
    ProjectFolder folder("/proj");
    struct Case
    {
        const char* raw;
        const char* expected;
    };
    const Case cases[] = {
        // An internal frame stays when user code follows; it has no location to cut.
        {"VivovEngine.Debug:Log(Object)\nGame.Player:Update() (at Assets/Player.cs:10)",
         "VivovEngine.Debug:Log(Object)\nGame.Player:Update() (at Assets/Player.cs:10)\n"},
        // Two internal frames in a row: only the second stays, without its location.
        {"VivovEngine.A:B() (at x.cs:1)\nVivovEngine.C:D() (at y.cs:2)\nGame.E:F() (at z.cs:3)",
         "VivovEngine.C:D()\nGame.E:F() (at z.cs:3)\n"},
        {"at Game.Player.Update () [0x0001a] in /proj/Assets/Player.cs:10",
         "Game.Player.Update () (at Assets/Player.cs:10)\n"},
        // The appended file-and-line line of native messages is dropped here.
        {"Game.A:B()\n[Assets/Player.cs line 10]", "Game.A:B()\n"},
        // The last line is never tested for the internal prefixes.
        {"VivovEngine.A:B() (at x.cs:1)", "VivovEngine.A:B() (at x.cs:1)\n"},
        {"Game.A:B()\nVivovEditor.EditorGUIUtility:RenderGameViewCameras()\nGame.C:D()", "Game.A:B()\n"},
        {"in (unmanaged) foo\n  (wrapper managed-to-native) X\nGame.A:B()  in <filename unknown>:0\r\n\n",
         "Game.A:B()\n"},
        {"Game.A:B()  in D:\\work\\File.cs:4", "Game.A:B() (at D:/work/File.cs:4)\n"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Process(c.raw), c.expected) << c.raw;
}

TEST(ScriptStackTrace, InternalFramesAreRecognisedByTheirPrefix)
{
    for (const char* internal : {"VivovEditor.X", "VivovEngine.X", "System.X", "VivovScript.Lang.X", "Boo.Lang.X"})
        EXPECT_TRUE(IsInternalStackFrame(internal)) << internal;
    for (const char* user : {"Game.X", "Vivov.X", "SystemX", ""})
        EXPECT_FALSE(IsInternalStackFrame(user)) << user;
}

TEST(ScriptStackTrace, HookHonoursTheNoTraceBit)
{
    core::string processed(kMemString), raw(kMemString);
    int32_t line = 3;
    ExtractScriptStackTraceForLog("m", processed, raw, "f.cs", &line, kDontExtractStacktrace);
    EXPECT_TRUE(raw.empty());
    EXPECT_TRUE(processed.empty());
}

// ---- the log's script stack-trace hook ----------------------------------------------------------

#include <thread>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"

namespace
{
struct HookResult
{
    std::string processed;
    std::string raw;
};
HookResult g_NativeEntry;
HookResult g_ScriptEntry;

// Script code that logs: the hook is asked from inside a script frame.
class TraceLogger : public Managed::ManagedObject
{
public:
    static void LogFromScript()
    {
        for (auto [mode, out] : {std::pair<uint32_t, HookResult*>{kError, &g_NativeEntry},
                                 std::pair<uint32_t, HookResult*>{kError | kMayIgnoreLineNumber, &g_ScriptEntry}})
        {
            core::string processed(kMemString), raw(kMemString);
            int32_t line = 3;
            ExtractScriptStackTraceForLog("m", processed, raw, "f.cs", &line, mode);
            out->processed = processed.c_str();
            out->raw = raw.c_str();
        }
    }
};
} // namespace

TEST(ScriptStackTrace, HookAppendsTheEntryLocationToNativeMessagesOnlyInTheRawTrace)
{
    static const Managed::Class* c = [] {
        Managed::Image* image = Managed::CreateImage("TraceLoggerTests.dll");
        return static_cast<const Managed::Class*>(Managed::DefineClass<TraceLogger>(image, "Tests", "TraceLogger")
                                                      .StaticMethod("LogFromScript", &TraceLogger::LogFromScript));
    }();
    ScriptingInvocation invocation(FindScriptingMethodByName(c, "LogFromScript", -1));
    Scripting::ObjectPtr exception = nullptr;
    invocation.Invoke(&exception);
    ASSERT_EQ(exception, nullptr);

    // A message from native code: the raw trace gets "[file line N]" appended, the console form drops it.
    EXPECT_NE(g_NativeEntry.raw.find("LogFromScript"), std::string::npos) << g_NativeEntry.raw;
    const std::string suffix = "\n[f.cs line 3]";
    ASSERT_GE(g_NativeEntry.raw.size(), suffix.size());
    EXPECT_EQ(g_NativeEntry.raw.substr(g_NativeEntry.raw.size() - suffix.size()), suffix);
    EXPECT_NE(g_NativeEntry.processed.find("LogFromScript"), std::string::npos) << g_NativeEntry.processed;
    EXPECT_EQ(g_NativeEntry.processed.find("f.cs"), std::string::npos) << g_NativeEntry.processed;

    // A message from script code: no location line.
    EXPECT_NE(g_ScriptEntry.raw.find("LogFromScript"), std::string::npos);
    EXPECT_EQ(g_ScriptEntry.raw.find("f.cs"), std::string::npos) << g_ScriptEntry.raw;
    EXPECT_EQ(g_ScriptEntry.processed, g_NativeEntry.processed);

    // A thread that is not attached to the script runtime gets no script trace.
    core::string processed(kMemString), raw(kMemString);
    std::thread([&] {
        int32_t line = 3;
        ExtractScriptStackTraceForLog("m", processed, raw, "f.cs", &line, kError);
    }).join();
    EXPECT_TRUE(raw.empty());
    EXPECT_TRUE(processed.empty());
}
