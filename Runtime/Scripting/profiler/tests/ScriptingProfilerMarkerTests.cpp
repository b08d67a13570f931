#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Misc/Profiler.h"
#include "Runtime/Scripting/profiler/ScriptingProfilerMarkers.h"

namespace
{
const ProfilerMarkerDesc* FindMarker(const char* name)
{
    for (const ProfilerMarkerDesc* m = GetFirstProfilerMarker(); m != nullptr; m = m->next)
        if (std::strcmp(m->name, name) == 0)
            return m;
    return nullptr;
}

int CountMarkers(const char* name)
{
    int n = 0;
    for (const ProfilerMarkerDesc* m = GetFirstProfilerMarker(); m != nullptr; m = m->next)
        n += std::strcmp(m->name, name) == 0 ? 1 : 0;
    return n;
}
} // namespace

TEST(ScriptingProfilerMarkers, JoinTheMarkerListOnceAndStayUnregistered)
{
    EXPECT_EQ(GetGCCollectMarker(), nullptr);
    CreateScriptingProfilerMarkers();
    CreateScriptingProfilerMarkers();

    struct Expected
    {
        const char* name;
        uint16_t category;
        uint16_t flags;
    };
    const Expected expected[] = {
        {"GC.Collect", 15, 0},
        {"FrameTime", 22, 8},
        {"Profiler.CollectGlobalStats", 17, 8},
        {"Profiler.CollectAudioStats", 17, 8},
        {"CollectGPUSamples", 17, 8},
    };
    for (const Expected& e : expected)
    {
        const ProfilerMarkerDesc* m = FindMarker(e.name);
        ASSERT_NE(m, nullptr) << e.name;
        EXPECT_EQ(CountMarkers(e.name), 1) << e.name;
        EXPECT_EQ(m->categoryID, e.category) << e.name;
        EXPECT_EQ(m->flags, e.flags) << e.name;
        EXPECT_EQ(m->id, -1) << e.name; // no profiler in this player
    }
    EXPECT_EQ(GetGCCollectMarker(), FindMarker("GC.Collect"));
    EXPECT_STREQ(GetCategoryName(15), "GC");
}
