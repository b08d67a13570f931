#include <gtest/gtest.h>

#include "Classes/tests/HostHarness.h"

TEST(RepaintTest, WhilePausedOrientationAndSurfaceFollowButNoEngineStepRuns)
{
    HostHarness h;
    h.player.settings.defaultScreenOrientation = 0; // portrait, no auto rotation
    h.Launch();
    h.controller->setPaused(true);
    const int frames = h.player.frame;
    int recreated = h.controller->vivovView()->surfaceRecreateCount();

    VivovRequestOrientation(3);
    h.StepFrames(1);
    EXPECT_EQ(h.controller->rootViewController()->slot(), 3);
    EXPECT_FALSE(VivovOrientationRequestPending());
    EXPECT_GT(h.controller->vivovView()->surfaceRecreateCount(), recreated);

    recreated = h.controller->vivovView()->surfaceRecreateCount();
    h.controller->OnViewResized(400, 300);
    h.StepFrames(1);
    EXPECT_EQ(h.controller->vivovView()->surfaceRecreateCount(), recreated + 1);
    EXPECT_EQ(h.controller->vivovView()->surfaceWidth(), 800u);
    EXPECT_EQ(h.player.frame, frames) << "a paused engine steps no frame, not even for a new surface";

    h.controller->setPaused(false);
    h.StepFrames(1);
    EXPECT_EQ(h.player.frame, frames + 1);
}

TEST(RepaintTest, WhileInactiveTheDisplayLinkDoesNoWorkAndPresentsAreDropped)
{
    HostHarness h;
    h.player.settings.defaultScreenOrientation = 0;
    h.player.settings.iosUseCustomAppBackgroundBehavior = true; // keeps the engine running
    h.Launch();
    h.Event(host::LifecycleEvent::kWillResignActive);
    const int frames = h.player.frame;
    const int presents = h.controller->presentCount();
    VivovRequestOrientation(3);
    h.StepFrames(3);
    EXPECT_EQ(h.player.frame, frames);
    EXPECT_TRUE(VivovOrientationRequestPending()) << "requests wait for the next active tick";
    EXPECT_EQ(h.controller->rootViewController()->slot(), 1);
    NotifyPresent();
    EXPECT_EQ(h.controller->presentCount(), presents);

    h.Event(host::LifecycleEvent::kDidBecomeActive);
    h.platform->GetRunLoop().RunDue();
    h.StepFrames(1);
    EXPECT_EQ(h.controller->rootViewController()->slot(), 3);
    EXPECT_FALSE(VivovOrientationRequestPending());
    EXPECT_GT(h.player.frame, frames);
    EXPECT_GT(h.controller->presentCount(), presents);
}
