#include "Runtime/Jobs/JobBatch.h"

#include <algorithm>

JobBatch::JobBatch(int /*flags*/, int32_t maximumJobCount)
{
    if (maximumJobCount == -2)
        maximumJobCount = std::max<int32_t>(static_cast<int32_t>(GetJobWorkerCount()), 1);
    m_MaximumJobCount = maximumJobCount;
}

JobBatch::~JobBatch()
{
    if (m_JobCount > 0)
        Kick();
}

void JobBatch::Append(JobGroup* group, JobFence& fence, uint32_t jobs)
{
    __atomic_fetch_or(&group->count, JobGroup::kPendingReference, __ATOMIC_SEQ_CST);
    if (m_LastGroup != nullptr)
        m_LastGroup->poolNode->SetNext(group->poolNode);
    if (m_FirstGroup == nullptr)
        m_FirstGroup = group;
    m_LastGroup = group;
    fence.group = group;
    fence.version = static_cast<uint32_t>(group->GetTag() + 2);
    m_JobCount += static_cast<int32_t>(jobs);
    if (m_MaximumJobCount != -1 && m_JobCount >= m_MaximumJobCount)
        Kick();
}

void JobBatch::AddJob(JobFence& fence, JobFunc function, void* userData, const JobFence& dependency)
{
    JobFence dep = dependency.IsEmpty() ? m_DefaultDependency : dependency;
    fence.Complete();
    JobGroup* group = JobQueue::AllocGroup(1, dep);
    JobNode* job = static_cast<JobNode*>(group->head.LoadPointer());
    job->SetFunction(reinterpret_cast<void*>(function));
    job->SetUserData(userData);
    job->SetFlags(0);
    Append(group, fence, 1);
}

void JobBatch::AddJobForEach(JobFence& fence, JobForEachFunc function, void* userData, uint32_t count, JobFunc combine,
                             const JobFence& dependency)
{
    JobFence dep = dependency.IsEmpty() ? m_DefaultDependency : dependency;
    fence.Complete();
    if (count == 0)
        return; // an empty group could never be kicked or completed: add nothing
    JobGroup* group = JobQueue::AllocGroup(count, dep);
    JobNode* job = static_cast<JobNode*>(group->head.LoadPointer());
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
    Append(group, fence, count);
}

void JobBatch::Kick()
{
    if (m_FirstGroup != nullptr && m_JobCount > 0)
    {
        GetJobQueue()->KickGroupChain(m_FirstGroup, m_LastGroup);
        m_FirstGroup = nullptr;
        m_LastGroup = nullptr;
        m_JobCount = 0;
    }
}
