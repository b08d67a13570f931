#include "Runtime/GfxDevice/GfxDeviceStats.h"

#include <chrono>
#include <cstring>
#include <mutex>

double GfxStatsNow()
{
    static std::once_flag once;
    static std::chrono::steady_clock::time_point start;
    std::call_once(once, [] { start = std::chrono::steady_clock::now(); });
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void GfxDeviceStats::Clear()
{
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    InitLimits();
}

void GfxDeviceStats::InitLimits()
{
    limits32[0] = 64;
    limits32[1] = 64;
    limits32[2] = 4;
    limits32[3] = 4;
    limits32[4] = 4;
    limits64[0] = 0xC000;
    limits64[1] = 0;
}

void GfxDeviceStats::Reset()
{
    std::memset(counters64, 0, sizeof counters64);
    counter32 = 0;
    std::memset(counterWords, 0, sizeof counterWords);
    counterExtra = 0;
    clearTime = 0.0;
    clientCounter = 0;
    std::memset(clientCounters64, 0, sizeof clientCounters64);
    std::memset(counterBlock, 0, sizeof counterBlock);
}

void GfxDeviceStats::ResetClient()
{
    clientCounter = 0;
    std::memset(clientCounters64, 0, sizeof clientCounters64);
    mainThreadFrameTime = 0.0f;
}

void GfxDeviceStats::BeginTiming()
{
    timing = 1;
    timerStart = GfxStatsNow();
}

void GfxDeviceStats::EndTiming()
{
    timing = 0;
    mainThreadFrameTime = static_cast<float>(static_cast<double>(mainThreadFrameTime) + (GfxStatsNow() - timerStart));
}

void GfxDeviceStats::EndRenderThreadTiming()
{
    timing = 0;
    renderThreadFrameTime = static_cast<float>(static_cast<double>(renderThreadFrameTime) + (GfxStatsNow() - timerStart));
}

void GfxDeviceStats::CopyCounters(const GfxDeviceStats& from)
{
    std::memcpy(counters64, from.counters64, sizeof counters64);
    counter32 = from.counter32;
    std::memcpy(counterWords, from.counterWords, sizeof counterWords);
    counterExtra = from.counterExtra;
    clearTime = from.clearTime;
    renderThreadFrameTime = from.renderThreadFrameTime;
    std::memcpy(counterBlock, from.counterBlock, sizeof counterBlock);
}

void GfxDeviceStats::CopyClientCounters(const GfxDeviceStats& from)
{
    clientCounter = from.clientCounter;
    std::memcpy(clientCounters64, from.clientCounters64, sizeof clientCounters64);
    mainThreadFrameTime = from.mainThreadFrameTime;
}
