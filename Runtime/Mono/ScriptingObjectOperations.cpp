#include "Runtime/Mono/ScriptingObjectOperations.h"

#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/DestroyObjects.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Word.h"
#include "platform/managed/Corlib.h"

using namespace Scripting;

const TypeRecord* FindNativeTypeForScriptClass(ClassPtr klass)
{
    ClassPtr objectClass = GetEngineObjectScriptClass();
    ClassPtr behaviourClass = GetMonoBehaviourScriptClass();
    ClassPtr scriptableClass = GetScriptableObjectScriptClass();
    if (klass == nullptr || objectClass == nullptr || !klass->IsSubclassOf(objectClass, false))
        return nullptr;
    const bool isScript = (behaviourClass != nullptr && klass->IsSubclassOf(behaviourClass, false)) ||
                          (scriptableClass != nullptr && klass->IsSubclassOf(scriptableClass, false));
    for (ClassPtr c = klass; c != nullptr && c->IsSubclassOf(objectClass, false); c = c->GetParent())
    {
        const char* name = c->GetName().c_str();
        if (c->GetName() == "ScriptableObject" && c->GetNamespace() == "VivovEngine")
            name = "MonoBehaviour";
        const TypeRecord* type = GetTypeRegistry().FindTypeByName(name);
        if (type == nullptr)
            continue;
        const bool typeIsScript = type->IsDerivedFrom(&NativeType::MonoBehaviour);
        if (typeIsScript == isScript)
            return type;
    }
    return nullptr;
}

ClassPtr GetScriptingClassForNativeType(const TypeRecord* type)
{
    MonoManager* manager = GetMonoManager();
    return manager != nullptr && type != nullptr ? manager->GetScriptClassForNativeType(type->typeIndex) : nullptr;
}

namespace
{
int32_t BuildKindOf(ClassPtr klass)
{
    MonoScriptCache* cache = GetMonoScriptCache(klass, nullptr, 0);
    const int32_t kind = cache->scriptKind;
    MonoScriptCache::Release(cache);
    return kind;
}

void DisableBehaviours(GameObject& go)
{
    for (int i = 0; i < go.GetComponentCount(); ++i)
        if (Behaviour* b = dynamic_cast<Behaviour*>(go.GetComponentPtrAtIndex(i)))
            b->SetEnabled(false);
}
} // namespace

namespace Scripting
{
void DestroyObjectFromScripting(int32_t instanceID, float delay)
{
    if (!IsWorldPlaying())
    {
        ErrorString("Destroy may not be called from edit mode! Use DestroyImmediate instead.\n"
                    "Also think twice if you really want to destroy something in edit mode. Since this will destroy objects permanently.");
        return;
    }
    Object* object = PPtr<Object>(instanceID);
    if (object == nullptr)
        return;
    if (delay <= 0.0f)
    {
        if (Behaviour* b = dynamic_cast<Behaviour*>(object))
            b->SetEnabled(false);
        else if (GameObject* go = dynamic_cast<GameObject*>(object))
        {
            DisableBehaviours(*go);
            std::vector<int32_t> children;
            if (Transform* t = go->QueryTransform())
                for (int i = 0; i < t->GetChildCount(); ++i)
                    if (GameObject* c = t->GetChild(i)->GetGameObject())
                        children.push_back(c->GetInstanceID());
            for (int32_t id : children)
                if (GameObject* c = dynamic_cast<GameObject*>(InstanceIDMap::Find(id)))
                    DisableBehaviours(*c);
        }
        object = InstanceIDMap::Find(instanceID);
        if (object == nullptr)
            return;
    }
    if (!IsDestructionAllowedNow(object, false))
        return;
    DestroyAfterDelay(object, delay);
}

void DestroyObjectFromScriptingImmediate(Object* object, bool)
{
    if (object != nullptr && IsDestructionAllowedNow(object, false))
        DestroyIfAllowed(object, false);
}
void UnloadAssetFromScripting(Object* object)
{
    if (object == nullptr)
        return;
    if (!object->IsPersistent())
    {
        ErrorStringObject("UnloadAsset can only be used on assets;", object->GetInstanceID());
        return;
    }
    MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(object);
    const bool scriptable = behaviour != nullptr && behaviour->GetScriptKind() == kScriptScriptableObject;
    IAssetBundle* bundles = GetIAssetBundle();
    const bool isBundle = bundles != nullptr && bundles->IsAssetBundleType(object->GetType());
    const bool isComponent = dynamic_cast<Vivov::Component*>(object) != nullptr && !scriptable;
    if (dynamic_cast<GameObject*>(object) != nullptr || isBundle || isComponent)
    {
        ErrorStringObject("UnloadAsset may only be used on individual assets and can not be used on GameObject's / Components or AssetBundles",
                          object->GetInstanceID());
        return;
    }
    if (behaviour != nullptr)
        behaviour->ReleaseHook();
    DestroyObjectByInstanceID(object->GetInstanceID(), false);
}

namespace
{
// Creates a host without game object; null (with the error logged) when the class cannot have
// a standalone instance.
MonoBehaviour* CreateHost(ClassPtr klass, ObjectPtr existing)
{
    MonoManager* manager = GetMonoManager();
    MonoScript* script = manager != nullptr ? manager->FindMonoScriptForClass(klass) : nullptr;
    const core::string name = klass->GetNamespace().empty() ? core::string(klass->GetName().c_str())
                                                            : core::string((klass->GetNamespace() + "." + klass->GetName()).c_str());
    MonoScriptCache* probe = script != nullptr ? script->GetScriptCache() : nullptr;
    if (!MonoBehaviour::CanInstantiateScriptKind(probe != nullptr ? probe->scriptKind : BuildKindOf(klass), klass))
        return nullptr;
    if (script != nullptr && script->GetClass() == nullptr)
    {
        ErrorString(FormatString("Instance of %s couldn't be created. All script needs to successfully compile first!", name.c_str()).c_str());
        return nullptr;
    }
    MonoBehaviour* host = static_cast<MonoBehaviour*>(
        Object::Produce(TypeOf<MonoBehaviour>(), TypeOf<MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (host == nullptr)
        return nullptr;
    if (existing != nullptr)
        host->SetScriptClassWithInstance(klass, existing);
    else if (script != nullptr)
        host->SetScript(script);
    else
        host->SetScriptClass(klass);
    return host;
}

void ResetHost(MonoBehaviour* host)
{
    const int32_t id = host->GetInstanceID();
    host->Reset();
    host->ResetWithSmartDefaults();
    if (InstanceIDMap::Find(id) == host)
        host->AwakeAfterLoad(4);
}
} // namespace

ObjectPtr CreateScriptableObjectWithType(ObjectPtr type, bool reset)
{
    ClassPtr klass = type != nullptr ? Managed::ClassFromTypeObject(type) : nullptr;
    if (klass == nullptr)
        return nullptr;
    MonoBehaviour* host = CreateHost(klass, nullptr);
    if (host == nullptr)
        return nullptr;
    const int32_t id = host->GetInstanceID();
    if (host->GetInstance() == nullptr)
    {
        // Nothing to hand back: the host would only linger.
        DestroyObjectByInstanceID(id, false);
        return nullptr;
    }
    if (reset)
        ResetHost(host);
    MonoBehaviour* alive = dynamic_cast<MonoBehaviour*>(InstanceIDMap::Find(id));
    return alive != nullptr ? alive->GetInstance() : nullptr;
}
} // namespace Scripting

void CreateScriptableObject(ObjectPtr instance)
{
    if (instance == nullptr || GetCachedPtrFromScriptingWrapper(instance) != nullptr)
        return;
    ClassPtr klass = instance->GetClass();
    const bool hasNamespace = !klass->GetNamespace().empty();
    WarningString(FormatString("%s%s%s must be instantiated using the ScriptableObject.CreateInstance method instead of new %s.",
                               klass->GetNamespace().c_str(), hasNamespace ? "." : "", klass->GetName().c_str(), klass->GetName().c_str())
                      .c_str());
    MonoBehaviour* host = CreateHost(klass, instance);
    if (host != nullptr)
        ResetHost(host);
}

ArrayPtr FindObjectsOfTypeScripting(ObjectPtr type, int32_t mode)
{
    ClassPtr klass = type != nullptr ? Managed::ClassFromTypeObject(type) : nullptr;
    if (klass == nullptr)
    {
        ErrorString("FindAllObjectsOfType: Invalid Type");
        return nullptr;
    }
    const TypeRecord* native = FindNativeTypeForScriptClass(klass);
    if (native == nullptr)
    {
        ErrorString((core::string("FindAllObjectsOfType: The type has to be derived from VivovEngine.Object. Type is ") +
                     klass->GetName().c_str() + ".")
                        .c_str());
        return nullptr;
    }
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindObjectsOfType(native, objects, true);
    std::vector<ObjectPtr> kept;
    for (Object* o : objects)
    {
        if (mode == 1)
        {
            if ((o->GetHideFlags() & 4u) != 0 || o->IsPersistent())
                continue;
            if (GameObject* go = dynamic_cast<GameObject*>(o))
            {
                if (!go->IsActive())
                    continue;
            }
            else if (MonoBehaviour* b = dynamic_cast<MonoBehaviour*>(o))
            {
                if (b->GetScriptKind() != kScriptScriptableObject && (b->GetGameObject() == nullptr || !b->GetGameObject()->IsActive()))
                    continue;
            }
            else if (Vivov::Component* c = dynamic_cast<Vivov::Component*>(o))
            {
                if (c->GetGameObject() == nullptr || !c->GetGameObject()->IsActive())
                    continue;
            }
        }
        ObjectPtr wrapper = dynamic_cast<MonoBehaviour*>(o) != nullptr ? static_cast<MonoBehaviour*>(o)->GetInstance() : ScriptingWrapperFor(o);
        if (wrapper != nullptr && wrapper->GetClass()->IsSubclassOf(klass, true))
            kept.push_back(wrapper);
    }
    ArrayPtr array = ScriptingArrayNew(klass, sizeof(void*), static_cast<uint32_t>(kept.size()));
    for (size_t i = 0; i < kept.size(); ++i)
        ScriptingArraySetObject(array, static_cast<int32_t>(i), kept[i]);
    return array;
}

ObjectPtr GetComponentByName(GameObject& go, const char* name)
{
    if (name == nullptr)
        return nullptr;
    const TypeRecord* type = GetTypeRegistry().FindTypeByName(name);
    if (type != nullptr && type->IsDerivedFrom(TypeOf<Vivov::Component>()))
        return ScriptingWrapperFor(go.QueryComponentByType(type));
    ClassPtr klass = nullptr;
    MonoManager* manager = GetMonoManager();
    if (MonoScript* script = manager != nullptr ? manager->FindMonoScriptByName(name) : nullptr)
        klass = script->GetClass();
    if (klass == nullptr && *name != 0)
    {
        for (int i = 0; i < go.GetComponentCount(); ++i)
            if (MonoBehaviour* b = dynamic_cast<MonoBehaviour*>(go.GetComponentPtrAtIndex(i)))
                if (b->GetClass() != nullptr && b->GetScriptFullClassName() == name)
                    klass = b->GetClass();
    }
    if (klass == nullptr)
        return nullptr;
    for (int i = 0; i < go.GetComponentCount(); ++i)
        if (MonoBehaviour* b = dynamic_cast<MonoBehaviour*>(go.GetComponentPtrAtIndex(i)))
            if (ObjectPtr instance = b->GetInstance())
                if (instance->GetClass()->IsSubclassOf(klass, false))
                    return instance;
    return nullptr;
}

ObjectPtr MonoAddComponentWithType(GameObject& go, ObjectPtr systemType)
{
    ClassPtr klass = systemType != nullptr ? Managed::ClassFromTypeObject(systemType) : nullptr;
    if (klass == nullptr)
    {
        DebugStringToFile("AddComponent asking for invalid type", "", __LINE__, kScriptingWarning, go.GetInstanceID());
        return nullptr;
    }
    ClassPtr behaviourClass = GetMonoBehaviourScriptClass();
    const TypeRecord* type = nullptr;
    ClassPtr scriptClass = nullptr;
    if (klass == behaviourClass)
    {
        ErrorStringObject("AddComponent with MonoBehaviour is not allowed. Create a class that derives from MonoBehaviour and add it instead.",
                          go.GetInstanceID());
        return nullptr;
    }
    if (behaviourClass != nullptr && klass->IsSubclassOf(behaviourClass, false))
    {
        MonoManager* manager = GetMonoManager();
        if (manager == nullptr || manager->FindMonoScriptForClass(klass) == nullptr)
            CreateRuntimeMonoScript(klass);
        type = &NativeType::MonoBehaviour;
        scriptClass = klass;
    }
    else
    {
        type = GetTypeRegistry().FindTypeByName(klass->GetName().c_str());
        if (type == nullptr)
        {
            DebugStringToFile(FormatString("AddComponent asking for \"%s\" which is not a Vivov engine type.", klass->GetName().c_str()).c_str(), "",
                              __LINE__, kScriptingWarning, go.GetInstanceID());
            return nullptr;
        }
    }
    core::string error;
    Vivov::Component* component = AddComponent(go, type, const_cast<Managed::Class*>(scriptClass), &error);
    if (component == nullptr)
    {
        if (!error.empty())
            DebugStringToFile(error.c_str(), "", __LINE__, kLog, go.GetInstanceID());
        return nullptr;
    }
    if (MonoBehaviour* b = dynamic_cast<MonoBehaviour*>(component))
        return b->GetInstance();
    return ScriptingWrapperFor(component);
}

bool ResourcePathInFolder(const core::string& entryPath, const core::string& folder)
{
    size_t entryLength = entryPath.size();
    size_t folderLength = folder.size();
    if (entryLength > 0 && entryPath[entryLength - 1] == '/')
        --entryLength;
    if (folderLength > 0 && folder[folderLength - 1] == '/')
        --folderLength;
    if (entryLength < folderLength)
        return false;
    if (folderLength == 0)
        return true;
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    for (size_t i = 0; i < folderLength; ++i)
        if (lower(entryPath[i]) != lower(folder[i]) && entryPath[i] != '/')
            return false;
    if (entryLength == folderLength)
        return true;
    if (entryPath[folderLength] == '/')
        return true;
    return folder[folderLength - 1] == '/';
}
