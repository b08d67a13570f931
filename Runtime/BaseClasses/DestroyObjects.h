#pragma once
// Destroying objects: whether an object may be destroyed right now, the destruction of a component,
// of a game object with its whole hierarchy (deleted in batches) or of any other object, delayed
// destruction, whether a component may be removed while others require it, and the clearing of the
// scene's game objects when a scene is loaded in place of the current ones.

#include <cstddef>
#include <cstdint>

#include "Runtime/Utilities/CoreString.h"

class Object;
struct TypeRecord;
namespace Vivov
{
class Component;
}

// False (with an error naming the object) when the object carries hide-flag value 64.
bool CheckDestroyPermitted(Object* object);
// The state checks: refusals are logged and answer false.
bool IsDestructionAllowedNow(Object* object, bool force);
// Destroys without the state checks.
void DestroyWithoutChecks(Object* object);
void DestroyIfAllowed(Object* object, bool force);
// Destroys in the first fixed or dynamic delayed-call pass at or after `seconds` from now, unless the
// object is gone by then; also when the delayed-call manager is cleared first.
void DestroyAfterDelay(Object* object, float seconds);

// False with *error set when another component of the game object still depends on `component`
// (unless a second instance of its kind exists). exemptType (or null) is a type whose requirements
// do not count as dependencies.
bool CheckComponentRemovable(Vivov::Component* component, const TypeRecord* exemptType, core::string* error);
// Exempts Transform when the component is a transform.
bool CheckComponentRemovable(Vivov::Component* component, core::string* error);

// Destroys the non-persistent game objects that the scene loader did not flag to keep (hide-flag
// value 4), then lets the scene manager finish unloading and prints "UnloadTime: %f ms".
void DestroySceneObjectsOnLoad();

// What destruction needs of the player, the scene manager, the graphics device and the scripting
// layer. Null entries keep the stand-in behaviour noted at each.
struct DestroyHooks
{
    // Frees objects whose instance IDs were already unregistered (runs destructors and frees memory,
    // possibly on another thread). Null: freed at once on the calling thread.
    void (*batchDelete)(Object* const* objects, size_t count) = nullptr;
    // Whether a script component's destruction has begun. Null: never.
    bool (*isScriptDestructionBegun)(Vivov::Component* component) = nullptr;
    // Completes the graphics device's outstanding jobs before scene objects are destroyed.
    void (*completeGraphicsJobs)() = nullptr;
    // Moves every loaded scene in state 2 to state 3.
    void (*markScenesUnloading)() = nullptr;
    // Finishes the unload of the scenes in states 2 and 3 and runs the callbacks of that moment.
    void (*finishSceneUnload)() = nullptr;
};
void SetDestroyHooks(const DestroyHooks& hooks);
const DestroyHooks& GetDestroyHooks();
