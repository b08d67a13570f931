// vivov: own unit (its file-scope names clash with other files of a batch)
// Destroying objects: permission checks, component and hierarchy destruction, delayed destruction,
// requirement checks and the scene clear on load.

#include "Runtime/BaseClasses/DestroyObjects.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/Transform.h"

namespace
{
DestroyHooks g_Hooks;

const char kDestroyingMultipleTimes[] =
    "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.";
const char kCannotDestroyWhileActivating[] = "Cannot destroy GameObject while it is being activated or deactivated.";

constexpr uint32_t kHideFlagDontAllowDestruction = 64;
constexpr uint32_t kDelayedDestroyMode = 0x43;
constexpr size_t kMaxBatch = 256;

std::string Format(const char* format, const char* a, const char* b = "", const char* c = "")
{
    char buffer[2048];
    std::snprintf(buffer, sizeof(buffer), format, a, b, c);
    return buffer;
}

bool IsScriptComponent(const Vivov::Component* c)
{
    return NativeType::MonoBehaviour.typeIndex != kTypeIndexUnassigned && c->IsDerivedFrom(&NativeType::MonoBehaviour);
}

ScriptingClassPtr ScriptClassOf(Vivov::Component* c)
{
    IScriptComponentServices* s = GetScriptComponentServices();
    return s != nullptr ? s->GetScriptClassOfComponent(c) : nullptr;
}

// A script component's script class name followed by " (Script)", otherwise its class name.
std::string ComponentDisplayName(Vivov::Component* c)
{
    if (IsScriptComponent(c))
    {
        IScriptComponentServices* s = GetScriptComponentServices();
        ScriptingClassPtr k = ScriptClassOf(c);
        const char* name = (s != nullptr && k != nullptr) ? s->GetClassName(k) : nullptr;
        return std::string(name != nullptr ? name : "") + " (Script)";
    }
    return c->GetType()->GetName();
}

// ---- deletion batches ----

class DeletionBatch
{
public:
    explicit DeletionBatch(size_t capacity) : m_Objects(kMemTempAlloc) { m_Objects.reserve(capacity < kMaxBatch ? capacity : kMaxBatch); }
    ~DeletionBatch() { Commit(); }

    void Add(Object* object)
    {
        if (object->IsPersistent())
        {
            if (IPersistentManager* pm = GetPersistentManagerPtr())
                pm->MakeObjectUnpersistent(object->GetInstanceID(), 1);
        }
        m_Objects.push_back(object);
        if (m_Objects.size() >= kMaxBatch)
        {
            Commit();
            m_Objects.reserve(kMaxBatch);
        }
    }

    // Unregisters every object under the registry lock; the freeing goes to the batch service.
    void Commit()
    {
        if (m_Objects.empty())
            return;
        Object::LockRegistry();
        for (Object* o : m_Objects)
            Object::UnregisterInstanceID(o);
        Object::UnlockRegistry();
        if (g_Hooks.batchDelete != nullptr)
            g_Hooks.batchDelete(m_Objects.data(), m_Objects.size());
        else
            for (Object* o : m_Objects)
                DestroyObjectMemoryOnly(o);
        m_Objects.clear();
    }

private:
    dynamic_array<Object*> m_Objects;
};

// Instance IDs of the child game objects: destruction callbacks may destroy any of them before
// their turn, so each is looked up again when it is reached.
void ChildrenOf(GameObject& go, dynamic_array<int32_t>& out)
{
    out.clear();
    Transform* t = go.QueryTransform();
    if (t == nullptr)
        return;
    for (int i = 0; i < t->GetChildCount(); ++i)
        if (Transform* c = t->GetChild(i))
            if (GameObject* cgo = c->GetGameObject())
                out.push_back(cgo->GetInstanceID());
}

GameObject* FindGameObject(int32_t id)
{
    Object* o = InstanceIDMap::Find(id);
    return (o != nullptr && o->IsDerivedFrom(&NativeType::GameObject)) ? static_cast<GameObject*>(o) : nullptr;
}

// Each game object before its children; a game object being activated is reported and skipped with
// its subtree.
void MarkTreeWillBeDestroyed(GameObject& go, size_t& count)
{
    if (go.IsActivating())
    {
        ErrorStringObject(kCannotDestroyWhileActivating, go.GetInstanceID());
        return;
    }
    const int32_t id = go.GetInstanceID();
    go.MarkWillBeDestroyed();
    if (FindGameObject(id) != &go)
        return;
    count += static_cast<size_t>(go.GetComponentCount()) + 1;
    dynamic_array<int32_t> children(kMemTempAlloc);
    ChildrenOf(go, children);
    for (int32_t c : children)
        if (GameObject* child = FindGameObject(c))
            MarkTreeWillBeDestroyed(*child, count);
}

// Children before their parent; each game object's components in order, then the game object.
void AddTreeToBatch(GameObject& go, DeletionBatch& batch)
{
    dynamic_array<int32_t> children(kMemTempAlloc);
    ChildrenOf(go, children);
    for (int32_t c : children)
        if (GameObject* child = FindGameObject(c))
            AddTreeToBatch(*child, batch);
    if (go.IsActivating())
    {
        ErrorStringObject(kCannotDestroyWhileActivating, go.GetInstanceID());
        return;
    }
    for (int i = 0; i < go.GetComponentCount(); ++i)
        if (Vivov::Component* c = go.GetComponentPtrAtIndex(i))
            batch.Add(c);
    batch.Add(&go);
}

void DestroyGameObjectHierarchy(GameObject& go)
{
    // Deactivation and the destruction notices run scripts; the game object is looked up again
    // after each.
    const int32_t id = go.GetInstanceID();
    go.Deactivate(2);
    if (FindGameObject(id) != &go)
        return;
    size_t count = 0;
    MarkTreeWillBeDestroyed(go, count);
    if (FindGameObject(id) != &go)
        return;
    if (Transform* t = go.QueryTransform())
        t->DetachForDestroy();
    if (count == 0)
        return;
    DeletionBatch batch(count);
    AddTreeToBatch(go, batch);
    batch.Commit();
}

void DestroyComponent(Vivov::Component& component)
{
    const int32_t id = component.GetInstanceID();
    GameObject* go = component.GetGameObject();
    if (go == nullptr)
    {
        component.WillBeDestroyed();
        if (InstanceIDMap::Find(id) == &component)
            DeleteObject(&component);
        return;
    }
    // Deactivation and the destruction notice may run scripts, which may destroy the component.
    if (go->IsActive())
    {
        component.Deactivate(1);
        if (InstanceIDMap::Find(id) != &component)
            return;
    }
    component.WillBeDestroyed();
    if (InstanceIDMap::Find(id) != &component)
        return;
    go = component.GetGameObject();
    const int index = go != nullptr ? go->GetComponentIndex(&component) : -1;
    if (index < 0)
        ErrorString("Component Removing internal failure");
    else
        go->RemoveComponentAtIndex(index);
    if (InstanceIDMap::Find(id) == &component)
        DeleteObject(&component);
}

int DelayedDestroyCallback(Object* object, void*)
{
    DestroyIfAllowed(object, false);
    return 0;
}
} // namespace

void SetDestroyHooks(const DestroyHooks& hooks)
{
    g_Hooks = hooks;
}

const DestroyHooks& GetDestroyHooks()
{
    return g_Hooks;
}

bool CheckDestroyPermitted(Object* object)
{
    if (object != nullptr && (object->GetHideFlags() & kHideFlagDontAllowDestruction) != 0)
    {
        ErrorStringObject(Format("Destroying object \"%s\" is not allowed at this time.", object->GetName()).c_str(),
                          object->GetInstanceID());
        return false;
    }
    return true;
}

bool CheckComponentRemovable(Vivov::Component* c, const TypeRecord* exempt, core::string* error)
{
    GameObject* go = c != nullptr ? c->GetGameObject() : nullptr;
    if (go == nullptr || go->GetComponentIndex(c) < 0)
        return false;
    const TypeRecord* ctype = c->GetType();
    if (ctype == &NativeType::Transform)
    {
        if (error != nullptr)
            *error = Format("Can't destroy Transform component of '%s'. If you want to destroy the game object, please call "
                            "'Destroy' on the game object instead. Destroying the transform component is not allowed.",
                            go->GetName())
                         .c_str();
        return false;
    }

    IComponentRequirements& rules = GetComponentRequirements();
    std::string dependants;
    dynamic_array<const TypeRecord*> required(kMemTempAlloc);
    for (int i = 0; i < go->GetComponentCount(); ++i)
    {
        Vivov::Component* d = go->GetComponentPtrAtIndex(i);
        if (d == nullptr)
            continue;
        required.clear();
        rules.GetRequiredTypes(d->GetType(), required);
        for (const TypeRecord* r : required)
        {
            if (ctype->IsDerivedFrom(r) && (exempt == nullptr || !exempt->IsDerivedFrom(r)))
            {
                if (!dependants.empty())
                    dependants += ", ";
                dependants += d->GetType()->GetName();
                break;
            }
        }
    }

    int sameKind = 0;
    const bool script = IsScriptComponent(c);
    ScriptingClassPtr scriptClass = script ? ScriptClassOf(c) : nullptr;
    for (int i = 0; i < go->GetComponentCount(); ++i)
    {
        Vivov::Component* d = go->GetComponentPtrAtIndex(i);
        if (d == nullptr)
            continue;
        if (script ? (IsScriptComponent(d) && ScriptClassOf(d) == scriptClass) : go->GetComponentTypeIndexAtIndex(i) == ctype->typeIndex)
            ++sameKind;
    }

    if (sameKind < 2 && !dependants.empty())
    {
        if (error != nullptr)
            *error = Format("Can't remove %s because %s depends on it", ComponentDisplayName(c).c_str(), dependants.c_str()).c_str();
        return false;
    }
    if (error != nullptr)
        error->clear();
    return true;
}

bool CheckComponentRemovable(Vivov::Component* c, core::string* error)
{
    const TypeRecord* exempt = (c != nullptr && c->IsDerivedFrom(&NativeType::Transform)) ? &NativeType::Transform : nullptr;
    return CheckComponentRemovable(c, exempt, error);
}

bool IsDestructionAllowedNow(Object* object, bool force)
{
    if (object == nullptr)
        return true;

    if (object->IsDerivedFrom(&NativeType::Component))
    {
        Vivov::Component* c = static_cast<Vivov::Component*>(object);
        if (IsScriptComponent(c) && g_Hooks.isScriptDestructionBegun != nullptr && g_Hooks.isScriptDestructionBegun(c))
        {
            ErrorString(kDestroyingMultipleTimes);
            return false;
        }
        GameObject* go = c->GetGameObject();
        if (go == nullptr)
            return true;
        if ((GetDisallowedCallsMask() & 1) != 0)
        {
            ErrorStringObject("Destroying components immediately is not permitted during physics trigger/contact, animation event "
                              "callbacks or OnValidate. You must use Destroy instead.",
                              object->GetInstanceID());
            return false;
        }
        if (go->IsDestroying())
        {
            ErrorString(kDestroyingMultipleTimes);
            return false;
        }
        if (go->IsActivating())
        {
            ErrorStringObject("Cannot destroy Component while GameObject is being activated or deactivated.", go->GetInstanceID());
            return false;
        }
        core::string error;
        if (force || CheckComponentRemovable(c, &error))
        {
            if (c->IsDerivedFrom(&NativeType::Transform))
            {
                const char* cls = c->GetType()->GetName();
                ErrorStringObject(Format("Can't destroy %s component of '%s'. If you want to destroy the game object, please call "
                                         "'Destroy' on the game object instead. Destroying the %s component is not allowed.",
                                         cls, go->GetName(), cls)
                                      .c_str(),
                                  object->GetInstanceID());
                return false;
            }
            return true;
        }
        ErrorStringObject(error.c_str(), object->GetInstanceID());
        return false;
    }

    if (object->IsDerivedFrom(&NativeType::GameObject))
    {
        GameObject* go = static_cast<GameObject*>(object);
        if ((GetDisallowedCallsMask() & 1) != 0)
        {
            ErrorStringObject("Destroying GameObjects immediately is not permitted during physics trigger/contact, animation event "
                              "callbacks or OnValidate. You must use Destroy instead.",
                              object->GetInstanceID());
            return false;
        }
        if (go->IsDestroying())
        {
            ErrorString(kDestroyingMultipleTimes);
            return false;
        }
        if (go->IsActivating())
        {
            ErrorStringObject(kCannotDestroyWhileActivating, object->GetInstanceID());
            return false;
        }
        Transform* t = go->QueryTransform();
        Transform* parent = t != nullptr ? t->GetParent() : nullptr;
        GameObject* pgo = parent != nullptr ? parent->GetGameObject() : nullptr;
        if (pgo != nullptr && (pgo->GetActivationState() & (GameObject::kActivating | GameObject::kDeactivating)) != 0)
        {
            ErrorStringObject("Cannot destroy GameObject while it's parent is being activated or deactivated.", object->GetInstanceID());
            return false;
        }
        return true;
    }

    if (IAssetBundle* bundles = GetIAssetBundle())
    {
        if (bundles->IsAssetBundleType(object->GetType()))
        {
            ErrorStringObject("Destroying AssetBundle directly is not permitted.\nUse AssetBundle.UnloadBundle to destroy an AssetBundle.",
                              object->GetInstanceID());
            return false;
        }
    }
    return true;
}

void DestroyWithoutChecks(Object* object)
{
    if (object == nullptr)
        return;
    if (object->IsDerivedFrom(&NativeType::Component))
    {
        DestroyComponent(*static_cast<Vivov::Component*>(object));
        return;
    }
    if (object->IsDerivedFrom(&NativeType::GameObject))
    {
        DestroyGameObjectHierarchy(*static_cast<GameObject*>(object));
        return;
    }
    if (IAssetBundle* bundles = GetIAssetBundle())
        if (bundles->IsAssetBundleType(object->GetType()))
            return;
    DeleteObject(object);
}

void DestroyIfAllowed(Object* object, bool force)
{
    if (IsDestructionAllowedNow(object, force))
        DestroyWithoutChecks(object);
}

void DestroyAfterDelay(Object* object, float seconds)
{
    DelayedCallManager* manager = GetDelayedCallManagerPtr();
    if (manager == nullptr)
    {
        ErrorString("DestroyAfterDelay: no delayed-call manager is loaded.");
        return;
    }
    manager->ScheduleCall(&DelayedDestroyCallback, object != nullptr ? object->GetInstanceID() : 0, nullptr, nullptr,
                          kDelayedDestroyMode, seconds, 0.0f);
}

void DestroySceneObjectsOnLoad()
{
    if (g_Hooks.completeGraphicsJobs != nullptr)
        g_Hooks.completeGraphicsJobs();
    const auto start = std::chrono::steady_clock::now();
    if (g_Hooks.markScenesUnloading != nullptr)
        g_Hooks.markScenesUnloading();

    dynamic_array<int32_t> ids(kMemTempAlloc);
    {
        dynamic_array<Object*> gameObjects(kMemTempAlloc);
        Object::FindObjectsOfType(&NativeType::GameObject, gameObjects);
        for (Object* o : gameObjects)
            if (!o->IsPersistent() && !Object::TestHideFlag4(o))
                ids.push_back(o->GetInstanceID());
    }
    // Roots first: their destruction takes their subtrees along.
    for (int32_t id : ids)
    {
        Object* o = InstanceIDMap::Find(id);
        if (o == nullptr)
            continue;
        Transform* t = static_cast<GameObject*>(o)->QueryTransform();
        if (t == nullptr || t->GetParent() == nullptr)
            DestroyIfAllowed(o, false);
    }
    for (int32_t id : ids)
        if (Object* o = InstanceIDMap::Find(id))
            DestroyIfAllowed(o, false);

    if (g_Hooks.finishSceneUnload != nullptr)
        g_Hooks.finishSceneUnload();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    PrintConsole("UnloadTime: %f ms\n", ms);
}
