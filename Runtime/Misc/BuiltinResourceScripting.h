#pragma once
// The engine side of the script call "VivovEngine.Resources::GetBuiltinResource": built-in
// resources asked for by script class and name.

#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Utilities/CoreString.h"

// An empty path sets invalidPath and gives null (the binding raises the script exception "Invalid
// path"). Otherwise the built-in resource of the engine class behind the script class (a missing
// entry or an unloadable object logs the resource manager's error); its script wrapper is returned
// when the wrapper's class is the requested class or derives from it, else null.
Scripting::ObjectPtr GetBuiltinResourceForScripting(Scripting::ClassPtr klass, const core::string& path, bool& invalidPath);
