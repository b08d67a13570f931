#include "Runtime/SceneManager/SceneManager.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/DestroyObjects.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/PreloadManager/LoadOperation.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/SceneManager/LoadSceneOperation.h"
#include "Runtime/Transform/SceneHooks.h"
#include "Runtime/PreloadManager/UnusedAssets.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Utilities/StaticInit.h"

namespace
{
RuntimeSceneManager* g_SceneManager = nullptr;
SceneScriptingHooks g_ScriptingHooks;

RuntimeScene* AsRuntime(Scene* scene)
{
    return static_cast<RuntimeScene*>(scene);
}

// ---- object-model hooks ----
Scene* HookSceneForNewRoots()
{
    return g_SceneManager != nullptr ? g_SceneManager->GetSceneForNewRoots() : nullptr;
}
Scene* HookCurrentScene()
{
    return g_SceneManager != nullptr ? g_SceneManager->GetActiveScene() : nullptr;
}
void HookAddRoot(Scene* scene, Transform* transform)
{
    if (scene != nullptr && transform != nullptr)
        AsRuntime(scene)->AddRootTransform(*transform);
}
void HookRemoveRoot(Scene* scene, Transform* transform)
{
    if (scene != nullptr && transform != nullptr)
        AsRuntime(scene)->RemoveRootTransform(*transform);
}
int HookSceneHandle(const Scene* scene)
{
    return scene != nullptr ? static_cast<const RuntimeScene*>(scene)->GetHandle() : 0;
}
void HookGameObjectSceneChanged(GameObject* go, Scene* from, Scene* to)
{
    if (g_SceneManager != nullptr)
        g_SceneManager->NotifyGameObjectSceneChanged(go, AsRuntime(to), AsRuntime(from));
}
void HookMarkScenesUnloading()
{
    if (g_SceneManager != nullptr)
        g_SceneManager->MarkLoadedScenesUnloading();
}
void HookFinishSceneUnload()
{
    if (g_SceneManager != nullptr)
        g_SceneManager->UnloadAllForNewLevel();
}

void ForwardSceneUnloaded(int32_t handle)
{
    if (g_ScriptingHooks.sceneUnloaded != nullptr)
        g_ScriptingHooks.sceneUnloaded(handle);
}
void ForwardActiveSceneChanged(RuntimeScene* previous, RuntimeScene* next)
{
    if (g_ScriptingHooks.activeSceneChanged != nullptr)
        g_ScriptingHooks.activeSceneChanged(previous != nullptr ? previous->GetHandle() : 0,
                                            next != nullptr ? next->GetHandle() : 0);
}

void MarkLevelManagerRoots(UnusedAssetMarker& marker)
{
    if (g_SceneManager == nullptr)
        return;
    for (int i = 0; i < g_SceneManager->GetSceneCount(); ++i)
        for (int m = 0; m < RuntimeScene::kLevelManagerCount; ++m)
            marker.MarkInstanceID(g_SceneManager->GetSceneAt(i)->GetLevelManager(m));
}

void SceneManagerStaticInitialize(void*)
{
    CreateSceneManager();
}
void SceneManagerStaticCleanup(void*)
{
    DestroySceneManager();
}
} // namespace

// ---- RuntimeScene ----

RuntimeScene::RuntimeScene(int32_t handle, MemLabelId objectLabel)
    : m_Handle(handle), m_ObjectLabel(objectLabel), m_EmbeddedObjects(kMemSceneManager)
{
    m_RootHead.previous = m_RootHead.next = &m_RootHead;
}

RuntimeScene::~RuntimeScene()
{
    DetachAllRoots();
}

void RuntimeScene::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        VIVOV_DELETE(this, kMemSceneManager);
}

void RuntimeScene::SetPath(const core::string& path)
{
    m_Path = path;
    const char* text = path.c_str();
    const char* start = text;
    for (const char* p = text; *p != '\0'; ++p)
        if (*p == '/')
            start = p + 1;
    const char* end = start + std::strlen(start);
    for (const char* p = end; p > start; --p)
        if (p[-1] == '.')
        {
            end = p - 1;
            break;
        }
    m_Name = core::string(start, static_cast<size_t>(end - start));
}

void RuntimeScene::AddRootTransform(Transform& transform)
{
    Transform::RootListNode& node = transform.GetRootListNode();
    if (node.previous != nullptr)
        return;
    node.owner = &transform;
    node.previous = m_RootHead.previous;
    node.next = &m_RootHead;
    m_RootHead.previous->next = &node;
    m_RootHead.previous = &node;
    ++m_RootCount;
}

void RuntimeScene::RemoveRootTransform(Transform& transform)
{
    Transform::RootListNode& node = transform.GetRootListNode();
    if (node.previous == nullptr)
        return;
    node.previous->next = node.next;
    node.next->previous = node.previous;
    node.previous = node.next = nullptr;
    --m_RootCount;
}

void RuntimeScene::GetRoots(dynamic_array<Transform*>& out) const
{
    for (const Transform::RootListNode* n = m_RootHead.next; n != &m_RootHead; n = n->next)
        out.push_back(n->owner);
}

Transform* RuntimeScene::GetFirstRoot() const
{
    return m_RootHead.next != &m_RootHead ? m_RootHead.next->owner : nullptr;
}

void RuntimeScene::DetachAllRoots()
{
    while (m_RootHead.next != &m_RootHead)
    {
        Transform::RootListNode* n = m_RootHead.next;
        Transform* t = n->owner;
        RemoveRootTransform(*t);
        // Clear the transform's scene pointer without calling back into this scene.
        SceneHooks hooks = GetSceneHooks();
        SceneHooks quiet = hooks;
        quiet.removeRootTransform = nullptr;
        SetSceneHooks(quiet);
        t->UnlinkFromSceneRootList();
        SetSceneHooks(hooks);
    }
}

void RuntimeScene::SpliceRoots(RuntimeScene& other)
{
    dynamic_array<Transform*> roots(kMemTempAlloc);
    other.GetRoots(roots);
    for (Transform* t : roots)
    {
        other.RemoveRootTransform(*t);
        AddRootTransform(*t);
    }
}

// ---- callbacks ----

SceneManagerCallbacks& GetSceneManagerCallbacks()
{
    static SceneManagerCallbacks callbacks;
    return callbacks;
}

void SetSceneScriptingHooks(const SceneScriptingHooks& hooks)
{
    g_ScriptingHooks = hooks;
}

const SceneScriptingHooks& GetSceneScriptingHooks()
{
    return g_ScriptingHooks;
}

// ---- manager ----

RuntimeSceneManager::RuntimeSceneManager()
    : m_Scenes(kMemSceneManager), m_Loading(kMemSceneManager), m_IntegrationStack(kMemSceneManager)
{
    m_DontDestroyOnLoad = VIVOV_NEW(RuntimeScene, kMemSceneManager, AllocateNextLowestInstanceID(), kMemSceneLoad);
    m_DontDestroyOnLoad->SetPath("DontDestroyOnLoad");
    m_DontDestroyOnLoad->SetState(RuntimeScene::kLoaded);
    SceneManagerCallbacks& c = GetSceneManagerCallbacks();
    c.sceneUnloaded.Register(&ForwardSceneUnloaded);
    c.activeSceneChanged.Register(&ForwardActiveSceneChanged);
    GetCollectUnusedAssetRootsCallbacks().Register(&MarkLevelManagerRoots);
}

RuntimeSceneManager::~RuntimeSceneManager()
{
    SceneManagerCallbacks& c = GetSceneManagerCallbacks();
    c.sceneUnloaded.Unregister(&ForwardSceneUnloaded);
    c.activeSceneChanged.Unregister(&ForwardActiveSceneChanged);
    GetCollectUnusedAssetRootsCallbacks().Unregister(&MarkLevelManagerRoots);
    for (RuntimeScene* s : m_Loading)
        s->Release();
    m_Loading.clear();
    for (RuntimeScene* s : m_Scenes)
        s->Release();
    m_Scenes.clear();
    m_ActiveScene = nullptr;
    m_DontDestroyOnLoad->Release();
}

RuntimeScene* RuntimeSceneManager::GetSceneByHandle(int32_t handle) const
{
    for (RuntimeScene* s : m_Scenes)
        if (s->GetHandle() == handle)
            return s;
    return m_DontDestroyOnLoad->GetHandle() == handle ? m_DontDestroyOnLoad : nullptr;
}

RuntimeScene* RuntimeSceneManager::GetSceneByPath(const core::string& path) const
{
    for (RuntimeScene* s : m_Scenes)
        if (s->GetPath() == path)
            return s;
    return nullptr;
}

RuntimeScene* RuntimeSceneManager::GetSceneByName(const core::string& text) const
{
    // Names hold no '/', so a text with a directory part matches nothing.
    for (RuntimeScene* s : m_Scenes)
    {
        const core::string& name = s->GetName();
        if (name.size() == text.size() && strncasecmp(name.c_str(), text.c_str(), name.size()) == 0)
            return s;
    }
    return nullptr;
}

RuntimeScene* RuntimeSceneManager::GetSceneByBuildIndex(int32_t index) const
{
    for (RuntimeScene* s : m_Scenes)
        if (s->GetBuildIndex() == index)
            return s;
    return nullptr;
}

RuntimeScene* RuntimeSceneManager::GetActiveScene() const
{
    if (m_ActiveScene != nullptr)
        return m_ActiveScene;
    return m_IntegrationStack.empty() ? nullptr : m_IntegrationStack.back();
}

RuntimeScene* RuntimeSceneManager::GetSceneForNewRoots() const
{
    if (!m_IntegrationStack.empty())
        return m_IntegrationStack.back();
    if (!m_Scenes.empty() && m_Scenes.back() != nullptr && m_Scenes.back()->IsLoaded())
        return m_ActiveScene != nullptr ? m_ActiveScene : m_Scenes.back();
    return m_ActiveScene;
}

bool RuntimeSceneManager::SetActiveScene(RuntimeScene* scene)
{
    if (scene == nullptr || scene->GetState() != RuntimeScene::kLoaded || scene == m_ActiveScene)
        return false;
    RuntimeScene* previous = m_ActiveScene;
    m_ActiveScene = scene;
    ApplyLevelManagers(*scene);
    GetSceneManagerCallbacks().activeSceneChanged.Invoke(previous, scene);
    return true;
}

void RuntimeSceneManager::ApplyLevelManagers(RuntimeScene& scene)
{
    for (int m = 0; m < RuntimeScene::kLevelManagerCount; ++m)
    {
        Object* manager = scene.GetLevelManager(m) != 0 ? PPtrDereference(scene.GetLevelManager(m)) : nullptr;
        if (manager != nullptr)
            SetManagerInContext(ManagerContext::kOcclusionCullingSettings + m, manager);
    }
}

void RuntimeSceneManager::DestroyLevelManagers(RuntimeScene& scene)
{
    for (int m = 0; m < RuntimeScene::kLevelManagerCount; ++m)
    {
        if (Object* manager = scene.GetLevelManager(m) != 0 ? InstanceIDMap::Find(scene.GetLevelManager(m)) : nullptr)
            DestroyWithoutChecks(manager);
        scene.SetLevelManager(m, 0);
    }
}

LoadSceneOperation* RuntimeSceneManager::LoadSceneAsyncByNameOrIndex(const core::string& name, int32_t buildIndex,
                                                                     const LoadSceneParameters& parameters)
{
    core::string path, levelFile;
    int32_t index = buildIndex;
    bool found = false;
    int count = m_BuildInfo.sceneCount != nullptr ? m_BuildInfo.sceneCount() : 0;
    if (buildIndex == -1)
    {
        int byName = m_BuildInfo.sceneIndexOfName != nullptr ? m_BuildInfo.sceneIndexOfName(name.c_str()) : -1;
        if (byName >= 0 && byName < count && m_BuildInfo.sceneAt(byName, path, levelFile))
        {
            index = byName;
            found = true;
        }
    }
    else if (buildIndex >= 0 && buildIndex < count && m_BuildInfo.sceneAt != nullptr)
    {
        found = m_BuildInfo.sceneAt(buildIndex, path, levelFile);
    }
    if (!found)
    {
        if (buildIndex >= 0)
            ErrorString(FormatString("Scene with build index: %d couldn't be loaded because it has not been added to the build settings.\nTo add a scene to the build settings use the menu File->Build Settings...", buildIndex).c_str());
        else if (!name.empty())
            ErrorString(FormatString("Scene '%s' couldn't be loaded because it has not been added to the build settings or the AssetBundle has not been loaded.\nTo add a scene to the build settings use the menu File->Build Settings...", name.c_str()).c_str());
        else
            ErrorString(FormatString("Cannot load scene: Invalid scene name (empty string) and invalid build index %d", buildIndex).c_str());
        return nullptr;
    }
    LoadSceneParameters internal = parameters;
    internal.loadMode = parameters.loadMode == LoadSceneParameters::kAdditive ? LoadSceneParameters::kAdditive
                                                                              : LoadSceneParameters::kSingle;
    return LoadSceneAsync(path, levelFile, FormatString("sharedassets%d.assets", index), index, internal);
}

LoadSceneOperation* RuntimeSceneManager::LoadSceneAsync(const core::string& path, const core::string& levelFile,
                                                        const core::string& sharedAssetsFile, int32_t buildIndex,
                                                        const LoadSceneParameters& parameters, RuntimeScene** outScene)
{
    RuntimeScene* scene = VIVOV_NEW(RuntimeScene, kMemSceneManager, AllocateNextLowestInstanceID(), kMemSceneLoad);
    scene->SetPath(path);
    scene->SetSharedAssetsPath(sharedAssetsFile);
    scene->SetBuildIndex(buildIndex);
    m_Scenes.push_back(scene);
    // Physics scenes of their own belong to the physics modules, which this build does not have.

    LoadSceneOperation* op = VIVOV_NEW(LoadSceneOperation, kMemSceneLoad, kMemSceneLoad, scene, levelFile, parameters);
    scene->SetState(RuntimeScene::kLoading);
    scene->Retain();
    m_Loading.push_back(scene);
    GetPreloadManager().AddToQueue(op);
    if (parameters.loadMode == LoadSceneParameters::kSingle)
        CreateUnloadUnusedAssetsOperation(true, false)->Release();
    if (outScene != nullptr)
        *outScene = scene;
    return op;
}

RuntimeScene* RuntimeSceneManager::LoadSceneSync(const core::string& path, const core::string& levelFile,
                                                 const core::string& sharedAssetsFile, int32_t buildIndex,
                                                 LoadSceneParameters parameters)
{
    parameters.mustCompleteNextFrame = true;
    RuntimeScene* scene = nullptr;
    LoadSceneOperation* op = LoadSceneAsync(path, levelFile, sharedAssetsFile, buildIndex, parameters, &scene);
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    op->Release();
    return scene;
}

RuntimeScene* RuntimeSceneManager::CreateScene(int32_t physicsFlags)
{
    (void)physicsFlags;
    RuntimeScene* scene = VIVOV_NEW(RuntimeScene, kMemSceneManager, AllocateNextLowestInstanceID(), kMemSceneLoad);
    m_Scenes.push_back(scene);
    for (int m = 0; m < RuntimeScene::kLevelManagerCount; ++m)
        scene->SetLevelManager(m, CreateDefaultLevelManager(m));
    scene->SetState(RuntimeScene::kLoaded);
    return scene;
}

void RuntimeSceneManager::CreateInitialScene()
{
    SetActiveScene(CreateScene(0));
}

bool RuntimeSceneManager::CanUnloadScene(RuntimeScene* scene) const
{
    bool listed = false;
    int loaded = 0;
    for (RuntimeScene* s : m_Scenes)
    {
        listed = listed || s == scene;
        loaded += s->GetState() == RuntimeScene::kLoaded ? 1 : 0;
    }
    if (!listed)
        return false;
    switch (scene->GetState())
    {
        case RuntimeScene::kNotLoaded: return true;
        case RuntimeScene::kLoaded:
            if (loaded <= 1)
            {
                WarningString(FormatString("Unloading the last loaded scene %s(build index: %d), is not supported. Please use SceneManager.LoadScene()/EditorSceneManager.OpenScene() to switch to another scene.",
                                           scene->GetPath().c_str(), scene->GetBuildIndex()).c_str());
                return false;
            }
            return true;
        default: return false;
    }
}

UnloadSceneOperation* RuntimeSceneManager::UnloadSceneAsync(RuntimeScene* scene, int32_t options)
{
    if (scene == nullptr || !CanUnloadScene(scene))
        return nullptr;
    UnloadSceneOperation* op = VIVOV_NEW(UnloadSceneOperation, kMemSceneLoad, kMemSceneLoad, scene->GetHandle(), options);
    scene->SetState(RuntimeScene::kUnloading);
    GetPreloadManager().AddToQueue(op);
    return op;
}

bool RuntimeSceneManager::UnloadSceneSync(RuntimeScene* scene, int32_t options)
{
    if (scene == nullptr || !CanUnloadScene(scene))
        return false;
    scene->SetState(RuntimeScene::kUnloading);
    UnloadScene(scene, options);
    RemoveScene(scene);
    return true;
}

void RuntimeSceneManager::UnloadScene(RuntimeScene* scene, int32_t options)
{
    if (scene == m_ActiveScene)
    {
        for (RuntimeScene* s : m_Scenes)
        {
            if (s != scene && s->GetState() == RuntimeScene::kLoaded)
            {
                SetActiveScene(s);
                break;
            }
        }
        if (m_ActiveScene == scene)
            m_ActiveScene = nullptr;
    }
    while (Transform* root = scene->GetFirstRoot())
    {
        GameObject* go = root->GetGameObject();
        size_t before = scene->GetRootCount();
        if (go != nullptr)
            DestroyWithoutChecks(go);
        // A root whose destruction left it in place (no game object) is detached instead.
        if (scene->GetRootCount() == before && scene->GetFirstRoot() == root)
            scene->RemoveRootTransform(*root);
    }
    if ((options & 1) != 0)
    {
        for (int32_t id : scene->GetEmbeddedObjects())
            if (Object* o = InstanceIDMap::Find(id))
                DestroyWithoutChecks(o);
        scene->GetEmbeddedObjects().clear();
    }
    GetSceneManagerCallbacks().sceneUnloaded.Invoke(scene->GetHandle());
    DestroyLevelManagers(*scene);
    scene->SetState(RuntimeScene::kNotLoaded);
}

void RuntimeSceneManager::RemoveScene(RuntimeScene* scene)
{
    for (size_t i = 0; i < m_Scenes.size(); ++i)
    {
        if (m_Scenes[i] == scene)
        {
            m_Scenes.erase(m_Scenes.begin() + i);
            if (m_ActiveScene == scene)
                m_ActiveScene = nullptr;
            scene->Release();
            return;
        }
    }
}

void RuntimeSceneManager::MoveRootToScene(Transform& root, RuntimeScene& scene)
{
    RuntimeScene* previous = AsRuntime(root.GetOwnScene());
    if (previous == &scene)
        return;
    if (previous != nullptr)
        root.UnlinkFromSceneRootList();
    root.LinkToSceneRootList(&scene);
    NotifyGameObjectSceneChanged(root.GetGameObject(), &scene, previous);
}

bool RuntimeSceneManager::DontDestroyOnLoad(Object* object)
{
    GameObject* go = nullptr;
    if (object != nullptr && object->IsDerivedFrom(&NativeType::GameObject))
        go = static_cast<GameObject*>(object);
    else if (object != nullptr && object->IsDerivedFrom(&NativeType::Component))
        go = static_cast<Vivov::Component*>(object)->GetGameObject();
    if (go == nullptr)
        return false;
    Transform* t = go->QueryTransform();
    if (t != nullptr && t->GetParent() == nullptr)
    {
        if (t->GetOwnScene() == m_DontDestroyOnLoad)
            return true;
        MoveRootToScene(*t, *m_DontDestroyOnLoad);
        return true;
    }
    WarningString("DontDestroyOnLoad only work for root GameObjects or components on root GameObjects.");
    return false;
}

void RuntimeSceneManager::NotifyGameObjectSceneChanged(GameObject* go, RuntimeScene* to, RuntimeScene* from)
{
    if (go == nullptr || to == from)
        return;
    GetSceneManagerCallbacks().gameObjectSceneChanged.Invoke(go, from);
    uint64_t fromMask = from != nullptr ? from->GetSceneMask() : 0x8000000000000000ull;
    uint64_t toMask = to != nullptr ? to->GetSceneMask() : 0x8000000000000000ull;
    if (fromMask != toMask)
        GetSceneManagerCallbacks().sceneMaskChanged.Invoke(go);
}

void RuntimeSceneManager::GetLoadedScenes(dynamic_array<RuntimeScene*>& out) const
{
    for (RuntimeScene* s : m_Scenes)
        if (s->GetState() != RuntimeScene::kNotLoaded)
            out.push_back(s);
}

void RuntimeSceneManager::MarkLoadedScenesUnloading()
{
    for (RuntimeScene* s : m_Scenes)
        if (s->GetState() == RuntimeScene::kLoaded)
            s->SetState(RuntimeScene::kUnloading);
}

void RuntimeSceneManager::UnloadAllForNewLevel()
{
    for (RuntimeScene* s : m_Scenes)
    {
        RuntimeScene::State state = s->GetState();
        if (state == RuntimeScene::kLoaded || state == RuntimeScene::kUnloading)
        {
            s->SetState(RuntimeScene::kUnloading);
            GetSceneManagerCallbacks().sceneUnloaded.Invoke(s->GetHandle());
        }
    }
    dynamic_array<RuntimeScene*> kept(kMemSceneManager);
    for (RuntimeScene* s : m_Scenes)
    {
        if (s->GetState() == RuntimeScene::kLoading)
        {
            kept.push_back(s);
            continue;
        }
        if (s->GetState() == RuntimeScene::kUnloading)
        {
            DestroyLevelManagers(*s);
            s->DetachAllRoots();
        }
        s->Release();
    }
    m_Scenes.swap(kept);
    m_ActiveScene = nullptr;
}

void RuntimeSceneManager::CleanupPendingSceneLoads()
{
    dynamic_array<RuntimeScene*> loading(kMemSceneManager);
    loading.swap(m_Loading);
    for (RuntimeScene* s : loading)
    {
        s->Retain();
        s->Release(); // the loading list's reference
        UnloadScene(s, 0);
        RemoveScene(s);
        s->Release();
    }
}

void RuntimeSceneManager::RemoveFromLoadingList(RuntimeScene* scene)
{
    for (size_t i = 0; i < m_Loading.size(); ++i)
    {
        if (m_Loading[i] == scene)
        {
            m_Loading.erase(m_Loading.begin() + i);
            scene->Release();
            return;
        }
    }
}

void RuntimeSceneManager::FinishSceneLoad(RuntimeScene* scene, int32_t mode)
{
    scene->SetState(RuntimeScene::kLoaded);
    scene->Retain();
    RemoveFromLoadingList(scene);
    if (!m_IntegrationStack.empty())
        m_IntegrationStack.pop_back();
    if (m_ActiveScene == nullptr)
        SetActiveScene(scene);
    if (g_ScriptingHooks.sceneLoaded != nullptr)
        g_ScriptingHooks.sceneLoaded(scene->GetHandle(), mode);
    scene->Release();
}

void RuntimeSceneManager::MergeScenes(RuntimeScene* source, RuntimeScene* destination)
{
    if (source == nullptr || destination == nullptr || source == destination)
        return;
    dynamic_array<Transform*> roots(kMemTempAlloc);
    source->GetRoots(roots);
    for (Transform* t : roots)
        MoveRootToScene(*t, *destination);
    GetSceneManagerCallbacks().scenesMerged.Invoke(source, destination);
    UnloadSceneSync(source, 0);
}

// ---- the instance ----

RuntimeSceneManager& GetSceneManager()
{
    return *g_SceneManager;
}

RuntimeSceneManager* GetSceneManagerPtr()
{
    return g_SceneManager;
}

void CreateSceneManager()
{
    if (g_SceneManager != nullptr)
        return;
    g_SceneManager = VIVOV_NEW(RuntimeSceneManager, kMemSceneManager);
    SceneHooks hooks;
    hooks.getSceneForNewRoots = &HookSceneForNewRoots;
    hooks.getCurrentScene = &HookCurrentScene;
    hooks.addRootTransform = &HookAddRoot;
    hooks.removeRootTransform = &HookRemoveRoot;
    hooks.getSceneHandle = &HookSceneHandle;
    hooks.gameObjectSceneChanged = &HookGameObjectSceneChanged;
    SetSceneHooks(hooks);
    DestroyHooks destroy = GetDestroyHooks();
    destroy.markScenesUnloading = &HookMarkScenesUnloading;
    destroy.finishSceneUnload = &HookFinishSceneUnload;
    SetDestroyHooks(destroy);
}

void DestroySceneManager()
{
    if (g_SceneManager == nullptr)
        return;
    SetSceneHooks(SceneHooks());
    DestroyHooks destroy = GetDestroyHooks();
    destroy.markScenesUnloading = nullptr;
    destroy.finishSceneUnload = nullptr;
    SetDestroyHooks(destroy);
    RuntimeSceneManager* manager = g_SceneManager;
    g_SceneManager = nullptr;
    VIVOV_DELETE(manager, kMemSceneManager);
}

void RegisterSceneManagerStaticInit()
{
    static StaticInitRecord record;
    StaticInitCallbacks::Add(&record, &SceneManagerStaticInitialize, &SceneManagerStaticCleanup, 0, nullptr);
}
