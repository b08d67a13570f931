#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Classes/HostBundleInfo.h"
#include "Classes/PlayerOptions.h"
#include "Classes/ProgramEntry.h"
#include "Classes/VivovAppController.h"
#include "Runtime/Application/ApplicationInfo.h"
#include "Runtime/Time/RealtimeClock.h"
#include "Runtime/Utilities/VersionStrings.h"

namespace
{
int RunPlayer(std::vector<std::string> args)
{
    std::vector<const char*> argv{"vivov-player"};
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    int status = ProgramEntry(static_cast<int>(argv.size()), argv.data(), MakeStandInPlayerEntryPoints());
    ResetHostBundleInfo(); // the app's information list is the process's; the next run reads its own
    return status;
}

std::string MakeApp(const std::string& name)
{
    std::string app = testing::TempDir() + "/" + name;
    std::filesystem::create_directories(app + "/Data");
    std::ofstream(app + "/Data/globalgamemanagers") << "x";
    std::ofstream(app + "/Data/globalgamemanagers.assets") << "x";
    std::ofstream(app + "/Data/boot.config") << "player-connection-debug=0\n";
    std::ofstream(app + "/Info.plist") << "<plist><dict><key>UISupportedInterfaceOrientations</key><array>"
                                          "<string>UIInterfaceOrientationLandscapeLeft</string></array></dict></plist>";
    return app;
}
} // namespace

TEST(ProgramEntryTest, HeadlessRunPrintsTheLifecycleInOrderAndExitsWithZero)
{
    std::string app = MakeApp("entry-app");
    std::string script = testing::TempDir() + "/entry-script.txt";
    std::ofstream(script) << "1 began 1 10 10\n2 ended 1 10 10\n3 resign\n4 background\n5 foreground\n6 activate\n";
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int status = RunPlayer({"--headless", "--frames", "8", "--app", app, "--touches", script, "--user-root",
                      testing::TempDir() + "/entry-root", "-batchmode"});
    std::string err = testing::internal::GetCapturedStderr();
    std::string out = testing::internal::GetCapturedStdout();
    // The system-log lines: the build banner names the engine's own branch and version.
    const std::string banner = std::string("Built from '") + kEngineBranch + "' branch, Version '" + kEngineVersion +
                               "', Build type 'Release', Scripting Backend 'aot'\n";
    EXPECT_NE(err.find(banner), std::string::npos) << err;
    EXPECT_NE(err.find("-> registered mono modules 0x"), std::string::npos) << err;
    ResetAppControllerState();
    ResetHostInterfaceState();
    EXPECT_EQ(status, 0);
    // The crash reporter starts before the launch.
    EXPECT_EQ(out, "CrashReporter: initialized\n"
                   "-> applicationDidFinishLaunching()\n"
                   "-> applicationDidBecomeActive()\n"
                   "-> applicationWillResignActive()\n"
                   "-> applicationDidEnterBackground()\n"
                   "-> applicationWillEnterForeground()\n"
                   "-> applicationDidBecomeActive()\n"
                   "-> applicationWillTerminate()\n");
}

// Runs in a child process: the install mode is judged once per process.
TEST(ProgramEntryDeathTest, StartUpHandsTheBundleFactsToTheEngine)
{
    std::string app = MakeApp("entry-bundle-app");
    std::ofstream(app + "/embedded.mobileprovision")
        << "signed wrapper <plist><dict><key>ProvisionedDevices</key><array><string>a</string></array>"
           "<key>Entitlements</key><dict><key>get-task-allow</key><false/></dict></dict></plist> signature";
    EXPECT_EXIT(
        {
            testing::internal::CaptureStdout();
            int status = RunPlayer({"--headless", "--frames", "1", "--app", app, "--user-root",
                                    testing::TempDir() + "/entry-root"});
            testing::internal::GetCapturedStdout();
            ApplicationInfo info;
            bool ok = status == 0 && info.GetApplicationIdentifier() == "com.vivov.player" &&
                      info.GetInstallMode() == kInstallModeAdhoc && info.GetInstallerName().empty() &&
                      info.GetVersion().empty();
            std::exit(ok ? 0 : 2);
        },
        testing::ExitedWithCode(0), "");
}

TEST(ProgramEntryTest, BadArgumentsAndScriptsEndWithOne)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunPlayer({"--frames", "-4"}), 1);
    EXPECT_EQ(RunPlayer({"--frames"}), 1);
    EXPECT_EQ(RunPlayer({"--screen", "wide"}), 1);
    EXPECT_EQ(RunPlayer({"--no-such-option"}), 1);
    EXPECT_EQ(RunPlayer({"--headless", "--touches", "/nonexistent/script.txt"}), 1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("unknown option --no-such-option"), std::string::npos);
}

TEST(ProgramEntryDeathTest, AMissingApplicationFolderEndsStartupWithOne)
{
    std::string root = testing::TempDir() + "/entry-root";
    EXPECT_EXIT(RunPlayer({"--headless", "--app", "/nonexistent-app", "--user-root", root}), testing::ExitedWithCode(1), "");
}

TEST(PlayerOptionsTest, HostOptionsAreTakenOutAndEngineWordsKept)
{
    const char* argv[] = {"p", "--headless", "-batchmode", "--screen", "320x480@1", "--frames", "9", "-logFile", "x"};
    PlayerOptions o;
    std::string error;
    ASSERT_TRUE(ParsePlayerOptions(9, argv, o, error)) << error;
    EXPECT_EQ(o.mode, PlayerOptions::kHeadless);
    EXPECT_EQ(o.frames, 9u);
    EXPECT_FLOAT_EQ(o.screenWidth, 320);
    EXPECT_FLOAT_EQ(o.screenScale, 1);
    EXPECT_EQ(o.engineWords, (std::vector<std::string>{"-batchmode", "-logFile", "x"}));
}

TEST(PlayerOptionsTest, ScreenTextsAreTakenWholeOrRefused)
{
    struct Case
    {
        const char* text;
        bool accepted;
        float width, height, scale;
    };
    const Case cases[] = {
        {"100x200", true, 100, 200, 2},
        {"100x200@3", true, 100, 200, 3},
        {"320.5x480@1.5", true, 320.5f, 480, 1.5f},
        {"100x100junk", false, 0, 0, 0},
        {"100x100@abc", false, 0, 0, 0},
        {"100x100@2x", false, 0, 0, 0},
        {"100x100@", false, 0, 0, 0},
        {"x100", false, 0, 0, 0},
        {"100x", false, 0, 0, 0},
        {"-100x100", false, 0, 0, 0},
        {" 100x100", false, 0, 0, 0},
        {"100x100@nan", false, 0, 0, 0},
        {"1e9x100", false, 0, 0, 0},
        {"100x100@100", false, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        const char* argv[] = {"p", "--screen", c.text};
        PlayerOptions o;
        std::string error;
        EXPECT_EQ(ParsePlayerOptions(3, argv, o, error), c.accepted) << c.text;
        if (c.accepted)
        {
            EXPECT_FLOAT_EQ(o.screenWidth, c.width) << c.text;
            EXPECT_FLOAT_EQ(o.screenHeight, c.height) << c.text;
            EXPECT_FLOAT_EQ(o.screenScale, c.scale) << c.text;
        }
        else
            EXPECT_NE(error.find(std::string("\"") + c.text + "\""), std::string::npos) << error;
    }
}

TEST(PlayerOptionsTest, SnapshotsTakeAPresentedFrameFromOneAndAFile)
{
    struct Case
    {
        const char* text;
        int frame;
        const char* file;
    };
    // frame 0: refused.
    const Case cases[] = {
        {"3:out.png", 3, "out.png"},
        {"12:/tmp/a:b.png", 12, "/tmp/a:b.png"},
        {"0:out.png", 0, ""},
        {"x:out.png", 0, ""},
        {"3:", 0, ""},
        {":out.png", 0, ""},
        {"out.png", 0, ""},
        {"-1:out.png", 0, ""},
        {"99999999999:out.png", 0, ""},
    };
    for (const Case& c : cases)
    {
        const char* argv[] = {"p", "--snapshot", c.text};
        PlayerOptions o;
        std::string error;
        const bool accepted = ParsePlayerOptions(3, argv, o, error);
        EXPECT_EQ(accepted, c.frame > 0) << c.text;
        if (accepted)
        {
            ASSERT_EQ(1u, o.snapshots.size());
            EXPECT_EQ(c.frame, o.snapshots[0].first);
            EXPECT_EQ(c.file, o.snapshots[0].second);
        }
        else
            EXPECT_EQ("--snapshot takes FRAME:FILE.png", error) << c.text;
    }
}

TEST(ProgramEntryTest, HelpPrintsTheOptionsAndEndsWithZero)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(RunPlayer({"--help"}), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    for (const char* option : {"--headless", "--desktop", "--frames", "--app", "--screen", "--help"})
        EXPECT_NE(out.find(option), std::string::npos) << option;
}

TEST(ProgramEntryTest, FramesGivenIsRemembered)
{
    const char* given[] = {"p", "--desktop", "--frames", "60"};
    const char* absent[] = {"p", "--desktop"};
    PlayerOptions a, b;
    std::string error;
    ASSERT_TRUE(ParsePlayerOptions(4, given, a, error));
    ASSERT_TRUE(ParsePlayerOptions(2, absent, b, error));
    EXPECT_TRUE(a.framesGiven);
    EXPECT_EQ(a.frames, 60u);
    EXPECT_FALSE(b.framesGiven);
}

// Runs in a child process: the display variables are cleared there only.
TEST(ProgramEntryDeathTest, DesktopWithoutADisplaySaysSoAndEndsWithOne)
{
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            setenv("WAYLAND_DISPLAY", "", 1);
            std::exit(RunPlayer({"--desktop", "--frames", "5", "--app", MakeApp("entry-desktop-app"), "--user-root",
                                 testing::TempDir() + "/entry-root"}));
        },
        testing::ExitedWithCode(1), "--desktop needs a display, and there is none");
}

TEST(HostLayerTest, VersionTextsCompareNumerically)
{
    EXPECT_GT(CompareVersionTexts("13.0", "9.1"), 0);
    EXPECT_EQ(CompareVersionTexts("10.0", "10"), 0);
    EXPECT_LT(CompareVersionTexts("10.2", "10.10"), 0);
    InitHostLayer();
    EXPECT_TRUE(HostSystemVersionAtLeast("11.0"));
    EXPECT_TRUE(HostSystemVersionAtLeast("13.0"));
    EXPECT_FALSE(HostSystemVersionAtLeast("14.0"));
}

#include "Classes/DebugAlert.h"
#include <unistd.h>

TEST(DebugAlertTest, WithoutATerminalTheAlertIsOnlyPrinted)
{
    if (isatty(STDIN_FILENO))
        GTEST_SKIP() << "standard input is a terminal";
    testing::internal::CaptureStderr();
    ShowDebugAlert("You can attach a native debugger now if you want", nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Debug: You can attach a native debugger now if you want\n");
}

// A headless run is paced by the platform's virtual clock: the engine's clock moves one display frame
// (1/60 s) per frame, however fast the machine runs them, so game time and the fixed step keep pace
// with the frames.
TEST(ProgramEntryTest, HeadlessFramesAdvanceTheEngineClockOneDisplayFrameEach)
{
    static std::vector<double> s_Clock;
    s_Clock.clear();
    std::string app = MakeApp("entry-clock-app");
    PlayerEntryPoints player = MakeStandInPlayerEntryPoints();
    player.playerLoop = [] { s_Clock.push_back(GetRealtimeSinceStartup()); };
    player.targetFrameRate = [] { return 60; };
    std::vector<const char*> argv{"vivov-player", "--headless", "--frames", "400", "--app", app.c_str()};
    std::string root = testing::TempDir() + "/entry-root";
    argv.push_back("--user-root");
    argv.push_back(root.c_str());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int status = ProgramEntry(static_cast<int>(argv.size()), argv.data(), player);
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    ResetAppControllerState();
    ResetHostInterfaceState();
    EXPECT_EQ(status, 0);
    ASSERT_GT(s_Clock.size(), 390u);
    // The loop runs a few times during launch before the first display frame; from then on each
    // frame is 1/60 s later than the one before.
    size_t first = 1;
    while (first < s_Clock.size() && s_Clock[first] == s_Clock[0])
        ++first;
    EXPECT_LE(first, 4u);
    for (size_t i = first; i < s_Clock.size(); ++i)
        ASSERT_NEAR(s_Clock[i] - s_Clock[i - 1], 1.0 / 60.0, 1e-9) << "frame " << i;
    EXPECT_NEAR(s_Clock.back() - s_Clock.front(), 399.0 / 60.0, 1e-6);
}
