#include "Runtime/Utilities/CommandLine.h"

#include <cstring>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/BootConfig.h"

namespace
{
    int g_Argc = 0;
    const char* const* g_Argv = nullptr;

    bool g_BatchMode = false;
    bool g_Headless = false;
    bool g_NoGraphics = false;
    bool g_RunTests = false;
    bool g_Automated = false;

    bool IsSwitchFor(const char* arg, const char* name)
    {
        return arg != nullptr && arg[0] == '-' && StrICmp(arg + 1, name) == 0;
    }

    bool IsValueArgument(const char* arg)
    {
        if (arg == nullptr || arg[0] == '\0')
            return false;
        return !(arg[0] == '-' && arg[1] != '\0' && !(arg[1] >= '0' && arg[1] <= '9'));
    }

    int FindSwitch(const char* name)
    {
        for (int i = 0; i < g_Argc; ++i)
            if (IsSwitchFor(g_Argv[i], name))
                return i;
        return -1;
    }
}

bool HasCommandLineSwitch(const char* name)
{
    return FindSwitch(name) >= 0;
}

std::vector<core::string> GetCommandLineValues(const char* name)
{
    std::vector<core::string> values;
    const int at = FindSwitch(name);
    if (at < 0)
        return values;
    for (int i = at + 1; i < g_Argc && IsValueArgument(g_Argv[i]); ++i)
        values.push_back(core::string(g_Argv[i]));
    return values;
}

core::string GetFirstCommandLineValue(const char* name)
{
    std::vector<core::string> values = GetCommandLineValues(name);
    return values.empty() ? core::string() : values[0];
}

void InitCommandLine(int argc, const char* const* argv)
{
    g_Argc = argv != nullptr && argc > 0 ? argc : 0;
    g_Argv = argv;

    g_BatchMode = HasCommandLineSwitch("batchmode");
    g_Headless = HasCommandLineSwitch("headless");
    g_NoGraphics = HasCommandLineSwitch("nographics");
    g_RunTests = HasCommandLineSwitch("runTests") || HasCommandLineSwitch("runEditorTests");
    g_Automated = HasCommandLineSwitch("automated");

    if (HasCommandLineSwitch("stackTraceLogType"))
    {
        const core::string value = GetFirstCommandLineValue("stackTraceLogType");
        static const char* const kSettings[] = {"None", "ScriptOnly", "Full"};
        for (int32_t i = 0; i < 3; ++i)
        {
            if (std::strcmp(value.c_str(), kSettings[i]) == 0)
            {
                ForceStackTraceLogTypeForAll(i);
                break;
            }
        }
    }

    if (HasCommandLineSwitch("forceFullStacktrace"))
    {
        static const char* const kTypes[] = {"Error", "Assert", "Warning", "Log", "Exception", "Debug"};
        for (const core::string& value : GetCommandLineValues("forceFullStacktrace"))
        {
            for (int32_t i = 0; i < 6; ++i)
            {
                if (std::strcmp(value.c_str(), kTypes[i]) == 0)
                {
                    ForceStackTraceLogType(i, StackTraceLogType_Full);
                    break;
                }
            }
        }
    }
}

bool IsBatchMode()
{
    return g_BatchMode;
}

void SetBatchMode(bool value)
{
    g_BatchMode = value;
}

bool IsHeadlessMode()
{
    return g_Headless || (g_BatchMode && g_NoGraphics) || GetBootConfig().HasKey("headless");
}

bool IsInteractiveRun()
{
    return !g_BatchMode && !g_Automated && !g_RunTests;
}

bool ShouldUseSilentAudioOutput()
{
    return false;
}
