// vivov: own unit (its file-scope names clash with other files of a batch)
// Engine sides of the scene and asynchronous-operation calls: scene handles answered from the
// runtime scene manager, loads and unloads started through it, and the script wrappers of the
// engine's operations. Also the scene manager's and the operations' notifications to scripts.

#include <mutex>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/PreloadManager/AsyncOperation.h"
#include "Runtime/SceneManager/LoadSceneOperation.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Transform/Transform.h"
#include "platform/managed/Collections.h"
#include "platform/managed/GCHandle.h"
#include "platform/managed/Metadata.h"
#include "platform/managed/Runtime.h"
#include "scripting/engine/EngineObjects.h"
#include "scripting/engine/GameObject.h"
#include "scripting/engine/ApplicationBodies.h"
#include "scripting/engine/SceneManagement.h"

using Managed::ManagedObject;
using Managed::String;

namespace VivovEngine
{
namespace
{
using SceneManagement::Scene;

// ---- script wrappers of engine operations --------------------------------------------------------

// Wrappers are finalized on the collector's thread; the engine's operations (and the scenes they
// hold) are released on the main thread, when it next starts or finishes an operation.
std::mutex g_PendingReleaseLock;
std::vector<::AsyncOperation*> g_PendingReleases;

void ReleasePendingOperations()
{
    std::vector<::AsyncOperation*> pending;
    {
        std::lock_guard<std::mutex> guard(g_PendingReleaseLock);
        pending.swap(g_PendingReleases);
    }
    for (::AsyncOperation* op : pending)
        op->Release();
}

::AsyncOperation* NativeOperation(ManagedObject* self)
{
    auto* wrapper = static_cast<VivovEngine::AsyncOperation*>(self);
    if (wrapper == nullptr || wrapper->m_Ptr == nullptr)
        RaiseNullException();
    return static_cast<::AsyncOperation*>(wrapper->m_Ptr);
}

void AsyncOperation_InternalDestroy(void* ptr)
{
    if (ptr == nullptr)
        return;
    auto* op = static_cast<::AsyncOperation*>(ptr);
    if (Managed::IsMainThread())
    {
        op->Release();
        return;
    }
    std::lock_guard<std::mutex> guard(g_PendingReleaseLock);
    g_PendingReleases.push_back(op);
}

bool AsyncOperation_GetIsDone(ManagedObject* self)
{
    return NativeOperation(self)->IsDone();
}
float AsyncOperation_GetProgress(ManagedObject* self)
{
    return NativeOperation(self)->GetProgress();
}
void AsyncOperation_SetPriority(ManagedObject* self, int32_t priority)
{
    NativeOperation(self)->SetPriority(priority);
}
bool AsyncOperation_GetAllowSceneActivation(ManagedObject* self)
{
    return NativeOperation(self)->GetAllowSceneActivation();
}
void AsyncOperation_SetAllowSceneActivation(ManagedObject* self, bool allow)
{
    NativeOperation(self)->SetAllowSceneActivation(allow);
}

// Completion: the engine resolves the wrapper through its strong handle, calls the script's
// "InvokeCompletionEvent" and then drops the handle.
void* ResolveWrapper(const AsyncOperationWrapperHandle& handle)
{
    if (handle.handle == -1)
        return nullptr;
    return Managed::GetHandleTarget(static_cast<uint32_t>(handle.handle));
}

const Managed::Method* CoreMethod(const char* ns, const char* className, const char* method, int32_t argc)
{
    const Managed::Image* image = Managed::OpenAssembly(kCoreModuleAssembly);
    const Managed::Class* k = image != nullptr ? image->FindClass(ns, className) : nullptr;
    return k != nullptr ? k->FindMethod(method, argc) : nullptr;
}

void InvokeAndLog(const Managed::Method* method, void* target, void** args)
{
    if (method == nullptr)
        return;
    ManagedObject* exception = nullptr;
    Managed::Invoke(method, target, args, &exception);
    if (exception != nullptr)
        LogScriptingException(exception, 0);
}

void InvokeWrapperCompletion(void* wrapper)
{
    ReleasePendingOperations();
    static const Managed::Method* s_Method = CoreMethod("VivovEngine", "AsyncOperation", "InvokeCompletionEvent", 0);
    InvokeAndLog(s_Method, wrapper, nullptr);
}

void ReleaseWrapper(AsyncOperationWrapperHandle& handle)
{
    if (handle.handle != -1)
        Managed::FreeHandle(static_cast<uint32_t>(handle.handle));
    handle = AsyncOperationWrapperHandle();
}

const Managed::Class* AsyncOperationClass()
{
    static const Managed::Class* s_Class = Managed::TypeClass<VivovEngine::AsyncOperation>::Get();
    return s_Class;
}
} // namespace

ManagedObject* WrapEngineOperation(::AsyncOperation* op, const Managed::Class* wrapperClass)
{
    ReleasePendingOperations();
    if (op == nullptr)
        return nullptr;
    const Managed::Class* k = wrapperClass != nullptr ? wrapperClass : AsyncOperationClass();
    auto* wrapper = static_cast<VivovEngine::AsyncOperation*>(Managed::AllocateObject(k));
    if (wrapper == nullptr)
    {
        op->Release();
        return nullptr;
    }
    // The wrapper owns the reference the operation was handed over with.
    wrapper->m_Ptr = op;
    // Held strongly until completion, so that handlers added by a script that dropped its
    // reference still run.
    if (!op->IsDone())
        op->GetWrapperHandle().handle = Managed::NewStrongHandle(wrapper);
    return wrapper;
}

namespace
{
// ---- scenes --------------------------------------------------------------------------------------

RuntimeScene* SceneOf(int32_t handle)
{
    RuntimeSceneManager* manager = GetSceneManagerPtr();
    return manager != nullptr && handle != 0 ? manager->GetSceneByHandle(handle) : nullptr;
}

RuntimeScene* SceneOfOrRaise(const Scene* scene)
{
    RuntimeScene* s = scene != nullptr ? SceneOf(scene->m_Handle) : nullptr;
    if (s == nullptr)
        Managed::RaiseArgument("The scene is invalid.");
    return s;
}

bool Scene_IsValid(int32_t handle)
{
    return SceneOf(handle) != nullptr;
}
String* Scene_GetPath(int32_t handle)
{
    RuntimeScene* s = SceneOf(handle);
    return s != nullptr ? ScriptingStringNew(s->GetPath().c_str()) : nullptr;
}
String* Scene_GetName(int32_t handle)
{
    RuntimeScene* s = SceneOf(handle);
    return s != nullptr ? ScriptingStringNew(s->GetName().c_str()) : nullptr;
}
bool Scene_GetIsLoaded(int32_t handle)
{
    RuntimeScene* s = SceneOf(handle);
    return s != nullptr && s->IsLoaded();
}
bool Scene_GetIsDirty(int32_t)
{
    // A player never edits scenes.
    return false;
}
int32_t Scene_GetBuildIndex(int32_t handle)
{
    RuntimeScene* s = SceneOf(handle);
    return s != nullptr ? s->GetBuildIndex() : -1;
}
int32_t Scene_GetRootCount(int32_t handle)
{
    RuntimeScene* s = SceneOf(handle);
    return s != nullptr ? static_cast<int32_t>(s->GetRootCount()) : 0;
}
void Scene_GetRootGameObjects(int32_t handle, ManagedObject* list)
{
    if (list == nullptr)
        RaiseNullException();
    RuntimeScene* s = SceneOf(handle);
    if (s == nullptr)
        return;
    dynamic_array<::Transform*> roots(kMemTempAlloc);
    s->GetRoots(roots);
    auto* out = static_cast<Managed::List<VivovEngine::GameObject*>*>(list);
    for (::Transform* t : roots)
    {
        ::GameObject* go = t != nullptr ? t->GetGameObject() : nullptr;
        if (go != nullptr)
            out->Add(static_cast<VivovEngine::GameObject*>(Scripting::ScriptingWrapperFor(go)));
    }
}

int32_t SceneManager_GetSceneCount()
{
    RuntimeSceneManager* manager = GetSceneManagerPtr();
    return manager != nullptr ? manager->GetSceneCount() : 0;
}
int32_t SceneManager_GetSceneCountInBuildSettings()
{
    BuildSettings* settings = GetBuildSettingsPtr();
    return settings != nullptr ? settings->GetSceneCount() : 0;
}
void SceneManager_GetActiveScene(Scene* out)
{
    RuntimeSceneManager* manager = GetSceneManagerPtr();
    RuntimeScene* active = manager != nullptr ? manager->GetActiveScene() : nullptr;
    out->m_Handle = active != nullptr ? active->GetHandle() : 0;
}
bool SceneManager_SetActiveScene(Scene* scene)
{
    RuntimeScene* s = SceneOfOrRaise(scene);
    if (!s->IsLoaded())
        Managed::RaiseArgument("The scene is not loaded; only a loaded scene can become the active one.");
    RuntimeSceneManager& manager = GetSceneManager();
    return manager.GetActiveScene() == s || manager.SetActiveScene(s);
}
void SceneManager_GetSceneByPath(String* path, Scene* out)
{
    ScriptingStringArgument text(path);
    RuntimeSceneManager* manager = GetSceneManagerPtr();
    RuntimeScene* s = manager != nullptr && !text.IsNull() ? manager->GetSceneByPath(text.ToCoreString()) : nullptr;
    out->m_Handle = s != nullptr ? s->GetHandle() : 0;
}
void SceneManager_GetSceneByName(String* name, Scene* out)
{
    ScriptingStringArgument text(name);
    RuntimeSceneManager* manager = GetSceneManagerPtr();
    RuntimeScene* s = manager != nullptr && !text.IsNull() ? manager->GetSceneByName(text.ToCoreString()) : nullptr;
    out->m_Handle = s != nullptr ? s->GetHandle() : 0;
}
void SceneManager_GetSceneAt(int32_t index, Scene* out)
{
    RuntimeSceneManager* manager = GetSceneManagerPtr();
    if (manager == nullptr || index < 0 || index >= manager->GetSceneCount())
        Managed::RaiseArgument("The scene index is out of range.", "index");
    out->m_Handle = manager->GetSceneAt(index)->GetHandle();
}
void SceneManager_CreateScene(String* name, SceneManagement::CreateSceneParameters* parameters, Scene* out)
{
    ScriptingStringArgument text(name);
    if (text.IsNull() || text.ToCoreString().empty())
        Managed::RaiseArgument("A scene needs a name that is not empty.", "sceneName");
    RuntimeSceneManager& manager = GetSceneManager();
    if (manager.GetSceneByName(text.ToCoreString()) != nullptr)
        Managed::RaiseArgument("A scene with this name is already loaded.", "sceneName");
    RuntimeScene* s = manager.CreateScene(parameters != nullptr ? parameters->localPhysicsMode : 0);
    s->SetName(text.ToCoreString());
    out->m_Handle = s->GetHandle();
}
bool SceneManager_UnloadScene(Scene* scene, int32_t options)
{
    RuntimeScene* s = SceneOfOrRaise(scene);
    return GetSceneManager().UnloadSceneSync(s, options);
}
ManagedObject* SceneManager_UnloadSceneAsync(Scene* scene, int32_t options)
{
    RuntimeScene* s = SceneOfOrRaise(scene);
    return WrapEngineOperation(GetSceneManager().UnloadSceneAsync(s, options), nullptr);
}
void SceneManager_MergeScenes(Scene* source, Scene* destination)
{
    RuntimeScene* from = SceneOfOrRaise(source);
    RuntimeScene* to = SceneOfOrRaise(destination);
    if (from == to)
        Managed::RaiseArgument("A scene cannot be merged into itself.");
    if (!from->IsLoaded() || !to->IsLoaded())
        Managed::RaiseArgument("Both scenes must be loaded to merge them.");
    GetSceneManager().MergeScenes(from, to);
}
void SceneManager_MoveGameObjectToScene(ManagedObject* gameObject, Scene* scene)
{
    if (gameObject == nullptr)
        Managed::RaiseArgumentNull("go");
    ::GameObject* go = GetSelfOrRaise<::GameObject>(gameObject);
    RuntimeScene* s = SceneOfOrRaise(scene);
    if (!s->IsLoaded())
        Managed::RaiseArgument("The scene is not loaded.");
    ::Transform* t = go->QueryComponent<::Transform>();
    if (t == nullptr || t->GetParent() != nullptr)
        Managed::RaiseArgument("Only root game objects can be moved to another scene.");
    GetSceneManager().MoveRootToScene(*t, *s);
}

ManagedObject* SceneManagerAPI_LoadScene(String* name, int32_t buildIndex, SceneManagement::LoadSceneParameters* parameters,
                                         bool mustCompleteNextFrame)
{
    ScriptingStringArgument text(name);
    ::LoadSceneParameters p;
    p.loadMode = parameters != nullptr && parameters->loadSceneMode == SceneManagement::LoadSceneMode::Additive
                     ? ::LoadSceneParameters::kAdditive
                     : ::LoadSceneParameters::kSingle;
    p.physicsFlags = parameters != nullptr ? parameters->localPhysicsMode : 0;
    p.mustCompleteNextFrame = mustCompleteNextFrame;
    LoadSceneOperation* op = GetSceneManager().LoadSceneAsyncByNameOrIndex(text.ToCoreString(), buildIndex, p);
    return WrapEngineOperation(op, nullptr);
}

RuntimeScene* FindSceneByNameOrIndex(const core::string& name, int32_t buildIndex)
{
    RuntimeSceneManager& manager = GetSceneManager();
    if (buildIndex >= 0)
        return manager.GetSceneByBuildIndex(buildIndex);
    if (RuntimeScene* byPath = manager.GetSceneByPath(name))
        return byPath;
    return manager.GetSceneByName(name);
}

ManagedObject* SceneManagerAPI_UnloadScene(String* name, int32_t buildIndex, bool immediately, int32_t options, bool* outSuccess)
{
    ScriptingStringArgument text(name);
    *outSuccess = false;
    RuntimeScene* s = FindSceneByNameOrIndex(text.ToCoreString(), buildIndex);
    if (s == nullptr)
    {
        ErrorString("Scene to unload is invalid");
        return nullptr;
    }
    if (immediately)
    {
        *outSuccess = GetSceneManager().UnloadSceneSync(s, options);
        return nullptr;
    }
    UnloadSceneOperation* op = GetSceneManager().UnloadSceneAsync(s, options);
    *outSuccess = op != nullptr;
    return WrapEngineOperation(op, nullptr);
}

// ---- notifications to scripts --------------------------------------------------------------------

void NotifySceneLoaded(int32_t handle, int32_t mode)
{
    ReleasePendingOperations();
    static const Managed::Method* s_Method = CoreMethod("VivovEngine.SceneManagement", "SceneManager", "Internal_SceneLoaded", 2);
    Scene scene{handle};
    // The first scene of the player counts as a single-mode load for scripts.
    auto scriptMode = mode == ::LoadSceneParameters::kAdditive ? SceneManagement::LoadSceneMode::Additive
                                                               : SceneManagement::LoadSceneMode::Single;
    void* args[] = {&scene, &scriptMode};
    InvokeAndLog(s_Method, nullptr, args);
}

void NotifySceneUnloaded(int32_t handle)
{
    static const Managed::Method* s_Method = CoreMethod("VivovEngine.SceneManagement", "SceneManager", "Internal_SceneUnloaded", 1);
    Scene scene{handle};
    void* args[] = {&scene};
    InvokeAndLog(s_Method, nullptr, args);
}

void NotifyActiveSceneChanged(int32_t previous, int32_t next)
{
    static const Managed::Method* s_Method =
        CoreMethod("VivovEngine.SceneManagement", "SceneManager", "Internal_ActiveSceneChanged", 2);
    Scene a{previous};
    Scene b{next};
    void* args[] = {&a, &b};
    InvokeAndLog(s_Method, nullptr, args);
}

template<class F>
void Add(const char* name, F f)
{
    ::AddInternalCall(name, reinterpret_cast<const void*>(f));
}
} // namespace

void RegisterSceneInternalCalls()
{
    Add("VivovEngine.AsyncOperation::InternalDestroy", &AsyncOperation_InternalDestroy);
    Add("VivovEngine.AsyncOperation::get_isDone", &AsyncOperation_GetIsDone);
    Add("VivovEngine.AsyncOperation::get_progress", &AsyncOperation_GetProgress);
    Add("VivovEngine.AsyncOperation::set_priority", &AsyncOperation_SetPriority);
    Add("VivovEngine.AsyncOperation::get_allowSceneActivation", &AsyncOperation_GetAllowSceneActivation);
    Add("VivovEngine.AsyncOperation::set_allowSceneActivation", &AsyncOperation_SetAllowSceneActivation);

    Add("VivovEngine.SceneManagement.Scene::IsValidInternal", &Scene_IsValid);
    Add("VivovEngine.SceneManagement.Scene::GetPathInternal", &Scene_GetPath);
    Add("VivovEngine.SceneManagement.Scene::GetNameInternal", &Scene_GetName);
    Add("VivovEngine.SceneManagement.Scene::GetIsLoadedInternal", &Scene_GetIsLoaded);
    Add("VivovEngine.SceneManagement.Scene::GetIsDirtyInternal", &Scene_GetIsDirty);
    Add("VivovEngine.SceneManagement.Scene::GetBuildIndexInternal", &Scene_GetBuildIndex);
    Add("VivovEngine.SceneManagement.Scene::GetRootCountInternal", &Scene_GetRootCount);
    Add("VivovEngine.SceneManagement.Scene::GetRootGameObjectsInternal", &Scene_GetRootGameObjects);

    Add("VivovEngine.SceneManagement.SceneManager::get_sceneCount", &SceneManager_GetSceneCount);
    Add("VivovEngine.SceneManagement.SceneManager::get_sceneCountInBuildSettings", &SceneManager_GetSceneCountInBuildSettings);
    Add("VivovEngine.SceneManagement.SceneManager::GetActiveScene_Injected", &SceneManager_GetActiveScene);
    Add("VivovEngine.SceneManagement.SceneManager::SetActiveScene_Injected", &SceneManager_SetActiveScene);
    Add("VivovEngine.SceneManagement.SceneManager::GetSceneByPath_Injected", &SceneManager_GetSceneByPath);
    Add("VivovEngine.SceneManagement.SceneManager::GetSceneByName_Injected", &SceneManager_GetSceneByName);
    Add("VivovEngine.SceneManagement.SceneManager::GetSceneAt_Injected", &SceneManager_GetSceneAt);
    Add("VivovEngine.SceneManagement.SceneManager::CreateScene_Injected", &SceneManager_CreateScene);
    Add("VivovEngine.SceneManagement.SceneManager::UnloadSceneInternal_Injected", &SceneManager_UnloadScene);
    Add("VivovEngine.SceneManagement.SceneManager::UnloadSceneAsyncInternal_Injected", &SceneManager_UnloadSceneAsync);
    Add("VivovEngine.SceneManagement.SceneManager::MergeScenes_Injected", &SceneManager_MergeScenes);
    Add("VivovEngine.SceneManagement.SceneManager::MoveGameObjectToScene_Injected", &SceneManager_MoveGameObjectToScene);
    Add("VivovEngine.SceneManagement.SceneManagerAPIInternal::LoadSceneAsyncNameIndexInternal_Injected", &SceneManagerAPI_LoadScene);
    Add("VivovEngine.SceneManagement.SceneManagerAPIInternal::UnloadSceneNameIndexInternal", &SceneManagerAPI_UnloadScene);

    SceneScriptingHooks scenes;
    scenes.sceneLoaded = &NotifySceneLoaded;
    scenes.sceneUnloaded = &NotifySceneUnloaded;
    scenes.activeSceneChanged = &NotifyActiveSceneChanged;
    SetSceneScriptingHooks(scenes);

    AsyncOperationScriptingHooks operations;
    operations.resolve = &ResolveWrapper;
    operations.invokeCompletionEvent = &InvokeWrapperCompletion;
    operations.release = &ReleaseWrapper;
    SetAsyncOperationScriptingHooks(operations);
}

} // namespace VivovEngine
