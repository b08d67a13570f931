#include "Runtime/Animation/Kernels/Clip.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

namespace zizedez::animation
{
namespace
{
constexpr uint32_t kFrameHeaderWords = 2;
constexpr uint32_t kKeyWords = 5;

float WordAsFloat(uint32_t word)
{
    float f;
    std::memcpy(&f, &word, sizeof f);
    return f;
}

size_t Align8(size_t n)
{
    return (n + 7) & ~size_t(7);
}

// Dense frames that really have samples behind them.
int32_t UsableDenseFrames(const DenseClip& dense)
{
    if (dense.m_CurveCount == 0 || dense.m_FrameCount <= 0)
        return 0;
    uint64_t available = dense.m_SampleArraySize / dense.m_CurveCount;
    return static_cast<int32_t>(std::min<uint64_t>(uint64_t(dense.m_FrameCount), available));
}

// Moves the segment table forward to `time`; a backward jump re-reads the stream from its start.
void UpdateSegments(const StreamedClip& streamed, ClipSampleCache& cache, float time)
{
    if (time == cache.lastTime)
        return;
    if (time < cache.lastTime)
    {
        cache.cursor = 0;
        cache.lastTime = -std::numeric_limits<float>::infinity();
    }
    const uint32_t* words = streamed.data.Get();
    uint32_t word = cache.cursor / 4;
    while (words != nullptr && word + kFrameHeaderWords <= streamed.dataSize)
    {
        float frameTime = WordAsFloat(words[word]);
        if (!(frameTime <= time))
            break;
        uint32_t keyCount = words[word + 1];
        uint64_t end = uint64_t(word) + kFrameHeaderWords + uint64_t(keyCount) * kKeyWords;
        if (end > streamed.dataSize)
            break; // a frame cut off by the end of the stream is never applied
        const uint32_t* key = words + word + kFrameHeaderWords;
        for (uint32_t k = 0; k < keyCount; ++k, key += kKeyWords)
        {
            if (key[0] >= cache.segmentCount)
                continue;
            ClipSegment& s = cache.segments[key[0]];
            s.time = frameTime;
            s.c3 = WordAsFloat(key[1]);
            s.c2 = WordAsFloat(key[2]);
            s.c1 = WordAsFloat(key[3]);
            s.c0 = WordAsFloat(key[4]);
        }
        word = static_cast<uint32_t>(end);
    }
    cache.cursor = word * 4;
    cache.lastTime = time;
}

float EvaluateSegment(const ClipSegment& s, float time)
{
    float d = time - s.time;
    // A segment keyed at -infinity holds its constant term: its cubic has no finite offset.
    if (!std::isfinite(d))
        d = 0.0f;
    return ((s.c3 * d + s.c2) * d + s.c1) * d + s.c0;
}

void SampleDense(const DenseClip& dense, float time, float* out)
{
    int32_t frames = UsableDenseFrames(dense);
    if (frames == 0)
    {
        std::fill(out, out + dense.m_CurveCount, 0.0f);
        return;
    }
    float f = (time - dense.m_BeginTime) * dense.m_SampleRate;
    int32_t i;
    if (std::isnan(f))
        i = 0, f = 0.0f;
    else if (f >= 2147483647.0f)
        i = INT_MAX;
    else if (f <= -2147483648.0f)
        i = INT_MIN;
    else
        i = static_cast<int32_t>(f); // toward zero
    float r = f - static_cast<float>(i);
    int32_t last = frames - 1;
    int32_t i0 = std::min(std::max(i, 0), last);
    // Before the first frame the next frame is frame 0; at or past the last frame both are the
    // last one, so a huge or infinite time holds the last sample instead of scaling a difference.
    int32_t i1 = i < 0 ? 0 : (i >= last ? last : i + 1);
    const float* a = dense.m_SampleArray.Get() + size_t(i0) * dense.m_CurveCount;
    const float* b = dense.m_SampleArray.Get() + size_t(i1) * dense.m_CurveCount;
    for (uint32_t k = 0; k < dense.m_CurveCount; ++k)
        out[k] = i0 == i1 ? a[k] : a[k] + r * (b[k] - a[k]);
}
} // namespace

uint32_t GetClipCurveCount(const Clip& clip)
{
    return clip.m_StreamedClip.curveCount + clip.m_DenseClip.m_CurveCount + clip.m_ConstantClip.curveCount;
}

Clip* CreateClip(RuntimeBaseAllocator& alloc)
{
    return alloc.Construct<Clip>();
}

ClipSampleCache* CreateClipSampleCache(const Clip& clip, RuntimeBaseAllocator& alloc)
{
    return CreateClipSampleCache(clip, GetClipCurveCount(clip), alloc);
}

ClipSampleCache* CreateClipSampleCache(const Clip& clip, uint32_t totalCurves, RuntimeBaseAllocator& alloc)
{
    ClipSampleCache* cache = alloc.Construct<ClipSampleCache>();
    if (cache == nullptr)
        return nullptr;
    uint32_t streamed = clip.m_StreamedClip.curveCount;
    if (streamed != 0)
    {
        cache->segments = alloc.Construct<ClipSegment>(streamed);
        if (cache->segments == nullptr)
        {
            alloc.Deallocate(cache);
            return nullptr;
        }
    }
    cache->segmentCount = streamed;
    uint32_t before = streamed + clip.m_DenseClip.m_CurveCount;
    uint32_t room = totalCurves > before ? totalCurves - before : 0;
    cache->constantCount = std::min(room, clip.m_ConstantClip.curveCount);
    ResetClipSampleCache(*cache);
    return cache;
}

void ResetClipSampleCache(ClipSampleCache& cache)
{
    std::fill(cache.segments, cache.segments + cache.segmentCount, ClipSegment());
    cache.lastTime = -std::numeric_limits<float>::infinity();
    cache.cursor = 0;
}

void DestroyClipSampleCache(ClipSampleCache* cache, RuntimeBaseAllocator& alloc)
{
    if (cache == nullptr)
        return;
    alloc.Deallocate(cache->segments);
    alloc.Deallocate(cache);
}

ClipSampleBuffer* CreateClipSampleBuffer(const Clip& clip, RuntimeBaseAllocator& alloc)
{
    ClipSampleBuffer* buffer = alloc.Construct<ClipSampleBuffer>();
    if (buffer == nullptr)
        return nullptr;
    uint32_t count = GetClipCurveCount(clip);
    if (count != 0)
    {
        buffer->values = static_cast<float*>(alloc.Allocate(sizeof(float) * count, 4));
        if (buffer->values == nullptr)
        {
            alloc.Deallocate(buffer);
            return nullptr;
        }
    }
    buffer->curveCount = count;
    ClearClipSampleBuffer(*buffer, count);
    return buffer;
}

void ClearClipSampleBuffer(ClipSampleBuffer& buffer, uint32_t count)
{
    count = std::min(count, buffer.curveCount);
    std::fill(buffer.values, buffer.values + count, 0.0f);
}

void DestroyClipSampleBuffer(ClipSampleBuffer* buffer, RuntimeBaseAllocator& alloc)
{
    if (buffer == nullptr)
        return;
    alloc.Deallocate(buffer->values);
    alloc.Deallocate(buffer);
}

size_t GetClipSampleCacheSize(const Clip& clip)
{
    return Align8(sizeof(ClipSampleCache)) + sizeof(ClipSegment) * clip.m_StreamedClip.curveCount;
}

size_t GetClipSampleBufferSize(const Clip& clip)
{
    return Align8(sizeof(ClipSampleBuffer)) + sizeof(float) * GetClipCurveCount(clip);
}

void SampleClipCurves(const Clip& clip, ClipSampleCache& cache, float time, ClipSampleBuffer& buffer)
{
    uint32_t streamed = std::min(cache.segmentCount, clip.m_StreamedClip.curveCount);
    uint32_t dense = clip.m_DenseClip.m_CurveCount;
    if (uint64_t(buffer.curveCount) < uint64_t(clip.m_StreamedClip.curveCount) + dense)
        return; // a buffer made for another clip
    if (streamed != 0)
    {
        UpdateSegments(clip.m_StreamedClip, cache, time);
        for (uint32_t i = 0; i < streamed; ++i)
            buffer.values[i] = EvaluateSegment(cache.segments[i], time);
    }
    if (dense != 0)
        SampleDense(clip.m_DenseClip, time, buffer.values + clip.m_StreamedClip.curveCount);
    uint32_t constants = std::min({cache.constantCount, clip.m_ConstantClip.curveCount,
                                   buffer.curveCount - clip.m_StreamedClip.curveCount - dense});
    if (constants != 0)
        std::memcpy(buffer.values + clip.m_StreamedClip.curveCount + dense, clip.m_ConstantClip.data.Get(), sizeof(float) * constants);
}

bool ValidateClip(const Clip& clip, const char** error)
{
    auto fail = [error](const char* text) {
        if (error != nullptr)
            *error = text;
        return false;
    };
    const StreamedClip& s = clip.m_StreamedClip;
    if (s.dataSize != 0)
    {
        const uint32_t* words = s.data.Get();
        if (words == nullptr)
            return fail("streamed curves without data");
        uint64_t at = 0;
        float previous = -std::numeric_limits<float>::infinity();
        bool ended = false;
        while (at < s.dataSize)
        {
            if (at + kFrameHeaderWords > s.dataSize)
                return fail("streamed frame cut off");
            float time = WordAsFloat(words[at]);
            if (std::isnan(time) || time < previous)
                return fail("streamed frames out of time order");
            previous = time;
            uint64_t keys = words[at + 1];
            uint64_t end = at + kFrameHeaderWords + keys * kKeyWords;
            if (end > s.dataSize)
                return fail("streamed frame cut off");
            for (uint64_t k = 0; k < keys; ++k)
                if (words[at + kFrameHeaderWords + k * kKeyWords] >= s.curveCount)
                    return fail("streamed key names a curve past the count");
            at = end;
            if (time == std::numeric_limits<float>::infinity())
            {
                ended = true;
                break;
            }
        }
        if (!ended)
            return fail("streamed curves without their end frame");
    }
    else if (s.curveCount != 0)
        return fail("streamed curves without data");
    const DenseClip& d = clip.m_DenseClip;
    if (d.m_CurveCount != 0)
    {
        if (d.m_FrameCount < 1)
            return fail("dense curves without frames");
        if (uint64_t(d.m_FrameCount) * d.m_CurveCount > d.m_SampleArraySize || d.m_SampleArray.IsNull())
            return fail("dense frames past the samples");
    }
    if (clip.m_ConstantClip.curveCount != 0 && clip.m_ConstantClip.data.IsNull())
        return fail("constant curves without values");
    return true;
}
} // namespace zizedez::animation
