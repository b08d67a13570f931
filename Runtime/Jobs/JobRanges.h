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

// ---- spreading items over fixed-size blocks ------------------------------------------------------
// Items of varying element counts are cut into range entries so that every block holds at most
// `capacity` elements; each block then becomes one job.

struct RangeBlock
{
    uint32_t firstRange = 0; // index of the block's first entry in the range array
    uint32_t rangeCount = 0;
    uint32_t userWord = 0;   // left alone by AddItemToRangeBlocks
};

struct ItemRange
{
    uint32_t offset; // first element within the item
    uint32_t count;
};

struct RangeBlockState
{
    int32_t currentBlock = -1; // -1: no block opened yet
    uint32_t blockFill = 0;
    uint32_t itemCounter = 0;
    RangeBlock* blocks = nullptr; // room for every block that will be opened
    uint32_t capacity = 1;        // elements per block, at least 1
};

struct RangeBlockAddResult
{
    size_t firstRange;  // size of the range array before the call
    size_t rangesAdded;
};

template<typename RangeArray, typename ItemArray>
RangeBlockAddResult AddItemToRangeBlocks(RangeBlockState& state, uint32_t elementCount, RangeArray& ranges, ItemArray& items)
{
    RangeBlockAddResult result{ranges.size(), 0};
    uint32_t offset = 0;
    while (offset < elementCount)
    {
        if (state.currentBlock < 0 || state.blockFill >= state.capacity)
        {
            ++state.currentBlock;
            RangeBlock& opened = state.blocks[state.currentBlock];
            opened.firstRange = static_cast<uint32_t>(ranges.size());
            opened.rangeCount = 0;
            state.blockFill = 0;
        }
        uint32_t remaining = elementCount - offset;
        uint32_t room = state.capacity - state.blockFill;
        uint32_t count = remaining < room ? remaining : room;
        ranges.push_back(ItemRange{offset, count});
        items.push_back(state.itemCounter);
        state.blocks[state.currentBlock].rangeCount += 1;
        state.blockFill += count;
        offset += count;
        ++result.rangesAdded;
    }
    state.itemCounter += 1;
    return result;
}
