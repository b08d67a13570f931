#include "Runtime/Threads/Thread.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sched.h>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"

// ---- CurrentThread ------------------------------------------------------------------------------

static pthread_t gMainThread{};
static bool gHasMainThread = false;

ThreadId CurrentThread::GetID() { return pthread_self(); }

bool CurrentThread::IsMainThread()
{
    return __atomic_load_n(&gHasMainThread, __ATOMIC_ACQUIRE) && pthread_equal(gMainThread, pthread_self());
}

void CurrentThread::SetMainThread()
{
    gMainThread = pthread_self();
    __atomic_store_n(&gHasMainThread, true, __ATOMIC_RELEASE);
}

bool CurrentThread::HasMainThread() { return __atomic_load_n(&gHasMainThread, __ATOMIC_ACQUIRE); }

// ---- Thread -------------------------------------------------------------------------------------

Thread::Thread() = default;
Thread::~Thread() = default;

void Thread::SetName(const char* name)
{
    m_Name.assign(name != nullptr ? name : "");
}

bool Thread::Run(EntryFunction entry, void* userData, size_t stackSize, int processorMask)
{
    __atomic_store_n(&m_QuitRequested, false, __ATOMIC_SEQ_CST);
    m_UserData = userData;
    m_Entry = entry;
    __atomic_store_n(&m_Running, true, __ATOMIC_SEQ_CST);
    if (!m_Platform.Create(this, stackSize, processorMask))
    {
        // The thread never ran: it must not look like it is running.
        __atomic_store_n(&m_Running, false, __ATOMIC_SEQ_CST);
        return false;
    }
    return true;
}

void Thread::SignalQuit()
{
    __atomic_store_n(&m_QuitRequested, true, __ATOMIC_SEQ_CST);
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
}

void Thread::WaitForExit(bool signalQuit)
{
    if (IsRunning() && signalQuit)
    {
        __atomic_store_n(&m_QuitRequested, true, __ATOMIC_SEQ_CST);
        __atomic_thread_fence(__ATOMIC_SEQ_CST);
    }
    m_Platform.Join(this);
    __atomic_store_n(&m_Running, false, __ATOMIC_SEQ_CST);
}

void Thread::SetPriority(int level)
{
    if (level == m_Priority)
        return;
    m_Priority = level;
    if (IsRunning())
        m_Platform.ApplyPriority(this);
}

void Thread::SplitSleepTime(double seconds, int64_t* outSeconds, int64_t* outNanoseconds)
{
    float asFloat = static_cast<float>(seconds);
    int64_t whole = static_cast<int64_t>(std::floor(asFloat));
    double fraction = seconds - static_cast<double>(whole);
    int64_t micro = static_cast<int64_t>(fraction * 1000000.0);
    *outSeconds = whole;
    *outNanoseconds = micro * 1000;
}

void Thread::Sleep(double seconds)
{
    int64_t s, ns;
    SplitSleepTime(seconds, &s, &ns);
    if (s < 0)
        return; // a negative duration does not sleep
    if (ns >= 1000000000)
    {
        s += ns / 1000000000;
        ns %= 1000000000;
    }
    timespec req{static_cast<time_t>(s), static_cast<long>(ns)};
    if (s == 0 && ns == 0)
    {
        // A zero-length sleep still gives up the processor.
        sched_yield();
        return;
    }
    timespec rem{};
    while (nanosleep(&req, &rem) != 0 && errno == EINTR)
        req = rem;
}

void Thread::Yield() { sched_yield(); }

void Thread::SetCurrentThreadName(const char* name)
{
    if (name == nullptr || name[0] == 0)
        return;
    char buf[kMaxPlatformNameLength + 1];
    size_t n = std::strlen(name);
    if (n > kMaxPlatformNameLength)
    {
        n = kMaxPlatformNameLength;
        // Do not split a UTF-8 sequence: back up over continuation bytes.
        while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80)
            --n;
    }
    std::memcpy(buf, name, n);
    buf[n] = 0;
    pthread_setname_np(pthread_self(), buf);
}

int Thread::ComputeSchedulingPriority(int level, int minPriority, int maxPriority, int defaultPriority)
{
    switch (level)
    {
        case 0: return minPriority;
        case 1: return minPriority + (defaultPriority - minPriority) / 2;
        case 2: return defaultPriority;
        case 4:
        case 5: return maxPriority;
        default: return minPriority;
    }
}

void* Thread::ThreadMain(void* arg)
{
    Thread* self = static_cast<Thread*>(arg);
    GetMemoryManager().ThreadInitialize(self->m_TempAllocatorSize);
    // The processor mask is stored only; no affinity is applied.
    SetCurrentThreadName(self->GetName());
    void* result = self->m_Entry(self->m_UserData);
    __atomic_store_n(&self->m_Running, false, __ATOMIC_SEQ_CST);
    GetMemoryManager().ThreadCleanup();
    return result;
}

// ---- PlatformThread -----------------------------------------------------------------------------

bool PlatformThread::Create(Thread* thread, size_t stackSize, int processorMask)
{
    m_DefaultPriority = 0;
    m_ProcessorMask = processorMask;

    pthread_attr_t attr;
    if (stackSize != 0)
    {
        std::memset(&attr, 0, sizeof(attr));
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, stackSize);
    }
    else
    {
        // Quality-of-service classes do not exist on this platform; the level is kept for
        // the scheduling priority below.
        pthread_attr_init(&attr);
    }

    pthread_t handle;
    int err = pthread_create(&handle, &attr, &Thread::ThreadMain, thread);
    pthread_attr_destroy(&attr);
    if (err != 0)
    {
        char msg[128];
        std::snprintf(msg, sizeof(msg), "Could not start thread '%s': error %d", thread->GetName(), err);
        DebugStringToFile(msg, "", __LINE__, kError);
        m_HasHandle = false;
        return false;
    }
    m_Thread = handle;
    m_HasHandle = true;

    int policy;
    sched_param param;
    if (pthread_getschedparam(m_Thread, &policy, &param) == 0)
        m_DefaultPriority = param.sched_priority;

    if (thread->m_Priority != Thread::kDefaultPriority)
        ApplyPriority(thread);
    return true;
}

void PlatformThread::ApplyPriority(Thread* thread)
{
    if (!m_HasHandle)
        return;
    int policy;
    sched_param param;
    if (pthread_getschedparam(m_Thread, &policy, &param) != 0)
        return;
    int minP = sched_get_priority_min(policy);
    int maxP = sched_get_priority_max(policy);
    int target = Thread::ComputeSchedulingPriority(thread->m_Priority, minP, maxP, m_DefaultPriority);
    if (target == param.sched_priority)
        return;
    sched_param want{};
    want.sched_priority = target;
    pthread_setschedparam(m_Thread, policy, &want);
    if (pthread_getschedparam(m_Thread, &policy, &param) != 0)
        return;
    int kept = param.sched_priority;
    if (kept == target)
        return;
    // The system kept another value: reflect it back into the level.
    if (kept == minP)
        thread->m_Priority = 0;
    else if (kept == minP + (m_DefaultPriority - minP) / 2)
        thread->m_Priority = 1;
    else if (kept == m_DefaultPriority)
        thread->m_Priority = 2;
    else if (kept == maxP)
        thread->m_Priority = 4;
}

int PlatformThread::Join(const Thread* thread)
{
    if (m_HasHandle && pthread_equal(m_Thread, pthread_self()))
    {
        char msg[160];
        std::snprintf(msg, sizeof(msg), "***Thread '%s' tried to join itself!***", thread->GetName());
        DebugStringToFile(msg, "", __LINE__, kError);
    }
    if (!m_HasHandle)
        return 0;
    int err = pthread_join(m_Thread, nullptr);
    if (err != 0)
    {
        char msg[64];
        std::snprintf(msg, sizeof(msg), "Error joining threads: %d", err);
        DebugStringToFile(msg, "", __LINE__, kError);
        // Not joined (a thread cannot join itself): keep the handle so the owner still can.
        return err;
    }
    m_HasHandle = false;
    m_Thread = pthread_t{};
    return err;
}
