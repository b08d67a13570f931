// Asynchronous operations, scene handles and the scene manager's script side.

#include "scripting/engine/SceneManagement.h"

#include <atomic>

#include "platform/managed/Registration.h"
#include "scripting/engine/Application.h"
#include "scripting/engine/Bindings.h"
#include "scripting/engine/GameObject.h"

using Managed::ManagedObject;
using Managed::String;

namespace VivovEngine
{
// ---- AsyncOperation ----------------------------------------------------------------------------

bool AsyncOperation::isDone()
{
    return Bound<"VivovEngine.AsyncOperation::get_isDone()", bool (*)(ManagedObject*)>()(this);
}

float AsyncOperation::progress()
{
    return Bound<"VivovEngine.AsyncOperation::get_progress()", float (*)(ManagedObject*)>()(this);
}

void AsyncOperation::set_priority(int32_t value)
{
    Bound<"VivovEngine.AsyncOperation::set_priority(System.Int32)", void (*)(ManagedObject*, int32_t)>()(this, value);
}

bool AsyncOperation::allowSceneActivation()
{
    return Bound<"VivovEngine.AsyncOperation::get_allowSceneActivation()", bool (*)(ManagedObject*)>()(this);
}

void AsyncOperation::set_allowSceneActivation(bool value)
{
    Bound<"VivovEngine.AsyncOperation::set_allowSceneActivation(System.Boolean)", void (*)(ManagedObject*, bool)>()(this, value);
}

void AsyncOperation::add_completed(CompletedCallback* handler)
{
    if (isDone())
    {
        if (handler == nullptr)
            Managed::RaiseNullReference();
        handler->Invoke(this);
        return;
    }
    Managed::EventAdd(m_completeCallback, handler);
}

void AsyncOperation::remove_completed(CompletedCallback* handler)
{
    Managed::EventRemove(m_completeCallback, handler);
}

void AsyncOperation::InvokeCompletionEvent()
{
    if (m_completeCallback == nullptr)
        return;
    m_completeCallback->Invoke(this);
    m_completeCallback = nullptr;
}

void AsyncOperation::Finalize(AsyncOperation* operation)
{
    if (operation->m_Ptr == nullptr)
        return;
    // Runs on the collector's finalizer thread, where nothing may unwind.
    try
    {
        Bound<"VivovEngine.AsyncOperation::InternalDestroy(System.IntPtr)", void (*)(void*)>()(operation->m_Ptr);
    }
    catch (const Managed::ManagedThrow&)
    {
    }
    operation->m_Ptr = nullptr;
}

namespace SceneManagement
{
bool SceneManager::s_AllowLoadScene = true;
SceneManager::SceneLoadedCallback* SceneManager::sceneLoaded = nullptr;
SceneManager::SceneUnloadedCallback* SceneManager::sceneUnloaded = nullptr;
SceneManager::ActiveSceneChangedCallback* SceneManager::activeSceneChanged = nullptr;

// ---- Scene -------------------------------------------------------------------------------------

bool Scene::IsValid() const
{
    return Bound<"VivovEngine.SceneManagement.Scene::IsValidInternal(System.Int32)", bool (*)(int32_t)>()(m_Handle);
}
String* Scene::path() const
{
    return Bound<"VivovEngine.SceneManagement.Scene::GetPathInternal(System.Int32)", String* (*)(int32_t)>()(m_Handle);
}
String* Scene::name() const
{
    return Bound<"VivovEngine.SceneManagement.Scene::GetNameInternal(System.Int32)", String* (*)(int32_t)>()(m_Handle);
}
bool Scene::isLoaded() const
{
    return Bound<"VivovEngine.SceneManagement.Scene::GetIsLoadedInternal(System.Int32)", bool (*)(int32_t)>()(m_Handle);
}
int32_t Scene::buildIndex() const
{
    return Bound<"VivovEngine.SceneManagement.Scene::GetBuildIndexInternal(System.Int32)", int32_t (*)(int32_t)>()(m_Handle);
}
bool Scene::isDirty() const
{
    return Bound<"VivovEngine.SceneManagement.Scene::GetIsDirtyInternal(System.Int32)", bool (*)(int32_t)>()(m_Handle);
}
int32_t Scene::rootCount() const
{
    return Bound<"VivovEngine.SceneManagement.Scene::GetRootCountInternal(System.Int32)", int32_t (*)(int32_t)>()(m_Handle);
}

Managed::ArrayOf<GameObject*> Scene::GetRootGameObjects() const
{
    auto* list = Managed::List<GameObject*>::New(rootCount());
    GetRootGameObjects(list);
    return list->ToArray();
}

void Scene::GetRootGameObjects(Managed::List<GameObject*>* rootGameObjects) const
{
    if (rootGameObjects == nullptr)
        Managed::RaiseNullReference();
    int32_t count = rootCount();
    if (rootGameObjects->GetCapacity() < count)
    {
        // Grow once to the root count, keeping the list object the caller holds.
        for (int32_t i = rootGameObjects->GetCount(); i < count; ++i)
            rootGameObjects->Add(nullptr);
    }
    rootGameObjects->Clear();
    if (!IsValid())
        Managed::RaiseArgument("The scene is invalid.");
    if (!Application::isPlaying() && !isLoaded())
        Managed::RaiseArgument("The scene is not loaded.");
    if (count == 0)
        return;
    Bound<"VivovEngine.SceneManagement.Scene::GetRootGameObjectsInternal(System.Int32,System.Object)", void (*)(int32_t, ManagedObject*)>()(
        m_Handle, rootGameObjects);
}

bool Scene::Equals(ManagedObject* other) const
{
    const Managed::Class* sceneClass = Managed::TypeClass<Scene>::Get();
    if (other == nullptr || other->GetClass() != sceneClass)
        return false;
    return Managed::UnboxAs<Scene>(other).m_Handle == m_Handle;
}

// ---- SceneManager ------------------------------------------------------------------------------

int32_t SceneManager::sceneCount()
{
    return Bound<"VivovEngine.SceneManagement.SceneManager::get_sceneCount()", int32_t (*)()>()();
}

int32_t SceneManager::sceneCountInBuildSettings()
{
    return Bound<"VivovEngine.SceneManagement.SceneManager::get_sceneCountInBuildSettings()", int32_t (*)()>()();
}

Scene SceneManager::GetActiveScene()
{
    Scene s{};
    Bound<"VivovEngine.SceneManagement.SceneManager::GetActiveScene_Injected(VivovEngine.SceneManagement.Scene&)", void (*)(Scene*)>()(&s);
    return s;
}

bool SceneManager::SetActiveScene(Scene scene)
{
    return Bound<"VivovEngine.SceneManagement.SceneManager::SetActiveScene_Injected(VivovEngine.SceneManagement.Scene&)", bool (*)(Scene*)>()(
        &scene);
}

Scene SceneManager::GetSceneByPath(String* scenePath)
{
    Scene s{};
    Bound<"VivovEngine.SceneManagement.SceneManager::GetSceneByPath_Injected(System.String,VivovEngine.SceneManagement.Scene&)",
          void (*)(String*, Scene*)>()(scenePath, &s);
    return s;
}

Scene SceneManager::GetSceneByName(String* name)
{
    Scene s{};
    Bound<"VivovEngine.SceneManagement.SceneManager::GetSceneByName_Injected(System.String,VivovEngine.SceneManagement.Scene&)",
          void (*)(String*, Scene*)>()(name, &s);
    return s;
}

Scene SceneManager::GetSceneAt(int32_t index)
{
    Scene s{};
    Bound<"VivovEngine.SceneManagement.SceneManager::GetSceneAt_Injected(System.Int32,VivovEngine.SceneManagement.Scene&)",
          void (*)(int32_t, Scene*)>()(index, &s);
    return s;
}

Scene SceneManager::CreateScene(String* sceneName, CreateSceneParameters parameters)
{
    Scene s{};
    Bound<"VivovEngine.SceneManagement.SceneManager::CreateScene_Injected(System.String,VivovEngine.SceneManagement.CreateSceneParameters&,"
          "VivovEngine.SceneManagement.Scene&)",
          void (*)(String*, CreateSceneParameters*, Scene*)>()(sceneName, &parameters, &s);
    return s;
}

AsyncOperation* SceneManager::LoadSceneAsyncNameIndexInternal(String* sceneName, int32_t sceneBuildIndex, LoadSceneParameters parameters,
                                                              bool mustCompleteNextFrame)
{
    if (!s_AllowLoadScene)
        return nullptr;
    return static_cast<AsyncOperation*>(
        Bound<"VivovEngine.SceneManagement.SceneManagerAPIInternal::LoadSceneAsyncNameIndexInternal_Injected(System.String,System.Int32,"
              "VivovEngine.SceneManagement.LoadSceneParameters&,System.Boolean)",
              ManagedObject* (*)(String*, int32_t, LoadSceneParameters*, bool)>()(sceneName, sceneBuildIndex, &parameters,
                                                                                 mustCompleteNextFrame));
}

AsyncOperation* SceneManager::UnloadSceneNameIndexInternal(String* sceneName, int32_t sceneBuildIndex, bool immediately, int32_t options,
                                                           bool* outSuccess)
{
    if (!s_AllowLoadScene)
    {
        *outSuccess = false;
        return nullptr;
    }
    return static_cast<AsyncOperation*>(
        Bound<"VivovEngine.SceneManagement.SceneManagerAPIInternal::UnloadSceneNameIndexInternal(System.String,System.Int32,System.Boolean,"
              "VivovEngine.SceneManagement.UnloadSceneOptions,System.Boolean&)",
              ManagedObject* (*)(String*, int32_t, bool, int32_t, bool*)>()(sceneName, sceneBuildIndex, immediately, options, outSuccess));
}

Scene SceneManager::LoadSceneSynchronously(String* sceneName, int32_t sceneBuildIndex, LoadSceneParameters parameters)
{
    int32_t countBefore = sceneCount();
    Scene lastBefore = countBefore > 0 ? GetSceneAt(countBefore - 1) : Scene{};
    AsyncOperation* operation = LoadSceneAsyncNameIndexInternal(sceneName, sceneBuildIndex, parameters, true);
    // A refused load appends nothing: answering with the last scene would pass an old scene off
    // as the new one.
    if (operation == nullptr)
        return Scene{};
    int32_t countAfter = sceneCount();
    if (countAfter <= 0)
        return Scene{};
    Scene appended = GetSceneAt(countAfter - 1);
    if (countAfter <= countBefore && appended == lastBefore)
        return Scene{};
    return appended;
}

Scene SceneManager::LoadScene(String* sceneName, LoadSceneParameters parameters)
{
    return LoadSceneSynchronously(sceneName, -1, parameters);
}

Scene SceneManager::LoadScene(int32_t sceneBuildIndex, LoadSceneParameters parameters)
{
    return LoadSceneSynchronously(nullptr, sceneBuildIndex, parameters);
}

AsyncOperation* SceneManager::LoadSceneAsync(String* sceneName, LoadSceneParameters parameters)
{
    return LoadSceneAsyncNameIndexInternal(sceneName, -1, parameters, false);
}

AsyncOperation* SceneManager::LoadSceneAsync(int32_t sceneBuildIndex, LoadSceneParameters parameters)
{
    return LoadSceneAsyncNameIndexInternal(nullptr, sceneBuildIndex, parameters, false);
}

bool SceneManager::UnloadScene(Scene scene)
{
    return Bound<"VivovEngine.SceneManagement.SceneManager::UnloadSceneInternal_Injected(VivovEngine.SceneManagement.Scene&,"
                 "VivovEngine.SceneManagement.UnloadSceneOptions)",
                 bool (*)(Scene*, int32_t)>()(&scene, 0);
}

bool SceneManager::UnloadScene(int32_t sceneBuildIndex)
{
    bool success = false;
    UnloadSceneNameIndexInternal(String::Empty(), sceneBuildIndex, true, 0, &success);
    return success;
}

bool SceneManager::UnloadScene(String* sceneName)
{
    bool success = false;
    UnloadSceneNameIndexInternal(sceneName, -1, true, 0, &success);
    return success;
}

AsyncOperation* SceneManager::UnloadSceneAsync(int32_t sceneBuildIndex)
{
    bool success = false;
    return UnloadSceneNameIndexInternal(String::Empty(), sceneBuildIndex, false, 0, &success);
}

AsyncOperation* SceneManager::UnloadSceneAsync(String* sceneName)
{
    bool success = false;
    return UnloadSceneNameIndexInternal(sceneName, -1, false, 0, &success);
}

AsyncOperation* SceneManager::UnloadSceneAsync(Scene scene)
{
    return static_cast<AsyncOperation*>(
        Bound<"VivovEngine.SceneManagement.SceneManager::UnloadSceneAsyncInternal_Injected(VivovEngine.SceneManagement.Scene&,"
              "VivovEngine.SceneManagement.UnloadSceneOptions)",
              ManagedObject* (*)(Scene*, int32_t)>()(&scene, 0));
}

void SceneManager::MergeScenes(Scene sourceScene, Scene destinationScene)
{
    Bound<"VivovEngine.SceneManagement.SceneManager::MergeScenes_Injected(VivovEngine.SceneManagement.Scene&,VivovEngine.SceneManagement.Scene&)",
          void (*)(Scene*, Scene*)>()(&sourceScene, &destinationScene);
}

void SceneManager::MoveGameObjectToScene(GameObject* go, Scene scene)
{
    Bound<"VivovEngine.SceneManagement.SceneManager::MoveGameObjectToScene_Injected(VivovEngine.GameObject,VivovEngine.SceneManagement.Scene&)",
          void (*)(ManagedObject*, Scene*)>()(go, &scene);
}

void SceneManager::Internal_SceneLoaded(Scene scene, LoadSceneMode mode)
{
    if (SceneLoadedCallback* handlers = std::atomic_ref<SceneLoadedCallback*>(sceneLoaded).load())
        handlers->Invoke(scene, mode);
}

void SceneManager::Internal_SceneUnloaded(Scene scene)
{
    if (SceneUnloadedCallback* handlers = std::atomic_ref<SceneUnloadedCallback*>(sceneUnloaded).load())
        handlers->Invoke(scene);
}

void SceneManager::Internal_ActiveSceneChanged(Scene previousActiveScene, Scene newActiveScene)
{
    if (ActiveSceneChangedCallback* handlers = std::atomic_ref<ActiveSceneChangedCallback*>(activeSceneChanged).load())
        handlers->Invoke(previousActiveScene, newActiveScene);
}
} // namespace SceneManagement

void RegisterSceneManagementClasses(Managed::Image* image)
{
    using namespace Managed;
    using namespace SceneManagement;
    DefineClass<AsyncOperation>(image, "VivovEngine", "AsyncOperation")
        .Field("m_Ptr", &AsyncOperation::m_Ptr, kFieldFamily)
        .Field("m_completeCallback", &AsyncOperation::m_completeCallback, kFieldPrivate)
        .Method("get_isDone", &AsyncOperation::isDone)
        .Method("InvokeCompletionEvent", &AsyncOperation::InvokeCompletionEvent, kMethodPrivate)
        .Finalizer(&AsyncOperation::Finalize);
    DefineEnum<LoadSceneMode>(image, "VivovEngine.SceneManagement", "LoadSceneMode")
        .Value("Single", LoadSceneMode::Single)
        .Value("Additive", LoadSceneMode::Additive);
    DefineValueType<Scene>(image, "VivovEngine.SceneManagement", "Scene").Field("m_Handle", &Scene::m_Handle, kFieldPrivate);
    DefineValueType<LoadSceneParameters>(image, "VivovEngine.SceneManagement", "LoadSceneParameters")
        .Field("m_LoadSceneMode", &LoadSceneParameters::loadSceneMode, kFieldPrivate)
        .Field("m_LocalPhysicsMode", &LoadSceneParameters::localPhysicsMode, kFieldPrivate);
    DefineValueType<CreateSceneParameters>(image, "VivovEngine.SceneManagement", "CreateSceneParameters")
        .Field("m_LocalPhysicsMode", &CreateSceneParameters::localPhysicsMode, kFieldPrivate);
    Class* manager = DefineStubClass(image, "VivovEngine.SceneManagement", "SceneManager", GetCorlibClasses().object);
    Detail::AddCallable(manager, "Internal_SceneLoaded", &SceneManager::Internal_SceneLoaded, kMethodPrivate | kMethodStatic);
    Detail::AddCallable(manager, "Internal_SceneUnloaded", &SceneManager::Internal_SceneUnloaded, kMethodPrivate | kMethodStatic);
    Detail::AddCallable(manager, "Internal_ActiveSceneChanged", &SceneManager::Internal_ActiveSceneChanged, kMethodPrivate | kMethodStatic);
    DefineStubClass(image, "VivovEngine.SceneManagement", "SceneManagerAPIInternal", GetCorlibClasses().object);
}

} // namespace VivovEngine
