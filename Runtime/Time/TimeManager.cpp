// The game clock.

#include "Runtime/Time/TimeManager.h"

#include <cmath>

#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Time/RealtimeClock.h"
#include "Runtime/Utilities/Word.h"

TimeManager::TimeManager(MemLabelId label)
    : GlobalGameManager(label)
{
    m_FixedTime.deltaTime = kDefaultFixedTimestep;
    ResetTime(IsWorldPlaying());
}

float TimeManager::ClampFixedTimestep(float seconds)
{
    if (seconds < kMinimumFixedTimestep)
        return kMinimumFixedTimestep;
    if (seconds > kMaximumFixedTimestep)
        return kMaximumFixedTimestep;
    return seconds;
}

void TimeManager::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    m_FixedTime.invDeltaTime = 1.0f / m_FixedTime.deltaTime;
    m_FixedTime.smoothDeltaTime = m_FixedTime.deltaTime;
}

void TimeManager::CheckConsistency()
{
    Super::CheckConsistency();
    m_FixedTime.deltaTime = ClampFixedTimestep(m_FixedTime.deltaTime);
    if (m_MaximumDeltaTime < m_FixedTime.deltaTime)
        m_MaximumDeltaTime = m_FixedTime.deltaTime;
    if (m_MaximumParticleDeltaTime < m_FixedTime.deltaTime)
        m_MaximumParticleDeltaTime = m_FixedTime.deltaTime;
}

void TimeManager::Reset()
{
    Super::Reset();
    m_FixedTime.deltaTime = kDefaultFixedTimestep;
    m_TimeScale = 1.0f;
    m_MaximumDeltaTime = kDefaultMaximumDeltaTime;
    m_MaximumParticleDeltaTime = kDefaultMaximumParticleDeltaTime;
}

void TimeManager::Update()
{
    ++m_FrameCount;
    ++m_RenderedFrameCount;

    double now = GetRealtimeSinceStartup();
    double r = now - m_ZeroTime;
    m_DynamicTime.unscaledDeltaTime = static_cast<float>(r - m_DynamicTime.realtime);
    m_DynamicTime.realtime = r;

    if (m_SkipFrame)
    {
        m_SkipFrame = false;
        return;
    }

    double e = m_DynamicTime.curFrameTime;
    double f;
    if (m_NominalFrame)
        f = e + kNominalFrameStep * m_TimeScale;
    else
    {
        double elapsed = (now - m_RealZeroTime) - e;
        if (elapsed > m_MaximumDeltaTime)
            f = e + m_MaximumDeltaTime * m_TimeScale;
        else if (elapsed < kMinimumFrameStep)
            f = e + kMinimumFrameStep * m_TimeScale;
        else if (std::fabs(m_TimeScale - 1.0f) <= 0.000001f)
            // At normal speed game time follows the clock exactly, without float rounding.
            f = now - m_RealZeroTime;
        else
            f = e + static_cast<float>(elapsed) * m_TimeScale;
    }

    m_DynamicTime.lastFrameTime = e;
    m_DynamicTime.curFrameTime = f;
    float d = static_cast<float>(f - e);
    m_DynamicTime.deltaTime = d;
    m_DynamicTime.invDeltaTime = d > kMinimumFrameStep ? 1.0f / d : 1.0f;

    float w = m_DynamicTime.smoothingWeight * 0.8f + 0.2f;
    float k = 0.2f / w;
    m_DynamicTime.smoothDeltaTime = d * k + m_DynamicTime.smoothDeltaTime * (1.0f - k);
    m_DynamicTime.smoothingWeight = w;

    m_ActiveTime = m_DynamicTime;
    m_RealZeroTime = now - f;

    if (m_NominalFrame)
    {
        m_NominalFrame = false;
        // The next smoothed value starts from the next delta alone.
        m_DynamicTime.smoothingWeight = 0.0f;
    }
}

bool TimeManager::StepFixedTime()
{
    double next = m_FixedTime.curFrameTime + static_cast<double>(m_FixedTime.deltaTime);
    if (next > m_DynamicTime.curFrameTime && !m_FirstFixedStep)
    {
        m_ActiveTime = m_DynamicTime;
        m_InFixedTimeStep = false;
        return false;
    }

    m_FixedTime.lastFrameTime = m_FixedTime.curFrameTime;
    // The first step after a reset runs at time 0 without advancing.
    if (!m_FirstFixedStep)
        m_FixedTime.curFrameTime = next;

    if (m_TimeScale != 0.0f)
    {
        // The real time at which this step falls.
        double t = m_DynamicTime.realtime + (m_FixedTime.curFrameTime - m_DynamicTime.curFrameTime) / m_TimeScale;
        m_FixedTime.unscaledDeltaTime = static_cast<float>(t - m_FixedTime.realtime);
        m_FixedTime.realtime = t;
    }

    m_ActiveTime = m_FixedTime;
    m_InFixedTimeStep = true;
    m_FirstFixedStep = false;
    return true;
}

bool TimeManager::IsFixedStepDue() const
{
    return m_FixedTime.curFrameTime + m_FixedTime.deltaTime <= m_DynamicTime.curFrameTime || m_FirstFixedStep;
}

void TimeManager::ResetTime(bool playing)
{
    m_DynamicTime.curFrameTime = 0.0;
    m_DynamicTime.lastFrameTime = 0.0;
    m_DynamicTime.realtime = 0.0;
    if (playing)
    {
        m_DynamicTime.deltaTime = kNominalFrameStep;
        m_DynamicTime.unscaledDeltaTime = kNominalFrameStep;
        m_DynamicTime.invDeltaTime = 1.0f / kNominalFrameStep;
    }
    else
    {
        m_DynamicTime.deltaTime = 0.0f;
        m_DynamicTime.invDeltaTime = 0.0f;
    }
    m_DynamicTime.smoothDeltaTime = 0.0f;
    m_DynamicTime.smoothingWeight = 0.0f;

    m_FixedTime.curFrameTime = 0.0;
    m_FixedTime.lastFrameTime = 0.0;
    m_FixedTime.realtime = 0.0;
    m_FixedTime.unscaledDeltaTime = m_FixedTime.deltaTime;
    m_FixedTime.invDeltaTime = 1.0f / m_FixedTime.deltaTime;

    m_ActiveTime = m_DynamicTime;
    m_SkipFrame = true;
    m_NominalFrame = true;
    m_FirstFixedStep = true;
    m_FrameCount = 0;
    m_RenderedFrameCount = 0;

    double now = GetRealtimeSinceStartup();
    m_RealZeroTime = now;
    m_ZeroTime = now;
    m_LevelLoadOffset = 0.0;

    GetTimeResetCallbacks().Invoke();
}

void TimeManager::DidLoadLevel()
{
    m_LevelLoadOffset = -m_DynamicTime.curFrameTime;
    m_SkipFrame = true;
    m_NominalFrame = true;
}

void TimeManager::ResumeAfterPause()
{
    m_NominalFrame = true;
}

void TimeManager::SetFixedDeltaTime(float seconds)
{
    seconds = ClampFixedTimestep(seconds);
    m_FixedTime.deltaTime = seconds;
    m_FixedTime.invDeltaTime = 1.0f / seconds;
    m_FixedTime.smoothDeltaTime = seconds;
    if (seconds > m_MaximumDeltaTime)
        m_MaximumDeltaTime = seconds;
}

void TimeManager::SetTimeScale(float scale)
{
    if (scale < 0.0f)
    {
        ErrorString(FormatString("Time.timeScale is out of range. The value cannot be less than %.1f", 0.0).c_str());
        return;
    }
    m_TimeScale = scale;
}

double TimeManager::GetRealtime() const
{
    return GetRealtimeSinceStartup() - m_ZeroTime;
}

TimeManager* GetTimeManagerPtr()
{
    return static_cast<TimeManager*>(GetManagerPtrFromContext(ManagerContext::kTimeManager));
}

TimeManager& GetTimeManager()
{
    return *GetTimeManagerPtr();
}

CallbackArray<>& GetTimeResetCallbacks()
{
    static CallbackArray<> s_Callbacks;
    return s_Callbacks;
}

namespace
{
// The delayed calls run on this manager's clocks.
void ReadTimeManagerClocks(DelayedCallClocks& clocks)
{
    Object* o = GetManagerPtrFromContext(ManagerContext::kTimeManager);
    if (o == nullptr || !o->IsDerivedFrom(&NativeType::TimeManager))
        return;
    const TimeManager& tm = *static_cast<const TimeManager*>(o);
    clocks.fixedTime = tm.GetFixedTime().curFrameTime;
    clocks.frameTime = tm.GetDynamicTime().curFrameTime;
    clocks.activeTime = tm.GetActiveTime().curFrameTime;
    clocks.frameCount = static_cast<int64_t>(tm.GetFrameCount64());
}
} // namespace

void BindTimeManagerClass()
{
    SetDefaultDelayedCallClockFunc(&ReadTimeManagerClocks);
    NativeClassBinding binding;
    binding.factory = &ProduceNativeObject<TimeManager>;
    binding.size = sizeof(TimeManager);
    BindNativeClass(NativeType::TimeManager, binding);
}
