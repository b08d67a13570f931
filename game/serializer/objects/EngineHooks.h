#pragma once
// EngineHooks: the engine-internal lookups the serializer runtime needs beyond the public engine
// API: whether a live object has an instance id, the object of an instance id, and the array
// behind a script list (so list writers can copy its elements as one block). They are called
// directly, not bound by name.

#include <cstdint>

class Object;

namespace Managed
{
class Array;
class ManagedObject;
}

namespace EngineHooks
{
bool ObjectExistsById(int32_t instanceId);
// The live object or null.
Object* ObjectFromInstanceId(int32_t instanceId);
// The whole underlying array of a script list (elements past its count included).
Managed::Array* ListArrayGetter(Managed::ManagedObject* list);
} // namespace EngineHooks
