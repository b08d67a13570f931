#pragma once
// The engine view: the full-screen view the engine renders into and that receives the touches. It
// reports its surface size and safe area to the engine, keeps the content orientation through
// rotations, and decides when the main rendering surface must be made again.

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "platform/host/HostKeyCommand.h"

// What the main surface is made with (a render delegate may change it before it is used).
struct ViewSurfaceParams
{
    int msaaSampleCount = 1;
    unsigned renderWidth = 0;
    unsigned renderHeight = 0;
    bool srgb = false;
    bool wideColor = false;
    bool metalFramebufferOnly = false;
    bool metalMemorylessDepth = false;
    bool disableDepthAndStencil = false;
    bool useCVTextureCache = false;
};

// Makes the main display's surface again with the parameters (installed by the graphics host; without
// one the view keeps only the size).
void SetMainDisplaySurfaceRecreator(void (*recreate)(const ViewSurfaceParams& params));

struct SafeAreaInsets
{
    float top = 0, left = 0, bottom = 0, right = 0;
};

// The safe area in pixels (bottom-left origin) of a view of w x h points with the insets at scale s.
void ComputeSafeArea(float w, float h, const SafeAreaInsets& insets, float s, unsigned out[4]);

class VivovView
{
public:
    VivovView(float widthPoints, float heightPoints, float scale);

    int contentOrientation() const { return m_CurOrientation; }
    float contentScaleFactor() const { return m_Scale; }
    void setContentScaleFactor(float scale) { m_Scale = scale; }
    float boundsWidth() const { return m_BoundsWidth; }
    float boundsHeight() const { return m_BoundsHeight; }
    bool multipleTouchEnabled() const { return m_MultipleTouch; }
    void setMultipleTouchEnabled(bool on) { m_MultipleTouch = on; }
    void setSafeAreaInsets(const SafeAreaInsets& insets);

    // A new bounds size (window resize, rotation); laid out at once.
    void setBounds(float widthPoints, float heightPoints);
    void setNeedsLayout() { m_NeedsLayout = true; }
    void layoutIfNeeded();
    void layoutSubviews();
    void onUpdateSurfaceSize(float widthPoints, float heightPoints);
    void safeAreaInsetsDidChange();

    void recreateRenderingSurfaceIfNeeded();
    void recreateRenderingSurface();
    void willRotateToOrientation(int to, int from);
    void didRotate();
    bool isRotating() const { return m_ViewIsRotating; }

    // The main surface this view renders to (the null device keeps only its size).
    unsigned surfaceWidth() const { return m_SurfaceWidth; }
    unsigned surfaceHeight() const { return m_SurfaceHeight; }
    int surfaceRecreateCount() const { return m_SurfaceRecreateCount; }

    // ---- hardware keyboard ----
    // The registered key commands: none while an on-screen keyboard request is open (typed text
    // goes to its editor), else the command table, built on first use.
    const std::vector<host::HostKeyCommand>* keyCommands();
    // The command table in registration order (126 entries), made once per process.
    static const std::vector<host::HostKeyCommand>& createKeyboard();
    static bool isValidCodeForButton(int32_t code) { return code >= 1 && code <= 127; }
    // The first command of a key presses it; repeats only refresh its time.
    void handleCommand(const host::HostKeyCommand& command);
    // Once per repaint: releases every key whose last command is more than 0.5 s old.
    void processKeyboard();
    // Seconds on the clock the held keys are timed with (default: the wall clock with microseconds).
    void setKeyboardClock(std::function<double()> clock) { m_KeyboardClock = std::move(clock); }
    const std::map<int32_t, double>& heldKeys() const { return m_HeldKeys; }

private:
    void ReportSafeArea();
    double KeyboardNow() const;

    int m_CurOrientation = 1;
    bool m_ShouldRecreateView = false;
    bool m_ViewIsRotating = false;
    bool m_NeedsLayout = false;
    bool m_MultipleTouch = true;
    double m_SurfaceSize[2] = {0, 0};
    float m_BoundsWidth, m_BoundsHeight, m_Scale;
    SafeAreaInsets m_Insets;
    unsigned m_SurfaceWidth = 0, m_SurfaceHeight = 0;
    bool m_HaveSurface = false;
    int m_SurfaceRecreateCount = 0;
    std::map<int32_t, double> m_HeldKeys;
    std::function<double()> m_KeyboardClock;
};
