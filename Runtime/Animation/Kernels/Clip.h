#pragma once
// The compiled curves of a clip and their sampling. A Clip holds three stores: streamed cubic key
// segments in time order (read forward with a cursor), densely sampled frames (linearly
// interpolated) and constants. Curves are numbered streamed first, then dense, then constant;
// sampling fills one float per curve into a sample buffer in that order.
//
// Stream layout, in 32-bit words: frames in increasing time, each: time (float bits), key count n,
// then n keys of five words: curve index, then the cubic's coefficients from the third power down
// (value = ((c3·d + c2)·d + c1)·d + c0 with d = time - frame time). The stream ends with a frame at
// +infinity, which is never applied.

#include <cstddef>
#include <cstdint>

#include "Runtime/Animation/Kernels/Allocators.h"
#include "serialization/OffsetPtr.h"

namespace zizedez::animation
{
struct StreamedClip
{
    uint32_t dataSize = 0; // in 32-bit words
    OffsetPtr<uint32_t> data;
    uint32_t curveCount = 0;
};

struct DenseClip
{
    int32_t m_FrameCount = 0;
    uint32_t m_CurveCount = 0;
    float m_SampleRate = 0.0f;
    float m_BeginTime = 0.0f;
    uint32_t m_SampleArraySize = 0;
    OffsetPtr<float> m_SampleArray; // frame after frame, m_CurveCount floats each
};

struct ConstantClip
{
    uint32_t curveCount = 0;
    OffsetPtr<float> data;
};

struct Clip
{
    StreamedClip m_StreamedClip;
    DenseClip m_DenseClip;
    ConstantClip m_ConstantClip;
};

// The segment a streamed curve currently follows.
struct ClipSegment
{
    float time = 0.0f;
    float c3 = 0.0f, c2 = 0.0f, c1 = 0.0f, c0 = 0.0f;
};

// Per clip and per user of the clip: where the stream was read up to.
struct ClipSampleCache
{
    ClipSegment* segments = nullptr;
    uint32_t segmentCount = 0;
    float lastTime = 0.0f;  // -infinity at creation
    uint32_t cursor = 0;    // byte offset of the next unread frame
    uint32_t constantCount = 0;
};

struct ClipSampleBuffer
{
    uint32_t curveCount = 0;
    float* values = nullptr;
};

// Streamed + dense + constant curves.
uint32_t GetClipCurveCount(const Clip& clip);

Clip* CreateClip(RuntimeBaseAllocator& alloc);
ClipSampleCache* CreateClipSampleCache(const Clip& clip, RuntimeBaseAllocator& alloc);
// For a buffer of `totalCurves` floats: copies only the constants that fit.
ClipSampleCache* CreateClipSampleCache(const Clip& clip, uint32_t totalCurves, RuntimeBaseAllocator& alloc);
void DestroyClipSampleCache(ClipSampleCache* cache, RuntimeBaseAllocator& alloc);
// Back to the state of a new cache (stream re-read from its start, segments zero).
void ResetClipSampleCache(ClipSampleCache& cache);
ClipSampleBuffer* CreateClipSampleBuffer(const Clip& clip, RuntimeBaseAllocator& alloc);
void ClearClipSampleBuffer(ClipSampleBuffer& buffer, uint32_t count);
void DestroyClipSampleBuffer(ClipSampleBuffer* buffer, RuntimeBaseAllocator& alloc);
// Bytes a cache with its segment table, or a buffer with its floats, takes from an 8-aligned start.
size_t GetClipSampleCacheSize(const Clip& clip);
size_t GetClipSampleBufferSize(const Clip& clip);

// Fills the buffer for the clip-local time in seconds. A damaged store (keys naming curves past the
// count, a stream without its end frame, fewer samples than frames × curves) never reads or writes
// outside its arrays: the damaged part is skipped.
void SampleClipCurves(const Clip& clip, ClipSampleCache& cache, float time, ClipSampleBuffer& buffer);

// Whether the stores are consistent: keys name existing curves, frames lie inside the stream in
// increasing time and it ends with its +infinity frame, dense frames × curves fit the samples.
// `error` (may be null) gets the first problem.
bool ValidateClip(const Clip& clip, const char** error);
} // namespace zizedez::animation
