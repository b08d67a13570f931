// Bodies of the Time, Profiler and Debug internal calls.

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/InternalCallBodies.h"
#include "Runtime/Time/TimeManager.h"

// Without a loaded time manager (no project settings yet) the getters read 0 and the setters do
// nothing, instead of reaching a manager that does not exist.
namespace TimeBindings
{
int32_t GetFrameCount() { TimeManager* t = GetTimeManagerPtr(); return t ? t->GetFrameCount() : 0; }
int32_t GetRenderedFrameCount() { TimeManager* t = GetTimeManagerPtr(); return t ? static_cast<int32_t>(t->GetRenderedFrameCount()) : 0; }
float GetDeltaTime() { TimeManager* t = GetTimeManagerPtr(); return t ? t->GetDeltaTime() : 0.0f; }
float GetRealtimeSinceStartup() { TimeManager* t = GetTimeManagerPtr(); return t ? t->GetRealtimeSinceStartupAsFloat() : 0.0f; }
float GetSmoothDeltaTime() { TimeManager* t = GetTimeManagerPtr(); return t ? t->GetSmoothDeltaTime() : 0.0f; }
float GetTime() { TimeManager* t = GetTimeManagerPtr(); return t ? t->GetCurTime() : 0.0f; }
float GetTimeScale() { TimeManager* t = GetTimeManagerPtr(); return t ? t->GetTimeScale() : 0.0f; }
float GetTimeSinceLevelLoad() { TimeManager* t = GetTimeManagerPtr(); return t ? t->GetTimeSinceLevelLoad() : 0.0f; }
float GetUnscaledDeltaTime() { TimeManager* t = GetTimeManagerPtr(); return t ? t->GetUnscaledDeltaTime() : 0.0f; }
float GetUnscaledTime() { TimeManager* t = GetTimeManagerPtr(); return t ? t->GetUnscaledTime() : 0.0f; }

void SetFixedDeltaTime(float value)
{
    if (TimeManager* t = GetTimeManagerPtr())
        t->SetFixedDeltaTime(value);
}

void SetTimeScale(float value)
{
    if (TimeManager* t = GetTimeManagerPtr())
        t->SetTimeScale(value);
}
} // namespace TimeBindings

namespace ProfilerBindings
{
bool GetEnabled() { return false; }
bool GetSupported() { return false; }

void SetProfilerEnabled(bool enabled)
{
    (void)enabled;
    ErrorString("Profiler is not supported in this build");
}

int64_t GetMonoHeapSizeLong() { return static_cast<int64_t>(ScriptingGCGetHeapSize()); }
int64_t GetMonoUsedSizeLong() { return static_cast<int64_t>(ScriptingGCGetUsedSize()); }
int64_t GetTotalAllocatedMemoryLong() { return static_cast<int64_t>(GetMemoryManager().GetTotalAllocatedMemory()); }
int64_t GetTotalReservedMemoryLong() { return static_cast<int64_t>(GetMemoryManager().GetTotalReservedMemory()); }
} // namespace ProfilerBindings

namespace DebugBindings
{
void DrawLine(const void* start, const void* end, const void* color, float duration, bool depthTest)
{
    (void)start;
    (void)end;
    (void)color;
    (void)duration;
    (void)depthTest;
}

void Break()
{
}

namespace
{
bool (*g_IsDebugBuildQuery)() = nullptr;
} // namespace

bool GetIsDebugBuild()
{
    return g_IsDebugBuildQuery != nullptr && g_IsDebugBuildQuery();
}

void SetIsDebugBuildQuery(bool (*query)())
{
    g_IsDebugBuildQuery = query;
}
} // namespace DebugBindings
