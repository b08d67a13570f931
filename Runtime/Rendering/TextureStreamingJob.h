#pragma once
// The background half of texture streaming: from the cameras, the renderers of one slice and the
// links between renderers and textures it computes the mip level each texture needs, merges the
// slices, fits every texture into the memory budget and writes the order in which textures should
// change level. It reads a referenced StreamingTextureTable and writes a StreamingMipResults that
// the main thread does not touch until the job's fence is complete.
//
// Roles of the table and results fields here:
//  - texture record: pixelCount = texels (-1 free), bias = priority, fixedLevel = override level
//    (255 none), valueA = requested level (7 bits), valueB = loaded level (7 bits; bit 7 set once a
//    renderer links the texture), mipSizes[k] = bytes of levels k..8;
//  - renderer record: bounds (centre, extents), block of links; lengthAndFlags bit 30 relink, bit 31 active;
//  - link: textureIndex = texture slot, data = texel density metric (float bits);
//  - results: per-job arrays = slices {distance, level}; merged = {distance, wanted, budgeted,
//    sort key}; texture ints = slots in sort order; extra = the order (its capacity = the most
//    requests a frame), extra used = the order's length; default level = the highest level, second
//    byte = the lowest.

#include <cstdint>

#include "Runtime/Utilities/dynamic_array.h"

class StreamingTextureTable;
class StreamingMipResults;

namespace TextureStreaming
{
constexpr uint8_t kNoLevel = 127;
constexpr uint8_t kNoOverride = 255;
constexpr uint32_t kRelinkBit = 1u << 30;
constexpr uint32_t kActiveBit = 1u << 31;
constexpr uint8_t kUsedByRendererBit = 0x80;

// Bytes of levels `level`..8 of a slot: a 7-bit level of 64 or more (127 = none yet) counts as
// level 0, a level above 8 as nothing.
uint32_t MemoryForLevel(const uint32_t mipSizes[9], uint32_t level);
// The sort key: higher priority first, then nearer first.
uint32_t SortKey(int8_t priority, float distance);
} // namespace TextureStreaming

struct StreamingCamera
{
    int32_t unused0 = 0;
    float position[3] = {0.0f, 0.0f, 0.0f};
    float fieldOfView = 60.0f; // vertical, degrees
    int32_t unused1 = 0;
    int32_t pixelHeight = 0;
    float levelBias = 0.0f;
};

struct TextureStreamingStatistics
{
    int64_t nonStreaming = 0;
    int64_t budget = 0;
    int64_t current = 0;
    int64_t target = 0;
    int64_t desired = 0;
    int64_t total = 0;
};

class TextureStreamingJob
{
public:
    TextureStreamingJob();
    ~TextureStreamingJob();

    // Main thread, with the results made unshared. False (and no references taken) when there is
    // no texture slot or no renderer. The cameras are copied.
    bool Prepare(StreamingTextureTable& data, StreamingMipResults& results, int32_t sliceIndex, int64_t budget, int64_t nonStreamingMemory,
                 int32_t minLevel, int32_t maxLevel, int32_t maxRequests, const StreamingCamera* cameras, size_t cameraCount);
    // The job queue's entry; user data is the job.
    static void Run(void* job);
    // Releases whatever a prepared job that never ran still holds.
    void Abandon();

    int32_t GetSliceIndex() const { return m_SliceIndex; }
    const TextureStreamingStatistics& GetStatistics() const { return m_Statistics; }

private:
    void Execute();
    uint8_t StartLevel(uint32_t slot, bool valid) const;
    void EvaluateSlice();
    void Merge();
    void ComputeTotals();
    void Sort();
    void Fit();
    void BuildOrder();
    void ReleaseReferences();

    int32_t m_SliceIndex = 0;
    dynamic_array<StreamingCamera> m_Cameras;
    int64_t m_Budget = 0;
    int64_t m_NonStreamingMemory = 0;
    int32_t m_MaxLevel = 0;
    int32_t m_MinLevel = 0;
    StreamingTextureTable* m_Data = nullptr;
    StreamingMipResults* m_Results = nullptr;
    TextureStreamingStatistics m_Statistics;
};
