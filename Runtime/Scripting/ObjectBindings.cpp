// Bodies of the engine-object internal calls that need nothing beyond the object model.

#include <string>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/InternalCallBodies.h"
#include "platform/managed/Metadata.h"

using namespace Scripting;

ObjectPtr ScriptingWrapperForExisting(Object* native)
{
    return native != nullptr ? static_cast<ObjectPtr>(native->GetCachedScriptingObject()) : nullptr;
}

ObjectPtr Scripting::ScriptingWrapperFor(Object* native)
{
    if (native == nullptr)
        return nullptr;
    if (ObjectPtr existing = ScriptingWrapperForExisting(native))
        return existing;
    // Script components make their managed instance themselves, never on demand.
    if ((native->GetWrapperCreationFlags() & 1) != 0)
        return nullptr;
    ClassPtr klass = nullptr;
    if (MonoManager* manager = GetMonoManager())
        klass = manager->GetScriptClassForNativeType(native->GetTypeIndex());
    for (const TypeRecord* t = native->GetType(); klass == nullptr && t != nullptr; t = t->GetBaseClass())
        klass = FindEngineTypeScriptClass(t->GetName(), t->GetModule());
    if (klass == nullptr)
        return nullptr;
    // Bound under the registry lock, so that two threads never bind two wrappers to one object.
    Object::LockRegistry();
    ObjectPtr wrapper = ScriptingWrapperForExisting(native);
    if (wrapper == nullptr)
        wrapper = ScriptingObjectNewWithWrapper(klass, native);
    Object::UnlockRegistry();
    return wrapper;
}

namespace VivovEngineObjectBindings
{
int32_t GetHideFlags(ObjectPtr self)
{
    return static_cast<int32_t>(GetSelfOrRaise(self)->GetHideFlags());
}

void SetHideFlags(ObjectPtr self, int32_t flags)
{
    GetSelfOrRaise(self)->SetHideFlags(static_cast<uint32_t>(flags));
}

int32_t GetOffsetOfInstanceIDInCPlusPlusObject()
{
    return static_cast<int32_t>(Object::GetOffsetOfInstanceIdMember());
}

StringPtr GetName(ObjectPtr self)
{
    Object* native = GetSelfOrRaise(self);
    return ScriptingStringNew(native->GetName());
}

void SetName(ObjectPtr self, StringPtr name)
{
    Object* native = GetSelfOrRaise(self);
    ScriptingStringArgument text(name);
    native->SetName(text.c_str());
}

StringPtr ToString(ObjectPtr object)
{
    Object* native = GetCachedPtrFromScriptingWrapper(object);
    if (native == nullptr)
        return ScriptingStringNew("null");
    std::string typeName;
    if (native->IsScriptObject() && object->GetClass() != nullptr)
        typeName = object->GetClass()->GetName();
    else
        typeName = std::string("VivovEngine.") + native->GetType()->GetName();
    std::string text = std::string(native->GetName()) + " (" + typeName + ")";
    return ScriptingStringNewLength(text.data(), text.size());
}

bool DoesObjectWithInstanceIDExist(int32_t instanceID)
{
    // The map lookup falls back to the loaded files' lists.
    return instanceID != 0 && Object::IsObjectAvailable(instanceID);
}
ObjectPtr FindObjectFromInstanceID(int32_t instanceID)
{
    return ScriptingWrapperFor(PPtrDereference(instanceID));
}
} // namespace VivovEngineObjectBindings

namespace NoAllocHelpersBindings
{
ObjectPtr ExtractArrayFromList(ObjectPtr list)
{
    if (list == nullptr)
        return nullptr;
    return *reinterpret_cast<ObjectPtr*>(reinterpret_cast<uint8_t*>(list) + Managed::kObjectHeaderSize);
}
} // namespace NoAllocHelpersBindings
