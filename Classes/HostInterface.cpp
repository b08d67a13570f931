#include "Classes/HostInterface.h"
#include "Classes/Keyboard.h"
#include "Classes/NewInputBackend.h"
#include "Classes/SensorsAndControllers.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <unistd.h>

#include "Classes/TouchInput.h"
#include "Classes/VivovAppController.h"
#include "PlatformDependent/iPhonePlayer/PlatformServicesIPhone.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Time/RealtimeClock.h"
#include "Runtime/Utilities/BootConfig.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Utilities/VersionStrings.h"

namespace
{
PlayerEntryPoints g_Player;
HostExitFunction g_Exit = nullptr;
pthread_t g_MainThread = pthread_self();

struct HostEngineState
{
    bool runtimeStarted = false;
    bool resourceHandlerMounted = false;
    bool firstLevelLoaded = false;
    bool splashUp = false;
    bool pauseMessageScheduled = false;
    bool inputStarted = false;
    bool engineShutDown = false;
    // The screen state itself is the screen manager's; the host keeps the safe area it reported
    // and whether the allowed orientations changed since it last looked.
    float safeArea[4] = {0, 0, 0, 0};
    bool allowedChanged = false;
    int allowedMask = 0xf;
    bool haveScreenManager = false;
    HostPlayerSettings settings;
    VivovDisplay displays[kMaxCachedDisplays];
    int displayCount = 0;
    bool displayListChanged = false;
    std::vector<std::string> engineWords;
    std::vector<const char*> engineArgv;
};
HostEngineState g_State;

void StartupFailure(const char* text)
{
    // Printed through the engine's console so that every console hook sees it too.
    PrintConsole("   %s\n", text);
    std::fflush(stdout);
    HostExit(1);
}

bool OnMainThread()
{
    return pthread_equal(pthread_self(), g_MainThread) != 0;
}

void WarnIfNotMainThread()
{
    if (!OnMainThread())
        PrintConsole("Warning: Calling VivovPause functions should be done on the main thread!");
}

int PlayerState()
{
    return g_Player.getPlayerState ? g_Player.getPlayerState() : 0;
}

void Broadcast(const char* message, bool value)
{
    if (g_Player.broadcastBool)
        g_Player.broadcastBool(message, value);
}
} // namespace

void SetPlayerEntryPoints(const PlayerEntryPoints& entryPoints)
{
    g_Player = entryPoints;
}

PlayerEntryPoints& GetPlayerEntryPoints()
{
    return g_Player;
}

void SetHostExitFunction(HostExitFunction exitFunction)
{
    g_Exit = exitFunction;
}

void HostExit(int status)
{
    std::fflush(stdout);
    std::fflush(stderr);
    if (g_Exit)
        g_Exit(status);
    else
        std::exit(status);
}

void ResetHostInterfaceState()
{
    g_State = HostEngineState();
    ResetPendingRequests();
    ResetScreenManagerIPhoneState();
    g_MainThread = pthread_self();
}

bool VivovEngineShutDown()
{
    return g_State.engineShutDown;
}

const HostPlayerSettings& VivovHostPlayerSettings()
{
    return g_State.settings;
}

// ---- start-up ----------------------------------------------------------------------------------

void VivovMarkStartTime()
{
    GetRealtimeSinceStartup();
}

void VivovStartRuntime(const std::string& appFolder, const std::vector<std::string>& engineWords)
{
    std::fprintf(stderr, "Built from '%s' branch, Version '%s', Build type '%s', Scripting Backend '%s'\n",
                 kEngineBranch, kEngineVersion, "Release", "aot");
    g_State.engineWords.clear();
    g_State.engineWords.push_back("vivov-player");
    g_State.engineWords.insert(g_State.engineWords.end(), engineWords.begin(), engineWords.end());
    g_State.engineArgv.clear();
    for (const std::string& w : g_State.engineWords)
        g_State.engineArgv.push_back(w.c_str());
    g_State.engineArgv.push_back(nullptr);

    const char* const* words = g_State.engineArgv.data() + 1;
    size_t wordCount = g_State.engineWords.size() - 1;
    if (!LoadBootConfig(words, wordCount, "%s/%s/%s", appFolder.c_str(), "Data", "boot.config"))
    {
        WarningString("no boot config - using default values");
        InitBootConfigFromCommandLine(words, wordCount);
    }
    InitCommandLine(static_cast<int>(g_State.engineWords.size()), g_State.engineArgv.data());
    if (!g_State.runtimeStarted)
    {
        g_State.runtimeStarted = true;
        if (g_Player.initializePlayerRuntime)
            g_Player.initializePlayerRuntime();
    }
}

void VivovStartEngineNoGraphics(const std::string& appFolder)
{
    std::string data = appFolder + "/" + "Data";
    std::string managed = data + "/" + "Managed";
    if (g_Player.initializeScriptingRuntime && !g_Player.initializeScriptingRuntime(managed, managed))
        return StartupFailure("Script runtime intialization failed");
    if (g_Player.mountResourceHandler)
        g_Player.mountResourceHandler();
    g_State.resourceHandlerMounted = true;
    if (g_Player.playerInitEngineNoGraphics && !g_Player.playerInitEngineNoGraphics(data, appFolder))
        return StartupFailure("engine intialization failed");
    g_State.haveScreenManager = true;

    g_State.settings = g_Player.readPlayerSettings ? g_Player.readPlayerSettings() : HostPlayerSettings();
    const HostPlayerSettings& s = g_State.settings;
    int mask = (s.allowedAutorotateToPortrait ? 1 : 0) | (s.allowedAutorotateToPortraitUpsideDown ? 2 : 0) |
               (s.allowedAutorotateToLandscapeRight ? 8 : 0) | (s.allowedAutorotateToLandscapeLeft ? 4 : 0);
    VivovSetAllowedOrientationMask(mask);
    static const int kRequestForDefault[] = {1, 2, 4, 3, 5};
    int d = s.defaultScreenOrientation;
    VivovRequestOrientation(d >= 0 && d <= 4 ? kRequestForDefault[d] : 1);
}

void VivovStartEngineGraphics()
{
    int api = VivovSelectedRenderingAPI();
    bool device = g_Player.createGfxDevice ? g_Player.createGfxDevice(api) : (NotifyGfxInited(), true);
    if (!device)
        return StartupFailure("gfx device intialization failed");
    if (g_Player.playerInitEngineGraphics && !g_Player.playerInitEngineGraphics())
        return StartupFailure("gfx intialization failed");
    // The input start-up: the legacy sensors and touch table unless the old input manager is
    // switched off, and the new input system's devices when the settings ask for them.
    InputStartSettings input;
    input.disableOldInputManagerSupport = g_State.settings.disableOldInputManagerSupport;
    input.enableNativePlatformBackendsForNewInputSystem = g_State.settings.enableNativePlatformBackendsForNewInputSystem;
    input.accelerometerFrequency = g_State.settings.accelerometerFrequency;
    VivovStartInput(input);
}

namespace
{
void LoadFirstLevelNow()
{
    if (g_Player.playerLoadFirstLevel && !g_Player.playerLoadFirstLevel())
        return StartupFailure("first level load failed");
    g_State.firstLevelLoaded = true;
}
} // namespace

void VivovLoadFirstLevel()
{
    VivovSendDisplayListToScripts();
    // The player settings' splash screen comes first, one frame per loop step; the first scene
    // loads once it is done (at once when it is not shown).
    if (g_Player.drawSplashScreen && !g_Player.drawSplashScreen())
    {
        g_State.splashUp = true;
        return;
    }
    LoadFirstLevelNow();
}

void VivovPlayerLoopStep(int /*batchMode*/)
{
    if (g_State.engineShutDown)
        return;
    // The requests the host's repaint carries out: an opened keyboard request is shown (this host
    // has no home indicator, so the other requests only change the shared state).
    RepaintRequestHandlers handlers;
    handlers.showKeyboard = &HostKeyboard::KeyboardShow;
    RunRepaintRequests(handlers);
    if (g_State.splashUp && (!g_Player.drawSplashScreen || g_Player.drawSplashScreen()))
    {
        g_State.splashUp = false;
        LoadFirstLevelNow();
    }
    else if (g_State.firstLevelLoaded && g_Player.playerLoop)
        g_Player.playerLoop();
    if (g_Player.quitRequested && g_Player.quitRequested())
    {
        VivovShutdownEngine();
        QuitApplication();
    }
    else if (g_Player.stopRequested && g_Player.stopRequested())
    {
        VivovShutdownEngine();
        if (CurrentAppController())
            CurrentAppController()->destroyDisplayLink();
    }
}

void VivovShutdownEngine()
{
    if (g_State.engineShutDown)
        return;
    g_State.engineShutDown = true;
    if (g_State.resourceHandlerMounted)
    {
        if (g_Player.unmountResourceHandler)
            g_Player.unmountResourceHandler();
        g_State.resourceHandlerMounted = false;
    }
    if (g_Player.playerCleanup)
        g_Player.playerCleanup(true);
    if (g_Player.destroyDisplaysRenderBuffers)
        g_Player.destroyDisplaysRenderBuffers();
    VivovShutdownInput();
    VivovResetTouchTable();
    if (g_Player.cleanupPlayerRuntime)
        g_Player.cleanupPlayerRuntime();
}

void VivovSetKeyState(int keyCode, bool pressed)
{
    if (g_State.settings.disableOldInputManagerSupport)
        return;
    if (GetPlayerEntryPoints().setLegacyKeyState)
        GetPlayerEntryPoints().setLegacyKeyState(keyCode, pressed);
}

void VivovSetKeyboardKeyState(int keyCode, bool pressed)
{
    if (NewInputBackend* backend = VivovNewInputBackend())
        backend->SetKeyState(keyCode, pressed);
    VivovSetKeyState(keyCode, pressed);
}

void VivovKeyboardCommand(const char16_t* input)
{
    if (NewInputBackend* backend = VivovNewInputBackend())
        backend->SendKeyCommandText(input);
}

int VivovJoystickNameIndex(const char* name)
{
    if (!name || !GetPlayerEntryPoints().keyCodeForName)
        return 0;
    return GetPlayerEntryPoints().keyCodeForName(name);
}

void VivovUpdateInput()
{
    if (PlayerState() != 0)
        return;
    if (!g_State.inputStarted)
    {
        VivovResetInput();
        g_State.inputStarted = true;
    }
    // Sensors first, then the touch tick, the input manager's step and the controller poll.
    VivovAppController* controller = CurrentAppController();
    const int orientation = controller && controller->vivovView() ? controller->vivovView()->contentOrientation() : 1;
    VivovUpdateSensorsAndControllers(orientation);
}

// ---- pause, focus, memory ----------------------------------------------------------------------

void VivovPause(int pause)
{
    WarnIfNotMainThread();
    if (!g_State.pauseMessageScheduled)
        Broadcast("OnApplicationPause", pause != 0);
    g_State.pauseMessageScheduled = false;
    int state = pause != 0 ? 2 : 0;
    if (g_Player.setPlayerPause)
        g_Player.setPlayerPause(state, true);
    // Touches and samples held across a pause are stale when the player runs again.
    if (state == 0)
        VivovResetInput();
    if (g_Player.synchronizeUserDefaults)
        g_Player.synchronizeUserDefaults();
}

bool VivovPlayerPaused()
{
    return PlayerState() == 2;
}

void VivovPrepareForPause()
{
    WarnIfNotMainThread();
    if (VivovPlayerPaused() || IsResumePending())
        return;
    g_State.pauseMessageScheduled = true;
    RaiseApplicationWillResignActive();
}

void VivovPrepareForResume()
{
    WarnIfNotMainThread();
    if (!VivovPlayerPaused() || IsPausePending())
        return;
    g_State.pauseMessageScheduled = true;
    RaiseApplicationDidBecomeActive();
}

void VivovSetFocus(int focus)
{
    if (g_Player.setPlayerFocus)
        g_Player.setPlayerFocus(focus != 0, false);
    else
        Broadcast("OnApplicationFocus", focus != 0);
    if (focus == 0)
        VivovResetInput();
}

void VivovLowMemory()
{
    if (g_Player.notifyLowMemory)
        g_Player.notifyLowMemory();
}

void DeliverHostPlatformEvents()
{
    SetPauseMessageSender([](bool paused) { Broadcast("OnApplicationPause", paused); });
    DeliverIosPlatformEvents();
    if (g_State.displayListChanged)
    {
        g_State.displayListChanged = false;
        VivovNotifyDisplaysChanged();
    }
}

// ---- rendering API, surfaces, orientation ------------------------------------------------------

void VivovFinishGraphicsWork()
{
    if (g_Player.finishGraphicsWork)
        g_Player.finishGraphicsWork();
}

bool VivovHasGLESExtension(const char* name)
{
    if (!name || !*name || !g_Player.glesExtensions || HasCommandLineSwitch("no-extensions"))
        return false;
    const std::string list = g_Player.glesExtensions();
    const size_t length = std::strlen(name);
    auto separator = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    // A name that is only the start or the end of a longer one does not count.
    for (size_t at = list.find(name); at != std::string::npos; at = list.find(name, at + 1))
    {
        const bool startsWord = at == 0 || separator(list[at - 1]);
        const bool endsWord = at + length == list.size() || separator(list[at + length]);
        if (startsWord && endsWord)
            return true;
    }
    return false;
}

int VivovRenderingAPICandidates(int capacity, int* out)
{
    std::vector<int> apis = g_Player.buildGraphicsApis ? g_Player.buildGraphicsApis() : std::vector<int>();
    int count = 0;
    for (size_t i = 0; i < apis.size() && static_cast<int>(i) < capacity; ++i)
    {
        int api = apis[i] == 16 ? kRenderingApiMetal : apis[i] == 11 ? kRenderingApiOpenGLES3
                                                     : apis[i] == 8  ? kRenderingApiOpenGLES2
                                                                     : 0;
        if (api != 0)
            out[count++] = api;
    }
    if (count == 0 && capacity > 0)
        out[count++] = kRenderingApiOpenGLES2;
    return count;
}

int VivovReportSurfaceSize(unsigned width, unsigned height, int orientation)
{
    orientation = SetScreenSize(width, height, orientation);
    if (g_Player.setCurrentScreenSize)
    {
        int w = 0, h = 0;
        VivovCurrentScreenSize(&w, &h);
        g_Player.setCurrentScreenSize(w, h);
    }
    return orientation;
}

void VivovSystemSurfaceSize(unsigned* width, unsigned* height)
{
    GetScreenSize(width, height);
}

void VivovReportSafeArea(float x, float y, float width, float height)
{
    SetSafeArea(x, y, width, height);
    g_State.safeArea[0] = x;
    g_State.safeArea[1] = y;
    g_State.safeArea[2] = width;
    g_State.safeArea[3] = height;
}

void VivovGetSafeArea(float out[4])
{
    for (int i = 0; i < 4; ++i)
        out[i] = g_State.safeArea[i];
}

void VivovCurrentScreenSize(int* width, int* height)
{
    const ScreenManagerIPhone& screen = GetScreenManagerIPhone();
    *width = screen.GetWidth();
    *height = screen.GetHeight();
}

int VivovRequestedOrientation()
{
    return GetRequestedOrientation();
}

bool VivovOrientationRequestPending()
{
    return IsOrientationRequested();
}

bool VivovAutorotationRequested()
{
    return IsAutoRotationRequested();
}

bool VivovAllowedOrientationsChanged()
{
    return g_State.allowedChanged;
}

void VivovClearOrientationRequest()
{
    ClearOrientationRequested();
    TakeAllowedOrientationsChanged();
    g_State.allowedChanged = false;
}

bool VivovOrientationAllowed(int orientation)
{
    if (!g_State.haveScreenManager)
        return true;
    if (orientation < 1 || orientation > 4)
        return false;
    return (g_State.allowedMask & (1 << (orientation - 1))) != 0;
}

void VivovRequestOrientation(int orientation)
{
    if (orientation < 1 || orientation > 5)
        return;
    GetScreenManagerIPhone().RequestOrientation(orientation);
}

void VivovSetAllowedOrientationMask(int mask)
{
    mask &= 0xf;
    if (mask != g_State.allowedMask)
        g_State.allowedChanged = true;
    g_State.allowedMask = mask;
}

// ---- displays ----------------------------------------------------------------------------------

void VivovUpdateDisplayList(const void* const* screens, int count)
{
    if (!screens || count < 0)
        count = 0;
    auto connected = [&](const void* screen) {
        for (int i = 0; i < count; ++i)
            if (screens[i] == screen)
                return true;
        return false;
    };
    for (int i = 0; i < g_State.displayCount; ++i)
        if (g_State.displays[i].screen && !connected(g_State.displays[i].screen))
            g_State.displays[i] = VivovDisplay();
    for (int s = 0; s < count; ++s)
    {
        const void* screen = screens[s];
        if (!screen)
            continue;
        bool cached = false;
        for (int i = 0; i < g_State.displayCount && !cached; ++i)
            cached = g_State.displays[i].screen == screen;
        if (cached)
            continue;
        VivovDisplay* slot = nullptr;
        for (int i = 0; i < g_State.displayCount && !slot; ++i)
            if (!g_State.displays[i].screen)
                slot = &g_State.displays[i];
        if (!slot && g_State.displayCount < kMaxCachedDisplays)
            slot = &g_State.displays[g_State.displayCount++];
        if (!slot)
            continue; // more screens than the cache holds
        *slot = VivovDisplay();
        slot->screen = screen;
    }
    for (int i = 0; i < g_State.displayCount; ++i)
        g_State.displays[i].surfaceQueried = false;
    g_State.displayListChanged = true;
}

int VivovDisplayCount()
{
    return g_State.displayCount;
}

const VivovDisplay* VivovDisplayRecord(int index)
{
    if (index < 0 || index >= g_State.displayCount)
        return nullptr;
    VivovDisplay& d = g_State.displays[index];
    if (!d.screen)
        return nullptr;
    if (!d.surfaceQueried)
    {
        d.surfaceQueried = true;
        if (g_Player.displaySurfaceSize)
            g_Player.displaySurfaceSize(d.screen, &d.surfaceWidth, &d.surfaceHeight);
    }
    return &d;
}

void VivovMarkDisplaySurfaceStale(const void* screen)
{
    for (int i = 0; i < g_State.displayCount; ++i)
        if (screen && g_State.displays[i].screen == screen)
            g_State.displays[i].surfaceQueried = false;
}

bool VivovIsMainDisplay(int index)
{
    return index == 0;
}

int VivovDisplayRelativeMouse(int* x, int* y)
{
    if (x)
        *x = 0;
    if (y)
        *y = 0;
    return 0;
}

void VivovSendDisplayListToScripts()
{
    std::vector<const void*> screens;
    for (int i = 0; i < g_State.displayCount; ++i)
        screens.push_back(g_State.displays[i].screen);
    if (g_Player.recreateDisplayList)
        g_Player.recreateDisplayList(screens);
}

void VivovNotifyDisplaysChanged()
{
    VivovSendDisplayListToScripts();
    if (g_Player.fireDisplaysUpdated)
        g_Player.fireDisplaysUpdated();
}

void NotifyGfxInited()
{
    if (CurrentAppController())
        CurrentAppController()->callbackGfxInited();
}
