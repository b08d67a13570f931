// The Metal device's draw path: program binding and parameters, built-in matrices, buffer binding
// ranges, pipeline and state preparation, the draws, the drawn clear and the final blitter.
#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/MetalCaps.h"
#include "Runtime/GfxDevice/metal/MetalConstantBuffers.h"
#include "Runtime/GfxDevice/metal/MetalPixelFormats.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/PassStateContext.h"
#include "Runtime/Shaders/ShaderParameterValues.h"

namespace
{
GpuProgramMetal* AsMetal(GpuProgram* p) { return dynamic_cast<GpuProgramMetal*>(p); }
const GpuProgramMetal* AsMetal(const GpuProgram* p) { return dynamic_cast<const GpuProgramMetal*>(p); }

uint32_t PrimitiveType(int topology)
{
    switch (topology)
    {
        case 1: return mtl::PrimitiveTypeTriangleStrip;
        case 3: return mtl::PrimitiveTypeLine;
        case 4: return mtl::PrimitiveTypeLineStrip;
        case 5: return mtl::PrimitiveTypePoint;
        default: return mtl::PrimitiveTypeTriangle;
    }
}

uint32_t PrimitiveCount(int topology, uint32_t n)
{
    switch (topology)
    {
        case 0: return n / 3;
        case 1: return n < 2 ? 0 : n - 2;
        case 2: return (n / 2) & ~1u;
        case 3: return n / 2;
        case 4: return n == 0 ? 0 : n - 1;
        case 5: return n;
        default: return 0;
    }
}

// The built-in matrices a Metal program may read, in the parameter table's slot order.
constexpr int kBuiltinMatrixCount = 6;
const char* const kBuiltinMatrixNames[kBuiltinMatrixCount] = {"vivov_ObjectToWorld", "vivov_WorldToObject", "vivov_MatrixV",
                                                              "vivov_MatrixInvV",    "glstate_matrix_projection", "vivov_MatrixVP"};
} // namespace

// ---- programs ----

void GfxDeviceMetalBase::SetShaders(GpuProgram* const programs[kShaderTypeCount], const GpuProgramParameters* const parameters[kShaderTypeCount],
                                    const ShaderPropertySheet* properties)
{
    std::vector<uint8_t> values[kShaderTypeCount];
    const uint8_t* data[kShaderTypeCount] = {};
    uint32_t sizes[kShaderTypeCount] = {};
    for (int stage = kShaderVertex; stage <= kShaderFragment; ++stage)
    {
        if (parameters[stage] == nullptr || AsMetal(programs[stage]) == nullptr)
            continue;
        WriteParameterValues(*parameters[stage], properties, GetGlobalShaderProperties(), values[stage]);
        data[stage] = values[stage].data();
        sizes[stage] = static_cast<uint32_t>(values[stage].size());
    }
    SetShadersPrepared(programs, parameters, data, sizes);
}

void GfxDeviceMetalBase::SetShadersPrepared(GpuProgram* const programs[kShaderTypeCount], const GpuProgramParameters* const parameters[kShaderTypeCount],
                                            const uint8_t* const values[kShaderTypeCount], const uint32_t sizes[kShaderTypeCount])
{
    EnsureRenderPass();
    MetalConstantBufferManager& constants = *m_Cmd.constants;
    constants.ResetBindings();
    for (int stage = kShaderVertex; stage <= kShaderFragment; ++stage)
    {
        m_Cmd.programs[stage] = programs[stage];
        m_Cmd.parameters[stage] = parameters[stage];
        if (parameters[stage] == nullptr || AsMetal(programs[stage]) == nullptr)
            continue;
        for (const GpuProgramParameters::ConstantBufferParameter& cb : parameters[stage]->constantBuffers)
            constants.AddBinding((static_cast<uint64_t>(static_cast<uint32_t>(cb.size)) << 32) | static_cast<uint32_t>(cb.nameID),
                                 static_cast<uint32_t>(cb.size), cb.kind == 1, stage, cb.bindIndex);
    }
    for (int stage = kShaderVertex; stage <= kShaderFragment; ++stage)
    {
        if (parameters[stage] == nullptr || AsMetal(programs[stage]) == nullptr)
            continue;
        ApplyMetalParameters(*this, stage, *parameters[stage], values[stage], sizes[stage]);
    }
    for (int k = 0; k < kBuiltinMatrixCount; ++k)
    {
        MetalCommandState::BuiltinMatrixBinding& b = m_Cmd.builtinMatrices[k];
        b = MetalCommandState::BuiltinMatrixBinding();
        for (int stage = kShaderVertex; stage <= kShaderFragment; ++stage)
        {
            if (parameters[stage] == nullptr || AsMetal(programs[stage]) == nullptr)
                continue;
            // The matrix's place: the parameter table's built-in slot, else the constant-buffer
            // member of the built-in's name (loaded variants list them as members).
            const GpuProgramParameters::BuiltinMatrixSlot& slot = parameters[stage]->builtinMatrices[k];
            uint64_t key = slot.index >= 0 ? slot.constantBufferKey : 0;
            int32_t offset = slot.index;
            if (key == 0)
            {
                const int32_t id = GpuProgramPropertyID(kBuiltinMatrixNames[k]);
                for (const GpuProgramParameters::ConstantBufferParameter& cb : parameters[stage]->constantBuffers)
                    for (const GpuProgramParameters::ValueParameter& v : cb.members)
                        if (key == 0 && id >= 0 && v.nameID == id && (v.flags & 1) != 0)
                        {
                            key = (static_cast<uint64_t>(static_cast<uint32_t>(cb.size)) << 32) | static_cast<uint32_t>(cb.nameID);
                            offset = v.index;
                        }
            }
            const int binding = key != 0 ? constants.FindBinding(key) : -1;
            if (binding < 0)
                continue;
            b.stageMask |= static_cast<uint8_t>(1u << stage);
            b.binding[stage] = binding;
            b.offset[stage] = offset;
        }
    }
    // A fresh constant layout holds no matrices yet: the next draw writes all of them.
    m_ForceBuiltinMatrices = true;
    if (m_Cmd.passOpen)
    {
        FlushTextureBindings(1, false);
        FlushTextureBindings(2, false);
    }
}

void GfxDeviceMetalBase::SetShaderProperties(const ShaderPropertySheet& properties)
{
    for (int stage = kShaderVertex; stage <= kShaderFragment; ++stage)
    {
        if (m_Cmd.parameters[stage] == nullptr || AsMetal(m_Cmd.programs[stage]) == nullptr)
            continue;
        std::vector<uint8_t> values;
        WriteSheetParameterValues(*m_Cmd.parameters[stage], properties, values);
        ApplyMetalParameters(*this, stage, *m_Cmd.parameters[stage], values.data(), values.size());
    }
    if (m_Cmd.passOpen)
    {
        FlushTextureBindings(1, false);
        FlushTextureBindings(2, false);
    }
}

bool GfxDeviceMetalBase::IsShaderActive(ShaderType stage) const
{
    if (stage == kShaderHull || stage == kShaderDomain)
    {
        const GpuProgramMetal* vertex = AsMetal(m_Cmd.programs[kShaderVertex]);
        return vertex != nullptr && vertex->patchType != 0;
    }
    return stage >= 0 && stage < kShaderTypeCount && m_Cmd.programs[stage] != nullptr;
}

void GfxDeviceMetalBase::DestroyGpuProgram(GpuProgram* program)
{
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
        if (m_Cmd.programs[stage] == program)
        {
            m_Cmd.programs[stage] = nullptr;
            m_Cmd.parameters[stage] = nullptr;
        }
    GfxDevice::DestroyGpuProgram(program);
}

int GfxDeviceMetalBase::UpdateConstantBuffer(uint64_t key, const void* data, uint32_t size)
{
    const int binding = m_Cmd.constants->FindBinding(key);
    if (binding >= 0 && data != nullptr)
        m_Cmd.constants->SetData(binding, 0, data, size);
    return binding;
}

void GfxDeviceMetalBase::UpdateConstantBufferBindings(const uint64_t* oldKeys, const uint64_t* newKeys, int count, int instancingArrayLength)
{
    (void)instancingArrayLength;
    for (int i = 0; i < count; ++i)
        m_Cmd.constants->SetBindingSize(oldKeys[i], static_cast<uint32_t>(newKeys[i] >> 32));
}

// ---- built-in values ----

void GfxDeviceMetalBase::ApplyBuiltinParams()
{
    EnsureRenderPass();
    MetalConstantBufferManager& constants = *m_Cmd.constants;
    const Matrix4x4f& world = GetWorldMatrix();
    Matrix4x4f inverseWorld;
    if (!InvertMatrix3DAffine(world, inverseWorld))
        inverseWorld.SetIdentity();
    const BuiltinShaderParamValues& b = GetBuiltinParamValues();
    const uint32_t changed = GetMatricesChanged();
    const bool all = m_ForceBuiltinMatrices;
    const Matrix4x4f* values[kBuiltinMatrixCount] = {&world, &inverseWorld, &b.matrices[kShaderMatView], &b.matrices[kShaderMatInvView],
                                                     &b.matrices[kShaderMatProj], &b.matrices[kShaderMatViewProj]};
    for (int k = 0; k < kBuiltinMatrixCount; ++k)
    {
        const MetalCommandState::BuiltinMatrixBinding& binding = m_Cmd.builtinMatrices[k];
        if (binding.stageMask == 0)
            continue;
        bool write = k <= 1 || all;
        if (!write && changed != 0)
            write = (k <= 3 && (changed & 1) != 0) || (k == 4 && (changed & 2) != 0) || k == 5;
        if (!write)
            continue;
        for (int stage = 0; stage < 6; ++stage)
            if ((binding.stageMask >> stage) & 1)
                constants.SetData(binding.binding[stage], static_cast<uint32_t>(binding.offset[stage]), values[k]->GetPtr(), 64);
    }
    ClearMatricesChanged();
    m_ForceBuiltinMatrices = false;
    for (int i = 0; i <= m_RandomWriteMax; ++i)
    {
        if (m_RandomWriteTextures[i] != 0)
            BindTexture(2, i, -1, 0, m_RandomWriteTextures[i]);
        else if (m_RandomWriteBuffers[i] != 0)
            if (BufferMetal* buffer = FindComputeBuffer(m_RandomWriteBuffers[i]))
                SetBuffer(2, i, buffer->storage.buffer.Get(), buffer->GPUOffset(), false);
    }
    constants.BindAll(*this);
    FlushBuffers(false, 1, 2);
}

void GfxDeviceMetalBase::SetDrawCallInfo(int first, int count)
{
    MetalConstantBufferManager& constants = *m_Cmd.constants;
    const int binding = constants.DrawCallInfoBinding();
    if (binding >= 0)
    {
        const int32_t info[4] = {first, count <= 0 ? 1 : count, 0, 0};
        constants.SetData(binding, 0, info, sizeof info);
    }
    constants.BindPerDraw(*this);
}

// ---- buffer bindings ----

void GfxDeviceMetalBase::SetBuffer(int stage, int slot, mtl::Buffer* buffer, uint64_t offset, bool flushNow)
{
    if (stage < 0 || stage > 2 || slot < 0 || slot >= 31)
        return;
    BufferSlot& s = m_Buffers[stage][slot];
    if (buffer != s.buffer)
    {
        s.buffer = buffer;
        m_ObjectRange[stage].Add(slot);
        s.offset = offset;
        m_BindingRange[stage].Add(slot);
    }
    else if (offset != s.offset)
    {
        s.offset = offset;
        m_BindingRange[stage].Add(slot);
        if (m_ObjectRange[stage].first < 0 || flushNow)
            FlushBuffers(false, stage, stage);
    }
    if (flushNow)
        FlushBuffers(false, stage, stage);
}

void GfxDeviceMetalBase::FlushBuffers(bool resendAll, int firstStage, int lastStage)
{
    for (int stage = firstStage; stage <= std::min(lastStage, 2); ++stage)
    {
        const DirtyRange& binding = m_BindingRange[stage];
        const int first = resendAll ? binding.everFirst : binding.first;
        const int last = resendAll ? binding.everLast : binding.last;
        if (first < 0)
            continue;
        const bool offsetOnly = first == last && !resendAll && m_ObjectRange[stage].first < 0 && GetGraphicsCapsMetal().encoderHasBufferOffset;
        if (stage == 0)
        {
            mtl::ComputeCommandEncoder* encoder = GetComputeEncoder();
            if (encoder == nullptr)
                continue;
            if (offsetOnly)
                encoder->setBufferOffset(m_Buffers[0][first].offset, static_cast<uint32_t>(first));
            else if (first == last)
                encoder->setBuffer(m_Buffers[0][first].buffer, m_Buffers[0][first].offset, static_cast<uint32_t>(first));
            else
            {
                std::vector<mtl::Buffer*> buffers;
                std::vector<size_t> offsets;
                for (int s = first; s <= last; ++s)
                {
                    buffers.push_back(m_Buffers[0][s].buffer);
                    offsets.push_back(m_Buffers[0][s].offset);
                }
                encoder->setBuffers(buffers.data(), offsets.data(), static_cast<uint32_t>(first), static_cast<uint32_t>(last - first + 1));
            }
        }
        else
        {
            mtl::RenderCommandEncoder* encoder = m_Cmd.renderEncoder.Get();
            if (encoder == nullptr)
                continue;
            if (offsetOnly)
                encoder->setBufferOffset(stage, m_Buffers[stage][first].offset, static_cast<uint32_t>(first));
            else if (first == last)
                encoder->setBuffer(stage, m_Buffers[stage][first].buffer, m_Buffers[stage][first].offset, static_cast<uint32_t>(first));
            else
            {
                std::vector<mtl::Buffer*> buffers;
                std::vector<size_t> offsets;
                for (int s = first; s <= last; ++s)
                {
                    buffers.push_back(m_Buffers[stage][s].buffer);
                    offsets.push_back(m_Buffers[stage][s].offset);
                }
                encoder->setBuffers(stage, buffers.data(), offsets.data(), static_cast<uint32_t>(first), static_cast<uint32_t>(last - first + 1));
            }
        }
        m_ObjectRange[stage].Clear();
        m_BindingRange[stage].Clear();
    }
}

// ---- draws ----

namespace
{
// The first buffer slot for vertex streams: after the vertex program's constant buffers and buffers.
uint16_t VertexBufferBase(const GpuProgramParameters* p)
{
    int base = 0;
    if (p != nullptr)
    {
        for (const GpuProgramParameters::ConstantBufferParameter& cb : p->constantBuffers)
            base = std::max(base, cb.bindIndex + 1);
        for (const GpuProgramParameters::BufferParameter& b : p->buffers)
            base = std::max(base, b.index + 1);
    }
    return static_cast<uint16_t>(std::min(base, 30));
}
} // namespace

void GfxDeviceMetalBase::RecordStats(int topology, uint32_t elements, uint32_t instances, bool first)
{
    GfxDeviceStats& stats = GetFrameStatsForWriting();
    ++stats.DrawCalls();
    if (first)
        ++stats.Batches();
    const uint64_t primitives = static_cast<uint64_t>(instances) * PrimitiveCount(topology, elements);
    stats.counters64[0] += primitives;
    stats.counters64[1] += primitives;
    stats.counters64[2] += static_cast<uint64_t>(instances) * elements;
}

bool GfxDeviceMetalBase::PrepareDraw(VertexDeclaration* declaration, const VertexStreamSource* streams, int streamCount, bool applyBuiltins, PreparedDraw& out)
{
    // The pipeline key needs the pass's format id: the pass is open before the key is built.
    EnsureRenderPass();
    if (!m_Cmd.renderEncoder)
        return false;
    auto* depth = static_cast<RenderSurfaceMetal*>(m_Cmd.targets.depth);
    const bool hasDepth = depth != nullptr && depth->depthTexture;
    const bool hasStencil = depth != nullptr && depth->stencilTexture;
    GpuProgramMetal* vertex = AsMetal(m_Cmd.programs[kShaderVertex]);
    GpuProgramMetal* fragment = AsMetal(m_Cmd.programs[kShaderFragment]);
    if (vertex == nullptr || fragment == nullptr)
        return false;
    metal::PipeKey& key = out.key;
    key = metal::PipeKey();
    key.vertexProgram = vertex;
    key.fragmentProgram = fragment;
    key.vertexDeclaration = declaration;
    key.blendState = m_Cmd.blendState;
    key.fragmentRemap = m_RemapKey;
    key.renderPassFormat = static_cast<uint16_t>(std::max<int16_t>(m_Cmd.renderPassFormatId, 0));
    key.vertexBufferBase = VertexBufferBase(m_Cmd.parameters[kShaderVertex]);
    key.tessellated = vertex->patchType != 0 ? 1 : 0;
    for (int s = 0; s < 4; ++s)
        key.strides[s] = s < streamCount && streams != nullptr && streams[s].buffer != nullptr ? static_cast<uint8_t>(std::min<uint32_t>(streams[s].stride, 254)) : 255;
    out.pipeline = vertex->GetRenderPipelineState(*this, key);
    if (out.pipeline == nullptr)
        return false;
    if (applyBuiltins)
        ApplyBuiltinParams();
    mtl::RenderCommandEncoder& encoder = *m_Cmd.renderEncoder;
    if (out.pipeline != m_CurrentPipeline)
    {
        encoder.setRenderPipelineState(out.pipeline);
        m_CurrentPipeline = out.pipeline;
    }
    if (m_DepthStencilDirty)
    {
        m_DepthStencilDirty = false;
        MetalDepthStencilKey dsKey{m_Cmd.depthState, m_Cmd.stencilState, static_cast<uint8_t>(GetInvertProjectionMatrix() ? 1 : 0),
                                   static_cast<uint8_t>(hasDepth ? 1 : 0), static_cast<uint8_t>(hasStencil ? 1 : 0)};
        mtl::DepthStencilState* state = GetDepthStencilState(dsKey);
        if (hasDepth)
            encoder.setDepthStencilState(state);
        encoder.setStencilReferenceValue(static_cast<uint32_t>(std::max(m_Cmd.stencilRef, 0)));
    }
    if (m_Cmd.rasterState != nullptr && m_RasterDirty)
    {
        m_RasterDirty = false;
        const GfxRasterState& r = m_Cmd.rasterState->sourceState;
        const int cull = GetForceCullMode() != -1 ? GetForceCullMode() : r.cullMode;
        encoder.setCullMode(static_cast<uint32_t>(cull));
        const bool counterClockwise = (m_CullingInversion != GetInvertProjectionMatrix()) != GetUserBackfaceMode();
        encoder.setFrontFacingWinding(counterClockwise ? 1 : 0);
        encoder.setDepthBias(-(static_cast<float>(r.depthBias) + m_GlobalDepthBias), -(r.slopeScaledDepthBias + m_GlobalSlopeBias), 0.0f);
        if (MTLDevice().Configuration().depthClipMode)
            encoder.setDepthClipMode(r.depthClip ? 0 : 1);
        encoder.setTriangleFillMode(m_WireframeMetal ? 1 : 0);
    }
    return true;
}

void GfxDeviceMetalBase::DrawRanges(const PreparedDraw& prepared, GfxBuffer* indexBuffer, uint32_t indexSize, const VertexStreamSource* streams, int streamCount,
                                    const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration, int instanceShift)
{
    (void)declaration;
    if (prepared.key.tessellated)
    {
        DrawTessellated(prepared, indexBuffer, indexSize, streams, streamCount, ranges, rangeCount, instanceShift);
        return;
    }
    mtl::RenderCommandEncoder* encoder = m_Cmd.renderEncoder.Get();
    if (encoder == nullptr)
        return;
    const uint32_t frame = GetMetalCurrentFrame();
    auto* index = static_cast<BufferMetal*>(indexBuffer);
    for (int r = 0; r < rangeCount; ++r)
    {
        const DrawBuffersRange& range = ranges[r];
        SetDrawCallInfo(0, static_cast<int>(range.instanceCount));
        for (int j = 0; j < streamCount && j < 4; ++j)
        {
            auto* b = static_cast<BufferMetal*>(streams[j].buffer);
            if (b == nullptr || !b->storage.buffer)
                continue;
            b->storage.frame = static_cast<int32_t>(frame);
            SetBuffer(1, prepared.key.vertexBufferBase + j, b->storage.buffer.Get(),
                      b->GPUOffset() + static_cast<uint64_t>(range.baseVertex) * streams[j].stride, false);
        }
        FlushBuffers(false, 1, 2);
        const uint32_t instances = std::max(range.instanceCount, 1u) << instanceShift;
        if (index != nullptr && index->storage.buffer)
        {
            index->storage.frame = static_cast<int32_t>(frame);
            encoder->drawIndexedPrimitives(PrimitiveType(range.topology), range.indexCount, indexSize == 4 ? 1 : 0, index->storage.buffer.Get(),
                                           index->GPUOffset() + range.firstIndexByte, instances);
            RecordStats(range.topology, range.indexCount, instances, r == 0);
        }
        else
        {
            encoder->drawPrimitives(PrimitiveType(range.topology), range.firstVertex, range.vertexCount, instances);
            RecordStats(range.topology, range.vertexCount, instances, r == 0);
        }
    }
}

void GfxDeviceMetalBase::DrawBuffers(GfxBuffer* indexBuffer, uint32_t indexStride, const VertexStreamSource* streams, int streamCount,
                                     const DrawBuffersRange* draws, int drawCount, VertexDeclaration* declaration)
{
    PreparedDraw prepared;
    if (!PrepareDraw(declaration, streams, streamCount, true, prepared))
        return;
    const int shift = GetSinglePassStereo() == kSinglePassStereoInstancing ? 1 : 0;
    DrawRanges(prepared, indexBuffer, indexStride, streams, streamCount, draws, drawCount, declaration, shift);
    AfterDrawCall();
}

void GfxDeviceMetalBase::DrawBuffersIndirect(GfxBuffer* indexBuffer, uint32_t indexStride, const VertexStreamSource* streams, int streamCount,
                                             const DrawBuffersRange* draws, int drawCount, VertexDeclaration* declaration, uint32_t argsBufferID,
                                             uint32_t argsOffset)
{
    BufferMetal* args = FindComputeBuffer(argsBufferID);
    if (args == nullptr || !args->storage.buffer)
        return;
    PreparedDraw prepared;
    if (!PrepareDraw(declaration, streams, streamCount, true, prepared))
        return;
    const uint32_t frame = GetMetalCurrentFrame();
    for (int j = 0; j < streamCount && j < 4; ++j)
        if (auto* b = static_cast<BufferMetal*>(streams[j].buffer); b != nullptr && b->storage.buffer)
        {
            b->storage.frame = static_cast<int32_t>(frame);
            SetBuffer(1, prepared.key.vertexBufferBase + j, b->storage.buffer.Get(), 0, false);
        }
    SetDrawCallInfo(0, 0);
    FlushBuffers(false, 1, 2);
    args->storage.frame = static_cast<int32_t>(frame);
    const int topology = drawCount > 0 ? draws[0].topology : 0;
    auto* index = static_cast<BufferMetal*>(indexBuffer);
    mtl::RenderCommandEncoder& encoder = *m_Cmd.renderEncoder;
    const uint64_t argsAt = args->GPUOffset() + argsOffset;
    if (GetGraphicsCapsMetal().gpuIndirectDraws)
    {
        if (index != nullptr && index->storage.buffer)
            encoder.drawIndexedPrimitivesIndirect(PrimitiveType(topology), indexStride == 4 ? 1 : 0, index->storage.buffer.Get(), index->GPUOffset(),
                                                  args->storage.buffer.Get(), argsAt);
        else
            encoder.drawPrimitivesIndirect(PrimitiveType(topology), args->storage.buffer.Get(), argsAt);
    }
    else
    {
        // Without GPU-side arguments they are read now; the commands that fill them must have run.
        uint32_t words[3] = {0, 0, 0};
        if (argsAt + 12 <= args->storage.buffer->length())
            std::memcpy(words, args->storage.buffer->Bytes().data() + argsAt, 12);
        if (index != nullptr && index->storage.buffer)
            encoder.drawIndexedPrimitives(PrimitiveType(topology), words[0], indexStride == 4 ? 1 : 0, index->storage.buffer.Get(), index->GPUOffset(), words[1]);
        else
            encoder.drawPrimitives(PrimitiveType(topology), words[2], words[0], words[1]);
    }
    AfterDrawCall();
}

void GfxDeviceMetalBase::DrawNullGeometry(int topology, int vertexCount, int instanceCount)
{
    PreparedDraw prepared;
    if (!PrepareDraw(nullptr, nullptr, 0, true, prepared))
        return;
    SetDrawCallInfo(0, instanceCount);
    FlushBuffers(false, 1, 2);
    uint32_t instances = static_cast<uint32_t>(std::max(instanceCount, 1));
    if (GetSinglePassStereo() == kSinglePassStereoInstancing)
        instances *= 2;
    m_Cmd.renderEncoder->drawPrimitives(PrimitiveType(topology), 0, static_cast<uint32_t>(std::max(vertexCount, 0)), instances);
    RecordStats(topology, static_cast<uint32_t>(std::max(vertexCount, 0)), instances, true);
    AfterDrawCall();
}

void GfxDeviceMetalBase::DrawIndexedNullGeometry(int topology, GfxBuffer* indexBuffer, int indexCount, int instanceCount, int firstIndex)
{
    auto* index = static_cast<BufferMetal*>(indexBuffer);
    if (index == nullptr || !index->storage.buffer)
        return;
    PreparedDraw prepared;
    if (!PrepareDraw(nullptr, nullptr, 0, true, prepared))
        return;
    SetDrawCallInfo(0, instanceCount);
    FlushBuffers(false, 1, 2);
    uint32_t instances = static_cast<uint32_t>(std::max(instanceCount, 1));
    if (GetSinglePassStereo() == kSinglePassStereoInstancing)
        instances *= 2;
    const uint32_t indexSize = index->stride == 4 ? 4 : 2;
    index->storage.frame = static_cast<int32_t>(GetMetalCurrentFrame());
    // The index buffer's own storage and data offsets count too (chunk buffers always have them).
    m_Cmd.renderEncoder->drawIndexedPrimitives(PrimitiveType(topology), static_cast<uint32_t>(std::max(indexCount, 0)), indexSize == 4 ? 1 : 0,
                                               index->storage.buffer.Get(), index->GPUOffset() + static_cast<uint64_t>(std::max(firstIndex, 0)) * indexSize,
                                               instances);
    RecordStats(topology, static_cast<uint32_t>(std::max(indexCount, 0)), instances, true);
    AfterDrawCall();
}

void GfxDeviceMetalBase::DrawNullGeometryIndirect(int topology, GfxBuffer* arguments, uint32_t offset)
{
    auto* args = static_cast<BufferMetal*>(arguments);
    if (args == nullptr)
        return;
    DrawBuffersRange range;
    range.topology = topology;
    DrawBuffersIndirect(nullptr, 2, nullptr, 0, &range, 1, nullptr, args->ResourceID(), offset);
}

void GfxDeviceMetalBase::DrawIndexedNullGeometryIndirect(int topology, GfxBuffer* indexBuffer, GfxBuffer* arguments, uint32_t offset)
{
    auto* args = static_cast<BufferMetal*>(arguments);
    if (args == nullptr)
        return;
    DrawBuffersRange range;
    range.topology = topology;
    DrawBuffersIndirect(indexBuffer, indexBuffer != nullptr && indexBuffer->stride == 4 ? 4 : 2, nullptr, 0, &range, 1, nullptr, args->ResourceID(), offset);
}

void GfxDeviceMetal::DrawTessellated(const PreparedDraw& prepared, GfxBuffer* indexBuffer, uint32_t indexSize, const VertexStreamSource* streams,
                                     int streamCount, const DrawBuffersRange* ranges, int rangeCount, int instanceShift)
{
    auto* vertex = const_cast<GpuProgramMetal*>(prepared.key.vertexProgram);
    mtl::Function* kernel = vertex != nullptr ? vertex->GetPatchKernel() : nullptr;
    if (kernel == nullptr || !m_Cmd.renderEncoder)
        return;
    const uint32_t firstSlot = vertex->version > 1 ? vertex->tessellationBufferIndex : prepared.key.vertexBufferBase;
    auto* index = static_cast<BufferMetal*>(indexBuffer);
    uint32_t stageInSlot = firstSlot + 4;
    if (index == nullptr)
        --stageInSlot;
    if (vertex->controlPointStride == 0)
        --stageInSlot;
    if (vertex->patchStride != 0)
        ++stageInSlot;
    mtl::ComputePipelineState* pipeline = GetComputePipelineState(kernel);
    mtl::ComputeCommandEncoder* compute = GetComputeEncoder();
    if (compute == nullptr || m_Cmd.renderEncoder == nullptr)
        return;
    if (pipeline != nullptr)
        compute->setComputePipelineState(pipeline);
    const uint32_t points = vertex->controlPoints > 0 ? static_cast<uint32_t>(vertex->controlPoints) : 0;
    const uint32_t perGroup = std::max(1u, vertex->patchesPerThreadgroup);
    auto scratch = [this](uint64_t bytes, MetalBufferAllocation& out) {
        const uint32_t size = static_cast<uint32_t>((bytes + 63) / 64 * 64);
        if (size == 0 || TessellationScratch().Allocate(size, &out, 64) == nullptr)
            return false;
        TessellationScratch().TrackHeapBuffer(out);
        return true;
    };
    for (int r = 0; r < rangeCount; ++r)
    {
        const DrawBuffersRange& range = ranges[r];
        SetDrawCallInfo(0, static_cast<int>(range.instanceCount));
        const uint32_t instances = std::max(range.instanceCount, 1u) << instanceShift;
        const uint32_t elements = index != nullptr ? range.indexCount : (range.vertexCount > range.firstVertex ? range.vertexCount - range.firstVertex : 0);
        const uint32_t patches = points != 0 ? elements / points : 0;
        MetalBufferAllocation controlPointsOut, patchOut, factors, header;
        const bool hasControl = vertex->controlPointStride != 0 && scratch(uint64_t(patches) * instances * points * vertex->controlPointStride, controlPointsOut);
        const bool hasPatch = vertex->patchStride != 0 && scratch(uint64_t(patches) * instances * vertex->patchStride, patchOut);
        if (!scratch(uint64_t(patches) * instances * 8, factors))
            continue;
        // The vertex stage's constants and the kernel's inputs and outputs on the compute stage.
        Constants().BindForTessellation(*this, kShaderVertex);
        uint32_t slot = firstSlot;
        if (hasControl)
            SetBuffer(0, static_cast<int>(slot++), controlPointsOut.buffer.Get(), controlPointsOut.offset, false);
        if (hasPatch)
            SetBuffer(0, static_cast<int>(slot++), patchOut.buffer.Get(), patchOut.offset, false);
        SetBuffer(0, static_cast<int>(slot++), factors.buffer.Get(), factors.offset, false);
        if (ConstantScratch().Allocate(64, &header, 64) != nullptr && header.contents != nullptr)
        {
            const uint32_t count = patches;
            const uint16_t perPatch = static_cast<uint16_t>(points);
            std::memcpy(header.contents + header.offset, &count, 4);
            std::memcpy(header.contents + header.offset + 4, &perPatch, 2);
            SetBuffer(0, static_cast<int>(slot++), header.buffer.Get(), header.offset, false);
        }
        if (index != nullptr && index->storage.buffer)
            SetBuffer(0, static_cast<int>(slot), index->storage.buffer.Get(), index->GPUOffset() + range.firstIndexByte, false);
        for (int j = 0; j < streamCount && j < 4; ++j)
            if (auto* b = static_cast<BufferMetal*>(streams[j].buffer); b != nullptr && b->storage.buffer)
                SetBuffer(0, static_cast<int>(stageInSlot) + j, b->storage.buffer.Get(), b->GPUOffset() + uint64_t(range.baseVertex) * streams[j].stride, false);
        FlushTextureBindings(0, true);
        // The render side reads what the kernel wrote.
        if (hasControl)
            SetBuffer(1, prepared.key.vertexBufferBase, controlPointsOut.buffer.Get(), controlPointsOut.offset, false);
        if (hasPatch)
            SetBuffer(1, prepared.key.vertexBufferBase + 1, patchOut.buffer.Get(), patchOut.offset, false);
        m_Cmd.renderEncoder->setTessellationFactorBuffer(factors.buffer.Get(), factors.offset, 0);
        FlushBuffers(false, 0, 2);
        m_Cmd.renderEncoder->setTessellationFactorScale(1.0f);
        if (pipeline != nullptr)
        {
            compute->setStageInRegion(mtl::Region{{0, 0, 0}, {patches * points, instances, 1}});
            compute->dispatchThreadgroups({(patches + perGroup - 1) / perGroup, instances, 1}, {points * perGroup, 1, 1});
        }
        m_Cmd.renderEncoder->drawPatches(points, 0, patches * instances, 1, 0);
        RecordStats(0, elements, instances, r == 0);
    }
}

VertexDeclaration* GfxDeviceMetal::CreateVertexDeclaration(const VertexChannelsInfo& channels)
{
    std::vector<uint8_t> key(sizeof channels);
    std::memcpy(key.data(), &channels, sizeof channels);
    auto it = m_VertexDeclarations.find(key);
    if (it != m_VertexDeclarations.end())
        return it->second.get();
    auto declaration = std::make_unique<VertexDeclarationMetal>(channels);
    VertexDeclaration* raw = declaration.get();
    m_VertexDeclarations.emplace(std::move(key), std::move(declaration));
    return raw;
}

// ---- random-write targets ----

void GfxDeviceMetalBase::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    if (static_cast<uint32_t>(index) > 7)
    {
        WarningString("Random write target index out of bounds");
        return;
    }
    m_RandomWriteTextures[index] = texture;
    m_RandomWriteBuffers[index] = 0;
    m_RandomWriteMax = std::max(m_RandomWriteMax, index);
}

void GfxDeviceMetalBase::SetRandomWriteTargetBuffer(int index, GfxBuffer* buffer)
{
    if (static_cast<uint32_t>(index) > 7)
    {
        WarningString("Random write target index out of bounds");
        return;
    }
    m_RandomWriteBuffers[index] = buffer != nullptr ? static_cast<BufferMetal*>(buffer)->ResourceID() : 0;
    m_RandomWriteTextures[index] = 0;
    m_RandomWriteMax = std::max(m_RandomWriteMax, index);
}

void GfxDeviceMetalBase::ClearRandomWriteTargets()
{
    for (int i = 0; i < 8; ++i)
    {
        m_RandomWriteTextures[i] = 0;
        m_RandomWriteBuffers[i] = 0;
    }
    m_RandomWriteMax = -1;
}

// ---- the drawn clear ----

namespace
{
const char kClearShaderSource[] = R"(#include <metal_stdlib>
using namespace metal;
struct VGlobals { float4x4 vivov_ObjectToWorld; float4x4 vivov_MatrixVP; };
struct ClearIn { float4 position [[attribute(0)]]; half4 color [[attribute(3)]]; };
struct ClearOut { float4 position [[position]]; half4 color; };
vertex ClearOut mtlClearVertexShader(ClearIn in [[stage_in]], constant VGlobals& g [[buffer(0)]])
{
    ClearOut o;
    o.position = g.vivov_MatrixVP * (g.vivov_ObjectToWorld * in.position);
    o.color = in.color;
    return o;
}
fragment half4 mtlClearFragmentShader(ClearOut in [[stage_in]]) { return in.color; }
)";

uint16_t Half(float f)
{
    uint32_t x;
    std::memcpy(&x, &f, 4);
    const uint32_t sign = (x >> 16) & 0x8000u;
    const int32_t e = static_cast<int32_t>((x >> 23) & 0xFF) - 112;
    if (e <= 0)
        return static_cast<uint16_t>(sign);
    if (e >= 31)
        return static_cast<uint16_t>(sign | 0x7C00u);
    return static_cast<uint16_t>(sign | (static_cast<uint32_t>(e) << 10) | ((x & 0x7FFFFFu) >> 13));
}
} // namespace

void GfxDeviceMetalBase::MakeClearPrograms()
{
    if (m_ClearVertex != nullptr)
        return;
    m_ClearVertex = new GpuProgramMetal();
    m_ClearVertex->label = "Hidden/InternalClearMetal";
    m_ClearVertex->CreateFromSource(1, kClearShaderSource, sizeof kClearShaderSource - 1, "mtlClearVertexShader");
    m_ClearVertex->m_VertexChannelMask = (1 << 0) | (1 << 3);
    m_ClearVertex->m_VertexInputMap[0] = 0;
    m_ClearVertex->m_VertexInputMap[3] = 3;
    m_ClearFragment = new GpuProgramMetal();
    m_ClearFragment->label = "Hidden/InternalClearMetal";
    m_ClearFragment->CreateFromSource(2, kClearShaderSource, sizeof kClearShaderSource - 1, "mtlClearFragmentShader");
    m_ClearVertexParams = new GpuProgramParameters();
    GpuProgramParameters::ConstantBufferParameter cb;
    cb.nameID = GpuProgramPropertyID("VGlobals");
    cb.size = 128;
    cb.bindIndex = 0;
    m_ClearVertexParams->constantBuffers.push_back(cb);
    m_ClearVertexParams->AddMatrixParam("vivov_ObjectToWorld", 0, 0, kShaderParamFloat, 4, 4, 0, -1, 0, nullptr);
    m_ClearVertexParams->AddMatrixParam("vivov_MatrixVP", 64, 0, kShaderParamFloat, 4, 4, 0, -1, 0, nullptr);
    m_ClearVertexParams->MakeReady();
    m_ClearFragmentParams = new GpuProgramParameters();
    m_ClearFragmentParams->MakeReady();
}

void GfxDeviceMetalBase::DrawClearQuad(uint32_t flags, const float color[4])
{
    MakeClearPrograms();
    // Everything the clear changes is put back afterwards.
    const DeviceBlendState* blend = m_Cmd.blendState;
    const DeviceRasterState* raster = m_Cmd.rasterState;
    const DeviceDepthState* depth = m_Cmd.depthState;
    const DeviceStencilState* stencil = m_Cmd.stencilState;
    const int32_t stencilRef = m_Cmd.stencilRef;
    const bool wireframe = m_WireframeMetal;
    MetalConstantBufferManager::SavedBlocks saved;
    m_Cmd.constants->Snapshot(saved);
    GpuProgram* programs[kShaderTypeCount] = {};
    const GpuProgramParameters* parameters[kShaderTypeCount] = {};
    for (int s = 0; s < kShaderTypeCount; ++s)
    {
        programs[s] = m_Cmd.programs[s];
        parameters[s] = m_Cmd.parameters[s];
    }
    const Matrix4x4f world = GetWorldMatrix(), view = GetViewMatrix(), projection = GetProjectionMatrix();

    GpuProgram* clearPrograms[kShaderTypeCount] = {};
    const GpuProgramParameters* clearParameters[kShaderTypeCount] = {};
    clearPrograms[kShaderVertex] = m_ClearVertex;
    clearPrograms[kShaderFragment] = m_ClearFragment;
    clearParameters[kShaderVertex] = m_ClearVertexParams;
    clearParameters[kShaderFragment] = m_ClearFragmentParams;
    SetShaders(clearPrograms, clearParameters, nullptr);

    GfxBlendState b;
    for (GfxRenderTargetBlend& t : b.renderTarget)
        t.writeMask = 15;
    b.renderTarget[0].writeMask = (flags & kGfxClearColor) != 0 ? 15 : 0;
    SetBlendState(CreateBlendState(b));
    GfxDepthState d;
    d.depthFunc = 8;
    d.depthWrite = (flags & kGfxClearDepth) != 0 ? 1 : 0;
    SetDepthState(CreateDepthState(d));
    GfxStencilState st;
    if ((flags & kGfxClearStencil) != 0)
    {
        st.stencilEnable = 1;
        st.readMask = st.writeMask = 0xFF;
        st.stencilFuncFront = st.stencilFuncBack = 8;
        st.stencilPassOpFront = st.stencilPassOpBack = 1;
    }
    SetStencilState(CreateStencilState(st), 0);
    GfxRasterState r;
    r.cullMode = 0;
    r.depthClip = 1;
    SetRasterState(CreateRasterState(r));
    SetWireframe(false);
    Matrix4x4f ortho;
    ortho.SetOrtho(0, 1, 0, 1, -1, 100);
    Matrix4x4f identity;
    identity.SetIdentity();
    SetProjectionMatrix(ortho);
    SetViewMatrix(identity);

    VertexChannelsInfo channels;
    channels.channels[0] = {0, 0, 0, 4};
    channels.channels[3] = {0, 16, 1, 4};
    VertexDeclaration* declaration = CreateVertexDeclaration(channels);
    PreparedDraw prepared;
    VertexStreamSource stream;
    // Any non-null buffer marks stream 0 as present for the key; the quad's bytes come from scratch.
    stream.buffer = reinterpret_cast<GfxBuffer*>(1);
    stream.stride = 24;
    MetalBufferAllocation quad;
    if (auto* full = dynamic_cast<GfxDeviceMetal*>(this); full != nullptr && declaration != nullptr &&
                                                            full->ConstantScratch().Allocate(6 * 24, &quad, 64) != nullptr &&
                                                            PrepareDraw(declaration, &stream, 1, true, prepared) && quad.contents != nullptr)
    {
        static const float kCorners[6][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 1}, {1, 0}, {0, 0}};
        uint8_t* out = quad.contents + quad.offset;
        for (int v = 0; v < 6; ++v)
        {
            const float position[4] = {kCorners[v][0], kCorners[v][1], -100.0f, 1.0f};
            std::memcpy(out + v * 24, position, 16);
            for (int c = 0; c < 4; ++c)
            {
                const uint16_t h = Half(color[c]);
                std::memcpy(out + v * 24 + 16 + c * 2, &h, 2);
            }
        }
        SetDrawCallInfo(0, 1);
        SetBuffer(1, prepared.key.vertexBufferBase, quad.buffer.Get(), quad.offset, false);
        FlushBuffers(false, 1, 2);
        m_Cmd.renderEncoder->drawPrimitives(mtl::PrimitiveTypeTriangle, 0, 6, 1);
        RecordStats(0, 6, 1, true);
    }

    SetWireframe(wireframe);
    SetShaders(programs, parameters, nullptr);
    m_Cmd.constants->Restore(saved);
    SetBlendState(blend);
    SetRasterState(raster);
    SetDepthState(depth);
    SetStencilState(stencil, stencilRef);
    SetProjectionMatrix(projection);
    SetViewMatrix(view);
    SetWorldMatrix(world);
}
