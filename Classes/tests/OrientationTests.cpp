#include <gtest/gtest.h>

#include <cmath>

#include "Classes/UI/OrientationSupport.h"
#include "Classes/VivovView.h"
#include "Classes/tests/HostHarness.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"

TEST(OrientationSupportTest, OrientationAfterRotations)
{
    struct Case
    {
        int from;
        double degrees;
        int expected;
    };
    const Case cases[] = {
        {1, 90, 3}, {4, -90, 2}, {1, 180, 2}, {3, -180, 4}, {2, 0, 2}, {2, 90, 4}, {3, 90, 2}, {4, 90, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OrientationAfterTransform(c.from, RotationTransform(c.degrees * M_PI / 180.0)), c.expected)
            << c.from << " " << c.degrees;
    EXPECT_EQ(ClampOrientation(7), 1);
    EXPECT_EQ(ClampOrientation(0), 0);
    EXPECT_EQ(ClampOrientation(7u), 1u);
}

TEST(OrientationSupportTest, BetweenOrientationsComposesBack)
{
    for (int from = 1; from <= 4; ++from)
        for (int to = 1; to <= 4; ++to)
            EXPECT_EQ(OrientationAfterTransform(from, TransformBetweenOrientations(from, to)), to) << from << "->" << to;
}

TEST(OrientationSupportTest, ApplyingALandscapeTransformSwapsTheBounds)
{
    OrientedView v = ApplyOrientationTransform(1, AffineTransform(), 375, 812, 3);
    EXPECT_NEAR(v.width, 812, 1e-9);
    EXPECT_NEAR(v.height, 375, 1e-9);
}

TEST(OrientationSupportTest, FixedOriginGivesTheControllerOrientation)
{
    EXPECT_EQ(OrientationFromFixedOrigin(0, 0), 1);
    EXPECT_EQ(OrientationFromFixedOrigin(0, 5), 4);
    EXPECT_EQ(OrientationFromFixedOrigin(5, 0), 3);
    EXPECT_EQ(OrientationFromFixedOrigin(5, 5), 2);
}

TEST(OrientationSupportTest, LaunchImageNames)
{
    OrientationMask portrait{true, false, false, false};
    OrientationMask landscape{false, false, true, true};
    using V = std::vector<std::string>;
    EXPECT_EQ(LaunchImageNames(false, portrait, 375, 667, 1, 2),
              (V{"LaunchImage-800-667h@2x", "LaunchImage~667h", "LaunchImage@2x", "LaunchImage"}));
    EXPECT_EQ(LaunchImageNames(false, landscape, 375, 812, 3, 3),
              (V{"LaunchImage-1100-Landscape-2436h@3x", "LaunchImage@2x", "LaunchImage"}));
    EXPECT_EQ(LaunchImageNames(true, portrait, 768, 1024, 1, 2), (V{"LaunchImage-700-Portrait@2x~ipad", "LaunchImage"}));
    EXPECT_EQ(LaunchImageNames(false, portrait, 320, 480, 1, 1), (V{"LaunchImage"}));
}

TEST(OrientationSupportDeathTest, AnAngleOffTheQuarterTurnsIsAProgrammingError)
{
    EXPECT_DEATH(OrientationAfterTransform(1, RotationTransform(M_PI / 4)), "rotDeg == 0");
}

TEST(VivovViewTest, SafeAreaInPixelsFromTheBottomLeft)
{
    unsigned area[4];
    SafeAreaInsets insets;
    insets.top = 44;
    insets.bottom = 34;
    ComputeSafeArea(375, 812, insets, 3, area);
    EXPECT_EQ(area[0], 0u);
    EXPECT_EQ(area[1], 102u);
    EXPECT_EQ(area[2], 1125u);
    EXPECT_EQ(area[3], 2202u);
    ComputeSafeArea(375, 812, SafeAreaInsets(), 2, area);
    EXPECT_EQ(area[2], 750u);
    EXPECT_EQ(area[3], 1624u);
}

TEST(ViewControllerTest, LandscapeRequestMakesTheLandscapeControllerRootAndRotatesTheView)
{
    HostHarness h;
    h.player.settings.defaultScreenOrientation = 0; // portrait, no auto rotation
    h.Launch();
    ASSERT_EQ(h.controller->rootViewController()->slot(), 1);
    int recreated = h.controller->vivovView()->surfaceRecreateCount();
    VivovRequestOrientation(3);
    h.StepFrames(1);
    EXPECT_EQ(h.controller->rootViewController()->slot(), 3);
    EXPECT_EQ(h.controller->vivovView()->contentOrientation(), 3);
    EXPECT_GT(h.controller->vivovView()->boundsWidth(), h.controller->vivovView()->boundsHeight());
    EXPECT_GT(h.controller->vivovView()->surfaceRecreateCount(), recreated);
    unsigned w = 0, hgt = 0;
    VivovSystemSurfaceSize(&w, &hgt);
    EXPECT_GT(w, hgt);
    EXPECT_FALSE(VivovOrientationRequestPending());
}

TEST(ViewControllerTest, AutoRotationUsesTheDefaultController)
{
    HostHarness h;
    h.player.settings.defaultScreenOrientation = 0;
    h.Launch();
    VivovRequestOrientation(5);
    h.StepFrames(1);
    EXPECT_EQ(h.controller->rootViewController()->slot(), 0);
    EXPECT_EQ(h.controller->supportedInterfaceOrientationsForWindow(), 30);
}

TEST(VivovViewTest, AResizedWindowRemakesTheSurfaceAtTheNextRepaint)
{
    HostHarness h;
    h.Launch();
    int recreated = h.controller->vivovView()->surfaceRecreateCount();
    int frames = h.player.frame;
    h.controller->OnViewResized(400, 300);
    // Laid out at once: the engine knows the new size, and the view renders into a new surface
    // before the next present (two frames while it is a rotation, one otherwise).
    unsigned w = 0, hgt = 0;
    VivovSystemSurfaceSize(&w, &hgt);
    EXPECT_EQ(w, 800u);
    EXPECT_EQ(hgt, 600u);
    h.StepFrames(1);
    EXPECT_EQ(h.controller->vivovView()->surfaceRecreateCount(), recreated + 1);
    EXPECT_EQ(h.controller->vivovView()->surfaceWidth(), 800u);
    EXPECT_EQ(h.player.frame, frames + 2); // the off-loop frame of the new surface, then the tick
}

TEST(ViewControllerTest, RootControllerChangesAreAnnouncedToPlugIns)
{
    struct Seen
    {
        std::string name;
        const void* object;
    };
    std::vector<Seen> seen;
    uint64_t token = host::DefaultNotificationCenter().AddObserver("", [&seen](const host::Notification& n) {
        if (n.name.rfind("kVivovView", 0) == 0)
            seen.push_back({n.name, n.object});
    });
    std::vector<std::string> names;
    auto take = [&] {
        names.clear();
        for (const Seen& s : seen)
            names.push_back(s.name);
        seen.clear();
    };
    {
        HostHarness h;
        h.player.settings.defaultScreenOrientation = 0;
        h.Launch();
        const void* portrait = h.controller->rootViewController();
        ASSERT_FALSE(seen.empty());
        for (const Seen& s : seen)
            EXPECT_EQ(s.object, portrait) << s.name;
        take();
        // The game view replaces the launch screen once; nothing goes away.
        EXPECT_EQ(names, (std::vector<std::string>{"kVivovViewWillAppear", "kVivovViewWillLayoutSubviews",
                                                   "kVivovViewDidLayoutSubviews", "kVivovViewDidAppear"}));

        VivovRequestOrientation(3);
        h.StepFrames(1);
        ASSERT_EQ(seen.size(), 6u);
        EXPECT_EQ(seen[0].object, portrait);
        EXPECT_EQ(seen[5].object, h.controller->rootViewController());
        take();
        EXPECT_EQ(names, (std::vector<std::string>{"kVivovViewWillDisappear", "kVivovViewDidDisappear",
                                                   "kVivovViewWillAppear", "kVivovViewWillLayoutSubviews",
                                                   "kVivovViewDidLayoutSubviews", "kVivovViewDidAppear"}));
        VivovRequestOrientation(3); // already the root's orientation: no change to announce
        h.StepFrames(1);
        EXPECT_TRUE(seen.empty());
    }
    host::DefaultNotificationCenter().RemoveObserver(token);
}

TEST(ViewControllerTest, ReorientingFinishesGraphicsWorkAndTheStatusBarOrientationStaysAllowed)
{
    HostHarness h;
    h.player.settings.defaultScreenOrientation = 0;
    int finishes = 0;
    GetPlayerEntryPoints().finishGraphicsWork = [&finishes] { ++finishes; };
    h.Launch();
    EXPECT_EQ(finishes, 0); // the start orientation was already the root's
    EXPECT_EQ(h.controller->supportedInterfaceOrientationsForWindow(), 2);

    VivovRequestOrientation(3);
    h.StepFrames(1);
    EXPECT_EQ(finishes, 1);
    EXPECT_EQ(h.controller->supportedInterfaceOrientationsForWindow(), 8);

    // Auto rotation limited to portrait: the default controller allows portrait only, and the window
    // also keeps the landscape the status bar still shows.
    VivovSetAllowedOrientationMask(1);
    VivovRequestOrientation(5);
    h.StepFrames(1);
    EXPECT_EQ(h.controller->rootViewController()->slot(), 0);
    EXPECT_EQ(h.controller->rootViewController()->supportedInterfaceOrientations(), 2);
    EXPECT_EQ(h.controller->supportedInterfaceOrientationsForWindow(), 2 | 8);
    EXPECT_EQ(finishes, 1); // no interface re-orientation of its own
}

TEST(HostScreenTest, ReportedSurfaceAndOrientationRequestsGoThroughTheScreenManager)
{
    ResetHostInterfaceState();
    ScreenDeviceTable table;
    table.supportsUpsideDown = false;
    table.orientationMask = 26;
    SetScreenDeviceTable(table);
    EXPECT_EQ(VivovReportSurfaceSize(2436, 1125, 1), 3);
    int w = 0, h = 0;
    VivovCurrentScreenSize(&w, &h);
    EXPECT_EQ(w, 2436);
    EXPECT_EQ(h, 1125);
    EXPECT_EQ(GetScreenManagerIPhone().GetScreenOrientation(), 3);
    VivovRequestOrientation(2);
    EXPECT_EQ(VivovRequestedOrientation(), 1);
    EXPECT_TRUE(VivovOrientationRequestPending());
    VivovClearOrientationRequest();
    EXPECT_FALSE(VivovOrientationRequestPending());
    UseHostScreenDeviceTable();
    ResetHostInterfaceState();
}
