#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Time/RealtimeClock.h"
#include "Runtime/Time/TimeManager.h"
#include "Runtime/Utilities/StaticInit.h"

namespace
{
double g_Now = 100.0;
double VirtualClock() { return g_Now; }

std::vector<std::string> g_Log;
void CaptureLog(const LogEntryData& entry) { g_Log.emplace_back(entry.message); }
bool SilentConsole(int32_t, const char*, va_list) { return false; }

class TimeEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        RegisterCoreStaticInitializers();
        RegisterObjectRegistryStaticInit();
        StaticInitCallbacks::ExecuteInitializations();
        BindBaseClasses();
        BindTimeManagerClass();
        RegisterAllClasses();
        GetTypeRegistry().InitializeTypeIndices();
        ManagerContext::Initialize();
        SetLogEntryHook(&CaptureLog);
        SetConsoleHook(&SilentConsole);
    }
};
::testing::Environment* const g_Env = ::testing::AddGlobalTestEnvironment(new TimeEnvironment);

int g_ResetCalls = 0;
void CountReset() { ++g_ResetCalls; }

// A manager on a virtual clock that the test advances by hand.
class TimeManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_Now = 100.0;
        SetRealtimeClockFunc(&VirtualClock);
        g_Log.clear();
        m_Time = static_cast<TimeManager*>(Object::Produce(TypeOf<TimeManager>(), TypeOf<TimeManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(m_Time, nullptr);
        m_Time->Reset();
        m_Time->AwakeAfterLoad(0);
        m_Time->ResetTime(true);
        SetManagerInContext(ManagerContext::kTimeManager, m_Time);
    }
    void TearDown() override
    {
        DeleteObject(m_Time);
        SetRealtimeClockFunc(nullptr);
    }
    // One frame after `seconds` of real time.
    void Frame(double seconds)
    {
        g_Now += seconds;
        m_Time->Update();
    }
    int FixedSteps()
    {
        int n = 0;
        while (m_Time->StepFixedTime())
            ++n;
        return n;
    }
    TimeManager* m_Time = nullptr;
};

TEST_F(TimeManagerTest, ProducedThroughTheRegistryAndFoundInItsSlot)
{
    EXPECT_EQ(GetTimeManagerPtr(), m_Time);
    EXPECT_EQ(m_Time->GetType()->GetPersistentTypeID(), 5);
    EXPECT_EQ(&GetTimeManager(), m_Time);
}

TEST_F(TimeManagerTest, DefaultsAfterReset)
{
    EXPECT_EQ(m_Time->GetFixedDeltaTime(), 0.02f);
    EXPECT_EQ(m_Time->GetTimeScale(), 1.0f);
    EXPECT_EQ(m_Time->GetMaximumDeltaTime(), 0.33333334f);
    EXPECT_EQ(m_Time->GetMaximumParticleDeltaTime(), 0.03f);
}

TEST_F(TimeManagerTest, ResetTimeWhilePlayingThenFirstFrames)
{
    EXPECT_EQ(m_Time->GetDeltaTime(), 0.02f);
    EXPECT_EQ(m_Time->GetInvDeltaTime(), 50.0f);
    EXPECT_EQ(m_Time->GetFrameCount(), 0);

    // First frame: counted, but no game time passes.
    Frame(0.5);
    EXPECT_EQ(m_Time->GetFrameCount(), 1);
    EXPECT_EQ(m_Time->GetRenderedFrameCount(), 1u);
    EXPECT_EQ(m_Time->GetCurTime(), 0.0f);
    EXPECT_EQ(m_Time->GetDynamicTime().unscaledDeltaTime, 0.5f);
    EXPECT_EQ(m_Time->GetUnscaledDeltaTime(), 0.02f); // the active values stay as they were

    // Second: one nominal step, whatever the real interval; the smoothing starts from it alone.
    Frame(0.1);
    EXPECT_EQ(m_Time->GetActiveTime().curFrameTime, static_cast<double>(0.02f));
    EXPECT_EQ(m_Time->GetDeltaTime(), 0.02f);
    EXPECT_EQ(m_Time->GetSmoothDeltaTime(), 0.02f);
    EXPECT_EQ(m_Time->GetDynamicTime().smoothingWeight, 0.0f);

    // Third: the measured interval, exactly in double at scale 1.
    Frame(0.03125);
    EXPECT_EQ(m_Time->GetActiveTime().curFrameTime, static_cast<double>(0.02f) + 0.03125);
    EXPECT_EQ(m_Time->GetDeltaTime(), 0.03125f);
    EXPECT_EQ(m_Time->GetSmoothDeltaTime(), 0.03125f); // weight restarted: 0.2 / 0.2 = 1
    EXPECT_EQ(m_Time->GetDynamicTime().smoothingWeight, 0.2f);
}

TEST_F(TimeManagerTest, ExactDoublePathAtScaleOneAndFloatPathOtherwise)
{
    Frame(0.0);
    Frame(0.0);
    double before = m_Time->GetActiveTime().curFrameTime;
    double realZero = g_Now - before;
    Frame(0.1);
    // Game time is the clock minus the real zero, unrounded by any float step.
    EXPECT_EQ(m_Time->GetActiveTime().curFrameTime, g_Now - realZero);

    m_Time->SetTimeScale(2.0f);
    before = m_Time->GetActiveTime().curFrameTime;
    realZero = g_Now - before;
    Frame(0.1);
    double elapsed = (g_Now - realZero) - before;
    EXPECT_EQ(m_Time->GetActiveTime().curFrameTime, before + static_cast<float>(elapsed) * 2.0f);
}

TEST_F(TimeManagerTest, StallIsCappedAndTheFixedLoopRunsAtMostSeventeenSteps)
{
    Frame(0.0);
    Frame(0.0);
    EXPECT_EQ(FixedSteps(), 2); // the step at time 0, then the one at 0.02
    double before = m_Time->GetActiveTime().curFrameTime;
    Frame(1.0);
    EXPECT_EQ(m_Time->GetActiveTime().curFrameTime, before + 0.33333334f);
    int steps = FixedSteps();
    EXPECT_GE(steps, 16);
    EXPECT_LE(steps, 17);
    EXPECT_FALSE(m_Time->IsInFixedTimeStep());
}

TEST_F(TimeManagerTest, FixedStepActiveValues)
{
    EXPECT_TRUE(m_Time->IsFixedStepDue());
    ASSERT_TRUE(m_Time->StepFixedTime());
    EXPECT_TRUE(m_Time->IsInFixedTimeStep());
    EXPECT_EQ(m_Time->GetActiveTime().curFrameTime, 0.0); // first step does not advance
    EXPECT_EQ(m_Time->GetDeltaTime(), 0.02f);
    EXPECT_FALSE(m_Time->StepFixedTime());
    EXPECT_FALSE(m_Time->IsFixedStepDue());
}

TEST_F(TimeManagerTest, TimeScaleZeroStopsGameTimeButNotRealTime)
{
    m_Time->SetTimeScale(0.0f);
    Frame(0.1);
    Frame(0.1);
    Frame(0.1);
    EXPECT_EQ(m_Time->GetCurTime(), 0.0f);
    EXPECT_EQ(m_Time->GetDeltaTime(), 0.0f);
    EXPECT_EQ(m_Time->GetInvDeltaTime(), 1.0f);
    EXPECT_NEAR(m_Time->GetUnscaledTime(), 0.3f, 1e-6f);
    EXPECT_NEAR(m_Time->GetUnscaledDeltaTime(), 0.1f, 1e-6f);
    EXPECT_TRUE(m_Time->StepFixedTime()); // only the first step after a reset
    EXPECT_FALSE(m_Time->StepFixedTime());
}

TEST_F(TimeManagerTest, SetFixedDeltaTimeClamps)
{
    struct Case { float in, stored, maxDelta; } cases[] = {
        {0.0f, 0.0001f, 0.33333334f},
        {100.0f, 10.0f, 10.0f},
        {0.5f, 0.5f, 0.5f},
        {0.01f, 0.01f, 0.33333334f},
    };
    for (const Case& c : cases)
    {
        m_Time->Reset();
        m_Time->SetFixedDeltaTime(c.in);
        EXPECT_EQ(m_Time->GetFixedDeltaTime(), c.stored) << c.in;
        EXPECT_EQ(m_Time->GetFixedTime().invDeltaTime, 1.0f / c.stored);
        EXPECT_EQ(m_Time->GetFixedTime().smoothDeltaTime, c.stored);
        EXPECT_EQ(m_Time->GetMaximumDeltaTime(), c.maxDelta) << c.in;
    }
}

TEST_F(TimeManagerTest, CheckConsistencyClampsAndRaisesMaxima)
{
    struct Recorder
    {
        float values[4];
        int n = 0;
        void Transfer(float& v, const char*) { v = values[n++]; }
    } load{{50.0f, 0.1f, 1.0f, 0.2f}};
    m_Time->Transfer(load);
    m_Time->CheckConsistency();
    EXPECT_EQ(m_Time->GetFixedDeltaTime(), 10.0f);
    EXPECT_EQ(m_Time->GetMaximumDeltaTime(), 10.0f);
    EXPECT_EQ(m_Time->GetMaximumParticleDeltaTime(), 10.0f);
}

TEST_F(TimeManagerTest, NegativeTimeScaleIsRefusedWithAnError)
{
    m_Time->SetTimeScale(0.5f);
    m_Time->SetTimeScale(-1.0f);
    EXPECT_EQ(m_Time->GetTimeScale(), 0.5f);
    ASSERT_FALSE(g_Log.empty());
    EXPECT_EQ(g_Log.back(), "Time.timeScale is out of range. The value cannot be less than 0.0");
    m_Time->SetTimeScale(1000.0f);
    EXPECT_EQ(m_Time->GetTimeScale(), 1000.0f);
}

TEST_F(TimeManagerTest, TimeSinceLevelLoadRestartsAfterLevelLoad)
{
    Frame(0.0);
    Frame(0.0);
    Frame(0.25);
    EXPECT_GT(m_Time->GetTimeSinceLevelLoad(), 0.0f);
    m_Time->DidLoadLevel();
    Frame(5.0); // skipped
    EXPECT_EQ(m_Time->GetTimeSinceLevelLoad(), 0.0f);
    Frame(5.0); // nominal
    EXPECT_FLOAT_EQ(m_Time->GetTimeSinceLevelLoad(), 0.02f);
}

TEST_F(TimeManagerTest, ResumeAfterPauseAdvancesOneNominalStep)
{
    Frame(0.0);
    Frame(0.0);
    m_Time->SetTimeScale(0.5f);
    m_Time->ResumeAfterPause();
    double before = m_Time->GetActiveTime().curFrameTime;
    Frame(30.0);
    EXPECT_EQ(m_Time->GetActiveTime().curFrameTime, before + 0.02f * 0.5f);
}

TEST_F(TimeManagerTest, ResetTimeNotPlayingAndResetCallbacks)
{
    g_ResetCalls = 0;
    GetTimeResetCallbacks().Register(&CountReset);
    m_Time->ResetTime(false);
    GetTimeResetCallbacks().Unregister(&CountReset);
    EXPECT_EQ(g_ResetCalls, 1);
    EXPECT_EQ(m_Time->GetDeltaTime(), 0.0f);
    EXPECT_EQ(m_Time->GetInvDeltaTime(), 0.0f);
    g_Now += 2.0;
    EXPECT_EQ(m_Time->GetRealtime(), 2.0);
    EXPECT_EQ(m_Time->GetRealtimeSinceStartupAsFloat(), 2.0f);
}

TEST_F(TimeManagerTest, TransferNamesAndOrder)
{
    struct Recorder
    {
        std::vector<std::string> names;
        std::vector<float> values;
        void Transfer(float& v, const char* name)
        {
            names.emplace_back(name);
            values.push_back(v);
        }
    } rec;
    m_Time->SetTimeScale(0.75f);
    m_Time->Transfer(rec);
    EXPECT_EQ(rec.names, (std::vector<std::string>{"Fixed Timestep", "Maximum Allowed Timestep", "m_TimeScale",
                                                    "Maximum Particle Timestep"}));
    EXPECT_EQ(rec.values, (std::vector<float>{0.02f, 0.33333334f, 0.75f, 0.03f}));
}
} // namespace

// Display frames of 1/60 s drive the fixed step at its own rate: 400 frames are 6.65 s of game time
// (the first frame after the reset advances nothing, the second one nominal step), so one step at
// time 0 plus one per 0.02 s.
TEST_F(TimeManagerTest, SixtyHertzFramesRunTheFixedStepAtItsOwnRate)
{
    int steps = 0;
    for (int frame = 0; frame < 400; ++frame)
    {
        Frame(1.0 / 60.0);
        steps += FixedSteps();
    }
    EXPECT_EQ(steps, 333);
    EXPECT_NEAR(m_Time->GetFixedTime().curFrameTime, 332 * 0.02, 1e-6);
}
