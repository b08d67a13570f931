#pragma once
// The resources a compute dispatch binds (UpdateComputeResources): textures with their sampler
// slots, built-in samplers, readable buffers and random-write targets. The arrays belong to the
// caller and hold `...Count` entries each. A random-write bind point with bit 31 set names a texture
// image unit in its low 31 bits; otherwise it is the buffer binding of the entry's buffer.

#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

struct ComputeResourceBindings
{
    int32_t textureCount = 0;
    const TextureID* textureIDs = nullptr;
    const int32_t* textureDimensions = nullptr;
    const int32_t* textureBindPoints = nullptr;
    const int32_t* samplerBindPoints = nullptr;
    int32_t builtinSamplerCount = 0;
    const uint32_t* builtinSamplerStates = nullptr;
    const int32_t* builtinSamplerBindPoints = nullptr;
    int32_t bufferCount = 0;
    GfxBuffer* const* bufferHandles = nullptr;
    const int32_t* bufferBindPoints = nullptr;
    const uint64_t* bufferDeviceValues = nullptr;
    int32_t randomWriteCount = 0;
    GfxBuffer* const* randomWriteBuffers = nullptr;
    const TextureID* randomWriteTextureIDs = nullptr;
    const int32_t* randomWriteTextureDimensions = nullptr;
    const int32_t* randomWriteMipLevels = nullptr;
    const uint32_t* randomWriteBindPoints = nullptr;
    const uint64_t* randomWriteDeviceValues = nullptr;
};

// A value parameter a compute program reads outside constant buffers, as the device resolved it:
// the property name's id first, then what the device needs to set it (SetComputeUniform gets the
// entry's index).
struct ComputeUniformEntry
{
    int32_t nameID = -1;
    int32_t location = -1;
    uint32_t type = 0;
    int32_t arraySize = 1;
};

// What ResolveComputeProgramResources receives of a kernel: its name and the list the device
// fills with the program's loose value parameters.
struct ComputeKernelInfo
{
    const char* name = "";
    std::vector<ComputeUniformEntry>* uniforms = nullptr;
};
