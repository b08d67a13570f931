// Process clock.

#include "Runtime/Time/RealtimeClock.h"

#include <chrono>

namespace
{
RealtimeClockFunc g_ClockFunc = nullptr;
bool g_HasZero = false;
double g_Zero = 0.0;

double ReadSource()
{
    if (g_ClockFunc != nullptr)
        return g_ClockFunc();
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double>(now).count();
}
} // namespace

double GetRealtimeSinceStartup()
{
    double now = ReadSource();
    if (!g_HasZero)
    {
        g_Zero = now;
        g_HasZero = true;
    }
    return now - g_Zero;
}

void SetRealtimeClockFunc(RealtimeClockFunc func)
{
    g_ClockFunc = func;
    g_HasZero = false;
}
