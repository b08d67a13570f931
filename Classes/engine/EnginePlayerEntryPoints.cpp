#include "Classes/engine/EnginePlayerEntryPoints.h"
#include "Classes/engine/DisplayManager.h"

#include <cstring>

#include "Classes/NativePluginSetup.h"
#include "Classes/engine/GameCenterBindings.h"
#include "PlatformDependent/iPhonePlayer/CrashReporter.h"
#include "Runtime/Camera/CameraIntermediateRenderers.h"
#include "Runtime/Graphics/SplashScreen.h"
#include "Runtime/Misc/cache/AssetCache.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Classes/ProgramEntry.h"
#include "Classes/TouchInput.h"
#include "Classes/engine/InputBindings.h"
#include "Classes/engine/PlayerGraphicsHost.h"
#include "Modules/Physics2D/Physics2DModule.h"
#include "Modules/Physics2D/scripting/Collision2DScript.h"
#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/AudioModule.h"
#include "Modules/Video/VideoPlayback.h"
#include "Modules/Video/VideoPlayer.h"
#include "Modules/SpriteMask/SpriteMask.h"
#include "Modules/TextRendering/Public/TextMesh.h"
#include "Modules/VivovWebRequest/Public/VivovWebRequest.h"
#include "Modules/VivovWebRequest/Scripting/WebRequestScripting.h"
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Director/DirectorModule.h"
#include "Runtime/Director/GraphScheduler.h"
#include "Runtime/2D/Sprite.h"
#include "Runtime/Graphics/LineRenderer.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/bindings/GraphicsBindings.h"
#include "Runtime/Graphics/bindings/TextureBindings.h"
#include "Runtime/Shaders/bindings/ShaderBindings.h"
#include "Runtime/Streaming/TextureStreamingManager.h"
#include "Runtime/BaseClasses/GameObjectQueries.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Input/InputManager.h"
#include "PlatformDependent/iPhonePlayer/PlatformServicesIPhone.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/SceneManager/LoadSceneOperation.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Classes/DebugAlert.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerLoopCallbacks.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/NativeMessageBridge.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/profiler/ScriptingProfilerMarkers.h"
#include "Classes/VivovAppController.h"
#include "platform/host/UserDefaults.h"
#include "scripting/engine/ApplicationBodies.h"
#include "scripting/engine/EngineApi.h"
#include "scripting/engine/MonoBehaviour.h"
#include "serialization/scripting/JsonUtility.h"

namespace
{
// An unhandled script exception on the main thread: the report of the crash that follows carries it.
void NativeUnhandledException(Scripting::StringPtr type, Scripting::StringPtr message, Scripting::StringPtr stack)
{
    RecordManagedExceptionForCrash(ScriptingStringToCoreString(type).c_str(), ScriptingStringToCoreString(message).c_str(),
                                   ScriptingStringToCoreString(stack).c_str());
    TriggerCrash();
}

// The script work of every frame ("Update/ScriptRunDelayedTasks"): coroutine handles the collector
// finalized off the main thread are released, then the main thread's synchronization context runs
// the work posted to it.
void RunScriptFrameTasks()
{
    VivovEngine::ReleasePendingCoroutineHandles();
    ExecuteTasks();
}
} // namespace

PlayerEntryPoints MakeEnginePlayerEntryPoints(void (*registerGameScripts)())
{
    PlayerEntryPoints p;
    p.initializePlayerRuntime = [] {
        // OpenGL ES draws through the EGL host (the null device when no EGL display exists).
        RegisterPlayerGraphicsHost();
        SetDebugAlertFunc([](const char* text) { ShowDebugAlert(text, nullptr); });
        // Engine modules of this build: their classes and their start-up work.
        RegisterAudioModule();
        RegisterVideoModule();
        RegisterSpriteModule();
        RegisterSpriteMaskModule();
        TextRenderingPrivate::RegisterTextRenderingModule();
        RegisterMeshComponentsModule();
        RegisterLineRendererModule();
        RegisterDirectorModule();
        // Graphs on the audio clock follow the audio output's sample clock.
        {
            DirectorAudioClockSource clock;
            clock.getSampleRate = [] {
                AudioManager* audio = GetAudioManagerPtr();
                return audio != nullptr ? static_cast<int32_t>(audio->GetOutputSampleRate()) : 0;
            };
            clock.getBufferLength = [] {
                AudioManager* audio = GetAudioManagerPtr();
                return audio != nullptr ? static_cast<int32_t>(audio->GetDSPBufferSize()) : 0;
            };
            clock.getOutputClock = [] {
                AudioManager* audio = GetAudioManagerPtr();
                return audio != nullptr ? audio->GetDSPClock() : uint64_t(0);
            };
            SetDirectorAudioClockSource(clock);
        }
        RegisterAnimationModule();
        // Skinned renderers bind their bones to the skeleton of the animator above them; the two
        // libraries do not know each other, so the player hands the animator's queries over.
        {
            SkinnedAnimatorAccess access;
            access.getSkeletonIndex = [](Vivov::Component& animator, uint32_t hash, uint16_t& index) {
                return static_cast<Animator&>(animator).GetSkeletonIndexFromBoneHash(hash, index);
            };
            access.mapBoneHashes = [](Vivov::Component& animator, const uint32_t* hashes, size_t count, uint16_t* indices) {
                return static_cast<Animator&>(animator).MapBoneHashesToSkeleton(hashes, count, indices);
            };
            SetSkinnedAnimatorAccess(access);
        }
        RegisterTextureStreamingModule();
        RegisterWebRequestModule();
        // The pump output mixes on the host's clock, so a headless run mixes frame for frame.
        SetAudioPumpClock(&HostUptimeSeconds);
        video::SetRealtimeSourceClockFunction(&HostUptimeSeconds);
        // The phone's screen manager answers the screen queries from what the host reports.
        SetScreenManager(&GetScreenManagerIPhone());
        PlayerModuleHooks& modules = GetPlayerModuleHooks();
        modules.hasScreenManager = [] { return GetScreenManagerPtr() != nullptr; };
        modules.hideCursor = [] { GetScreenManagerPtr()->SetShowCursor(false); };
        modules.setRequestedCursorLockMode = [](int32_t mode) { GetScreenManagerPtr()->SetCursorLockState(mode); };
        InitializePlayerRuntime();
        // The asset cache is made on first use and destroyed with the engine.
        RegisterAssetCacheCleanup();
        // The engine's crash reporting takes the previous run's pending report.
        ReportPendingCrashAtStart();
        CreateScriptingProfilerMarkers();
        GetPlayerServiceHooks().deliverPlatformEvents = &DeliverHostPlatformEvents;
        GetPlayerHostHooks().clearTouches = &VivovResetTouchTable;
        GetPlayerHostHooks().flushPreferences = [] { host::StandardUserDefaults().Synchronize(); };
        SetGfxInitedNotification(&NotifyGfxInited);
        GetPlayerServiceHooks().executeTasks = &RunScriptFrameTasks;
        GetPlayerServiceHooks().sendMouseEvents = [](int32_t skip) { DoSendMouseEvents(skip); };
        // Batch-mode frames empty the cameras' own intermediate renderers themselves.
        GetPlayerServiceHooks().clearCameraIntermediateRenderers = &ClearCameraIntermediateRenderers;
    };
    p.initializeScriptingRuntime = [registerGameScripts](const std::string& data, const std::string& config) {
        // The engine API's classes come first: the bridge fills the rest of the core module with
        // stand-ins, and the game's script classes derive from the API's.
        VivovEngine::RegisterEngineApiClasses();
        VivovEngine::RegisterPhysics2DScriptClasses();
        VivovEngine::RegisterWebRequestScriptClasses();
        if (registerGameScripts != nullptr)
            registerGameScripts();
        if (!InitializeScriptingRuntime(config.c_str(), data.c_str(), 0, nullptr))
            return false;
        // Bodies registered after the bridge's table replace its placeholders.
        VivovEngine::RegisterEngineApiInternalCalls();
        RegisterPhysics2DInternalCalls();
        RegisterJsonUtilityBindings();
        HostInputBindings::Register();
        RegisterAudioInternalCalls();
        RegisterVideoInternalCalls();
        RegisterTextureInternalCalls();
        RegisterGraphicsInternalCalls();
        RegisterSpriteInternalCalls();
        RegisterSpriteMaskInternalCalls();
        TextRenderingPrivate::RegisterTextRenderingInternalCalls();
        RegisterMeshComponentInternalCalls();
        RegisterLineRendererInternalCalls();
        RegisterDirectorInternalCalls();
        RegisterAnimatorInternalCalls();
        RegisterShaderInternalCalls();
        // Links opened by scripts go to the host, which checks them and never runs a shell.
        VivovEngine::SetApplicationOpenURLHandler(&VivovOpenURL);
        GameCenterBindings::Register();
        AddInternalCall("VivovEngine.UnhandledExceptionHandler::iOSNativeUnhandledExceptionHandler",
                        reinterpret_cast<const void*>(&NativeUnhandledException));
        // The game's native plug-ins answer later through the native message bridge.
        SetPluginMessageSender(&QueueNativeMessage);
        return true;
    };
    p.playerInitEngineNoGraphics = [](const std::string& data, const std::string& app) {
        const bool started = PlayerInitEngineNoGraphics(core::string(data.c_str()), core::string(app.c_str()));
        // A scene load hides the on-screen keyboard before it starts.
        GetSceneLoadHooks().hideKeyboard = &KeyboardHideForSceneLoad;
        return started;
    };
    p.readPlayerSettings = [] {
        HostPlayerSettings h;
        if (PlayerSettings* s = GetPlayerSettingsPtr())
        {
            h.allowedAutorotateToPortrait = s->allowedAutorotateToPortrait;
            h.allowedAutorotateToPortraitUpsideDown = s->allowedAutorotateToPortraitUpsideDown;
            h.allowedAutorotateToLandscapeRight = s->allowedAutorotateToLandscapeRight;
            h.allowedAutorotateToLandscapeLeft = s->allowedAutorotateToLandscapeLeft;
            h.defaultScreenOrientation = s->defaultScreenOrientation;
            h.iosUseCustomAppBackgroundBehavior = s->iosUseCustomAppBackgroundBehavior;
            h.disableOldInputManagerSupport = s->disableOldInputManagerSupport;
            h.enableNativePlatformBackendsForNewInputSystem = s->enableNativePlatformBackendsForNewInputSystem;
            h.accelerometerFrequency = s->accelerometerFrequency;
            h.useOSAutorotation = s->useOSAutorotation;
        }
        return h;
    };
    p.createGfxDevice = [](int api) { return InitializeGfxDevice(api) != nullptr; };
    p.configureGraphicsHost = &ConfigurePlayerGraphicsHost;
    p.finishGraphicsWork = [] {
        if (GfxDevice* device = GetGfxDevicePtr())
            device->FinishRendering();
    };
    p.playerInitEngineGraphics = [] { return PlayerInitEngineGraphics(); };
    p.buildGraphicsApis = [] {
        std::vector<int> apis;
        if (BuildSettings* b = GetBuildSettingsPtr())
            for (int32_t api : b->m_GraphicsAPIs)
                apis.push_back(api);
        return apis;
    };
    p.playerLoadFirstLevel = [] {
        if (!FirstLevelAvailable())
            return false;
        PlayerLoadFirstLevel(false);
        return true;
    };
    p.playerLoop = [] { PlayerLoop(); };
    p.drawSplashScreen = [] {
        if (SplashScreen::IsDone())
        {
            SplashScreen::Draw(); // releases what the splash held
            return true;
        }
        // The splash draws without sRGB writes; the frame is presented like a player frame.
        GfxDevice* device = GetGfxDevicePtr();
        if (device != nullptr)
            device->SetSRGBWrite(false);
        SplashScreen::Draw();
        if (device != nullptr)
        {
            device->SetSRGBWrite(GetPlayerSettingsPtr() != nullptr && GetPlayerSettingsPtr()->GetActiveColorSpace() == 1);
            device->PresentFrame();
        }
        return false;
    };
    p.playerCleanup = [](bool force) { PlayerCleanup(force); };
    p.destroyDisplaysRenderBuffers = [] { VivovDestroyDisplaysRenderBuffers(); };
    p.cleanupPlayerRuntime = [] { CleanupPlayerRuntime(); };
    p.getPlayerState = [] { return static_cast<int>(GetPlayerState()); };
    p.setPlayerPause = [](int state, bool notify) { SetPlayerPause(state, notify); };
    p.setPlayerFocus = [](bool focus, bool force) { SetPlayerFocus(focus, force); };
    p.notifyLowMemory = [] { NotifyLowMemory(); };
    p.broadcastBool = [](const char* message, bool value) {
        MessageArgument argument = MessageArgument::FromBool(value);
        SendMessageToAllActiveGameObjects(std::strcmp(message, "OnApplicationPause") == 0 ? kOnApplicationPause
                                                                                        : kOnApplicationFocus,
                                          argument);
    };
    p.quitRequested = [] {
        InputManager* input = GetInputManagerPtr();
        return input != nullptr && input->ShouldQuit();
    };
    // The input manager's step after the touch tick: the touches drive the emulated mouse.
    p.setLegacyKeyState = [](int keyCode, bool pressed) { SetLegacyKeyState(keyCode, pressed); };
    p.keyCodeForName = [](const char* name) { return static_cast<int>(StringToKey(name)); };
    p.setJoystickAxis = [](int joystick, int axis, float value) {
        if (InputManager* input = GetInputManagerPtr())
            input->SetJoystickAxis(joystick, axis, value);
    };
    p.inputManagerStep = [] {
        TouchForMouse touches[kTouchTableSize];
        int count = VivovTouchCount();
        for (int i = 0; i < count; ++i)
        {
            TouchData t;
            VivovGetTouch(i, &t);
            touches[i].position = Vector2f(t.position[0], t.position[1]);
            touches[i].phase = t.phase;
            touches[i].type = t.type;
            touches[i].tapCount = t.tapCount;
        }
        SimulateMouseWithTouches(0, VivovActiveTouchCount(), touches, count);
    };
    p.synchronizeUserDefaults = [] { host::StandardUserDefaults().Synchronize(); };
    // A display's rendering size comes from the display manager.
    p.displaySurfaceSize = [](const void* screen, unsigned* width, unsigned* height) { VivovDisplayRenderingResolution(screen, width, height); };
    // The scripts' display list follows the host's displays.
    p.recreateDisplayList = [](const std::vector<const void*>& screens) {
        if (!HasCoreScriptingClasses())
            return;
        auto pointers = Managed::ArrayOf<void*>::New(static_cast<int32_t>(screens.size()));
        for (size_t i = 0; i < screens.size(); ++i)
            pointers->GetUnchecked(static_cast<int32_t>(i)) = const_cast<void*>(screens[i]);
        RecreateDisplayList(pointers);
    };
    p.fireDisplaysUpdated = [] {
        if (HasCoreScriptingClasses())
            FireDisplaysUpdated();
    };
    return p;
}
