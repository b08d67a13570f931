// The screen manager's base rules and the phone's screen state.

#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"

#include <cmath>

#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
ScreenManager* g_ScreenManager = nullptr;

struct IPhoneScreenState
{
    unsigned screenWidth = 0, screenHeight = 0;
    int currentWidth = 0, currentHeight = 0;
    int requestedWidth = 0, requestedHeight = 0;
    int currentOrientation = 0;
    int requestedOrientation = 0;
    bool autoRotationRequested = false;
    bool orientationRequested = false;
    ScreenRect safeArea;
    bool allowedOrientationsChanged = false;
};
IPhoneScreenState g_Screen;

bool g_HaveDeviceTable = false;
ScreenDeviceTable g_DeviceTable;
CameraAspectUpdater g_AspectUpdater = nullptr;

bool IsPortrait(int o) { return o == 1 || o == 2; }
bool IsLandscape(int o) { return o == 3 || o == 4; }

// A requested size whose shape disagrees with the orientation is turned to match it.
int ApplySizeOrientationRule(int orientation)
{
    IPhoneScreenState& s = g_Screen;
    if (s.requestedWidth > 0 && s.requestedHeight > 0)
    {
        const bool swap = (IsPortrait(orientation) && s.requestedHeight < s.requestedWidth) ||
                          (IsLandscape(orientation) && s.requestedWidth < s.requestedHeight);
        if (swap)
        {
            const int w = s.requestedWidth;
            s.requestedWidth = s.requestedHeight;
            s.requestedHeight = w;
        }
    }
    return orientation;
}

float RoundHalfAwayFromZero(float v)
{
    return std::round(v);
}
} // namespace

// ---- base --------------------------------------------------------------------------------------

void ScreenManager::SetRequestedResolution(int width, int height, int fullScreenMode, int refreshRate)
{
    m_RequestedWidth = width;
    m_RequestedHeight = height;
    m_RequestedFullScreenMode = fullScreenMode;
    m_RequestedRefreshRate = refreshRate;
    m_ResolutionRequested = true;
}

void ScreenManager::ApplyRequestedResolution()
{
    if (!m_ResolutionRequested || !IsResolutionChangeAllowed())
        return;
    m_ResolutionRequested = false;
    if (SetResolutionImmediate(m_RequestedWidth, m_RequestedHeight, m_RequestedFullScreenMode, m_RequestedRefreshRate))
        m_FullScreenMode = m_RequestedFullScreenMode;
}

bool ScreenManager::SetResolutionImmediate(int, int, int fullScreenMode, int)
{
    m_FullScreenMode = fullScreenMode;
    return true;
}

ScreenRect ScreenManager::GetSafeArea() const
{
    ScreenRect r;
    r.width = static_cast<float>(GetWidth());
    r.height = static_cast<float>(GetHeight());
    return r;
}

bool ScreenManager::IsFullScreen() const
{
    const int mode = GetFullScreenMode();
    return mode >= -1 && mode <= 2;
}

int ScreenManager::RequestOrientation(int orientation)
{
    m_RequestedOrientation = orientation;
    return orientation;
}

void ScreenManager::SetAllowedOrientationFlag(int orientation, bool allowed)
{
    if (orientation < 0 || orientation > 30)
        return;
    if (allowed)
        m_AllowedOrientations |= 1 << orientation;
    else
        m_AllowedOrientations &= ~(1 << orientation);
}

bool ScreenManager::IsOrientationAllowed(int orientation) const
{
    return orientation >= 0 && orientation <= 30 && (m_AllowedOrientations & (1 << orientation)) != 0;
}

ScreenManager* GetScreenManagerPtr()
{
    return g_ScreenManager;
}

void SetScreenManager(ScreenManager* manager)
{
    g_ScreenManager = manager;
}

// ---- the phone's screen manager ----------------------------------------------------------------

void ScreenManagerIPhone::SetRequestedResolution(int width, int height, int fullScreenMode, int refreshRate)
{
    ScreenManager::SetRequestedResolution(width, height, fullScreenMode, refreshRate);
    g_Screen.requestedWidth = width;
    g_Screen.requestedHeight = height;
    ApplySizeOrientationRule(g_Screen.orientationRequested ? g_Screen.requestedOrientation : g_Screen.currentOrientation);
}

ScreenResolution ScreenManagerIPhone::GetScreenResolution() const
{
    ScreenResolution r;
    r.width = static_cast<int>(g_Screen.screenWidth);
    r.height = static_cast<int>(g_Screen.screenHeight);
    r.refreshRate = GetScreenDeviceTable().maxFramesPerSecond;
    return r;
}

ScreenResolution ScreenManagerIPhone::GetCurrentResolution() const
{
    ScreenResolution r;
    r.width = g_Screen.currentWidth;
    r.height = g_Screen.currentHeight;
    r.refreshRate = GetScreenDeviceTable().maxFramesPerSecond;
    return r;
}

int ScreenManagerIPhone::GetSleepTimeout() const
{
    return IsSleepAllowed() ? 15 : -1;
}

void ScreenManagerIPhone::SetSleepTimeout(int value)
{
    SetSleepAllowed(value != -1);
}

int ScreenManagerIPhone::GetWidth() const
{
    return g_Screen.currentWidth;
}

int ScreenManagerIPhone::GetHeight() const
{
    return g_Screen.currentHeight;
}

ScreenRect ScreenManagerIPhone::GetSafeArea() const
{
    const IPhoneScreenState& s = g_Screen;
    ScreenRect r;
    // Before the host reported a size there is nothing to scale.
    if (s.screenWidth == 0 || s.screenHeight == 0)
        return r;
    const float scaleX = static_cast<float>(s.currentWidth) / static_cast<float>(s.screenWidth);
    const float scaleY = static_cast<float>(s.currentHeight) / static_cast<float>(s.screenHeight);
    r.x = RoundHalfAwayFromZero(scaleX * s.safeArea.x);
    r.y = RoundHalfAwayFromZero(scaleY * s.safeArea.y);
    r.width = RoundHalfAwayFromZero(scaleX * s.safeArea.width);
    r.height = RoundHalfAwayFromZero(scaleY * s.safeArea.height);
    return r;
}

float ScreenManagerIPhone::GetDPI() const
{
    return GetScreenDeviceTable().dpi;
}

int ScreenManagerIPhone::RequestOrientation(int orientation)
{
    ScreenManager::RequestOrientation(orientation);
    IPhoneScreenState& s = g_Screen;
    int result;
    if (orientation == 5)
    {
        s.requestedOrientation = 5;
        s.autoRotationRequested = true;
        s.orientationRequested = true;
        result = 5;
    }
    else
    {
        const ScreenDeviceTable& device = GetScreenDeviceTable();
        if (orientation == 2 && !device.supportsUpsideDown)
        {
            PrintConsole("This device does not support UpsideDown orientation, so we use Portrait instead.\n");
            orientation = 1;
        }
        if (orientation >= 0 && orientation < 31 && (device.orientationMask & (1 << orientation)) != 0)
        {
            s.requestedOrientation = orientation;
            s.autoRotationRequested = false;
            s.orientationRequested = true;
            result = orientation;
        }
        else
            result = s.orientationRequested ? s.requestedOrientation : s.currentOrientation;
    }
    return ApplySizeOrientationRule(result);
}

int ScreenManagerIPhone::GetScreenOrientation() const
{
    return g_Screen.currentOrientation;
}

void ScreenManagerIPhone::SetScreenOrientation(int)
{
    PrintConsole("DO NOT CALL ScreenManagerIPhone::SetScreenOrientation\n");
}

void ScreenManagerIPhone::SetAllowedOrientationFlag(int orientation, bool allowed)
{
    ScreenManager::SetAllowedOrientationFlag(orientation, allowed);
    g_Screen.allowedOrientationsChanged = true;
}

// ---- state and host side -----------------------------------------------------------------------

ScreenManagerIPhone& GetScreenManagerIPhone()
{
    static ScreenManagerIPhone s_Manager;
    return s_Manager;
}

void ResetScreenManagerIPhoneState()
{
    g_Screen = IPhoneScreenState();
    GetScreenManagerIPhone() = ScreenManagerIPhone();
}

void SetScreenDeviceTable(const ScreenDeviceTable& table)
{
    g_DeviceTable = table;
    g_HaveDeviceTable = true;
}

void UseHostScreenDeviceTable()
{
    g_HaveDeviceTable = false;
}

const ScreenDeviceTable& GetScreenDeviceTable()
{
    if (!g_HaveDeviceTable)
    {
        g_DeviceTable.supportsUpsideDown = SupportsUpsideDownOrientation();
        g_DeviceTable.orientationMask = GetSupportedOrientationMask();
        g_DeviceTable.dpi = GetScreenDPI();
        g_DeviceTable.maxFramesPerSecond = 60;
        g_HaveDeviceTable = true;
    }
    return g_DeviceTable;
}

void SetCameraAspectUpdater(CameraAspectUpdater updater)
{
    g_AspectUpdater = updater;
}

int SetScreenSize(unsigned width, unsigned height, int orientation)
{
    IPhoneScreenState& s = g_Screen;
    s.screenWidth = width;
    s.screenHeight = height;
    s.currentOrientation = orientation;
    if (orientation == 0)
        return 0;
    if (width > height && IsPortrait(orientation))
        s.currentOrientation = orientation == 1 ? 3 : 4;
    else if (height > width && IsLandscape(orientation))
        s.currentOrientation = orientation == 3 ? 2 : 1;
    ApplySizeOrientationRule(s.currentOrientation);
    s.currentWidth = s.requestedWidth > 0 ? s.requestedWidth : static_cast<int>(width);
    s.currentHeight = s.requestedHeight > 0 ? s.requestedHeight : static_cast<int>(height);
    return s.currentOrientation;
}

void SetSafeArea(float x, float y, float width, float height)
{
    g_Screen.safeArea = ScreenRect{x, y, width, height};
}

int GetRequestedOrientation()
{
    return g_Screen.orientationRequested ? g_Screen.requestedOrientation : g_Screen.currentOrientation;
}

bool IsOrientationRequested()
{
    return g_Screen.orientationRequested;
}

bool IsAutoRotationRequested()
{
    return g_Screen.autoRotationRequested;
}

void ClearOrientationRequested()
{
    g_Screen.orientationRequested = false;
}

bool TakeAllowedOrientationsChanged()
{
    const bool changed = g_Screen.allowedOrientationsChanged;
    g_Screen.allowedOrientationsChanged = false;
    return changed;
}

void SetRenderSize(int width, int height)
{
    g_Screen.currentWidth = width;
    g_Screen.currentHeight = height;
    if (g_AspectUpdater != nullptr)
        g_AspectUpdater();
}

void GetScreenSize(unsigned* width, unsigned* height)
{
    *width = g_Screen.screenWidth;
    *height = g_Screen.screenHeight;
}
