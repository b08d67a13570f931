#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Misc/SplashScreenSettings.h"

namespace
{
TEST(SplashScreenSettings, FreshGroupBeforeReset)
{
    Object* owner = reinterpret_cast<Object*>(0x1000);
    SplashScreenSettings s(owner);
    EXPECT_EQ(s.GetOwner(), owner);
    EXPECT_EQ(s.GetBackgroundLandscapeUvs().width, 0.0f);
    EXPECT_EQ(s.GetBackgroundPortraitUvs().height, 0.0f);
    EXPECT_EQ(s.GetBackgroundLandscape(), 0);
    EXPECT_EQ(s.GetBackgroundPortrait(), 0);
    EXPECT_EQ(s.m_VirtualRealitySplashScreen.GetInstanceID(), 0);
    EXPECT_TRUE(s.m_SplashScreenLogos.empty());
}

TEST(SplashScreenSettings, ResetDefaults)
{
    SplashScreenSettings s(nullptr);
    s.m_SplashScreenLogos.resize_initialized(3);
    s.m_SplashScreenBackgroundLandscape = PPtr<Texture2D>(42);
    s.m_ShowVivovSplashScreen = false;
    s.Reset();
    EXPECT_TRUE(s.GetShowVivovSplashScreen());
    EXPECT_TRUE(s.m_ShowVivovSplashLogo);
    EXPECT_EQ(s.m_SplashScreenLogoStyle, 1);
    EXPECT_EQ(s.m_SplashScreenAnimation, 1);
    EXPECT_EQ(s.m_SplashScreenDrawMode, 0);
    EXPECT_EQ(s.m_SplashScreenBackgroundAnimationZoom, 1.0f);
    EXPECT_EQ(s.m_SplashScreenLogoAnimationZoom, 1.0f);
    EXPECT_EQ(s.GetBackgroundLandscapeAspect(), 1.0f);
    EXPECT_EQ(s.GetBackgroundPortraitAspect(), 1.0f);
    EXPECT_EQ(s.GetOverlayOpacity(), 1.0f);
    for (const SplashScreenSettings::UVRect* r : {&s.GetBackgroundLandscapeUvs(), &s.GetBackgroundPortraitUvs()})
    {
        EXPECT_EQ(r->x, 0.0f);
        EXPECT_EQ(r->y, 0.0f);
        EXPECT_EQ(r->width, 1.0f);
        EXPECT_EQ(r->height, 1.0f);
    }
    EXPECT_EQ(s.m_SplashScreenBackgroundColor.r, 0.13725491f);
    EXPECT_EQ(s.m_SplashScreenBackgroundColor.g, 0.12156863f);
    EXPECT_EQ(s.m_SplashScreenBackgroundColor.b, 0.1254902f);
    EXPECT_EQ(s.m_SplashScreenBackgroundColor.a, 1.0f);
    EXPECT_TRUE(s.m_SplashScreenLogos.empty());
    EXPECT_EQ(s.m_SplashScreenLogos.capacity(), 0u);
    EXPECT_EQ(s.GetBackgroundLandscape(), 0);
}

TEST(SplashScreenSettings, OverlayOpacityNeverReadsNegative)
{
    SplashScreenSettings s(nullptr);
    struct Case { float stored, read; } cases[] = {{-0.5f, 0.0f}, {0.3f, 0.3f}, {1.5f, 1.5f}, {0.0f, 0.0f}};
    for (const Case& c : cases)
    {
        s.m_SplashScreenOverlayOpacity = c.stored;
        EXPECT_EQ(s.GetOverlayOpacity(), c.read) << c.stored;
    }
}

// Records field names and alignment steps in order.
struct Recorder
{
    std::vector<std::string> steps;
    template<class T>
    void Transfer(T&, const char* name, uint32_t) { steps.emplace_back(name); }
    void Align() { steps.emplace_back("|"); }
};

TEST(SplashScreenSettings, TransferOrderForThePlayerSettings)
{
    SplashScreenSettings s(nullptr);
    Recorder r;
    s.Transfer(r);
    EXPECT_EQ(r.steps, (std::vector<std::string>{
        "m_SplashScreenBackgroundColor", "m_ShowVivovSplashScreen", "m_ShowVivovSplashLogo", "|",
        "m_SplashScreenOverlayOpacity", "m_SplashScreenAnimation", "m_SplashScreenLogoStyle", "m_SplashScreenDrawMode", "|",
        "m_SplashScreenBackgroundAnimationZoom", "m_SplashScreenLogoAnimationZoom", "m_SplashScreenBackgroundLandscapeAspect",
        "m_SplashScreenBackgroundPortraitAspect", "m_SplashScreenBackgroundLandscapeUvs", "m_SplashScreenBackgroundPortraitUvs",
        "m_SplashScreenLogos", "|", "m_SplashScreenBackgroundLandscape", "m_SplashScreenBackgroundPortrait",
        "m_VirtualRealitySplashScreen"}));
}
} // namespace
