#pragma once
// The script of a headless run: touches and application-lifecycle events, each due before a given
// display-link frame. One event per line:
//   frame <n> <began|moved|stationary|ended|cancelled> <touch id> <x> <y>
//   frame <n> <resign|activate|background|foreground|memory|terminate>
// The word "frame" may be left out. Positions are view points with the origin at the top left.
// Blank lines and text after '#' are ignored. A line that cannot be read is reported and skipped.

#include <cstdint>
#include <string>
#include <vector>

namespace host
{
enum TouchPhase : int
{
    kTouchBegan = 0,
    kTouchMoved = 1,
    kTouchStationary = 2,
    kTouchEnded = 3,
    kTouchCancelled = 4,
};

enum class LifecycleEvent
{
    kWillFinishLaunching,
    kDidFinishLaunching,
    kDidBecomeActive,
    kWillResignActive,
    kDidEnterBackground,
    kWillEnterForeground,
    kMemoryWarning,
    kWillTerminate,
};

struct ScriptedEvent
{
    enum Kind
    {
        kTouch,
        kLifecycle,
    };
    Kind kind = kTouch;
    uint32_t frame = 0;
    // Touches.
    int phase = kTouchBegan;
    int touchId = 0;
    float x = 0.0f;
    float y = 0.0f;
    // Lifecycle.
    LifecycleEvent lifecycle = LifecycleEvent::kDidBecomeActive;
};

struct HostScript
{
    // Sorted by frame; events of one frame keep the order of the file.
    std::vector<ScriptedEvent> events;
};

// Adds the events of text to script. Each bad line adds "line N: reason" to errors. False when any
// line was bad.
bool ParseHostScript(const std::string& text, HostScript& script, std::vector<std::string>& errors);
// Reads and parses a file; an unreadable file is one error.
bool LoadHostScript(const std::string& path, HostScript& script, std::vector<std::string>& errors);

const char* TouchPhaseName(int phase);
} // namespace host
