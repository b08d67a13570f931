#include "Runtime/Shaders/SubProgramBlob.h"

#include <cstring>
#include <set>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/Word.h"

namespace
{
struct BlobCursor
{
    const uint8_t* at;
    const uint8_t* end;
    bool ok = true;

    uint32_t Word()
    {
        if (!ok || end - at < 4)
        {
            ok = false;
            return 0;
        }
        uint32_t v;
        std::memcpy(&v, at, 4);
        at += 4;
        return v;
    }
    core::string String()
    {
        const uint32_t length = Word();
        const uint64_t padded = (static_cast<uint64_t>(length) + 3u) & ~3ull;
        if (!ok || static_cast<uint64_t>(end - at) < padded)
        {
            ok = false;
            return core::string();
        }
        core::string s(reinterpret_cast<const char*>(at), length);
        at += padded;
        return s;
    }
};

const char* kStereoNames[8] = {"VivovStereoGlobals", "VivovStereoGlobals_LeftRight", "VivovStereoEyeIndex", "VivovEyeIndex_Left",
                               "VivovEyeIndex_Right", "VivovStereoEyeIndices", "VivovStereoEyeIndices_LeftRight", "VivovDrawCallInfo"};
const uint32_t kStereoSizes[8] = {1088, 1088, 16, 16, 16, 32, 32, 16};
uint64_t g_StereoNames[8] = {};

std::set<int32_t> g_TextureLimitWarned;
std::set<int32_t> g_UAVLimitWarned;

const char* ShaderNameOf(const Shader* shader)
{
    return shader != nullptr ? shader->GetName() : "<unknown shader>";
}

void AddUsed(std::vector<int32_t>& used, int32_t id)
{
    if ((id & kPropertyNameTagMask) != 0 && id != -1)
        return;
    auto it = std::lower_bound(used.begin(), used.end(), id);
    if (it == used.end() || *it != id)
        used.insert(it, id);
}

int32_t Intern(const core::string& name, std::vector<int32_t>& used)
{
    FastPropertyName n(name.c_str());
    AddUsed(used, n.index);
    return n.index;
}

void PutBlobWord(std::vector<uint8_t>& out, uint32_t v)
{
    const size_t at = out.size();
    out.resize(at + 4);
    std::memcpy(out.data() + at, &v, 4);
}

void PutBlobString(std::vector<uint8_t>& out, const char* text)
{
    const uint32_t n = static_cast<uint32_t>(std::strlen(text));
    PutBlobWord(out, n);
    out.insert(out.end(), text, text + n);
    while (out.size() % 4 != 0)
        out.push_back(0);
}
} // namespace

void InitializeStereoConstantBufferNames(void*)
{
    for (int i = 0; i < 8; ++i)
    {
        FastPropertyName n(kStereoNames[i]);
        g_StereoNames[i] = static_cast<uint32_t>(n.index) | (static_cast<uint64_t>(kStereoSizes[i]) << 32);
    }
}

const uint64_t* GetStereoConstantBufferNames()
{
    return g_StereoNames;
}

int32_t ReadSubProgramBlobType(const uint8_t* begin, const uint8_t* end)
{
    if (begin == nullptr || end - begin < 8)
        return 0;
    uint32_t version, type;
    std::memcpy(&version, begin, 4);
    std::memcpy(&type, begin + 4, 4);
    return version < kSubProgramBlobMinVersion ? 0 : static_cast<int32_t>(type);
}

bool ParseSubProgramBlob(const uint8_t* begin, const uint8_t* end, SerializedSubProgram& out)
{
    out = SerializedSubProgram();
    BlobCursor c{begin, end};
    const uint32_t version = c.Word();
    if (!c.ok || version < kSubProgramBlobMinVersion)
        return false;
    out.m_GpuProgramType = static_cast<int32_t>(c.Word());
    for (int i = 0; i < 4; ++i)
        c.Word();
    const uint32_t keywordCount = c.Word();
    for (uint32_t i = 0; i < keywordCount && c.ok; ++i)
    {
        const core::string k = c.String();
        if (c.ok)
            out.m_KeywordSet.Enable(ShaderKeywordMap::FindOrCreateUserKeyword(k.c_str()));
    }
    const uint32_t codeLength = c.Word();
    const uint64_t paddedCode = (static_cast<uint64_t>(codeLength) + 3u) & ~3ull;
    if (!c.ok || static_cast<uint64_t>(c.end - c.at) < paddedCode)
    {
        out = SerializedSubProgram();
        return false;
    }
    out.m_Code.assign(c.at, c.at + codeLength);
    c.at += paddedCode;
    out.m_Channels.m_SourceMap |= c.Word();
    const uint32_t bindingCount = c.Word();
    for (uint32_t i = 0; i < bindingCount && c.ok; ++i)
    {
        const int32_t source = static_cast<int32_t>(c.Word());
        const int32_t target = static_cast<int32_t>(c.Word());
        if (c.ok)
            out.m_Channels.Bind(source, target, false, nullptr);
    }
    auto readParameter = [&](const core::string& prefix) {
        const core::string name = c.String();
        uint32_t w[6];
        for (uint32_t& v : w)
            v = c.Word();
        if (!c.ok)
            return;
        const core::string full = prefix.empty() ? name : prefix + "." + name;
        if (w[3] != 0)
            out.AddMatrixParam(full.c_str(), static_cast<int32_t>(w[5]), static_cast<int32_t>(w[4]), static_cast<int32_t>(w[0]), static_cast<int32_t>(w[1]));
        else
            out.AddVectorParam(full.c_str(), static_cast<int32_t>(w[5]), static_cast<int32_t>(w[4]), static_cast<int32_t>(w[0]), static_cast<int32_t>(w[2]));
    };
    const uint32_t blockCount = c.Word();
    for (uint32_t b = 0; b < blockCount && c.ok; ++b)
    {
        const core::string blockName = c.String();
        const uint32_t size = c.Word();
        const uint32_t parameterCount = c.Word();
        if (!c.ok)
            break;
        if (b > 0)
            out.AddConstantBuffer(blockName.c_str(), static_cast<int32_t>(size));
        for (uint32_t p = 0; p < parameterCount && c.ok; ++p)
            readParameter(core::string());
        if (version >= kSubProgramBlobStructsVersion)
        {
            const uint32_t structCount = c.Word();
            for (uint32_t s = 0; s < structCount && c.ok; ++s)
            {
                const core::string structName = c.String();
                const uint32_t index = c.Word(), arraySize = c.Word(), structSize = c.Word();
                if (!c.ok)
                    break;
                out.AddStructParam(structName.c_str(), static_cast<int32_t>(index), static_cast<int32_t>(arraySize), static_cast<int32_t>(structSize));
                const uint32_t memberCount = c.Word();
                for (uint32_t m = 0; m < memberCount && c.ok; ++m)
                    readParameter(structName);
            }
        }
    }
    const uint32_t resourceCount = c.Word();
    for (uint32_t r = 0; r < resourceCount && c.ok; ++r)
    {
        const core::string name = c.String();
        const uint32_t kind = c.Word(), a = c.Word(), b = c.Word();
        if (!c.ok)
            break;
        switch (kind)
        {
        case kBlobResourceTexture:
        {
            int32_t dimension = static_cast<int32_t>(b & 0xFF);
            int32_t sampler = (b >> 8) == 0xFFFFFF ? -1 : static_cast<int32_t>(b >> 8);
            bool multisampled = false;
            if (version >= kSubProgramBlobTextureFlagsVersion)
            {
                const uint32_t flags = c.Word();
                if (version >= kSubProgramBlobCurrentVersion)
                {
                    sampler = static_cast<int32_t>(b);
                    multisampled = (flags & 1u) != 0;
                    dimension = static_cast<int32_t>((flags >> 1) & 0x7F);
                }
                else
                    multisampled = flags != 0;
            }
            if (c.ok)
                out.AddTextureParam(name.c_str(), static_cast<int32_t>(a), sampler, multisampled, dimension);
            break;
        }
        case kBlobResourceConstantBufferBinding: out.AddConstantBufferBinding(name.c_str(), static_cast<int32_t>(a)); break;
        case kBlobResourceBuffer: out.AddBufferParam(name.c_str(), static_cast<int32_t>(a)); break;
        case kBlobResourceUAV: out.AddUAVParam(name.c_str(), static_cast<int32_t>(a), static_cast<int32_t>(b)); break;
        case kBlobResourceSampler: out.AddSampler(b, static_cast<int32_t>(a)); break;
        default: break;
        }
    }
    if (!c.ok)
    {
        out = SerializedSubProgram();
        return false;
    }
    out.m_BlobIndex = SerializedSubProgram::kNoBlobEntry;
    out.m_ShaderHardwareTier = 3;
    out.m_ShaderRequirements = 0;
    return true;
}

bool CheckGpuProgramTypeSupported(int32_t type, const Shader* shader)
{
    if (!SkipGpuProgramType(type))
        return true;
    // Types no compiler of this engine produces any more.
    if (type == 1 || (type >= 9 && type <= 12))
        WarningString(FormatString("Failed to create a shader variant in '%s'. You probably have precompiled shader asset from an old Vivov version.",
                                   ShaderNameOf(shader))
                          .c_str());
    return false;
}

SubProgram* CreateSubProgram(const SerializedSubProgram& record, std::vector<int32_t>& used, Shader* shader)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (record.m_ShaderHardwareTier < 3 && record.m_ShaderHardwareTier != caps.shaderHardwareTier)
        return nullptr;
    int32_t requirements = record.m_ShaderRequirements;
    if (record.m_ChannelsUpgraded)
        requirements = (requirements & ~0x14) | ((requirements >> 1) & 0xC);
    if ((static_cast<uint32_t>(requirements) & ~caps.shaderCaps) != 0)
        return nullptr;
    const uint32_t renderer = IsGfxDevice() ? GetGfxDevice().GetRenderer() : 4u;
    if (record.m_BlobIndex != SerializedSubProgram::kNoBlobEntry)
    {
        if (record.m_GpuProgramType != 0 && !CheckGpuProgramTypeSupported(record.m_GpuProgramType, shader))
            return nullptr;
        const uint8_t* data = nullptr;
        uint32_t length = 0;
        if (shader == nullptr || !shader->GetSubProgramBlob(record.m_BlobIndex, data, length))
        {
            if (renderer != 4)
                WarningString(FormatString("Failed to find expected binary shader data in '%s'.", ShaderNameOf(shader)).c_str());
        }
        else
        {
            const int32_t type = ReadSubProgramBlobType(data, data + length);
            if (type == 0 || !CheckGpuProgramTypeSupported(type, shader))
                return nullptr;
            SerializedSubProgram parsed;
            if (!ParseSubProgramBlob(data, data + length, parsed))
                WarningString(FormatString("Failed to load GpuProgram from binary shader data in '%s'.", ShaderNameOf(shader)).c_str());
            else
            {
                if (record.m_ChannelsUpgraded)
                {
                    parsed.m_Channels = record.m_Channels;
                    parsed.m_ChannelsUpgraded = true;
                }
                return CreateSubProgram(parsed, used, shader);
            }
        }
    }
    if (!CheckGpuProgramTypeSupported(record.m_GpuProgramType, shader))
        return nullptr;

    SubProgram* sub = new SubProgram(ShaderNameOf(shader), record.m_GpuProgramType, record.m_Code, &used, record.m_KeywordSet);
    const int type = record.m_GpuProgramType;
    if (type == 23 || type == 24 || type == 25)
    {
        int minimum = 13;
        for (const ShaderBindChannel& ch : record.m_Channels.m_Channels)
            if (ch.target < minimum)
            {
                WarningString(FormatString("Encountered vertex attr %d (expecting minimum to be %d). Assuming old AssetBundle and renumbering "
                                           "shader input bindings.",
                                           ch.target, 13)
                                  .c_str());
                minimum = ch.target;
            }
        for (const ShaderBindChannel& ch : record.m_Channels.m_Channels)
        {
            const int location = record.m_ChannelsUpgraded && ch.source == 2 ? 2 : ch.target - minimum;
            if (ch.source >= 0 && ch.source < kShaderChannelCount && location >= 0 && location <= 15)
                sub->vertexAttributeLocations[ch.source] = location;
        }
    }
    if (renderer == 2 || renderer == 14 || renderer == 18 || renderer == 23)
    {
        uint32_t mask = 0;
        for (const ShaderBindChannel& ch : record.m_Channels.m_Channels)
            if (ch.target != -1 && ch.source >= 0 && ch.source < 32)
                mask |= 1u << ch.source;
        sub->inputChannelMask = static_cast<int32_t>(mask);
    }
    else
        sub->inputChannelMask = static_cast<int32_t>(record.m_Channels.m_SourceMap);

    // Vectors and matrices become value parameters alike, at the top level and in constant buffers.
    auto vectorValue = [&used](const VectorParameter& p) {
        GpuProgramParameters::ValueParameter v;
        v.nameID = Intern(p.m_Name, used);
        v.index = p.m_Index;
        v.arraySize = p.m_ArraySize;
        v.type = p.m_Type;
        v.columns = static_cast<uint8_t>(p.m_Dim);
        return v;
    };
    auto matrixValue = [&used](const MatrixParameter& p) {
        GpuProgramParameters::ValueParameter v;
        v.nameID = Intern(p.m_Name, used);
        v.index = p.m_Index;
        v.arraySize = p.m_ArraySize;
        v.type = p.m_Type;
        v.rows = static_cast<uint8_t>(p.m_RowCount);
        v.columns = 4;
        v.flags = 1;
        return v;
    };
    GpuProgramParameters& params = *sub->parameters;
    for (const VectorParameter& p : record.m_VectorParams)
        params.values.push_back(vectorValue(p));
    for (const MatrixParameter& p : record.m_MatrixParams)
        params.values.push_back(matrixValue(p));
    params.constantBuffers.resize(record.m_ConstantBuffers.size());
    for (size_t i = 0; i < record.m_ConstantBuffers.size(); ++i)
    {
        const ConstantBuffer& cb = record.m_ConstantBuffers[i];
        GpuProgramParameters::ConstantBufferParameter& out = params.constantBuffers[i];
        out.nameID = Intern(cb.m_Name, used);
        out.size = (cb.m_Size + 15) & ~15;
        for (const BufferBinding& b : record.m_ConstantBufferBindings)
            if (b.m_Name == cb.m_Name)
            {
                out.bindIndex = b.m_Index;
                break;
            }
        out.kind = std::strncmp(cb.m_Name.c_str(), "VivovInstancing", 15) == 0 ? 1 : 0;
        if (out.kind == 0 && (renderer == 2 || renderer == 13 || renderer == 16))
        {
            static const int kCompared[4] = {0, 2, 5, 7};
            for (int k : kCompared)
                if (static_cast<int32_t>(g_StereoNames[k] & 0xFFFFFFFFu) == out.nameID)
                {
                    const int32_t expected = static_cast<int32_t>(g_StereoNames[k] >> 32);
                    if (expected == cb.m_Size)
                        out.kind = 2;
                    else
                        WarningString(FormatString("Expected size of %s constant buffer is %i, but found %i in shader '%s'. Stereo rendering may not work.",
                                                   kStereoNames[k], expected, cb.m_Size, ShaderNameOf(shader))
                                          .c_str());
                }
        }
        if (IsGfxDevice())
            GetGfxDevice().UpdateConstantBuffer((static_cast<uint64_t>(out.size) << 32) | static_cast<uint32_t>(out.nameID), nullptr, 0);
        for (const VectorParameter& p : cb.m_VectorParams)
            out.members.push_back(vectorValue(p));
        for (const MatrixParameter& p : cb.m_MatrixParams)
            out.members.push_back(matrixValue(p));
        for (const StructParameter& s : cb.m_StructParams)
        {
            GpuProgramParameters::StructParameter sp;
            sp.nameID = Intern(s.m_Name, used);
            sp.index = s.m_Index;
            sp.structSize = s.m_StructSize;
            sp.arraySize = s.m_ArraySize;
            for (const VectorParameter& p : s.m_VectorMembers)
                sp.members.push_back(GpuProgramParameters::StructMember{Intern(p.m_Name, used), p.m_Index, p.m_Type, 1, static_cast<uint8_t>(p.m_Dim)});
            for (const MatrixParameter& p : s.m_MatrixMembers)
                sp.members.push_back(GpuProgramParameters::StructMember{Intern(p.m_Name, used), p.m_Index, p.m_Type, static_cast<uint8_t>(p.m_RowCount), 4});
            out.structs.push_back(std::move(sp));
        }
    }
    if (static_cast<int32_t>(record.m_TextureParams.size()) > caps.maxTextureUnits)
    {
        const int32_t id = shader != nullptr ? shader->GetInstanceID() : 0;
        if (g_TextureLimitWarned.insert(id).second)
            WarningString(FormatString("Shader '%s' uses %d texture parameters, more than the %d supported by the current graphics device.",
                                       ShaderNameOf(shader), static_cast<int>(record.m_TextureParams.size()), caps.maxTextureUnits)
                              .c_str());
        delete sub;
        return nullptr;
    }
    for (const TextureParameter& t : record.m_TextureParams)
    {
        GpuProgramParameters::TextureParameter tp;
        tp.nameID = Intern(t.m_Name, used);
        tp.index = t.m_Index;
        tp.samplerIndex = t.m_SamplerIndex;
        tp.multisampled = t.m_MultiSampled ? 1 : 0;
        tp.dimension = t.m_Dim;
        params.textures.push_back(tp);
    }
    if (static_cast<int32_t>(record.m_UAVParams.size()) > caps.maxRandomWriteTargets && !record.m_UAVParams.empty())
    {
        const int32_t id = shader != nullptr ? shader->GetInstanceID() : 0;
        if (g_UAVLimitWarned.insert(id).second)
            WarningString(FormatString("Shader '%s' uses %d random write textures, more than the %d supported by the current graphics device.",
                                       ShaderNameOf(shader), static_cast<int>(record.m_UAVParams.size()), caps.maxRandomWriteTargets)
                              .c_str());
        delete sub;
        return nullptr;
    }
    for (const UAVParameter& u : record.m_UAVParams)
        params.uavs.push_back(GpuProgramParameters::UAVParameter{Intern(u.m_Name, used), u.m_Index, u.m_OriginalIndex});
    for (const SamplerParameter& s : record.m_Samplers)
        params.samplers.push_back((static_cast<uint64_t>(static_cast<uint32_t>(s.bindPoint)) << 32) | s.sampler);
    for (const BufferBinding& b : record.m_BufferParams)
    {
        GpuProgramParameters::BufferParameter bp;
        bp.nameID = Intern(b.m_Name, used);
        bp.index = b.m_Index;
        params.buffers.push_back(bp);
    }
    params.MakeReady();
    return sub;
}

// ---- writer ----

std::vector<uint8_t> SubProgramBlobWriter::Write() const
{
    std::vector<uint8_t> out;
    PutBlobWord(out, version);
    PutBlobWord(out, gpuProgramType);
    for (int i = 0; i < 4; ++i)
        PutBlobWord(out, 0);
    PutBlobWord(out, static_cast<uint32_t>(keywords.size()));
    for (const char* k : keywords)
        PutBlobString(out, k);
    PutBlobWord(out, static_cast<uint32_t>(code.size()));
    out.insert(out.end(), code.begin(), code.end());
    while (out.size() % 4 != 0)
        out.push_back(0);
    PutBlobWord(out, sourceMap);
    PutBlobWord(out, static_cast<uint32_t>(bindings.size()));
    for (const auto& b : bindings)
    {
        PutBlobWord(out, b.first);
        PutBlobWord(out, b.second);
    }
    auto putParameter = [&](const Parameter& p) {
        PutBlobString(out, p.name);
        for (uint32_t w : {p.dataType, p.rows, p.columns, p.isMatrix, p.arraySize, p.index})
            PutBlobWord(out, w);
    };
    PutBlobWord(out, static_cast<uint32_t>(blocks.size()));
    for (const Block& b : blocks)
    {
        PutBlobString(out, b.name);
        PutBlobWord(out, b.size);
        PutBlobWord(out, static_cast<uint32_t>(b.parameters.size()));
        for (const Parameter& p : b.parameters)
            putParameter(p);
        if (version >= kSubProgramBlobStructsVersion)
        {
            PutBlobWord(out, static_cast<uint32_t>(b.structs.size()));
            for (const Struct& s : b.structs)
            {
                PutBlobString(out, s.name);
                PutBlobWord(out, s.index);
                PutBlobWord(out, s.arraySize);
                PutBlobWord(out, s.structSize);
                PutBlobWord(out, static_cast<uint32_t>(s.members.size()));
                for (const Parameter& p : s.members)
                    putParameter(p);
            }
        }
    }
    PutBlobWord(out, static_cast<uint32_t>(resources.size()));
    for (const Resource& r : resources)
    {
        PutBlobString(out, r.name);
        PutBlobWord(out, r.kind);
        PutBlobWord(out, r.a);
        PutBlobWord(out, r.b);
        if (r.kind == kBlobResourceTexture && version >= kSubProgramBlobTextureFlagsVersion)
            PutBlobWord(out, r.c);
    }
    return out;
}
