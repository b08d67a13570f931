#pragma once
// The player loop: the fixed, ordered tree of update steps that makes one frame. The host calls
// PlayerLoop once per displayed frame; it walks the tree depth first and calls, for each leaf, the
// native callback a module stored in the leaf's slot, or a script delegate. "FixedUpdate" carries a
// loop condition (the time manager's fixed step), so its entries run as often as the fixed clock is
// behind the frame time.

#include <cstdint>

#include "Runtime/Misc/PlayerLoopTypes.h"
#include "Runtime/Utilities/CoreString.h"

typedef void (*PlayerLoopFunction)();

// Slot indices, one per default entry in run order: kPlayerLoop_<Phase>_<Entry>.
enum PlayerLoopSlotIndex : int
{
#define DO_PHASE(phase, count)
#define DO_SYSTEM(phase, system) kPlayerLoop_##phase##_##system,
#include "Runtime/Misc/PlayerLoopSystems.def"
#undef DO_SYSTEM
#undef DO_PHASE
    kPlayerLoopSlotCount
};
static_assert(kPlayerLoopSlotCount == kPlayerLoopSystemCount, "one slot per player-loop system");

// The slot table: modules store their callbacks here when they register. The runner reads a slot each
// time its entry runs, so a slot filled or emptied later takes effect at the next run.
struct PlayerLoopSlots
{
    PlayerLoopFunction slots[kPlayerLoopSystemCount] = {};
};
PlayerLoopSlots& GetPlayerLoopSlots();
inline void SetPlayerLoopSlot(int index, PlayerLoopFunction function) { GetPlayerLoopSlots().slots[index] = function; }

// A handle on a script delegate (handle -1: none; weakness 2: the cached object is the target).
struct PlayerLoopDelegateHandle
{
    int64_t handle = -1;
    int32_t weakness = 0;
    void* cachedObject = nullptr;
};

// One node of the tree. A tree is an array in pre-order; a node's descendant count is the size of
// its whole subtree (not only its direct children).
struct NativePlayerLoopSystem
{
    core::string name;
    uint64_t descendantCount = 0;
    ScriptingClassPtr type = nullptr;
    PlayerLoopDelegateHandle delegateHandle;
    void* delegateMethod = nullptr;
    PlayerLoopFunction* nativeSlot = nullptr;
    bool (*loopCondition)() = nullptr;
};

// How script delegates are resolved and invoked (installed by the scripting layer). Without it, a
// delegate entry does nothing.
struct PlayerLoopScriptingHooks
{
    // The object a handle resolves to, or null.
    void* (*resolveHandle)(const PlayerLoopDelegateHandle& handle) = nullptr;
    // Invokes the method on the target, logging any exception.
    void (*invoke)(void* target, void* method) = nullptr;
};
void SetPlayerLoopScriptingHooks(const PlayerLoopScriptingHooks& hooks);

// One step. Refused, with an error, when called from inside a step.
void PlayerLoop();
// Builds the default tree (the first step does this).
void InitDefaultPlayerLoop();
// Fills an array of 120 nodes with the default tree.
void BuildDefaultPlayerLoop(NativePlayerLoopSystem* nodes);
void CleanupPlayerLoop();
// Frees the spare trees; the default tree becomes current at the start of the next step.
void ResetPlayerLoopToDefault();
void ExecutePlayerLoopSystem(const NativePlayerLoopSystem* node);

// The engine's play flag as it was at the start of the current step.
bool IsWorldPlayingThisFrame();
// The tree the next step runs (null before the first step); for inspection.
const NativePlayerLoopSystem* GetCurrentPlayerLoopRoot();
bool IsInPlayerLoop();

// The loop condition of "FixedUpdate": installed by the player (the time manager's fixed step);
// without one the phase runs once per frame.
void SetFixedUpdateLoopCondition(bool (*condition)());
