#pragma once
// Per-frame rendering statistics of a device: counters filled by the draw paths, limits, and frame
// timings. The record is plain data so that it can be copied whole between the render thread and its
// client.

#include <cstdint>

struct GfxDeviceStats
{
    // Counters the device's draw paths fill.
    uint64_t counters64[3];
    uint32_t counter32;
    uint32_t counterWords[33];
    uint64_t counterExtra;
    // Counters the render-thread client keeps itself.
    uint32_t clientCounter;
    uint64_t clientCounters64[2];
    // Limits, set once.
    uint32_t limits32[5];
    uint64_t limits64[2];
    uint8_t counterBlock[64];
    double timerStart;
    float mainThreadFrameTime;
    float renderThreadFrameTime;
    uint8_t timing;
    // Seconds spent in camera clears this frame.
    double clearTime;

    GfxDeviceStats() { Clear(); }

    // Everything zero, limits at their initial values.
    void Clear();
    void InitLimits();
    // Zeroes the counters; frame times, timer start and limits stay.
    void Reset();
    // Zeroes the client counters and the main-thread frame time only.
    void ResetClient();
    void BeginTiming();
    // Adds the time since BeginTiming to the main-thread frame time.
    void EndTiming();
    // Adds the time since BeginTiming to the render-thread frame time.
    void EndRenderThreadTiming();
    void PrepareCopy() {}
    // Every counter before the client counters, the render-thread frame time and the counter block.
    void CopyCounters(const GfxDeviceStats& from);
    // The client counters and the main-thread frame time.
    void CopyClientCounters(const GfxDeviceStats& from);

    // Draw-path conveniences over the first counters.
    uint32_t& DrawCalls() { return counterWords[0]; }
    uint32_t& Batches() { return counterWords[1]; }
    // Pass applications (material passes set on the device).
    uint32_t& SetPassCalls() { return counterWords[2]; }
    void AddClearTime(double seconds) { clearTime += seconds; }
};

// The engine's monotonic time in seconds: 0 at the first call.
double GfxStatsNow();
