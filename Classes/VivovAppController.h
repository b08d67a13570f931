#pragma once
// The application controller: owns the engine view, the view controllers and the display link, runs
// the start-up sequence from launch to the first frame, drives one engine frame per display-link
// tick, and turns every lifecycle callback of the platform into calls of the engine's host
// interface. One controller per process, reached through CurrentAppController().

#include <functional>
#include <memory>
#include <string>

#include "Classes/RenderPluginDelegate.h"
#include "Classes/UI/OrientationSupport.h"
#include "Classes/VivovView.h"
#include "platform/host/HostPlatform.h"
#include "platform/host/NotificationCenter.h"

struct SplashEnvironment;

// What a system-driven rotation hands the root controller: the transform the interface turns by,
// and the completions run once the rotation has finished (Complete).
struct TransitionCoordinator
{
    AffineTransform targetTransform;
    std::vector<std::function<void()>> completions;
    void AnimateAlongsideTransition(std::function<void()> completion) { completions.push_back(std::move(completion)); }
    void Complete()
    {
        std::vector<std::function<void()>> run;
        run.swap(completions);
        for (auto& c : run)
            c();
    }
};

// A root view controller: slot 0 follows the engine's allowed orientations, slots 1-4 hold one
// interface orientation each (1 portrait, 2 upside down, 3 landscape right, 4 landscape left).
class VivovViewController
{
public:
    explicit VivovViewController(int slot) : m_Slot(slot) {}
    int slot() const { return m_Slot; }
    // Interface-orientation mask bits: 1 << orientation.
    int supportedInterfaceOrientations() const;
    // The orientation the controller shows (the default controller keeps the current one when it is
    // allowed, else the first allowed one).
    int orientation(int current) const;
    // The bundle's "UIStatusBarHidden" (hidden when absent) and "UIStatusBarStyle" (1 light content
    // for "UIStatusBarStyleLightContent", else 0). Read once and kept.
    bool prefersStatusBarHidden() const;
    int preferredStatusBarStyle() const;
    // The system rotates the interface to a new size (points). Without a coordinator the transform
    // is all zeros. A supported target orientation turns the interface now and finishes the turn in
    // the coordinator's completion; the view then takes the size.
    void viewWillTransitionToSize(float widthPoints, float heightPoints, TransitionCoordinator* coordinator);

private:
    int m_Slot;
};

class VivovAppController : public host::HostEventSink
{
public:
    VivovAppController(host::HostPlatform& platform, std::string appFolder);
    ~VivovAppController() override;

    // ---- hooks for a game's own controller ----
    virtual void preStartVivov() {}
    virtual void shouldAttachRenderDelegate() {}
    // True when the game shows a cover while the application is inactive.
    virtual bool createSnapshotView() { return false; }

    // ---- lifecycle ----
    bool applicationWillFinishLaunching();
    bool applicationDidFinishLaunching();
    void applicationDidBecomeActive();
    void applicationWillResignActive();
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
    void applicationDidReceiveMemoryWarning();
    void applicationWillTerminate();
    void startVivov();
    // Notifications and links: each posts its "kVivov..." notification, then keeps the payload.
    // Null texts are absent values.
    bool openURL(const std::string& url, const char* sourceApplication = nullptr, const char* annotation = nullptr);
    void didReceiveLocalNotification(const host::PayloadDictionary& notification);
    // completion (may be empty) receives 1, "no new data".
    void didReceiveRemoteNotification(const host::PayloadDictionary& userInfo, const std::function<void(int)>& completion = {});
    void didRegisterForRemoteNotificationsWithDeviceToken(const std::string& token);
    void didFailToRegisterForRemoteNotificationsWithError(const char* description);
    void handleEventsForBackgroundURLSession(const std::string& identifier);

    bool paused() const;
    void setPaused(bool paused);
    RenderPluginDelegate* renderDelegate() const { return m_RenderDelegate.get(); }
    void setRenderDelegate(std::shared_ptr<RenderPluginDelegate> delegate) { m_RenderDelegate = std::move(delegate); }
    void setQuitHandler(std::function<void()> handler) { m_QuitHandler = std::move(handler); }
    const std::function<void()>& quitHandler() const { return m_QuitHandler; }

    // ---- rendering ----
    void selectRenderingAPI();
    int renderingAPI() const;
    void createDisplayLink();
    void destroyDisplayLink();
    void repaintDisplayLink();
    void repaint();
    void processTouchEvents();
    void callbackGfxInited();
    void callbackPresent();
    void callbackFramerateChange(int framesPerSecond);
    bool drainInputEachFrame() const { return m_DrainInputEachFrame; }
    int presentCount() const { return m_PresentCount; }

    // ---- views and orientation ----
    VivovView* vivovView() const { return m_View.get(); }
    VivovViewController* rootViewController() const { return m_RootController; }
    VivovViewController* controllerInSlot(int slot) const { return m_Controllers[slot].get(); }
    int interfaceOrientation() const { return m_CurOrientation; }
    void createUI();
    // What the splash is shown with: the device, the main screen and the bundle.
    SplashEnvironment splashEnvironment() const;
    void showGameUI();
    void checkOrientationRequest();
    void orientInterface(int orientation);
    void transitionToViewController(VivovViewController* controller);
    VivovViewController* createRootViewController();
    VivovViewController* createRootViewControllerForOrientation(int orientation);
    void updateAppOrientation(int orientation);
    // All four (30) without a root controller; before the game is shown the root controller's
    // orientations, afterwards also the status bar's.
    int supportedInterfaceOrientationsForWindow() const;
    // The status bar turns to an interface orientation (1-4).
    void applicationWillChangeStatusBarOrientation(int orientation);

    host::HostPlatform& platform() { return m_Platform; }

    // The interface turns to an orientation (the engine view starts rotating), and finishes turning.
    void interfaceWillChangeOrientationTo(int orientation);
    void interfaceDidChangeOrientationFrom(int orientation);

    // ---- host::HostEventSink ----
    void OnLifecycleEvent(host::LifecycleEvent event) override;
    void OnTouches(const std::vector<const host::HostTouch*>& changed, const std::vector<const host::HostTouch*>& all) override;
    void OnDisplayLinkFrame() override;
    void OnViewResized(float widthPoints, float heightPoints) override;
    const std::vector<host::HostKeyCommand>* KeyCommands() override;
    void OnKeyCommand(const host::HostKeyCommand& command) override;
    bool TextInputActive() override;
    void OnTextInput(const std::u16string& text) override;
    void OnTextInputKey(TextInputKey key) override;

private:
    void addSnapshotViewController();
    void removeSnapshotViewController();

    host::HostPlatform& m_Platform;
    std::string m_AppFolder;
    std::unique_ptr<VivovView> m_View;
    std::unique_ptr<VivovViewController> m_Controllers[5];
    VivovViewController* m_RootController = nullptr;
    int m_CurOrientation = 1;
    bool m_SnapshotShown = false;
    int m_StatusBarOrientationMask = 0;
    bool m_DrainInputEachFrame = false;
    int m_PresentCount = 0;
    std::function<void()> m_QuitHandler;
    std::shared_ptr<RenderPluginDelegate> m_RenderDelegate;
};

// Process-wide host state.
VivovAppController* CurrentAppController();
bool AppReady();
bool DidResignActive();
bool SkipPresent();
void SetSkipPresent(bool skip);
bool RenderingInited();
// View animations: off from the launch screen until the game is shown, and during system rotations
// when the player setting "useOSAutorotation" is off.
bool ViewAnimationsEnabled();
void SetViewAnimationsEnabled(bool enabled);
// Forgets the host state (tests).
void ResetAppControllerState();

// The engine step of one frame (input, then one player-loop step).
void PlayerLoopTick();
// What the graphics host does around each engine step: on entry the main display's context is
// made current and its surface bound as the render target; on leaving the context is restored.
struct PlayerLoopTickScope
{
    void (*enter)() = nullptr;
    void (*leave)() = nullptr;
};
void SetPlayerLoopTickScope(const PlayerLoopTickScope& scope);
int VivovSelectedRenderingAPI();
// A rendering API chosen on the command line (0: the build settings' first usable one).
void VivovSetRenderingAPIOverride(int api);
void NotifyPresent();
void NotifyFramerateChange(int framesPerSecond);
// The engine asked to quit after its shutdown.
void QuitApplication();
// Opens a URL for the scripts (headless: logged only).
void VivovOpenURL(const char* url);
