#pragma once
// The part of the profiler this build keeps: the host time base every engine timing uses, the
// fixed table of profiler categories, and the named marker records engine units declare. There is
// no profiler manager in this build, so markers stay unregistered (ID -1).

#include <cstdint>

// ---- time base ------------------------------------------------------------------------------------
// Ticks are the host's absolute-time counter; this system counts monotonic nanoseconds (time base
// 1/1), which the first query fills in unless the host set its own.
void SetTimeBase(uint32_t numerator, uint32_t denominator);
uint64_t GetHostTicks();
// ticks x numerator / denominator; 0 when the denominator is 0. Exact for any tick count.
uint64_t TicksToNanoseconds(uint64_t ticks);
double TicksToSeconds(uint64_t ticks);
// Whole milliseconds of an elapsed tick count, as the loaders measure them.
uint64_t TicksToWholeMilliseconds(uint64_t elapsedTicks);

// ---- categories -----------------------------------------------------------------------------------
struct ProfilerCategoryColor
{
    uint8_t r, g, b, a;
};
static constexpr uint16_t kProfilerCategoryCount = 29;
// Null / all zero for an ID outside the table.
const char* GetCategoryName(uint16_t categoryID);
ProfilerCategoryColor GetCategoryColor(uint16_t categoryID);
// The colour as 0xRRGGBBAA.
uint32_t GetCategoryPackedColor(uint16_t categoryID);

// ---- markers ------------------------------------------------------------------------------------
struct ProfilerMarkerDesc
{
    ProfilerMarkerDesc(uint16_t categoryID, const char* name, uint16_t flags);

    uint64_t reserved0 = 0;
    int32_t id = -1;
    uint16_t flags;
    uint16_t categoryID;
    const char* name;
    uint64_t reserved1 = 0;
    ProfilerMarkerDesc* next;
};
// The newest marker; follow `next` for the older ones.
ProfilerMarkerDesc* GetFirstProfilerMarker();

// Always null in this build (the scripts' switch answers from the scripting bindings).
class ProfilerManager;
ProfilerManager* GetProfilerManagerPtr();
