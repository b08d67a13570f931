#pragma once
// A Metal GPU program: the shading-language source of a compiled variant, compiled per remap key
// into functions, and (for vertex programs) the cache of render pipeline states built with it.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

class GpuProgramMetal : public GpuProgram
{
public:
    static constexpr uint64_t kNoRemap = 0x0123456701234567ull;

    GpuProgramMetal();
    ~GpuProgramMetal() override;

    // Type 23 makes a vertex program, any other a fragment program. False when the function for
    // the no-remap key cannot be made (the program is then marked failed).
    bool CreateFromShaderKitSource(int32_t programType, const std::string& entry, const char* source, size_t length);
    bool CreateFromSource(int stageKind, const char* source, size_t length, const std::string& entry);
    mtl::Function* GetFunction(uint64_t remapKey);
    mtl::Function* GetPatchKernel() const { return m_PatchKernel.Get(); }
    // The cached pipeline of a key (built on first use; a failed build stays nil for the key).
    mtl::RenderPipelineState* GetRenderPipelineState(GfxDeviceMetalBase& device, const metal::PipeKey& key);
    // Forgets pipelines built with a fragment program that is being destroyed.
    void PurgeFragmentProgram(const GpuProgramMetal* fragment);
    size_t PipelineCount();

    int stageKind = 2;
    bool failed = false;
    std::string label;
    uint32_t magic = 0xF00DCAFE;
    uint32_t entryNameOffset = 36;
    uint32_t version = 2;
    uint32_t sourceOffset = 0;
    uint32_t partitionMode = 0, windingOrder = 0, maxTessellationFactor = 0, patchesPerThreadgroup = 0;
    uint32_t tessellationBufferIndex = 0;
    uint32_t factorStepFunction = 0;
    uint32_t patchType = 0;
    int32_t controlPoints = 0;
    uint32_t controlPointStride = 0, patchStride = 0;
    std::string source;
    std::string entryName;
    int32_t programKind = 0;

private:
    mtl::Ref<mtl::RenderPipelineState> CreateRenderPipelineState(GfxDeviceMetalBase& device, const metal::PipeKey& key);

    std::map<uint64_t, mtl::Ref<mtl::Function>> m_Functions;
    mtl::Ref<mtl::Function> m_PatchKernel;
    std::recursive_mutex m_PipelineMutex;
    std::map<std::vector<uint8_t>, mtl::Ref<mtl::RenderPipelineState>> m_Pipelines;
};

// Compiles source with the remap defines of a key (none for the no-remap key); prints the error
// and the source on failure.
mtl::Ref<mtl::Library> CompileMetalLibrary(const char* source, size_t length, uint64_t remapKey);
mtl::Ref<mtl::Function> GetMetalEntryPoint(mtl::Library* library, const std::string& name);
// Writes count values of a parameter type (0 float, 1 int, 2 bool, 3 half, 4 short) into a
// constant buffer binding at offset.
void WriteConstantValues(MetalConstantBufferManager& constants, int binding, int type, uint32_t offset, const float* values, uint32_t count);
// Reads the engine's parameter value buffer for one stage's program: constant-buffer values into
// their bindings, texture bindings to the stage.
void ApplyMetalParameters(GfxDeviceMetalBase& device, int stage, const GpuProgramParameters& parameters, const uint8_t* buffer, size_t size);

// The vertex layout of a declaration, kept by the device's declaration cache.
struct VertexDeclarationMetal : VertexDeclaration
{
    explicit VertexDeclarationMetal(const VertexChannelsInfo& info) : VertexDeclaration(info), channels(info) {}
    VertexChannelsInfo channels;
};
