// Manager bases, the manager context and the loading of the global managers.

#include "Runtime/BaseClasses/GameManager.h"

#include "Runtime/Utilities/Word.h"

namespace
{
ManagerContext g_ManagerContext;
PreloadDataAssetIDsFunc g_PreloadDataAssetIDs = nullptr;
bool g_IsWorldPlaying = true;

const char* const kSlotClassNames[ManagerContext::kManagerCount] = {
    "PlayerSettings", "InputManager", "TagManager", "AudioManager", "ScriptMapper", "MonoManager",
    "GraphicsSettings", "TimeManager", "DelayedCallManager", "PhysicsManager", "BuildSettings",
    "QualitySettings", "ResourceManager", "NavMeshProjectSettings", "Physics2DSettings",
    "ClusterInputManager", "RuntimeInitializeOnLoadManager", "VivovConnectSettings", "StreamingManager",
    "VFXManager", "OcclusionCullingSettings", "RenderSettings", "LightmapSettings", "NavMeshSettings",
};

bool IsValidSlot(int slot)
{
    return slot >= 0 && slot < ManagerContext::kManagerCount;
}

// The object at local identifier slot + 1 of the file, loaded when needed.
Object* LoadManagerObject(const char* path, int slot)
{
    IPersistentManager* pm = GetPersistentManagerPtr();
    if (pm == nullptr)
        return nullptr;
    int32_t id = pm->GetInstanceIDFromPathAndFileID(path, slot + 1);
    return PPtrDereference(id);
}
} // namespace

void GameManager::ReleaseFromManagerContext()
{
    ManagerContext& context = GetManagerContext();
    for (int i = 0; i < ManagerContext::kManagerCount; ++i)
        if (context.m_Managers[i] == this)
            context.m_Managers[i] = nullptr;
}

const char* GlobalGameManager::GetName() const
{
    const TypeRecord* type = GetType();
    return type != nullptr ? type->className : "";
}

const char* LevelGameManager::GetName() const
{
    const TypeRecord* type = GetType();
    return type != nullptr ? type->className : "";
}

void ManagerContext::Initialize()
{
    ManagerContext& context = GetManagerContext();
    for (int i = 0; i < kManagerCount; ++i)
    {
        context.m_Managers[i] = nullptr;
        context.m_ManagerClasses[i] = GetTypeRegistry().FindTypeByName(kSlotClassNames[i]);
    }
}

const char* ManagerContext::GetSlotClassName(int slot)
{
    return IsValidSlot(slot) ? kSlotClassNames[slot] : "";
}

ManagerContext& GetManagerContext()
{
    return g_ManagerContext;
}

Object* GetManagerFromContext(int slot)
{
    return IsValidSlot(slot) ? g_ManagerContext.m_Managers[slot] : nullptr;
}

Object* GetManagerPtrFromContext(int slot)
{
    return GetManagerFromContext(slot);
}

bool IsManagerContextSlotSet(int slot)
{
    return GetManagerFromContext(slot) != nullptr;
}

void SetManagerInContext(int slot, Object* manager)
{
    if (IsValidSlot(slot))
        g_ManagerContext.m_Managers[slot] = manager;
}

Object* GetBuildSettings()
{
    return GetManagerPtrFromContext(ManagerContext::kBuildSettings);
}

core::string LoadBasicGlobalManagers(const char* globalManagersPath)
{
    static const int kBasicSlots[] = {
        ManagerContext::kPlayerSettings, ManagerContext::kInputManager, ManagerContext::kBuildSettings,
        ManagerContext::kGraphicsSettings, ManagerContext::kQualitySettings,
        ManagerContext::kRuntimeInitializeOnLoadManager,
    };
    ManagerContext& context = GetManagerContext();
    for (int slot : kBasicSlots)
    {
        Object* manager = LoadManagerObject(globalManagersPath, slot);
        const TypeRecord* expected = context.m_ManagerClasses[slot];
        bool valid = manager != nullptr && expected != nullptr && manager->IsDerivedFrom(expected);
        // A slot never holds an object of the wrong class: callers cast what they find there.
        context.m_Managers[slot] = valid ? manager : nullptr;
        if (!valid)
        {
            return FormatString("Failed to load %s (internal index #%i).\r\nMost likely data file is corrupted, or built with mismatching\r\neditor and platform support versions.",
                                kSlotClassNames[slot], slot);
        }
    }
    return core::string();
}

core::string LoadGlobalManagersAndPreload(const char* globalManagersPath, const char* assetsPath, uint32_t slotMask)
{
    ManagerContext& context = GetManagerContext();
    for (int slot = 0; slot < ManagerContext::kGlobalManagerCount; ++slot)
    {
        if ((slotMask & (1u << slot)) == 0 || context.m_ManagerClasses[slot] == nullptr)
            continue;
        Object* manager = LoadManagerObject(globalManagersPath, slot);
        context.m_Managers[slot] = manager != nullptr && manager->IsDerivedFrom(context.m_ManagerClasses[slot]) ? manager : nullptr;
    }

    IPersistentManager* pm = GetPersistentManagerPtr();
    Object* preload = nullptr;
    if (pm != nullptr)
        preload = PPtrDereference(pm->GetInstanceIDFromPathAndFileID(assetsPath, 1));
    if (preload == nullptr || !preload->IsDerivedFrom(&NativeType::PreloadData))
        return core::string("PreloadData is missing. It should always be there.");

    dynamic_array<int32_t> assets(kMemTempAlloc);
    if (g_PreloadDataAssetIDs != nullptr)
        g_PreloadDataAssetIDs(preload, assets);
    pm->LoadObjects(assets.data(), static_cast<int>(assets.size()));

    if (pm->LoadFileCompletely(assetsPath) != 0)
        return core::string("PlayerInitEngineGraphics: Loading game manager assets failed");
    return core::string();
}

void SetPreloadDataAssetIDsFunc(PreloadDataAssetIDsFunc func)
{
    g_PreloadDataAssetIDs = func;
}

bool IsWorldPlaying()
{
    return g_IsWorldPlaying;
}

const TypeRecord* FindTypeByName(const char* name, int mode)
{
    return GetTypeRegistry().FindTypeByName(name, mode == 1);
}
