#pragma once
// The project-wide game clock: game time and its per-frame delta, the fixed timestep that drives the
// fixed-update phase, real time since start-up, time scale, smoothed delta and the frame counters.
// The player loop calls Update once at the start of every frame and repeats the fixed-update phase
// while StepFixedTime answers true. Every "current" value read by the engine and by scripts comes
// from the active holder: the frame's values, or the fixed step's while a fixed step runs.

#include <cstdint>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Utilities/CallbackArray.h"

// One set of clock values.
struct TimeHolder
{
    double curFrameTime = 0.0;     // game time of the current frame or fixed step, seconds
    double lastFrameTime = 0.0;    // game time of the previous one
    double realtime = 0.0;         // real seconds since the clock's zero at that frame or step
    float deltaTime = 0.0f;        // curFrameTime - lastFrameTime (fixed holder: the fixed timestep)
    float unscaledDeltaTime = 0.0f; // real seconds since the previous frame or step
    float smoothDeltaTime = 0.0f;  // exponentially smoothed deltaTime
    float smoothingWeight = 0.0f;  // bias-correction weight of the smoothing
    float invDeltaTime = 0.0f;     // 1 / deltaTime
};

class TimeManager : public GlobalGameManager
{
    DECLARE_NATIVE_CLASS(TimeManager, GlobalGameManager, TimeManager)
public:
    static constexpr float kDefaultFixedTimestep = 0.02f;
    static constexpr float kNominalFrameStep = 0.02f;
    static constexpr float kMinimumFrameStep = 0.00001f;
    static constexpr float kDefaultMaximumDeltaTime = 0.33333334f;
    static constexpr float kDefaultMaximumParticleDeltaTime = 0.03f;
    static constexpr float kMinimumFixedTimestep = 0.0001f;
    static constexpr float kMaximumFixedTimestep = 10.0f;

    explicit TimeManager(MemLabelId label);
    ~TimeManager() override = default;

    void AwakeAfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void Reset() override;

    // Advances the frame clock; once per frame, before anything else of the frame.
    virtual void Update();

    // True runs one fixed step (the active values become the step's); false ends the fixed loop.
    bool StepFixedTime();
    // A fixed step would run now.
    bool IsFixedStepDue() const;
    // Back to time 0. playing: the first frames get the nominal delta 0.02.
    void ResetTime(bool playing);
    // After a level finished loading: time since level load restarts, the next frame advances nothing.
    void DidLoadLevel();
    // After the application paused or lost focus: the next advancing frame takes one nominal step.
    void ResumeAfterPause();
    // Clamped to [0.0001, 10]; raises the maximum delta time when it is below the new step.
    void SetFixedDeltaTime(float seconds);
    // Negative values are refused with an error; there is no upper bound.
    void SetTimeScale(float scale);
    // Real seconds since the last ResetTime.
    double GetRealtime() const;

    // ---- the values scripts read ----
    float GetCurTime() const { return static_cast<float>(m_ActiveTime.curFrameTime); }
    float GetTimeSinceLevelLoad() const { return static_cast<float>(m_ActiveTime.curFrameTime + m_LevelLoadOffset); }
    float GetDeltaTime() const { return m_ActiveTime.deltaTime; }
    float GetUnscaledTime() const { return static_cast<float>(m_ActiveTime.realtime); }
    float GetUnscaledDeltaTime() const { return m_ActiveTime.unscaledDeltaTime; }
    float GetSmoothDeltaTime() const { return m_ActiveTime.smoothDeltaTime; }
    float GetInvDeltaTime() const { return m_ActiveTime.invDeltaTime; }
    float GetTimeScale() const { return m_TimeScale; }
    int32_t GetFrameCount() const { return static_cast<int32_t>(static_cast<uint32_t>(m_FrameCount)); }
    uint64_t GetFrameCount64() const { return m_FrameCount; }
    uint32_t GetRenderedFrameCount() const { return m_RenderedFrameCount; }
    float GetRealtimeSinceStartupAsFloat() const { return static_cast<float>(GetRealtime()); }
    float GetFixedDeltaTime() const { return m_FixedTime.deltaTime; }
    float GetMaximumDeltaTime() const { return m_MaximumDeltaTime; }
    void SetMaximumDeltaTime(float seconds) { m_MaximumDeltaTime = seconds; }
    float GetMaximumParticleDeltaTime() const { return m_MaximumParticleDeltaTime; }
    void SetMaximumParticleDeltaTime(float seconds) { m_MaximumParticleDeltaTime = seconds; }
    bool IsInFixedTimeStep() const { return m_InFixedTimeStep; }

    const TimeHolder& GetActiveTime() const { return m_ActiveTime; }
    const TimeHolder& GetDynamicTime() const { return m_DynamicTime; }
    const TimeHolder& GetFixedTime() const { return m_FixedTime; }

    // The GlobalGameManager part, then the four floats, each under its serialized name.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_FixedTime.deltaTime, "Fixed Timestep");
        transfer.Transfer(m_MaximumDeltaTime, "Maximum Allowed Timestep");
        transfer.Transfer(m_TimeScale, "m_TimeScale");
        transfer.Transfer(m_MaximumParticleDeltaTime, "Maximum Particle Timestep");
    }

private:
    static float ClampFixedTimestep(float seconds);

    TimeHolder m_FixedTime;
    TimeHolder m_DynamicTime;
    TimeHolder m_ActiveTime;
    bool m_SkipFrame = true;
    bool m_NominalFrame = true;
    bool m_FirstFixedStep = true;
    uint64_t m_FrameCount = 0;
    uint32_t m_RenderedFrameCount = 0;
    double m_RealZeroTime = 0.0; // clock minus game time after the last advancing Update
    double m_ZeroTime = 0.0;     // clock at the last ResetTime
    double m_LevelLoadOffset = 0.0;
    bool m_InFixedTimeStep = false;
    float m_TimeScale = 1.0f;
    float m_MaximumDeltaTime = kDefaultMaximumDeltaTime;
    float m_MaximumParticleDeltaTime = kDefaultMaximumParticleDeltaTime;
};

// The manager in its context slot (7); null before the project settings are loaded.
TimeManager* GetTimeManagerPtr();
// The manager; only valid once it is loaded.
TimeManager& GetTimeManager();

// Invoked (no arguments) every time the clock is reset; the player registers here what has to
// restart with game time.
CallbackArray<>& GetTimeResetCallbacks();

// Binds the class's factory to its class-table entry. Call before RegisterAllClasses.
void BindTimeManagerClass();
