// bench-deps: vivov_game_services
// The coroutine scheduler's Update pass: 10,000 routines of which only every hundredth is due in a
// pass (a routine that is not due costs one slot read and one comparison), and starting routines
// (an append, growing the slot array now and then). "per_routine" gives the time per slot visited
// or routine started.

#include <benchmark/benchmark.h>

#include <vector>

#include "game/services/ServicesRegistration.h"
#include "game/services/scheduler/CoroutineScheduler.h"
#include "scripting/engine/EngineApi.h"

using namespace GameServices;

namespace
{
float BenchDelta()
{
    return 0.01f;
}
float BenchRealtime()
{
    return 0.0f;
}
const SchedulerClock kBenchClock = {&BenchDelta, &BenchRealtime};

// Sleeps `period` seconds between steps, forever.
FloatRoutine Ticker(float period)
{
    for (;;)
        co_yield CoroutineScheduler::RegisteredInstance()->WaitForSecondsOnScheduler(period);
}

CoroutineScheduler* MakeScheduler()
{
    static bool s_Registered = false;
    if (!s_Registered)
    {
        VivovEngine::RegisterEngineApiClasses();
        RegisterServicesClasses();
        s_Registered = true;
    }
    CoroutineScheduler::SetClock(&kBenchClock);
    auto* s = Managed::New<CoroutineScheduler>();
    s->Construct();
    CoroutineScheduler::set_Instance(s);
    return s;
}

void BM_UpdatePassMostlySleeping(benchmark::State& state)
{
    CoroutineScheduler* s = MakeScheduler();
    const int count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i)
        s->RunCoroutineOnScheduler(Ticker(i % 100 == 0 ? 0.0f : 1e9f));
    for (auto _ : state)
        s->Update();
    state.counters["per_routine"] = benchmark::Counter(static_cast<double>(state.iterations()) * count,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    CoroutineScheduler::ResetClassState();
}
BENCHMARK(BM_UpdatePassMostlySleeping)->Arg(10000);

void BM_StartRoutines(benchmark::State& state)
{
    CoroutineScheduler* s = MakeScheduler();
    const int count = static_cast<int>(state.range(0));
    std::vector<FloatCoroutine*> routines;
    for (auto _ : state)
    {
        state.PauseTiming();
        s->KillAllCoroutinesOnScheduler();
        routines.clear();
        for (int i = 0; i < count; ++i)
            routines.push_back(Ticker(1e9f));
        state.ResumeTiming();
        for (FloatCoroutine* r : routines)
            s->RunCoroutineOnScheduler(r);
    }
    state.counters["per_routine"] = benchmark::Counter(static_cast<double>(state.iterations()) * count,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    CoroutineScheduler::ResetClassState();
}
BENCHMARK(BM_StartRoutines)->Arg(1000);
} // namespace

BENCHMARK_MAIN();
