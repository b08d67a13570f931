#include "Runtime/Shaders/ShaderParameterValues.h"

#include <cstring>

#include "Runtime/Shaders/ShaderPropertyLookup.h"

namespace
{
void PutWord(std::vector<uint8_t>& out, uint32_t word)
{
    const size_t at = out.size();
    out.resize(at + 4);
    std::memcpy(&out[at], &word, 4);
}

uint32_t ElementBytes(const GpuProgramParameters::ValueParameter& v)
{
    return (v.flags & 1) != 0 ? 64u : (v.columns == 1 ? 4u : 16u);
}

PropertyLookupResult Find(const GpuProgramParameters::ValueParameter& v, const ShaderPropertySheet* first, const ShaderPropertySheet* second)
{
    if ((v.flags & 1) != 0)
        return FindMatrixProperty(first, second, v.nameID);
    if (v.columns == 1)
        return FindFloatProperty(first, second, v.nameID);
    return FindVectorProperty(first, second, v.nameID);
}

bool IsPatchedSource(int32_t source)
{
    return source == kLookupGlobalSheet || source == kLookupBuiltin || source == kLookupDefault;
}

uint64_t PatchReference(int32_t sourceIndex, int32_t nameID)
{
    return (static_cast<uint64_t>(static_cast<uint32_t>(sourceIndex)) << 32) | static_cast<uint32_t>(nameID);
}

uint16_t ClampCount(int32_t count)
{
    return static_cast<uint16_t>(count < 0 ? 0 : (count > 0xFFFF ? 0xFFFF : count));
}

void WriteGroup(const std::vector<GpuProgramParameters::ValueParameter>& list, const ShaderPropertySheet* first, const ShaderPropertySheet* second,
                std::vector<uint8_t>& out, std::vector<ParameterValuePatch>* patches)
{
    for (size_t i = 0; i < list.size(); ++i)
    {
        const GpuProgramParameters::ValueParameter& v = list[i];
        const uint32_t n = v.arraySize > 0 ? static_cast<uint32_t>(v.arraySize) : 1u;
        const uint32_t element = ElementBytes(v);
        const PropertyLookupResult r = Find(v, first, second);
        // A one-component value taken from a vector keeps its first component.
        const uint32_t available = static_cast<uint32_t>(r.arrayLength > 0 ? r.arrayLength : 1);
        PutWord(out, (n << 16) | (static_cast<uint32_t>(i) & 0xFFFF));
        const size_t at = out.size();
        out.resize(at + static_cast<size_t>(n) * element, 0);
        const uint32_t copy = n < available ? n : available;
        if (r.value != nullptr)
        {
            const bool fromVector = v.columns == 1 && (v.flags & 1) == 0 && (r.source == kLookupBuiltin);
            const uint32_t sourceElement = fromVector ? 16u : element;
            for (uint32_t e = 0; e < copy; ++e)
                std::memcpy(&out[at + e * element], static_cast<const uint8_t*>(r.value) + e * sourceElement, element);
        }
        if (patches != nullptr && IsPatchedSource(r.source))
        {
            ParameterValuePatch patch;
            patch.kind = (v.flags & 1) != 0 ? 2 : (v.columns == 1 ? 0 : 1);
            patch.position = static_cast<uint32_t>(at);
            patch.reference = PatchReference(r.index, v.nameID);
            patch.sourceArraySize = ClampCount(static_cast<int32_t>(available));
            patch.elementCount = ClampCount(static_cast<int32_t>(n));
            patches->push_back(patch);
        }
    }
    PutWord(out, 0xFFFF);
}
} // namespace

void WriteParameterValues(const GpuProgramParameters& p, const ShaderPropertySheet* first, const ShaderPropertySheet* second, std::vector<uint8_t>& out,
                          bool* missingTexture, std::vector<ParameterValuePatch>* patches)
{
    WriteGroup(p.values, first, second, out, patches);
    for (const GpuProgramParameters::ConstantBufferParameter& cb : p.constantBuffers)
    {
        if (cb.kind == 0)
            WriteGroup(cb.members, first, second, out, patches);
        else
            PutWord(out, 0xFFFF);
    }
    const size_t countAt = out.size();
    PutWord(out, 0);
    uint32_t written = 0;
    for (const GpuProgramParameters::TextureParameter& t : p.textures)
    {
        const PropertyLookupResult r = FindTextureProperty(first, second, t.nameID, t.dimension, false);
        if (r.source == kLookupDefault && missingTexture != nullptr && patches != nullptr)
            *missingTexture = true;
        ShaderTextureSlot slot;
        if (r.source == kLookupBuiltin)
        {
            const BuiltinTextureValue* b = static_cast<const BuiltinTextureValue*>(r.value);
            slot.textureID = b->words[0];
            slot.boundDimension = b->words[1];
        }
        else if (r.value != nullptr)
            slot = *static_cast<const ShaderTextureSlot*>(r.value);
        TextureBinding binding;
        BindTextureToSampler(slot, t.index, t.samplerIndex, t.multisampled != 0, binding);
        const size_t at = out.size();
        out.resize(at + sizeof(binding));
        std::memcpy(&out[at], &binding, sizeof(binding));
        ++written;
        if (patches != nullptr && (r.source == kLookupGlobalSheet || r.source == kLookupBuiltin))
        {
            ParameterValuePatch patch;
            patch.kind = 3;
            patch.position = static_cast<uint32_t>(at);
            const uint32_t low = r.source == kLookupBuiltin ? (0xC0000000u | static_cast<uint32_t>(r.index)) : static_cast<uint32_t>(t.nameID);
            patch.reference = (static_cast<uint64_t>(static_cast<uint32_t>(r.index)) << 32) | low;
            patch.bindingA = static_cast<uint32_t>(t.index);
            patch.bindingB = (static_cast<uint32_t>(t.samplerIndex) & 0x7FFFFFFFu) | (t.multisampled != 0 ? 0x80000000u : 0u);
            patches->push_back(patch);
        }
    }
    if (written != 0)
        std::memcpy(&out[countAt], &written, 4);
    for (size_t j = 0; j < p.buffers.size(); ++j)
    {
        const PropertyLookupResult r = FindBufferProperty(first, second, p.buffers[j].nameID);
        PutWord(out, static_cast<uint32_t>(j));
        if (patches != nullptr && IsPatchedSource(r.source))
        {
            ParameterValuePatch patch;
            patch.kind = 4;
            patch.position = static_cast<uint32_t>(out.size());
            patch.reference = PatchReference(r.index, p.buffers[j].nameID);
            patches->push_back(patch);
        }
        PutWord(out, r.value != nullptr ? *static_cast<const uint32_t*>(r.value) : 0u);
    }
    PutWord(out, 0xFFFFFFFFu);
    PutWord(out, static_cast<uint32_t>(p.samplers.size()));
    for (uint64_t s : p.samplers)
    {
        const size_t at = out.size();
        out.resize(at + 8);
        std::memcpy(&out[at], &s, 8);
    }
}

void WriteSheetParameterValues(const GpuProgramParameters& p, const ShaderPropertySheet& sheet, std::vector<uint8_t>& out)
{
    auto group = [&](const std::vector<GpuProgramParameters::ValueParameter>& list) {
        for (size_t i = 0; i < list.size(); ++i)
        {
            const GpuProgramParameters::ValueParameter& v = list[i];
            const int type = (v.flags & 1) != 0 ? kShaderPropMatrix : (v.columns == 1 ? kShaderPropFloat : kShaderPropVector);
            FastPropertyName name;
            name.index = v.nameID;
            const int k = sheet.FindIndex(name, type);
            if (k < 0)
                continue;
            const uint32_t descriptor = sheet.GetDescriptorAt(k);
            uint32_t available = (descriptor >> kShaderPropArraySizeShift) & kShaderPropArraySizeMask;
            if (available == 0)
                available = 1;
            const uint32_t n = v.arraySize > 0 ? static_cast<uint32_t>(v.arraySize) : 1u;
            const uint32_t count = n < available ? n : available;
            const uint32_t element = ElementBytes(v);
            PutWord(out, (count << 16) | (static_cast<uint32_t>(i) & 0xFFFF));
            const size_t at = out.size();
            out.resize(at + static_cast<size_t>(count) * element);
            std::memcpy(&out[at], sheet.GetValueBytes() + (descriptor & kShaderPropOffsetMask), static_cast<size_t>(count) * element);
        }
        PutWord(out, 0xFFFF);
    };
    group(p.values);
    for (const GpuProgramParameters::ConstantBufferParameter& cb : p.constantBuffers)
    {
        if (cb.kind == 2)
            PutWord(out, 0xFFFF);
        else
            group(cb.members);
    }
    const size_t countAt = out.size();
    PutWord(out, 0);
    uint32_t written = 0;
    for (const GpuProgramParameters::TextureParameter& t : p.textures)
    {
        FastPropertyName name;
        name.index = t.nameID;
        const ShaderTextureSlot* slot = sheet.GetTextureSlot(name);
        if (slot == nullptr || slot->textureID == 0 || (t.dimension != kTexDimAny && t.dimension != slot->boundDimension))
            continue;
        TextureBinding binding;
        BindTextureToSampler(*slot, t.index, t.samplerIndex, t.multisampled != 0, binding);
        const size_t at = out.size();
        out.resize(at + sizeof(binding));
        std::memcpy(&out[at], &binding, sizeof(binding));
        ++written;
    }
    std::memcpy(&out[countAt], &written, 4);
    for (size_t j = 0; j < p.buffers.size(); ++j)
    {
        FastPropertyName name;
        name.index = p.buffers[j].nameID;
        const int k = sheet.FindIndex(name, kShaderPropBuffer);
        if (k < 0)
            continue;
        uint32_t value = 0;
        std::memcpy(&value, sheet.GetValueBytes() + (sheet.GetDescriptorAt(k) & kShaderPropOffsetMask), 4);
        PutWord(out, static_cast<uint32_t>(j));
        PutWord(out, value);
    }
    PutWord(out, 0xFFFFFFFFu);
    PutWord(out, 0);
}

void PrepareStageParameterBuffers(std::vector<uint8_t>& buffer, GpuProgram* programs[kShaderTypeCount],
                                  const GpuProgramParameters* tables[kShaderTypeCount], const uint8_t* values[kShaderTypeCount],
                                  const StageParameterBinding bindings[kShaderTypeCount], const ShaderPropertySheet* first,
                                  const ShaderPropertySheet* second, uint32_t* sizes)
{
    size_t offsets[kShaderTypeCount] = {};
    size_t ends[kShaderTypeCount] = {};
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        programs[stage] = nullptr;
        tables[stage] = nullptr;
        values[stage] = nullptr;
        if (sizes != nullptr)
            sizes[stage] = 0;
        const StageParameterBinding& b = bindings[stage];
        if (b.program == nullptr || b.parameters == nullptr)
            continue;
        offsets[stage] = buffer.size();
        WriteParameterValues(*b.parameters, first, second, buffer);
        ends[stage] = buffer.size();
        programs[stage] = b.program;
        tables[stage] = b.parameters;
    }
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        if (programs[stage] == nullptr)
            continue;
        values[stage] = buffer.data() + offsets[stage];
        if (sizes != nullptr)
            sizes[stage] = static_cast<uint32_t>(ends[stage] - offsets[stage]);
    }
}
