#include "Runtime/Misc/Profiler.h"

#include <atomic>
#include <ctime>

namespace
{
struct TimeBase
{
    uint64_t numerator = 0;
    uint64_t denominator = 0;
    double secondsPerTick = 0.0;
    bool set = false;
};

TimeBase& Base()
{
    static TimeBase base;
    if (!base.set)
    {
        base.numerator = 1;
        base.denominator = 1;
        base.secondsPerTick = 1e-9;
        base.set = true;
    }
    return base;
}

struct CategoryRow
{
    const char* name;
    ProfilerCategoryColor color;
};

const CategoryRow kCategories[kProfilerCategoryCount] = {
    {"Render", {123, 158, 5, 255}},       {"Scripts", {52, 136, 167, 255}},   {"Managed Jobs", {52, 136, 167, 255}},
    {"Zivav Jobs", {52, 136, 167, 255}},  {"GUI", {122, 123, 30, 255}},       {"Physics", {204, 112, 0, 255}},
    {"Animation", {90, 178, 188, 255}},   {"AI", {122, 123, 30, 255}},        {"Audio", {80, 160, 93, 255}},
    {"Video", {122, 123, 30, 255}},       {"Particles", {122, 123, 30, 255}}, {"Gi", {136, 40, 7, 255}},
    {"Network", {122, 123, 30, 255}},     {"Loading", {122, 123, 30, 255}},   {"Other", {122, 123, 30, 255}},
    {"GC", {114, 104, 12, 255}},          {"VSync", {197, 162, 6, 255}},      {"Overhead", {122, 123, 30, 255}},
    {"PlayerLoop", {122, 123, 30, 255}},  {"Director", {122, 123, 30, 255}},  {"VR", {122, 123, 30, 255}},
    {"NativeMem", {178, 25, 76, 255}},    {"Internal", {100, 100, 100, 191}}, {"FileIO", {122, 123, 30, 255}},
    {"UI Layout", {97, 73, 133, 255}},    {"UI Render", {97, 73, 133, 255}},  {"VFX", {122, 123, 30, 255}},
    {"Build Interface", {78, 201, 176, 255}}, {"Input", {78, 201, 240, 255}},
};

std::atomic<ProfilerMarkerDesc*> g_FirstMarker{nullptr};
} // namespace

void SetTimeBase(uint32_t numerator, uint32_t denominator)
{
    TimeBase& base = Base();
    base.numerator = numerator;
    base.denominator = denominator;
    base.secondsPerTick = denominator != 0 ? static_cast<double>(numerator) / static_cast<double>(denominator) * 1e-9 : 0.0;
}

uint64_t GetHostTicks()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

uint64_t TicksToNanoseconds(uint64_t ticks)
{
    const TimeBase& base = Base();
    if (base.denominator == 0)
        return 0;
    // A wide product: long uptimes times a large numerator do not wrap.
    unsigned __int128 product = static_cast<unsigned __int128>(ticks) * base.numerator;
    return static_cast<uint64_t>(product / base.denominator);
}

double TicksToSeconds(uint64_t ticks)
{
    return static_cast<double>(ticks) * Base().secondsPerTick;
}

uint64_t TicksToWholeMilliseconds(uint64_t elapsedTicks)
{
    return TicksToNanoseconds(elapsedTicks / 1000) / 1000;
}

const char* GetCategoryName(uint16_t categoryID)
{
    return categoryID < kProfilerCategoryCount ? kCategories[categoryID].name : nullptr;
}

ProfilerCategoryColor GetCategoryColor(uint16_t categoryID)
{
    return categoryID < kProfilerCategoryCount ? kCategories[categoryID].color : ProfilerCategoryColor{0, 0, 0, 0};
}

uint32_t GetCategoryPackedColor(uint16_t categoryID)
{
    ProfilerCategoryColor c = GetCategoryColor(categoryID);
    return (uint32_t(c.r) << 24) | (uint32_t(c.g) << 16) | (uint32_t(c.b) << 8) | uint32_t(c.a);
}

ProfilerMarkerDesc::ProfilerMarkerDesc(uint16_t category, const char* markerName, uint16_t markerFlags)
    : flags(markerFlags)
    , categoryID(category)
    , name(markerName)
    , next(nullptr)
{
    ProfilerMarkerDesc* head = g_FirstMarker.load(std::memory_order_relaxed);
    do
        next = head;
    while (!g_FirstMarker.compare_exchange_weak(head, this, std::memory_order_release, std::memory_order_relaxed));
    // Registration needs a profiler manager; this build has none.
}

ProfilerMarkerDesc* GetFirstProfilerMarker()
{
    return g_FirstMarker.load(std::memory_order_acquire);
}

ProfilerManager* GetProfilerManagerPtr()
{
    return nullptr;
}
