#include "game/serializer/objects/EngineHooks.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "scripting/engine/GameObject.h"

namespace EngineHooks
{
bool ObjectExistsById(int32_t instanceId)
{
    return instanceId != 0 && Object::IsObjectAvailable(instanceId);
}

Object* ObjectFromInstanceId(int32_t instanceId)
{
    return instanceId != 0 ? Object::IDToPointerMaybeThreaded(instanceId, false) : nullptr;
}

Managed::Array* ListArrayGetter(Managed::ManagedObject* list)
{
    return VivovEngine::NoAllocHelpers::ExtractArrayFromList(list);
}
} // namespace EngineHooks
