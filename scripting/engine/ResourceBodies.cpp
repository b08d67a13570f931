// Engine sides of the resource calls: assets of the project's resource table found by path and
// script type (with their dependencies loaded first), whole resource folders, the asynchronous
// form run through the loading queue, built-in resources and the unused-asset unload.

#include <set>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BuiltinResourceScripting.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/PreloadManager/LoadOperation.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Utilities/Word.h"
#include "platform/managed/Corlib.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"
#include "scripting/engine/ApplicationBodies.h"
#include "scripting/engine/Resources.h"

using Managed::ManagedObject;
using Managed::String;

namespace VivovEngine
{
namespace
{
// What a load asks for: the script class and the engine class behind it.
struct ResourceQuery
{
    const Managed::Class* scriptClass = nullptr;
    const TypeRecord* nativeType = nullptr;

    explicit ResourceQuery(ManagedObject* typeObject)
    {
        scriptClass = typeObject != nullptr ? Managed::ClassFromTypeObject(typeObject) : nullptr;
        nativeType = scriptClass != nullptr ? FindNativeTypeForScriptClass(const_cast<Managed::Class*>(scriptClass)) : nullptr;
    }
    // The object's script wrapper when the object is of the asked class, else null.
    ManagedObject* Match(::Object* o) const
    {
        if (o == nullptr || nativeType == nullptr || !o->IsDerivedFrom(nativeType))
            return nullptr;
        ManagedObject* wrapper = Scripting::ScriptingWrapperFor(o);
        return wrapper != nullptr ? Managed::IsInstanceOf(wrapper, scriptClass) : nullptr;
    }
};

core::string LowerPath(const core::string& path)
{
    core::string lower(path);
    for (char& c : lower)
        c = ToLowerAscii(c);
    return lower;
}

// The first asset at the path that is of the class asked for, loaded with its dependencies.
ManagedObject* LoadResource(const core::string& path, const ResourceQuery& query)
{
    ResourceManager* resources = GetResourceManagerPtr();
    if (resources == nullptr || query.nativeType == nullptr)
        return nullptr;
    ResourceManager::Range range = resources->FindResources(path);
    for (auto it = range.first; it != range.second; ++it)
    {
        const int32_t id = it->second.GetInstanceID();
        if (ManagedObject* found = query.Match(PPtrDereference(id)))
        {
            resources->PreloadDependencies(id);
            return found;
        }
    }
    return nullptr;
}

ManagedObject* Resources_Load(String* path, ManagedObject* type)
{
    if (path == nullptr)
        Managed::RaiseArgumentNull("path");
    if (type == nullptr)
        Managed::RaiseArgumentNull("systemTypeInstance");
    ScriptingStringArgument text(path);
    return LoadResource(text.ToCoreString(), ResourceQuery(type));
}

ManagedObject* Resources_LoadAll(String* path, ManagedObject* type)
{
    if (path == nullptr)
        Managed::RaiseArgumentNull("path");
    if (type == nullptr)
        Managed::RaiseArgumentNull("systemTypeInstance");
    ScriptingStringArgument text(path);
    ResourceQuery query(type);
    // A folder's assets are those whose path is the folder's followed by "/"; the empty path is
    // the root folder, which holds every resource.
    std::string folder = LowerPath(text.ToCoreString()).c_str();
    while (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    const std::string prefix = folder + "/";

    std::vector<ManagedObject*> found;
    std::set<int32_t> seen;
    if (ResourceManager* resources = GetResourceManagerPtr(); resources != nullptr && query.nativeType != nullptr)
    {
        ResourceManager::Range all = resources->GetAllResources();
        for (auto it = all.first; it != all.second; ++it)
        {
            const std::string key = it->first.c_str();
            const bool inFolder = folder.empty() || key == folder || key.compare(0, prefix.size(), prefix) == 0;
            const int32_t id = it->second.GetInstanceID();
            if (!inFolder || !seen.insert(id).second)
                continue;
            if (ManagedObject* wrapper = query.Match(PPtrDereference(id)))
            {
                resources->PreloadDependencies(id);
                found.push_back(wrapper);
            }
        }
    }
    auto result = Managed::ArrayOf<Object*>::New(static_cast<int32_t>(found.size()));
    for (size_t i = 0; i < found.size(); ++i)
        result->GetUnchecked(static_cast<int32_t>(i)) = static_cast<Object*>(found[i]);
    return result;
}

// The asynchronous load: queued behind the loads before it, the asset and its dependencies are
// loaded on the main thread when the operation is integrated.
class ResourceLoadOperation : public PreloadManagerOperation
{
public:
    ResourceLoadOperation(MemLabelId label, const core::string& path) : PreloadManagerOperation(label), m_Path(path) {}
    void Perform() override { SetProgress(0.9f); }
    void IntegrateMainThread() override
    {
        if (ResourceManager* resources = GetResourceManagerPtr())
        {
            ResourceManager::Range range = resources->FindResources(m_Path);
            for (auto it = range.first; it != range.second; ++it)
                resources->PreloadDependencies(it->second.GetInstanceID());
        }
        SetProgress(1.0f);
    }
    core::string GetDebugName() const override { return m_Path; }

private:
    core::string m_Path;
};

ManagedObject* Resources_LoadAsyncInternal(String* path, ManagedObject* type)
{
    if (path == nullptr)
        Managed::RaiseArgumentNull("path");
    if (type == nullptr)
        Managed::RaiseArgumentNull("type");
    ScriptingStringArgument text(path);
    auto* op = VIVOV_NEW(ResourceLoadOperation, kMemResource, kMemResource, text.ToCoreString());
    GetPreloadManager().AddToQueue(op);
    return WrapEngineOperation(op, Managed::ManagedClassOf<ResourceRequest>::Get());
}

ManagedObject* Resources_GetBuiltinResource(ManagedObject* type, String* path)
{
    if (type == nullptr)
        Managed::RaiseArgumentNull("type");
    const Managed::Class* scriptClass = Managed::ClassFromTypeObject(type);
    bool invalidPath = false;
    ManagedObject* found = nullptr;
    {
        ScriptingStringArgument text(path);
        const core::string name = text.ToCoreString();
        if (name.empty())
        {
            invalidPath = true;
        }
        else if (!AreBuiltinResourcesInitialized())
        {
            ErrorString(FormatString("The resource %s could not be loaded from the resource file!", name.c_str()).c_str());
            return nullptr;
        }
        else
        {
            found = GetBuiltinResourceForScripting(scriptClass, name, invalidPath);
        }
    }
    if (invalidPath)
        Managed::RaiseCorlib("System", "Exception", "Invalid path");
    return found;
}

ManagedObject* Resources_UnloadUnusedAssets()
{
    return WrapEngineOperation(CreateUnloadUnusedAssetsOperation(false, false), nullptr);
}

template<class F>
void Add(const char* name, F f)
{
    ::AddInternalCall(name, reinterpret_cast<const void*>(f));
}
} // namespace

void RegisterResourceInternalCalls()
{
    Add("VivovEngine.Resources::Load", &Resources_Load);
    Add("VivovEngine.Resources::LoadAll", &Resources_LoadAll);
    Add("VivovEngine.Resources::LoadAsyncInternal", &Resources_LoadAsyncInternal);
    Add("VivovEngine.Resources::GetBuiltinResource", &Resources_GetBuiltinResource);
    Add("VivovEngine.Resources::UnloadUnusedAssets", &Resources_UnloadUnusedAssets);
}

} // namespace VivovEngine
