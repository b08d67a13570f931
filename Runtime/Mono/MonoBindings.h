#pragma once
// The internal-call bodies of the script component classes: MonoBehaviour (invokes, coroutines,
// GUI layout flag, script class name), messages by name of GameObject and Component, the string
// form of Component.GetComponent, Object.Destroy / DestroyImmediate / FindObjectsOfType /
// DontDestroyOnLoad, Resources.FindObjectsOfTypeAll, the Coroutine object's release, TextAsset's
// contents and the playable handle's validity and type query.

#include <cstdint>

#include "Runtime/Scripting/ScriptingRuntime.h"

struct Vector2f;
struct Vector3f;
struct Quaternionf;

namespace MonoBehaviourBindings
{
bool IsInvokingAll(Scripting::ObjectPtr self);
bool IsInvoking(Scripting::ObjectPtr self, Scripting::StringPtr methodName);
bool IsObjectMonoBehaviour(Scripting::ObjectPtr object);
bool GetUseGUILayout(Scripting::ObjectPtr self);
void SetUseGUILayout(Scripting::ObjectPtr self, bool value);
Scripting::StringPtr GetScriptClassName(Scripting::ObjectPtr self);
void CancelInvoke(Scripting::ObjectPtr self, Scripting::StringPtr methodName);
void CancelInvokeAll(Scripting::ObjectPtr self);
void InvokeDelayed(Scripting::ObjectPtr self, Scripting::StringPtr methodName, float time, float repeatRate);
void StopAllCoroutines(Scripting::ObjectPtr self);
void StopCoroutine(Scripting::ObjectPtr self, Scripting::StringPtr methodName);
void StopCoroutineFromEnumeratorManaged(Scripting::ObjectPtr self, Scripting::ObjectPtr enumerator);
void StopCoroutineManaged(Scripting::ObjectPtr self, Scripting::ObjectPtr coroutine);
Scripting::ObjectPtr StartCoroutineManaged(Scripting::ObjectPtr self, Scripting::StringPtr methodName, Scripting::ObjectPtr value);
Scripting::ObjectPtr StartCoroutineManaged2(Scripting::ObjectPtr self, Scripting::ObjectPtr enumerator);
} // namespace MonoBehaviourBindings

namespace GameObjectMessageBindings
{
void SendMessage(Scripting::ObjectPtr self, Scripting::StringPtr methodName, Scripting::ObjectPtr value, int32_t options);
void SendMessageUpwards(Scripting::ObjectPtr self, Scripting::StringPtr methodName, Scripting::ObjectPtr value, int32_t options);
void BroadcastMessage(Scripting::ObjectPtr self, Scripting::StringPtr methodName, Scripting::ObjectPtr value, int32_t options);
void ComponentSendMessageUpwards(Scripting::ObjectPtr self, Scripting::StringPtr methodName, Scripting::ObjectPtr value, int32_t options);
void ComponentBroadcastMessage(Scripting::ObjectPtr self, Scripting::StringPtr methodName, Scripting::ObjectPtr value, int32_t options);
Scripting::ObjectPtr ComponentGetComponentByName(Scripting::ObjectPtr self, Scripting::StringPtr typeName);
Scripting::ObjectPtr GetComponentsInternal(Scripting::ObjectPtr self, Scripting::ObjectPtr type, bool useSearchTypeAsArrayReturnType,
                                           bool recursive, bool includeInactive, bool reverse, Scripting::ObjectPtr resultList);
void GetComponentFastPath(Scripting::ObjectPtr self, Scripting::ObjectPtr type, intptr_t oneFurtherThanResultValue);
Scripting::ObjectPtr GetComponentInChildren(Scripting::ObjectPtr self, Scripting::ObjectPtr type, bool includeInactive);
void ComponentGetComponentFastPath(Scripting::ObjectPtr self, Scripting::ObjectPtr type, intptr_t oneFurtherThanResultValue);
Scripting::ObjectPtr AddComponentWithType(Scripting::ObjectPtr self, Scripting::ObjectPtr componentType);
void ComponentGetComponentsForListInternal(Scripting::ObjectPtr self, Scripting::ObjectPtr type, Scripting::ObjectPtr resultList);
} // namespace GameObjectMessageBindings

namespace ObjectScriptingBindings
{
void Destroy(Scripting::ObjectPtr object, float delay);
void DestroyImmediate(Scripting::ObjectPtr object, bool allowDestroyingAssets);
Scripting::ArrayPtr FindObjectsOfType(Scripting::ObjectPtr type);
// Moves the object's game object (a component's owner) into the scene kept across scene loads;
// a null or destroyed object raises the null-reference exception.
void DontDestroyOnLoad(Scripting::ObjectPtr object);
Scripting::ArrayPtr FindObjectsOfTypeAll(Scripting::ObjectPtr type);
void ReleaseCoroutine(intptr_t record);
void UnloadAsset(Scripting::ObjectPtr object);
void CreateScriptableObject(Scripting::ObjectPtr self);
Scripting::ObjectPtr CreateScriptableObjectInstanceFromType(Scripting::ObjectPtr type);
Scripting::ArrayPtr TextAssetGetBytes(Scripting::ObjectPtr self);
Scripting::StringPtr TextAssetGetText(Scripting::ObjectPtr self);
} // namespace ObjectScriptingBindings

namespace ObjectCloneBindings
{
Scripting::ObjectPtr GetComponent(Scripting::ObjectPtr self, Scripting::ObjectPtr type);
Scripting::ObjectPtr GetComponentInParent(Scripting::ObjectPtr self, Scripting::ObjectPtr type);
Scripting::ObjectPtr CloneSingle(Scripting::ObjectPtr source);
Scripting::ObjectPtr CloneSingleWithParent(Scripting::ObjectPtr source, Scripting::ObjectPtr parent, bool worldPositionStays);
Scripting::ObjectPtr InstantiateSingle(Scripting::ObjectPtr source, const Vector3f* position, const Quaternionf* rotation);
Scripting::ObjectPtr InstantiateSingleWithParent(Scripting::ObjectPtr source, Scripting::ObjectPtr parent, const Vector3f* position,
                                                 const Quaternionf* rotation);
} // namespace ObjectCloneBindings

namespace RectTransformBindings
{
void GetRect(Scripting::ObjectPtr self, float* rect);
void GetAnchorMin(Scripting::ObjectPtr self, Vector2f* out);
void SetAnchorMin(Scripting::ObjectPtr self, const Vector2f* value);
void GetAnchorMax(Scripting::ObjectPtr self, Vector2f* out);
void SetAnchorMax(Scripting::ObjectPtr self, const Vector2f* value);
void GetAnchoredPosition(Scripting::ObjectPtr self, Vector2f* out);
void SetAnchoredPosition(Scripting::ObjectPtr self, const Vector2f* value);
void GetSizeDelta(Scripting::ObjectPtr self, Vector2f* out);
void SetSizeDelta(Scripting::ObjectPtr self, const Vector2f* value);
void GetPivot(Scripting::ObjectPtr self, Vector2f* out);
void SetPivot(Scripting::ObjectPtr self, const Vector2f* value);
} // namespace RectTransformBindings
