#include "Runtime/Scripting/ExecutionOrder.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"

namespace
{
// Map lookup only (option 1): asking for an order must not load the object.
Object* FindLoadedObject(int32_t instanceID)
{
    return instanceID != 0 ? Object::IDToPointerThreadSafe(instanceID, 1) : nullptr;
}

// The order of a script component's class, or false when the object hosts no script.
bool ScriptHostOrder(Object* object, int32_t& order)
{
    if (object == nullptr || !object->Is<MonoBehaviour>())
        return false;
    const MonoScriptCache* cache = static_cast<MonoBehaviour*>(object)->GetScriptCache();
    order = cache != nullptr ? cache->executionOrder : 0;
    return true;
}
} // namespace

int32_t GetExecutionOrderForInstanceID(int32_t instanceID)
{
    Object* object = FindLoadedObject(instanceID);
    if (object == nullptr)
        return 0;
    int32_t order = 0;
    if (ScriptHostOrder(object, order))
        return order;
    return GetTypeExecutionOrder(object->GetType());
}

int32_t GetExecutionOrderForType(int32_t instanceID, const TypeRecord* type)
{
    int32_t order = 0;
    if (ScriptHostOrder(FindLoadedObject(instanceID), order))
        return order;
    return GetTypeExecutionOrder(type);
}

bool CompareExecutionOrder(int32_t a, int32_t b)
{
    return GetExecutionOrderForInstanceID(a) < GetExecutionOrderForInstanceID(b);
}
