// Bodies of the game-object, component and transform internal calls.

#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/InternalCallBodies.h"
#include "Runtime/Transform/Transform.h"

using namespace Scripting;

namespace
{
// The tag of a name as set_tag and CompareTag see it: unknown and empty names are logged with the
// game object as context and give -1.
int32_t TagFromName(ScriptingStringArgument& name, const GameObject& go)
{
    const core::string& text = name.ToCoreString();
    if (text.empty())
    {
        ErrorStringObject("Tag: tag name is null or empty.", go.GetInstanceID());
        return -1;
    }
    int32_t tag = StringToTag(text);
    if (tag == -1)
    {
        core::string message = core::string("Tag: ") + text + " is not defined.";
        ErrorStringObject(message.c_str(), go.GetInstanceID());
    }
    return tag;
}

Transform& TransformSelf(ObjectPtr self)
{
    return *GetSelfOrRaise<Transform>(self);
}
} // namespace

namespace GameObjectBindings
{
int32_t GetLayer(ObjectPtr self)
{
    return static_cast<int32_t>(GetSelfOrRaise<GameObject>(self)->GetLayer());
}

void SetLayer(ObjectPtr self, int32_t layer)
{
    // Negative values are as far out of range as 32 and beyond.
    GetSelfOrRaise<GameObject>(self)->SetLayer(static_cast<uint32_t>(layer));
}

bool GetActiveSelf(ObjectPtr self)
{
    return GetSelfOrRaise<GameObject>(self)->IsSelfActive();
}

bool GetActiveInHierarchy(ObjectPtr self)
{
    return GetSelfOrRaise<GameObject>(self)->IsActive();
}

void SetActive(ObjectPtr self, bool value)
{
    GetSelfOrRaise<GameObject>(self)->SetActive(value);
}

bool GetIsStaticDeprecated(ObjectPtr self)
{
    GetSelfOrRaise<GameObject>(self);
    return false;
}

void SetIsStaticDeprecated(ObjectPtr self, bool value)
{
    (void)value;
    GetSelfOrRaise<GameObject>(self);
}

StringPtr GetTag(ObjectPtr self)
{
    GameObject* go = GetSelfOrRaise<GameObject>(self);
    const core::string& name = TagToString(go->GetTag());
    if (name.empty())
        RaiseVivovException("GameObject has undefined tag!");
    return ScriptingStringNewLength(name.c_str(), name.size());
}

void SetTag(ObjectPtr self, StringPtr tag)
{
    GameObject* go = GetSelfOrRaise<GameObject>(self);
    ScriptingStringArgument name(tag);
    int32_t value = TagFromName(name, *go);
    if (value != -1)
        go->SetTag(static_cast<uint16_t>(value));
}

bool CompareTag(ObjectPtr self, StringPtr tag)
{
    GameObject* go = GetSelfOrRaise<GameObject>(self);
    ScriptingStringArgument name(tag);
    int32_t value = TagFromName(name, *go);
    return value != -1 && value == static_cast<int32_t>(go->GetTag());
}

ObjectPtr GetTransform(ObjectPtr self)
{
    return ScriptingWrapperFor(GetSelfOrRaise<GameObject>(self)->QueryTransform());
}

// The tag of a name for the static finds: an empty name and an unknown name raise.
static int32_t TagFromNameChecked(ScriptingStringArgument& name)
{
    const core::string& text = name.ToCoreString();
    if (text.empty())
        RaiseArgumentException("Tag: tag name is null or empty.");
    int32_t tag = StringToTag(text);
    if (tag == -1)
    {
        core::string message = core::string("Tag: ") + text + " is not defined.";
        RaiseVivovException("%s", message.c_str());
    }
    return tag;
}

template<class F>
static void ForEachActiveWithTag(int32_t tag, F&& f)
{
    GameObject::ActiveList& list = tag != 0 ? GameObject::GetTaggedActiveList() : GameObject::GetUntaggedActiveList();
    for (GameObject::ActiveListNode* n = list.head.next; n != &list.head; n = n->next)
    {
        if (n->owner != nullptr && n->owner->GetTag() == tag && !f(n->owner))
            return;
    }
}

ObjectPtr FindGameObjectWithTag(StringPtr tag)
{
    GameObject* found = nullptr;
    {
        ScriptingStringArgument name(tag);
        int32_t value = TagFromNameChecked(name);
        ForEachActiveWithTag(value, [&found](GameObject* go) {
            found = go;
            return false;
        });
    }
    return ScriptingWrapperFor(found);
}

ObjectPtr FindGameObjectsWithTag(StringPtr tag)
{
    std::vector<GameObject*> found;
    {
        ScriptingStringArgument name(tag);
        int32_t value = TagFromNameChecked(name);
        ForEachActiveWithTag(value, [&found](GameObject* go) {
            found.push_back(go);
            return true;
        });
    }
    ClassPtr element = FindModuleScriptClass("GameObject", "Core");
    if (element == nullptr)
        element = FindModuleScriptClass("Object", "Core");
    if (element == nullptr)
        RaiseArgumentException("Cannot unmarshal. No scripting class type for element!");
    ArrayPtr array = ScriptingArrayNew(element, sizeof(void*), static_cast<uint32_t>(found.size()));
    for (size_t i = 0; i < found.size(); ++i)
        ScriptingArraySetObject(array, static_cast<int32_t>(i), ScriptingWrapperFor(found[i]));
    return array;
}

ObjectPtr Find(StringPtr name)
{
    Transform* t = nullptr;
    {
        ScriptingStringArgument path(name);
        t = FindActiveTransformWithPath(path.c_str());
    }
    return t != nullptr ? ScriptingWrapperFor(t->GetGameObject()) : nullptr;
}

ObjectPtr CreatePrimitive(int32_t type)
{
    return ScriptingWrapperFor(::CreatePrimitive(type));
}

void Internal_CreateGameObject(ObjectPtr self, StringPtr name)
{
    // The script object is being constructed: it becomes the new game object's wrapper.
    GameObject* go = nullptr;
    {
        const char* classes[] = {"Transform", nullptr};
        ScriptingStringArgument text(name);
        go = CreateNamedGameObject(name != nullptr ? text.c_str() : "New Game Object", classes);
    }
    if (go == nullptr || self == nullptr)
        return;
    SetNativePtrOnScriptingWrapper(self, go);
    go->SetCachedScriptingObject(self);
}

void GetScene(ObjectPtr self, int32_t* scene)
{
    GameObject* go = GetSelfOrRaise<GameObject>(self);
    int handle = go->QueryTransform() != nullptr ? go->GetSceneHandle() : 0;
    *scene = handle < 0 ? 0 : handle;
}
} // namespace GameObjectBindings

namespace ComponentBindings
{
ObjectPtr GetGameObject(ObjectPtr self)
{
    Vivov::Component* c = GetSelfOrRaise<Vivov::Component>(self);
    return ScriptingWrapperFor(c->GetGameObject());
}

ObjectPtr GetTransform(ObjectPtr self)
{
    Vivov::Component* c = GetSelfOrRaise<Vivov::Component>(self);
    GameObject* go = c->GetGameObject();
    if (go == nullptr)
        RaiseVivovException("The component is not attached to any game object!");
    return ScriptingWrapperFor(go->QueryTransform());
}
} // namespace ComponentBindings

namespace BehaviourBindings
{
bool GetEnabled(ObjectPtr self)
{
    return GetSelfOrRaise<Behaviour>(self)->GetEnabled();
}

void SetEnabled(ObjectPtr self, bool value)
{
    GetSelfOrRaise<Behaviour>(self)->SetEnabled(value);
}

bool GetIsActiveAndEnabled(ObjectPtr self)
{
    return GetSelfOrRaise<Behaviour>(self)->IsAddedToManager();
}
} // namespace BehaviourBindings

namespace TransformBindings
{
void GetPosition(ObjectPtr self, Vector3f* out) { *out = TransformSelf(self).GetPosition(); }
void SetPosition(ObjectPtr self, const Vector3f* value) { TransformSelf(self).SetPosition(*value); }
void GetLocalPosition(ObjectPtr self, Vector3f* out) { *out = TransformSelf(self).GetLocalPosition(); }
void SetLocalPosition(ObjectPtr self, const Vector3f* value) { TransformSelf(self).SetLocalPosition(*value); }
void GetRotation(ObjectPtr self, Quaternionf* out) { *out = TransformSelf(self).GetRotation(); }
void SetRotation(ObjectPtr self, const Quaternionf* value) { TransformSelf(self).SetRotation(*value); }
void GetLocalRotation(ObjectPtr self, Quaternionf* out) { *out = TransformSelf(self).GetLocalRotation(); }
void SetLocalRotation(ObjectPtr self, const Quaternionf* value) { TransformSelf(self).SetLocalRotation(*value); }
void GetLocalScale(ObjectPtr self, Vector3f* out) { *out = TransformSelf(self).GetLocalScale(); }
void SetLocalScale(ObjectPtr self, const Vector3f* value) { TransformSelf(self).SetLocalScale(*value); }
void GetLossyScale(ObjectPtr self, Vector3f* out) { *out = TransformSelf(self).GetWorldScaleLossy(); }

void GetWorldToLocalMatrix(ObjectPtr self, Matrix4x4f* out)
{
    Matrix4x4f m = TransformSelf(self).GetWorldToLocalMatrix();
    std::memcpy(out, &m, sizeof(float) * 16);
}

void GetLocalToWorldMatrix(ObjectPtr self, Matrix4x4f* out)
{
    Matrix4x4f m = TransformSelf(self).GetLocalToWorldMatrix();
    std::memcpy(out, &m, sizeof(float) * 16);
}

void TransformDirection(ObjectPtr self, const Vector3f* v, Vector3f* out) { *out = TransformSelf(self).TransformDirection(*v); }
void InverseTransformDirection(ObjectPtr self, const Vector3f* v, Vector3f* out) { *out = TransformSelf(self).InverseTransformDirection(*v); }
void TransformPoint(ObjectPtr self, const Vector3f* v, Vector3f* out) { *out = TransformSelf(self).TransformPoint(*v); }
void InverseTransformPoint(ObjectPtr self, const Vector3f* v, Vector3f* out) { *out = TransformSelf(self).InverseTransformPoint(*v); }
void RotateAround(ObjectPtr self, const Vector3f* axis, float angle) { TransformSelf(self).RotateAround(*axis, angle); }
void LookAt(ObjectPtr self, const Vector3f* worldPosition, const Vector3f* worldUp)
{
    Vector3f target = *worldPosition;
    Vector3f up = *worldUp;
    TransformSelf(self).LookAt(target, up);
}

ObjectPtr GetParent(ObjectPtr self) { return ScriptingWrapperFor(TransformSelf(self).GetParent()); }

void SetParent(ObjectPtr self, ObjectPtr parent, bool worldPositionStays)
{
    Transform& t = TransformSelf(self);
    Transform* p = static_cast<Transform*>(GetCachedPtrFromScriptingWrapper(parent));
    t.SetParent(p, worldPositionStays ? Transform::kWorldPositionStays : Transform::kLocalPositionStays);
}

ObjectPtr GetRoot(ObjectPtr self) { return ScriptingWrapperFor(TransformSelf(self).GetRoot()); }
int32_t GetChildCount(ObjectPtr self) { return TransformSelf(self).GetChildCount(); }
void DetachChildren(ObjectPtr self) { TransformSelf(self).DetachChildren(); }
void SetAsFirstSibling(ObjectPtr self) { TransformSelf(self).SetSiblingIndex(0); }
void SetAsLastSibling(ObjectPtr self) { TransformSelf(self).SetSiblingIndex(2147483647); }
void SetSiblingIndex(ObjectPtr self, int32_t index) { TransformSelf(self).SetSiblingIndex(index); }
int32_t GetSiblingIndex(ObjectPtr self) { return TransformSelf(self).GetSiblingIndex(); }

ObjectPtr FindRelativeTransformWithPath(ObjectPtr self, StringPtr path, bool activeOnly)
{
    Transform& t = TransformSelf(self);
    if (path == nullptr)
        return nullptr;
    ScriptingStringArgument text(path);
    return ScriptingWrapperFor(Transform::FindRelativeTransformWithPath(t, text.c_str(), activeOnly));
}

bool IsChildOf(ObjectPtr self, ObjectPtr parent)
{
    Transform& t = TransformSelf(self);
    Transform* p = static_cast<Transform*>(GetCachedPtrFromScriptingWrapper(parent));
    if (p == nullptr)
        RaiseScriptingException(CreateArgumentNullException("parent"));
    return t.IsChildOf(*p);
}

bool GetHasChanged(ObjectPtr self) { return TransformSelf(self).GetHasChanged(); }
void SetHasChanged(ObjectPtr self, bool changed) { TransformSelf(self).SetHasChanged(changed); }

ObjectPtr GetChild(ObjectPtr self, int32_t index)
{
    Transform& t = TransformSelf(self);
    if (index < 0 || index >= t.GetChildCount())
        RaiseVivovException("%s", kTransformChildOutOfBounds);
    return ScriptingWrapperFor(t.GetChild(index));
}

int32_t GetHierarchyCapacity(ObjectPtr self) { return static_cast<int32_t>(TransformSelf(self).GetHierarchyCapacity()); }
void SetHierarchyCapacity(ObjectPtr self, int32_t capacity) { TransformSelf(self).SetHierarchyCapacityChecked(capacity); }
int32_t GetHierarchyCount(ObjectPtr self) { return TransformSelf(self).GetHierarchyCount(); }
} // namespace TransformBindings
