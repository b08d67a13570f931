#pragma once
// Lightmaps of additively loaded scenes: each scene's own lightmap settings are recorded by scene
// handle; an additive load appends the scene's lightmaps and real-time GI systems to the active
// settings and moves its renderers' indices past the ones already there, and an unload takes them
// away again and shifts the indices of the renderers that stay.

#include <cstdint>

#include "Runtime/Graphics/Lightmaps/EnlightenSceneMapping.h"
#include "Runtime/Utilities/dynamic_array.h"

class AwakeFromLoadQueue;
class BaseRenderer;
class LightmapSettings;
class Object;

// Moves the static (low 16 bits) and real-time (high 16 bits) lightmap index of every renderer;
// 0xFFFE and 0xFFFF and indices below a shift's threshold stay. Nothing happens when both deltas are 0.
void OffsetLightmapIndices(const dynamic_array<BaseRenderer*>& renderers, const LightmapIndexShift& staticShift, const LightmapIndexShift& realtimeShift);

// loadMode: 0 single, 1 additive, 2 first scene (and the other values scene loading may pass).
void OnSceneLoaded(int32_t sceneHandle, const dynamic_array<Object*>& sceneObjects, int32_t loadMode);
void OnSceneUnloading(int32_t sceneHandle);
// The destination's settings become a copy of the source's when both exist.
void OnManagerContextCopied(LightmapSettings* source, LightmapSettings* destination);
void OnAllScenesCleared();

// Start-up: loads and unloads of scenes reach the two calls above.
void RegisterSceneLightmapCallbacks();
void UnregisterSceneLightmapCallbacks();
