// The scheduler reached from the running player loop: its entries sample the frame's clocks,
// apply the operations requested between frames and evaluate each graph in the entry of its phase.

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Director/DirectorModule.h"
#include "Runtime/Director/tests/DirectorTestSupport.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Time/RealtimeClock.h"
#include "Runtime/Time/TimeManager.h"

namespace
{
double g_LoopNow = 0.0;
double LoopClock()
{
    return g_LoopNow;
}
TimeManager* g_LoopTime = nullptr;
int g_FixedSteps = 0;

void UpdateTimeEntry()
{
    g_LoopTime->Update();
}

bool FixedStepCondition()
{
    if (!g_LoopTime->StepFixedTime())
        return false;
    ++g_FixedSteps;
    return true;
}
} // namespace

TEST_F(DirectorTest, PlayerLoopEntriesEvaluateEachPhaseOnItsClock)
{
    const PlayerLoopSlots saved = GetPlayerLoopSlots();
    GetPlayerLoopSlots() = PlayerLoopSlots();
    CleanupPlayerLoop();
    g_LoopNow = 100.0;
    SetRealtimeClockFunc(&LoopClock);
    g_LoopTime = static_cast<TimeManager*>(Object::Produce(TypeOf<TimeManager>(), TypeOf<TimeManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(g_LoopTime, nullptr);
    g_LoopTime->Reset();
    g_LoopTime->AwakeAfterLoad(0);
    g_LoopTime->ResetTime(true);
    SetManagerInContext(ManagerContext::kTimeManager, g_LoopTime);
    g_FixedSteps = 0;

    RegisterDirectorModule();
    SetPlayerLoopSlot(kPlayerLoop_Initialization_PlayerUpdateTime, &UpdateTimeEntry);
    SetFixedUpdateLoopCondition(&FixedStepCondition);

    RecordingNode* roots[kDirectorPhaseCount];
    for (int phase = 0; phase < kDirectorPhaseCount; ++phase)
    {
        PlayableGraph* graph = nullptr;
        roots[phase] = NewGraphWithRoot("phase", graph);
        graph->SetUpdatePhase(phase);
        // Requested between frames: applied by the first entry that applies operations.
        graph->Play();
    }
    double scaled = 0.0;
    for (int frame = 0; frame < 4; ++frame)
    {
        g_LoopNow += 0.05;
        PlayerLoop();
        scaled += g_LoopTime->GetDeltaTime();
    }
    ASSERT_GT(scaled, 0.0);
    ASSERT_GT(g_FixedSteps, 0);
    const double fixed = g_FixedSteps * static_cast<double>(g_LoopTime->GetFixedDeltaTime());
    // The fixed phases start with the first fixed step after their Play was applied: phase 0's
    // entry applies it within that step, phase 1's too.
    EXPECT_NEAR(roots[kDirectorFixedUpdate]->GetLocalTime(), fixed, 1e-5);
    EXPECT_NEAR(roots[kDirectorFixedUpdatePostPhysics]->GetLocalTime(), fixed, 1e-5);
    for (int phase = kDirectorUpdate; phase <= kDirectorLateUpdate; ++phase)
        EXPECT_NEAR(roots[phase]->GetLocalTime(), scaled, 1e-5) << phase;
    // Without a graphics device the render-image entry evaluates nothing.
    EXPECT_EQ(roots[kDirectorRenderImage]->m_Frames, 0);

    SetFixedUpdateLoopCondition(nullptr);
    CleanupPlayerLoop();
    GetPlayerLoopSlots() = saved;
    SetManagerInContext(ManagerContext::kTimeManager, nullptr);
    DeleteObject(g_LoopTime);
    g_LoopTime = nullptr;
    SetRealtimeClockFunc(nullptr);
}
