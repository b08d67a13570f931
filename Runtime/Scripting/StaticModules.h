#pragma once
// The statically linked engine modules: their registration with the module manager, in a fixed
// order, and each module's record of component requirements (a component of one class needs a
// component of another class on the same game object).

#include <cstdint>

#include "Runtime/BaseClasses/TypeRecord.h"

struct ComponentRequirementPair
{
    const TypeRecord* component;
    const TypeRecord* required;
};

struct ModuleComponentRequirements
{
    const ComponentRequirementPair* pairs; // null when the module has none
    uint32_t count;
};

// The record of a module by name ("Core", "Physics2D", ...); null for an unknown name.
const ModuleComponentRequirements* GetModuleComponentRequirements(const char* moduleName);

// Registers the 27 statically linked modules with the module manager in their fixed order (the core
// module through its own registration). Installed as the player's static module list.
void RegisterStaticModules();
// Installs RegisterStaticModules as the module manager's static module list.
void InstallStaticModuleList();
// The start-up and shut-down work of a module whose code is part of this build (called from its
// module-manager callbacks, once each). Set before the engine modules are initialised.
void SetStaticModuleCallbacks(const char* moduleName, void (*initialize)(), void (*cleanup)());
// Whether a module's start-up has run (its initialise callback sets it, its clean-up clears it).
bool IsStaticModuleInitialized(const char* moduleName);

// Every pair of the Core record, then of each registered module, whose two classes are both
// registered in this build; pairs naming an absent class are skipped without a message.
typedef void (*ComponentRequirementFunc)(void* userData, const TypeRecord* component, const TypeRecord* required);
void ForEachComponentRequirement(ComponentRequirementFunc func, void* userData);

// The description standing for classes this build never registers.
const TypeRecord* GetAbsentComponentType();
