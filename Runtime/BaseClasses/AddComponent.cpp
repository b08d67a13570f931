// The single entry point for adding components, game object creation by class names and the
// built-in primitive shapes.

#include "Runtime/BaseClasses/AddComponent.h"

#include <cstring>
#include <strings.h>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Word.h"

namespace
{
class BuiltinComponentRequirements : public IComponentRequirements
{
public:
    void GetRequiredTypes(const TypeRecord* type, dynamic_array<const TypeRecord*>& out) override
    {
        const TypeRecord* transform = TypeOf<Transform>();
        if (type->IsDerivedFrom(TypeOf<Vivov::Component>()) && !type->IsDerivedFrom(transform))
            out.push_back(transform);
    }
    void GetConflictingTypes(const TypeRecord*, dynamic_array<const TypeRecord*>&) override {}
    bool AllowsMultipleInstances(const TypeRecord* type) override { return type == &NativeType::MonoBehaviour; }
};

BuiltinComponentRequirements g_BuiltinRequirements;
IComponentRequirements* g_Requirements = nullptr;
IScriptComponentServices* g_ScriptServices = nullptr;
PrimitiveHooks g_PrimitiveHooks;

void SetError(core::string* error, const core::string& text)
{
    if (error != nullptr)
        error->assign(text.c_str());
}

void AppendError(core::string* error, const core::string& text)
{
    if (error != nullptr)
        error->append(text.c_str());
}

bool HasComponentInRange(const GameObject& go, const TypeRecord* type, const Vivov::Component** found = nullptr)
{
    for (const ComponentPair& p : go.GetComponentContainer())
    {
        if (IsDerivedFrom(p.typeIndex, type))
        {
            if (found != nullptr)
                *found = p.component;
            return true;
        }
    }
    return false;
}

bool PendingHasInRange(const dynamic_array<AddComponentItem>& pending, const TypeRecord* type)
{
    for (const AddComponentItem& item : pending)
        if (item.type->IsDerivedFrom(type))
            return true;
    return false;
}

bool IsScriptType(const TypeRecord* type)
{
    return NativeType::MonoBehaviour.typeIndex != kTypeIndexUnassigned && type->IsDerivedFrom(&NativeType::MonoBehaviour);
}

// The abstract-requirement refusal, with every concrete derived type listed.
bool RefuseAbstractRequirement(GameObject& go, const TypeRecord* required, core::string* error)
{
    if (!required->IsAbstract())
        return false;
    dynamic_array<const TypeRecord*> derived(kMemTempAlloc);
    GetTypeRegistry().FindAllDerivedClasses(required, derived, true);
    core::string list;
    for (size_t i = 0; i < derived.size(); ++i)
    {
        if (i != 0)
            list.append(" or ");
        list.append("'");
        list.append(derived[i]->GetName());
        list.append("'");
    }
    SetError(error, FormatString("Adding component failed. Add required component of type %s to the game object '%s' first.",
                                 list.c_str(), go.GetName()));
    return true;
}

const char* ScriptValidityMessage(int code)
{
    switch (code)
    {
    case -1: return "Script %s has not finished compilation yet. Please wait until compilation of the script has finished and try again.";
    case -3: return "Can't add script behaviour %s. The scripts file name does not match the name of the class defined in the script!";
    case -4: return "Can't add script behaviour %s. The script class can't be abstract!";
    case -5: return "Can't add script behaviour %s. The script can't be an interface!";
    case -6: return "Can't add script behaviour %s. Generic MonoBehaviours are not supported!";
    default: return "Can't add script behaviour %s. The script needs to derive from MonoBehaviour!";
    }
}

// The script class of an add item or existing component: its own script class, or the class that
// mirrors its native type.
ScriptingClassPtr ClassOfItem(IScriptComponentServices& s, const AddComponentItem& item)
{
    return item.scriptClass != nullptr ? item.scriptClass : s.GetMirrorClass(item.type);
}

bool ClassSatisfies(IScriptComponentServices& s, ScriptingClassPtr candidate, ScriptingClassPtr required)
{
    return candidate != nullptr && (candidate == required || s.IsSubclassOf(candidate, required));
}

bool IsEngineNamespace(const char* ns)
{
    if (ns == nullptr)
        return false;
    if (strcasecmp(ns, "VivovEngine") == 0)
        return true;
    return std::strncmp(ns, "VivovEngine.", 12) == 0;
}

bool PlanScriptRequirements(GameObject& go, ScriptingClassPtr scriptClass, const TypeRecord* type,
                            dynamic_array<AddComponentItem>& addList, dynamic_array<AddComponentItem>& pending, core::string* error)
{
    IScriptComponentServices* services = g_ScriptServices;
    if (services == nullptr)
        return true;
    IScriptComponentServices& s = *services;
    if (Object* asset = s.GetScriptAsset(scriptClass))
    {
        const int code = s.GetScriptValidity(asset);
        if (code != 0)
        {
            SetError(error, FormatString(ScriptValidityMessage(code), s.GetScriptName(asset)));
            return false;
        }
    }
    if (ScriptingClassPtr forbidding = s.GetDisallowMultipleClass(scriptClass))
    {
        for (const ComponentPair& p : go.GetComponentContainer())
        {
            if (!IsScriptType(GetTypeByIndex(p.typeIndex)))
                continue;
            ScriptingClassPtr existing = s.GetScriptClassOfComponent(p.component);
            if (!ClassSatisfies(s, existing, forbidding))
                continue;
            if (existing == forbidding)
                SetError(error, FormatString("Can't add '%s' to %s because a '%s' is already added to the game object!",
                                             s.GetClassName(scriptClass), go.GetName(), s.GetClassName(existing)));
            else
                SetError(error, FormatString("Can't add '%s' to %s because a '%s' is already added to the game object!\n"
                                             "A GameObject can only contain one '%s' component.",
                                             s.GetClassName(scriptClass), go.GetName(), s.GetClassName(existing),
                                             s.GetClassName(forbidding)));
            return false;
        }
    }
    (void)type;
    dynamic_array<ScriptingClassPtr> required(kMemTempAlloc);
    s.GetRequiredClasses(scriptClass, required);
    for (ScriptingClassPtr q : required)
    {
        bool satisfied = false;
        for (const AddComponentItem& item : pending)
            satisfied = satisfied || ClassSatisfies(s, ClassOfItem(s, item), q);
        for (const ComponentPair& p : go.GetComponentContainer())
        {
            if (satisfied)
                break;
            const TypeRecord* t = GetTypeByIndex(p.typeIndex);
            ScriptingClassPtr c = t != nullptr && IsScriptType(t) ? s.GetScriptClassOfComponent(p.component) : s.GetMirrorClass(t);
            satisfied = ClassSatisfies(s, c, q);
        }
        if (satisfied)
            continue;

        const TypeRecord* addType = nullptr;
        ScriptingClassPtr addClass = nullptr;
        if (IsEngineNamespace(s.GetClassNamespace(q)))
        {
            const TypeRecord* native = GetTypeRegistry().FindTypeByName(s.GetClassName(q));
            if (native != nullptr && native->IsDerivedFrom(TypeOf<Vivov::Component>()))
                addType = native;
        }
        if (addType == nullptr)
        {
            if (s.GetScriptAsset(q) == nullptr)
                continue;
            addType = &NativeType::MonoBehaviour;
            addClass = q;
        }
        if (RefuseAbstractRequirement(go, addType, error))
            return false;
        if (!PlanComponentAddition(go, addType, addClass, addList, pending, error))
            return false;
    }
    return true;
}
} // namespace

void SetComponentRequirements(IComponentRequirements* requirements)
{
    g_Requirements = requirements;
}

IComponentRequirements& GetComponentRequirements()
{
    return g_Requirements != nullptr ? *g_Requirements : g_BuiltinRequirements;
}

void SetScriptComponentServices(IScriptComponentServices* services)
{
    g_ScriptServices = services;
}

IScriptComponentServices* GetScriptComponentServices()
{
    return g_ScriptServices;
}

void SetPrimitiveHooks(const PrimitiveHooks& hooks)
{
    g_PrimitiveHooks = hooks;
}

bool PlanComponentAddition(GameObject& go, const TypeRecord* type, ScriptingClassPtr scriptClass,
                           dynamic_array<AddComponentItem>& addList, dynamic_array<AddComponentItem>& pending, core::string* error)
{
    if (go.IsDestroying())
    {
        SetError(error, core::string("Can't add component to object that is being destroyed."));
        return false;
    }
    if (!type->IsDerivedFrom(TypeOf<Vivov::Component>()))
    {
        SetError(error, FormatString("Can't add component because '%s' is not derived from Component.", type->GetName()));
        return false;
    }
    IComponentRequirements& rules = GetComponentRequirements();
    dynamic_array<const TypeRecord*> conflicts(kMemTempAlloc);
    rules.GetConflictingTypes(type, conflicts);
    for (const TypeRecord* c : conflicts)
    {
        const Vivov::Component* existing = nullptr;
        if (HasComponentInRange(go, c, &existing))
        {
            SetError(error, FormatString("Can't add component '%s' to %s because it conflicts with the existing '%s' derived component!",
                                         type->GetName(), go.GetName(), existing->GetType()->GetName()));
            return false;
        }
    }
    for (const TypeRecord* c : conflicts)
    {
        if (PendingHasInRange(pending, c))
        {
            SetError(error, FormatString("Can't add component '%s' to %s because it conflicts with the '%s' derived component!",
                                         type->GetName(), go.GetName(), c->GetName()));
            return false;
        }
    }
    if (HasComponentInRange(go, type) && !rules.AllowsMultipleInstances(type))
    {
        SetError(error, FormatString("Can't add component '%s' to %s because such a component is already added to the game object!",
                                     type->GetName(), go.GetName()));
        return false;
    }
    if (type->IsAbstract())
    {
        SetError(error, FormatString("Cannot add component of type '%s' because it is abstract. Add component of type that is derived from '%s' instead.",
                                     type->GetName(), type->GetName()));
        return false;
    }
    pending.push_back(AddComponentItem{type, scriptClass});

    dynamic_array<const TypeRecord*> required(kMemTempAlloc);
    rules.GetRequiredTypes(type, required);
    for (const TypeRecord* r : required)
    {
        if (HasComponentInRange(go, r) || PendingHasInRange(pending, r))
            continue;
        if (RefuseAbstractRequirement(go, r, error))
            return false;
        if (!PlanComponentAddition(go, r, nullptr, addList, pending, error))
            return false;
    }
    if (IsScriptType(type) && scriptClass != nullptr)
    {
        if (!PlanScriptRequirements(go, scriptClass, type, addList, pending, error))
            return false;
    }
    addList.push_back(AddComponentItem{type, scriptClass});
    return true;
}

Vivov::Component* ProduceComponent(const TypeRecord* type, core::string* error)
{
    Object* o = nullptr;
    if (type != nullptr && type->IsDerivedFrom(TypeOf<Vivov::Component>()))
        o = Object::Produce(TypeOf<Vivov::Component>(), type, 0, kMemBaseObject, kCreateObjectDefault);
    if (o == nullptr)
    {
        SetError(error, FormatString("Failure to create component of type '%s' (0x%08X)", type != nullptr ? type->GetName() : "",
                                     type != nullptr ? static_cast<uint32_t>(type->GetPersistentTypeID()) : 0u));
        return nullptr;
    }
    return static_cast<Vivov::Component*>(o);
}

Vivov::Component* CreateAndAttachComponent(GameObject& go, const TypeRecord* type, ScriptingClassPtr scriptClass, Object* scriptAsset,
                                           core::string* error)
{
    const TypeRecord* transformType = TypeOf<Transform>();
    if (type == transformType && go.QueryComponentExactType(transformType) != nullptr)
    {
        SetError(error, core::string("Can't add a Transform component because one is already added."));
        return nullptr;
    }
    Vivov::Component* c = ProduceComponent(type, error);
    if (c == nullptr)
        return nullptr;
    const int32_t id = c->GetInstanceID();
    if (type->IsDerivedFrom(transformType))
    {
        if (go.QueryComponentByType(transformType) != nullptr)
        {
            go.ReplaceTransformComponent(static_cast<Transform*>(c));
            static_cast<Transform*>(c)->ResetAfterReplacement();
        }
        else
        {
            go.AddComponentAtFront(c);
            c->Reset();
            c->ResetWithSmartDefaults();
        }
    }
    else
    {
        go.AddComponentInternal(c);
        if (IsScriptType(type) && g_ScriptServices != nullptr)
        {
            g_ScriptServices->AttachScript(c, scriptAsset, scriptClass);
            if (InstanceIDMap::Find(id) != c)
                return nullptr;
        }
        c->Reset();
        c->ResetWithSmartDefaults();
        if (InstanceIDMap::Find(id) != c)
            return nullptr;
    }
    MessageArgument argument(&NativeType::Component, c);
    go.SendMessageAny(kOnDidAddComponent, argument);
    if (InstanceIDMap::Find(id) != c)
        return nullptr;
    c->AwakeAfterLoad(4);
    // Its Awake may have destroyed it (or its game object): the caller gets no pointer to freed memory.
    if (InstanceIDMap::Find(id) != c)
        return nullptr;
    return c;
}

Vivov::Component* AddComponent(GameObject& go, const TypeRecord* type, ScriptingClassPtr scriptClass, core::string* error)
{
    if (type == nullptr)
        return nullptr;
    dynamic_array<AddComponentItem> addList(kMemTempAlloc);
    dynamic_array<AddComponentItem> pending(kMemTempAlloc);
    if (!PlanComponentAddition(go, type, scriptClass, addList, pending, error) || addList.empty())
        return nullptr;
    Vivov::Component* last = nullptr;
    const int32_t goID = go.GetInstanceID();
    for (const AddComponentItem& item : addList)
    {
        // A component's reset or awakening may destroy the game object.
        if (InstanceIDMap::Find(goID) != &go)
            return nullptr;
        Object* asset = (item.scriptClass != nullptr && g_ScriptServices != nullptr) ? g_ScriptServices->GetScriptAsset(item.scriptClass) : nullptr;
        core::string itemError;
        last = CreateAndAttachComponent(go, item.type, item.scriptClass, asset, error != nullptr ? &itemError : nullptr);
        AppendError(error, itemError);
    }
    return last;
}

Vivov::Component* AddComponent(GameObject& go, const char* className, core::string* error)
{
    if (className == nullptr)
        className = "";
    if (std::strncmp(className, "VivovEngine.", 12) == 0)
        className += 12;
    const TypeRecord* native = GetTypeRegistry().FindTypeByName(className);
    if (native != nullptr && native->IsDerivedFrom(TypeOf<Vivov::Component>()))
        return AddComponent(go, native, nullptr, error);
    if (g_ScriptServices != nullptr)
    {
        if (ScriptingClassPtr scriptClass = g_ScriptServices->FindLoadedScriptClass(className))
            return AddComponent(go, &NativeType::MonoBehaviour, scriptClass, error);
    }
    if (native != nullptr)
        SetError(error, FormatString("Can't add component because '%s' is not derived from Component.", className));
    else
        SetError(error, FormatString("Can't add component because class '%s' doesn't exist!", className));
    return nullptr;
}

Vivov::Component* AttachComponentWithoutChecks(GameObject& go, const TypeRecord* type)
{
    Vivov::Component* c = ProduceComponent(type, nullptr);
    if (c == nullptr)
        return nullptr;
    go.AppendComponentNoAwake(c);
    c->Reset();
    c->ResetWithSmartDefaults();
    c->AwakeAfterLoad(4);
    return c;
}

void AddComponentsByName(GameObject& go, const char* const* classNames)
{
    if (classNames == nullptr)
        return;
    for (const char* const* name = classNames; *name != nullptr; ++name)
    {
        core::string error;
        if (AddComponent(go, *name, &error) == nullptr)
            ErrorStringObject(error.c_str(), go.GetInstanceID());
    }
}

GameObject* CreateNamedGameObjectWithFlags(const char* name, bool activate, uint32_t hideFlags, const char* const* classNames)
{
    GameObject* go = static_cast<GameObject*>(Object::Produce(TypeOf<GameObject>(), TypeOf<GameObject>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (go == nullptr)
    {
        ErrorString("Could not create a game object: the GameObject class has no factory.");
        return nullptr;
    }
    go->SetHideFlags(hideFlags);
    go->Reset();
    go->SetName(name);
    go->AwakeAfterLoad(4);
    if (activate)
        go->Activate();
    AddComponentsByName(*go, classNames);
    return go;
}

GameObject* CreateNamedGameObject(const char* name, const char* const* classNames)
{
    GameObject* go = static_cast<GameObject*>(Object::Produce(TypeOf<GameObject>(), TypeOf<GameObject>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (go == nullptr)
    {
        ErrorString("Could not create a game object: the GameObject class has no factory.");
        return nullptr;
    }
    go->Reset();
    go->SetName(name);
    go->AwakeAfterLoad(4);
    go->Activate();
    AddComponentsByName(*go, classNames);
    return go;
}

namespace
{
// The first component of a class named in the table, or null when the class is not registered here.
Vivov::Component* ComponentOfClassNamed(GameObject& go, const char* className)
{
    const TypeRecord* type = GetTypeRegistry().FindTypeByName(className);
    if (type == nullptr || type->typeIndex == kTypeIndexUnassigned)
        return nullptr;
    return go.QueryComponentByType(type);
}
} // namespace

GameObject* CreatePrimitive(int kind)
{
    struct Entry
    {
        const char* name;
        const char* collider;
        const char* mesh;
    };
    static const Entry kTable[] = {
        {"Sphere", "SphereCollider", "New-Sphere.fbx"},   {"Capsule", "CapsuleCollider", "New-Capsule.fbx"},
        {"Cylinder", "CapsuleCollider", "New-Cylinder.fbx"}, {"Cube", "BoxCollider", "Cube.fbx"},
        {"Plane", "MeshCollider", "New-Plane.fbx"},       {"Quad", "MeshCollider", "Quad.fbx"},
    };
    if (kind < 0 || kind > 5)
        return nullptr;
    const Entry& e = kTable[kind];
    const char* names[] = {"MeshFilter", e.collider, "MeshRenderer", nullptr};
    GameObject* go = CreateNamedGameObject(e.name, names);
    if (go == nullptr)
        return nullptr;

    Object* mesh = nullptr;
    if (g_PrimitiveHooks.getBuiltinResource != nullptr)
        mesh = g_PrimitiveHooks.getBuiltinResource(&NativeType::Mesh, e.mesh);
    else
        ErrorString(FormatString("The resource %s could not be loaded from the resource file!", e.mesh).c_str());
    if (Vivov::Component* filter = ComponentOfClassNamed(*go, "MeshFilter"))
        if (g_PrimitiveHooks.setSharedMesh != nullptr)
            g_PrimitiveHooks.setSharedMesh(filter, mesh);

    // Collider classes this build does not register are simply absent (their add already failed
    // with a logged error).
    if (Vivov::Component* collider = ComponentOfClassNamed(*go, e.collider))
    {
        if (kind == kPrimitiveCapsule || kind == kPrimitiveCylinder)
        {
            if (IPhysics* physics = GetIPhysics())
                physics->SetCapsuleColliderHeight(collider, 2.0f);
        }
        else
        {
            collider->Reset();
            collider->ResetWithSmartDefaults();
            collider->AwakeAfterLoad(0);
        }
    }
    if (Vivov::Component* renderer = ComponentOfClassNamed(*go, "MeshRenderer"))
    {
        Object* material = g_PrimitiveHooks.getDefaultMaterial != nullptr ? g_PrimitiveHooks.getDefaultMaterial() : nullptr;
        if (g_PrimitiveHooks.setMaterial != nullptr)
            g_PrimitiveHooks.setMaterial(renderer, material, 0);
    }
    return go;
}
