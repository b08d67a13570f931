#include "Runtime/Mono/MonoBindings.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/ComponentQuery.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/BaseClasses/CloneObject.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"

using namespace Scripting;

namespace
{
MonoBehaviour* SelfBehaviour(ObjectPtr self)
{
    return GetSelfOrRaise<MonoBehaviour>(self);
}

core::string Text(StringPtr s)
{
    return ScriptingStringToCoreString(s);
}
} // namespace

namespace MonoBehaviourBindings
{
bool IsInvokingAll(ObjectPtr self)
{
    return SelfBehaviour(self)->IsInvokingAny();
}
bool IsInvoking(ObjectPtr self, StringPtr methodName)
{
    return SelfBehaviour(self)->IsInvoking(Text(methodName).c_str());
}
bool IsObjectMonoBehaviour(ObjectPtr object)
{
    return ::IsObjectMonoBehaviour(GetSelfOrRaise<Object>(object));
}
bool GetUseGUILayout(ObjectPtr self)
{
    return SelfBehaviour(self)->GetUseGUILayout();
}
void SetUseGUILayout(ObjectPtr self, bool value)
{
    SelfBehaviour(self)->SetUseGUILayout(value);
}
StringPtr GetScriptClassName(ObjectPtr self)
{
    MonoBehaviour* b = SelfBehaviour(self);
    if (MonoScript* script = dynamic_cast<MonoScript*>(InstanceIDMap::Find(b->GetScriptInstanceID())))
        return ScriptingStringNew(script->GetScriptClassName());
    if (ObjectPtr instance = b->GetInstance())
        return ScriptingStringNew(instance->GetClass()->GetName().c_str());
    return ScriptingStringNew("");
}
void CancelInvoke(ObjectPtr self, StringPtr methodName)
{
    SelfBehaviour(self)->CancelInvoke(Text(methodName).c_str());
}
void CancelInvokeAll(ObjectPtr self)
{
    SelfBehaviour(self)->CancelAllInvokes();
}
void InvokeDelayed(ObjectPtr self, StringPtr methodName, float time, float repeatRate)
{
    SelfBehaviour(self)->InvokeDelayed(Text(methodName).c_str(), time, repeatRate);
}
void StopAllCoroutines(ObjectPtr self)
{
    SelfBehaviour(self)->StopAllCoroutines();
}
void StopCoroutine(ObjectPtr self, StringPtr methodName)
{
    SelfBehaviour(self)->StopCoroutineByName(Text(methodName).c_str());
}
void StopCoroutineFromEnumeratorManaged(ObjectPtr self, ObjectPtr enumerator)
{
    SelfBehaviour(self)->StopCoroutineByEnumerator(enumerator);
}
void StopCoroutineManaged(ObjectPtr self, ObjectPtr coroutine)
{
    MonoBehaviour* b = SelfBehaviour(self);
    if (coroutine == nullptr)
        return;
    b->StopCoroutine(static_cast<Coroutine*>(GetNativePtrFromScriptingWrapper(coroutine)));
}
ObjectPtr StartCoroutineManaged(ObjectPtr self, StringPtr methodName, ObjectPtr value)
{
    return SelfBehaviour(self)->StartCoroutineByName(Text(methodName).c_str(), value);
}
ObjectPtr StartCoroutineManaged2(ObjectPtr self, ObjectPtr enumerator)
{
    return SelfBehaviour(self)->StartCoroutineFromEnumerator(enumerator);
}
} // namespace MonoBehaviourBindings

namespace GameObjectMessageBindings
{
void SendMessage(ObjectPtr self, StringPtr methodName, ObjectPtr value, int32_t)
{
    Scripting::SendScriptingMessage(*GetSelfOrRaise<GameObject>(self), Text(methodName), value);
}
void SendMessageUpwards(ObjectPtr self, StringPtr methodName, ObjectPtr value, int32_t)
{
    Scripting::SendScriptingMessageUpwards(*GetSelfOrRaise<GameObject>(self), Text(methodName), value);
}
void BroadcastMessage(ObjectPtr self, StringPtr methodName, ObjectPtr value, int32_t)
{
    Scripting::BroadcastScriptingMessage(*GetSelfOrRaise<GameObject>(self), Text(methodName), value);
}
void ComponentSendMessageUpwards(ObjectPtr self, StringPtr methodName, ObjectPtr value, int32_t)
{
    Vivov::Component* c = GetSelfOrRaise<Vivov::Component>(self);
    if (GameObject* go = c->GetGameObject())
        Scripting::SendScriptingMessageUpwards(*go, Text(methodName), value);
}
void ComponentBroadcastMessage(ObjectPtr self, StringPtr methodName, ObjectPtr value, int32_t)
{
    Vivov::Component* c = GetSelfOrRaise<Vivov::Component>(self);
    if (GameObject* go = c->GetGameObject())
        Scripting::BroadcastScriptingMessage(*go, Text(methodName), value);
}
ObjectPtr ComponentGetComponentByName(ObjectPtr self, StringPtr typeName)
{
    Vivov::Component* c = GetSelfOrRaise<Vivov::Component>(self);
    GameObject* go = c->GetGameObject();
    return go != nullptr ? GetComponentByName(*go, Text(typeName).c_str()) : nullptr;
}
ObjectPtr GetComponentsInternal(ObjectPtr self, ObjectPtr type, bool useSearchTypeAsArrayReturnType, bool recursive, bool includeInactive,
                                bool reverse, ObjectPtr resultList)
{
    ComponentQuery q;
    q.gameObject = GetSelfOrRaise<GameObject>(self);
    q.type = type;
    q.resultList = resultList;
    q.recursive = recursive;
    q.includeInactive = includeInactive;
    q.reverse = reverse ? 1 : 0;
    q.arrayOfRequestedType = useSearchTypeAsArrayReturnType;
    return QueryComponentsByTypeOrRaise(q);
}

void GetComponentFastPath(ObjectPtr self, ObjectPtr type, intptr_t oneFurtherThanResultValue)
{
    GameObject* go = GetSelfOrRaise<GameObject>(self);
    ObjectPtr* slot = reinterpret_cast<ObjectPtr*>(oneFurtherThanResultValue) - 1;
    *slot = GetComponentByTypeFastPath(*go, type);
}

ObjectPtr GetComponentInChildren(ObjectPtr self, ObjectPtr type, bool includeInactive)
{
    ComponentQuery q;
    q.gameObject = GetSelfOrRaise<GameObject>(self);
    q.type = type;
    q.single = 1;
    q.recursive = 1;
    q.includeInactive = includeInactive;
    q.arrayOfRequestedType = 1;
    return QueryComponentsByTypeOrRaise(q);
}

void ComponentGetComponentFastPath(ObjectPtr self, ObjectPtr type, intptr_t oneFurtherThanResultValue)
{
    Vivov::Component* c = GetSelfOrRaise<Vivov::Component>(self);
    ObjectPtr* slot = reinterpret_cast<ObjectPtr*>(oneFurtherThanResultValue) - 1;
    if (c->GetGameObject() == nullptr)
    {
        *slot = nullptr;
        RaiseNullException();
    }
    *slot = GetComponentByTypeFastPath(*c->GetGameObject(), type);
}

ObjectPtr AddComponentWithType(ObjectPtr self, ObjectPtr componentType)
{
    return MonoAddComponentWithType(*GetSelfOrRaise<GameObject>(self), componentType);
}

void ComponentGetComponentsForListInternal(ObjectPtr self, ObjectPtr type, ObjectPtr resultList)
{
    Vivov::Component* c = GetSelfOrRaise<Vivov::Component>(self);
    ComponentQuery q;
    q.gameObject = c->GetGameObject();
    q.type = type;
    q.resultList = resultList;
    q.includeInactive = 1;
    QueryComponentsByTypeOrRaise(q);
}
} // namespace GameObjectMessageBindings

namespace ObjectScriptingBindings
{
void Destroy(ObjectPtr object, float delay)
{
    Scripting::DestroyObjectFromScripting(GetInstanceIDFromScriptingWrapper(object), delay);
}
void DestroyImmediate(ObjectPtr object, bool allowDestroyingAssets)
{
    Scripting::DestroyObjectFromScriptingImmediate(object != nullptr ? GetCachedPtrFromScriptingWrapper(object) : nullptr, allowDestroyingAssets);
}
ArrayPtr FindObjectsOfType(ObjectPtr type)
{
    return FindObjectsOfTypeScripting(type, 1);
}
void DontDestroyOnLoad(ObjectPtr object)
{
    Object* target = GetSelfOrRaise<Object>(object);
    // Tools and tests without scenes have no scene manager: nothing to keep the object across.
    if (RuntimeSceneManager* scenes = GetSceneManagerPtr())
        scenes->DontDestroyOnLoad(target);
}
ArrayPtr FindObjectsOfTypeAll(ObjectPtr type)
{
    return FindObjectsOfTypeScripting(type, 2);
}
void UnloadAsset(ObjectPtr object)
{
    Scripting::UnloadAssetFromScripting(object != nullptr ? GetCachedPtrFromScriptingWrapper(object) : nullptr);
}
void CreateScriptableObject(ObjectPtr self)
{
    ::CreateScriptableObject(self);
}
ObjectPtr CreateScriptableObjectInstanceFromType(ObjectPtr type)
{
    return Scripting::CreateScriptableObjectWithType(type, true);
}
void ReleaseCoroutine(intptr_t record)
{
    // The script object's finalizer calls this, possibly on the collector's thread.
    Coroutine::ReleaseFromScriptObject(reinterpret_cast<Coroutine*>(record));
}
ArrayPtr TextAssetGetBytes(ObjectPtr self)
{
    return GetSelfOrRaise<TextAsset>(self)->CreateBytesArray();
}
StringPtr TextAssetGetText(ObjectPtr self)
{
    const core::string& text = GetSelfOrRaise<TextAsset>(self)->GetScript();
    return ScriptingStringNewLength(text.data(), text.size());
}
} // namespace ObjectScriptingBindings

namespace ObjectCloneBindings
{
ObjectPtr GetComponent(ObjectPtr self, ObjectPtr type)
{
    ComponentQuery q;
    q.gameObject = GetSelfOrRaise<GameObject>(self);
    q.type = type;
    q.single = 1;
    q.includeInactive = 1;
    q.arrayOfRequestedType = 1;
    return QueryComponentsByTypeOrRaise(q);
}
ObjectPtr GetComponentInParent(ObjectPtr self, ObjectPtr type)
{
    ComponentQuery q;
    q.gameObject = GetSelfOrRaise<GameObject>(self);
    q.type = type;
    q.single = 1;
    q.recursive = 1;
    q.reverse = 1;
    q.arrayOfRequestedType = 1;
    return QueryComponentsByTypeOrRaise(q);
}
ObjectPtr CloneSingle(ObjectPtr source)
{
    return ScriptingWrapperFor(CloneObject(*GetSelfOrRaise<Object>(source)));
}
ObjectPtr CloneSingleWithParent(ObjectPtr source, ObjectPtr parent, bool worldPositionStays)
{
    Object* s = GetSelfOrRaise<Object>(source);
    Transform* p = GetSelfOrRaise<Transform>(parent);
    return ScriptingWrapperFor(CloneObject(*s, *p, worldPositionStays));
}
ObjectPtr InstantiateSingle(ObjectPtr source, const Vector3f* position, const Quaternionf* rotation)
{
    return ScriptingWrapperFor(InstantiateObject(*GetSelfOrRaise<Object>(source), *position, *rotation));
}
ObjectPtr InstantiateSingleWithParent(ObjectPtr source, ObjectPtr parent, const Vector3f* position, const Quaternionf* rotation)
{
    Object* s = GetSelfOrRaise<Object>(source);
    Transform* p = GetSelfOrRaise<Transform>(parent);
    return ScriptingWrapperFor(InstantiateObject(*s, *p, *position, *rotation));
}
} // namespace ObjectCloneBindings

namespace RectTransformBindings
{
namespace
{
::UI::RectTransform* Rect(ObjectPtr self)
{
    return GetSelfOrRaise<::UI::RectTransform>(self);
}
} // namespace
void GetRect(ObjectPtr self, float* rect)
{
    const ::UI::RectTransform::Rect r = Rect(self)->GetRect();
    rect[0] = r.x;
    rect[1] = r.y;
    rect[2] = r.width;
    rect[3] = r.height;
}
void GetAnchorMin(ObjectPtr self, Vector2f* out)
{
    *out = Rect(self)->GetAnchorMin();
}
void SetAnchorMin(ObjectPtr self, const Vector2f* value)
{
    Rect(self)->SetAnchorMin(*value);
}
void GetAnchorMax(ObjectPtr self, Vector2f* out)
{
    *out = Rect(self)->GetAnchorMax();
}
void SetAnchorMax(ObjectPtr self, const Vector2f* value)
{
    Rect(self)->SetAnchorMax(*value);
}
void GetAnchoredPosition(ObjectPtr self, Vector2f* out)
{
    *out = Rect(self)->GetAnchoredPosition();
}
void SetAnchoredPosition(ObjectPtr self, const Vector2f* value)
{
    Rect(self)->SetAnchoredPosition(*value);
}
void GetSizeDelta(ObjectPtr self, Vector2f* out)
{
    *out = Rect(self)->GetSizeDelta();
}
void SetSizeDelta(ObjectPtr self, const Vector2f* value)
{
    Rect(self)->SetSizeDelta(*value);
}
void GetPivot(ObjectPtr self, Vector2f* out)
{
    *out = Rect(self)->GetPivot();
}
void SetPivot(ObjectPtr self, const Vector2f* value)
{
    Rect(self)->SetPivot(*value);
}
} // namespace RectTransformBindings
