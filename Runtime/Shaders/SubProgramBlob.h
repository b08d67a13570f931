#pragma once
// A compiled variant's entry in a shader's unpacked platform blob: version, GPU program type, keyword
// names, code bytes, vertex channel bindings, parameter blocks (block 0 the loose uniforms, later
// blocks constant buffers, with structs from version 201703280) and resource records (textures,
// constant-buffer bindings, buffers, random-write targets, samplers). Every read is bounds-checked.
// The writer is the shader packer's; both sides share these constants.

#include <cstdint>
#include <vector>

#include "Runtime/Shaders/SerializedShader.h"

class Shader;
class SubProgram;

enum : uint32_t
{
    kSubProgramBlobMinVersion = 201609010,
    kSubProgramBlobStructsVersion = 201703280,
    kSubProgramBlobTextureFlagsVersion = 201708220,
    kSubProgramBlobCurrentVersion = 201802150,
};

enum SubProgramResourceKind : uint32_t
{
    kBlobResourceTexture = 0,
    kBlobResourceConstantBufferBinding = 1,
    kBlobResourceBuffer = 2,
    kBlobResourceUAV = 3,
    kBlobResourceSampler = 4,
};

// The GPU program type, 0 when the entry is shorter than 8 bytes or older than the minimum version.
int32_t ReadSubProgramBlobType(const uint8_t* begin, const uint8_t* end);
// The record the entry describes (code included); false (out reset) when it is truncated anywhere.
bool ParseSubProgramBlob(const uint8_t* begin, const uint8_t* end, SerializedSubProgram& out);
// Whether the device runs the program type (an obsolete type logs the old-data warning).
bool CheckGpuProgramTypeSupported(int32_t type, const Shader* shader);
// The runtime variant of a stored sub-program, or null when it cannot run here.
SubProgram* CreateSubProgram(const SerializedSubProgram& record, std::vector<int32_t>& usedPropertyIds, Shader* shader);

// Start-up: the engine's stereo constant buffers (name id low, expected size high); order 1.
void InitializeStereoConstantBufferNames(void* userData = nullptr);
const uint64_t* GetStereoConstantBufferNames();

// Writes entries the parser reads (the shader packer and tests).
class SubProgramBlobWriter
{
public:
    struct Parameter
    {
        const char* name;
        uint32_t dataType, rows, columns, isMatrix, arraySize, index;
    };
    struct Struct
    {
        const char* name;
        uint32_t index, arraySize, structSize;
        std::vector<Parameter> members;
    };
    struct Block
    {
        const char* name;
        uint32_t size;
        std::vector<Parameter> parameters;
        std::vector<Struct> structs;
    };
    struct Resource
    {
        const char* name;
        uint32_t kind, a, b, c;
    };

    uint32_t version = kSubProgramBlobCurrentVersion;
    uint32_t gpuProgramType = 0;
    std::vector<const char*> keywords;
    std::vector<uint8_t> code;
    uint32_t sourceMap = 0;
    std::vector<std::pair<uint32_t, uint32_t> > bindings;
    std::vector<Block> blocks;
    std::vector<Resource> resources;

    std::vector<uint8_t> Write() const;
};
