#pragma once
// The stored form of a shader: properties, sub-shaders, passes with their fixed render state, and per
// program stage the compiled variants (sub-programs) with their parameter tables. The compiled code
// itself lives in the shader's platform blob; a sub-program only names its blob entry. Every record
// has one Transfer routine for all transfer kinds; field order, type names and alignment points are
// the stored layout, so they must not change.

#include <cstdint>
#include <cstdio>
#include <map>
#include <vector>

#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTagRegistry.h"
#include "Runtime/Utilities/CoreString.h"
#include "serialization/TransferBase.h"

// A one-byte stored field held as a 32-bit signed value: read sign-extended, written as its low
// byte (the memory value then becomes that byte sign-extended). A converting read of an absent
// field keeps the low byte of the current value.
template<class TransferFunction>
void TransferSInt8As32(TransferFunction& transfer, int32_t& value, const char* name)
{
    int8_t stored = static_cast<int8_t>(value);
    transfer.Transfer(stored, name);
    value = stored;
}

// ---- sub-program records ----

struct ShaderBindChannel
{
    int32_t source = -1;
    int32_t target = -1;
    static const char* GetTypeString() { return "ShaderBindChannel"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferSInt8As32(transfer, source, "source");
        TransferSInt8As32(transfer, target, "target");
    }
};

class ShaderErrors;

struct ParserBindChannels
{
    std::vector<ShaderBindChannel> m_Channels;
    uint32_t m_SourceMap = 0;

    static const char* GetTypeString() { return "ParserBindChannels"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Channels, "m_Channels");
        int32_t map = static_cast<int32_t>(m_SourceMap);
        transfer.Transfer(map, "m_SourceMap");
        m_SourceMap = static_cast<uint32_t>(map);
    }

    // Valid pairs: (0,0), any source to -1, targets 13..28, (1,1) (2,2) (3,3), sources 4..11 to
    // targets 4..12. Invalid pairs are reported into errors (when given).
    static bool IsValidBinding(int source, int target, ShaderErrors* errors);
    void Bind(int source, int target, bool validate, ShaderErrors* errors);
    uint32_t ComputeBoundSourceMask() const;
    // Data written with the older channel numbering.
    void UpgradeChannelNumbering();
};

struct VectorParameter
{
    core::string m_Name;
    int32_t m_NameIndex = -1;
    int32_t m_Index = -1;
    int32_t m_ArraySize = 0;
    int32_t m_Type = 0;
    int32_t m_Dim = 0;
    static const char* GetTypeString() { return "VectorParameter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NameIndex, "m_NameIndex");
        transfer.Transfer(m_Index, "m_Index");
        transfer.Transfer(m_ArraySize, "m_ArraySize");
        TransferSInt8As32(transfer, m_Type, "m_Type");
        TransferSInt8As32(transfer, m_Dim, "m_Dim");
        transfer.Align();
    }
};

struct MatrixParameter
{
    core::string m_Name;
    int32_t m_NameIndex = -1;
    int32_t m_Index = -1;
    int32_t m_ArraySize = 0;
    int32_t m_Type = 0;
    int32_t m_RowCount = 0;
    static const char* GetTypeString() { return "MatrixParameter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NameIndex, "m_NameIndex");
        transfer.Transfer(m_Index, "m_Index");
        transfer.Transfer(m_ArraySize, "m_ArraySize");
        TransferSInt8As32(transfer, m_Type, "m_Type");
        TransferSInt8As32(transfer, m_RowCount, "m_RowCount");
        transfer.Align();
    }
};

struct TextureParameter
{
    core::string m_Name;
    int32_t m_NameIndex = -1;
    int32_t m_Index = -1;
    int32_t m_SamplerIndex = -1;
    bool m_MultiSampled = false;
    int32_t m_Dim = 0;
    static const char* GetTypeString() { return "TextureParameter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NameIndex, "m_NameIndex");
        transfer.Transfer(m_Index, "m_Index");
        transfer.Transfer(m_SamplerIndex, "m_SamplerIndex");
        transfer.Transfer(m_MultiSampled, "m_MultiSampled");
        TransferSInt8As32(transfer, m_Dim, "m_Dim");
        transfer.Align();
    }
};

struct BufferBinding
{
    core::string m_Name;
    int32_t m_NameIndex = -1;
    int32_t m_Index = -1;
    static const char* GetTypeString() { return "BufferBinding"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NameIndex, "m_NameIndex");
        transfer.Transfer(m_Index, "m_Index");
    }
};

struct UAVParameter
{
    core::string m_Name;
    int32_t m_NameIndex = -1;
    int32_t m_Index = -1;
    int32_t m_OriginalIndex = -1;
    static const char* GetTypeString() { return "UAVParameter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NameIndex, "m_NameIndex");
        transfer.Transfer(m_Index, "m_Index");
        transfer.Transfer(m_OriginalIndex, "m_OriginalIndex");
    }
};

struct SamplerParameter
{
    uint32_t sampler = 0;
    int32_t bindPoint = -1;
    static const char* GetTypeString() { return "SamplerParameter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(sampler, "sampler");
        transfer.Transfer(bindPoint, "bindPoint");
    }
};

struct StructParameter
{
    core::string m_Name;
    int32_t m_NameIndex = -1;
    int32_t m_Index = -1;
    int32_t m_ArraySize = 0;
    int32_t m_StructSize = 0;
    std::vector<VectorParameter> m_VectorMembers;
    std::vector<MatrixParameter> m_MatrixMembers;
    static const char* GetTypeString() { return "StructParameter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NameIndex, "m_NameIndex");
        transfer.Transfer(m_Index, "m_Index");
        transfer.Transfer(m_ArraySize, "m_ArraySize");
        transfer.Transfer(m_StructSize, "m_StructSize");
        transfer.Transfer(m_VectorMembers, "m_VectorMembers");
        transfer.Transfer(m_MatrixMembers, "m_MatrixMembers");
    }
};

struct ConstantBuffer
{
    core::string m_Name;
    int32_t m_NameIndex = -1;
    std::vector<MatrixParameter> m_MatrixParams;
    std::vector<VectorParameter> m_VectorParams;
    std::vector<StructParameter> m_StructParams;
    int32_t m_Size = 0;
    static const char* GetTypeString() { return "ConstantBuffer"; }
    // Matrices before vectors: the reverse of the sub-program's own lists, as stored.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NameIndex, "m_NameIndex");
        transfer.Transfer(m_MatrixParams, "m_MatrixParams");
        transfer.Transfer(m_VectorParams, "m_VectorParams");
        transfer.Transfer(m_StructParams, "m_StructParams");
        transfer.Transfer(m_Size, "m_Size");
    }
};

struct SerializedSubProgram
{
    enum : uint32_t { kNoBlobEntry = 0xFFFFFFFFu };
    // Stripped from every written sub-program.
    enum : int32_t { kUnstoredRequirementBit = 0x100 };

    SerializedSubProgram();

    uint32_t m_BlobIndex = kNoBlobEntry;
    ParserBindChannels m_Channels;
    std::vector<uint16_t> m_KeywordIndices;
    int32_t m_ShaderHardwareTier = 3;
    int32_t m_GpuProgramType = 0;
    std::vector<VectorParameter> m_VectorParams;
    std::vector<MatrixParameter> m_MatrixParams;
    std::vector<TextureParameter> m_TextureParams;
    std::vector<BufferBinding> m_BufferParams;
    std::vector<ConstantBuffer> m_ConstantBuffers;
    std::vector<BufferBinding> m_ConstantBufferBindings;
    std::vector<UAVParameter> m_UAVParams;
    std::vector<SamplerParameter> m_Samplers;
    int32_t m_ShaderRequirements = 0;

    // Not stored: the variant's code (filled from its blob entry), its keywords (rebuilt from
    // m_KeywordIndices after the pass is read), and whether the channels were renumbered.
    std::vector<uint8_t> m_Code;
    ShaderKeywordSet m_KeywordSet;
    bool m_ChannelsUpgraded = false;

    static const char* GetTypeString() { return "SerializedSubProgram"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_BlobIndex, "m_BlobIndex");
        transfer.Transfer(m_Channels, "m_Channels");
        transfer.Transfer(m_KeywordIndices, "m_KeywordIndices");
        TransferSInt8As32(transfer, m_ShaderHardwareTier, "m_ShaderHardwareTier");
        TransferSInt8As32(transfer, m_GpuProgramType, "m_GpuProgramType");
        transfer.Align();
        transfer.Transfer(m_VectorParams, "m_VectorParams");
        transfer.Transfer(m_MatrixParams, "m_MatrixParams");
        transfer.Transfer(m_TextureParams, "m_TextureParams");
        transfer.Transfer(m_BufferParams, "m_BufferParams");
        transfer.Transfer(m_ConstantBuffers, "m_ConstantBuffers");
        transfer.Transfer(m_ConstantBufferBindings, "m_ConstantBufferBindings");
        transfer.Transfer(m_UAVParams, "m_UAVParams");
        transfer.Transfer(m_Samplers, "m_Samplers");
        if constexpr (TransferFunction::kIsWriting)
        {
            int32_t stored = m_ShaderRequirements & ~kUnstoredRequirementBit;
            transfer.Transfer(stored, "m_ShaderRequirements");
        }
        else
            transfer.Transfer(m_ShaderRequirements, "m_ShaderRequirements");
    }

    // Parameter-list builders (names copied; name index -1).
    void AddConstantBuffer(const char* name, int32_t size);
    void AddConstantBufferBinding(const char* name, int32_t index);
    void AddVectorParam(const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t dim);
    void AddMatrixParam(const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t rowCount);
    void AddStructParam(const char* name, int32_t index, int32_t arraySize, int32_t structSize);
    void AddTextureParam(const char* name, int32_t index, int32_t samplerIndex, bool multiSampled, int32_t dim);
    void AddUAVParam(const char* name, int32_t index, int32_t originalIndex);
    void AddBufferParam(const char* name, int32_t index);
    void AddSampler(uint32_t sampler, int32_t bindPoint);
};

struct SerializedProgram
{
    std::vector<SerializedSubProgram> m_SubPrograms;
    static const char* GetTypeString() { return "SerializedProgram"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_SubPrograms, "m_SubPrograms");
    }
};

// ---- state and pass records ----

// Tag name id -> tag value id (interned through the tag registry); text only in the stored form.
struct SerializedTagMap
{
    std::map<int32_t, int32_t> tags;
    static const char* GetTypeString() { return "SerializedTagMap"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    int32_t Find(int32_t key) const
    {
        auto it = tags.find(key);
        return it != tags.end() ? it->second : 0;
    }
};

// A state value: a constant, or (name set) the value of a material property.
struct SerializedShaderFloatValue
{
    float val = 0.0f;
    FastPropertyName name;
    SerializedShaderFloatValue() = default;
    explicit SerializedShaderFloatValue(float v) : val(v) {}
    static const char* GetTypeString() { return "SerializedShaderFloatValue"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct SerializedShaderVectorValue
{
    SerializedShaderFloatValue x, y, z, w;
    FastPropertyName name;
    static const char* GetTypeString() { return "SerializedShaderVectorValue"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct SerializedShaderRTBlendState
{
    SerializedShaderFloatValue srcBlend{1}, destBlend{0}, srcBlendAlpha{1}, destBlendAlpha{0}, blendOp{0}, blendOpAlpha{0}, colMask{15};
    static const char* GetTypeString() { return "SerializedShaderRTBlendState"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(srcBlend, "srcBlend");
        transfer.Transfer(destBlend, "destBlend");
        transfer.Transfer(srcBlendAlpha, "srcBlendAlpha");
        transfer.Transfer(destBlendAlpha, "destBlendAlpha");
        transfer.Transfer(blendOp, "blendOp");
        transfer.Transfer(blendOpAlpha, "blendOpAlpha");
        transfer.Transfer(colMask, "colMask");
    }
};

struct SerializedStencilOp
{
    SerializedShaderFloatValue pass, fail, zFail, comp;
    static const char* GetTypeString() { return "SerializedStencilOp"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(pass, "pass");
        transfer.Transfer(fail, "fail");
        transfer.Transfer(zFail, "zFail");
        transfer.Transfer(comp, "comp");
    }
};

struct SerializedShaderState
{
    core::string m_Name;
    SerializedShaderRTBlendState rtBlend[8];
    bool rtSeparateBlend = false;
    SerializedShaderFloatValue zClip, zTest, zWrite, culling, offsetFactor, offsetUnits, alphaToMask;
    SerializedStencilOp stencilOp, stencilOpFront, stencilOpBack;
    SerializedShaderFloatValue stencilReadMask, stencilWriteMask, stencilRef, fogStart, fogEnd, fogDensity;
    SerializedShaderVectorValue fogColor;
    int32_t fogMode = 0;
    int32_t gpuProgramID = 0;
    SerializedTagMap m_Tags;
    int32_t m_LOD = 0;
    bool lighting = false;

    static const char* GetTypeString() { return "SerializedShaderState"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct SerializedPass
{
    enum Type : int32_t { kNormal = 0, kUsePass = 1, kGrabPass = 2 };
    enum { kProgramSlots = 6 };

    std::map<core::string, int32_t> m_NameIndices;
    int32_t m_Type = kNormal;
    SerializedShaderState m_State;
    uint32_t m_ProgramMask = 0;
    SerializedProgram progVertex, progFragment, progGeometry, progHull, progDomain;
    bool m_HasInstancingVariant = false;
    bool m_HasProceduralInstancingVariant = false;
    core::string m_UseName;
    core::string m_Name;
    core::string m_TextureName;
    SerializedTagMap m_Tags;

    // Slot 0 has no stored program; it stays empty.
    SerializedProgram slot0;
    SerializedProgram& Program(int slot);
    const SerializedProgram& Program(int slot) const { return const_cast<SerializedPass*>(this)->Program(slot); }

    static const char* GetTypeString() { return "SerializedPass"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Names and keywords to indices (before a write) and back (after a read).
    void BuildNameIndices();
    void ResolveNameIndices();
};

struct SerializedTextureProperty
{
    core::string m_DefaultName;
    int32_t m_TexDim = 1;
    static const char* GetTypeString() { return "SerializedTextureProperty"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_DefaultName, "m_DefaultName");
        transfer.Transfer(m_TexDim, "m_TexDim");
    }
};

struct SerializedProperty
{
    enum Type : int32_t { kColor = 0, kVector = 1, kFloat = 2, kRange = 3, kTexture = 4 };
    core::string m_Name;
    core::string m_Description;
    std::vector<core::string> m_Attributes;
    int32_t m_Type = 0;
    uint32_t m_Flags = 0;
    float m_DefValue[4] = {0, 0, 0, 0};
    SerializedTextureProperty m_DefTexture;
    static const char* GetTypeString() { return "SerializedProperty"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Description, "m_Description");
        transfer.Transfer(m_Attributes, "m_Attributes");
        transfer.Transfer(m_Type, "m_Type");
        transfer.Transfer(m_Flags, "m_Flags");
        transfer.Transfer(m_DefValue[0], "m_DefValue[0]");
        transfer.Transfer(m_DefValue[1], "m_DefValue[1]");
        transfer.Transfer(m_DefValue[2], "m_DefValue[2]");
        transfer.Transfer(m_DefValue[3], "m_DefValue[3]");
        transfer.Transfer(m_DefTexture, "m_DefTexture");
    }
};

struct SerializedProperties
{
    std::vector<SerializedProperty> m_Props;
    static const char* GetTypeString() { return "SerializedProperties"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Props, "m_Props");
    }
};

struct SerializedSubShader
{
    std::vector<SerializedPass> m_Passes;
    SerializedTagMap m_Tags;
    int32_t m_LOD = 0;
    static const char* GetTypeString() { return "SerializedSubShader"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Passes, "m_Passes");
        transfer.Transfer(m_Tags, "m_Tags");
        transfer.Transfer(m_LOD, "m_LOD");
    }
};

struct SerializedShaderDependency
{
    core::string from;
    core::string to;
    static const char* GetTypeString() { return "SerializedShaderDependency"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(from, "from");
        transfer.Transfer(to, "to");
    }
};

struct SerializedShader
{
    SerializedProperties m_PropInfo;
    std::vector<SerializedSubShader> m_SubShaders;
    core::string m_Name;
    core::string m_CustomEditorName;
    core::string m_FallbackName;
    std::vector<SerializedShaderDependency> m_Dependencies;
    bool m_DisableNoSubshadersMessage = false;
    static const char* GetTypeString() { return "SerializedShader"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_PropInfo, "m_PropInfo");
        transfer.Transfer(m_SubShaders, "m_SubShaders");
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_CustomEditorName, "m_CustomEditorName");
        transfer.Transfer(m_FallbackName, "m_FallbackName");
        transfer.Transfer(m_Dependencies, "m_Dependencies");
        transfer.Transfer(m_DisableNoSubshadersMessage, "m_DisableNoSubshadersMessage");
        transfer.Align();
    }
};

// ---- inline transfers with per-kind behaviour ----

template<class TransferFunction>
void SerializedTagMap::Transfer(TransferFunction& transfer)
{
    std::map<core::string, core::string> text;
    if constexpr (TransferFunction::kIsWriting)
    {
        // Later ids win when two ids give the same name (ids are visited in ascending order).
        for (const auto& kv : tags)
            text[ShaderTagRegistry::GetName(kv.first)] = ShaderTagRegistry::GetName(kv.second);
    }
    transfer.Transfer(text, "tags");
    if constexpr (TransferFunction::kIsReading)
    {
        if constexpr (TransferFunction::kIsConvertingRead)
        {
            if (!transfer.LastFieldFound())
                return;
        }
        // Added to what the map holds: reading into a record with tags keeps them.
        for (const auto& kv : text)
            tags[ShaderTagRegistry::GetID(kv.first.c_str())] = ShaderTagRegistry::GetID(kv.second.c_str());
    }
}

template<class TransferFunction>
void SerializedShaderFloatValue::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(val, "val");
    core::string text;
    if constexpr (TransferFunction::kIsWriting)
        text = core::string(name.GetName());
    transfer.Transfer(text, "name");
    if constexpr (TransferFunction::kIsReading)
    {
        // The text of "no name" reads back as no name.
        if (text.empty() || text == "<noninit>")
            name = FastPropertyName();
        else
            name.Init(text.c_str());
    }
}

template<class TransferFunction>
void SerializedShaderVectorValue::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(w, "w");
    core::string text;
    if constexpr (TransferFunction::kIsWriting)
        text = core::string(name.GetName());
    transfer.Transfer(text, "name");
    if constexpr (TransferFunction::kIsReading)
    {
        if (text.empty() || text == "<noninit>")
            name = FastPropertyName();
        else
            name.Init(text.c_str());
    }
}

template<class TransferFunction>
void SerializedShaderState::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_Name, "m_Name");
    char blendName[16];
    for (int i = 0; i < 8; ++i)
    {
        std::snprintf(blendName, sizeof(blendName), "rtBlend%d", i);
        transfer.Transfer(rtBlend[i], blendName);
    }
    if constexpr (TransferFunction::kIsConvertingRead)
    {
        // Version 1 held one blend state in the state itself.
        if (transfer.IsVersionAtMost(1))
        {
            SerializedShaderRTBlendState& b = rtBlend[0];
            transfer.Transfer(b.srcBlend, "srcBlend");
            transfer.Transfer(b.destBlend, "destBlend");
            transfer.Transfer(b.srcBlendAlpha, "srcBlendAlpha");
            transfer.Transfer(b.destBlendAlpha, "destBlendAlpha");
            transfer.Transfer(b.blendOp, "blendOp");
            transfer.Transfer(b.blendOpAlpha, "blendOpAlpha");
            transfer.Transfer(b.colMask, "colMask");
            rtSeparateBlend = false;
        }
    }
    transfer.Transfer(rtSeparateBlend, "rtSeparateBlend");
    transfer.Align();
    transfer.Transfer(zClip, "zClip");
    transfer.Transfer(zTest, "zTest");
    transfer.Transfer(zWrite, "zWrite");
    transfer.Transfer(culling, "culling");
    transfer.Transfer(offsetFactor, "offsetFactor");
    transfer.Transfer(offsetUnits, "offsetUnits");
    transfer.Transfer(alphaToMask, "alphaToMask");
    transfer.Transfer(stencilOp, "stencilOp");
    transfer.Transfer(stencilOpFront, "stencilOpFront");
    transfer.Transfer(stencilOpBack, "stencilOpBack");
    transfer.Transfer(stencilReadMask, "stencilReadMask");
    transfer.Transfer(stencilWriteMask, "stencilWriteMask");
    transfer.Transfer(stencilRef, "stencilRef");
    transfer.Transfer(fogStart, "fogStart");
    transfer.Transfer(fogEnd, "fogEnd");
    transfer.Transfer(fogDensity, "fogDensity");
    transfer.Transfer(fogColor, "fogColor");
    transfer.Transfer(fogMode, "fogMode");
    transfer.Transfer(gpuProgramID, "gpuProgramID");
    transfer.Transfer(m_Tags, "m_Tags");
    transfer.Transfer(m_LOD, "m_LOD");
    transfer.Transfer(lighting, "lighting");
    transfer.Align();
}

template<class TransferFunction>
void SerializedPass::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::kIsWriting)
        BuildNameIndices();
    transfer.Transfer(m_NameIndices, "m_NameIndices");
    transfer.Transfer(m_Type, "m_Type");
    transfer.Transfer(m_State, "m_State");
    transfer.Transfer(m_ProgramMask, "m_ProgramMask");
    transfer.Transfer(progVertex, "progVertex");
    transfer.Transfer(progFragment, "progFragment");
    transfer.Transfer(progGeometry, "progGeometry");
    transfer.Transfer(progHull, "progHull");
    transfer.Transfer(progDomain, "progDomain");
    transfer.Transfer(m_HasInstancingVariant, "m_HasInstancingVariant");
    transfer.Transfer(m_HasProceduralInstancingVariant, "m_HasProceduralInstancingVariant");
    bool upgradeChannels = false;
    if constexpr (TransferFunction::kIsConvertingRead)
        upgradeChannels = !transfer.LastFieldFound();
    transfer.Align();
    transfer.Transfer(m_UseName, "m_UseName");
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(m_TextureName, "m_TextureName");
    transfer.Transfer(m_Tags, "m_Tags");
    if constexpr (TransferFunction::kIsReading)
    {
        if (upgradeChannels)
        {
            // Older data: every stage slot, whatever the program mask says.
            for (int slot = 0; slot < kProgramSlots; ++slot)
                for (SerializedSubProgram& sub : Program(slot).m_SubPrograms)
                {
                    sub.m_Channels.UpgradeChannelNumbering();
                    sub.m_ChannelsUpgraded = true;
                }
        }
        ResolveNameIndices();
    }
}
