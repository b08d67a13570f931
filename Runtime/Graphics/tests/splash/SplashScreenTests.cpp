// The splash sequence on a virtual clock with two configured logos: its states, the quads and
// clears it draws through a recording device, the fade-out and pausing, and the placement helpers.

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/SplashScreen.h"
#include "Runtime/Misc/SplashScreenSettings.h"
#include "Runtime/Time/RealtimeClock.h"
#include "tests/support/TestStartup.h"

namespace
{
double g_Now = 0.0;
double VirtualNow()
{
    return g_Now;
}

struct QuadDevice : GfxDevice
{
    QuadDevice() : GfxDevice(kMemGfxDevice) {}
    int quads = 0, clears = 0, frames = 0;
    std::vector<float> alphas; // of each quad, as handed to the device
    void ImmediateBegin(int, uint32_t) override { ++quads; }
    void ImmediateColor(float, float, float, float a) override { alphas.push_back(a); }
    void Clear(uint32_t, const float[4], float, uint32_t) override { ++clears; }
    void BeginFrame() override
    {
        ++frames;
        GfxDevice::BeginFrame();
    }
    int GetActiveRenderTargetWidth() const override { return 200; }
    int GetActiveRenderTargetHeight() const override { return 100; }
};

SplashScreenSettings* g_Settings = nullptr;
const SplashScreenSettings* TestSettings()
{
    return g_Settings;
}

std::vector<int32_t> g_States;
void RecordState(int32_t state)
{
    g_States.push_back(state);
}

struct SplashFixture : ::testing::Test
{
    QuadDevice device;
    GfxDevice* previous = GetGfxDevicePtr();
    SplashScreenSettings settings{nullptr};

    static void SetUpTestSuite()
    {
        static bool started = false;
        if (!started)
            StartTestEngine(TestStartup());
        started = true;
    }
    void SetUp() override
    {
        settings.Reset();
        settings.m_SplashScreenBackgroundColor = ColorRGBAf(0.1f, 0.2f, 0.3f, 1.0f);
        settings.m_SplashScreenLogos.resize(2);
        settings.m_SplashScreenLogos[0].duration = 1.0f; // shown for 2 s at least
        settings.m_SplashScreenLogos[1].duration = 3.0f;
        g_Settings = &settings;
        SplashScreen::SetSettingsSource(&TestSettings);
        SplashScreen::Reset();
        SplashScreen::AddStateCallback(&RecordState);
        g_States.clear();
        g_Now = 100.0;
        SetRealtimeClockFunc(&VirtualNow);
        SetGfxDevice(&device);
    }
    void TearDown() override
    {
        SplashScreen::RemoveStateCallback(&RecordState);
        SplashScreen::Reset();
        SplashScreen::SetSettingsSource(nullptr);
        SetRealtimeClockFunc(nullptr);
        SetGfxDevice(previous);
    }
    void At(double seconds)
    {
        g_Now = 100.0 + seconds;
        device.quads = device.clears = 0;
        device.alphas.clear();
        SplashScreen::Draw();
    }
};
} // namespace

TEST_F(SplashFixture, RunsThroughItsStatesOnTheClock)
{
    At(0.0);
    EXPECT_EQ(SplashScreen::GetState(), SplashScreen::kShowingLogos);
    EXPECT_EQ(device.clears, 1);
    EXPECT_EQ(device.quads, 1); // the background; the logo is still fully faded
    EXPECT_EQ(device.frames, 1);

    At(1.0);
    EXPECT_EQ(device.quads, 2);
    ASSERT_EQ(device.alphas.size(), 2u);
    EXPECT_FLOAT_EQ(device.alphas[1], 0.8f * 0.5f); // the logo's fade is capped at 0.8, then halved

    At(2.0); // the second logo, 3 s
    EXPECT_EQ(SplashScreen::GetState(), SplashScreen::kShowingLogos);
    At(4.9);
    EXPECT_FALSE(SplashScreen::IsFinished());
    At(5.0);
    EXPECT_EQ(SplashScreen::GetState(), SplashScreen::kFadingOut);
    EXPECT_EQ(device.clears, 0); // no clear once fading

    At(5.25); // halfway through the fade: smooth step 0.5
    ASSERT_EQ(device.alphas.size(), 1u);
    EXPECT_FLOAT_EQ(device.alphas[0], 0.5f * 0.5f);
    SplashScreen::SetPaused(true);
    At(5.4);
    EXPECT_FLOAT_EQ(device.alphas[0], 0.5f); // paused: no fade
    SplashScreen::SetPaused(false);

    At(5.75);
    EXPECT_EQ(SplashScreen::GetState(), SplashScreen::kFinished);
    EXPECT_TRUE(SplashScreen::IsDone());
    EXPECT_EQ(device.quads, 0);
    EXPECT_EQ(g_States, (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(SplashFixture, NothingWhenTheSettingsHideIt)
{
    settings.m_ShowVivovSplashScreen = false;
    EXPECT_TRUE(SplashScreen::IsDone());
    At(0.0);
    EXPECT_EQ(device.quads, 0);
    EXPECT_EQ(SplashScreen::GetState(), SplashScreen::kNotStarted);
}

TEST(SplashScreenHelpers, BackgroundColourAndPlacement)
{
    SplashScreenSettings s(nullptr);
    s.Reset();
    struct Case
    {
        int32_t style;
        ColorRGBAf color;
        float opacity;
        ColorRGBAf expected;
    } cases[] = {
        {1, ColorRGBAf(1.0f, 0.5f, 0.0f, 0.3f), 1.0f, ColorRGBAf(0.5f, 0.25f, 0.0f, 1.0f)},      // light: darkened by k = 0.5
        {0, ColorRGBAf(0.0f, 0.5f, 1.0f, 0.3f), 1.0f, ColorRGBAf(0.5f, 0.75f, 1.0f, 1.0f)},      // dark: lightened by k = 0.5
        {1, ColorRGBAf(0.2f, 0.4f, 0.5f, 0.3f), 1.0f, ColorRGBAf(0.2f, 0.4f, 0.5f, 1.0f)},       // nothing above 0.5
        {1, ColorRGBAf(1.0f, 0.5f, 0.0f, 0.3f), 0.0f, ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f)},       // no overlay
    };
    for (const Case& c : cases)
    {
        s.m_SplashScreenLogoStyle = c.style;
        s.m_SplashScreenBackgroundColor = c.color;
        s.m_SplashScreenOverlayOpacity = c.opacity;
        const ColorRGBAf got = SplashScreen::BackgroundColor(s, false);
        EXPECT_FLOAT_EQ(got.r, c.expected.r);
        EXPECT_FLOAT_EQ(got.g, c.expected.g);
        EXPECT_FLOAT_EQ(got.b, c.expected.b);
        EXPECT_FLOAT_EQ(got.a, 1.0f);
    }

    // A 2:1 logo in a 100 x 100 target: 100 x 50, centred or at the bottom, halved by the zoom.
    const SplashScreen::Rect target{10, 20, 100, 100};
    const SplashScreen::Rect centred = SplashScreen::PlaceLogo(2.0f, 1.0f, target, false, 1.0f);
    EXPECT_FLOAT_EQ(centred.width, 100.0f);
    EXPECT_FLOAT_EQ(centred.y, 45.0f);
    const SplashScreen::Rect lower = SplashScreen::PlaceLogo(2.0f, 1.0f, target, true, 0.5f);
    EXPECT_FLOAT_EQ(lower.width, 50.0f);
    EXPECT_FLOAT_EQ(lower.x, 35.0f);
    EXPECT_FLOAT_EQ(lower.y, 20.0f);

    EXPECT_FLOAT_EQ(SplashScreen::LogoAlpha(0.4, 0.0, 3.0), 0.5f);
    EXPECT_FLOAT_EQ(SplashScreen::LogoAlpha(5.0, 0.0, 3.0), 0.0f);

    // A 2:1 image on a 100 x 100 screen keeps half of its width, about the centre.
    const SplashScreen::Rect fit = SplashScreen::FitBackgroundRect({0, 0, 1, 1}, 2.0f, 100.0f, 100.0f);
    EXPECT_FLOAT_EQ(fit.width, 0.5f);
    EXPECT_FLOAT_EQ(fit.x, 0.25f);
    EXPECT_FLOAT_EQ(fit.height, 1.0f);
}
