#pragma once
// Registration of a whole load in one pass (the awake queue's), kept beside the object header so
// that the header every class includes stays as it is.

#include <cstdint>

class Object;

namespace ObjectRegistration
{
// The caller holds the registry lock (Object::LockRegistry). Returns the object that holds the
// object's instance ID; when the ID is free, the object is stamped and registered first (and
// returned), with one exclusive hold of the map for the lookup and the entry.
Object* StampAndRegisterUnlessHeld(Object* object);
// How many times an ID has left the instance-ID map. IDs are only ever entered where none is held,
// so while this count stays the same every ID keeps the object it was last found with.
uint64_t UnregistrationCount();
} // namespace ObjectRegistration
