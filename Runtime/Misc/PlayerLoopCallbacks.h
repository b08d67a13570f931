#pragma once
// The player's own 45 entries of the player loop, frame rendering and present, the end-of-frame
// callback queue, and the hook pointers through which modules (canvas, immediate-mode GUI, text, XR)
// attach work to fixed points of the frame. A null hook is skipped.

#include <cstdint>

// Frame flags, written by the host before every step.
struct PlayerFrameFlags
{
    bool renderThisFrame = true;
    bool presentPending = true;
    bool firstPresent = true;
};
PlayerFrameFlags& GetPlayerFrameFlags();
// The host's batch-mode flag for the step (frames are not rendered; "BatchModeUpdate" works instead).
void SetPlayerBatchModeFrame(bool batchMode);
bool IsPlayerBatchModeFrame();

struct PlayerFrameHooks
{
    void (*updateCanvasesHook1)() = nullptr;
    void (*updateCanvasesHook2)() = nullptr;
    void (*emitCanvasGeometryHook1)() = nullptr;
    void (*emitCanvasGeometryHook2)() = nullptr;
    void (*displayOverlayHook)(int display) = nullptr;
    // Replaces (in place) the view matrix used for the GUI drawing of a display.
    void (*guiMatrixHook)(int display, float matrix[16]) = nullptr;
    void (*frameStartedHook1)() = nullptr;
    void (*frameStartedHook2)() = nullptr;
    void (*frameStartedHook3)() = nullptr;
    void (*beforeRenderHook)() = nullptr;
    void (*frameCompleteHook)() = nullptr;
    void (*framePostPresentHook)() = nullptr;
    void (*cleanupCachedDataHook)(int first, int second) = nullptr;
    void (*presentHook)(int phase, int argument) = nullptr;
};
PlayerFrameHooks& GetPlayerFrameHooks();

// What the frame needs of subsystems that render (cameras, GUI, screen) and of the script layer.
// Installed by those subsystems; null entries do nothing.
struct PlayerServiceHooks
{
    // Rendering (render manager, screen manager, GUI).
    void (*renderOffscreenCameras)() = nullptr;
    void (*renderDisplayCameras)(int display) = nullptr;
    void (*drawGUILayer)(int display, const float viewMatrix[16]) = nullptr;
    bool (*isStereoOutput)() = nullptr;
    int (*displayCount)() = nullptr;
    bool (*isDisplayActive)(int display) = nullptr;
    bool (*isLinearColorSpace)() = nullptr;
    void (*clearCameraIntermediateRenderers)() = nullptr;
    void (*updateAllRenderers)() = nullptr;
    void (*updateCustomRenderTextures)() = nullptr;
    void (*clearImmediateRenderers)() = nullptr;
    void (*rendererNotifyInvisible)() = nullptr;
    void (*deliverPlatformEvents)() = nullptr;
    void (*processMouseInWindow)() = nullptr;
    void (*updateResolution)() = nullptr;
    // Script methods.
    void (*sendMouseEvents)(int mode) = nullptr;
    void (*executeTasks)() = nullptr;
    void (*invokeOnBeforeRender)() = nullptr;
    void (*deliverNativeMessages)() = nullptr;
    // The build settings' "usesOnMouseEvents".
    bool (*usesOnMouseEvents)() = nullptr;
};
PlayerServiceHooks& GetPlayerServiceHooks();

// Stores the 45 callbacks into the player-loop slots and sets the before-render hook.
void RegisterPlayerLoopCallbacks();

// Draws one frame of every active display; presents at once when asked.
void RenderFrame(bool presentImmediately);
void PresentFrame();
void PresentFrameWithHooks(int argument);
// Present mode 1 presents after drawing; mode 0 keeps the frame for the next "PresentBeforeUpdate"
// (the first rendered frame excepted).
void PresentAfterDrawIfDue(int presentMode);
// 0 present before update, 1 present after draw.
int GetDevicePresentMode();

// Work run at the end of a frame; its first virtual operation runs it.
class EndOfFrameCallback
{
public:
    virtual ~EndOfFrameCallback() = default;
    virtual void Run() = 0;
};
// Any thread. The queue owns the callback (deleted after it ran). nextFrame: runs one step later.
void AddEndOfFrameCallback(EndOfFrameCallback* callback, bool nextFrame);
void TriggerEndOfFrameCallbacks();
// At shutdown: drains both queues (current, then the other) and frees them.
void CleanupEndOfFrameCallbacks();

void UpdateCanvases();
void EmitCanvasGeometry();
void RenderDisplayOverlay(int display);
void ApplyGUIMatrixHook(int display, float matrix[16]);
