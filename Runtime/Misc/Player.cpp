#include "Runtime/Misc/Player.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

#include <cctype>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObjectQueries.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/File/ArchiveFileSystem.h"
#include "Runtime/File/FileUtilities.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerLoopCallbacks.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/PlayerStartupList.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/SceneManager/LoadSceneOperation.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Time/TimeManager.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/StaticInit.h"
#include "serialization/PersistentManager.h"
#include "serialization/TransferRegistries.h"

namespace
{
bool g_RuntimeStarted = false;
int32_t g_PlayerState = kPlayerRunning;
bool g_LastFocus = true;
PlayerApplicationScriptHooks g_ScriptHooks;
PlayerHostHooks g_HostHooks;
PlayerModuleHooks g_ModuleHooks;

void Call(void (*function)())
{
    if (function != nullptr)
        function();
}

core::string JoinPath(const core::string& folder, const char* name)
{
    if (folder.empty())
        return core::string(name);
    if (folder[folder.size() - 1] == '/')
        return folder + name;
    return folder + "/" + name;
}

bool HasScreenManager()
{
    return g_ModuleHooks.hasScreenManager != nullptr && g_ModuleHooks.hasScreenManager();
}

void SetCursorLockBlocked(uint32_t reason, bool set)
{
    if (HasScreenManager() && g_ModuleHooks.setCursorLockBlockReason != nullptr)
        g_ModuleHooks.setCursorLockBlockReason(reason, set);
}

void HideCursor()
{
    if (HasScreenManager())
        Call(g_ModuleHooks.hideCursor);
}

void SendToAllActive(const MessageIdentifier& message, MessageArgument& argument)
{
    SendMessageToAllActiveGameObjects(message, argument);
}
} // namespace

int32_t GetPlayerState()
{
    return g_PlayerState;
}

void SetPlayerStateValue(int32_t state)
{
    g_PlayerState = state;
}

PlayerApplicationScriptHooks& GetPlayerApplicationScriptHooks()
{
    return g_ScriptHooks;
}

PlayerHostHooks& GetPlayerHostHooks()
{
    return g_HostHooks;
}

PlayerModuleHooks& GetPlayerModuleHooks()
{
    return g_ModuleHooks;
}

bool IsPlayerRuntimeStarted()
{
    return g_RuntimeStarted;
}

void InitializePlayerRuntime()
{
    if (g_RuntimeStarted)
        return;
    CurrentThread::SetMainThread();
    g_RuntimeStarted = true;
    // The main thread's temporary allocator (1 MiB) is set up once by the memory manager.
    GetMemoryManager().InitializeMainThread();
    // The archive and memory file systems are installed before the front that makes them.
    RegisterArchiveFileSystems();
    if (GetFileSystem() == nullptr)
        CreateFileSystem();
    RegisterPlayerStaticInitializers();
    StaticInitCallbacks::ExecuteInitializations();
}

void RegisterBuiltinResourcePaths(const core::string& applicationFolder)
{
    PersistentManager& pm = GetPersistentManager();
    pm.SetPathRedirection("library/vivov default resources", JoinPath(applicationFolder, "Data/vivov default resources"));
    core::string extra("Resources/vivov_builtin_extra");
    core::string key = extra;
    for (size_t i = 0; i < key.size(); ++i)
        if (key[i] >= 'A' && key[i] <= 'Z')
            key[i] = static_cast<char>(key[i] - 'A' + 'a');
    pm.SetPathRedirection(key, extra);
}

bool PlayerInitEngineNoGraphics(const core::string& dataFolder, const core::string& applicationFolder)
{
    WaitForNativeDebugger();
    FileSystem::SetCurrentDirectory(dataFolder.c_str());
    CreatePersistentManager();
    GetPersistentManager().SetDataFolder(dataFolder);
    RegisterBuiltinResourcePaths(applicationFolder);
    InitializeEngine();
    InstallPlayerHooks();
    if (FileSystem* fs = GetFileSystem())
        fs->InstallPlayerDataArchive(dataFolder.c_str(), JoinPath(dataFolder, "data.vivov3d").c_str());

    core::string managersPath = JoinPath(dataFolder, "globalgamemanagers");
    if (!IsFileCreated(managersPath))
    {
        PrintConsole("No GlobalGameManagers file was found at %s, quitting player!\n", dataFolder.c_str());
        return false;
    }
    core::string error = LoadBasicGlobalManagers("globalgamemanagers");
    if (!error.empty())
    {
        PrintConsole("PlayerInitEngineNoGraphics settings: %s\n", error.c_str());
        return false;
    }
    GetGlobalCallbacks().afterEngineStartNoGraphics.Invoke();
    return true;
}

bool PlayerInitEngineGraphics()
{
    InitializeEngineGraphics();
    // GPU support is decided by the shader subsystem from the graphics capabilities; without it the
    // device counts as usable.
    if (g_ModuleHooks.checkGPUSupported != nullptr)
    {
        core::string reason = g_ModuleHooks.checkGPUSupported();
        if (!reason.empty())
        {
            PrintConsole("PlayerInitEngineGraphics: GPU not supported; %s\n", reason.c_str());
            return false;
        }
    }
    WaitForManagedDebugger();
    core::string error = LoadGlobalManagersAndPreload("globalgamemanagers", "globalgamemanagers.assets", 0xFFFFFFFFu);
    if (!error.empty())
    {
        PrintConsole("PlayerInitEngineGraphics: %s\n", error.c_str());
        return false;
    }
    // A negative time makes the built-in shader time values reflect the current time.
    if (g_ModuleHooks.updateShaderTimeParameters != nullptr)
        g_ModuleHooks.updateShaderTimeParameters(-1.0f);
    if (IsGfxDevice())
    {
        Object* settings = GetManagerPtrFromContext(ManagerContext::kPlayerSettings);
        const bool linear = settings != nullptr && settings->IsDerivedFrom(&NativeType::PlayerSettings) &&
                            static_cast<PlayerSettings*>(settings)->GetActiveColorSpace() == 1;
        GetGfxDevice().SetSRGBWrite(linear);
    }
    GetGlobalCallbacks().afterEngineStartGraphics.Invoke();
    return true;
}

LoadSceneOperation* LoadFirstLevel(bool asynchronous)
{
    RuntimeSceneManager& scenes = GetSceneManager();
    scenes.DetachAllRoots(scenes.GetDontDestroyOnLoadScene());
    if (TimeManager* time = GetTimeManagerPtr())
        time->ResetTime(true);
    core::string path;
    if (BuildSettings* build = GetBuildSettingsPtr())
        if (!build->scenes.empty())
            path = build->scenes[0];
    LoadSceneParameters parameters;
    parameters.loadMode = LoadSceneParameters::kFirstScene;
    if (!asynchronous)
    {
        scenes.LoadSceneSync(path, "level0", "sharedassets0.assets", 0, parameters);
        return nullptr;
    }
    return scenes.LoadSceneAsync(path, "level0", "sharedassets0.assets", 0, parameters);
}

bool FirstLevelAvailable()
{
    BuildSettings* build = GetBuildSettingsPtr();
    const bool listed = build != nullptr && !build->scenes.empty();
    if (listed && IsFileCreated(GetPersistentManager().ResolveStreamPath(core::string("level0"))))
        return true;
    ErrorString("Scene with build index: 0 couldn't be loaded because it has not been added to the build settings.\n"
                "To add a scene to the build settings use the menu File->Build Settings...");
    return false;
}

LoadSceneOperation* PlayerLoadFirstLevel(bool asynchronous)
{
    GetSceneManager().CreateInitialScene();
    GetGlobalCallbacks().beforeFirstLevelLoad.Invoke();
    return LoadFirstLevel(asynchronous);
}

bool HandlePlayerQuit(bool force)
{
    if (GetManagerPtrFromContext(ManagerContext::kPlayerSettings) == nullptr)
        return true;
    // The quit request stays set unless the scripts refuse it. Without an input manager the request
    // is kept here.
    InputManager* input = GetInputManagerPtr();
    bool quitRequested = true;
    if (input != nullptr)
        input->SetQuitFlags(true);
    MessageArgument none;
    SendToAllActive(kOnApplicationQuit, none);
    bool suppressed = g_ScriptHooks.scriptCallsSuppressed == nullptr || g_ScriptHooks.scriptCallsSuppressed();
    if (!suppressed && !force && g_ScriptHooks.wantsToQuit != nullptr && !g_ScriptHooks.wantsToQuit())
    {
        quitRequested = false;
        if (input != nullptr)
            input->SetQuitFlags(false);
    }
    if (input != nullptr)
        quitRequested = input->IsQuitRequested() || input->ShouldQuit();
    if (force || quitRequested)
    {
        Call(g_ScriptHooks.applicationQuit);
        Call(g_ModuleHooks.shutdownAudioOutput);
        if (HasScreenManager())
        {
            Call(g_ModuleHooks.hideCursor);
            if (g_ModuleHooks.setRequestedCursorLockMode != nullptr)
                g_ModuleHooks.setRequestedCursorLockMode(0);
            SetCursorLockBlocked(kCursorLockBlockedPaused, true);
        }
        if (PreloadManager* preload = GetPreloadManagerPtr())
            preload->Stop();
        if (RuntimeSceneManager* scenes = GetSceneManagerPtr())
            scenes->CleanupPendingSceneLoads();
        return true;
    }
    return false;
}

void SetPlayerPause(int32_t state, bool notify)
{
    if (state == g_PlayerState || GetManagerPtrFromContext(ManagerContext::kBuildSettings) == nullptr)
        return;
    const bool paused = state != kPlayerRunning;
    if (g_ModuleHooks.setAudioPaused != nullptr)
        g_ModuleHooks.setAudioPaused(paused);
    if (g_ModuleHooks.setPlayableGraphsPaused != nullptr)
        g_ModuleHooks.setPlayableGraphsPaused(paused);
    // The paused interval must not count as frame time.
    if (TimeManager* time = GetTimeManagerPtr())
        time->ResumeAfterPause();
    if (state == kPlayerPausedOrQuitting)
        HideCursor();
    SetCursorLockBlocked(kCursorLockBlockedPaused, paused);
    if (!paused)
    {
        Call(g_HostHooks.clearTouches);
        SetCursorLockBlocked(kCursorLockBlockedPaused, false);
    }
    g_PlayerState = state;
    if (notify)
        GetGlobalCallbacks().pauseChanged.Invoke(state == kPlayerPausedOrQuitting);
}

void SetPlayerFocus(bool focused, bool force)
{
    SetCursorLockBlocked(kCursorLockBlockedUnfocused, !focused);
    if (GetManagerPtrFromContext(ManagerContext::kBuildSettings) == nullptr || (focused == g_LastFocus && !force))
        return;
    g_LastFocus = focused;
    if (!focused)
        Call(g_HostHooks.clearTouches);
    if (g_ScriptHooks.focusChanged != nullptr)
        g_ScriptHooks.focusChanged(focused);
    MessageArgument argument = MessageArgument::FromBool(focused);
    SendToAllActive(kOnApplicationFocus, argument);
}

void NotifyLowMemory()
{
    GetGlobalCallbacks().lowMemory.Invoke();
    Call(g_ScriptHooks.lowMemory);
}

bool PlayerCleanup(bool force)
{
    g_PlayerState = kPlayerPausedOrQuitting;
    if (!HandlePlayerQuit(force))
    {
        g_PlayerState = kPlayerRunning;
        return false;
    }
    GetGlobalCallbacks().afterPlayerQuit.Invoke();
    DestroyPreloadManager();
    Call(g_HostHooks.flushPreferences);
    Call(g_HostHooks.releaseInputSystemState);
    EndGfxDeviceRenderThread();
    CleanupEngine();
    DestroyPersistentManager();
    CleanupScriptingRuntime();
    ShutdownJobSystem();
    CleanupJobSystem();
    ClearConverters();
    return true;
}

void CleanupPlayerRuntime()
{
    if (!g_RuntimeStarted)
        return;
    g_RuntimeStarted = false;
    StaticInitCallbacks::ExecuteCleanups();
    CleanupEndOfFrameCallbacks();
    DestroyFileSystem();
    FileSystem::SetCurrentDirectory("");
    CleanupPlayerLoop();
    GetMemoryManager().FrameMaintenance(true);
}
