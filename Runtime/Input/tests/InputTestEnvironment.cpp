// Engine-like start-up for the input tests: start-up records, the manager classes and the context.

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/tests/InputTestSupport.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Time/TimeManager.h"
#include "tests/support/TestStartup.h"

namespace
{
std::vector<std::string> g_Log;
void CaptureLog(const LogEntryData& entry) { g_Log.emplace_back(entry.message); }
bool SilentConsole(int32_t, const char*, va_list) { return false; }

class InputEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // This program keeps every entry from the start (its own capture, below), not the shared one.
        TestStartup startup;
        startup.captureLog = false;
        startup.staticInitializers = {&RegisterInputStaticInit};
        startup.bindClasses = [] {
            BindTimeManagerClass();
            BindInputManagerClass();
        };
        startup.messages = false;
        StartTestEngine(startup);
        SetLogEntryHook(&CaptureLog);
        SetConsoleHook(&SilentConsole);
    }
};
::testing::Environment* const g_Env = ::testing::AddGlobalTestEnvironment(new InputEnvironment);
} // namespace

std::vector<std::string>& CapturedLog()
{
    return g_Log;
}

bool LogContains(const std::string& text)
{
    for (const std::string& m : g_Log)
        if (m.find(text) != std::string::npos)
            return true;
    return false;
}
