#pragma once
// The compute shader asset: compiled kernels per graphics API (variants), their resources and
// constant-buffer layouts, and the runtime that picks the variant of the running device, creates
// one device program per kernel, keeps the values, textures and buffers the kernels bind (set
// explicitly or taken from a property sheet at dispatch), validates them and dispatches.

#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/GfxDevice/GfxDeviceCompute.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Utilities/CoreString.h"

struct PassStateContext;
class ShaderPropertySheet;

// Names travel as text and live as interned property names.
template<class TransferFunction>
void TransferComputeName(TransferFunction& transfer, FastPropertyName& name, const char* field)
{
    core::string text(kMemString);
    if constexpr (TransferFunction::kIsWriting)
        text = name.GetName();
    transfer.Transfer(text, field);
    if constexpr (!TransferFunction::kIsWriting && !TransferFunction::kIsTypeTreeBuild && !TransferFunction::kIsRemap)
        name.Init(text.c_str());
}

struct ComputeShaderResource
{
    FastPropertyName name;
    FastPropertyName generatedName;
    int32_t bindPoint = 0;
    int32_t samplerBindPoint = 0;
    uint64_t deviceValue = ~0ull;
    int32_t texDimension = 0;

    static const char* GetTypeString() { return "ComputeShaderResource"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferComputeName(transfer, name, "name");
        TransferComputeName(transfer, generatedName, "generatedName");
        transfer.Transfer(bindPoint, "bindPoint");
        transfer.Transfer(samplerBindPoint, "samplerBindPoint");
        transfer.Transfer(texDimension, "texDimension");
    }
};

struct ComputeShaderBuiltinSampler
{
    uint32_t sampler = 0;
    int32_t bindPoint = 0;

    static const char* GetTypeString() { return "ComputeShaderBuiltinSampler"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(sampler, "sampler");
        transfer.Transfer(bindPoint, "bindPoint");
    }
};

struct ComputeShaderParam
{
    FastPropertyName name;
    int32_t type = 0;
    int32_t offset = 0;
    int32_t arraySize = 0;
    int32_t rowCount = 1;
    int32_t colCount = 1;

    static const char* GetTypeString() { return "ComputeShaderParam"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferComputeName(transfer, name, "name");
        transfer.Transfer(type, "type");
        transfer.Transfer(offset, "offset");
        transfer.Transfer(arraySize, "arraySize");
        transfer.Transfer(rowCount, "rowCount");
        transfer.Transfer(colCount, "colCount");
    }
};

struct ComputeShaderCB
{
    FastPropertyName name;
    int32_t byteSize = 0;
    std::vector<ComputeShaderParam> params;

    static const char* GetTypeString() { return "ComputeShaderCB"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferComputeName(transfer, name, "name");
        transfer.Transfer(byteSize, "byteSize");
        transfer.Transfer(params, "params");
    }
};

struct ComputeShaderKernel
{
    FastPropertyName name;
    std::vector<ComputeShaderResource> cbs;
    std::vector<ComputeShaderResource> textures;
    std::vector<ComputeShaderBuiltinSampler> builtinSamplers;
    std::vector<ComputeShaderResource> inBuffers;
    std::vector<ComputeShaderResource> outBuffers;
    std::vector<uint8_t> code;
    uint32_t threadGroupSize[3] = {1, 1, 1};

    static const char* GetTypeString() { return "ComputeShaderKernel"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferComputeName(transfer, name, "name");
        transfer.Transfer(cbs, "cbs");
        transfer.Transfer(textures, "textures");
        transfer.Transfer(builtinSamplers, "builtinSamplers");
        transfer.Transfer(inBuffers, "inBuffers");
        transfer.Transfer(outBuffers, "outBuffers");
        transfer.Transfer(code, "code");
        // A count (always 3 when written) and the values; stored values past the third are read and
        // dropped.
        std::vector<uint32_t> sizes;
        if constexpr (TransferFunction::kIsWriting)
            sizes.assign(threadGroupSize, threadGroupSize + 3);
        transfer.Transfer(sizes, "threadGroupSize");
        if constexpr (!TransferFunction::kIsWriting && !TransferFunction::kIsTypeTreeBuild && !TransferFunction::kIsRemap)
            for (size_t i = 0; i < 3; ++i)
                threadGroupSize[i] = i < sizes.size() ? sizes[i] : 0;
    }
};

struct ComputeShaderVariant
{
    int32_t targetRenderer = 0;
    int32_t targetLevel = 0;
    std::vector<ComputeShaderKernel> kernels;
    std::vector<ComputeShaderCB> constantBuffers;
    bool resourcesResolved = false;

    static const char* GetTypeString() { return "ComputeShaderVariant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(targetRenderer, "targetRenderer");
        transfer.Transfer(targetLevel, "targetLevel");
        transfer.Transfer(kernels, "kernels");
        transfer.Transfer(constantBuffers, "constantBuffers");
        transfer.Transfer(resourcesResolved, "resourcesResolved");
        transfer.Align();
    }
};

// Per-kernel binding state.
struct ComputeKernelState
{
    enum { kMaxCBs = 16, kMaxTextures = 64, kMaxSamplers = 32, kMaxBuffers = 32, kMaxUAVs = 8 };
    ComputeKernelState();

    ComputeProgram* program = nullptr;
    int32_t cbBindPoints[kMaxCBs];
    int32_t textureCount = 0;
    int32_t textureBindPoints[kMaxTextures];
    int32_t samplerBindPoints[kMaxTextures];
    TextureID textureIDs[kMaxTextures];
    int32_t textureDimensions[kMaxTextures];
    int32_t samplerCount = 0;
    uint32_t builtinSamplerStates[kMaxSamplers];
    int32_t builtinSamplerBindPoints[kMaxSamplers];
    int32_t bufferCount = 0;
    int32_t bufferBindPoints[kMaxBuffers];
    uint64_t bufferDeviceValues[kMaxBuffers];
    GfxBuffer* bufferHandles[kMaxBuffers];
    int32_t uavCount = 0;
    uint32_t uavBindPoints[kMaxUAVs];
    uint64_t uavDeviceValues[kMaxUAVs];
    GfxBuffer* uavBufferHandles[kMaxUAVs];
    TextureID uavTextureIDs[kMaxUAVs];
    int32_t uavTextureDimensions[kMaxUAVs];
    int32_t uavMipLevels[kMaxUAVs];
    std::vector<ComputeUniformEntry> uniforms;
};

class ComputeShader : public NamedObject
{
    DECLARE_NATIVE_CLASS(ComputeShader, NamedObject, ComputeShader)
public:
    enum { kMaxConstantBuffers = 16 };

    explicit ComputeShader(MemLabelId label);
    ~ComputeShader() override;

    void AwakeAfterLoad(int32_t mode) override;
    void CleanupBeforeDestroy() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        if constexpr (TransferFunction::kIsRemap)
            return;
        else
        {
            transfer.Transfer(m_Variants, "variants");
            transfer.Align();
        }
    }

    // Renderer 24: the current device (its OpenGL level with a fall-back to lower levels).
    ComputeShaderVariant& GetCompatibleVariant(int32_t renderer, int32_t level);
    void CreateKernels();
    void DestroyKernels();
    void ClearRuntimeData();

    int FindKernel(FastPropertyName name) const;
    bool SetValueParam(FastPropertyName name, uint32_t byteCount, const void* data, bool fromSheet);
    bool SetTextureParam(int kernel, FastPropertyName name, TextureID texture, int32_t dimension, int32_t mipLevel, bool fromSheet,
                         bool missingRandomWriteUsage);
    bool SetBufferParam(int kernel, FastPropertyName name, GfxBuffer* buffer, bool fromSheet);
    bool DispatchComputeShader(int kernel, uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ, const PassStateContext* context);
    bool DispatchComputeShaderIndirect(int kernel, GfxBuffer* arguments, uint32_t offset, const PassStateContext* context);

    std::vector<ComputeShaderVariant>& GetVariants() { return m_Variants; }
    int GetKernelCount() const { return m_KernelCount; }
    const ComputeKernelState* GetKernelState(int kernel) const { return kernel >= 0 && kernel < m_KernelCount ? &m_KernelStates[kernel] : nullptr; }
    uint32_t GetDirtyMask() const { return m_CBDirtyMask; }
    const uint8_t* GetConstantBufferData() const { return m_CBData.data(); }
    bool IsTakenFromSheet(FastPropertyName name) const { return m_SheetParams.count(name.index) != 0; }

private:
    struct SheetParam
    {
        int32_t kind = 0;
        int32_t count = 1;
    };
    const ComputeShaderVariant* CurrentVariant() const { return m_Current >= 0 ? &m_Variants[static_cast<size_t>(m_Current)] : nullptr; }
    bool PrepareDispatch(int kernel, const PassStateContext* context);
    bool ValidateKernel(int kernel);
    void ClearDirtyBits(int kernel);

    std::vector<ComputeShaderVariant> m_Variants;
    int m_Current = -1;
    std::vector<ComputeKernelState> m_KernelStates;
    int m_KernelCount = 0;
    std::vector<uint8_t> m_CBData;
    int32_t m_CBTotalSize = 0;
    uint32_t m_CBDirtyMask = 0;
    uint32_t m_CBOffsets[kMaxConstantBuffers] = {};
    uint32_t m_CBSizes[kMaxConstantBuffers] = {};
    ComputeConstantBuffer* m_CBHandles[kMaxConstantBuffers] = {};
    int m_CBCount = 0;
    std::map<int32_t, SheetParam> m_SheetParams;
    std::vector<std::map<int32_t, SheetParam> > m_KernelSheetParams;
};

void RegisterComputeShaderClass();
// Resets the messages logged once per distinct text (tests).
void ResetComputeShaderMessages();
