#pragma once
// Start-up of the managed engine API: its script classes registered in the core engine module
// ("VivovEngine.CoreModule.dll"), and the engine-side bodies of the internal calls that only this
// API uses (logging, the console writer, the unhandled-exception trap). The math of the value types
// and the shared random generator are bodies of the scripting bridge's table.
//
// Order at start-up: RegisterEngineApiClasses before the scripting bridge fills the rest of the core
// module with stand-in classes (InitializeScriptingRuntime), RegisterEngineApiInternalCalls after
// the bridge has registered its table (a later registration of a name replaces the earlier one).

namespace VivovEngine
{
// Registers every class of this library once; later calls do nothing.
void RegisterEngineApiClasses();
// Registers the engine-side bodies of the logging, console and unhandled-exception calls.
void RegisterEngineApiInternalCalls();
} // namespace VivovEngine
