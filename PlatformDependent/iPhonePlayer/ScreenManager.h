#pragma once
// The engine's screen manager: what engine and script code know of the screen (size, density,
// orientation, safe area, sleep timeout, full-screen mode, cursor) and what they may request of it
// (a resolution, an orientation, the allowed orientations). The base keeps the requests; the
// platform's subclass answers the queries from what its host reports. The player makes one
// instance at start-up; GetScreenManager returns it (null before and after).
//
// Orientations are numbered 0 unknown, 1 portrait, 2 portrait upside down, 3 landscape left,
// 4 landscape right, 5 automatic rotation; an orientation mask has bit n set for orientation n.

#include <cstdint>
#include <vector>

struct ScreenResolution
{
    int width = 0;
    int height = 0;
    int refreshRate = 0;
};

struct ScreenRect
{
    float x = 0, y = 0, width = 0, height = 0;
};

class Texture;

class ScreenManager
{
public:
    virtual ~ScreenManager() = default;

    // Stores the request (a non-positive size means none); the platform applies it as it can.
    virtual void SetRequestedResolution(int width, int height, int fullScreenMode, int refreshRate);
    // Applies a stored request when the platform allows resolution changes now.
    void ApplyRequestedResolution();
    virtual bool IsResolutionChangeAllowed() const { return true; }
    virtual bool SetResolutionImmediate(int width, int height, int fullScreenMode, int refreshRate);
    // The resolutions a player may choose from; none by default.
    virtual void GetResolutions(std::vector<ScreenResolution>& out) const { out.clear(); }
    virtual ScreenResolution GetScreenResolution() const { return ScreenResolution(); }
    virtual ScreenResolution GetCurrentResolution() const { return ScreenResolution(); }

    virtual int GetSleepTimeout() const { return -1; }
    virtual void SetSleepTimeout(int) {}

    virtual int GetWidth() const { return 0; }
    virtual int GetHeight() const { return 0; }
    virtual ScreenRect GetSafeArea() const;
    virtual float GetDPI() const { return 0.0f; }
    // Whether the screen shows a picture per eye; the phone's screen never does.
    virtual bool IsStereoscopic() const { return false; }
    // True for the full-screen modes -1 (not set), 0, 1 and 2.
    virtual bool IsFullScreen() const;
    virtual int GetFullScreenMode() const { return m_FullScreenMode; }

    // The orientation the platform will show; see the platform's rules.
    virtual int RequestOrientation(int orientation);
    virtual int GetScreenOrientation() const { return m_ScreenOrientation; }
    virtual void SetScreenOrientation(int orientation) { m_ScreenOrientation = orientation; }
    // Sets or clears the orientation's bit in the allowed mask.
    virtual void SetAllowedOrientationFlag(int orientation, bool allowed);
    bool IsOrientationAllowed(int orientation) const;
    int GetAllowedOrientationMask() const { return m_AllowedOrientations; }

    // The system cursor: always shown where there is no cursor to hide.
    virtual bool GetShowCursor() const { return true; }
    virtual void SetShowCursor(bool) {}
    int GetCursorLockState() const { return m_CursorLockState; }
    void SetCursorLockState(int state) { m_CursorLockState = state; }

    int GetRequestedWidth() const { return m_RequestedWidth; }
    int GetRequestedHeight() const { return m_RequestedHeight; }
    int GetBaseRequestedOrientation() const { return m_RequestedOrientation; }

    // The reduced-resolution blit texture, made by the texture layer on first request
    // (GetLowerResBlitTexture) and kept for the rest of the run.
    Texture* GetLowerResBlitTextureSlot() const { return m_LowerResBlitTexture; }
    void SetLowerResBlitTextureSlot(Texture* texture) { m_LowerResBlitTexture = texture; }

protected:
    Texture* m_LowerResBlitTexture = nullptr;
    int m_RequestedWidth = 0;
    int m_RequestedHeight = 0;
    int m_RequestedFullScreenMode = -1;
    int m_RequestedRefreshRate = 0;
    bool m_ResolutionRequested = false;
    int m_FullScreenMode = -1;
    int m_RequestedOrientation = 0;
    int m_ScreenOrientation = 0;
    int m_AllowedOrientations = 0;
    int m_CursorLockState = 0;
};

// The player's screen manager, or null.
ScreenManager* GetScreenManagerPtr();
void SetScreenManager(ScreenManager* manager);
