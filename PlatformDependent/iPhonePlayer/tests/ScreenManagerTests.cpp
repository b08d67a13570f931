// The phone's screen manager: what the host reports and what engine code requests, and the
// platform services' clock, system answers and pending host requests.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PlatformDependent/iPhonePlayer/PlatformServicesIPhone.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "Runtime/Time/RealtimeClock.h"
#include "tests/support/TestStartup.h"

namespace
{
class ScreenManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetScreenManagerIPhoneState();
        ScreenDeviceTable table;
        table.supportsUpsideDown = false;
        table.orientationMask = 26;
        table.dpi = 458.0f;
        SetScreenDeviceTable(table);
    }
    void TearDown() override
    {
        UseHostScreenDeviceTable();
        ResetScreenManagerIPhoneState();
    }
    ScreenManagerIPhone& screen = GetScreenManagerIPhone();
};

TEST_F(ScreenManagerTest, ReportedSizeCorrectsTheOrientationToTheScreenShape)
{
    struct Case
    {
        unsigned w, h;
        int reported, expected;
    };
    const Case cases[] = {{2436, 1125, 1, 3}, {2436, 1125, 2, 4}, {1125, 2436, 4, 1}, {1125, 2436, 3, 2},
                          {1125, 2436, 1, 1}, {2436, 1125, 4, 4}, {1125, 2436, 0, 0}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(SetScreenSize(c.w, c.h, c.reported), c.expected) << c.w << "x" << c.h << " " << c.reported;
        EXPECT_EQ(screen.GetScreenOrientation(), c.expected);
    }
    unsigned w = 0, h = 0;
    GetScreenSize(&w, &h);
    EXPECT_EQ(w, 1125u);
    EXPECT_EQ(h, 2436u);
}

TEST_F(ScreenManagerTest, RequestedSizeTurnsToMatchTheOrientationAndBecomesTheCurrentSize)
{
    SetScreenSize(1125, 2436, 1);
    EXPECT_EQ(screen.GetWidth(), 1125);
    screen.SetRequestedResolution(1920, 1080, 1, 60);
    SetScreenSize(1125, 2436, 1);
    EXPECT_EQ(screen.GetWidth(), 1080);
    EXPECT_EQ(screen.GetHeight(), 1920);
    const ScreenResolution native = screen.GetScreenResolution();
    EXPECT_EQ(native.width, 1125);
    EXPECT_EQ(native.refreshRate, 30);
    EXPECT_TRUE(screen.SetResolutionImmediate(10, 10, 0, 0));
    EXPECT_EQ(screen.GetWidth(), 1080);
}

TEST_F(ScreenManagerTest, OrientationRequestsFollowTheDeviceTable)
{
    SetScreenSize(1125, 2436, 1);
    TestLog::Open();
    // No upside-down portrait on this device: portrait instead, with the console message.
    EXPECT_EQ(screen.RequestOrientation(2), 1);
    ASSERT_EQ(TestLog::ConsoleLines().size(), 1u);
    EXPECT_EQ(TestLog::ConsoleLines()[0], "This device does not support UpsideDown orientation, so we use Portrait instead.\n");
    TestLog::Close();
    EXPECT_EQ(GetRequestedOrientation(), 1);
    EXPECT_TRUE(IsOrientationRequested());

    EXPECT_EQ(screen.RequestOrientation(3), 3);
    // Outside the device's mask: the earlier request stays.
    ScreenDeviceTable portraitOnly;
    portraitOnly.orientationMask = 2;
    SetScreenDeviceTable(portraitOnly);
    EXPECT_EQ(screen.RequestOrientation(4), 3);
    EXPECT_EQ(GetRequestedOrientation(), 3);
    EXPECT_EQ(screen.RequestOrientation(5), 5);
    EXPECT_TRUE(IsAutoRotationRequested());
    EXPECT_EQ(screen.GetBaseRequestedOrientation(), 5);

    ClearOrientationRequested();
    EXPECT_EQ(GetRequestedOrientation(), 1);

    TestLog::Open();
    screen.SetScreenOrientation(4);
    EXPECT_EQ(TestLog::ConsoleLines().at(0), "DO NOT CALL ScreenManagerIPhone::SetScreenOrientation\n");
    TestLog::Close();
    EXPECT_EQ(screen.GetScreenOrientation(), 1);

    screen.SetAllowedOrientationFlag(3, true);
    EXPECT_TRUE(screen.IsOrientationAllowed(3));
    EXPECT_TRUE(TakeAllowedOrientationsChanged());
    EXPECT_FALSE(TakeAllowedOrientationsChanged());
}

TEST_F(ScreenManagerTest, SafeAreaIsScaledToTheCurrentSizeAndRounded)
{
    SetScreenSize(1125, 2436, 1);
    SetSafeArea(0, 102, 1125, 2202);
    SetRenderSize(562, 1218);
    const ScreenRect r = screen.GetSafeArea();
    EXPECT_EQ(r.x, 0.0f);
    EXPECT_EQ(r.y, 51.0f);
    EXPECT_EQ(r.width, 562.0f);
    EXPECT_EQ(r.height, 1101.0f);
    EXPECT_EQ(screen.GetDPI(), 458.0f);
}

TEST_F(ScreenManagerTest, SleepTimeoutSwitchesTheIdleTimer)
{
    for (int value : {-1, -2, 30, 0, -1})
    {
        screen.SetSleepTimeout(value);
        EXPECT_EQ(screen.GetSleepTimeout(), value == -1 ? -1 : 15) << value;
    }
    screen.SetSleepTimeout(15);
}

TEST_F(ScreenManagerTest, FullScreenModesAndCursorState)
{
    EXPECT_EQ(screen.GetFullScreenMode(), -1);
    EXPECT_TRUE(screen.IsFullScreen());
    for (int mode : {0, 1, 2, 3, 7})
    {
        screen.SetRequestedResolution(0, 0, mode, 0);
        screen.ScreenManager::SetResolutionImmediate(0, 0, mode, 0);
        EXPECT_EQ(screen.IsFullScreen(), mode <= 2) << mode;
    }
    EXPECT_TRUE(screen.GetShowCursor());
    screen.SetCursorLockState(1);
    EXPECT_EQ(screen.GetCursorLockState(), 1);
}

TEST(PlatformServicesTest, SystemAnswers)
{
    EXPECT_EQ(OSVersionNumberFromText("14.5"), 140500u);
    EXPECT_EQ(OSVersionNumberFromText("12.4.1"), 120401u);
    EXPECT_EQ(OSVersionNumberFromText("13"), 130000u);
    EXPECT_EQ(VideoMemoryEstimateFromPhysical(2816), 1024);
    EXPECT_EQ(VideoMemoryEstimateFromPhysical(4096), 1024);
    EXPECT_EQ(VideoMemoryEstimateFromPhysical(0), 0);
    EXPECT_TRUE(ModelSupportsVibration("iPhone12,1"));
    EXPECT_FALSE(ModelSupportsVibration("iPhon"));
    EXPECT_FALSE(ModelSupportsVibration("iPad8,1"));
    EXPECT_FALSE(ModelSupportsVibration(nullptr));
    EXPECT_EQ(GetOperatingSystem(), "iOS 13.0");
    EXPECT_FALSE(GetProcessorType().empty());
}

TEST(PlatformServicesTest, UptimeClockStartsTheRealtimeClockAtZero)
{
    SetRealtimeClockFunc(&GetUptimeSeconds);
    EXPECT_EQ(GetRealtimeSinceStartup(), 0.0);
    const double first = GetUptimeSeconds();
    const double second = GetUptimeSeconds();
    EXPECT_GT(first, 0.0);
    EXPECT_GE(second, first);
    EXPECT_GE(GetRealtimeSinceStartup(), 0.0);
    SetRealtimeClockFunc(nullptr);
}

std::vector<std::string>& PauseMessages()
{
    static std::vector<std::string> s_Messages;
    return s_Messages;
}

TEST(PlatformServicesTest, ResignAndBecomeActiveWithinOneFrameDeliverPauseThenResume)
{
    ResetPendingRequests();
    PauseMessages().clear();
    SetPauseMessageSender([](bool paused) { PauseMessages().push_back(paused ? "pause true" : "pause false"); });
    std::vector<std::string> order;
    RaiseApplicationWillResignActive();
    RaiseApplicationDidBecomeActive();
    RaiseHostRequest([&] { order.push_back("request"); });
    RaiseHostListUpdate([&] { order.push_back("list"); });
    EXPECT_TRUE(IsPausePending());
    DeliverIosPlatformEvents();
    EXPECT_EQ(PauseMessages(), (std::vector<std::string>{"pause true", "pause false"}));
    EXPECT_EQ(order, (std::vector<std::string>{"list", "request"}));
    DeliverIosPlatformEvents();
    EXPECT_EQ(PauseMessages().size(), 2u);
    EXPECT_FALSE(IsPausePending());
    SetPauseMessageSender(nullptr);
}

TEST(PlatformServicesTest, KeyboardOpensShowsAndHides)
{
    ResetKeyboardState();
    ResetPendingRequests();
    EXPECT_EQ(KeyboardGetStatus(), 2);
    int start = -1, length = -1;
    KeyboardGetSelection(&start, &length);
    EXPECT_EQ(start + length, 0);

    KeyboardOpenArguments args;
    args.keyboardType = 4;
    args.alert = true;
    args.characterLimit = 12;
    KeyboardRecord* record = KeyboardCreate(args, core::string("hello"), core::string("name"));
    EXPECT_EQ(record->keyboardType, 4);
    EXPECT_EQ(record->alert, 1);
    EXPECT_EQ(record->placeholder, "name");
    EXPECT_EQ(KeyboardGetStatus(), 0);
    EXPECT_FALSE(KeyboardIsActive());
    bool shown = false;
    RepaintRequestHandlers handlers;
    handlers.showKeyboard = [&] { shown = true; };
    RunRepaintRequests(handlers);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(KeyboardIsActive());
    EXPECT_EQ(KeyboardGetText(), "hello");
    KeyboardSetCharacterLimit(record, 3);
    EXPECT_EQ(record->characterLimit, 3);
    KeyboardHideForSceneLoad();
    EXPECT_FALSE(KeyboardIsActive());
    KeyboardDestroy(record);
    KeyboardDestroy(nullptr);
    ResetKeyboardState();
}
} // namespace
