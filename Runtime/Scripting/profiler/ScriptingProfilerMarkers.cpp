#include "Runtime/Scripting/profiler/ScriptingProfilerMarkers.h"

#include "Runtime/Misc/Profiler.h"

namespace
{
// Profiler category numbers of the markers below.
constexpr uint16_t kCategoryGC = 15;
constexpr uint16_t kCategoryOverhead = 17;
constexpr uint16_t kCategoryInternal = 22;
// The start-up markers are flagged 8 (not shown as ordinary samples).
constexpr uint16_t kStartupMarkerFlags = 8;

struct Markers
{
    ProfilerMarkerDesc gcCollect{kCategoryGC, "GC.Collect", 0};
    ProfilerMarkerDesc frameTime{kCategoryInternal, "FrameTime", kStartupMarkerFlags};
    ProfilerMarkerDesc collectGlobalStats{kCategoryOverhead, "Profiler.CollectGlobalStats", kStartupMarkerFlags};
    ProfilerMarkerDesc collectAudioStats{kCategoryOverhead, "Profiler.CollectAudioStats", kStartupMarkerFlags};
    ProfilerMarkerDesc collectGPUSamples{kCategoryOverhead, "CollectGPUSamples", kStartupMarkerFlags};
};

// Linked into the process-wide list, they must live as long as the process.
Markers* g_Markers = nullptr;
} // namespace

void CreateScriptingProfilerMarkers()
{
    static Markers* const markers = g_Markers = new Markers();
    (void)markers;
}

const ProfilerMarkerDesc* GetGCCollectMarker()
{
    return g_Markers != nullptr ? &g_Markers->gcCollect : nullptr;
}
