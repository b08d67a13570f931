// vivov: own unit
#include "Runtime/Camera/RenderLoops/LegacyDeferredRenderLoop.h"

#include <algorithm>
#include <limits>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRender.h"
#include "Runtime/Camera/CameraRenderSetup.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderLoops/DeferredShadingRenderLoop.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/PerDrawState.h"
#include "Runtime/Camera/RenderLoops/RenderPathSwitches.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Camera/Shadows/ScreenSpaceShadows.h"
#include "Runtime/Camera/ScreenProjection.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/GfxDevice/GfxRenderSurface.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PassStateContext.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTagRegistry.h"

namespace
{
constexpr int kPrepassPath = 3; // the runtime shader's sub-shader slot of the light pre-pass passes
Material* g_LegacyMaterial = nullptr;

int LegacySubShaderOf(const ObjectDrawRecord& r)
{
    if (r.subShader != -1)
        return r.subShader;
    const RuntimeShader* runtime = r.shader != nullptr ? r.shader->GetRuntimeShader() : nullptr;
    return runtime != nullptr ? runtime->bestSubShaderPerPath[kPrepassPath] : -1;
}

// The object's light pre-pass sub-shader (its index in subShader), or null without one.
const SubShader* FindLegacySubShader(const ObjectDrawRecord& r, int& subShader)
{
    subShader = LegacySubShaderOf(r);
    const RuntimeShader* runtime = r.shader != nullptr ? r.shader->GetRuntimeShader() : nullptr;
    if (subShader == -1 || runtime == nullptr || static_cast<size_t>(subShader) >= runtime->subShaders.size())
        return nullptr;
    return runtime->subShaders[static_cast<size_t>(subShader)];
}

// An object the pre-pass passes draw: its sub-shader, node and material; null sub-shader when it
// has no pre-pass sub-shader or no material.
struct LegacyDraw
{
    int subShader = -1;
    const SubShader* sub = nullptr;
    const RenderNode* node = nullptr;
    SharedMaterialData* material = nullptr;
};
bool FindLegacyDraw(const ObjectDrawRecord& r, const RenderNodeQueue& queue, LegacyDraw& out)
{
    out.sub = FindLegacySubShader(r, out.subShader);
    if (out.sub == nullptr)
        return false;
    out.node = &queue.GetNode(r.nodeIndex);
    out.material = out.node->materials[r.MaterialSlot()].shared;
    return out.material != nullptr;
}

bool PassDisabled(const SharedMaterialData& material, int lightMode)
{
    const std::vector<int32_t>& disabled = material.disabledPasses;
    return std::find(disabled.begin(), disabled.end(), LightModeTagIDs[lightMode]) != disabled.end();
}

struct LegacyLoop
{
    CameraRenderContext* context = nullptr;
    std::vector<ObjectDrawRecord>* objects = nullptr;
    StencilLayerTable stencilLayers;
    float receiverBounds[6] = {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    bool someFallbackReceivesShadows = false;
    // The scene's probes and lightmaps as the object passes read them.
    LightProbeContext lightProbes;
    std::vector<ProbeProxyRecord> proxyVolumes;
    bool proxyVolumesEnabled = false;
    LightmapTable lightmaps;
    // Each object's own two-probe blend (indexed like the object list) and the scene's default.
    std::vector<ReflectionProbeBlend> probes;
    ReflectionProbeBlend defaultProbes;
};

// The objects' "PREPASSBASE" passes into "Deferred NormalsSpec" with the G-buffer stencil bits;
// objects without a light pre-pass sub-shader go to the fall-back list.
int32_t RenderNormalsSpecularPass(LegacyLoop& loop, RenderSurfaceBase* depth, std::vector<ObjectDrawRecord>& fallback)
{
    Camera& camera = *loop.context->camera;
    GfxDevice& device = GetGfxDevice();
    device.SetUserBackfaceMode(false);
    DeviceStencilState* stencil = CreateGBufferStencilState(device);

    const int32_t normals = GetCameraBuiltinTexture(camera, 7, 0, 0, 1);
    NameRenderTarget(normals, "Deferred NormalsSpec");
    BindRenderTextures(device, &normals, 1, depth, 0);
    const float clear[4] = {0, 0, 0, 0};
    device.Clear(camera.GetClearFlags() == kClearNothing ? kGfxClearColor : kGfxClearAll, clear, 1.0f, 0);
    device.SetViewMatrix(loop.context->viewMatrix);
    ExecuteCameraEventPoint(camera, kCameraEventBeforeGBuffer);

    PassStateContext* global = GetPassStateContextPtr();
    const RenderNodeQueue& queue = loop.context->Queue();
    fallback.reserve(fallback.size() + loop.objects->size() / 16);
    if (global != nullptr)
    {
        DrawBatcher batcher(*global, queue, device, false, true, false);
        LODFadeState lodFade;
        lodFade.Init(batcher);
        ReflectionProbeBlend probes;
        InitReflectionProbeState(probes, device, loop.defaultProbes);
        DeferredDrawKey previous;
        const Matrix4x4f& view = loop.context->viewMatrix;
        const Vector3f viewDirection(-view.Get(2, 0), -view.Get(2, 1), -view.Get(2, 2));
        const float shadowDistance = GetCurrentQualitySetting().shadowDistance;
        for (size_t k = 0; k < loop.objects->size(); ++k)
        {
            const ObjectDrawRecord& r = (*loop.objects)[k];
            int subShader = -1;
            const SubShader* legacy = FindLegacySubShader(r, subShader);
            const RenderNode& node = queue.GetNode(r.nodeIndex);
            const bool receiver = ShadowReceiverInRange(node, r, viewDirection, shadowDistance);
            if (receiver)
                GrowShadowReceiverBounds(loop.receiverBounds, node.worldBounds);
            if (legacy == nullptr)
            {
                fallback.push_back(r);
                loop.someFallbackReceivesShadows |= receiver;
                continue;
            }
            const RenderNodeMaterial& slot = node.materials[r.MaterialSlot()];
            if (slot.shared == nullptr)
                continue;
            lodFade.Set(node.lodFade);
            if (k < loop.probes.size() && !(loop.probes[k] == probes))
            {
                probes = loop.probes[k];
                ApplyReflectionProbes(batcher, probes);
                // The probe cubes are bound with the pass: the next draw applies it again.
                previous = DeferredDrawKey();
            }
            // The stencil's "not lightmapped" bit follows how the object takes its probe lighting.
            const int probeMode = GetNodeProbeMode(loop.lightProbes, node, loop.proxyVolumesEnabled);
            const SubShader& sub = *legacy;
            for (size_t p = 0; p < sub.passes.size(); ++p)
            {
                Pass* pass = sub.passes[p];
                if (pass->lightMode != kLightModePrepassBase || PassDisabled(*slot.shared, kLightModePrepassBase))
                    continue;
                DeferredDrawKey key = MakeDeferredDrawKey(node, slot.shared, r.shader, subShader);
                key.pass = pass;
                key.stencilRef = GBufferStencilReference(loop.stencilLayers, node.layer, node.lightmapIndex, probeMode);
                int reason = ClassifyDrawKeyChange(key, previous, true);
                if (reason == 0)
                    reason = batcher.CanJoinBatch(node, 0);
                if (reason != 0)
                {
                    previous = key;
                    BeginDeferredBatch(batcher, device, *global, key, node, *slot.shared, r.shader, *pass, static_cast<int>(p));
                    device.SetStencilState(stencil, key.stencilRef | static_cast<int32_t>(device.GetStencilRefBits()));
                }
                batcher.AddDraw(r.nodeIndex, r.subMesh);
            }
        }
        batcher.Flush();
        batcher.FinishPass();
    }
    ExecuteCameraEventPoint(camera, kCameraEventAfterGBuffer);
    return normals;
}

// Every light into the "Light Buffer" (made by the first light); with no light drawn, a 16 x 16
// "Fake Light Buffer" holding no light stands in. Answers the buffer, 0 without the material.
int32_t LightBufferPass(LegacyLoop& loop, const DeferredLightList& lights, Material* material, int32_t normals, int32_t depthTexture,
                        RenderSurfaceBase* depth, bool hdr, const float fade[4])
{
    if (material == nullptr)
        return 0;
    Camera& camera = *loop.context->camera;
    GfxDevice& device = GetGfxDevice();
    LoadLightMeshes();
    if (depthTexture != 0)
    {
        SetGlobalRenderTexture("_CameraDepthTexture", depthTexture);
        SetGlobalRenderTexture("_LastCameraDepthTexture", depthTexture);
    }
    SetGlobalRenderTexture("_CameraNormalsTexture", normals);
    SetGlobalRenderTexture("_LastCameraNormalsTexture", normals);
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    device.SetUserBackfaceMode(false);
    GfxStencilState off;
    DeviceStencilState* stencilOff = device.CreateStencilState(off);
    device.SetStencilState(stencilOff, 0);
    int32_t lightBuffer = 0;
    const float clear[4] = {hdr ? 0.0f : 1.0f, hdr ? 0.0f : 1.0f, hdr ? 0.0f : 1.0f, hdr ? 0.0f : 1.0f};
    {
        DeviceMVPMatricesState saved(device);
        Matrix4x4f identity;
        identity.SetIdentity();
        device.SetWorldMatrix(identity);
        ExecuteCameraEventPoint(camera, kCameraEventBeforeLighting);
        DeferredLightDraw draw;
        draw.context = loop.context;
        draw.stencilLayers = &loop.stencilLayers;
        draw.material = material;
        draw.legacyPass = hdr ? 1 : 0;
        draw.depth = depth;
        draw.hdr = hdr;
        draw.fade = fade;
        draw.someFallbackReceivesShadows = loop.someFallbackReceivesShadows;
        auto drawOne = [&](const DeferredLightEntry& light) {
            if (lightBuffer == 0)
            {
                lightBuffer = GetCameraBuiltinTexture(camera, 8, 0, hdr ? 9 : 0, 1);
                NameRenderTarget(lightBuffer, "Light Buffer");
                BindRenderTextures(device, &lightBuffer, 1, depth, 0);
                device.Clear(kGfxClearColor, clear, 1.0f, 0);
            }
            draw.lightBuffer = lightBuffer;
            DrawDeferredLight(draw, light);
        };
        for (const DeferredLightEntry& entry : lights.entries)
            drawOne(entry);
        if (lights.mainLight.light != nullptr)
            drawOne(lights.mainLight);
        if (PassStateContext* state = GetPassStateContextPtr())
            ClearShadowKeywords(*state);
        device.GetBuiltinParamValuesForWriting().SetVector(kShaderVecLightmapFade, BuiltinVectorValue{fade[0], fade[1], 1, 1});
        device.SetStencilState(stencilOff, 0);
        if (lightBuffer == 0)
        {
            lightBuffer = GetTemporaryFakeLightBuffer(camera);
            NameRenderTarget(lightBuffer, "Fake Light Buffer");
            BindRenderTextures(device, &lightBuffer, 1, nullptr, 0);
            device.Clear(kGfxClearColor, clear, 1.0f, 0);
            device.DiscardContents(depth);
        }
        ExecuteCameraEventPoint(camera, kCameraEventAfterLighting);
    }
    device.SetWireframe(wireframe);
    return lightBuffer;
}

// The objects' "PREPASSFINAL" passes into the camera target, reading the light buffer.
void PrepassFinalPass(LegacyLoop& loop, int32_t target, RenderSurfaceBase* depth, int32_t lightBuffer, bool hdr)
{
    Camera& camera = *loop.context->camera;
    GfxDevice& device = GetGfxDevice();
    device.SetUserBackfaceMode(false);
    if (target != 0)
        BindRenderTextures(device, &target, 1, depth, 0);
    else
        device.SetBackBufferActive();
    ClearCamera(camera, true);
    if (lightBuffer != 0)
        SetGlobalRenderTexture("_LightBuffer", lightBuffer);
    else
        SetGlobalBuiltinTexture("_LightBuffer", hdr ? "black" : "white");
    ExecuteCameraEventPoint(camera, kCameraEventBeforeFinalPass);
    device.SetViewMatrix(loop.context->viewMatrix);
    PassStateContext* global = GetPassStateContextPtr();
    const RenderNodeQueue& queue = loop.context->Queue();
    if (global != nullptr)
    {
        global->properties.SetVector(FastPropertyName("vivov_Lightmap_HDR"), loop.lightmaps.lightmapDecode);
        global->properties.SetVector(FastPropertyName("vivov_DynamicLightmap_HDR"), loop.lightmaps.dynamicLightmapDecode);
        DrawBatcher batcher(*global, queue, device, false, true, false);
        ProbeStateTracker sh(batcher, *global);
        LightmapSTTracker lightmapST(batcher);
        ProbeVolumeState volume;
        InitProbeVolumeState(volume, batcher);
        LODFadeState lodFade;
        lodFade.Init(batcher);
        DeferredDrawKey previous;
        for (const ObjectDrawRecord& r : *loop.objects)
        {
            LegacyDraw draw;
            if (!FindLegacyDraw(r, queue, draw))
                continue;
            const RenderNode& node = *draw.node;
            SharedMaterialData& material = *draw.material;
            const int subShader = draw.subShader;
            lightmapST.Set(node);
            lodFade.Set(node.lodFade);
            const int probeMode = GetNodeProbeMode(loop.lightProbes, node, loop.proxyVolumesEnabled);
            sh.Set(loop.lightProbes, loop.proxyVolumes, probeMode, node);
            UpdateProbeVolume(volume, batcher, loop.proxyVolumes, node, probeMode, loop.proxyVolumesEnabled);
            const SubShader& sub = *draw.sub;
            for (size_t p = 0; p < sub.passes.size(); ++p)
            {
                Pass* pass = sub.passes[p];
                if (pass->lightMode != kLightModePrepassFinal || PassDisabled(material, kLightModePrepassFinal))
                    continue;
                DeferredDrawKey key = MakeDeferredDrawKey(node, &material, r.shader, subShader);
                key.pass = pass;
                int reason = ClassifyDrawKeyChange(key, previous, false);
                if (reason == 0)
                    reason = batcher.CanJoinBatch(node, 0);
                if (reason != 0)
                {
                    previous = key;
                    BeginDeferredBatch(batcher, device, *global, key, node, material, r.shader, *pass, static_cast<int>(p), &loop.lightmaps,
                                       GetCurrentQualitySetting().shadowmaskMode);
                }
                batcher.AddDraw(r.nodeIndex, r.subMesh);
            }
        }
        batcher.Flush();
        batcher.FinishPass();
    }
    ExecuteCameraEventPoint(camera, kCameraEventAfterFinalPass);
}
} // namespace

int32_t RenderBasePassDepth(CameraRenderContext& context, const std::vector<ObjectDrawRecord>& objects, PassStateContext& state)
{
    if (context.camera == nullptr)
        return 0;
    GfxDevice& device = GetGfxDevice();
    const int32_t texture = GetCameraBuiltinTexture(*context.camera, 6, 2, 1, 0);
    RenderSurfaceBase* color = nullptr;
    RenderSurfaceBase* depth = nullptr;
    if (texture == 0 || !GetRenderTextureSurfaces(texture, color, depth))
        return 0;
    NameRenderTarget(texture, "Deferred BasePassDepth");
    BindRenderTextures(device, &texture, 1, depth, 0);
    const float clear[4] = {0, 0, 0, 0};
    device.Clear(kGfxClearAll, clear, 1.0f, 0);
    device.SetViewMatrix(context.viewMatrix);
    const RenderNodeQueue& queue = context.Queue();
    DrawBatcher batcher(state, queue, device, false, false, false);
    for (const ObjectDrawRecord& r : objects)
    {
        LegacyDraw draw;
        if (!FindLegacyDraw(r, queue, draw))
            continue;
        const RenderNode& node = *draw.node;
        if (node.lodFade > 0.0f)
            state.keywords.Enable(kKeywordLODFadeCrossfade);
        else
            state.keywords.Disable(kKeywordLODFadeCrossfade);
        SetMirrorSign(device, (node.transformType & 4) != 0);
        const SubShader& sub = *draw.sub;
        for (size_t p = 0; p < sub.passes.size(); ++p)
            if (sub.passes[p]->lightMode == kLightModePrepassBase)
                batcher.ApplyPassAndDraw(*draw.material, r.shader, *sub.passes[p], static_cast<int>(p), r.nodeIndex, r.subMesh, 0);
    }
    batcher.Flush();
    state.keywords.Disable(kKeywordLODFadeCrossfade);
    return texture;
}

int32_t GetTemporaryFakeLightBuffer(const Camera& camera)
{
    (void)camera;
    // The light buffer's slot with a 16 x 16 size: the camera returns it with its other targets.
    RenderManager* manager = GetRenderManagerPtr();
    CameraStackState* stack = manager != nullptr ? manager->GetCurrentStackState() : nullptr;
    return stack != nullptr ? stack->GetBuiltinTexture(8, 16, 16, 0, 0, 1, 0, 1) : 0;
}

void RunLegacyDeferred(CameraRenderContext& context, std::vector<ObjectDrawRecord>& opaque, std::vector<ObjectDrawRecord>& fallback,
                       const CullResults& results, int32_t& depthTexture, int32_t& depthNormalsTexture, bool& depthCopied)
{
    depthTexture = depthNormalsTexture = 0;
    depthCopied = false;
    if (context.camera == nullptr || context.scene == nullptr)
        return;
    Camera& camera = *context.camera;
    GfxDevice& device = GetGfxDevice();
    LegacyLoop loop;
    loop.context = &context;
    loop.objects = &opaque;
    InitLightProbeContext(loop.lightProbes);
    FillLightmapTableFromSettings(loop.lightmaps);

    DeferredSortParameters sortParameters;
    sortParameters.queue = &context.Queue();
    sortParameters.distanceSort = DeferredDistanceSort(camera.GetOpaqueSortMode());
    sortParameters.legacyTieBreak = true;
    std::sort(opaque.begin(), opaque.end(),
              [&sortParameters](const ObjectDrawRecord& a, const ObjectDrawRecord& b) { return CompareDeferredObjects(sortParameters, a, b); });
    float fade[4];
    SetDeferredShadowFade(results, camera, fade);
    SetDeferredAmbient(device);
    BuildStencilLayerTable(loop.stencilLayers, LayersExcludedByAnyLight(results.m_Lights.data(), results.m_Lights.size()));
    // Without a deferred reflections pass in this path every object binds its own probe blend.
    ChooseObjectReflectionProbes(opaque, context.Queue(), results, loop.probes, loop.defaultProbes);

    const int32_t target = camera.GetCurrentTargetTexture();
    RenderSurfaceBase* targetColor = nullptr;
    RenderSurfaceBase* depth = nullptr;
    const int32_t screenDepth = target == 0 ? TakeScreenDepthStandIn(device) : 0;
    if (target != 0)
        GetRenderTextureSurfaces(target, targetColor, depth);
    else if (screenDepth != 0)
        GetRenderTextureSurfaces(screenDepth, targetColor, depth);
    else
        depth = device.GetBackBufferDepthSurface();
    PassStateContext* global = GetPassStateContextPtr();
    if (global != nullptr)
        global->flag = false;
    const bool hdr = camera.GetTargetIsHDR();

    const int32_t normals = RenderNormalsSpecularPass(loop, depth, fallback);
    depthTexture = normals;
    InflateShadowReceiverBounds(loop.receiverBounds);
    DeferredLightList lights;
    BuildDeferredLightList(lights, results, &camera, loop.receiverBounds);
    int32_t sampledDepth = target != 0 ? target : screenDepth;
    const bool es2 = device.GetRenderer() == kGfxRendererOpenGLES20;
    RenderSurfaceBase* prepassDepth = depth;
    if (es2 && global != nullptr)
    {
        if (const int32_t basePass = RenderBasePassDepth(context, opaque, *global); basePass != 0)
        {
            sampledDepth = basePass;
            depthTexture = basePass;
            depthCopied = true;
            RenderSurfaceBase* unused = nullptr;
            GetRenderTextureSurfaces(basePass, unused, prepassDepth);
        }
    }
    // The fall-back objects' depth joins the scene's depth: the camera's depth texture and the main
    // light's screen-space shadow read it.
    const CulledLight* mainLight = lights.mainLight.light;
    const bool mainLightShadowed =
        mainLight != nullptr && mainLight->light != nullptr && mainLight->light->m_Type == kLightDirectional && mainLight->light->m_Shadows.m_Type != 0;
    const bool wantsDepth = (camera.GetDepthTextureMode() & 1) != 0;
    if (GetGraphicsCaps().hasNativeDepthTexture != 0 && (wantsDepth || mainLightShadowed))
        RenderDepthPrepass(context, fallback, &normals, es2 ? 0 : 1, prepassDepth, wantsDepth);
    if (!es2)
        if (const int32_t copy = CreateDeferredDepthTarget(device, camera, depth); copy != 0)
        {
            sampledDepth = copy;
            depthTexture = copy;
            depthCopied = true;
        }
    Material* material = nullptr;
    if (GraphicsSettings* settings = GetGraphicsSettingsPtr())
    {
        BuiltinShaderSettings& legacy = settings->SettingsForBuiltinKind(kBuiltinShaderLegacyDeferred);
        PrepareBuiltinShaderMaterial(legacy, g_LegacyMaterial, 2);
        material = legacy.m_Mode != 0 ? g_LegacyMaterial : nullptr;
    }
    const int32_t lightBuffer = LightBufferPass(loop, lights, material, normals, sampledDepth, depth, hdr, fade);
    if (global != nullptr)
        global->flag = true;
    if (screenDepth != 0)
    {
        // The screen takes the pass's depth and stencil for the final pass and what follows it.
        device.ResolveDepthSurface(depth, device.GetBackBufferDepthSurface());
        depth = device.GetBackBufferDepthSurface();
    }
    if (camera.GetResetStencilAfterLighting())
    {
        if (target != 0)
            BindRenderTextures(device, &target, 1, depth, 0);
        else
            device.SetBackBufferActive();
        ClearStencilAfterLighting(device);
    }
    PrepassFinalPass(loop, target, depth, lightBuffer, hdr);
    if ((camera.GetDepthTextureMode() & 2) != 0)
        depthNormalsTexture = CombineDepthNormals(context);
    if (target != 0)
        BindRenderTextures(device, &target, 1, depth, 0);
    else
        device.SetBackBufferActive();
    device.SetViewMatrix(context.viewMatrix);
    device.SetUserBackfaceMode(false);
    ReleaseDeferredLightList(lights);
    if (screenDepth != 0)
        GetCameraServiceHooks().releaseTemporaryTexture(screenDepth);
}
