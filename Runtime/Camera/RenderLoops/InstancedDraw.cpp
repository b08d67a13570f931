#include "Runtime/Camera/RenderLoops/InstancedDraw.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/MeshDeviceData.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
constexpr uint32_t kLightProbeRows = 0x7F0;   // rows 4-10
constexpr uint32_t kOcclusionRow = 1u << 11;
constexpr uint32_t kLightmapRows = 3u << 12;  // rows 12-13
constexpr uint32_t kObjectMatrixRows = 3u << 14;

uint32_t RoundUp(uint32_t value, uint32_t multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}

SharedMaterialData* LayoutMaterial(const InstancingLayout& layout)
{
    // The layout only points at the material; the fill jobs take their own reference.
    return const_cast<SharedMaterialData*>(layout.materialProperties);
}

void RestoreDeclaredSizes(GfxDevice& device, const InstancingLayout& layout, const uint64_t* keys)
{
    if (layout.runtimeSized)
        device.UpdateConstantBufferBindings(keys, layout.cbKeys.data(), static_cast<int>(layout.cbKeys.size()), 0);
}
} // namespace

uint32_t GetInstanceUnitLayout(uint32_t builtinMask, uint32_t& lightProbeOffset, uint32_t& occlusionOffset, uint32_t& lightmapOffset)
{
    uint32_t w = 1;
    lightProbeOffset = occlusionOffset = lightmapOffset = 0;
    if ((builtinMask & kLightProbeRows) != 0)
    {
        lightProbeOffset = w;
        w += 7;
    }
    if ((builtinMask & kOcclusionRow) != 0)
    {
        occlusionOffset = w;
        w += 1;
    }
    if ((builtinMask & kLightmapRows) != 0)
    {
        lightmapOffset = w;
        w += 2;
    }
    return w;
}

void ComputeInstancedRuns(const RenderNodeQueue& queue, const InstanceUnit* units, uint32_t w, uint32_t n, uint32_t b,
                          dynamic_array<InstancedRun>& runs)
{
    runs.clear();
    if (n < 2)
    {
        runs.push_back(InstancedRun{0, n, 0, true});
        return;
    }
    InstancedRun run{0, 0, 0, true};
    uintptr_t key = queue.GetNode(units[0].words[0]).meshKey;
    uint32_t subMesh = units[0].words[1];
    for (uint32_t i = 1; i < n; ++i)
    {
        const InstanceUnit& u = units[static_cast<size_t>(i) * w];
        const bool full = (i - run.first) + run.offset == b;
        const bool matches = queue.GetNode(u.words[0]).meshKey == key && u.words[1] == subMesh;
        if (matches && !full)
            continue;
        run.count = i - run.first;
        runs.push_back(run);
        const uint32_t offset = full ? 0 : run.offset + run.count;
        run = InstancedRun{i, 0, offset, !matches};
        key = queue.GetNode(u.words[0]).meshKey;
        subMesh = u.words[1];
    }
    run.count = n - run.first;
    runs.push_back(run);
}

void AllocateInstancedConstantBuffers(GfxDevice& device, const InstancingLayout& layout, uint64_t* previousKeys, uint64_t* keys, void** blocks,
                                      uint32_t* byteCounts, uint32_t count)
{
    const InstancingCapsState& caps = GetInstancingCaps();
    const int bufferCount = static_cast<int>(layout.cbKeys.size());
    uint32_t length = count;
    if (layout.runtimeSized && (caps.flags & kInstancingRuntimeArraySize) != 0)
        length = std::min(layout.maxInstances, RoundUp(count, 32));
    for (int b = 0; b < bufferCount; ++b)
    {
        const InstancedProperty& e = layout.entries[layout.lastEntries[static_cast<size_t>(b)]];
        const uint32_t tail = e.offset + e.ElementSize() * e.components;
        byteCounts[b] = (count - 1) * e.stride + tail;
        if (layout.runtimeSized)
        {
            const uint32_t size = (caps.flags & kInstancingExactBufferSizes) != 0 ? byteCounts[b] : RoundUp((length - 1) * e.stride + tail, 2048);
            keys[b] = (keys[b] & 0xFFFFFFFFull) | (static_cast<uint64_t>(size) << 32);
        }
    }
    if (layout.runtimeSized)
    {
        device.UpdateConstantBufferBindings(previousKeys, keys, bufferCount, static_cast<int>(length));
        std::memcpy(previousKeys, keys, sizeof(uint64_t) * static_cast<size_t>(bufferCount));
    }
    device.AllocateConstantBufferData(blocks, byteCounts, bufferCount);
}

void DrawInstancedNodes(GfxDevice& device, const InstancingLayout& layout, const RenderNodeQueue& queue, const InstanceUnit* units, uint32_t unitCount,
                        PrepareInstanceDrawFunction prepare, int channels)
{
    const RenderNode* nodes = &queue.GetNode(0);
    const RenderNode& firstNode = nodes[units[0].words[0]];
    if ((layout.builtinMask & kObjectMatrixRows) == 0)
        device.SetWorldMatrixAndType(firstNode.localToWorld, firstNode.transformType);
    else
        device.SetOddNegativeScale((firstNode.transformType & 4) != 0);

    uint32_t lightProbeOffset, occlusionOffset, lightmapOffset;
    const uint32_t w = GetInstanceUnitLayout(layout.builtinMask, lightProbeOffset, occlusionOffset, lightmapOffset);
    const uint32_t n = unitCount / w;
    const uint32_t b = layout.maxInstances;
    if (n == 0 || b == 0)
        return;
    dynamic_array<InstancedRun> runs(kMemTempAlloc);
    ComputeInstancedRuns(queue, units, w, n, b, runs);

    const int bufferCount = static_cast<int>(layout.cbKeys.size());
    dynamic_array<uint64_t> previousKeys(layout.cbKeys, kMemTempAlloc);
    dynamic_array<uint64_t> keys(layout.cbKeys, kMemTempAlloc);
    dynamic_array<uint32_t> byteCounts(static_cast<size_t>(bufferCount), 0u, kMemTempAlloc);
    dynamic_array<void*> blocks(static_cast<size_t>(bufferCount), nullptr, kMemTempAlloc);
    ShaderPropertySheet perDraw(kMemTempAlloc);
    const FastPropertyName baseInstance = FastPropertyName::FromID(GetBaseInstanceIDProperty());
    perDraw.SetFloat(baseInstance, 0.0f);

    InstancedDrawBuffers prepared;
    DrawBuffersRange subDraw;
    bool preparedOK = false;
    for (const InstancedRun& run : runs)
    {
        if (run.offset == 0)
        {
            const uint32_t m = std::min(b, n - run.first);
            AllocateInstancedConstantBuffers(device, layout, previousKeys.data(), keys.data(), blocks.data(), byteCounts.data(), m);
            InstanceNodeSource source;
            source.units.assign(units + static_cast<size_t>(run.first) * w, units + static_cast<size_t>(run.first + m) * w);
            source.unitsPerInstance = w;
            source.lightProbeOffset = lightProbeOffset;
            source.occlusionOffset = occlusionOffset;
            source.lightmapOffset = lightmapOffset;
            source.nodes = nodes;
            JobFence fence;
            ScheduleInstancedNodeFillJob(fence, layout, reinterpret_cast<uint8_t* const*>(blocks.data()), 0, m, LayoutMaterial(layout),
                                         std::move(source));
            // The queue completes the fence before it releases the nodes the job reads.
            const_cast<RenderNodeQueue&>(queue).AddFence(fence);
            device.SubmitConstantBufferData(&fence, blocks.data(), keys.data(), byteCounts.data(), bufferCount);
        }
        if (run.setup)
        {
            const InstanceUnit& u = units[static_cast<size_t>(run.first) * w];
            int extra = 0;
            prepared = InstancedDrawBuffers();
            subDraw = DrawBuffersRange();
            preparedOK = prepare != nullptr && prepare(queue, nodes[u.words[0]], channels, static_cast<int>(u.words[1]), prepared, subDraw, extra);
        }
        if (!preparedOK)
            continue;
        perDraw.SetFloat(baseInstance, static_cast<float>(run.offset) + 0.5f);
        device.SetShaderProperties(perDraw);
        subDraw.instanceCount = run.count;
        subDraw.baseInstance = run.offset;
        DrawBuffersSimple(device, prepared.indexBuffer, prepared.streams, prepared.streamCount, &subDraw, 1, prepared.declaration);
    }
    RestoreDeclaredSizes(device, layout, keys.data());
}

void DrawInstancedFromArrays(GfxDevice& device, const InstancingLayout& layout, ShaderPropertySheet& arrays, const InstancedLighting& lighting,
                             const InstancedDrawBuffers& mesh, const DrawBuffersRange& subMesh)
{
    device.SetOddNegativeScale(false);
    const FastPropertyName kObjectToWorldArray("vivov_ObjectToWorldArray");
    const int matrices = arrays.FindIndex(kObjectToWorldArray, kShaderPropMatrix);
    const uint32_t instanceCount = matrices >= 0 ? (arrays.GetDescriptorAt(matrices) >> kShaderPropArraySizeShift) & kShaderPropArraySizeMask : 0;
    InstanceArraySource source;
    source.Init(&arrays, lighting.shA, lighting.shB, lighting.occlusion, lighting.occlusionChannel);

    ShaderPropertySheet perDraw(kMemTempAlloc);
    perDraw.SetFloat(FastPropertyName::FromID(GetBaseInstanceIDProperty()), 0.0f);
    const int valueEnd = arrays.GetTypeStart(kShaderPropTexture);
    for (int i = 0; i < valueEnd; ++i)
    {
        const InstancedPropertyKindMap::Entry* kind = layout.kinds.Find(arrays.GetNameAt(i));
        if (kind == layout.kinds.end() || kind->second != kInstancedKindOrdinary)
            continue;
        const int type = i < arrays.GetTypeStart(kShaderPropVector) ? kShaderPropFloat : i < arrays.GetTypeStart(kShaderPropMatrix) ? kShaderPropVector : kShaderPropMatrix;
        const uint32_t d = arrays.GetDescriptorAt(i);
        perDraw.SetArray(FastPropertyName::FromID(arrays.GetNameAt(i)), type, arrays.GetValueBytes() + (d & kShaderPropOffsetMask),
                         static_cast<int>((d >> kShaderPropArraySizeShift) & kShaderPropArraySizeMask));
    }
    for (int i = valueEnd; i < static_cast<int>(arrays.GetPropertyCount()); ++i)
    {
        const FastPropertyName name = FastPropertyName::FromID(arrays.GetNameAt(i));
        if (i < arrays.GetTypeStart(kShaderPropBuffer))
        {
            if (const ShaderTextureSlot* slot = arrays.GetTextureSlot(name))
                perDraw.SetTextureSlot(name, *slot);
        }
        else
        {
            uint32_t handle = 0;
            std::memcpy(&handle, arrays.GetValueBytes() + (arrays.GetDescriptorAt(i) & kShaderPropOffsetMask), 4);
            perDraw.SetBuffer(name, handle);
        }
    }
    device.SetShaderProperties(perDraw);

    // Every chunk draws from position 0 of its own buffers.
    const int bufferCount = static_cast<int>(layout.cbKeys.size());
    dynamic_array<uint64_t> previousKeys(layout.cbKeys, kMemTempAlloc);
    dynamic_array<uint64_t> keys(layout.cbKeys, kMemTempAlloc);
    dynamic_array<uint32_t> byteCounts(static_cast<size_t>(bufferCount), 0u, kMemTempAlloc);
    dynamic_array<void*> blocks(static_cast<size_t>(bufferCount), nullptr, kMemTempAlloc);
    for (uint32_t first = 0; first < instanceCount && layout.maxInstances != 0; first += layout.maxInstances)
    {
        const uint32_t count = std::min(instanceCount - first, layout.maxInstances);
        AllocateInstancedConstantBuffers(device, layout, previousKeys.data(), keys.data(), blocks.data(), byteCounts.data(), count);
        JobFence fence;
        ScheduleInstancedArrayFillJob(fence, layout, reinterpret_cast<uint8_t* const*>(blocks.data()), first, count, LayoutMaterial(layout), source);
        device.SubmitConstantBufferData(&fence, blocks.data(), keys.data(), byteCounts.data(), bufferCount);
        DrawBuffersRange draw = subMesh;
        draw.instanceCount = count;
        draw.baseInstance = 0;
        DrawBuffersSimple(device, mesh.indexBuffer, mesh.streams, mesh.streamCount, &draw, 1, mesh.declaration);
    }
    RestoreDeclaredSizes(device, layout, keys.data());
}

bool PrepareInstancedPrewarm(GfxDevice& device, const InstancingLayout& layout)
{
    if (!layout.runtimeSized)
        return false;
    const int bufferCount = static_cast<int>(layout.cbKeys.size());
    dynamic_array<uint64_t> previousKeys(layout.cbKeys, kMemTempAlloc);
    dynamic_array<uint64_t> keys(layout.cbKeys, kMemTempAlloc);
    dynamic_array<uint32_t> byteCounts(static_cast<size_t>(bufferCount), 0u, kMemTempAlloc);
    dynamic_array<void*> blocks(static_cast<size_t>(bufferCount), nullptr, kMemTempAlloc);
    AllocateInstancedConstantBuffers(device, layout, previousKeys.data(), keys.data(), blocks.data(), byteCounts.data(), layout.maxInstances);
    // One instance of defaults: an empty sheet serves as the arrays and as the material.
    ShaderPropertySheet* empty = VIVOV_NEW(ShaderPropertySheet, kMemTempAlloc, kMemTempAlloc);
    InstanceArraySource source;
    source.Init(empty, nullptr, nullptr, nullptr, 0);
    source.noGroupMask = 0x1004;
    empty->Release();
    FillInstancedConstantBuffersFromArrays(layout.entries.data(), layout.entries.size(), layout.groupMask, reinterpret_cast<uint8_t* const*>(blocks.data()),
                                           0, 1, source.sheet, source);
    device.SubmitConstantBufferData(nullptr, blocks.data(), keys.data(), byteCounts.data(), bufferCount);
    return true;
}

bool PrewarmInstancedShaderVariant(GfxDevice& device, SubProgram* const applied[6], void (*draw)(void* user), void* user)
{
    const GpuProgramParameters* stages[6];
    for (int i = 0; i < 6; ++i)
        stages[i] = applied[i] != nullptr ? applied[i]->parameters : nullptr;
    InstancingLayout layout;
    layout.BuildForStages(stages);
    if (!layout.IsUsable() || !PrepareInstancedPrewarm(device, layout))
        return false;
    if (UsesRuntimeInstancingArraySize())
    {
        for (uint32_t count = 32; count - 32 < layout.maxInstances; count += 32)
        {
            device.UpdateConstantBufferBindings(nullptr, nullptr, 0, static_cast<int>(std::min(count, layout.maxInstances)));
            draw(user);
        }
    }
    else
    {
        device.UpdateConstantBufferBindings(nullptr, nullptr, 0, 32);
        draw(user);
    }
    device.UpdateConstantBufferBindings(nullptr, nullptr, 0, 0);
    return true;
}

void SetInstancedDrawFromMesh(const MeshDrawBuffers& buffers, const MeshDrawRange& range, InstancedDrawBuffers& out, DrawBuffersRange& subDraw)
{
    out.indexBuffer = buffers.indexBuffer;
    out.streamCount = static_cast<int>(std::min<uint32_t>(buffers.streamCount, 4));
    for (int s = 0; s < out.streamCount; ++s)
        out.streams[s] = {buffers.streams[s].buffer, buffers.streams[s].stride};
    out.declaration = buffers.declaration;
    subDraw = DrawBuffersRange();
    subDraw.topology = range.topology;
    subDraw.firstIndexByte = range.firstByte;
    subDraw.indexCount = range.indexCount;
    subDraw.baseVertex = range.baseVertex;
    subDraw.firstVertex = range.firstVertex;
    subDraw.vertexCount = range.vertexCount;
}
