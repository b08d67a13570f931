#pragma once
// The process entry of the player: prepares the host layer and the engine runtime, then hands the
// process to the platform with the application controller as the receiver of its events.

#include "Classes/HostInterface.h"

void InitHostLayer();
// The system-version flags InitHostLayer sets (8.1 ... 13.0), numeric comparison.
bool HostSystemVersionAtLeast(const char* version);
// Compares dotted version texts numerically: <0, 0, >0.
int CompareVersionTexts(const char* a, const char* b);
// True when a tracer (debugger) is attached; false also when the process status cannot be read.
bool IsDebuggerAttached();

int ProgramEntry(int argc, const char* const* argv, const PlayerEntryPoints& player);
// Seconds on the running platform's clock (virtual in headless runs); 0 before the platform exists.
double HostUptimeSeconds();

// The stand-in for player parts this build does not link yet: checks the application folder's
// required files, keeps the pause state, and runs the platform-event delivery each frame.
PlayerEntryPoints MakeStandInPlayerEntryPoints();
