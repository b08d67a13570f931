#include "Runtime/Jobs/BackgroundJobQueue.h"

#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Threads/Thread.h"

BackgroundJobQueue::BackgroundJobQueue()
{
    m_Queue = VIVOV_NEW(JobQueue, kMemJobScheduler, kWorkerCount, static_cast<size_t>(0x8000), -1, 0, "Background Job", "Worker");
    m_Queue->SetThreadPriority(0);
    m_MainThreadJobs = CreateAtomicQueue(kMemThread);
    m_FreeNodes = CreateAtomicStack();
}

BackgroundJobQueue::~BackgroundJobQueue()
{
    m_Queue->Shutdown(JobQueue::kQuitFinishWork);
    VIVOV_DELETE(m_Queue, kMemJobScheduler);
    m_Queue = nullptr;

    while (AtomicNode* node = m_MainThreadJobs->Dequeue())
        m_FreeNodes->Push(node);
    while (AtomicNode* node = m_FreeNodes->Pop())
    {
        VIVOV_FREE(kMemThread, reinterpret_cast<void*>(node->data[0]));
        VIVOV_FREE(kMemThread, node);
    }
    DestroyAtomicQueue(m_MainThreadJobs);
    DestroyAtomicStack(m_FreeNodes);
}

void BackgroundJobQueue::ScheduleMainThreadJob(JobFunc function, void* userData)
{
    AtomicNode* node = m_FreeNodes->Pop();
    if (node == nullptr)
    {
        node = static_cast<AtomicNode*>(MallocWithLabel(sizeof(AtomicNode), kMemThread, 16, "", __LINE__));
        std::memset(static_cast<void*>(node), 0, sizeof(AtomicNode));
        node->data[0] = reinterpret_cast<atomic_word>(MallocWithLabel(sizeof(MainThreadJob), kMemThread, 16, "", __LINE__));
    }
    MainThreadJob* job = reinterpret_cast<MainThreadJob*>(node->data[0]);
    job->function = function;
    job->userData = userData;
    m_MainThreadJobs->Enqueue(node);
}

void BackgroundJobQueue::ExecuteMainThreadJobs()
{
    // The queue hands back nodes whose payload moved one node back; each returned node carries
    // exactly one job record, which it keeps on the free stack.
    while (AtomicNode* node = m_MainThreadJobs->Dequeue())
    {
        MainThreadJob* job = reinterpret_cast<MainThreadJob*>(node->data[0]);
        job->function(job->userData);
        m_FreeNodes->Push(node);
    }
}

// ---- background jobs ----------------------------------------------------------------------------

JobFence ScheduleBackgroundJob(BackgroundJobQueue* queue, JobFunc function, void* userData, const JobFence& dependency, int mode)
{
    JobGroup* group = JobQueue::AllocGroup(1, dependency);
    JobNode* job = static_cast<JobNode*>(group->head.LoadPointer());
    job->SetFunction(reinterpret_cast<void*>(function));
    job->SetUserData(userData);
    job->SetFlags(0);
    return queue->GetQueue()->ScheduleGroup(group, mode & ~2);
}

static void RunPriorityJob(void* userData)
{
    PriorityJob* job = static_cast<PriorityJob*>(userData);
    job->mutex.Lock();
    job->runningThread = Thread::GetCurrentThreadId();
    if (job->priority != 0 && job->queue != nullptr)
        job->queue->SetThreadPriority(job->runningThread, job->priority);
    job->running = true;
    job->mutex.Unlock();

    job->function(job->userData);

    job->mutex.Lock();
    if (job->priority != 0 && job->queue != nullptr)
        job->queue->SetThreadPriority(job->runningThread, 0);
    job->running = false;
    job->mutex.Unlock();
}

JobFence ScheduleBackgroundPriorityJob(BackgroundJobQueue* queue, PriorityJob* job, const JobFence& dependency, int mode)
{
    job->queue = queue->GetQueue();
    return ScheduleBackgroundJob(queue, &RunPriorityJob, job, dependency, mode);
}

void PriorityJob::SetPriority(int32_t newPriority)
{
    if (newPriority == priority)
        return;
    Mutex::AutoLock lock(mutex);
    priority = newPriority;
    if (running && queue != nullptr)
        queue->SetThreadPriority(runningThread, newPriority);
}

void ScheduleMainThreadJob(BackgroundJobQueue* queue, JobFunc function, void* userData)
{
    queue->ScheduleMainThreadJob(function, userData);
}

void ExecuteMainThreadJobs(BackgroundJobQueue* queue)
{
    queue->ExecuteMainThreadJobs();
}
