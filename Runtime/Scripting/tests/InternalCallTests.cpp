#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Jobs/ZirovCompilerService.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Scripting/tests/ScriptingTestSupport.h"
#include "platform/managed/InternalCalls.h"

namespace
{
std::string ClassOf(const std::string& fullName)
{
    return fullName.substr(0, fullName.find("::"));
}

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::vector<std::string> g_HookNames;
std::vector<bool> g_HookSawTableEntry;

void RecordingHook(const char* name, const void* function)
{
    g_HookNames.emplace_back(name);
    // The hook runs before the runtime's table takes the entry.
    g_HookSawTableEntry.push_back(Managed::ResolveInternalCall(name) == function);
}
} // namespace

TEST(InternalCallTable, EveryCallHasOneRowGroupedByClassInCaseInsensitiveOrder)
{
    ASSERT_EQ(GetInternalCallRowCount(), 1513u);
    std::set<std::string> names;
    std::vector<std::string> classes;
    for (size_t i = 0; i < GetInternalCallRowCount(); ++i)
    {
        const InternalCallRow& row = GetInternalCallRow(i);
        std::string name = row.name;
        EXPECT_TRUE(names.insert(name).second) << "twice: " << name;
        EXPECT_EQ(name.find('('), std::string::npos) << name;
        ASSERT_NE(name.find("::"), std::string::npos) << name;
        EXPECT_NE(row.function, nullptr) << name;
        std::string cls = ClassOf(name);
        if (classes.empty() || classes.back() != cls)
            classes.push_back(cls);
    }
    EXPECT_EQ(classes.size(), 171u);
    // Each class forms one run, and the runs are sorted without regard to case, except for the two
    // places where the fixed order differs (web request before the upload handlers, log writer
    // before Vector3).
    std::set<std::string> unique(classes.begin(), classes.end());
    EXPECT_EQ(unique.size(), classes.size());
    int outOfOrder = 0;
    for (size_t i = 1; i < classes.size(); ++i)
    {
        if (Lower(classes[i - 1]) > Lower(classes[i]))
        {
            ++outOfOrder;
            EXPECT_TRUE(classes[i - 1] == "VivovEngine.Networking.VivovWebRequest" ||
                        classes[i - 1] == "VivovEngine.VivovLogWriter")
                << classes[i - 1] << " / " << classes[i];
        }
    }
    EXPECT_EQ(outOfOrder, 2);
    // The examples of the ordering rule.
    auto pos = [&](const char* c) { return std::find(classes.begin(), classes.end(), c) - classes.begin(); };
    EXPECT_LT(pos("VivovEngine.Gizmos"), pos("VivovEngine.GL"));
    EXPECT_LT(pos("VivovEngine.Input"), pos("VivovEngine.iOS.Device"));
    EXPECT_LT(pos("VivovEngine.iOS.Device"), pos("VivovEngine.Joint"));
    EXPECT_EQ(pos("VivovEngine.ParticleSystem") + 1, pos("VivovEngine.ParticleSystem/EmissionModule"));
}

TEST(InternalCallTable, HooksSeeEveryRegistrationInOrderBeforeTheRuntimeTable)
{
    g_HookNames.clear();
    g_HookSawTableEntry.clear();
    RegisterInternalCallHook(&RecordingHook);
    // Register under fresh functions so that the table entry is visibly replaced afterwards.
    // (Alternating markers keep the replacement visible when the test runs again.)
    static int markers[2];
    static int runs = 0;
    int* marker = &markers[runs++ % 2];
    AddInternalCall("Tests.Hooks::Probe", marker);
    ASSERT_EQ(g_HookNames.size(), 1u);
    EXPECT_FALSE(g_HookSawTableEntry[0]);
    EXPECT_EQ(Managed::ResolveInternalCall("Tests.Hooks::Probe"), marker);

    g_HookNames.clear();
    RegisterAllInternalCalls();
    ClearInternalCallHooks();
    ASSERT_EQ(g_HookNames.size(), 1513u);
    for (size_t i = 0; i < g_HookNames.size(); ++i)
        EXPECT_EQ(g_HookNames[i], GetInternalCallRow(i).name);
}

TEST(InternalCallTable, ResolutionTriesTheSignatureThenTheBareNameAndRaisesWithTheWholeText)
{
    const InternalCallRow* row = FindInternalCallRow("VivovEngine.GameObject::SetActive");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(Managed::ResolveInternalCall("VivovEngine.GameObject::SetActive(System.Boolean)"), row->function);
    EXPECT_EQ(Managed::ResolveInternalCall("VivovEngine.GameObject::SetActive"), row->function);

    const char* missing = "VivovEngine.GameObject::NoSuchCall(System.Int32)";
    Managed::InternalCallSlot<void (*)()> slot(missing);
    Scripting::ObjectPtr e = CatchScriptException([&] { slot.Get(); });
    EXPECT_EQ(ExceptionClassName(e), "System.MissingMethodException");
    EXPECT_EQ(ExceptionMessage(e), missing);
}

TEST(InternalCallTable, PendingCallsRaiseNotAvailableYetNamingTheCallAndItsArea)
{
    struct Case
    {
        const char* name;
        const char* area;
    };
    const Case cases[] = {
        {"VivovEngine.Rigidbody2D::get_mass", "2D physics"},
        {"VivovEngine.TextMesh::set_text", "text rendering"},
        {"VivovEngine.Networking.VivovWebRequest::Abort", "web requests"},
        {"VivovEngine.Video.VideoPlayer::Play", "video"},
        {"VivovEngine.ImageConversion::EncodeToPNG", "image conversion"},
    };
    for (const Case& c : cases)
    {
        const InternalCallRow* row = FindInternalCallRow(c.name);
        ASSERT_NE(row, nullptr) << c.name;
        ASSERT_NE(row->pendingArea, nullptr) << c.name;
        EXPECT_STREQ(row->pendingArea, c.area);
        auto fn = reinterpret_cast<void (*)()>(const_cast<void*>(row->function));
        Scripting::ObjectPtr e = CatchScriptException([&] { fn(); });
        EXPECT_EQ(ExceptionClassName(e), "System.NotSupportedException");
        EXPECT_EQ(ExceptionMessage(e), std::string(c.name) + " is not available yet (" + c.area + ")");
    }
}

TEST(InternalCallTable, RealBodiesCarryTheirSignature)
{
    const InternalCallRow* row = FindInternalCallRow("VivovEngine.Object::GetOffsetOfInstanceIDInCPlusPlusObject");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->pendingArea, nullptr);
    EXPECT_STREQ(row->signature, "int32_t()");
    EXPECT_EQ(reinterpret_cast<int32_t (*)()>(const_cast<void*>(row->function))(), 8);
}

// The runtime's start lets the compiler service's function table observe every registration, so
// that the table holds every internal call by name.
TEST(InternalCallTable, TheCompilerServiceTableHoldsEveryCallByName)
{
    const bool existedBefore = GetZirovCompilerServiceIfExists() != nullptr;
    ZirovCompilerService& service = GetZirovCompilerService();
    if (existedBefore)
        SetInternalCallObserverRegistrar(&RegisterInternalCallHook); // hooks may have been cleared meanwhile
    RegisterAllInternalCalls();
    size_t mismatches = 0;
    for (size_t i = 0; i < GetInternalCallRowCount(); ++i)
        if (service.FindFunction(GetInternalCallRow(i).name) != GetInternalCallRow(i).function)
            ++mismatches;
    EXPECT_EQ(mismatches, 0u);
    ClearInternalCallHooks();
}
