#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRender.h"
#include "Runtime/Camera/CameraRenderSetup.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/PerDrawState.h"
#include "Runtime/Camera/RenderLoops/RenderLoopJobs.h"
#include "Runtime/Camera/RenderLoops/RenderPathSwitches.h"
#include "Runtime/Camera/RenderLoops/RendererLightLists.h"
#include "Runtime/Camera/LightSettingsBlock.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Camera/Shadows/ForwardShadows.h"
#include "Runtime/Camera/Shadows/ScreenSpaceShadows.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PassStateContext.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTagRegistry.h"

namespace
{
// Runtime shader sub-shader index per path bit: 0 vertex-lit, 1 lightmapped vertex-lit, 2 forward.
enum
{
    kSubShaderPathVertex = 0,
    kSubShaderPathVertexLM = 1,
    kSubShaderPathForward = 2,
};

// The loop object: what the scratch jobs share.
class ForwardShaderRenderLoop : public GfxDeviceAsyncCommand::Arg
{
public:
    ForwardShaderRenderLoop() : Arg(kMemTempJobAlloc) {}
    ~ForwardShaderRenderLoop() override
    {
        CameraServiceHooks& hooks = GetCameraServiceHooks();
        if (m_GrabPassMap != nullptr && hooks.destroyGrabPassMap != nullptr)
            hooks.destroyGrabPassMap(m_GrabPassMap);
    }
    CameraRenderContext* m_Context = nullptr; // not counted; each scratch counts its own
    std::vector<ObjectDrawRecord> m_Objects;
    std::vector<ForwardLightSet> m_LightSets;
    // Per object: the two reflection probes it is shaded with; and the scene's default record.
    std::vector<ReflectionProbeBlend> m_ReflectionProbes;
    ReflectionProbeBlend m_DefaultReflectionProbes;
    std::vector<ForwardPassEntry> m_Passes;
    SphericalHarmonicsL2 m_Ambient;
    LightmapTable m_Lightmaps;
    // The render settings' default spot cookie and the built-in attenuation texture, for lights
    // without a cookie.
    LightPassTextures m_LightTextures;
    uint8_t m_Flags = 0; // bit 1 dynamic batching, bit 2 instancing allowed, bit 4 a grab pass is listed
    ForwardShadows m_Shadows;
    void* m_GrabPassMap = nullptr;
};

class ForwardShaderRenderLoopScratch : public GfxDeviceAsyncCommand::ArgScratch
{
public:
    ForwardShaderRenderLoopScratch(const PassStateContext& state, CameraRenderContext* context)
        : ArgScratch(kMemTempJobAlloc, state), m_Context(context)
    {
        m_Context->AddRef();
    }
    // The forward scratch releases its render-context reference instead of forgetting the device.
    void ReleaseAfterRun() override
    {
        ReleaseCameraRenderContextReference(m_Context);
        m_Context = nullptr;
    }
    CameraRenderContext* m_Context;
    bool m_IsLast = false;
};

bool IsLightmappedNode(const RenderNode& node)
{
    return node.lightmapIndex < 0xFFFE;
}

bool AnyPixelAdditional(const ForwardLightSet& set)
{
    return set.pixelCount > 0;
}

void ForwardScratchJob(GfxDeviceAsyncCommand::ArgScratch& base, const GfxDeviceAsyncCommand::Arg& loopBase)
{
    ForwardShaderRenderLoopScratch& scratch = static_cast<ForwardShaderRenderLoopScratch&>(base);
    const ForwardShaderRenderLoop& loop = static_cast<const ForwardShaderRenderLoop&>(loopBase);
    GfxDevice& device = *scratch.device;
    const RenderNodeQueue& queue = loop.m_Context->Queue();
    PassStateContext& state = scratch.shaderState;
    DrawBatcher batcher(state, queue, device, (loop.m_Flags & 2) != 0, (loop.m_Flags & 4) != 0, false);
    batcher.SetGrabPassMap(loop.m_GrabPassMap);
    LODFadeState lodFade;
    lodFade.Init(batcher);
    LightmapSTTracker lightmapST(batcher);
    MainLightColourTracker mainLight(batcher);
    SHState sh;
    InitSHState(sh, device, state);
    ReflectionProbeBlend probes;
    InitReflectionProbeState(probes, device, loop.m_DefaultReflectionProbes);

    const bool savedScissorOn = device.IsScissorEnabled();
    const GfxRectInt savedScissor = device.GetScissorRect();
    bool scissored = false;
    const ForwardPassEntry* previous = nullptr;
    for (int32_t e = scratch.begin; e < scratch.end; ++e)
    {
        const ForwardPassEntry& entry = loop.m_Passes[static_cast<size_t>(e)];
        const ObjectDrawRecord& object = loop.m_Objects[entry.objectIndex];
        const RenderNode& node = queue.GetNode(object.nodeIndex);
        const RenderNodeMaterial& slot = node.materials[object.MaterialSlot()];
        const ForwardLightSet& lights = loop.m_LightSets[entry.objectIndex];
        const int type = entry.PassType();
        // Set the pass up again when anything of the draw state differs from the last draw.
        bool setUp = previous == nullptr || type == kLightModeForwardAdd || previous->PassType() == kLightModeForwardAdd ||
                     previous->pass != entry.pass;
        if (!setUp)
        {
            const ObjectDrawRecord& last = loop.m_Objects[previous->objectIndex];
            const RenderNode& lastNode = queue.GetNode(last.nodeIndex);
            setUp = last.materialKey != object.materialKey || last.shader != object.shader || last.subShader != object.subShader ||
                    (lastNode.transformType & 4) != (node.transformType & 4) || (lastNode.lodFade != 0.0f) != (node.lodFade != 0.0f) ||
                    lastNode.receiveShadows != node.receiveShadows ||
                    !loop.m_LightSets[previous->objectIndex].SameAs(lights) || batcher.CanJoinBatch(node, 0) != kBatchJoins;
        }
        // The probe cubes are bound with the pass: a change of probes sets the pass up again.
        const bool probesChange = type != kLightModeForwardAdd && !(loop.m_ReflectionProbes[entry.objectIndex] == probes);
        setUp = setUp || probesChange;
        if (setUp)
        {
            batcher.Flush();
            if (node.lodFade != 0.0f)
                state.keywords.Enable(kKeywordLODFadeCrossfade);
            else
                state.keywords.Disable(kKeywordLODFadeCrossfade);
            device.SetOddNegativeScale((node.transformType & 4) != 0);
        }
        // Per-draw trackers.
        if (probesChange)
        {
            ApplyReflectionProbes(batcher, loop.m_ReflectionProbes[entry.objectIndex]);
            probes = loop.m_ReflectionProbes[entry.objectIndex];
        }
        lightmapST.Set(node);
        if (type == kLightModeVertexLM)
            SetLightmapMatrix(device, node);
        lodFade.Set(node.lodFade);
        if (type == kLightModeForwardBase)
        {
            if (sh.neutral || std::memcmp(&sh.constants, &lights.sh, sizeof(sh.constants)) != 0)
            {
                SetSH(batcher, state, lights.sh, false);
                sh.constants = lights.sh;
                sh.neutral = false;
            }
            mainLight.SetBeforePass(lights);
        }
        else if (!sh.neutral)
        {
            SHShaderConstants neutral;
            neutral.SetDefault();
            SetSH(batcher, state, neutral, false);
            sh.constants = neutral;
            sh.neutral = true;
        }
        if (type == kLightModeForwardAdd)
        {
            // One draw per additional pixel light.
            for (int i = 0; i < lights.pixelCount; ++i)
            {
                const CulledLight& light = *lights.lights[static_cast<size_t>(i)];
                if (light.light != nullptr)
                {
                    float weight = lights.occlusion[static_cast<size_t>(i)];
                    if (i == lights.pixelCount - 1)
                        weight *= lights.pixelFade;
                    state.keywords.words[0] = SetupLightForPass(*light.light, state.keywords.words[0], device.GetBuiltinParamValuesForWriting(),
                                                                state.properties, loop.m_LightTextures, weight);
                    // A local light only touches its screen rectangle.
                    scissored = light.light->m_Type != kLightDirectional;
                    if (scissored)
                    {
                        batcher.Flush();
                        SetLightScissorRect(light.screenRects, true, device.GetViewport(), true, device.GetViewport().width, device);
                    }
                    if (loop.m_Shadows.renderMaps && node.receiveShadows)
                        SetupLightShadowForDraw(loop.m_Shadows, device, state, light);
                    else
                        ClearShadowKeywords(state);
                }
                batcher.ApplyPassAndDraw(*slot.shared, object.shader, *entry.pass, entry.PassIndex(), object.nodeIndex, object.subMesh, 0);
                if (scissored)
                {
                    EnableLightScissor(savedScissorOn, savedScissor, device);
                    scissored = false;
                }
            }
            previous = &entry;
            continue;
        }
        if (setUp)
        {
            if (type == kLightModeForwardBase)
            {
                SetupForwardBaseLights(lights, device, state, loop.m_LightTextures);
                if (loop.m_Shadows.renderMaps && node.receiveShadows && lights.mainLight != nullptr)
                    SetupLightShadowForDraw(loop.m_Shadows, device, state, *lights.mainLight);
                else
                    ClearShadowKeywords(state);
            }
            else if (type == kLightModeVertex || type == kLightModeVertexLM)
            {
                device.SetWorldMatrix(Matrix4x4f::identity);
                GatherFixedFunctionLights(lights, device, state);
            }
            // Without lightmap sets only the keywords follow the node's indices.
            const uint16_t indices[2] = {node.lightmapIndex, node.dynamicLightmapIndex};
            SetLightmapTextures(loop.m_Lightmaps, indices, state, device, loop.m_Lightmaps.staticLightmaps.empty());
            batcher.ApplyPass(*slot.shared, object.shader, *entry.pass, entry.PassIndex(), 0, (entry.flags & kForwardPassMultiple) != 0);
        }
        batcher.AddDraw(object.nodeIndex, object.subMesh);
        previous = &entry;
    }
    batcher.Flush();
    batcher.FinishPass();
    EnableLightScissor(savedScissorOn, savedScissor, device);
}

bool PrepareForwardGrab(ForwardShaderRenderLoop& loop, const Pass& pass, const Camera& camera)
{
    CameraServiceHooks& hooks = GetCameraServiceHooks();
    if (hooks.prepareGrabPass == nullptr || hooks.createGrabPassMap == nullptr)
        return false;
    if (loop.m_GrabPassMap == nullptr)
        loop.m_GrabPassMap = hooks.createGrabPassMap();
    return loop.m_GrabPassMap != nullptr && hooks.prepareGrabPass(loop.m_GrabPassMap, pass, camera);
}

int ChooseSubShader(const RuntimeShader& runtime, bool forceVertexLit, bool lightmapped, bool& vertexLit)
{
    vertexLit = false;
    int index = forceVertexLit ? -1 : runtime.bestSubShaderPerPath[kSubShaderPathForward];
    if (index == -1)
    {
        index = runtime.bestSubShaderPerPath[lightmapped ? kSubShaderPathVertexLM : kSubShaderPathVertex];
        vertexLit = index != -1;
    }
    return index;
}
} // namespace

bool IsForwardPassAccepted(bool softVegetation, uint32_t passFlags, int passType, bool lightmapped, bool vertexLit, bool hasAdditionalLights,
                           const std::vector<int32_t>* disabledLightModes)
{
    if ((passFlags & 1u) != 0 && !softVegetation)
        return false;
    bool accepted;
    if (vertexLit)
        accepted = passType == kLightModeAlways || (passType == kLightModeVertex && !lightmapped) || (passType == kLightModeVertexLM && lightmapped);
    else
        accepted = passType == kLightModeAlways || passType == kLightModeForwardBase || (passType == kLightModeForwardAdd && hasAdditionalLights);
    if (!accepted)
        return false;
    if (disabledLightModes != nullptr && passType >= 0 && passType < kLightModeCount)
        if (std::find(disabledLightModes->begin(), disabledLightModes->end(), LightModeTagIDs[passType]) != disabledLightModes->end())
            return false;
    return true;
}

namespace
{
int32_t ShaderIDOf(const ObjectDrawRecord& r)
{
    return r.shader != nullptr ? r.shader->GetInstanceID() : 0;
}

uint32_t LightmapWord(const RenderNode& n)
{
    return static_cast<uint32_t>(n.lightmapIndex) | static_cast<uint32_t>(n.dynamicLightmapIndex) << 16;
}

uint32_t TopDistanceBits(float key)
{
    uint32_t bits;
    std::memcpy(&bits, &key, sizeof(bits));
    return bits >> 24;
}

// Step 4 of both orders: statically batched objects first, and among them material, geometry and
// first sub-mesh decide; answers -1, 1, or 0 when neither is statically batched.
int CompareStaticBatches(const ObjectDrawRecord& A, const ObjectDrawRecord& B, const RenderNode& NA, const RenderNode& NB, bool& decided)
{
    const bool sa = NA.staticBatchSubMeshCount != 0, sb = NB.staticBatchSubMeshCount != 0;
    decided = sa || sb;
    if (sa != sb)
        return sa ? -1 : 1;
    if (!sa)
        return 0;
    if (A.materialKey != B.materialKey)
        return A.materialKey < B.materialKey ? -1 : 1;
    if (NA.batchWord != NB.batchWord)
        return NA.batchWord < NB.batchWord ? -1 : 1;
    if (NA.staticBatchFirstSubMesh != NB.staticBatchFirstSubMesh)
        return NA.staticBatchFirstSubMesh < NB.staticBatchFirstSubMesh ? -1 : 1;
    return 0;
}
// The state order both queues continue with once their own keys tie: coarse depth, lightmap,
// shader, material, pass. Negative, zero or positive as a goes before, ties with or goes after b.
int CompareDrawState(const ForwardSortInputs& in, const ForwardPassEntry& a, const ForwardPassEntry& b, const ObjectDrawRecord& A,
                     const ObjectDrawRecord& B, const RenderNode& NA, const RenderNode& NB)
{
    auto order = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    if (in.coarseDepth && TopDistanceBits(A.distanceKey) != TopDistanceBits(B.distanceKey))
        return order(TopDistanceBits(A.distanceKey), TopDistanceBits(B.distanceKey));
    if (LightmapWord(NA) != LightmapWord(NB))
        return order(LightmapWord(NA), LightmapWord(NB));
    if (ShaderIDOf(A) != ShaderIDOf(B))
        return order(ShaderIDOf(A), ShaderIDOf(B));
    if (A.materialKey != B.materialKey)
        return order(A.materialKey, B.materialKey);
    return order(a.PassIndex(), b.PassIndex());
}
} // namespace

bool ForwardOpaqueLess(const ForwardSortInputs& in, const ForwardPassEntry& a, const ForwardPassEntry& b)
{
    const ObjectDrawRecord& A = (*in.objects)[a.objectIndex];
    const ObjectDrawRecord& B = (*in.objects)[b.objectIndex];
    const RenderNode& NA = in.queue->GetNode(A.nodeIndex);
    const RenderNode& NB = in.queue->GetNode(B.nodeIndex);
    if (A.sortingKey != B.sortingKey)
        return A.sortingKey < B.sortingKey;
    if (A.queue != B.queue)
        return A.queue < B.queue;
    const bool fa = (a.flags & kForwardPassFirst) != 0, fb = (b.flags & kForwardPassFirst) != 0;
    if (fa != fb)
        return fa;
    bool decided = false;
    const int s = CompareStaticBatches(A, B, NA, NB, decided);
    if (decided)
        return s < 0;
    if (const int c = CompareDrawState(in, a, b, A, B, NA, NB); c != 0)
        return c < 0;
    if (A.instancingBatchKey != B.instancingBatchKey)
        return A.instancingBatchKey > B.instancingBatchKey;
    if (A.distanceKey != B.distanceKey)
        return A.distanceKey > B.distanceKey;
    if (NA.tieBreak != NB.tieBreak)
        return NA.tieBreak > NB.tieBreak;
    return a.objectIndex < b.objectIndex;
}

bool ForwardTransparentLess(const ForwardSortInputs& in, const ForwardPassEntry& a, const ForwardPassEntry& b)
{
    const ObjectDrawRecord& A = (*in.objects)[a.objectIndex];
    const ObjectDrawRecord& B = (*in.objects)[b.objectIndex];
    const RenderNode& NA = in.queue->GetNode(A.nodeIndex);
    const RenderNode& NB = in.queue->GetNode(B.nodeIndex);
    if (A.sortingKey != B.sortingKey)
        return A.sortingKey < B.sortingKey;
    if (A.queue != B.queue)
        return A.queue < B.queue;
    if (A.distanceKey != B.distanceKey)
        return A.distanceKey < B.distanceKey;
    if (!(A.sortingGroupWord >= 0xFFFFF000u && B.sortingGroupWord >= 0xFFFFF000u) && A.sortingGroupWord != B.sortingGroupWord)
        return A.sortingGroupWord < B.sortingGroupWord;
    if (NA.tieBreak != NB.tieBreak)
        return NA.tieBreak < NB.tieBreak;
    if (A.nodeIndex == B.nodeIndex && A.materialKey != B.materialKey && A.materialIndex != B.materialIndex)
        return A.materialIndex < B.materialIndex;
    const bool fa = (a.flags & kForwardPassFirst) != 0, fb = (b.flags & kForwardPassFirst) != 0;
    if (fa != fb)
        return fa;
    bool decided = false;
    const int s = CompareStaticBatches(A, B, NA, NB, decided);
    if (decided && s != 0)
        return s < 0;
    if (const int c = CompareDrawState(in, a, b, A, B, NA, NB); c != 0)
        return c < 0;
    return a.objectIndex < b.objectIndex;
}

void RenderForward(CameraRenderContext& context, const std::vector<ObjectDrawRecord>& objects, const CullResults& results, bool opaque,
                   bool noDynamicBatching, bool clearFirst, uint32_t eventOptions)
{
    (void)eventOptions;
    if (context.camera == nullptr || context.scene == nullptr)
        return;
    Camera& camera = *context.camera;
    const QualitySetting& quality = GetCurrentQualitySetting();
    const bool vertexLitForced = results.m_Parameters.m_ResolvedRenderingPath == 0;
    const int pixelLightLimit = vertexLitForced ? 0 : quality.pixelLightCount;
    const RenderNodeQueue& queue = context.Queue();

    ForwardShaderRenderLoop* loop = VIVOV_NEW(ForwardShaderRenderLoop, kMemTempJobAlloc);
    loop->m_Context = &context;
    loop->m_Objects = objects;
    loop->m_LightSets.resize(objects.size());
    if (RenderSettings* settings = GetRenderSettingsPtr())
    {
        loop->m_Ambient = settings->GetAmbientProbeInUse();
        loop->m_LightTextures.defaultSpot = settings->GetSpotCookieTextureID();
    }
    if (Texture2D* attenuation = builtintex::GetAttenuationTexture())
        loop->m_LightTextures.defaultPoint = static_cast<int32_t>(attenuation->GetTextureID());
    FillLightmapTableFromSettings(loop->m_Lightmaps);

    RendererLightLists lightLists;
    BuildRendererLightLists(results.m_Parameters.m_ResolvedRenderingPath, queue, results, lightLists);
    VisibleProbeTable probeTable;
    BuildVisibleProbeTable(results.m_VisibleReflectionProbeRecords, probeTable);
    loop->m_DefaultReflectionProbes = probeTable.defaults;
    loop->m_ReflectionProbes.assign(objects.size(), probeTable.defaults);
    InitForwardShadows(loop->m_Shadows, results, camera, opaque);
    loop->m_Shadows.defaultSpotCookie = loop->m_LightTextures.defaultSpot;
    loop->m_Shadows.attenuationTexture = loop->m_LightTextures.defaultPoint;
    const float viewRow2[4] = {context.viewMatrix.Get(2, 0), context.viewMatrix.Get(2, 1), context.viewMatrix.Get(2, 2), context.viewMatrix.Get(2, 3)};
    RenderPathBuildSwitches& buildSwitches = GetRenderPathBuildSwitches();
    const bool localLightShadows = buildSwitches.hasLocalLightShadows == nullptr || buildSwitches.hasLocalLightShadows();

    for (size_t k = 0; k < loop->m_Objects.size(); ++k)
    {
        ObjectDrawRecord& object = loop->m_Objects[k];
        const RenderNode& node = queue.GetNode(object.nodeIndex);
        const RuntimeShader* runtime = object.shader != nullptr ? object.shader->GetRuntimeShader() : nullptr;
        if (runtime == nullptr)
            continue;
        const bool lightmapped = IsLightmappedNode(node);
        bool vertexLit = false;
        if (object.subShader == -1)
            object.subShader = static_cast<int16_t>(ChooseSubShader(*runtime, vertexLitForced, lightmapped, vertexLit));
        else
            vertexLit = vertexLitForced;
        if (object.subShader < 0 || static_cast<size_t>(object.subShader) >= runtime->subShaders.size())
            continue;
        const SubShader& sub = *runtime->subShaders[static_cast<size_t>(object.subShader)];
        uint32_t flags = (lightmapped ? kForwardLightmapped : 0u) | (vertexLit ? kForwardVertexLit : 0u) |
                         (static_cast<uint32_t>(node.lightProbeUsage != 0 ? 2 : 0) << kForwardSHSourceShift);
        if (!vertexLit && !sub.hasForwardAddPass)
            flags |= kForwardNoPixelAdditional;
        ForwardLightSettings settings;
        settings.flags = flags;
        settings.pixelLightLimit = pixelLightLimit;
        settings.ambient = &loop->m_Ambient;
        ForwardLightInputs inputs;
        inputs.lights = results.m_Lights.data();
        inputs.lightCount = results.m_Lights.size();
        inputs.hasMainLight = results.m_HasMainLight;
        inputs.layer = node.layer;
        inputs.bounds = node.worldBounds;
        const RendererLightEntry* candidates = nullptr;
        int candidateCount = 0;
        lightLists.GetLights(object.nodeIndex, candidates, candidateCount);
        BuildForwardLightSet(loop->m_LightSets[k], candidates, candidateCount, inputs, settings, false, 0.0f);
        ChooseNodeReflectionProbes(probeTable, node.reflectionProbeUsage, node.worldBounds, loop->m_ReflectionProbes[k]);
        {
            const ForwardLightSet& set = loop->m_LightSets[k];
            CollectShadowReceiver(loop->m_Shadows, node, set.mainLight, set.lights.data(), set.pixelCount,
                                  localLightShadows && sub.forwardAddShadows, viewRow2);
        }

        const RenderNodeMaterial& slot = node.materials[object.MaterialSlot()];
        const std::vector<int32_t>* disabled = slot.shared != nullptr ? &slot.shared->disabledPasses : nullptr;
        const bool additional = AnyPixelAdditional(loop->m_LightSets[k]);
        int accepted = 0;
        for (Pass* pass : sub.passes)
            if (IsForwardPassAccepted(quality.softVegetation, 0, pass->lightMode, lightmapped, vertexLit, additional, disabled) && ++accepted >= 2)
                break;
        bool first = true;
        for (size_t j = 0; j < sub.passes.size(); ++j)
        {
            Pass* pass = sub.passes[j];
            if (!IsForwardPassAccepted(quality.softVegetation, 0, pass->lightMode, lightmapped, vertexLit, additional, disabled))
                continue;
            ForwardPassEntry entry;
            entry.pass = pass;
            entry.objectIndex = static_cast<uint32_t>(k);
            entry.flags = static_cast<uint32_t>(j & 0xFF) | static_cast<uint32_t>(pass->lightMode & 0xFF) << kForwardPassTypeShift |
                          (first ? kForwardPassFirst : 0u) | (accepted > 1 ? kForwardPassMultiple : 0u);
            // A grab the loop's map serves; one it cannot serve still runs as an ordinary pass.
            if (pass->kind == Pass::kGrab && PrepareForwardGrab(*loop, *pass, camera))
            {
                entry.flags |= kForwardPassGrab;
                loop->m_Flags |= 16;
            }
            first = false;
            loop->m_Passes.push_back(entry);
        }
    }

    PrepareForwardShadows(loop->m_Shadows, camera, results);

    ForwardSortInputs sortInputs;
    sortInputs.objects = &loop->m_Objects;
    sortInputs.queue = &queue;
    const int sortMode = camera.GetOpaqueSortMode();
    sortInputs.coarseDepth = sortMode == 1 || (sortMode == 0 && GetGraphicsCaps().hasHiddenSurfaceRemoval == 0);
    if (opaque)
        std::sort(loop->m_Passes.begin(), loop->m_Passes.end(),
                  [&sortInputs](const ForwardPassEntry& a, const ForwardPassEntry& b) { return ForwardOpaqueLess(sortInputs, a, b); });
    else
        std::sort(loop->m_Passes.begin(), loop->m_Passes.end(),
                  [&sortInputs](const ForwardPassEntry& a, const ForwardPassEntry& b) { return ForwardTransparentLess(sortInputs, a, b); });

    // Running: the shadow maps first, then the draws.
    GfxDevice& device = GetGfxDevice();
    PassStateContext* global = GetPassStateContextPtr();
    if (global != nullptr)
        RenderForwardShadowMaps(loop->m_Shadows, camera, results, *global);
    device.SetViewMatrix(context.viewMatrix);
    if (clearFirst)
        ClearCamera(camera, false);
    ExecuteCameraEventPoint(camera, opaque ? kCameraEventBeforeForwardOpaque : kCameraEventBeforeForwardAlpha);
    loop->m_Flags = static_cast<uint8_t>((loop->m_Flags & 16) | (IsDynamicBatchingEnabled() && !noDynamicBatching ? 2 : 0) |
                                         (context.cameraType != 4 ? 4 : 0));
    const int itemCount = static_cast<int>(loop->m_Passes.size());
    // A grab copies what the passes before it drew: the list then runs as one job, in order.
    const int jobCount = (loop->m_Flags & 16) != 0 ? 1 : device.GetParallelRenderJobCount(itemCount);
    const std::vector<RenderJobRange> ranges = SplitForwardRenderJobs(itemCount, jobCount, device.GetMinItemsPerRenderJob());
    PassStateContext fallback;
    std::vector<GfxDeviceAsyncCommand::ArgScratch*> scratches;
    for (size_t i = 0; i < ranges.size(); ++i)
    {
        ForwardShaderRenderLoopScratch* scratch = VIVOV_NEW(ForwardShaderRenderLoopScratch, kMemTempJobAlloc, global != nullptr ? *global : fallback, &context);
        scratch->begin = ranges[i].start;
        scratch->end = ranges[i].end;
        scratch->m_IsLast = i + 1 == ranges.size();
        scratches.push_back(scratch);
    }
    JobFence none;
    ExecuteRenderJobs(device, static_cast<int>(scratches.size()), &ForwardScratchJob, scratches.data(), *loop, none);
    for (GfxDeviceAsyncCommand::ArgScratch* scratch : scratches)
        scratch->Release();
    ReleaseForwardShadows(loop->m_Shadows);
    if (global != nullptr && loop->m_Shadows.renderMaps)
        ClearShadowKeywords(*global);
    device.SetViewMatrix(context.viewMatrix);
    ExecuteCameraEventPoint(camera, opaque ? kCameraEventAfterForwardOpaque : kCameraEventAfterForwardAlpha);
    device.ReleaseThreadsafeObject(loop);
}
