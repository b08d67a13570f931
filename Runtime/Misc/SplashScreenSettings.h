#pragma once
// The splash-screen group of the player settings: whether the start-up splash screen and its logo
// are shown, how the logos are laid out and animated, the landscape and portrait backgrounds with
// their aspect ratios and texture rectangles, the background colour and the overlay opacity. The
// player settings own the group, reset it and transfer its fields inside their own stream.

#include <cstdint>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/dynamic_array.h"

class Object;
class Sprite;
class Texture2D;

// One logo of the splash sequence.
struct SplashScreenLogo
{
    PPtr<Sprite> logo;
    float duration = 0.0f;

    static const char* GetTypeString() { return "SplashScreenLogo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(logo, "logo", 0);
        transfer.Transfer(duration, "duration", 0);
        transfer.Align();
    }
};

class SplashScreenSettings
{
public:
    // A texture rectangle (stored as "Rectf").
    struct UVRect
    {
        float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;

        static const char* GetTypeString() { return "Rectf"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(x, "x", 0);
            transfer.Transfer(y, "y", 0);
            transfer.Transfer(width, "width", 0);
            transfer.Transfer(height, "height", 0);
        }
    };

    // Zero rectangles, no logos, no textures; the rest is set by Reset.
    explicit SplashScreenSettings(Object* owner);

    // Every default; the logo array is emptied and its storage freed.
    void Reset();

    bool GetShowVivovSplashScreen() const { return m_ShowVivovSplashScreen; }
    float GetBackgroundLandscapeAspect() const { return m_SplashScreenBackgroundLandscapeAspect; }
    float GetBackgroundPortraitAspect() const { return m_SplashScreenBackgroundPortraitAspect; }
    // A negative stored opacity reads as 0.
    float GetOverlayOpacity() const { return m_SplashScreenOverlayOpacity < 0.0f ? 0.0f : m_SplashScreenOverlayOpacity; }
    const UVRect& GetBackgroundLandscapeUvs() const { return m_SplashScreenBackgroundLandscapeUvs; }
    const UVRect& GetBackgroundPortraitUvs() const { return m_SplashScreenBackgroundPortraitUvs; }
    int32_t GetBackgroundLandscape() const { return m_SplashScreenBackgroundLandscape.GetInstanceID(); }
    int32_t GetBackgroundPortrait() const { return m_SplashScreenBackgroundPortrait.GetInstanceID(); }
    Object* GetOwner() const { return m_Owner; }

    // The fields in the order the player settings store them, with alignment after the two flags
    // and after the draw mode.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    bool m_ShowVivovSplashScreen = true;
    bool m_ShowVivovSplashLogo = true;
    int32_t m_SplashScreenLogoStyle = 1;
    int32_t m_SplashScreenAnimation = 1;
    int32_t m_SplashScreenDrawMode = 0;
    float m_SplashScreenBackgroundAnimationZoom = 1.0f;
    float m_SplashScreenLogoAnimationZoom = 1.0f;
    float m_SplashScreenBackgroundLandscapeAspect = 1.0f;
    float m_SplashScreenBackgroundPortraitAspect = 1.0f;
    float m_SplashScreenOverlayOpacity = 1.0f;
    UVRect m_SplashScreenBackgroundLandscapeUvs;
    UVRect m_SplashScreenBackgroundPortraitUvs;
    dynamic_array<SplashScreenLogo> m_SplashScreenLogos;
    PPtr<Texture2D> m_SplashScreenBackgroundLandscape;
    PPtr<Texture2D> m_SplashScreenBackgroundPortrait;
    ColorRGBAf m_SplashScreenBackgroundColor;
    PPtr<Texture2D> m_VirtualRealitySplashScreen;

private:
    Object* m_Owner;
};

template<class TransferFunction>
void SplashScreenSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_SplashScreenBackgroundColor, "m_SplashScreenBackgroundColor", 0);
    transfer.Transfer(m_ShowVivovSplashScreen, "m_ShowVivovSplashScreen", 0);
    transfer.Transfer(m_ShowVivovSplashLogo, "m_ShowVivovSplashLogo", 0);
    transfer.Align();
    transfer.Transfer(m_SplashScreenOverlayOpacity, "m_SplashScreenOverlayOpacity", 0);
    transfer.Transfer(m_SplashScreenAnimation, "m_SplashScreenAnimation", 0);
    transfer.Transfer(m_SplashScreenLogoStyle, "m_SplashScreenLogoStyle", 0);
    transfer.Transfer(m_SplashScreenDrawMode, "m_SplashScreenDrawMode", 0);
    transfer.Align();
    transfer.Transfer(m_SplashScreenBackgroundAnimationZoom, "m_SplashScreenBackgroundAnimationZoom", 0);
    transfer.Transfer(m_SplashScreenLogoAnimationZoom, "m_SplashScreenLogoAnimationZoom", 0);
    transfer.Transfer(m_SplashScreenBackgroundLandscapeAspect, "m_SplashScreenBackgroundLandscapeAspect", 0);
    transfer.Transfer(m_SplashScreenBackgroundPortraitAspect, "m_SplashScreenBackgroundPortraitAspect", 0);
    transfer.Transfer(m_SplashScreenBackgroundLandscapeUvs, "m_SplashScreenBackgroundLandscapeUvs", 0);
    transfer.Transfer(m_SplashScreenBackgroundPortraitUvs, "m_SplashScreenBackgroundPortraitUvs", 0);
    transfer.Transfer(m_SplashScreenLogos, "m_SplashScreenLogos", 0);
    transfer.Align();
    transfer.Transfer(m_SplashScreenBackgroundLandscape, "m_SplashScreenBackgroundLandscape", 0);
    transfer.Transfer(m_SplashScreenBackgroundPortrait, "m_SplashScreenBackgroundPortrait", 0);
    transfer.Transfer(m_VirtualRealitySplashScreen, "m_VirtualRealitySplashScreen", 0);
}
