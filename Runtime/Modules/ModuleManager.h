#pragma once
// The module manager: the statically linked engine modules announce themselves here and receive
// their initialise and clean-up calls through its callback arrays.

#include "Runtime/Utilities/CallbackArray.h"
#include "Runtime/Utilities/dynamic_array.h"

// Describes one engine module's registered classes. Its content belongs to the module and to the
// player start-up, which walks the list once.
struct ModuleDescriptor
{
    const char* name = "";
};

struct ModuleManager
{
    CallbackArray<> initializeModules;
    CallbackArray<> extraModuleCallbacks;
    CallbackArray<> cleanupModules;
    CallbackArray<ModuleManager*> afterStaticInitialization;
    dynamic_array<ModuleDescriptor*> modules{kMemDynamicArray};
    bool initialized = false;
};

// The manager, built on first use.
ModuleManager& GetModuleManager();

// A module's registration: appends the descriptor and registers one function each in the extra,
// initialise and clean-up arrays, in that order.
void RegisterModule(ModuleManager& manager, ModuleDescriptor* descriptor, void (*extra)(), void (*initialize)(), void (*cleanup)());

// Calls the registration function of each statically linked module in a fixed order. The player
// installs the generated list; without one nothing beyond the core module is registered.
typedef void (*RegisterStaticModulesFunc)();
void SetRegisterStaticModules(RegisterStaticModulesFunc func);

// The thread-local-storage module and the one further module registered ahead of the static list.
void SetEarlyModuleRegistrations(RegisterStaticModulesFunc tlsModule, RegisterStaticModulesFunc furtherModule);

// The core module's registration; sets IsCoreModuleInitialized through its initialise function.
void RegisterModuleCore();
extern bool IsCoreModuleInitialized;

// One-time module start-up: early registrations, the static module list, the start-up records they
// added, then afterStaticInitialization with the manager.
void InitializeEngineModules(ModuleManager& manager);

void RegisterModuleManagerStaticInit();
