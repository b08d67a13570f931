#pragma once
// Shared fixtures of the scripting tests: the start-up the environment performs once per process
// (object model, class table, script runtime with every internal call), a log capture, and a
// helper that runs a body and hands back the script exception it raised.

#include <string>
#include <vector>

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

// A concrete behaviour for the tests (the skybox entry of the class table).
class TestSkybox : public Behaviour
{
public:
    explicit TestSkybox(MemLabelId label) : Behaviour(label) {}
    static const TypeRecord* GetTypeStatic() { return &NativeType::Skybox; }
    const TypeRecord* GetTypeVirtual() const override { return &NativeType::Skybox; }
    void AddToManager() override {}
    void RemoveFromManager() override {}
};

class ScriptingLogCapture
{
public:
    ScriptingLogCapture();
    ~ScriptingLogCapture();
    const std::vector<std::string>& Messages() const;
    bool Contains(const std::string& text) const;
    size_t Count(const std::string& text) const;
};

// Runs f at an invoke boundary of its own; returns the raised script exception, or null.
template<class F>
Scripting::ObjectPtr CatchScriptException(F&& f);

// Message of an exception object ("" for null).
std::string ExceptionMessage(Scripting::ObjectPtr exception);
std::string ExceptionClassName(Scripting::ObjectPtr exception);

#include "platform/managed/Exceptions.h"

template<class F>
Scripting::ObjectPtr CatchScriptException(F&& f)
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
