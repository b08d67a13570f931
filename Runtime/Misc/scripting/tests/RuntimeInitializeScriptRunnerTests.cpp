// The initialise-on-load methods run through the script runtime: order, lookup in other loaded
// assemblies, base-class methods, and a throwing method that does not stop the run.

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Misc/scripting/RuntimeInitializeScriptRunner.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Utilities/StaticInit.h"
#include "platform/managed/Exceptions.h"
#include "platform/managed/Registration.h"

namespace
{
std::vector<std::string> g_Calls;
std::vector<std::string> g_Errors;

void CaptureEntry(const LogEntryData& entry)
{
    g_Errors.emplace_back(std::string(entry.exceptionClass) + ": " + entry.message);
}

class StartupBase : public Managed::ManagedObject
{
public:
    static void FromBase() { g_Calls.push_back("FromBase"); }
};

class Startup : public StartupBase
{
public:
    static void First() { g_Calls.push_back("First"); }
    static void Throws()
    {
        g_Calls.push_back("Throws");
        Managed::RaiseInvalidOperation("startup failed");
    }
    static void Last() { g_Calls.push_back("Last"); }
};

class EngineBoot : public Managed::ManagedObject
{
public:
    static void Early() { g_Calls.push_back("Early"); }
};

class RunnerEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        CurrentThread::SetMainThread();
        RegisterCoreStaticInitializers();
        RegisterObjectRegistryStaticInit();
        RegisterMessageStaticInit();
        StaticInitCallbacks::ExecuteInitializations();
        BindBaseClasses();
        BindRuntimeInitializeOnLoadManagerClass();
        RegisterAllClasses();
        GetTypeRegistry().InitializeTypeIndices();
        GetMessageHandler().Initialize(&NativeType::Object);
        ManagerContext::Initialize();
        GetTypeRegistry().CallStaticInitialize();
        const char* argv[] = {"misc_scripting_tests"};
        InitializeScriptingRuntime("", "", 1, argv);

        Managed::Image* engine = Managed::CreateImage("BootTests.dll");
        Managed::DefineClass<EngineBoot>(engine, "VivovEngine", "EngineBoot").StaticMethod("Early", &EngineBoot::Early);
        Managed::Image* game = Managed::CreateImage("Game.dll");
        const Managed::Class* base =
            Managed::DefineClass<StartupBase>(game, "Play", "StartupBase").StaticMethod("FromBase", &StartupBase::FromBase);
        Managed::DefineClassSharingType<Startup>(game, "Play", "Startup", base)
            .StaticMethod("First", &Startup::First)
            .StaticMethod("Throws", &Startup::Throws)
            .StaticMethod("Last", &Startup::Last);
    }
};
::testing::Environment* const g_Env = ::testing::AddGlobalTestEnvironment(new RunnerEnvironment);

TEST(RuntimeInitializeScriptRunner, RecordedMethodsRunInOrderAndSurviveExceptions)
{
    InstallRuntimeInitializeScriptRunner();
    auto* m = static_cast<RuntimeInitializeOnLoadManager*>(Object::Produce(
        TypeOf<RuntimeInitializeOnLoadManager>(), TypeOf<RuntimeInitializeOnLoadManager>(), 0, kMemBaseObject,
        kCreateObjectDefault));
    // The game's class is recorded in an assembly that is not loaded: it is found in Game.dll.
    m->m_AssemblyNames = {core::string("BootTests.dll"), core::string("Assembly-Missing.dll")};
    m->m_NamespaceNames = {core::string("VivovEngine"), core::string("Play")};
    RuntimeInitializeOnLoadManager::ClassInfo engine, game;
    engine.m_ClassName = core::string("EngineBoot");
    game.m_AssemblyNameIndex = 1;
    game.m_NamespaceIndex = 1;
    game.m_ClassName = core::string("Startup");
    m->m_ClassInfos = {engine, game};
    const char* names[] = {"Early", "First", "Throws", "FromBase", "NoSuchMethod", "Last"};
    for (int i = 0; i < 6; ++i)
    {
        RuntimeInitializeOnLoadManager::ClassMethodInfo info;
        info.m_ClassIndex = i == 0 ? 0 : 1;
        info.m_MethodName = core::string(names[i]);
        m->m_ClassMethodInfos.push_back(info);
    }
    m->m_BeforeMethodExecutionOrders = {1, 2, 3, 4, 5};
    m->m_BeforeVivovMethodExecutionOrders = {0};

    g_Calls.clear();
    g_Errors.clear();
    SetLogEntryHook(&CaptureEntry);
    m->ExecuteInitializeOnLoad(1);
    SetLogEntryHook(nullptr);
    const std::vector<std::string> expected = {"Early", "First", "Throws", "FromBase", "Last"};
    EXPECT_EQ(g_Calls, expected);
    // The exception was logged once; the run went on.
    ASSERT_EQ(g_Errors.size(), 1u);
    EXPECT_NE(g_Errors[0].find("InvalidOperationException"), std::string::npos) << g_Errors[0];

    // The after-scene lists are empty: nothing runs.
    g_Calls.clear();
    m->ExecuteInitializeOnLoad(0);
    EXPECT_TRUE(g_Calls.empty());
    SetRuntimeInitializeMethodRunner(nullptr);
    DeleteObject(m);
}
} // namespace
