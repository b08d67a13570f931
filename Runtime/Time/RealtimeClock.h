#pragma once
// The process clock behind game time and input timestamps: seconds since its first call. The player
// may install its own source (a virtual clock for repeatable headless runs); the default is the
// system's monotonic clock.

// Seconds as a double since the first call; the first call answers 0 and fixes the zero.
double GetRealtimeSinceStartup();

// A replacement source: returns seconds on any monotonic scale. Null restores the system clock.
// The zero is fixed again at the next call.
typedef double (*RealtimeClockFunc)();
void SetRealtimeClockFunc(RealtimeClockFunc func);
