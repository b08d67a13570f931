#include "Runtime/Camera/RenderLoops/DepthPass.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/CameraRender.h"
#include "Runtime/Camera/LightSettingsBlock.h"
#include "Runtime/Camera/RenderLoops/CameraRenderLoop.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/RenderLoopJobs.h"
#include "Runtime/Camera/RenderLoops/RenderPathSwitches.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PassStateContext.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTagRegistry.h"

uint64_t ComputeDepthPassDrawKey(const RenderNode& node, int subShader, float depth, uint32_t materialSortID)
{
    uint32_t depthBits;
    std::memcpy(&depthBits, &depth, sizeof(depthBits));
    const bool staticBatched = node.staticBatchSubMeshCount != 0;
    const uint64_t geometry = static_cast<uint64_t>(node.meshKey);
    uint64_t key = static_cast<uint64_t>(subShader & 0xFF) << 56;
    key |= (staticBatched ? (geometry & 0x3FFFu) : 0x3FFFu) << 42;
    key |= static_cast<uint64_t>(depthBits >> 22) << 32;
    key |= static_cast<uint64_t>((materialSortID >> 1) & 0xFFu) << 24;
    key |= static_cast<uint64_t>(node.staticBatchFirstSubMesh & 0xFFu) << 16;
    key |= geometry & 0xFFFFu;
    return key;
}

namespace
{
int32_t MaterialQueue(const RenderNode& node, int slot, Shader* shader)
{
    const int32_t value = node.materials[slot].renderQueue;
    if (value >= 0)
        return value;
    const RuntimeShader* runtime = shader->GetRuntimeShader();
    return runtime != nullptr ? runtime->queue : 2000;
}

uint32_t SubMeshOf(const RenderNode& node, uint32_t materialIndex)
{
    uint32_t offset = materialIndex;
    if (node.staticBatchSubMeshCount != 0)
        offset = std::min<uint32_t>(offset, node.staticBatchSubMeshCount - 1u);
    return node.staticBatchFirstSubMesh + offset;
}

float ViewDepth(const Matrix4x4f& view, const Vector3f& centre)
{
    return view.Get(2, 0) * centre.x + view.Get(2, 1) * centre.y + view.Get(2, 2) * centre.z + view.Get(2, 3);
}

// Depth entries from (node, material slot, depth) candidates.
void AddDepthEntry(const RenderNode& node, uint32_t nodeIndex, uint32_t slot, float depth, Shader* replacement, int32_t replacementTag,
                   std::vector<DepthPassEntry>& out)
{
    SharedMaterialData* material = node.materials[slot].shared;
    if (material == nullptr || material->shader == nullptr)
        return;
    if (MaterialQueue(node, static_cast<int>(slot), material->shader) > 2500)
        return;
    const int subShader = FindReplacementSubShader(*material->shader, replacement, replacementTag, 0);
    if (subShader < 0)
        return;
    Shader* used = replacement != nullptr ? replacement : material->shader;
    int passIndex = 0;
    if (used->GetShadowCasterPass(subShader, passIndex) == nullptr)
        return;
    DepthPassEntry e;
    e.key = ComputeDepthPassDrawKey(node, subShader, depth, static_cast<uint32_t>(material->ownerInstanceID));
    e.nodeIndex = nodeIndex;
    e.subShader = static_cast<uint32_t>(subShader);
    e.shader = used;
    e.materialIndex = slot;
    out.push_back(e);
}

void SortDepthEntries(std::vector<DepthPassEntry>& entries)
{
    std::sort(entries.begin(), entries.end(), [](const DepthPassEntry& a, const DepthPassEntry& b) {
        if (a.key != b.key)
            return a.key < b.key;
        if (a.materialIndex != b.materialIndex)
            return a.materialIndex < b.materialIndex;
        return a.nodeIndex < b.nodeIndex;
    });
}

class DepthPassLoop : public GfxDeviceAsyncCommand::Arg
{
public:
    explicit DepthPassLoop(RenderSceneSnapshot& scene) : Arg(kMemTempJobAlloc), m_Scene(scene) { m_Scene.Retain(); }
    ~DepthPassLoop() override { m_Scene.Release(); }
    RenderSceneSnapshot& m_Scene;
    std::vector<DepthPassEntry> m_Entries;
    Matrix4x4f m_ViewMatrix;
    int32_t m_ShadowProjection = 0;
    bool m_DynamicBatching = true;
    bool m_Instancing = true;
    // Replacement only: every pass of the chosen sub-shader.
    bool m_Replacement = false;
};

void DepthPassScratchJob(GfxDeviceAsyncCommand::ArgScratch& scratch, const GfxDeviceAsyncCommand::Arg& loopBase)
{
    const DepthPassLoop& loop = static_cast<const DepthPassLoop&>(loopBase);
    GfxDevice& device = *scratch.device;
    PassStateContext& state = scratch.shaderState;
    const RenderNodeQueue& queue = loop.m_Scene.m_Queue;
    DrawBatcher batcher(state, queue, device, loop.m_DynamicBatching, loop.m_Instancing, false);
    device.SetViewMatrix(loop.m_ViewMatrix);
    BuiltinShaderParamValues& values = device.GetBuiltinParamValuesForWriting();
    if (!loop.m_Replacement)
    {
        BuiltinVectorValue bias = values.vectors[kShaderVecLightShadowBias];
        bias.x = 0.0f;
        bias.z = 0.0f;
        values.SetVector(kShaderVecLightShadowBias, bias);
        SetShadowKeywords(state, kLightDirectional, 1, loop.m_ShadowProjection, false, false);
    }
    const DepthPassEntry* previous = nullptr;
    for (int32_t i = scratch.begin; i < scratch.begin + scratch.end; ++i)
    {
        const DepthPassEntry& e = loop.m_Entries[static_cast<size_t>(i)];
        const RenderNode& node = queue.GetNode(e.nodeIndex);
        SharedMaterialData& material = *node.materials[e.materialIndex].shared;
        const uint32_t subMesh = SubMeshOf(node, e.materialIndex);
        if (loop.m_Replacement)
        {
            batcher.Flush();
            device.SetOddNegativeScale((node.transformType & 4) != 0);
            const RuntimeShader* runtime = e.shader->GetRuntimeShader();
            if (runtime == nullptr || e.subShader >= runtime->subShaders.size())
                continue;
            const SubShader& sub = *runtime->subShaders[e.subShader];
            for (size_t p = 0; p < sub.passes.size(); ++p)
                batcher.ApplyPassAndDraw(material, e.shader, *sub.passes[p], static_cast<int>(p), e.nodeIndex, subMesh, 0);
            continue;
        }
        const RenderNode* last = previous != nullptr ? &queue.GetNode(previous->nodeIndex) : nullptr;
        const bool sameState = previous != nullptr && previous->shader == e.shader && previous->subShader == e.subShader &&
                               node.materials[e.materialIndex].shared == last->materials[previous->materialIndex].shared &&
                               (last->transformType & 4) == (node.transformType & 4) && (last->lodFade != 0.0f) == (node.lodFade != 0.0f);
        if (!sameState || batcher.CanJoinBatch(node, 0) != kBatchJoins)
        {
            batcher.Flush();
            device.SetOddNegativeScale((node.transformType & 4) != 0);
            if (node.lodFade != 0.0f)
                state.keywords.Enable(kKeywordLODFadeCrossfade);
            else
                state.keywords.Disable(kKeywordLODFadeCrossfade);
            int passIndex = 0;
            Pass* pass = e.shader->GetShadowCasterPass(static_cast<int>(e.subShader), passIndex);
            if (pass == nullptr)
                continue;
            batcher.ApplyPass(material, e.shader, *pass, passIndex, 0, false);
        }
        batcher.AddDraw(e.nodeIndex, subMesh);
        previous = &e;
    }
    batcher.Flush();
    batcher.FinishPass();
    device.SetOddNegativeScale(false);
}

void RunPassLoop(DepthPassLoop* loop, PassStateContext& state)
{
    GfxDevice& device = GetGfxDevice();
    const int count = static_cast<int>(loop->m_Entries.size());
    const std::vector<RenderJobRange> ranges = SplitDepthPassRenderJobs(count, device.GetParallelRenderJobCount(count));
    std::vector<GfxDeviceAsyncCommand::ArgScratch*> scratches;
    for (const RenderJobRange& range : ranges)
    {
        GfxDeviceAsyncCommand::ArgScratch* scratch = VIVOV_NEW(GfxDeviceAsyncCommand::ArgScratch, kMemTempJobAlloc, kMemTempJobAlloc, state);
        scratch->begin = range.start;
        scratch->end = range.end - range.start; // a count for these scratches
        scratches.push_back(scratch);
    }
    JobFence none;
    ExecuteRenderJobs(device, static_cast<int>(scratches.size()), &DepthPassScratchJob, scratches.data(), *loop, none);
    for (GfxDeviceAsyncCommand::ArgScratch* scratch : scratches)
        scratch->Release();
    device.ReleaseThreadsafeObject(loop);
}

DepthPassLoop* NewDepthLoop(RenderSceneSnapshot& scene, bool noDynamicBatching)
{
    DepthPassLoop* loop = VIVOV_NEW(DepthPassLoop, kMemTempJobAlloc, scene);
    loop->m_ViewMatrix = GetGfxDevice().GetViewMatrix();
    loop->m_ShadowProjection = GetCurrentQualitySetting().shadowProjection;
    loop->m_DynamicBatching = IsDynamicBatchingEnabled() && !noDynamicBatching;
    return loop;
}
} // namespace

void BuildDepthPassEntries(const RenderSceneSnapshot& scene, const Matrix4x4f& viewMatrix, Shader* replacement, int32_t replacementTag,
                           std::vector<DepthPassEntry>& out)
{
    out.clear();
    const RenderNodeQueue& queue = scene.m_Queue;
    for (size_t i = 0; i < queue.GetSize(); ++i)
    {
        const RenderNode& node = queue.GetNode(i);
        // Shadows-only renderers are not drawn by cameras.
        if ((node.rendererFlags & 0xC0u) == 0xC0u || node.materialCount == 0)
            continue;
        const float depth = ViewDepth(viewMatrix, node.worldBounds.m_Center);
        for (int slot = 0; slot < node.materialCount; ++slot)
            AddDepthEntry(node, static_cast<uint32_t>(i), static_cast<uint32_t>(slot), depth, replacement, replacementTag, out);
    }
    SortDepthEntries(out);
}

void RenderDepthPassForAllNodes(RenderSceneSnapshot& scene, Shader* replacement, int32_t replacementTag, bool noDynamicBatching,
                                PassStateContext& state)
{
    if (scene.m_Queue.GetSize() == 0)
        return;
    DepthPassLoop* loop = NewDepthLoop(scene, noDynamicBatching);
    BuildDepthPassEntries(scene, loop->m_ViewMatrix, replacement, replacementTag, loop->m_Entries);
    RunPassLoop(loop, state);
}

void RenderDepthPassForList(const std::vector<ObjectDrawRecord>& objects, RenderSceneSnapshot& scene, Shader* replacement,
                            int32_t replacementTag, bool noDynamicBatching, PassStateContext& state)
{
    if (objects.empty())
        return;
    DepthPassLoop* loop = NewDepthLoop(scene, noDynamicBatching);
    for (const ObjectDrawRecord& object : objects)
    {
        const RenderNode& node = scene.m_Queue.GetNode(object.nodeIndex);
        if (object.MaterialSlot() < node.materialCount)
            AddDepthEntry(node, object.nodeIndex, static_cast<uint32_t>(object.MaterialSlot()), object.distanceKey, replacement, replacementTag,
                          loop->m_Entries);
    }
    SortDepthEntries(loop->m_Entries);
    RunPassLoop(loop, state);
}

namespace
{
struct ReplacementEntry
{
    DepthPassEntry entry;
    uint32_t sortingKey = 0;
    uint16_t tieBreak = 0;
};

void AddReplacementEntry(const RenderNode& node, uint32_t nodeIndex, uint32_t slot, float depth, Shader& shader, int32_t tag,
                         std::vector<ReplacementEntry>& out)
{
    SharedMaterialData* material = node.materials[slot].shared;
    if (material == nullptr || material->shader == nullptr)
        return;
    const int subShader = FindReplacementSubShader(*material->shader, &shader, tag, 0);
    if (subShader < 0)
        return;
    ReplacementEntry r;
    r.entry.key = ComputeDepthPassDrawKey(node, subShader, depth, static_cast<uint32_t>(material->ownerInstanceID));
    r.entry.nodeIndex = nodeIndex;
    r.entry.subShader = static_cast<uint32_t>(subShader);
    r.entry.shader = &shader;
    r.entry.materialIndex = slot;
    r.sortingKey = node.sortingKey;
    r.tieBreak = node.tieBreak;
    out.push_back(r);
}

void RunReplacement(std::vector<ReplacementEntry>& entries, RenderSceneSnapshot& scene, PassStateContext& state)
{
    std::sort(entries.begin(), entries.end(), [](const ReplacementEntry& a, const ReplacementEntry& b) {
        if (a.sortingKey != b.sortingKey)
            return a.sortingKey < b.sortingKey;
        if (a.entry.key != b.entry.key)
            return a.entry.key < b.entry.key;
        if (a.tieBreak != b.tieBreak)
            return a.tieBreak > b.tieBreak;
        return a.entry.nodeIndex < b.entry.nodeIndex;
    });
    DepthPassLoop* loop = NewDepthLoop(scene, false);
    loop->m_Replacement = true;
    for (const ReplacementEntry& r : entries)
        loop->m_Entries.push_back(r.entry);
    RunPassLoop(loop, state);
}
} // namespace

void RenderReplacementPassForAllNodes(RenderSceneSnapshot& scene, Shader& shader, const char* tagName, PassStateContext& state)
{
    if (scene.m_Queue.GetSize() == 0)
        return;
    const int32_t tag = ShaderTagRegistry::GetID(tagName);
    const Matrix4x4f view = GetGfxDevice().GetViewMatrix();
    std::vector<ReplacementEntry> entries;
    for (size_t i = 0; i < scene.m_Queue.GetSize(); ++i)
    {
        const RenderNode& node = scene.m_Queue.GetNode(i);
        if ((node.rendererFlags & 0xC0u) == 0xC0u)
            continue;
        const float depth = ViewDepth(view, node.worldBounds.m_Center);
        for (int slot = 0; slot < node.materialCount; ++slot)
            AddReplacementEntry(node, static_cast<uint32_t>(i), static_cast<uint32_t>(slot), depth, shader, tag, entries);
    }
    RunReplacement(entries, scene, state);
}

void RenderReplacementPassForList(const std::vector<ObjectDrawRecord>& objects, RenderSceneSnapshot& scene, Shader& shader,
                                  const char* tagName, PassStateContext& state)
{
    if (objects.empty())
        return;
    const int32_t tag = ShaderTagRegistry::GetID(tagName);
    std::vector<ReplacementEntry> entries;
    for (const ObjectDrawRecord& object : objects)
    {
        const RenderNode& node = scene.m_Queue.GetNode(object.nodeIndex);
        if (object.MaterialSlot() < node.materialCount)
            AddReplacementEntry(node, object.nodeIndex, static_cast<uint32_t>(object.MaterialSlot()), object.distanceKey, shader, tag, entries);
    }
    RunReplacement(entries, scene, state);
}
