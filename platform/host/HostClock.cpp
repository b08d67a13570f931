#include "platform/host/HostClock.h"

#include <cmath>
#include <ctime>

namespace host
{
namespace
{
uint64_t ReadTicks(clockid_t id)
{
    timespec ts{};
    clock_gettime(id, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}
} // namespace

HostClock::HostClock(Mode mode) : m_Mode(mode)
{
    m_StartTicks = ReadTicks(CLOCK_MONOTONIC);
    m_StartWall = static_cast<double>(ReadTicks(CLOCK_REALTIME)) / 1e9;
}

uint64_t HostClock::MonotonicTicks() const
{
    if (m_Mode == kVirtual)
        return m_VirtualTicks;
    return ReadTicks(CLOCK_MONOTONIC) - m_StartTicks;
}

double HostClock::UptimeSeconds() const
{
    return static_cast<double>(MonotonicTicks()) / 1e9;
}

double HostClock::WallSeconds() const
{
    if (m_Mode == kVirtual)
        return m_StartWall + UptimeSeconds();
    return static_cast<double>(ReadTicks(CLOCK_REALTIME)) / 1e9;
}

void HostClock::Advance(double seconds)
{
    if (m_Mode != kVirtual || !std::isfinite(seconds) || seconds <= 0.0)
        return;
    m_VirtualTicks += static_cast<uint64_t>(std::llround(seconds * 1e9));
}
} // namespace host
