#pragma once
// The script classes of the core engine module that the engine itself must find: the engine-object
// wrapper "VivovEngine.Object" (its native pointer "m_CachedPtr" first), the helpers the bridge
// calls (stack traces, attribute questions), and an empty class or method for every other required
// entry of the core class registry that no engine area defines yet, so that the registry fills
// without missing-type errors. "VivovEngine.dll" is the alias through which the engine asks for
// classes of any engine module.

#include "platform/managed/ManagedObject.h"

// The C++ type behind "VivovEngine.Object" and every engine-object wrapper class.
class EngineObjectWrapper : public Managed::ManagedObject
{
public:
    void* m_CachedPtr = nullptr;
};

// Registers what is missing of the core module's classes; classes other engine areas registered
// already are left as they are. Call after those areas' registrations, before the script manager
// loads its assemblies. Later calls do nothing new.
void RegisterCoreModuleClasses();
