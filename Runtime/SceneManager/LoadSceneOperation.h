#pragma once
// Loading one scene: on the loading thread the scene's shared assets and the scene file's objects are
// read; on the main thread the shared assets are integrated in slices, activation is awaited, and then
// in one step the old world is replaced (single mode) or added to (additive mode), the scene's objects
// are awakened in their class order and the scene-loaded event is raised.

#include "Runtime/PreloadManager/LoadOperation.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "serialization/AwakeFromLoadQueue.h"

class LoadSceneOperation : public LoadOperation
{
public:
    LoadSceneOperation(MemLabelId label, RuntimeScene* scene, const core::string& levelFile,
                       const LoadSceneParameters& parameters);
    ~LoadSceneOperation() override;

    bool GetAllowSceneActivation() const override { return m_AllowSceneActivation.load(); }
    void SetAllowSceneActivation(bool allow) override { m_AllowSceneActivation.store(allow); }
    bool GetMustCompleteNextFrame() const override { return m_MustCompleteNextFrame; }
    void ReportLoadTimes(float performMs, float mainThreadMs, float timeSlicedMs, float totalMs) override;
    void Perform() override;
    bool IntegrateTimeSliced(int budgetMs) override;
    void IntegrateMainThread() override;
    core::string GetDebugName() const override { return m_LevelFile; }

    RuntimeScene* GetScene() const { return m_Scene; }
    int32_t GetLoadMode() const { return m_LoadMode; }

private:
    void SingleModeLevelChange();
    void AwakeScene();
    void RegisterLevelManagers();

    RuntimeScene* m_Scene;
    core::string m_LevelFile;
    AwakeFromLoadQueue m_AwakeQueue;
    int32_t m_LoadMode;
    std::atomic<bool> m_AllowSceneActivation{true};
    bool m_IntegrationFinishedOnce = false;
    bool m_MustCompleteNextFrame;
};

// Scene records removed from the world; the operation given back its handle at integration.
class UnloadSceneOperation : public PreloadManagerOperation
{
public:
    UnloadSceneOperation(MemLabelId label, int32_t sceneHandle, int32_t options)
        : PreloadManagerOperation(label), m_SceneHandle(sceneHandle), m_Options(options) {}
    void Perform() override {}
    void IntegrateMainThread() override;

private:
    int32_t m_SceneHandle;
    int32_t m_Options;
};

// Timings of every scene load: {build index, perform, main-thread, time-sliced, total ms} and the name.
struct SceneLoadTimes
{
    int32_t buildIndex;
    float performMs;
    float mainThreadMs;
    float timeSlicedMs;
    float totalMs;
};
CallbackArray<const SceneLoadTimes&, const char*>& GetSceneLoadTimeCallbacks();

// What a scene load needs of the player and other subsystems (null entries do nothing).
struct SceneLoadHooks
{
    void (*hideKeyboard)() = nullptr;
    void (*audioLevelWillChange)() = nullptr;
    void (*resetTouches)() = nullptr;
    // Clean-up after a single-mode level replaced the old one (engine).
    void (*cleanupAfterLevelLoad)() = nullptr;
    // "OnLevelWasLoaded" with the build index to every active game object.
    void (*sendLevelWasLoaded)(int32_t buildIndex) = nullptr;
    void (*levelFinishedLoading)() = nullptr;
    // Run-time initialise-on-load methods of the after-scene kind (first scene of the player).
    void (*runAfterSceneLoadMethods)() = nullptr;
    void (*physicsAwakeAfterLoad)() = nullptr;
};
void SetSceneLoadHooks(const SceneLoadHooks& hooks);
// The installed hooks, for a module that adds its entry after the player installed the others.
SceneLoadHooks& GetSceneLoadHooks();

// A default level manager of one kind (reset, awakened, named after its class); 0 when the class is
// not in this build.
int32_t CreateDefaultLevelManager(int kind);
