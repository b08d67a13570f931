#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "platform/host/HostPlatform.h"
#include "platform/host/UrlOpener.h"
#include "platform/host/UserFolders.h"

using namespace host;

TEST(HostScriptTest, ReadsTouchesAndLifecycleEventsInFrameOrder)
{
    HostScript script;
    std::vector<std::string> errors;
    ASSERT_TRUE(ParseHostScript("# comment\n"
                                "frame 5 resign\n"
                                "2 began 1 10.5 20\n"
                                "frame 2 moved 1 11 21  # trailing comment\n"
                                "\n"
                                "frame 0 memory\n",
                                script, errors));
    ASSERT_EQ(script.events.size(), 4u);
    EXPECT_EQ(script.events[0].frame, 0u);
    EXPECT_EQ(script.events[0].lifecycle, LifecycleEvent::kMemoryWarning);
    EXPECT_EQ(script.events[1].phase, kTouchBegan);
    EXPECT_FLOAT_EQ(script.events[1].x, 10.5f);
    EXPECT_EQ(script.events[2].phase, kTouchMoved); // same frame: file order kept
    EXPECT_EQ(script.events[3].lifecycle, LifecycleEvent::kWillResignActive);
}

TEST(HostScriptTest, BadLinesAreReportedAndSkipped)
{
    const char* bad[] = {
        "frame x began 1 1 1", "frame 1 began 1 1", "frame 1 wiggle 1 1 1", "frame 1 began one 1 1",
        "frame 1 began 1 nan 1", "frame 1 resign now", "frame -3 began 1 1 1", "frame 1 began 1 1e30 1",
        "frame 99999999999 resign",
    };
    for (const char* line : bad)
    {
        HostScript script;
        std::vector<std::string> errors;
        EXPECT_FALSE(ParseHostScript(std::string("frame 1 activate\n") + line + "\n", script, errors)) << line;
        ASSERT_EQ(errors.size(), 1u) << line;
        EXPECT_EQ(errors[0].rfind("line 2:", 0), 0u) << errors[0];
        EXPECT_EQ(script.events.size(), 1u) << line;
    }
    HostScript script;
    std::vector<std::string> errors;
    EXPECT_FALSE(LoadHostScript("/nonexistent/touches.txt", script, errors));
    EXPECT_EQ(errors.size(), 1u);
}

TEST(RunLoopTest, DelayedCallsRunInDueOrderAndCanBeCancelled)
{
    HostClock clock(HostClock::kVirtual);
    RunLoop loop(clock);
    std::string order;
    loop.PerformAfterDelay(0.05, [&] { order += "b"; });
    uint64_t cancelled = loop.PerformAfterDelay(0.0, [&] { order += "x"; });
    loop.PerformAfterDelay(0.0, [&] {
        order += "a";
        loop.PerformAfterDelay(0.0, [&] { order += "c"; });
    });
    loop.Cancel(cancelled);
    EXPECT_EQ(loop.RunDue(), 2);
    EXPECT_EQ(order, "ac");
    clock.Advance(0.04);
    EXPECT_EQ(loop.RunDue(), 0);
    clock.Advance(0.01);
    EXPECT_EQ(loop.RunDue(), 1);
    EXPECT_EQ(order, "acb");
    EXPECT_FALSE(loop.HasPending());
}

TEST(HostClockTest, VirtualTimeMovesOnlyWhenAdvanced)
{
    HostClock clock(HostClock::kVirtual);
    EXPECT_EQ(clock.MonotonicTicks(), 0u);
    clock.Advance(1.0 / 60.0);
    clock.Advance(-5);
    clock.Advance(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(clock.MonotonicTicks(), 16666667u);
    EXPECT_GT(clock.WallSeconds(), 1e9);
}

namespace
{
struct RecordingSink : HostEventSink
{
    std::vector<std::string> log;
    HostPlatform* platform = nullptr;
    void OnLifecycleEvent(LifecycleEvent e) override
    {
        log.push_back("life" + std::to_string(static_cast<int>(e)));
        if (e == LifecycleEvent::kDidBecomeActive && platform && !platform->HasDisplayLink())
            platform->GetRunLoop().PerformAfterDelay(0, [this] { platform->CreateDisplayLink(); });
    }
    void OnTouches(const std::vector<const HostTouch*>& changed, const std::vector<const HostTouch*>& all) override
    {
        log.push_back(std::string("touch ") + TouchPhaseName(changed[0]->phase) + " all=" + std::to_string(all.size()));
    }
    void OnDisplayLinkFrame() override { log.push_back("frame"); }
};
} // namespace

TEST(HeadlessPlatformTest, ScriptEventsArriveBeforeTheirFrameAndTerminateEndsTheRun)
{
    HeadlessOptions options;
    options.frames = 10;
    std::vector<std::string> errors;
    ASSERT_TRUE(ParseHostScript("1 began 1 0 0\n1 began 2 5 5\n2 ended 1 0 0\n3 terminate\n", options.script, errors));
    HeadlessPlatform platform(std::move(options));
    RecordingSink sink;
    sink.platform = &platform;
    EXPECT_EQ(platform.Run(sink), 0);
    std::vector<std::string> expected{"life0", "life1", "life2", "frame", "touch began all=1", "touch began all=2",
                                      "frame", "touch ended all=2", "frame", "life7"};
    EXPECT_EQ(sink.log, expected);
}

TEST(HeadlessPlatformTest, TouchesOfFingersThatAreNotDownAreIgnored)
{
    HeadlessPlatform platform(HeadlessOptions{});
    RecordingSink sink;
    testing::internal::CaptureStderr();
    platform.DeliverTouch(sink, kTouchMoved, 4, 1, 1);
    platform.DeliverTouch(sink, kTouchBegan, 4, 1, 1);
    platform.DeliverTouch(sink, kTouchBegan, 4, 1, 1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(sink.log.size(), 1u);
    EXPECT_NE(err.find("not down"), std::string::npos);
    EXPECT_NE(err.find("already down"), std::string::npos);
}

TEST(UrlOpenerTest, OnlyPlainWebAndMailLinksAreOpened)
{
    struct Case
    {
        const char* url;
        bool ok;
    };
    const Case cases[] = {
        {"https://example.org/a?b=c", true},
        {"HTTP://example.org", true},
        {"mailto:someone@example.org", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https://", false},
        {"https://example.org/$(id)';rm'", true}, // harmless: never reaches a shell
        {"https://example.org/a b", false},
        {"https://example.org/\nrm", false},
        {"--help", false},
        {"", false},
        {"ftp://example.org", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsOpenableUrl(c.url), c.ok) << c.url;
}

// The handler gets the link as one argument of a direct exec: a handler that records its
// arguments sees the text unchanged, and none of the shell syntax in it runs.
TEST(UrlOpenerTest, TheDesktopHandlerGetsTheLinkAsOneArgumentWithoutAShell)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("vivov-url-test-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path handler = dir / "xdg-open";
    {
        std::ofstream script(handler);
        script << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"" << (dir / "args.tmp").string() << "\"\nmv \""
               << (dir / "args.tmp").string() << "\" \"" << (dir / "args").string() << "\"\n";
    }
    fs::permissions(handler, fs::perms::owner_all);
    const char* oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath != nullptr ? oldPath : "";
    ::setenv("PATH", (dir.string() + ":/usr/bin:/bin").c_str(), 1);

    const std::string marker = (dir / "ran").string();
    const std::string url = "https://example.org/a;touch${IFS}" + marker + "&b=$(touch${IFS}" + marker + ")`touch${IFS}" +
                            marker + "`'\"|" + marker;
    const bool started = OpenUrlWithDesktopHandler(url);
    ::setenv("PATH", savedPath.c_str(), 1);
    ASSERT_TRUE(started);

    std::string recorded;
    for (int i = 0; i < 200 && recorded.empty(); ++i)
    {
        std::ifstream in(dir / "args");
        std::stringstream text;
        text << in.rdbuf();
        recorded = text.str();
        if (recorded.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    EXPECT_EQ(recorded, "1|" + url);
    EXPECT_FALSE(fs::exists(marker));
    fs::remove_all(dir);
}

TEST(UrlOpenerTest, HeadlessOpenOnlyLogs)
{
    HeadlessPlatform platform(HeadlessOptions{});
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(platform.OpenURL("https://example.org"));
    EXPECT_FALSE(platform.OpenURL("file:///etc/passwd"));
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("https://example.org"), std::string::npos);
    EXPECT_NE(err.find("refused"), std::string::npos);
}

TEST(UserFoldersTest, RootsAndFolders)
{
    EXPECT_NE(DefaultUserRoot("../../etc").find("/vivov3d/app"), std::string::npos);
    EXPECT_NE(DefaultUserRoot("com.example.game").find("/vivov3d/com.example.game"), std::string::npos);
    std::string root = testing::TempDir() + "/host-user-root";
    UserFolders f = MakeUserFolders(root);
    std::string error;
    EXPECT_TRUE(CreateUserFolders(f, error)) << error;
    EXPECT_EQ(f.preferences, root + "/Library/Preferences");
    UserFolders blocked = MakeUserFolders("/proc/self/cannot-create");
    EXPECT_FALSE(CreateUserFolders(blocked, error));
    EXPECT_FALSE(error.empty());
}
