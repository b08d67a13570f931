#include <gtest/gtest.h>

#include "Runtime/Scripting/CoreModuleClasses.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/tests/ScriptingTestSupport.h"
#include "platform/managed/Corlib.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"

using namespace Scripting;

namespace
{
class LookupBase : public Managed::ManagedObject
{
public:
    int32_t PingOne(int32_t a) { return a; }
    static int32_t PingNone() { return 0; }
};

class LookupDerived : public LookupBase
{
public:
    using Super = LookupBase;
    int32_t PingTwo(int32_t a, int32_t b) { return a + b; }
    static void Generic() {}
};

const Managed::Class* g_Base = nullptr;
const Managed::Class* g_Derived = nullptr;

void RegisterLookupClasses()
{
    if (g_Base != nullptr)
        return;
    Managed::Image* image = Managed::CreateImage("LookupTests.dll");
    g_Base = Managed::DefineClass<LookupBase>(image, "Tests", "LookupBase")
                 .Method("Ping", &LookupBase::PingOne)
                 .StaticMethod("Ping", &LookupBase::PingNone);
    auto derived = Managed::DefineClass<LookupDerived>(image, "Tests", "LookupDerived")
                       .Method("Ping", &LookupDerived::PingTwo)
                       .StaticMethod("Generic", &LookupDerived::Generic);
    g_Derived = derived;
    Managed::MethodBuilderAccess::SetGeneric(const_cast<Managed::Method*>(g_Derived->GetMethods().back()), true, false);
}

int32_t ParamCount(MethodPtr m)
{
    return m != nullptr ? m->GetParamCount() : -100;
}
} // namespace

TEST(ScriptingLookup, MethodSearchFollowsCountFilterAndBaseClasses)
{
    RegisterLookupClasses();
    struct Case
    {
        int32_t count;
        uint32_t filter;
        int32_t expectedParams; // -100: not found
        bool expectedStatic;
    };
    const Case cases[] = {
        {-1, 0, 2, false},  // first of the class itself, although the base has shorter ones
        {1, 0, 1, false},   // a count goes on to the base
        {-1, 4, 0, true},   // no parameters only
        {-1, 2, 0, true},   // static only
        {-1, 3, -100, false}, // instance-only and static-only reject everything
        {-1, 2 | 8, -100, false}, // this class only: it has no static Ping
        {-1, 1 | 8, 2, false},
    };
    for (const Case& c : cases)
    {
        MethodPtr m = FindScriptingMethodByName(g_Derived, "Ping", c.count, c.filter);
        EXPECT_EQ(ParamCount(m), c.expectedParams) << c.count << " " << c.filter;
        if (m != nullptr)
        {
            EXPECT_EQ(m->IsStatic(), c.expectedStatic);
        }
    }
    EXPECT_EQ(FindScriptingMethodByName(g_Derived, "ping", -1), nullptr);
    EXPECT_EQ(FindScriptingMethodByName(g_Derived, "Generic", -1), nullptr);
}

TEST(ScriptingLookup, ParameterTypesAreComparedInTheClassItselfOnly)
{
    RegisterLookupClasses();
    Managed::TypeDesc ints[2] = {Managed::TypeDescOf<int32_t>(), Managed::TypeDescOf<int32_t>()};
    Managed::TypeDesc floats[2] = {Managed::TypeDescOf<float>(), Managed::TypeDescOf<float>()};
    EXPECT_EQ(ParamCount(FindScriptingMethodByName(g_Derived, "Ping", 2, 0, ints)), 2);
    EXPECT_EQ(FindScriptingMethodByName(g_Derived, "Ping", 2, 0, floats), nullptr);
    // In the base class a method matches by name and count alone.
    EXPECT_EQ(ParamCount(FindScriptingMethodByName(g_Derived, "Ping", 1, 0, floats)), 1);
}

TEST(ScriptingLookup, NestedClassesByOuterSlashInner)
{
    const char* ns = "VivovEngine.Experimental.PlayerLoop";
    ClassPtr inner = FindScriptingClass(kCoreModuleAssembly, ns, "EarlyUpdate/ClearLines");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->GetName(), "ClearLines");
    ASSERT_NE(inner->GetDeclaringClass(), nullptr);
    EXPECT_EQ(inner->GetDeclaringClass()->GetName(), "EarlyUpdate");
    EXPECT_EQ(FindScriptingClass(kCoreModuleAssembly, ns, "EarlyUpdate/Missing"), nullptr);
    EXPECT_EQ(FindScriptingClass(kCoreModuleAssembly, ns, "Missing/ClearLines"), nullptr);

    ScriptingLogCapture log;
    EXPECT_EQ(RequireScriptingClass(kCoreModuleAssembly, ns, "EarlyUpdate/Missing"), nullptr);
    EXPECT_TRUE(log.Contains("Unable to find type [VivovEngine.CoreModule.dll]VivovEngine.Experimental.PlayerLoop.EarlyUpdate/Missing"));
    EXPECT_EQ(RequireScriptingMethod(kCoreModuleAssembly, "VivovEngine", "StackTraceUtility", "Nope"), nullptr);
    EXPECT_TRUE(log.Contains("Unable to find method Nope in [VivovEngine.CoreModule.dll]VivovEngine.StackTraceUtility"));
    EXPECT_EQ(FindCorlibClass("System", "NoSuchType"), nullptr);
    EXPECT_TRUE(log.Contains("Unable to find corlib type System.NoSuchType"));
}

TEST(CoreScriptingClasses, EveryRequiredEntryResolvesWithoutMessages)
{
    ScriptingLogCapture log;
    GetScriptingClassesFillList().Invoke();
    // Other tables of the fill list (other tests') may report their own assemblies.
    EXPECT_FALSE(log.Contains("[VivovEngine.CoreModule.dll]"));
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    const ScriptingClassEntryDesc* descs = GetCoreScriptingClassDescs();
    int requiredClasses = 0, requiredMethods = 0;
    for (uint32_t i = 0; i < kCoreScriptingClassCount; ++i)
    {
        if (descs[i].kind == RequiredClass)
        {
            ++requiredClasses;
            EXPECT_NE(core.entries[i], nullptr) << descs[i].nameSpace << "." << descs[i].className;
        }
        else if (descs[i].kind == RequiredMethod)
        {
            ++requiredMethods;
            EXPECT_NE(core.entries[i], nullptr) << descs[i].className << "::" << descs[i].methodName;
        }
    }
    EXPECT_EQ(requiredClasses, 185);
    EXPECT_EQ(requiredMethods, 73);
    ClassPtr object = core.GetClass(kCore_Object);
    ASSERT_NE(object, nullptr);
    const Managed::Field* cached = object->GetFieldByName("m_CachedPtr");
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(cached->GetOffset(), 16u);
    EXPECT_TRUE(core.GetClass(kCore_MonoBehaviour)->IsSubclassOf(object));
}

namespace
{
const ScriptingClassEntryDesc kMissingDescs[] = {
    {RequiredClass, "Tests", "Gone", ""},
    {OptionalClass, "Tests", "Gone", ""},
    {RequiredMethod, "Tests", "Gone", "Run"},
    {OptionalMethod, "Tests", "Gone", "Run"},
};
ScriptingClassTable g_MissingTable = {"Missing.dll", kMissingDescs, 4, nullptr};
int g_MissingFills = 0;
void FillMissing()
{
    ++g_MissingFills;
    FillScriptingClassTable(g_MissingTable);
}
void FreeMissing()
{
    FreeScriptingClassTable(g_MissingTable);
}
} // namespace

TEST(ScriptingClassRegistry, MissingAssemblyLogsRequiredEntriesAndStillGivesTheTable)
{
    ScriptingLogCapture log;
    void** table = GetScriptingClassTable(g_MissingTable, &FillMissing, &FreeMissing);
    ASSERT_NE(table, nullptr);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(table[i], nullptr);
    EXPECT_EQ(log.Count("Unable to find type [Missing.dll]Tests.Gone"), 1u);
    EXPECT_EQ(log.Count("Unable to find method Run in [Missing.dll]Tests.Gone"), 1u);
    EXPECT_EQ(log.Messages().size(), 2u);

    EXPECT_EQ(GetScriptingClassTable(g_MissingTable, &FillMissing, &FreeMissing), table);
    EXPECT_EQ(g_MissingFills, 1);
    FreeMissing();
    EXPECT_EQ(g_MissingTable.current, nullptr);
    GetScriptingClassTable(g_MissingTable, &FillMissing, &FreeMissing);
    EXPECT_EQ(g_MissingFills, 2);
    // Entered in each list once.
    EXPECT_TRUE(GetScriptingClassesFillList().IsRegistered(&FillMissing));
    GetScriptingClassesFreeList().Invoke();
    EXPECT_EQ(g_MissingTable.current, nullptr);
    GetScriptingClassesFillList().Invoke(); // restores every table built so far
}

TEST(ScriptingClassProxy, ResolvesKeepsAnEmptyArrayAndCachesFieldOffsets)
{
    ScriptingClassProxyField field{"m_CachedPtr", "CachedPtr"};
    ScriptingClassProxy proxy{"::Scripting::VivovEngine::ObjectProxy", kCoreModuleAssembly, "VivovEngine", "Object", 8,
                              &field, 1, nullptr, {}};
    InitializeScriptingClassProxy(proxy);
    ASSERT_NE(proxy.klass, nullptr);
    ASSERT_NE(proxy.arrayHandle.handle, -1);
    EXPECT_EQ(proxy.arrayHandle.weakness, 2);
    ArrayPtr array = static_cast<ArrayPtr>(ScriptingGCHandleTarget(proxy.arrayHandle));
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(GetScriptingArrayLength(array), 0u);
    EXPECT_EQ(field.offset, 16);
    for (int i = 0; i < 2; ++i)
    {
        CleanupScriptingClassProxy(proxy);
        EXPECT_EQ(proxy.klass, nullptr);
        EXPECT_EQ(proxy.arrayHandle.handle, -1);
        EXPECT_EQ(field.field, nullptr);
        EXPECT_EQ(field.offset, -1);
    }

    ScriptingClassProxyField absentField{"m_X", "X"};
    ScriptingClassProxy absent{"::Scripting::Tests::AbsentProxy", "Missing.dll", "Tests", "Absent", 8, &absentField, 1, nullptr, {}};
    ScriptingLogCapture log;
    InitializeScriptingClassProxy(absent);
    EXPECT_EQ(absent.klass, nullptr);
    EXPECT_EQ(absent.arrayHandle.handle, -1);
    EXPECT_EQ(absentField.offset, -1);
    EXPECT_TRUE(log.Messages().empty());
}

TEST(ScriptingClassProxy, RegistryWalksEntriesForwardForBothOperations)
{
    CreateScriptingProxyRegistry();
    ScriptingProxyRegistry* registry = GetScriptingProxyRegistry();
    ASSERT_NE(registry, nullptr);
    static std::string order;
    order.clear();
    size_t before = registry->entries.size();
    RegisterScriptingProxy(registry, "A", [] { order += "a"; }, [] { order += "A"; });
    RegisterScriptingProxy(registry, "B", [] { order += "b"; }, [] { order += "B"; });
    InitializeScriptingProxies(registry);
    CleanupScriptingProxies(registry);
    EXPECT_EQ(order, "abAB");
    registry->entries.resize_uninitialized(before);
}

TEST(ScriptingClassProxy, StartUpRecordsCreateTheRegistryBeforeProxiesRegister)
{
    static StaticInitRecordHolder holder;
    static int initialized = 0;
    // Added before the registry's own record, it still runs after it (order 0 after -1).
    RegisterScriptingProxyStaticInit(holder, "::Scripting::Tests::StartUpProxy", [] { ++initialized; }, nullptr);
    RegisterScriptingProxyRegistryStaticInit();
    DestroyScriptingProxyRegistry();
    StaticInitCallbacks::ExecuteInitializations();
    ScriptingProxyRegistry* registry = GetScriptingProxyRegistry();
    ASSERT_NE(registry, nullptr);
    ASSERT_FALSE(registry->entries.empty());
    EXPECT_STREQ(registry->entries.back().name, "::Scripting::Tests::StartUpProxy");
    InitializeScriptingProxies(registry);
    EXPECT_EQ(initialized, 1);
}

TEST(ScriptingLookup, UnsupportedEnumFieldMessageNamesTypeFieldAndClass)
{
    ClassPtr object = GetCoreScriptingClasses().GetClass(kCore_Object);
    const Managed::Field* field = object->GetFieldByName("m_CachedPtr");
    ASSERT_NE(field, nullptr);
    EXPECT_STREQ(FormatUnsupportedEnumFieldMessage(field).c_str(),
                 "Unsupported enum type 'System.IntPtr' used for field 'm_CachedPtr' in class 'Object'");
    EXPECT_TRUE(FormatUnsupportedEnumFieldMessage(nullptr).empty());
}
