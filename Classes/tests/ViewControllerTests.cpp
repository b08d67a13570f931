#include <gtest/gtest.h>

#include <cmath>

#include "Classes/HostBundleInfo.h"
#include "Classes/UI/ActivityIndicator.h"
#include "Classes/tests/HostHarness.h"

namespace
{
// Bundle values set for one test and removed afterwards (the status-bar answers are kept per run
// of the controller state, which the harness resets).
class BundleTest : public testing::Test
{
protected:
    ~BundleTest() override { ResetHostBundleInfo(); }
};

// Launches up to the launch screen: the controller made its UI, the game is not shown yet.
void FinishLaunching(HostHarness& h)
{
    h.Event(host::LifecycleEvent::kWillFinishLaunching);
    h.Event(host::LifecycleEvent::kDidFinishLaunching);
}

// Then activation, whose run-loop turn shows the game.
void ShowGame(HostHarness& h)
{
    h.Event(host::LifecycleEvent::kDidBecomeActive);
    h.platform->GetRunLoop().RunDue();
}
} // namespace

TEST_F(BundleTest, StatusBarValuesComeFromTheBundleAndAreKept)
{
    {
        HostHarness h;
        h.Launch();
        VivovViewController* root = h.controller->rootViewController();
        EXPECT_TRUE(root->prefersStatusBarHidden()) << "absent: hidden";
        EXPECT_EQ(root->preferredStatusBarStyle(), 0);
        // Read once: later changes of the bundle do not reach a running controller.
        SetHostBundleInfoValue("UIStatusBarHidden", "NO");
        EXPECT_TRUE(root->prefersStatusBarHidden());
    }
    {
        HostHarness h;
        SetHostBundleInfoValue("UIStatusBarHidden", "NO");
        SetHostBundleInfoValue("UIStatusBarStyle", "UIStatusBarStyleLightContent");
        h.Launch();
        EXPECT_FALSE(h.controller->rootViewController()->prefersStatusBarHidden());
        EXPECT_EQ(h.controller->rootViewController()->preferredStatusBarStyle(), 1);
    }
    {
        HostHarness h;
        SetHostBundleInfoValue("UIStatusBarHidden", "sometimes"); // logged, taken as absent
        SetHostBundleInfoValue("UIStatusBarStyle", "UIStatusBarStyleDarkContent");
        h.Launch();
        EXPECT_TRUE(h.controller->rootViewController()->prefersStatusBarHidden());
        EXPECT_EQ(h.controller->rootViewController()->preferredStatusBarStyle(), 0);
    }
}

TEST_F(BundleTest, LoadingIndicatorShowsOnTheLaunchScreenOnlyForAStyle)
{
    struct Case
    {
        const char* style; // null: absent
        bool shown;
    };
    const Case cases[] = {{nullptr, false}, {"-1", false}, {"large", false}, {"", false}, {"0", true}, {"2", true}};
    for (const Case& c : cases)
    {
        SetHostBundleInfoValue("Vivov_LoadingActivityIndicatorStyle", c.style);
        HostHarness h;
        FinishLaunching(h);
        const LoadingIndicatorState& indicator = LoadingIndicator();
        EXPECT_EQ(indicator.exists, c.shown) << (c.style ? c.style : "absent");
        EXPECT_FALSE(ViewAnimationsEnabled()) << "the launch screen shows without view animations";
        if (c.shown)
        {
            EXPECT_EQ(indicator.style, std::atoi(c.style));
            EXPECT_TRUE(indicator.animating);
            EXPECT_EQ(indicator.contentScaleFactor, 2.0f);
            EXPECT_EQ(indicator.centerX, h.controller->vivovView()->boundsWidth() / 2);
            EXPECT_EQ(indicator.centerY, h.controller->vivovView()->boundsHeight() / 2);
            // A second show keeps the one indicator.
            ShowLoadingIndicator(nullptr, 5, 1.0f);
            EXPECT_EQ(LoadingIndicator().style, std::atoi(c.style));
        }
        ShowGame(h);
        EXPECT_FALSE(LoadingIndicator().exists);
        EXPECT_TRUE(ViewAnimationsEnabled());
    }
}

TEST_F(BundleTest, NoticeWhenTheStatusBarIsNotControllerBased)
{
    for (const char* value : {"NO", "YES", static_cast<const char*>(nullptr)})
    {
        SetHostBundleInfoValue("UIViewControllerBasedStatusBarAppearance", value);
        HostHarness h;
        testing::internal::CaptureStdout();
        FinishLaunching(h);
        std::string out = testing::internal::GetCapturedStdout();
        const bool notice = out.find("UIViewControllerBasedStatusBarAppearance to NO is no longer supported") != std::string::npos;
        EXPECT_EQ(notice, value != nullptr && std::string(value) == "NO") << (value ? value : "absent");
    }
}

namespace
{
// Auto rotation, so the default controller is root, in portrait.
void LaunchAutorotating(HostHarness& h, bool osAutorotation, bool landscapeAllowed)
{
    h.player.settings.defaultScreenOrientation = 4;
    h.player.settings.useOSAutorotation = osAutorotation;
    h.player.settings.allowedAutorotateToLandscapeLeft = landscapeAllowed;
    h.player.settings.allowedAutorotateToLandscapeRight = landscapeAllowed;
    h.Launch();
    ASSERT_EQ(h.controller->rootViewController()->slot(), 0);
    ASSERT_EQ(h.controller->interfaceOrientation(), 1);
}
} // namespace

TEST(SystemRotationTest, ASupportedRotationTurnsNowAndFinishesInTheCompletion)
{
    for (bool osAutorotation : {true, false})
    {
        HostHarness h;
        LaunchAutorotating(h, osAutorotation, true);
        TransitionCoordinator coordinator;
        coordinator.targetTransform = RotationTransform(M_PI / 2); // portrait to landscape right
        h.controller->rootViewController()->viewWillTransitionToSize(812, 375, &coordinator);
        EXPECT_EQ(h.controller->interfaceOrientation(), 3);
        EXPECT_TRUE(h.controller->vivovView()->isRotating());
        EXPECT_EQ(ViewAnimationsEnabled(), osAutorotation);
        EXPECT_EQ(h.controller->vivovView()->boundsWidth(), 812);
        ASSERT_EQ(coordinator.completions.size(), 1u);
        coordinator.Complete();
        EXPECT_FALSE(h.controller->vivovView()->isRotating());
        EXPECT_TRUE(ViewAnimationsEnabled());
        EXPECT_EQ(h.controller->interfaceOrientation(), 3);
    }
}

TEST(SystemRotationTest, AnUnsupportedRotationOnlyResizes)
{
    HostHarness h;
    LaunchAutorotating(h, false, false);
    TransitionCoordinator coordinator;
    coordinator.targetTransform = RotationTransform(M_PI / 2);
    h.controller->rootViewController()->viewWillTransitionToSize(812, 375, &coordinator);
    EXPECT_EQ(h.controller->interfaceOrientation(), 1);
    EXPECT_TRUE(coordinator.completions.empty());
    EXPECT_TRUE(ViewAnimationsEnabled());
    EXPECT_FALSE(h.controller->vivovView()->isRotating());
    EXPECT_EQ(h.controller->vivovView()->boundsWidth(), 812);
}

// Without a coordinator nobody would ever call a registered completion: the turn (to the same
// orientation, as the transform is all zeros) finishes at once, so the view does not stay rotating
// and view animations do not stay off.
TEST(SystemRotationTest, WithoutACoordinatorTheTurnFinishesAtOnce)
{
    HostHarness h;
    LaunchAutorotating(h, false, true);
    h.controller->rootViewController()->viewWillTransitionToSize(375, 812, nullptr);
    EXPECT_EQ(h.controller->interfaceOrientation(), 1);
    EXPECT_FALSE(h.controller->vivovView()->isRotating());
    EXPECT_TRUE(ViewAnimationsEnabled());
    EXPECT_EQ(h.controller->vivovView()->boundsWidth(), 375);
}
