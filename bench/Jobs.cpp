// bench-deps: vivov_jobs vivov_core
// Scheduling and completing 10,000 small jobs with dependencies on the main job queue.

#include <benchmark/benchmark.h>
#include <atomic>
#include <vector>
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Threads/Thread.h"

namespace
{
constexpr int kJobs = 10000;
std::atomic<int> gCounter{0};

void SmallJob(void*) { gCounter.fetch_add(1, std::memory_order_relaxed); }
void SmallIndexJob(void*, uint32_t) { gCounter.fetch_add(1, std::memory_order_relaxed); }

struct JobSystemScope
{
    JobSystemScope()
    {
        Thread::SetMainThread();
        CreateJobQueue("Job", "Worker", -1);
    }
    ~JobSystemScope() { DestroyJobQueue(); }
};

// Every job waits for the one before it: the worst case for dependency handling.
void BM_ChainOf10000Jobs(benchmark::State& state)
{
    JobSystemScope scope;
    const int flags = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        JobFence previous;
        for (int i = 0; i < kJobs; ++i)
        {
            JobFence next;
            ScheduleJobDepends(next, &SmallJob, nullptr, previous, flags);
            previous = next;
        }
        previous.Complete();
    }
    state.SetItemsProcessed(state.iterations() * kJobs);
}
BENCHMARK(BM_ChainOf10000Jobs)->Arg(kJobScheduleImmediate)->Arg(kJobScheduleDeferred)->Unit(benchmark::kMillisecond);

// 100 parallel-for groups of 100 jobs, each group waiting for the previous one.
void BM_100DependentParallelForsOf100(benchmark::State& state)
{
    JobSystemScope scope;
    for (auto _ : state)
    {
        JobFence previous;
        for (int g = 0; g < kJobs / 100; ++g)
        {
            JobFence next;
            ScheduleJobForEachDepends(next, &SmallIndexJob, nullptr, 100, previous, nullptr, kJobScheduleImmediate);
            previous = next;
        }
        previous.Complete();
    }
    state.SetItemsProcessed(state.iterations() * kJobs);
}
BENCHMARK(BM_100DependentParallelForsOf100)->Unit(benchmark::kMillisecond);

// 10,000 independent single jobs, each second one depending on its neighbour, completed together.
void BM_10000JobsPairwiseDependentCompletedTogether(benchmark::State& state)
{
    JobSystemScope scope;
    std::vector<JobFence> fences(kJobs);
    for (auto _ : state)
    {
        for (int i = 0; i < kJobs; ++i)
        {
            JobFence dependency = (i & 1) ? fences[i - 1] : JobFence();
            fences[i] = JobFence();
            ScheduleJobDepends(fences[i], &SmallJob, nullptr, dependency, kJobScheduleImmediate);
        }
        CompleteJobFences(fences.data(), kJobs);
        for (JobFence& f : fences)
            f = JobFence();
    }
    state.SetItemsProcessed(state.iterations() * kJobs);
}
BENCHMARK(BM_10000JobsPairwiseDependentCompletedTogether)->Unit(benchmark::kMillisecond);

// The same 10,000 jobs gathered in a batch and kicked at once.
void BM_10000JobsThroughABatch(benchmark::State& state)
{
    JobSystemScope scope;
    std::vector<JobFence> fences(kJobs);
    for (auto _ : state)
    {
        {
            JobBatch batch(0, -1);
            for (int i = 0; i < kJobs; ++i)
            {
                fences[i] = JobFence();
                batch.AddJob(fences[i], &SmallJob, nullptr, (i & 1) ? fences[i - 1] : JobFence());
            }
        }
        CompleteJobFences(fences.data(), kJobs);
    }
    state.SetItemsProcessed(state.iterations() * kJobs);
}
BENCHMARK(BM_10000JobsThroughABatch)->Unit(benchmark::kMillisecond);
} // namespace
