#pragma once
// The value store behind shader parameters: a typed table from property-name ids to floats,
// vectors, matrices, texture slots and buffer handles. Entries are grouped by type (each type's
// names form one range); values sit in one byte buffer in order of creation. Colours authored in
// gamma space are stored linear when the project renders in linear space, and read back in gamma.
// A sheet flattens into one block the render thread reads without copying.

#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/GfxSharedObjects.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Utilities/dynamic_array.h"

enum ShaderPropertyType : int
{
    kShaderPropFloat = 0,
    kShaderPropVector = 1,
    kShaderPropMatrix = 2,
    kShaderPropTexture = 3,
    kShaderPropBuffer = 4,
    kShaderPropTypeCount = 5,
};

enum : uint32_t
{
    kShaderPropOffsetMask = 0xFFFFF,
    kShaderPropArraySizeShift = 20,
    kShaderPropArraySizeMask = 0x3FF,
    kShaderPropGammaFlag = 1u << 30,
    kShaderPropDerivedFlag = 1u << 31,
};

// Setter flags: bit 0 the value is a gamma-space colour; bit 1 the caller guarantees the name is
// absent (no search).
enum : uint32_t
{
    kShaderPropSetGamma = 1,
    kShaderPropSetIsNew = 2,
};

enum { kShaderPropMaxArraySize = 1023 };

// Texture dimensions as properties declare and textures report them.
enum : int32_t
{
    kTexDimNone = 0,
    kTexDimAny = 1,
    kTexDim2D = 2,
    kTexDim3D = 3,
    kTexDimCube = 4,
    kTexDim2DArray = 5,
    kTexDimCubeArray = 6,
};
const char* TextureDimensionName(int32_t dimension);

struct ShaderTextureSlot
{
    int32_t textureID = 0;
    int32_t boundDimension = 0;
    int32_t declaredDimension = kTexDimAny;
    int32_t value = 0;
    int32_t multisampled = 0;
    int32_t defaultTextureName = -1;
    int32_t scaleOffsetIndex = -1;
    int32_t texelSizeIndex = -1;
    int32_t decodeIndex = -1;
};
static_assert(sizeof(ShaderTextureSlot) == 36, "a texture slot is nine 32-bit words");

// {texture, scale-offset, texel-size, decode}; derived names left at -1 are formed on demand
// from the texture name and "_ST", "_TexelSize", "_HDR".
struct TexturePropertyNames
{
    FastPropertyName names[4];
    TexturePropertyNames() = default;
    explicit TexturePropertyNames(FastPropertyName texture) { names[0] = texture; }
};

// What a shader declares for a texture property: the dimension it accepts and its default
// texture's name ("white", "bump", ...).
struct ShaderTexturePropertyDefault
{
    int32_t dimension = kTexDimAny;
    const char* defaultTextureName = nullptr;
};

// A texture value handed over without a texture object (render targets, command buffers).
struct ShaderTextureSource
{
    int32_t textureID = 0;
    int32_t dimension = 0;
    int32_t value = 0;
    uint8_t multisampled = 0;
    float texelSize[4] = {1, 1, 1, 1};
    float decodeValues[4] = {1, 1, 0, 0};
};

class ShaderPropertySheet : public ThreadSharedObject
{
public:
    explicit ShaderPropertySheet(MemLabelId label);
    ShaderPropertySheet(MemLabelId label, const ShaderPropertySheet& source);
    ShaderPropertySheet& operator=(const ShaderPropertySheet& source);
    ~ShaderPropertySheet() override = default;

    virtual bool HasDynamicProperties() const { return false; }

    void Clear(bool keepMemory);
    void Reserve(size_t count);
    void ReserveValueBytes(size_t bytes);

    // Lookup; nothing is added.
    int FindIndex(FastPropertyName name, int type) const;
    int FindFloatOffset(FastPropertyName name) const { return FindOffset(name, kShaderPropFloat); }
    int FindVectorOffset(FastPropertyName name) const { return FindOffset(name, kShaderPropVector); }
    int FindTextureOffset(FastPropertyName name) const { return FindOffset(name, kShaderPropTexture); }
    bool HasProperty(FastPropertyName name) const;
    float GetFloatAt(int index) const;
    void GetVectorAt(int index, float out[4]) const;

    int AddNewProperty(FastPropertyName name, int type, int count);
    void SetFloat(FastPropertyName name, float value, uint32_t flags = 0);
    void SetVector(FastPropertyName name, const float value[4], uint32_t flags = 0);
    void SetVectorComponent(FastPropertyName name, int component, const float defaultValue[4], uint32_t flags, float value);
    void SetMatrix(FastPropertyName name, const float value[16], uint32_t flags = 0);
    void SetBuffer(FastPropertyName name, uint32_t handle, uint32_t flags = 0);
    int SetArray(FastPropertyName name, int type, const void* source, int count);

    int GetOrCreateTextureSlot(const TexturePropertyNames& names);
    int AddTextureSlot(const TexturePropertyNames& names, const ShaderTexturePropertyDefault* declared);
    void SetTextureByID(FastPropertyName name, int32_t textureID, int32_t dimension, int32_t value);
    void SetTextureWithSize(const TexturePropertyNames& names, int32_t textureID, int width, int height, float texelWidth, float texelHeight,
                            int32_t dimension = 2);
    void SetTextureFromSource(const TexturePropertyNames& names, const ShaderTextureSource* source);
    void SetTextureSlot(FastPropertyName name, const ShaderTextureSlot& slot);
    void SetTextureScaleOffset(const TexturePropertyNames& names, const float scale[2], const float offset[2]);
    void SetTextureScaleOffsetComponent(const TexturePropertyNames& names, int component, float value);
    void CopyTextureFrom(const TexturePropertyNames& names, const ShaderPropertySheet& source);
    void ClearTextureID(int32_t textureID);

    void ComputeHashes();

    size_t GetFlatSize() const;
    void WriteFlat(void* destination) const;
    // Points the arrays into the block without owning it: the sheet must not outlive the block.
    // Returns false (sheet left empty) when the block is too small or inconsistent.
    bool ReadFlat(const void* block, size_t size);

    // Accessors for readers (lookup, binding, tests).
    int GetTypeStart(int type) const { return m_TypeStart[type]; }
    size_t GetPropertyCount() const { return m_Names.size(); }
    int32_t GetNameAt(int index) const { return m_Names[(size_t)index]; }
    uint32_t GetDescriptorAt(int index) const { return m_Descriptors[(size_t)index]; }
    const uint8_t* GetValueBytes() const { return m_Values.data(); }
    size_t GetValueSize() const { return m_Values.size(); }
    const ShaderTextureSlot* GetTextureSlot(FastPropertyName name) const;
    uint32_t GetContentHash() const { return m_ContentHash; }
    uint32_t GetLayoutHash() const { return m_LayoutHash; }

protected:
    int FindOffset(FastPropertyName name, int type) const;
    int FindOrAdd(FastPropertyName name, int type, int count, uint32_t flags);
    uint8_t* ValueAt(int index) { return m_Values.data() + (m_Descriptors[(size_t)index] & kShaderPropOffsetMask); }
    const uint8_t* ValueAt(int index) const { return m_Values.data() + (m_Descriptors[(size_t)index] & kShaderPropOffsetMask); }
    ShaderTextureSlot* SlotAtOffset(int offset) { return reinterpret_cast<ShaderTextureSlot*>(m_Values.data() + offset); }
    void WriteSlot(FastPropertyName name, int offset, int32_t id, int32_t dimension, int32_t value, int32_t multisampled);
    void SetDerivedVector(const TexturePropertyNames& names, int which, const float value[4]);
    int AppendDefaultSlot(FastPropertyName name);

    int32_t m_TypeStart[6] = {};
    dynamic_array<int32_t> m_Names;
    dynamic_array<uint32_t> m_Descriptors;
    dynamic_array<uint8_t> m_Values;
    uint32_t m_ContentHash = 0;
    uint32_t m_LayoutHash = 0;
    bool m_Flag = true;
};

float GammaToLinearSpaceValue(float x);
float LinearToGammaSpaceValue(float x);
