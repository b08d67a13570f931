#pragma once
// Runs the recorded initialise-on-load methods through the scripting bridge: the class is looked up
// by assembly, namespace and name (in every loaded assembly when the named one is not loaded), the
// method by name on the class or its bases, and it is invoked as a static method without arguments;
// an exception it throws is logged and the run goes on.

// Installs the runner into the initialise-on-load manager.
void InstallRuntimeInitializeScriptRunner();

// One method; false when the class or the method was not found.
bool RunRuntimeInitializeMethod(const char* assembly, const char* nameSpace, const char* className,
                                const char* methodName);
