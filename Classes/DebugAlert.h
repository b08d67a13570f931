#pragma once
// The modal "Debug" alert the engine shows while it waits for a debugger to attach. On this platform
// the alert is a line on standard error; when standard input is a terminal it waits for Enter (the
// "Ok" button), calling pump and running the main run loop in 0.1-second steps meanwhile.

typedef void (*DebugAlertPump)();
void ShowDebugAlert(const char* message, DebugAlertPump pump);
