// bench-deps: vivov_core
// Cost of the core containers and hashes: registry hash-table inserts and lookups (against the
// standard unordered map), engine-string appends, and the hash functions over 1 KiB.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/Hash.h"
#include "Runtime/Utilities/OpenHashMap.h"
#include "Runtime/Utilities/dynamic_array.h"

static void BM_OpenHashMapInsertFind(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        OpenHashMap<int, void*> m(kMemTempAlloc);
        for (int i = 0; i < n; ++i)
            m.insert(i * 2, nullptr);
        int found = 0;
        for (int i = 0; i < 2 * n; ++i)
            found += m.contains(i);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * n * 3);
}
BENCHMARK(BM_OpenHashMapInsertFind)->Arg(1000)->Arg(100000);

static void BM_UnorderedMapInsertFind(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        std::unordered_map<int, void*> m;
        for (int i = 0; i < n; ++i)
            m.emplace(i * 2, nullptr);
        int found = 0;
        for (int i = 0; i < 2 * n; ++i)
            found += static_cast<int>(m.count(i));
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * n * 3);
}
BENCHMARK(BM_UnorderedMapInsertFind)->Arg(1000)->Arg(100000);

static void BM_StringAppend(benchmark::State& state)
{
    for (auto _ : state)
    {
        core::string s;
        for (int i = 0; i < 1000; ++i)
            s.append("word ", 5);
        benchmark::DoNotOptimize(s.c_str());
    }
    state.SetBytesProcessed(state.iterations() * 5000);
}
BENCHMARK(BM_StringAppend);

static void BM_DynamicArrayPushBack(benchmark::State& state)
{
    for (auto _ : state)
    {
        dynamic_array<int> a;
        for (int i = 0; i < 10000; ++i)
            a.push_back(i);
        benchmark::DoNotOptimize(a.data());
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_DynamicArrayPushBack);

static std::vector<uint8_t> MakeData()
{
    std::vector<uint8_t> d(1024);
    for (size_t i = 0; i < d.size(); ++i)
        d[i] = static_cast<uint8_t>(i * 31 + 7);
    return d;
}

static void BM_CityHash64_1K(benchmark::State& state)
{
    std::vector<uint8_t> d = MakeData();
    for (auto _ : state)
        benchmark::DoNotOptimize(CityHash64(d.data(), d.size()));
    state.SetBytesProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_CityHash64_1K);

static void BM_SpookyHash128_1K(benchmark::State& state)
{
    std::vector<uint8_t> d = MakeData();
    for (auto _ : state)
        benchmark::DoNotOptimize(ComputeHash128(d.data(), d.size()));
    state.SetBytesProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_SpookyHash128_1K);

static void BM_CRC32_1K(benchmark::State& state)
{
    std::vector<uint8_t> d = MakeData();
    for (auto _ : state)
        benchmark::DoNotOptimize(ComputeCRC32(d.data(), d.size()));
    state.SetBytesProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_CRC32_1K);
