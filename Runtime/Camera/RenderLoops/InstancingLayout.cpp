#include "Runtime/Camera/RenderLoops/InstancingLayout.h"

#include <algorithm>
#include <cstdio>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
InstancingCapsState s_InstancingCaps;

const InstancedBuiltinArray s_BuiltinArrays[kInstancedBuiltinCount] = {
    {"vivov_RenderingLayer", "vivov_RenderingLayerArray", 1, "float", 0},
    {"vivov_LODFade", "vivov_LODFadeArray", 2, "float2", 0},
    {"vivov_SpriteFlipArray", "vivov_SpriteFlipArray", 2, "float2", 2},
    {"vivov_SpriteRendererColorArray", "vivov_SpriteRendererColorArray", 4, "float4", 0},
    {"vivov_SHAr", "vivov_SHArArray", 4, "float4", 3},
    {"vivov_SHAg", "vivov_SHAgArray", 4, "float4", 0},
    {"vivov_SHAb", "vivov_SHAbArray", 4, "float4", 0},
    {"vivov_SHBr", "vivov_SHBrArray", 4, "float4", 4},
    {"vivov_SHBg", "vivov_SHBgArray", 4, "float4", 0},
    {"vivov_SHBb", "vivov_SHBbArray", 4, "float4", 0},
    {"vivov_SHC", "vivov_SHCArray", 4, "float4", 0},
    {"vivov_ProbesOcclusion", "vivov_ProbesOcclusionArray", 4, "float4", 0},
    {"vivov_LightmapST", "vivov_LightmapSTArray", 4, "float4", 2},
    {"vivov_DynamicLightmapST", "vivov_DynamicLightmapSTArray", 4, "float4", 0},
    {"vivov_ObjectToWorldArray", "vivov_ObjectToWorldArray", 16, "float4x4", 2},
    {"vivov_WorldToObjectArray", "vivov_WorldToObjectArray", 16, "float4x4", 0},
};

void InitInstancingCapsCallback()
{
    InitInstancingCaps();
}
} // namespace

const InstancingCapsState& GetInstancingCaps()
{
    return s_InstancingCaps;
}

void InitInstancingCapsFor(uint32_t renderer, const GraphicsCaps& caps)
{
    InstancingCapsState& s = s_InstancingCaps;
    s.flags = 0;
    s.maxInstancesPerDraw = 0xFFFFFFFFu;
    if ((caps.shaderCaps & kShaderCapsInstancing) == 0)
        return;
    s.flags = kInstancingSupported;
    s.maxConstantBufferSize = std::min<uint32_t>(65536u, static_cast<uint32_t>(std::max(caps.maxConstantBufferSize, 0)));
    static const uint32_t kConstantBufferRenderers[] = {2, 11, 13, 14, 16, 17, 18, 21, 22, 23};
    if (s.maxConstantBufferSize == 0 ||
        std::find(std::begin(kConstantBufferRenderers), std::end(kConstantBufferRenderers), renderer) == std::end(kConstantBufferRenderers))
        return;
    s.flags |= kInstancingConstantBuffers;
    if (renderer == 16 || renderer == 21 || renderer == 22)
        s.flags |= kInstancingExactBufferSizes;
    if (renderer == 11 || renderer == 17)
    {
        s.flags |= kInstancingRuntimeArraySize;
        s.maxInstancesPerDraw = static_cast<uint32_t>(caps.gles.maxInstancesPerDraw);
    }
}

void InitInstancingCaps()
{
    // The current device: the capabilities are announced once it is installed.
    GfxDevice* device = GetGfxDevicePtr();
    InitInstancingCapsFor(device != nullptr ? device->GetRenderer() : kGfxRendererNull, GetGraphicsCaps());
}

void RegisterInstancingCapsCallback()
{
    if (!GetGraphicsCapsInitializedCallbacks().IsRegistered(&InitInstancingCapsCallback))
        GetGraphicsCapsInitializedCallbacks().Register(&InitInstancingCapsCallback);
}

void UnregisterInstancingCapsCallback()
{
    GetGraphicsCapsInitializedCallbacks().Unregister(&InitInstancingCapsCallback);
}

bool IsInstancingSupported()
{
    return (s_InstancingCaps.flags & kInstancingSupported) != 0;
}

bool UsesRuntimeInstancingArraySize()
{
    const uint32_t both = kInstancingConstantBuffers | kInstancingRuntimeArraySize;
    return (s_InstancingCaps.flags & both) == both;
}

void SetInstancingKeywords(ShaderKeywordSet& keywords, int mode)
{
    uint64_t& w = keywords.words[0];
    w &= ~((uint64_t(1) << kInstancingKeywordBit) | (uint64_t(1) << kProceduralInstancingKeywordBit));
    if (mode == 1)
        w |= uint64_t(1) << kInstancingKeywordBit;
    else if (mode == 2)
        w |= uint64_t(1) << kProceduralInstancingKeywordBit;
}

const InstancedBuiltinArray* GetInstancedBuiltinArrays()
{
    return s_BuiltinArrays;
}

void GetInstancedBuiltinIDs(int32_t propertyIDs[kInstancedBuiltinCount], int32_t arrayIDs[kInstancedBuiltinCount])
{
    // Interned on each call: the ids belong to the registry alive now.
    for (int r = 0; r < kInstancedBuiltinCount; ++r)
    {
        propertyIDs[r] = PropertyNameRegistryExists() ? FastPropertyName(s_BuiltinArrays[r].propertyName).index : -1;
        arrayIDs[r] = PropertyNameRegistryExists() ? FastPropertyName(s_BuiltinArrays[r].arrayName).index : -1;
    }
}

int32_t GetBaseInstanceIDProperty()
{
    return PropertyNameRegistryExists() ? FastPropertyName("vivov_BaseInstanceID").index : -1;
}

// ---- the kinds map ----

const InstancedPropertyKindMap::Entry* InstancedPropertyKindMap::Find(int32_t id) const
{
    const Entry* it = std::lower_bound(m_Entries.begin(), m_Entries.end(), id, [](const Entry& e, int32_t v) { return e.first < v; });
    return it != m_Entries.end() && it->first == id ? it : m_Entries.end();
}

void InstancedPropertyKindMap::SortAndUnique()
{
    std::stable_sort(m_Entries.begin(), m_Entries.end(), [](const Entry& a, const Entry& b) { return a.first < b.first; });
    Entry* last = std::unique(m_Entries.begin(), m_Entries.end(), [](const Entry& a, const Entry& b) { return a.first == b.first; });
    m_Entries.resize_uninitialized(static_cast<size_t>(last - m_Entries.begin()));
}

// ---- the layout ----

InstancingLayout::InstancingLayout() = default;

void InstancingLayout::Reset()
{
    runtimeSized = (s_InstancingCaps.flags & kInstancingConstantBuffers) != 0;
    maxInstances = 0xFFFFFFFFu;
    builtinMask = 0;
    materialProperties = nullptr;
    kinds.Clear();
    cbKeys.clear_dealloc();
    lastEntries.clear_dealloc();
    entries.clear_dealloc();
    groupMask = 0;
}

void InstancingLayout::BuildForStages(const GpuProgramParameters* const stageParameters[6])
{
    Build(stageParameters, 6);
}

int InstancingLayout::AddConstantBuffer(int32_t nameID, int32_t size)
{
    const uint64_t key = static_cast<uint32_t>(nameID) | (static_cast<uint64_t>(static_cast<uint32_t>(size)) << 32);
    for (size_t i = 0; i < cbKeys.size(); ++i)
        if (cbKeys[i] == key)
            return static_cast<int>(i);
    cbKeys.push_back(key);
    return static_cast<int>(cbKeys.size() - 1);
}

int InstancingLayout::AddProperty(int32_t id, int cb, int32_t typeCode, int rows, int columns, int structSize, int offset)
{
    size_t at = 0;
    while (at < entries.size() && (entries[at].cb < cb || (entries[at].cb == cb && entries[at].offset < offset)))
        ++at;
    InstancedProperty p;
    p.id = id;
    p.cb = static_cast<uint8_t>(cb);
    for (int r = 0; r < kInstancedBuiltinCount; ++r)
        if (m_BuiltinArrayIDs[r] == id && id != -1)
        {
            p.id = m_BuiltinPropertyIDs[r];
            p.builtin = static_cast<uint8_t>(r);
            break;
        }
    if (at < entries.size() && entries[at].cb == cb && entries[at].offset == offset)
        return -1;
    uint8_t base;
    switch (typeCode)
    {
    case kShaderParamFloat: base = kInstancedFloat; break;
    case kShaderParamHalf: base = kInstancedHalf; break;
    case kShaderParamInt:
    case kShaderParamUInt: base = kInstancedInt; break;
    default: return -1;
    }
    const uint8_t shape = rows >= 2 ? kInstancedMatrix : (columns != 1 ? kInstancedVector : kInstancedScalar);
    p.type = static_cast<uint8_t>(base | (shape << 4));
    p.components = static_cast<uint8_t>(rows * columns);
    p.stride = static_cast<uint16_t>(structSize != 0 ? structSize : static_cast<int>(p.ElementSize()) * p.components);
    p.offset = static_cast<uint16_t>(offset);
    entries.insert(entries.begin() + at, p);
    return static_cast<int>(at);
}

void InstancingLayout::FindContiguousBuiltinGroups()
{
    const InstancedBuiltinArray* rows = GetInstancedBuiltinArrays();
    size_t i = 0;
    while (i < entries.size())
    {
        const InstancedProperty& e = entries[i];
        const int n = e.builtin != kInstancedNotBuiltin ? rows[e.builtin].groupSize : 0;
        bool complete = n >= 1 && i + static_cast<size_t>(n) <= entries.size();
        for (int k = 1; complete && k < n; ++k)
        {
            const InstancedProperty& prev = entries[i + k - 1];
            const InstancedProperty& cur = entries[i + k];
            complete = cur.builtin == e.builtin + k && cur.cb == prev.cb && cur.BaseType() == prev.BaseType() && cur.stride == prev.stride &&
                       cur.offset == prev.End();
        }
        if (complete)
        {
            groupMask |= 1u << e.builtin;
            i += static_cast<size_t>(n);
        }
        else
            ++i;
    }
}

void InstancingLayout::ComputeLastEntries()
{
    lastEntries.resize_initialized(cbKeys.size(), 0u);
    int previousCB = -1;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const InstancedProperty& e = entries[i];
        if (e.cb != previousCB)
        {
            lastEntries[e.cb] = static_cast<uint32_t>(i);
            previousCB = e.cb;
        }
        else if (e.End() > entries[lastEntries[e.cb]].End())
            lastEntries[e.cb] = static_cast<uint32_t>(i);
    }
}

void InstancingLayout::Build(const GpuProgramParameters* const* params, int count)
{
    Reset();
    GetInstancedBuiltinIDs(m_BuiltinPropertyIDs, m_BuiltinArrayIDs);
    for (int s = 0; s < count; ++s)
    {
        if (params[s] == nullptr)
            continue;
        for (const GpuProgramParameters::ConstantBufferParameter& cb : params[s]->constantBuffers)
        {
            if (cb.kind != 1)
                continue;
            const char* cbName = FastPropertyName::FromID(cb.nameID).GetName();
            if (!cb.members.empty())
            {
                char message[256];
                std::snprintf(message, sizeof(message), "Instancing: CB '%s' has non-struct arrays. Ignoring.", cbName);
                DebugStringToFile(message, "", 217, kScriptingWarning);
                continue;
            }
            if (cb.structs.empty())
                continue;
            if (runtimeSized && !(cb.structs.size() == 1 && cb.structs[0].arraySize == 2))
                runtimeSized = false;
            const int cbIndex = AddConstantBuffer(cb.nameID, cb.size);
            for (const GpuProgramParameters::StructParameter& st : cb.structs)
            {
                if (st.arraySize < 1)
                {
                    char message[256];
                    std::snprintf(message, sizeof(message), "Instancing: Ignore non-array property '%s' declared in CB '%s'.",
                                  FastPropertyName::FromID(st.nameID).GetName(), cbName);
                    DebugStringToFile(message, "", 239, kScriptingWarning);
                    continue;
                }
                maxInstances = std::min(maxInstances, static_cast<uint32_t>(st.arraySize));
                for (const GpuProgramParameters::StructMember& m : st.members)
                {
                    const int at = AddProperty(m.nameID, cbIndex, m.type, m.rows, m.columns, st.structSize, st.index + m.index);
                    if (at < 0)
                        continue;
                    const InstancedProperty& e = entries[static_cast<size_t>(at)];
                    if (e.builtin != kInstancedNotBuiltin)
                        builtinMask |= 1u << e.builtin;
                    else
                        kinds.Add(e.id, e.Shape());
                }
            }
        }
    }
    if (maxInstances == 0xFFFFFFFFu)
        return;
    if (builtinMask != 0)
        FindContiguousBuiltinGroups();
    ComputeLastEntries();
    if (runtimeSized)
    {
        maxInstances = s_InstancingCaps.maxInstancesPerDraw;
        for (size_t b = 0; b < cbKeys.size(); ++b)
        {
            const InstancedProperty& last = entries[lastEntries[b]];
            const uint32_t room = s_InstancingCaps.maxConstantBufferSize - last.offset;
            maxInstances = std::min(maxInstances, last.stride != 0 ? room / last.stride : 0u);
        }
    }
    for (int s = 0; s < count; ++s)
    {
        if (params[s] == nullptr)
            continue;
        for (const GpuProgramParameters::ValueParameter& v : params[s]->values)
            kinds.Add(v.nameID, kInstancedKindOrdinary);
        for (const GpuProgramParameters::ConstantBufferParameter& cb : params[s]->constantBuffers)
            if (cb.kind != 1)
                for (const GpuProgramParameters::ValueParameter& v : cb.members)
                    kinds.Add(v.nameID, kInstancedKindOrdinary);
    }
    kinds.SortAndUnique();
}

bool InstancingLayout::IsPropertySheetCompatible(const ShaderPropertySheet& sheet) const
{
    const int textureStart = sheet.GetTypeStart(kShaderPropTexture);
    if (static_cast<size_t>(textureStart) < sheet.GetPropertyCount())
        return false;
    for (int i = 0; i < textureStart; ++i)
    {
        const uint32_t descriptor = sheet.GetDescriptorAt(i);
        const uint32_t arraySize = (descriptor >> kShaderPropArraySizeShift) & kShaderPropArraySizeMask;
        if (arraySize != 1)
            return false;
        const InstancedPropertyKindMap::Entry* e = kinds.Find(sheet.GetNameAt(i));
        if (e == kinds.end())
            continue;
        const int section = i < sheet.GetTypeStart(kShaderPropVector) ? kInstancedKindScalar
                            : i < sheet.GetTypeStart(kShaderPropMatrix) ? kInstancedKindVector
                                                                        : kInstancedKindMatrix;
        if (e->second != section)
            return false;
    }
    return true;
}
