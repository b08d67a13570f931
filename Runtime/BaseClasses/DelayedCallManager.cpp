// DelayedCallManager: scheduling, cancelling, the passes and the final clear.

#include "Runtime/BaseClasses/DelayedCallManager.h"

#include <limits>

#include "Runtime/BaseClasses/BehaviourManager.h"

namespace
{
DelayedCallClockFunc g_ClockFunc = nullptr;
DelayedCallClockFunc g_DefaultClockFunc = nullptr;
} // namespace

void SetDelayedCallClockFunc(DelayedCallClockFunc func)
{
    g_ClockFunc = func;
}

void SetDefaultDelayedCallClockFunc(DelayedCallClockFunc func)
{
    g_DefaultClockFunc = func;
}

DelayedCallClocks ReadDelayedCallClocks()
{
    DelayedCallClocks clocks;
    if (g_ClockFunc != nullptr)
        g_ClockFunc(clocks);
    else if (g_DefaultClockFunc != nullptr)
        g_DefaultClockFunc(clocks);
    return clocks;
}

DelayedCallManager::DelayedCallManager(MemLabelId label)
    : GlobalGameManager(label)
    , m_Calls(std::less<double>(), NodeAllocator<std::pair<const double, Entry>>(&m_NodePool))
{
    m_Next = m_Calls.end();
}

DelayedCallManager::~DelayedCallManager()
{
    ClearAll();
}

void DelayedCallManager::ScheduleCall(Callback callback, int32_t objectID, void* userData, CleanupFunc cleanup, uint32_t mode,
                                      float delay, float repeatRate)
{
    const DelayedCallClocks clocks = ReadDelayedCallClocks();
    double base = std::numeric_limits<double>::max();
    if ((mode & kRunFixedFrameRate) != 0)
        base = clocks.fixedTime;
    if ((mode & kRunDynamicFrameRate) != 0 && clocks.frameTime < base)
        base = clocks.frameTime;
    if ((mode & (kRunFixedFrameRate | kRunDynamicFrameRate)) == 0)
        base = clocks.activeTime;

    Entry e;
    e.time = static_cast<double>(delay) + base;
    e.frame = (mode & kWaitForNextFrame) != 0 ? clocks.frameCount + 1 : -1;
    e.repeatRate = repeatRate;
    e.repeat = repeatRate != 0.0f;
    e.userData = userData;
    e.callback = callback;
    e.cleanup = cleanup;
    e.objectID = objectID;
    e.mode = mode;
    e.stamp = m_PassCounter;
    Insert(e);
}

void DelayedCallManager::EraseEntry(Container::iterator it)
{
    if (it == m_Next)
        ++m_Next;
    for (Container::iterator& outer : m_OuterNext)
        if (it == outer)
            ++outer;
    m_Calls.erase(it);
}

void DelayedCallManager::CancelCalls(int32_t objectID, Callback callback, MatchFunc matcher, void* matchArgument)
{
    for (auto it = m_Calls.begin(); it != m_Calls.end();)
    {
        Entry& e = it->second;
        if (e.objectID != objectID || e.callback != callback || (matcher != nullptr && matcher(e.userData, matchArgument) == 0))
        {
            ++it;
            continue;
        }
        const CleanupFunc cleanup = e.cleanup;
        void* userData = e.userData;
        auto victim = it++;
        EraseEntry(victim);
        if (cleanup != nullptr)
            cleanup(userData);
    }
}

void DelayedCallManager::CancelCallsOfEither(int32_t objectID, Callback a, Callback b)
{
    for (auto it = m_Calls.begin(); it != m_Calls.end();)
    {
        Entry& e = it->second;
        if (e.objectID != objectID || (e.callback != a && e.callback != b))
        {
            ++it;
            continue;
        }
        const CleanupFunc cleanup = e.cleanup;
        void* userData = e.userData;
        auto victim = it++;
        EraseEntry(victim);
        if (cleanup != nullptr)
            cleanup(userData);
    }
}

bool DelayedCallManager::HasCall(int32_t objectID, Callback callback, MatchFunc matcher, void* matchArgument) const
{
    for (const auto& item : m_Calls)
    {
        const Entry& e = item.second;
        if (e.objectID == objectID && e.callback == callback &&
            (matcher == nullptr || (matcher(e.userData, matchArgument) & 1) != 0))
            return true;
    }
    return false;
}

void DelayedCallManager::Update(uint32_t passMask)
{
    ManagedTempMemScopeGuard scope;
    const DelayedCallClocks clocks = ReadDelayedCallClocks();
    const double now = clocks.activeTime;
    const int64_t frame = clocks.frameCount;
    ++m_PassCounter;
    // A pass started from a callback of another pass keeps the outer pass's place (and keeps it
    // valid while entries are removed).
    const bool nested = m_InPass;
    if (nested)
        m_OuterNext.push_back(m_Next);
    m_InPass = true;

    auto it = m_Calls.begin();
    while (it != m_Calls.end() && it->first <= now)
    {
        m_Next = std::next(it);
        Entry& e = it->second;
        if ((e.mode & passMask) == 0 || e.stamp == m_PassCounter || e.frame > frame)
        {
            it = m_Next;
            continue;
        }
        Object* object = e.objectID != 0 ? InstanceIDMap::Find(e.objectID) : nullptr;
        if (object != nullptr && e.repeat)
        {
            Entry copy = e;
            copy.time = e.time + static_cast<double>(e.repeatRate);
            if ((copy.mode & kWaitForNextFrame) != 0)
                copy.frame = frame + 1;
            Insert(copy);
            EraseEntry(it);
            copy.callback(object, copy.userData);
        }
        else if (object != nullptr)
        {
            const Entry done = e;
            EraseEntry(it);
            done.callback(object, done.userData);
            // The entry has left for good whatever the callback answered, so its user data is
            // released here; a callback that wants to keep it schedules a new entry of its own.
            if (done.cleanup != nullptr)
                done.cleanup(done.userData);
        }
        else
        {
            const Entry dropped = e;
            EraseEntry(it);
            if (dropped.cleanup != nullptr)
                dropped.cleanup(dropped.userData);
        }
        it = m_Next;
    }
    if (nested)
    {
        m_Next = m_OuterNext.back();
        m_OuterNext.pop_back();
    }
    else
        m_Next = m_Calls.end();
    m_InPass = nested;
}

void DelayedCallManager::ClearAll()
{
    while (!m_Calls.empty())
    {
        auto it = m_Calls.begin();
        const Entry e = it->second;
        EraseEntry(it);
        if ((e.mode & kRunOnClearAll) != 0 && e.objectID != 0)
        {
            if (Object* object = InstanceIDMap::Find(e.objectID))
                e.callback(object, e.userData);
        }
        if (e.cleanup != nullptr)
            e.cleanup(e.userData);
    }
    m_Next = m_Calls.end();
}

void DelayedCallManager::CleanupBeforeDestroy()
{
    ClearAll();
    Super::CleanupBeforeDestroy();
}

DelayedCallManager* GetDelayedCallManagerPtr()
{
    Object* o = GetManagerPtrFromContext(ManagerContext::kDelayedCallManager);
    if (o == nullptr || !o->IsDerivedFrom(&NativeType::DelayedCallManager))
        return nullptr;
    return static_cast<DelayedCallManager*>(o);
}

DelayedCallManager& GetDelayedCallManager()
{
    return *GetDelayedCallManagerPtr();
}

void BindDelayedCallManagerClass()
{
    NativeClassBinding b;
    b.factory = &ProduceNativeObject<DelayedCallManager>;
    b.size = sizeof(DelayedCallManager);
    BindNativeClass(NativeType::DelayedCallManager, b);
}
