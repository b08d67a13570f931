#include "Classes/VivovAppController.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "Classes/HostBundleInfo.h"
#include "Classes/HostInterface.h"
#include "Classes/FullScreenVideoPlayback.h"
#include "Classes/Keyboard.h"
#include "Classes/NewInputBackend.h"
#include "Classes/SensorsAndControllers.h"
#include "Classes/Notifications.h"
#include "Classes/TouchInput.h"
#include "Classes/UI/ActivityIndicator.h"
#include "Classes/UI/OrientationSupport.h"
#include "Classes/UI/SplashScreen.h"
#include "Classes/HostDeviceFacts.h"
#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include "PlatformDependent/iPhonePlayer/PlatformServicesIPhone.h"

namespace
{
struct AppState
{
    VivovAppController* controller = nullptr;
    bool appReady = false;
    bool didResignActive = false;
    bool pausedBeforeResign = false;
    bool skipPresent = false;
    bool startVivovScheduled = false;
    bool renderingInited = false;
    bool viewAnimations = true;
    int selectedApi = kRenderingApiNone;
    // The bundle's status-bar values, read on first use (-1: not read yet).
    int statusBarHidden = -1;
    int statusBarStyle = -1;
};
AppState g_App;

void Line(const char* text)
{
    std::printf("%s\n", text);
    std::fflush(stdout);
}

[[noreturn]] void HostAssert(const char* text, const char* file)
{
    std::fprintf(stderr, "Assertion failed: %s (%s)\n", text, file);
    std::fflush(stderr);
    std::abort();
}
} // namespace

VivovAppController* CurrentAppController()
{
    return g_App.controller;
}

bool AppReady()
{
    return g_App.appReady;
}

bool DidResignActive()
{
    return g_App.didResignActive;
}

bool SkipPresent()
{
    return g_App.skipPresent;
}

void SetSkipPresent(bool skip)
{
    g_App.skipPresent = skip;
}

bool RenderingInited()
{
    return g_App.renderingInited;
}

bool ViewAnimationsEnabled()
{
    return g_App.viewAnimations;
}

void SetViewAnimationsEnabled(bool enabled)
{
    g_App.viewAnimations = enabled;
}

namespace
{
int g_RenderingAPIOverride = kRenderingApiNone;
}

void VivovSetRenderingAPIOverride(int api)
{
    g_RenderingAPIOverride = api;
}

int VivovSelectedRenderingAPI()
{
    return g_App.selectedApi;
}

void ResetAppControllerState()
{
    VivovAppController* controller = g_App.controller;
    g_App = AppState();
    g_App.controller = controller;
    HideLoadingIndicator();
}

// ---- view controllers --------------------------------------------------------------------------

int VivovViewController::supportedInterfaceOrientations() const
{
    if (m_Slot != 0)
        return 1 << m_Slot;
    if (!VivovAutorotationRequested())
        HostAssert("VivovDefaultViewController should be used only if vivov is set to autorotate",
                   "VivovViewControllerBase+iOS");
    int mask = 0;
    for (int o = 1; o <= 4; ++o)
        if (VivovOrientationAllowed(o))
            mask |= 1 << o;
    return mask;
}

int VivovViewController::orientation(int current) const
{
    if (m_Slot != 0)
        return m_Slot;
    current = ClampOrientation(current);
    if (current >= 1 && VivovOrientationAllowed(current))
        return current;
    for (int o = 1; o <= 4; ++o)
        if (VivovOrientationAllowed(o))
            return o;
    return 1;
}

bool VivovViewController::prefersStatusBarHidden() const
{
    if (g_App.statusBarHidden < 0)
        g_App.statusBarHidden = HostBundleInfoBool("UIStatusBarHidden", true) ? 1 : 0;
    return g_App.statusBarHidden == 1;
}

int VivovViewController::preferredStatusBarStyle() const
{
    if (g_App.statusBarStyle < 0)
    {
        std::string style;
        g_App.statusBarStyle = HostBundleInfoValue("UIStatusBarStyle", &style) && style == "UIStatusBarStyleLightContent" ? 1 : 0;
    }
    return g_App.statusBarStyle;
}

void VivovViewController::viewWillTransitionToSize(float widthPoints, float heightPoints, TransitionCoordinator* coordinator)
{
    // While the splash is up its controller is the window's root and takes the turn.
    if (SplashScreenController* splash = SplashScreenController::Instance())
    {
        const AffineTransform zero{0, 0, 0, 0, 0, 0};
        splash->viewWillTransitionToSize(widthPoints, heightPoints, coordinator ? coordinator->targetTransform : zero);
        if (coordinator)
            coordinator->AnimateAlongsideTransition([] {
                if (SplashScreenController* s = SplashScreenController::Instance())
                    s->completeTransition();
            });
        else
            splash->completeTransition();
        return;
    }
    VivovAppController* app = CurrentAppController();
    if (!app)
        return;
    const int from = orientation(app->interfaceOrientation());
    const AffineTransform zero{0, 0, 0, 0, 0, 0};
    const int to = OrientationAfterTransform(from, coordinator ? coordinator->targetTransform : zero);
    const int clampedTo = ClampOrientation(to);
    if (clampedTo >= 1 && (supportedInterfaceOrientations() & (1 << clampedTo)) != 0)
    {
        // Without the system's rotation animation the views jump straight to the new layout.
        SetViewAnimationsEnabled(VivovHostPlayerSettings().useOSAutorotation);
        KeyboardDelegate::StartReorientation();
        app->interfaceWillChangeOrientationTo(clampedTo);
        const int clampedFrom = ClampOrientation(from);
        auto finish = [clampedFrom] {
            VivovAppController* c = CurrentAppController();
            if (c && c->vivovView())
            {
                c->vivovView()->setNeedsLayout();
                c->interfaceDidChangeOrientationFrom(clampedFrom);
            }
            KeyboardDelegate::FinishReorientation();
            SetViewAnimationsEnabled(true);
        };
        if (coordinator)
            coordinator->AnimateAlongsideTransition(std::move(finish));
        else
            finish(); // no coordinator to wait for: the turn is over at once
    }
    // The base: the controller's view takes the new size.
    if (app->vivovView() && widthPoints >= 1.0f && heightPoints >= 1.0f)
        app->vivovView()->setBounds(widthPoints, heightPoints);
}

// ---- the controller ----------------------------------------------------------------------------

VivovAppController::VivovAppController(host::HostPlatform& platform, std::string appFolder)
    : m_Platform(platform), m_AppFolder(std::move(appFolder))
{
    g_App.controller = this;
}

VivovAppController::~VivovAppController()
{
    if (g_App.controller == this)
        g_App.controller = nullptr;
    // The keyboard's delayed calls ran on this controller's run loop; the engine keeps no keyboard
    // of a host that is gone.
    SetEngineHostKeyboard(nullptr);
    HostKeyboard::ResetForTests();
    SetFullScreenMovieHandler(nullptr, nullptr);
}

bool VivovAppController::paused() const
{
    return VivovPlayerPaused();
}

void VivovAppController::setPaused(bool pause)
{
    VivovPause(pause ? 1 : 0);
}

bool VivovAppController::applicationWillFinishLaunching()
{
    PostAppNotification(kVivovWillFinishLaunchingWithOptions, {});
    return true;
}

bool VivovAppController::applicationDidFinishLaunching()
{
    Line("-> applicationDidFinishLaunching()");
    VivovStartEngineNoGraphics(m_AppFolder);
    selectRenderingAPI();
    host::ScreenInfo screen = m_Platform.GetMainScreen();
    m_View = std::make_unique<VivovView>(screen.widthPoints, screen.heightPoints, screen.scale);
    // Held keys are timed on the host's clock, so a headless run releases them repeatably.
    m_View->setKeyboardClock([this] { return m_Platform.GetClock().WallSeconds(); });
    createUI();
    // The on-screen keyboard: its delayed hide runs on the main run loop, and the engine's keyboard
    // opens its requests through it.
    KeyboardDelegate::Initialize();
    KeyboardDelegate::SetRunLoop(&m_Platform.GetRunLoop());
    KeyboardDelegate::SetViewGeometry(screen.widthPoints, screen.heightPoints, 0.0f, 0.0f);
    HostKeyboard::InstallEngineKeyboard();
    // Full-screen movies play from the bundle over a paused engine.
    SetFullScreenVideoBundlePath(m_AppFolder);
    SetFullScreenMovieHandler(&VivovPlayFullScreenVideo, &VivovIsFullScreenVideoPlaying);
    preStartVivov();
    return true;
}

void VivovAppController::applicationDidBecomeActive()
{
    Line("-> applicationDidBecomeActive()");
    removeSnapshotViewController();
    if (g_App.appReady)
    {
        if (VivovPlayerPaused() && !g_App.pausedBeforeResign)
        {
            VivovPrepareForResume();
            VivovPause(0);
        }
        VivovSetFocus(1);
        VivovTryResumeFullScreenVideo();
    }
    else if (!g_App.startVivovScheduled)
    {
        g_App.startVivovScheduled = true;
        m_Platform.GetRunLoop().PerformAfterDelay(0.0, [this] { startVivov(); });
    }
    g_App.didResignActive = false;
}

void VivovAppController::startVivov()
{
    if (g_App.appReady)
        HostAssert("[VivovAppController startVivov:] called after Vivov has been initialized", "Classes/VivovAppController");
    VivovStartEngineGraphics();
    VivovLoadFirstLevel();
    showGameUI();
    createDisplayLink();
    VivovSetFocus(1);
}

void VivovAppController::applicationWillResignActive()
{
    Line("-> applicationWillResignActive()");
    if (g_App.appReady)
    {
        VivovSetFocus(0);
        g_App.pausedBeforeResign = VivovPlayerPaused();
        if (!g_App.pausedBeforeResign && !VivovHostPlayerSettings().iosUseCustomAppBackgroundBehavior)
        {
            VivovPrepareForPause();
            repaint();
            VivovPause(1);
            addSnapshotViewController();
        }
    }
    g_App.didResignActive = true;
}

void VivovAppController::applicationDidEnterBackground()
{
    Line("-> applicationDidEnterBackground()");
}

void VivovAppController::applicationWillEnterForeground()
{
    Line("-> applicationWillEnterForeground()");
    if (g_App.appReady && m_View)
        m_View->recreateRenderingSurfaceIfNeeded();
}

void VivovAppController::applicationDidReceiveMemoryWarning()
{
    Line("WARNING -> applicationDidReceiveMemoryWarning()");
    VivovLowMemory();
}

void VivovAppController::applicationWillTerminate()
{
    Line("-> applicationWillTerminate()");
    if (g_App.appReady)
        VivovShutdownEngine();
    // The device stops reporting its orientation, and the motion manager stops.
    VivovStopDeviceOrientationNotifications();
    VivovReleaseMotionManager();
}

bool VivovAppController::openURL(const std::string& url, const char* sourceApplication, const char* annotation)
{
    host::PayloadDictionary payload{{"url", url}};
    if (sourceApplication)
        payload["sourceApplication"] = sourceApplication;
    if (annotation)
        payload["annotation"] = annotation;
    PostAppNotification(kVivovOnOpenURL, std::move(payload));
    return true;
}

void VivovAppController::didReceiveLocalNotification(const host::PayloadDictionary& notification)
{
    PostAppNotification(kVivovDidReceiveLocalNotification, notification);
    StoreLocalNotification(notification);
}

void VivovAppController::didReceiveRemoteNotification(const host::PayloadDictionary& userInfo,
                                                      const std::function<void(int)>& completion)
{
    PostAppNotification(kVivovDidReceiveRemoteNotification, userInfo);
    StoreRemoteNotification(userInfo);
    if (completion)
        completion(1);
}

void VivovAppController::didRegisterForRemoteNotificationsWithDeviceToken(const std::string& token)
{
    PostAppNotification(kVivovDidRegisterForRemoteNotificationsWithDeviceToken, {{"token", token}});
    StoreDeviceToken(token);
}

void VivovAppController::didFailToRegisterForRemoteNotificationsWithError(const char* description)
{
    host::PayloadDictionary error;
    if (description)
        error["description"] = description;
    PostAppNotification(kVivovDidFailToRegisterForRemoteNotificationsWithError, std::move(error));
    StoreRegistrationError(description);
    std::printf("\nFailed to register for remote notifications:\n%s\n\n", StoredRegistrationError().c_str());
    std::fflush(stdout);
}

void VivovAppController::handleEventsForBackgroundURLSession(const std::string& identifier)
{
    PostAppNotification(kVivovHandleEventsForBackgroundURLSession, {{identifier, "completion"}});
}

void VivovAppController::addSnapshotViewController()
{
    m_Platform.GetRunLoop().PerformAfterDelay(0.0, [this] {
        if (!g_App.didResignActive || m_SnapshotShown)
            return;
        m_SnapshotShown = createSnapshotView();
    });
}

void VivovAppController::removeSnapshotViewController()
{
    m_Platform.GetRunLoop().PerformAfterDelay(0.0, [this] {
        m_SnapshotShown = false;
        // An open keyboard request takes the typed text again.
        if (KeyboardDelegate* keyboard = KeyboardDelegate::Existing())
            keyboard->becomeFirstResponder();
    });
}

void QuitApplication()
{
    g_App.didResignActive = true;
    VivovAppController* c = g_App.controller;
    if (c && c->quitHandler())
        c->quitHandler()();
    else
        HostExit(0);
}

void VivovOpenURL(const char* url)
{
    if (!url)
        return;
    if (VivovAppController* c = g_App.controller)
        c->platform().OpenURL(url);
}

// ---- rendering ---------------------------------------------------------------------------------

void VivovAppController::selectRenderingAPI()
{
    if (g_App.selectedApi != kRenderingApiNone)
        HostAssert("[VivovAppController selectRenderingApi] called twice", "VivovAppController+Rendering");
    if (g_RenderingAPIOverride != kRenderingApiNone)
    {
        g_App.selectedApi = g_RenderingAPIOverride;
        return;
    }
    int candidates[3];
    int count = VivovRenderingAPICandidates(3, candidates);
    for (int i = 0; i < count; ++i)
    {
        // The build settings pick OpenGL ES; the Metal device runs only when asked for (--graphics-api).
        if (candidates[i] == kRenderingApiOpenGLES2 || candidates[i] == kRenderingApiOpenGLES3)
        {
            g_App.selectedApi = candidates[i];
            break;
        }
    }
}

int VivovAppController::renderingAPI() const
{
    if (g_App.selectedApi == kRenderingApiNone)
        HostAssert("[VivovAppController renderingAPI] called before [VivovAppController selectRenderingApi]",
                   "VivovAppController+Rendering");
    return g_App.selectedApi;
}

void VivovAppController::createDisplayLink()
{
    m_Platform.CreateDisplayLink();
    callbackFramerateChange(-1);
}

void VivovAppController::destroyDisplayLink()
{
    m_Platform.DestroyDisplayLink();
}

void VivovAppController::repaintDisplayLink()
{
    m_Platform.SetDisplayLinkPaused(true);
    if (!g_App.didResignActive)
    {
        repaint();
        processTouchEvents();
    }
    m_Platform.SetDisplayLinkPaused(false);
}

void VivovAppController::repaint()
{
    checkOrientationRequest();
    if (m_View)
    {
        m_View->recreateRenderingSurfaceIfNeeded();
        m_View->processKeyboard();
    }
    // The engine's queued host requests would be served here; this host has none yet.
    if (!VivovPlayerPaused())
        PlayerLoopTick();
}

namespace
{
PlayerLoopTickScope g_TickScope;
} // namespace

void SetPlayerLoopTickScope(const PlayerLoopTickScope& scope)
{
    g_TickScope = scope;
}

void PlayerLoopTick()
{
    if (g_TickScope.enter != nullptr)
        g_TickScope.enter();
    VivovUpdateInput();
    VivovPlayerLoopStep(0);
    if (g_TickScope.leave != nullptr)
        g_TickScope.leave();
}

const std::vector<host::HostKeyCommand>* VivovAppController::KeyCommands()
{
    return m_View ? m_View->keyCommands() : nullptr;
}

void VivovAppController::OnKeyCommand(const host::HostKeyCommand& command)
{
    if (m_View)
        m_View->handleCommand(command);
}

bool VivovAppController::TextInputActive()
{
    KeyboardDelegate* k = KeyboardDelegate::Existing();
    return k != nullptr && k->active() && k->status() == 0;
}

void VivovAppController::OnTextInput(const std::u16string& text)
{
    if (KeyboardDelegate* k = KeyboardDelegate::Existing())
        k->typeText(text);
}

void VivovAppController::OnTextInputKey(TextInputKey key)
{
    KeyboardDelegate* k = KeyboardDelegate::Existing();
    if (k == nullptr)
        return;
    switch (key)
    {
        case kTextInputBackspace: k->deleteBackward(); break;
        case kTextInputReturn:
            if (k->multiline())
                k->typeText(u"\n");
            else
                k->textFieldShouldReturn();
            break;
        case kTextInputEscape: k->textInputCancel(); break;
    }
}

void VivovAppController::processTouchEvents()
{
    if (m_DrainInputEachFrame)
        m_Platform.DrainPendingInput();
}

void VivovAppController::callbackGfxInited()
{
    g_App.renderingInited = true;
    shouldAttachRenderDelegate();
    if (m_RenderDelegate)
        m_RenderDelegate->mainDisplayInited(m_View.get());
    if (m_View)
        m_View->recreateRenderingSurface();
}

void VivovAppController::callbackPresent()
{
    if (g_App.skipPresent || g_App.didResignActive)
        return;
    ++m_PresentCount;
}

void VivovAppController::callbackFramerateChange(int f)
{
    int max = m_Platform.GetMainScreen().maximumFramesPerSecond;
    if (f <= 0)
    {
        int target = GetPlayerEntryPoints().targetFrameRate ? GetPlayerEntryPoints().targetFrameRate() : -1;
        f = target > 0 ? target : 30;
    }
    m_DrainInputEachFrame = f >= max && sysconf(_SC_NPROCESSORS_ONLN) > 1;
    m_Platform.SetPreferredFramesPerSecond(std::min(max, f));
}

void NotifyPresent()
{
    if (g_App.controller)
        g_App.controller->callbackPresent();
}

void NotifyFramerateChange(int framesPerSecond)
{
    if (g_App.controller)
        g_App.controller->callbackFramerateChange(framesPerSecond);
}

// ---- views and orientation ---------------------------------------------------------------------

VivovViewController* VivovAppController::createRootViewControllerForOrientation(int orientation)
{
    if (orientation == 0)
        HostAssert("Bad UIInterfaceOrientation provided", "VivovAppController+ViewHandling");
    if (orientation < 1 || orientation > 4)
    {
        std::fprintf(stderr, "bad UIInterfaceOrientation provided\n");
        return nullptr;
    }
    if (!m_Controllers[orientation])
        m_Controllers[orientation] = std::make_unique<VivovViewController>(orientation);
    return m_Controllers[orientation].get();
}

VivovViewController* VivovAppController::createRootViewController()
{
    if (VivovAutorotationRequested())
    {
        if (!m_Controllers[0])
            m_Controllers[0] = std::make_unique<VivovViewController>(0);
        return m_Controllers[0].get();
    }
    return createRootViewControllerForOrientation(ClampOrientation(VivovRequestedOrientation()));
}

void VivovAppController::createUI()
{
    if (!m_View)
        HostAssert("_vivovView should be inited at this point", "VivovAppController+ViewHandling");
    m_RootController = createRootViewController();
    if (!m_RootController)
        HostAssert("_rootController should be inited at this point", "VivovAppController+ViewHandling");
    m_View->setContentScaleFactor(m_Platform.GetMainScreen().scale);
    SetViewAnimationsEnabled(false);
    ShowSplashScreen(splashEnvironment());
    updateAppOrientation(m_RootController->orientation(m_CurOrientation));
    ShowLoadingIndicator(m_View.get(), HostBundleInfoInt("Vivov_LoadingActivityIndicatorStyle", -1), m_Platform.GetMainScreen().scale);
    std::string viewControllerBased;
    if (HostBundleInfoValue("UIViewControllerBasedStatusBarAppearance", &viewControllerBased) &&
        !HostBundleInfoBool("UIViewControllerBasedStatusBarAppearance", true))
        Line("Setting UIViewControllerBasedStatusBarAppearance to NO is no longer supported: the status bar appearance "
             "follows the view controllers. All application-wide ways of changing the status bar appearance are deprecated.");
}

SplashEnvironment VivovAppController::splashEnvironment() const
{
    SplashEnvironment env;
    const char* model = VivovDeviceModel();
    env.pad = model != nullptr && std::strncmp(model, "iPad", 4) == 0;
    host::ScreenInfo screen = m_Platform.GetMainScreen();
    env.screenWidth = screen.widthPoints;
    env.screenHeight = screen.heightPoints;
    env.screenScale = screen.scale;
    env.screenScaleFactor = m_View ? m_View->contentScaleFactor() : screen.scale;
    const char* version = VivovSystemVersion();
    env.systemMajorVersion = version ? std::atoi(version) : 0;
    env.deviceSupportsUpsideDown = SupportsUpsideDownOrientation();
    env.bundleFolder = m_AppFolder;
    HostBundleInfoList("UISupportedInterfaceOrientations", &env.supportedOrientations);
    if (const char* storyboard = VivovLaunchStoryboardName())
        env.launchStoryboardName = storyboard;
    env.controllerOrientation = m_RootController ? m_RootController->orientation(m_CurOrientation) : 1;
    for (int o = 1; o <= 4; ++o)
        if (VivovOrientationAllowed(o))
            env.enabledOrientationMask |= 1 << o;
    return env;
}

void VivovAppController::showGameUI()
{
    HideLoadingIndicator();
    HideSplashScreen();
    checkOrientationRequest();
    m_View->recreateRenderingSurface();
    // The root controller now replaces the launch screen in the window.
    PostViewNotification(kVivovViewWillAppear);
    PostViewNotification(kVivovViewWillLayoutSubviews);
    PostViewNotification(kVivovViewDidLayoutSubviews);
    PostViewNotification(kVivovViewDidAppear);
    updateAppOrientation(m_RootController->orientation(m_CurOrientation));
    g_App.appReady = true;
    g_App.skipPresent = true;
    if (!VivovPlayerPaused())
        PlayerLoopTick();
    g_App.skipPresent = false;
    repaint();
    SetViewAnimationsEnabled(true);
}

void VivovAppController::updateAppOrientation(int orientation)
{
    m_CurOrientation = orientation;
    m_View->willRotateToOrientation(orientation, 0);
    m_View->didRotate();
}

void VivovAppController::interfaceWillChangeOrientationTo(int orientation)
{
    int old = m_CurOrientation;
    m_CurOrientation = orientation;
    m_View->willRotateToOrientation(orientation, old);
}

void VivovAppController::interfaceDidChangeOrientationFrom(int)
{
    m_View->didRotate();
}

void VivovAppController::transitionToViewController(VivovViewController* controller)
{
    VivovViewController* previous = m_RootController;
    // Before the game is shown the window holds the launch screen, so nothing appears or goes.
    const bool inWindow = g_App.appReady && previous != controller;
    if (inWindow)
    {
        PostViewNotification(kVivovViewWillDisappear);
        PostViewNotification(kVivovViewDidDisappear);
    }
    m_RootController = controller;
    if (inWindow)
        PostViewNotification(kVivovViewWillAppear);
    // The window keeps the screen's bounds; a landscape root shows the engine view sideways.
    host::ScreenInfo screen = m_Platform.GetMainScreen();
    int o = controller->orientation(m_CurOrientation);
    bool landscape = o == 3 || o == 4;
    float w = std::min(screen.widthPoints, screen.heightPoints), h = std::max(screen.widthPoints, screen.heightPoints);
    if (screen.widthPoints > screen.heightPoints)
        landscape = !landscape;
    m_View->setBounds(landscape ? h : w, landscape ? w : h);
    (void)previous;
    if (inWindow)
    {
        PostViewNotification(kVivovViewWillLayoutSubviews);
        PostViewNotification(kVivovViewDidLayoutSubviews);
    }
    m_View->willRotateToOrientation(o, ClampOrientation(m_View->contentOrientation()));
    m_View->didRotate();
    m_CurOrientation = o;
    if (inWindow)
        PostViewNotification(kVivovViewDidAppear);
}

void VivovAppController::orientInterface(int orientation)
{
    // The frames already submitted finish in the old orientation.
    if (g_App.appReady)
        VivovFinishGraphicsWork();
    int old = m_CurOrientation;
    interfaceWillChangeOrientationTo(orientation);
    transitionToViewController(createRootViewControllerForOrientation(orientation));
    interfaceDidChangeOrientationFrom(old);
    applicationWillChangeStatusBarOrientation(orientation);
}

void VivovAppController::applicationWillChangeStatusBarOrientation(int orientation)
{
    m_StatusBarOrientationMask = orientation >= 1 && orientation <= 4 ? 1 << orientation : 0;
}

void VivovAppController::checkOrientationRequest()
{
    bool pending = VivovOrientationRequestPending();
    bool changed = VivovAllowedOrientationsChanged();
    bool autoRotate = VivovAutorotationRequested();
    if (!pending && !changed)
        return;
    bool skipToLayout = false;
    if (autoRotate && changed)
    {
        VivovViewController* slot0 = m_Controllers[0].get();
        if (slot0 && m_RootController == slot0 &&
            (slot0->supportedInterfaceOrientations() & (1 << ClampOrientation(m_CurOrientation))) != 0)
        {
            // The system would now rotate to the device's orientation, which is fixed here.
        }
        else
        {
            m_Controllers[0] = std::make_unique<VivovViewController>(0);
            skipToLayout = true;
        }
    }
    if (!skipToLayout && !pending)
    {
        VivovClearOrientationRequest();
        return;
    }
    m_View->setNeedsLayout();
    if (autoRotate)
    {
        if (!m_Controllers[0])
            m_Controllers[0] = std::make_unique<VivovViewController>(0);
        if (m_RootController != m_Controllers[0].get())
            transitionToViewController(m_Controllers[0].get());
    }
    else
    {
        int o = ClampOrientation(VivovRequestedOrientation());
        if (o >= 1 && m_RootController != m_Controllers[o].get())
            orientInterface(o);
    }
    m_View->layoutIfNeeded();
    VivovClearOrientationRequest();
}

int VivovAppController::supportedInterfaceOrientationsForWindow() const
{
    if (!m_RootController)
        return 30;
    if (!g_App.appReady)
        return m_RootController->supportedInterfaceOrientations();
    // The status bar's current orientation stays allowed for the window.
    return m_RootController->supportedInterfaceOrientations() | m_StatusBarOrientationMask;
}

// ---- platform events ---------------------------------------------------------------------------

void VivovAppController::OnLifecycleEvent(host::LifecycleEvent event)
{
    switch (event)
    {
        case host::LifecycleEvent::kWillFinishLaunching: applicationWillFinishLaunching(); break;
        case host::LifecycleEvent::kDidFinishLaunching: applicationDidFinishLaunching(); break;
        case host::LifecycleEvent::kDidBecomeActive: applicationDidBecomeActive(); break;
        case host::LifecycleEvent::kWillResignActive: applicationWillResignActive(); break;
        case host::LifecycleEvent::kDidEnterBackground: applicationDidEnterBackground(); break;
        case host::LifecycleEvent::kWillEnterForeground: applicationWillEnterForeground(); break;
        case host::LifecycleEvent::kMemoryWarning: applicationDidReceiveMemoryWarning(); break;
        case host::LifecycleEvent::kWillTerminate: applicationWillTerminate(); break;
    }
    // The system's own notifications, which plug-in listeners observe.
    const char* name = nullptr;
    switch (event)
    {
        case host::LifecycleEvent::kDidFinishLaunching: name = kApplicationDidFinishLaunchingNotification; break;
        case host::LifecycleEvent::kDidBecomeActive: name = kApplicationDidBecomeActiveNotification; break;
        case host::LifecycleEvent::kWillResignActive: name = kApplicationWillResignActiveNotification; break;
        case host::LifecycleEvent::kDidEnterBackground: name = kApplicationDidEnterBackgroundNotification; break;
        case host::LifecycleEvent::kWillEnterForeground: name = kApplicationWillEnterForegroundNotification; break;
        case host::LifecycleEvent::kWillTerminate: name = kApplicationWillTerminateNotification; break;
        default: break;
    }
    if (name)
    {
        host::Notification n;
        n.name = name;
        host::DefaultNotificationCenter().Post(n);
    }
}

void VivovAppController::OnTouches(const std::vector<const host::HostTouch*>& changed,
                                   const std::vector<const host::HostTouch*>& all)
{
    VivovHandleTouches(changed, all);
    if (NewInputBackend* backend = VivovNewInputBackend())
        backend->HandleTouches(changed);
}

void VivovAppController::OnDisplayLinkFrame()
{
    repaintDisplayLink();
}

void VivovAppController::OnViewResized(float widthPoints, float heightPoints)
{
    // The new size is laid out now; the surface follows at the next repaint.
    if (m_View && widthPoints >= 1.0f && heightPoints >= 1.0f)
    {
        m_View->setBounds(widthPoints, heightPoints);
        LayoutLoadingIndicator();
    }
}
