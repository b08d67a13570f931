// bench-deps: vivov_core
// The threaded stream buffer as the render thread will use it: an 8 MiB ring, one producer thread
// writing command-sized pieces (a 4-byte tag and 12-60 bytes of data) and submitting every few
// pieces, one consumer reading them back and releasing each. "bytes_per_second" is the payload
// carried; a second case measures the single-thread recording buffer (mode 2).

#include <benchmark/benchmark.h>

#include <thread>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"

namespace
{
constexpr uint32_t kPieces = 1 << 20;

void BM_ProducerConsumer(benchmark::State& state)
{
    GetMemoryManager().InitializeMainThread();
    const uint32_t ringSize = static_cast<uint32_t>(state.range(0));
    uint64_t bytes = 0;
    for (auto _ : state)
    {
        ThreadedStreamBuffer b(ThreadedStreamBuffer::kModeThreaded, ringSize, kMemDefault);
        std::thread producer([&] {
            for (uint32_t i = 0; i < kPieces; ++i)
            {
                const uint32_t words = 3 + (i & 15) - (i & 3);
                b.WriteValue<uint32_t>(words);
                uint32_t* p = static_cast<uint32_t*>(b.GetWritePointer(words * 4));
                for (uint32_t w = 0; w < words; ++w)
                    p[w] = i + w;
                if ((i & 7) == 7)
                    b.WriteSubmitData();
            }
            b.WriteSubmitData();
        });
        uint64_t sum = 0;
        for (uint32_t i = 0; i < kPieces; ++i)
        {
            const uint32_t words = b.ReadValue<uint32_t>();
            const uint32_t* p = static_cast<const uint32_t*>(b.GetReadPointer(words * 4));
            sum += p[0] + p[words - 1];
            bytes += 4 + words * 4;
            b.ReadReleaseData();
        }
        producer.join();
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_ProducerConsumer)->Arg(64 * 1024)->Arg(8 * 1024 * 1024)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GrowableRecording(benchmark::State& state)
{
    GetMemoryManager().InitializeMainThread();
    uint64_t bytes = 0;
    for (auto _ : state)
    {
        ThreadedStreamBuffer b(ThreadedStreamBuffer::kModeGrowable, 0, kMemDefault);
        for (uint32_t i = 0; i < kPieces; ++i)
            b.WriteValue<uint64_t>(i);
        b.WriteSubmitData();
        bytes += b.GetDataSize();
        benchmark::DoNotOptimize(b.GetReadBuffer());
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_GrowableRecording)->Unit(benchmark::kMillisecond);
}
