#include "Runtime/Camera/RenderLoops/CameraRenderLoop.h"

#include <cmath>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRender.h"
#include "Runtime/Camera/CameraRenderSetup.h"
#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Camera/ImageEffects.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderLoops/DeferredShadingRenderLoop.h"
#include "Runtime/Camera/RenderLoops/DeferredSupport.h"
#include "Runtime/Camera/RenderLoops/DepthPass.h"
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/RenderLoops/LegacyDeferredRenderLoop.h"
#include "Runtime/Camera/RenderLoops/MotionVectorRenderLoop.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/RenderLoops/RenderPathSwitches.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PassStateContext.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Transform/Transform.h"

const RenderNodeQueue& CameraRenderContext::Queue() const
{
    return scene->m_Queue;
}

CameraRenderLoopHolder* NewCameraRenderLoopHolder()
{
    return new CameraRenderLoopHolder();
}

void DeleteCameraRenderLoopHolder(CameraRenderLoopHolder* holder)
{
    if (holder == nullptr)
        return;
    if (holder->context != nullptr)
        ReleaseCameraRenderContext(*holder);
    delete holder;
}

CameraRenderContext* CreateCameraRenderContext(Camera& camera, RenderSceneSnapshot* scene, CameraRenderLoopHolder& holder)
{
    CameraRenderContext* context = new CameraRenderContext();
    context->camera = &camera;
    if (scene != nullptr)
        scene->Retain();
    context->scene = scene;
    context->holder = &holder;
    if (holder.context != nullptr)
        ReleaseCameraRenderContext(holder);
    holder.context = context;
    return context;
}

void ReleaseCameraRenderContextReference(CameraRenderContext* context)
{
    if (context == nullptr)
        return;
    if (context->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (context->scene != nullptr)
        context->scene->Release();
    delete context;
}

void ReleaseCameraRenderContext(CameraRenderLoopHolder& holder)
{
    CameraRenderContext* context = holder.context;
    holder.context = nullptr;
    ReleaseCameraRenderContextReference(context);
}

void ComputeSortDistances(const CameraRenderContext& context, const Vector3f& c, float bias, float& distanceKey, float& viewZ)
{
    const Matrix4x4f& v = context.viewMatrix;
    viewZ = v.Get(2, 0) * c.x + v.Get(2, 1) * c.y + v.Get(2, 2) * c.z + v.Get(2, 3);
    switch (context.sortMode)
    {
    case kTransparencySortCustomAxis: distanceKey = -(Dot(c, context.sortAxis) + bias); break;
    case kTransparencySortOrthographic: distanceKey = viewZ - bias; break;
    default:
    {
        const float d = Magnitude(c - context.cameraPosition);
        if (bias == 0.0f)
        {
            distanceKey = -(d * d);
        }
        else
        {
            const float h = d + bias;
            distanceKey = -(h * h) * (h > 0.0f ? 1.0f : (h < 0.0f ? -1.0f : 0.0f));
        }
        break;
    }
    }
}

void BuildObjectDrawRecords(CameraRenderContext& context)
{
    context.opaque.clear();
    context.transparent.clear();
    if (context.scene == nullptr)
        return;
    const RenderNodeQueue& queue = context.scene->m_Queue;
    const std::vector<SortingGroupRecord>& groups = context.scene->m_SortingGroups;
    for (size_t i = 0; i < queue.GetSize(); ++i)
    {
        const RenderNode& node = queue.GetNode(i);
        if ((node.rendererFlags & 0xC0u) == 0xC0u)
            continue;
        // A member of a sorting group sorts at its group's place and with its group's key.
        Vector3f centre = node.worldBounds.m_Center;
        uint32_t sortingKey = node.sortingKey;
        const uint32_t group = node.sortingGroupWord >> 12;
        if (group != 0xFFFFFu && group < groups.size())
        {
            centre = groups[group].center;
            sortingKey = groups[group].sortKey;
        }
        float distanceKey = 0.0f, viewZ = 0.0f;
        ComputeSortDistances(context, centre, node.distanceBias, distanceKey, viewZ);
        for (int j = 0; j < node.materialCount; ++j)
        {
            const RenderNodeMaterial& slot = node.materials[j];
            if (slot.shared == nullptr || slot.shared->shader == nullptr)
                continue;
            Shader* shader = slot.shared->shader;
            const RuntimeShader* runtime = shader->GetRuntimeShader();
            int32_t queueValue = slot.renderQueue;
            if (queueValue < 0)
                queueValue = runtime != nullptr ? runtime->queue : 2000;
            int subShader = -1;
            if (context.replacementShader != nullptr)
            {
                // A replacement render draws the replacement shader's sub-shader for the object.
                subShader = FindReplacementSubShader(*shader, context.replacementShader, context.replacementTag, 0);
                if (subShader < 0)
                    continue;
                const RuntimeShader* replaced = context.replacementShader->GetRuntimeShader();
                if (slot.renderQueue < 0 && replaced != nullptr)
                    queueValue = replaced->GetSubShaderQueue(subShader);
                shader = context.replacementShader;
            }
            ObjectDrawRecord r;
            r.shader = shader;
            r.subShader = static_cast<int16_t>(subShader);
            r.materialKey = static_cast<uint32_t>(slot.value) << 20 | (node.customPropertiesHash & 0xFFFFFu);
            r.nodeIndex = static_cast<uint32_t>(i);
            r.queue = static_cast<int16_t>(queueValue);
            const int lastSubMesh = node.staticBatchSubMeshCount != 0 ? std::min(j, node.staticBatchSubMeshCount - 1) : j;
            r.subMesh = static_cast<uint16_t>(node.staticBatchFirstSubMesh + lastSubMesh);
            r.rendererWord = node.rendererWord;
            r.materialIndex = static_cast<uint16_t>(j << 1);
            r.distanceKey = distanceKey;
            r.viewDistance = -viewZ;
            r.sortingKey = sortingKey;
            r.sortingGroupWord = node.sortingGroupWord;
            (queueValue <= 2500 ? context.opaque : context.transparent).push_back(r);
        }
    }
}

void SetCameraViewProjection(Camera& camera, bool useCameraProjection)
{
    GfxDevice& device = GetGfxDevice();
    device.SetViewMatrix(camera.GetWorldToCameraMatrix());
    if (!useCameraProjection && camera.IsNonJitteredProjectionValid())
        device.SetProjectionMatrix(camera.GetNonJitteredProjectionMatrix());
    else
        device.SetProjectionMatrix(camera.GetProjectionMatrix());
}

void RunImageEffects(CameraRenderLoopHolder& holder, Camera& camera, bool opaqueOnly)
{
    PassStateContext* state = GetPassStateContextPtr();
    ExecuteCameraEventPoint(camera, opaqueOnly ? kCameraEventBeforeImageEffectsOpaque : kCameraEventBeforeImageEffects);
    const bool cubemapStereo = state != nullptr && state->keywords.IsEnabled(kKeywordStereoCubemapRenderOn);
    if (cubemapStereo)
        state->keywords.Disable(kKeywordStereoCubemapRenderOn);
    if (state != nullptr)
        camera.SetCurrentTargetTexture(opaqueOnly ? RenderOpaqueImageEffects(holder, camera, *state) : RenderImageEffects(holder, camera, *state));
    if (state != nullptr)
        PrepareCameraRenderState(camera, *state, kCameraRenderActivateTarget);
    if (cubemapStereo)
        state->keywords.Enable(kKeywordStereoCubemapRenderOn);
    ExecuteCameraEventPoint(camera, opaqueOnly ? kCameraEventAfterImageEffectsOpaque : kCameraEventAfterImageEffects);
}

void RenderRemainingDepth(CameraRenderContext& context, int32_t depthTexture, int32_t depthNormalsTexture, const std::vector<ObjectDrawRecord>& list,
                          bool depthCopied, bool fallbackCall, bool keepViewport)
{
    PassStateContext* state = GetPassStateContextPtr();
    if (depthTexture == 0 || list.empty() || context.camera == nullptr || context.scene == nullptr || state == nullptr)
        return;
    Camera& camera = *context.camera;
    GfxDevice& device = GetGfxDevice();
    RenderSurfaceBase* color = nullptr;
    RenderSurfaceBase* targetDepth = nullptr;
    GetRenderTextureSurfaces(camera.GetCurrentTargetTexture(), color, targetDepth);
    const uint32_t setupFlags = keepViewport ? 4u : 36u;
    if (!fallbackCall && GetGraphicsCaps().hasNativeDepthTexture != 0 && (camera.GetDepthTextureMode() & 1) != 0)
    {
        if (depthCopied)
        {
            RenderSurfaceBase* copyColor = nullptr;
            RenderSurfaceBase* copyDepth = nullptr;
            GetRenderTextureSurfaces(depthTexture, copyColor, copyDepth);
            BindRenderTextures(device, nullptr, 0, copyDepth, 0);
        }
        else
        {
            BindRenderTextures(device, &depthTexture, 1, targetDepth, 0);
        }
        RenderDepthPassForList(list, *context.scene, nullptr, 0, false, *state);
        PrepareCameraRenderState(camera, *state, setupFlags);
    }
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    const BuiltinShaderSettings* depthNormals = settings != nullptr ? &settings->SettingsForBuiltinKind(kBuiltinShaderDepthNormals) : nullptr;
    Shader* replacement = depthNormals != nullptr && depthNormals->m_Mode != 0 ? static_cast<Shader*>(depthNormals->m_Shader) : nullptr;
    if (depthNormalsTexture != 0 && (camera.GetDepthTextureMode() & 2) != 0 && replacement != nullptr)
    {
        BindRenderTextures(device, &depthNormalsTexture, 1, targetDepth, 0);
        RenderReplacementPassForList(list, *context.scene, *replacement, "RenderType", *state);
        PrepareCameraRenderState(camera, *state, setupFlags);
    }
}

void DrawForwardFallback(int renderingPath, CameraRenderContext& context, const CullResults& results, const std::vector<ObjectDrawRecord>& list,
                         int32_t depthTexture, int32_t depthNormalsTexture, bool depthCopied)
{
    if (list.empty())
        return;
    // The deferred objects are not fogged; the forward ones drawn among them are not either.
    RenderSettings* settings = renderingPath == 3 ? GetRenderSettingsPtr() : nullptr;
    const bool fog = settings != nullptr && settings->GetFogEnabled();
    if (fog)
        settings->SetFogEnabled(false);
    RenderForward(context, list, results, true, true, false, 128);
    RenderRemainingDepth(context, depthTexture, depthNormalsTexture, list, depthCopied, true, true);
    if (fog)
        settings->SetFogEnabled(true);
}

void RunCameraRenderLoop(CameraRenderLoopHolder& holder, int renderingPath, CullResults& results)
{
    CameraRenderContext* context = holder.context;
    if (context == nullptr || context->camera == nullptr)
        return;
    Camera& camera = *context->camera;
    GfxDevice& device = GetGfxDevice();
    const bool wireframe = device.GetWireframe();

    // 1-2. The context.
    context->renderingPath = renderingPath;
    if (GetCameraRenderHooks().rendererFrameCounter != nullptr)
        context->frameCounter = GetCameraRenderHooks().rendererFrameCounter();
    context->viewMatrix = camera.GetWorldToCameraMatrix();
    Transform* transform = camera.QueryComponent<Transform>();
    context->cameraPosition = transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
    const Rectf viewport = camera.GetPixelRect();
    context->viewport[0] = viewport.x;
    context->viewport[1] = viewport.y;
    context->viewport[2] = viewport.width;
    context->viewport[3] = viewport.height;
    context->cameraType = camera.GetCameraType();
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (camera.GetUseGraphicsSettingsTransparencySort() && settings != nullptr)
    {
        context->sortMode = settings->GetTransparencySortMode();
        context->sortAxis = settings->GetTransparencySortAxis();
    }
    else
    {
        context->sortMode = camera.GetTransparencySortMode();
        context->sortAxis = camera.GetTransparencySortAxis();
    }
    if (context->sortMode == kTransparencySortDefault)
        context->sortMode = camera.GetOrthographic() ? kTransparencySortOrthographic : kTransparencySortPerspective;
    context->replacement = results.m_ReplacementShader != nullptr;
    context->replacementShader = results.m_ReplacementShader;
    context->replacementTag = results.m_ReplacementTag;

    // 3. The two lists.
    BuildObjectDrawRecords(*context);

    // 4. The opaque path.
    std::vector<ObjectDrawRecord> fallback;
    int32_t depthTexture = 0, depthNormalsTexture = 0;
    bool depthCopied = false;
    if (renderingPath == 3)
    {
        RunDeferredShading(*context, context->opaque, fallback, results, depthTexture, depthNormalsTexture, depthCopied);
        DrawForwardFallback(renderingPath, *context, results, fallback, depthTexture, depthNormalsTexture, depthCopied);
    }
    else if (renderingPath == 2)
    {
        RunLegacyDeferred(*context, context->opaque, fallback, results, depthTexture, depthNormalsTexture, depthCopied);
        DrawForwardFallback(renderingPath, *context, results, fallback, depthTexture, depthNormalsTexture, depthCopied);
    }
    else
    {
        RenderForward(*context, context->opaque, results, true, false, true, 0);
    }
    // 5. The sky.
    RenderCameraSky(camera);
    // 7. Halos.
    GetHaloManager().RenderHalos(&results, context->viewMatrix);
    // 6. Motion vectors.
    RenderMotionVectors(*context);
    // 8. Opaque image effects.
    RunImageEffects(holder, camera, true);
    // 9. The transparent list.
    SetCameraViewProjection(camera, camera.GetTransparentsUseJitter());
    RenderForward(*context, context->transparent, results, false, false, false, 0);
    // 10.
    RenderRemainingDepth(*context, depthTexture, depthNormalsTexture, context->transparent, depthCopied, false, false);
    // 11.
    SetCameraViewProjection(camera, true);
    device.SetWireframe(wireframe);
}

bool CameraHasImageEffects(const Camera& camera)
{
    const CameraRenderLoopHolder* holder = camera.GetRenderLoopHolder();
    return holder != nullptr && HasImageEffects(*holder);
}
