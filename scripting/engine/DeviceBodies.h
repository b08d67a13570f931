#pragma once
// Engine-side bodies of the screen, on-screen keyboard, handheld, device, notification and
// preferences calls (registered by RegisterEngineApiInternalCalls).

#include "Runtime/Utilities/CallbackArray.h"

namespace VivovEngine
{
void RegisterDeviceInternalCalls();
// The camera list calls over the render manager's (empty until cameras exist) camera lists.
void RegisterCameraInternalCalls();
// The light's property calls.
void RegisterLightInternalCalls();
void RegisterCullingGroupInternalCalls();
void RegisterGUIElementInternalCalls();
// The runtime reflection system's hooks and its dirty mark.
void RegisterReflectionSystemInternalCalls();
// VivovEngine.Renderer's calls over the renderer component.
void RegisterRendererInternalCalls();
// Listeners told before (false) and after (true) PlayerPrefs.DeleteAll empties the store.
CallbackArray<bool>& GetPlayerPrefsDeletedCallbacks();
} // namespace VivovEngine
