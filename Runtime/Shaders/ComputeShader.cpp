#include "Runtime/Shaders/ComputeShader.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/PassStateContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "serialization/ObjectTransferRegistration.h"

namespace
{
constexpr int32_t kRendererCurrentDevice = 24;

std::mutex s_OnceMutex;
std::set<std::string> s_LoggedOnce;

bool IsGLRenderer(int32_t renderer)
{
    return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererOpenGLCore;
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return text;
}

// Validation messages are logged once per distinct text.
void ErrorOnce(const std::string& text, int32_t instanceID)
{
    {
        std::lock_guard<std::mutex> lock(s_OnceMutex);
        if (!s_LoggedOnce.insert(text).second)
            return;
    }
    ErrorStringObject(text.c_str(), instanceID);
}

GfxBuffer* FindComputeBufferByResourceID(uint32_t id)
{
    for (ComputeBuffer* b = ComputeBuffer::GetFirst(); b != nullptr; b = b->GetNext())
        if (static_cast<uint32_t>(b->GetResourceID()) == id)
            return b->GetBuffer();
    return nullptr;
}
} // namespace

void ResetComputeShaderMessages()
{
    std::lock_guard<std::mutex> lock(s_OnceMutex);
    s_LoggedOnce.clear();
}

ComputeKernelState::ComputeKernelState()
{
    std::fill(std::begin(cbBindPoints), std::end(cbBindPoints), -1);
    std::fill(std::begin(textureBindPoints), std::end(textureBindPoints), 0);
    std::fill(std::begin(samplerBindPoints), std::end(samplerBindPoints), 0);
    std::fill(std::begin(textureIDs), std::end(textureIDs), 0u);
    std::fill(std::begin(textureDimensions), std::end(textureDimensions), 2);
    std::fill(std::begin(builtinSamplerStates), std::end(builtinSamplerStates), 0u);
    std::fill(std::begin(builtinSamplerBindPoints), std::end(builtinSamplerBindPoints), 0);
    std::fill(std::begin(bufferBindPoints), std::end(bufferBindPoints), 0);
    std::fill(std::begin(bufferDeviceValues), std::end(bufferDeviceValues), ~0ull);
    std::fill(std::begin(bufferHandles), std::end(bufferHandles), nullptr);
    std::fill(std::begin(uavBindPoints), std::end(uavBindPoints), 0u);
    std::fill(std::begin(uavDeviceValues), std::end(uavDeviceValues), ~0ull);
    std::fill(std::begin(uavBufferHandles), std::end(uavBufferHandles), nullptr);
    std::fill(std::begin(uavTextureIDs), std::end(uavTextureIDs), 0u);
    std::fill(std::begin(uavTextureDimensions), std::end(uavTextureDimensions), 2);
    std::fill(std::begin(uavMipLevels), std::end(uavMipLevels), 0);
}

ComputeShader::ComputeShader(MemLabelId label) : NamedObject(label) {}

ComputeShader::~ComputeShader()
{
    ClearRuntimeData();
}

void ComputeShader::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    DestroyKernels();
    ClearRuntimeData();
    CreateKernels();
}

void ComputeShader::CleanupBeforeDestroy()
{
    DestroyKernels();
    Super::CleanupBeforeDestroy();
}

ComputeShaderVariant& ComputeShader::GetCompatibleVariant(int32_t renderer, int32_t level)
{
    bool fallback = false;
    if (renderer == kRendererCurrentDevice)
    {
        renderer = IsGfxDevice() ? static_cast<int32_t>(GetGfxDevice().GetRenderer()) : static_cast<int32_t>(kGfxRendererNull);
        if (IsGLRenderer(renderer))
        {
            level = GetGraphicsCaps().gles.level;
            fallback = true;
        }
    }
    if (IsGLRenderer(renderer))
    {
        const int32_t low = level >= 1 && level <= 4 ? 1 : 5;
        const int32_t high = level >= 1 && level <= 4 ? 4 : 12;
        int best = -1;
        for (size_t i = 0; i < m_Variants.size(); ++i)
        {
            const ComputeShaderVariant& v = m_Variants[i];
            if (v.targetRenderer != renderer)
                continue;
            if (v.targetLevel == level)
                return m_Variants[i];
            if (fallback && v.targetLevel >= low && v.targetLevel <= high && v.targetLevel < level &&
                (best < 0 || v.targetLevel > m_Variants[static_cast<size_t>(best)].targetLevel))
                best = static_cast<int>(i);
        }
        if (best >= 0)
            return m_Variants[static_cast<size_t>(best)];
    }
    else
    {
        for (ComputeShaderVariant& v : m_Variants)
            if (v.targetRenderer == renderer)
                return v;
    }
    ComputeShaderVariant empty;
    empty.targetRenderer = renderer;
    empty.targetLevel = level;
    m_Variants.push_back(std::move(empty));
    return m_Variants.back();
}

void ComputeShader::CreateKernels()
{
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    ComputeShaderVariant& v = GetCompatibleVariant(kRendererCurrentDevice, 0);
    m_Current = static_cast<int>(&v - m_Variants.data());
    if (IsGLRenderer(static_cast<int32_t>(device.GetRenderer())))
        v.constantBuffers.clear();
    m_KernelCount = static_cast<int>(v.kernels.size());
    m_KernelStates.assign(static_cast<size_t>(m_KernelCount), ComputeKernelState());
    m_KernelSheetParams.assign(static_cast<size_t>(m_KernelCount), std::map<int32_t, SheetParam>());
    const char* shaderName = GetName();
    auto clampCount = [this, shaderName](size_t count, int limit, const char* what, const char* kernelName) {
        if (count > static_cast<size_t>(limit))
        {
            ErrorStringObject(Format("There are more %s (%d) than the maximum supported (%d) in ComputeShader '%s' kernel '%s'.", what,
                                     static_cast<int>(count), limit, shaderName, kernelName)
                                  .c_str(),
                              GetInstanceID());
            return limit;
        }
        return static_cast<int>(count);
    };
    for (int i = 0; i < m_KernelCount; ++i)
    {
        const ComputeShaderKernel& k = v.kernels[static_cast<size_t>(i)];
        ComputeKernelState& s = m_KernelStates[static_cast<size_t>(i)];
        // The device's status record is opaque here; it reports nothing the runtime reads.
        alignas(16) unsigned char status[64] = {};
        s.program = k.code.empty() ? nullptr
                                   : device.CreateComputeProgram(k.code.data(), k.code.size(), *reinterpret_cast<ComputeProgramStatus*>(status));
        ComputeKernelInfo info;
        info.name = k.name.GetName();
        info.uniforms = &s.uniforms;
        ComputeResourceBindings none;
        if (s.program != nullptr)
            device.ResolveComputeProgramResources(s.program, info, nullptr, none, v.resourcesResolved ? 1u : 0u);
        const char* kernelName = k.name.GetName();
        const int cbCount = clampCount(k.cbs.size(), ComputeKernelState::kMaxCBs, "constant buffers", kernelName);
        s.textureCount = clampCount(k.textures.size(), ComputeKernelState::kMaxTextures, "textures", kernelName);
        s.samplerCount = clampCount(k.builtinSamplers.size(), ComputeKernelState::kMaxSamplers, "texture samplers", kernelName);
        s.bufferCount = clampCount(k.inBuffers.size(), ComputeKernelState::kMaxBuffers, "buffers", kernelName);
        s.uavCount = clampCount(k.outBuffers.size(), ComputeKernelState::kMaxUAVs, "uavs", kernelName);
        for (int j = 0; j < cbCount; ++j)
            for (size_t b = 0; b < v.constantBuffers.size() && b < kMaxConstantBuffers; ++b)
                if (v.constantBuffers[b].name == k.cbs[static_cast<size_t>(j)].name)
                {
                    s.cbBindPoints[b] = k.cbs[static_cast<size_t>(j)].bindPoint;
                    break;
                }
        std::map<int32_t, SheetParam>& sheetParams = m_KernelSheetParams[static_cast<size_t>(i)];
        for (int j = 0; j < s.textureCount; ++j)
        {
            const ComputeShaderResource& r = k.textures[static_cast<size_t>(j)];
            s.textureBindPoints[j] = r.bindPoint;
            s.samplerBindPoints[j] = r.samplerBindPoint;
            sheetParams[r.name.index] = SheetParam{3, 1};
        }
        for (int j = 0; j < s.samplerCount; ++j)
        {
            s.builtinSamplerStates[j] = k.builtinSamplers[static_cast<size_t>(j)].sampler;
            s.builtinSamplerBindPoints[j] = k.builtinSamplers[static_cast<size_t>(j)].bindPoint;
        }
        for (int j = 0; j < s.bufferCount; ++j)
        {
            const ComputeShaderResource& r = k.inBuffers[static_cast<size_t>(j)];
            s.bufferBindPoints[j] = r.bindPoint;
            s.bufferDeviceValues[j] = r.deviceValue;
            sheetParams[r.name.index] = SheetParam{4, 1};
        }
        for (int j = 0; j < s.uavCount; ++j)
        {
            const ComputeShaderResource& r = k.outBuffers[static_cast<size_t>(j)];
            s.uavBindPoints[j] = static_cast<uint32_t>(r.bindPoint);
            s.uavDeviceValues[j] = r.deviceValue;
            sheetParams[r.name.index] = SheetParam{4, 1};
        }
    }
    // One zeroed block for all constant buffers; more than the fixed 16 are refused.
    if (v.constantBuffers.size() > kMaxConstantBuffers)
        ErrorStringObject(Format("ComputeShader '%s' has more constant buffers (%d) than the maximum supported (%d).", shaderName,
                                 static_cast<int>(v.constantBuffers.size()), static_cast<int>(kMaxConstantBuffers))
                              .c_str(),
                          GetInstanceID());
    m_CBCount = static_cast<int>(std::min<size_t>(v.constantBuffers.size(), kMaxConstantBuffers));
    m_CBTotalSize = 0;
    for (int i = 0; i < m_CBCount; ++i)
    {
        m_CBSizes[i] = static_cast<uint32_t>(std::max(v.constantBuffers[static_cast<size_t>(i)].byteSize, 0));
        m_CBOffsets[i] = static_cast<uint32_t>(m_CBTotalSize);
        m_CBTotalSize += static_cast<int32_t>(m_CBSizes[i]);
        m_CBDirtyMask |= 1u << i;
    }
    m_CBData.assign(static_cast<size_t>(m_CBTotalSize), 0);
    if (m_CBCount > 0)
        device.CreateComputeConstantBuffers(m_CBCount, m_CBSizes, m_CBHandles);
    for (int i = 0; i < m_CBCount; ++i)
        for (const ComputeShaderParam& p : v.constantBuffers[static_cast<size_t>(i)].params)
        {
            SheetParam sp;
            sp.kind = p.colCount == 1 ? 0 : (p.rowCount == 1 ? 1 : 2);
            sp.count = p.arraySize >= 2 ? p.arraySize : 1;
            m_SheetParams.emplace(p.name.index, sp);
        }
}

void ComputeShader::DestroyKernels()
{
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    for (ComputeKernelState& s : m_KernelStates)
    {
        if (s.program != nullptr)
            device.DestroyComputeProgram(s.program);
        s.program = nullptr;
        s.uniforms.clear();
    }
    if (m_CBCount > 0)
        device.DestroyComputeConstantBuffers(m_CBCount, m_CBHandles);
    std::fill(std::begin(m_CBHandles), std::end(m_CBHandles), nullptr);
}

void ComputeShader::ClearRuntimeData()
{
    m_KernelStates.clear();
    m_KernelCount = 0;
    m_CBData.clear();
    m_CBTotalSize = 0;
    m_CBDirtyMask = 0;
    m_CBCount = 0;
    m_SheetParams.clear();
    m_KernelSheetParams.clear();
}

int ComputeShader::FindKernel(FastPropertyName name) const
{
    const ComputeShaderVariant* v = CurrentVariant();
    if (v != nullptr)
        for (size_t i = 0; i < v->kernels.size(); ++i)
            if (v->kernels[i].name == name)
                return static_cast<int>(i);
    ErrorStringObject(Format("Kernel '%s' not found", name.GetName()).c_str(), GetInstanceID());
    return -1;
}

bool ComputeShader::SetValueParam(FastPropertyName name, uint32_t byteCount, const void* data, bool fromSheet)
{
    if (!fromSheet)
        m_SheetParams.erase(name.index);
    const ComputeShaderVariant* v = CurrentVariant();
    for (int i = 0; v != nullptr && i < m_CBCount; ++i)
        for (const ComputeShaderParam& p : v->constantBuffers[static_cast<size_t>(i)].params)
        {
            if (p.name != name)
                continue;
            const uint8_t* source = static_cast<const uint8_t*>(data);
            std::vector<uint8_t> converted;
            if (fromSheet && byteCount >= 4 && (p.type == 1 || p.type == 4 || p.type == 5))
            {
                // Sheet values are floats: the first one is converted; the rest are copied as they come.
                float f;
                std::memcpy(&f, data, 4);
                converted.assign(source, source + byteCount);
                if (p.type == 5)
                {
                    const uint32_t u = !(f > 0.0f) ? 0u : static_cast<uint32_t>(std::min(f, 4294967040.0f));
                    std::memcpy(converted.data(), &u, 4);
                }
                else
                {
                    const int32_t i32 = std::isnan(f) ? 0 : static_cast<int32_t>(std::max(std::min(f, 2147483520.0f), -2147483648.0f));
                    std::memcpy(converted.data(), &i32, 4);
                }
                source = converted.data();
            }
            uint32_t size;
            if (p.rowCount >= 2)
                size = static_cast<uint32_t>(p.colCount * 16 * (p.arraySize >= 1 ? p.arraySize : 1));
            else
                size = p.arraySize >= 1 ? static_cast<uint32_t>(p.arraySize * 16) : static_cast<uint32_t>(p.colCount * 4);
            const uint32_t len = std::min(size, byteCount);
            const uint32_t at = m_CBOffsets[i] + static_cast<uint32_t>(std::max(p.offset, 0));
            // A parameter reaching past its buffer's block writes only what fits.
            if (at >= m_CBData.size())
                return true;
            const uint32_t n = std::min<uint32_t>(len, static_cast<uint32_t>(m_CBData.size()) - at);
            uint8_t* destination = m_CBData.data() + at;
            if ((m_CBDirtyMask & (1u << i)) != 0)
                std::memcpy(destination, source, n);
            else if (std::memcmp(destination, source, n) != 0)
            {
                std::memcpy(destination, source, n);
                m_CBDirtyMask |= 1u << i;
            }
            return true;
        }
    if (IsGfxDevice())
        for (ComputeKernelState& s : m_KernelStates)
            for (size_t u = 0; u < s.uniforms.size(); ++u)
                if (s.uniforms[u].nameID == name.index && s.program != nullptr)
                    GetGfxDevice().SetComputeUniform(s.program, static_cast<int>(u), byteCount, data);
    return true;
}

bool ComputeShader::SetTextureParam(int kernel, FastPropertyName name, TextureID texture, int32_t dimension, int32_t mipLevel, bool fromSheet,
                                    bool missingRandomWriteUsage)
{
    if (kernel < 0 || kernel >= m_KernelCount)
        return false;
    if (!fromSheet)
        m_KernelSheetParams[static_cast<size_t>(kernel)].erase(name.index);
    const ComputeShaderKernel& k = CurrentVariant()->kernels[static_cast<size_t>(kernel)];
    ComputeKernelState& s = m_KernelStates[static_cast<size_t>(kernel)];
    for (int j = 0; j < s.textureCount; ++j)
        if (k.textures[static_cast<size_t>(j)].name == name)
        {
            s.textureIDs[j] = texture;
            s.textureDimensions[j] = dimension;
        }
    for (int j = 0; j < s.uavCount; ++j)
        if (k.outBuffers[static_cast<size_t>(j)].name == name)
        {
            if (missingRandomWriteUsage)
            {
                ErrorString(Format("Attempting to bind Texture ID %d as UAV, the texture wasn't created with the UAV usage flag set!", static_cast<int>(texture))
                                .c_str());
                return false;
            }
            s.uavTextureIDs[j] = texture;
            s.uavBindPoints[j] |= 0x80000000u;
            s.uavTextureDimensions[j] = dimension;
            s.uavMipLevels[j] = mipLevel;
            break;
        }
    return true;
}

bool ComputeShader::SetBufferParam(int kernel, FastPropertyName name, GfxBuffer* buffer, bool fromSheet)
{
    if (kernel < 0 || kernel >= m_KernelCount)
    {
        ErrorStringObject(Format("Kernel index (%i) out of range", kernel).c_str(), GetInstanceID());
        return false;
    }
    if (!fromSheet)
        m_KernelSheetParams[static_cast<size_t>(kernel)].erase(name.index);
    const ComputeShaderKernel& k = CurrentVariant()->kernels[static_cast<size_t>(kernel)];
    ComputeKernelState& s = m_KernelStates[static_cast<size_t>(kernel)];
    for (int j = 0; j < s.bufferCount; ++j)
        if (k.inBuffers[static_cast<size_t>(j)].name == name)
        {
            s.bufferHandles[j] = buffer;
            break;
        }
    for (int j = 0; j < s.uavCount; ++j)
        if (k.outBuffers[static_cast<size_t>(j)].name == name)
        {
            s.uavBufferHandles[j] = buffer;
            s.uavBindPoints[j] &= ~0x80000000u;
            break;
        }
    return true;
}

bool ComputeShader::ValidateKernel(int kernel)
{
    const ComputeShaderKernel& k = CurrentVariant()->kernels[static_cast<size_t>(kernel)];
    const ComputeKernelState& s = m_KernelStates[static_cast<size_t>(kernel)];
    const char* shaderName = GetName();
    auto notSet = [&](const ComputeShaderResource& r) {
        ErrorOnce(Format("Compute shader (%s): Property (%s) at kernel index (%i) is not set", shaderName, r.name.GetName(), kernel), GetInstanceID());
        return false;
    };
    for (int j = 0; j < s.textureCount; ++j)
    {
        const ComputeShaderResource& r = k.textures[static_cast<size_t>(j)];
        if (s.textureIDs[j] == 0)
            return notSet(r);
        if (r.texDimension != -1 && r.texDimension != s.textureDimensions[j])
        {
            ErrorOnce(Format("Compute shader (%s): Property (%s) at kernel index (%i) has mismatching texture dimension (expected %d, got %d)",
                             shaderName, r.name.GetName(), kernel, r.texDimension, s.textureDimensions[j]),
                      0);
            return false;
        }
    }
    for (int j = 0; j < s.bufferCount; ++j)
        if (s.bufferHandles[j] == nullptr)
            return notSet(k.inBuffers[static_cast<size_t>(j)]);
    for (int j = 0; j < s.uavCount; ++j)
    {
        const ComputeShaderResource& r = k.outBuffers[static_cast<size_t>(j)];
        if ((s.uavBindPoints[j] & 0x80000000u) != 0)
        {
            if (s.uavTextureIDs[j] == 0)
                return notSet(r);
            if (r.texDimension != -1 && r.texDimension != s.uavTextureDimensions[j])
            {
                ErrorOnce(Format("Compute shader (%s): Property (%s) at kernel index (%i) has mismatching output texture dimension (expected %d, got %d)",
                                 shaderName, r.name.GetName(), kernel, r.texDimension, s.uavTextureDimensions[j]),
                          0);
                return false;
            }
        }
        else if (s.uavBufferHandles[j] == nullptr && std::strstr(r.name.GetName(), "_counterBuf") == nullptr)
            return notSet(r);
    }
    return true;
}

bool ComputeShader::PrepareDispatch(int kernel, const PassStateContext* context)
{
    if ((GetGraphicsCaps().shaderCaps & kShaderCapsCompute) == 0 || !IsGfxDevice())
    {
        ErrorStringObject("Platform does not support compute shaders", GetInstanceID());
        return false;
    }
    if (kernel < 0 || kernel >= m_KernelCount)
    {
        ErrorStringObject(Format("Kernel index (%i) out of range", kernel).c_str(), GetInstanceID());
        return false;
    }
    ComputeKernelState& s = m_KernelStates[static_cast<size_t>(kernel)];
    if (s.program == nullptr)
    {
        ErrorStringObject(Format("Kernel at index (%i) is invalid", kernel).c_str(), GetInstanceID());
        return false;
    }
    GfxDevice& device = GetGfxDevice();
    device.SetActiveComputeProgram(s.program);
    const ShaderPropertySheet* sheet = context != nullptr ? &context->properties : GetGlobalShaderProperties();
    const BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    // Copied first: SetValueParam with fromSheet keeps the entries, but the map must not be walked
    // while it may change.
    const std::map<int32_t, SheetParam> params = m_SheetParams;
    for (const auto& entry : params)
    {
        const FastPropertyName name = FastPropertyName::FromID(entry.first);
        const SheetParam& p = entry.second;
        const void* value = nullptr;
        int elements = 0;
        int kind = p.kind;
        if (name.IsBuiltinVector() && name.BuiltinIndex() < kBuiltinVectorParamCount)
        {
            value = &builtins.vectors[name.BuiltinIndex()];
            elements = 1;
            kind = 1;
        }
        else if (name.IsBuiltinMatrix() && name.BuiltinIndex() < kBuiltinMatrixParamCount)
        {
            value = &builtins.matrices[name.BuiltinIndex()];
            elements = 1;
            kind = 2;
        }
        else if (sheet != nullptr && !name.IsBuiltin())
        {
            int index = sheet->FindIndex(name, kind);
            if (index < 0 && kind == 1)
            {
                index = sheet->FindIndex(name, kShaderPropMatrix);
                kind = 2;
            }
            if (index >= 0)
            {
                const uint32_t d = sheet->GetDescriptorAt(index);
                value = sheet->GetValueBytes() + (d & kShaderPropOffsetMask);
                elements = static_cast<int>((d >> kShaderPropArraySizeShift) & kShaderPropArraySizeMask);
            }
        }
        if (value == nullptr)
            continue;
        const int c = std::min(p.count, elements);
        if (kind == 0 && p.count >= 2)
        {
            // Scalar arrays: each float in the first four bytes of a 16-byte element.
            std::vector<float> spread(static_cast<size_t>(c) * 4, 0.0f);
            for (int e = 0; e < c; ++e)
                std::memcpy(&spread[static_cast<size_t>(e) * 4], static_cast<const float*>(value) + e, 4);
            SetValueParam(name, static_cast<uint32_t>(c) * 16, spread.data(), true);
        }
        else
            SetValueParam(name, kind == 0 ? 4u : static_cast<uint32_t>(c) * (kind == 1 ? 16u : 64u), value, true);
    }
    const std::map<int32_t, SheetParam> resources = m_KernelSheetParams[static_cast<size_t>(kernel)];
    for (const auto& entry : resources)
    {
        if (sheet == nullptr)
            break;
        const FastPropertyName name = FastPropertyName::FromID(entry.first);
        if (entry.second.kind == 4)
        {
            const int index = sheet->FindIndex(name, kShaderPropBuffer);
            if (index >= 0)
            {
                uint32_t handle = 0;
                std::memcpy(&handle, sheet->GetValueBytes() + (sheet->GetDescriptorAt(index) & kShaderPropOffsetMask), 4);
                SetBufferParam(kernel, name, FindComputeBufferByResourceID(handle), true);
            }
        }
        else if (const ShaderTextureSlot* slot = sheet->GetTextureSlot(name))
            SetTextureParam(kernel, name, static_cast<TextureID>(slot->textureID), slot->boundDimension, 0, true, false);
    }
    if (!ValidateKernel(kernel))
        return false;
    if (m_CBCount > 0)
        device.UpdateComputeConstantBuffers(m_CBCount, m_CBHandles, m_CBDirtyMask, m_CBData.data(), m_CBOffsets, m_CBSizes, s.cbBindPoints);
    ComputeResourceBindings r;
    r.textureCount = s.textureCount;
    r.textureIDs = s.textureIDs;
    r.textureDimensions = s.textureDimensions;
    r.textureBindPoints = s.textureBindPoints;
    r.samplerBindPoints = s.samplerBindPoints;
    r.builtinSamplerCount = s.samplerCount;
    r.builtinSamplerStates = s.builtinSamplerStates;
    r.builtinSamplerBindPoints = s.builtinSamplerBindPoints;
    r.bufferCount = s.bufferCount;
    r.bufferHandles = s.bufferHandles;
    r.bufferBindPoints = s.bufferBindPoints;
    r.bufferDeviceValues = s.bufferDeviceValues;
    r.randomWriteCount = s.uavCount;
    r.randomWriteBuffers = s.uavBufferHandles;
    r.randomWriteTextureIDs = s.uavTextureIDs;
    r.randomWriteTextureDimensions = s.uavTextureDimensions;
    r.randomWriteMipLevels = s.uavMipLevels;
    r.randomWriteBindPoints = s.uavBindPoints;
    r.randomWriteDeviceValues = s.uavDeviceValues;
    device.UpdateComputeResources(r);
    return true;
}

void ComputeShader::ClearDirtyBits(int kernel)
{
    const ComputeKernelState& s = m_KernelStates[static_cast<size_t>(kernel)];
    for (int i = 0; i < m_CBCount; ++i)
        if (s.cbBindPoints[i] >= 0)
            m_CBDirtyMask &= ~(1u << i);
}

bool ComputeShader::DispatchComputeShader(int kernel, uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ, const PassStateContext* context)
{
    if (!PrepareDispatch(kernel, context))
        return false;
    if (groupsX == 0 || groupsY == 0 || groupsZ == 0)
    {
        ErrorStringObject("Thread group size must be above zero", GetInstanceID());
        return false;
    }
    GetGfxDevice().DispatchComputeProgram(m_KernelStates[static_cast<size_t>(kernel)].program, groupsX, groupsY, groupsZ);
    ClearDirtyBits(kernel);
    return true;
}

bool ComputeShader::DispatchComputeShaderIndirect(int kernel, GfxBuffer* arguments, uint32_t offset, const PassStateContext* context)
{
    if (!PrepareDispatch(kernel, context))
        return false;
    GetGfxDevice().DispatchComputeProgramIndirect(m_KernelStates[static_cast<size_t>(kernel)].program, arguments, offset);
    ClearDirtyBits(kernel);
    return true;
}

void RegisterComputeShaderClass()
{
    NativeClassBinding binding;
    binding.factory = &ProduceNativeObject<ComputeShader>;
    binding.size = sizeof(ComputeShader);
    BindNativeClass(NativeType::ComputeShader, binding);
    RegisterObjectTransfer<ComputeShader>();
}
