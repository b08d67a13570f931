// The script side of resources: typed forms over the engine's calls.

#include "scripting/engine/Resources.h"

#include "scripting/engine/Bindings.h"

using Managed::ManagedObject;
using Managed::String;

namespace VivovEngine
{
void ScriptableObject::Construct()
{
    Bound<"VivovEngine.ScriptableObject::CreateScriptableObject(VivovEngine.ScriptableObject)", void (*)(ManagedObject*)>()(this);
}

ScriptableObject* ScriptableObject::CreateInstance(ManagedObject* type)
{
    return static_cast<ScriptableObject*>(
        Bound<"VivovEngine.ScriptableObject::CreateScriptableObjectInstanceFromType(System.Type)", ManagedObject* (*)(ManagedObject*)>()(
            type));
}

Object* ResourceRequest::asset()
{
    return Resources::Load(m_Path, m_Type);
}

Object* Resources::Load(String* path, ManagedObject* systemTypeInstance)
{
    return static_cast<Object*>(Bound<"VivovEngine.Resources::Load(System.String,System.Type)", ManagedObject* (*)(String*, ManagedObject*)>()(
        path, systemTypeInstance));
}

ResourceRequest* Resources::LoadAsync(String* path, ManagedObject* type)
{
    auto* request = static_cast<ResourceRequest*>(
        Bound<"VivovEngine.Resources::LoadAsyncInternal(System.String,System.Type)", ManagedObject* (*)(String*, ManagedObject*)>()(path,
                                                                                                                                 type));
    if (request == nullptr)
        Managed::RaiseNullReference();
    request->m_Path = path;
    request->m_Type = type;
    return request;
}

namespace
{
// The engine answers with an array of the asked class (an array of text assets, say): the view of
// objects reads it as it is, an array of a derived class being an array of its base.
Managed::ArrayOf<Object*> AsObjectArray(ManagedObject* result)
{
    return Managed::ArrayOf<Object*>(dynamic_cast<Managed::Array*>(result));
}
} // namespace

Managed::ArrayOf<Object*> Resources::LoadAll(String* path, ManagedObject* systemTypeInstance)
{
    return AsObjectArray(Bound<"VivovEngine.Resources::LoadAll(System.String,System.Type)", ManagedObject* (*)(String*, ManagedObject*)>()(
        path, systemTypeInstance));
}

Managed::ArrayOf<Object*> Resources::FindObjectsOfTypeAll(ManagedObject* type)
{
    return AsObjectArray(Bound<"VivovEngine.Resources::FindObjectsOfTypeAll(System.Type)", ManagedObject* (*)(ManagedObject*)>()(type));
}

Object* Resources::GetBuiltinResource(ManagedObject* type, String* path)
{
    return static_cast<Object*>(Bound<"VivovEngine.Resources::GetBuiltinResource(System.Type,System.String)",
                                      ManagedObject* (*)(ManagedObject*, String*)>()(type, path));
}

void Resources::UnloadAsset(Object* assetToUnload)
{
    Bound<"VivovEngine.Resources::UnloadAsset(VivovEngine.Object)", void (*)(ManagedObject*)>()(assetToUnload);
}

AsyncOperation* Resources::UnloadUnusedAssets()
{
    return static_cast<AsyncOperation*>(Bound<"VivovEngine.Resources::UnloadUnusedAssets()", ManagedObject* (*)()>()());
}

void RegisterResourceClasses(Managed::Image* image)
{
    using namespace Managed;
    DefineClass<ScriptableObject>(image, "VivovEngine", "ScriptableObject").Constructor(&ScriptableObject::Construct);
    DefineClass<ResourceRequest>(image, "VivovEngine", "ResourceRequest")
        .Field("m_Path", &ResourceRequest::m_Path, kFieldFamily)
        .Field("m_Type", &ResourceRequest::m_Type, kFieldFamily)
        .Method("get_asset", &ResourceRequest::asset);
    DefineStubClass(image, "VivovEngine", "Resources", GetCorlibClasses().object);
}

} // namespace VivovEngine
