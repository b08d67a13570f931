#include <gtest/gtest.h>

#include <string>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/BootConfig.h"
#include "Runtime/Utilities/CommandLine.h"

namespace
{
    class CommandLineTest : public ::testing::Test
    {
    protected:
        void SetUp() override { ResetStackTraceLogTypes(); }
        void TearDown() override
        {
            InitCommandLine(0, nullptr);
            ResetStackTraceLogTypes();
            GetBootConfig().Clear();
        }
    };
}

TEST_F(CommandLineTest, SwitchesAndValues)
{
    const char* argv[] = {"/path/player", "-BatchMode", "--nographics", "-forceFullStacktrace", "Error", "Warning", "-batchmode", "-x", "-5", "-", ""};
    InitCommandLine(11, argv);
    EXPECT_TRUE(HasCommandLineSwitch("batchmode"));
    EXPECT_FALSE(HasCommandLineSwitch("nographics"));
    EXPECT_TRUE(HasCommandLineSwitch("-nographics"));
    EXPECT_FALSE(HasCommandLineSwitch("player"));

    const std::vector<core::string> v = GetCommandLineValues("forceFullStacktrace");
    ASSERT_EQ(v.size(), 2u);
    EXPECT_STREQ(v[0].c_str(), "Error");
    EXPECT_STREQ(v[1].c_str(), "Warning");
    EXPECT_TRUE(GetCommandLineValues("batchmode").empty());
    EXPECT_TRUE(GetCommandLineValues("absent").empty());
    const std::vector<core::string> x = GetCommandLineValues("x");
    ASSERT_EQ(x.size(), 2u); // "-5" and "-" are values; the empty argument ends the list
    EXPECT_STREQ(GetFirstCommandLineValue("x").c_str(), "-5");
    EXPECT_STREQ(GetFirstCommandLineValue("absent").c_str(), "");

    EXPECT_EQ(GetStackTraceLogType(LogType_Error), StackTraceLogType_Full);
    EXPECT_EQ(GetStackTraceLogType(LogType_Warning), StackTraceLogType_Full);
    EXPECT_EQ(GetStackTraceLogType(LogType_Log), StackTraceLogType_None);
    SetStackTraceLogType(LogType_Error, StackTraceLogType_None);
    EXPECT_EQ(GetStackTraceLogType(LogType_Error), StackTraceLogType_Full);
}

TEST_F(CommandLineTest, ModeFlags)
{
    const char* interactive[] = {"p"};
    InitCommandLine(1, interactive);
    EXPECT_TRUE(IsInteractiveRun());
    EXPECT_FALSE(IsHeadlessMode());
    EXPECT_FALSE(IsBatchMode());

    const char* batch[] = {"p", "-batchmode", "-nographics"};
    InitCommandLine(3, batch);
    EXPECT_TRUE(IsBatchMode());
    EXPECT_TRUE(IsHeadlessMode());
    EXPECT_FALSE(IsInteractiveRun());
    // Even a batch run without graphics keeps audio on its real output.
    EXPECT_FALSE(ShouldUseSilentAudioOutput());
    SetBatchMode(false);
    EXPECT_FALSE(IsBatchMode());

    const char* tests[] = {"p", "-runEditorTests"};
    InitCommandLine(2, tests);
    EXPECT_FALSE(IsInteractiveRun());

    InitCommandLine(1, interactive);
    const char* boot[] = {"-headless"};
    InitBootConfigFromCommandLine(boot, 1);
    EXPECT_TRUE(IsHeadlessMode());
}

TEST_F(CommandLineTest, StackTraceLogTypeForAll)
{
    const char* argv[] = {"p", "-stackTraceLogType", "Full"};
    InitCommandLine(3, argv);
    for (int32_t t = 0; t < 6; ++t)
        EXPECT_EQ(GetStackTraceLogType(t), StackTraceLogType_Full);

    ResetStackTraceLogTypes();
    const char* unknown[] = {"p", "-stackTraceLogType", "full", "-forceFullStacktrace", "Nope", "Debug"};
    InitCommandLine(6, unknown);
    EXPECT_EQ(GetStackTraceLogType(LogType_Error), StackTraceLogType_ScriptOnly);
    EXPECT_EQ(GetStackTraceLogType(LogType_Log), StackTraceLogType_None);
    EXPECT_EQ(GetStackTraceLogType(5), StackTraceLogType_Full);
}
