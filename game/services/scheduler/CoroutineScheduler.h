#pragma once
// CoroutineScheduler: the script component that runs the game scripts' timed routines (float
// coroutines) in four segments, from its own Update, FixedUpdate and LateUpdate messages, on its
// home object. Routines sit in append-only slot arrays (a start is an append; compaction every
// 65th Update message closes the gaps), may carry a tag (a text) by which they are stopped
// together, and wait on other routines, engine operations and polling instructions through the
// replacement protocol: a wait operation stores a callback and returns NaN, the routine yields
// that NaN, and the callback decides what takes the routine's place in its slot.
// Main thread only.

#include <cstdint>
#include <string>
#include <typeinfo>

#include "game/services/scheduler/FloatCoroutine.h"
#include "platform/managed/Collections.h"
#include "platform/managed/Delegate.h"
#include "platform/managed/Exceptions.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"
#include "scripting/engine/MonoBehaviour.h"

namespace VivovEngine
{
class AsyncOperation;
class PollingYieldInstruction;
class WWW;
} // namespace VivovEngine

namespace GameServices
{
enum class CoroutineSegment : int32_t
{
    Update = 0,
    FixedUpdate = 1,
    LateUpdate = 2,
    SlowUpdate = 3,
};

// The key of the tag maps: (segment, slot index).
struct SlotKey
{
    int32_t segment = 0;
    int32_t index = 0;

    bool operator==(const SlotKey&) const = default;
    int32_t GetHashCode() const
    {
        return static_cast<int32_t>(static_cast<uint32_t>(segment - 2) * 0x3FFFFFFFu + static_cast<uint32_t>(index));
    }
};

// What takes a routine's place in its slot: (routine, its segment, its tag or null) -> the new
// occupant, or null when the routine has been parked elsewhere.
using ReplacementCallback = Managed::DelegateOf<FloatCoroutine*(FloatCoroutine*, CoroutineSegment, Managed::String*)>;
using SchedulerErrorHandler = Managed::DelegateOf<void(Managed::Exception*)>;
using SchedulerAction = Managed::DelegateOf<void()>;

class ParkedCoroutine : public Managed::ManagedObject
{
public:
    FloatCoroutine* coroutine = nullptr;
    Managed::String* tag = nullptr;
    CoroutineSegment segment = CoroutineSegment::Update;
};

// The routines waiting for one trigger routine, which meanwhile runs inside a RunThenRelease
// routine in its former slot.
class WaitGroup : public Managed::ManagedObject
{
public:
    FloatCoroutine* trigger = nullptr;
    Managed::String* triggerTag = nullptr;
    bool killed = false;
    Managed::List<ParkedCoroutine*>* parked = nullptr;

    static WaitGroup* New(FloatCoroutine* trigger);
    void Park(FloatCoroutine* coroutine, Managed::String* tag, CoroutineSegment segment);
};

// The engine's time as the scheduler reads it: the frame (or fixed-step) delta time and the real
// time since start-up. The player uses VivovEngine.Time; tests script it.
struct SchedulerClock
{
    float (*deltaTime)();
    float (*realtime)();
};

class CoroutineScheduler : public VivovEngine::MonoBehaviour
{
public:
    using Super = VivovEngine::MonoBehaviour;
    static constexpr int32_t kSegmentCount = 4;
    static constexpr int32_t kInitialSlots[kSegmentCount] = {256, 64, 8, 64};
    static constexpr uint16_t kCompactionPeriod = 65;

    // Fields, in their declared order (arrays indexed by segment value).
    float slowUpdateInterval = 1.0f / 7.0f;
    int32_t compactedCounts[kSegmentCount] = {};
    double currentTime = 0.0;
    float currentDeltaTime = 0.0f;
    bool passRunning[kSegmentCount] = {};
    int32_t usedCounts[kSegmentCount] = {};
    double segmentClocks[3] = {}; // Update, FixedUpdate, LateUpdate
    double lastSlowUpdateTime = 0.0;
    uint16_t framesSinceCompaction = 0;
    uint16_t expansionCount = 1;
    SchedulerErrorHandler* errorHandler = nullptr;
    Managed::List<WaitGroup*>* waitGroups = nullptr;
    Managed::Queue<Managed::Exception*>* pendingErrors = nullptr;
    Managed::Dictionary<SlotKey, Managed::String*>* slotTags = nullptr;
    Managed::Dictionary<Managed::String*, Managed::HashSet<SlotKey>*>* tagSlots = nullptr;
    Managed::ArrayOf<FloatCoroutine*> slots[kSegmentCount] = {};

    void Construct();

    // ---- class-wide operations ----
    // The registered component, found on or created with its home object.
    static CoroutineScheduler* get_Instance();
    static void set_Instance(CoroutineScheduler* value);
    static double get_SegmentTime();
    static float get_SegmentDeltaTime();
    static FloatCoroutine* RunCoroutine(FloatCoroutine* coroutine);
    static FloatCoroutine* RunCoroutine(FloatCoroutine* coroutine, Managed::String* tag);
    static FloatCoroutine* RunCoroutineInSegment(FloatCoroutine* coroutine, CoroutineSegment segment);
    static FloatCoroutine* RunCoroutineInSegment(FloatCoroutine* coroutine, CoroutineSegment segment, Managed::String* tag);
    // The kills, pause and resume read only the registered instance and never create one.
    static int32_t KillCoroutine(FloatCoroutine* coroutine);
    static int32_t KillCoroutine(FloatCoroutine* coroutine, Managed::String* tag);
    static int32_t KillCoroutinesWithTag(Managed::String* tag);
    static void KillAllCoroutines();
    static void PauseScheduler();
    static void ResumeScheduler();
    // The value a routine yields to sleep that long (NaN counts as 0).
    static float WaitForSeconds(float seconds);

    // ---- operations on a scheduler ----
    FloatCoroutine* RunCoroutineOnScheduler(FloatCoroutine* coroutine) { return RunCoroutineOnScheduler(coroutine, CoroutineSegment::Update, nullptr); }
    FloatCoroutine* RunCoroutineOnScheduler(FloatCoroutine* coroutine, CoroutineSegment segment) { return RunCoroutineOnScheduler(coroutine, segment, nullptr); }
    FloatCoroutine* RunCoroutineOnScheduler(FloatCoroutine* coroutine, Managed::String* tag) { return RunCoroutineOnScheduler(coroutine, CoroutineSegment::Update, tag); }
    FloatCoroutine* RunCoroutineOnScheduler(FloatCoroutine* coroutine, CoroutineSegment segment, Managed::String* tag);
    int32_t KillCoroutineOnScheduler(FloatCoroutine* coroutine);
    int32_t KillCoroutineOnScheduler(FloatCoroutine* coroutine, Managed::String* tag);
    int32_t KillCoroutinesWithTagOnScheduler(Managed::String* tag);
    void KillAllCoroutinesOnScheduler();
    void PauseSchedulerOnScheduler() { set_enabled(false); }
    void ResumeSchedulerOnScheduler() { set_enabled(true); }
    void ResetClocksOnScheduler();
    float WaitForSecondsOnScheduler(float seconds);

    // ---- waits and timed calls ----
    // Each wait returns what the calling routine must yield at once: NaN when a wait was
    // arranged, -1 when there is nothing to wait for.
    static float WaitForCoroutine(FloatCoroutine* coroutine) { return WaitForCoroutine(coroutine, true); }
    static float WaitForCoroutine(FloatCoroutine* coroutine, bool warnIfNotFound) { return WaitForCoroutine(coroutine, warnIfNotFound, get_Instance()); }
    static float WaitForCoroutine(FloatCoroutine* coroutine, bool warnIfNotFound, CoroutineScheduler* scheduler);
    static float WaitForWebDownload(VivovEngine::WWW* download);
    static float WaitForAsyncOperation(VivovEngine::AsyncOperation* operation);
    static float WaitForPollingInstruction(VivovEngine::PollingYieldInstruction* instruction);

    static void InvokeDelayed(float delay, SchedulerAction* action);
    void InvokeDelayedOnScheduler(float delay, SchedulerAction* action);
    static void InvokePeriodically(float duration, float period, SchedulerAction* action, SchedulerAction* doneAction,
                                   CoroutineSegment segment = CoroutineSegment::Update);
    void InvokePeriodicallyOnScheduler(float duration, float period, SchedulerAction* action, SchedulerAction* doneAction,
                                       CoroutineSegment segment = CoroutineSegment::Update);
    static void InvokeEveryStep(float duration, SchedulerAction* action, SchedulerAction* doneAction,
                                CoroutineSegment segment = CoroutineSegment::Update);
    void InvokeEveryStepOnScheduler(float duration, SchedulerAction* action, SchedulerAction* doneAction,
                                    CoroutineSegment segment = CoroutineSegment::Update);
    // A routine that steps the given one while every object exists and is active in its hierarchy.
    static FloatCoroutine* WhileActive(FloatCoroutine* coroutine, VivovEngine::GameObject* a, VivovEngine::GameObject* b = nullptr,
                                       VivovEngine::GameObject* c = nullptr);

    // ---- engine messages ----
    void Awake();
    void OnDestroy();
    void Update();
    void FixedUpdate();
    void LateUpdate();

    // The base component's own coroutine and timed-call operations are not for this component:
    // its routines go through RunCoroutine, KillCoroutine and KillAllCoroutines, and it has its
    // own game object for nothing else.
    VivovEngine::Coroutine* StartCoroutine(Managed::ManagedObject*) = delete;
    VivovEngine::Coroutine* StartCoroutine_Auto(Managed::ManagedObject*) = delete;
    VivovEngine::Coroutine* StartCoroutine(Managed::String*) = delete;
    VivovEngine::Coroutine* StartCoroutine(Managed::String*, Managed::ManagedObject*) = delete;
    void StopCoroutine(Managed::ManagedObject*) = delete;
    void StopCoroutine(VivovEngine::Coroutine*) = delete;
    void StopCoroutine(Managed::String*) = delete;
    void StopAllCoroutines() = delete;
    void Invoke(Managed::String*, float) = delete;
    void InvokeRepeating(Managed::String*, float, float) = delete;
    void CancelInvoke() = delete;
    void CancelInvoke(Managed::String*) = delete;
    bool IsInvoking() = delete;
    bool IsInvoking(Managed::String*) = delete;

    // ---- class-wide state ----
    // The registered component without finding or creating one (null when none).
    static CoroutineScheduler* RegisteredInstance();
    static ReplacementCallback* GetPendingReplacement();
    static void SetPendingReplacement(ReplacementCallback* callback);
    // The time source; SetClock(nullptr) restores the engine's.
    static void SetClock(const SchedulerClock* clock);
    static float ReadDeltaTime();
    static float ReadRealtime();
    // Forgets the registered instance and the pending replacement (tests, player shutdown).
    static void ResetClassState();

    // The home object's name.
    static constexpr const char* kHomeObjectName = "CoroutineScheduler";

private:
    void RunPass(int32_t segment);
    void AdvanceClock(int32_t segment);
    void EnterClock(int32_t segment);
    // Steps the occupant of one slot; true when a replacement was put into the slot, which must
    // then be visited again.
    bool StepSlot(int32_t segment, int32_t index, bool useTag, Managed::String* tag);
    void ReportError(Managed::Exception* exception);
    void RaiseOnePendingError();
    void ClearSlotIfHolding(int32_t segment, int32_t index, FloatCoroutine* routine);
    void CompactSlots();
    void TagSlot(Managed::String* tag, SlotKey key);
    Managed::String* UntagSlot(SlotKey key);
    void MoveSlotTag(SlotKey from, SlotKey to);
    void ResetSlots();
    // Puts the replacement into the slot of the routine, searching the segments in order;
    // false when the routine runs nowhere. The slot's removed tag is returned through tag.
    bool SwapRunningCoroutine(FloatCoroutine* coroutine, FloatCoroutine* replacement, Managed::String*& tag);
    friend class RunThenRelease;
    void ReleaseWaitGroup(WaitGroup* group);
};

// Runs a wait group's trigger in its former slot and releases the waiters when it ends or when
// the group was killed.
class RunThenRelease : public FloatCoroutine
{
public:
    using Super = FloatCoroutine;
    int32_t state = 0;
    float current = 0.0f;
    WaitGroup* group = nullptr;
    CoroutineScheduler* scheduler = nullptr;

    bool MoveNext() override;
    float get_Current() override { return current; }
};

// ---- calls with one argument -------------------------------------------------------------------------

namespace Detail
{
// Closed generic routine classes register themselves in the game's assembly on first use.
template<class C>
const Managed::Class* EnsureClosedRoutineClass(const char* genericName)
{
    if (const Managed::Class* c = Managed::ManagedClassOf<C>::Get())
        return c;
    const std::string name = std::string(genericName) + "[" + typeid(C).name() + "]";
    return Managed::DefineClass<C>(Managed::CreateImage("VivovGame.dll"), "GameServices", name.c_str()).Get();
}
} // namespace Detail

// Calls a one-argument callback once, after a delay on the scheduler's clock.
template<class T>
class DelayedCallRoutine : public FloatCoroutine
{
public:
    using Super = FloatCoroutine;
    using Callback = Managed::DelegateOf<void(T)>;
    int32_t state = 0;
    float current = 0.0f;
    CoroutineScheduler* scheduler = nullptr;
    float delay = 0.0f;
    T argument{};
    Callback* callback = nullptr;

    static DelayedCallRoutine* New(CoroutineScheduler* scheduler, float delay, T argument, Callback* callback)
    {
        Detail::EnsureClosedRoutineClass<DelayedCallRoutine>("DelayedCallRoutine`1");
        auto* r = Managed::New<DelayedCallRoutine>();
        r->scheduler = scheduler;
        r->delay = delay;
        r->argument = argument;
        r->callback = callback;
        return r;
    }
    bool MoveNext() override;
    float get_Current() override { return current; }
};

// Calls a one-argument callback every period while the duration lasts, then the done callback.
template<class T>
class RepeatRoutine : public FloatCoroutine
{
public:
    using Super = FloatCoroutine;
    using Callback = Managed::DelegateOf<void(T)>;
    int32_t state = 0;
    float current = 0.0f;
    CoroutineScheduler* scheduler = nullptr;
    float period = 0.0f;
    Callback* callback = nullptr;
    T argument{};
    float duration = 0.0f;
    Callback* onDone = nullptr;
    double startTime = 0.0;

    static RepeatRoutine* New(CoroutineScheduler* scheduler, T argument, float duration, float period, Callback* callback, Callback* onDone)
    {
        Detail::EnsureClosedRoutineClass<RepeatRoutine>("RepeatRoutine`1");
        auto* r = Managed::New<RepeatRoutine>();
        r->scheduler = scheduler;
        r->argument = argument;
        r->duration = duration;
        r->period = period;
        r->callback = callback;
        r->onDone = onDone;
        return r;
    }
    bool MoveNext() override
    {
        if (state < 0)
            return false;
        if (state == 0)
            startTime = scheduler->currentTime;
        else
            callback->Invoke(argument);
        if (scheduler->currentTime <= startTime + static_cast<double>(duration))
        {
            current = CoroutineScheduler::WaitForSeconds(period);
            state = 1;
            return true;
        }
        state = -1;
        if (onDone != nullptr)
            onDone->Invoke(argument);
        return false;
    }
    float get_Current() override { return current; }
};

// The one-argument timed calls. A delay below -0.001 (or NaN) calls at once; otherwise a
// DelayedCallRoutine runs in Update without a tag. A missing callback does nothing.
struct SchedulerCalls
{
    template<class T>
    static void CallAfterDelay(T argument, float delay, typename DelayedCallRoutine<T>::Callback* callback)
    {
        if (callback == nullptr)
            return;
        if (delay >= -0.001f)
            CoroutineScheduler::RunCoroutine(DelayedCallRoutine<T>::New(CoroutineScheduler::get_Instance(), delay, argument, callback));
        else
            callback->Invoke(argument);
    }
    template<class T>
    static void CallAfterDelayOnInstance(CoroutineScheduler* scheduler, T argument, float delay,
                                         typename DelayedCallRoutine<T>::Callback* callback)
    {
        if (callback == nullptr)
            return;
        if (!(delay >= -0.001f))
        {
            callback->Invoke(argument);
            return;
        }
        Managed::CheckNotNull(scheduler)->RunCoroutineOnScheduler(DelayedCallRoutine<T>::New(scheduler, delay, argument, callback));
    }
    // Two time values: duration and period. One time value: the duration, called every step.
    template<class T>
    static void CallRepeatedly(T argument, float duration, float period, typename RepeatRoutine<T>::Callback* callback,
                               typename RepeatRoutine<T>::Callback* onDone, CoroutineSegment segment = CoroutineSegment::Update)
    {
        if (callback == nullptr)
            return;
        CoroutineScheduler* s = CoroutineScheduler::get_Instance();
        CoroutineScheduler::RunCoroutineInSegment(RepeatRoutine<T>::New(s, argument, duration, period, callback, onDone), segment);
    }
    template<class T>
    static void CallRepeatedly(T argument, float duration, typename RepeatRoutine<T>::Callback* callback,
                               typename RepeatRoutine<T>::Callback* onDone, CoroutineSegment segment = CoroutineSegment::Update)
    {
        CallRepeatedly<T>(argument, duration, 0.0f, callback, onDone, segment);
    }
    template<class T>
    static void CallRepeatedlyOnInstance(CoroutineScheduler* scheduler, T argument, float duration, float period,
                                         typename RepeatRoutine<T>::Callback* callback, typename RepeatRoutine<T>::Callback* onDone,
                                         CoroutineSegment segment = CoroutineSegment::Update)
    {
        if (callback == nullptr)
            return;
        Managed::CheckNotNull(scheduler)->RunCoroutineOnScheduler(RepeatRoutine<T>::New(scheduler, argument, duration, period, callback, onDone),
                                                                  segment);
    }
    template<class T>
    static void CallRepeatedlyOnInstance(CoroutineScheduler* scheduler, T argument, float duration,
                                         typename RepeatRoutine<T>::Callback* callback, typename RepeatRoutine<T>::Callback* onDone,
                                         CoroutineSegment segment = CoroutineSegment::Update)
    {
        CallRepeatedlyOnInstance<T>(scheduler, argument, duration, 0.0f, callback, onDone, segment);
    }
};

template<class T>
bool DelayedCallRoutine<T>::MoveNext()
{
    if (state == 0)
    {
        current = static_cast<float>(scheduler->currentTime + static_cast<double>(delay));
        state = 1;
        return true;
    }
    if (state == 1)
    {
        state = -1;
        SchedulerCalls::CallAfterDelay<T>(argument, -1.0f, callback);
    }
    return false;
}

void RegisterCoroutineSchedulerClasses(Managed::Image* image);
void RegisterCoroutineWaitClasses(Managed::Image* image);
} // namespace GameServices
