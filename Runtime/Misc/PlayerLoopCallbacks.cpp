// vivov: own unit (its file-scope names clash with other files of a batch)
#include "Runtime/Graphics/AsyncUploadManager.h"
#include "Runtime/Misc/PlayerLoopCallbacks.h"

#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererRegistry.h"

#include <deque>
#include <mutex>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/TreeWind.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/Time/TimeManager.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTargetUtilities.h"

namespace
{
PlayerFrameFlags g_FrameFlags;
PlayerFrameHooks g_FrameHooks;
PlayerServiceHooks g_ServiceHooks;
bool g_BatchModeFrame = false;

struct EndOfFrameQueues
{
    std::mutex lock[2];
    std::deque<EndOfFrameCallback*> queue[2];
    int current = 0;
};

EndOfFrameQueues* g_EndOfFrame = nullptr;
std::mutex g_EndOfFrameCreateLock;

EndOfFrameQueues& GetEndOfFrameQueues()
{
    std::lock_guard<std::mutex> guard(g_EndOfFrameCreateLock);
    if (g_EndOfFrame == nullptr)
        g_EndOfFrame = new EndOfFrameQueues();
    return *g_EndOfFrame;
}

void DrainQueue(EndOfFrameQueues& q, int index)
{
    for (;;)
    {
        EndOfFrameCallback* callback = nullptr;
        {
            std::lock_guard<std::mutex> guard(q.lock[index]);
            if (q.queue[index].empty())
                return;
            callback = q.queue[index].front();
            q.queue[index].pop_front();
        }
        callback->Run();
        delete callback;
    }
}

bool WorldPlaying()
{
    return IsWorldPlayingThisFrame();
}

bool Rendering()
{
    return g_FrameFlags.renderThisFrame;
}

void UpdateDelayedCalls(uint32_t mode)
{
    if (DelayedCallManager* manager = GetDelayedCallManagerPtr())
        manager->Update(mode);
}

void Call(void (*function)())
{
    if (function != nullptr)
        function();
}

// ---- the callbacks ----

void PlayerUpdateTime()
{
    // Cameras that draw motion vectors keep last frame's view-projection.
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->RollMotionVectorMatrices();
    if (TimeManager* time = GetTimeManagerPtr())
        time->Update();
}

void AsyncUploadTimeSlicedUpdateCallback()
{
    ::AsyncUploadTimeSlicedUpdate();
}

void Nothing() {}

void ExecuteMainThreadJobsCallback()
{
    if (BackgroundJobQueue* queue = GetBackgroundJobQueue())
        ExecuteMainThreadJobs(queue);
}

void ProcessMouseInWindow()
{
    if (!g_BatchModeFrame)
        Call(g_ServiceHooks.processMouseInWindow);
}

void PresentBeforeUpdate()
{
    if (!IsGfxDevice())
        return;
    if (GetDevicePresentMode() == 0 && g_FrameFlags.presentPending)
        PresentFrameWithHooks(0);
}

void ResetFrameStatsAfterPresent()
{
    if (IsGfxDevice() && GetDevicePresentMode() == 0)
        GetGfxDevice().ResetFrameStats();
}

void UpdatePreloadingCallback()
{
    GetPreloadManager().UpdatePreloading();
}

// The immediate draws of the last frame are gone before this frame's scripts draw again.
void ClearIntermediateRenderers()
{
    ClearIntermediateRenderersOfFrame();
}

void RendererNotifyInvisible()
{
    if (Rendering())
        Call(g_ServiceHooks.rendererNotifyInvisible);
}

void PlayerCleanupCachedData()
{
    // The graphics-settings value belongs to the text and graphics settings; 0 until they exist.
    if (g_FrameHooks.cleanupCachedDataHook != nullptr)
        g_FrameHooks.cleanupCachedDataHook(0, 0);
}

void UpdateInputManager()
{
    if (!WorldPlaying())
        return;
    if (InputManager* input = GetInputManagerPtr())
        input->Update();
}

void ScriptRunDelayedStartupFrame()
{
    UpdateDelayedCalls(kDelayedPassStartupFrame);
}

void DeliverIosPlatformEvents()
{
    Call(g_ServiceHooks.deliverPlatformEvents);
}

void ScriptRunBehaviourFixedUpdate()
{
    if (WorldPlaying() && HaveBehaviourManagers())
        GetFixedBehaviourManager().Update();
}

void ScriptRunDelayedFixedFrameRate()
{
    if (WorldPlaying())
        UpdateDelayedCalls(kDelayedPassFixedFrameRate);
}

void CheckTexFieldInput()
{
    if (InputManager* input = GetInputManagerPtr())
        input->CheckTextFieldInput();
}

void SendMouseEvents()
{
    if (!WorldPlaying() || g_ServiceHooks.usesOnMouseEvents == nullptr || !g_ServiceHooks.usesOnMouseEvents())
        return;
    if (g_ServiceHooks.sendMouseEvents != nullptr)
        g_ServiceHooks.sendMouseEvents(1);
}

// The trees' wind, at the game time scripts read for this frame.
void WindUpdate()
{
    TimeManager* time = GetTimeManagerPtr();
    UpdateTreeWinds(static_cast<double>(time != nullptr ? time->GetCurTime() : 0.0f));
}

void ScriptRunBehaviourUpdate()
{
    if (HaveBehaviourManagers())
        GetBehaviourManager().Update();
}

void ScriptRunDelayedDynamicFrameRate()
{
    UpdateDelayedCalls(kDelayedPassDynamicFrameRate);
}

void ScriptRunDelayedTasks()
{
    Call(g_ServiceHooks.executeTasks);
}

void ScriptRunBehaviourLateUpdate()
{
    if (HaveBehaviourManagers())
        GetLateBehaviourManager().Update();
}

void PlayerSendFrameStarted()
{
    Call(g_FrameHooks.frameStartedHook1);
    Call(g_FrameHooks.frameStartedHook2);
    Call(g_FrameHooks.frameStartedHook3);
    Call(g_FrameHooks.beforeRenderHook);
}

void InvokeOnBeforeRender()
{
    Call(g_ServiceHooks.invokeOnBeforeRender);
}

void UpdateCustomRenderTextures()
{
    Call(g_ServiceHooks.updateCustomRenderTextures);
}

void UpdateAllRenderers()
{
    Call(g_ServiceHooks.updateAllRenderers);
}

void ProcessWebSendMessages()
{
    Call(g_ServiceHooks.deliverNativeMessages);
}

void FinishFrameRendering()
{
    if (Rendering() && !g_BatchModeFrame)
        RenderFrame(false);
}

void BatchModeUpdate()
{
    if (!Rendering() || !g_BatchModeFrame)
        return;
    Call(g_ServiceHooks.clearCameraIntermediateRenderers);
    if (IsGfxDevice())
        GetGfxDevice().ResetRenderTargetState();
}

void PlayerSendFrameComplete()
{
    if (!Rendering())
        return;
    UpdateDelayedCalls(kDelayedPassEndOfFrame);
    Call(g_FrameHooks.frameCompleteHook);
}

void PresentAfterDraw()
{
    if (!Rendering() || !IsGfxDevice())
        return;
    int mode = GetDevicePresentMode();
    if (!g_BatchModeFrame && GetGfxDevice().IsInsideFrame())
        GetGfxDevice().EndFrame();
    GetGfxDeviceFrameEndCallbacks().Invoke(&GetGfxDevice());
    PresentAfterDrawIfDue(mode);
}

void ClearImmediateRenderers()
{
    Call(g_ServiceHooks.clearImmediateRenderers);
}

void PlayerSendFramePostPresent()
{
    if (Rendering())
        Call(g_FrameHooks.framePostPresentHook);
}

void UpdateResolution()
{
    Call(g_ServiceHooks.updateResolution);
}

void InputEndFrame()
{
    if (InputManager* input = GetInputManagerPtr())
        input->InputEndFrame();
}

void GUIClearEvents()
{
    GetGUIEventManager().Clear();
}

void ShaderHandleErrors()
{
    // Shader errors are reported by the shader subsystem; none are pending without it.
}

void ResetInputAxis()
{
    if (InputManager* input = GetInputManagerPtr())
        input->ResetInputAxesIfTextFieldFocused();
}

void MemoryFrameMaintenance()
{
    // Temporary render textures free for more than 15 frames are destroyed.
    if (RenderBufferManager* pool = GetRenderBufferManagerPtr())
        pool->GarbageCollect(15);
    // Device synchronisation records whose work completed go back to their free list.
    if (DeviceSyncRecordPool* records = GetDeviceSyncRecordPool())
        records->PollPending();
    GetMemoryManager().FrameMaintenance(false);
}

void ProfilerEndFrame()
{
    if (IsGfxDevice() && GetDevicePresentMode() == 1)
        GetGfxDevice().ResetFrameStats();
}
} // namespace

PlayerFrameFlags& GetPlayerFrameFlags()
{
    return g_FrameFlags;
}

void SetPlayerBatchModeFrame(bool batchMode)
{
    g_BatchModeFrame = batchMode;
}

bool IsPlayerBatchModeFrame()
{
    return g_BatchModeFrame;
}

PlayerFrameHooks& GetPlayerFrameHooks()
{
    return g_FrameHooks;
}

PlayerServiceHooks& GetPlayerServiceHooks()
{
    return g_ServiceHooks;
}

namespace
{
// The graphics device's start-up hands over its two graphics-jobs sync entries once the device
// exists; until then (and without a device) the two slots stay empty and are skipped.
void InstallGfxJobsSyncEntries(void (*afterScriptUpdate)(), void (*afterScriptLateUpdate)())
{
    SetPlayerLoopSlot(kPlayerLoop_PreLateUpdate_EndGraphicsJobsAfterScriptUpdate, afterScriptUpdate);
    SetPlayerLoopSlot(kPlayerLoop_PostLateUpdate_EndGraphicsJobsAfterScriptLateUpdate, afterScriptLateUpdate);
}
} // namespace

void RegisterPlayerLoopCallbacks()
{
    static const struct
    {
        int slot;
        PlayerLoopFunction function;
    } kCallbacks[] = {
        {kPlayerLoop_Initialization_PlayerUpdateTime, &PlayerUpdateTime},
        {kPlayerLoop_Initialization_AsyncUploadTimeSlicedUpdate, &AsyncUploadTimeSlicedUpdateCallback},
        {kPlayerLoop_EarlyUpdate_GpuTimestamp, &Nothing},
        {kPlayerLoop_EarlyUpdate_ExecuteMainThreadJobs, &ExecuteMainThreadJobsCallback},
        {kPlayerLoop_EarlyUpdate_ProcessMouseInWindow, &ProcessMouseInWindow},
        {kPlayerLoop_EarlyUpdate_ClearLines, &Nothing},
        {kPlayerLoop_EarlyUpdate_PresentBeforeUpdate, &PresentBeforeUpdate},
        {kPlayerLoop_EarlyUpdate_ResetFrameStatsAfterPresent, &ResetFrameStatsAfterPresent},
        {kPlayerLoop_EarlyUpdate_UpdatePreloading, &UpdatePreloadingCallback},
        {kPlayerLoop_EarlyUpdate_ClearIntermediateRenderers, &ClearIntermediateRenderers},
        {kPlayerLoop_EarlyUpdate_RendererNotifyInvisible, &RendererNotifyInvisible},
        {kPlayerLoop_EarlyUpdate_PlayerCleanupCachedData, &PlayerCleanupCachedData},
        {kPlayerLoop_EarlyUpdate_UpdateInputManager, &UpdateInputManager},
        {kPlayerLoop_EarlyUpdate_ScriptRunDelayedStartupFrame, &ScriptRunDelayedStartupFrame},
        {kPlayerLoop_EarlyUpdate_DeliverIosPlatformEvents, &DeliverIosPlatformEvents},
        {kPlayerLoop_FixedUpdate_ClearLines, &Nothing},
        {kPlayerLoop_FixedUpdate_ScriptRunBehaviourFixedUpdate, &ScriptRunBehaviourFixedUpdate},
        {kPlayerLoop_FixedUpdate_ScriptRunDelayedFixedFrameRate, &ScriptRunDelayedFixedFrameRate},
        {kPlayerLoop_PreUpdate_CheckTexFieldInput, &CheckTexFieldInput},
        {kPlayerLoop_PreUpdate_SendMouseEvents, &SendMouseEvents},
        {kPlayerLoop_PreUpdate_WindUpdate, &WindUpdate},
        {kPlayerLoop_Update_ScriptRunBehaviourUpdate, &ScriptRunBehaviourUpdate},
        {kPlayerLoop_Update_ScriptRunDelayedDynamicFrameRate, &ScriptRunDelayedDynamicFrameRate},
        {kPlayerLoop_Update_ScriptRunDelayedTasks, &ScriptRunDelayedTasks},
        {kPlayerLoop_PreLateUpdate_ScriptRunBehaviourLateUpdate, &ScriptRunBehaviourLateUpdate},
        {kPlayerLoop_PostLateUpdate_PlayerSendFrameStarted, &PlayerSendFrameStarted},
        {kPlayerLoop_PostLateUpdate_ScriptRunDelayedDynamicFrameRate, &ScriptRunDelayedDynamicFrameRate},
        {kPlayerLoop_PostLateUpdate_PlayerUpdateCanvases, &UpdateCanvases},
        {kPlayerLoop_PostLateUpdate_UpdateCustomRenderTextures, &UpdateCustomRenderTextures},
        {kPlayerLoop_PostLateUpdate_UpdateAllRenderers, &UpdateAllRenderers},
        {kPlayerLoop_PostLateUpdate_ProcessWebSendMessages, &ProcessWebSendMessages},
        {kPlayerLoop_PostLateUpdate_PlayerEmitCanvasGeometry, &EmitCanvasGeometry},
        {kPlayerLoop_PostLateUpdate_FinishFrameRendering, &FinishFrameRendering},
        {kPlayerLoop_PostLateUpdate_BatchModeUpdate, &BatchModeUpdate},
        {kPlayerLoop_PostLateUpdate_PlayerSendFrameComplete, &PlayerSendFrameComplete},
        {kPlayerLoop_PostLateUpdate_PresentAfterDraw, &PresentAfterDraw},
        {kPlayerLoop_PostLateUpdate_ClearImmediateRenderers, &ClearImmediateRenderers},
        {kPlayerLoop_PostLateUpdate_PlayerSendFramePostPresent, &PlayerSendFramePostPresent},
        {kPlayerLoop_PostLateUpdate_UpdateResolution, &UpdateResolution},
        {kPlayerLoop_PostLateUpdate_InputEndFrame, &InputEndFrame},
        {kPlayerLoop_PostLateUpdate_TriggerEndOfFrameCallbacks, &TriggerEndOfFrameCallbacks},
        {kPlayerLoop_PostLateUpdate_GUIClearEvents, &GUIClearEvents},
        {kPlayerLoop_PostLateUpdate_ShaderHandleErrors, &ShaderHandleErrors},
        {kPlayerLoop_PostLateUpdate_ResetInputAxis, &ResetInputAxis},
        {kPlayerLoop_PostLateUpdate_MemoryFrameMaintenance, &MemoryFrameMaintenance},
        {kPlayerLoop_PostLateUpdate_ProfilerEndFrame, &ProfilerEndFrame},
    };
    static_assert(sizeof kCallbacks / sizeof kCallbacks[0] == 46, "the player implements 46 entries; the module list installs the rest");
    for (const auto& c : kCallbacks)
        SetPlayerLoopSlot(c.slot, c.function);
    SetGfxFrameLoopInstaller(&InstallGfxJobsSyncEntries);
    g_FrameHooks.beforeRenderHook = &InvokeOnBeforeRender;
}

int GetDevicePresentMode()
{
    return IsGfxDevice() && GetGfxDevice().ShouldPresentAfterDraw() ? 1 : 0;
}

void RenderFrame(bool presentImmediately)
{
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    while (!device.IsValidState())
    {
        if (!device.HandleInvalidState())
        {
            LogString("Skipped rendering frame because GfxDevice is in invalid state (device lost)");
            return;
        }
    }
    device.SetSRGBWrite(g_ServiceHooks.isLinearColorSpace != nullptr && g_ServiceHooks.isLinearColorSpace());
    Call(g_ServiceHooks.renderOffscreenCameras);
    device.SetBackBufferActive();
    if (!device.IsInsideFrame())
        device.BeginFrame();

    int displays = g_ServiceHooks.displayCount != nullptr ? g_ServiceHooks.displayCount() : 1;
    for (int display = 0; display < displays; ++display)
    {
        bool active = g_ServiceHooks.isDisplayActive != nullptr ? g_ServiceHooks.isDisplayActive(display) : display == 0;
        if (!active)
            continue;
        if (g_ServiceHooks.renderDisplayCameras != nullptr)
            g_ServiceHooks.renderDisplayCameras(display);
        RenderDisplayOverlay(display);
        bool stereo = g_ServiceHooks.isStereoOutput != nullptr && g_ServiceHooks.isStereoOutput();
        for (int eye = 0; eye < (stereo ? 2 : 1); ++eye)
        {
            if (stereo)
                device.SetStereoActiveEye(eye);
            // The GUI layer draws with the device's view matrix as the GUI hook leaves it, and the
            // device's own matrix is restored afterwards.
            float saved[16];
            for (int i = 0; i < 16; ++i)
                saved[i] = device.GetViewMatrix()[i];
            float matrix[16];
            for (int i = 0; i < 16; ++i)
                matrix[i] = saved[i];
            ApplyGUIMatrixHook(display, matrix);
            if (g_ServiceHooks.drawGUILayer != nullptr)
                g_ServiceHooks.drawGUILayer(display, matrix);
            device.SetViewMatrix(Matrix4x4f(saved));
        }
        if (stereo)
            device.SetStereoActiveEye(0);
    }
    device.ResetRenderTargetState();
    g_FrameFlags.presentPending = true;
    if (presentImmediately)
    {
        device.EndFrame();
        PresentFrame();
    }
}

void PresentFrame()
{
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    if (device.IsInsideFrame())
        device.EndFrame();
    device.PresentFrameIndexed(-1);
    g_FrameFlags.presentPending = false;
}

void PresentFrameWithHooks(int argument)
{
    if (g_BatchModeFrame)
    {
        if (IsGfxDevice() && GetGfxDevice().IsInsideFrame())
            GetGfxDevice().EndFrame();
        return;
    }
    if (g_FrameHooks.presentHook != nullptr)
        g_FrameHooks.presentHook(1, argument);
    PresentFrame();
    if (g_FrameHooks.presentHook != nullptr)
        g_FrameHooks.presentHook(0, argument);
}

void PresentAfterDrawIfDue(int presentMode)
{
    // A frame that was not drawn (the device was lost) is not shown; batch mode only ends the
    // device's frame.
    const bool drawn = g_FrameFlags.presentPending || IsPlayerBatchModeFrame();
    if (drawn && (presentMode == 1 || (presentMode == 0 && g_FrameFlags.firstPresent)))
        PresentFrameWithHooks(0);
    g_FrameFlags.firstPresent = false;
}

void AddEndOfFrameCallback(EndOfFrameCallback* callback, bool nextFrame)
{
    if (callback == nullptr)
        return;
    EndOfFrameQueues& q = GetEndOfFrameQueues();
    // The index flips only on the main thread after the current queue is drained.
    int index = __atomic_load_n(&q.current, __ATOMIC_ACQUIRE);
    if (nextFrame)
        index = 1 - index;
    std::lock_guard<std::mutex> guard(q.lock[index]);
    q.queue[index].push_back(callback);
}

void TriggerEndOfFrameCallbacks()
{
    EndOfFrameQueues& q = GetEndOfFrameQueues();
    DrainQueue(q, q.current);
    __atomic_store_n(&q.current, 1 - q.current, __ATOMIC_RELEASE);
}

void CleanupEndOfFrameCallbacks()
{
    EndOfFrameQueues* q;
    {
        std::lock_guard<std::mutex> guard(g_EndOfFrameCreateLock);
        q = g_EndOfFrame;
    }
    if (q == nullptr)
        return;
    DrainQueue(*q, q->current);
    DrainQueue(*q, 1 - q->current);
    std::lock_guard<std::mutex> guard(g_EndOfFrameCreateLock);
    delete g_EndOfFrame;
    g_EndOfFrame = nullptr;
}

void UpdateCanvases()
{
    Call(g_FrameHooks.updateCanvasesHook1);
    Call(g_FrameHooks.updateCanvasesHook2);
}

void EmitCanvasGeometry()
{
    Call(g_FrameHooks.emitCanvasGeometryHook1);
    Call(g_FrameHooks.emitCanvasGeometryHook2);
}

void RenderDisplayOverlay(int display)
{
    if (g_FrameHooks.displayOverlayHook != nullptr)
        g_FrameHooks.displayOverlayHook(display);
}

void ApplyGUIMatrixHook(int display, float matrix[16])
{
    if (g_FrameHooks.guiMatrixHook != nullptr)
        g_FrameHooks.guiMatrixHook(display, matrix);
}
