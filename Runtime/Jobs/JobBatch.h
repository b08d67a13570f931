#pragma once
// A batch collects deferred job groups and hands them to the main queue together when kicked.
// Until the kick the groups' fences read as "not kicked"; a thread that waits on one of them
// claims the group and runs it itself. A batch belongs to one thread at a time.

#include <cstdint>
#include "Runtime/Jobs/JobQueue.h"

class JobBatch
{
public:
    // maximumJobCount: -1 = never kick automatically; -2 = the main queue's worker count (at least
    // 1); otherwise the batch kicks itself once that many jobs were added.
    explicit JobBatch(int flags = 0, int32_t maximumJobCount = -1);
    // Kicks what is still held.
    ~JobBatch();
    JobBatch(const JobBatch&) = delete;
    JobBatch& operator=(const JobBatch&) = delete;

    // Completes the fence's previous group, then adds a one-job group (waiting for dependency, or
    // the batch's default dependency when that is empty) and stores its fence.
    void AddJob(JobFence& fence, JobFunc function, void* userData, const JobFence& dependency = JobFence());
    // As AddJob with a parallel-for group of count jobs and an optional combine step.
    void AddJobForEach(JobFence& fence, JobForEachFunc function, void* userData, uint32_t count, JobFunc combine,
                       const JobFence& dependency = JobFence());
    // Hands every held group to the main queue.
    void Kick();

    int32_t GetJobCount() const { return m_JobCount; }
    int32_t GetMaximumJobCount() const { return m_MaximumJobCount; }
    bool IsEmpty() const { return m_FirstGroup == nullptr; }

private:
    void Append(JobGroup* group, JobFence& fence, uint32_t jobs);

    JobGroup* m_FirstGroup = nullptr;
    JobGroup* m_LastGroup = nullptr;
    JobFence m_DefaultDependency;
    int32_t m_MaximumJobCount;
    int32_t m_JobCount = 0;
};
