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
