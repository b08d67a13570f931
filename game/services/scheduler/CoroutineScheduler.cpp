// The coroutine scheduler: slots, passes, clocks, tags, kills and the error queue.

#include "game/services/scheduler/CoroutineScheduler.h"

#include <cmath>
#include <string>
#include <vector>

#include "Modules/VivovWebRequest/Scripting/WebRequestScripting.h"
#include "platform/managed/GCHandle.h"
#include "platform/managed/Metadata.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"
#include "scripting/engine/Application.h"
#include "scripting/engine/Debug.h"
#include "scripting/engine/SceneManagement.h"

using Managed::String;

namespace GameServices
{
namespace
{
// The optional companion component of the home object; the game defines none today, so the
// lookup finds nothing and no companion is added.
constexpr const char* kCompanionTypeName = "CoroutineSchedulerCompanion";
constexpr const char* kSchedulerAssembly = "VivovGame.dll";
constexpr const char* kSegmentNames[CoroutineScheduler::kSegmentCount] = {"Update", "FixedUpdate", "LateUpdate", "SlowUpdate"};

uint32_t s_InstanceHandle = Managed::kNoGCHandle;
uint32_t s_PendingHandle = Managed::kNoGCHandle;

float EngineDeltaTime()
{
    return VivovEngine::Time::deltaTime();
}
float EngineRealtime()
{
    return VivovEngine::Time::realtimeSinceStartup();
}
const SchedulerClock kEngineClock = {&EngineDeltaTime, &EngineRealtime};
const SchedulerClock* s_Clock = &kEngineClock;

void SetHandle(uint32_t& handle, Managed::ManagedObject* value)
{
    const uint32_t old = handle;
    handle = value != nullptr ? Managed::NewStrongHandle(value) : Managed::kNoGCHandle;
    Managed::FreeHandle(old);
}

bool IsLive(const VivovEngine::Object* o)
{
    return VivovEngine::Object::op_Implicit(o);
}

const Managed::Class* FindCompanionType()
{
    if (const Managed::Image* image = Managed::OpenAssembly(kSchedulerAssembly))
    {
        if (const Managed::Class* c = image->FindClass("", kCompanionTypeName))
            return c;
    }
    for (const Managed::Image* image : Managed::GetImages())
    {
        if (const Managed::Class* c = image->FindClass("", kCompanionTypeName))
            return c;
    }
    return nullptr;
}

// The segment-clock slot of the three accumulated clocks.
int32_t ClockIndex(int32_t segment)
{
    return segment; // Update 0, FixedUpdate 1, LateUpdate 2
}

// Clears a flag on every way out of a scope, errors included.
struct PassFlag
{
    bool& flag;
    explicit PassFlag(bool& f) : flag(f) { flag = true; }
    ~PassFlag() { flag = false; }
};
} // namespace

// ---- wait groups ----------------------------------------------------------------------------------

WaitGroup* WaitGroup::New(FloatCoroutine* trigger)
{
    auto* g = Managed::New<WaitGroup>();
    g->trigger = trigger;
    g->parked = Managed::List<ParkedCoroutine*>::New();
    return g;
}

void WaitGroup::Park(FloatCoroutine* coroutine, String* tag, CoroutineSegment segment)
{
    auto* p = Managed::New<ParkedCoroutine>();
    p->coroutine = coroutine;
    p->tag = tag;
    p->segment = segment;
    parked->Add(p);
}

// ---- construction and class-wide state --------------------------------------------------------------

void CoroutineScheduler::Construct()
{
    slowUpdateInterval = 1.0f / 7.0f;
    expansionCount = 1;
    waitGroups = Managed::List<WaitGroup*>::New();
    pendingErrors = Managed::Queue<Managed::Exception*>::New();
    slotTags = Managed::Dictionary<SlotKey, String*>::New();
    tagSlots = Managed::Dictionary<String*, Managed::HashSet<SlotKey>*>::New();
    for (int32_t s = 0; s < kSegmentCount; ++s)
        slots[s] = Managed::ArrayOf<FloatCoroutine*>::New(kInitialSlots[s]);
}

CoroutineScheduler* CoroutineScheduler::RegisteredInstance()
{
    return static_cast<CoroutineScheduler*>(Managed::GetHandleTarget(s_InstanceHandle));
}

ReplacementCallback* CoroutineScheduler::GetPendingReplacement()
{
    return static_cast<ReplacementCallback*>(Managed::GetHandleTarget(s_PendingHandle));
}

void CoroutineScheduler::SetPendingReplacement(ReplacementCallback* callback)
{
    SetHandle(s_PendingHandle, callback);
}

void CoroutineScheduler::SetClock(const SchedulerClock* clock)
{
    s_Clock = clock != nullptr ? clock : &kEngineClock;
}

float CoroutineScheduler::ReadDeltaTime()
{
    return s_Clock->deltaTime();
}

float CoroutineScheduler::ReadRealtime()
{
    return s_Clock->realtime();
}

void CoroutineScheduler::ResetClassState()
{
    SetHandle(s_InstanceHandle, nullptr);
    SetHandle(s_PendingHandle, nullptr);
}

CoroutineScheduler* CoroutineScheduler::get_Instance()
{
    CoroutineScheduler* current = RegisteredInstance();
    if (current != nullptr && IsLive(current) && IsLive(current->gameObject()))
        return current;

    String* homeName = String::New(kHomeObjectName);
    VivovEngine::GameObject* home = VivovEngine::GameObject::Find(homeName);
    const Managed::Class* companion = FindCompanionType();
    CoroutineScheduler* scheduler = nullptr;
    if (!IsLive(home))
    {
        home = VivovEngine::GameObject::Create(homeName);
        if (companion != nullptr)
            home->AddComponent(companion->GetTypeObject());
        scheduler = home->AddComponent<CoroutineScheduler>();
    }
    else
    {
        if (companion != nullptr && home->GetComponent(companion->GetTypeObject()) == nullptr)
            home->AddComponent(companion->GetTypeObject());
        scheduler = home->GetComponent<CoroutineScheduler>();
        if (!IsLive(scheduler))
            scheduler = home->AddComponent<CoroutineScheduler>();
    }
    set_Instance(scheduler);
    return scheduler;
}

void CoroutineScheduler::set_Instance(CoroutineScheduler* value)
{
    SetHandle(s_InstanceHandle, value);
}

double CoroutineScheduler::get_SegmentTime()
{
    return get_Instance()->currentTime;
}

float CoroutineScheduler::get_SegmentDeltaTime()
{
    return get_Instance()->currentDeltaTime;
}

FloatCoroutine* CoroutineScheduler::RunCoroutine(FloatCoroutine* coroutine)
{
    return coroutine == nullptr ? nullptr : get_Instance()->RunCoroutineOnScheduler(coroutine, CoroutineSegment::Update, nullptr);
}

FloatCoroutine* CoroutineScheduler::RunCoroutine(FloatCoroutine* coroutine, String* tag)
{
    return coroutine == nullptr ? nullptr : get_Instance()->RunCoroutineOnScheduler(coroutine, CoroutineSegment::Update, tag);
}

FloatCoroutine* CoroutineScheduler::RunCoroutineInSegment(FloatCoroutine* coroutine, CoroutineSegment segment)
{
    return coroutine == nullptr ? nullptr : get_Instance()->RunCoroutineOnScheduler(coroutine, segment, nullptr);
}

FloatCoroutine* CoroutineScheduler::RunCoroutineInSegment(FloatCoroutine* coroutine, CoroutineSegment segment, String* tag)
{
    return coroutine == nullptr ? nullptr : get_Instance()->RunCoroutineOnScheduler(coroutine, segment, tag);
}

namespace
{
CoroutineScheduler* LiveRegistered()
{
    CoroutineScheduler* s = CoroutineScheduler::RegisteredInstance();
    return IsLive(s) ? s : nullptr;
}
} // namespace

int32_t CoroutineScheduler::KillCoroutine(FloatCoroutine* coroutine)
{
    CoroutineScheduler* s = LiveRegistered();
    return s != nullptr ? s->KillCoroutineOnScheduler(coroutine) : 0;
}

int32_t CoroutineScheduler::KillCoroutine(FloatCoroutine* coroutine, String* tag)
{
    CoroutineScheduler* s = LiveRegistered();
    return s != nullptr ? s->KillCoroutineOnScheduler(coroutine, tag) : 0;
}

int32_t CoroutineScheduler::KillCoroutinesWithTag(String* tag)
{
    CoroutineScheduler* s = LiveRegistered();
    return s != nullptr ? s->KillCoroutinesWithTagOnScheduler(tag) : 0;
}

void CoroutineScheduler::KillAllCoroutines()
{
    if (CoroutineScheduler* s = LiveRegistered())
        s->KillAllCoroutinesOnScheduler();
}

void CoroutineScheduler::PauseScheduler()
{
    if (CoroutineScheduler* s = LiveRegistered())
        s->PauseSchedulerOnScheduler();
}

void CoroutineScheduler::ResumeScheduler()
{
    if (CoroutineScheduler* s = LiveRegistered())
        s->ResumeSchedulerOnScheduler();
}

float CoroutineScheduler::WaitForSeconds(float seconds)
{
    if (std::isnan(seconds))
        seconds = 0.0f;
    return seconds + static_cast<float>(get_SegmentTime());
}

float CoroutineScheduler::WaitForSecondsOnScheduler(float seconds)
{
    if (std::isnan(seconds))
        seconds = 0.0f;
    return seconds + static_cast<float>(currentTime);
}

void CoroutineScheduler::ResetClocksOnScheduler()
{
    currentTime = 0.0;
    for (double& c : segmentClocks)
        c = 0.0;
}

// ---- starting and stepping --------------------------------------------------------------------------

FloatCoroutine* CoroutineScheduler::RunCoroutineOnScheduler(FloatCoroutine* coroutine, CoroutineSegment segment, String* tag)
{
    const int32_t s = static_cast<int32_t>(segment);
    if (coroutine == nullptr || s < 0 || s >= kSegmentCount)
        return nullptr;

    if (usedCounts[s] >= slots[s]->GetLength())
    {
        const int32_t oldLength = slots[s]->GetLength();
        auto grown = Managed::ArrayOf<FloatCoroutine*>::New(oldLength + 64 * static_cast<int32_t>(expansionCount));
        std::copy(slots[s]->begin(), slots[s]->end(), grown->begin());
        slots[s] = grown;
        expansionCount = static_cast<uint16_t>(expansionCount + 1);
    }
    const int32_t index = usedCounts[s]++;
    slots[s]->GetUnchecked(index) = coroutine;
    if (tag != nullptr)
        TagSlot(tag, SlotKey{s, index});

    // Inside the segment's pass the routine is reached later in that pass (or, inside an
    // immediate first step, in the next one).
    if (passRunning[s])
        return coroutine;

    PassFlag running(passRunning[s]);
    EnterClock(s);
    while (StepSlot(s, index, true, tag))
    {
        if (index >= usedCounts[s] || slots[s]->GetUnchecked(index) == nullptr)
            break;
    }
    return coroutine;
}

void CoroutineScheduler::ClearSlotIfHolding(int32_t segment, int32_t index, FloatCoroutine* routine)
{
    // A kill-all during the step replaces the arrays; the slot then no longer holds the routine.
    if (index < usedCounts[segment] && slots[segment]->GetUnchecked(index) == routine)
        slots[segment]->GetUnchecked(index) = nullptr;
}

bool CoroutineScheduler::StepSlot(int32_t segment, int32_t index, bool useTag, String* tag)
{
    FloatCoroutine* routine = slots[segment]->GetUnchecked(index);
    try
    {
        if (!routine->MoveNext())
        {
            ClearSlotIfHolding(segment, index, routine);
            return false;
        }
        // Killed during its own step (kill-all included): its yield is ignored.
        if (index >= usedCounts[segment] || slots[segment]->GetUnchecked(index) != routine)
            return false;
        if (!std::isnan(routine->get_Current()))
            return false;

        ReplacementCallback* replace = GetPendingReplacement();
        if (replace == nullptr)
        {
            slots[segment]->GetUnchecked(index) = nullptr;
            return false;
        }
        if (!useTag)
        {
            tag = nullptr;
            slotTags->TryGetValue(SlotKey{segment, index}, tag);
        }
        // Consumed before it runs, so a callback that fails cannot be consumed again by an
        // unrelated routine's NaN.
        SetPendingReplacement(nullptr);
        FloatCoroutine* next = replace->Invoke(routine, static_cast<CoroutineSegment>(segment), tag);
        if (index < usedCounts[segment] && slots[segment]->GetUnchecked(index) == routine)
            slots[segment]->GetUnchecked(index) = next;
        return next != nullptr;
    }
    catch (const Managed::ManagedThrow& failure)
    {
        ReportError(failure.GetException());
        ClearSlotIfHolding(segment, index, routine);
        return false;
    }
}

void CoroutineScheduler::RunPass(int32_t segment)
{
    PassFlag running(passRunning[segment]);
    AdvanceClock(segment);
    for (int32_t i = 0; i < usedCounts[segment];)
    {
        FloatCoroutine* routine = slots[segment]->GetUnchecked(i);
        if (routine == nullptr)
        {
            ++i;
            continue;
        }
        const double clock = segment == static_cast<int32_t>(CoroutineSegment::SlowUpdate) ? static_cast<double>(ReadRealtime()) : currentTime;
        float due = 0.0f;
        try
        {
            due = routine->get_Current();
        }
        catch (const Managed::ManagedThrow& failure)
        {
            ReportError(failure.GetException());
            ClearSlotIfHolding(segment, i, routine);
            ++i;
            continue;
        }
        if (!std::isnan(due) && clock < static_cast<double>(due))
        {
            ++i;
            continue;
        }
        if (!StepSlot(segment, i, false, nullptr))
            ++i;
    }
}

void CoroutineScheduler::AdvanceClock(int32_t segment)
{
    if (segment == static_cast<int32_t>(CoroutineSegment::SlowUpdate))
    {
        if (lastSlowUpdateTime != 0.0)
            currentDeltaTime = static_cast<float>(static_cast<double>(ReadRealtime()) - lastSlowUpdateTime);
        else
            currentDeltaTime = slowUpdateInterval;
        lastSlowUpdateTime = currentTime = static_cast<double>(ReadRealtime());
        return;
    }
    currentDeltaTime = ReadDeltaTime();
    segmentClocks[ClockIndex(segment)] += static_cast<double>(currentDeltaTime);
    currentTime = segmentClocks[ClockIndex(segment)];
}

void CoroutineScheduler::EnterClock(int32_t segment)
{
    if (segment == static_cast<int32_t>(CoroutineSegment::SlowUpdate))
    {
        currentDeltaTime = static_cast<float>(static_cast<double>(ReadRealtime()) - lastSlowUpdateTime);
        lastSlowUpdateTime = currentTime = static_cast<double>(ReadRealtime());
        return;
    }
    currentDeltaTime = ReadDeltaTime();
    currentTime = segmentClocks[ClockIndex(segment)];
}

// ---- engine messages --------------------------------------------------------------------------------

void CoroutineScheduler::Awake()
{
    CoroutineScheduler* registered = RegisteredInstance();
    if (!IsLive(registered))
        set_Instance(this);
    else if (registered != this)
        currentDeltaTime = registered->currentDeltaTime;
}

void CoroutineScheduler::OnDestroy()
{
    if (RegisteredInstance() == this)
        set_Instance(nullptr);
}

void CoroutineScheduler::Update()
{
    constexpr int32_t slow = static_cast<int32_t>(CoroutineSegment::SlowUpdate);
    constexpr int32_t update = static_cast<int32_t>(CoroutineSegment::Update);
    if (lastSlowUpdateTime + static_cast<double>(slowUpdateInterval) < static_cast<double>(ReadRealtime()) && usedCounts[slow] >= 1)
        RunPass(slow);
    if (usedCounts[update] >= 1)
        RunPass(update);
    framesSinceCompaction = static_cast<uint16_t>(framesSinceCompaction + 1);
    if (framesSinceCompaction >= kCompactionPeriod)
    {
        framesSinceCompaction = 0;
        CompactSlots();
    }
    RaiseOnePendingError();
}

void CoroutineScheduler::FixedUpdate()
{
    constexpr int32_t fixed = static_cast<int32_t>(CoroutineSegment::FixedUpdate);
    if (usedCounts[fixed] >= 1)
        RunPass(fixed);
    RaiseOnePendingError();
}

void CoroutineScheduler::LateUpdate()
{
    constexpr int32_t late = static_cast<int32_t>(CoroutineSegment::LateUpdate);
    if (usedCounts[late] >= 1)
        RunPass(late);
    RaiseOnePendingError();
}

// ---- errors -----------------------------------------------------------------------------------------

void CoroutineScheduler::ReportError(Managed::Exception* exception)
{
    if (errorHandler != nullptr)
        errorHandler->Invoke(exception);
    else
        pendingErrors->Enqueue(exception);
}

void CoroutineScheduler::RaiseOnePendingError()
{
    if (pendingErrors->GetCount() > 0)
        Managed::Raise(pendingErrors->Dequeue());
}

// ---- compaction and tags ----------------------------------------------------------------------------

void CoroutineScheduler::CompactSlots()
{
    for (int32_t s = 0; s < kSegmentCount; ++s)
    {
        const int32_t used = usedCounts[s];
        int32_t k = 0;
        for (int32_t j = 0; j < used; ++j)
        {
            FloatCoroutine* routine = slots[s]->GetUnchecked(j);
            if (routine == nullptr)
                continue;
            if (j != k)
            {
                slots[s]->GetUnchecked(k) = routine;
                MoveSlotTag(SlotKey{s, j}, SlotKey{s, k});
            }
            ++k;
        }
        for (int32_t i = k; i < used; ++i)
        {
            slots[s]->GetUnchecked(i) = nullptr;
            UntagSlot(SlotKey{s, i});
        }
        usedCounts[s] = compactedCounts[s] = k;
    }
}

void CoroutineScheduler::TagSlot(String* tag, SlotKey key)
{
    if (slotTags->ContainsKey(key))
    {
        const std::string text = std::string("Coroutine scheduler: a second tag was given to the slot of segment ") +
                                 kSegmentNames[key.segment] + ", index " + std::to_string(key.index);
        VivovEngine::Debug::LogWarning(String::New(text));
        UntagSlot(key);
    }
    slotTags->Set(key, tag);
    Managed::HashSet<SlotKey>* keys = nullptr;
    if (!tagSlots->TryGetValue(tag, keys))
    {
        keys = Managed::HashSet<SlotKey>::New();
        tagSlots->Add(tag, keys);
    }
    keys->Add(key);
}

String* CoroutineScheduler::UntagSlot(SlotKey key)
{
    String* tag = nullptr;
    if (!slotTags->TryGetValue(key, tag))
        return nullptr;
    Managed::HashSet<SlotKey>* keys = nullptr;
    if (tagSlots->TryGetValue(tag, keys))
    {
        if (keys->GetCount() > 1)
            keys->Remove(key);
        else
            tagSlots->Remove(tag);
    }
    slotTags->Remove(key);
    return tag;
}

void CoroutineScheduler::MoveSlotTag(SlotKey from, SlotKey to)
{
    UntagSlot(to);
    String* tag = nullptr;
    if (!slotTags->TryGetValue(from, tag))
        return;
    Managed::HashSet<SlotKey>* keys = nullptr;
    if (tagSlots->TryGetValue(tag, keys))
    {
        keys->Remove(from);
        keys->Add(to);
    }
    slotTags->Set(to, tag);
    slotTags->Remove(from);
}

// ---- kills ------------------------------------------------------------------------------------------

int32_t CoroutineScheduler::KillCoroutineOnScheduler(FloatCoroutine* coroutine)
{
    int32_t killed = 0;
    if (coroutine == nullptr)
        return 0;
    for (int32_t s = 0; s < kSegmentCount; ++s)
    {
        for (int32_t i = 0; i < usedCounts[s]; ++i)
        {
            if (slots[s]->GetUnchecked(i) == coroutine)
            {
                slots[s]->GetUnchecked(i) = nullptr;
                ++killed;
            }
        }
    }
    for (int32_t g = 0; g < waitGroups->GetCount(); ++g)
    {
        WaitGroup* group = waitGroups->Get(g);
        if (group->trigger == coroutine && !group->killed)
        {
            group->killed = true;
            ++killed;
        }
        for (int32_t p = 0; p < group->parked->GetCount(); ++p)
        {
            ParkedCoroutine* parked = group->parked->Get(p);
            if (parked->coroutine == coroutine)
            {
                parked->coroutine = nullptr;
                ++killed;
            }
        }
    }
    return killed;
}

int32_t CoroutineScheduler::KillCoroutinesWithTagOnScheduler(String* tag)
{
    if (tag == nullptr)
        Managed::RaiseArgumentNull("tag");
    int32_t killed = 0;
    Managed::HashSet<SlotKey>* keys = nullptr;
    if (tagSlots->TryGetValue(tag, keys))
    {
        std::vector<SlotKey> list;
        keys->ForEach([&list](const SlotKey& k) { list.push_back(k); });
        for (const SlotKey& k : list)
        {
            FloatCoroutine*& slot = slots[k.segment]->GetUnchecked(k.index);
            if (slot != nullptr)
                ++killed;
            slot = nullptr;
            slotTags->Remove(k);
        }
        tagSlots->Remove(tag);
    }
    for (int32_t g = 0; g < waitGroups->GetCount(); ++g)
    {
        WaitGroup* group = waitGroups->Get(g);
        if (!group->killed && Managed::StringEquals(group->triggerTag, tag))
        {
            group->killed = true;
            ++killed;
        }
        for (int32_t p = 0; p < group->parked->GetCount(); ++p)
        {
            ParkedCoroutine* parked = group->parked->Get(p);
            if (parked->coroutine != nullptr && Managed::StringEquals(parked->tag, tag))
            {
                parked->coroutine = nullptr;
                ++killed;
            }
        }
    }
    return killed;
}

int32_t CoroutineScheduler::KillCoroutineOnScheduler(FloatCoroutine* coroutine, String* tag)
{
    if (tag == nullptr)
        Managed::RaiseArgumentNull("tag");
    int32_t killed = 0;
    Managed::HashSet<SlotKey>* keys = nullptr;
    if (coroutine != nullptr && tagSlots->TryGetValue(tag, keys))
    {
        std::vector<SlotKey> list;
        keys->ForEach([&list](const SlotKey& k) { list.push_back(k); });
        for (const SlotKey& k : list)
        {
            FloatCoroutine*& slot = slots[k.segment]->GetUnchecked(k.index);
            if (slot != coroutine)
                continue;
            slot = nullptr;
            ++killed;
            UntagSlot(k);
        }
    }
    for (int32_t g = 0; coroutine != nullptr && g < waitGroups->GetCount(); ++g)
    {
        WaitGroup* group = waitGroups->Get(g);
        if (!group->killed && group->trigger == coroutine && Managed::StringEquals(group->triggerTag, tag))
        {
            group->killed = true;
            ++killed;
        }
        for (int32_t p = 0; p < group->parked->GetCount(); ++p)
        {
            ParkedCoroutine* parked = group->parked->Get(p);
            if (parked->coroutine == coroutine && Managed::StringEquals(parked->tag, tag))
            {
                parked->coroutine = nullptr;
                ++killed;
            }
        }
    }
    return killed;
}

void CoroutineScheduler::ResetSlots()
{
    for (int32_t s = 0; s < kSegmentCount; ++s)
    {
        slots[s] = Managed::ArrayOf<FloatCoroutine*>::New(kInitialSlots[s]);
        usedCounts[s] = compactedCounts[s] = 0;
    }
}

void CoroutineScheduler::KillAllCoroutinesOnScheduler()
{
    ResetSlots();
    slotTags->Clear();
    tagSlots->Clear();
    waitGroups->Clear();
    pendingErrors->Clear();
    expansionCount = 1;
    ResetClocksOnScheduler();
}

// ---- registration -----------------------------------------------------------------------------------

void RegisterCoroutineSchedulerClasses(Managed::Image* image)
{
    using namespace Managed;
    RegisterFloatCoroutineClasses(image);
    RegisterCoroutineWaitClasses(image);
    DefineEnum<CoroutineSegment>(image, "", "CoroutineSegment")
        .Value("Update", CoroutineSegment::Update)
        .Value("FixedUpdate", CoroutineSegment::FixedUpdate)
        .Value("LateUpdate", CoroutineSegment::LateUpdate)
        .Value("SlowUpdate", CoroutineSegment::SlowUpdate);
    DefineValueType<SlotKey>(image, "", "SlotKey").Field("segment", &SlotKey::segment).Field("index", &SlotKey::index);
    DefineClass<ParkedCoroutine>(image, "", "ParkedCoroutine")
        .Field("coroutine", &ParkedCoroutine::coroutine)
        .Field("tag", &ParkedCoroutine::tag)
        .Field("segment", &ParkedCoroutine::segment);
    DefineClass<WaitGroup>(image, "", "WaitGroup")
        .Field("trigger", &WaitGroup::trigger)
        .Field("triggerTag", &WaitGroup::triggerTag)
        .Field("killed", &WaitGroup::killed)
        .Field("parked", &WaitGroup::parked);
    DefineClass<RunThenRelease>(image, "", "RunThenRelease");

    using S = CoroutineScheduler;
    DefineClass<S>(image, "", "CoroutineScheduler")
        .Field("slowUpdateInterval", &S::slowUpdateInterval)
        .Field("currentTime", &S::currentTime, kFieldPrivate)
        .Field("currentDeltaTime", &S::currentDeltaTime, kFieldPrivate)
        .Field("lastSlowUpdateTime", &S::lastSlowUpdateTime, kFieldPrivate)
        .Field("framesSinceCompaction", &S::framesSinceCompaction, kFieldPrivate)
        .Field("expansionCount", &S::expansionCount, kFieldPrivate)
        .Field("errorHandler", &S::errorHandler)
        .Field("waitGroups", &S::waitGroups, kFieldPrivate)
        .Constructor(&S::Construct)
        .Method("Awake", &S::Awake)
        .Method("OnDestroy", &S::OnDestroy)
        .Method("Update", &S::Update)
        .Method("FixedUpdate", &S::FixedUpdate)
        .Method("LateUpdate", &S::LateUpdate)
        .StaticMethod("get_Instance", &S::get_Instance)
        .StaticMethod("set_Instance", &S::set_Instance)
        .StaticMethod("get_SegmentTime", &S::get_SegmentTime)
        .StaticMethod("get_SegmentDeltaTime", &S::get_SegmentDeltaTime)
        .StaticMethod("RunCoroutine", static_cast<FloatCoroutine* (*)(FloatCoroutine*)>(&S::RunCoroutine))
        .StaticMethod("RunCoroutine", static_cast<FloatCoroutine* (*)(FloatCoroutine*, String*)>(&S::RunCoroutine))
        .StaticMethod("RunCoroutineInSegment", static_cast<FloatCoroutine* (*)(FloatCoroutine*, CoroutineSegment)>(&S::RunCoroutineInSegment))
        .StaticMethod("RunCoroutineInSegment",
                      static_cast<FloatCoroutine* (*)(FloatCoroutine*, CoroutineSegment, String*)>(&S::RunCoroutineInSegment))
        .StaticMethod("KillCoroutine", static_cast<int32_t (*)(FloatCoroutine*)>(&S::KillCoroutine))
        .StaticMethod("KillCoroutine", static_cast<int32_t (*)(FloatCoroutine*, String*)>(&S::KillCoroutine))
        .StaticMethod("KillCoroutinesWithTag", &S::KillCoroutinesWithTag)
        .StaticMethod("KillAllCoroutines", &S::KillAllCoroutines)
        .StaticMethod("PauseScheduler", &S::PauseScheduler)
        .StaticMethod("ResumeScheduler", &S::ResumeScheduler)
        .StaticMethod("WaitForSeconds", &S::WaitForSeconds)
        .StaticMethod("WaitForCoroutine", static_cast<float (*)(FloatCoroutine*)>(&S::WaitForCoroutine))
        .StaticMethod("WaitForCoroutine", static_cast<float (*)(FloatCoroutine*, bool)>(&S::WaitForCoroutine))
        .StaticMethod("WaitForCoroutine", static_cast<float (*)(FloatCoroutine*, bool, S*)>(&S::WaitForCoroutine))
        .StaticMethod("WaitForWebDownload", &S::WaitForWebDownload)
        .StaticMethod("WaitForAsyncOperation", &S::WaitForAsyncOperation)
        .StaticMethod("WaitForPollingInstruction", &S::WaitForPollingInstruction)
        .StaticMethod("InvokeDelayed", &S::InvokeDelayed)
        .StaticMethod("InvokePeriodically", &S::InvokePeriodically)
        .StaticMethod("InvokeEveryStep", &S::InvokeEveryStep)
        .Method("RunCoroutineOnScheduler", static_cast<FloatCoroutine* (S::*)(FloatCoroutine*, CoroutineSegment, String*)>(&S::RunCoroutineOnScheduler))
        .Method("KillCoroutineOnScheduler", static_cast<int32_t (S::*)(FloatCoroutine*)>(&S::KillCoroutineOnScheduler))
        .Method("KillCoroutineOnScheduler", static_cast<int32_t (S::*)(FloatCoroutine*, String*)>(&S::KillCoroutineOnScheduler))
        .Method("KillCoroutinesWithTagOnScheduler", &S::KillCoroutinesWithTagOnScheduler)
        .Method("KillAllCoroutinesOnScheduler", &S::KillAllCoroutinesOnScheduler)
        .Method("PauseSchedulerOnScheduler", &S::PauseSchedulerOnScheduler)
        .Method("ResumeSchedulerOnScheduler", &S::ResumeSchedulerOnScheduler)
        .Method("ResetClocksOnScheduler", &S::ResetClocksOnScheduler)
        .Method("WaitForSecondsOnScheduler", &S::WaitForSecondsOnScheduler)
        .Method("InvokeDelayedOnScheduler", &S::InvokeDelayedOnScheduler)
        .Method("InvokePeriodicallyOnScheduler", &S::InvokePeriodicallyOnScheduler)
        .Method("InvokeEveryStepOnScheduler", &S::InvokeEveryStepOnScheduler);
}
} // namespace GameServices
