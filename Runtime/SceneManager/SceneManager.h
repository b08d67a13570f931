#pragma once
// Scenes: the runtime scene record, the scene manager that owns the list of scenes, hands out
// handles, chooses the active scene, starts loads and unloads through the preload manager, keeps the
// internal "DontDestroyOnLoad" scene and moves root game objects between scenes.

#include <atomic>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/CallbackArray.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

class AwakeFromLoadQueue;
class GameObject;
class Object;
class LoadSceneOperation;
class UnloadSceneOperation;

// The object model knows scenes only by this opaque base.
class Scene
{
protected:
    Scene() = default;
    ~Scene() = default;
};

class RuntimeScene : public Scene
{
public:
    enum State : int32_t
    {
        kNotLoaded = 0,
        kLoading = 1,
        kLoaded = 2,
        kUnloading = 3,
    };
    enum LevelManager : int
    {
        kOcclusionCullingSettings = 0,
        kRenderSettings = 1,
        kLightmapSettings = 2,
        kNavMeshSettings = 3,
        kLevelManagerCount = 4,
    };

    RuntimeScene(int32_t handle, MemLabelId objectLabel);
    ~RuntimeScene();
    RuntimeScene(const RuntimeScene&) = delete;
    RuntimeScene& operator=(const RuntimeScene&) = delete;

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    int32_t GetHandle() const { return m_Handle; }
    const core::string& GetPath() const { return m_Path; }
    // Sets the path and the name (last path component without its extension).
    void SetPath(const core::string& path);
    const core::string& GetName() const { return m_Name; }
    void SetName(const core::string& name) { m_Name = name; }
    const core::string& GetSharedAssetsPath() const { return m_SharedAssetsPath; }
    void SetSharedAssetsPath(const core::string& path) { m_SharedAssetsPath = path; }
    int32_t GetBuildIndex() const { return m_BuildIndex; }
    void SetBuildIndex(int32_t index) { m_BuildIndex = index; }
    State GetState() const { return static_cast<State>(m_State.load()); }
    void SetState(State state) { m_State.store(state); }
    bool IsLoaded() const { return GetState() == kLoaded; }
    MemLabelId GetObjectLabel() const { return m_ObjectLabel; }
    uint64_t GetSceneMask() const { return m_SceneMask; }
    int32_t GetLevelManager(int index) const { return m_LevelManagers[index]; }
    void SetLevelManager(int index, int32_t instanceID) { m_LevelManagers[index] = instanceID; }
    dynamic_array<int32_t>& GetEmbeddedObjects() { return m_EmbeddedObjects; }
    int32_t GetPhysicsScene2D() const { return m_PhysicsScene2D; }
    int32_t GetPhysicsScene3D() const { return m_PhysicsScene3D; }

    // ---- roots ----
    void AddRootTransform(Transform& transform);
    void RemoveRootTransform(Transform& transform);
    size_t GetRootCount() const { return m_RootCount; }
    // Roots in list order.
    void GetRoots(dynamic_array<Transform*>& out) const;
    Transform* GetFirstRoot() const;
    // Unlinks every root and clears its scene pointer.
    void DetachAllRoots();
    // Appends another scene's roots at the end of this one's (their scene pointers are not touched).
    void SpliceRoots(RuntimeScene& other);

private:
    std::atomic<int32_t> m_RefCount{1};
    int32_t m_Handle;
    MemLabelId m_ObjectLabel;
    core::string m_Path;
    core::string m_Name;
    core::string m_SharedAssetsPath;
    uint8_t m_Identifier[16] = {};
    int32_t m_BuildIndex = -1;
    std::atomic<int32_t> m_State{kNotLoaded};
    int32_t m_LevelManagers[kLevelManagerCount] = {};
    Transform::RootListNode m_RootHead;
    size_t m_RootCount = 0;
    uint64_t m_SceneMask = 0x8000000000000000ull;
    int32_t m_PhysicsScene3D = 0;
    int32_t m_PhysicsScene2D = 0;
    dynamic_array<int32_t> m_EmbeddedObjects;
};

struct LoadSceneParameters
{
    enum Mode : int32_t
    {
        kSingle = 0,
        kAdditive = 1,
        kFirstScene = 2,
    };
    int32_t loadMode = kSingle;
    int32_t physicsFlags = 0;
    bool mustCompleteNextFrame = false;
};

// What the scene manager needs of the build settings: the scenes of the build and their level files.
struct SceneBuildInfoProvider
{
    int (*sceneCount)() = nullptr;
    // Path and level file name of a build index; false when out of range.
    bool (*sceneAt)(int index, core::string& path, core::string& levelFile) = nullptr;
    // Build index of a scene name or path, or -1.
    int (*sceneIndexOfName)(const char* name) = nullptr;
};

// Events of the scene manager, and the script methods it calls (installed by the scripting layer).
struct SceneManagerCallbacks
{
    CallbackArray<int32_t> sceneUnloaded;
    CallbackArray<RuntimeScene*, RuntimeScene*> activeSceneChanged;
    CallbackArray<RuntimeScene*, RuntimeScene*> scenesMerged;
    CallbackArray<GameObject*, RuntimeScene*> gameObjectSceneChanged;
    CallbackArray<GameObject*> sceneMaskChanged;
    CallbackArray<int32_t, AwakeFromLoadQueue&, int32_t> beforeSceneAwake;
    CallbackArray<int32_t, AwakeFromLoadQueue&, int32_t> afterSceneAwake;
};
SceneManagerCallbacks& GetSceneManagerCallbacks();

struct SceneScriptingHooks
{
    void (*sceneLoaded)(int32_t handle, int32_t mode) = nullptr;
    void (*sceneUnloaded)(int32_t handle) = nullptr;
    void (*activeSceneChanged)(int32_t previous, int32_t next) = nullptr;
};
void SetSceneScriptingHooks(const SceneScriptingHooks& hooks);
const SceneScriptingHooks& GetSceneScriptingHooks();

class RuntimeSceneManager
{
public:
    RuntimeSceneManager();
    virtual ~RuntimeSceneManager();
    RuntimeSceneManager(const RuntimeSceneManager&) = delete;
    RuntimeSceneManager& operator=(const RuntimeSceneManager&) = delete;

    virtual RuntimeScene* GetSceneByHandle(int32_t handle) const;
    virtual void MergeScenes(RuntimeScene* source, RuntimeScene* destination);

    RuntimeScene* GetSceneByPath(const core::string& path) const;
    RuntimeScene* GetSceneByName(const core::string& name) const;
    RuntimeScene* GetSceneByBuildIndex(int32_t index) const;
    RuntimeScene* GetSceneAt(int index) const { return m_Scenes[static_cast<size_t>(index)]; }
    int GetSceneCount() const { return static_cast<int>(m_Scenes.size()); }
    RuntimeScene* GetActiveScene() const;
    bool SetActiveScene(RuntimeScene* scene);
    RuntimeScene& GetDontDestroyOnLoadScene() { return *m_DontDestroyOnLoad; }
    // The scene new roots join: the last scene of the list when set, else the current one.
    RuntimeScene* GetSceneForNewRoots() const;

    LoadSceneOperation* LoadSceneAsyncByNameOrIndex(const core::string& name, int32_t buildIndex,
                                                    const LoadSceneParameters& parameters);
    // Returns the operation with the caller's reference.
    LoadSceneOperation* LoadSceneAsync(const core::string& path, const core::string& levelFile,
                                       const core::string& sharedAssetsFile, int32_t buildIndex,
                                       const LoadSceneParameters& parameters, RuntimeScene** outScene = nullptr);
    RuntimeScene* LoadSceneSync(const core::string& path, const core::string& levelFile,
                                const core::string& sharedAssetsFile, int32_t buildIndex, LoadSceneParameters parameters);
    RuntimeScene* CreateScene(int32_t physicsFlags);
    void CreateInitialScene();
    UnloadSceneOperation* UnloadSceneAsync(RuntimeScene* scene, int32_t options);
    bool UnloadSceneSync(RuntimeScene* scene, int32_t options);
    bool CanUnloadScene(RuntimeScene* scene) const;
    void UnloadScene(RuntimeScene* scene, int32_t options);
    void RemoveScene(RuntimeScene* scene);
    void MoveRootToScene(Transform& root, RuntimeScene& scene);
    bool DontDestroyOnLoad(Object* object);
    void GetLoadedScenes(dynamic_array<RuntimeScene*>& out) const;
    size_t GetRootCount(const RuntimeScene& scene) const { return scene.GetRootCount(); }
    void DetachAllRoots(RuntimeScene& scene) { scene.DetachAllRoots(); }
    void UnloadAllForNewLevel();
    void CleanupPendingSceneLoads();
    // Moves every loaded scene in state 2 to state 3 (start of a single-mode level change).
    void MarkLoadedScenesUnloading();

    // Integration of a scene load (main thread).
    void PushIntegratingScene(RuntimeScene* scene) { m_IntegrationStack.push_back(scene); }
    void FinishSceneLoad(RuntimeScene* scene, int32_t mode);
    // Level managers of a scene become the current ones (manager-context slots 20-23).
    void ApplyLevelManagers(RuntimeScene& scene);
    void DestroyLevelManagers(RuntimeScene& scene);

    void SetBuildInfoProvider(const SceneBuildInfoProvider& provider) { m_BuildInfo = provider; }

    // Scene-change notification of a game object.
    void NotifyGameObjectSceneChanged(GameObject* gameObject, RuntimeScene* to, RuntimeScene* from);

private:
    void RemoveFromLoadingList(RuntimeScene* scene);

    dynamic_array<RuntimeScene*> m_Scenes;
    dynamic_array<RuntimeScene*> m_Loading;
    RuntimeScene* m_ActiveScene = nullptr;
    dynamic_array<RuntimeScene*> m_IntegrationStack;
    RuntimeScene* m_DontDestroyOnLoad = nullptr;
    SceneBuildInfoProvider m_BuildInfo;
};

// The manager; created by CreateSceneManager at start-up (which also installs the object model's
// scene hooks) and destroyed by DestroySceneManager.
RuntimeSceneManager& GetSceneManager();
RuntimeSceneManager* GetSceneManagerPtr();
void CreateSceneManager();
void DestroySceneManager();
// Its start-up record (built at engine start, destroyed at shutdown).
void RegisterSceneManagerStaticInit();
