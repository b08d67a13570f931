#pragma once
// LoadingScreen: the component of the small scene shown between two big scenes. It picks the scene
// to load (a lighter one on the oldest devices), shows the picture the previous scene left for it,
// loads the next scene in the background while a spinner turns and a text shows the percentage,
// and lets the new scene become active once the load is complete.

#include <cstdint>

#include "game/framework/core/InteractiveBehaviour.h"
#include "platform/managed/Coroutine.h"

namespace VivovEngine
{
class AsyncOperation;
class Coroutine;
class SpriteRenderer;
class TextMesh;
class Transform;
} // namespace VivovEngine

namespace GameFramework
{
class LoadingScreen : public InteractiveBehaviour
{
public:
    using Super = InteractiveBehaviour;
    // Written after the number.
    static constexpr const char* kPercentSuffix = "%";
    // Where the engine's progress stops while activation is held back.
    static constexpr float kHeldProgress = 0.9f;

    int32_t SceneIndex = 1;
    int32_t LowEndSceneIndex = 2;
    VivovEngine::TextMesh* ProgressText = nullptr;
    VivovEngine::Transform* Spinner = nullptr;
    float SpinSpeed = 8.0f;
    bool IsDone = false;
    // Always a whole number from 0 to 100.
    float Percent = 0.0f;
    VivovEngine::AsyncOperation* operation = nullptr;
    VivovEngine::Coroutine* loadRoutine = nullptr;
    VivovEngine::Coroutine* activateRoutine = nullptr;
    VivovEngine::Vector3 spinAngles{0.0f, 0.0f, 0.0f};
    VivovEngine::SpriteRenderer* Background = nullptr;

    void Awake();
    void Start();
    void Update();
    bool get_IsDone() const { return IsDone; }

    // The whole percentage of a progress value (0 to 1), never above 100.
    static float PercentOf(float progress);
    // One frame of the final phase: the shown progress moves toward 1 by at most deltaTime.
    static float StepTowardDone(float displayed, float deltaTime);

    Managed::ScriptCoroutine LoadRoutine();
    Managed::ScriptCoroutine ActivateRoutine();

private:
    void ShowPercent();
    void Finish();
};

void RegisterLoadingScreenClass(Managed::Image* image);
} // namespace GameFramework
