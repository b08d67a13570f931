#pragma once
// Shared fixtures of the engine API tests: an engine-like start-up once per process (object model,
// script runtime with every internal call, the engine API's classes and bodies), a capture of the
// log entries written, live engine objects with wrappers, and a helper that returns the script
// exception a body raised.

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Scripting/ScriptingRuntime.h"
#include "platform/managed/Exceptions.h"
#include "scripting/engine/Object.h"
#include "tests/support/TestStartup.h"

// One captured entry: message, file, line, mode and instance ID among others.
using CapturedLogEntry = TestLogEntry;

// Collects the log entries and console prints made during its lifetime (console output is kept
// quiet meanwhile).
class EngineApiLogCapture
{
public:
    EngineApiLogCapture();
    ~EngineApiLogCapture();
    const std::vector<CapturedLogEntry>& Entries() const;
    const std::vector<std::string>& ConsolePrints() const;
};

// A live engine object with a VivovEngine.Object wrapper; DestroyNative deletes the engine object,
// which clears the wrapper's native pointer.
struct WrappedEngineObject
{
    WrappedEngineObject();
    ~WrappedEngineObject();
    void DestroyNative();

    ::Object* native = nullptr;
    VivovEngine::Object* wrapper = nullptr;
};

template<class F>
Managed::Exception* CatchScriptException(F&& f)
{
    try
    {
        f();
    }
    catch (const Managed::ManagedThrow& t)
    {
        return t.GetException();
    }
    return nullptr;
}

std::string ExceptionClassName(Managed::ManagedObject* exception);
std::string ExceptionMessage(Managed::Exception* exception);
