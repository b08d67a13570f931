// vivov: own unit
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cmath>
#include <cstring>
#include <string>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "Runtime/Graphics/TextureDecodeValues.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Utilities/Word.h"

namespace
{
const int kElementBytes[kShaderPropTypeCount] = {4, 16, 64, 36, 4};
const char* const kDerivedSuffix[4] = {"", "_ST", "_TexelSize", "_HDR"};
const uint32_t kLayoutHashSeed = 0x8F37154B;

bool LinearSpace() { return GetActiveColorSpace() == kLinearColorSpace; }

int ElementBytes(int type) { return (unsigned)type < kShaderPropTypeCount ? kElementBytes[type] : 0; }

// Derived vectors of a slot, by position in TexturePropertyNames.
int32_t& DerivedIndex(ShaderTextureSlot& slot, int which)
{
    return which == 1 ? slot.scaleOffsetIndex : which == 2 ? slot.texelSizeIndex : slot.decodeIndex;
}

FastPropertyName DerivedName(const TexturePropertyNames& names, int which)
{
    if (names.names[which].index != -1)
        return names.names[which];
    std::string name = names.names[0].GetName();
    name += kDerivedSuffix[which];
    return FastPropertyName(name.c_str());
}

void DecodeValuesOfUsage0(float out[4])
{
    const Vector4f v = ComputeTextureDecodeValues(0, 0);
    out[0] = v.x; out[1] = v.y; out[2] = v.z; out[3] = v.w;
}

void Snap(float so[4])
{
    if (std::fabs(so[0] - 1.0f) <= 1e-6f && std::fabs(so[1] - 1.0f) <= 1e-6f)
        so[0] = so[1] = 1.0f;
    if (std::fabs(so[2]) <= 1e-6f && std::fabs(so[3]) <= 1e-6f)
        so[2] = so[3] = 0.0f;
}
} // namespace

float GammaToLinearSpaceValue(float x)
{
    if (x <= 0.04045f)
        return x / 12.92f;
    if (x < 1.0f)
        return std::pow((x + 0.055f) / 1.055f, 2.4f);
    if (x == 1.0f)
        return 1.0f;
    return std::pow(x, 2.2f);
}

float LinearToGammaSpaceValue(float x)
{
    if (x <= 0.0f)
        return 0.0f;
    if (x <= 0.0031308f)
        return x * 12.92f;
    if (x < 1.0f)
        return 1.055f * std::pow(x, 0.4166667f) - 0.055f;
    if (x == 1.0f)
        return 1.0f;
    return std::pow(x, 0.45454547f);
}

const char* TextureDimensionName(int32_t dimension)
{
    static const char* const kNames[] = {"NONE", "any", "2D", "3D", "cubemap", "texarray", "cubearray"};
    return (unsigned)dimension < 7 ? kNames[dimension] : "Invalid";
}

ShaderPropertySheet::ShaderPropertySheet(MemLabelId label)
    : ThreadSharedObject(label), m_Names(label), m_Descriptors(label), m_Values(label)
{
}

ShaderPropertySheet::ShaderPropertySheet(MemLabelId label, const ShaderPropertySheet& source)
    : ThreadSharedObject(label), m_Names(label), m_Descriptors(label), m_Values(label)
{
    *this = source;
}

ShaderPropertySheet& ShaderPropertySheet::operator=(const ShaderPropertySheet& source)
{
    if (this == &source)
        return *this;
    std::memcpy(m_TypeStart, source.m_TypeStart, sizeof(m_TypeStart));
    m_Names.assign(source.m_Names.begin(), source.m_Names.end());
    m_Descriptors.assign(source.m_Descriptors.begin(), source.m_Descriptors.end());
    m_Values.assign(source.m_Values.begin(), source.m_Values.end());
    m_ContentHash = source.m_ContentHash;
    m_LayoutHash = source.m_LayoutHash;
    m_Flag = source.m_Flag;
    return *this;
}

void ShaderPropertySheet::Clear(bool keepMemory)
{
    std::memset(m_TypeStart, 0, sizeof(m_TypeStart));
    m_ContentHash = m_LayoutHash = 0;
    if (keepMemory && m_Names.owns_data() && m_Descriptors.owns_data() && m_Values.owns_data())
    {
        m_Names.clear();
        m_Descriptors.clear();
        m_Values.clear();
    }
    else
    {
        m_Names.clear_dealloc();
        m_Descriptors.clear_dealloc();
        m_Values.clear_dealloc();
    }
}

void ShaderPropertySheet::Reserve(size_t count)
{
    m_Names.reserve(count);
    m_Descriptors.reserve(count);
}

void ShaderPropertySheet::ReserveValueBytes(size_t bytes) { m_Values.reserve(bytes); }

int ShaderPropertySheet::FindIndex(FastPropertyName name, int type) const
{
    if ((unsigned)type >= kShaderPropTypeCount || m_Names.empty())
        return -1;
    for (int i = m_TypeStart[type]; i < m_TypeStart[type + 1]; ++i)
        if (m_Names[(size_t)i] == name.index)
            return i;
    return -1;
}

int ShaderPropertySheet::FindOffset(FastPropertyName name, int type) const
{
    const int index = FindIndex(name, type);
    return index < 0 ? -1 : (int)(m_Descriptors[(size_t)index] & kShaderPropOffsetMask);
}

bool ShaderPropertySheet::HasProperty(FastPropertyName name) const
{
    for (size_t i = 0; i < m_Names.size(); ++i)
        if (m_Names[i] == name.index)
            return true;
    return false;
}

float ShaderPropertySheet::GetFloatAt(int index) const
{
    float v;
    std::memcpy(&v, ValueAt(index), 4);
    if ((m_Descriptors[(size_t)index] & kShaderPropGammaFlag) && LinearSpace())
        v = LinearToGammaSpaceValue(v);
    return v;
}

void ShaderPropertySheet::GetVectorAt(int index, float out[4]) const
{
    std::memcpy(out, ValueAt(index), 16);
    if ((m_Descriptors[(size_t)index] & kShaderPropGammaFlag) && LinearSpace())
        for (int c = 0; c < 3; ++c)
            out[c] = LinearToGammaSpaceValue(out[c]);
}

int ShaderPropertySheet::AddNewProperty(FastPropertyName name, int type, int count)
{
    if ((unsigned)type >= kShaderPropTypeCount)
        return -1;
    const int position = m_TypeStart[type + 1];
    const size_t offset = m_Values.size();
    const size_t bytes = (size_t)ElementBytes(type) * (size_t)count;
    for (int t = type + 1; t <= 5; ++t)
        ++m_TypeStart[t];
    m_Names.insert(m_Names.begin() + position, name.index);
    m_Descriptors.insert(m_Descriptors.begin() + position,
                         (uint32_t)offset | ((uint32_t)count << kShaderPropArraySizeShift));
    m_Values.resize_initialized(offset + bytes, 0);
    return position;
}

int ShaderPropertySheet::FindOrAdd(FastPropertyName name, int type, int count, uint32_t flags)
{
    if ((flags & kShaderPropSetIsNew) == 0)
    {
        const int found = FindIndex(name, type);
        if (found >= 0)
            return found;
    }
    return AddNewProperty(name, type, count);
}

void ShaderPropertySheet::SetFloat(FastPropertyName name, float value, uint32_t flags)
{
    const int index = FindOrAdd(name, kShaderPropFloat, 1, flags);
    if (flags & kShaderPropSetGamma)
        m_Descriptors[(size_t)index] |= kShaderPropGammaFlag;
    if ((m_Descriptors[(size_t)index] & kShaderPropGammaFlag) && LinearSpace())
        value = GammaToLinearSpaceValue(value);
    std::memcpy(ValueAt(index), &value, 4);
}

void ShaderPropertySheet::SetVector(FastPropertyName name, const float value[4], uint32_t flags)
{
    const int index = FindOrAdd(name, kShaderPropVector, 1, flags);
    if (flags & kShaderPropSetGamma)
        m_Descriptors[(size_t)index] |= kShaderPropGammaFlag;
    float v[4] = {value[0], value[1], value[2], value[3]};
    if ((m_Descriptors[(size_t)index] & kShaderPropGammaFlag) && LinearSpace())
        for (int c = 0; c < 3; ++c)
            v[c] = GammaToLinearSpaceValue(v[c]);
    std::memcpy(ValueAt(index), v, 16);
}

void ShaderPropertySheet::SetVectorComponent(FastPropertyName name, int component, const float defaultValue[4], uint32_t flags, float value)
{
    if ((unsigned)component > 3)
        return;
    const bool linear = LinearSpace();
    float v[4];
    const int existing = (flags & kShaderPropSetIsNew) ? -1 : FindIndex(name, kShaderPropVector);
    if (existing >= 0)
        std::memcpy(v, ValueAt(existing), 16);
    else
    {
        std::memcpy(v, defaultValue, 16);
        if (component < 3 && (flags & kShaderPropSetGamma) && linear)
            for (int c = 0; c < 3; ++c)
                v[c] = GammaToLinearSpaceValue(v[c]);
    }
    const int index = existing >= 0 ? existing : AddNewProperty(name, kShaderPropVector, 1);
    if (flags & kShaderPropSetGamma)
        m_Descriptors[(size_t)index] |= kShaderPropGammaFlag;
    if (component < 3 && (m_Descriptors[(size_t)index] & kShaderPropGammaFlag) && linear)
        value = GammaToLinearSpaceValue(value);
    v[component] = value;
    std::memcpy(ValueAt(index), v, 16);
}

void ShaderPropertySheet::SetMatrix(FastPropertyName name, const float value[16], uint32_t flags)
{
    const int index = FindOrAdd(name, kShaderPropMatrix, 1, flags);
    std::memcpy(ValueAt(index), value, 64);
}

void ShaderPropertySheet::SetBuffer(FastPropertyName name, uint32_t handle, uint32_t flags)
{
    const int index = FindOrAdd(name, kShaderPropBuffer, 1, flags);
    std::memcpy(ValueAt(index), &handle, 4);
}

int ShaderPropertySheet::SetArray(FastPropertyName name, int type, const void* source, int count)
{
    if (count <= 0 || type < kShaderPropFloat || type > kShaderPropMatrix)
        return -1;
    if (count > kShaderPropMaxArraySize)
    {
        WarningString(FormatString("Property (%s) exceeds maximum allowed array size (%d). Cap to (%d).",
                                   name.GetName(), count, (int)kShaderPropMaxArraySize).c_str());
        count = kShaderPropMaxArraySize;
    }
    const int index = FindOrAdd(name, type, count, 0);
    const int existingSize = (int)((m_Descriptors[(size_t)index] >> kShaderPropArraySizeShift) & kShaderPropArraySizeMask);
    if (existingSize < count)
    {
        WarningString(FormatString("Property (%s) exceeds previous array size (%d vs %d). Cap to previous size.",
                                   name.GetName(), count, existingSize).c_str());
        count = existingSize;
    }
    const size_t bytes = (size_t)count * (size_t)ElementBytes(type);
    if (source != nullptr)
        std::memcpy(ValueAt(index), source, bytes);
    else
        std::memset(ValueAt(index), 0, bytes);
    return index;
}

const ShaderTextureSlot* ShaderPropertySheet::GetTextureSlot(FastPropertyName name) const
{
    const int offset = FindTextureOffset(name);
    return offset < 0 ? nullptr : reinterpret_cast<const ShaderTextureSlot*>(m_Values.data() + offset);
}

void ShaderPropertySheet::SetDerivedVector(const TexturePropertyNames& names, int which, const float value[4])
{
    const int texOffset = FindTextureOffset(names.names[0]);
    if (texOffset < 0)
        return;
    int32_t vectorIndex = DerivedIndex(*SlotAtOffset(texOffset), which);
    if (vectorIndex == -1)
    {
        const FastPropertyName derived = DerivedName(names, which);
        const int index = FindOrAdd(derived, kShaderPropVector, 1, 0);
        m_Descriptors[(size_t)index] |= kShaderPropDerivedFlag;
        vectorIndex = index - m_TypeStart[kShaderPropVector];
        // The slot's offset did not move: values are only appended.
        DerivedIndex(*SlotAtOffset(texOffset), which) = vectorIndex;
    }
    std::memcpy(ValueAt(m_TypeStart[kShaderPropVector] + vectorIndex), value, 16);
}

int ShaderPropertySheet::AddTextureSlot(const TexturePropertyNames& names, const ShaderTexturePropertyDefault* declared)
{
    const int index = AddNewProperty(names.names[0], kShaderPropTexture, 1);
    const int offset = (int)(m_Descriptors[(size_t)index] & kShaderPropOffsetMask);
    ShaderTextureSlot slot;
    if (declared != nullptr)
    {
        slot.declaredDimension = declared->dimension;
        if (declared->defaultTextureName != nullptr)
            slot.defaultTextureName = FastPropertyName(declared->defaultTextureName).index;
    }
    std::memcpy(SlotAtOffset(offset), &slot, sizeof(slot));
    const float scaleOffset[4] = {1, 1, 0, 0};
    const float texelSize[4] = {1, 1, 1, 1};
    float decode[4];
    DecodeValuesOfUsage0(decode);
    SetDerivedVector(names, 1, scaleOffset);
    SetDerivedVector(names, 2, texelSize);
    SetDerivedVector(names, 3, decode);
    return offset;
}

int ShaderPropertySheet::GetOrCreateTextureSlot(const TexturePropertyNames& names)
{
    const int offset = FindTextureOffset(names.names[0]);
    return offset >= 0 ? offset : AddTextureSlot(names, nullptr);
}

int ShaderPropertySheet::AppendDefaultSlot(FastPropertyName name)
{
    const int index = AddNewProperty(name, kShaderPropTexture, 1);
    const int offset = (int)(m_Descriptors[(size_t)index] & kShaderPropOffsetMask);
    const ShaderTextureSlot slot;
    std::memcpy(SlotAtOffset(offset), &slot, sizeof(slot));
    return offset;
}

void ShaderPropertySheet::WriteSlot(FastPropertyName name, int offset, int32_t id, int32_t dimension, int32_t value, int32_t multisampled)
{
    ShaderTextureSlot* slot = SlotAtOffset(offset);
    slot->textureID = id;
    slot->boundDimension = dimension;
    if ((id != 0 || dimension != 0) && slot->declaredDimension != kTexDimAny && slot->declaredDimension != dimension)
    {
        ErrorString(FormatString("Error assigning %s texture to %s texture property '%s': Dimensions must match",
                                 TextureDimensionName(dimension), TextureDimensionName(slot->declaredDimension),
                                 name.GetName()).c_str());
    }
    slot->value = value;
    slot->multisampled = multisampled == 1 ? 1 : 0;
}

void ShaderPropertySheet::SetTextureByID(FastPropertyName name, int32_t textureID, int32_t dimension, int32_t value)
{
    int offset = FindTextureOffset(name);
    if (offset < 0)
        offset = AppendDefaultSlot(name);
    WriteSlot(name, offset, textureID, dimension, value, 0);
}

void ShaderPropertySheet::SetTextureSlot(FastPropertyName name, const ShaderTextureSlot& slot)
{
    int offset = FindTextureOffset(name);
    if (offset < 0)
        offset = AppendDefaultSlot(name);
    std::memcpy(SlotAtOffset(offset), &slot, sizeof(slot));
}

void ShaderPropertySheet::SetTextureWithSize(const TexturePropertyNames& names, int32_t textureID, int width, int height, float texelWidth, float texelHeight,
                                             int32_t dimension)
{
    const int offset = GetOrCreateTextureSlot(names);
    float texelSize[4] = {1, 1, 1, 1};
    if (textureID == 0)
        WriteSlot(names.names[0], offset, 0, 0, 0, 0);
    else
    {
        WriteSlot(names.names[0], offset, textureID, dimension, 0, 0);
        texelSize[0] = texelWidth;
        texelSize[1] = texelHeight;
        texelSize[2] = (float)width;
        texelSize[3] = (float)height;
    }
    float decode[4];
    DecodeValuesOfUsage0(decode);
    SetDerivedVector(names, 2, texelSize);
    SetDerivedVector(names, 3, decode);
}

void ShaderPropertySheet::SetTextureFromSource(const TexturePropertyNames& names, const ShaderTextureSource* source)
{
    const int offset = GetOrCreateTextureSlot(names);
    if (source == nullptr)
    {
        WriteSlot(names.names[0], offset, 0, 0, 0, 0);
        const float texelSize[4] = {1, 1, 1, 1};
        float decode[4];
        DecodeValuesOfUsage0(decode);
        SetDerivedVector(names, 2, texelSize);
        SetDerivedVector(names, 3, decode);
        return;
    }
    WriteSlot(names.names[0], offset, source->textureID, source->dimension, source->value, source->multisampled);
    SetDerivedVector(names, 2, source->texelSize);
    SetDerivedVector(names, 3, source->decodeValues);
}

void ShaderPropertySheet::SetTextureScaleOffset(const TexturePropertyNames& names, const float scale[2], const float offset[2])
{
    GetOrCreateTextureSlot(names);
    float so[4] = {scale[0], scale[1], offset[0], offset[1]};
    Snap(so);
    SetDerivedVector(names, 1, so);
}

void ShaderPropertySheet::SetTextureScaleOffsetComponent(const TexturePropertyNames& names, int component, float value)
{
    if ((unsigned)component > 3)
        return;
    const int offset = GetOrCreateTextureSlot(names);
    float so[4] = {1, 1, 0, 0};
    const int32_t vectorIndex = SlotAtOffset(offset)->scaleOffsetIndex;
    if (vectorIndex != -1)
        std::memcpy(so, ValueAt(m_TypeStart[kShaderPropVector] + vectorIndex), 16);
    so[component] = value;
    Snap(so);
    SetDerivedVector(names, 1, so);
}

void ShaderPropertySheet::CopyTextureFrom(const TexturePropertyNames& names, const ShaderPropertySheet& source)
{
    const ShaderTextureSlot* from = source.GetTextureSlot(names.names[0]);
    if (from == nullptr)
        return;
    const ShaderTextureSlot copy = *from;
    int offset = FindTextureOffset(names.names[0]);
    if (offset < 0)
        offset = AppendDefaultSlot(names.names[0]);
    ShaderTextureSlot slot = copy;
    slot.scaleOffsetIndex = slot.texelSizeIndex = slot.decodeIndex = -1;
    std::memcpy(SlotAtOffset(offset), &slot, sizeof(slot));
    for (int which = 1; which <= 3; ++which)
    {
        const int32_t sourceIndex = which == 1 ? copy.scaleOffsetIndex : which == 2 ? copy.texelSizeIndex : copy.decodeIndex;
        if (sourceIndex == -1)
            continue;
        const int si = source.m_TypeStart[kShaderPropVector] + sourceIndex;
        FastPropertyName n;
        n.index = source.m_Names[(size_t)si];
        const int di = FindOrAdd(n, kShaderPropVector, 1, 0);
        m_Descriptors[(size_t)di] |= source.m_Descriptors[(size_t)si] & (kShaderPropGammaFlag | kShaderPropDerivedFlag);
        std::memcpy(ValueAt(di), source.ValueAt(si), 16);
    }
}

void ShaderPropertySheet::ClearTextureID(int32_t textureID)
{
    for (int i = m_TypeStart[kShaderPropTexture]; i < m_TypeStart[kShaderPropTexture + 1]; ++i)
    {
        ShaderTextureSlot* slot = reinterpret_cast<ShaderTextureSlot*>(ValueAt(i));
        if (slot->textureID == textureID)
            slot->textureID = 0;
    }
}

void ShaderPropertySheet::ComputeHashes()
{
    if (m_Names.empty())
    {
        m_ContentHash = m_LayoutHash = 0;
        return;
    }
    const uint32_t namesHash = XXH32(m_Names.data(), m_Names.size() * 4, kLayoutHashSeed);
    m_LayoutHash = XXH32(m_Descriptors.data(), m_Descriptors.size() * 4, namesHash);
    m_ContentHash = XXH32(m_Values.data(), m_Values.size(), m_LayoutHash);
}

size_t ShaderPropertySheet::GetFlatSize() const { return m_Values.size() + 8 * m_Names.size() + 32; }

void ShaderPropertySheet::WriteFlat(void* destination) const
{
    uint8_t* p = static_cast<uint8_t*>(destination);
    const size_t n = m_Names.size();
    std::memcpy(p, m_TypeStart, 24); p += 24;
    std::memcpy(p, m_Names.data(), 4 * n); p += 4 * n;
    std::memcpy(p, m_Descriptors.data(), 4 * n); p += 4 * n;
    std::memcpy(p, m_Values.data(), m_Values.size()); p += m_Values.size();
    std::memcpy(p, &m_ContentHash, 4); p += 4;
    std::memcpy(p, &m_LayoutHash, 4);
}

bool ShaderPropertySheet::ReadFlat(const void* block, size_t size)
{
    Clear(false);
    const uint8_t* p = static_cast<const uint8_t*>(block);
    if (size < 32)
    {
        ErrorString("Shader property block is too small");
        return false;
    }
    int32_t starts[6];
    std::memcpy(starts, p, 24);
    const int64_t n = starts[5];
    bool ok = starts[0] == 0 && n >= 0 && (uint64_t)n * 8 + 32 <= size;
    for (int t = 0; ok && t < 5; ++t)
        ok = starts[t] <= starts[t + 1];
    if (!ok)
    {
        ErrorString("Shader property block is inconsistent");
        return false;
    }
    const size_t valueBytes = size - 32 - 8 * (size_t)n;
    uint8_t* base = const_cast<uint8_t*>(p);
    int32_t* names = reinterpret_cast<int32_t*>(base + 24);
    uint32_t* descriptors = reinterpret_cast<uint32_t*>(base + 24 + 4 * n);
    uint8_t* values = base + 24 + 8 * n;
    for (int64_t i = 0; i < n; ++i)
    {
        const uint32_t d = descriptors[i];
        int type = 0;
        while (type < 4 && i >= starts[type + 1])
            ++type;
        const size_t end = (size_t)(d & kShaderPropOffsetMask) + (size_t)ElementBytes(type) * ((d >> kShaderPropArraySizeShift) & kShaderPropArraySizeMask);
        if (end > valueBytes)
        {
            ErrorString("Shader property block is inconsistent");
            return false;
        }
    }
    std::memcpy(m_TypeStart, starts, 24);
    m_Names.assign_external(names, names + n);
    m_Descriptors.assign_external(descriptors, descriptors + n);
    m_Values.assign_external(values, values + valueBytes);
    std::memcpy(&m_ContentHash, base + 24 + 8 * n + valueBytes, 4);
    std::memcpy(&m_LayoutHash, base + 28 + 8 * n + valueBytes, 4);
    return true;
}
