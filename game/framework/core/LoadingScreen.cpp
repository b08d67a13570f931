#include "game/framework/core/LoadingScreen.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "game/framework/core/GameLog.h"
#include "game/framework/core/NeighbourServices.h"
#include "game/services/core/BuildInfo.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"
#include "scripting/engine/Application.h"
#include "scripting/engine/Mathf.h"
#include "scripting/engine/MonoBehaviour.h"
#include "scripting/engine/Renderer.h"
#include "scripting/engine/Resources.h"
#include "scripting/engine/SceneManagement.h"
#include "scripting/engine/Sprite.h"
#include "scripting/engine/Transform.h"

namespace GameFramework
{
using VivovEngine::Object;
using VivovEngine::SceneManagement::LoadSceneMode;
using VivovEngine::SceneManagement::SceneManager;

void LoadingScreen::Awake()
{
    if (LowEndSceneIndex < SceneManager::sceneCountInBuildSettings() && Neighbours().isLowEndDevice != nullptr &&
        Neighbours().isLowEndDevice())
        SceneIndex = LowEndSceneIndex;
    if (!Object::op_Implicit(Background))
    {
        GameLog::LogError(Managed::String::New("The loading screen has no background renderer"), this);
        return;
    }
    // Each picture is shown by one loading screen only: the build configuration lets it go.
    GameServices::BuildInfo* info = GameServices::BuildInfo::Get();
    if (info != nullptr && Object::op_Implicit(info->LoadingPicture))
    {
        Background->set_sprite(info->LoadingPicture);
        info->LoadingPicture = nullptr;
    }
    else
        GameLog::LogError(Managed::String::New("No loading picture was left for the loading screen"), info);
}

void LoadingScreen::Start()
{
    if (loadRoutine != nullptr)
        StopCoroutine(loadRoutine);
    loadRoutine = StartCoroutine(LoadRoutine());
}

void LoadingScreen::Update()
{
    if (operation == nullptr)
        return;
    spinAngles = spinAngles + VivovEngine::Vector3{0.0f, 0.0f, 1.0f} * (SpinSpeed * VivovEngine::Time::deltaTime());
    if (Object::op_Implicit(Spinner))
        Spinner->set_rotation(VivovEngine::Quaternion::Euler(spinAngles));
}

float LoadingScreen::PercentOf(float progress) { return std::clamp(std::trunc(progress * 100.0f), 0.0f, 100.0f); }

float LoadingScreen::StepTowardDone(float displayed, float deltaTime) { return VivovEngine::Mathf::MoveTowards(displayed, 1.0f, deltaTime); }

void LoadingScreen::ShowPercent()
{
    // A screen without its text still loads; only the number is not shown.
    if (Object::op_Implicit(ProgressText))
        ProgressText->set_text(Managed::String::New(std::to_string(static_cast<int32_t>(Percent)) + kPercentSuffix));
}

Managed::ScriptCoroutine LoadingScreen::LoadRoutine()
{
    co_yield nullptr;
    operation = SceneManager::LoadSceneAsync(SceneIndex, LoadSceneMode::Single);
    GameLog::Log("Loading scene " + std::to_string(SceneIndex));
    // The engine refused the load (no such scene): nothing is shown and nothing is activated.
    if (operation == nullptr)
        co_return;
    operation->set_allowSceneActivation(false);
    float progress = operation->progress();
    while (progress < kHeldProgress)
    {
        Percent = PercentOf(progress);
        ShowPercent();
        co_yield nullptr;
        progress = operation->progress();
    }
    float displayed = progress;
    while (!(displayed >= 1.0f))
    {
        displayed = StepTowardDone(displayed, VivovEngine::Time::deltaTime());
        Percent = PercentOf(displayed);
        co_yield nullptr;
    }
    ShowPercent();
    IsDone = true;
    Finish();
    loadRoutine = nullptr;
}

void LoadingScreen::Finish()
{
    VivovEngine::Resources::UnloadUnusedAssets();
    Managed::CollectGarbage();
    if (activateRoutine != nullptr)
        StopCoroutine(activateRoutine);
    activateRoutine = StartCoroutine(ActivateRoutine());
}

Managed::ScriptCoroutine LoadingScreen::ActivateRoutine()
{
    while (!IsDone)
        co_yield nullptr;
    if (operation != nullptr)
        operation->set_allowSceneActivation(true);
}

void RegisterLoadingScreenClass(Managed::Image* image)
{
    Managed::DefineClass<LoadingScreen>(image, "", "LoadingScreen")
        .Field("SceneIndex", &LoadingScreen::SceneIndex)
        .Field("LowEndSceneIndex", &LoadingScreen::LowEndSceneIndex)
        .Field("ProgressText", &LoadingScreen::ProgressText)
        .Field("Spinner", &LoadingScreen::Spinner)
        .Field("SpinSpeed", &LoadingScreen::SpinSpeed)
        .Field("IsDone", &LoadingScreen::IsDone)
        .Field("Percent", &LoadingScreen::Percent)
        .Field("operation", &LoadingScreen::operation, Managed::kFieldPrivate)
        .Field("loadRoutine", &LoadingScreen::loadRoutine, Managed::kFieldPrivate)
        .Field("activateRoutine", &LoadingScreen::activateRoutine, Managed::kFieldPrivate)
        .Field("spinAngles", &LoadingScreen::spinAngles, Managed::kFieldPrivate)
        .Field("Background", &LoadingScreen::Background)
        .Method("Awake", &LoadingScreen::Awake)
        .Method("Start", &LoadingScreen::Start)
        .Method("Update", &LoadingScreen::Update);
}
} // namespace GameFramework
