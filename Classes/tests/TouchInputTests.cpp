#include <gtest/gtest.h>

#include "Classes/tests/HostHarness.h"

using host::kTouchBegan;
using host::kTouchCancelled;
using host::kTouchEnded;
using host::kTouchMoved;
using host::kTouchStationary;

namespace
{
// A screen of 100 x 200 points at scale 2: engine pixels are 200 x 400.
host::ScreenInfo SmallScreen()
{
    host::ScreenInfo s;
    s.widthPoints = 100;
    s.heightPoints = 200;
    s.scale = 2;
    return s;
}

class TouchTest : public testing::Test
{
protected:
    TouchTest() : h({}, SmallScreen()) { h.Launch(); }
    // The phases the player loop saw in its last frame.
    std::vector<int> LastPhases()
    {
        std::vector<int> phases;
        for (const TouchData& t : h.player.touchesPerFrame.back())
            phases.push_back(t.phase);
        return phases;
    }
    HostHarness h;
};
} // namespace

TEST_F(TouchTest, BeganAndEndedBetweenTwoFramesAreSeenInTwoFrames)
{
    h.Touch(kTouchBegan, 1, 10, 20);
    h.Touch(kTouchEnded, 1, 10, 20);
    h.StepFrames(1);
    EXPECT_EQ(LastPhases(), std::vector<int>{kTouchBegan});
    h.StepFrames(1);
    EXPECT_EQ(LastPhases(), std::vector<int>{kTouchEnded});
    h.StepFrames(1);
    EXPECT_TRUE(LastPhases().empty());
}

TEST_F(TouchTest, ScriptedTouchReachesTheReadOutInItsFrames)
{
    h.Touch(kTouchBegan, 1, 0, 0);
    h.StepFrames(1);
    ASSERT_EQ(LastPhases(), std::vector<int>{kTouchBegan});
    const TouchData& began = h.player.touchesPerFrame.back()[0];
    // Top-left corner: (0, screen height).
    EXPECT_FLOAT_EQ(began.position[0], 0.0f);
    EXPECT_FLOAT_EQ(began.position[1], 400.0f);
    h.StepFrames(1);
    EXPECT_EQ(LastPhases(), std::vector<int>{kTouchStationary});
    h.Touch(kTouchMoved, 1, 50, 100);
    h.Touch(kTouchMoved, 1, 100, 200);
    h.StepFrames(1);
    ASSERT_EQ(LastPhases(), std::vector<int>{kTouchMoved});
    const TouchData& moved = h.player.touchesPerFrame.back()[0];
    // Bottom-right corner: (screen width, 0); the two moves add up.
    EXPECT_FLOAT_EQ(moved.position[0], 200.0f);
    EXPECT_FLOAT_EQ(moved.position[1], 0.0f);
    EXPECT_FLOAT_EQ(moved.deltaPosition[0], 200.0f);
    EXPECT_FLOAT_EQ(moved.deltaPosition[1], -400.0f);
    EXPECT_FLOAT_EQ(moved.rawPosition[0], 100.0f);
    // Two frames at the default 30 per second since the touch last changed.
    EXPECT_NEAR(moved.deltaTime, 2.0 / 30.0, 1e-4);
    h.Touch(kTouchEnded, 1, 100, 200);
    h.StepFrames(1);
    EXPECT_EQ(LastPhases(), std::vector<int>{kTouchEnded});
    EXPECT_EQ(VivovActiveTouchCount(), 0);
}

TEST_F(TouchTest, ATouchMissingFromAllTouchesIsCancelled)
{
    // Finger 1 down; the next event of another finger no longer lists it.
    host::HostTouch one, two;
    one.serial = 1001;
    two.serial = 1002;
    one.phase = kTouchBegan;
    VivovHandleTouches({&one}, {&one});
    two.phase = kTouchBegan;
    h.StepFrames(1);
    VivovHandleTouches({&two}, {&two});
    h.StepFrames(1);
    std::vector<int> phases = LastPhases();
    ASSERT_EQ(phases.size(), 2u);
    EXPECT_EQ(phases[0], kTouchCancelled);
    EXPECT_EQ(phases[1], kTouchBegan);
}

TEST_F(TouchTest, TheTableDropsTouchesBeyondItsSizeAndReusesFreedRecords)
{
    for (int i = 0; i < kTouchTableSize; ++i)
        h.Touch(kTouchBegan, i, 1, 1);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    h.Touch(kTouchBegan, 500, 1, 1);
    std::string log = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Out of free touches!"), std::string::npos);
    h.StepFrames(1);
    EXPECT_EQ(h.player.touchesPerFrame.back().size(), static_cast<size_t>(kTouchTableSize));
    h.Touch(kTouchEnded, 7, 1, 1);
    h.StepFrames(2); // the end is read out, then the record is free
    h.Touch(kTouchBegan, 600, 5, 5);
    h.StepFrames(1);
    ASSERT_EQ(h.player.touchesPerFrame.back().size(), static_cast<size_t>(kTouchTableSize));
    EXPECT_EQ(h.player.touchesPerFrame.back()[7].phase, kTouchBegan);
    EXPECT_EQ(h.player.touchesPerFrame.back()[7].id, 7);
}

TEST_F(TouchTest, IgnoredViewsNeverReachTheTable)
{
    int toolbar = 0;
    SetViewTouchPolicy(&toolbar, 0);
    host::HostTouch t;
    t.serial = 2001;
    t.view = &toolbar;
    VivovHandleTouches({&t}, {&t});
    h.StepFrames(1);
    EXPECT_TRUE(LastPhases().empty());
    SetViewTouchPolicy(&toolbar, 2);
}

TEST_F(TouchTest, WithoutLegacyInputTouchesBecomeMouseEvents)
{
    std::vector<TouchMouseEvent> events;
    VivovSetTouchMouseEventSink([&](const TouchMouseEvent& e) { events.push_back(e); });
    VivovSetLegacyInputEnabled(false);
    h.Touch(kTouchBegan, 1, 0, 0);
    h.Touch(kTouchMoved, 1, 50, 50);
    h.Touch(kTouchEnded, 1, 50, 50);
    h.StepFrames(1);
    VivovSetLegacyInputEnabled(true);
    VivovSetTouchMouseEventSink(nullptr);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].type, 0);
    EXPECT_EQ(events[1].type, 3);
    EXPECT_EQ(events[2].type, 1);
    EXPECT_FLOAT_EQ(events[0].y, 0.0f); // top-left origin
    EXPECT_FLOAT_EQ(events[1].x, 100.0f);
    EXPECT_EQ(VivovTouchCount(), 0);
}

TEST(AccelerationQueueTest, FullQueueKeepsTheLastSample)
{
    VivovResetAccelerationQueue();
    for (int i = 0; i < kAccelerationQueueSize + 5; ++i)
        VivovAddAccelerationSample(float(i), 0, 0, 1.0 + i * 0.01);
    EXPECT_EQ(VivovAccelerationQueue().size(), static_cast<size_t>(kAccelerationQueueSize));
    float last[3];
    VivovLastAcceleration(last);
    EXPECT_FLOAT_EQ(last[0], float(kAccelerationQueueSize + 4));
    VivovResetAccelerationQueue();
}

TEST(DeviceOrientationTest, AskingStartsTheNotificationsAndTerminationEndsThem)
{
    EXPECT_EQ(VivovDeviceOrientation(), 0) << "no controller: unknown";
    VivovStopDeviceOrientationNotifications(); // nothing to stop, no controller: harmless
    HostHarness h;
    h.Launch();
    EXPECT_FALSE(h.platform->IsGeneratingDeviceOrientationNotifications());
    EXPECT_EQ(h.platform->GetDeviceOrientation(), 0) << "not generated yet: unknown";
    EXPECT_EQ(VivovDeviceOrientation(), 1);
    EXPECT_TRUE(h.platform->IsGeneratingDeviceOrientationNotifications());
    h.platform->SetDeviceOrientation(4);
    EXPECT_EQ(VivovDeviceOrientation(), 4);
    h.platform->SetDeviceOrientation(9);
    EXPECT_EQ(VivovDeviceOrientation(), 0) << "a value outside 0-6 reads unknown";
    VivovStopDeviceOrientationNotifications();
    EXPECT_FALSE(h.platform->IsGeneratingDeviceOrientationNotifications());
    VivovStopDeviceOrientationNotifications();
    EXPECT_FALSE(h.platform->IsGeneratingDeviceOrientationNotifications());

    VivovDeviceOrientation();
    h.Event(host::LifecycleEvent::kWillTerminate);
    EXPECT_FALSE(h.platform->IsGeneratingDeviceOrientationNotifications());
}
