#pragma once
// The host's flat interface to the engine: start-up in stages, one frame per display-link tick,
// pause, focus and memory warnings, input forwarding, rendering-API choice and surface reports,
// shutdown. The engine side is reached through PlayerEntryPoints, so that the host runs over
// whatever player the build links (and tests can watch every call). Main thread only, except the
// device-fact queries.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// Rendering API codes.
enum
{
    kRenderingApiNone = 0,
    kRenderingApiOpenGLES2 = 2,
    kRenderingApiOpenGLES3 = 3,
    kRenderingApiMetal = 4,
};

// Player settings the host reads after the engine started without graphics.
struct HostPlayerSettings
{
    bool allowedAutorotateToPortrait = true;
    bool allowedAutorotateToPortraitUpsideDown = true;
    bool allowedAutorotateToLandscapeRight = true;
    bool allowedAutorotateToLandscapeLeft = true;
    int defaultScreenOrientation = 4; // 0 portrait, 1 upside down, 2 landscape right, 3 landscape left, 4 auto
    bool iosUseCustomAppBackgroundBehavior = false;
    bool disableOldInputManagerSupport = false;
    bool enableNativePlatformBackendsForNewInputSystem = false;
    int accelerometerFrequency = 60;
    // System-driven rotations animate the views.
    bool useOSAutorotation = true;
};

// The player's entry points. Every member may be left empty: an empty start step succeeds, an empty
// query answers its default.
struct PlayerEntryPoints
{
    std::function<void()> initializePlayerRuntime;
    std::function<bool(const std::string& dataFolder, const std::string& configFolder)> initializeScriptingRuntime;
    std::function<void()> mountResourceHandler;
    std::function<void()> unmountResourceHandler;
    std::function<bool(const std::string& dataFolder, const std::string& appFolder)> playerInitEngineNoGraphics;
    std::function<HostPlayerSettings()> readPlayerSettings;
    // Creates the graphics device for an API; the device calls NotifyGfxInited before it returns.
    std::function<bool(int api)> createGfxDevice;
    std::function<bool()> playerInitEngineGraphics;
    std::function<std::vector<int>()> buildGraphicsApis; // build settings' list (8, 11, 16)
    std::function<bool()> playerLoadFirstLevel;           // synchronous first scene; false: none to load
    std::function<void()> playerLoop;                     // one frame of the player loop
    std::function<bool()> drawSplashScreen;               // one splash frame; true once the splash is done or not shown
    std::function<void(bool force)> playerCleanup;
    // Tears down the engine surfaces of every display (between the player's clean-up and the
    // runtime's).
    std::function<void()> destroyDisplaysRenderBuffers;
    std::function<void()> cleanupPlayerRuntime;
    std::function<int()> getPlayerState; // 0 running, 2 paused
    std::function<void(int state, bool notify)> setPlayerPause;
    std::function<void(bool focus, bool force)> setPlayerFocus;
    std::function<void()> notifyLowMemory;
    // SendMessageToAllActiveGameObjects with one bool argument.
    std::function<void(const char* message, bool value)> broadcastBool;
    std::function<bool()> quitRequested;
    std::function<bool()> stopRequested;
    std::function<int()> targetFrameRate;
    std::function<void()> synchronizeUserDefaults;
    std::function<void()> inputManagerStep; // after the touch tick
    std::function<void(int width, int height)> setCurrentScreenSize;
    // The display manager's rendering-surface size of a screen, in pixels.
    std::function<void(const void* screen, unsigned* width, unsigned* height)> displaySurfaceSize;
    // The scripts' Display.RecreateDisplayList with one handle per cached display, and
    // Display.FireDisplaysUpdated.
    std::function<void(const std::vector<const void*>& screens)> recreateDisplayList;
    std::function<void()> fireDisplaysUpdated;
    // The graphics device finishes all submitted rendering.
    std::function<void()> finishGraphicsWork;
    // The graphics host's settings, before start-up: the back buffer's size in pixels and the frames
    // to save as PNG files (presented frame number from 1, file). Empty: this player has no graphics
    // back end and writes no snapshot.
    std::function<void(int width, int height, const std::vector<std::pair<int, std::string>>& snapshots)> configureGraphicsHost;
    // The OpenGL ES device's extension list (names separated by spaces).
    std::function<std::string()> glesExtensions;
    // The legacy input's key state with its GUI key event and typed text.
    std::function<void(int keyCode, bool pressed)> setLegacyKeyState;
    // The input manager's key code for a key or button name, 0 when unknown.
    std::function<int(const char* name)> keyCodeForName;
    // Column `axis` of row `joystick` of the input manager's joystick axis table.
    std::function<void(int joystick, int axis, float value)> setJoystickAxis;
};

void SetPlayerEntryPoints(const PlayerEntryPoints& entryPoints);
PlayerEntryPoints& GetPlayerEntryPoints();

// How the process ends on a start-up failure or quit (default: flush and exit). Tests replace it.
using HostExitFunction = void (*)(int status);
void SetHostExitFunction(HostExitFunction exitFunction);
void HostExit(int status);

// Forgets all host-side engine state (tests, and a second run in one process).
void ResetHostInterfaceState();

// ---- start-up, frame, shutdown ----
void VivovMarkStartTime();
// Boot options from "<app>/Data/boot.config" merged with the engine's command-line words, then the
// player runtime. The host has already removed its own options from the words.
void VivovStartRuntime(const std::string& appFolder, const std::vector<std::string>& engineWords);
void VivovStartEngineNoGraphics(const std::string& appFolder);
void VivovStartEngineGraphics();
void VivovLoadFirstLevel();
void VivovPlayerLoopStep(int batchMode);
void VivovShutdownEngine();
void VivovUpdateInput();
bool VivovEngineShutDown();
const HostPlayerSettings& VivovHostPlayerSettings();
// The boot options read from boot.config (key, value), in file order.
const std::vector<std::pair<std::string, std::string>>& VivovBootOptions();

// ---- pause, focus, memory ----
void VivovPause(int pause);
bool VivovPlayerPaused();
void VivovPrepareForPause();
void VivovPrepareForResume();
void VivovSetFocus(int focus);
void VivovLowMemory();

// The platform-event delivery of "EarlyUpdate/DeliverIosPlatformEvents": a scheduled
// "OnApplicationPause" true, then a scheduled false, each sent once.
void DeliverHostPlatformEvents();

// ---- rendering API, surfaces, orientation ----
// The graphics device finishes its submitted work (before the interface re-orients).
void VivovFinishGraphicsWork();
// True when the OpenGL ES device lists the extension as a whole word; always false when the
// command line has "-no-extensions".
bool VivovHasGLESExtension(const char* name);
int VivovRenderingAPICandidates(int capacity, int* out);
int VivovReportSurfaceSize(unsigned width, unsigned height, int orientation);
void VivovSystemSurfaceSize(unsigned* width, unsigned* height);
void VivovReportSafeArea(float x, float y, float width, float height);
void VivovGetSafeArea(float out[4]);
// The engine's current screen size in pixels (what touches are converted into).
void VivovCurrentScreenSize(int* width, int* height);

int VivovRequestedOrientation();
bool VivovOrientationRequestPending();
bool VivovAutorotationRequested();
bool VivovAllowedOrientationsChanged();
void VivovClearOrientationRequest();
bool VivovOrientationAllowed(int orientation);
// The scripts' orientation request (1-4, 5 auto rotation).
void VivovRequestOrientation(int orientation);
void VivovSetAllowedOrientationMask(int mask);

// ---- keys ----
// A controller button: the legacy key state, only when the player settings keep the old input.
void VivovSetKeyState(int keyCode, bool pressed);
// A hardware key: the new input system's keyboard would get it first (this player has none), then
// as VivovSetKeyState.
void VivovSetKeyboardKeyState(int keyCode, bool pressed);
// The engine's key code for a key or joystick-button name; 0 when the name is not registered.
int VivovJoystickNameIndex(const char* name);
// A hardware key command's typed text: the new input system's keyboard gets each UTF-16 unit.
void VivovKeyboardCommand(const char16_t* input);

// ---- displays ----
// The display cache: at most kMaxCachedDisplays screens, in the order they were first connected; a
// removed screen leaves an empty record that the next new screen takes before the count grows.
enum
{
    kMaxCachedDisplays = 8
};
struct VivovDisplay
{
    const void* screen = nullptr; // null: an empty record
    unsigned surfaceWidth = 0;
    unsigned surfaceHeight = 0;
    bool surfaceQueried = false;
};
// The connected screens changed (the display manager calls it); the scripts hear of it in the next
// platform-event delivery.
void VivovUpdateDisplayList(const void* const* screens, int count);
int VivovDisplayCount();
// Null for a negative index, one not below the count, or an empty record. The first query after a
// change refreshes the surface size from the display manager.
const VivovDisplay* VivovDisplayRecord(int index);
void VivovMarkDisplaySurfaceStale(const void* screen);
bool VivovIsMainDisplay(int index);
// Displays here have no relative mouse: both outputs 0, result 0.
int VivovDisplayRelativeMouse(int* x, int* y);
void VivovSendDisplayListToScripts();
void VivovNotifyDisplaysChanged();

// ---- graphics-ready callback (the device calls it from inside its creation) ----
void NotifyGfxInited();
