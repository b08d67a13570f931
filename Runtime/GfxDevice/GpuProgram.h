#pragma once
// GPU programs and their parameter tables. A shader variant becomes one GpuProgram per stage,
// created by the graphics device, plus a GpuProgramParameters table saying which engine values the
// program reads and where each goes: values by location or constant-buffer offset, constant
// buffers with members and struct arrays, textures with samplers, buffers, random-write targets,
// and six slots for the per-draw built-in matrices. Two writers fill a table (shader loading, and
// the OpenGL ES reflection, which replaces it); MakeReady then sorts and sizes it for the value
// buffers.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Utilities/dynamic_array.h"

enum ShaderParamType : int32_t
{
    kShaderParamFloat = 0,
    kShaderParamInt = 1,
    kShaderParamBool = 2,
    kShaderParamHalf = 3,
    kShaderParamUInt = 5,
};

// Vertex channels of a program's input (channel numbering of the vertex declarations).
enum { kShaderChannelCount = 14 };

class GpuProgram
{
public:
    GpuProgram();
    virtual ~GpuProgram() {}
    bool IsSupported() const { return m_NotSupported == 0; }

    int32_t m_Kind = -1;
    uint8_t m_NotSupported = 0;
    uint8_t m_Reserved = 0;
    int32_t m_ClassCode = 1;
    // Bit c: the program reads vertex channel c; -1 unknown.
    int32_t m_VertexChannelMask = -1;
    int32_t m_VertexInputMap[kShaderChannelCount];
};

typedef std::set<int32_t> PropertyNameSet;

class GpuProgramParameters
{
public:
    struct ValueParameter
    {
        int32_t nameID = -1;
        int32_t index = 0;
        int32_t arraySize = 0;
        int32_t type = kShaderParamFloat;
        uint8_t rows = 1;
        uint8_t columns = 1;
        // Bit 0 matrix; bit 1 matrix stored as an array of vectors.
        uint8_t flags = 0;
    };
    struct TextureParameter
    {
        int32_t nameID = -1;
        int32_t index = 0;
        int32_t samplerIndex = -1;
        uint8_t multisampled = 0;
        int32_t dimension = 2;
    };
    struct UAVParameter
    {
        int32_t nameID = -1;
        int32_t index = 0;
        int32_t originalIndex = 0;
    };
    struct BufferParameter
    {
        int32_t nameID = -1;
        int32_t index = 0;
        int32_t counterBinding = -1;
        int32_t counterOffset = 0;
    };
    struct StructMember
    {
        int32_t nameID = -1;
        int32_t index = 0;
        int32_t type = kShaderParamFloat;
        uint8_t rows = 1;
        uint8_t columns = 1;
    };
    struct StructParameter
    {
        int32_t nameID = -1;
        int32_t index = 0;
        int32_t structSize = 0;
        int32_t arraySize = 0;
        std::vector<StructMember> members;
    };
    struct ConstantBufferParameter
    {
        int32_t nameID = -1;
        std::vector<ValueParameter> members;
        std::vector<StructParameter> structs;
        int32_t size = 0;
        int32_t bindIndex = -1;
        // 0 ordinary, 1 instancing buffer, 2 stereo buffer.
        int32_t kind = 0;
        int32_t scalarCount = 0, vectorCount = 0, matrixCount = 0;
    };
    struct BuiltinMatrixSlot
    {
        int32_t index = -1;
        uint16_t rows = 0;
        uint16_t columns = 0;
        uint64_t constantBufferKey = 0;
        uint8_t vectorised = 0;
    };
    struct ImageBinding
    {
        int32_t nameID;
        int32_t unit;
    };
    enum { kBuiltinMatrixSlotCount = 6 };

    int32_t scalarCount = 0, vectorCount = 0, matrixCount = 0;
    int32_t valuesSize = 0;
    std::vector<ValueParameter> values;
    std::vector<TextureParameter> textures;
    std::vector<UAVParameter> uavs;
    std::vector<BufferParameter> buffers;
    std::vector<uint64_t> samplers;
    std::vector<ConstantBufferParameter> constantBuffers;
    std::vector<ImageBinding> images;
    std::vector<int32_t> atomicCounters;
    BuiltinMatrixSlot builtinMatrices[kBuiltinMatrixSlotCount];

    // cb: constant buffer index, or negative for the global list; structIndex -1 for none.
    void AddVectorParam(const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t dimension, int32_t cb, int32_t structIndex,
                        PropertyNameSet* names);
    void AddMatrixParam(const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t rows, int32_t columns, int32_t cb,
                        int32_t structIndex, uint8_t flags, PropertyNameSet* names);
    void AddTextureParam(const char* name, int32_t index, int32_t samplerIndex, bool multisampled, int32_t dimension, PropertyNameSet* names);
    void AddUAVParam(const char* name, int32_t index, int32_t originalIndex, PropertyNameSet* names);
    void AddBufferParam(const char* name, int32_t index, PropertyNameSet* names, int32_t counterBinding, int32_t counterOffset);
    // Sorts and counts the value groups and computes valuesSize; once, after the last addition.
    void MakeReady();
};

// The record a back end's program creation receives and fills.
struct GpuProgramCreateInfo
{
    GpuProgramCreateInfo();
    ~GpuProgramCreateInfo();
    GpuProgramCreateInfo(const GpuProgramCreateInfo&) = delete;
    GpuProgramCreateInfo& operator=(const GpuProgramCreateInfo&) = delete;

    // Built by back ends that reflect their programs (OpenGL ES); owned by this record.
    GpuProgramParameters* reflectedParameters = nullptr;
    PropertyNameSet* names = nullptr;
    const std::string* shaderName = nullptr;
    int32_t vertexChannelMask = -1;
    int32_t vertexInputMap[kShaderChannelCount];
    GpuProgramParameters serializedParameters;
    uint64_t requirements[4] = {0, 0, 0, 0};
    uint8_t compilerExtension = 0;
};

// The interned id of a property name (through the shader system; -1 before it starts).
int32_t GpuProgramPropertyID(const char* name);
// Whether the renderer passes over programs of this type without a message.
bool SkipGpuProgramType(int32_t programType);
// The device's default program creation: OpenGL family types (2-8) through the GLSL creator the
// OpenGL ES device installs, when the context runs that type; null for other known types; an
// unknown type logs the unrecognised-type error.
typedef GpuProgram* (*GLSLGpuProgramCreator)(const std::string& source, GpuProgramCreateInfo& info);
void SetGLSLGpuProgramCreator(GLSLGpuProgramCreator creator);
GpuProgram* CreateGpuProgramForType(int32_t programType, const std::string& source, GpuProgramCreateInfo& info);
// The creator of the Metal program types 23 (vertex) and 24 (fragment), installed by the Metal
// device; used while the current device is Metal.
typedef GpuProgram* (*MetalGpuProgramCreator)(int32_t programType, const std::string& code, GpuProgramCreateInfo& info);
void SetMetalGpuProgramCreator(MetalGpuProgramCreator creator);
