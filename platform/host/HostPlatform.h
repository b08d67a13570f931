#pragma once
// The platform under the host layer: the services the application controller takes from the phone's
// system (clock, main run loop, display link, screen, touches, lifecycle callbacks, opening URLs).
// Two implementations exist: a headless one driven by a script on a virtual clock, and a desktop
// one with a window. Nothing here knows the engine.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/HostClock.h"
#include "platform/host/HostKeyCommand.h"
#include "platform/host/HostScript.h"

namespace host
{
// A touch as the system reports it, one object per finger from began to ended or cancelled.
struct HostTouch
{
    // Unique for the life of the process; the host layer keeps this, never the address.
    uint64_t serial = 0;
    int phase = kTouchBegan;
    float x = 0.0f, y = 0.0f;         // view points, top-left origin
    float prevX = 0.0f, prevY = 0.0f; // location of the previous event
    double timestamp = 0.0;           // uptime seconds
    int tapCount = 1;
    int type = 0; // 0 direct
    float force = 1.0f;
    float maximumPossibleForce = 1.0f;
    float majorRadius = 0.0f;
    float majorRadiusTolerance = 0.0f;
    float altitudeAngle = 0.0f; // stylus only (radians)
    float azimuthAngle = 0.0f;  // stylus only, in the touch's view (radians)
    const void* view = nullptr; // null: the engine view
};

struct ScreenInfo
{
    float widthPoints = 375.0f;
    float heightPoints = 812.0f;
    float scale = 2.0f;
    int maximumFramesPerSecond = 60;
};

// What the platform delivers to the host layer; every call is on the main thread.
class HostEventSink
{
public:
    virtual ~HostEventSink() = default;
    virtual void OnLifecycleEvent(LifecycleEvent event) = 0;
    // changed: the touches this event is about; all: every touch of the event (down or changing).
    virtual void OnTouches(const std::vector<const HostTouch*>& changed, const std::vector<const HostTouch*>& all) = 0;
    // The display link fired.
    virtual void OnDisplayLinkFrame() = 0;
    // The window's content area changed size (points).
    virtual void OnViewResized(float /*widthPoints*/, float /*heightPoints*/) {}
    // The hardware-keyboard commands the view registers now (none: keys are not offered).
    virtual const std::vector<HostKeyCommand>* KeyCommands() { return nullptr; }
    // A registered command fired (first press and each repeat of a held key).
    virtual void OnKeyCommand(const HostKeyCommand& /*command*/) {}
    // Whether an on-screen keyboard request takes typed text now, the text typed (UTF-16) and its
    // editing keys.
    virtual bool TextInputActive() { return false; }
    virtual void OnTextInput(const std::u16string& /*text*/) {}
    enum TextInputKey
    {
        kTextInputBackspace,
        kTextInputReturn,
        kTextInputEscape,
    };
    virtual void OnTextInputKey(TextInputKey /*key*/) {}
};

// The main thread's delayed calls, in order of due time and then of scheduling.
class RunLoop
{
public:
    explicit RunLoop(const HostClock& clock) : m_Clock(clock) {}
    // Returns an id for Cancel. A delay of 0 runs at the next turn of the loop, never inside the call.
    uint64_t PerformAfterDelay(double seconds, std::function<void()> call);
    void Cancel(uint64_t id);
    // Runs every call that is due now (calls scheduled meanwhile with delay 0 run too). Returns the
    // number run.
    int RunDue();
    bool HasPending() const { return !m_Calls.empty(); }
    // Seconds until the next call is due (negative: due), or a large number when none is pending.
    double SecondsUntilNext() const;

private:
    struct Call
    {
        double due;
        uint64_t id;
        std::function<void()> call;
    };
    const HostClock& m_Clock;
    std::vector<Call> m_Calls;
    uint64_t m_NextId = 1;
};

class HostPlatform
{
public:
    virtual ~HostPlatform() = default;

    virtual const char* GetName() const = 0;
    virtual bool IsHeadless() const = 0;
    virtual HostClock& GetClock() = 0;
    RunLoop& GetRunLoop() { return *m_RunLoop; }
    virtual ScreenInfo GetMainScreen() const = 0;

    // Runs the application: the launch callbacks, then frames until the end, then termination.
    // Returns the process status.
    virtual int Run(HostEventSink& sink) = 0;

    // The display link: exists between Create and Destroy; paused while a frame runs.
    virtual void CreateDisplayLink() { m_DisplayLinkExists = true; }
    virtual void DestroyDisplayLink() { m_DisplayLinkExists = false; }
    void SetDisplayLinkPaused(bool paused) { m_DisplayLinkPaused = paused; }
    void SetPreferredFramesPerSecond(int fps) { m_PreferredFps = fps > 0 ? fps : 60; }
    int GetPreferredFramesPerSecond() const { return m_PreferredFps; }
    bool HasDisplayLink() const { return m_DisplayLinkExists; }

    // The device's physical orientation (0 unknown, 1 portrait, 2 upside down, 3 landscape left,
    // 4 landscape right, 5 face up, 6 face down). The device reports it only while orientation
    // notifications are generated; otherwise it reads unknown.
    void BeginGeneratingDeviceOrientationNotifications() { m_GeneratingOrientation = true; }
    void EndGeneratingDeviceOrientationNotifications() { m_GeneratingOrientation = false; }
    bool IsGeneratingDeviceOrientationNotifications() const { return m_GeneratingOrientation; }
    int GetDeviceOrientation() const { return m_GeneratingOrientation ? m_DeviceOrientation : 0; }
    // What the sensor measures (a desktop or headless host holds its device upright: portrait).
    void SetDeviceOrientation(int orientation) { m_DeviceOrientation = orientation >= 0 && orientation <= 6 ? orientation : 0; }

    // Delivers the input that is already pending, in one pass.
    virtual void DrainPendingInput() {}
    // Ends the run after the current frame with this status.
    void RequestExit(int status)
    {
        m_ExitRequested = true;
        m_ExitStatus = status;
    }
    bool IsExitRequested() const { return m_ExitRequested; }

    // Opens a URL with the desktop's handler (only http, https and mailto; never through a shell).
    // Headless runs only log it.
    virtual bool OpenURL(const std::string& url) = 0;

protected:
    void InitRunLoop() { m_RunLoop = std::make_unique<RunLoop>(GetClock()); }
    std::unique_ptr<RunLoop> m_RunLoop;
    bool m_DisplayLinkExists = false;
    bool m_DisplayLinkPaused = false;
    int m_PreferredFps = 60;
    bool m_GeneratingOrientation = false;
    int m_DeviceOrientation = 1;
    bool m_ExitRequested = false;
    int m_ExitStatus = 0;
};

// The headless platform: a virtual clock (or the real one), a fixed screen, and a script of touches
// and lifecycle events delivered before the display-link frame they name.
struct HeadlessOptions
{
    uint32_t frames = 120;
    bool realtime = false;
    ScreenInfo screen;
    HostScript script;
};

class HeadlessPlatform : public HostPlatform
{
public:
    explicit HeadlessPlatform(HeadlessOptions options);
    const char* GetName() const override { return "headless"; }
    bool IsHeadless() const override { return true; }
    HostClock& GetClock() override { return m_Clock; }
    ScreenInfo GetMainScreen() const override { return m_Options.screen; }
    int Run(HostEventSink& sink) override;
    bool OpenURL(const std::string& url) override;
    // Display-link frames fired so far.
    uint32_t GetFrameIndex() const { return m_Frame; }

    // For tests and the run: launch and activate (the callbacks up to the first activation and the
    // run loop turn after it), one frame (its due script events, then the tick), and termination.
    void Launch(HostEventSink& sink);
    void StepFrame(HostEventSink& sink);
    void Terminate(HostEventSink& sink);
    // Touch delivery as the script does it: keeps the touches that are down.
    void DeliverTouch(HostEventSink& sink, int phase, int touchId, float x, float y);
    bool IsTerminated() const { return m_Terminated; }

private:
    HeadlessOptions m_Options;
    HostClock m_Clock;
    uint32_t m_Frame = 0;
    size_t m_NextEvent = 0;
    bool m_Terminated = false;
    struct Finger
    {
        int id;
        std::unique_ptr<HostTouch> touch;
    };
    std::vector<Finger> m_Fingers;
};

// The desktop platform (a window); null when this build has none or no display can be opened. With a
// frame limit the run ends after that many display-link frames, as a headless run does; 0 runs until
// the window is closed. An OpenGL ES window (openGLWindow) offers its own context to the graphics
// host (below); otherwise frames are copied into the window from the frame source.
std::unique_ptr<HostPlatform> CreateDesktopPlatform(const ScreenInfo& screen, std::string& error,
                                                    uint32_t frameLimit = 0, bool openGLWindow = false);
bool DesktopPlatformAvailable();
// Where the desktop window takes each shown frame from: fills RGBA pixels (rows from the top) and
// their size, false when there is no frame. Without a source the window shows a plain background.
typedef bool (*DesktopFrameSource)(std::vector<uint8_t>& rgba, int& width, int& height);
void SetDesktopFrameSource(DesktopFrameSource source);

// The open desktop window's OpenGL ES context. The graphics host makes its master context here
// when the window was made for OpenGL ES, draws each frame into the window's framebuffer (0) and
// swaps; the window then shows frames without reading them back. All on the main thread.
bool DesktopGLWindowAvailable();
// Makes the context (api 2 or 3, 8 stencil bits) on the window and makes it current; again with a
// context in place it only makes it current. False with error set when it cannot.
bool CreateDesktopGLContext(int api, std::string& error);
bool MakeDesktopGLContextCurrent();
void ClearDesktopGLContext();
// The calling thread's current context of the window system (0 when none).
uintptr_t DesktopGLCurrentContext();
// The window's framebuffer size in pixels.
bool DesktopGLDrawableSize(int& width, int& height);
void SwapDesktopGLWindow();
} // namespace host
