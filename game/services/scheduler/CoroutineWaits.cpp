// The scheduler's waits and timed calls: waiting for another routine (wait groups and
// RunThenRelease), for an engine operation or a polling instruction, delayed and periodic calls,
// and the WhileActive wrapper. All of them are float coroutines and replacement callbacks.

#include <cmath>
#include <string>

#include "Modules/VivovWebRequest/Scripting/WebRequestScripting.h"
#include "game/services/scheduler/CoroutineScheduler.h"
#include "platform/managed/Registration.h"
#include "scripting/engine/Debug.h"
#include "scripting/engine/SceneManagement.h"

using Managed::String;

namespace GameServices
{
namespace
{
bool IsLiveObject(const VivovEngine::Object* o)
{
    return VivovEngine::Object::op_Implicit(o);
}

// The replacement callback that parks the calling routine in a group (and, for a new group,
// adds the group to the scheduler's list). The routine leaves its slot.
class WaitGroupJoin : public Managed::ManagedObject
{
public:
    WaitGroup* group = nullptr;
    CoroutineScheduler* scheduler = nullptr; // set for a new group

    FloatCoroutine* Join(FloatCoroutine* routine, CoroutineSegment segment, String* tag)
    {
        group->Park(routine, tag, segment);
        if (scheduler != nullptr)
            scheduler->waitGroups->Add(group);
        return nullptr;
    }

    static ReplacementCallback* Make(WaitGroup* group, CoroutineScheduler* newGroupOwner)
    {
        auto* j = Managed::New<WaitGroupJoin>();
        j->group = group;
        j->scheduler = newGroupOwner;
        return ReplacementCallback::Create(j, &WaitGroupJoin::Join);
    }
};

enum class WaitKind : int32_t
{
    AsyncOperation = 0,
    PollingInstruction = 1,
    WebDownload = 2,
};

// Occupies a paused routine's slot until the object is done, then gives the slot back.
class ObjectWait : public FloatCoroutine
{
public:
    using Super = FloatCoroutine;
    int32_t state = 0;
    float current = 0.0f;
    FloatCoroutine* paused = nullptr;
    Managed::ManagedObject* target = nullptr;
    ReplacementCallback* giveBack = nullptr;
    WaitKind kind = WaitKind::AsyncOperation;

    FloatCoroutine* GiveBack(FloatCoroutine*, CoroutineSegment, String*) { return paused; }

    bool IsDone()
    {
        if (target == nullptr)
            Managed::RaiseNullReference();
        if (kind == WaitKind::AsyncOperation)
            return static_cast<VivovEngine::AsyncOperation*>(target)->isDone();
        if (kind == WaitKind::WebDownload)
            return static_cast<VivovEngine::WWW*>(target)->isDone();
        return !static_cast<VivovEngine::PollingYieldInstruction*>(target)->stillWaiting();
    }

    bool MoveNext() override
    {
        if (state == -2)
            return false;
        if (state == 1)
        {
            state = -2;
            return false;
        }
        if (state == 0)
            giveBack = ReplacementCallback::Create(this, &ObjectWait::GiveBack);
        state = -1;
        if (IsDone())
        {
            CoroutineScheduler::SetPendingReplacement(giveBack);
            current = std::nanf("");
            state = 1;
            return true;
        }
        current = 0.0f;
        state = 2;
        return true;
    }
    float get_Current() override { return current; }
};

// The replacement callback of an object wait: a new wait routine around the calling routine.
class ObjectWaitStarter : public Managed::ManagedObject
{
public:
    Managed::ManagedObject* target = nullptr;
    WaitKind kind = WaitKind::AsyncOperation;

    FloatCoroutine* Start(FloatCoroutine* routine, CoroutineSegment, String*)
    {
        auto* w = Managed::New<ObjectWait>();
        w->paused = routine;
        w->target = target;
        w->kind = kind;
        return w;
    }
};

float ArrangeObjectWait(Managed::ManagedObject* target, WaitKind kind)
{
    auto* starter = Managed::New<ObjectWaitStarter>();
    starter->target = target;
    starter->kind = kind;
    CoroutineScheduler::SetPendingReplacement(ReplacementCallback::Create(starter, &ObjectWaitStarter::Start));
    return std::nanf("");
}

class DelayedCall : public FloatCoroutine
{
public:
    using Super = FloatCoroutine;
    int32_t state = 0;
    float current = 0.0f;
    CoroutineScheduler* scheduler = nullptr;
    float delay = 0.0f;
    SchedulerAction* action = nullptr;

    bool MoveNext() override
    {
        if (state == 0)
        {
            state = 1;
            current = delay + static_cast<float>(scheduler->currentTime);
            return true;
        }
        if (state == 1)
        {
            state = -1;
            action->Invoke();
        }
        return false;
    }
    float get_Current() override { return current; }
};

class PeriodicCall : public FloatCoroutine
{
public:
    using Super = FloatCoroutine;
    int32_t state = 0;
    float current = 0.0f;
    CoroutineScheduler* scheduler = nullptr;
    float period = 0.0f;
    SchedulerAction* action = nullptr;
    float duration = 0.0f;
    SchedulerAction* doneAction = nullptr;
    double startTime = 0.0;

    bool MoveNext() override
    {
        if (state < 0)
            return false;
        if (state == 0)
        {
            startTime = scheduler->currentTime;
            state = 1;
        }
        else
        {
            action->Invoke();
        }
        if (scheduler->currentTime <= startTime + static_cast<double>(duration))
        {
            current = (std::isnan(period) ? 0.0f : period) + static_cast<float>(CoroutineScheduler::get_SegmentTime());
            return true;
        }
        state = -1;
        if (doneAction != nullptr)
            doneAction->Invoke();
        return false;
    }
    float get_Current() override { return current; }
};

class WhileActiveRoutine : public FloatCoroutine
{
public:
    using Super = FloatCoroutine;
    int32_t state = 0;
    float current = 0.0f;
    FloatCoroutine* wrapped = nullptr;
    VivovEngine::GameObject* objects[3] = {};

    bool MoveNext() override
    {
        if (state < 0)
            return false;
        for (VivovEngine::GameObject* o : objects)
        {
            if (o == nullptr)
                continue;
            if (!IsLiveObject(o) || !o->activeInHierarchy())
            {
                state = -1;
                return false;
            }
        }
        if (wrapped == nullptr || !wrapped->MoveNext())
        {
            state = -1;
            return false;
        }
        current = wrapped->get_Current();
        state = 1;
        return true;
    }
    float get_Current() override { return current; }
};
} // namespace

// ---- waiting for a routine --------------------------------------------------------------------------

bool RunThenRelease::MoveNext()
{
    if (state < 0)
        return false;
    if (state == 0)
    {
        state = 1;
        if (!group->killed)
        {
            const float due = group->trigger->get_Current();
            // The trigger was sleeping when it was swapped out: keep its time.
            if (scheduler->currentTime < static_cast<double>(due))
            {
                current = due;
                return true;
            }
        }
    }
    if (group->killed)
    {
        state = -1;
        scheduler->ReleaseWaitGroup(group);
        return false;
    }
    if (group->trigger->MoveNext())
    {
        current = group->trigger->get_Current();
        return true;
    }
    state = -1;
    scheduler->ReleaseWaitGroup(group);
    return false;
}

void CoroutineScheduler::ReleaseWaitGroup(WaitGroup* group)
{
    waitGroups->Remove(group);
    for (int32_t i = 0; i < group->parked->GetCount(); ++i)
    {
        ParkedCoroutine* p = group->parked->Get(i);
        RunCoroutineOnScheduler(p->coroutine, p->segment, p->tag);
    }
}

bool CoroutineScheduler::SwapRunningCoroutine(FloatCoroutine* coroutine, FloatCoroutine* replacement, String*& tag)
{
    for (int32_t s = 0; s < kSegmentCount; ++s)
    {
        for (int32_t i = 0; i < usedCounts[s]; ++i)
        {
            if (slots[s]->GetUnchecked(i) == coroutine)
            {
                slots[s]->GetUnchecked(i) = replacement;
                tag = UntagSlot(SlotKey{s, i});
                return true;
            }
        }
    }
    return false;
}

float CoroutineScheduler::WaitForCoroutine(FloatCoroutine* coroutine, bool warnIfNotFound, CoroutineScheduler* scheduler)
{
    if (!IsLiveObject(scheduler) || !IsLiveObject(scheduler->gameObject()))
        Managed::RaiseArgumentNull("scheduler");
    if (coroutine == nullptr)
    {
        if (warnIfNotFound)
            Managed::RaiseArgumentNull("coroutine");
        return -1.0f;
    }
    Managed::List<WaitGroup*>* groups = scheduler->waitGroups;
    for (int32_t g = 0; g < groups->GetCount(); ++g)
    {
        WaitGroup* group = groups->Get(g);
        if (group->trigger == coroutine)
        {
            SetPendingReplacement(WaitGroupJoin::Make(group, nullptr));
            return std::nanf("");
        }
        for (int32_t p = 0; p < group->parked->GetCount(); ++p)
        {
            ParkedCoroutine* parked = group->parked->Get(p);
            if (parked->coroutine != coroutine)
                continue;
            // The awaited routine is itself waiting: it runs inside the new group's wrapper as
            // soon as its own group releases it.
            WaitGroup* awaited = WaitGroup::New(coroutine);
            auto* wrapper = Managed::New<RunThenRelease>();
            wrapper->group = awaited;
            wrapper->scheduler = scheduler;
            parked->coroutine = wrapper;
            SetPendingReplacement(WaitGroupJoin::Make(awaited, scheduler));
            return std::nanf("");
        }
    }
    WaitGroup* awaited = WaitGroup::New(coroutine);
    auto* wrapper = Managed::New<RunThenRelease>();
    wrapper->group = awaited;
    wrapper->scheduler = scheduler;
    String* tag = nullptr;
    if (scheduler->SwapRunningCoroutine(coroutine, wrapper, tag))
    {
        awaited->triggerTag = tag;
        SetPendingReplacement(WaitGroupJoin::Make(awaited, scheduler));
        return std::nanf("");
    }
    if (warnIfNotFound)
    {
        Managed::String* text = coroutine->ToString();
        VivovEngine::Debug::LogWarning(String::New("Coroutine scheduler: the routine to wait for is not running: " + Managed::ToUTF8(text)));
    }
    return -1.0f;
}

float CoroutineScheduler::WaitForWebDownload(VivovEngine::WWW* download)
{
    return ArrangeObjectWait(download, WaitKind::WebDownload);
}

float CoroutineScheduler::WaitForAsyncOperation(VivovEngine::AsyncOperation* operation)
{
    return ArrangeObjectWait(operation, WaitKind::AsyncOperation);
}

float CoroutineScheduler::WaitForPollingInstruction(VivovEngine::PollingYieldInstruction* instruction)
{
    return ArrangeObjectWait(instruction, WaitKind::PollingInstruction);
}

// ---- timed calls ------------------------------------------------------------------------------------

void CoroutineScheduler::InvokeDelayed(float delay, SchedulerAction* action)
{
    if (action == nullptr)
        return;
    get_Instance()->InvokeDelayedOnScheduler(delay, action);
}

void CoroutineScheduler::InvokeDelayedOnScheduler(float delay, SchedulerAction* action)
{
    if (action == nullptr)
        return;
    // A NaN delay counts as below the threshold.
    if (!(delay >= -0.0001f))
    {
        action->Invoke();
        return;
    }
    auto* call = Managed::New<DelayedCall>();
    call->scheduler = this;
    call->delay = delay;
    call->action = action;
    RunCoroutineOnScheduler(call, CoroutineSegment::Update, nullptr);
}

void CoroutineScheduler::InvokePeriodically(float duration, float period, SchedulerAction* action, SchedulerAction* doneAction,
                                            CoroutineSegment segment)
{
    if (action == nullptr)
        return;
    get_Instance()->InvokePeriodicallyOnScheduler(duration, period, action, doneAction, segment);
}

void CoroutineScheduler::InvokePeriodicallyOnScheduler(float duration, float period, SchedulerAction* action,
                                                       SchedulerAction* doneAction, CoroutineSegment segment)
{
    if (action == nullptr)
        return;
    auto* call = Managed::New<PeriodicCall>();
    call->scheduler = this;
    call->period = period;
    call->action = action;
    call->duration = duration;
    call->doneAction = doneAction;
    RunCoroutineOnScheduler(call, segment, nullptr);
}

void CoroutineScheduler::InvokeEveryStep(float duration, SchedulerAction* action, SchedulerAction* doneAction, CoroutineSegment segment)
{
    InvokePeriodically(duration, 0.0f, action, doneAction, segment);
}

void CoroutineScheduler::InvokeEveryStepOnScheduler(float duration, SchedulerAction* action, SchedulerAction* doneAction,
                                                    CoroutineSegment segment)
{
    InvokePeriodicallyOnScheduler(duration, 0.0f, action, doneAction, segment);
}

FloatCoroutine* CoroutineScheduler::WhileActive(FloatCoroutine* coroutine, VivovEngine::GameObject* a, VivovEngine::GameObject* b,
                                                VivovEngine::GameObject* c)
{
    auto* w = Managed::New<WhileActiveRoutine>();
    w->wrapped = coroutine;
    w->objects[0] = a;
    w->objects[1] = b;
    w->objects[2] = c;
    return w;
}

void RegisterCoroutineWaitClasses(Managed::Image* image)
{
    using namespace Managed;
    DefineClass<WaitGroupJoin>(image, "GameServices", "WaitGroupJoin");
    DefineClass<ObjectWait>(image, "GameServices", "ObjectWait");
    DefineClass<ObjectWaitStarter>(image, "GameServices", "ObjectWaitStarter");
    DefineClass<DelayedCall>(image, "GameServices", "DelayedCall");
    DefineClass<PeriodicCall>(image, "GameServices", "PeriodicCall");
    DefineClass<WhileActiveRoutine>(image, "GameServices", "WhileActiveRoutine");
}
} // namespace GameServices
