// bench-deps: vivov_core
// Labelled allocation and free of small blocks through the memory manager, against the system
// heap's malloc/free in the same run.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include "Runtime/Allocator/MemoryManager.h"

namespace
{
void EnsureManager()
{
    static bool initialised = [] {
        GetMemoryManager().InitializeMainThread();
        return true;
    }();
    (void)initialised;
}

constexpr int kBatch = 64;

void BM_SystemMallocFree(benchmark::State& state)
{
    EnsureManager();
    const size_t size = static_cast<size_t>(state.range(0));
    void* blocks[kBatch];
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
            blocks[i] = std::malloc(size);
        benchmark::DoNotOptimize(blocks);
        for (int i = 0; i < kBatch; ++i)
            std::free(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

template<int Label>
void BM_Labelled(benchmark::State& state)
{
    EnsureManager();
    const size_t size = static_cast<size_t>(state.range(0));
    const MemLabelId label(Label);
    void* blocks[kBatch];
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
            blocks[i] = MallocWithLabel(size, label, 16, "", __LINE__);
        benchmark::DoNotOptimize(blocks);
        // Reverse order: the natural order of temporary data.
        for (int i = kBatch - 1; i >= 0; --i)
            FreeWithLabel(blocks[i], label);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
}

BENCHMARK(BM_SystemMallocFree)->Arg(16)->Arg(64)->Arg(256);
BENCHMARK(BM_Labelled<kMemStringId>)->Name("BM_Labelled/String(default allocator)")->Arg(16)->Arg(64)->Arg(256);
BENCHMARK(BM_Labelled<kMemNewDeleteId>)->Name("BM_Labelled/NewDelete(system allocator)")->Arg(16)->Arg(64)->Arg(256);
BENCHMARK(BM_Labelled<kMemTempAllocId>)->Name("BM_Labelled/TempAlloc(thread stack)")->Arg(16)->Arg(64)->Arg(256);
BENCHMARK(BM_Labelled<kMemTempJobAllocId>)->Name("BM_Labelled/TempJobAlloc(linear)")->Arg(16)->Arg(64)->Arg(256);
// Contention: four threads at once on the same allocator. On a busy machine compare the CPU time
// per iteration with the single-thread case: equal times mean the threads do not slow each other.
BENCHMARK(BM_SystemMallocFree)->Arg(64)->Threads(4);
BENCHMARK(BM_Labelled<kMemStringId>)->Name("BM_Labelled/String(default allocator)")->Arg(64)->Threads(4);
BENCHMARK(BM_Labelled<kMemNewDeleteId>)->Name("BM_Labelled/NewDelete(system allocator)")->Arg(64)->Threads(4);
BENCHMARK(BM_Labelled<kMemTempJobAllocId>)->Name("BM_Labelled/TempJobAlloc(linear)")->Arg(64)->Threads(4);
