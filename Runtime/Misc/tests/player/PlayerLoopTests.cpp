#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerLoopCallbacks.h"

namespace
{
std::vector<int>* g_Calls = nullptr;

template<int N>
void Record()
{
    if (g_Calls != nullptr)
        g_Calls->push_back(N);
}

// Saves the slot table and gives every test an empty one.
class PlayerLoopTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Saved = GetPlayerLoopSlots();
        GetPlayerLoopSlots() = PlayerLoopSlots();
        CleanupPlayerLoop();
        g_Calls = &m_Calls;
    }
    void TearDown() override
    {
        g_Calls = nullptr;
        SetFixedUpdateLoopCondition(nullptr);
        CleanupPlayerLoop();
        GetPlayerLoopSlots() = m_Saved;
    }

    PlayerLoopSlots m_Saved;
    std::vector<int> m_Calls;
};
} // namespace

TEST_F(PlayerLoopTree, DefaultTreeHasSevenPhasesAnd112EntriesInSlotOrder)
{
    // Every entry in run order; entry i owns slot i.
    static const char* const kEntries[112] = {
        "Initialization/PlayerUpdateTime", "Initialization/AsyncUploadTimeSlicedUpdate",
        "Initialization/SynchronizeInputs", "Initialization/SynchronizeState", "Initialization/XREarlyUpdate",
        "EarlyUpdate/PollPlayerConnection", "EarlyUpdate/ProfilerStartFrame", "EarlyUpdate/GpuTimestamp",
        "EarlyUpdate/AnalyticsCoreStatsUpdate", "EarlyUpdate/VivovWebRequestUpdate",
        "EarlyUpdate/ExecuteMainThreadJobs", "EarlyUpdate/ProcessMouseInWindow",
        "EarlyUpdate/ClearIntermediateRenderers", "EarlyUpdate/ClearLines", "EarlyUpdate/PresentBeforeUpdate",
        "EarlyUpdate/ResetFrameStatsAfterPresent", "EarlyUpdate/UpdateAllVivovWebStreams",
        "EarlyUpdate/UpdateAsyncReadbackManager", "EarlyUpdate/UpdateStreamingManager",
        "EarlyUpdate/UpdateTextureStreamingManager", "EarlyUpdate/UpdatePreloading",
        "EarlyUpdate/RendererNotifyInvisible", "EarlyUpdate/PlayerCleanupCachedData",
        "EarlyUpdate/UpdateMainGameViewRect", "EarlyUpdate/UpdateCanvasRectTransform", "EarlyUpdate/XRUpdate",
        "EarlyUpdate/UpdateInputManager", "EarlyUpdate/ProcessRemoteInput",
        "EarlyUpdate/ScriptRunDelayedStartupFrame", "EarlyUpdate/UpdateKinect",
        "EarlyUpdate/DeliverIosPlatformEvents", "EarlyUpdate/TangoUpdate", "EarlyUpdate/DispatchEventQueueEvents",
        "EarlyUpdate/DirectorSampleTime", "EarlyUpdate/PhysicsResetInterpolatedTransformPosition",
        "EarlyUpdate/SpriteAtlasManagerUpdate", "EarlyUpdate/PerformanceAnalyticsUpdate", "FixedUpdate/ClearLines",
        "FixedUpdate/NewInputFixedUpdate", "FixedUpdate/DirectorFixedSampleTime", "FixedUpdate/AudioFixedUpdate",
        "FixedUpdate/ScriptRunBehaviourFixedUpdate", "FixedUpdate/DirectorFixedUpdate",
        "FixedUpdate/LegacyFixedAnimationUpdate", "FixedUpdate/XRFixedUpdate", "FixedUpdate/PhysicsFixedUpdate",
        "FixedUpdate/Physics2DFixedUpdate", "FixedUpdate/DirectorFixedUpdatePostPhysics",
        "FixedUpdate/ScriptRunDelayedFixedFrameRate", "PreUpdate/PhysicsUpdate", "PreUpdate/Physics2DUpdate",
        "PreUpdate/CheckTexFieldInput", "PreUpdate/IMGUISendQueuedEvents", "PreUpdate/NewInputUpdate",
        "PreUpdate/SendMouseEvents", "PreUpdate/AIUpdate", "PreUpdate/WindUpdate", "PreUpdate/UpdateVideo",
        "Update/ScriptRunBehaviourUpdate", "Update/ScriptRunDelayedDynamicFrameRate", "Update/ScriptRunDelayedTasks",
        "Update/DirectorUpdate", "PreLateUpdate/AIUpdatePostScript", "PreLateUpdate/DirectorUpdateAnimationBegin",
        "PreLateUpdate/LegacyAnimationUpdate", "PreLateUpdate/DirectorUpdateAnimationEnd",
        "PreLateUpdate/DirectorDeferredEvaluate", "PreLateUpdate/ZAdaUpdate",
        "PreLateUpdate/EndGraphicsJobsAfterScriptUpdate", "PreLateUpdate/ParticleSystemBeginUpdateAll",
        "PreLateUpdate/ScriptRunBehaviourLateUpdate", "PreLateUpdate/ConstraintManagerUpdate",
        "PostLateUpdate/PlayerSendFrameStarted", "PostLateUpdate/DirectorLateUpdate",
        "PostLateUpdate/ScriptRunDelayedDynamicFrameRate", "PostLateUpdate/PhysicsSkinnedClothBeginUpdate",
        "PostLateUpdate/UpdateRectTransform", "PostLateUpdate/UpdateCanvasRectTransform",
        "PostLateUpdate/PlayerUpdateCanvases", "PostLateUpdate/UpdateAudio", "PostLateUpdate/VFXUpdate",
        "PostLateUpdate/ParticleSystemEndUpdateAll", "PostLateUpdate/EndGraphicsJobsAfterScriptLateUpdate",
        "PostLateUpdate/UpdateCustomRenderTextures", "PostLateUpdate/UpdateAllRenderers",
        "PostLateUpdate/EnlightenRuntimeUpdate", "PostLateUpdate/UpdateAllSkinnedMeshes",
        "PostLateUpdate/ProcessWebSendMessages", "PostLateUpdate/SortingGroupsUpdate",
        "PostLateUpdate/UpdateVideoTextures", "PostLateUpdate/UpdateVideo", "PostLateUpdate/DirectorRenderImage",
        "PostLateUpdate/PlayerEmitCanvasGeometry", "PostLateUpdate/PhysicsSkinnedClothFinishUpdate",
        "PostLateUpdate/FinishFrameRendering", "PostLateUpdate/BatchModeUpdate",
        "PostLateUpdate/PlayerSendFrameComplete", "PostLateUpdate/UpdateCaptureScreenshot",
        "PostLateUpdate/PresentAfterDraw", "PostLateUpdate/ClearImmediateRenderers",
        "PostLateUpdate/PlayerSendFramePostPresent", "PostLateUpdate/UpdateResolution",
        "PostLateUpdate/InputEndFrame", "PostLateUpdate/TriggerEndOfFrameCallbacks", "PostLateUpdate/GUIClearEvents",
        "PostLateUpdate/ShaderHandleErrors", "PostLateUpdate/ResetInputAxis", "PostLateUpdate/ThreadedLoadingDebug",
        "PostLateUpdate/ProfilerSynchronizeStats", "PostLateUpdate/MemoryFrameMaintenance",
        "PostLateUpdate/ExecuteGameCenterCallbacks", "PostLateUpdate/ProfilerEndFrame",
    };
    InitDefaultPlayerLoop();
    const NativePlayerLoopSystem* root = GetCurrentPlayerLoopRoot();
    ASSERT_NE(nullptr, root);
    EXPECT_EQ(119u, root->descendantCount);
    const uint64_t phaseCounts[] = {5, 32, 12, 9, 4, 10, 40};
    const NativePlayerLoopSystem* node = root + 1;
    int slot = 0;
    for (int phase = 0; phase < 7; ++phase)
    {
        EXPECT_EQ(phaseCounts[phase], node->descendantCount) << "phase " << phase;
        EXPECT_EQ(nullptr, node->nativeSlot);
        EXPECT_EQ(phase == 2, node->loopCondition != nullptr);
        ++node;
        for (uint64_t i = 0; i < phaseCounts[phase]; ++i, ++node, ++slot)
        {
            EXPECT_EQ(0u, node->descendantCount);
            EXPECT_EQ(nullptr, node->loopCondition);
            EXPECT_EQ(&GetPlayerLoopSlots().slots[slot], node->nativeSlot);
            EXPECT_STREQ(kEntries[slot], GetPlayerLoopSystemClassName(slot));
        }
    }
    EXPECT_EQ(112, slot);
    EXPECT_EQ(root + 120, node);
    EXPECT_STREQ("Update/ScriptRunBehaviourUpdate", GetPlayerLoopSystemClassName(kPlayerLoop_Update_ScriptRunBehaviourUpdate));
    EXPECT_EQ(13, kPlayerLoop_EarlyUpdate_ClearLines);
    EXPECT_EQ(37, kPlayerLoop_FixedUpdate_ClearLines);
    EXPECT_EQ(74, kPlayerLoop_PostLateUpdate_ScriptRunDelayedDynamicFrameRate);
    EXPECT_EQ(111, kPlayerLoop_PostLateUpdate_ProfilerEndFrame);
}

TEST_F(PlayerLoopTree, EntriesRunInOrderAndEmptySlotsAreSkipped)
{
    SetPlayerLoopSlot(kPlayerLoop_PostLateUpdate_ProfilerEndFrame, &Record<111>);
    SetPlayerLoopSlot(kPlayerLoop_Initialization_PlayerUpdateTime, &Record<0>);
    SetPlayerLoopSlot(kPlayerLoop_Update_ScriptRunBehaviourUpdate, &Record<58>);
    SetPlayerLoopSlot(kPlayerLoop_EarlyUpdate_UpdatePreloading, &Record<20>);
    // One fixed step per frame.
    static int s_Fixed;
    s_Fixed = 0;
    SetFixedUpdateLoopCondition([]() { return s_Fixed++ % 2 == 0; });
    SetPlayerLoopSlot(kPlayerLoop_FixedUpdate_ScriptRunBehaviourFixedUpdate, &Record<41>);
    PlayerLoop();
    EXPECT_EQ((std::vector<int>{0, 20, 41, 58, 111}), m_Calls);

    // A slot filled later takes effect at the next run.
    m_Calls.clear();
    SetPlayerLoopSlot(kPlayerLoop_Update_ScriptRunBehaviourUpdate, nullptr);
    SetPlayerLoopSlot(kPlayerLoop_PreLateUpdate_ScriptRunBehaviourLateUpdate, &Record<70>);
    PlayerLoop();
    EXPECT_EQ((std::vector<int>{0, 20, 41, 70, 111}), m_Calls);
}

TEST_F(PlayerLoopTree, FixedPhaseRunsAsOftenAsItsConditionHolds)
{
    static int s_Budget;
    s_Budget = 3;
    SetFixedUpdateLoopCondition([]() { return s_Budget-- > 0; });
    SetPlayerLoopSlot(kPlayerLoop_FixedUpdate_ClearLines, &Record<37>);
    SetPlayerLoopSlot(kPlayerLoop_FixedUpdate_ScriptRunDelayedFixedFrameRate, &Record<48>);
    PlayerLoop();
    EXPECT_EQ((std::vector<int>{37, 48, 37, 48, 37, 48}), m_Calls);
    m_Calls.clear();
    s_Budget = 0; // the fixed clock is ahead: no fixed step this frame
    PlayerLoop();
    EXPECT_TRUE(m_Calls.empty());
}

namespace
{
std::vector<std::string>* g_Logged = nullptr;
void CaptureLog(const LogEntryData& entry)
{
    if (g_Logged != nullptr)
        g_Logged->push_back(entry.message);
}
void Recurse()
{
    Record<1>();
    PlayerLoop();
    Record<2>();
}
} // namespace

TEST_F(PlayerLoopTree, RecursiveStepIsRefusedAndTheOuterStepFinishes)
{
    std::vector<std::string> logged;
    g_Logged = &logged;
    SetLogEntryHook(&CaptureLog);
    SetPlayerLoopSlot(kPlayerLoop_Update_ScriptRunBehaviourUpdate, &Recurse);
    SetPlayerLoopSlot(kPlayerLoop_PostLateUpdate_ProfilerEndFrame, &Record<111>);
    PlayerLoop();
    SetLogEntryHook(nullptr);
    g_Logged = nullptr;
    EXPECT_EQ((std::vector<int>{1, 2, 111}), m_Calls);
    ASSERT_EQ(1u, logged.size());
    EXPECT_NE(std::string::npos, logged[0].find("the PlayerLoop internal function has been called recursively"));
    EXPECT_FALSE(IsInPlayerLoop());
}

TEST_F(PlayerLoopTree, CleanupThenStepBuildsTheTreeAgainAndResetSwitchesToDefault)
{
    PlayerLoop();
    const NativePlayerLoopSystem* first = GetCurrentPlayerLoopRoot();
    ASSERT_NE(nullptr, first);
    CleanupPlayerLoop();
    EXPECT_EQ(nullptr, GetCurrentPlayerLoopRoot());
    PlayerLoop();
    ASSERT_NE(nullptr, GetCurrentPlayerLoopRoot());
    EXPECT_EQ(119u, GetCurrentPlayerLoopRoot()->descendantCount);
    ResetPlayerLoopToDefault();
    PlayerLoop();
    EXPECT_EQ(119u, GetCurrentPlayerLoopRoot()->descendantCount);
}

namespace
{
class CountingCallback : public EndOfFrameCallback
{
public:
    CountingCallback(std::vector<int>& log, int id, bool addNext) : m_Log(log), m_ID(id), m_AddNext(addNext) {}
    void Run() override
    {
        m_Log.push_back(m_ID);
        if (m_AddNext)
            AddEndOfFrameCallback(new CountingCallback(m_Log, m_ID + 100, false), true);
    }

private:
    std::vector<int>& m_Log;
    int m_ID;
    bool m_AddNext;
};
} // namespace

TEST(PlayerEndOfFrame, CallbackAddedForNextFrameRunsInTheNextStep)
{
    std::vector<int> log;
    AddEndOfFrameCallback(new CountingCallback(log, 1, true), false);
    AddEndOfFrameCallback(new CountingCallback(log, 2, false), true);
    TriggerEndOfFrameCallbacks();
    EXPECT_EQ((std::vector<int>{1}), log);
    TriggerEndOfFrameCallbacks();
    EXPECT_EQ((std::vector<int>{1, 2, 101}), log);
    TriggerEndOfFrameCallbacks();
    EXPECT_EQ(3u, log.size());
    CleanupEndOfFrameCallbacks();
}
