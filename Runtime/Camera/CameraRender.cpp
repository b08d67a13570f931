#include "Runtime/Camera/CameraRender.h"
#include "Runtime/Camera/CameraIntermediateRenderers.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderSetup.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Camera/FlareManager.h"
#include "Runtime/Camera/RenderLayers/GUILayer.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/RenderLoops/CameraRenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererRegistry.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Camera/RenderLoops/RenderPathSwitches.h"
#include "Runtime/Camera/Shadows/ShadowCulling.h"
#include "Runtime/Camera/Shadows/ShadowMapCache.h"
#include "Runtime/Camera/RenderLoops/DepthPass.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/TextureReference.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/PassStateContext.h"
#include "Runtime/Graphics/Billboard/BillboardCameraState.h"
#include "Runtime/Time/TimeManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Word.h"

CameraRenderHooks& GetCameraRenderHooks()
{
    static CameraRenderHooks hooks;
    return hooks;
}

bool IsDynamicBatchingEnabled()
{
    CameraRenderHooks& hooks = GetCameraRenderHooks();
    return hooks.dynamicBatchingEnabled == nullptr || hooks.dynamicBatchingEnabled();
}

int32_t GetActiveRenderTextureID()
{
    CameraServiceHooks& hooks = GetCameraServiceHooks();
    return hooks.activeRenderTexture != nullptr ? hooks.activeRenderTexture() : 0;
}

bool IsCameraTargetHDR(int32_t texture)
{
    RenderTextureTargetInfo info;
    CameraServiceHooks& hooks = GetCameraServiceHooks();
    return texture != 0 && hooks.renderTextureInfo != nullptr && hooks.renderTextureInfo(texture, info) && info.hdr;
}

// ---- the camera's own parts of the driver ----

int Camera::EffectiveRenderingPath() const
{
    int path = m_RenderingPath;
    if (path == -1)
    {
        GraphicsSettings* settings = GetGraphicsSettingsPtr();
        path = settings != nullptr ? settings->GetTierSettings(GetGraphicsCaps().activeTier).renderingPath : 1;
    }
    if (path == 0 || path == 1)
        return path;
    if ((path == 2 && GetGraphicsCaps().hasDeferredLighting == 0) || (path == 3 && GetGraphicsCaps().hasDeferredShading == 0) || path > 3 || path < 0)
        return 1;
    if (m_Orthographic || IsMatrixOblique(GetProjectionMatrix()))
        return 1;
    return path;
}

void Camera::UpdateVelocity()
{
    Transform* transform = QueryComponent<Transform>();
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
    float inverse = 1.0f;
    if (TimeManager* time = GetTimeManagerPtr())
        if (!(time->GetDeltaTime() < 0.00001f))
            inverse = time->GetInvDeltaTime();
    m_Velocity = (position - m_LastPosition) * inverse;
    m_LastPosition = position;
}

// ---- event points ----

void ExecuteCameraEventPoint(Camera& camera, int point)
{
    int code = -1;
    if (point == kCameraEventBeforeForwardOpaque)
        code = 1;
    else if (point == kCameraEventBeforeForwardAlpha)
        code = 0;
    else if (point == kCameraEventAfterForwardAlpha)
        code = 2;
    if (code >= 0)
    {
        // Copied: a callback may remove itself.
        const std::vector<CameraRenderEventCallback> callbacks = camera.GetRenderEventCallbacks();
        for (const CameraRenderEventCallback& c : callbacks)
            if (c.eventCode == code && c.callback != nullptr)
                c.callback(c.user, &camera, code);
    }
    CameraRenderHooks& hooks = GetCameraRenderHooks();
    if (hooks.executeCommandBuffers != nullptr)
        hooks.executeCommandBuffers(camera, point);
}

void CameraPreRenderUpdate()
{
    CameraRenderHooks& hooks = GetCameraRenderHooks();
    if (hooks.updateRenderers != nullptr)
        hooks.updateRenderers();
    if (LightManager* lights = GetLightManagerPtr())
        lights->UpdateChangedLights();
}

void DefaultPerformRender(Camera& camera, int renderingPath, CullResults& results)
{
    if (CameraRenderLoopHolder* holder = camera.GetRenderLoopHolder())
        RunCameraRenderLoop(*holder, renderingPath, results);
}

// ---- culling ----

namespace
{
bool CameraObjectIsLive(const Camera& camera)
{
    GameObject* go = camera.GetGameObject();
    return go != nullptr && go->IsActive() && camera.GetEnabled();
}
} // namespace

void CullCamera(Camera& camera, const CameraCullingRequest& request, CullResults& results, bool sendMessages)
{
    if (camera.IsInCull())
    {
        GameObject* go = camera.GetGameObject();
        ErrorStringObject(FormatString("Recursive culling with the same camera is not possible for camera with name '%s'.",
                                       go != nullptr ? go->GetName() : "")
                              .c_str(),
                          camera.GetInstanceID());
        return;
    }
    if (!camera.IsValidToRender())
        return;
    if (sendMessages)
    {
        RenderManager& manager = GetRenderManager();
        Camera* current = manager.GetCurrentCamera();
        CameraStackState* stack = manager.GetCurrentStackState();
        if (GameObject* go = camera.GetGameObject())
        {
            MessageArgument argument;
            go->SendMessageAny(kOnPreCull, argument);
        }
        if (GetCameraRenderHooks().preCullNotification != nullptr)
            GetCameraRenderHooks().preCullNotification(camera);
        if (!CameraObjectIsLive(camera) && (request.flags & kCullFlagForceEvenIfCameraIsNotActive) == 0)
            return;
        if (manager.GetCurrentCamera() != current)
            manager.SetCurrentCamera(current, stack);
    }
    camera.SetInCull(true);
    CullingParameters& parameters = results.m_Parameters;
    if (!camera.FillCullingParameters(false, parameters))
    {
        camera.SetInCull(false); // a pre-cull callback left the camera unable to render
        return;
    }
    parameters.m_CullLights = (request.flags & kCullFlagNeedsLighting) != 0;
    parameters.m_CullReflectionProbes = (request.flags & kCullFlagNeedsReflectionProbes) != 0;
    parameters.m_AssignShadowRecords = true;
    parameters.m_ResolvedRenderingPath = static_cast<uint32_t>(camera.EffectiveRenderingPath());
    if (LightManager* lights = GetLightManagerPtr())
        lights->UpdateChangedLights();
    results.m_ReplacementShader = request.replacementShader;
    results.m_ReplacementTag = request.replacementTag;
    // A camera that renders shadows culls their casters too.
    delete results.m_ShadowCullData;
    results.m_ShadowCullData = nullptr;
    if (parameters.m_CullLights && parameters.m_ResolvedRenderingPath != 0 && ShadowsEnabled(true))
    {
        const QualitySetting& quality = GetCurrentQualitySetting();
        results.m_ShadowCullData = new ShadowCullData();
        PrepareShadowCullData(camera, quality.shadowProjection == 1, std::min(camera.GetFar(), quality.shadowDistance), *results.m_ShadowCullData);
    }
    // The culling groups are evaluated beside the renderer culling and heard after it.
    CullingGroupRegistry* groups = GetCullingGroupRegistryPtr();
    JobFence groupFence;
    CullingGroupEvaluation* groupEvaluation = nullptr;
    if (groups != nullptr)
        ScheduleCullingGroupJobs(groupFence, groupEvaluation, parameters, camera.GetInstanceID(), *groups, JobFence());
    RunCulling(results);
    results.m_CullingDone = true;
    if (groups != nullptr)
        CompleteAndSendCullingGroupEvents(groupFence, groupEvaluation, camera.GetInstanceID(), *groups);
    camera.SetInCull(false);
}

void CullCameraForFrame(Camera& camera, CullResults& results, uint32_t extraFlags)
{
    CameraCullingRequest request;
    request.camera = &camera;
    request.flags = (camera.GetUseOcclusionCulling() ? 14u : 12u) | extraFlags;
    // No occlusion data exists on this platform, so the occlusion bit changes nothing.
    CullCamera(camera, request, results, true);
}

// ---- rendering ----

void RenderFromCullResults(Camera& camera, CullResults& results, PassStateContext& state, uint32_t flags, PerformRenderFunction perform)
{
    // 1-2.
    if (!camera.IsValidToRender() || !results.m_CullingDone)
        return;
    GameObject* go = camera.GetGameObject();
    if (camera.IsInRender())
    {
        WarningStringObject(FormatString("Attempting to render from camera '%s' that is currently being used to render. Create a copy of the "
                                         "camera (Camera.CopyFrom) if you wish to do this.",
                                         go != nullptr ? go->GetName() : "")
                                .c_str(),
                            camera.GetInstanceID());
        return;
    }
    // 3.
    GfxDevice& device = GetGfxDevice();
    if (!device.IsInsideFrame())
        device.BeginFrame();
    camera.SetInRender(true);
    // What this render adds to the camera's own intermediate renderers goes when it is done.
    const size_t ownIntermediate = GetCameraIntermediateRenderers().GetCount(camera.GetInstanceID());
    // 5. "OnPreRender" with the registry locked.
    CameraRenderHooks& hooks = GetCameraRenderHooks();
    if ((flags & kCameraRenderReplacement) == 0)
    {
        RendererRegistry& registry = GetRendererRegistry();
        registry.SetCullingLock(true);
        const uint32_t hideFlags = camera.GetHideFlags();
        camera.SetHideFlags(hideFlags | 0x40u);
        const int32_t target = camera.GetCurrentTargetTexture();
        if (go != nullptr)
        {
            MessageArgument argument;
            go->SendMessageAny(kOnPreRender, argument);
        }
        if (camera.GetCurrentTargetTexture() != target)
            ActivateCameraTargetAndViewport(camera);
        if (hooks.preRenderNotification != nullptr)
            hooks.preRenderNotification(camera);
        if ((hideFlags & 0x40u) == 0)
            camera.SetHideFlags(camera.GetHideFlags() & ~0x40u);
        registry.SetCullingLock(false);
    }
    // 6.
    if (!camera.IsValidToRender())
    {
        WarningStringObject(FormatString("After executing OnPreRender callback, Camera '%s' is no longer valid to use for rendering.",
                                         go != nullptr ? go->GetName() : "")
                                .c_str(),
                            camera.GetInstanceID());
        camera.SetInRender(false);
        return;
    }
    // 7-8.
    InvokeVisibleRendererTypeCallbacks(results, nullptr);
    CameraPreRenderUpdate();
    // 9-12. The target: where the current stack says this camera renders.
    camera.SetCurrentTargetTexture(camera.GetTargetTexture().GetInstanceID());
    RenderSceneSnapshot* scene = GetOrCreateRenderSceneSnapshot(results);
    RenderCameraTextures(camera, results);
    RenderManager& manager = GetRenderManager();
    if (CameraStackState* stack = manager.GetCurrentStackState())
        camera.SetCurrentTargetTexture(stack->GetRenderTarget());
    // 13.
    PrepareCameraRenderState(camera, state, flags);
    // Billboards face this camera while it renders; the previous values return afterwards.
    InitializeBillboardShaderNames();
    BillboardCameraState billboards(state.keywords, device.GetBuiltinParamValuesForWriting());
    billboards.Apply(false, camera.GetWorldToCameraMatrix(), camera.GetCameraToWorldMatrix().GetPosition());
    // 14.
    if (camera.GetRenderLoopHolder() == nullptr)
        camera.SetRenderLoopHolder(NewCameraRenderLoopHolder());
    CameraRenderLoopHolder& holder = *camera.GetRenderLoopHolder();
    CreateCameraRenderContext(camera, scene, holder);
    if (perform != nullptr)
        perform(camera, static_cast<int>(results.m_Parameters.m_ResolvedRenderingPath), results);
    if ((flags & kCameraRenderReplacement) == 0)
    {
        if (GameObject* g = camera.GetGameObject())
        {
            MessageArgument argument;
            g->SendMessageAny(kOnPostRender, argument);
        }
        if (hooks.postRenderNotification != nullptr)
            hooks.postRenderNotification(camera);
    }
    device.SetUserBackfaceMode(false);
    // 15.
    const bool runs = (flags & kCameraRenderOnDemand) != 0 || camera.GetEnabled();
    if (runs)
    {
        if (results.m_ReplacementShader == nullptr)
        {
            ExecuteCameraEventPoint(camera, kCameraEventBeforeHaloAndLensFlares);
            if (FlareLayer* flares = camera.QueryComponent<FlareLayer>(); flares != nullptr && flares->GetEnabled())
                GetFlareManager().RenderFlares(camera.GetWorldToCameraMatrix());
            ExecuteCameraEventPoint(camera, kCameraEventAfterHaloAndLensFlares);
            if (hooks.renderObjects != nullptr)
                hooks.renderObjects();
        }
        RunImageEffects(holder, camera, false);
    }
    // 16.
    camera.SetCurrentTargetTexture(camera.GetTargetTexture().GetInstanceID());
    camera.SetInRender(false);
    GetCameraIntermediateRenderers().Truncate(camera.GetInstanceID(), ownIntermediate);
    // 17. The camera's GUI layer, then the last event point.
    if (runs)
    {
        if ((flags & kCameraRenderReplacement) == 0)
            RenderCameraGUILayer(camera, state);
        ExecuteCameraEventPoint(camera, kCameraEventAfterEverything);
    }
    // 18.
    results.WaitAll();
    ReleaseCameraRenderContext(holder);
    // This render's shadow maps and camera textures go back to the pool.
    if (ShadowMapCache* cache = camera.GetShadowMapCache())
        cache->Clear();
    ReleaseCameraDepthTextures(camera);
    // The grab textures of this rendering go back to the pool: the next camera grabs anew.
    if (GetCameraServiceHooks().releaseGrabTextures != nullptr)
        GetCameraServiceHooks().releaseGrabTextures();
}

namespace
{
// The device and engine state around an on-demand render.
struct RenderStateBackup
{
    GfxRectInt viewport;
    GfxRectInt scissor;
    bool scissorEnabled = false;
    int32_t activeTexture = 0;
    bool srgbWrite = false;
    int32_t currentCamera = 0;
    CameraStackState* stack = nullptr;
    Matrix4x4f world, view, projection;

    void Save()
    {
        GfxDevice& device = GetGfxDevice();
        viewport = device.GetViewport();
        scissor = device.GetScissorRect();
        scissorEnabled = device.IsScissorEnabled();
        activeTexture = GetActiveRenderTextureID();
        srgbWrite = device.GetSRGBWrite();
        RenderManager& manager = GetRenderManager();
        Camera* current = manager.GetCurrentCamera();
        currentCamera = current != nullptr ? current->GetInstanceID() : 0;
        stack = manager.GetCurrentStackState();
        world = device.GetWorldMatrix();
        view = device.GetViewMatrix();
        projection = device.GetProjectionMatrix();
    }

    void Restore()
    {
        GfxDevice& device = GetGfxDevice();
        RenderManager& manager = GetRenderManager();
        Camera* current = PPtr<Camera>(currentCamera).Dereference();
        manager.SetCurrentCamera(current, stack);
        if (current != nullptr)
            if (PassStateContext* state = GetPassStateContextPtr())
                PrepareCameraRenderState(*current, *state, 0);
        CameraServiceHooks& hooks = GetCameraServiceHooks();
        if (activeTexture == 0 || hooks.activateRenderTexture == nullptr || !hooks.activateRenderTexture(activeTexture))
            device.SetBackBufferActive();
        device.SetSRGBWrite(srgbWrite);
        device.SetViewport(viewport);
        if (scissorEnabled)
            device.SetScissorRect(scissor);
        else
            device.DisableScissor();
        device.SetProjectionMatrix(projection);
        device.SetViewMatrix(view);
        device.SetWorldMatrix(world);
        SetCameraClipPlaneConstants(device);
    }
};
} // namespace

void RenderCameraOnDemand(Camera& camera, uint32_t flags, Shader* replacementShader, int32_t replacementTag, PerformRenderFunction perform)
{
    // 1.
    if (camera.IsInOnDemandRender())
        return;
    camera.SetInOnDemandRender(true);
    // 2-3.
    CameraPreRenderUpdate();
    CameraRenderHooks& hooks = GetCameraRenderHooks();
    if (camera.GetCameraType() != kCameraTypePreview)
        for (void (*hook)() : hooks.canvasPreRender)
            if (hook != nullptr)
                hook();
    // 4.
    RenderStateBackup backup;
    const bool snapshot = (flags & kCameraRenderNoStateBackup) == 0;
    if (snapshot)
        backup.Save();
    {
        // 5-6.
        CameraStackScope scope(camera);
        if (camera.GetAutoAspect())
            camera.ResetAspect();
        // 7.
        GfxDevice& device = GetGfxDevice();
        const bool began = !device.IsInsideFrame();
        if (began)
            device.BeginFrame();
        if (!device.IsValidState())
        {
            camera.SetInOnDemandRender(false);
            device.EndFrame();
            return;
        }
        // 8-9.
        camera.UpdateVelocity();
        CullResults results;
        CameraCullingRequest request;
        request.camera = &camera;
        request.replacementShader = replacementShader;
        request.replacementTag = replacementTag;
        request.flags = (camera.GetUseOcclusionCulling() ? 15u : 13u);
        CullCamera(camera, request, results, true);
        const uint32_t renderFlags = flags | (replacementShader != nullptr ? 0x41u : 1u);
        PassStateContext* state = GetPassStateContextPtr();
        if (state != nullptr)
            RenderFromCullResults(camera, results, *state, renderFlags, perform);
        if (GetCameraServiceHooks().releaseCameraResources != nullptr)
            GetCameraServiceHooks().releaseCameraResources(camera.GetInstanceID());
        // 10-11.
        if (snapshot)
            backup.Restore();
        if (began)
            device.EndFrame();
    }
    camera.SetInOnDemandRender(false);
}


namespace
{
void SetGlobalTexture(PassStateContext& state, const char* name, int32_t texture)
{
    TextureBindingInfo info;
    if (texture != 0 && GetTextureBindingInfo(texture, info))
        state.properties.SetTextureWithSize(TexturePropertyNames(FastPropertyName(name)), info.textureID, info.width, info.height, info.texelWidth,
                                            info.texelHeight);
}

// A temporary texture of the camera's size for a camera texture, named, point-filtered, active and
// cleared; 0 when the pool gives none.
int32_t BeginCameraTexture(int32_t colorFormat, const char* name, const float clearColor[4])
{
    CameraServiceHooks& hooks = GetCameraServiceHooks();
    if (hooks.getTemporaryTexture == nullptr)
        return 0;
    TemporaryTextureRequest request;
    request.width = -1;
    request.height = -1;
    request.depthFormat = 2;
    request.colorFormat = colorFormat;
    const int32_t texture = hooks.getTemporaryTexture(request);
    if (texture == 0)
        return 0;
    if (hooks.prepareRenderTexture != nullptr)
        hooks.prepareRenderTexture(texture, name, 0);
    if (hooks.activateRenderTextureFace != nullptr)
        hooks.activateRenderTextureFace(texture, 0, -1, 0);
    GetGfxDevice().Clear(kGfxClearAll, clearColor, 1.0f, 0);
    return texture;
}

void ReturnToPool(int32_t texture)
{
    CameraServiceHooks& hooks = GetCameraServiceHooks();
    if (texture != 0 && hooks.releaseTemporaryTexture != nullptr)
        hooks.releaseTemporaryTexture(texture);
}

void RenderDepthTexture(Camera& camera, const CullResults& results, PassStateContext& state)
{
    ReturnToPool(camera.GetDepthTexture());
    camera.SetDepthTexture(0);
    const float white[4] = {1, 1, 1, 1};
    const int32_t texture = BeginCameraTexture(1, "Camera DepthTexture", white);
    if (texture == 0)
        return;
    camera.SetDepthTexture(texture);
    PrepareCameraRenderState(camera, state, 0);
    ExecuteCameraEventPoint(camera, kCameraEventBeforeDepthTexture);
    if (results.m_SceneSnapshot != nullptr)
        RenderDepthPassForAllNodes(*results.m_SceneSnapshot, results.m_ReplacementShader, results.m_ReplacementTag, false, state);
    GetGfxDevice().SetUserBackfaceMode(false);
    SetGlobalTexture(state, "_CameraDepthTexture", texture);
    SetGlobalTexture(state, "_LastCameraDepthTexture", texture);
    ExecuteCameraEventPoint(camera, kCameraEventAfterDepthTexture);
}

void RenderDepthNormalsTexture(Camera& camera, const CullResults& results, PassStateContext& state)
{
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr)
        return;
    const BuiltinShaderSettings& entry = settings->SettingsForBuiltinKind(kBuiltinShaderDepthNormals);
    Shader* shader = entry.m_Mode != 0 ? entry.m_Shader.Dereference() : nullptr;
    if (shader == nullptr || shader->GetRuntimeShader() == nullptr)
        return;
    ReturnToPool(camera.GetDepthNormalsTexture());
    camera.SetDepthNormalsTexture(0);
    const float neutral[4] = {0.5f, 0.5f, 1.0f, 1.0f};
    const int32_t texture = BeginCameraTexture(0, "Camera DepthNormalsTexture", neutral);
    if (texture == 0)
        return;
    camera.SetDepthNormalsTexture(texture);
    PrepareCameraRenderState(camera, state, 0);
    ExecuteCameraEventPoint(camera, kCameraEventBeforeDepthNormalsTexture);
    if (results.m_SceneSnapshot != nullptr)
        RenderReplacementPassForAllNodes(*results.m_SceneSnapshot, *shader, "RenderType", state);
    GetGfxDevice().SetUserBackfaceMode(false);
    SetGlobalTexture(state, "_CameraDepthNormalsTexture", texture);
    SetGlobalTexture(state, "_LastCameraDepthNormalsTexture", texture);
    ExecuteCameraEventPoint(camera, kCameraEventAfterDepthNormalsTexture);
}

// A main directional light with shadows sampled through the screen-space mask needs the depth.
bool ScreenSpaceShadowsNeedDepth(const CullResults& results)
{
    if (results.m_ReplacementShader != nullptr)
        return false;
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr || !settings->GetTierSettings(GetGraphicsCaps().activeTier).useCascadedShadowMaps)
        return false;
    const BuiltinShaderSettings& entry = settings->SettingsForBuiltinKind(kBuiltinShaderScreenSpaceShadows);
    if (entry.m_Mode == 0 || entry.m_Shader.Dereference() == nullptr)
        return false;
    if (!results.m_HasMainLight || results.m_Lights.empty())
        return false;
    const CulledLight& main = results.m_Lights[0];
    if (main.light == nullptr || main.light->m_Type != kLightDirectional || main.light->m_Shadows.m_Type == 0)
        return false;
    return ShadowsEnabled(true);
}
} // namespace

bool RenderCameraTextures(Camera& camera, const CullResults& results)
{
    PassStateContext* state = GetPassStateContextPtr();
    // 1-2.
    if (state != nullptr)
        state->keywords.Disable(kKeywordSoftParticlesOn);
    const bool softParticles = !camera.GetOrthographic() && GetCurrentQualitySetting().softParticles;
    const int path = camera.EffectiveRenderingPath();
    const bool deferred = path == 2 || path == 3;
    if (state != nullptr && softParticles && deferred)
        state->keywords.Enable(kKeywordSoftParticlesOn);
    // 3-5. Deferred paths read depth from their own buffers; this device family has no G-buffer
    // depth, so they take the depth texture; depth-normals come from the G-buffer.
    uint32_t requested = static_cast<uint32_t>(camera.GetDepthTextureMode());
    if (deferred)
        requested |= 1u;
    else if (ScreenSpaceShadowsNeedDepth(results))
        requested |= 1u;
    const bool depthAsked = (requested & 1u) != 0;
    if (deferred)
        requested &= ~2u;
    // 6.
    if ((requested & 3u) == 0 || !camera.IsValidToRender())
        return false;
    if (state == nullptr || !ScriptingGraphicsCaps::IsFormatSupported(144, 3))
        return true;
    // 7.
    if (depthAsked && softParticles)
        state->keywords.Enable(kKeywordSoftParticlesOn);
    // 8.
    if ((requested & 1u) != 0)
        RenderDepthTexture(camera, results, *state);
    if ((requested & 2u) != 0)
        RenderDepthNormalsTexture(camera, results, *state);
    // 9.
    const uint32_t renderer = GetGfxDevice().GetRenderer();
    if (renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererOpenGLCore)
        ActivateCameraTargetAndViewport(camera);
    return true;
}

void ReleaseCameraDepthTextures(Camera& camera)
{
    ReturnToPool(camera.GetDepthTexture());
    ReturnToPool(camera.GetDepthNormalsTexture());
    camera.SetDepthTexture(0);
    camera.SetDepthNormalsTexture(0);
}

int32_t GetCameraTexture(const Camera& camera, int kind)
{
    if (kind == 4)
        return camera.GetDepthNormalsTexture();
    if (kind == 3)
        return camera.GetDepthTexture();
    if (kind == 2)
        return camera.GetCurrentTargetTexture();
    CameraStackState* stack = GetRenderManager().GetCurrentStackState();
    return stack != nullptr ? stack->PeekBuiltinTexture(kind) : 0;
}
