#include "Runtime/Mono/ComponentQuery.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Transform/Transform.h"
#include "platform/managed/Corlib.h"

using namespace Scripting;

namespace
{
// The fields of a script List`1 of references after the object header: items, count, version.
// The list may be of any C++ type the runtime built it as, so its fields are reached through their
// place, not through a cast to a list type.
struct ScriptListFields
{
    Managed::Array* items;
    int32_t size;
    int32_t version;
};
static_assert(sizeof(Managed::ManagedObject) == 16, "list fields start after the header");
ScriptListFields* ListFieldsOf(ObjectPtr list)
{
    return reinterpret_cast<ScriptListFields*>(reinterpret_cast<char*>(list) + sizeof(Managed::ManagedObject));
}

struct Matcher
{
    ComponentQueryKind kind;
    const TypeRecord* native;
    ClassPtr klass;

    bool Matches(Vivov::Component* c) const
    {
        if (c == nullptr)
            return false;
        switch (kind)
        {
            case kComponentQueryNative:
                return c->IsDerivedFrom(native);
            case kComponentQueryScriptClass:
            {
                MonoBehaviour* b = dynamic_cast<MonoBehaviour*>(c);
                return b != nullptr && b->GetClass() != nullptr && b->GetClass()->IsSubclassOf(klass, false);
            }
            default:
            {
                ClassPtr scriptClass = nullptr;
                if (MonoBehaviour* b = dynamic_cast<MonoBehaviour*>(c))
                    scriptClass = b->GetClass();
                else
                    scriptClass = GetScriptingClassForNativeType(c->GetType());
                return scriptClass != nullptr && scriptClass->IsSubclassOf(klass, true);
            }
        }
    }
};

// Single form: true at the first match.
bool SearchOne(GameObject& go, bool includeInactive, const Matcher& m, bool single, std::vector<Object*>& found)
{
    if (!includeInactive && !go.IsActive())
        return false;
    for (int i = 0; i < go.GetComponentCount(); ++i)
    {
        Vivov::Component* c = go.GetComponentPtrAtIndex(i);
        if (!m.Matches(c))
            continue;
        if (found.empty())
            found.reserve(10);
        found.push_back(c);
        if (single)
            return true;
    }
    return false;
}

ObjectPtr HierarchyException()
{
    return CreateCorlibException("System", "InvalidOperationException", "%s",
                                 "Accessing game object transform hiearchy before loading of scene has completed. This is not allowed.");
}

// Downwards, depth first; true when the single form is done (match or error).
bool SearchDown(GameObject& go, bool includeInactive, const Matcher& m, bool single, std::vector<Object*>& found, ObjectPtr* exception)
{
    if (SearchOne(go, true, m, single, found) && single)
        return true;
    Transform* t = go.QueryTransform();
    if (t == nullptr)
        return false;
    for (int i = 0; i < t->GetChildCount(); ++i)
    {
        GameObject* child = t->GetChild(i)->GetGameObject();
        if (child == nullptr)
        {
            *exception = HierarchyException();
            if (single)
                return true;
            continue;
        }
        if (child->IsSelfActive() || includeInactive)
            if (SearchDown(*child, includeInactive, m, single, found, exception) && single)
                return true;
    }
    return false;
}
} // namespace

ComponentQueryKind ClassifyComponentQueryType(ClassPtr klass, const TypeRecord** nativeType)
{
    *nativeType = nullptr;
    const TypeRecord* native = nullptr;
    if (MonoManager* manager = GetMonoManager())
        native = manager->NativeTypeForScriptClass(klass);
    if (native == nullptr && klass != nullptr && klass->GetNamespace() == "VivovEngine")
    {
        const TypeRecord* byName = FindNativeTypeForScriptClass(klass);
        if (byName != nullptr && !byName->IsDerivedFrom(&NativeType::MonoBehaviour) && std::string(byName->className) == klass->GetName())
            native = byName;
    }
    if (native != nullptr)
    {
        *nativeType = native;
        return kComponentQueryNative;
    }
    if (klass != nullptr && klass->IsInterface())
        return kComponentQueryInterface;
    return kComponentQueryScriptClass;
}

void FillScriptListWithComponents(ObjectPtr list, ClassPtr elementClass, const std::vector<Object*>& found)
{
    ScriptListFields* l = ListFieldsOf(list);
    const int32_t count = static_cast<int32_t>(found.size());
    if (l->items == nullptr || l->items->GetLength() < count)
        l->items = static_cast<Managed::Array*>(ScriptingArrayNew(elementClass, sizeof(void*), static_cast<uint32_t>(count)));
    for (int32_t i = 0; i < count; ++i)
        ScriptingArraySetObject(l->items, i, ScriptingWrapperFor(found[static_cast<size_t>(i)]));
    l->size = count;
    ++l->version;
}

ObjectPtr QueryComponentsByType(const ComponentQuery& query, ObjectPtr* exception)
{
    *exception = nullptr;
    if (query.type == nullptr)
    {
        *exception = CreateArgumentException("Type cannot be null.");
        return nullptr;
    }
    if (query.gameObject == nullptr)
        return nullptr;
    Matcher m;
    m.klass = Managed::ClassFromTypeObject(query.type);
    m.kind = ClassifyComponentQueryType(m.klass, &m.native);
    std::vector<Object*> found;
    const bool single = query.single != 0;
    if (!query.recursive)
        SearchOne(*query.gameObject, true, m, single, found);
    else if (query.reverse == 1)
    {
        int32_t id = query.gameObject->GetInstanceID();
        while (GameObject* go = dynamic_cast<GameObject*>(InstanceIDMap::Find(id)))
        {
            if (SearchOne(*go, query.includeInactive != 0, m, single, found) && single)
                break;
            Transform* t = go->QueryTransform();
            Transform* parent = t != nullptr ? t->GetParent() : nullptr;
            GameObject* next = parent != nullptr ? parent->GetGameObject() : nullptr;
            if (next == nullptr)
                break;
            id = next->GetInstanceID();
        }
    }
    else
        SearchDown(*query.gameObject, query.includeInactive != 0, m, single, found, exception);

    if (single)
        return found.empty() ? nullptr : ScriptingWrapperFor(found.front());
    ClassPtr element = query.arrayOfRequestedType ? m.klass : GetEngineObjectScriptClass();
    if (!query.arrayOfRequestedType)
        if (ClassPtr component = FindScriptClass("VivovEngine.dll", "VivovEngine", "Component"))
            element = component;
    if (query.resultList != nullptr)
    {
        FillScriptListWithComponents(query.resultList, element, found);
        return nullptr;
    }
    ArrayPtr array = ScriptingArrayNew(element, sizeof(void*), static_cast<uint32_t>(found.size()));
    for (size_t i = 0; i < found.size(); ++i)
        ScriptingArraySetObject(array, static_cast<int32_t>(i), ScriptingWrapperFor(found[i]));
    return array;
}

ObjectPtr QueryComponentsByTypeOrRaise(const ComponentQuery& query)
{
    ObjectPtr exception = nullptr;
    ObjectPtr result = QueryComponentsByType(query, &exception);
    if (exception != nullptr)
        RaiseScriptingException(exception);
    return result;
}

ObjectPtr GetComponentByTypeFastPath(GameObject& go, ObjectPtr type)
{
    ClassPtr klass = type != nullptr ? Managed::ClassFromTypeObject(type) : nullptr;
    const TypeRecord* native = nullptr;
    if (klass != nullptr && ClassifyComponentQueryType(klass, &native) == kComponentQueryNative)
        return ScriptingWrapperFor(go.QueryComponentByType(native));
    ComponentQuery q;
    q.gameObject = &go;
    q.type = type;
    q.single = 1;
    q.includeInactive = 1;
    q.arrayOfRequestedType = 1;
    return QueryComponentsByTypeOrRaise(q);
}
