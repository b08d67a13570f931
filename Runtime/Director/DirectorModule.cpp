#include "Runtime/Director/DirectorModule.h"

#include "Runtime/Director/GraphScheduler.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Time/TimeManager.h"

namespace
{
void RunPhase(int32_t phase)
{
    GraphScheduler& scheduler = GetGraphScheduler();
    scheduler.ApplyPendingOperations();
    scheduler.EvaluatePhase(phase);
}
} // namespace

void DirectorSampleTimeEntry()
{
    TimeManager& time = GetTimeManager();
    GetGraphScheduler().SampleTime(time.GetDeltaTime(), time.GetUnscaledDeltaTime(), time.GetTimeScale());
}

void DirectorFixedSampleTimeEntry()
{
    TimeManager& time = GetTimeManager();
    GetGraphScheduler().SampleFixedTime(time.GetFixedDeltaTime(), time.GetUnscaledDeltaTime(), time.GetTimeScale());
}

void DirectorFixedUpdateEntry()
{
    RunPhase(kDirectorFixedUpdate);
}

void DirectorFixedUpdatePostPhysicsEntry()
{
    RunPhase(kDirectorFixedUpdatePostPhysics);
}

void DirectorUpdateEntry()
{
    RunPhase(kDirectorUpdate);
}

void DirectorUpdateAnimationBeginEntry()
{
    RunPhase(kDirectorUpdateAnimationBegin);
}

void DirectorUpdateAnimationEndEntry()
{
    RunPhase(kDirectorUpdateAnimationEnd);
}

void DirectorDeferredEvaluateEntry()
{
    GetGraphScheduler().RunDeferredEvaluation();
}

void DirectorLateUpdateEntry()
{
    RunPhase(kDirectorLateUpdate);
    GetGraphScheduler().ApplyPendingOperations();
}

void DirectorRenderImageEntry()
{
    if (!IsGfxDevice() || !GetGfxDevice().IsValidState())
        return;
    RunPhase(kDirectorRenderImage);
}

void RegisterDirectorModule()
{
    RegisterGraphSchedulerStatic();
    SetPlayerLoopSlot(kPlayerLoop_EarlyUpdate_DirectorSampleTime, &DirectorSampleTimeEntry);
    SetPlayerLoopSlot(kPlayerLoop_FixedUpdate_DirectorFixedSampleTime, &DirectorFixedSampleTimeEntry);
    SetPlayerLoopSlot(kPlayerLoop_FixedUpdate_DirectorFixedUpdate, &DirectorFixedUpdateEntry);
    SetPlayerLoopSlot(kPlayerLoop_FixedUpdate_DirectorFixedUpdatePostPhysics, &DirectorFixedUpdatePostPhysicsEntry);
    SetPlayerLoopSlot(kPlayerLoop_Update_DirectorUpdate, &DirectorUpdateEntry);
    SetPlayerLoopSlot(kPlayerLoop_PreLateUpdate_DirectorUpdateAnimationBegin, &DirectorUpdateAnimationBeginEntry);
    SetPlayerLoopSlot(kPlayerLoop_PreLateUpdate_DirectorUpdateAnimationEnd, &DirectorUpdateAnimationEndEntry);
    SetPlayerLoopSlot(kPlayerLoop_PreLateUpdate_DirectorDeferredEvaluate, &DirectorDeferredEvaluateEntry);
    SetPlayerLoopSlot(kPlayerLoop_PostLateUpdate_DirectorLateUpdate, &DirectorLateUpdateEntry);
    SetPlayerLoopSlot(kPlayerLoop_PostLateUpdate_DirectorRenderImage, &DirectorRenderImageEntry);
    GetPlayerModuleHooks().setPlayableGraphsPaused = [](bool paused) {
        if (GraphScheduler* scheduler = GetGraphSchedulerIfExists())
            scheduler->SetPlayerPaused(paused);
    };
}

void RegisterDirectorInternalCalls()
{
    AddInternalCall("VivovEngine.Playables.PlayableHandle::IsValid_Injected",
                    reinterpret_cast<const void*>(&PlayableHandleBindings::IsValid_Injected));
    AddInternalCall("VivovEngine.Playables.PlayableHandle::GetPlayableType_Injected",
                    reinterpret_cast<const void*>(&PlayableHandleBindings::GetPlayableType_Injected));
}
