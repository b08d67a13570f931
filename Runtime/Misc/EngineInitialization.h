#pragma once
// The engine-wide start and stop sequences: everything that needs no graphics device, what needs the
// device, their reverse, and the ordered destruction of every remaining object at shutdown.

#include <cstdint>

#include "Runtime/Utilities/dynamic_array.h"

class Object;

inline constexpr const char* kEngineVersionText = "9.4.30f1 (5e1f0b7c9a24)";

// The host's modal alert (title "Debug", one button "Ok"); returns when the button is pressed.
typedef void (*DebugAlertFunc)(const char* text);
void SetDebugAlertFunc(DebugAlertFunc func);

void WaitForNativeDebugger();
void WaitForManagedDebugger();
// Both waits happen at most once per process; tests reset them.
void ResetDebuggerWaitFlags();

bool InitializeEngine();
bool InitializeEngineGraphics();
bool CleanupEngineGraphics();
bool IsEngineGraphicsInitialized();
void CleanupEngine();
void DestroyAllObjects();
void CleanupAfterLevelLoad();
// Every live game object that is neither persistent nor carries hide flag 4.
void CollectSceneGameObjects(dynamic_array<int32_t>& out);

// Extra work of the engine initialisation and clean-up supplied by subsystems this build links
// (scripting class tables, execution orders, attribute caches ...). Null entries are skipped.
struct EngineInitializationHooks
{
    void (*createExecutionOrderTable)() = nullptr;
    void (*destroyExecutionOrderTable)() = nullptr;
    void (*createManagedAttributeManager)() = nullptr;
    void (*releaseManagedAttributeManager)() = nullptr;
    // A script behaviour's teardown notification (behaviours not registered with the update
    // managers, in ascending execution order).
    void (*scriptTeardown)(Object* behaviour) = nullptr;
    int32_t (*scriptExecutionOrder)(Object* behaviour) = nullptr;
    void (*collectGarbage)() = nullptr;
};
EngineInitializationHooks& GetEngineInitializationHooks();
