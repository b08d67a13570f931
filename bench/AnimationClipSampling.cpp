// bench-deps: vivov_animation_kernels vivov_math vivov_core
// Sampling a compiled clip forward frame by frame (the common case: only the keys passed since the
// last frame are read) against sampling it backwards (every sample re-reads the stream), and
// blending the sampled values of two clips by weight.

#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/Animation/Kernels/ClipBuilders.h"
#include "Runtime/Animation/Kernels/ValueBlend.h"

using namespace zizedez::animation;

namespace
{
struct SampledClip
{
    zizedez::memory::ChainedAllocator alloc{1 << 16, kMemTempAlloc};
    std::vector<AnimationCurve> curves;
    Clip* clip = nullptr;
    ClipSampleCache* cache = nullptr;
    ClipSampleBuffer* buffer = nullptr;

    // `count` streamed curves of `keys` keys over ten seconds.
    SampledClip(int count, int keys)
    {
        for (int c = 0; c < count; ++c)
        {
            std::vector<KeyframeFloat> frames;
            for (int k = 0; k < keys; ++k)
                frames.emplace_back(10.0f * float(k) / float(keys - 1), float((k * 7 + c) % 13));
            curves.emplace_back();
            curves.back().SetKeys(frames.data(), keys);
        }
        ClipStoreCurves stores;
        for (const AnimationCurve& c : curves)
            stores.streamed.push_back(&c);
        clip = BuildClip(stores, alloc);
        cache = CreateClipSampleCache(*clip, alloc);
        buffer = CreateClipSampleBuffer(*clip, alloc);
    }
};

void BM_SampleClipForward(benchmark::State& state)
{
    SampledClip s(int(state.range(0)), 300);
    float t = 0.0f;
    for (auto _ : state)
    {
        t += 1.0f / 60.0f;
        if (t > 10.0f)
            t = 0.0f;
        SampleClipCurves(*s.clip, *s.cache, t, *s.buffer);
        benchmark::DoNotOptimize(s.buffer->values[0]);
    }
}
BENCHMARK(BM_SampleClipForward)->Arg(16)->Arg(128);

void BM_SampleClipBackward(benchmark::State& state)
{
    SampledClip s(int(state.range(0)), 300);
    float t = 10.0f;
    for (auto _ : state)
    {
        t -= 1.0f / 60.0f;
        if (t < 0.0f)
            t = 10.0f;
        SampleClipCurves(*s.clip, *s.cache, t, *s.buffer);
        benchmark::DoNotOptimize(s.buffer->values[0]);
    }
}
BENCHMARK(BM_SampleClipBackward)->Arg(16)->Arg(128);

void BM_AccumulateTwoClips(benchmark::State& state)
{
    zizedez::memory::ChainedAllocator alloc(1 << 16, kMemTempAlloc);
    const uint32_t n = uint32_t(state.range(0));
    ValueArrayConstant* layout = CreateUniformLayout(kQuaternionType, n, alloc);
    ValueArray* a = CreateValueArray(layout, alloc);
    ValueArray* b = CreateValueArray(layout, alloc);
    ValueArray* out = CreateValueArray(layout, alloc);
    ValuePresenceMask* all = CreateValuePresenceMask(layout, alloc);
    ValuePresenceMask* outMask = CreateValuePresenceMask(layout, alloc);
    ValueWeightArray* weights = CreateValueWeightArray(layout, alloc);
    FillMask(*all, true);
    for (auto _ : state)
    {
        ClearMask(*outMask);
        Accumulate(*a, *all, *out, *outMask, *weights, 0.3f);
        Accumulate(*b, *all, *out, *outMask, *weights, 0.7f);
        Complete(a, *outMask, *weights, *out);
        benchmark::DoNotOptimize(out->Quaternions()[0]);
    }
}
BENCHMARK(BM_AccumulateTwoClips)->Arg(64)->Arg(512);
} // namespace

BENCHMARK_MAIN();
