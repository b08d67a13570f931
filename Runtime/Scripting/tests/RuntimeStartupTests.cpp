// What the scripting start-up hands the script runtime: the command line, the configuration and
// data folders, no debugger, the root domain's name and the application configuration.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Mono/MonoManager.h"
#include "platform/managed/Runtime.h"

TEST(ScriptingRuntimeStartup, HandsCommandLineFoldersAndDomainNameToTheRuntime)
{
    // The test environment started the runtime through InitializeScriptingRuntime with these.
    ASSERT_TRUE(Managed::IsRuntimeInitialized());
    const Managed::RuntimeOptions& options = Managed::GetRuntimeOptions();
    EXPECT_EQ(options.commandLine, (std::vector<std::string>{"scripting_tests", "-test-argument"}));
    EXPECT_EQ(options.configFolder, "test-config");
    EXPECT_EQ(options.dataFolder, "test-data");
    EXPECT_EQ(options.debuggerAgentOptions, "");
    EXPECT_EQ(options.rootDomainName, "Script Root Domain");
    EXPECT_EQ(options.applicationConfiguration, "unused_application_configuration");
}
