#include "Runtime/Mono/ScriptingWrappers.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "platform/managed/Runtime.h"

using namespace Scripting;

ObjectPtr ConnectScriptingWrapperToObject(ObjectPtr wrapper, Object* object)
{
    if (wrapper == nullptr || object == nullptr)
        return nullptr;
    Object::LockRegistry();
    ObjectPtr existing = static_cast<ObjectPtr>(object->GetCachedScriptingObject());
    if (existing == nullptr || GetCachedPtrFromScriptingWrapper(existing) != object)
    {
        SetNativePtrOnScriptingWrapper(wrapper, object);
        object->SetCachedScriptingObject(wrapper);
        existing = wrapper;
    }
    Object::UnlockRegistry();
    return existing;
}

ObjectPtr ScriptingWrapperForInstanceID(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    return ScriptingWrapperFor(PPtr<Object>(instanceID));
}

ObjectPtr InstanceIDToScriptingObject(int32_t instanceID, ClassPtr klass, uint32_t flags)
{
    (void)klass;
    if ((flags & 0x800000u) == 0)
        return ScriptingWrapperForInstanceID(instanceID);
    if (instanceID == 0)
        return nullptr;
    Object::LockRegistry();
    Object* object = InstanceIDMap::Find(instanceID);
    ObjectPtr wrapper = object != nullptr ? ScriptingWrapperFor(object) : nullptr;
    Object::UnlockRegistry();
    if (object != nullptr)
        return wrapper;
    IPersistentManager* persistent = GetPersistentManagerPtr();
    object = persistent != nullptr ? persistent->ReadObjectThreaded(instanceID) : nullptr;
    return ScriptingWrapperFor(object);
}

ObjectPtr CreateScriptingObjectAndLogException(ClassPtr klass)
{
    ObjectPtr object = ScriptingObjectNew(klass);
    if (object == nullptr)
        return nullptr;
    ObjectPtr exception = nullptr;
    Managed::RunDefaultConstructor(object, &exception);
    if (exception != nullptr)
        LogScriptingException(exception, 0);
    return object;
}

ObjectPtr ScriptingObjectForHandle(ScriptingGCHandle& holder, ClassPtr klass)
{
    if (holder.HasTarget())
    {
        if (ObjectPtr target = ScriptingGCHandleTarget(holder))
            return target;
    }
    ScriptingGCHandleRelease(holder);
    ObjectPtr object = ScriptingObjectNew(klass);
    if (object == nullptr)
        return nullptr;
    ScriptingGCHandleAcquireStrong(holder, object);
    SetNativePtrOnScriptingWrapper(object, &holder);
    return object;
}
