#pragma once
// The one explicit list of what this engine registers at start-up: the start-up records of every
// unit, the native class bindings and transfers (before the class registry is built), and the
// hooks through which the units of this build reach each other. Static libraries drop units that
// nothing references, so nothing here relies on static constructors.

// Start-up records of every unit, run by InitializePlayerRuntime.
void RegisterPlayerStaticInitializers();
// Factories and transfers of every native class of this build. Called by InitializeEngine, before
// RegisterAllClasses.
void BindPlayerNativeClasses();
// Engine modules of this build that live above the player (audio, ...) add the function binding
// their classes here; BindPlayerNativeClasses calls each once, in the order added. Adding the same
// function again does nothing.
void AddPlayerModuleClassBinder(void (*bind)());
// The cross-unit hooks (scene manager <-> build settings, scene loads <-> engine, player loop <->
// services). Called by PlayerInitEngineNoGraphics after the engine is initialised.
void InstallPlayerHooks();
