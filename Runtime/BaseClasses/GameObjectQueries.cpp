// Game object queries and small helpers.

#include "Runtime/BaseClasses/GameObjectQueries.h"

#include <cstdio>

#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/Transform.h"

namespace
{
bool IsScriptComponent(const Vivov::Component* c)
{
    return NativeType::MonoBehaviour.typeIndex != kTypeIndexUnassigned && c->IsDerivedFrom(&NativeType::MonoBehaviour);
}

template<class F>
void ForEachTagged(F visit)
{
    GameObject::ActiveList& list = GameObject::GetTaggedActiveList();
    for (GameObject::ActiveListNode* n = list.head.next; n != &list.head; n = n->next)
        if (!visit(n->owner))
            return;
}

void AppendMatching(GameObject& go, const TypeRecord* type, dynamic_array<Vivov::Component*>& out)
{
    for (int i = 0; i < go.GetComponentCount(); ++i)
        if (IsDerivedFrom(go.GetComponentTypeIndexAtIndex(i), type))
            out.push_back(go.GetComponentPtrAtIndex(i));
}

void CollectWalk(GameObject& go, bool testActive, const TypeRecord* type, dynamic_array<Vivov::Component*>& out)
{
    if (!testActive || go.IsActive())
        AppendMatching(go, type, out);
    Transform* t = go.QueryTransform();
    if (t == nullptr)
        return;
    for (int i = 0; i < t->GetChildCount(); ++i)
        if (Transform* c = t->GetChild(i))
            if (GameObject* cgo = c->GetGameObject())
                CollectWalk(*cgo, testActive, type, out);
}

int32_t LookUpTag(const char* name, const char*& failFormat, bool& argumentError)
{
    failFormat = nullptr;
    argumentError = false;
    if (name == nullptr || name[0] == '\0')
    {
        argumentError = true;
        failFormat = "Tag: tag name is null or empty.";
        return -1;
    }
    const int32_t tag = StringToTag(core::string(name));
    if (tag == -1)
        failFormat = "Tag: %s is not defined.";
    return tag;
}
} // namespace

GameObject* FindFirstActiveWithTag(uint32_t tag)
{
    GameObject* found = nullptr;
    ForEachTagged([&](GameObject* go) {
        if (go->GetTag() == tag)
        {
            found = go;
            return false;
        }
        return true;
    });
    return found;
}

void FindAllActiveWithTag(uint32_t tag, dynamic_array<GameObject*>& out)
{
    ForEachTagged([&](GameObject* go) {
        if (go->GetTag() == tag)
            out.push_back(go);
        return true;
    });
}

Vivov::Component* FindMainCamera()
{
    dynamic_array<GameObject*> cameras(kMemTempAlloc);
    FindAllActiveWithTag(kMainCameraTag, cameras);
    for (GameObject* go : cameras)
    {
        Vivov::Component* camera = go->QueryComponentByType(&NativeType::Camera);
        if (camera != nullptr && camera->GetEnabled())
            return camera;
    }
    return nullptr;
}

int32_t TagFromNameForScript(const char* name, ScriptError* error)
{
    const char* format;
    bool argumentError;
    const int32_t tag = LookUpTag(name, format, argumentError);
    if (format == nullptr)
        return tag;
    if (error != nullptr)
    {
        char buffer[5120];
        std::snprintf(buffer, sizeof(buffer), format, name != nullptr ? name : "");
        error->kind = argumentError ? ScriptError::kArgumentException : ScriptError::kEngineException;
        error->message = buffer;
    }
    return -1;
}

int32_t TagFromNameLogged(const char* name, GameObject* context)
{
    const char* format;
    bool argumentError;
    const int32_t tag = LookUpTag(name, format, argumentError);
    if (format == nullptr)
        return tag;
    char buffer[5120];
    std::snprintf(buffer, sizeof(buffer), format, name != nullptr ? name : "");
    ErrorStringObject(buffer, context != nullptr ? context->GetInstanceID() : 0);
    return -1;
}

Vivov::Component* FindComponentInParents(GameObject& gameObject, const TypeRecord* type)
{
    GameObject* go = &gameObject;
    while (go != nullptr)
    {
        if (Vivov::Component* c = go->QueryComponentByType(type))
            return c;
        Transform* t = go->QueryTransform();
        Transform* parent = t != nullptr ? t->GetParent() : nullptr;
        go = parent != nullptr ? parent->GetGameObject() : nullptr;
    }
    return nullptr;
}

void CollectComponentsInChildren(GameObject& gameObject, bool includeInactive, const TypeRecord* type,
                                 dynamic_array<Vivov::Component*>& out)
{
    CollectWalk(gameObject, !includeInactive, type, out);
}

void CollectAllComponentsInChildren(GameObject& gameObject, const TypeRecord* type, dynamic_array<Vivov::Component*>& out)
{
    CollectWalk(gameObject, false, type, out);
}

Vivov::Component* FindComponentOfClass(GameObject& gameObject, const TypeRecord* type, ScriptingClassPtr scriptClass)
{
    if (type != &NativeType::MonoBehaviour)
        return gameObject.QueryComponentByType(type);
    IScriptComponentServices* services = GetScriptComponentServices();
    if (scriptClass == nullptr || services == nullptr)
        return nullptr;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Vivov::Component* c = gameObject.GetComponentPtrAtIndex(i);
        if (c == nullptr || !IsScriptComponent(c))
            continue;
        ScriptingClassPtr k = services->GetScriptClassOfComponent(c);
        if (k != nullptr && (k == scriptClass || services->IsSubclassOf(k, scriptClass)))
            return c;
    }
    return nullptr;
}

int CountComponentsInRange(GameObject& gameObject, const TypeRecord* type)
{
    int n = 0;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        if (IsDerivedFrom(gameObject.GetComponentTypeIndexAtIndex(i), type))
            ++n;
    return n;
}

void SendMessageToAllActiveGameObjects(const MessageIdentifier& message, MessageArgument& argument)
{
    // Receivers may destroy any game object, so each is looked up again by its ID.
    dynamic_array<int32_t> ids(kMemTempAlloc);
    Object::FindInstanceIDsOfType(&NativeType::GameObject, ids);
    for (int32_t id : ids)
    {
        Object* o = InstanceIDMap::Find(id);
        if (o == nullptr || !o->IsDerivedFrom(&NativeType::GameObject))
            continue;
        GameObject* go = static_cast<GameObject*>(o);
        if (go->IsActive())
            go->SendMessageAny(message, argument);
    }
}

void ResetAndAwakeCreatedObject(Object& object)
{
    object.Reset();
    object.ResetWithSmartDefaults();
    object.AwakeAfterLoad(0);
}

core::string DescribeObject(Object* object)
{
    if (object == nullptr)
        return core::string("null");
    core::string kind;
    if (object->IsDerivedFrom(&NativeType::Component) && IsScriptComponent(static_cast<Vivov::Component*>(object)))
    {
        IScriptComponentServices* s = GetScriptComponentServices();
        ScriptingClassPtr k = s != nullptr ? s->GetScriptClassOfComponent(static_cast<Vivov::Component*>(object)) : nullptr;
        if (k != nullptr)
        {
            const char* ns = s->GetClassNamespace(k);
            if (ns != nullptr && ns[0] != '\0')
            {
                kind.append(ns);
                kind.append(".");
            }
            const char* name = s->GetClassName(k);
            kind.append(name != nullptr ? name : "");
        }
    }
    if (kind.empty())
    {
        kind.append("VivovEngine.");
        kind.append(object->GetType()->GetName());
    }
    core::string result(object->GetName());
    result.append(" (");
    result.append(kind.c_str());
    result.append(")");
    return result;
}

core::string HierarchyPathOf(Object* object)
{
    Transform* t = TransformOfObject(object);
    if (t == nullptr)
        return core::string();
    dynamic_array<Transform*> chain(kMemTempAlloc);
    for (Transform* p = t; p != nullptr; p = p->GetParent())
        chain.push_back(p);
    core::string path;
    for (size_t i = chain.size(); i-- > 0;)
    {
        path.append(chain[i]->GetName());
        if (i != 0)
            path.append("/");
    }
    return path;
}

core::string SceneHierarchyPathText(Object* object)
{
    core::string path = HierarchyPathOf(object);
    if (path.empty())
        return path;
    core::string text("Scene hierarchy path \"");
    text.append(path.c_str());
    text.append("\"");
    return text;
}

Transform* TransformOfObject(Object* object)
{
    if (object == nullptr)
        return nullptr;
    if (object->IsDerivedFrom(&NativeType::GameObject))
        return static_cast<GameObject*>(object)->QueryTransform();
    if (object->IsDerivedFrom(&NativeType::Component))
    {
        GameObject* go = static_cast<Vivov::Component*>(object)->GetGameObject();
        return go != nullptr ? go->QueryTransform() : nullptr;
    }
    return nullptr;
}
