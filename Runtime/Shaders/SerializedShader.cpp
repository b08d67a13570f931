#include "Runtime/Shaders/SerializedShader.h"

#include <cstring>
#include <unordered_map>

#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Utilities/Word.h"

// ---- channel bindings ----

bool ParserBindChannels::IsValidBinding(int source, int target, ShaderErrors* errors)
{
    const bool valid = (source == 0 && target == 0) || target == -1 || (target >= 13 && target <= 28) || (source == 1 && target == 1) ||
                       (source == 2 && target == 2) || (source == 3 && target == 3) ||
                       (source >= 4 && source <= 11 && target >= 4 && target <= 12);
    if (!valid && errors != nullptr)
        errors->AddError(FormatString("Invalid channel binding (%d to %d)", source, target).c_str(), 0, 0);
    return valid;
}

void ParserBindChannels::Bind(int source, int target, bool validate, ShaderErrors* errors)
{
    if (validate && !IsValidBinding(source, target, errors))
        return;
    if (target != -1)
    {
        bool replaced = false;
        for (ShaderBindChannel& c : m_Channels)
            if (c.target == target)
            {
                c.source = source;
                replaced = true;
                break;
            }
        if (!replaced)
            m_Channels.push_back(ShaderBindChannel{source, target});
    }
    if (source >= 0 && source < 32)
        m_SourceMap |= 1u << source;
}

uint32_t ParserBindChannels::ComputeBoundSourceMask() const
{
    uint32_t mask = 0;
    for (const ShaderBindChannel& c : m_Channels)
        if (c.target != -1 && c.source >= 0 && c.source < 32)
            mask |= 1u << c.source;
    return mask;
}

void ParserBindChannels::UpgradeChannelNumbering()
{
    const uint32_t m = m_SourceMap;
    m_SourceMap = (m & 3u) | ((m << 1) & ~0x107u) | ((m >> 5) & 4u);
    for (ShaderBindChannel& c : m_Channels)
    {
        const int s = c.source;
        if (s == 7)
            c.source = 2;
        else if ((s >= 2 && s <= 6) || s >= 8)
            c.source = s + 1;
        const int t = c.target;
        if (t == 2)
            c.target = 1;
        else if (t == 1)
            c.target = 3;
        else if (t >= 3)
            c.target = t + 1;
    }
}

// ---- parameter-list builders ----

SerializedSubProgram::SerializedSubProgram()
{
    m_VectorParams.reserve(8);
    m_MatrixParams.reserve(4);
    m_TextureParams.reserve(4);
}

namespace
{
// Where a vector or matrix parameter goes: a struct of the last constant buffer named by the text
// before the first '.', else the last constant buffer, else the sub-program itself.
template<class Param>
void RouteParameter(SerializedSubProgram& sub, const char* name, Param p, std::vector<Param> StructParameter::*structList,
                    std::vector<Param> ConstantBuffer::*bufferList, std::vector<Param> SerializedSubProgram::*ownList)
{
    p.m_Name = core::string(name);
    if (!sub.m_ConstantBuffers.empty())
    {
        ConstantBuffer& cb = sub.m_ConstantBuffers.back();
        if (const char* dot = std::strchr(name, '.'))
        {
            const size_t prefix = static_cast<size_t>(dot - name);
            for (StructParameter& s : cb.m_StructParams)
                if (s.m_Name.size() == prefix && std::memcmp(s.m_Name.c_str(), name, prefix) == 0)
                {
                    p.m_Name = core::string(dot + 1);
                    (s.*structList).push_back(std::move(p));
                    return;
                }
        }
        (cb.*bufferList).push_back(std::move(p));
        return;
    }
    (sub.*ownList).push_back(std::move(p));
}
} // namespace

void SerializedSubProgram::AddConstantBuffer(const char* name, int32_t size)
{
    ConstantBuffer cb;
    cb.m_Name = core::string(name);
    cb.m_Size = size;
    m_ConstantBuffers.push_back(std::move(cb));
}

void SerializedSubProgram::AddConstantBufferBinding(const char* name, int32_t index)
{
    BufferBinding b;
    b.m_Name = core::string(name);
    b.m_Index = index;
    m_ConstantBufferBindings.push_back(std::move(b));
}

void SerializedSubProgram::AddVectorParam(const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t dim)
{
    VectorParameter p;
    p.m_Index = index;
    p.m_ArraySize = arraySize;
    p.m_Type = type;
    p.m_Dim = static_cast<int8_t>(dim);
    RouteParameter(*this, name, std::move(p), &StructParameter::m_VectorMembers, &ConstantBuffer::m_VectorParams, &SerializedSubProgram::m_VectorParams);
}

void SerializedSubProgram::AddMatrixParam(const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t rowCount)
{
    MatrixParameter p;
    p.m_Index = index;
    p.m_ArraySize = arraySize;
    p.m_Type = type;
    p.m_RowCount = static_cast<int8_t>(rowCount);
    RouteParameter(*this, name, std::move(p), &StructParameter::m_MatrixMembers, &ConstantBuffer::m_MatrixParams, &SerializedSubProgram::m_MatrixParams);
}

void SerializedSubProgram::AddStructParam(const char* name, int32_t index, int32_t arraySize, int32_t structSize)
{
    if (m_ConstantBuffers.empty())
        return;
    StructParameter s;
    s.m_Name = core::string(name);
    s.m_Index = index;
    s.m_ArraySize = arraySize;
    s.m_StructSize = structSize;
    m_ConstantBuffers.back().m_StructParams.push_back(std::move(s));
}

void SerializedSubProgram::AddTextureParam(const char* name, int32_t index, int32_t samplerIndex, bool multiSampled, int32_t dim)
{
    TextureParameter p;
    p.m_Name = core::string(name);
    p.m_Index = index;
    p.m_SamplerIndex = samplerIndex;
    p.m_MultiSampled = multiSampled;
    p.m_Dim = dim;
    m_TextureParams.push_back(std::move(p));
}

void SerializedSubProgram::AddUAVParam(const char* name, int32_t index, int32_t originalIndex)
{
    UAVParameter p;
    p.m_Name = core::string(name);
    p.m_Index = index;
    p.m_OriginalIndex = originalIndex;
    m_UAVParams.push_back(std::move(p));
}

void SerializedSubProgram::AddBufferParam(const char* name, int32_t index)
{
    BufferBinding b;
    b.m_Name = core::string(name);
    b.m_Index = index;
    m_BufferParams.push_back(std::move(b));
}

void SerializedSubProgram::AddSampler(uint32_t sampler, int32_t bindPoint)
{
    m_Samplers.push_back(SamplerParameter{sampler, bindPoint});
}

// ---- passes: name-index tables ----

SerializedProgram& SerializedPass::Program(int slot)
{
    switch (slot)
    {
    case 1: return progVertex;
    case 2: return progFragment;
    case 3: return progGeometry;
    case 4: return progHull;
    case 5: return progDomain;
    default: return slot0;
    }
}

namespace
{
// Visits every named record of a sub-program in the order the name tables use.
template<class Visit>
void VisitNamedRecords(SerializedSubProgram& sub, Visit&& visit)
{
    for (auto& p : sub.m_VectorParams)
        visit(p.m_Name, p.m_NameIndex);
    for (auto& p : sub.m_MatrixParams)
        visit(p.m_Name, p.m_NameIndex);
    for (auto& p : sub.m_TextureParams)
        visit(p.m_Name, p.m_NameIndex);
    for (auto& p : sub.m_UAVParams)
        visit(p.m_Name, p.m_NameIndex);
    for (auto& cb : sub.m_ConstantBuffers)
        visit(cb.m_Name, cb.m_NameIndex);
    for (auto& cb : sub.m_ConstantBuffers)
    {
        for (auto& p : cb.m_VectorParams)
            visit(p.m_Name, p.m_NameIndex);
        for (auto& p : cb.m_MatrixParams)
            visit(p.m_Name, p.m_NameIndex);
        for (auto& s : cb.m_StructParams)
            visit(s.m_Name, s.m_NameIndex);
        for (auto& s : cb.m_StructParams)
        {
            for (auto& p : s.m_VectorMembers)
                visit(p.m_Name, p.m_NameIndex);
            for (auto& p : s.m_MatrixMembers)
                visit(p.m_Name, p.m_NameIndex);
        }
    }
    for (auto& p : sub.m_ConstantBufferBindings)
        visit(p.m_Name, p.m_NameIndex);
    for (auto& p : sub.m_BufferParams)
        visit(p.m_Name, p.m_NameIndex);
}
} // namespace

void SerializedPass::BuildNameIndices()
{
    m_NameIndices.clear();
    auto intern = [this](const core::string& name) -> int32_t {
        auto it = m_NameIndices.find(name);
        if (it != m_NameIndices.end())
            return it->second;
        const int32_t index = static_cast<int32_t>(m_NameIndices.size());
        m_NameIndices.emplace(name, index);
        return index;
    };
    for (int slot = 0; slot < kProgramSlots; ++slot)
    {
        if ((m_ProgramMask & (1u << slot)) == 0)
            continue;
        for (SerializedSubProgram& sub : Program(slot).m_SubPrograms)
        {
            VisitNamedRecords(sub, [&](core::string& name, int32_t& index) { index = intern(name); });
            sub.m_KeywordIndices.clear();
            for (const std::string& k : ShaderKeywordSet::GetSortedNames(sub.m_KeywordSet))
                sub.m_KeywordIndices.push_back(static_cast<uint16_t>(intern(core::string(k.c_str()))));
        }
    }
}

void SerializedPass::ResolveNameIndices()
{
    std::unordered_map<int32_t, const core::string*> names;
    names.reserve(32);
    for (const auto& kv : m_NameIndices)
        names.emplace(kv.second, &kv.first); // an index seen twice keeps its first name
    for (int slot = 0; slot < kProgramSlots; ++slot)
    {
        if ((m_ProgramMask & (1u << slot)) == 0)
            continue;
        for (SerializedSubProgram& sub : Program(slot).m_SubPrograms)
        {
            VisitNamedRecords(sub, [&](core::string& name, int32_t& index) {
                if (index == -1)
                    return;
                auto it = names.find(index);
                if (it != names.end())
                    name = *it->second;
            });
            sub.m_KeywordSet.Clear();
            for (uint16_t k : sub.m_KeywordIndices)
            {
                auto it = names.find(k);
                if (it != names.end())
                    sub.m_KeywordSet.Enable(ShaderKeywordMap::Create(it->second->c_str(), kShaderKeywordFindOrUser));
            }
        }
    }
}
