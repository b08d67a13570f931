// bench-deps: vivov_math vivov_core
// Animation curve evaluation: through the segment cache, through a caller-owned cache, and the
// uncached path (full wrap, search and interpolation on every call).

#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/Math/AnimationCurve.h"

namespace
{
AnimationCurve MakeCurve(int keyCount)
{
    std::vector<KeyframeFloat> keys;
    for (int i = 0; i < keyCount; ++i)
    {
        KeyframeFloat k((float)i, (float)((i * 7) % 5));
        k.inSlope = k.outSlope = (float)((i % 3) - 1);
        keys.push_back(k);
    }
    AnimationCurve c;
    c.SetKeys(keys.data(), (int)keys.size());
    return c;
}

// Per-particle pattern: many evaluations moving slowly through the curve.
void BM_CurveEvaluateCached(benchmark::State& state)
{
    const AnimationCurve curve = MakeCurve((int)state.range(0));
    const float length = (float)(state.range(0) - 1);
    float t = 0.0f;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(curve.Evaluate(t));
        t += 0.001f;
        if (t > length)
            t = 0.0f;
    }
}
BENCHMARK(BM_CurveEvaluateCached)->Arg(4)->Arg(64);

void BM_CurveEvaluateCallerCache(benchmark::State& state)
{
    const AnimationCurve curve = MakeCurve((int)state.range(0));
    AnimationCurve::Cache cache;
    const float length = (float)(state.range(0) - 1);
    float t = 0.0f;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(curve.Evaluate(t, &cache));
        t += 0.001f;
        if (t > length)
            t = 0.0f;
    }
}
BENCHMARK(BM_CurveEvaluateCallerCache)->Arg(4)->Arg(64);

// Random access defeats the cache window: every call refills it.
void BM_CurveEvaluateRandomAccess(benchmark::State& state)
{
    const AnimationCurve curve = MakeCurve((int)state.range(0));
    const float length = (float)(state.range(0) - 1);
    uint32_t seed = 1;
    for (auto _ : state)
    {
        seed = seed * 1664525u + 1013904223u;
        const float t = (float)(seed >> 8) * (1.0f / 16777216.0f) * length;
        benchmark::DoNotOptimize(curve.Evaluate(t));
    }
}
BENCHMARK(BM_CurveEvaluateRandomAccess)->Arg(4)->Arg(64);

void BM_CurveEvaluateUncached(benchmark::State& state)
{
    const AnimationCurve curve = MakeCurve((int)state.range(0));
    const float length = (float)(state.range(0) - 1);
    float t = 0.0f;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(curve.EvaluateUncached(t));
        t += 0.001f;
        if (t > length)
            t = 0.0f;
    }
}
BENCHMARK(BM_CurveEvaluateUncached)->Arg(4)->Arg(64);

void BM_CurveEvaluateWeighted(benchmark::State& state)
{
    KeyframeFloat a(0, 0), b(1, 1);
    a.weightedMode = kOutWeighted;
    a.outWeight = 0.7f;
    a.outSlope = 2.0f;
    KeyframeFloat keys[] = { a, b };
    AnimationCurve curve;
    curve.SetKeys(keys, 2);
    float t = 0.0f;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(curve.Evaluate(t));
        t += 0.001f;
        if (t > 1.0f)
            t = 0.0f;
    }
}
BENCHMARK(BM_CurveEvaluateWeighted);
} // namespace
