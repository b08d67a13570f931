// Game objects, components and behaviours: forwarders to the engine and the generic lookups.

#include "scripting/engine/GameObject.h"

#include "scripting/engine/Bindings.h"
#include "scripting/engine/Transform.h"

using Managed::ManagedObject;
using Managed::String;

namespace VivovEngine
{
namespace ComponentLookup
{
ManagedObject* GetComponentsInternal(GameObject* gameObject, ManagedObject* type, ComponentSearch flags, ManagedObject* resultList)
{
    return Bound<"VivovEngine.GameObject::GetComponentsInternal(System.Type,System.Boolean,System.Boolean,System.Boolean,"
                 "System.Boolean,System.Object)",
                 ManagedObject* (*)(ManagedObject*, ManagedObject*, bool, bool, bool, bool, ManagedObject*)>()(
        gameObject, type, flags.typedResult, flags.recursive, flags.includeInactive, flags.reverse, resultList);
}

ManagedObject* GameObjectFastPath(GameObject* gameObject, ManagedObject* type)
{
    // Two words on the stack; the engine fills the first through the address of the second.
    ManagedObject* slot[2] = {nullptr, nullptr};
    Bound<"VivovEngine.GameObject::GetComponentFastPath(System.Type,System.IntPtr)", void (*)(ManagedObject*, ManagedObject*, void*)>()(
        gameObject, type, &slot[1]);
    return slot[0];
}

ManagedObject* ComponentFastPath(Object* component, ManagedObject* type)
{
    ManagedObject* slot[2] = {nullptr, nullptr};
    Bound<"VivovEngine.Component::GetComponentFastPath(System.Type,System.IntPtr)", void (*)(ManagedObject*, ManagedObject*, void*)>()(
        component, type, &slot[1]);
    return slot[0];
}
} // namespace ComponentLookup

// ---- Component ---------------------------------------------------------------------------------

Transform* Component::transform()
{
    return static_cast<Transform*>(Bound<"VivovEngine.Component::get_transform()", ManagedObject* (*)(ManagedObject*)>()(this));
}

GameObject* Component::gameObject()
{
    return static_cast<GameObject*>(Bound<"VivovEngine.Component::get_gameObject()", ManagedObject* (*)(ManagedObject*)>()(this));
}

GameObject* Component::RequireGameObject()
{
    GameObject* go = gameObject();
    if (go == nullptr)
        Managed::RaiseNullReference();
    return go;
}

Component* Component::GetComponent(ManagedObject* type)
{
    return RequireGameObject()->GetComponent(type);
}

Component* Component::GetComponent(String* typeName)
{
    return static_cast<Component*>(
        Bound<"VivovEngine.Component::GetComponent(System.String)", ManagedObject* (*)(ManagedObject*, String*)>()(this, typeName));
}

Component* Component::GetComponentInChildren(ManagedObject* type, bool includeInactive)
{
    return RequireGameObject()->GetComponentInChildren(type, includeInactive);
}

Component* Component::GetComponentInParent(ManagedObject* type)
{
    return RequireGameObject()->GetComponentInParent(type);
}

void Component::GetComponents(ManagedObject* type, ManagedObject* resultList)
{
    Bound<"VivovEngine.Component::GetComponentsForListInternal(System.Type,System.Object)",
          void (*)(ManagedObject*, ManagedObject*, ManagedObject*)>()(this, type, resultList);
}

String* Component::tag()
{
    return RequireGameObject()->tag();
}

void Component::set_tag(String* value)
{
    RequireGameObject()->set_tag(value);
}

void Component::SendMessageUpwards(String* methodName, ManagedObject* value, SendMessageOptions options)
{
    Bound<"VivovEngine.Component::SendMessageUpwards(System.String,System.Object,VivovEngine.SendMessageOptions)",
          void (*)(ManagedObject*, String*, ManagedObject*, int32_t)>()(this, methodName, value, static_cast<int32_t>(options));
}

void Component::BroadcastMessage(String* methodName, ManagedObject* parameter, SendMessageOptions options)
{
    Bound<"VivovEngine.Component::BroadcastMessage(System.String,System.Object,VivovEngine.SendMessageOptions)",
          void (*)(ManagedObject*, String*, ManagedObject*, int32_t)>()(this, methodName, parameter, static_cast<int32_t>(options));
}

// ---- Behaviour ---------------------------------------------------------------------------------

bool Behaviour::enabled()
{
    return Bound<"VivovEngine.Behaviour::get_enabled()", bool (*)(ManagedObject*)>()(this);
}

void Behaviour::set_enabled(bool value)
{
    Bound<"VivovEngine.Behaviour::set_enabled(System.Boolean)", void (*)(ManagedObject*, bool)>()(this, value);
}

bool Behaviour::isActiveAndEnabled()
{
    return Bound<"VivovEngine.Behaviour::get_isActiveAndEnabled()", bool (*)(ManagedObject*)>()(this);
}

// ---- GameObject --------------------------------------------------------------------------------

namespace
{
void InternalCreateGameObject(GameObject* self, String* name)
{
    Bound<"VivovEngine.GameObject::Internal_CreateGameObject(VivovEngine.GameObject,System.String)",
          void (*)(ManagedObject*, String*)>()(self, name);
}
} // namespace

GameObject* GameObject::Create(String* name)
{
    GameObject* go = Managed::New<GameObject>();
    InternalCreateGameObject(go, name);
    return go;
}

GameObject* GameObject::Create()
{
    return Create(nullptr);
}

GameObject* GameObject::Create(String* name, Managed::ArrayOf<ManagedObject*> components)
{
    GameObject* go = Create(name);
    if (components == nullptr)
        Managed::RaiseNullReference();
    for (int32_t i = 0; i < components->GetLength(); ++i)
        go->AddComponent(components->GetUnchecked(i));
    return go;
}

Component* GameObject::AddComponent(ManagedObject* type)
{
    return static_cast<Component*>(
        Bound<"VivovEngine.GameObject::Internal_AddComponentWithType(System.Type)", ManagedObject* (*)(ManagedObject*, ManagedObject*)>()(
            this, type));
}

Component* GameObject::GetComponent(ManagedObject* type)
{
    return static_cast<Component*>(
        Bound<"VivovEngine.GameObject::GetComponent(System.Type)", ManagedObject* (*)(ManagedObject*, ManagedObject*)>()(this, type));
}

Component* GameObject::GetComponentInChildren(ManagedObject* type, bool includeInactive)
{
    return static_cast<Component*>(Bound<"VivovEngine.GameObject::GetComponentInChildren(System.Type,System.Boolean)",
                                         ManagedObject* (*)(ManagedObject*, ManagedObject*, bool)>()(this, type, includeInactive));
}

Component* GameObject::GetComponentInParent(ManagedObject* type)
{
    return static_cast<Component*>(
        Bound<"VivovEngine.GameObject::GetComponentInParent(System.Type)", ManagedObject* (*)(ManagedObject*, ManagedObject*)>()(this, type));
}

Transform* GameObject::transform()
{
    return static_cast<Transform*>(Bound<"VivovEngine.GameObject::get_transform()", ManagedObject* (*)(ManagedObject*)>()(this));
}

int32_t GameObject::scene()
{
    int32_t handle = 0;
    Bound<"VivovEngine.GameObject::get_scene_Injected(VivovEngine.SceneManagement.Scene&)", void (*)(ManagedObject*, int32_t*)>()(
        this, &handle);
    return handle;
}

int32_t GameObject::layer()
{
    return Bound<"VivovEngine.GameObject::get_layer()", int32_t (*)(ManagedObject*)>()(this);
}

void GameObject::set_layer(int32_t value)
{
    Bound<"VivovEngine.GameObject::set_layer(System.Int32)", void (*)(ManagedObject*, int32_t)>()(this, value);
}

void GameObject::SetActive(bool value)
{
    Bound<"VivovEngine.GameObject::SetActive(System.Boolean)", void (*)(ManagedObject*, bool)>()(this, value);
}

bool GameObject::activeSelf()
{
    return Bound<"VivovEngine.GameObject::get_activeSelf()", bool (*)(ManagedObject*)>()(this);
}

bool GameObject::activeInHierarchy()
{
    return Bound<"VivovEngine.GameObject::get_activeInHierarchy()", bool (*)(ManagedObject*)>()(this);
}

bool GameObject::isStatic()
{
    return Bound<"VivovEngine.GameObject::get_isStatic()", bool (*)(ManagedObject*)>()(this);
}

void GameObject::set_isStatic(bool value)
{
    Bound<"VivovEngine.GameObject::set_isStatic(System.Boolean)", void (*)(ManagedObject*, bool)>()(this, value);
}

String* GameObject::tag()
{
    return Bound<"VivovEngine.GameObject::get_tag()", String* (*)(ManagedObject*)>()(this);
}

void GameObject::set_tag(String* value)
{
    Bound<"VivovEngine.GameObject::set_tag(System.String)", void (*)(ManagedObject*, String*)>()(this, value);
}

bool GameObject::CompareTag(String* tag)
{
    return Bound<"VivovEngine.GameObject::CompareTag(System.String)", bool (*)(ManagedObject*, String*)>()(this, tag);
}

GameObject* GameObject::Find(String* name)
{
    return static_cast<GameObject*>(Bound<"VivovEngine.GameObject::Find(System.String)", ManagedObject* (*)(String*)>()(name));
}

GameObject* GameObject::FindGameObjectWithTag(String* tag)
{
    return static_cast<GameObject*>(
        Bound<"VivovEngine.GameObject::FindGameObjectWithTag(System.String)", ManagedObject* (*)(String*)>()(tag));
}

Managed::ArrayOf<GameObject*> GameObject::FindGameObjectsWithTag(String* tag)
{
    return static_cast<Managed::ArrayOf<GameObject*>>(
        Bound<"VivovEngine.GameObject::FindGameObjectsWithTag(System.String)", ManagedObject* (*)(String*)>()(tag));
}

GameObject* GameObject::CreatePrimitive(int32_t type)
{
    return static_cast<GameObject*>(
        Bound<"VivovEngine.GameObject::CreatePrimitive(VivovEngine.PrimitiveType)", ManagedObject* (*)(int32_t)>()(type));
}

void GameObject::SendMessage(String* methodName, ManagedObject* value, SendMessageOptions options)
{
    Bound<"VivovEngine.GameObject::SendMessage(System.String,System.Object,VivovEngine.SendMessageOptions)",
          void (*)(ManagedObject*, String*, ManagedObject*, int32_t)>()(this, methodName, value, static_cast<int32_t>(options));
}

void GameObject::SendMessageUpwards(String* methodName, ManagedObject* value, SendMessageOptions options)
{
    Bound<"VivovEngine.GameObject::SendMessageUpwards(System.String,System.Object,VivovEngine.SendMessageOptions)",
          void (*)(ManagedObject*, String*, ManagedObject*, int32_t)>()(this, methodName, value, static_cast<int32_t>(options));
}

void GameObject::BroadcastMessage(String* methodName, ManagedObject* parameter, SendMessageOptions options)
{
    Bound<"VivovEngine.GameObject::BroadcastMessage(System.String,System.Object,VivovEngine.SendMessageOptions)",
          void (*)(ManagedObject*, String*, ManagedObject*, int32_t)>()(this, methodName, parameter, static_cast<int32_t>(options));
}

Managed::Array* NoAllocHelpers::ExtractArrayFromList(ManagedObject* list)
{
    return static_cast<Managed::Array*>(
        Bound<"VivovEngine.NoAllocHelpers::ExtractArrayFromList(System.Object)", ManagedObject* (*)(ManagedObject*)>()(list));
}

} // namespace VivovEngine
