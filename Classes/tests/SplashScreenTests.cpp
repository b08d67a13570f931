#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "Classes/UI/SplashScreen.h"
#include "Classes/tests/HostHarness.h"

using host::LifecycleEvent;

namespace
{
class SplashTest : public ::testing::Test
{
protected:
    SplashTest()
    {
        m_Bundle = std::filesystem::temp_directory_path() /
                   ("vivov-splash-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_Bundle);
        env.bundleFolder = m_Bundle.string();
    }
    ~SplashTest() override
    {
        HideSplashScreen();
        std::filesystem::remove_all(m_Bundle);
    }
    void AddFile(const std::string& name) { std::ofstream(m_Bundle / name) << "x"; }
    // Shows the splash and returns what it printed.
    std::string Show()
    {
        testing::internal::CaptureStdout();
        ShowSplashScreen(env);
        return testing::internal::GetCapturedStdout();
    }

    SplashEnvironment env;
    std::filesystem::path m_Bundle;
};
} // namespace

TEST_F(SplashTest, TheMaskComesFromTheBundleWithLandscapeSidesSwapped)
{
    struct Case
    {
        std::vector<std::string> list;
        bool upsideDownDevice;
        int bits;
        bool printsFallback;
    } cases[] = {
        {{"UIInterfaceOrientationLandscapeRight"}, true, 8, false},
        {{"UIInterfaceOrientationLandscapeLeft"}, true, 16, false},
        {{"UIInterfaceOrientationPortrait", "UIInterfaceOrientationPortraitUpsideDown"}, true, 2 | 4, false},
        {{"UIInterfaceOrientationPortrait", "UIInterfaceOrientationPortraitUpsideDown"}, false, 2, false},
        // Only upside down on a device without it: portrait, said on standard output.
        {{"UIInterfaceOrientationPortraitUpsideDown"}, false, 2, true},
        {{}, false, 2, true},
        {{}, true, 0, false},
    };
    for (const Case& c : cases)
    {
        env.supportedOrientations = c.list;
        env.deviceSupportsUpsideDown = c.upsideDownDevice;
        std::string out = Show();
        ASSERT_NE(SplashScreenController::Instance(), nullptr);
        EXPECT_EQ(SplashScreenController::Instance()->supportedInterfaceOrientations(), c.bits) << c.list.size();
        EXPECT_EQ(out, c.printsFallback ? "This device does not support UpsideDown orientation, so we switched to Portrait.\n" : "");
        EXPECT_TRUE(SplashScreenController::Instance()->shouldAutorotate());
    }
}

TEST_F(SplashTest, PicksTheFirstLaunchImageTheBundleHolds)
{
    env.screenWidth = 375;
    env.screenHeight = 667;
    env.screenScale = env.screenScaleFactor = 2;
    env.supportedOrientations = {"UIInterfaceOrientationPortrait"};
    Show();
    EXPECT_EQ(SplashScreen::Instance()->imageName(), ""); // nothing in the bundle: an empty splash

    AddFile("LaunchImage.png");
    AddFile("LaunchImage~667h.png");
    Show();
    SplashScreen* splash = SplashScreen::Instance();
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(splash->imageName(), "LaunchImage~667h");
    EXPECT_EQ(splash->xibName(), "");
    EXPECT_EQ(splash->subviewWidth(), 375);
    EXPECT_EQ(splash->subviewHeight(), 667);

    HideSplashScreen();
    EXPECT_EQ(SplashScreen::Instance(), nullptr);
    EXPECT_EQ(SplashScreenController::Instance(), nullptr);
}

TEST_F(SplashTest, LaunchNibModeAndTheFixedOrientationOfAnOldSystem)
{
    // An old phone system on a 667-point screen does not rotate the splash.
    env.systemMajorVersion = 10;
    env.screenWidth = 375;
    env.screenHeight = 667;
    env.launchStoryboardName = "LaunchScreen-iPhone";
    AddFile("LaunchScreen-iPhone.nib");

    env.supportedOrientations = {"UIInterfaceOrientationLandscapeRight", "UIInterfaceOrientationLandscapeLeft"};
    Show();
    EXPECT_FALSE(SplashIsRotatable());
    EXPECT_TRUE(SplashUsesLaunchNib());
    EXPECT_EQ(SplashFixedOrientation(), 3);
    // Both landscape sides: landscape right is dropped, the fixed side stays landscape left.
    EXPECT_EQ(SplashScreenController::Instance()->supportedInterfaceOrientations(), 8);
    EXPECT_EQ(SplashScreen::Instance()->xibName(), "LaunchScreen-iPhone");
    // Turned from portrait to landscape left: the bounds swap.
    EXPECT_NEAR(SplashScreen::Instance()->boundsWidth(), 667, 1e-9);
    EXPECT_NEAR(SplashScreen::Instance()->boundsHeight(), 375, 1e-9);

    env.supportedOrientations = {"UIInterfaceOrientationLandscapeLeft"}; // device landscape right only
    Show();
    EXPECT_EQ(SplashFixedOrientation(), 4);

    env.supportedOrientations = {"UIInterfaceOrientationPortrait", "UIInterfaceOrientationLandscapeLeft"};
    Show();
    EXPECT_EQ(SplashFixedOrientation(), 1);
    EXPECT_EQ(SplashScreenController::Instance()->supportedInterfaceOrientations(), 2); // landscape cleared

    // A newer system rotates; without the nib's name the launch images are used.
    env.systemMajorVersion = 13;
    env.launchStoryboardName.clear();
    Show();
    EXPECT_TRUE(SplashIsRotatable());
    EXPECT_FALSE(SplashUsesLaunchNib());
    EXPECT_TRUE(SplashScreen::Instance()->autoresizes());
    EXPECT_EQ(SplashScreen::Instance()->xibName(), "");
}

TEST_F(SplashTest, ACompiledStoryboardTakesTheSplashControllersPlace)
{
    env.launchStoryboardName = "Launch.storyboard";
    env.enabledOrientationMask = 8 | 16;
    std::filesystem::create_directories(m_Bundle / "Launch.storyboardc");
    EXPECT_EQ(LaunchStoryboardInBundle(env), "Launch");
    Show();
    ASSERT_NE(SplashScreenController::Instance(), nullptr);
    EXPECT_TRUE(SplashScreenController::Instance()->fromStoryboard());
    EXPECT_EQ(SplashScreenController::Instance()->supportedInterfaceOrientations(), 8 | 16);
    EXPECT_EQ(SplashScreen::Instance(), nullptr);
}

TEST_F(SplashTest, ARotatableSplashTurnsWithTheInterface)
{
    env.supportedOrientations = {"UIInterfaceOrientationPortrait", "UIInterfaceOrientationLandscapeRight"};
    env.screenWidth = 390;
    env.screenHeight = 844;
    Show();
    SplashScreenController* controller = SplashScreenController::Instance();
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->orientation(), 1);
    controller->viewWillTransitionToSize(844, 390, RotationTransform(M_PI / 2));
    EXPECT_EQ(controller->orientation(), 3);
    EXPECT_EQ(SplashScreen::Instance()->boundsWidth(), 844);
}

TEST(SplashWiringTest, ShownWhenTheInterfaceIsMadeAndGoneWithTheGameView)
{
    HostHarness h;
    h.controller->OnLifecycleEvent(LifecycleEvent::kWillFinishLaunching);
    h.controller->OnLifecycleEvent(LifecycleEvent::kDidFinishLaunching);
    ASSERT_NE(SplashScreenController::Instance(), nullptr);
    // The harness's bundle lists portrait and both landscape sides.
    EXPECT_EQ(SplashScreenController::Instance()->supportedInterfaceOrientations(), 2 | 8 | 16);
    h.controller->OnLifecycleEvent(LifecycleEvent::kDidBecomeActive);
    h.platform->GetRunLoop().RunDue();
    EXPECT_TRUE(AppReady());
    EXPECT_EQ(SplashScreenController::Instance(), nullptr);
    EXPECT_EQ(SplashScreen::Instance(), nullptr);
}
