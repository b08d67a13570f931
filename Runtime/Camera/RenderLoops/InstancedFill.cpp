#include "Runtime/Camera/RenderLoops/InstancedFill.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Noise.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
InstancedSpriteAccess s_SpriteAccess;

enum FillCellRule
{
    kCellUser,       // the user-property rule
    kCellBuiltin,    // the built-in's own value
    kCellUnhandled,  // logs the Unhandled message
    kCellIgnore,     // logs the Ignore message
};

void LogInstancingProperty(const char* format, int32_t id, int line)
{
    char message[256];
    std::snprintf(message, sizeof(message), format, FastPropertyName::FromID(id).GetName());
    DebugStringToFile(message, "", line, kScriptingWarning);
}

const char kUnhandledMessage[] = "Instancing: Unhandled property '%s'. Values are undefined.";
const char kIgnoreMessage[] = "Instancing: Ignore property '%s' because the data type is not supported. Values are undefined.";

bool IsAcceptedCount(int components)
{
    switch (components)
    {
    case 1: case 2: case 3: case 4: case 6: case 8: case 12: case 16: return true;
    default: return false;
    }
}

// Whether the render-node filler has a value of its own for this built-in (row, alone or as the
// group it starts) at this base type and component count.
bool NodeBuiltinAccepted(int row, bool group, uint8_t base, int components)
{
    if (base == kInstancedInt)
        return false;
    const bool half = base == kInstancedHalf;
    switch (components)
    {
    case 1: return !half && !group && row == kInstancedRenderingLayer;
    case 2: return !group && (row == kInstancedSpriteFlip || (!half && row == kInstancedLODFade));
    case 4:
        return !group && (row == kInstancedSpriteColor || (row >= kInstancedSHAr && row <= kInstancedProbesOcclusion) ||
                          (!half && (row == kInstancedLightmapST || row == kInstancedDynamicLightmapST)));
    case 6: return group && row == kInstancedSpriteFlip;
    case 8: return !half && group && row == kInstancedLightmapST;
    case 12: return group && row == kInstancedSHAr;
    case 16: return (group && row == kInstancedSHBr) || (!half && !group && (row == kInstancedObjectToWorld || row == kInstancedWorldToObject));
    case 32: return !half && group && row == kInstancedObjectToWorld;
    default: return false;
    }
}

FillCellRule NodeCellRule(const InstancedProperty& e, bool group, int components)
{
    const uint8_t base = e.BaseType();
    const bool isColumn = IsAcceptedCount(components) || components == 32;
    if (!isColumn)
        return kCellIgnore;
    if (base == kInstancedInt && components > 4)
        return kCellIgnore;
    if (e.builtin == kInstancedNotBuiltin)
        return components == 32 ? kCellUnhandled : kCellUser;
    return NodeBuiltinAccepted(e.builtin, group, base, components) ? kCellBuiltin : kCellUnhandled;
}

// Writes `components` floats converted to the entry's base type.
void WriteConverted(uint8_t* dst, uint8_t base, const float* values, int components)
{
    switch (base)
    {
    case kInstancedFloat: std::memcpy(dst, values, static_cast<size_t>(components) * 4); break;
    case kInstancedHalf:
        for (int c = 0; c < components; ++c)
        {
            const uint16_t h = FloatToHalf(values[c]);
            std::memcpy(dst + c * 2, &h, 2);
        }
        break;
    default:
        for (int c = 0; c < components; ++c)
        {
            const float v = values[c];
            // Truncation toward zero; out-of-range values saturate instead of being undefined.
            const int32_t i = std::isnan(v) ? 0 : v >= 2147483647.0f ? INT32_MAX : v <= -2147483648.0f ? INT32_MIN : static_cast<int32_t>(v);
            std::memcpy(dst + c * 4, &i, 4);
        }
        break;
    }
}

int ShapeFloatCount(int shape)
{
    return shape == kInstancedMatrix ? 16 : shape == kInstancedVector ? 4 : 1;
}

int ShapePropertyType(int shape)
{
    return shape == kInstancedMatrix ? kShaderPropMatrix : shape == kInstancedVector ? kShaderPropVector : kShaderPropFloat;
}

// Copies up to `components` floats of the value at `offset`, zero-filling what the value lacks.
void ReadSheetValue(const ShaderPropertySheet& sheet, int offset, int available, float* out, int components)
{
    const int n = std::min(available, components);
    std::memcpy(out, sheet.GetValueBytes() + offset, static_cast<size_t>(n) * 4);
    for (int c = n; c < components; ++c)
        out[c] = 0.0f;
}

void DefaultValue(const InstancedProperty& e, float* out, int components)
{
    const float v = e.builtin == kInstancedProbesOcclusion ? 1.0f : 0.0f;
    for (int c = 0; c < components; ++c)
        out[c] = v;
}

void InverseMatrix(const float* m, float* out)
{
    Matrix4x4f in;
    std::memcpy(in.m_Data, m, 64);
    Matrix4x4f inv;
    if (InvertMatrix3DAffine(in, inv))
        std::memcpy(out, inv.m_Data, 64);
    else
        std::memset(out, 0, 64);
}

const ShaderPropertySheet* NodeSheet(const RenderNode& node, uint32_t subMesh, uint32_t& hash)
{
    if (node.multipleSheets)
    {
        const int slot = static_cast<int>(subMesh) - node.firstSubset;
        if (node.sheets != nullptr && slot >= 0 && slot < node.sheetCount)
        {
            hash = node.sheets[slot].contentHash;
            return node.sheets[slot].sheet;
        }
        hash = 0;
        return nullptr;
    }
    hash = node.customPropertiesHash;
    return node.customProperties;
}

// Walks the entries (collapsing complete groups) and calls fill(entry, group, components) for
// each, with the group size known.
template<typename Fill>
void WalkEntries(const InstancedProperty* entries, size_t entryCount, uint32_t groupMask, uint32_t noGroupMask, Fill&& fill)
{
    const InstancedBuiltinArray* rows = GetInstancedBuiltinArrays();
    for (size_t i = 0; i < entryCount; ++i)
    {
        const InstancedProperty& e = entries[i];
        int components = e.components;
        bool group = false;
        if (e.builtin != kInstancedNotBuiltin && (groupMask & (1u << e.builtin)) != 0 && (noGroupMask & (1u << e.builtin)) == 0 &&
            rows[e.builtin].groupSize >= 2 && i + rows[e.builtin].groupSize <= entryCount)
        {
            const int n = rows[e.builtin].groupSize;
            components = 0;
            for (int k = 0; k < n; ++k)
                components += entries[i + static_cast<size_t>(k)].components;
            group = true;
            i += static_cast<size_t>(n - 1);
        }
        fill(e, group, components);
    }
}
} // namespace

void SetInstancedSpriteAccess(const InstancedSpriteAccess& access)
{
    s_SpriteAccess = access;
}

// ---- InstanceArraySource ----

InstanceArraySource::InstanceArraySource()
{
    std::memset(sh, 0, sizeof(sh));
    sh[6][3] = 1.0f;
}

InstanceArraySource::InstanceArraySource(const InstanceArraySource& other) : InstanceArraySource()
{
    *this = other;
}

InstanceArraySource& InstanceArraySource::operator=(const InstanceArraySource& other)
{
    if (this == &other)
        return *this;
    if (other.sheet != nullptr)
        other.sheet->AddRef();
    if (sheet != nullptr)
        sheet->Release();
    noGroupMask = other.noGroupMask;
    sheet = other.sheet;
    std::memcpy(sh, other.sh, sizeof(sh));
    std::memcpy(occlusionProbe, other.occlusionProbe, sizeof(occlusionProbe));
    occlusionChannel = other.occlusionChannel;
    flags = other.flags;
    return *this;
}

InstanceArraySource::~InstanceArraySource()
{
    if (sheet != nullptr)
        sheet->Release();
}

void InstanceArraySource::Init(ShaderPropertySheet* arrays, const float* shA, const float* shB, const float* occlusion, int channel)
{
    if (arrays != nullptr)
        arrays->AddRef();
    if (sheet != nullptr)
        sheet->Release();
    sheet = arrays;
    noGroupMask = 0x1004;
    flags = 0;
    std::memset(sh, 0, sizeof(sh));
    sh[6][3] = 1.0f;
    if (shA != nullptr)
    {
        std::memcpy(sh[0], shA, 48);
        flags |= kFirstOrderSupplied;
    }
    else
        noGroupMask |= 0x10;
    if (shB != nullptr)
    {
        std::memcpy(sh[3], shB, 64);
        flags |= kSecondOrderSupplied;
    }
    else
        noGroupMask |= 0x80;
    if (occlusion != nullptr)
    {
        std::memcpy(occlusionProbe, occlusion, 16);
        flags |= kOcclusionSupplied;
        occlusionChannel = -1;
    }
    else
    {
        std::memset(occlusionProbe, 0, 16);
        occlusionChannel = channel;
    }
}

// ---- lookups ----

int FindInstancedPropertySource(int32_t id, int shape, const ShaderPropertySheet* ownSheet, const ShaderPropertySheet* materialSheet,
                                int& outIndex, int& outOffset)
{
    const int type = ShapePropertyType(shape);
    const FastPropertyName name = FastPropertyName::FromID(id);
    if (ownSheet != nullptr)
    {
        const int index = ownSheet->FindIndex(name, type);
        if (index >= 0)
        {
            outIndex = index;
            outOffset = static_cast<int>(ownSheet->GetDescriptorAt(index) & kShaderPropOffsetMask);
            return kInstancedSourceOwnSheet;
        }
    }
    if (materialSheet != nullptr)
    {
        const int index = materialSheet->FindIndex(name, type);
        if (index >= 0)
        {
            outIndex = index;
            outOffset = static_cast<int>(materialSheet->GetDescriptorAt(index) & kShaderPropOffsetMask);
            return kInstancedSourceMaterial;
        }
    }
    outIndex = -1;
    outOffset = 0;
    return kInstancedSourceDefault;
}

bool CheckSpriteRendererForInstancing(uint32_t firstInstanceNode, const RenderNode* nodes)
{
    const RenderNode& node = nodes[firstInstanceNode];
    if (s_SpriteAccess.spriteDraw != nullptr && s_SpriteAccess.getColorAndFlip != nullptr && node.drawCallback == s_SpriteAccess.spriteDraw)
        return true;
    DebugStringToFile("Instancing: Use SpriteColor or SpriteFlip for renderers that are not sprite renderers. Values are undefined.", "", 251,
                      kScriptingWarning, node.instanceID);
    return false;
}

// ---- the render-node filler ----

void FillInstancedConstantBuffers(const InstancedProperty* entries, size_t entryCount, uint32_t groupMask, uint8_t* const* buffers, uint32_t first,
                                  uint32_t count, const ShaderPropertySheet* materialSheet, const InstanceNodeSource& source)
{
    const uint32_t w = source.unitsPerInstance;
    auto unitOf = [&source, w](uint32_t instance, uint32_t unit) -> const InstanceUnit& { return source.units[instance * w + unit]; };
    WalkEntries(entries, entryCount, groupMask, source.noGroupMask, [&](const InstancedProperty& e, bool group, int components) {
        const FillCellRule rule = NodeCellRule(e, group, components);
        if (rule == kCellIgnore)
        {
            LogInstancingProperty(kIgnoreMessage, e.id, 662);
            return;
        }
        if (rule == kCellUnhandled || (rule == kCellUser && e.builtin != kInstancedNotBuiltin))
        {
            LogInstancingProperty(kUnhandledMessage, e.id, 412);
            return;
        }
        uint8_t* dst = buffers[e.cb] + e.offset;
        const uint8_t base = e.BaseType();
        float values[32];
        if (rule == kCellUser)
        {
            const int shape = e.Shape();
            const int available = ShapeFloatCount(shape);
            uint32_t i = 0;
            while (i < count)
            {
                const InstanceUnit& u0 = unitOf(first + i, 0);
                uint32_t hash = 0;
                const ShaderPropertySheet* own = NodeSheet(source.nodes[u0.words[0]], u0.words[1], hash);
                int index = -1, offset = 0;
                const int found = FindInstancedPropertySource(e.id, shape, own, materialSheet, index, offset);
                if (found == kInstancedSourceMaterial)
                    ReadSheetValue(*materialSheet, offset, available, values, components);
                else if (found == kInstancedSourceDefault)
                    DefaultValue(e, values, components);
                // This instance and every following one with the same block contents share the lookup.
                do
                {
                    if (found == kInstancedSourceOwnSheet)
                    {
                        const InstanceUnit& u = unitOf(first + i, 0);
                        uint32_t h = 0;
                        const ShaderPropertySheet* sheet = NodeSheet(source.nodes[u.words[0]], u.words[1], h);
                        if (sheet != nullptr)
                            ReadSheetValue(*sheet, offset, available, values, components);
                        else
                            DefaultValue(e, values, components);
                    }
                    WriteConverted(dst + static_cast<size_t>(i) * e.stride, base, values, components);
                    ++i;
                    if (i >= count)
                        break;
                    const InstanceUnit& next = unitOf(first + i, 0);
                    uint32_t nextHash = 0;
                    NodeSheet(source.nodes[next.words[0]], next.words[1], nextHash);
                    if (nextHash != hash)
                        break;
                } while (true);
            }
            return;
        }
        const int row = e.builtin;
        if (row == kInstancedSpriteFlip || row == kInstancedSpriteColor)
        {
            if (count == 0 || !CheckSpriteRendererForInstancing(unitOf(first, 0).words[0], source.nodes))
                return;
        }
        for (uint32_t i = 0; i < count; ++i)
        {
            const InstanceUnit& u0 = unitOf(first + i, 0);
            const RenderNode& node = source.nodes[u0.words[0]];
            uint8_t* out = dst + static_cast<size_t>(i) * e.stride;
            switch (row)
            {
            case kInstancedRenderingLayer:
                // The mask is stored as raw bits.
                std::memcpy(out, &node.renderingLayerMask, 4);
                continue;
            case kInstancedLODFade:
            {
                const float fade = std::fabs(node.lodFade);
                values[0] = fade;
                values[1] = std::min(std::floor(fade * 16.0f), 15.0f) / 16.0f;
                break;
            }
            case kInstancedSpriteFlip:
            case kInstancedSpriteColor:
            {
                float color[4];
                uint16_t flip = 0;
                s_SpriteAccess.getColorAndFlip(node, color, flip);
                const float flipValues[2] = {1.0f - 2.0f * static_cast<float>(flip & 0xFF), 1.0f - 2.0f * static_cast<float>(flip >> 8)};
                if (group)
                {
                    // The group is recognised with the flip pair first and the colour behind it; it
                    // is written in that same order.
                    values[0] = flipValues[0];
                    values[1] = flipValues[1];
                    std::memcpy(values + 2, color, 16);
                }
                else if (row == kInstancedSpriteFlip)
                {
                    values[0] = flipValues[0];
                    values[1] = flipValues[1];
                }
                else
                    std::memcpy(values, color, 16);
                break;
            }
            case kInstancedSHAr:
            case kInstancedSHAg:
            case kInstancedSHAb:
            case kInstancedSHBr:
            case kInstancedSHBg:
            case kInstancedSHBb:
            case kInstancedSHC:
                for (int k = 0; k < components / 4; ++k)
                    std::memcpy(values + k * 4, unitOf(first + i, source.lightProbeOffset + static_cast<uint32_t>(row - kInstancedSHAr + k)).values, 16);
                break;
            case kInstancedProbesOcclusion: std::memcpy(values, unitOf(first + i, source.occlusionOffset).values, 16); break;
            case kInstancedLightmapST:
            case kInstancedDynamicLightmapST:
                for (int k = 0; k < components / 4; ++k)
                    std::memcpy(values + k * 4, unitOf(first + i, source.lightmapOffset + static_cast<uint32_t>(row - kInstancedLightmapST + k)).values, 16);
                break;
            case kInstancedObjectToWorld:
                std::memcpy(values, node.localToWorld.m_Data, 64);
                if (group)
                    InverseMatrix(node.localToWorld.m_Data, values + 16);
                break;
            case kInstancedWorldToObject: InverseMatrix(node.localToWorld.m_Data, values); break;
            default: break;
            }
            WriteConverted(out, base, values, components);
        }
    });
}

// ---- the arrays filler ----

void FillInstancedConstantBuffersFromArrays(const InstancedProperty* entries, size_t entryCount, uint32_t groupMask, uint8_t* const* buffers,
                                            uint32_t first, uint32_t count, const ShaderPropertySheet* materialSheet, const InstanceArraySource& source)
{
    const ShaderPropertySheet* arrays = source.sheet;
    const FastPropertyName kObjectToWorldArray("vivov_ObjectToWorldArray");
    const FastPropertyName kProbesOcclusion("vivov_ProbesOcclusion");
    WalkEntries(entries, entryCount, groupMask, source.noGroupMask, [&](const InstancedProperty& e, bool group, int components) {
        const uint8_t base = e.BaseType();
        const bool floatMatrixGroup = group && e.builtin == kInstancedObjectToWorld && base == kInstancedFloat;
        if (components == 32 && !floatMatrixGroup)
        {
            if (base != kInstancedInt)
            {
                LogInstancingProperty(kUnhandledMessage, e.id, 524);
                return;
            }
        }
        const bool accepted = base == kInstancedInt ? (components >= 1 && components <= 4) : (IsAcceptedCount(components) || floatMatrixGroup);
        if (!accepted)
        {
            LogInstancingProperty(kIgnoreMessage, e.id, 662);
            return;
        }
        uint8_t* dst = buffers[e.cb] + e.offset;
        float values[32];
        const int row = e.builtin;
        const bool firstOrder = row >= kInstancedSHAr && row <= kInstancedSHAb;
        const bool secondOrder = row >= kInstancedSHBr && row <= kInstancedSHC;
        if ((firstOrder && (source.flags & InstanceArraySource::kFirstOrderSupplied) != 0) ||
            (secondOrder && (source.flags & InstanceArraySource::kSecondOrderSupplied) != 0))
        {
            std::memcpy(values, source.sh[row - kInstancedSHAr], static_cast<size_t>(std::min(components, 28 - (row - kInstancedSHAr) * 4)) * 4);
            for (uint32_t i = 0; i < count; ++i)
                WriteConverted(dst + static_cast<size_t>(i) * e.stride, base, values, components);
            return;
        }
        if (row == kInstancedProbesOcclusion && (source.flags & InstanceArraySource::kOcclusionSupplied) != 0)
        {
            for (uint32_t i = 0; i < count; ++i)
                WriteConverted(dst + static_cast<size_t>(i) * e.stride, base, source.occlusionProbe, components);
            return;
        }
        if (base == kInstancedFloat && (row == kInstancedObjectToWorld || row == kInstancedWorldToObject))
        {
            const int index = arrays != nullptr ? arrays->FindIndex(kObjectToWorldArray, kShaderPropMatrix) : -1;
            const uint32_t length = index >= 0 ? (arrays->GetDescriptorAt(index) >> kShaderPropArraySizeShift) & kShaderPropArraySizeMask : 0;
            const float* matrices =
                index >= 0 ? reinterpret_cast<const float*>(arrays->GetValueBytes() + (arrays->GetDescriptorAt(index) & kShaderPropOffsetMask)) : nullptr;
            for (uint32_t i = first; i < first + count; ++i)
            {
                if (i < length)
                {
                    const float* m = matrices + static_cast<size_t>(i) * 16;
                    if (row == kInstancedWorldToObject)
                        InverseMatrix(m, values);
                    else
                    {
                        std::memcpy(values, m, 64);
                        if (group)
                            InverseMatrix(m, values + 16);
                    }
                }
                else
                    std::memset(values, 0, sizeof(values));
                WriteConverted(dst + static_cast<size_t>(i - first) * e.stride, base, values, components);
            }
            return;
        }
        // The user rule (also the other built-ins, under their property names).
        const int shape = e.Shape();
        const int elementFloats = ShapeFloatCount(shape);
        int index = -1, offset = 0;
        const int found = FindInstancedPropertySource(e.id, shape, arrays, nullptr, index, offset);
        uint32_t ownEnd = first;
        if (found == kInstancedSourceOwnSheet)
        {
            const uint32_t length = (arrays->GetDescriptorAt(index) >> kShaderPropArraySizeShift) & kShaderPropArraySizeMask;
            ownEnd = std::max(first, std::min(length, first + count));
        }
        // The occlusion channel replaces the constant term's w with the instance's occlusion value.
        const float* occlusion = nullptr;
        uint32_t occlusionLength = 0;
        if (row == kInstancedSHC && !group && found == kInstancedSourceOwnSheet && source.occlusionChannel >= 0 && source.occlusionChannel < 4)
        {
            const int o = arrays->FindIndex(kProbesOcclusion, kShaderPropVector);
            if (o >= 0)
            {
                occlusion = reinterpret_cast<const float*>(arrays->GetValueBytes() + (arrays->GetDescriptorAt(o) & kShaderPropOffsetMask));
                occlusionLength = (arrays->GetDescriptorAt(o) >> kShaderPropArraySizeShift) & kShaderPropArraySizeMask;
            }
        }
        for (uint32_t i = first; i < ownEnd; ++i)
        {
            ReadSheetValue(*arrays, offset + static_cast<int>(i) * elementFloats * 4, elementFloats, values, components);
            if (occlusion != nullptr && i < occlusionLength)
                values[3] = occlusion[i * 4 + static_cast<uint32_t>(source.occlusionChannel)];
            WriteConverted(dst + static_cast<size_t>(i - first) * e.stride, base, values, components);
        }
        if (ownEnd < first + count)
        {
            int materialIndex = -1, materialOffset = 0;
            if (FindInstancedPropertySource(e.id, shape, nullptr, materialSheet, materialIndex, materialOffset) == kInstancedSourceMaterial)
                ReadSheetValue(*materialSheet, materialOffset, elementFloats, values, components);
            else
                DefaultValue(e, values, components);
            for (uint32_t i = ownEnd; i < first + count; ++i)
                WriteConverted(dst + static_cast<size_t>(i - first) * e.stride, base, values, components);
        }
    });
}

// ---- jobs ----

namespace
{
struct InstancedFillJobBase
{
    dynamic_array<InstancedProperty> entries{kMemTempJobAlloc};
    uint32_t groupMask = 0;
    dynamic_array<uint8_t*> buffers{kMemTempJobAlloc};
    uint32_t first = 0;
    uint32_t count = 0;
    SharedMaterialData* material = nullptr;

    void Init(const InstancingLayout& layout, uint8_t* const* destination, uint32_t f, uint32_t c, SharedMaterialData* m)
    {
        entries.assign(layout.entries.begin(), layout.entries.end());
        groupMask = layout.groupMask;
        buffers.assign(destination, destination + layout.cbKeys.size());
        first = f;
        count = c;
        material = m;
        if (material != nullptr)
            material->AddRef();
    }
    ~InstancedFillJobBase()
    {
        if (material != nullptr)
            material->Release();
    }
    const ShaderPropertySheet* MaterialSheet() const { return material != nullptr ? &material->properties : nullptr; }
};

struct InstancedFillJob : InstancedFillJobBase
{
    InstanceNodeSource source;
};

struct InstancedArrayFillJob : InstancedFillJobBase
{
    InstanceArraySource source;
};

void RunInstancedFillJob(void* userData)
{
    InstancedFillJob* job = static_cast<InstancedFillJob*>(userData);
    FillInstancedConstantBuffers(job->entries.data(), job->entries.size(), job->groupMask, job->buffers.data(), job->first, job->count,
                                 job->MaterialSheet(), job->source);
    delete job;
}

void RunInstancedArrayFillJob(void* userData)
{
    InstancedArrayFillJob* job = static_cast<InstancedArrayFillJob*>(userData);
    FillInstancedConstantBuffersFromArrays(job->entries.data(), job->entries.size(), job->groupMask, job->buffers.data(), job->first, job->count,
                                           job->MaterialSheet(), job->source);
    delete job;
}
// Without a job system (tools, some tests) the fill runs at once and the fence stays empty.
void ScheduleFillJob(JobFence& fence, JobFunc function, void* job)
{
    if (GetJobQueue() == nullptr)
    {
        fence.Complete();
        function(job);
        return;
    }
    ScheduleJob(fence, function, job, 0);
}
} // namespace

void ScheduleInstancedNodeFillJob(JobFence& fence, const InstancingLayout& layout, uint8_t* const* buffers, uint32_t first, uint32_t count,
                                  SharedMaterialData* material, InstanceNodeSource&& source)
{
    InstancedFillJob* job = new InstancedFillJob();
    job->Init(layout, buffers, first, count, material);
    job->source.noGroupMask = source.noGroupMask;
    job->source.units = std::move(source.units);
    job->source.unitsPerInstance = source.unitsPerInstance;
    job->source.lightProbeOffset = source.lightProbeOffset;
    job->source.occlusionOffset = source.occlusionOffset;
    job->source.lightmapOffset = source.lightmapOffset;
    job->source.nodes = source.nodes;
    ScheduleFillJob(fence, &RunInstancedFillJob, job);
}

void ScheduleInstancedArrayFillJob(JobFence& fence, const InstancingLayout& layout, uint8_t* const* buffers, uint32_t first, uint32_t count,
                                   SharedMaterialData* material, const InstanceArraySource& source)
{
    InstancedArrayFillJob* job = new InstancedArrayFillJob();
    job->Init(layout, buffers, first, count, material);
    job->source = source;
    ScheduleFillJob(fence, &RunInstancedArrayFillJob, job);
}
