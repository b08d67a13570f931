#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/FeatureModuleScriptingClasses.h"
#include "Runtime/Scripting/tests/ScriptingTestSupport.h"
#include "platform/managed/Corlib.h"
#include "platform/managed/Exceptions.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"

using namespace Scripting;

namespace
{
const FeatureModuleScriptingTable& TableNamed(const char* name)
{
    const FeatureModuleScriptingTable* tables = GetFeatureModuleScriptingTables();
    for (uint32_t i = 0; i < kFeatureModuleScriptingTableCount; ++i)
    {
        if (std::strcmp(tables[i].name, name) == 0)
            return tables[i];
    }
    ADD_FAILURE() << name;
    return tables[0];
}

// A script manager for the test's life, so logged script exceptions carry their message.
class ScopedTestMonoManager
{
public:
    ScopedTestMonoManager()
    {
        GetCoreScriptingClasses(); // the exception text comes through the core table
        m_Manager = Object::Produce(TypeOf<MonoManager>(), TypeOf<MonoManager>(), 0, kMemBaseObject, kCreateObjectDefault);
        SetManagerInContext(ManagerContext::kMonoManager, m_Manager);
    }
    ~ScopedTestMonoManager()
    {
        SetManagerInContext(ManagerContext::kMonoManager, nullptr);
        DeleteObject(m_Manager);
    }

private:
    Object* m_Manager;
};

size_t MessagesAbout(const ScriptingLogCapture& log, const char* assembly)
{
    const std::string key = std::string("[") + assembly + "]";
    size_t n = 0;
    for (const std::string& m : log.Messages())
        n += m.find("Unable to find") != std::string::npos && m.find(key) != std::string::npos ? 1 : 0;
    return n;
}
} // namespace

// Over an absent assembly every entry stays null; each required lookup logs once, optional ones
// are silent, and the table is still given.
TEST(FeatureModuleClassRegistries, AbsentAssemblyLogsEachRequiredEntryOnce)
{
    struct Case
    {
        const char* table;
        uint32_t entries;
        uint32_t required;
    };
    const Case cases[] = {
        {"UIScriptingClasses", 1, 1},           {"PhysicsScriptingClasses", 9, 7},
        {"TextRenderingScriptingClasses", 6, 1}, {"AIScriptingClasses", 3, 1},
        {"AssetBundleScriptingClasses", 4, 3},  {"VivovAnalyticsScriptingClasses", 8, 8},
        {"VideoScriptingClasses", 22, 18},      {"AnimationScriptingClasses", 35, 20},
        {"XRScriptingClasses", 54, 18},
    };
    for (const Case& c : cases)
    {
        const FeatureModuleScriptingTable& t = TableNamed(c.table);
        ASSERT_EQ(Managed::OpenAssembly(t.assembly), nullptr) << t.assembly;
        EXPECT_EQ(t.count, c.entries) << c.table;
        ScriptingLogCapture log;
        t.fill();
        EXPECT_EQ(MessagesAbout(log, t.assembly), c.required) << c.table;
        EXPECT_EQ(log.Messages().size(), c.required) << c.table;
        void** block = t.get();
        ASSERT_NE(block, nullptr);
        for (uint32_t i = 0; i < t.count; ++i)
            EXPECT_EQ(block[i], nullptr) << c.table << " " << i;
    }
    EXPECT_EQ(TableNamed("AudioScriptingClasses").count, 11u);
    EXPECT_EQ(TableNamed("IMGUIScriptingClasses").count, 14u);
    EXPECT_EQ(TableNamed("VivovWebRequestScriptingClasses").count, 7u);
}

// ---- an immediate-mode GUI assembly of the test's own ----

namespace
{
std::string g_GuiCalls;

class TestGUIUtility : public Managed::ManagedObject
{
public:
    static void BeginGUI(int32_t skin, int32_t id, int32_t layout)
    {
        g_GuiCalls += "Begin(" + std::to_string(skin) + "," + std::to_string(id) + "," + std::to_string(layout) + ")";
    }
    static void EndGUI(int32_t layout) { g_GuiCalls += "End(" + std::to_string(layout) + ")"; }
    static bool EndGUIFromException(Managed::ManagedObject* e)
    {
        g_GuiCalls += "FromException";
        return e != nullptr;
    }
    static void EndContainerGUIFromException(Managed::ManagedObject*) {}
    static void ProcessEvent(int32_t, intptr_t) {}
    static void MarkGUIChanged()
    {
        g_GuiCalls += "Changed";
        Managed::RaiseInvalidOperation("gui change failed");
    }
    static void TakeCapture() { g_GuiCalls += "Take"; }
    static void RemoveCapture() { g_GuiCalls += "Remove"; }
};

class TestGUI : public Managed::ManagedObject
{
public:
    static void CallWindowDelegate(Managed::ManagedObject*, int32_t id, int32_t instanceID, Managed::ManagedObject*, int32_t forceRect,
                                   float width, float height, Managed::ManagedObject*)
    {
        g_GuiCalls += "Window(" + std::to_string(id) + "," + std::to_string(instanceID) + "," + std::to_string(forceRect) + "," +
                      std::to_string(static_cast<int>(width)) + "x" + std::to_string(static_cast<int>(height)) + ")";
    }
};

class TestGUITargetAttribute : public Managed::ManagedObject
{
public:
    static int32_t GetGUITargetAttrValue(Managed::ManagedObject*, Managed::String* method)
    {
        return static_cast<int32_t>(Managed::ToUTF8(method).size());
    }
};

class TestGUISkin : public Managed::ManagedObject
{
};
class TestGUIStyle : public Managed::ManagedObject
{
};

void RegisterTestGuiAssembly()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    Managed::Image* image = Managed::CreateImage(kIMGUIModuleAssembly);
    Managed::DefineClass<TestGUIUtility>(image, "VivovEngine", "GUIUtility")
        .StaticMethod("BeginGUI", &TestGUIUtility::BeginGUI)
        .StaticMethod("EndGUI", &TestGUIUtility::EndGUI)
        .StaticMethod("EndGUIFromException", &TestGUIUtility::EndGUIFromException)
        .StaticMethod("EndContainerGUIFromException", &TestGUIUtility::EndContainerGUIFromException)
        .StaticMethod("ProcessEvent", &TestGUIUtility::ProcessEvent)
        .StaticMethod("MarkGUIChanged", &TestGUIUtility::MarkGUIChanged)
        .StaticMethod("TakeCapture", &TestGUIUtility::TakeCapture)
        .StaticMethod("RemoveCapture", &TestGUIUtility::RemoveCapture);
    Managed::DefineClass<TestGUI>(image, "VivovEngine", "GUI").StaticMethod("CallWindowDelegate", &TestGUI::CallWindowDelegate);
    Managed::DefineClass<TestGUITargetAttribute>(image, "VivovEngine", "GUITargetAttribute")
        .StaticMethod("GetGUITargetAttrValue", &TestGUITargetAttribute::GetGUITargetAttrValue);
    Managed::DefineClass<TestGUISkin>(image, "VivovEngine", "GUISkin");
    Managed::DefineClass<TestGUIStyle>(image, "VivovEngine", "GUIStyle");
    // No "Event" class (a required method entry) and no "GUIContent" (optional).
}
} // namespace

TEST(FeatureModuleClassRegistries, StartUpBuildsLoadedModulesAndInvokersCallTheScriptMethods)
{
    RegisterTestGuiAssembly();
    // Start-up builds the table of every module whose assembly is loaded and no other.
    const FeatureModuleScriptingTable* tables = GetFeatureModuleScriptingTables();
    bool builtBefore[kFeatureModuleScriptingTableCount];
    for (uint32_t i = 0; i < kFeatureModuleScriptingTableCount; ++i)
        builtBefore[i] = tables[i].isBuilt();
    {
        ScriptingLogCapture log;
        BuildFeatureModuleScriptingClasses();
    }
    for (uint32_t i = 0; i < kFeatureModuleScriptingTableCount; ++i)
        EXPECT_EQ(tables[i].isBuilt(), builtBefore[i] || Managed::OpenAssembly(tables[i].assembly) != nullptr) << tables[i].name;
    EXPECT_TRUE(TableNamed("IMGUIScriptingClasses").isBuilt());
    {
        // Resolved over the assembly: the missing required method logs once, the optional class not.
        ScriptingLogCapture log;
        TableNamed("IMGUIScriptingClasses").fill();
        EXPECT_EQ(MessagesAbout(log, kIMGUIModuleAssembly), 1u);
        EXPECT_EQ(log.Count("Unable to find method Internal_MakeMasterEventCurrent in [VivovEngine.IMGUIModule.dll]VivovEngine.Event"), 1u);
    }
    IMGUIScriptingClasses& t = GetIMGUIScriptingClasses();
    EXPECT_EQ(t.GetClass(kIMGUI_GUIContent), nullptr);
    EXPECT_NE(t.GetClass(kIMGUI_GUIStyle), nullptr);
    EXPECT_EQ(t.GetMethod(kIMGUI_Event_Internal_MakeMasterEventCurrent), nullptr);

    g_GuiCalls.clear();
    ScopedTestMonoManager manager;
    ScriptingLogCapture log;
    Internal_MakeMasterEventCurrent(0); // entry null: skipped
    BeginGUI(1, 42, 0);
    CallWindowDelegate(nullptr, 7, 42, nullptr, 1, 320.0f, 200.0f, nullptr);
    EXPECT_EQ(GetGUITargetAttrValue(nullptr, "OnGUI"), 5);
    EXPECT_FALSE(EndGUIFromException(nullptr));
    TakeCapture();
    RemoveCapture();
    EndGUI(2);
    EXPECT_EQ(g_GuiCalls, "Begin(1,42,0)Window(7,42,1,320x200)FromExceptionTakeRemoveEnd(2)");
    EXPECT_TRUE(log.Messages().empty());

    // A caller's slot receives the exception silently; without one the invocation logs it.
    ObjectPtr exception = nullptr;
    MarkGUIChanged(&exception);
    EXPECT_NE(ExceptionMessage(exception).find("gui change failed"), std::string::npos);
    EXPECT_EQ(log.Count("gui change failed"), 0u);
    MarkGUIChanged();
    EXPECT_EQ(log.Count("gui change failed"), 1u);
}

// ---- redirects of web requests ----

namespace
{
class TestWebRequestUtils : public Managed::ManagedObject
{
public:
    static Managed::String* RedirectTo(Managed::String* from, Managed::String* to)
    {
        std::string target = Managed::ToUTF8(to);
        if (target == "bad")
            Managed::RaiseInvalidOperation("no such place");
        return Managed::String::New(target + "#" + Managed::ToUTF8(from));
    }
};
} // namespace

TEST(FeatureModuleClassRegistries, RedirectGivesTheScriptsLocationOrEmptyWhenItFails)
{
    static bool registered = false;
    if (!registered)
    {
        registered = true;
        Managed::Image* image = Managed::CreateImage(kWebRequestModuleAssembly);
        Managed::DefineClass<TestWebRequestUtils>(image, "VivovEngineInternal", "WebRequestUtils")
            .StaticMethod("RedirectTo", &TestWebRequestUtils::RedirectTo);
    }
    {
        ScriptingLogCapture quiet; // the certificate method is absent from this assembly
        TableNamed("VivovWebRequestScriptingClasses").fill();
    }
    struct Case
    {
        const char* from;
        const char* to;
        const char* expected;
        size_t logged;
    };
    const Case cases[] = {
        {"http://a/", "/b", "/b#http://a/", 0},
        {"http://a/", "bad", "", 1},
    };
    ScopedTestMonoManager manager;
    for (const Case& c : cases)
    {
        ScriptingLogCapture log;
        EXPECT_EQ(WebRequestRedirectTo(c.from, c.to), c.expected) << c.to;
        EXPECT_EQ(log.Count("VivovWebRequest redirect failed: "), c.logged) << c.to;
        EXPECT_EQ(log.Count("no such place"), c.logged) << c.to;
    }
}
