// The engine-object handle: the destroyed-object rule, instance IDs and the cloning forms.

#include "scripting/engine/Object.h"

#include "scripting/engine/Bindings.h"
#include "scripting/engine/EngineExceptions.h"

namespace VivovEngine
{
int32_t Object::s_InstanceIdOffset = -1;

namespace
{
constexpr const char* kNullSourceMessage = "The object to clone is null.";
constexpr const char* kScriptableObjectMessage = "A scriptable object cannot be cloned with a position and rotation.";
constexpr const char* kCloneDestroyedMessage =
    "The clone was destroyed while it was being created.";

bool IsScriptableObject(const Object* o)
{
    const Managed::Class* objectClass = Managed::ManagedClassOf<Object>::Get();
    const Managed::Image* image = objectClass != nullptr ? objectClass->GetImage() : nullptr;
    const Managed::Class* scriptable = image != nullptr ? image->FindClass("VivovEngine", "ScriptableObject") : nullptr;
    return scriptable != nullptr && o->GetClass() != nullptr && o->GetClass()->IsSubclassOf(scriptable, false);
}
} // namespace

int32_t Object::GetInstanceID()
{
    if (m_CachedPtr == nullptr)
        return 0;
    if (s_InstanceIdOffset == -1)
        s_InstanceIdOffset =
            Bound<"VivovEngine.Object::GetOffsetOfInstanceIDInCPlusPlusObject()", int32_t (*)()>()();
    int32_t id;
    std::memcpy(&id, static_cast<const char*>(m_CachedPtr) + s_InstanceIdOffset, sizeof id);
    return id;
}

bool Object::CompareEngineObjects(const Object* a, const Object* b)
{
    if (a == nullptr && b == nullptr)
        return true;
    if (b == nullptr)
        return a->m_CachedPtr == nullptr;
    if (a == nullptr)
        return b->m_CachedPtr == nullptr;
    return a == b;
}

bool Object::Equals(Managed::ManagedObject* other)
{
    const Managed::Class* objectClass = Managed::ManagedClassOf<Object>::Get();
    Object* o = nullptr;
    if (other != nullptr && other->GetClass() != nullptr && other->GetClass()->IsSubclassOf(objectClass, false))
        o = static_cast<Object*>(other);
    if (other != nullptr && o == nullptr)
        return false;
    return CompareEngineObjects(this, o);
}

Managed::String* Object::ToString()
{
    return Bound<"VivovEngine.Object::ToString(VivovEngine.Object)", Managed::String* (*)(Managed::ManagedObject*)>()(
        this);
}

Managed::String* Object::name()
{
    return Bound<"VivovEngine.Object::GetName(VivovEngine.Object)", Managed::String* (*)(Managed::ManagedObject*)>()(
        this);
}

void Object::set_name(Managed::String* value)
{
    Bound<"VivovEngine.Object::SetName(VivovEngine.Object,System.String)",
          void (*)(Managed::ManagedObject*, Managed::String*)>()(this, value);
}

int32_t Object::hideFlags()
{
    return Bound<"VivovEngine.Object::get_hideFlags()", int32_t (*)(Managed::ManagedObject*)>()(this);
}

void Object::set_hideFlags(int32_t value)
{
    Bound<"VivovEngine.Object::set_hideFlags(VivovEngine.HideFlags)", void (*)(Managed::ManagedObject*, int32_t)>()(
        this, value);
}

bool Object::HasNativeObject(const Object* o)
{
    if (o == nullptr)
        Managed::RaiseNullReference();
    return o->m_CachedPtr != nullptr;
}

void Object::RequireArgument(const Object* argument, const char* message)
{
    if (argument == nullptr)
        Managed::RaiseArgument(message);
}

Object* Object::Internal_CloneSingle(Object* original)
{
    return static_cast<Object*>(
        Bound<"VivovEngine.Object::Internal_CloneSingle(VivovEngine.Object)",
              Managed::ManagedObject* (*)(Managed::ManagedObject*)>()(original));
}

Object* Object::CheckClone(Object* clone)
{
    if (CompareEngineObjects(clone, nullptr))
        VivovException::Raise(kCloneDestroyedMessage);
    return clone;
}

Object* Object::Instantiate(Object* original)
{
    RequireArgument(original, kNullSourceMessage);
    return CheckClone(Internal_CloneSingle(original));
}

Object* Object::Instantiate(Object* original, Object* parent, bool worldPositionStays)
{
    if (CompareEngineObjects(parent, nullptr))
        return Instantiate(original);
    RequireArgument(original, kNullSourceMessage);
    auto* clone = static_cast<Object*>(
        Bound<"VivovEngine.Object::Internal_CloneSingleWithParent(VivovEngine.Object,VivovEngine.Transform,System.Boolean)",
              Managed::ManagedObject* (*)(Managed::ManagedObject*, Managed::ManagedObject*, bool)>()(original, parent,
                                                                                                     worldPositionStays));
    return CheckClone(clone);
}

Object* Object::Instantiate(Object* original, Vector3 position, Quaternion rotation)
{
    RequireArgument(original, kNullSourceMessage);
    if (IsScriptableObject(original))
        Managed::RaiseArgument(kScriptableObjectMessage);
    auto* clone = static_cast<Object*>(
        Bound<"VivovEngine.Object::Internal_InstantiateSingle_Injected(VivovEngine.Object,VivovEngine.Vector3&,VivovEngine.Quaternion&)",
              Managed::ManagedObject* (*)(Managed::ManagedObject*, Vector3*, Quaternion*)>()(original, &position,
                                                                                             &rotation));
    return CheckClone(clone);
}

Object* Object::Instantiate(Object* original, Vector3 position, Quaternion rotation, Object* parent)
{
    if (CompareEngineObjects(parent, nullptr))
        return Instantiate(original, position, rotation);
    RequireArgument(original, kNullSourceMessage);
    auto* clone = static_cast<Object*>(
        Bound<"VivovEngine.Object::Internal_InstantiateSingleWithParent_Injected(VivovEngine.Object,VivovEngine.Transform,VivovEngine.Vector3&,VivovEngine.Quaternion&)",
              Managed::ManagedObject* (*)(Managed::ManagedObject*, Managed::ManagedObject*, Vector3*, Quaternion*)>()(
            original, parent, &position, &rotation));
    return CheckClone(clone);
}

void Object::Destroy(Object* obj, float delay)
{
    Bound<"VivovEngine.Object::Destroy(VivovEngine.Object,System.Single)", void (*)(Managed::ManagedObject*, float)>()(
        obj, delay);
}

void Object::DestroyImmediate(Object* obj, bool allowDestroyingAssets)
{
    Bound<"VivovEngine.Object::DestroyImmediate(VivovEngine.Object,System.Boolean)",
          void (*)(Managed::ManagedObject*, bool)>()(obj, allowDestroyingAssets);
}

void Object::DontDestroyOnLoad(Object* target)
{
    Bound<"VivovEngine.Object::DontDestroyOnLoad(VivovEngine.Object)", void (*)(Managed::ManagedObject*)>()(target);
}

Managed::ArrayOf<Object*> Object::FindObjectsOfType(Managed::ManagedObject* type)
{
    return static_cast<Managed::ArrayOf<Object*>>(
        Bound<"VivovEngine.Object::FindObjectsOfType(System.Type)", Managed::Array* (*)(Managed::ManagedObject*)>()(
            type));
}

Object* Object::FindObjectOfType(Managed::ManagedObject* type)
{
    Managed::ArrayOf<Object*> objects = FindObjectsOfType(type);
    if (objects == nullptr)
        Managed::RaiseNullReference();
    return objects->GetLength() > 0 ? objects->GetUnchecked(0) : nullptr;
}

Object* Object::FindObjectFromInstanceID(int32_t instanceID)
{
    return static_cast<Object*>(
        Bound<"VivovEngine.Object::FindObjectFromInstanceID(System.Int32)", Managed::ManagedObject* (*)(int32_t)>()(
            instanceID));
}

bool Object::DoesObjectWithInstanceIDExist(int32_t instanceID)
{
    return Bound<"VivovEngine.Object::DoesObjectWithInstanceIDExist(System.Int32)", bool (*)(int32_t)>()(instanceID);
}

} // namespace VivovEngine
