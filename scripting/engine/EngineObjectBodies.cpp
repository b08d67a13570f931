// Engine sides of the internal calls of game objects, components and script behaviours that this
// part of the API provides: component lookups by script type, messages by method name, delayed
// calls and coroutines. Each body refuses a null or destroyed object with the null-reference
// error before doing anything.

#include <cstring>
#include <mutex>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectQueries.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Transform/Transform.h"
#include "platform/managed/Collections.h"
#include "platform/managed/Corlib.h"
#include "scripting/engine/EngineObjects.h"
#include "scripting/engine/UnsafeUtility.h"

using Managed::ManagedObject;
using Managed::String;

namespace VivovEngine
{
namespace
{
// ---- component lookups -------------------------------------------------------------------------

struct ComponentQuery
{
    const Managed::Class* scriptClass = nullptr;
    const TypeRecord* nativeType = nullptr;

    explicit ComponentQuery(ManagedObject* typeObject)
    {
        scriptClass = Managed::ClassFromTypeObject(typeObject);
        nativeType = FindNativeTypeForScriptClass(scriptClass);
    }
    bool Valid() const { return nativeType != nullptr; }
    bool Matches(Vivov::Component* c) const
    {
        if (c == nullptr || !c->IsDerivedFrom(nativeType))
            return false;
        if (nativeType != &NativeType::MonoBehaviour && !nativeType->IsDerivedFrom(&NativeType::MonoBehaviour))
            return true;
        // Script components match by their script class.
        auto* behaviour = dynamic_cast<MonoBehaviour*>(c);
        const Managed::Class* k = behaviour != nullptr ? behaviour->GetClass() : nullptr;
        return k != nullptr && k->IsSubclassOf(scriptClass, false);
    }
    void Collect(GameObject& go, dynamic_array<Vivov::Component*>& out) const
    {
        for (int i = 0; i < go.GetComponentCount(); ++i)
            if (Matches(go.GetComponentPtrAtIndex(i)))
                out.push_back(go.GetComponentPtrAtIndex(i));
    }
    Vivov::Component* First(GameObject& go) const
    {
        for (int i = 0; i < go.GetComponentCount(); ++i)
            if (Matches(go.GetComponentPtrAtIndex(i)))
                return go.GetComponentPtrAtIndex(i);
        return nullptr;
    }
};

Transform* TransformOf(GameObject& go)
{
    return go.QueryComponent<Transform>();
}

void CollectDown(GameObject& go, const ComponentQuery& query, bool includeInactive, dynamic_array<Vivov::Component*>& out)
{
    if (includeInactive || go.IsActive())
        query.Collect(go, out);
    Transform* t = TransformOf(go);
    if (t == nullptr)
        return;
    for (int i = 0; i < t->GetChildCount(); ++i)
        if (Transform* child = t->GetChild(i))
            if (GameObject* childGo = child->GetGameObject())
                CollectDown(*childGo, query, includeInactive, out);
}

void CollectUp(GameObject& go, const ComponentQuery& query, bool includeInactive, dynamic_array<Vivov::Component*>& out)
{
    for (GameObject* current = &go; current != nullptr;)
    {
        if (includeInactive || current->IsActive())
            query.Collect(*current, out);
        Transform* t = TransformOf(*current);
        Transform* parent = t != nullptr ? t->GetParent() : nullptr;
        current = parent != nullptr ? parent->GetGameObject() : nullptr;
    }
}

GameObject* GameObjectOfComponent(Scripting::ObjectPtr self)
{
    auto* component = static_cast<Vivov::Component*>(GetSelfOrRaise<Object>(self));
    GameObject* go = component->GetGameObject();
    if (go == nullptr)
        RaiseNullException();
    return go;
}

void FastPathInto(GameObject& go, ManagedObject* type, void* slotSecondWord)
{
    ComponentQuery query(type);
    Vivov::Component* found = query.Valid() ? query.First(go) : nullptr;
    // The caller's result slot is the word before the address it passed.
    auto** slot = static_cast<ManagedObject**>(slotSecondWord) - 1;
    *slot = found != nullptr ? Scripting::ScriptingWrapperFor(found) : nullptr;
}

void GameObject_GetComponentFastPath(Scripting::ObjectPtr self, ManagedObject* type, void* slotSecondWord)
{
    FastPathInto(*GetSelfOrRaise<GameObject>(self), type, slotSecondWord);
}

void Component_GetComponentFastPath(Scripting::ObjectPtr self, ManagedObject* type, void* slotSecondWord)
{
    FastPathInto(*GameObjectOfComponent(self), type, slotSecondWord);
}

ManagedObject* GameObject_GetComponent(Scripting::ObjectPtr self, ManagedObject* type)
{
    GameObject* go = GetSelfOrRaise<GameObject>(self);
    ComponentQuery query(type);
    Vivov::Component* found = query.Valid() ? query.First(*go) : nullptr;
    return found != nullptr ? Scripting::ScriptingWrapperFor(found) : nullptr;
}

ManagedObject* GameObject_GetComponentsInternal(Scripting::ObjectPtr self, ManagedObject* type, bool typedResult, bool recursive,
                                                bool includeInactive, bool reverse, ManagedObject* resultList)
{
    GameObject* go = GetSelfOrRaise<GameObject>(self);
    ComponentQuery query(type);
    dynamic_array<Vivov::Component*> found;
    if (query.Valid())
    {
        if (!recursive)
            query.Collect(*go, found);
        else if (reverse)
            CollectUp(*go, query, includeInactive, found);
        else
            CollectDown(*go, query, includeInactive, found);
    }
    if (resultList != nullptr)
    {
        // Every list of references shares one layout.
        auto* list = reinterpret_cast<Managed::List<ManagedObject*>*>(resultList);
        list->Clear();
        for (Vivov::Component* c : found)
            list->Add(Scripting::ScriptingWrapperFor(c));
        return nullptr;
    }
    const Managed::Class* objectClass = GetEngineObjectScriptClass();
    const Managed::Class* elementClass = typedResult && query.scriptClass != nullptr ? query.scriptClass : objectClass;
    if (const Managed::Image* image = objectClass != nullptr ? objectClass->GetImage() : nullptr; !typedResult && image != nullptr)
        if (const Managed::Class* component = image->FindClass("VivovEngine", "Component"))
            elementClass = component;
    Managed::Array* array = Managed::Array::New(elementClass, static_cast<int32_t>(found.size()));
    for (size_t i = 0; i < found.size(); ++i)
        static_cast<Managed::ArrayOf<ManagedObject*>*>(array)->GetUnchecked(static_cast<int32_t>(i)) =
            Scripting::ScriptingWrapperFor(found[i]);
    return array;
}

// ---- messages ----------------------------------------------------------------------------------

void GameObject_SendMessage(Scripting::ObjectPtr self, String* methodName, ManagedObject* value, int32_t)
{
    GameObject* go = GetSelfOrRaise<GameObject>(self);
    SendMessageToBehaviours(*go, Managed::ToUTF8(methodName).c_str(), value);
}

void GameObject_SendMessageUpwards(Scripting::ObjectPtr self, String* methodName, ManagedObject* value, int32_t)
{
    GameObject* go = GetSelfOrRaise<GameObject>(self);
    SendMessageUpwardsToBehaviours(*go, Managed::ToUTF8(methodName).c_str(), value);
}

void GameObject_BroadcastMessage(Scripting::ObjectPtr self, String* methodName, ManagedObject* value, int32_t)
{
    GameObject* go = GetSelfOrRaise<GameObject>(self);
    BroadcastMessageToBehaviours(*go, Managed::ToUTF8(methodName).c_str(), value);
}

void Component_SendMessageUpwards(Scripting::ObjectPtr self, String* methodName, ManagedObject* value, int32_t)
{
    SendMessageUpwardsToBehaviours(*GameObjectOfComponent(self), Managed::ToUTF8(methodName).c_str(), value);
}

void Component_BroadcastMessage(Scripting::ObjectPtr self, String* methodName, ManagedObject* value, int32_t)
{
    BroadcastMessageToBehaviours(*GameObjectOfComponent(self), Managed::ToUTF8(methodName).c_str(), value);
}

// ---- script behaviours -------------------------------------------------------------------------

MonoBehaviour* Behaviour(Scripting::ObjectPtr self)
{
    Object* native = GetSelfOrRaise<Object>(self);
    auto* behaviour = dynamic_cast<MonoBehaviour*>(native);
    if (behaviour == nullptr)
        RaiseNullException();
    return behaviour;
}

void InvokeDelayed(Scripting::ObjectPtr self, String* methodName, float time, float repeatRate)
{
    Behaviour(self)->InvokeDelayed(Managed::ToUTF8(methodName).c_str(), time, repeatRate);
}

void CancelInvoke(Scripting::ObjectPtr self, String* methodName)
{
    Behaviour(self)->CancelInvoke(Managed::ToUTF8(methodName).c_str());
}

void CancelInvokeAll(Scripting::ObjectPtr self)
{
    Behaviour(self)->CancelAllInvokes();
}

bool IsInvoking(Scripting::ObjectPtr self, String* methodName)
{
    return Behaviour(self)->IsInvoking(Managed::ToUTF8(methodName).c_str());
}

bool IsInvokingAll(Scripting::ObjectPtr self)
{
    return Behaviour(self)->IsInvokingAny();
}

bool IsObjectMonoBehaviourBody(Scripting::ObjectPtr object)
{
    return IsObjectMonoBehaviour(GetSelfOrRaise<Object>(object));
}

ManagedObject* StartCoroutineManaged2(Scripting::ObjectPtr self, ManagedObject* enumerator)
{
    ReleasePendingCoroutineHandles();
    return Behaviour(self)->StartCoroutineFromEnumerator(enumerator);
}

ManagedObject* StartCoroutineManaged(Scripting::ObjectPtr self, String* methodName, ManagedObject* value)
{
    ReleasePendingCoroutineHandles();
    return Behaviour(self)->StartCoroutineByName(Managed::ToUTF8(methodName).c_str(), value);
}

void StopCoroutineByName(Scripting::ObjectPtr self, String* methodName)
{
    Behaviour(self)->StopCoroutineByName(Managed::ToUTF8(methodName).c_str());
}

void StopCoroutineFromEnumerator(Scripting::ObjectPtr self, ManagedObject* enumerator)
{
    Behaviour(self)->StopCoroutineByEnumerator(enumerator);
}

void StopCoroutineManaged(Scripting::ObjectPtr self, ManagedObject* coroutine)
{
    MonoBehaviour* behaviour = Behaviour(self);
    if (coroutine == nullptr)
        return;
    // The handle's first field is the native coroutine.
    void* record = nullptr;
    std::memcpy(&record, reinterpret_cast<const char*>(coroutine) + Managed::kObjectHeaderSize, sizeof record);
    behaviour->StopCoroutine(static_cast<::Coroutine*>(record));
}

void StopAllCoroutines(Scripting::ObjectPtr self)
{
    Behaviour(self)->StopAllCoroutines();
}

bool GetUseGUILayout(Scripting::ObjectPtr self)
{
    return Behaviour(self)->GetUseGUILayout();
}

void SetUseGUILayout(Scripting::ObjectPtr self, bool value)
{
    Behaviour(self)->SetUseGUILayout(value);
}

String* GetScriptClassName(Scripting::ObjectPtr self)
{
    MonoBehaviour* behaviour = Behaviour(self);
    const Managed::Class* k = behaviour->GetClass();
    return k != nullptr ? String::New(k->GetName()) : nullptr;
}

// Handles are finalized on the collector's thread, while the coroutine records belong to the main
// thread: releases from elsewhere wait in this list until the main thread next drains it.
std::mutex g_PendingReleaseLock;
std::vector<::Coroutine*> g_PendingReleases;

void ReleaseCoroutine(void* record)
{
    if (record == nullptr)
        return;
    if (CurrentThread::IsMainThread())
    {
        ::Coroutine::CleanupCoroutineGC(static_cast<::Coroutine*>(record));
        return;
    }
    std::lock_guard<std::mutex> guard(g_PendingReleaseLock);
    g_PendingReleases.push_back(static_cast<::Coroutine*>(record));
}

template<class F>
void Add(const char* name, F f)
{
    ::AddInternalCall(name, reinterpret_cast<const void*>(f));
}
} // namespace

void ReleasePendingCoroutineHandles()
{
    std::vector<::Coroutine*> pending;
    {
        std::lock_guard<std::mutex> guard(g_PendingReleaseLock);
        pending.swap(g_PendingReleases);
    }
    for (::Coroutine* record : pending)
        ::Coroutine::CleanupCoroutineGC(record);
}

void RegisterEngineObjectInternalCalls()
{
    Add("VivovEngine.Coroutine::ReleaseCoroutine", &ReleaseCoroutine);
    Add("VivovEngine.GameObject::GetComponentFastPath", &GameObject_GetComponentFastPath);
    Add("VivovEngine.Component::GetComponentFastPath", &Component_GetComponentFastPath);
    Add("VivovEngine.GameObject::GetComponent", &GameObject_GetComponent);
    Add("VivovEngine.GameObject::GetComponentsInternal", &GameObject_GetComponentsInternal);
    Add("VivovEngine.GameObject::SendMessage", &GameObject_SendMessage);
    Add("VivovEngine.GameObject::SendMessageUpwards", &GameObject_SendMessageUpwards);
    Add("VivovEngine.GameObject::BroadcastMessage", &GameObject_BroadcastMessage);
    Add("VivovEngine.Component::SendMessageUpwards", &Component_SendMessageUpwards);
    Add("VivovEngine.Component::BroadcastMessage", &Component_BroadcastMessage);
    Add("VivovEngine.MonoBehaviour::InvokeDelayed", &InvokeDelayed);
    Add("VivovEngine.MonoBehaviour::CancelInvoke", &CancelInvoke);
    Add("VivovEngine.MonoBehaviour::Internal_CancelInvokeAll", &CancelInvokeAll);
    Add("VivovEngine.MonoBehaviour::IsInvoking", &IsInvoking);
    Add("VivovEngine.MonoBehaviour::Internal_IsInvokingAll", &IsInvokingAll);
    Add("VivovEngine.MonoBehaviour::IsObjectMonoBehaviour", &IsObjectMonoBehaviourBody);
    Add("VivovEngine.MonoBehaviour::StartCoroutineManaged2", &StartCoroutineManaged2);
    Add("VivovEngine.MonoBehaviour::StartCoroutineManaged", &StartCoroutineManaged);
    Add("VivovEngine.MonoBehaviour::StopCoroutine", &StopCoroutineByName);
    Add("VivovEngine.MonoBehaviour::StopCoroutineFromEnumeratorManaged", &StopCoroutineFromEnumerator);
    Add("VivovEngine.MonoBehaviour::StopCoroutineManaged", &StopCoroutineManaged);
    Add("VivovEngine.MonoBehaviour::StopAllCoroutines", &StopAllCoroutines);
    Add("VivovEngine.MonoBehaviour::get_useGUILayout", &GetUseGUILayout);
    Add("VivovEngine.MonoBehaviour::set_useGUILayout", &SetUseGUILayout);
    Add("VivovEngine.MonoBehaviour::GetScriptClassName", &GetScriptClassName);
    RegisterUnsafeUtilityInternalCalls();
}

} // namespace VivovEngine
