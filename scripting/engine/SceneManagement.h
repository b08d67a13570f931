#pragma once
// Asynchronous engine operations (VivovEngine.AsyncOperation) and the script side of scenes:
// the Scene handle and VivovEngine.SceneManagement.SceneManager with its load, unload and
// active-scene notifications.

#include <cstdint>

#include "platform/managed/Collections.h"
#include "platform/managed/Delegate.h"
#include "scripting/engine/MonoBehaviour.h"

namespace VivovEngine
{
class GameObject;

// One engine operation; the engine fills m_Ptr and calls InvokeCompletionEvent when it is done.
class AsyncOperation : public YieldInstruction
{
public:
    using Super = YieldInstruction;
    using CompletedCallback = Managed::DelegateOf<void(AsyncOperation*)>;

    void* m_Ptr = nullptr;
    CompletedCallback* m_completeCallback = nullptr;

    bool isDone();
    float progress();
    void set_priority(int32_t value);
    bool allowSceneActivation();
    void set_allowSceneActivation(bool value);
    // A handler added to a finished operation runs at once and is not kept.
    void add_completed(CompletedCallback* handler);
    void remove_completed(CompletedCallback* handler);
    // Engine-called: each stored handler runs once, then the list is emptied.
    void InvokeCompletionEvent();
    static void Finalize(AsyncOperation* operation);
};

namespace SceneManagement
{
enum class LoadSceneMode : int32_t
{
    Single = 0,
    Additive = 1,
};

struct LoadSceneParameters
{
    LoadSceneMode loadSceneMode = LoadSceneMode::Single;
    int32_t localPhysicsMode = 0;
};
static_assert(sizeof(LoadSceneParameters) == 8, "load parameters cross the bridge as 8 bytes");

struct CreateSceneParameters
{
    int32_t localPhysicsMode = 0;
};

// A loaded scene as the engine's handle; 0 is no scene.
struct Scene
{
    int32_t m_Handle = 0;

    int32_t handle() const { return m_Handle; }
    bool IsValid() const;
    Managed::String* path() const;
    Managed::String* name() const;
    bool isLoaded() const;
    int32_t buildIndex() const;
    bool isDirty() const;
    int32_t rootCount() const;
    Managed::ArrayOf<GameObject*> GetRootGameObjects() const;
    // The list is cleared first; an invalid scene raises ArgumentException.
    void GetRootGameObjects(Managed::List<GameObject*>* rootGameObjects) const;
    bool Equals(Managed::ManagedObject* other) const;
    int32_t GetHashCode() const { return m_Handle; }
    friend bool operator==(Scene a, Scene b) { return a.m_Handle == b.m_Handle; }
    friend bool operator!=(Scene a, Scene b) { return a.m_Handle != b.m_Handle; }
};
static_assert(sizeof(Scene) == 4, "a scene crosses the bridge as its 4-byte handle");

class SceneManager
{
public:
    using SceneLoadedCallback = Managed::DelegateOf<void(Scene, LoadSceneMode)>;
    using SceneUnloadedCallback = Managed::DelegateOf<void(Scene)>;
    using ActiveSceneChangedCallback = Managed::DelegateOf<void(Scene, Scene)>;

    static bool s_AllowLoadScene;
    static SceneLoadedCallback* sceneLoaded;
    static SceneUnloadedCallback* sceneUnloaded;
    static ActiveSceneChangedCallback* activeSceneChanged;

    static int32_t sceneCount();
    static int32_t sceneCountInBuildSettings();
    static Scene GetActiveScene();
    static bool SetActiveScene(Scene scene);
    static Scene GetSceneByPath(Managed::String* scenePath);
    static Scene GetSceneByName(Managed::String* name);
    static Scene GetSceneAt(int32_t index);
    static Scene CreateScene(Managed::String* sceneName) { return CreateScene(sceneName, CreateSceneParameters{}); }
    static Scene CreateScene(Managed::String* sceneName, CreateSceneParameters parameters);

    // A load the engine refuses, or one that makes no new scene, gives no scene (handle 0).
    static Scene LoadScene(Managed::String* sceneName) { return LoadScene(sceneName, LoadSceneParameters{}); }
    static Scene LoadScene(Managed::String* sceneName, LoadSceneMode mode) { return LoadScene(sceneName, LoadSceneParameters{mode, 0}); }
    static Scene LoadScene(Managed::String* sceneName, LoadSceneParameters parameters);
    static Scene LoadScene(int32_t sceneBuildIndex) { return LoadScene(sceneBuildIndex, LoadSceneParameters{}); }
    static Scene LoadScene(int32_t sceneBuildIndex, LoadSceneMode mode) { return LoadScene(sceneBuildIndex, LoadSceneParameters{mode, 0}); }
    static Scene LoadScene(int32_t sceneBuildIndex, LoadSceneParameters parameters);
    static AsyncOperation* LoadSceneAsync(Managed::String* sceneName) { return LoadSceneAsync(sceneName, LoadSceneParameters{}); }
    static AsyncOperation* LoadSceneAsync(Managed::String* sceneName, LoadSceneMode mode)
    {
        return LoadSceneAsync(sceneName, LoadSceneParameters{mode, 0});
    }
    static AsyncOperation* LoadSceneAsync(Managed::String* sceneName, LoadSceneParameters parameters);
    static AsyncOperation* LoadSceneAsync(int32_t sceneBuildIndex) { return LoadSceneAsync(sceneBuildIndex, LoadSceneParameters{}); }
    static AsyncOperation* LoadSceneAsync(int32_t sceneBuildIndex, LoadSceneMode mode)
    {
        return LoadSceneAsync(sceneBuildIndex, LoadSceneParameters{mode, 0});
    }
    static AsyncOperation* LoadSceneAsync(int32_t sceneBuildIndex, LoadSceneParameters parameters);

    static bool UnloadScene(Scene scene);
    static bool UnloadScene(int32_t sceneBuildIndex);
    static bool UnloadScene(Managed::String* sceneName);
    static AsyncOperation* UnloadSceneAsync(int32_t sceneBuildIndex);
    static AsyncOperation* UnloadSceneAsync(Managed::String* sceneName);
    static AsyncOperation* UnloadSceneAsync(Scene scene);
    static void MergeScenes(Scene sourceScene, Scene destinationScene);
    static void MoveGameObjectToScene(GameObject* go, Scene scene);

    static void add_sceneLoaded(SceneLoadedCallback* handler) { Managed::EventAdd(sceneLoaded, handler); }
    static void remove_sceneLoaded(SceneLoadedCallback* handler) { Managed::EventRemove(sceneLoaded, handler); }
    static void add_sceneUnloaded(SceneUnloadedCallback* handler) { Managed::EventAdd(sceneUnloaded, handler); }
    static void remove_sceneUnloaded(SceneUnloadedCallback* handler) { Managed::EventRemove(sceneUnloaded, handler); }
    static void add_activeSceneChanged(ActiveSceneChangedCallback* handler) { Managed::EventAdd(activeSceneChanged, handler); }
    static void remove_activeSceneChanged(ActiveSceneChangedCallback* handler) { Managed::EventRemove(activeSceneChanged, handler); }

    // The engine's entry points.
    static void Internal_SceneLoaded(Scene scene, LoadSceneMode mode);
    static void Internal_SceneUnloaded(Scene scene);
    static void Internal_ActiveSceneChanged(Scene previousActiveScene, Scene newActiveScene);

    // The gated load and unload of the scene API.
    static AsyncOperation* LoadSceneAsyncNameIndexInternal(Managed::String* sceneName, int32_t sceneBuildIndex,
                                                           LoadSceneParameters parameters, bool mustCompleteNextFrame);
    static AsyncOperation* UnloadSceneNameIndexInternal(Managed::String* sceneName, int32_t sceneBuildIndex, bool immediately,
                                                        int32_t options, bool* outSuccess);

private:
    static Scene LoadSceneSynchronously(Managed::String* sceneName, int32_t sceneBuildIndex, LoadSceneParameters parameters);
};
} // namespace SceneManagement

void RegisterSceneManagementClasses(Managed::Image* image);

} // namespace VivovEngine
