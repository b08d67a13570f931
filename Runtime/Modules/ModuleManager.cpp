#include "Runtime/Modules/ModuleManager.h"

#include "Runtime/Utilities/StaticInit.h"

bool IsCoreModuleInitialized = false;

namespace
{
    RegisterStaticModulesFunc g_RegisterStaticModules = nullptr;
    RegisterStaticModulesFunc g_RegisterTlsModule = nullptr;
    RegisterStaticModulesFunc g_RegisterFurtherModule = nullptr;

    LazyStaticObject<ModuleManager>& ModuleManagerHolder()
    {
        // Never destroyed: module clean-ups may run from static destructors at process exit.
        static LazyStaticObject<ModuleManager>* s_Holder =
            new LazyStaticObject<ModuleManager>(kMemManager, 0, nullptr, nullptr, false);
        return *s_Holder;
    }

    ModuleDescriptor g_CoreModuleDescriptor{"Core"};

    void CoreModuleExtra() {}

    void CoreModuleInitialize()
    {
        if (!IsCoreModuleInitialized)
            IsCoreModuleInitialized = true;
    }

    void CoreModuleCleanup()
    {
        if (IsCoreModuleInitialized)
            IsCoreModuleInitialized = false;
    }
}

ModuleManager& GetModuleManager()
{
    return *ModuleManagerHolder().Get();
}

void RegisterModule(ModuleManager& manager, ModuleDescriptor* descriptor, void (*extra)(), void (*initialize)(), void (*cleanup)())
{
    manager.modules.push_back(descriptor);
    manager.extraModuleCallbacks.Register(extra);
    manager.initializeModules.Register(initialize);
    manager.cleanupModules.Register(cleanup);
}

void SetRegisterStaticModules(RegisterStaticModulesFunc func)
{
    g_RegisterStaticModules = func;
}

void SetEarlyModuleRegistrations(RegisterStaticModulesFunc tlsModule, RegisterStaticModulesFunc furtherModule)
{
    g_RegisterTlsModule = tlsModule;
    g_RegisterFurtherModule = furtherModule;
}

void RegisterModuleCore()
{
    RegisterModule(GetModuleManager(), &g_CoreModuleDescriptor, &CoreModuleExtra, &CoreModuleInitialize, &CoreModuleCleanup);
}

void InitializeEngineModules(ModuleManager& manager)
{
    if (manager.initialized)
        return;
    if (g_RegisterTlsModule != nullptr)
        g_RegisterTlsModule();
    if (g_RegisterFurtherModule != nullptr)
        g_RegisterFurtherModule();
    if (g_RegisterStaticModules != nullptr)
        g_RegisterStaticModules();
    else
        RegisterModuleCore();
    StaticInitCallbacks::ExecuteInitializations();
    manager.afterStaticInitialization.Invoke(&manager);
    manager.initialized = true;
}

void RegisterModuleManagerStaticInit()
{
    ModuleManagerHolder();
}
