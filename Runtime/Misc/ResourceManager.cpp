#include "Runtime/Misc/ResourceManager.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/StaticInit.h"
#include "serialization/ObjectTransferRegistration.h"
#include "serialization/PersistentManager.h"

namespace
{
BuiltinResourceManager* g_Builtin = nullptr;
bool g_BuiltinInitialized = false;

struct BuiltinDesc
{
    const TypeRecord* type;
    int64_t id;
    const char* name;
};

// The built-in list, in registration order.
const BuiltinDesc kBuiltins[] = {
    {&NativeType::Shader, 17, "Internal-ErrorShader.shader"},
    {&NativeType::Shader, 68, "Internal-Clear.shader"},
    {&NativeType::Shader, 69, "Internal-Colored.shader"},
    {&NativeType::Shader, 10101, "Font.shader"},
    {&NativeType::ComputeShader, 300, "Internal-Skinning.compute"},
    {&NativeType::ComputeShader, 301, "Internal-BlendShape.compute"},
    {&NativeType::Texture2D, 10001, "Soft.psd"},
    {&NativeType::Material, 10100, "Arial.ttf"},
    {&NativeType::Font, 10102, "Arial.ttf"},
    {&NativeType::Texture2D, 10103, "Arial.ttf"},
    {&NativeType::Mesh, 10202, "Cube.fbx"},
    {&NativeType::Mesh, 10206, "New-Cylinder.fbx"},
    {&NativeType::Mesh, 10207, "New-Sphere.fbx"},
    {&NativeType::Mesh, 10208, "New-Capsule.fbx"},
    {&NativeType::Mesh, 10209, "New-Plane.fbx"},
    {&NativeType::Mesh, 10210, "Quad.fbx"},
    {&NativeType::Mesh, 10211, "icosphere.fbx"},
    {&NativeType::Mesh, 10212, "icosahedron.fbx"},
    {&NativeType::Mesh, 10213, "pyramid.fbx"},
    {&NativeType::Mesh, 10200, "Sphere.fbx"},
    {&NativeType::Mesh, 10203, "Cylinder.fbx"},
    {&NativeType::Mesh, 10204, "Plane.fbx"},
    {&NativeType::Mesh, 10205, "Capsule.fbx"},
    {&NativeType::Texture2D, 10401, "EscToExit_back.png"},
    {&NativeType::Texture2D, 10402, "EscToExit_text.png"},
    {&NativeType::Texture2D, 10411, "WarningSign.psd"},
    {&NativeType::Texture2D, 10403, "VivovSplash-cube.png"},
    {&NativeType::Sprite, 10404, "VivovSplash-cube.png"},
    {&NativeType::Texture2D, 15000, "VR/VivovSplash-HolographicTrackingLoss.png"},
    {&NativeType::Texture2D, 11001, "GameSkin/box.png"},
    {&NativeType::Texture2D, 11002, "GameSkin/button active.png"},
    {&NativeType::Texture2D, 11003, "GameSkin/button hover.png"},
    {&NativeType::Texture2D, 11004, "GameSkin/button on hover.png"},
    {&NativeType::Texture2D, 11005, "GameSkin/button on.png"},
    {&NativeType::Texture2D, 11006, "GameSkin/button.png"},
    {&NativeType::Texture2D, 11007, "GameSkin/horizontal scrollbar thumb.png"},
    {&NativeType::Texture2D, 11008, "GameSkin/horizontal scrollbar.png"},
    {&NativeType::Texture2D, 11009, "GameSkin/horizontalslider.png"},
    {&NativeType::Texture2D, 11010, "GameSkin/slider thumb active.png"},
    {&NativeType::Texture2D, 11011, "GameSkin/slider thumb.png"},
    {&NativeType::Texture2D, 11012, "GameSkin/slidert humb hover.png"},
    {&NativeType::Texture2D, 11013, "GameSkin/toggle active.png"},
    {&NativeType::Texture2D, 11014, "GameSkin/toggle hover.png"},
    {&NativeType::Texture2D, 11015, "GameSkin/toggle on hover.png"},
    {&NativeType::Texture2D, 11016, "GameSkin/toggle on.png"},
    {&NativeType::Texture2D, 11017, "GameSkin/toggle on active.png"},
    {&NativeType::Texture2D, 11018, "GameSkin/toggle.png"},
    {&NativeType::Texture2D, 11019, "GameSkin/vertical scrollbar thumb.png"},
    {&NativeType::Texture2D, 11020, "GameSkin/vertical scrollbar.png"},
    {&NativeType::Texture2D, 11021, "GameSkin/verticalslider.png"},
    {&NativeType::Texture2D, 11022, "GameSkin/window on.png"},
    {&NativeType::Texture2D, 11023, "GameSkin/window.png"},
    {&NativeType::Texture2D, 11024, "GameSkin/textfield.png"},
    {&NativeType::Texture2D, 11025, "GameSkin/textfield on.png"},
    {&NativeType::Texture2D, 11026, "GameSkin/textfield hover.png"},
    {&NativeType::MonoBehaviour, 11000, "GameSkin/GameSkin.guiskin"},
    {&NativeType::MonoScript, 11994, "TemplateAsset"},
    {&NativeType::MonoScript, 11996, "VisualTreeAsset"},
    {&NativeType::MonoScript, 11997, "StyleSheet"},
    {&NativeType::MonoScript, 12001, "GUISkin"},
    {&NativeType::MonoScript, 13312, "Tile"},
    {&NativeType::MonoScript, 13313, "TileBase"},
};

int32_t PersistentID(const TypeRecord* type)
{
    return type != nullptr ? type->persistentTypeID : -1;
}

bool EntryBefore(const char* nameA, const TypeRecord* typeA, const char* nameB, const TypeRecord* typeB)
{
    int c = std::strcmp(nameA, nameB);
    if (c != 0)
        return c < 0;
    // An entry without class first, then by persistent type ID.
    if (typeA == nullptr || typeB == nullptr)
        return typeA == nullptr && typeB != nullptr;
    return PersistentID(typeA) < PersistentID(typeB);
}

core::string LowerASCII(const core::string& text)
{
    core::string lower = text;
    for (size_t i = 0; i < lower.size(); ++i)
        if (lower[i] >= 'A' && lower[i] <= 'Z')
            lower[i] = static_cast<char>(lower[i] - 'A' + 'a');
    return lower;
}

void BuiltinStaticInitialize(void*)
{
    if (g_Builtin == nullptr)
        g_Builtin = new BuiltinResourceManager();
}

void BuiltinStaticCleanup(void*)
{
    delete g_Builtin;
    g_Builtin = nullptr;
    g_BuiltinInitialized = false;
}
} // namespace

// ---- built-in resources ----

BuiltinResourceManager& GetBuiltinResourceManager()
{
    if (g_Builtin == nullptr)
        BuiltinStaticInitialize(nullptr);
    return *g_Builtin;
}

bool AreBuiltinResourcesInitialized()
{
    return g_BuiltinInitialized;
}

void RegisterBuiltinResourceManagerStaticInit()
{
    static StaticInitRecord record;
    StaticInitCallbacks::Add(&record, &BuiltinStaticInitialize, &BuiltinStaticCleanup, 0, nullptr);
}

void BuiltinResourceManager::InitializeBuiltinResources()
{
    m_FilePath = "Library/vivov default resources";
    m_Open = true;
    m_Entries.clear();
    PersistentManager* pm = GetPersistentManagerIfExists();
    for (const BuiltinDesc& d : kBuiltins)
    {
        int32_t id = pm != nullptr ? pm->GetInstanceIDFromPathAndFileID(m_FilePath.c_str(), d.id) : 0;
        m_Entries.push_back(Entry{d.name, d.type, d.id, id});
    }
    std::sort(m_Entries.begin(), m_Entries.end(),
              [](const Entry& a, const Entry& b) { return EntryBefore(a.name, a.type, b.name, b.type); });
    g_BuiltinInitialized = true;
}

const BuiltinResourceManager::Entry* BuiltinResourceManager::Find(const TypeRecord* type, const char* name) const
{
    auto at = std::lower_bound(m_Entries.begin(), m_Entries.end(), std::make_pair(name, type),
                               [](const Entry& e, const std::pair<const char*, const TypeRecord*>& key) {
                                   return EntryBefore(e.name, e.type, key.first, key.second);
                               });
    if (at == m_Entries.end() || std::strcmp(at->name, name) != 0 || PersistentID(at->type) != PersistentID(type))
        return nullptr;
    return &*at;
}

Object* BuiltinResourceManager::GetResource(const TypeRecord* type, const char* name)
{
    if (name == nullptr)
        return nullptr;
    if (!m_Open && std::strcmp(name, "Soft.psd") != 0 && std::strcmp(name, "Default-Material.mat") != 0)
        return nullptr;
    const Entry* entry = Find(type, name);
    Object* object = entry != nullptr && entry->instanceID != 0 ? PPtrDereference(entry->instanceID) : nullptr;
    if (object != nullptr && type != nullptr && object->IsDerivedFrom(type))
        return object;
    ErrorString((core::string("The resource ") + name + " could not be loaded from the resource file!").c_str());
    return nullptr;
}

void BuiltinResourceManager::UnloadResource(const TypeRecord* type, const char* name)
{
    const Entry* entry = Find(type, name);
    if (entry == nullptr)
        return;
    if (Object* o = InstanceIDMap::Find(entry->instanceID))
        DeleteObject(o);
}

void BuiltinResourceManager::UnloadAllResources()
{
    for (const Entry& entry : m_Entries)
        if (Object* o = entry.instanceID != 0 ? InstanceIDMap::Find(entry.instanceID) : nullptr)
            DeleteObject(o);
    m_Entries.clear();
}

// ---- resource manager ----

ResourceManager::Range ResourceManager::FindResources(const core::string& path) const
{
    return m_Container.equal_range(LowerASCII(path));
}

void ResourceManager::SortDependencies()
{
    std::stable_sort(m_DependentAssets.begin(), m_DependentAssets.end(),
                     [](const ResourceManager_Dependency& a, const ResourceManager_Dependency& b) {
                         return a.m_Object.GetInstanceID() < b.m_Object.GetInstanceID();
                     });
}

const ResourceManager_Dependency* ResourceManager::FindDependency(int32_t instanceID) const
{
    auto at = std::lower_bound(m_DependentAssets.begin(), m_DependentAssets.end(), instanceID,
                               [](const ResourceManager_Dependency& d, int32_t id) { return d.m_Object.GetInstanceID() < id; });
    return at != m_DependentAssets.end() && at->m_Object.GetInstanceID() == instanceID ? &*at : nullptr;
}

void ResourceManager::CollectDependencies(int32_t instanceID, dynamic_array<int32_t>& out) const
{
    // An explicit stack: dependency chains may be long, and a cycle is visited once.
    dynamic_array<int32_t> stack(kMemTempAlloc);
    stack.push_back(instanceID);
    while (!stack.empty())
    {
        int32_t id = stack.back();
        stack.pop_back();
        if (std::find(out.begin(), out.end(), id) != out.end())
            continue;
        out.push_back(id);
        if (const ResourceManager_Dependency* record = FindDependency(id))
            for (size_t i = record->m_Dependencies.size(); i-- > 0;)
                stack.push_back(record->m_Dependencies[i].GetInstanceID());
    }
}

void ResourceManager::PreloadDependencies(int32_t instanceID)
{
    dynamic_array<int32_t> closure(kMemTempAlloc);
    CollectDependencies(instanceID, closure);
    PersistentManager* pm = GetPersistentManagerIfExists();
    // Scripts first, then everything.
    for (int32_t id : closure)
    {
        Object* loaded = InstanceIDMap::Find(id);
        const TypeRecord* type = loaded != nullptr ? loaded->GetType() : (pm != nullptr ? pm->GetStoredClassOfInstanceID(id) : nullptr);
        if (type != nullptr && NativeType::MonoScript.typeIndex != kTypeIndexUnassigned && type->IsDerivedFrom(&NativeType::MonoScript))
            PPtrDereference(id);
    }
    for (int32_t id : closure)
        PPtrDereference(id);
}

ResourceManager* GetResourceManagerPtr()
{
    Object* o = GetManagerPtrFromContext(ManagerContext::kResourceManager);
    return o != nullptr && o->IsDerivedFrom(&NativeType::ResourceManager) ? static_cast<ResourceManager*>(o) : nullptr;
}

void BindResourceManagerClass()
{
    NativeClassBinding binding;
    binding.factory = &ProduceNativeObject<ResourceManager>;
    binding.size = sizeof(ResourceManager);
    BindNativeClass(NativeType::ResourceManager, binding);
    RegisterObjectTransfer<ResourceManager>();
}
