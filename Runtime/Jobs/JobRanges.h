#pragma once
// Splitting parallel-for work into ranges: how many jobs to use for a number of iterations, and
// the index range each job handles.

#include <cstddef>
#include <cstdint>

struct JobRange
{
    int64_t start = 0;
    int64_t count = 0;
    int64_t rangeCount = 0; // number of ranges in the split
};

static constexpr int kMaxJobRanges = 16;

// Jobs for a parallel loop: 1 without worker threads, else min(2 x workers + 2,
// ceil(iterations / minimumPerJob), 16); 0 iterations give 0. minimumPerJob must be at least 1.
int CalculateJobCount(int iterations, int minimumPerJob);
// The same, further limited to the worker count and raised to at least 1.
int CalculateJobCountCapped(int iterations, int minimumPerJob);
// The same two rules for a given worker count (the functions above use the main queue's).
int CalculateJobCountForWorkers(int iterations, int minimumPerJob, int workers);
int CalculateJobCountCappedForWorkers(int iterations, int minimumPerJob, int workers);

// Fills up to kMaxJobRanges ranges of ceil(iterations / jobCount) iterations (the last one gets
// the remainder); returns the number of ranges.
int ConfigureJobRanges(JobRange* ranges, int iterations, int jobCount);
int ConfigureBatchedJobRanges(JobRange* ranges, int iterations, int minimumPerJob);

// End (start + count) of the last non-empty range; 0 when all are empty.
int64_t LastRangeEnd(const JobRange* ranges, int rangeCount);
// From range n - 1 down to range i + 1, the last non-empty range gives up its last element: its
// count drops by one and that element's index is returned; -1 when none.
int64_t PopLastRangeElement(JobRange* ranges, int rangeCount, int i);
