#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

void DisplayListRecordingState::AddPatch(DisplayListPatchKind kind, const DisplayListPatch& patch)
{
    patches[kind].push_back(patch);
    if (kind <= kPatchMatrix)
        elementTotals[kind] += patch.elementCount;
}

void DisplayListRecordingState::Reset()
{
    for (auto& p : patches)
        p.clear();
    elementTotals[0] = elementTotals[1] = elementTotals[2] = 0;
    discard = false;
    setsShaders = false;
    std::memset(activeStages, 0, sizeof(activeStages));
    stencilRefBits = 0;
}

ThreadedDisplayList::ThreadedDisplayList(MemLabelId label, GfxDeviceClient* client, const void* bytes, uint32_t size,
                                         const DisplayListRecordingState& state)
    : ThreadSharedObject(label), m_Client(client), m_SetsShaders(state.setsShaders), m_StencilRefBits(state.stencilRefBits)
{
    m_Bytes.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
    for (int k = 0; k < kPatchKindCount; ++k)
        m_Patches[k] = state.patches[k];
    for (int k = 0; k < 3; ++k)
        m_ElementTotals[k] = state.elementTotals[k];
    std::memcpy(m_ActiveStages, state.activeStages, sizeof(m_ActiveStages));
}

namespace
{
bool IsBuiltinReference(uint64_t reference)
{
    const uint32_t low = static_cast<uint32_t>(reference);
    return low != 0xFFFFFFFFu && (low & 0xC0000000u) != 0;
}

void FillMissing(int kind, uint8_t* out, uint32_t from, uint32_t count)
{
    const uint32_t size = kPatchElementSize[kind];
    if (kind == kPatchMatrix)
    {
        Matrix4x4f identity;
        identity.SetIdentity();
        for (uint32_t i = from; i < count; ++i)
            std::memcpy(out + i * size, &identity, size);
        return;
    }
    if (count > from)
        std::memset(out + from * size, 0, (count - from) * size);
}

void ResolveTexturePatch(const DisplayListPatch& patch, const ShaderPropertySheet* sheet, const BuiltinShaderParamValues& builtins, uint8_t out[16])
{
    // An empty binding when the texture cannot be found.
    std::memset(out, 0, 16);
    ShaderTextureSlot slot;
    const uint64_t ref = patch.reference;
    if (IsBuiltinReference(ref))
    {
        const uint32_t index = static_cast<uint32_t>(ref) & 0x3FFFFFFFu;
        if (index >= kBuiltinTextureParamCount)
            return;
        slot.textureID = builtins.textures[index].words[0];
        slot.boundDimension = builtins.textures[index].words[1];
    }
    else if (static_cast<int64_t>(ref) < 0 || sheet == nullptr)
    {
        return;
    }
    else
    {
        const uint32_t offset = static_cast<uint32_t>(ref >> 32);
        if (uint64_t(offset) + sizeof(ShaderTextureSlot) > sheet->GetValueSize())
            return;
        std::memcpy(&slot, sheet->GetValueBytes() + offset, sizeof(slot));
    }
    // The same binding the parameter writer makes, with the parameter's index and sampler.
    TextureBinding binding;
    BindTextureToSampler(slot, static_cast<int32_t>(patch.bindingA), static_cast<int32_t>(patch.bindingB & 0x7FFFFFFFu), (patch.bindingB & 0x80000000u) != 0,
                         binding);
    static_assert(sizeof(binding) == 16, "a texture binding is 16 bytes");
    std::memcpy(out, &binding, 16);
}

int32_t ResolveIntPatch(const DisplayListPatch& patch, const ShaderPropertySheet* sheet)
{
    if (sheet == nullptr)
        return 0;
    const uint64_t ref = patch.reference;
    if (static_cast<int64_t>(ref) < 0)
    {
        // Integer patches carry buffers: the sheet's buffer of that name.
        const int index = sheet->FindIndex(FastPropertyName::FromID(static_cast<int32_t>(ref)), kShaderPropBuffer);
        if (index < 0)
            return 0;
        const uint32_t offset = sheet->GetDescriptorAt(index) & kShaderPropOffsetMask;
        if (uint64_t(offset) + 4 > sheet->GetValueSize())
            return 0;
        int32_t value;
        std::memcpy(&value, sheet->GetValueBytes() + offset, 4);
        return value;
    }
    const uint32_t offset = static_cast<uint32_t>(ref >> 32);
    if (offset + 4 > sheet->GetValueSize())
        return 0;
    int32_t value;
    std::memcpy(&value, sheet->GetValueBytes() + offset, 4);
    return value;
}
} // namespace

void ResolvePatchValue(const DisplayListPatch& patch, int kind, const ShaderPropertySheet* sheet, const BuiltinShaderParamValues& builtins, uint8_t* out)
{
    const uint32_t size = kPatchElementSize[kind];
    const uint32_t count = patch.elementCount;
    const uint64_t ref = patch.reference;
    if (IsBuiltinReference(ref))
    {
        const uint32_t index = static_cast<uint32_t>(ref) & 0x3FFFFFFFu;
        const uint8_t* source = nullptr;
        uint32_t available = 0;
        if (kind == kPatchMatrix && index < kBuiltinMatrixParamCount)
        {
            source = reinterpret_cast<const uint8_t*>(&builtins.matrices[index]);
            available = kBuiltinMatrixParamCount - index;
        }
        else if (kind != kPatchMatrix && index < kBuiltinVectorParamCount)
        {
            source = reinterpret_cast<const uint8_t*>(&builtins.vectors[index]);
            available = (kBuiltinVectorParamCount - index) * 16u / size;
        }
        const uint32_t n = std::min(count, available);
        if (n != 0)
            std::memcpy(out, source, n * size);
        FillMissing(kind, out, n, count);
        return;
    }
    uint32_t offset = 0;
    uint32_t arraySize = 0;
    if (sheet != nullptr && static_cast<int64_t>(ref) < 0)
    {
        const int index = sheet->FindIndex(FastPropertyName::FromID(static_cast<int32_t>(ref)), kind);
        if (index >= 0)
        {
            const uint32_t descriptor = sheet->GetDescriptorAt(index);
            offset = descriptor & kShaderPropOffsetMask;
            arraySize = (descriptor >> kShaderPropArraySizeShift) & kShaderPropArraySizeMask;
            if (arraySize == 0)
                arraySize = 1;
        }
    }
    else if (sheet != nullptr)
    {
        offset = static_cast<uint32_t>(ref >> 32);
        arraySize = patch.sourceArraySize;
    }
    uint32_t n = std::min(arraySize, count);
    if (sheet != nullptr && n != 0)
    {
        // Never read past the sheet's values.
        const size_t limit = sheet->GetValueSize();
        while (n != 0 && offset + static_cast<size_t>(n) * size > limit)
            --n;
        if (n != 0)
            std::memcpy(out, sheet->GetValueBytes() + offset, n * size);
    }
    FillMissing(kind, out, n, count);
}

void ThreadedDisplayList::WriteDisplayListPatches(ThreadedStreamBuffer& stream, const ShaderPropertySheet* sheet,
                                                  const BuiltinShaderParamValues& builtins) const
{
    for (int kind = kPatchFloat; kind <= kPatchMatrix; ++kind)
    {
        if (m_Patches[kind].empty())
            continue;
        const uint32_t size = kPatchElementSize[kind];
        uint8_t* block = static_cast<uint8_t*>(stream.GetWritePointer(static_cast<uint32_t>(m_ElementTotals[kind] * size), 4));
        for (const DisplayListPatch& patch : m_Patches[kind])
        {
            ResolvePatchValue(patch, kind, sheet, builtins, block);
            block += patch.elementCount * size;
        }
    }
    if (!m_Patches[kPatchTexture].empty())
    {
        uint8_t* block = static_cast<uint8_t*>(stream.GetWritePointer(static_cast<uint32_t>(m_Patches[kPatchTexture].size() * 16), 4));
        for (const DisplayListPatch& patch : m_Patches[kPatchTexture])
        {
            ResolveTexturePatch(patch, sheet, builtins, block);
            block += 16;
        }
    }
    if (!m_Patches[kPatchInt].empty())
    {
        uint8_t* block = static_cast<uint8_t*>(stream.GetWritePointer(static_cast<uint32_t>(m_Patches[kPatchInt].size() * 4), 4));
        for (const DisplayListPatch& patch : m_Patches[kPatchInt])
        {
            const int32_t value = ResolveIntPatch(patch, sheet);
            std::memcpy(block, &value, 4);
            block += 4;
        }
    }
}

void ThreadedDisplayList::ApplyStreamedPatches(ThreadedStreamBuffer& stream)
{
    for (int kind = kPatchFloat; kind <= kPatchMatrix; ++kind)
    {
        if (m_Patches[kind].empty())
            continue;
        const uint32_t size = kPatchElementSize[kind];
        const uint8_t* block = static_cast<const uint8_t*>(stream.GetReadPointer(static_cast<uint32_t>(m_ElementTotals[kind] * size), 4));
        for (const DisplayListPatch& patch : m_Patches[kind])
        {
            const uint32_t n = patch.elementCount * size;
            if (block != nullptr && patch.offset + n <= m_Bytes.size())
                std::memcpy(m_Bytes.data() + patch.offset, block, n);
            if (block != nullptr)
                block += n;
        }
    }
    if (!m_Patches[kPatchTexture].empty())
    {
        const uint8_t* block = static_cast<const uint8_t*>(stream.GetReadPointer(static_cast<uint32_t>(m_Patches[kPatchTexture].size() * 16), 4));
        for (const DisplayListPatch& patch : m_Patches[kPatchTexture])
        {
            if (block != nullptr && patch.offset + 16 <= m_Bytes.size())
                std::memcpy(m_Bytes.data() + patch.offset, block, 16);
            if (block != nullptr)
                block += 16;
        }
    }
    if (!m_Patches[kPatchInt].empty())
    {
        const uint8_t* block = static_cast<const uint8_t*>(stream.GetReadPointer(static_cast<uint32_t>(m_Patches[kPatchInt].size() * 4), 4));
        for (const DisplayListPatch& patch : m_Patches[kPatchInt])
        {
            if (block != nullptr && patch.offset + 4 <= m_Bytes.size())
                std::memcpy(m_Bytes.data() + patch.offset, block, 4);
            if (block != nullptr)
                block += 4;
        }
    }
}

void ThreadedDisplayList::ApplyPatchesInPlace(const ShaderPropertySheet* sheet, const BuiltinShaderParamValues& builtins)
{
    for (int kind = kPatchFloat; kind <= kPatchMatrix; ++kind)
        for (const DisplayListPatch& patch : m_Patches[kind])
            if (patch.offset + uint64_t(patch.elementCount) * kPatchElementSize[kind] <= m_Bytes.size())
                ResolvePatchValue(patch, kind, sheet, builtins, m_Bytes.data() + patch.offset);
    for (const DisplayListPatch& patch : m_Patches[kPatchTexture])
        if (patch.offset + 16 <= m_Bytes.size())
            ResolveTexturePatch(patch, sheet, builtins, m_Bytes.data() + patch.offset);
    for (const DisplayListPatch& patch : m_Patches[kPatchInt])
        if (patch.offset + 4 <= m_Bytes.size())
        {
            const int32_t value = ResolveIntPatch(patch, sheet);
            std::memcpy(m_Bytes.data() + patch.offset, &value, 4);
        }
}

void ThreadedDisplayList::Call(const ShaderPropertySheet* sheet)
{
    GfxDeviceClient& client = *m_Client;
    if (client.IsClientThreaded() && client.IsRecordingCommands() && client.GetCurrentQueue() != nullptr)
    {
        ThreadedStreamBuffer& s = *client.GetCurrentQueue();
        AddRef();
        WriteCommandCode(s, GfxCommand::CallDisplayList);
        WriteItem<ThreadedDisplayList*>(s, this);
        WriteDisplayListPatches(s, sheet, client.GetBuiltinParamValues());
        PublishCommands(s);
    }
    else
    {
        ApplyPatchesInPlace(sheet, client.GetBuiltinParamValues());
        client.GetWorker()->RunDisplayListCommands(m_Bytes.data(), static_cast<uint32_t>(m_Bytes.size()));
    }
    if (m_SetsShaders)
        client.SetActiveShaderStages(m_ActiveStages);
    client.SetStencilRefBits(m_StencilRefBits);
}
