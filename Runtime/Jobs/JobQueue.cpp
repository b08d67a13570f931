#include "Runtime/Jobs/JobQueue.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <unistd.h>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/BootConfig.h"
#include "Runtime/Utilities/PlaceholderFormat.h"

// ---- global state -------------------------------------------------------------------------------

// One pair of pools for the whole process, shared by every queue. Nodes are never freed while the
// pools exist, so a thread may still read a node another thread just took (see AtomicContainers.h).
static AtomicStack* gGroupPool = nullptr;
static AtomicStack* gJobPool = nullptr;
static JobQueue* gMainQueue = nullptr;
static ProcessorCountFunc gProcessorCountHook = nullptr;

static BootConfigParameter<int32_t> gIdleSpinLimit("max-num-loops-no-job-before-going-idle", 10);

static void EnsureJobPools()
{
    if (gGroupPool == nullptr)
        gGroupPool = CreateAtomicStack();
    if (gJobPool == nullptr)
        gJobPool = CreateAtomicStack();
}

static void WakeUpMarker(void*) {}
static void DoNothingForIndex(void*, uint32_t) {}

// Group state from the low 32 bits of the tag: the fence version is computed in 32 bits, and
// comparing only those bits keeps the rule working after a long-lived group's tag passes 2^32.
static inline bool TagEquals(uint64_t tag, uint32_t value) { return static_cast<uint32_t>(tag) == value; }

static JobNode* PopJobNode()
{
    JobNode* node = static_cast<JobNode*>(gJobPool->Pop());
    if (node == nullptr)
    {
        node = static_cast<JobNode*>(MallocWithLabel(sizeof(JobNode), kMemThread, 16, "", __LINE__));
        std::memset(static_cast<void*>(node), 0, sizeof(JobNode));
    }
    return node;
}

static inline void PushJobNode(JobNode* node) { gJobPool->Push(node); }

// ---- waiting records ----------------------------------------------------------------------------

struct JobWaitRecord
{
    PlatformSemaphore semaphore;
};

namespace
{
struct JobWaitRecordHolder
{
    JobWaitRecord* record = nullptr;
    ~JobWaitRecordHolder()
    {
        if (record != nullptr)
        {
            record->semaphore.Destroy();
            VIVOV_DELETE(record, kMemThread);
        }
    }
};
}

static JobWaitRecord* GetThreadWaitRecord()
{
    static thread_local JobWaitRecordHolder holder;
    if (holder.record == nullptr)
    {
        holder.record = VIVOV_NEW(JobWaitRecord, kMemThread);
        holder.record->semaphore.Create();
    }
    return holder.record;
}

// ---- fences -------------------------------------------------------------------------------------

static void WaitForFence(const JobFence& fence)
{
    if (fence.group == nullptr)
        return;
    if (gMainQueue != nullptr)
    {
        gMainQueue->WaitForJobGroup(fence.group, fence.version);
        return;
    }
    // No main queue: nothing can be helped with; wait until whoever holds the group is done.
    while (!IsJobFenceDone(fence))
        Thread::Yield();
}

void JobFence::Complete()
{
    WaitForFence(*this);
    group = nullptr;
    version = 0;
}

void JobFence::Wait() const
{
    WaitForFence(*this);
}

bool IsJobFenceDone(const JobFence& fence)
{
    if (fence.group == nullptr)
        return true;
    uint64_t tag = fence.group->GetTag();
    return !TagEquals(tag, fence.version - 2) && !TagEquals(tag, fence.version - 1);
}

// ---- queue construction -------------------------------------------------------------------------

JobQueue::JobQueue(uint32_t threadCount, size_t tempAllocatorSize, int firstProcessor, int /*flags*/, const char* groupName, const char* threadName)
    : m_WakeSemaphore(static_cast<int32_t>(threadCount)), m_GroupName(groupName), m_ThreadName(threadName)
{
    EnsureJobPools();
    m_JobStack = CreateAtomicStack();
    m_PendingGroups = CreateAtomicQueue(kMemThread);
    m_ThreadCount = threadCount;
    if (threadCount == 0)
        return;

    m_Threads = static_cast<Thread*>(MallocWithLabel(sizeof(Thread) * threadCount, kMemThread, 16, "", __LINE__));
    for (uint32_t i = 0; i < threadCount; ++i)
        new (&m_Threads[i]) Thread();
    for (uint32_t i = 0; i < threadCount; ++i)
    {
        FormatArgList<3> args(groupName, threadName, static_cast<int32_t>(i));
        core::string name = FormatPlaceholdersToString("{0}.{1} {2}", args.Get());
        m_Threads[i].SetName(name.c_str());
        m_Threads[i].SetTempAllocatorSize(tempAllocatorSize);
    }
    m_FirstProcessor = firstProcessor;
    // Worker 0 starts the rest; when it cannot be started, this thread starts them itself.
    if (!StartWorker(0, &JobQueue::FirstWorkerEntry))
        StartRemainingWorkers();
}

bool JobQueue::StartWorker(uint32_t index, void* (*entry)(void*))
{
    Mutex::AutoLock lock(m_StartLock);
    const int mask = m_FirstProcessor < 0 ? -1 : (1 << (m_FirstProcessor + static_cast<int>(index)));
    return m_Threads[index].Run(entry, this, 0, mask);
}

void JobQueue::StartRemainingWorkers()
{
    // A queue shut down meanwhile needs no more workers: records never started are not joined.
    for (uint32_t i = 1; i < m_ThreadCount && AtomicLoad(&m_QuitMode) == kQuitNone; ++i)
        StartWorker(i, &JobQueue::WorkerEntry);
    __atomic_store_n(&m_WorkersStarted, 1, __ATOMIC_RELEASE);
}

JobQueue::~JobQueue()
{
    Shutdown(kQuitAtOnce);
    DestroyAtomicStack(m_JobStack);
    m_JobStack = nullptr;
    DestroyAtomicQueue(m_PendingGroups);
    m_PendingGroups = nullptr;
}

const Thread* JobQueue::GetWorker(uint32_t i) const
{
    // The records are still being written by worker 0 while it starts the others.
    while (m_ThreadCount != 0 && __atomic_load_n(&m_WorkersStarted, __ATOMIC_ACQUIRE) == 0)
        Thread::Yield();
    return (m_Threads != nullptr && i < m_ThreadCount) ? &m_Threads[i] : nullptr;
}

void JobQueue::ReleaseWorkers(uint32_t jobs)
{
    uint32_t n = std::min(m_ThreadCount, jobs);
    if (n > 0)
        m_WakeSemaphore.Release(static_cast<int32_t>(n));
}

// ---- groups -------------------------------------------------------------------------------------

namespace
{
void StoreDependency(JobGroup* group, const JobFence& dependency)
{
    __atomic_store_n(&group->dependency.group, dependency.group, __ATOMIC_RELAXED);
    __atomic_store_n(&group->dependency.version, dependency.version, __ATOMIC_RELAXED);
}

// The two words may come from different generations of the group; the caller's tag check decides.
JobFence LoadDependency(const JobGroup* group)
{
    JobFence fence;
    fence.group = __atomic_load_n(&group->dependency.group, __ATOMIC_RELAXED);
    fence.version = __atomic_load_n(&group->dependency.version, __ATOMIC_RELAXED);
    return fence;
}
} // namespace

JobGroup* JobQueue::AllocGroup(uint32_t jobCount, const JobFence& dependency)
{
    EnsureJobPools();
    AtomicNode* poolNode = gGroupPool->Pop();
    JobGroup* group;
    if (poolNode == nullptr)
    {
        poolNode = static_cast<AtomicNode*>(MallocWithLabel(sizeof(AtomicNode), kMemThread, 16, "", __LINE__));
        std::memset(static_cast<void*>(poolNode), 0, sizeof(AtomicNode));
        group = VIVOV_NEW(JobGroup, kMemThread);
        poolNode->data[0] = reinterpret_cast<atomic_word>(group);
    }
    else
    {
        group = reinterpret_cast<JobGroup*>(poolNode->data[0]);
    }
    group->poolNode = poolNode;
    poolNode->SetNext(nullptr);

    JobNode* first = nullptr;
    JobNode* previous = nullptr;
    for (uint32_t i = 0; i < jobCount; ++i)
    {
        JobNode* job = PopJobNode();
        job->group = group;
        job->SetNext(nullptr);
        if (previous != nullptr)
            previous->SetNext(job);
        else
            first = job;
        previous = job;
    }
    if (jobCount > 0)
    {
        group->head.Store(first, group->head.LoadTag());
        group->lastJob = previous;
        group->count = jobCount;
    }
    else
    {
        group->lastJob = nullptr;
        group->count = 0;
    }

    group->continuation = nullptr;
    group->continuationData = nullptr;
    StoreDependency(group, dependency);
    group->mode = 0;
    if (group->dependencies != nullptr)
    {
        VIVOV_FREE(kMemTempJobAlloc, group->dependencies);
        group->dependencies = nullptr;
    }
    group->dependencyCount = 0;
    return group;
}

void JobQueue::ReleaseGroup(JobGroup* group)
{
    if (group->dependencies != nullptr)
    {
        VIVOV_FREE(kMemTempJobAlloc, group->dependencies);
        group->dependencies = nullptr;
    }
    gGroupPool->Push(group->poolNode);
}

JobFence JobQueue::ScheduleGroup(JobGroup* group, int mode)
{
    AtomicNode* first;
    uint64_t tag;
    group->head.Load(&first, &tag);
    if (first == nullptr)
        return JobFence();

    JobFence fence;
    fence.group = group;
    fence.version = static_cast<uint32_t>(tag + 2);

    uint32_t n = (group->count & JobGroup::kCountMask) - (group->continuation != nullptr ? 1 : 0);
    AtomicAdd(&m_PendingJobCount, static_cast<int32_t>(n));
    group->mode = static_cast<uint8_t>(mode);

    if (mode == kJobScheduleImmediate)
    {
        JobNode* last = group->lastJob;
        JobFence dependency = group->dependency;
        group->head.Store(nullptr, tag + 1);
        if (dependency.group != nullptr)
            AttachToDependency(dependency, static_cast<JobNode*>(first), last);
        else
            m_JobStack->PushAll(first, last);
    }
    else
    {
        __atomic_fetch_or(&group->count, JobGroup::kPendingReference, __ATOMIC_SEQ_CST);
        m_PendingGroups->Enqueue(group->poolNode);
    }
    ReleaseWorkers(n);
    return fence;
}

void JobQueue::AttachToDependency(JobFence dependency, JobNode* first, JobNode* last)
{
    JobGroup* g = dependency.group;
    uint32_t v = dependency.version;
    while (g != nullptr)
    {
        // Read before the tag: the claim below succeeds only if the group was not recycled since.
        JobFence ownDependency = LoadDependency(g);
        AtomicNode* p;
        uint64_t t;
        g->head.Load(&p, &t);
        if (TagEquals(t, v - 2))
        {
            // Not kicked yet: claim it, park the chain on it and kick its own jobs in turn.
            if (g->head.CompareAndClear(p, t) == nullptr)
            {
                // Someone kicked it meanwhile.
                if (!g->head.PushIfTag(first, last, t + 1))
                    m_JobStack->PushAll(first, last); // and it completed as well
                return;
            }
            JobNode* ownLast = g->lastJob;
            if (!g->head.PushIfTag(first, last, t + 1))
                m_JobStack->PushAll(first, last);
            first = static_cast<JobNode*>(p);
            last = ownLast;
            g = ownDependency.group;
            v = ownDependency.version;
        }
        else if (TagEquals(t, v - 1))
        {
            if (!g->head.PushIfTag(first, last, t))
                m_JobStack->PushAll(first, last);
            return;
        }
        else
        {
            break;
        }
    }
    m_JobStack->PushAll(first, last);
}

int JobQueue::TryClaimGroup(JobGroup* group, JobNode* first, uint64_t tag, uint32_t decrement)
{
    if (first != nullptr && group->head.CompareAndClear(first, tag) != nullptr)
    {
        JobFence dependency = group->dependency;
        JobNode* last = group->lastJob;
        if (dependency.group != nullptr)
        {
            AttachToDependency(dependency, first, last);
        }
        else
        {
            int result = 1;
            if (first != last)
            {
                m_JobStack->PushAll(first->NextJob(), last);
                result = -1;
            }
            ExecuteJob(first, tag + 2, decrement);
            return result;
        }
    }
    if (decrement & JobGroup::kPendingReference)
        DropPendingReference(group);
    return 0;
}

void JobQueue::DropPendingReference(JobGroup* group)
{
    uint32_t c = __atomic_add_fetch(&group->count, JobGroup::kPendingReference, __ATOMIC_SEQ_CST);
    if (c == 0)
    {
        // The completing thread may still be inside its head exchange: wait for the even tag.
        while (group->GetTag() & 1)
            ThreadPause();
        ReleaseGroup(group);
    }
}

bool JobQueue::ExecuteJob(JobNode* job, uint64_t completionTag, uint32_t decrement)
{
    AtomicDecrement(&m_PendingJobCount);
    JobGroup* group = job->group;
    uint32_t flags = job->GetFlags();
    // Read everything of the group before the count drops: afterwards another thread may
    // complete and recycle it.
    JobFunc continuation = group->continuation;
    void* continuationData = group->continuationData;
    bool abandoning = AtomicLoad(&m_Abandoning) != 0;

    if (!abandoning)
    {
        const JobFence& dependency = (flags & JobNode::kDependencyFromArray) ? group->dependencies[flags & JobNode::kIndexMask] : group->dependency;
        if (dependency.group != nullptr)
        {
            JobFence copy = dependency;
            ResolveDependency(copy);
        }
        if (flags & JobNode::kCallWithIndex)
            reinterpret_cast<JobForEachFunc>(job->GetFunction())(job->GetUserData(), flags & JobNode::kIndexMask);
        else
            reinterpret_cast<JobFunc>(job->GetFunction())(job->GetUserData());
    }

    uint32_t c = __atomic_sub_fetch(&group->count, decrement, __ATOMIC_SEQ_CST);
    if (continuation != nullptr && (c & JobGroup::kCountMask) == 1)
    {
        if (!abandoning)
            continuation(continuationData);
        c = __atomic_sub_fetch(&group->count, 1u, __ATOMIC_SEQ_CST);
    }
    else if ((c & JobGroup::kCountMask) != 0)
    {
        PushJobNode(job);
        return false;
    }

    AtomicNode* waiters = group->head.Exchange(completionTag);
    WakeWaiters(waiters);
    if (c == 0)
        ReleaseGroup(group);
    PushJobNode(job);
    return true;
}

void JobQueue::WakeWaiters(AtomicNode* list)
{
    JobNode* firstJob = nullptr;
    JobNode* lastJob = nullptr;
    uint32_t jobs = 0;
    JobNode* firstWake = nullptr;
    JobNode* lastWake = nullptr;
    for (JobNode* node = static_cast<JobNode*>(list); node != nullptr;)
    {
        JobNode* next = node->NextJob();
        if (node->GetFunction() == reinterpret_cast<void*>(&WakeUpMarker))
        {
            node->SetNext(firstWake);
            firstWake = node;
            if (lastWake == nullptr)
                lastWake = node;
            static_cast<JobWaitRecord*>(node->GetUserData())->semaphore.Signal();
        }
        else
        {
            node->SetNext(nullptr);
            if (lastJob != nullptr)
                lastJob->SetNext(node);
            else
                firstJob = node;
            lastJob = node;
            ++jobs;
        }
        node = next;
    }
    if (firstJob != nullptr)
    {
        m_JobStack->PushAll(firstJob, lastJob);
        ReleaseWorkers(jobs);
    }
    if (firstWake != nullptr)
        gJobPool->PushAll(firstWake, lastWake);
}

void JobQueue::KickGroupChain(JobGroup* first, JobGroup* last)
{
    uint32_t jobs = 0;
    for (AtomicNode* node = first->poolNode;; node = node->Next())
    {
        JobGroup* g = reinterpret_cast<JobGroup*>(node->data[0]);
        jobs += (g->count & JobGroup::kCountMask) - (g->continuation != nullptr ? 1 : 0);
        if (g == last)
            break;
    }
    AtomicAdd(&m_PendingJobCount, static_cast<int32_t>(jobs));
    m_PendingGroups->EnqueueAll(first->poolNode, last->poolNode);
    ReleaseWorkers(jobs);
}

bool JobQueue::ExecuteOneJob()
{
    JobNode* job = static_cast<JobNode*>(m_JobStack->Pop());
    if (job == nullptr)
        return false;
    // The group cannot complete while this job is out, so its tag is the kicked one (T + 1).
    ExecuteJob(job, job->group->GetTag() + 1, 1);
    return true;
}

bool JobQueue::KickOnePendingGroup()
{
    AtomicNode* node = m_PendingGroups->Dequeue();
    if (node == nullptr)
        return false;
    // The queue hands back another node than the one appended: it now carries the group.
    JobGroup* group = reinterpret_cast<JobGroup*>(node->data[0]);
    group->poolNode = node;
    node->SetNext(nullptr);

    AtomicNode* first;
    uint64_t tag;
    group->head.Load(&first, &tag);
    if (first != nullptr && (tag & 1) == 0)
        TryClaimGroup(group, static_cast<JobNode*>(first), tag, JobGroup::kPendingReference | 1);
    else
        DropPendingReference(group); // already kicked by a waiter or through a dependency
    return true;
}

// ---- workers ------------------------------------------------------------------------------------

void* JobQueue::FirstWorkerEntry(void* userData)
{
    JobQueue* queue = static_cast<JobQueue*>(userData);
    queue->StartRemainingWorkers();
    queue->WorkerLoop();
    return nullptr;
}

void* JobQueue::WorkerEntry(void* userData)
{
    static_cast<JobQueue*>(userData)->WorkerLoop();
    return nullptr;
}

void JobQueue::WorkerLoop()
{
    const int32_t spinLimit = gIdleSpinLimit[0];
    AtomicIncrement(&m_ActiveWorkerCount);
    int32_t spins = 0;
    while (AtomicLoad(&m_QuitMode) != kQuitAtOnce)
    {
        if (ExecuteOneJob() || KickOnePendingGroup())
        {
            spins = 0;
            continue;
        }
        if (AtomicLoad(&m_QuitMode) == kQuitFinishWork)
            break;
        if (spins != spinLimit && AtomicLoad(&m_PendingJobCount) >= AtomicLoad(&m_ActiveWorkerCount))
        {
            Thread::Sleep(0);
            ++spins;
            continue;
        }
        AtomicDecrement(&m_ActiveWorkerCount);
        m_WakeSemaphore.Wait();
        AtomicIncrement(&m_ActiveWorkerCount);
        spins = 0;
    }
    AtomicDecrement(&m_ActiveWorkerCount);
}

// ---- waiting ------------------------------------------------------------------------------------

void JobQueue::WaitForJobGroup(JobGroup* group, uint32_t version)
{
    if (group == nullptr)
        return;
    AtomicNode* first;
    uint64_t tag;
    group->head.Load(&first, &tag);
    if (TagEquals(tag, version - 2))
    {
        // Nobody took it yet: run it here.
        if (TryClaimGroup(group, static_cast<JobNode*>(first), tag, 1) > 0)
            return;
        tag = group->GetTag();
    }
    const bool mainThread = CurrentThread::IsMainThread();
    while (TagEquals(tag, version - 1))
    {
        JobNode* job = static_cast<JobNode*>(m_JobStack->Pop());
        if (job != nullptr)
        {
            JobGroup* jobGroup = job->group;
            if (ExecuteJob(job, jobGroup->GetTag() + 1, 1) && jobGroup == group)
                return;
        }
        else if (mainThread)
        {
            JobWaitRecord* record = GetThreadWaitRecord();
            if (AddWaiter(group, version, record))
                record->semaphore.WaitForSignal();
        }
        else
        {
            ThreadPause();
            Thread::Yield();
        }
        tag = group->GetTag();
    }
}

bool JobQueue::AddWaiter(JobGroup* group, uint32_t version, JobWaitRecord* record)
{
    uint64_t tag = group->GetTag();
    if (!TagEquals(tag, version - 1))
        return false;
    JobNode* node = PopJobNode();
    node->SetFunction(reinterpret_cast<void*>(&WakeUpMarker));
    node->SetUserData(record);
    node->SetFlags(0);
    node->group = nullptr;
    if (group->head.PushIfTag(node, node, tag))
        return true;
    PushJobNode(node);
    return false;
}

JobFence JobQueue::CreateDependencyGroup(const JobFence* fences, uint32_t count)
{
    JobGroup* group = AllocGroup(count, JobFence());
    group->dependencies = static_cast<JobFence*>(MallocWithLabel(sizeof(JobFence) * count, kMemTempJobAlloc, 16, "", __LINE__));
    for (uint32_t i = 0; i < count; ++i)
        group->dependencies[i] = fences[i];
    group->dependencyCount = count;

    AtomicNode* first;
    uint64_t tag;
    group->head.Load(&first, &tag);
    JobNode* job = static_cast<JobNode*>(first);
    for (uint32_t i = 0; i < count; ++i, job = job->NextJob())
    {
        job->SetFunction(reinterpret_cast<void*>(&DoNothingForIndex));
        job->SetUserData(group);
        job->SetFlags(i | JobNode::kCallWithIndex | JobNode::kDependencyFromArray);
    }

    AtomicAdd(&m_PendingJobCount, static_cast<int32_t>(count));
    group->head.Store(nullptr, tag + 1);
    job = static_cast<JobNode*>(first);
    for (uint32_t i = 0; i < count; ++i)
    {
        JobNode* next = job->NextJob();
        if (fences[i].group != nullptr)
            AttachToDependency(fences[i], job, job);
        else
            m_JobStack->Push(job);
        job = next;
    }
    ReleaseWorkers(count);

    JobFence fence;
    fence.group = group;
    fence.version = static_cast<uint32_t>(tag + 2);
    return fence;
}

void JobQueue::ResolveDependency(const JobFence& dependency)
{
    JobGroup* group = dependency.group;
    uint32_t version = dependency.version;
    AtomicNode* first;
    uint64_t tag;
    group->head.Load(&first, &tag);
    if (TagEquals(tag, version - 2))
    {
        ErrorString("JobQueue::ResolveDependency should no longer be used. (-2)");
        if (TryClaimGroup(group, static_cast<JobNode*>(first), tag, 1) > 0)
            return;
        tag = group->GetTag();
    }
    // Logged once per resolve, not once per pass: a long wait would otherwise flood the log.
    bool logged = false;
    while (TagEquals(tag, version - 1))
    {
        if (!logged)
        {
            ErrorString("JobQueue::ResolveDependency should no longer be used. (-1)");
            logged = true;
        }
        JobNode* job = static_cast<JobNode*>(m_JobStack->Pop());
        if (job != nullptr)
        {
            JobGroup* jobGroup = job->group;
            if (ExecuteJob(job, jobGroup->GetTag() + 1, 1) && jobGroup == group)
                return;
        }
        else
        {
            ThreadPause();
            Thread::Yield();
        }
        tag = group->GetTag();
    }
}

// ---- shutdown and priorities --------------------------------------------------------------------

void JobQueue::Shutdown(int quitMode)
{
    int32_t expected = kQuitNone;
    if (!AtomicCompareExchangeObserve(&m_QuitMode, static_cast<int32_t>(quitMode), &expected))
        return;
    m_WakeSemaphore.Release(static_cast<int32_t>(m_ThreadCount));
    for (uint32_t i = 0; i < m_ThreadCount; ++i)
        m_Threads[i].WaitForExit();
    for (uint32_t i = 0; i < m_ThreadCount; ++i)
        m_Threads[i].~Thread();
    if (m_Threads != nullptr)
        VIVOV_FREE(kMemThread, m_Threads);
    m_Threads = nullptr;
    m_ThreadCount = 0;
    AbandonQueuedWork();
}

void JobQueue::AbandonQueuedWork()
{
    // Queued jobs are completed without being run. Completing one may release dependent jobs onto
    // the stack, and kicking a pending group may park its jobs on another group's waiting list, so
    // go on until neither finds anything.
    AtomicStore(&m_Abandoning, 1);
    while (ExecuteOneJob() || KickOnePendingGroup())
    {
    }
    // Work handed over later still runs on the threads that wait for it.
    AtomicStore(&m_Abandoning, 0);
}

void JobQueue::SetThreadPriority(int priority)
{
    Mutex::AutoLock lock(m_StartLock);
    for (uint32_t i = 0; i < m_ThreadCount; ++i)
        m_Threads[i].SetPriority(priority);
}

void JobQueue::SetThreadPriority(ThreadId thread, int priority)
{
    Mutex::AutoLock lock(m_StartLock);
    for (uint32_t i = 0; i < m_ThreadCount; ++i)
    {
        if (pthread_equal(m_Threads[i].GetThreadId(), thread))
        {
            m_Threads[i].SetPriority(priority);
            return;
        }
    }
}

// ---- scheduling on the main queue ---------------------------------------------------------------

static inline int ModeFromFlags(int flags) { return flags & ~2; }

static JobFence ScheduleSingle(JobFunc function, void* userData, const JobFence& dependency, int flags)
{
    JobGroup* group = JobQueue::AllocGroup(1, dependency);
    AtomicNode* first;
    uint64_t tag;
    group->head.Load(&first, &tag);
    JobNode* job = static_cast<JobNode*>(first);
    job->SetFunction(reinterpret_cast<void*>(function));
    job->SetUserData(userData);
    job->SetFlags(0);
    return gMainQueue->ScheduleGroup(group, ModeFromFlags(flags));
}

void ScheduleJob(JobFence& fence, JobFunc function, void* userData, int flags)
{
    fence.Complete();
    fence = ScheduleSingle(function, userData, JobFence(), flags);
}

void ScheduleJobDepends(JobFence& fence, JobFunc function, void* userData, const JobFence& dependency, int flags)
{
    JobFence dep = dependency; // the caller may pass the fence itself as its own dependency
    fence.Complete();
    fence = ScheduleSingle(function, userData, dep, flags);
}

JobFence ScheduleJobWithoutFence(JobFunc function, void* userData, int flags)
{
    return ScheduleSingle(function, userData, JobFence(), flags);
}

void ScheduleJobForEachDepends(JobFence& fence, JobForEachFunc function, void* userData, uint32_t count,
                               const JobFence& dependency, JobFunc combine, int flags)
{
    JobFence dep = dependency;
    fence.Complete();
    JobGroup* group = JobQueue::AllocGroup(count, dep);
    if (count == 0)
    {
        // Nothing to run: the group goes straight back to the pool.
        JobQueue::ReleaseGroup(group);
        return;
    }
    AtomicNode* first;
    uint64_t tag;
    group->head.Load(&first, &tag);
    JobNode* job = static_cast<JobNode*>(first);
    for (uint32_t i = 0; i < count; ++i, job = job->NextJob())
    {
        job->SetFunction(reinterpret_cast<void*>(function));
        job->SetUserData(userData);
        job->SetFlags(i | JobNode::kCallWithIndex);
    }
    if (combine != nullptr)
    {
        group->continuation = combine;
        group->continuationData = userData;
        group->count = group->count + 1;
    }
    fence = gMainQueue->ScheduleGroup(group, ModeFromFlags(flags));
}

void ScheduleJobForEach(JobFence& fence, JobForEachFunc function, void* userData, uint32_t count, JobFunc combine, int flags)
{
    ScheduleJobForEachDepends(fence, function, userData, count, JobFence(), combine, flags);
}

void ScheduleDifferentJobs(JobFence& fence, const JobDescription* jobs, uint32_t count, const JobFence& dependency, int flags)
{
    if (count == 0)
        return;
    JobFence dep = dependency;
    fence.Complete();
    JobGroup* group = JobQueue::AllocGroup(count, dep);
    AtomicNode* first;
    uint64_t tag;
    group->head.Load(&first, &tag);
    JobNode* job = static_cast<JobNode*>(first);
    for (uint32_t i = 0; i < count; ++i, job = job->NextJob())
    {
        job->SetFunction(reinterpret_cast<void*>(jobs[i].function));
        job->SetUserData(jobs[i].userData);
        job->SetFlags(0);
    }
    fence = gMainQueue->ScheduleGroup(group, ModeFromFlags(flags));
}

void CompleteJobFences(const JobFence* fences, uint32_t count)
{
    if (count == 0)
        return;
    JobFence combined = gMainQueue->CreateDependencyGroup(fences, count);
    combined.Complete();
}

void CombineJobFences(JobFence& outFence, JobBatch& batch, const JobFence* fences, uint32_t count)
{
    if (count == 0)
    {
        outFence = JobFence();
        return;
    }
    bool allEqual = true;
    for (uint32_t i = 1; i < count && allEqual; ++i)
        allEqual = fences[i] == fences[0];
    if (allEqual)
    {
        outFence = fences[0];
        return;
    }
    batch.Kick();
    outFence = gMainQueue->CreateDependencyGroup(fences, count);
}

uint32_t GetJobWorkerCount()
{
    return gMainQueue != nullptr ? gMainQueue->GetThreadCount() : 0;
}

bool RunOneQueuedJob()
{
    if (gMainQueue == nullptr)
        return false;
    return gMainQueue->ExecuteOneJob() || gMainQueue->KickOnePendingGroup();
}

// ---- the main queue -----------------------------------------------------------------------------

void SetProcessorCountHook(ProcessorCountFunc hook)
{
    gProcessorCountHook = hook;
}

int GetJobProcessorCount()
{
    if (gProcessorCountHook != nullptr)
        return gProcessorCountHook();
    static int cached = 0;
    if (cached <= 0)
    {
        long n = sysconf(_SC_NPROCESSORS_ONLN);
        if (n > 0)
            cached = static_cast<int>(n);
    }
    return cached > 0 ? cached : 1;
}

uint32_t ComputeJobWorkerCount(int requested, int processorCount)
{
    int count = requested == -1 ? processorCount - 1 : requested;
    count = std::clamp(count, 0, 128);
    return static_cast<uint32_t>(std::max(count, 1));
}

JobQueue* CreateJobQueue(const char* groupName, const char* threadName, int workerCount)
{
    EnsureJobPools();
    uint32_t count = ComputeJobWorkerCount(workerCount, workerCount == -1 ? GetJobProcessorCount() : 0);
    gMainQueue = VIVOV_NEW(JobQueue, kMemJobScheduler, count, static_cast<size_t>(0x40000), -1, 0, groupName, threadName);
    return gMainQueue;
}

void DestroyJobQueue()
{
    if (gMainQueue != nullptr)
    {
        VIVOV_DELETE(gMainQueue, kMemJobScheduler);
        gMainQueue = nullptr;
    }
    if (gGroupPool != nullptr)
    {
        while (AtomicNode* node = gGroupPool->Pop())
        {
            JobGroup* group = reinterpret_cast<JobGroup*>(node->data[0]);
            if (group->dependencies != nullptr)
                VIVOV_FREE(kMemTempJobAlloc, group->dependencies);
            VIVOV_DELETE(group, kMemThread);
            VIVOV_FREE(kMemThread, node);
        }
        DestroyAtomicStack(gGroupPool);
        gGroupPool = nullptr;
    }
    if (gJobPool != nullptr)
    {
        while (AtomicNode* node = gJobPool->Pop())
            VIVOV_FREE(kMemThread, node);
        DestroyAtomicStack(gJobPool);
        gJobPool = nullptr;
    }
}

JobQueue* GetJobQueue()
{
    return gMainQueue;
}
