#include "Runtime/Jobs/JobRanges.h"

#include <algorithm>
#include "Runtime/Jobs/JobQueue.h"

int CalculateJobCountForWorkers(int iterations, int minimumPerJob, int workers)
{
    if (workers <= 0)
        return 1;
    if (iterations == 0)
        return 0;
    if (minimumPerJob < 1)
        minimumPerJob = 1;
    // Signed 32-bit arithmetic, as the callers have always relied on.
    int byMinimum = static_cast<int>(static_cast<int64_t>(iterations) + minimumPerJob - 1) / minimumPerJob;
    return std::min(std::min(2 * workers + 2, byMinimum), kMaxJobRanges);
}

int CalculateJobCountCappedForWorkers(int iterations, int minimumPerJob, int workers)
{
    if (workers <= 0)
        return 1;
    int n = CalculateJobCountForWorkers(iterations, minimumPerJob, workers);
    return std::max(std::min(n, workers), 1);
}

int CalculateJobCount(int iterations, int minimumPerJob)
{
    return CalculateJobCountForWorkers(iterations, minimumPerJob, static_cast<int>(GetJobWorkerCount()));
}

int CalculateJobCountCapped(int iterations, int minimumPerJob)
{
    return CalculateJobCountCappedForWorkers(iterations, minimumPerJob, static_cast<int>(GetJobWorkerCount()));
}

int ConfigureJobRanges(JobRange* ranges, int iterations, int jobCount)
{
    if (jobCount <= 0 || iterations <= 0)
        return 0;
    jobCount = std::min(jobCount, kMaxJobRanges);
    int64_t per = (static_cast<int64_t>(iterations) + jobCount - 1) / jobCount;
    int rangeCount = static_cast<int>((iterations + per - 1) / per);
    for (int i = 0; i < rangeCount; ++i)
    {
        ranges[i].start = i * per;
        ranges[i].count = (i == rangeCount - 1) ? iterations - i * per : per;
        ranges[i].rangeCount = rangeCount;
    }
    return rangeCount;
}

int ConfigureBatchedJobRanges(JobRange* ranges, int iterations, int minimumPerJob)
{
    return ConfigureJobRanges(ranges, iterations, CalculateJobCount(iterations, minimumPerJob));
}

int64_t LastRangeEnd(const JobRange* ranges, int rangeCount)
{
    for (int i = rangeCount - 1; i >= 0; --i)
        if (ranges[i].count != 0)
            return ranges[i].start + ranges[i].count;
    return 0;
}

int64_t PopLastRangeElement(JobRange* ranges, int rangeCount, int i)
{
    for (int r = rangeCount - 1; r > i; --r)
    {
        if (ranges[r].count != 0)
        {
            ranges[r].count -= 1;
            return ranges[r].start + ranges[r].count;
        }
    }
    return -1;
}
