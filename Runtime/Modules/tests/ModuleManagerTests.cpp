#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Modules/ModuleManager.h"
#include "Runtime/Utilities/StaticInit.h"

namespace
{
    std::vector<std::string> g_Calls;
    bool g_TlsInitialized = false;
    ModuleDescriptor g_Tls{"TLS"};
    ModuleDescriptor g_Other{"Other"};

    void TlsExtra() {}
    void TlsInit()
    {
        if (g_TlsInitialized)
            return;
        g_TlsInitialized = true;
        g_Calls.push_back("tls init");
    }
    void TlsCleanup()
    {
        if (!g_TlsInitialized)
            return;
        g_TlsInitialized = false;
        g_Calls.push_back("tls cleanup");
    }
    void RegisterTls() { RegisterModule(GetModuleManager(), &g_Tls, &TlsExtra, &TlsInit, &TlsCleanup); }
    void OtherInit() { g_Calls.push_back("other init"); }
    void RegisterOther() { RegisterModule(GetModuleManager(), &g_Other, &TlsExtra, &OtherInit, &TlsExtra); }
    void RegisterStatic()
    {
        RegisterTls();
        RegisterModuleCore();
    }
    void AfterStatic(ModuleManager* m) { g_Calls.push_back(m == &GetModuleManager() ? "after" : "after wrong"); }

    StaticInitRecord g_Record;
    void RecordInit(void*) { g_Calls.push_back("static init"); }
}

TEST(ModuleManagerTest, EngineModulesStartOnceInOrder)
{
    RegisterCoreStaticInitializers();
    ModuleManager& manager = GetModuleManager();
    EXPECT_EQ(&manager, &GetModuleManager());
    EXPECT_FALSE(IsCoreModuleInitialized);

    SetEarlyModuleRegistrations(&RegisterTls, &RegisterOther);
    SetRegisterStaticModules(&RegisterStatic);
    manager.afterStaticInitialization.Register(&AfterStatic);
    StaticInitCallbacks::Add(&g_Record, &RecordInit, nullptr, 0, nullptr);

    InitializeEngineModules(manager);
    EXPECT_TRUE(manager.initialized);
    ASSERT_EQ(manager.modules.size(), 4u); // TLS twice, the other module, the core
    EXPECT_EQ(manager.modules[0], &g_Tls);
    EXPECT_EQ(manager.modules[1], &g_Other);
    EXPECT_EQ(manager.modules[2], &g_Tls);
    EXPECT_EQ(manager.initializeModules.GetNumRegistered(), 4u);
    EXPECT_EQ(manager.extraModuleCallbacks.GetNumRegistered(), 4u);
    EXPECT_EQ(manager.cleanupModules.GetNumRegistered(), 4u);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"static init", "after"}));

    // A second call does nothing.
    InitializeEngineModules(manager);
    EXPECT_EQ(manager.modules.size(), 4u);

    g_Calls.clear();
    manager.initializeModules.Invoke();
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"tls init", "other init"}));
    EXPECT_TRUE(IsCoreModuleInitialized);

    g_Calls.clear();
    manager.cleanupModules.Invoke();
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"tls cleanup"}));
    EXPECT_FALSE(IsCoreModuleInitialized);

    StaticInitCallbacks::Remove(&g_Record);
    SetEarlyModuleRegistrations(nullptr, nullptr);
    SetRegisterStaticModules(nullptr);
}
