// vivov: own unit
// The bookkeeping that keeps the active lightmap settings consistent while scenes are added and
// removed.

#include "Runtime/Graphics/Lightmaps/SceneLightmaps.h"

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Graphics/Lightmaps/LightmapSettings.h"
#include "Runtime/Graphics/Renderer/Renderer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Utilities/Word.h"
#include "serialization/AwakeFromLoadQueue.h"

namespace
{
const char* LightmapsModeName(int32_t mode)
{
    return mode == 0 ? "Non-Directional" : "Directional";
}

// The first object of the class among the scene's objects.
template<class T>
T* FirstOf(const dynamic_array<Object*>& objects)
{
    for (Object* o : objects)
        if (o != nullptr && o->IsDerivedFrom(TypeOf<T>()))
            return static_cast<T*>(o);
    return nullptr;
}

// The live renderers among the objects.
void CollectRenderers(const dynamic_array<Object*>& objects, dynamic_array<BaseRenderer*>& out)
{
    if (NativeType::Renderer.typeIndex == kTypeIndexUnassigned)
        return;
    for (Object* o : objects)
        if (o != nullptr && o->IsDerivedFrom(&NativeType::Renderer) && InstanceIDMap::Find(o->GetInstanceID()) == o)
            out.push_back(static_cast<Renderer*>(o));
}

void AfterSceneAwake(int32_t sceneHandle, AwakeFromLoadQueue& queue, int32_t loadMode)
{
    // Only the additive modes look at every object (the renderers' lightmap indices move); the others
    // look only for the scene's lightmap and render settings, which are level managers, so the list
    // then holds just the level managers, in the same order, instead of the whole load scanned twice.
    const bool everything = loadMode == 1 || loadMode == 5 || NativeType::LevelGameManager.typeIndex == kTypeIndexUnassigned;
    dynamic_array<Object*> objects(kMemTempAlloc);
    if (everything)
        objects.reserve(queue.GetItemCount());
    for (int q = 0; q < AwakeFromLoadQueue::kQueueCount; ++q)
        for (const AwakeFromLoadQueue::Item& item : queue.GetQueue(q))
            if (item.object != nullptr && (everything || item.object->IsDerivedFrom(&NativeType::LevelGameManager)))
                objects.push_back(item.object);
    OnSceneLoaded(sceneHandle, objects, loadMode);
}
} // namespace

void OffsetLightmapIndices(const dynamic_array<BaseRenderer*>& renderers, const LightmapIndexShift& staticShift, const LightmapIndexShift& realtimeShift)
{
    if (staticShift.delta == 0 && realtimeShift.delta == 0)
        return;
    for (BaseRenderer* r : renderers)
    {
        RendererData& data = r->GetRendererData();
        data.block.lightmapIndex = staticShift.Apply(data.block.lightmapIndex);
        data.block.lightmapIndexDynamic = realtimeShift.Apply(data.block.lightmapIndexDynamic);
    }
}

void OnSceneLoaded(int32_t sceneHandle, const dynamic_array<Object*>& sceneObjects, int32_t loadMode)
{
    LightmapSettings* scene = FirstOf<LightmapSettings>(sceneObjects);
    LevelGameManager* renderSettings = nullptr;
    for (Object* o : sceneObjects)
        if (o != nullptr && NativeType::RenderSettings.typeIndex != kTypeIndexUnassigned && o->IsDerivedFrom(&NativeType::RenderSettings))
        {
            renderSettings = static_cast<LevelGameManager*>(o);
            break;
        }
    if (SceneManagerRegistry* registry = GetSceneManagerRegistry(); registry != nullptr && (scene != nullptr || renderSettings != nullptr))
        registry->Register(sceneHandle, scene, renderSettings);

    LightmapSettings* active = GetLightmapSettingsPtr();
    if (active == nullptr)
        return;
    if (loadMode == 0 || loadMode == 2)
    {
        active->ResetSceneRanges(sceneHandle);
        return;
    }
    if (loadMode != 1 && loadMode != 5)
        return;
    dynamic_array<BaseRenderer*> renderers(kMemTempAlloc);
    CollectRenderers(sceneObjects, renderers);
    if (scene == nullptr || scene == active)
        return;
    EnlightenSceneMapping& sceneMapping = scene->GetEnlightenSceneMapping();
    if (scene->GetLightmaps().empty() && sceneMapping.GetSystems().empty())
        return;
    if (scene->GetLightmapsMode() != active->GetLightmapsMode())
        WarningString(FormatString("The loaded level has a different lightmaps mode than the current one. Current: %s. Loaded: %s. Will use: %s.",
                                   LightmapsModeName(active->GetLightmapsMode()), LightmapsModeName(scene->GetLightmapsMode()),
                                   LightmapsModeName(active->GetLightmapsMode()))
                          .c_str());
    EnlightenSceneMapping& activeMapping = active->GetEnlightenSceneMapping();
    const LightmapIndexShift staticShift{0, static_cast<int32_t>(active->GetLightmaps().size())};
    const LightmapIndexShift realtimeShift{0, static_cast<int32_t>(activeMapping.GetSystems().size())};
    OffsetLightmapIndices(renderers, staticShift, realtimeShift);
    active->AppendLightmaps(sceneHandle, scene->GetLightmaps());
    activeMapping.AppendSceneMapping(sceneHandle, sceneMapping);
}

void OnSceneUnloading(int32_t sceneHandle)
{
    if (SceneManagerRegistry* registry = GetSceneManagerRegistry())
        registry->Unregister(sceneHandle);
    LightmapSettings* active = GetLightmapSettingsPtr();
    if (active == nullptr)
        return;
    LightmapIndexShift realtimeShift = LightmapIndexShift::None();
    EnlightenSceneMapping& mapping = active->GetEnlightenSceneMapping();
    const dynamic_array<SceneRange>& ranges = mapping.GetSceneRanges();
    for (size_t i = 0; i < ranges.size(); ++i)
        if (ranges[i].sceneHandle == sceneHandle)
        {
            realtimeShift = mapping.RemoveSceneMapping(static_cast<int>(i));
            break;
        }
    const LightmapIndexShift staticShift = active->RemoveLightmapsOfScene(sceneHandle);
    dynamic_array<Object*> all(kMemTempAlloc);
    LightmapSettings::CollectSceneRenderers(all);
    dynamic_array<BaseRenderer*> renderers(kMemTempAlloc);
    CollectRenderers(all, renderers);
    OffsetLightmapIndices(renderers, staticShift, realtimeShift);
}

void OnManagerContextCopied(LightmapSettings* source, LightmapSettings* destination)
{
    if (source == nullptr || destination == nullptr || InstanceIDMap::Find(source->GetInstanceID()) != source || InstanceIDMap::Find(destination->GetInstanceID()) != destination)
        return;
    destination->CopyFrom(*source);
    destination->SetLightmapsMode(source->GetLightmapsMode());
}

void OnAllScenesCleared()
{
    if (SceneManagerRegistry* registry = GetSceneManagerRegistry())
        registry->Clear();
}

void RegisterSceneLightmapCallbacks()
{
    SceneManagerCallbacks& callbacks = GetSceneManagerCallbacks();
    if (!callbacks.afterSceneAwake.IsRegistered(&AfterSceneAwake))
        callbacks.afterSceneAwake.Register(&AfterSceneAwake);
    if (!callbacks.sceneUnloaded.IsRegistered(&OnSceneUnloading))
        callbacks.sceneUnloaded.Register(&OnSceneUnloading);
}

void UnregisterSceneLightmapCallbacks()
{
    SceneManagerCallbacks& callbacks = GetSceneManagerCallbacks();
    callbacks.afterSceneAwake.Unregister(&AfterSceneAwake);
    callbacks.sceneUnloaded.Unregister(&OnSceneUnloading);
}
