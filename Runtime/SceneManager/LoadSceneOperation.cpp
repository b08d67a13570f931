#include "Runtime/SceneManager/LoadSceneOperation.h"

#include <set>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/DestroyObjects.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/PreloadManager/PreloadData.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/Word.h"
#include "serialization/PersistentManager.h"
#include "serialization/RemapPPtrTransfer.h"

namespace
{
constexpr uint32_t kKeepHideFlag = 4;
SceneLoadHooks g_Hooks;

void Call(void (*function)())
{
    if (function != nullptr)
        function();
}

const TypeRecord* LevelManagerType(int kind)
{
    switch (kind)
    {
        case RuntimeScene::kRenderSettings: return &NativeType::RenderSettings;
        case RuntimeScene::kLightmapSettings: return &NativeType::LightmapSettings;
        case RuntimeScene::kNavMeshSettings: return &NativeType::NavMeshSettings;
        default: return nullptr; // occlusion-culling settings are not a class of this build
    }
}

bool IsAny(const TypeRecord* type, std::initializer_list<const TypeRecord*> families)
{
    for (const TypeRecord* f : families)
        if (type != nullptr && f->typeIndex != kTypeIndexUnassigned && type->IsDerivedFrom(f))
            return true;
    return false;
}
void RecordRead(Object* loaded, void* userData)
{
    if (loaded != nullptr)
        static_cast<dynamic_array<Object*>*>(userData)->push_back(loaded);
}
} // namespace

void SetSceneLoadHooks(const SceneLoadHooks& hooks)
{
    g_Hooks = hooks;
}

SceneLoadHooks& GetSceneLoadHooks()
{
    return g_Hooks;
}

CallbackArray<const SceneLoadTimes&, const char*>& GetSceneLoadTimeCallbacks()
{
    static CallbackArray<const SceneLoadTimes&, const char*> callbacks;
    return callbacks;
}

int32_t CreateDefaultLevelManager(int kind)
{
    const TypeRecord* type = LevelManagerType(kind);
    if (type == nullptr || type->factory == nullptr || type->typeIndex == kTypeIndexUnassigned)
        return 0;
    Object* manager = Object::Produce(type, type, 0, kMemBaseObject, kCreateObjectDefault);
    if (manager == nullptr)
        return 0;
    manager->Reset();
    manager->AwakeAfterLoad(0);
    manager->SetName(type->className);
    return manager->GetInstanceID();
}

LoadSceneOperation::LoadSceneOperation(MemLabelId label, RuntimeScene* scene, const core::string& levelFile,
                                       const LoadSceneParameters& parameters)
    : LoadOperation(label), m_Scene(scene), m_LevelFile(levelFile), m_AwakeQueue(label), m_LoadMode(parameters.loadMode),
      m_MustCompleteNextFrame(parameters.mustCompleteNextFrame)
{
    m_Scene->Retain();
}

LoadSceneOperation::~LoadSceneOperation()
{
    m_AwakeQueue.Clear();
    m_Scene->Release();
}

void LoadSceneOperation::ReportLoadTimes(float performMs, float mainThreadMs, float timeSlicedMs, float totalMs)
{
    SceneLoadTimes times{m_Scene->GetBuildIndex(), performMs, mainThreadMs, timeSlicedMs, totalMs};
    GetSceneLoadTimeCallbacks().Invoke(times, m_Scene->GetName().c_str());
}

void LoadSceneOperation::Perform()
{
    PersistentManager& pm = GetPersistentManager();

    // The shared assets' preload list.
    dynamic_array<int32_t> preload(kMemTempAlloc);
    const core::string& shared = m_Scene->GetSharedAssetsPath();
    if (!shared.empty())
    {
        int32_t id = pm.GetInstanceIDFromPathAndFileID(shared.c_str(), 1);
        Object* object = id != 0 ? pm.ReadObjectThreaded(id) : nullptr;
        if (object != nullptr && object->IsDerivedFrom(&NativeType::PreloadData))
            static_cast<PreloadData*>(object)->GetAssetInstanceIDs(preload);
    }

    // The scene file's objects, sorted into lists by class. Global managers are never loaded from a
    // scene file.
    dynamic_array<int64_t> pathIDs(kMemTempAlloc);
    dynamic_array<const TypeRecord*> classes(kMemTempAlloc);
    pm.GetPathIDsOfFile(m_LevelFile, pathIDs, &classes);
    dynamic_array<int64_t> toLoad(kMemTempAlloc);
    for (size_t i = 0; i < pathIDs.size(); ++i)
        if (!IsAny(classes[i], {&NativeType::GlobalGameManager}))
            toLoad.push_back(pathIDs[i]);

    float progressValue = 0.0f;
    LoadProgress progress;
    InitProgress(progress, static_cast<int32_t>(preload.size() + toLoad.size()));
    progress.output = &progressValue;
    pm.LoadObjectList(preload.data(), static_cast<int>(preload.size()), &progress, false);
    SetProgress(progressValue);
    if (!shared.empty())
        pm.LoadFileObjects(shared, nullptr, -1, 0, &progress);
    QueueWaitingObjects(kNoLocksHeld);
    SetProgress(progressValue);

    // The scene's own objects: fresh instance IDs from their local identifiers, not persistent.
    // The objects read are recorded in file order (the same order as toLoad; an object that could not
    // be read is left out, so the two lists are matched by class, not by position).
    dynamic_array<Object*> read(kMemTempAlloc);
    progress.callbacks.push_back(LoadProgress::Callback{&RecordRead, &read});
    pm.LoadFileObjects(m_LevelFile, toLoad.data(), static_cast<int>(toLoad.size()), 1, &progress);
    dynamic_array<int32_t> awakeIDs(kMemTempAlloc);
    for (Object* object : read)
    {
        const TypeRecord* type = object->GetType();
        int32_t id = object->GetInstanceID();
        // Game objects, components and level managers are never one of the asset classes below
        // (one line of descent each), so they skip the second test.
        if (IsAny(type, {&NativeType::GameObject, &NativeType::Component, &NativeType::LevelGameManager}))
        {
            awakeIDs.push_back(id);
            continue;
        }
        m_Scene->GetEmbeddedObjects().push_back(id);
        if (!IsAny(type, {&NativeType::Material, &NativeType::Sprite, &NativeType::AnimationClip, &NativeType::Texture,
                          &NativeType::AudioClip, &NativeType::Mesh}))
            awakeIDs.push_back(id);
    }
    pm.TakeQueuedObjects(awakeIDs.data(), static_cast<int>(awakeIDs.size()), m_AwakeQueue, kNoLocksHeld);
    QueueWaitingObjects(kNoLocksHeld);

    // Script objects that are not components are embedded objects of the scene too.
    for (const AwakeFromLoadQueue::Item& item : m_AwakeQueue.GetQueue(AwakeFromLoadQueue::kQueueCount - 1))
    {
        if (item.object != nullptr && item.object->IsDerivedFrom(&NativeType::MonoBehaviour) &&
            static_cast<Vivov::Component*>(item.object)->GetGameObject() == nullptr)
            m_Scene->GetEmbeddedObjects().push_back(item.instanceID);
    }

    // The scene file is read completely; its objects are not persistent.
    pm.CloseStream(m_LevelFile);
    SetProgress(0.9f);
}

bool LoadSceneOperation::IntegrateTimeSliced(int budgetMs)
{
    if (!IntegrateQueues(budgetMs))
        return false;
    if (m_IntegrationFinishedOnce)
        return true;
    if (GetState() == kPerformed)
    {
        // Activation waits one more call, so the scene activates at the earliest in the frame after
        // its objects were integrated.
        m_IntegrationFinishedOnce = true;
        return false;
    }
    return true;
}

void LoadSceneOperation::IntegrateMainThread()
{
    RuntimeSceneManager& manager = GetSceneManager();
    manager.PushIntegratingScene(m_Scene);
    FreeQueues();
    GlobalCallbacks& globals = GetGlobalCallbacks();
    globals.loadingActivity.Invoke(true);
    switch (m_LoadMode)
    {
        case LoadSceneParameters::kSingle:
            SingleModeLevelChange();
            break;
        case LoadSceneParameters::kAdditive:
            AwakeScene();
            globals.loadingActivity.Invoke(true);
            break;
        default:
            SingleModeLevelChange();
            globals.loadingActivity.Invoke(true);
            Call(g_Hooks.physicsAwakeAfterLoad);
            break;
    }
    globals.loadingActivity.Invoke(true);
    manager.FinishSceneLoad(m_Scene, m_LoadMode);
    if (m_LoadMode == LoadSceneParameters::kFirstScene)
        Call(g_Hooks.runAfterSceneLoadMethods);
    m_AwakeQueue.Clear();
    SetProgress(1.0f);
}

void LoadSceneOperation::SingleModeLevelChange()
{
    Call(g_Hooks.hideKeyboard);

    // Everything reachable from the "DontDestroyOnLoad" roots is kept.
    std::set<int32_t> keep;
    dynamic_array<Transform*> roots(kMemTempAlloc);
    GetSceneManager().GetDontDestroyOnLoadScene().GetRoots(roots);
    for (Transform* root : roots)
        if (GameObject* go = root->GetGameObject())
            CollectReferencedObjects(*go, keep);
    dynamic_array<Object*> flagged(kMemTempAlloc);
    for (int32_t id : keep)
    {
        Object* o = InstanceIDMap::Find(id);
        if (o != nullptr && (o->GetHideFlags() & kKeepHideFlag) == 0)
        {
            o->SetHideFlags(o->GetHideFlags() | kKeepHideFlag);
            flagged.push_back(o);
        }
    }

    GetGlobalCallbacks().loadingActivity.Invoke(true);
    Call(g_Hooks.audioLevelWillChange);
    DestroySceneObjectsOnLoad();
    for (Object* o : flagged)
        o->SetHideFlags(o->GetHideFlags() & ~kKeepHideFlag);

    Call(g_Hooks.resetTouches);
    AwakeScene();
    Call(g_Hooks.cleanupAfterLevelLoad);
    GetGlobalCallbacks().loadingActivity.Invoke(true);
    if (m_LoadMode != LoadSceneParameters::kFirstScene && g_Hooks.sendLevelWasLoaded != nullptr)
        g_Hooks.sendLevelWasLoaded(m_Scene->GetBuildIndex());
    GetGlobalCallbacks().levelObjectsDestroyed.Invoke();
    Call(g_Hooks.levelFinishedLoading);
}

void LoadSceneOperation::RegisterLevelManagers()
{
    // Every level manager class derives from the level game manager: one pass over the load picks
    // out those objects (in queue order), and each manager kind looks only at them.
    dynamic_array<const AwakeFromLoadQueue::Item*> candidates(kMemTempAlloc);
    const TypeRecord& levelManager = NativeType::LevelGameManager;
    const bool filter = levelManager.typeIndex != kTypeIndexUnassigned;
    for (int q = 0; q < AwakeFromLoadQueue::kQueueCount; ++q)
        for (const AwakeFromLoadQueue::Item& item : m_AwakeQueue.GetQueue(q))
            if (item.object != nullptr && (!filter || item.object->IsDerivedFrom(&levelManager)))
                candidates.push_back(&item);
    for (int kind = 0; kind < RuntimeScene::kLevelManagerCount; ++kind)
    {
        m_Scene->SetLevelManager(kind, 0);
        const TypeRecord* type = LevelManagerType(kind);
        if (type == nullptr || type->typeIndex == kTypeIndexUnassigned)
            continue;
        for (const AwakeFromLoadQueue::Item* item : candidates)
        {
            if (!item->object->IsDerivedFrom(type))
                continue;
            if (m_Scene->GetLevelManager(kind) == 0)
                m_Scene->SetLevelManager(kind, item->instanceID);
            else
                ErrorString(FormatString("Multiple managers are loaded of type: %s", type->className).c_str());
        }
        if (m_Scene->GetLevelManager(kind) == 0)
            m_Scene->SetLevelManager(kind, CreateDefaultLevelManager(kind));
    }
}

void LoadSceneOperation::AwakeScene()
{
    m_AwakeQueue.RegisterAll();
    RegisterLevelManagers();
    if (m_LoadMode != LoadSceneParameters::kAdditive)
        GetSceneManager().ApplyLevelManagers(*m_Scene);
    SceneManagerCallbacks& callbacks = GetSceneManagerCallbacks();
    callbacks.beforeSceneAwake.Invoke(m_Scene->GetHandle(), m_AwakeQueue, m_LoadMode);
    // Loaded data is repaired before it wakes: duplicate or missing components, extra transforms.
    m_AwakeQueue.CheckConsistencyAll();
    m_AwakeQueue.AwakeAllQueues(kDidLoadFromDisk);
    callbacks.afterSceneAwake.Invoke(m_Scene->GetHandle(), m_AwakeQueue, m_LoadMode);
}

void UnloadSceneOperation::IntegrateMainThread()
{
    if (RuntimeSceneManager* manager = GetSceneManagerPtr())
    {
        if (RuntimeScene* scene = manager->GetSceneByHandle(m_SceneHandle))
        {
            manager->UnloadScene(scene, m_Options);
            manager->RemoveScene(scene);
        }
    }
    SetProgress(1.0f);
}
