#pragma once
// Bringing the graphics device into being at start-up: the threading mode, the renderer type of the
// host's rendering API, the back end (and the render-thread client in front of it), the graphics-jobs
// sync point.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Utilities/CallbackArray.h"

// The host's rendering-API codes.
enum HostRenderingAPI : int
{
    kHostRenderingAPINone = 0,
    kHostRenderingAPIOpenGLES2 = 2,
    kHostRenderingAPIOpenGLES3 = 3,
    kHostRenderingAPIMetal = 4,
};

// 2 -> 8, 3 -> 11, 4 -> 16, anything else -> 4 (no device).
uint32_t RendererTypeForRenderingAPI(int renderingAPI);

// Boot options read here: "force-gfx-direct", "force-gfx-st", "force-gfx-mt",
// "gfx-disable-mt-rendering" (booleans, false by default) and "gfx-jobs-sync" (text).
GfxThreadingMode SelectGfxThreadingMode();
// The same choice for a given run kind (batch runs are not interactive) and processor count.
GfxThreadingMode SelectGfxThreadingModeFor(bool interactive, int processorCount);
GfxThreadingMode AdjustGfxThreadingModeForRenderer(GfxThreadingMode mode, uint32_t rendererType);

// Main thread, once: the device for the host's rendering API, or null when none can be made.
GfxDevice* InitializeGfxDevice(int renderingAPI);
GfxDevice* TryCreateGfxDevice(uint32_t rendererType, uint32_t flags);
GfxDevice* CreateGfxDevice(uint32_t rendererType, uint32_t flags);
GfxDevice* CreateRealGfxDevice(uint32_t rendererType);
void ApplyGfxJobsSyncPoint(GfxDevice& device);

// The back ends register their factories here (OpenGL ES for 8, 11 and 17; Metal for 16). Without a
// factory a type gives no device.
typedef GfxDevice* (*GfxBackendFactory)(uint32_t rendererType);
void SetGfxBackendFactory(uint32_t rendererType, GfxBackendFactory factory);

// The render-thread client wraps a real device (modes 1-4); installed by the client's code. Without
// one the real device is used directly.
typedef GfxDevice* (*GfxDeviceClientFactory)(GfxDevice* realDevice, bool threaded);
void SetGfxDeviceClientFactory(GfxDeviceClientFactory factory);

// The player's shutdown ends the render thread (the client installs how) before the engine goes;
// from then on device calls run on the main thread.
typedef void (*GfxRenderThreadEnder)(GfxDevice* device);
void SetGfxRenderThreadEnder(GfxRenderThreadEnder ender);
void EndGfxDeviceRenderThread();

// Callback lists of device start-up.
CallbackArray<>& GetBeforeGfxDeviceCreatedCallbacks();
// GetGraphicsCapsInitializedCallbacks (GraphicsCaps.h) runs once the capabilities are complete.
// Run with the current device just before DestroyGfxDevice destroys it: subsystems that made device
// buffers of their own (meshes, transient geometry) delete them here.
CallbackArray<GfxDevice*>& GetGfxDeviceCleanupCallbacks();
// Run by the frame loop on the main thread once the device has ended a rendered frame: per-frame
// device memory (transient geometry buffers) goes back to its free lists here.
CallbackArray<GfxDevice*>& GetGfxDeviceFrameEndCallbacks();
// Told once the device exists (the host's "graphics initialised" message).
typedef void (*GfxInitedNotification)();
void SetGfxInitedNotification(GfxInitedNotification notification);

// The frame-loop entries "PreLateUpdate/EndGraphicsJobsAfterScriptUpdate" and
// "PostLateUpdate/EndGraphicsJobsAfterScriptLateUpdate": the current device waits for the graphics
// jobs of sync point 1 and 2. Start-up hands both to the installer the player loop registers.
void EndGraphicsJobsAfterScriptUpdate();
void EndGraphicsJobsAfterScriptLateUpdate();
typedef void (*GfxFrameLoopInstaller)(void (*afterScriptUpdate)(), void (*afterScriptLateUpdate)());
void SetGfxFrameLoopInstaller(GfxFrameLoopInstaller installer);

// Test double: an instance of the device base with its default bodies, renderer type 4. It stands in
// for a real back end in tests and in runs without graphics until a back end is available; it draws
// nothing and presents by counting.
GfxDevice* CreateNullGfxDeviceTestDouble();
// Installs the test double as current and real device, owned by the calling thread.
GfxDevice* InitializeNullGfxDeviceTestDouble();
