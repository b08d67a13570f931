#include <gtest/gtest.h>

#include "Classes/tests/HostHarness.h"
#include "Runtime/Utilities/CommandLine.h"

#include <thread>

using host::LifecycleEvent;

namespace
{
std::string Join(const std::vector<std::string>& v)
{
    std::string s;
    for (const std::string& x : v)
        s += (s.empty() ? "" : " ") + x;
    return s;
}
} // namespace

TEST(AppControllerTest, LaunchRendersNothingUntilTheDeferredStart)
{
    HostHarness h;
    testing::internal::CaptureStdout();
    h.controller->OnLifecycleEvent(LifecycleEvent::kWillFinishLaunching);
    h.controller->OnLifecycleEvent(LifecycleEvent::kDidFinishLaunching);
    EXPECT_FALSE(RenderingInited());
    h.controller->OnLifecycleEvent(LifecycleEvent::kDidBecomeActive);
    h.controller->OnLifecycleEvent(LifecycleEvent::kDidBecomeActive); // scheduled once only
    EXPECT_FALSE(AppReady());
    EXPECT_EQ(h.player.frame, 0);
    h.platform->GetRunLoop().RunDue();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "-> applicationDidFinishLaunching()\n-> applicationDidBecomeActive()\n-> applicationDidBecomeActive()\n");
    EXPECT_TRUE(AppReady());
    EXPECT_TRUE(h.platform->HasDisplayLink());
    // showGameUI renders a frame without presenting it, then a presented repaint.
    EXPECT_EQ(h.player.frame, 2);
    EXPECT_EQ(h.controller->presentCount(), 1);
    EXPECT_EQ(Join(h.player.calls), "firstLevel loop loop OnApplicationFocus:true");
    EXPECT_EQ(VivovSelectedRenderingAPI(), kRenderingApiOpenGLES3);
}

TEST(AppControllerTest, ResignAndActivateDeliverFocusAtOnceAndPauseInTheNextFrame)
{
    HostHarness h;
    h.Launch();
    h.StepFrames(2);
    size_t mark = h.player.calls.size();
    h.Event(LifecycleEvent::kWillResignActive);
    // Focus false at once, then the one extra frame that carries the pause message, then the pause
    // itself without a second broadcast.
    EXPECT_EQ(Join(h.player.Since(mark)), "OnApplicationFocus:false loop OnApplicationPause:true pause:2");
    EXPECT_TRUE(DidResignActive());
    mark = h.player.calls.size();
    h.StepFrames(3); // inactive: the display link does no work
    EXPECT_EQ(h.player.Since(mark).size(), 0u);

    h.Event(LifecycleEvent::kDidBecomeActive);
    EXPECT_EQ(Join(h.player.Since(mark)), "pause:0 OnApplicationFocus:true");
    mark = h.player.calls.size();
    h.StepFrames(2);
    EXPECT_EQ(Join(h.player.Since(mark)), "loop OnApplicationPause:false loop");
}

TEST(AppControllerTest, ResignWhilePausedStaysPausedOnReturn)
{
    HostHarness h;
    h.Launch();
    h.controller->setPaused(true); // unprepared: broadcast at once
    EXPECT_EQ(h.player.calls.back(), "pause:2");
    EXPECT_EQ(h.player.calls[h.player.calls.size() - 2], "OnApplicationPause:true");
    size_t mark = h.player.calls.size();
    h.Event(LifecycleEvent::kWillResignActive);
    h.Event(LifecycleEvent::kDidBecomeActive);
    EXPECT_EQ(Join(h.player.Since(mark)), "OnApplicationFocus:false OnApplicationFocus:true");
    EXPECT_TRUE(h.controller->paused());
}

TEST(AppControllerTest, CustomBackgroundBehaviourKeepsRunning)
{
    HostHarness h;
    h.player.settings.iosUseCustomAppBackgroundBehavior = true;
    h.Launch();
    size_t mark = h.player.calls.size();
    h.Event(LifecycleEvent::kWillResignActive);
    EXPECT_EQ(Join(h.player.Since(mark)), "OnApplicationFocus:false");
    EXPECT_FALSE(h.controller->paused());
}

TEST(AppControllerTest, MemoryWarningAndTerminationBeforeReady)
{
    HostHarness h;
    h.controller->OnLifecycleEvent(LifecycleEvent::kDidFinishLaunching);
    testing::internal::CaptureStdout();
    h.Event(LifecycleEvent::kMemoryWarning);
    h.Event(LifecycleEvent::kWillTerminate);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "WARNING -> applicationDidReceiveMemoryWarning()\n-> applicationWillTerminate()\n");
    EXPECT_EQ(Join(h.player.calls), "lowMemory"); // no cleanup before the engine was ready
}

TEST(AppControllerTest, TerminationAfterReadyShutsTheEngineDownOnce)
{
    HostHarness h;
    h.Launch();
    h.Event(LifecycleEvent::kWillTerminate);
    VivovShutdownEngine();
    int cleanups = 0;
    for (const std::string& c : h.player.calls)
        cleanups += c == "cleanup";
    EXPECT_EQ(cleanups, 1);
}

TEST(AppControllerTest, FrameRateFollowsTheTargetCappedAtTheScreen)
{
    HostHarness h;
    h.Launch();
    EXPECT_EQ(h.platform->GetPreferredFramesPerSecond(), 30); // no target: 30, not the screen's 60
    EXPECT_FALSE(h.controller->drainInputEachFrame());
    h.controller->callbackFramerateChange(120);
    EXPECT_EQ(h.platform->GetPreferredFramesPerSecond(), 60);
    h.controller->callbackFramerateChange(45);
    EXPECT_EQ(h.platform->GetPreferredFramesPerSecond(), 45);
}

namespace
{
int g_ExitStatus = -1;
void RecordExit(int status)
{
    g_ExitStatus = status;
}
} // namespace

TEST(AppControllerTest, StartupFailuresPrintTheirTextAndExitWithOne)
{
    struct Case
    {
        const char* text;
        void (*fail)(RecordingPlayer&);
    };
    const Case cases[] = {
        {"   Script runtime intialization failed\n", [](RecordingPlayer& p) { p.failScripting = true; }},
        {"   engine intialization failed\n", [](RecordingPlayer& p) { p.failEngine = true; }},
        {"   gfx device intialization failed\n", [](RecordingPlayer& p) { p.failDevice = true; }},
        {"   gfx intialization failed\n", [](RecordingPlayer& p) { p.failGraphics = true; }},
    };
    for (const Case& c : cases)
    {
        HostHarness h;
        c.fail(h.player);
        SetPlayerEntryPoints(h.player.EntryPoints());
        SetHostExitFunction(RecordExit);
        g_ExitStatus = -1;
        testing::internal::CaptureStdout();
        if (h.player.failScripting || h.player.failEngine)
            VivovStartEngineNoGraphics("/nonexistent-app");
        else
        {
            VivovStartEngineNoGraphics("/nonexistent-app");
            VivovStartEngineGraphics();
        }
        std::string out = testing::internal::GetCapturedStdout();
        SetHostExitFunction(nullptr);
        EXPECT_NE(out.find(c.text), std::string::npos) << out;
        EXPECT_EQ(g_ExitStatus, 1) << c.text;
    }
}

TEST(AppControllerTest, QuitRequestStopsFramesAndCallsTheQuitHandler)
{
    HostHarness h;
    bool quit = false;
    PlayerEntryPoints p = h.player.EntryPoints();
    p.quitRequested = [&quit] { return quit; };
    SetPlayerEntryPoints(p);
    h.Launch();
    quit = true;
    h.StepFrames(1);
    EXPECT_TRUE(h.platform->IsExitRequested());
    EXPECT_TRUE(DidResignActive());
    EXPECT_TRUE(VivovEngineShutDown());
}

TEST(HostInterfaceTest, RenderingApiCandidates)
{
    struct Case
    {
        std::vector<int> apis;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {{11, 8}, {3, 2}},
        {{16, 11}, {4, 3}},
        {{1, 5}, {2}},
        {{}, {2}},
        {{8, 11, 16, 8}, {2, 3, 4}},
    };
    for (const Case& c : cases)
    {
        PlayerEntryPoints p;
        p.buildGraphicsApis = [&c] { return c.apis; };
        SetPlayerEntryPoints(p);
        int out[3];
        int n = VivovRenderingAPICandidates(3, out);
        EXPECT_EQ(std::vector<int>(out, out + n), c.expected);
    }
    SetPlayerEntryPoints(PlayerEntryPoints());
}

TEST(HostInterfaceTest, PrepareForResumeWhileRunningDoesNothing)
{
    HostHarness h;
    VivovPrepareForResume();
    DeliverHostPlatformEvents();
    EXPECT_TRUE(h.player.calls.empty());
}

TEST(HostInterfaceTest, SurfaceReportCorrectsOrientationToTheAspect)
{
    ResetHostInterfaceState();
    EXPECT_EQ(VivovReportSurfaceSize(200, 100, 1), 3);
    EXPECT_EQ(VivovReportSurfaceSize(200, 100, 2), 4);
    EXPECT_EQ(VivovReportSurfaceSize(100, 200, 3), 2);
    EXPECT_EQ(VivovReportSurfaceSize(100, 200, 4), 1);
    EXPECT_EQ(VivovReportSurfaceSize(100, 100, 3), 3);
    ResetHostInterfaceState();
}

TEST(HostInterfaceTest, GlesExtensionsMatchWholeNamesOnlyAndNotWithNoExtensions)
{
    static const char* const kPlain[] = {"vivov-player"};
    static const char* const kNoExtensions[] = {"vivov-player", "-no-extensions"};
    InitCommandLine(1, kPlain);
    PlayerEntryPoints p;
    p.glesExtensions = [] { return std::string("GL_EXT_foobar GL_OES_depth24 GL_EXT_foo_x\tGL_KHR_debug"); };
    SetPlayerEntryPoints(p);
    struct Case
    {
        const char* name;
        bool expected;
    };
    const Case cases[] = {
        {"GL_OES_depth24", true}, {"GL_KHR_debug", true},  {"GL_EXT_foobar", true}, {"GL_EXT_foo_x", true},
        {"GL_EXT_foo", false},    {"depth24", false},      {"GL_OES_depth2", false}, {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VivovHasGLESExtension(c.name), c.expected) << c.name;
    EXPECT_FALSE(VivovHasGLESExtension(nullptr));

    InitCommandLine(2, kNoExtensions);
    EXPECT_FALSE(VivovHasGLESExtension("GL_OES_depth24"));
    InitCommandLine(1, kPlain);
    SetPlayerEntryPoints(PlayerEntryPoints());
}

TEST(HostInterfaceTest, UnpreparedPauseBroadcastsAtOnceAndOffMainThreadCallsWarnButProceed)
{
    HostHarness h;
    VivovPause(1);
    EXPECT_EQ(Join(h.player.calls), "OnApplicationPause:true pause:2");
    h.player.calls.clear();
    DeliverHostPlatformEvents(); // nothing was scheduled
    EXPECT_TRUE(h.player.calls.empty());

    testing::internal::CaptureStdout();
    std::thread([] {
        VivovPrepareForResume();
        VivovPause(0);
    }).join();
    std::string out = testing::internal::GetCapturedStdout();
    const std::string warning = "Warning: Calling VivovPause functions should be done on the main thread!";
    EXPECT_EQ(out, warning + warning);
    // The prepared resume sends its message in the next delivery instead of at once.
    EXPECT_EQ(Join(h.player.calls), "pause:0");
    DeliverHostPlatformEvents();
    EXPECT_EQ(Join(h.player.calls), "pause:0 OnApplicationPause:false");
}

// The graphics host's scope wraps every engine step, the first (unpresented) one included.
TEST(AppControllerTest, EveryEngineStepRunsInsideTheGraphicsHostScope)
{
    static std::vector<std::string>* s_Calls = nullptr;
    HostHarness h;
    s_Calls = &h.player.calls;
    PlayerLoopTickScope scope;
    scope.enter = [] { s_Calls->push_back("enter"); };
    scope.leave = [] { s_Calls->push_back("leave"); };
    SetPlayerLoopTickScope(scope);
    testing::internal::CaptureStdout();
    h.controller->OnLifecycleEvent(LifecycleEvent::kWillFinishLaunching);
    h.controller->OnLifecycleEvent(LifecycleEvent::kDidFinishLaunching);
    h.controller->OnLifecycleEvent(LifecycleEvent::kDidBecomeActive);
    h.platform->GetRunLoop().RunDue();
    testing::internal::GetCapturedStdout();
    SetPlayerLoopTickScope(PlayerLoopTickScope());
    s_Calls = nullptr;
    EXPECT_EQ(Join(h.player.calls), "firstLevel enter loop leave enter loop leave OnApplicationFocus:true");
}
