#pragma once
// The background queue runs long work on 16 low-priority workers ("Background Job.Worker <i>") and
// carries the queue of jobs that must run on the main thread, which the player loop drains once a
// frame ("EarlyUpdate/ExecuteMainThreadJobs").

#include <cstdint>
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Threads/Mutex.h"

class BackgroundJobQueue
{
public:
    static constexpr uint32_t kWorkerCount = 16;

    BackgroundJobQueue();
    // Lets the workers finish what they can find, then frees the main-thread job nodes; jobs still
    // queued for the main thread are dropped without running.
    ~BackgroundJobQueue();
    BackgroundJobQueue(const BackgroundJobQueue&) = delete;
    BackgroundJobQueue& operator=(const BackgroundJobQueue&) = delete;

    JobQueue* GetQueue() const { return m_Queue; }
    uint32_t GetWorkerCount() const { return m_Queue != nullptr ? m_Queue->GetThreadCount() : 0; }

    // Any thread: queues function(userData) for the next ExecuteMainThreadJobs.
    void ScheduleMainThreadJob(JobFunc function, void* userData);
    // Main thread: runs every queued main-thread job, including those queued while it runs.
    void ExecuteMainThreadJobs();

private:
    struct MainThreadJob
    {
        JobFunc function;
        void* userData;
    };

    JobQueue* m_Queue = nullptr;
    AtomicQueue* m_MainThreadJobs = nullptr; // node payload word 0: a MainThreadJob
    AtomicStack* m_FreeNodes = nullptr;       // each node keeps its MainThreadJob
};

// A background job whose worker runs at the job's priority while it runs it. The record is the
// job's user data and must outlive the job.
struct PriorityJob
{
    JobFunc function = nullptr;
    void* userData = nullptr;
    Mutex mutex;
    int32_t priority = 0; // thread priority level (0 = lowest)
    bool running = false;
    ThreadId runningThread{};
    JobQueue* queue = nullptr;

    // Changes the priority; applied at once to the worker that runs the job.
    void SetPriority(int32_t newPriority);
};

// A one-job group on the background queue (callers use mode 0, deferred).
JobFence ScheduleBackgroundJob(BackgroundJobQueue* queue, JobFunc function, void* userData, const JobFence& dependency, int mode);
JobFence ScheduleBackgroundPriorityJob(BackgroundJobQueue* queue, PriorityJob* job, const JobFence& dependency, int mode);

void ScheduleMainThreadJob(BackgroundJobQueue* queue, JobFunc function, void* userData);
void ExecuteMainThreadJobs(BackgroundJobQueue* queue);
