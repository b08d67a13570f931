// Start-up of the settings test program: the object model with the settings classes bound.

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/RuntimeInitializeOnLoadManager.h"
#include "tests/support/TestStartup.h"

namespace
{
class SettingsEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        TestStartup startup;
        startup.captureLog = false;
        startup.bindClasses = [] {
            BindPlayerSettingsClass();
            BindBuildSettingsClass();
            BindRuntimeInitializeOnLoadManagerClass();
        };
        startup.messages = false;
        StartTestEngine(startup);
    }
};
::testing::Environment* const g_Env = ::testing::AddGlobalTestEnvironment(new SettingsEnvironment);
} // namespace
