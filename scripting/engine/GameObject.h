#pragma once
// VivovEngine.GameObject, Component and Behaviour: the script side of the scene tree's nodes and
// the components they carry. The engine does the work behind internal calls; this side decides
// how the generic lookups map onto those calls (the flags of the plural search, the result slot
// of the fast single lookup) and casts the results.

#include <cstdint>

#include "platform/managed/Collections.h"
#include "scripting/engine/Object.h"

namespace VivovEngine
{
class GameObject;
class Transform;

// How a message treats a missing receiver; passed on, the engine's delivery ignores it.
enum class SendMessageOptions : int32_t
{
    RequireReceiver = 0,
    DontRequireReceiver = 1,
};

// The flags of the plural component search, in the internal call's argument order.
struct ComponentSearch
{
    bool typedResult;
    bool recursive;
    bool includeInactive;
    bool reverse;
};

namespace ComponentLookup
{
// "System.Type" object of a registered script class.
template<class T>
Managed::ManagedObject* TypeOf()
{
    return Managed::ManagedClassOf<T>::Get()->GetTypeObject();
}
// GetComponentsInternal: an array (typed by the search type when asked) or, with a list, nothing.
Managed::ManagedObject* GetComponentsInternal(GameObject* gameObject, Managed::ManagedObject* type, ComponentSearch flags,
                                              Managed::ManagedObject* resultList);
// The fast single lookup on a game object or a component: the engine writes the found component
// into the word before the address it is given; no type test follows.
Managed::ManagedObject* GameObjectFastPath(GameObject* gameObject, Managed::ManagedObject* type);
Managed::ManagedObject* ComponentFastPath(Object* component, Managed::ManagedObject* type);
template<class T>
Managed::ArrayOf<T*> CastArray(Managed::ManagedObject* array)
{
    return static_cast<Managed::ArrayOf<T*>>(Managed::CastTo(array, Managed::ManagedClassOf<Managed::ArrayOf<T*>>::Get()));
}
template<class T>
T* Cast(Managed::ManagedObject* o)
{
    return static_cast<T*>(Managed::CastTo(o, Managed::ManagedClassOf<T>::Get()));
}
} // namespace ComponentLookup

class Component : public Object
{
public:
    using Super = Object;

    Transform* transform();
    GameObject* gameObject();

    Component* GetComponent(Managed::ManagedObject* type);
    Component* GetComponent(Managed::String* typeName);
    Component* GetComponentInChildren(Managed::ManagedObject* type, bool includeInactive);
    Component* GetComponentInChildren(Managed::ManagedObject* type) { return GetComponentInChildren(type, false); }
    Component* GetComponentInParent(Managed::ManagedObject* type);
    void GetComponents(Managed::ManagedObject* type, Managed::ManagedObject* resultList);
    Managed::String* tag();
    void set_tag(Managed::String* value);

    template<class T>
    static T* GetComponent(Component* self)
    {
        if (self == nullptr)
            Managed::RaiseNullReference();
        return static_cast<T*>(ComponentLookup::ComponentFastPath(self, ComponentLookup::TypeOf<T>()));
    }
    template<class T>
    T* GetComponent()
    {
        return GetComponent<T>(this);
    }
    template<class T>
    T* GetComponentInChildren(bool includeInactive = false)
    {
        return ComponentLookup::Cast<T>(GetComponentInChildren(ComponentLookup::TypeOf<T>(), includeInactive));
    }
    template<class T>
    T* GetComponentInParent()
    {
        return ComponentLookup::Cast<T>(GetComponentInParent(ComponentLookup::TypeOf<T>()));
    }
    template<class T>
    void GetComponents(Managed::List<T*>* results)
    {
        GetComponents(ComponentLookup::TypeOf<T>(), results);
    }
    template<class T>
    Managed::ArrayOf<T*> GetComponents();
    template<class T>
    Managed::ArrayOf<T*> GetComponentsInChildren(bool includeInactive = false);
    template<class T>
    void GetComponentsInChildren(bool includeInactive, Managed::List<T*>* results);
    template<class T>
    void GetComponentsInChildren(Managed::List<T*>* results)
    {
        GetComponentsInChildren<T>(false, results);
    }
    template<class T>
    Managed::ArrayOf<T*> GetComponentsInParent(bool includeInactive = false);
    template<class T>
    void GetComponentsInParent(bool includeInactive, Managed::List<T*>* results);

    void SendMessageUpwards(Managed::String* methodName, Managed::ManagedObject* value, SendMessageOptions options);
    void SendMessageUpwards(Managed::String* methodName) { SendMessageUpwards(methodName, nullptr, SendMessageOptions::RequireReceiver); }
    void BroadcastMessage(Managed::String* methodName, Managed::ManagedObject* parameter, SendMessageOptions options);
    void BroadcastMessage(Managed::String* methodName) { BroadcastMessage(methodName, nullptr, SendMessageOptions::RequireReceiver); }
    void BroadcastMessage(Managed::String* methodName, SendMessageOptions options) { BroadcastMessage(methodName, nullptr, options); }

private:
    // The component's game object; NullReferenceException when there is none.
    GameObject* RequireGameObject();
};

class Behaviour : public Component
{
public:
    using Super = Component;
    bool enabled();
    void set_enabled(bool value);
    bool isActiveAndEnabled();
};

class GameObject : public Object
{
public:
    using Super = Object;

    // Each creates the engine object (with the name or none); the form with component types then
    // adds them in order, and a null type array raises NullReferenceException after creation.
    static GameObject* Create(Managed::String* name);
    static GameObject* Create();
    static GameObject* Create(Managed::String* name, Managed::ArrayOf<Managed::ManagedObject*> components);

    Component* AddComponent(Managed::ManagedObject* type);
    // A result that is not a T gives null.
    template<class T>
    T* AddComponent()
    {
        return static_cast<T*>(Managed::IsInstanceOf(AddComponent(ComponentLookup::TypeOf<T>()), Managed::ManagedClassOf<T>::Get()));
    }

    Component* GetComponent(Managed::ManagedObject* type);
    Component* GetComponentInChildren(Managed::ManagedObject* type, bool includeInactive);
    Component* GetComponentInParent(Managed::ManagedObject* type);
    template<class T>
    static T* GetComponent(GameObject* self)
    {
        if (self == nullptr)
            Managed::RaiseNullReference();
        return static_cast<T*>(ComponentLookup::GameObjectFastPath(self, ComponentLookup::TypeOf<T>()));
    }
    template<class T>
    T* GetComponent()
    {
        return GetComponent<T>(this);
    }
    template<class T>
    T* GetComponentInChildren(bool includeInactive = false)
    {
        return ComponentLookup::Cast<T>(GetComponentInChildren(ComponentLookup::TypeOf<T>(), includeInactive));
    }
    template<class T>
    T* GetComponentInParent()
    {
        return ComponentLookup::Cast<T>(GetComponentInParent(ComponentLookup::TypeOf<T>()));
    }

    void GetComponents(Managed::ManagedObject* type, Managed::ManagedObject* resultList)
    {
        ComponentLookup::GetComponentsInternal(this, type, {false, false, true, false}, resultList);
    }
    Managed::ArrayOf<Component*> GetComponentsInChildren(Managed::ManagedObject* type, bool includeInactive = false)
    {
        return ComponentLookup::CastArray<Component>(
            ComponentLookup::GetComponentsInternal(this, type, {false, true, includeInactive, false}, nullptr));
    }
    template<class T>
    Managed::ArrayOf<T*> GetComponents()
    {
        return ComponentLookup::CastArray<T>(
            ComponentLookup::GetComponentsInternal(this, ComponentLookup::TypeOf<T>(), {true, false, true, false}, nullptr));
    }
    template<class T>
    void GetComponents(Managed::List<T*>* results)
    {
        ComponentLookup::GetComponentsInternal(this, ComponentLookup::TypeOf<T>(), {false, false, true, false}, results);
    }
    template<class T>
    Managed::ArrayOf<T*> GetComponentsInChildren(bool includeInactive = false)
    {
        return ComponentLookup::CastArray<T>(ComponentLookup::GetComponentsInternal(this, ComponentLookup::TypeOf<T>(),
                                                                                    {true, true, includeInactive, false}, nullptr));
    }
    template<class T>
    void GetComponentsInChildren(bool includeInactive, Managed::List<T*>* results)
    {
        ComponentLookup::GetComponentsInternal(this, ComponentLookup::TypeOf<T>(), {true, true, includeInactive, false}, results);
    }
    template<class T>
    Managed::ArrayOf<T*> GetComponentsInParent(bool includeInactive = false)
    {
        return ComponentLookup::CastArray<T>(ComponentLookup::GetComponentsInternal(this, ComponentLookup::TypeOf<T>(),
                                                                                    {true, true, includeInactive, true}, nullptr));
    }
    template<class T>
    void GetComponentsInParent(bool includeInactive, Managed::List<T*>* results)
    {
        ComponentLookup::GetComponentsInternal(this, ComponentLookup::TypeOf<T>(), {true, true, includeInactive, true}, results);
    }

    Transform* transform();
    GameObject* gameObject() { return this; }
    // The 32-bit handle of the object's scene.
    int32_t scene();
    int32_t layer();
    void set_layer(int32_t value);
    void SetActive(bool value);
    bool activeSelf();
    bool activeInHierarchy();
    bool isStatic();
    void set_isStatic(bool value);
    Managed::String* tag();
    void set_tag(Managed::String* value);
    bool CompareTag(Managed::String* tag);

    static GameObject* Find(Managed::String* name);
    static GameObject* FindGameObjectWithTag(Managed::String* tag);
    static Managed::ArrayOf<GameObject*> FindGameObjectsWithTag(Managed::String* tag);
    static GameObject* CreatePrimitive(int32_t type);

    void SendMessage(Managed::String* methodName, Managed::ManagedObject* value, SendMessageOptions options);
    void SendMessage(Managed::String* methodName) { SendMessage(methodName, nullptr, SendMessageOptions::RequireReceiver); }
    void SendMessage(Managed::String* methodName, Managed::ManagedObject* value) { SendMessage(methodName, value, SendMessageOptions::RequireReceiver); }
    void SendMessageUpwards(Managed::String* methodName, Managed::ManagedObject* value, SendMessageOptions options);
    void BroadcastMessage(Managed::String* methodName, Managed::ManagedObject* parameter, SendMessageOptions options);
};

template<class T>
Managed::ArrayOf<T*> Component::GetComponents()
{
    return RequireGameObject()->GetComponents<T>();
}
template<class T>
Managed::ArrayOf<T*> Component::GetComponentsInChildren(bool includeInactive)
{
    return RequireGameObject()->GetComponentsInChildren<T>(includeInactive);
}
template<class T>
void Component::GetComponentsInChildren(bool includeInactive, Managed::List<T*>* results)
{
    RequireGameObject()->GetComponentsInChildren<T>(includeInactive, results);
}
template<class T>
Managed::ArrayOf<T*> Component::GetComponentsInParent(bool includeInactive)
{
    return RequireGameObject()->GetComponentsInParent<T>(includeInactive);
}
template<class T>
void Component::GetComponentsInParent(bool includeInactive, Managed::List<T*>* results)
{
    RequireGameObject()->GetComponentsInParent<T>(includeInactive, results);
}

// List helpers of the list-filling members.
namespace NoAllocHelpers
{
// The array that holds the list's elements (it may be longer than the count).
Managed::Array* ExtractArrayFromList(Managed::ManagedObject* list);
inline int32_t SafeLength(const Managed::Array* array)
{
    return array != nullptr ? array->GetLength() : 0;
}
template<class T>
int32_t SafeLength(const Managed::List<T>* list)
{
    return list != nullptr ? list->GetCount() : 0;
}
} // namespace NoAllocHelpers

} // namespace VivovEngine
