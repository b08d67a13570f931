// bench-deps: vivov_classes
// The touch table's per-frame cost: fingers moving between frames, then the tick that ages and reads
// them out.
#include <benchmark/benchmark.h>

#include <vector>

#include "Classes/HostInterface.h"
#include "Classes/TouchInput.h"

static void BM_TouchFrame(benchmark::State& state)
{
    const int fingers = static_cast<int>(state.range(0));
    VivovReportSurfaceSize(750, 1624, 1);
    VivovSetEngineViewSize(375, 812);
    VivovResetTouchTable();
    std::vector<host::HostTouch> touches(fingers);
    std::vector<const host::HostTouch*> all;
    for (int i = 0; i < fingers; ++i)
    {
        touches[i].serial = 100 + i;
        touches[i].phase = host::kTouchBegan;
        all.push_back(&touches[i]);
    }
    for (int i = 0; i < fingers; ++i)
        VivovHandleTouches({&touches[i]}, all);
    VivovTouchTick();
    double time = 0.0;
    for (auto _ : state)
    {
        time += 1.0 / 60.0;
        for (int i = 0; i < fingers; ++i)
        {
            host::HostTouch& t = touches[i];
            t.phase = host::kTouchMoved;
            t.prevX = t.x;
            t.prevY = t.y;
            t.x += 1.0f;
            t.y += 0.5f;
            t.timestamp = time;
            VivovHandleTouches({&t}, all);
        }
        VivovTouchTick();
        benchmark::DoNotOptimize(VivovTouchCount());
    }
    state.SetItemsProcessed(state.iterations() * fingers);
}
BENCHMARK(BM_TouchFrame)->Arg(1)->Arg(10)->Arg(128);

static void BM_TouchTickIdle(benchmark::State& state)
{
    VivovResetTouchTable();
    for (auto _ : state)
        VivovTouchTick();
}
BENCHMARK(BM_TouchTickIdle);
