#pragma once
// The phone's screen manager. The system owns the window, so the application can neither set a
// resolution nor rotate the interface itself: this class keeps what the host reports (native size,
// orientation, safe area), the size engine code requests (which may be smaller than the screen)
// and the orientation it requests, and answers the screen queries from that state. The host reads
// the requested orientation each frame and rotates when the device allows it.
//
// The screen state is one per process and shared with the host functions below. Main thread only.

#include "PlatformDependent/iPhonePlayer/ScreenManager.h"

// The device-table answers the screen manager needs (the host's device tables by default).
struct ScreenDeviceTable
{
    bool supportsUpsideDown = false;
    int orientationMask = 26; // portrait and both landscapes
    float dpi = 0.0f;
    int maxFramesPerSecond = 30; // 30 when the system cannot tell
};

class ScreenManagerIPhone : public ScreenManager
{
public:
    void SetRequestedResolution(int width, int height, int fullScreenMode, int refreshRate) override;
    // The system owns the window: nothing changes.
    bool SetResolutionImmediate(int, int, int, int) override { return true; }
    ScreenResolution GetScreenResolution() const override;
    ScreenResolution GetCurrentResolution() const override;
    // 15 while the idle timer runs, -1 (never sleep) while it is disabled.
    int GetSleepTimeout() const override;
    // The idle timer is disabled exactly when value is -1.
    void SetSleepTimeout(int value) override;
    int GetWidth() const override;
    int GetHeight() const override;
    // The host's safe area scaled from the screen size to the current size, rounded half away
    // from zero.
    ScreenRect GetSafeArea() const override;
    float GetDPI() const override;
    int RequestOrientation(int orientation) override;
    int GetScreenOrientation() const override;
    // Orientation is the host's to change: prints a warning and changes nothing.
    void SetScreenOrientation(int orientation) override;
    void SetAllowedOrientationFlag(int orientation, bool allowed) override;
};

// ---- the process's screen state and the host's side of it ----

// The one instance (made on first use); the player installs it as the screen manager at start.
ScreenManagerIPhone& GetScreenManagerIPhone();
// Forgets every reported and requested value (start of a run, tests).
void ResetScreenManagerIPhoneState();
void SetScreenDeviceTable(const ScreenDeviceTable& table);
// Back to the host's device tables.
void UseHostScreenDeviceTable();
const ScreenDeviceTable& GetScreenDeviceTable();
// Called for each camera whose aspect follows the screen when the render size changes; none until
// cameras exist in the build.
using CameraAspectUpdater = void (*)();
void SetCameraAspectUpdater(CameraAspectUpdater updater);

// The host reports the native size and orientation; the answer is the orientation after the
// shape correction (a landscape-shaped screen reported as portrait is landscape, and so on).
int SetScreenSize(unsigned width, unsigned height, int orientation);
void SetSafeArea(float x, float y, float width, float height);
// The requested orientation when one was requested, else the current one.
int GetRequestedOrientation();
bool IsOrientationRequested();
bool IsAutoRotationRequested();
void ClearOrientationRequested();
// Set when the allowed orientations change; the host reads and clears it.
bool TakeAllowedOrientationsChanged();
void SetRenderSize(int width, int height);
void GetScreenSize(unsigned* width, unsigned* height);
