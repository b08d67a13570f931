// vivov: own unit
#include "Runtime/Camera/RenderLoops/DeferredShadingRenderLoop.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRender.h"
#include "Runtime/Camera/CameraRenderSetup.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/ImageEffects.h"
#include "Runtime/Camera/LightSettingsBlock.h"
#include "Runtime/Camera/RenderLoops/DeferredReflections.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/PerDrawState.h"
#include "Runtime/Camera/RenderLoops/RenderLoopJobs.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Camera/ScreenProjection.h"
#include "Runtime/Camera/RenderLoops/RenderPathSwitches.h"
#include "Runtime/Camera/Shadows/ScreenSpaceShadows.h"
#include "Runtime/Camera/Shadows/ShadowCulling.h"
#include "Runtime/Camera/Shadows/ShadowMapCache.h"
#include "Runtime/Camera/Shadows/ShadowMapJob.h"
#include "Runtime/Shaders/TextureReference.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/GfxDevice/GfxRenderSurface.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PassStateContext.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr int kDeferredPath = 4; // the runtime shader's sub-shader slot of "DEFERRED" passes
Material* g_DeferredMaterial = nullptr;
Material* g_ReflectionsMaterial = nullptr;

class DeferredRenderLoop : public GfxDeviceAsyncCommand::Arg
{
public:
    DeferredRenderLoop() : Arg(kMemTempJobAlloc) {}
    CameraRenderContext* context = nullptr;
    std::vector<ObjectDrawRecord> objects;
    std::vector<uint8_t> drawnForward;
    float receiverBounds[6] = {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    bool someFallbackReceivesShadows = false;
    std::vector<ObjectDrawRecord>* fallback = nullptr;
    std::vector<uint32_t> order;
    StencilLayerTable stencilLayers;
    LightmapTable lightmaps;
    // Without the deferred reflections pass, each object's two-probe blend (by object index), else
    // none; the G-buffer draws start from the default record.
    std::vector<ReflectionProbeBlend> probes;
    ReflectionProbeBlend defaultProbes;
    LightProbeContext lightProbes;
    // The light-probe proxy volumes (none are supported on the devices of this build).
    std::vector<ProbeProxyRecord> proxyVolumes;
    bool proxyVolumesEnabled = false;
    uint8_t flags = 2; // bit 0 deferred reflections, bit 1 dynamic batching
};

class DeferredRenderLoopScratch : public GfxDeviceAsyncCommand::ArgScratch
{
public:
    DeferredRenderLoopScratch(const PassStateContext& state, CameraRenderContext* context) : ArgScratch(kMemTempJobAlloc, state), m_Context(context)
    {
        if (m_Context != nullptr)
            m_Context->AddRef();
    }
    // The scratch drops its render-context reference once its job ran.
    void ReleaseAfterRun() override
    {
        ReleaseCameraRenderContextReference(m_Context);
        m_Context = nullptr;
        device = nullptr;
    }
    CameraRenderContext* m_Context;
    DeviceStencilState* stencilState = nullptr;
    int32_t shadowmaskMode = 0;
    int32_t mainLightMixed = 0;
};

// Applies a pass of the material's active sub-shader; the vertex channels it reads, or -1.
int SetActivePass(Material& material, int pass, PassStateContext& state)
{
    Shader* shader = material.GetShader();
    const RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    return runtime != nullptr ? material.SetPass(pass, state, runtime->activeSubShader) : -1;
}

int DeferredSubShaderOf(const ObjectDrawRecord& r)
{
    if (r.subShader != -1)
        return r.subShader;
    const RuntimeShader* runtime = r.shader != nullptr ? r.shader->GetRuntimeShader() : nullptr;
    return runtime != nullptr ? runtime->bestSubShaderPerPath[kDeferredPath] : -1;
}

uint32_t TopByte(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits >> 24;
}

// The fall-back split: objects without a deferred sub-shader, or that must take their mixed
// lighting forward, leave the G-buffer; the layers of the others decide the stencil layer bits.
void SplitForwardFallback(DeferredRenderLoop& loop, uint32_t excludedLayers, int shadowmaskMode, int mainLightMixed, const Vector3f& viewDirection,
                          float shadowDistance)
{
    const RenderNodeQueue& queue = loop.context->Queue();
    const size_t n = loop.objects.size();
    loop.fallback->reserve(loop.fallback->size() + n);
    loop.someFallbackReceivesShadows = false;
    loop.drawnForward.assign(n, 0);
    uint32_t usedLayers = 0;
    for (size_t i = 0; i < n; ++i)
    {
        const ObjectDrawRecord& r = loop.objects[loop.order[i]];
        const RenderNode& node = queue.GetNode(r.nodeIndex);
        const bool receiver = ShadowReceiverInRange(node, r, viewDirection, shadowDistance);
        if (receiver)
            GrowShadowReceiverBounds(loop.receiverBounds, node.worldBounds);
        if (DeferredSubShaderOf(r) == -1)
        {
            loop.fallback->push_back(r);
            loop.someFallbackReceivesShadows |= receiver;
            continue;
        }
        const bool forward = ((node.lightmapIndex < 0xFFFE || GetNodeProbeMode(loop.lightProbes, node, loop.proxyVolumesEnabled) >= 2) && mainLightMixed != 0) ||
                             (node.lightmapIndex != 0xFFFF && shadowmaskMode == 2);
        if (forward)
        {
            loop.fallback->push_back(r);
            loop.drawnForward[i] |= 1;
            loop.someFallbackReceivesShadows |= receiver;
            continue;
        }
        usedLayers |= 1u << (node.layer & 31u);
    }
    BuildStencilLayerTable(loop.stencilLayers, usedLayers & excludedLayers);
}

void GBufferDrawJob(GfxDeviceAsyncCommand::ArgScratch& base, const GfxDeviceAsyncCommand::Arg& loopBase)
{
    DeferredRenderLoopScratch& scratch = static_cast<DeferredRenderLoopScratch&>(base);
    const DeferredRenderLoop& loop = static_cast<const DeferredRenderLoop&>(loopBase);
    GfxDevice& device = *scratch.device;
    PassStateContext& state = scratch.shaderState;
    const RenderNodeQueue& queue = loop.context->Queue();
    DrawBatcher batcher(state, queue, device, (loop.flags & 2) != 0, true, false);
    ProbeStateTracker sh(batcher, state);
    LightmapSTTracker lightmapST(batcher);
    ProbeVolumeState volume;
    InitProbeVolumeState(volume, batcher);
    ProbeOcclusionTracker occlusion(batcher);
    LODFadeState lodFade;
    lodFade.Init(batcher);
    ReflectionProbeBlend probes;
    InitReflectionProbeState(probes, device, loop.defaultProbes);

    DeferredDrawKey previous;
    for (int32_t i = scratch.begin; i < scratch.end; ++i)
    {
        const ObjectDrawRecord& r = loop.objects[loop.order[static_cast<size_t>(i)]];
        const int subShader = DeferredSubShaderOf(r);
        if (subShader == -1 || (loop.drawnForward[static_cast<size_t>(i)] & 1) != 0)
            continue;
        const RuntimeShader* runtime = r.shader->GetRuntimeShader();
        if (runtime == nullptr || static_cast<size_t>(subShader) >= runtime->subShaders.size())
            continue;
        const RenderNode& node = queue.GetNode(r.nodeIndex);
        const RenderNodeMaterial& slot = node.materials[r.MaterialSlot()];
        if (slot.shared == nullptr)
            continue;
        DeferredDrawKey key = MakeDeferredDrawKey(node, slot.shared, r.shader, r.subShader);
        const int probeMode = GetNodeProbeMode(loop.lightProbes, node, loop.proxyVolumesEnabled);
        lightmapST.Set(node);
        lodFade.Set(node.lodFade);
        sh.Set(loop.lightProbes, loop.proxyVolumes, probeMode, node);
        UpdateProbeVolume(volume, batcher, loop.proxyVolumes, node, probeMode, loop.proxyVolumesEnabled);
        const bool noLightmap = node.lightmapIndex >= 0xFFFE;
        occlusion.SetForNode(loop.lightProbes, scratch.shadowmaskMode == 1 && noLightmap, probeMode, node);
        if (!loop.probes.empty())
        {
            const ReflectionProbeBlend& wanted = loop.probes[loop.order[static_cast<size_t>(i)]];
            if (!(wanted == probes))
            {
                ApplyReflectionProbes(batcher, wanted);
                probes = wanted;
                // The probe cubes are bound with the pass: the next draw applies it again.
                previous = DeferredDrawKey();
            }
        }
        const SubShader& sub = *runtime->subShaders[static_cast<size_t>(subShader)];
        for (size_t p = 0; p < sub.passes.size(); ++p)
        {
            Pass* pass = sub.passes[p];
            if (pass->lightMode != kLightModeDeferred)
                continue;
            const std::vector<int32_t>& disabled = slot.shared->disabledPasses;
            if (std::find(disabled.begin(), disabled.end(), LightModeTagIDs[kLightModeDeferred]) != disabled.end())
                continue;
            key.pass = pass;
            key.stencilRef = GBufferStencilReference(loop.stencilLayers, node.layer, node.lightmapIndex, probeMode);
            int reason = ClassifyDrawKeyChange(key, previous, true);
            if (reason == 0)
                reason = batcher.CanJoinBatch(node, 0);
            if (reason == 0)
            {
                batcher.AddDraw(r.nodeIndex, r.subMesh);
                continue;
            }
            previous = key;
            BeginDeferredBatch(batcher, device, state, key, node, *slot.shared, r.shader, *pass, static_cast<int>(p), &loop.lightmaps,
                               scratch.shadowmaskMode);
            device.SetStencilState(scratch.stencilState, key.stencilRef | static_cast<int32_t>(device.GetStencilRefBits()));
            batcher.AddDraw(r.nodeIndex, r.subMesh);
        }
    }
    batcher.Flush();
    batcher.FinishPass();
    device.SetUserBackfaceMode(false);
}

// With the reflections pass the objects get no probe in the G-buffer (both slots hold the black
// cube, the pass adds the reflections); without it each object's own blend is bound.
void ChooseGBufferReflectionProbes(DeferredRenderLoop& loop, const CullResults& results)
{
    loop.probes.clear();
    if ((loop.flags & 1) != 0)
    {
        loop.defaultProbes = ReflectionProbeBlend();
        for (int slot = 0; slot < 2; ++slot)
        {
            loop.defaultProbes.texture[slot] = static_cast<int32_t>(builtintex::GetBlackCubeTextureID());
            loop.defaultProbes.hdr[slot][0] = 1.0f;
            loop.defaultProbes.hdr[slot][1] = 1.0f;
        }
        return;
    }
    ChooseObjectReflectionProbes(loop.objects, loop.context->Queue(), results, loop.probes, loop.defaultProbes);
}

struct GBufferTargets
{
    int32_t textures[5] = {0, 0, 0, 0, 0};
    int count = 4;
};

// G-buffer targets 0..4 (3 is the camera target in high dynamic range), cleared and bound with the
// depth surface; the draw jobs run over the sorted objects.
void RenderGBufferPass(DeferredRenderLoop& loop, int32_t cameraTarget, bool hdr, RenderSurfaceBase* depth, int shadowmaskMode, GBufferTargets& out)
{
    Camera& camera = *loop.context->camera;
    GfxDevice& device = GetGfxDevice();
    device.SetUserBackfaceMode(false);
    DeviceStencilState* stencil = CreateGBufferStencilState(device);

    // Normals and the light buffer in 10:10:10:2 where the device renders it (graphics format 75).
    const int normalsFormat = GetGraphicsCaps().IsFormatSupported(static_cast<GraphicsFormat>(75), 3) ? 8 : 0;
    out.textures[0] = GetCameraBuiltinTexture(camera, 10, 0, 0, 0);
    out.textures[1] = GetCameraBuiltinTexture(camera, 11, 0, 0, 0);
    out.textures[2] = GetCameraBuiltinTexture(camera, 12, 0, normalsFormat, 1);
    out.textures[3] = hdr ? cameraTarget : GetCameraBuiltinTexture(camera, 13, 0, normalsFormat, 1);
    out.textures[4] = shadowmaskMode == 1 ? GetCameraBuiltinTexture(camera, 16, 0, 0, 1) : 0;
    out.count = out.textures[4] != 0 ? 5 : 4;
    for (int i = 0; i < 5; ++i)
        if (i != 3 || !hdr)
            NameRenderTarget(out.textures[i], "Deferred GBuffer");

    const bool keepDepth = camera.GetClearFlags() == kClearNothing;
    const float black[4] = {0, 0, 0, 0};
    if (hdr)
    {
        BindRenderTextures(device, &cameraTarget, 1, depth, 0);
        ClearCamera(camera, false);
    }
    if (out.textures[4] != 0)
    {
        BindRenderTextures(device, &out.textures[4], 1, depth, 0);
        const float white[4] = {1, 1, 1, 1};
        device.Clear(keepDepth ? kGfxClearColor : kGfxClearAll, white, 1.0f, 0);
    }
    // Colour targets first (target 3 only in low dynamic range), cleared together with depth and
    // stencil; then all targets bound for the draws.
    const int32_t clearList[3] = {out.textures[0], out.textures[1], out.textures[2]};
    int32_t withLightBuffer[4] = {out.textures[0], out.textures[1], out.textures[2], out.textures[3]};
    const int32_t* clearTargets = hdr ? clearList : withLightBuffer;
    const int clearCount = hdr ? 3 : 4;
    if (device.GetSinglePassStereo() == kSinglePassStereoSideBySide)
    {
        // Side by side, each target is cleared alone (both eye halves), then all are bound.
        for (int i = 0; i < clearCount; ++i)
        {
            BindRenderTextures(device, &clearTargets[i], 1, depth, 0);
            device.Clear(keepDepth ? kGfxClearColor : kGfxClearAll, black, 1.0f, 0);
        }
        BindRenderTextures(device, clearTargets, clearCount, depth, 0);
    }
    else
    {
        BindRenderTextures(device, clearTargets, clearCount, depth, 0);
        device.Clear(keepDepth ? kGfxClearColor : kGfxClearAll, black, 1.0f, 0);
    }
    BindRenderTextures(device, out.textures, out.count, depth, 0);

    device.SetViewMatrix(loop.context->viewMatrix);
    ExecuteCameraEventPoint(camera, kCameraEventBeforeGBuffer);

    const int n = static_cast<int>(loop.objects.size());
    const int jobs = std::max(1, device.GetParallelRenderJobCount(n));
    const int chunk = std::max(device.GetMinItemsPerRenderJob(), n / jobs + 1);
    PassStateContext* global = GetPassStateContextPtr();
    // The lightmap decode values, on the global state the draws read (the scratches copy it).
    if (global != nullptr)
    {
        global->properties.SetVector(FastPropertyName("vivov_Lightmap_HDR"), loop.lightmaps.lightmapDecode);
        global->properties.SetVector(FastPropertyName("vivov_DynamicLightmap_HDR"), loop.lightmaps.dynamicLightmapDecode);
    }
    PassStateContext fallbackState;
    std::vector<GfxDeviceAsyncCommand::ArgScratch*> scratches;
    int start = 0;
    do
    {
        DeferredRenderLoopScratch* scratch =
            VIVOV_NEW(DeferredRenderLoopScratch, kMemTempJobAlloc, global != nullptr ? *global : fallbackState, loop.context);
        scratch->stencilState = stencil;
        scratch->shadowmaskMode = shadowmaskMode;
        scratch->begin = start;
        scratch->end = std::min(n, start + chunk);
        scratches.push_back(scratch);
        start += chunk;
    } while (start < n);
    JobFence none;
    ExecuteRenderJobs(device, static_cast<int>(scratches.size()), &GBufferDrawJob, scratches.data(), loop, none);
    ExecuteCameraEventPoint(camera, kCameraEventAfterGBuffer);
    for (GfxDeviceAsyncCommand::ArgScratch* scratch : scratches)
        scratch->Release();
}

void SetGlobalVector(const char* name, float x, float y, float z, float w)
{
    if (PassStateContext* state = GetPassStateContextPtr())
    {
        const float v[4] = {x, y, z, w};
        state->properties.SetVector(FastPropertyName(name), v);
    }
}

void SetGlobalFloat(const char* name, float value)
{
    if (PassStateContext* state = GetPassStateContextPtr())
        state->properties.SetFloat(FastPropertyName(name), value);
}

// Without the marking material a light tests only the G-buffer bits.
DeferredLightStates WithoutStencilPrepass(DeferredLightStates s)
{
    s.stencilPrepass = false;
    s.zeroOnPass = false;
    s.writeMask = 0xFF;
    s.readMask &= ~16;
    s.reference &= ~16;
    return s;
}

Matrix4x4f WorldToLightMatrix(const LightSettingsBlock& light)
{
    Matrix4x4f m = light.m_WorldToLocal;
    if (light.m_Type == kLightDirectional)
    {
        Matrix4x4f t, s;
        t.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
        const float inv = light.m_CookieSize != 0.0f ? 1.0f / light.m_CookieSize : 1.0f;
        s.SetScale(Vector3f(inv, inv, 0.0f));
        return t * s * m;
    }
    if (light.m_Type == kLightSpot)
    {
        Matrix4x4f t, p, s;
        t.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
        const float c = light.m_CotanHalfSpotAngle;
        p.SetIdentity();
        p.Get(0, 0) = c;
        p.Get(1, 1) = c;
        p.Get(2, 2) = -1.0f;
        p.Get(3, 2) = -1.0f;
        p.Get(3, 3) = 0.0f;
        s.SetScale(Vector3f(-0.5f, -0.5f, 1.0f));
        return t * p * s * m;
    }
    return m;
}

// The textures a light hands back to the temporary pool once it is drawn.
struct ShadowReleases
{
    int32_t textures[2] = {0, 0};
    void Add(int32_t texture)
    {
        if (texture != 0)
            textures[textures[0] == 0 ? 0 : 1] = texture;
    }
};

// The light's shadow before it is drawn: its map rendered from the prepared job (or taken from
// the camera's cache), for a directional light the screen-space mask made from it, then the map's
// values and keywords. False when the light is drawn unshadowed. Textures this light alone uses
// come back in releases.
//
// A stereo camera draws its lights once per eye: the map is shared by the eyes (it is rendered
// once and kept in the cache, always as the map), while the screen-space mask belongs to one eye
// (made from the map for every eye and released after the light).
bool DeferredLightShadow(const DeferredLightDraw& draw, const DeferredLightEntry& entry, PassStateContext& state, bool stereo,
                         ShadowReleases& releases)
{
    const QualitySetting& quality = GetCurrentQualitySetting();
    if (quality.shadows == 0 || (entry.shadowJob == nullptr && entry.cachedShadow == nullptr))
        return false;
    const LightSettingsBlock& light = *entry.light->light;
    Camera& camera = *draw.context->camera;
    GfxDevice& device = GetGfxDevice();
    const int shadowType = quality.shadows == 1 ? std::min(light.m_Shadows.m_Type, 1) : light.m_Shadows.m_Type;
    SetShadowKeywords(state, light.m_Type, shadowType, quality.shadowProjection, false, true);
    DeviceMVPMatricesState saved(device);
    const GfxRectInt viewport = device.GetViewport();
    device.SetViewMatrix(draw.context->viewMatrix);
    GfxStencilState off;
    device.SetStencilState(device.CreateStencilState(off), 0);

    const bool cached = entry.cachedShadow != nullptr;
    ShadowMapResult result;
    if (cached)
        result = *entry.cachedShadow;
    else
    {
        int32_t map = 0;
        if (stereo)
        {
            // The device holds an eye's matrices; the map is drawn from the camera's own.
            DeviceMVPMatricesState eye(device);
            device.SetViewMatrix(camera.GetWorldToCameraMatrix());
            device.SetProjectionMatrix(camera.GetProjectionMatrix());
            map = RenderShadowMap(*entry.shadowJob, state, 32);
        }
        else
            map = RenderShadowMap(*entry.shadowJob, state, 32);
        CopyShadowMapResult(*entry.shadowJob, map, result);
    }
    int32_t texture = result.shadowMap;
    int32_t mask = 0;
    BuiltinShaderParamValues& values = device.GetBuiltinParamValuesForWriting();
    if (light.m_Type == kLightPoint)
    {
        const Vector3f p = light.m_LocalToWorld.GetPosition();
        const float range = light.m_Range;
        values.SetVector(kShaderVecLightPositionRange, BuiltinVectorValue{p.x, p.y, p.z, range != 0.0f ? 1.0f / range : 0.0f});
        const float r = range * 1.01f;
        const float n = std::max(light.m_Shadows.m_NearPlane, std::min(range * 0.01f, 0.1f));
        values.SetVector(kShaderVecLightProjectionParams, BuiltinVectorValue{r / (n - r), r * n / (n - r), light.m_Shadows.m_Bias, 0.97f});
    }
    if (texture != 0)
    {
        values.SetVector(kShaderVecLightShadowData, BuiltinVectorValue{1.0f - light.m_Shadows.m_Strength, 0, 0, 0});
        if (light.m_Type == kLightSpot || light.m_Type == kLightDirectional)
            values.SetMatrix(kShaderMatWorldToShadow0, result.worldToShadow[0]);
        if (light.m_Type == kLightDirectional)
        {
            SetCascadeShaderParams(device, result.worldToShadow, result.cascadeCount, result.splitDistances, result.splitSpheres, state);
            if (!cached || stereo)
            {
                // Outside stereo the mask pass gives the map back to the pool and the mask stands
                // for it from here on; in stereo the map stays for the other eye.
                device.SetProjectionMatrix(camera.GetProjectionMatrix());
                mask = RenderScreenSpaceShadowMask(camera, light, texture, shadowType, quality.shadowProjection, state, 32);
                texture = mask;
                if (!stereo)
                    result.shadowMap = mask;
            }
        }
    }
    // Rendering the map and the mask change the shadow keywords; the light's own come back.
    SetShadowKeywords(state, light.m_Type, shadowType, quality.shadowProjection, false, true);
    if (stereo)
        releases.Add(mask);
    if (!cached && result.shadowMap != 0)
    {
        // Forward objects drawn after the lights sample the same map, and so does a stereo
        // camera's other eye; a directional light's map is kept for forward objects only when the
        // tier samples the cascades through the mask.
        GraphicsSettings* settings = GetGraphicsSettingsPtr();
        const bool cascadedTier = settings != nullptr && settings->GetTierSettings(GetGraphicsCaps().activeTier).useCascadedShadowMaps;
        const bool directionalWithoutCascades = light.m_Type == kLightDirectional && !cascadedTier;
        ShadowMapCache* cache = camera.GetShadowMapCache();
        const bool keep = ((draw.someFallbackReceivesShadows && !directionalWithoutCascades) || stereo) && cache != nullptr &&
                          cache->Insert(result, light.m_OwnerInstanceID);
        if (!keep)
            releases.Add(result.shadowMap);
    }
    device.SetViewport(viewport);
    if (texture == 0)
        return false;
    TextureBindingInfo info;
    if (!GetTextureBindingInfo(texture, info))
        return false;
    const float u = 0.5f / static_cast<float>(std::max(info.width, 1)), v = 0.5f / static_cast<float>(std::max(info.height, 1));
    values.SetVector(kShaderVecShadowOffsets0, BuiltinVectorValue{-u, -v, 0, 0});
    values.SetVector(kShaderVecShadowOffsets0 + 1, BuiltinVectorValue{u, -v, 0, 0});
    values.SetVector(kShaderVecShadowOffsets0 + 2, BuiltinVectorValue{-u, v, 0, 0});
    values.SetVector(kShaderVecShadowOffsets0 + 3, BuiltinVectorValue{u, v, 0, 0});
    // Set globally with its size and kind (a depth map, a cube of distances or the mask): the
    // material declares no texture of that name that would stand in front of it.
    state.properties.SetTextureWithSize(TexturePropertyNames(FastPropertyName("_ShadowMapTexture")), info.textureID, info.width, info.height,
                                        info.texelWidth, info.texelHeight);
    if (info.dimension == kTexDimCube)
        state.properties.SetTextureByID(FastPropertyName("_ShadowMapTexture"), info.textureID, kTexDimCube, 0);
    device.SetUserBackfaceMode(false);
    return true;
}

} // namespace

void ChooseObjectReflectionProbes(const std::vector<ObjectDrawRecord>& objects, const RenderNodeQueue& queue, const CullResults& results,
                                  std::vector<ReflectionProbeBlend>& probes, ReflectionProbeBlend& defaults)
{
    VisibleProbeTable table;
    BuildVisibleProbeTable(results.m_VisibleReflectionProbeRecords, table);
    defaults = table.defaults;
    probes.assign(objects.size(), table.defaults);
    for (size_t k = 0; k < objects.size(); ++k)
    {
        const RenderNode& node = queue.GetNode(objects[k].nodeIndex);
        ChooseNodeReflectionProbes(table, node.reflectionProbeUsage, node.worldBounds, probes[k]);
    }
}

DeferredDrawKey MakeDeferredDrawKey(const RenderNode& node, const SharedMaterialData* material, const Shader* shader, int subShader)
{
    DeferredDrawKey key;
    key.material = material;
    key.shader = shader;
    key.flags = (static_cast<uint32_t>(subShader < 0 ? 0x7FFF : subShader) & 0x7FFFu) | ((node.transformType & 4) != 0 ? 1u << 15 : 0u) |
                (node.lodFade > 0.0f ? 1u << 16 : 0u);
    key.lightmapIndex = node.lightmapIndex;
    return key;
}

DeviceStencilState* CreateGBufferStencilState(GfxDevice& device)
{
    GfxStencilState stencilDesc;
    stencilDesc.stencilEnable = 1;
    stencilDesc.readMask = 0xFF;
    stencilDesc.writeMask = 0xCF;
    stencilDesc.stencilFuncFront = stencilDesc.stencilFuncBack = 8;
    stencilDesc.stencilPassOpFront = stencilDesc.stencilPassOpBack = 2;
    return device.CreateStencilState(stencilDesc);
}

int LightStencilStates(GfxDevice& device, PassStateContext& state, uint32_t excludedBits, uint32_t referenceBase)
{
    Material* stencilWrite = GetStencilWriteMaterial();
    const int channels = stencilWrite != nullptr ? SetActivePass(*stencilWrite, 0, state) : -1;
    GfxBlendState blend;
    blend.renderTarget[0].writeMask = 0;
    device.SetBlendState(device.CreateBlendState(blend));
    GfxRasterState raster;
    raster.cullMode = 0;
    device.SetRasterState(device.CreateRasterState(raster));
    GfxDepthState depthState;
    depthState.depthWrite = 0;
    depthState.depthFunc = 4;
    device.SetDepthState(device.CreateDepthState(depthState));
    GfxStencilState s;
    s.stencilEnable = 1;
    s.readMask = 0xFF;
    s.writeMask = 16;
    s.stencilFuncFront = s.stencilFuncBack = static_cast<uint8_t>(excludedBits != 0 ? 6 : 8);
    s.stencilZFailOpFront = s.stencilZFailOpBack = 5;
    device.SetStencilState(device.CreateStencilState(s), static_cast<int>(excludedBits | referenceBase));
    return channels;
}

void RestoreColorWrites(GfxDevice& device)
{
    GfxBlendState blend;
    blend.renderTarget[0].writeMask = 15;
    device.SetBlendState(device.CreateBlendState(blend));
}

void DrawDeferredLight(const DeferredLightDraw& draw, const DeferredLightEntry& entry)
{
    if (entry.light == nullptr)
        return;
    const CulledLight& culled = *entry.light;
    if (culled.light == nullptr || draw.context == nullptr || draw.material == nullptr || draw.stencilLayers == nullptr)
        return;
    Material& material = *draw.material;
    const int32_t lightBuffer = draw.lightBuffer;
    RenderSurfaceBase* depth = draw.depth;
    const bool hdr = draw.hdr;
    Camera& camera = *draw.context->camera;
    GfxDevice& device = GetGfxDevice();
    PassStateContext* state = GetPassStateContextPtr();
    if (state == nullptr)
        return;
    // A stereo camera's lights share their shadow maps between the eyes.
    const bool stereo = camera.IsStereoEnabled();
    const LightSettingsBlock& light = *culled.light;
    state->keywords.words[0] = SetLightTypeKeywords(light, state->keywords.words[0]);
    // The light's channel of the baked occlusion and its mixed-lighting keywords; a shadow-mask
    // light keeps mixing baked and realtime shadows when the quality level separates no shadow mask.
    // The light pre-pass has no shadow-mask target to read them against.
    const bool legacy = draw.legacyPass >= 0;
    if (!legacy)
        SetMixedLightingState(GetCurrentQualitySetting().shadowmaskMode == 0, light, *state, device);
    if (light.m_Type <= kLightPoint)
        device.GetBuiltinParamValuesForWriting().SetMatrix(kShaderMatWorldToLight, WorldToLightMatrix(light));
    SetLightCookie(light, material);
    DeferredLightStates states = ComputeDeferredLightStates(culled, *draw.stencilLayers);
    SetGlobalFloat("_LightAsQuad", states.drawAsQuad ? 1.0f : 0.0f);
    const Vector3f position = light.m_LocalToWorld.GetPosition();
    const float range = light.GetEffectiveRange();
    SetGlobalVector("_LightPos", position.x, position.y, position.z, range != 0.0f ? 1.0f / (range * range) : 0.0f);
    const Vector3f direction = Vector3f(light.m_LocalToWorld.Get(0, 2), light.m_LocalToWorld.Get(1, 2), light.m_LocalToWorld.Get(2, 2));
    SetGlobalVector("_LightDir", direction.x, direction.y, direction.z, 0.0f);
    const ColorRGBAf color = LightColorForShaders(light);
    SetGlobalVector("_LightColor", color.r, color.g, color.b, color.a);
    SetLightAttenuationTexture(material);
    ShadowReleases releases;
    if (!DeferredLightShadow(draw, entry, *state, stereo, releases))
        ClearShadowKeywords(*state);

    BindRenderTextures(device, &lightBuffer, 1, depth, 0);
    const bool quad = states.drawAsQuad;
    const bool forceCullOff = !legacy && quad && device.GetInvertProjectionMatrix();
    if (forceCullOff)
        device.SetForceCullMode(0);
    DeviceMVPMatricesState saved(device);
    if (quad)
        LoadOrthoMatrix(device, 0.0f, camera.GetFar());
    const bool cubemapStereo = !legacy && state->keywords.IsEnabled(kKeywordStereoCubemapRenderOn);
    if (cubemapStereo)
        state->keywords.Disable(kKeywordStereoCubemapRenderOn);

    if (states.stencilPrepass && GetStencilWriteMaterial() == nullptr)
        states = WithoutStencilPrepass(states);
    if (states.stencilPrepass)
    {
        // The volume's faces flip bit 4 where they fail the depth test: odd counts lie inside.
        const int channels = LightStencilStates(device, *state, states.excludedBits, 192);
        DrawLightShape(device, camera, culled, false, static_cast<uint32_t>(channels));
        RestoreColorWrites(device);
    }

    const float none[4] = {0, 0, 0, 0};
    const float* fade = draw.fade != nullptr ? draw.fade : none;
    const bool baked = culled.bakeCategory != 0;
    BuiltinShaderParamValues& values = device.GetBuiltinParamValuesForWriting();
    values.SetVector(kShaderVecLightmapFade, BuiltinVectorValue{fade[0], fade[1], baked ? fade[2] : 0.0f, baked ? fade[3] : 0.0f});
    const float strength = light.m_Shadows.m_Strength;
    values.SetVector(kShaderVecLightShadowData, BuiltinVectorValue{1.0f - strength, fade[1], baked ? 0.0f : fade[2], baked ? 0.0f : fade[3]});
    if (draw.legacyPass < 0)
    {
        material.SetFloat(FastPropertyName("_SrcBlend").index, hdr ? 1.0f : 2.0f);
        material.SetFloat(FastPropertyName("_DstBlend").index, hdr ? 1.0f : 0.0f);
    }
    const int channels = SetActivePass(material, draw.legacyPass < 0 ? 0 : draw.legacyPass, *state);
    GfxStencilState s;
    s.stencilEnable = 1;
    s.readMask = static_cast<uint8_t>(states.readMask);
    s.writeMask = static_cast<uint8_t>(states.writeMask);
    s.stencilFuncFront = s.stencilFuncBack = 3;
    if (states.zeroOnPass)
        s.stencilPassOpFront = s.stencilPassOpBack = s.stencilFailOpFront = s.stencilFailOpBack = s.stencilZFailOpFront = s.stencilZFailOpBack = 1;
    device.SetStencilState(device.CreateStencilState(s), states.reference);
    GfxRasterState raster;
    raster.cullMode = states.cullMode;
    device.SetRasterState(device.CreateRasterState(raster));
    GfxDepthState depthState;
    depthState.depthWrite = 0;
    depthState.depthFunc = static_cast<uint8_t>(states.depthFunc);
    device.SetDepthState(device.CreateDepthState(depthState));
    DrawLightShape(device, camera, culled, quad, static_cast<uint32_t>(channels));

    if (cubemapStereo)
        state->keywords.Enable(kKeywordStereoCubemapRenderOn);
    if (forceCullOff)
        device.SetForceCullMode(-1);
    if (GetCameraServiceHooks().releaseTemporaryTexture != nullptr)
        for (const int32_t texture : releases.textures)
            if (texture != 0)
                GetCameraServiceHooks().releaseTemporaryTexture(texture);
}

namespace
{
void DeferredLightingPass(DeferredRenderLoop& loop, const DeferredLightList& lights, Material& material, const GBufferTargets& targets,
                          RenderSurfaceBase* depth, bool hdr, const float fade[4])
{
    Camera& camera = *loop.context->camera;
    GfxDevice& device = GetGfxDevice();
    LoadLightMeshes();
    if (targets.textures[2] != 0)
    {
        SetGlobalRenderTexture("_CameraNormalsTexture", targets.textures[2]);
        SetGlobalRenderTexture("_LastCameraNormalsTexture", targets.textures[2]);
    }
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    device.SetUserBackfaceMode(false);
    GfxStencilState off;
    DeviceStencilState* stencilOff = device.CreateStencilState(off);
    {
        DeviceMVPMatricesState saved(device);
        Matrix4x4f identity;
        identity.SetIdentity();
        device.SetWorldMatrix(identity);
        ExecuteCameraEventPoint(camera, kCameraEventBeforeLighting);
        DeferredLightDraw draw;
        draw.context = loop.context;
        draw.stencilLayers = &loop.stencilLayers;
        draw.material = &material;
        draw.lightBuffer = targets.textures[3];
        draw.depth = depth;
        draw.hdr = hdr;
        draw.fade = fade;
        draw.someFallbackReceivesShadows = loop.someFallbackReceivesShadows;
        for (const DeferredLightEntry& entry : lights.entries)
            DrawDeferredLight(draw, entry);
        if (lights.mainLight.light != nullptr)
            DrawDeferredLight(draw, lights.mainLight);
        if (PassStateContext* state = GetPassStateContextPtr())
            ClearShadowKeywords(*state);
        device.SetStencilState(stencilOff, 0);
        ExecuteCameraEventPoint(camera, kCameraEventAfterLighting);
    }
    device.SetWireframe(wireframe);
}

void DeferredFinalPass(DeferredRenderLoop& loop, Material& material, int32_t target, int32_t lightBuffer, RenderSurfaceBase* depth)
{
    Camera& camera = *loop.context->camera;
    GfxDevice& device = GetGfxDevice();
    device.SetUserBackfaceMode(false);
    if (target != 0)
        BindRenderTextures(device, &target, 1, depth, 0);
    else
        device.SetBackBufferActive();
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    SetGlobalFloat("_StencilNonBackground", 128.0f);
    ClearCamera(camera, true);
    SetGlobalRenderTexture("_LightBuffer", lightBuffer);
    ExecuteCameraEventPoint(camera, kCameraEventBeforeFinalPass);
    if (PassStateContext* state = GetPassStateContextPtr())
    {
        const float scale[2] = {1, 1}, offset[2] = {0, 0};
        BlitWithMaterial(*state, 0, target, 0, material, 1, kBlitKeepViewport, -1, scale, offset);
    }
    ExecuteCameraEventPoint(camera, kCameraEventAfterFinalPass);
    device.SetWireframe(wireframe);
}
} // namespace

int32_t TakeScreenDepthStandIn(GfxDevice& device)
{
    const uint32_t renderer = device.GetRenderer();
    CameraServiceHooks& hooks = GetCameraServiceHooks();
    if ((renderer != kGfxRendererOpenGLES3x && renderer != kGfxRendererOpenGLCore) || hooks.getTemporaryTexture == nullptr ||
        hooks.releaseTemporaryTexture == nullptr)
        return 0;
    TemporaryTextureRequest request;
    request.depthFormat = 2;
    request.colorFormat = 1;
    return hooks.getTemporaryTexture(request);
}

int ClassifyDrawKeyChange(const DeferredDrawKey& next, const DeferredDrawKey& previous, bool withStencil)
{
    if (next.material != previous.material)
        return 3;
    if (next.pass != previous.pass)
        return 4;
    if (next.flags != previous.flags)
    {
        const uint32_t diff = next.flags ^ previous.flags;
        if ((diff & (1u << 15)) != 0)
            return 5;
        if ((diff & (1u << 17)) != 0)
            return 6;
        return 1;
    }
    if (next.lightmapIndex != previous.lightmapIndex)
        return 14;
    if (!withStencil || next.stencilRef == previous.stencilRef)
        return 0;
    return ((next.stencilRef ^ previous.stencilRef) & 0xF) != 0 ? 8 : 1;
}

void BeginDeferredBatch(DrawBatcher& batcher, GfxDevice& device, PassStateContext& state, const DeferredDrawKey& key,
                        const RenderNode& node, SharedMaterialData& material, Shader* shader, Pass& pass, int passIndex,
                        const LightmapTable* lightmaps, int shadowmaskMode)
{
    batcher.Flush();
    if ((key.flags & (1u << 16)) != 0)
        state.keywords.Enable(kKeywordLODFadeCrossfade);
    else
        state.keywords.Disable(kKeywordLODFadeCrossfade);
    SetMirrorSign(device, (node.transformType & 4) != 0);
    if (lightmaps != nullptr)
    {
        const uint16_t indices[2] = {node.lightmapIndex, node.dynamicLightmapIndex};
        SetLightmapTextures(*lightmaps, indices, state, device, lightmaps->staticLightmaps.empty());
        SetShadowMaskTexture(shadowmaskMode == 1, *lightmaps, indices, state, device, true);
    }
    batcher.ApplyPass(material, shader, pass, passIndex, 0, false);
}

bool CompareDeferredObjects(const DeferredSortParameters& parameters, const ObjectDrawRecord& a, const ObjectDrawRecord& b)
{
    if (a.sortingKey != b.sortingKey)
        return a.sortingKey < b.sortingKey;
    if (a.queue != b.queue)
        return a.queue < b.queue;
    const RenderNode& na = parameters.queue->GetNode(a.nodeIndex);
    const RenderNode& nb = parameters.queue->GetNode(b.nodeIndex);
    const bool sa = na.staticBatchSubMeshCount != 0, sb = nb.staticBatchSubMeshCount != 0;
    if (sa != sb)
        return sa;
    if (sa)
    {
        if (a.materialKey != b.materialKey)
            return a.materialKey < b.materialKey;
        if (na.batchWord != nb.batchWord)
            return static_cast<int32_t>(na.batchWord) < static_cast<int32_t>(nb.batchWord);
        return na.staticBatchFirstSubMesh < nb.staticBatchFirstSubMesh;
    }
    if (parameters.distanceSort && TopByte(a.distanceKey) != TopByte(b.distanceKey))
        return TopByte(a.distanceKey) < TopByte(b.distanceKey);
    if (na.lightmapIndex != nb.lightmapIndex)
        return na.lightmapIndex < nb.lightmapIndex;
    if (a.materialKey != b.materialKey)
        return a.materialKey < b.materialKey;
    if (a.instancingBatchKey != b.instancingBatchKey)
        return a.instancingBatchKey > b.instancingBatchKey;
    if (a.distanceKey != b.distanceKey)
        return a.distanceKey > b.distanceKey;
    if (parameters.legacyTieBreak && na.tieBreak != nb.tieBreak)
        return na.tieBreak > nb.tieBreak;
    return false;
}

bool DeferredDistanceSort(int opaqueSortMode)
{
    if (opaqueSortMode == 1)
        return true;
    if (opaqueSortMode == 2)
        return false;
    return GetGraphicsCaps().hasHiddenSurfaceRemoval == 0;
}

int32_t GBufferStencilReference(const StencilLayerTable& table, uint32_t layer, uint16_t lightmapIndex, int probeMode)
{
    const int32_t bit = layer < 32 ? table.BitOfLayer(static_cast<int>(layer)) : -1;
    const int32_t layerBit = bit >= 0 ? 1 << bit : 0;
    return layerBit | (probeMode < 2 && lightmapIndex >= 0xFFFE ? 192 : 128);
}

DeferredLightStates ComputeDeferredLightStates(const CulledLight& culled, const StencilLayerTable& table)
{
    DeferredLightStates s;
    const int type = culled.light != nullptr ? culled.light->m_Type : kLightDirectional;
    const bool local = type == kLightSpot || type == kLightPoint;
    s.drawAsQuad = (culled.nearPlaneCrossing && culled.farPlaneCrossing) || type == kLightDirectional || !local;
    s.stencilPrepass = !culled.nearPlaneCrossing && !culled.farPlaneCrossing && culled.bakeCategory == 0 && local;
    s.excludedBits = ExcludedLayerBits(culled.cullingMask, table);
    const int32_t base = culled.bakeCategory == 1 ? 192 : 128;
    s.readMask = static_cast<int32_t>(s.excludedBits) | base;
    s.writeMask = 0xFF;
    s.reference = base;
    if (s.stencilPrepass)
    {
        s.writeMask = 16;
        s.readMask |= 16;
        s.zeroOnPass = true;
        s.reference = base + 16;
    }
    if (culled.nearPlaneCrossing && !culled.farPlaneCrossing && local)
    {
        s.cullMode = 1;
        s.depthFunc = 5;
    }
    return s;
}

void RunDeferredShading(CameraRenderContext& context, const std::vector<ObjectDrawRecord>& opaque, std::vector<ObjectDrawRecord>& fallback,
                        const CullResults& results, int32_t& depthTexture, int32_t& depthNormalsTexture, bool& depthCopied)
{
    depthTexture = depthNormalsTexture = 0;
    depthCopied = false;
    if (context.camera == nullptr || context.scene == nullptr)
        return;
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr)
        return;
    BuiltinShaderSettings& deferredSettings = settings->SettingsForBuiltinKind(kBuiltinShaderDeferred);
    PrepareBuiltinShaderMaterial(deferredSettings, g_DeferredMaterial, 2);
    Material* deferred = deferredSettings.m_Mode != 0 ? g_DeferredMaterial : nullptr;
    if (deferred == nullptr)
        return;
    PassStateContext* global = GetPassStateContextPtr();
    const ShaderKeywordSet savedKeywords = global != nullptr ? global->keywords : ShaderKeywordSet();
    Camera& camera = *context.camera;
    GfxDevice& device = GetGfxDevice();

    DeferredRenderLoop* loop = VIVOV_NEW(DeferredRenderLoop, kMemTempJobAlloc);
    loop->context = &context;
    loop->flags = IsDynamicBatchingEnabled() ? 2 : 0;
    loop->objects = opaque;
    loop->order.resize(opaque.size());
    for (size_t i = 0; i < opaque.size(); ++i)
        loop->order[i] = static_cast<uint32_t>(i);
    DeferredSortParameters sortParameters;
    sortParameters.queue = &context.Queue();
    sortParameters.distanceSort = DeferredDistanceSort(camera.GetOpaqueSortMode());
    std::sort(loop->objects.begin(), loop->objects.end(),
              [&sortParameters](const ObjectDrawRecord& a, const ObjectDrawRecord& b) { return CompareDeferredObjects(sortParameters, a, b); });
    loop->fallback = &fallback;
    FillLightmapTableFromSettings(loop->lightmaps);
    InitLightProbeContext(loop->lightProbes);

    int mainLightMixed = 0;
    if (results.m_HasMainLight && !results.m_Lights.empty() && results.m_Lights[0].light != nullptr)
        mainLightMixed = results.m_Lights[0].bakeCategory == 1 ? 1 : 0;
    int shadowmaskMode = 0;
    if (results.m_DirectionalShadowMask || results.m_LocalShadowMask)
        shadowmaskMode = GetGraphicsCaps().maxRenderTargets < 5 ? 2 : 1;
    const uint32_t excluded = LayersExcludedByAnyLight(results.m_Lights.data(), results.m_Lights.size());
    const Matrix4x4f& view = context.viewMatrix;
    const Vector3f viewDirection(-view.Get(2, 0), -view.Get(2, 1), -view.Get(2, 2));
    SplitForwardFallback(*loop, excluded, shadowmaskMode, mainLightMixed, viewDirection, GetCurrentQualitySetting().shadowDistance);

    float fade[4];
    SetDeferredShadowFade(results, camera, fade);
    SetDeferredAmbient(device);

    const int32_t target = camera.GetCurrentTargetTexture();
    RenderSurfaceBase* targetColor = nullptr;
    RenderSurfaceBase* depth = nullptr;
    int32_t screenDepth = 0;
    if (target != 0)
        GetRenderTextureSurfaces(target, targetColor, depth);
    else if ((screenDepth = TakeScreenDepthStandIn(device)) != 0)
        GetRenderTextureSurfaces(screenDepth, targetColor, depth);
    else
        depth = device.GetBackBufferDepthSurface();
    BuiltinShaderSettings& reflectionSettings = settings->SettingsForBuiltinKind(kBuiltinShaderDeferredReflections);
    PrepareBuiltinShaderMaterial(reflectionSettings, g_ReflectionsMaterial, 1);
    if (g_ReflectionsMaterial != nullptr && reflectionSettings.m_Mode != 0)
        loop->flags |= 1;
    ChooseGBufferReflectionProbes(*loop, results);
    if (global != nullptr)
        global->flag = false;
    const bool hdr = camera.GetTargetIsHDR();
    GBufferTargets targets;
    RenderGBufferPass(*loop, target, hdr, depth, shadowmaskMode, targets);
    depthTexture = targets.textures[0];

    InflateShadowReceiverBounds(loop->receiverBounds);
    DeferredLightList lights;
    BuildDeferredLightList(lights, results, &camera, loop->receiverBounds);

    // The fall-back objects' depth joins the G-buffer depth: the camera's depth texture and the
    // main light's screen-space shadow read it.
    const CulledLight* mainLight = lights.mainLight.light;
    const bool mainLightShadowed =
        mainLight != nullptr && mainLight->light != nullptr && mainLight->light->m_Type == kLightDirectional && mainLight->light->m_Shadows.m_Type != 0;
    const bool wantsDepth = (camera.GetDepthTextureMode() & 1) != 0;
    if (GetGraphicsCaps().hasNativeDepthTexture != 0 && (wantsDepth || mainLightShadowed))
    {
        RenderDepthPrepass(context, fallback, &targets.textures[0], 1, depth, wantsDepth);
        if (hdr && target != 0)
            BindRenderTextures(device, &target, 1, depth, 0);
    }
    const int32_t copy = CreateDeferredDepthTarget(device, camera, depth);
    if (copy != 0)
    {
        depthTexture = copy;
        depthCopied = true;
    }
    if (global != nullptr)
        SetCameraDepthTextures(*global, copy, depth, GetGraphicsCaps().hasNativeDepthTexture != 0);
    const char* const gbufferNames[5] = {"_CameraGBufferTexture0", "_CameraGBufferTexture1", "_CameraGBufferTexture2", "_CameraGBufferTexture3",
                                         "_CameraGBufferTexture4"};
    for (int i = 0; i < targets.count; ++i)
        SetGlobalRenderTexture(gbufferNames[i], targets.textures[i]);

    if ((loop->flags & 1) != 0)
    {
        const int32_t reflections = DeferredReflectionsPass(context, *g_ReflectionsMaterial, depth, hdr);
        AddReflectionsToLightBuffer(context, *g_ReflectionsMaterial, reflections, targets.textures[3], hdr);
    }
    device.GetBuiltinParamValuesForWriting().SetVector(kShaderVecLightmapFade, BuiltinVectorValue{fade[0], fade[1], fade[2], fade[3]});
    DeferredLightingPass(*loop, lights, *deferred, targets, depth, hdr, fade);
    if (global != nullptr)
        global->flag = true;

    if (hdr)
    {
        ExecuteCameraEventPoint(camera, kCameraEventBeforeFinalPass);
        ExecuteCameraEventPoint(camera, kCameraEventAfterFinalPass);
    }
    else
    {
        if (screenDepth != 0)
        {
            // The screen takes the deferred depth and stencil: the final pass tests the stencil,
            // and the sky and the transparent objects test the depth.
            device.ResolveDepthSurface(depth, device.GetBackBufferDepthSurface());
            depth = device.GetBackBufferDepthSurface();
        }
        DeferredFinalPass(*loop, *deferred, target, targets.textures[3], depth);
    }
    if (screenDepth != 0 && hdr)
        device.ResolveDepthSurface(depth, device.GetBackBufferDepthSurface());
    if (screenDepth != 0)
        GetCameraServiceHooks().releaseTemporaryTexture(screenDepth);
    if ((camera.GetDepthTextureMode() & 2) != 0)
        depthNormalsTexture = CombineDepthNormals(context);
    if (target != 0)
        BindRenderTextures(device, &target, 1, depth, 0);
    else
        device.SetBackBufferActive();
    if (camera.GetResetStencilAfterLighting())
        ClearStencilAfterLighting(device);
    device.SetViewMatrix(context.viewMatrix);
    device.SetUserBackfaceMode(false);
    device.GetBuiltinParamValuesForWriting().vectors[kShaderVecWorldTransformParams].w = 1.0f;
    ReleaseDeferredLightList(lights);
    device.ReleaseThreadsafeObject(loop);
    if (global != nullptr)
        global->keywords = savedKeywords;
}
