#pragma once
// Object cloning: copies of a game object with its whole hierarchy, of a component (its game
// object's hierarchy is copied and the copy of the component returned) or of any other object. Each
// copy gets a new instance ID; references between copied objects are redirected to the copies while
// references to anything outside the copied set keep pointing at the sources. The copies are
// awakened together at the end.

#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

class Object;
class Transform;

// Returns the copy of `source`, or null when it did not survive its awakening.
Object* CloneObject(Object& source);
// With a parent: a persistent parent is refused (the copy is made without one). worldPositionStays
// keeps the source's world pose, otherwise the local values are kept relative to the new parent.
Object* CloneObject(Object& source, Transform& parent, bool worldPositionStays);
Object* InstantiateObject(Object& source, const Vector3f& position, const Quaternionf& rotation);
// A parent that is persistent or whose game object is being destroyed is refused.
Object* InstantiateObject(Object& source, Transform& parent, const Vector3f& position, const Quaternionf& rotation);

// What cloning needs of the serialization and scripting layers. Game objects and plain transforms
// are copied here directly; every other object's state travels through these hooks.
struct CloneHooks
{
    // Writes `source` into a memory stream with the stream-writing transfer (options 0x4000) and reads
    // it into `clone` (options 0x10004080, the clone's own memory label). Null: the clone keeps the
    // state its factory gave it.
    void (*copySerializedState)(Object& source, Object& clone) = nullptr;
    // Runs the clone's reference-remapping transfer (options 0x4080, reading references), storing
    // remap(userData, id) for every reference. Null: references are left as copied.
    void (*remapReferences)(Object& clone, int32_t (*remap)(void* userData, int32_t instanceID), void* userData) = nullptr;
    // For types that host a script object: initialises the clone's script from the source's (script
    // asset, else script class). Null: nothing.
    void (*initScriptFromSource)(Object& source, Object& clone) = nullptr;
    // Awakens the clones with the mode through the awake queue's class order. Null: transforms, then
    // game objects, then everything else, each in table order.
    void (*awakeObjects)(Object* const* objects, size_t count, int32_t mode) = nullptr;
};
void SetCloneHooks(const CloneHooks& hooks);

