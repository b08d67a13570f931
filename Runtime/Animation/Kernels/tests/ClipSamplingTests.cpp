#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Animation/Kernels/ClipBuilders.h"

using namespace zizedez::animation;

namespace
{
const float kInf = std::numeric_limits<float>::infinity();

uint32_t Bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

AnimationCurve LinearCurve(float t0, float v0, float t1, float v1)
{
    float slope = (v1 - v0) / (t1 - t0);
    AnimationCurve curve;
    KeyframeFloat a(t0, v0), b(t1, v1);
    a.inSlope = a.outSlope = b.inSlope = b.outSlope = slope;
    KeyframeFloat keys[] = {a, b};
    curve.SetKeys(keys, 2);
    return curve;
}

struct SampledClip
{
    zizedez::memory::ChainedAllocator alloc{4096, kMemAnimation};
    Clip* clip = nullptr;
    ClipSampleCache* cache = nullptr;
    ClipSampleBuffer* buffer = nullptr;

    void Make(Clip* c)
    {
        clip = c;
        cache = CreateClipSampleCache(*clip, alloc);
        buffer = CreateClipSampleBuffer(*clip, alloc);
    }
    float Sample(float time, uint32_t curve = 0)
    {
        SampleClipCurves(*clip, *cache, time, *buffer);
        return buffer->values[curve];
    }
};

// A clip whose only store is a hand-written stream of words.
Clip* StreamClip(zizedez::memory::ChainedAllocator& alloc, const std::vector<uint32_t>& words, uint32_t curveCount)
{
    Clip* clip = CreateClip(alloc);
    uint32_t* data = static_cast<uint32_t*>(alloc.Allocate(sizeof(uint32_t) * words.size(), 4));
    std::memcpy(data, words.data(), sizeof(uint32_t) * words.size());
    clip->m_StreamedClip.dataSize = static_cast<uint32_t>(words.size());
    clip->m_StreamedClip.data.Set(data);
    clip->m_StreamedClip.curveCount = curveCount;
    return clip;
}
} // namespace

TEST(ClipSampling, DenseInterpolatesAndHoldsTheEnds)
{
    SampledClip s;
    Clip* clip = CreateClip(s.alloc);
    const float samples[] = {1.0f, 3.0f, 7.0f};
    DenseClip& dense = clip->m_DenseClip;
    InitDenseClip(dense, 1, s.alloc, 0.0f, 0.2f, 10.0f);
    ASSERT_EQ(dense.m_FrameCount, 3);
    std::memcpy(dense.m_SampleArray.Get(), samples, sizeof samples);
    s.Make(clip);
    const struct
    {
        float time, expected;
    } cases[] = {
        {0.0f, 1.0f}, {0.1f, 3.0f}, {0.15f, 5.0f}, // midpoint of frames 1 and 2
        {0.25f, 7.0f}, {9.0f, 7.0f},                // at and after the last frame: the last sample
        {-0.05f, 0.0f},                            // within one frame before: extrapolated along frames 0-1
        {-0.15f, 1.0f}, {-1e30f, 1.0f},            // earlier: the first sample
    };
    for (const auto& c : cases)
        EXPECT_NEAR(s.Sample(c.time), c.expected, 1e-5f) << c.time;
    EXPECT_EQ(s.Sample(kInf), 7.0f);
    EXPECT_EQ(s.Sample(std::nanf("")), 1.0f);
}

TEST(ClipSampling, StreamedCursorMovesForwardAndRewinds)
{
    AnimationCurve a = LinearCurve(0.0f, 0.0f, 1.0f, 2.0f);
    AnimationCurve b = LinearCurve(0.5f, 10.0f, 2.0f, 13.0f);
    ClipStoreCurves curves;
    curves.streamed = {&a, &b};
    SampledClip s;
    s.Make(BuildClip(curves, s.alloc));
    const char* error = nullptr;
    EXPECT_TRUE(ValidateClip(*s.clip, &error)) << error;

    EXPECT_NEAR(s.Sample(1.0f, 0), 2.0f, 1e-5f);
    EXPECT_NEAR(s.buffer->values[1], 11.0f, 1e-5f);
    uint32_t cursor = s.cache->cursor;
    // The same time again re-evaluates the cached segments without reading on.
    EXPECT_NEAR(s.Sample(1.0f, 1), 11.0f, 1e-5f);
    EXPECT_EQ(s.cache->cursor, cursor);

    // Backwards: re-read from the start; the same values as a fresh cache.
    float back = s.Sample(0.5f, 1);
    SampledClip fresh;
    fresh.Make(s.clip);
    EXPECT_EQ(back, fresh.Sample(0.5f, 1));
    EXPECT_EQ(s.buffer->values[0], fresh.buffer->values[0]);
    EXPECT_NEAR(back, 10.0f, 1e-5f);
}

TEST(ClipSampling, TheThreeStoresAgreeOnTheSameCurve)
{
    AnimationCurve ramp = LinearCurve(0.0f, 1.0f, 1.0f, 3.0f);
    AnimationCurve flat = LinearCurve(0.0f, 4.0f, 1.0f, 4.0f);
    ClipStoreCurves streamed, dense, constant;
    streamed.streamed = {&ramp, &flat};
    dense.dense = {&ramp, &flat};
    dense.sampleRate = 10.0f;
    constant.constants = {4.0f};
    SampledClip s, d, c;
    s.Make(BuildClip(streamed, s.alloc));
    d.Make(BuildClip(dense, d.alloc));
    c.Make(BuildClip(constant, c.alloc));
    // At keys, between keys, before and after both ends (more than one frame before the start).
    for (float t : {0.0f, 1.0f, 0.25f, 0.55f, -0.5f, 1.5f, 30.0f})
    {
        float expected = ramp.Evaluate(t);
        EXPECT_NEAR(s.Sample(t, 0), expected, 1e-5f) << t;
        EXPECT_NEAR(d.Sample(t, 0), expected, 1e-5f) << t;
        EXPECT_NEAR(s.buffer->values[1], 4.0f, 1e-6f) << t;
        EXPECT_NEAR(d.buffer->values[1], 4.0f, 1e-6f) << t;
        EXPECT_EQ(c.Sample(t, 0), 4.0f) << t;
    }
}

TEST(ClipSampling, CurvesCountStreamedThenDenseThenConstant)
{
    AnimationCurve first = LinearCurve(0.0f, 0.0f, 1.0f, 1.0f);
    AnimationCurve second = LinearCurve(0.0f, 5.0f, 1.0f, 6.0f);
    ClipStoreCurves all;
    all.streamed = {&first};
    all.dense = {&second};
    all.constants = {7.0f, 8.0f};
    SampledClip s;
    s.Make(BuildClip(all, s.alloc));
    ASSERT_EQ(s.buffer->curveCount, 4u);
    s.Sample(0.5f);
    EXPECT_NEAR(s.buffer->values[0], 0.5f, 1e-5f);
    EXPECT_NEAR(s.buffer->values[1], 5.5f, 1e-5f);
    EXPECT_EQ(s.buffer->values[2], 7.0f);
    EXPECT_EQ(s.buffer->values[3], 8.0f);

    // A cache made for a buffer of three curves copies only the constants that fit.
    ClipSampleCache* shortCache = CreateClipSampleCache(*s.clip, 3, s.alloc);
    EXPECT_EQ(shortCache->constantCount, 1u);
    ClearClipSampleBuffer(*s.buffer, 4);
    SampleClipCurves(*s.clip, *shortCache, 0.5f, *s.buffer);
    EXPECT_EQ(s.buffer->values[2], 7.0f);
    EXPECT_EQ(s.buffer->values[3], 0.0f);
}

TEST(ClipSampling, FrameAtMinusInfinityHoldsItsConstant)
{
    SampledClip s;
    // One frame at -infinity keying both curves, then the end frame.
    s.Make(StreamClip(s.alloc,
                      {Bits(-kInf), 2, 0, 0, 0, 0, Bits(3.0f), 1, Bits(1.0f), Bits(1.0f), Bits(1.0f), Bits(-2.0f), Bits(kInf), 0},
                      2));
    for (float t : {-1.0f, 0.0f, 100.0f})
    {
        EXPECT_EQ(s.Sample(t, 0), 3.0f) << t;
        EXPECT_EQ(s.buffer->values[1], -2.0f) << t;
    }
}

TEST(ClipSampling, DamagedStoresAreReportedAndReadSafely)
{
    const struct
    {
        const char* name;
        std::vector<uint32_t> words;
        uint32_t curveCount;
    } streams[] = {
        {"key past the curve count", {0, 1, 5, 0, 0, 0, Bits(1.0f), Bits(kInf), 0}, 1},
        {"no end frame", {0, 1, 0, 0, 0, 0, Bits(1.0f)}, 1},
        {"frame cut off", {0, 3, 0, 0, 0, 0, Bits(1.0f)}, 1},
        {"time order", {Bits(1.0f), 0, Bits(0.5f), 0, Bits(kInf), 0}, 1},
    };
    for (const auto& c : streams)
    {
        SampledClip s;
        s.Make(StreamClip(s.alloc, c.words, c.curveCount));
        const char* error = nullptr;
        EXPECT_FALSE(ValidateClip(*s.clip, &error)) << c.name;
        EXPECT_NE(error, nullptr) << c.name;
        for (float t : {0.0f, 2.0f, 1e9f})
            EXPECT_TRUE(std::isfinite(s.Sample(t))) << c.name;
    }

    // Dense frames promised beyond the samples: only the frames behind samples are read.
    SampledClip d;
    Clip* clip = CreateClip(d.alloc);
    InitDenseClip(clip->m_DenseClip, 1, d.alloc, 0.0f, 0.1f, 10.0f);
    clip->m_DenseClip.m_SampleArray.Get()[1] = 2.0f;
    clip->m_DenseClip.m_FrameCount = 1000;
    d.Make(clip);
    EXPECT_FALSE(ValidateClip(*clip, nullptr));
    EXPECT_EQ(d.Sample(50.0f), 2.0f);
}

TEST(ClipBuilders, FrameCountsAndStreamLayout)
{
    zizedez::memory::ChainedAllocator alloc(4096, kMemAnimation);
    const struct
    {
        float begin, end, rate;
        int32_t frames;
    } dense[] = {{0.0f, 1.0f, 30.0f, 31}, {0.0f, 0.0f, 30.0f, 2}, {1.0f, 0.0f, 30.0f, 2}, {0.0f, 0.05f, 30.0f, 3}};
    for (const auto& c : dense)
    {
        DenseClip clip;
        InitDenseClip(clip, 2, alloc, c.begin, c.end, c.rate);
        EXPECT_EQ(clip.m_FrameCount, c.frames) << c.end;
        EXPECT_EQ(clip.m_SampleArraySize, uint32_t(2 * c.frames));
    }

    // Keys at 0 and 1: a key at the lowest float, the segment at 0, the constant at 1, the end frame.
    StreamedClipBuilder builder;
    builder.curveCount = 6;
    AnimationCurve curve = LinearCurve(0.0f, 1.0f, 1.0f, 3.0f);
    AddFloatCurveKeys(builder, 5, curve);
    const float times[] = {0.0f, 1.0f};
    const uint32_t values[] = {11, 12};
    AddDiscreteKeys(builder, 2, times, values, 2);
    StreamedClip streamed;
    FinishStreamedClip(builder, streamed, alloc);
    const uint32_t* w = streamed.data.Get();
    const std::vector<uint32_t> expected = {
        Bits(kStreamedClipLowestTime), 2, 2, 0, 0, 0, 11, 5, 0, 0, 0, Bits(1.0f), // curve 2 first in a shared frame
        Bits(0.0f), 1, 5, Bits(0.0f), Bits(0.0f), Bits(2.0f), Bits(1.0f),
        Bits(1.0f), 2, 2, 0, 0, 0, 12, 5, 0, 0, 0, Bits(3.0f),
        Bits(kInf), 0};
    ASSERT_EQ(streamed.dataSize, expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(w[i], expected[i]) << i;

    StreamedClipBuilder empty;
    StreamedClip none;
    FinishStreamedClip(empty, none, alloc);
    EXPECT_EQ(none.dataSize, 2u);
}
