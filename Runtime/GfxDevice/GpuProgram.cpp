#include "Runtime/GfxDevice/GpuProgram.h"

#include <algorithm>

#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
enum : int32_t
{
    kTagMask = (int32_t)0xC0000000,
};

void NoteName(int32_t id, PropertyNameSet* names)
{
    if (names != nullptr && (id == -1 || (id & kTagMask) == 0))
        names->insert(id);
}

bool ValueLess(const GpuProgramParameters::ValueParameter& a, const GpuProgramParameters::ValueParameter& b)
{
    if (a.rows != b.rows)
        return a.rows < b.rows;
    if (a.columns != b.columns)
        return a.columns < b.columns;
    return (a.flags & 1) < (b.flags & 1);
}

// Sorts the list, counts its scalar, vector and matrix runs and returns their value-buffer bytes.
int32_t SortAndCount(std::vector<GpuProgramParameters::ValueParameter>& list, int32_t& scalars, int32_t& vectors, int32_t& matrices)
{
    if (list.size() >= 2)
        std::sort(list.begin(), list.end(), &ValueLess);
    size_t i = 0;
    while (i < list.size() && list[i].columns == 1)
        ++i;
    scalars = static_cast<int32_t>(i);
    const size_t vectorStart = i;
    while (i < list.size() && (list[i].flags & 1) == 0)
        ++i;
    vectors = static_cast<int32_t>(i - vectorStart);
    matrices = static_cast<int32_t>(list.size() - i);
    int32_t bytes = 4;
    for (size_t k = 0; k < list.size(); ++k)
    {
        const int32_t n = list[k].arraySize;
        const int32_t unit = k < vectorStart ? 4 : (static_cast<int32_t>(k) < scalars + vectors ? 16 : 64);
        bytes += n == 0 ? unit + 4 : unit * n + 4;
    }
    return bytes;
}
} // namespace

GpuProgram::GpuProgram()
{
    for (int32_t& input : m_VertexInputMap)
        input = -1;
}

int32_t GpuProgramPropertyID(const char* name)
{
    const GfxShaderPropertyServices& services = GetGfxShaderPropertyServices();
    return services.propertyToID != nullptr && name != nullptr ? services.propertyToID(name) : -1;
}

void GpuProgramParameters::AddVectorParam(const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t dimension, int32_t cb,
                                          int32_t structIndex, PropertyNameSet* names)
{
    const int32_t id = GpuProgramPropertyID(name);
    if (structIndex != -1 && cb >= 0 && static_cast<size_t>(cb) < constantBuffers.size() &&
        static_cast<size_t>(structIndex) < constantBuffers[cb].structs.size())
    {
        StructMember m;
        m.nameID = id;
        m.index = index;
        m.type = type;
        m.rows = 1;
        m.columns = static_cast<uint8_t>(dimension);
        constantBuffers[cb].structs[structIndex].members.push_back(m);
    }
    else
    {
        ValueParameter v;
        v.nameID = id;
        v.index = index;
        v.arraySize = arraySize;
        v.type = type;
        v.rows = 1;
        v.columns = static_cast<uint8_t>(dimension);
        if (cb >= 0 && static_cast<size_t>(cb) < constantBuffers.size())
            constantBuffers[cb].members.push_back(v);
        else
            values.push_back(v);
    }
    NoteName(id, names);
}

void GpuProgramParameters::AddMatrixParam(const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t rows, int32_t columns,
                                          int32_t cb, int32_t structIndex, uint8_t flags, PropertyNameSet* names)
{
    const int32_t id = GpuProgramPropertyID(name);
    const bool inBuffer = cb >= 0 && static_cast<size_t>(cb) < constantBuffers.size();
    if (structIndex != -1 && inBuffer && static_cast<size_t>(structIndex) < constantBuffers[cb].structs.size())
    {
        StructMember m;
        m.nameID = id;
        m.index = index;
        m.type = type;
        m.rows = static_cast<uint8_t>(rows);
        m.columns = static_cast<uint8_t>(columns);
        constantBuffers[cb].structs[structIndex].members.push_back(m);
        NoteName(id, names);
        return;
    }
    int builtin = -1;
    if (name != nullptr && FindBuiltinInstanceMatrixParam(name, &builtin) && builtin >= 0 && builtin < kBuiltinMatrixSlotCount)
    {
        BuiltinMatrixSlot& slot = builtinMatrices[builtin];
        slot.index = index;
        slot.rows = static_cast<uint16_t>(rows);
        slot.columns = static_cast<uint16_t>(columns);
        slot.constantBufferKey = inBuffer ? (static_cast<uint64_t>(static_cast<uint32_t>(constantBuffers[cb].size)) << 32) |
                                                static_cast<uint32_t>(constantBuffers[cb].nameID)
                                          : 0;
        slot.vectorised = (flags & 2) != 0 ? 1 : 0;
        // The object-to-world and world-to-object matrices are applied only through their slots.
        if (builtin <= 1)
        {
            NoteName(id, names);
            return;
        }
    }
    ValueParameter v;
    v.nameID = id;
    v.index = index;
    v.arraySize = arraySize;
    v.type = type;
    v.rows = static_cast<uint8_t>(rows);
    v.columns = static_cast<uint8_t>(columns);
    v.flags = flags;
    if (inBuffer)
        constantBuffers[cb].members.push_back(v);
    else
        values.push_back(v);
    NoteName(id, names);
}

void GpuProgramParameters::AddTextureParam(const char* name, int32_t index, int32_t samplerIndex, bool multisampled, int32_t dimension,
                                           PropertyNameSet* names)
{
    TextureParameter t;
    t.nameID = GpuProgramPropertyID(name);
    t.index = index;
    t.samplerIndex = samplerIndex;
    t.multisampled = multisampled ? 1 : 0;
    t.dimension = dimension;
    textures.push_back(t);
    NoteName(t.nameID, names);
}

void GpuProgramParameters::AddUAVParam(const char* name, int32_t index, int32_t originalIndex, PropertyNameSet* names)
{
    UAVParameter u;
    u.nameID = GpuProgramPropertyID(name);
    u.index = index;
    u.originalIndex = originalIndex;
    uavs.push_back(u);
    NoteName(u.nameID, names);
}

void GpuProgramParameters::AddBufferParam(const char* name, int32_t index, PropertyNameSet* names, int32_t counterBinding, int32_t counterOffset)
{
    BufferParameter b;
    b.nameID = GpuProgramPropertyID(name);
    b.index = index;
    b.counterBinding = counterBinding;
    b.counterOffset = counterOffset;
    buffers.push_back(b);
    NoteName(b.nameID, names);
}

void GpuProgramParameters::MakeReady()
{
    int32_t groupBytes = SortAndCount(values, scalarCount, vectorCount, matrixCount);
    for (ConstantBufferParameter& cb : constantBuffers)
    {
        const int32_t bytes = SortAndCount(cb.members, cb.scalarCount, cb.vectorCount, cb.matrixCount);
        groupBytes += cb.kind == 0 ? bytes : 4;
    }
    valuesSize = 4 + 16 * static_cast<int32_t>(textures.size()) + groupBytes + (8 * static_cast<int32_t>(samplers.size()) + 4) +
                 20 * static_cast<int32_t>(buffers.size()) + 4;
}

GpuProgramCreateInfo::GpuProgramCreateInfo()
{
    for (int32_t& input : vertexInputMap)
        input = -1;
}

GpuProgramCreateInfo::~GpuProgramCreateInfo()
{
    delete reflectedParameters;
}

namespace
{
GLSLGpuProgramCreator s_GLSLCreator = nullptr;
MetalGpuProgramCreator s_MetalCreator = nullptr;

bool RunsProgramType(int32_t type)
{
    const GraphicsCapsGLES& g = GetGraphicsCaps().gles;
    for (int i = 0; i < g.supportedProgramTypeCount; ++i)
        if (g.supportedProgramTypes[i] == type)
            return true;
    return false;
}
} // namespace

void SetGLSLGpuProgramCreator(GLSLGpuProgramCreator creator)
{
    s_GLSLCreator = creator;
}

void SetMetalGpuProgramCreator(MetalGpuProgramCreator creator)
{
    s_MetalCreator = creator;
}

GpuProgram* CreateGpuProgramForType(int32_t type, const std::string& source, GpuProgramCreateInfo& info)
{
    const uint32_t r = IsGfxDevice() ? GetGfxDevice().GetRenderer() : 4u;
    if (type >= 2 && type <= 8)
    {
        if ((r == 8 || r == 11 || r == 17) && RunsProgramType(type) && s_GLSLCreator != nullptr)
            return s_GLSLCreator(source, info);
        return nullptr;
    }
    if ((type == 23 || type == 24) && r == 16 && s_MetalCreator != nullptr)
        return s_MetalCreator(type, source, info);
    // The other known types have no device here.
    if ((type >= 15 && type <= 24) || type == 1 || (type >= 9 && type <= 12) || type == 25)
        return nullptr;
    DebugStringToFile("GpuProgram creation error: shader program type is unrecognised. You might have a precompiled shader asset from an old "
                      "Vivov version.",
                      "", __LINE__, 0x200);
    return nullptr;
}

bool SkipGpuProgramType(int32_t type)
{
    const uint32_t r = IsGfxDevice() ? GetGfxDevice().GetRenderer() : 4u;
    if (r == 4)
        return false;
    if (type >= 2 && type <= 8)
    {
        if (r != 8 && r != 11 && r != 17)
            return true;
        return !RunsProgramType(type);
    }
    if (type >= 15 && type <= 22)
        return true;
    if (type == 23 || type == 24)
        return r != 16;
    if (type == 1 || (type >= 9 && type <= 14) || type == 25)
        return true;
    return false;
}
