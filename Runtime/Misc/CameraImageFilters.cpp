#include "Runtime/Misc/CameraImageFilters.h"

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ImageEffects.h"
#include "Runtime/Camera/RenderLoops/CameraRenderLoop.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptModuleHooks.h"

namespace
{
// The chain passes texture instance IDs (0: the back buffer, handed to the script as null).
void RunScriptImageFilter(void* behaviour, int32_t source, int32_t destination)
{
    Object* from = source != 0 ? PPtrDereference(source) : nullptr;
    Object* to = destination != 0 ? PPtrDereference(destination) : nullptr;
    static_cast<MonoBehaviour*>(behaviour)->RenderImageFilter(from, to);
}

void AddScriptImageFilter(Object* cameraObject, MonoBehaviour* behaviour, bool transformsToLDR, int32_t place)
{
    if (cameraObject == nullptr || behaviour == nullptr || !cameraObject->IsDerivedFrom(TypeOf<Camera>()))
        return;
    ImageEffectEntry entry;
    entry.behaviour = behaviour;
    entry.renderFunction = &RunScriptImageFilter;
    entry.transformsToLDR = transformsToLDR;
    entry.kind = place;
    if (GameObject* go = behaviour->GetGameObject())
        entry.componentOrder = go->GetComponentIndex(behaviour);
    AddCameraImageEffect(*static_cast<Camera*>(cameraObject), entry);
}

void RemoveScriptImageFilter(Object* cameraObject, MonoBehaviour* behaviour)
{
    if (cameraObject == nullptr || !cameraObject->IsDerivedFrom(TypeOf<Camera>()))
        return;
    RemoveCameraImageEffect(*static_cast<Camera*>(cameraObject), behaviour, &RunScriptImageFilter);
}

void RegisterActiveScriptImageFilters(Camera& camera)
{
    GameObject* go = camera.GetGameObject();
    if (go == nullptr || !go->IsActive())
        return;
    for (int i = 0; i < go->GetComponentCount(); ++i)
    {
        Vivov::Component* c = go->GetComponentPtrAtIndex(i);
        if (c == nullptr || !c->IsDerivedFrom(TypeOf<MonoBehaviour>()))
            continue;
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(c);
        if (behaviour->GetEnabled())
            behaviour->AddImageFilterToCamera();
    }
}
} // namespace

void InstallCameraImageFilterHooks()
{
    ScriptModuleHooks hooks = GetScriptModuleHooks();
    hooks.addImageFilter = &AddScriptImageFilter;
    hooks.removeImageFilter = &RemoveScriptImageFilter;
    SetScriptModuleHooks(hooks);
    GetCameraServiceHooks().registerImageFilters = &RegisterActiveScriptImageFilters;
}
