// Splash-screen settings.

#include "Runtime/Misc/SplashScreenSettings.h"

SplashScreenSettings::SplashScreenSettings(Object* owner)
    : m_SplashScreenLogos(kMemDynamicArray)
    , m_Owner(owner)
{
}

void SplashScreenSettings::Reset()
{
    m_ShowVivovSplashScreen = true;
    m_ShowVivovSplashLogo = true;
    m_SplashScreenLogoStyle = 1;
    m_SplashScreenAnimation = 1;
    m_SplashScreenDrawMode = 0;
    m_SplashScreenBackgroundAnimationZoom = 1.0f;
    m_SplashScreenLogoAnimationZoom = 1.0f;
    m_SplashScreenBackgroundLandscapeAspect = 1.0f;
    m_SplashScreenBackgroundPortraitAspect = 1.0f;
    m_SplashScreenOverlayOpacity = 1.0f;
    m_SplashScreenBackgroundLandscapeUvs = UVRect{0.0f, 0.0f, 1.0f, 1.0f};
    m_SplashScreenBackgroundPortraitUvs = UVRect{0.0f, 0.0f, 1.0f, 1.0f};
    m_SplashScreenLogos.clear_dealloc();
    m_SplashScreenBackgroundLandscape = PPtr<Texture2D>();
    m_SplashScreenBackgroundPortrait = PPtr<Texture2D>();
    m_SplashScreenBackgroundColor = ColorRGBAf(35.0f / 255.0f, 31.0f / 255.0f, 32.0f / 255.0f, 1.0f);
    m_VirtualRealitySplashScreen = PPtr<Texture2D>();
}
