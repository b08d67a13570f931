#include "Runtime/Misc/PlayerStartupList.h"

#include <cstring>

#include "Modules/Physics2D/Physics2DModule.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/PhysicsQuery2D.h"
#include "Runtime/Application/ApplicationInfo.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/AsyncGPUReadback.h"
#include "Runtime/Graphics/CustomRenderTextureManager.h"
#include "Runtime/Graphics/Lightmaps/SceneLightmaps.h"
#include "Runtime/Camera/CameraRender.h"
#include "Runtime/Camera/RenderLoops/DeferredSupport.h"
#include "Runtime/Camera/RenderLoops/InstancingLayout.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/GpuPrograms/ShaderVariantCollection.h"
#include "Runtime/Shaders/ComputeSkinning.h"
#include "Runtime/Camera/RenderLoops/RenderPathSwitches.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/RendererRegistry.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectQueries.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Graphics/GraphicsStaticInit.h"
#include "Runtime/Graphics/Lightmaps/LightmapSettings.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Renderer/Renderer.h"
#include "Runtime/Graphics/Renderer/RendererUpdateRegistry.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/TextureClasses.h"
#include "Runtime/Input/InputDeviceRegistry.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Jobs/ZirovCompilerService.h"
#include "Runtime/Math/MathStaticInit.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/CameraImageFilters.h"
#include "Runtime/Misc/ComponentRequirements.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/MemorylessDepth.h"
#include "Runtime/Misc/ObjectModelTransfers.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerLoopCallbacks.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Misc/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Misc/UnusedAssetScriptMarking.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/NativeMessageBridge.h"
#include "Runtime/PreloadManager/PreloadData.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/Scripting/ApplicationSupport.h"
#include "Runtime/Scripting/ExecutionOrder.h"
#include "Runtime/Scripting/InternalCallBodies.h"
#include "Runtime/Scripting/ScriptingClassRegistry.h"
#include "Runtime/Scripting/ScriptingThreadSlots.h"
#include "Runtime/Scripting/StaticModules.h"
#include "Runtime/SceneManager/LoadSceneOperation.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Shaders/BuiltinShaderLookup.h"
#include "Runtime/Shaders/TextureReference.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKitModule.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShaderTagRegistry.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "platform/managed/Runtime.h"
#include "Runtime/Time/TimeManager.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Utilities/StaticInit.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RendererAnimationBinding.h"
#include "Runtime/Camera/LightCameraAnimationBinding.h"
#include "serialization/AwakeFromLoadQueue.h"
#include "serialization/BaseClassTransfers.h"
#include "serialization/ObjectTransferRegistration.h"
#include "serialization/TransferRegistries.h"
#include "serialization/scripting/ManagedCommands.h"
#include "serialization/scripting/ScriptHolderTransfer.h"

namespace
{
// ---- build settings for the scene manager ----
int BuildSceneCount()
{
    BuildSettings* build = GetBuildSettingsPtr();
    return build != nullptr ? build->GetSceneCount() : 0;
}

bool BuildSceneAt(int index, core::string& path, core::string& levelFile)
{
    BuildSettings* build = GetBuildSettingsPtr();
    if (build == nullptr || index < 0 || index >= build->GetSceneCount())
        return false;
    path = build->scenes[static_cast<size_t>(index)];
    levelFile = build->GetLevelName(index);
    return true;
}

int BuildSceneIndexOfName(const char* name)
{
    BuildSettings* build = GetBuildSettingsPtr();
    return build != nullptr ? build->GetSceneIndex(core::string(name)) : -1;
}

bool UsesOnMouseEvents()
{
    BuildSettings* build = GetBuildSettingsPtr();
    return build != nullptr && build->usesOnMouseEvents;
}

bool IsDebugBuild()
{
    BuildSettings* build = GetBuildSettingsPtr();
    return build != nullptr && build->isDebugBuild;
}

bool IsLinearColorSpace()
{
    Object* o = GetManagerPtrFromContext(ManagerContext::kPlayerSettings);
    return o != nullptr && o->IsDerivedFrom(&NativeType::PlayerSettings) &&
           static_cast<PlayerSettings*>(o)->GetActiveColorSpace() == 1;
}

// ---- scene loads ----
void SendLevelWasLoaded(int32_t buildIndex)
{
    MessageArgument argument = MessageArgument::FromInt(buildIndex);
    SendMessageToAllActiveGameObjects(kOnLevelWasLoaded, argument);
}

void LevelFinishedLoading()
{
    if (TimeManager* time = GetTimeManagerPtr())
        time->DidLoadLevel();
    // The quality level is pushed again after every scene load.
    if (QualitySettings* quality = GetQualitySettingsPtr())
        quality->ApplyCurrentLevel();
}

// ---- objects woken in bulk by the loader ----
int32_t ScriptExecutionOrderOf(Object& object)
{
    return GetExecutionOrderForInstanceID(object.GetInstanceID());
}

// ---- shutdown: the script behaviours that outlive the scene objects, in execution order ----
int32_t ShutdownExecutionOrderOf(Object* behaviour)
{
    return GetExecutionOrderForInstanceID(behaviour->GetInstanceID());
}

// The scripting layer's per-thread pointer pair is set aside while one loaded object wakes.
void SwapScriptingThreadState(void** saved, bool restore)
{
    if (restore)
        RestoreScriptingThreadSlots(saved);
    else
        SaveAndClearScriptingThreadSlots(saved);
}

// The camera's 2D ray query: the first collider the ray meets in the game object's physics scene.
GameObject* CameraRaycast2D(GameObject* scene, const Ray& ray, float distance, uint32_t mask)
{
    PhysicsManager2D* physics = GetPhysicsManager2D();
    PhysicsScene2D* physicsScene = physics != nullptr ? physics->GetPhysicsSceneForGameObject(scene) : nullptr;
    if (physicsScene == nullptr)
        return nullptr;
    RaycastHit2D hit;
    if (PhysicsQuery2D::GetRayIntersectionNonAlloc(physicsScene, ray.origin, ray.direction, distance, static_cast<int32_t>(mask), &hit, 1) < 1)
        return nullptr;
    Object* collider = InstanceIDMap::Find(hit.collider);
    return collider != nullptr && collider->Is<Vivov::Component>() ? static_cast<Vivov::Component*>(collider)->GetGameObject() : nullptr;
}

// The render settings of the scene that became active apply.
void ApplyActiveRenderSettings(RuntimeScene*, RuntimeScene*)
{
    if (RenderSettings* settings = GetRenderSettingsPtr())
        settings->ApplyAll();
    // Capture targets kept for the old scene's probes go with it.
    ReleaseReflectionProbeTargetsOnSceneChange();
}

void RunAfterSceneLoadMethods()
{
    Object* o = GetManagerPtrFromContext(ManagerContext::kRuntimeInitializeOnLoadManager);
    if (o != nullptr && o->IsDerivedFrom(&NativeType::RuntimeInitializeOnLoadManager))
        static_cast<RuntimeInitializeOnLoadManager*>(o)->ExecuteInitializeOnLoad(0);
}
} // namespace

namespace
{
dynamic_array<void (*)()>& ModuleClassBinders()
{
    static dynamic_array<void (*)()> binders(kMemPermanent);
    return binders;
}
} // namespace

void AddPlayerModuleClassBinder(void (*bind)())
{
    dynamic_array<void (*)()>& binders = ModuleClassBinders();
    for (size_t i = 0; i < binders.size(); ++i)
        if (binders[i] == bind)
            return;
    binders.push_back(bind);
}

// The player asks the shader system whether the GPU can run it, and has it update the built-in
// time values.
void InstallShaderPlayerHooks()
{
    // The error and clear shaders come from the built-in resources.
    SetBuiltinShaderLookup([](const char* name) -> Shader* {
        Object* o = AreBuiltinResourcesInitialized() ? GetBuiltinResourceManager().GetResource(&NativeType::Shader, name) : nullptr;
        return o != nullptr ? static_cast<Shader*>(o) : nullptr;
    });
    // The deferred paths draw their light volumes with built-in meshes.
    SetBuiltinMeshLookup([](const char* name) -> Mesh* {
        Object* o = AreBuiltinResourcesInitialized() ? GetBuiltinResourceManager().GetResource(&NativeType::Mesh, name) : nullptr;
        return o != nullptr ? static_cast<Mesh*>(o) : nullptr;
    });
    // The render settings' default spot cookie is the built-in "Soft.psd".
    SetBuiltinTextureLookup([](const char* name, bool load) -> int32_t {
        if (!AreBuiltinResourcesInitialized())
            return 0;
        BuiltinResourceManager& builtin = GetBuiltinResourceManager();
        if (load)
        {
            Object* o = builtin.GetResource(&NativeType::Texture2D, name);
            return o != nullptr ? o->GetInstanceID() : 0;
        }
        for (const BuiltinResourceManager::Entry& e : builtin.GetEntries())
            if (e.type == &NativeType::Texture2D && std::strcmp(e.name, name) == 0)
                return e.instanceID;
        return 0;
    });
    // The motion-vector pass compares renderers' transform frames with the update pass's counter.
    GetCameraRenderHooks().rendererFrameCounter = [] { return GetRendererUpdateRegistry().GetUpdateCount(); };
    // Compute skinning runs the built-in compute shaders.
    InstallComputeSkinning([](const char* name) -> ComputeShader* {
        Object* o = AreBuiltinResourcesInitialized() ? GetBuiltinResourceManager().GetResource(&NativeType::ComputeShader, name) : nullptr;
        return o != nullptr ? static_cast<ComputeShader*>(o) : nullptr;
    });
    // Materials bind textures by object; the texture classes answer with their device id and size.
    SetTextureBindingInfoFunc([](int32_t instanceID, TextureBindingInfo& info) {
        Texture* texture = PPtr<Texture>(instanceID).Dereference();
        if (texture == nullptr)
            return false;
        info.textureID = static_cast<int32_t>(texture->GetUnscaledTextureID());
        info.dimension = texture->GetDimension();
        info.width = texture->GetGPUWidth();
        info.height = texture->GetGPUHeight();
        texture->GetTexelSize(info.texelWidth, info.texelHeight);
        return true;
    });
    PlayerModuleHooks& hooks = GetPlayerModuleHooks();
    hooks.checkGPUSupported = [] {
        const uint32_t renderer = IsGfxDevice() ? GetGfxDevice().GetRenderer() : 0u;
        return GetGraphicsCaps().CheckGPUSupported(renderer, IsLinearColorSpace());
    };
    hooks.updateShaderTimeParameters = [](float time) {
        TimeManager* manager = GetTimeManagerPtr();
        const float t = time >= 0.0f || manager == nullptr ? (time >= 0.0f ? time : 0.0f) : manager->GetTimeSinceLevelLoad();
        const float dt = manager != nullptr ? manager->GetDeltaTime() : 0.0f;
        const float smooth = manager != nullptr ? manager->GetSmoothDeltaTime() : 0.0f;
        SetBuiltinTimeParameters(t, dt, smooth);
        // Shaders whose variants failed last frame switch to the error shader here, once a frame.
        ProcessShaderErrorLists();
    };
}

void RegisterPlayerStaticInitializers()
{
    // Core: logging, checksums, common strings, module manager.
    RegisterCoreStaticInitializers();
    RegisterMathStaticInitializers();
    // Object model: the object registry, messages, transform dispatchers.
    RegisterObjectRegistryStaticInit();
    RegisterMessageStaticInit();
    RegisterTransformDispatchStaticInit();
    RegisterTransformAccessRegistryStaticInit();
    // Serialization: converter and old-name registries.
    RegisterTransferRegistriesStaticInit();
    // Input: key names, the GUI event queue, input devices.
    RegisterInputStaticInit();
    RegisterGUIEventManagerStaticInit();
    RegisterInputDeviceRegistryStaticInit();
    // Periphery: application information, the job compiler service.
    RegisterApplicationInfoStaticInit();
    RegisterZirovCompilerServiceStaticInit();
    // Scripting: the class registry every proxy registers into (before the modules start).
    RegisterScriptingProxyRegistryStaticInit();
    // Scenes and the component rules.
    RegisterSceneManagerStaticInit();
    RegisterComponentRequirementsStaticInit();
    RegisterBuiltinResourceManagerStaticInit();
    // Textures: the format services of the streaming tables.
    RegisterGraphicsStaticInit();
    // Textures: the asynchronous upload manager and its request pools.
    RegisterTextureStaticInit();
    // Shaders: the property-name registry and the built-in parameter names.
    RegisterPropertyNameRegistryStaticInit();
    RegisterShaderTagRegistryStaticInit();
    RegisterShaderKitModuleStaticInit();
    // Instancing: its capability state follows every capabilities set-up.
    RegisterInstancingCapsCallback();
    InstallShaderPlayerHooks();
}

void BindPlayerNativeClasses()
{
    BindBaseClasses();
    BindGameObjectClasses();
    BindTransformClasses();
    BindRectTransformClasses();
    BindBehaviourClasses();
    BindTagManagerClass();
    BindDelayedCallManagerClass();
    BindTimeManagerClass();
    BindInputManagerClass();
    BindPlayerSettingsClass();
    BindBuildSettingsClass();
    BindRuntimeInitializeOnLoadManagerClass();
    BindPreloadDataClass();
    BindResourceManagerClass();
    BindScriptingNativeClasses();
    BindMonoClasses();
    BindPhysics2DClasses();
    BindMeshClasses();
    BindCameraClasses();
    BindRendererClasses();
    // Shaders, the shader name table and materials.
    RegisterShaderClass();
    RegisterComputeShaderClass();
    RegisterShaderVariantCollectionClass();
    RegisterMemorylessDepthStaticInit();
    // Texture assets and the quality levels.
    BindTextureClasses();
    // Render textures, their temporary pool and the render-target services of the cameras.
    BindRenderTextureClasses();
    // The scenes' lightmap settings and the registry of additive scenes' settings.
    BindLightmapClasses();
    // Command buffers run at every camera event point.
    RegisterCommandBufferExecution();

    RegisterBaseClassTransfers();
    RegisterRectTransformTransfers();
    RegisterDelayedCallManagerTransfer();
    RegisterObjectTransfer<TimeManager>();
    RegisterObjectTransfer<InputManager>();
    RegisterObjectTransfer<TagManager>();
    RegisterObjectTransfer<MonoBehaviour>();
    RegisterObjectTransfer<TextAsset>();
    RegisterObjectTransfer<SourceProgram>();
    RegisterObjectTransfer<MonoScript>();
    RegisterObjectTransfer<MonoManager>();

    // Classes of the modules above the player.
    dynamic_array<void (*)()>& binders = ModuleClassBinders();
    for (size_t i = 0; i < binders.size(); ++i)
        binders[i]();

    // The statically linked modules, started by the engine initialisation.
    InstallStaticModuleList();
}

void InstallPlayerHooks()
{
    // The renderers' animation bindings (nothing without the animation module) reach renderers here.
    RendererAnimationAccess& animated = GetRendererAnimationAccess();
    animated.materialCount = [](Object* o) { return static_cast<Renderer*>(o)->GetMaterialCount(); };
    animated.getMaterial = [](Object* o, int slot) { return static_cast<Renderer*>(o)->GetMaterialID(slot); };
    animated.setMaterial = [](Object* o, int slot, int32_t id) { static_cast<Renderer*>(o)->SetMaterial(id, slot); };
    animated.propertyBlock = [](Object* o) { return static_cast<Renderer*>(o)->GetCustomProperties(); };
    animated.propertyBlockForWriting = [](Object* o) { return &static_cast<Renderer*>(o)->GetOrCreateCustomProperties(); };
    animated.lightmapIndex = [](Object* o) { return static_cast<int32_t>(static_cast<Renderer*>(o)->GetRendererData().block.lightmapIndex); };
    animated.receiveShadows = [](Object* o) { return static_cast<Renderer*>(o)->GetReceiveShadows(); };
    animated.setReceiveShadows = [](Object* o, bool on) { static_cast<Renderer*>(o)->SetReceiveShadows(on); };
    animated.sortingOrder = [](Object* o) { return static_cast<Renderer*>(o)->GetSortingOrder(); };
    animated.setSortingOrder = [](Object* o, int16_t order) { static_cast<Renderer*>(o)->SetSortingOrder(order); };
    InitializeRendererAnimationBindings();
    InitializeLineWidthBinding();
    InitializeTrailWidthBinding();
    InitializeLightAnimationBinding();
    InitializeCameraAnimationBinding();
    if (RuntimeSceneManager* scenes = GetSceneManagerPtr())
    {
        SceneBuildInfoProvider provider;
        provider.sceneCount = &BuildSceneCount;
        provider.sceneAt = &BuildSceneAt;
        provider.sceneIndexOfName = &BuildSceneIndexOfName;
        scenes->SetBuildInfoProvider(provider);
    }

    SceneLoadHooks load;
    load.cleanupAfterLevelLoad = &CleanupAfterLevelLoad;
    load.sendLevelWasLoaded = &SendLevelWasLoaded;
    load.levelFinishedLoading = &LevelFinishedLoading;
    load.runAfterSceneLoadMethods = &RunAfterSceneLoadMethods;
    SetSceneLoadHooks(load);

    GetCameraServiceHooks().raycast2D = &CameraRaycast2D;
    GetSceneManagerCallbacks().activeSceneChanged.Register(&ApplyActiveRenderSettings);

    PlayerServiceHooks& services = GetPlayerServiceHooks();
    services.rendererNotifyInvisible = &NotifyRenderersInvisible;
    services.updateAllRenderers = &UpdateAllRenderers;
    RegisterCustomRenderTextureManager();
    services.updateCustomRenderTextures = &UpdateCustomRenderTextureManager;
    services.usesOnMouseEvents = &UsesOnMouseEvents;
    services.isLinearColorSpace = &IsLinearColorSpace;
    services.deliverNativeMessages = &DeliverQueuedNativeMessages;
    // Every frame the cameras render: off-screen ones first, then each display's.
    services.renderOffscreenCameras = [] {
        if (RenderManager* manager = GetRenderManagerPtr())
            manager->RenderOffscreenCameras();
    };
    services.renderDisplayCameras = [](int display) {
        if (RenderManager* manager = GetRenderManagerPtr())
            manager->RenderDisplayCameras(display);
    };
    CameraRenderHooks& cameraRender = GetCameraRenderHooks();
    cameraRender.renderObjects = &CallOnRenderObjectForAll;
    // Behaviours with "OnRenderImage" join the image-effect chain of their camera.
    InstallCameraImageFilterHooks();
    RenderPathBuildSwitches& shadowSwitches = GetRenderPathBuildSwitches();
    shadowSwitches.hasShadows = [] {
        const BuildSettings* build = GetBuildSettingsPtr();
        return build == nullptr || build->hasShadows;
    };
    shadowSwitches.hasSoftShadows = [] {
        const BuildSettings* build = GetBuildSettingsPtr();
        return build == nullptr || build->hasSoftShadows;
    };
    shadowSwitches.hasLocalLightShadows = [] {
        const BuildSettings* build = GetBuildSettingsPtr();
        return build == nullptr || build->hasLocalLightShadows;
    };
    cameraRender.dynamicBatchingEnabled = [] {
        const BuildSettings* build = GetBuildSettingsPtr();
        return build == nullptr || build->enableDynamicBatching;
    };

    StreamedLevelLookup streamed;
    streamed.sceneIndexOfName = &BuildSceneIndexOfName;
    SetStreamedLevelLookup(streamed);
    DebugBindings::SetIsDebugBuildQuery(&IsDebugBuild);
    InstallUnusedAssetScriptMarking();

    EngineInitializationHooks& engine = GetEngineInitializationHooks();
    engine.scriptTeardown = &DeliverShutdownTeardown;
    engine.scriptExecutionOrder = &ShutdownExecutionOrderOf;

    AwakeFromLoadQueue::SetScriptExecutionOrderFunc(&ScriptExecutionOrderOf);
    AwakeFromLoadQueue::SetScriptingThreadStateFunc(&SwapScriptingThreadState);
    // The loading thread makes the script instances of the behaviours it reads, so it joins the
    // managed runtime for its life: the collector then sees the instances on its stack before their
    // handles hold them, and it allocates from a free list of its own.
    PreloadThreadScriptingHooks loadingThread;
    loadingThread.getCurrentDomain = []() -> void* {
        static int s_Domain;
        return Managed::IsRuntimeInitialized() ? &s_Domain : nullptr;
    };
    loadingThread.attachThread = [](void*) { Managed::AttachCurrentThread(); };
    loadingThread.detachThread = [] { Managed::DetachCurrentThread(); };
    SetPreloadThreadScriptingHooks(loadingThread);
    // Script components read from files are bound to their script before their data is read.
    InstallScriptHolderFileHooks();

    // The script-field transfer tables are built once the scripts are loaded (repeat start-ups in
    // one process register the builder once).
    CallbackArray<>& scriptsLoaded = GetScriptsLoadedCallbacks();
    scriptsLoaded.Unregister(&InitializeManagedTransferTables);
    scriptsLoaded.Register(&InitializeManagedTransferTables);

    // Additively loaded scenes bring their lightmaps into the active settings and take them away.
    RegisterSceneLightmapCallbacks();

    // GPU read-backs asked by scripts are polled once per frame.
    RegisterAsyncGPUReadbackManager();
    SetPlayerLoopSlot(kPlayerLoop_EarlyUpdate_UpdateAsyncReadbackManager, &UpdateAsyncGPUReadbackManager);
}
