#pragma once
// Starting and stopping the player. The host calls, in this order: InitializePlayerRuntime,
// PlayerInitEngineNoGraphics, PlayerInitEngineGraphics (after the graphics device exists),
// PlayerLoadFirstLevel, then PlayerLoop once per frame, and at the end PlayerCleanup(true) and
// CleanupPlayerRuntime. A start function that fails prints one console line and returns false.

#include <cstdint>

#include "Runtime/Utilities/CoreString.h"

class LoadSceneOperation;

enum PlayerStateValue : int32_t
{
    kPlayerRunning = 0,
    kPlayerPausedOrQuitting = 2,
};
int32_t GetPlayerState();
void SetPlayerStateValue(int32_t state);

// Once per process; later calls do nothing.
void InitializePlayerRuntime();
bool IsPlayerRuntimeStarted();
bool PlayerInitEngineNoGraphics(const core::string& dataFolder, const core::string& applicationFolder);
bool PlayerInitEngineGraphics();
// Synchronous: the first level is active on return and the result is null. Asynchronous: the scene
// manager's load operation, of which the caller owns one reference.
LoadSceneOperation* PlayerLoadFirstLevel(bool asynchronous);
// Whether the first scene can load: the build settings list one and its level file "level0" is in
// the data folder. Otherwise logs the missing scene's error; the host then ends the process.
bool FirstLevelAvailable();
LoadSceneOperation* LoadFirstLevel(bool asynchronous);
// False when scripts refused to quit (only without force).
bool PlayerCleanup(bool force);
void CleanupPlayerRuntime();

void RegisterBuiltinResourcePaths(const core::string& applicationFolder);

// Application events.
void SetPlayerPause(int32_t state, bool notify);
void SetPlayerFocus(bool focused, bool force);
bool HandlePlayerQuit(bool force);
void NotifyLowMemory();

// Script methods the application events call (installed by the scripting layer; null: skipped).
struct PlayerApplicationScriptHooks
{
    // False when a script refuses the quit.
    bool (*wantsToQuit)() = nullptr;
    void (*applicationQuit)() = nullptr;
    void (*focusChanged)(bool focused) = nullptr;
    void (*lowMemory)() = nullptr;
    // Whether script calls are suppressed (no script manager counts as suppressed).
    bool (*scriptCallsSuppressed)() = nullptr;
};
PlayerApplicationScriptHooks& GetPlayerApplicationScriptHooks();

// Host services of the player (null: skipped).
struct PlayerHostHooks
{
    void (*flushPreferences)() = nullptr;
    void (*releaseInputSystemState)() = nullptr;
    void (*clearTouches)() = nullptr;
};
PlayerHostHooks& GetPlayerHostHooks();

// Reasons that block the requested cursor lock (the lock applies only while none is set).
enum CursorLockBlockReason : uint32_t
{
    kCursorLockBlockedPaused = 1,
    kCursorLockBlockedUnfocused = 4,
};

// Engine modules the application events drive: audio, playable graphs and the screen manager's
// cursor. Each module installs its entries when it starts; a null entry is skipped (the module is
// not part of the build), and without `hasScreenManager` there is no screen manager.
struct PlayerModuleHooks
{
    void (*setAudioPaused)(bool paused) = nullptr;
    void (*shutdownAudioOutput)() = nullptr;
    void (*setPlayableGraphsPaused)(bool paused) = nullptr;
    bool (*hasScreenManager)() = nullptr;
    void (*hideCursor)() = nullptr;
    void (*setRequestedCursorLockMode)(int32_t mode) = nullptr;
    // Sets (true) or clears (false) one reason of the cursor-lock blocking mask.
    void (*setCursorLockBlockReason)(uint32_t reason, bool set) = nullptr;
    // Shader subsystem: why the device's GPU cannot run the player (empty: it can), and the update
    // of the built-in shader time values (a negative time: the current time).
    core::string (*checkGPUSupported)() = nullptr;
    void (*updateShaderTimeParameters)(float time) = nullptr;
};
PlayerModuleHooks& GetPlayerModuleHooks();
