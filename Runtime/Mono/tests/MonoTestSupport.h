#pragma once
// Shared fixtures of the script component tests: a log capture that keeps each entry's instance
// ID, a clock-driven frame runner over the behaviour managers and the delayed-call manager, and
// helpers that register C++ script classes deriving from the engine's MonoBehaviour.

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/CoreModuleClasses.h"
#include "platform/managed/Registration.h"
#include "tests/support/TestStartup.h"

class GameObject;

// One captured entry: message, instance ID, mode and exception class.
using CapturedLog = TestLogEntry;

class MonoLogCapture
{
public:
    MonoLogCapture();
    ~MonoLogCapture();
    const std::vector<CapturedLog>& Entries() const;
    size_t Count(const std::string& text) const;
    bool Contains(const std::string& text) const { return Count(text) > 0; }
    // The instance ID of the first entry holding the text, 0 when none.
    int32_t InstanceIDOf(const std::string& text) const;
    // Exception entries by the exception's class name.
    size_t CountExceptions(const std::string& className) const;
    int32_t InstanceIDOfException(const std::string& className) const;
    // Text printed to the console meanwhile (not the log entries).
    const std::vector<std::string>& ConsoleLines() const;
    void Clear();
};

// What the test scripts did, in order.
std::vector<std::string>& ScriptCalls();

// Registers a C++ script class under "Tests" whose parent is the given engine class (the
// engine's MonoBehaviour by default).
template<class T>
Managed::ClassBuilder<T> DefineTestScript(const char* name, const Managed::Class* parent = nullptr)
{
    Managed::ClassBuilder<T> b = Managed::DefineClass<T>(Managed::CreateImage("VivovGame.dll"), "Tests", name);
    Managed::ClassAccess::SetParent(b.Get(), parent != nullptr ? parent : GetMonoBehaviourScriptClass());
    return b;
}

// A delayed-call manager in its context slot with a clock the test drives, and frames that run
// the player loop's script passes in their order.
class ScriptFrameFixture
{
public:
    ScriptFrameFixture();
    ~ScriptFrameFixture();
    // Start-up pass, fixed step (fixed behaviours then fixed delayed calls), Update with its
    // delayed pass, LateUpdate, the second frame-rate pass and the end-of-frame pass.
    void Frame(double deltaTime = 0.1);
    DelayedCallManager& Calls() { return *m_Manager; }
    double Now() const;

private:
    DelayedCallManager* m_Manager;
};

GameObject* MakeGameObject(const char* name, bool active = true);
MonoBehaviour* AddScript(GameObject& go, const Managed::Class* klass);
void Destroy(Object* object);
