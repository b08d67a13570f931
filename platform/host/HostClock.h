#pragma once
// The host's one clock. Real mode reads the machine's monotonic and wall clocks; virtual mode only
// moves when the host advances it, so a headless run is repeatable frame for frame (the frame
// pacing, fixed steps and timed releases all read this clock).

#include <cstdint>

namespace host
{
class HostClock
{
public:
    enum Mode
    {
        kReal,
        kVirtual,
    };
    explicit HostClock(Mode mode = kReal);

    Mode GetMode() const { return m_Mode; }
    // Seconds since the clock was made (the stand-in for the system's uptime in event timestamps).
    double UptimeSeconds() const;
    // Nanosecond ticks of the same time line (time base 1/1).
    uint64_t MonotonicTicks() const;
    // Seconds since 1970. Virtual mode counts from the wall time at which the clock was made.
    double WallSeconds() const;
    // Virtual mode: moves time forward (negative or non-finite steps are ignored). Real mode: no-op.
    void Advance(double seconds);

private:
    Mode m_Mode;
    uint64_t m_StartTicks = 0;
    double m_StartWall = 0.0;
    uint64_t m_VirtualTicks = 0;
};
} // namespace host
