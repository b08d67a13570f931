#pragma once
// A small test world for the engine-object API: the object model, behaviour managers, the
// delayed-call manager on a clock the test drives, transforms, script components and the engine
// API's classes and bodies. Frames run the script passes of the player loop in their order.

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "tests/support/TestStartup.h"

class GameObject;

// One captured entry (message and mode among others).
using WorldLogEntry = TestLogEntry;

// Collects log entries while alive; console output is silenced meanwhile.
class WorldLogCapture
{
public:
    WorldLogCapture();
    ~WorldLogCapture();
    const std::vector<WorldLogEntry>& Entries() const;
    size_t Count(const std::string& text) const;
};

class WorldFrames
{
public:
    WorldFrames();
    ~WorldFrames();
    // Advances the virtual clock by deltaTime (and the real-time clock by realDeltaTime, or by
    // deltaTime when it is negative), then runs one frame's script passes and the work posted to
    // the main thread's synchronization context.
    void Frame(double deltaTime = 0.1, double realDeltaTime = -1.0);

private:
    DelayedCallManager* m_Manager;
};

// The real-time clock scripts read (VivovEngine.Time::get_realtimeSinceStartup); the frames move it.
double WorldRealtime();

// What the test scripts did, in order.
std::vector<std::string>& WorldCalls();

GameObject* MakeWorldObject(const char* name, bool active = true);
MonoBehaviour* AddWorldScript(GameObject& go, const Managed::Class* klass);
void DestroyWorldObject(Object* object);
