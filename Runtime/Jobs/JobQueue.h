#pragma once
// The job system: short functions ("jobs") run on a pool of worker threads.
//
// Jobs are scheduled in groups. Each scheduled group is named by a JobFence; waiting on a fence
// lets the waiting thread run other queued jobs meanwhile. A group may wait for another group (or
// several), a parallel-for group runs one job per index and then an optional combine step, and a
// JobBatch (JobBatch.h) collects deferred groups and hands them over together.
//
// The queues are lock-free: groups and jobs live in intrusive lists changed by atomic operations
// (Runtime/Threads/AtomicContainers.h), and idle workers sleep on a capped counting semaphore. Every
// operation declared here may be called from any thread, including from inside a job.

#include <cstddef>
#include <cstdint>
#include "Runtime/Jobs/CappedSemaphore.h"
#include "Runtime/Threads/AtomicContainers.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Threads/Mutex.h"

class Thread;
class JobQueue;
struct JobGroup;

typedef void (*JobFunc)(void* userData);
typedef void (*JobForEachFunc)(void* userData, uint32_t index);

// Scheduling flags. Bit 1 (value 2) is accepted and ignored.
enum JobScheduleFlags
{
    kJobScheduleDeferred = 0,  // the group goes through the queue's pending groups
    kJobScheduleImmediate = 1, // the jobs go straight onto the job stack
};

// Handle of a scheduled group. The empty fence {null, 0} means "nothing to wait for" or "no
// dependency". A fence stays meaningful after its group has been recycled: it then reads as done.
struct JobFence
{
    JobGroup* group = nullptr;
    uint32_t version = 0;

    bool IsEmpty() const { return group == nullptr; }
    // Waits for the group (helping with other jobs meanwhile), then clears the fence.
    void Complete();
    // Waits for the group and keeps the fence.
    void Wait() const;

    bool operator==(const JobFence& o) const { return group == o.group && version == o.version; }
    bool operator!=(const JobFence& o) const { return !(*this == o); }
};

// True for an empty fence, or when its group is neither waiting to be kicked nor running.
bool IsJobFenceDone(const JobFence& fence);

// ---- scheduling on the main queue ---------------------------------------------------------------
// Each operation that takes a fence first completes the group the fence still names, then stores
// the fence of the new group in it.

void ScheduleJob(JobFence& fence, JobFunc function, void* userData, int flags);
void ScheduleJobDepends(JobFence& fence, JobFunc function, void* userData, const JobFence& dependency, int flags);
JobFence ScheduleJobWithoutFence(JobFunc function, void* userData, int flags);
// count jobs, job i called with index i; combine (may be null) runs once after all of them, on the
// thread that finished the last one, with the same user data.
void ScheduleJobForEach(JobFence& fence, JobForEachFunc function, void* userData, uint32_t count, JobFunc combine, int flags);
void ScheduleJobForEachDepends(JobFence& fence, JobForEachFunc function, void* userData, uint32_t count,
                               const JobFence& dependency, JobFunc combine, int flags);

struct JobDescription
{
    JobFunc function;
    void* userData;
};
// One group of count distinct jobs. Count 0 does nothing and leaves the fence as it was.
void ScheduleDifferentJobs(JobFence& fence, const JobDescription* jobs, uint32_t count, const JobFence& dependency, int flags);

// Waits until every fence is done (count 0: returns at once).
void CompleteJobFences(const JobFence* fences, uint32_t count);
class JobBatch;
// One fence that is done when all of the given ones are. Count 0 gives the empty fence; one fence,
// or fences that are all equal, give a copy of the first; otherwise the batch is kicked first.
void CombineJobFences(JobFence& outFence, JobBatch& batch, const JobFence* fences, uint32_t count);

// Worker threads of the main queue (0 when there is none).
uint32_t GetJobWorkerCount();
// The calling thread runs one job of the main queue's stack, or kicks one pending group. False when
// neither was possible or there is no main queue.
bool RunOneQueuedJob();

// ---- queue internals ----------------------------------------------------------------------------

// One job. The link and the three payload words of AtomicNode carry next, function, user data and
// flags; the owning group follows.
struct JobNode : AtomicNode
{
    static constexpr uint32_t kIndexMask = 0x1FFFFFFF;
    static constexpr uint32_t kCallWithIndex = 0x20000000;
    static constexpr uint32_t kDependencyFromArray = 0x80000000;

    JobGroup* group;

    JobNode* NextJob() const { return static_cast<JobNode*>(Next()); }
    void* GetFunction() const { return reinterpret_cast<void*>(data[0]); }
    void SetFunction(void* f) { data[0] = reinterpret_cast<atomic_word>(f); }
    void* GetUserData() const { return reinterpret_cast<void*>(data[1]); }
    void SetUserData(void* u) { data[1] = reinterpret_cast<atomic_word>(u); }
    uint32_t GetFlags() const { return static_cast<uint32_t>(data[2]); }
    void SetFlags(uint32_t f) { data[2] = static_cast<atomic_word>(f); }
};

// The unit of scheduling. Its head is a {pointer, tag} pair: before the kick the pointer is the
// job list, after it the list of waiters (dependent jobs and wake-up nodes), null once complete.
//
// Version rule: the tag only grows and survives recycling. A group handed out with tag T gives
// fences of version T + 2; the kick sets T + 1 and completion T + 2. For a fence {group, v} the
// low 32 bits of the tag equal v - 2 while the group waits for its kick, v - 1 while it runs, and
// anything else means done, so every fence of an earlier use reads as done.
struct alignas(16) JobGroup
{
    static constexpr uint32_t kPendingReference = 0x80000000;
    static constexpr uint32_t kCountMask = 0x7FFFFFFF;

    TaggedList head;
    // Jobs not yet finished (+1 while a continuation waits), bit 31 = pending reference: the group
    // sits in a pending queue or an unkicked batch and must not be recycled before it is dropped.
    volatile uint32_t count = 0;
    JobNode* lastJob = nullptr;
    JobFunc continuation = nullptr;
    void* continuationData = nullptr;
    AtomicNode* poolNode = nullptr; // carries this group (payload word 0 points back here)
    JobFence* dependencies = nullptr; // TempJobAlloc; only for combined-dependency groups
    // Written when the group is (re)allocated and read by schedulers attaching to a fence of it
    // that may be stale, before they check the head's tag: both sides go through
    // StoreDependency/LoadDependency (atomic word accesses), never a plain copy, so a recycle
    // racing with an attach is a stale read the tag check then refuses, not a data race.
    JobFence dependency;
    uint32_t dependencyCount = 0;
    uint8_t mode = 0;

    uint64_t GetTag() { return head.LoadTag(); }
};

// A thread's record for sleeping while it waits for a group (the main thread only).
struct JobWaitRecord;

class JobQueue
{
public:
    enum QuitMode
    {
        kQuitNone = 0,
        kQuitAtOnce = 1,       // queued jobs are abandoned (their fences still complete)
        kQuitFinishWork = 2,   // workers finish the work they can find, then quit
    };

    // Starts threadCount workers named "<groupName>.<threadName> <index>". firstProcessor < 0: no
    // affinity. The global node pools must exist (CreateJobQueue makes them).
    // Only worker 0 is started by the constructor; it starts the others before it takes any job,
    // so the thread that makes the queue pays for one thread start instead of one per worker.
    // Jobs may be scheduled at once: they wait on the job stack until a worker is up.
    JobQueue(uint32_t threadCount, size_t tempAllocatorSize, int firstProcessor, int flags, const char* groupName, const char* threadName);
    ~JobQueue();
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    // A group of jobCount linked job nodes (their function and data still to be filled in).
    static JobGroup* AllocGroup(uint32_t jobCount, const JobFence& dependency);
    // Returns an allocated group that was never scheduled to the pool.
    static void ReleaseGroup(JobGroup* group);

    JobFence ScheduleGroup(JobGroup* group, int mode);
    void AttachToDependency(JobFence dependency, JobNode* first, JobNode* last);
    // > 0: the group is complete (this thread ran its single job); -1: claimed and started; 0: not
    // claimed or handed to its dependency.
    int TryClaimGroup(JobGroup* group, JobNode* first, uint64_t tag, uint32_t decrement);
    bool ExecuteJob(JobNode* job, uint64_t completionTag, uint32_t decrement);
    void WakeWaiters(AtomicNode* list);
    // Hands over a chain of deferred groups linked through their pool nodes.
    void KickGroupChain(JobGroup* first, JobGroup* last);
    bool ExecuteOneJob();
    bool KickOnePendingGroup();
    void WaitForJobGroup(JobGroup* group, uint32_t version);
    bool AddWaiter(JobGroup* group, uint32_t version, JobWaitRecord* record);
    JobFence CreateDependencyGroup(const JobFence* fences, uint32_t count);
    void ResolveDependency(const JobFence& dependency);
    void Shutdown(int quitMode);
    void SetThreadPriority(int priority);
    void SetThreadPriority(ThreadId thread, int priority);

    uint32_t GetThreadCount() const { return m_ThreadCount; }
    int32_t GetPendingJobCount() const { return AtomicLoad(&m_PendingJobCount); }
    int32_t GetActiveWorkerCount() const { return AtomicLoad(&m_ActiveWorkerCount); }
    int32_t GetQuitMode() const { return AtomicLoad(&m_QuitMode); }
    // Waits, if needed, until every worker has been started (or failed to start).
    const Thread* GetWorker(uint32_t i) const;
    CappedSemaphore& GetWakeSemaphore() { return m_WakeSemaphore; }

private:
    static void* WorkerEntry(void* userData);
    // Worker 0: starts the other workers, then works like them.
    static void* FirstWorkerEntry(void* userData);
    bool StartWorker(uint32_t index, void* (*entry)(void*));
    void StartRemainingWorkers();
    void WorkerLoop();
    void ReleaseWorkers(uint32_t jobs);
    void DropPendingReference(JobGroup* group);
    // Completes every job still queued without running it, so that no fence of this queue is left
    // waiting after its workers are gone.
    void AbandonQueuedWork();

    AtomicStack* m_JobStack = nullptr;
    AtomicQueue* m_PendingGroups = nullptr;
    uint32_t m_ThreadCount = 0;
    Thread* m_Threads = nullptr;
    // Held while a worker record is being started and while priorities are set, so that a level
    // set during the start reaches every worker exactly as if all had been running.
    mutable Mutex m_StartLock;
    // 1 once every worker record has been started (or has failed to start); set with release.
    volatile int32_t m_WorkersStarted = 0;
    int m_FirstProcessor = -1;
    CappedSemaphore m_WakeSemaphore;
    volatile int32_t m_PendingJobCount = 0;
    volatile int32_t m_ActiveWorkerCount = 0;
    volatile int32_t m_QuitMode = kQuitNone;
    volatile int32_t m_Abandoning = 0;
    const char* m_GroupName;
    const char* m_ThreadName;
};

// The global node pools and the main queue. count -1 = processor count - 1; the count is clamped
// to 0..128 and then raised to at least 1.
JobQueue* CreateJobQueue(const char* groupName, const char* threadName, int workerCount);
// Destroys the main queue and frees every pooled group and job node.
void DestroyJobQueue();
JobQueue* GetJobQueue();

// The processor count of the device (Part of the host layer). A hook lets the host supply it; the
// default asks the system.
typedef int (*ProcessorCountFunc)();
void SetProcessorCountHook(ProcessorCountFunc hook);
int GetJobProcessorCount();
// The worker count CreateJobQueue chooses for a requested count (-1 = processor count - 1).
uint32_t ComputeJobWorkerCount(int requested, int processorCount);
