// vivov: own unit
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"

#include <cmath>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDeviceCompute.h"
#include "Runtime/GfxDevice/GfxDeviceDynamicGeometry.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxThreadableDevice.h"
#include "Runtime/GfxDevice/RenderSurfaceScaleRegistry.h"
#include "Runtime/GfxDevice/threaded/GfxCommandPayloads.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/GfxWorkerCommands.h"
#include "Runtime/GfxDevice/threaded/ThreadedDynamicVBO.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/PassStateContext.h"
#include "Runtime/Shaders/ShaderParameterValues.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

void InitClientRenderSurface(ClientRenderSurface& surface, bool isColor)
{
    std::memset(static_cast<void*>(&surface), 0, sizeof(surface));
    surface.samples = 1;
    surface.mipCount = 1;
    surface.dimension = 2;
    surface.proxy = 1;
    surface.isColor = isColor ? 1 : 0;
}

namespace
{
void DeleteThreadedDynamicVBO(DynamicVBO* vbo)
{
    VIVOV_DELETE(vbo, kMemGfxDevice);
}

ClientRenderSurface* NewClientSurface(bool isColor)
{
    void* memory = VIVOV_MALLOC_ALIGNED(kMemGfxThread, sizeof(ClientRenderSurface), 16);
    ClientRenderSurface* surface = static_cast<ClientRenderSurface*>(memory);
    InitClientRenderSurface(*surface, isColor);
    return surface;
}

} // namespace

ClientGPUFence* NewClientGPUFence()
{
    void* memory = VIVOV_MALLOC_ALIGNED(kMemGfxDevice, sizeof(ClientGPUFence), 16);
    ClientGPUFence* fence = static_cast<ClientGPUFence*>(memory);
    InitClientRenderSurface(*fence, false);
    fence->attachedValue = 0;
    fence->usage = kSurfaceUntouched;
    new (&fence->references) std::atomic<int32_t>(1);
    return fence;
}

void ReleaseClientGPUFence(ClientGPUFence* fence)
{
    if (fence != nullptr && fence->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        fence->references.~atomic();
        VIVOV_FREE(kMemGfxDevice, fence);
    }
}

namespace
{
ClientRenderSurface* AsClient(RenderSurfaceBase* surface)
{
    return surface != nullptr && surface->proxy != 0 ? static_cast<ClientRenderSurface*>(surface) : nullptr;
}

// The description part of a surface record, without the render-thread fields: field by field, so
// the proxy marker the render thread reads is never written.
void CopyDescription(RenderSurfaceBase& destination, const RenderSurfaceBase& source)
{
    destination.textureID = source.textureID;
    destination.width = source.width;
    destination.height = source.height;
    destination.scaledWidth = source.scaledWidth;
    destination.scaledHeight = source.scaledHeight;
    destination.depth = source.depth;
    destination.samples = source.samples;
    destination.mipCount = source.mipCount;
    destination.flags = source.flags;
    destination.dimension = source.dimension;
    destination.loadAction = source.loadAction;
    destination.storeAction = source.storeAction;
    destination.isColor = source.isColor;
    destination.isBackBuffer = source.isBackBuffer;
}

template<typename Record, typename Desc, typename Map, typename Real>
Record* FindOrCreateState(Map& map, const Desc& description, bool& created)
{
    auto it = map.find(description);
    if (it != map.end())
    {
        created = false;
        return it->second;
    }
    Record* record = new Record();
    std::memcpy(static_cast<void*>(&record->description), &description, sizeof(Desc));
    record->real = static_cast<Real*>(nullptr);
    map.emplace(description, record);
    created = true;
    return record;
}
} // namespace

// ---- construction ----

GfxDeviceClient::GfxDeviceClient(MemLabelId label, bool threaded, uint32_t mainQueueSize, GfxDeviceWorker* worker)
    : GfxDevice(label), m_HasRenderThread(threaded), m_RecordingCommands(threaded)
{
    GfxDevice::m_Threaded = threaded;
    if (threaded)
    {
        m_MainQueue = new ThreadedStreamBuffer(ThreadedStreamBuffer::kModeThreaded, mainQueueSize, kMemGfxThread);
        m_Queue = m_MainQueue;
    }
    m_ListQueue = new ThreadedStreamBuffer(ThreadedStreamBuffer::kModeGrowable, 0, kMemGfxThread);
    m_Worker = worker != nullptr ? worker : new GfxDeviceWorker(m_MainQueue);
    m_BackBufferColorRecord = NewClientSurface(true);
    m_BackBufferColorRecord->isBackBuffer = 1;
    m_BackBufferDepthRecord = NewClientSurface(false);
    m_BackBufferDepthRecord->isBackBuffer = 1;
    m_ActiveColors[0] = m_BackBufferColorRecord;
    m_ActiveDepth = m_BackBufferDepthRecord;
    // Dynamic geometry goes through the client's own DynamicVBO, which stages it for the render thread.
    ::InstallDynamicVBO(*this, VIVOV_NEW(ThreadedDynamicVBO, kMemGfxDevice, *this), &DeleteThreadedDynamicVBO);
}

GfxDeviceClient::~GfxDeviceClient()
{
    if (m_HasRenderThread && m_Real != nullptr && m_Worker->IsThreadRunning())
    {
        if (m_OwnershipCount > 0)
        {
            m_Real->ReleaseThreadOwnership();
            m_OwnershipCount = 0;
        }
        m_Queue = m_MainQueue;
        WriteCommandCode(*m_MainQueue, GfxCommand::Quit);
        PublishAndWait();
        m_Worker->StopThread();
        m_Real->AcquireThreadOwnership();
    }
    delete m_Worker;
    m_Worker = nullptr;
    m_Real = nullptr;
    delete m_MainQueue;
    delete m_ListQueue;
    for (auto& e : m_BlendStates)
        delete e.second;
    for (auto& e : m_DepthStates)
        delete e.second;
    for (auto& e : m_StencilStates)
        delete e.second;
    for (auto& e : m_RasterStates)
        delete e.second;
    for (auto& e : m_Staging)
        if (e.second.memory != nullptr)
            VIVOV_FREE(kMemGfxThread, e.second.memory);
    VIVOV_FREE(kMemGfxThread, m_BackBufferColorRecord);
    VIVOV_FREE(kMemGfxThread, m_BackBufferDepthRecord);
}

void GfxDeviceClient::SetRealDevice(GfxDevice* device)
{
    m_Real = device;
    m_Worker->SetRealDevice(device);
    if (device == nullptr)
    {
        SetRenderer(kGfxRendererNull);
        GfxDevice::SetMaxBufferedFrames(1);
        m_DisplayTarget = 0;
        return;
    }
    SetRenderer(device->GetRenderer());
    GfxDevice::SetMaxBufferedFrames(static_cast<int>(device->GetMaxBufferedFrames()));
    m_DisplayTarget = device->GetDisplayTarget();
    m_BackBufferColorRecord->real = device->GetBackBufferColorSurface();
    m_BackBufferDepthRecord->real = device->GetBackBufferDepthSurface();
    if (m_BackBufferColorRecord->real != nullptr)
        CopyDescription(*m_BackBufferColorRecord, *m_BackBufferColorRecord->real);
    if (m_BackBufferDepthRecord->real != nullptr)
        CopyDescription(*m_BackBufferDepthRecord, *m_BackBufferDepthRecord->real);
    m_BackBufferColorRecord->isBackBuffer = m_BackBufferDepthRecord->isBackBuffer = 1;
    if (m_HasRenderThread)
        m_Worker->StartGfxWorkerThread();
}

void GfxDeviceClient::DestroyWorker()
{
    if (!m_HasRenderThread || m_Real == nullptr)
        return;
    m_Queue = m_MainQueue;
    if (m_OwnershipCount == 0)
    {
        WriteCommandCode(*m_MainQueue, GfxCommand::AcquireThreadOwnership);
        PublishAndWait();
    }
    else
    {
        m_Real->ReleaseThreadOwnership();
    }
    WriteCommandCode(*m_MainQueue, GfxCommand::Quit);
    PublishAndWait();
    m_Worker->StopThread();
    m_Real->AcquireThreadOwnership();
    SetRealGfxDevice(m_Real);
    SetRealGfxDeviceThreadOwnership(CurrentThread::GetID());
    m_HasRenderThread = false;
    GfxDevice::m_Threaded = false;
    m_RecordingCommands = m_RecordDepth > 0;
    m_OwnershipCount = 0;
    m_Queue = m_RecordDepth > 0 ? m_ListQueue : nullptr;
}

// ---- writing commands ----

ThreadedStreamBuffer& GfxDeviceClient::Begin(GfxCommand code)
{
    WriteCommandCode(*m_Queue, code);
    return *m_Queue;
}

void GfxDeviceClient::PublishAndWait()
{
    PublishCommands(*m_Queue);
    // A recorded list runs later: nothing to wait for now.
    if (OnMainQueue())
        m_Worker->WaitForSignal();
}

void GfxDeviceClient::EndCommand(GfxCommand code)
{
    switch (GetGfxCommandEnd(static_cast<int32_t>(code)))
    {
        case GfxCommandEnd::Pub:
        case GfxCommandEnd::PubOrBlock:
        case GfxCommandEnd::PubOrWait:
            PublishCommands(*m_Queue);
            break;
        case GfxCommandEnd::PubWait:
            PublishAndWait();
            break;
        default:
            break;
    }
}

template<typename R, typename... P, typename... A>
void GfxDeviceClient::Simple(GfxCommand code, R (GfxDevice::*method)(P...), const A&... args)
{
    if (m_RecordingCommands)
    {
        WriteMemberArgs(method, Begin(code), args...);
        EndCommand(code);
    }
    else if (m_Real != nullptr)
    {
        ForwardMemberArgs(method, *m_Real, args...);
    }
}

template<typename F>
void GfxDeviceClient::WithDevice(F&& call)
{
    if (m_Real == nullptr)
        return;
    if (!m_RecordingCommands)
    {
        call(*m_Real);
        return;
    }
    if (!OnMainQueue())
    {
        // A display list cannot carry it: the list is not kept.
        MarkDiscard();
    }
    AcquireThreadOwnership();
    call(*m_Real);
    ReleaseThreadOwnership();
}

void GfxDeviceClient::WriteBufferData(const void* data, uint32_t size, bool byReference)
{
    WriteDataBlock(*m_Queue, data, size, byReference);
}

void GfxDeviceClient::MarkDiscard()
{
    m_Context->discard = true;
}

void GfxDeviceClient::UpdateTrackedUsage(int32_t usage, bool colors, bool depth)
{
    if (!GetFrameStats().timing)
        return;
    if (colors)
        for (int i = 0; i < m_ActiveColorCount && i < 8; ++i)
            if (m_ActiveColors[i] != nullptr)
                m_ActiveColors[i]->usage = usage;
    if (depth && m_ActiveDepth != nullptr)
        m_ActiveDepth->usage = usage;
}

// ---- state ----

void GfxDeviceClient::InvalidateState()
{
    GfxDevice::InvalidateState();
    Simple(GfxCommand::InvalidateState, &GfxDevice::InvalidateState);
}

int GfxDeviceClient::GetContextLevel() const
{
    return m_Real != nullptr ? m_Real->GetContextLevel() : 0;
}

void GfxDeviceClient::SetMaxBufferedFrames(int frames)
{
    GfxDevice::SetMaxBufferedFrames(frames);
    Simple(GfxCommand::SetMaxBufferedFrames, &GfxDevice::SetMaxBufferedFrames, frames);
}

void GfxDeviceClient::Clear(uint32_t clearFlags, const float color[4], float depth, uint32_t stencil)
{
    UpdateTrackedUsage(kSurfaceCleared, (clearFlags & 1u) != 0, (clearFlags & 6u) != 0);
    if (!m_RecordingCommands)
    {
        if (m_Real != nullptr)
            m_Real->Clear(clearFlags, color, depth, stencil);
        return;
    }
    ClearPayload p;
    p.flags = clearFlags;
    for (int i = 0; i < 4; ++i)
        p.color[i] = color != nullptr ? color[i] : 0.0f;
    p.depth = depth;
    p.stencil = static_cast<int32_t>(stencil);
    WriteItem(Begin(GfxCommand::Clear), p);
    EndCommand(GfxCommand::Clear);
}

void GfxDeviceClient::SetInvertProjectionMatrix(bool invert)
{
    const bool previous = GetInvertProjectionMatrix();
    GfxDevice::SetInvertProjectionMatrix(invert);
    if (previous == invert && m_RecordingCommands)
        return;
    Simple(GfxCommand::SetInvertProjectionMatrix, &GfxDevice::SetInvertProjectionMatrix, invert);
}

void GfxDeviceClient::BlendBarrier()
{
    Simple(GfxCommand::BlendBarrier, &GfxDevice::BlendBarrier);
}

int GfxDeviceClient::GetParallelRenderJobCount(int itemCount) const
{
    return m_Real != nullptr ? m_Real->GetParallelRenderJobCount(itemCount) : 1;
}

int GfxDeviceClient::GetMinItemsPerRenderJob() const
{
    return m_Real != nullptr ? m_Real->GetMinItemsPerRenderJob() : 128;
}

#define CLIENT_CREATE_STATE(Function, Desc, Record, Real, Map, Code) \
    Real* GfxDeviceClient::Function(const Desc& state) \
    { \
        bool created = false; \
        Record* record = FindOrCreateState<Record, Desc, decltype(Map), Real>(Map, state, created); \
        if (created) \
        { \
            if (m_RecordingCommands) \
            { \
                WriteItem<Record*>(Begin(Code), record); \
                EndCommand(Code); \
            } \
            else if (m_Real != nullptr) \
            { \
                record->real = m_Real->Function(state); \
            } \
        } \
        return reinterpret_cast<Real*>(record); \
    }
CLIENT_CREATE_STATE(CreateBlendState, GfxBlendState, ClientBlendRecord, DeviceBlendState, m_BlendStates, GfxCommand::CreateBlendState)
CLIENT_CREATE_STATE(CreateDepthState, GfxDepthState, ClientDepthRecord, DeviceDepthState, m_DepthStates, GfxCommand::CreateDepthState)
CLIENT_CREATE_STATE(CreateStencilState, GfxStencilState, ClientStencilRecord, DeviceStencilState, m_StencilStates, GfxCommand::CreateStencilState)
CLIENT_CREATE_STATE(CreateRasterState, GfxRasterState, ClientRasterRecord, DeviceRasterState, m_RasterStates, GfxCommand::CreateRasterState)
#undef CLIENT_CREATE_STATE

void GfxDeviceClient::SetBlendState(const DeviceBlendState* state)
{
    Simple(GfxCommand::SetBlendState, &GfxDevice::SetBlendState, state);
}
void GfxDeviceClient::SetRasterState(const DeviceRasterState* state)
{
    Simple(GfxCommand::SetRasterState, &GfxDevice::SetRasterState, state);
}
void GfxDeviceClient::SetDepthState(const DeviceDepthState* state)
{
    Simple(GfxCommand::SetDepthState, &GfxDevice::SetDepthState, state);
}
void GfxDeviceClient::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    Simple(GfxCommand::SetStencilState, &GfxDevice::SetStencilState, state, stencilRef);
}

void GfxDeviceClient::SetStencilRefBits(uint32_t bits)
{
    GfxDevice::SetStencilRefBits(bits);
    m_Context->stencilRefBits = bits;
}

void GfxDeviceClient::SetSRGBWrite(bool enable)
{
    m_SRGBWrite = enable;
    Simple(GfxCommand::SetSRGBWrite, &GfxDevice::SetSRGBWrite, enable);
}

void GfxDeviceClient::SetUserBackfaceMode(bool enable)
{
    GfxDevice::SetUserBackfaceMode(enable);
    Simple(GfxCommand::SetUserBackfaceMode, &GfxDevice::SetUserBackfaceMode, enable);
}

void GfxDeviceClient::SetForceCullMode(int mode)
{
    GfxDevice::SetForceCullMode(mode);
    Simple(GfxCommand::SetForceCullMode, &GfxDevice::SetForceCullMode, mode);
}

void GfxDeviceClient::SetWireframe(bool enable)
{
    m_Wireframe = enable;
    Simple(GfxCommand::SetWireframe, &GfxDevice::SetWireframe, enable);
}

void GfxDeviceClient::SetWorldMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetWorldMatrix(matrix);
    Simple(GfxCommand::SetWorldMatrix, &GfxDevice::SetWorldMatrix, matrix);
}
void GfxDeviceClient::SetViewMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetViewMatrix(matrix);
    Simple(GfxCommand::SetViewMatrix, &GfxDevice::SetViewMatrix, matrix);
}
void GfxDeviceClient::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetProjectionMatrix(matrix);
    Simple(GfxCommand::SetProjectionMatrix, &GfxDevice::SetProjectionMatrix, matrix);
}
void GfxDeviceClient::UpdateViewProjectionMatrix()
{
    GfxDevice::UpdateViewProjectionMatrix();
    Simple(GfxCommand::UpdateViewProjectionMatrix, &GfxDevice::UpdateViewProjectionMatrix);
}
void GfxDeviceClient::UpdateStereoViewProjection(int eye)
{
    GfxDevice::UpdateStereoViewProjection(eye);
    Simple(GfxCommand::UpdateStereoViewProjection, &GfxDevice::UpdateStereoViewProjection, eye);
}
void GfxDeviceClient::SetStereoMatrix(int eye, int kind, const Matrix4x4f& matrix)
{
    GfxDevice::SetStereoMatrix(eye, kind, matrix);
    Simple(GfxCommand::SetStereoMatrix, &GfxDevice::SetStereoMatrix, eye, kind, matrix);
}
void GfxDeviceClient::SetStereoViewport(int eye, const GfxRectInt& rect)
{
    GfxDevice::SetStereoViewport(eye, rect);
    Simple(GfxCommand::SetStereoViewport, &GfxDevice::SetStereoViewport, eye, rect);
}
void GfxDeviceClient::SetStereoScissorRects(const GfxRectInt rects[2])
{
    GfxDevice::SetStereoScissorRects(rects);
    if (!m_RecordingCommands)
    {
        if (m_Real != nullptr)
            m_Real->SetStereoScissorRects(rects);
        return;
    }
    ThreadedStreamBuffer& s = Begin(GfxCommand::SetStereoScissorRects);
    WriteItem(s, rects[0]);
    WriteItem(s, rects[1]);
    EndCommand(GfxCommand::SetStereoScissorRects);
}
void GfxDeviceClient::SetStereoConstantBuffers(int leftNameID, int rightNameID, int stereoNameID, uint32_t size)
{
    Simple(GfxCommand::SetStereoConstantBuffers, &GfxDevice::SetStereoConstantBuffers, leftNameID, rightNameID, stereoNameID, size);
}
void GfxDeviceClient::SetStereoTargetEyeMask(uint32_t mask)
{
    const uint32_t previous = GetStereoTargetEyeMask();
    GfxDevice::SetStereoTargetEyeMask(mask);
    if (previous == mask && m_RecordingCommands)
        return;
    Simple(GfxCommand::SetStereoTargetEyeMask, &GfxDevice::SetStereoTargetEyeMask, mask);
}
void GfxDeviceClient::SaveStereoMatrices()
{
    GfxDevice::SaveStereoMatrices();
    Simple(GfxCommand::SaveStereoMatrices, &GfxDevice::SaveStereoMatrices);
}
void GfxDeviceClient::RestoreStereoMatrices()
{
    GfxDevice::RestoreStereoMatrices();
    Simple(GfxCommand::RestoreStereoMatrices, &GfxDevice::RestoreStereoMatrices);
}
void GfxDeviceClient::SetOddNegativeScale(bool mirrored)
{
    GfxDevice::SetOddNegativeScale(mirrored);
    Simple(GfxCommand::SetOddNegativeScale, &GfxDevice::SetOddNegativeScale, mirrored);
}
void GfxDeviceClient::SetViewport(const GfxRectInt& rect)
{
    m_ClientViewport = rect;
    Simple(GfxCommand::SetViewport, &GfxDevice::SetViewport, rect);
}
void GfxDeviceClient::SetScissorRect(const GfxRectInt& rect)
{
    m_ClientScissor = rect;
    m_ScissorEnabled = 1;
    Simple(GfxCommand::SetScissorRect, &GfxDevice::SetScissorRect, rect);
}
void GfxDeviceClient::DisableScissor()
{
    m_ScissorEnabled = 0;
    Simple(GfxCommand::DisableScissor, &GfxDevice::DisableScissor);
}

void GfxDeviceClient::SetTextures(ShaderType stage, int count, const GfxTextureBinding* bindings)
{
    if (!m_RecordingCommands)
    {
        if (m_Real != nullptr)
            m_Real->SetTextures(stage, count, bindings);
        return;
    }
    ThreadedStreamBuffer& s = Begin(GfxCommand::SetTextures);
    WriteItem(s, StageCountPayload{static_cast<int32_t>(stage), count});
    WriteArrayItem(s, bindings, static_cast<uint32_t>(count));
    EndCommand(GfxCommand::SetTextures);
}

void GfxDeviceClient::SetExtraResourceBindings(ShaderType stage, int count, const void* bindings)
{
    if (!m_RecordingCommands)
    {
        if (m_Real != nullptr)
            m_Real->SetExtraResourceBindings(stage, count, bindings);
        return;
    }
    ThreadedStreamBuffer& s = Begin(GfxCommand::SetExtraResourceBindings);
    WriteItem(s, StageCountPayload{static_cast<int32_t>(stage), count});
    WriteArrayItem(s, static_cast<const uint64_t*>(bindings), static_cast<uint32_t>(count));
    EndCommand(GfxCommand::SetExtraResourceBindings);
}

void GfxDeviceClient::SetTextureParams(TextureID texture, const GfxSamplerSettings& settings)
{
    if (m_HasRenderThread || m_RecordingCommands)
    {
        const bool saved = m_RecordingCommands;
        m_RecordingCommands = true;
        if (m_Queue != nullptr)
            Simple(GfxCommand::SetTextureParams, &GfxDevice::SetTextureParams, texture, settings);
        m_RecordingCommands = saved;
        if (m_Queue != nullptr)
            return;
    }
    if (m_Real != nullptr)
        m_Real->SetTextureParams(texture, settings);
}

void GfxDeviceClient::SetShaderProperties(const ShaderPropertySheet& properties)
{
    if (properties.GetPropertyCount() == 0)
        return;
    if (!m_RecordingCommands)
    {
        if (m_Real != nullptr)
            m_Real->SetShaderProperties(properties);
        return;
    }
    // The sheet may change after the call: the command carries a copy of its own.
    ShaderPropertySheet* copy = VIVOV_NEW(ShaderPropertySheet, kMemGfxThread, kMemGfxThread, properties);
    WriteItem<ShaderPropertySheet*>(Begin(GfxCommand::SetShaderProperties), copy);
    EndCommand(GfxCommand::SetShaderProperties);
}

void GfxDeviceClient::SetShaderPropertiesShared(const ShaderPropertySheet& properties)
{
    if (properties.GetPropertyCount() == 0)
        return;
    if (!m_RecordingCommands)
    {
        if (m_Real != nullptr)
            m_Real->SetShaderPropertiesShared(properties);
        return;
    }
    ShaderPropertySheet* shared = const_cast<ShaderPropertySheet*>(&properties);
    shared->AddRef();
    WriteItem<ShaderPropertySheet*>(Begin(GfxCommand::SetShaderPropertiesShared), shared);
    EndCommand(GfxCommand::SetShaderPropertiesShared);
}

GpuProgram* GfxDeviceClient::CreateGpuProgram(ShaderType type, const ShaderProgramSource& source, GpuProgramStatus& status)
{
    if (m_Real == nullptr)
        return nullptr;
    if (!m_HasRenderThread || !m_Worker->IsThreadRunning() || !m_Worker->OwnsDevice() || m_OwnershipCount > 0)
        return m_Real->CreateGpuProgram(type, source, status);
    GpuProgram* result = nullptr;
    GpuProgramRequest request;
    request.type = type;
    request.source = &source;
    request.status = &status;
    request.result = &result;
    m_Worker->PushGpuProgramRequest(&request);
    // Always on the main queue, even while a list is recorded.
    WriteCommandCode(*m_MainQueue, GfxCommand::CreateGpuProgram);
    PublishCommands(*m_MainQueue);
    request.done.WaitForSignal();
    return result;
}

void GfxDeviceClient::SetShadersMainThread(GpuProgram* const programs[kShaderTypeCount], const GpuProgramParameters* const parameters[kShaderTypeCount],
                                           const ShaderPropertySheet* properties)
{
    for (int i = 0; i < kShaderTypeCount; ++i)
        m_Context->activeStages[i] = 0;
    for (int i = 0; i < kShaderTypeCount; ++i)
    {
        if (programs[i] == nullptr)
            continue;
        m_Context->activeStages[i] = 1;
        if (programs[i]->m_Kind == 6)
            m_Context->activeStages[1] = m_Context->activeStages[2] = 1;
    }
    m_Context->setsShaders = true;

    // Each used stage's values, written from the material's sheet and the global one. While a list
    // is recorded, values that may change before a replay become patches of the list.
    const bool patching = m_RecordingCommands && m_Queue == m_ListQueue;
    std::vector<uint8_t> values[kShaderTypeCount];
    std::vector<ParameterValuePatch> patches[kShaderTypeCount];
    bool missingTexture = false;
    const ShaderPropertySheet* global = GetGlobalShaderProperties();
    for (int i = 0; i < kShaderTypeCount; ++i)
        if (programs[i] != nullptr && parameters[i] != nullptr)
            WriteParameterValues(*parameters[i], properties, global, values[i], patching ? &missingTexture : nullptr, patching ? &patches[i] : nullptr);
    // A list that bound no texture where one was wanted cannot be replayed as recorded.
    if (missingTexture)
        m_Context->discard = true;

    if (m_RecordingCommands)
    {
        ThreadedStreamBuffer& s = Begin(GfxCommand::SetShadersMainThread);
        for (int i = 0; i < kShaderTypeCount; ++i)
            WriteItem<GpuProgram*>(s, programs[i]);
        for (int i = 0; i < kShaderTypeCount; ++i)
            WriteItem<const GpuProgramParameters*>(s, parameters[i]);
        for (int i = 0; i < kShaderTypeCount; ++i)
        {
            if (programs[i] == nullptr)
                continue;
            const uint32_t size = static_cast<uint32_t>(values[i].size());
            WriteItem<int32_t>(s, static_cast<int32_t>(size));
            void* p = s.GetWritePointer(ThreadedStreamBuffer::PieceSize(size), 4);
            if (size != 0)
                std::memcpy(p, values[i].data(), size);
            if (patching)
            {
                // The block's place in the recorded bytes: it ends at the writer's position.
                const uint64_t base = s.GetDataSize() - ThreadedStreamBuffer::PieceSize(size);
                for (const ParameterValuePatch& v : patches[i])
                {
                    DisplayListPatch patch;
                    patch.offset = base + v.position;
                    patch.reference = v.reference;
                    patch.bindingA = v.bindingA;
                    patch.bindingB = v.bindingB;
                    patch.sourceArraySize = v.sourceArraySize;
                    patch.elementCount = v.elementCount;
                    m_Context->AddPatch(static_cast<DisplayListPatchKind>(v.kind), patch);
                }
            }
        }
        EndCommand(GfxCommand::SetShadersMainThread);
        return;
    }
    if (m_Real == nullptr)
        return;
    if (auto* threadable = dynamic_cast<GfxThreadableDevice*>(m_Real))
    {
        const uint8_t* data[kShaderTypeCount] = {};
        uint32_t sizes[kShaderTypeCount] = {};
        for (int i = 0; i < kShaderTypeCount; ++i)
        {
            data[i] = values[i].data();
            sizes[i] = static_cast<uint32_t>(values[i].size());
        }
        threadable->SetShadersPrepared(programs, parameters, data, sizes);
    }
    else
    {
        m_Real->SetShadersMainThread(programs, parameters, properties);
    }
    m_Real->ClearMatricesChanged();
}

bool GfxDeviceClient::IsShaderActive(ShaderType stage) const
{
    return stage >= 0 && stage < kShaderTypeCount && m_Context->activeStages[stage] != 0;
}

void GfxDeviceClient::DestroySubProgram(ShaderSubProgram* subProgram)
{
    if (m_RecordingCommands)
        MarkDiscard();
    Simple(GfxCommand::DestroySubProgram, &GfxDevice::DestroySubProgram, subProgram);
}

void GfxDeviceClient::DestroyGpuProgram(GpuProgram* program)
{
    if (!m_HasRenderThread || m_OwnershipCount > 0)
    {
        if (m_Real != nullptr)
            m_Real->DestroyGpuProgram(program);
        return;
    }
    MarkDiscard();
    WriteItem<GpuProgram*>(Begin(GfxCommand::DestroyGpuProgram), program);
    EndCommand(GfxCommand::DestroyGpuProgram);
}

int GfxDeviceClient::UpdateConstantBuffer(uint64_t key, const void* data, uint32_t size)
{
    if (!m_RecordingCommands)
        return m_Real != nullptr ? m_Real->UpdateConstantBuffer(key, data, size) : 0;
    ThreadedStreamBuffer& s = Begin(GfxCommand::UpdateConstantBuffer);
    WriteItem(s, ConstantBufferPayload{key, data != nullptr ? size : 0u});
    if (data != nullptr && size != 0)
        WriteBufferData(data, size, false);
    else
        PublishCommands(s);
    return 0;
}

void GfxDeviceClient::UpdateConstantBufferBindings(const uint64_t* oldKeys, const uint64_t* newKeys, int count, int instancingArrayLength)
{
    if (!m_RecordingCommands)
    {
        if (m_Real != nullptr)
            m_Real->UpdateConstantBufferBindings(oldKeys, newKeys, count, instancingArrayLength);
        return;
    }
    ThreadedStreamBuffer& s = Begin(GfxCommand::UpdateConstantBufferBindings);
    WriteItem<uint64_t>(s, static_cast<uint64_t>(count));
    WriteArrayItem(s, oldKeys, static_cast<uint32_t>(count));
    WriteArrayItem(s, newKeys, static_cast<uint32_t>(count));
    WriteItem<int32_t>(s, instancingArrayLength);
}

void GfxDeviceClient::SubmitConstantBufferData(JobFence* fence, void** blocks, const uint64_t* keys, const uint32_t* sizes, int count)
{
    if (!m_RecordingCommands)
    {
        if (m_Real != nullptr)
            m_Real->SubmitConstantBufferData(fence, blocks, keys, sizes, count);
        return;
    }
    // The jobs filling the blocks finish before the blocks travel.
    if (fence != nullptr && !fence->IsEmpty())
        fence->Complete();
    ThreadedStreamBuffer& s = Begin(GfxCommand::SubmitConstantBufferData);
    WriteItem<uint64_t>(s, static_cast<uint64_t>(count));
    WriteArrayItem(s, keys, static_cast<uint32_t>(count));
    WriteArrayItem(s, blocks, static_cast<uint32_t>(count));
    std::vector<uint64_t> wide(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        wide[size_t(i)] = sizes[i];
    WriteArrayItem(s, wide.data(), static_cast<uint32_t>(count));
    for (int i = 0; i < count; ++i)
        blocks[i] = nullptr;
}

// ---- buffers ----

GfxBuffer* GfxDeviceClient::CreateBuffer(const GfxBufferDesc& desc)
{
    if (m_Real == nullptr)
        return nullptr;
    GfxBuffer* buffer = m_Real->CreateBuffer(desc);
    if (buffer != nullptr)
        m_Staging[buffer] = ClientBufferStaging();
    return buffer;
}

void GfxDeviceClient::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags)
{
    if (!m_RecordingCommands)
    {
        if (m_Real != nullptr)
            m_Real->UpdateBuffer(buffer, data, flags);
        return;
    }
    ThreadedStreamBuffer& s = Begin(GfxCommand::UpdateBuffer);
    WriteItem<GfxBuffer*>(s, buffer);
    WriteItem<bool>(s, data != nullptr);
    WriteItem<uint32_t>(s, flags);
    if (data != nullptr)
        WriteBufferData(data, buffer->size, (flags & 1u) != 0);
    else
        PublishCommands(s);
}

GfxBuffer* GfxDeviceClient::CreateBufferWithScratchMemory(ScratchMemory** scratch, uint32_t size, uint32_t target, uint32_t usage)
{
    return m_Real != nullptr ? m_Real->CreateBufferWithScratchMemory(scratch, size, target, usage) : nullptr;
}

void GfxDeviceClient::PrepareScratchMemory(ScratchMemory* scratch, GfxBuffer* buffer, uint32_t size)
{
    if (m_Real != nullptr)
        m_Real->PrepareScratchMemory(scratch, buffer, size);
}

void* GfxDeviceClient::MapBufferForWrite(GfxBuffer* buffer)
{
    return m_Real != nullptr ? m_Real->MapBufferForWrite(buffer) : nullptr;
}

void GfxDeviceClient::UpdateBufferData(GfxBuffer* buffer, const void* data, uint32_t size)
{
    if (!m_RecordingCommands)
    {
        if (m_Real != nullptr)
            m_Real->UpdateBufferData(buffer, data, size);
        return;
    }
    ThreadedStreamBuffer& s = Begin(GfxCommand::UpdateBufferData);
    WriteItem(s, BufferDataPayload{buffer, size, data != nullptr ? 1u : 0u});
    if (data != nullptr)
        WriteBufferData(data, size, false);
    else
        PublishCommands(s);
}

void GfxDeviceClient::UpdateBufferRanges(GfxBuffer* buffer, const GfxBufferRange* ranges, int rangeCount, uint32_t firstByte, uint32_t endByte)
{
    if (!m_RecordingCommands)
    {
        if (m_Real != nullptr)
            m_Real->UpdateBufferRanges(buffer, ranges, rangeCount, firstByte, endByte);
        return;
    }
    ThreadedStreamBuffer& s = Begin(GfxCommand::UpdateBufferRanges);
    WriteItem(s, BufferRangesPayload{buffer, 0, rangeCount, firstByte, endByte});
    if (rangeCount == 0)
        PublishCommands(s);
    // By value: the (offset, size) pairs, then every range's bytes in order.
    uint64_t total = static_cast<uint64_t>(rangeCount) * 8u;
    for (int i = 0; i < rangeCount; ++i)
        total += ranges[i].size;
    std::vector<uint8_t> block(static_cast<size_t>(total));
    uint8_t* bytes = block.data() + rangeCount * 8;
    for (int i = 0; i < rangeCount; ++i)
    {
        std::memcpy(block.data() + i * 8, &ranges[i].offset, 4);
        std::memcpy(block.data() + i * 8 + 4, &ranges[i].size, 4);
        if (ranges[i].size != 0)
            std::memcpy(bytes, ranges[i].data, ranges[i].size);
        bytes += ranges[i].size;
    }
    WriteItem<uint64_t>(s, total);
    WriteBufferData(block.data(), static_cast<uint32_t>(total), false);
}

void* GfxDeviceClient::BeginBufferWrite(GfxBuffer* buffer, uint32_t offset, uint32_t size)
{
    if (!m_RecordingCommands)
        return m_Real != nullptr ? m_Real->BeginBufferWrite(buffer, offset, size) : nullptr;
    if (buffer == nullptr)
        return nullptr;
    if (offset == 0 && size == 0)
        size = buffer->size;
    ClientBufferStaging& staging = m_Staging[buffer];
    if (staging.memory != nullptr)
        VIVOV_FREE(kMemGfxThread, staging.memory);
    staging.memory = VIVOV_MALLOC_ALIGNED(kMemGfxThread, size == 0 ? 32 : size, 32);
    staging.offset = offset;
    staging.size = size;
    return staging.memory;
}

void GfxDeviceClient::EndBufferWrite(GfxBuffer* buffer, uint32_t bytesWritten)
{
    if (!m_RecordingCommands)
    {
        if (m_Real != nullptr)
            m_Real->EndBufferWrite(buffer, bytesWritten);
        return;
    }
    auto it = m_Staging.find(buffer);
    if (it == m_Staging.end())
        return;
    ClientBufferStaging& staging = it->second;
    if (bytesWritten != 0 && staging.memory != nullptr)
    {
        ThreadedStreamBuffer& s = Begin(GfxCommand::EndBufferWrite);
        WriteItem(s, BufferWritePayload{buffer, staging.offset, bytesWritten});
        WriteBufferData(staging.memory, bytesWritten, false);
    }
    if (staging.memory != nullptr)
        VIVOV_FREE(kMemGfxThread, staging.memory);
    staging = ClientBufferStaging();
}

void GfxDeviceClient::DeleteBuffer(GfxBuffer* buffer)
{
    auto it = m_Staging.find(buffer);
    if (it != m_Staging.end())
    {
        if (it->second.memory != nullptr)
            VIVOV_FREE(kMemGfxThread, it->second.memory);
        m_Staging.erase(it);
    }
    Simple(GfxCommand::DeleteBuffer, &GfxDevice::DeleteBuffer, buffer);
}

void GfxDeviceClient::DrawBatchWithPerDrawConstants(const PerDrawConstantsBatch& batch)
{
    WithDevice([&](GfxDevice& d) { d.DrawBatchWithPerDrawConstants(batch); });
}

VertexDeclaration* GfxDeviceClient::CreateVertexDeclaration(const VertexChannelsInfo& channels)
{
    return m_Real != nullptr ? m_Real->CreateVertexDeclaration(channels) : nullptr;
}

void GfxDeviceClient::DrawBuffers(GfxBuffer* indexBuffer, uint32_t indexStride, const VertexStreamSource* streams, int streamCount,
                                  const DrawBuffersRange* draws, int drawCount, VertexDeclaration* declaration)
{
    BeforeDrawCall();
    // Draws travel only to a render thread: a list recorded without one does not capture them.
    if (!(m_HasRenderThread && m_RecordingCommands))
    {
        if (m_Real != nullptr)
            m_Real->DrawBuffers(indexBuffer, indexStride, streams, streamCount, draws, drawCount, declaration);
        return;
    }
    ThreadedStreamBuffer& s = Begin(GfxCommand::DrawBuffers);
    WriteItem(s, DrawBuffersPayload{indexBuffer, static_cast<int32_t>(indexStride), streamCount, drawCount, declaration});
    WriteArrayItem(s, streams, static_cast<uint32_t>(streamCount));
    WriteArrayItem(s, draws, static_cast<uint32_t>(drawCount));
    EndCommand(GfxCommand::DrawBuffers);
}

void GfxDeviceClient::DrawBuffersIndirect(GfxBuffer* indexBuffer, uint32_t indexStride, const VertexStreamSource* streams, int streamCount,
                                          const DrawBuffersRange* draws, int drawCount, VertexDeclaration* declaration, uint32_t argsBufferID,
                                          uint32_t argsOffset)
{
    BeforeDrawCall();
    if (!(m_HasRenderThread && m_RecordingCommands))
    {
        if (m_Real != nullptr)
            m_Real->DrawBuffersIndirect(indexBuffer, indexStride, streams, streamCount, draws, drawCount, declaration, argsBufferID, argsOffset);
        return;
    }
    ThreadedStreamBuffer& s = Begin(GfxCommand::DrawBuffersIndirect);
    WriteItem(s, DrawBuffersIndirectPayload{indexBuffer, static_cast<int32_t>(indexStride), streamCount, declaration, drawCount, argsBufferID, argsOffset});
    WriteArrayItem(s, streams, static_cast<uint32_t>(streamCount));
    WriteArrayItem(s, draws, static_cast<uint32_t>(drawCount));
    EndCommand(GfxCommand::DrawBuffersIndirect);
}

// ---- geometry jobs, batching, skinning: records the stream cannot copy take the device ----

bool GfxDeviceClient::AllocateDynamicGeometry(uint32_t vertexCount, uint32_t vertexStride, uint32_t indexCount, DynamicGeometry* out)
{
    bool result = false;
    WithDevice([&](GfxDevice& d) { result = d.AllocateDynamicGeometry(vertexCount, vertexStride, indexCount, out); });
    return result;
}
void GfxDeviceClient::DrawBuffersFromGeometryJob(const DynamicGeometry& geometry, VertexDeclaration* declaration, const DrawBuffersRange* draws,
                                                 int drawCount)
{
    WithDevice([&](GfxDevice& d) { d.DrawBuffersFromGeometryJob(geometry, declaration, draws, drawCount); });
}
void GfxDeviceClient::ScheduleGeometryJobs(GfxGraphicsJobFunction function, GeometryJobInstruction* jobs, int count)
{
    WithDevice([&](GfxDevice& d) { d.ScheduleGeometryJobs(function, jobs, count); });
}
void GfxDeviceClient::ScheduleGeometryJobsWithDependency(uint32_t fenceID, GfxGraphicsJobFunction function, GeometryJobInstruction* jobs, int count,
                                                         DynamicGeometry* vertexTarget, DynamicGeometry* indexTarget)
{
    WithDevice([&](GfxDevice& d) { d.ScheduleGeometryJobsWithDependency(fenceID, function, jobs, count, vertexTarget, indexTarget); });
}
void GfxDeviceClient::WaitOnGeometryJob(uint32_t fenceID)
{
    // A completed fence carries all of its low 31 bits set.
    if ((fenceID & 0x7FFFFFFFu) == 0x7FFFFFFFu)
        return;
    if (m_HasRenderThread && m_RecordingCommands)
        Simple(GfxCommand::WaitOnGeometryJob, &GfxDevice::WaitOnGeometryJob, fenceID);
    else if (m_Real != nullptr)
        m_Real->WaitOnGeometryJob(fenceID);
}
void GfxDeviceClient::WaitOnAllGeometryJobs()
{
    Simple(GfxCommand::WaitOnAllGeometryJobs, &GfxDevice::WaitOnAllGeometryJobs);
}
void GfxDeviceClient::BeginDynamicBatching(uint32_t channelMask, uint32_t sourceChannelMask, uint32_t stride, VertexDeclaration* declaration,
                                           uint32_t maxVertices, uint32_t maxIndices, int topology)
{
    Simple(GfxCommand::BeginDynamicBatching, &GfxDevice::BeginDynamicBatching, channelMask, sourceChannelMask, stride, declaration, maxVertices,
           maxIndices, topology);
}
void GfxDeviceClient::DynamicBatchMesh(const Matrix4x4f& matrix, const MeshBatchInstance& mesh)
{
    WithDevice([&](GfxDevice& d) { d.DynamicBatchMesh(matrix, mesh); });
}
void GfxDeviceClient::EndDynamicBatching(int transformType)
{
    Simple(GfxCommand::EndDynamicBatching, &GfxDevice::EndDynamicBatching, transformType);
}
void GfxDeviceClient::AddBatchingStats()
{
    Simple(GfxCommand::AddBatchingStats, &GfxDevice::AddBatchingStats);
}
void GfxDeviceClient::ReleaseSharedMeshData(SharedMeshData* data)
{
    Simple(GfxCommand::ReleaseSharedMeshData, &GfxDevice::ReleaseSharedMeshData, data);
}
void GfxDeviceClient::ReleaseSharedTextureData(SharedTextureData* data)
{
    Simple(GfxCommand::ReleaseSharedTextureData, &GfxDevice::ReleaseSharedTextureData, data);
}
void GfxDeviceClient::ReleaseThreadsafeObject(ThreadSharedObject* object)
{
    Simple(GfxCommand::ReleaseThreadsafeObject, &GfxDevice::ReleaseThreadsafeObject, object);
}
SkinPoseBuffer* GfxDeviceClient::CreateSkinPoseBuffer()
{
    return m_Real != nullptr ? m_Real->CreateSkinPoseBuffer() : nullptr;
}
void GfxDeviceClient::InitSkinPoseBuffer(SkinPoseBuffer* buffer)
{
    Simple(GfxCommand::InitSkinPoseBuffer, &GfxDevice::InitSkinPoseBuffer, buffer);
}
void GfxDeviceClient::DeleteSkinPoseBuffer(SkinPoseBuffer* buffer)
{
    Simple(GfxCommand::DeleteSkinPoseBuffer, &GfxDevice::DeleteSkinPoseBuffer, buffer);
}
void GfxDeviceClient::UpdateSkinPoseBuffer(SkinPoseBuffer* buffer, SharedPoseData* poses)
{
    Simple(GfxCommand::UpdateSkinPoseBuffer, &GfxDevice::UpdateSkinPoseBuffer, buffer, poses);
}
void GfxDeviceClient::SkinOnGPU(const SkinMeshInfo* jobs, int count, bool lastThisFrame)
{
    WithDevice([&](GfxDevice& d) { d.SkinOnGPU(jobs, count, lastThisFrame); });
}
void GfxDeviceClient::UpdateComputeSkinPoseBuffer(GfxBuffer* buffer, SharedPoseData* poses)
{
    Simple(GfxCommand::UpdateComputeSkinPoseBuffer, &GfxDevice::UpdateComputeSkinPoseBuffer, buffer, poses);
}

// ---- render surfaces ----

void GfxDeviceClient::ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination)
{
    Simple(GfxCommand::ResolveColorSurface, &GfxDevice::ResolveColorSurface, source, destination);
}
void GfxDeviceClient::ResolveDepthSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination)
{
    Simple(GfxCommand::ResolveDepthSurface, &GfxDevice::ResolveDepthSurface, source, destination);
}

void GfxDeviceClient::DiscardContents(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    if (ClientRenderSurface* c = AsClient(surface))
    {
        c->usage = kSurfaceUntouched;
        c->loadAction = 2;
    }
    Simple(GfxCommand::DiscardContents, &GfxDevice::DiscardContents, surface);
}

void GfxDeviceClient::ClearActiveRenderTargetUsage()
{
    for (ClientRenderSurface* c : m_ActiveColors)
        if (c != nullptr)
            c->usage = kSurfaceUntouched;
    if (m_ActiveDepth != nullptr)
        m_ActiveDepth->usage = kSurfaceUntouched;
}

void GfxDeviceClient::ClearRenderSurfaceUsage(RenderSurfaceBase* surface)
{
    if (ClientRenderSurface* c = AsClient(surface))
        c->usage = kSurfaceUntouched;
}

RenderSurfaceBase* GfxDeviceClient::GetActiveRenderColorSurface(int index) const
{
    return index >= 0 && index < 8 ? m_ActiveColors[index] : nullptr;
}

RenderSurfaceBase* GfxDeviceClient::GetActiveRenderDepthSurface() const
{
    return m_ActiveDepth;
}

int GfxDeviceClient::GetActiveRenderTargetCount() const
{
    return m_ActiveColorCount;
}

namespace
{
int ScaledSize(const ClientRenderSurface* surface, bool width)
{
    if (surface == nullptr)
        return 0;
    int size = width ? surface->width : surface->height;
    if (size == 0 && surface->real != nullptr)
        size = width ? surface->real->width : surface->real->height;
    if ((surface->flags & kSurfaceDynamicallyScalable) != 0)
    {
        const RenderSurfaceScaleRegistry& r = GetRenderSurfaceScaleRegistry();
        size = static_cast<int>(std::ceil(static_cast<float>(size) * (width ? r.GetWidthScale() : r.GetHeightScale())));
    }
    return size;
}
} // namespace

int GfxDeviceClient::GetActiveRenderTargetWidth() const
{
    return ScaledSize(m_ActiveColors[0], true);
}

int GfxDeviceClient::GetActiveRenderTargetHeight() const
{
    return ScaledSize(m_ActiveColors[0], false);
}

bool GfxDeviceClient::IsRenderingToBackBuffer() const
{
    return m_ActiveColors[0] != nullptr && m_ActiveColors[0]->isBackBuffer != 0;
}

void GfxDeviceClient::SetBackBufferSurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (m_RecordingCommands)
    {
        ThreadedStreamBuffer& s = Begin(GfxCommand::SetBackBufferSurfaces);
        WriteItem<RenderSurfaceBase*>(s, color);
        WriteItem<RenderSurfaceBase*>(s, depth);
        WriteItem<ClientRenderSurface*>(s, m_BackBufferColorRecord);
        WriteItem<ClientRenderSurface*>(s, m_BackBufferDepthRecord);
        EndCommand(GfxCommand::SetBackBufferSurfaces);
    }
    else if (m_Real != nullptr)
    {
        ApplyBackBufferSurfaces(*m_Real, color, depth, m_BackBufferColorRecord, m_BackBufferDepthRecord);
    }
    if (ClientRenderSurface* c = AsClient(color))
    {
        CopyDescription(*m_BackBufferColorRecord, *c);
        m_BackBufferColorRecord->attachedValue = c->attachedValue;
        m_BackBufferColorRecord->usage = c->usage;
    }
    if (ClientRenderSurface* d = AsClient(depth))
    {
        CopyDescription(*m_BackBufferDepthRecord, *d);
        m_BackBufferDepthRecord->attachedValue = d->attachedValue;
        m_BackBufferDepthRecord->usage = d->usage;
    }
    m_BackBufferColorRecord->isBackBuffer = m_BackBufferDepthRecord->isBackBuffer = 1;
}

void GfxDeviceClient::SetRenderScaleSettings(const RenderScaleSettings& settings)
{
    Simple(GfxCommand::SetRenderScaleSettings, &GfxDevice::SetRenderScaleSettings, settings);
}

RenderSurfaceBase* GfxDeviceClient::AllocRenderSurface(bool isColor)
{
    ClientRenderSurface* surface = NewClientSurface(isColor);
    if (m_RecordingCommands)
    {
        ThreadedStreamBuffer& s = Begin(GfxCommand::AllocRenderSurface);
        WriteItem<ClientRenderSurface*>(s, surface);
        WriteItem<bool>(s, isColor);
        EndCommand(GfxCommand::AllocRenderSurface);
    }
    else if (m_Real != nullptr)
    {
        surface->real = m_Real->AllocRenderSurface(isColor);
    }
    return surface;
}

void GfxDeviceClient::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    ClientRenderSurface* c = AsClient(surface);
    if (c == nullptr)
        return;
    for (ClientRenderSurface*& active : m_ActiveColors)
        if (active == c)
            active = nullptr;
    if (m_ActiveDepth == c)
        m_ActiveDepth = nullptr;
    if (m_RecordingCommands)
    {
        WriteItem<ClientRenderSurface*>(Begin(GfxCommand::DeallocRenderSurface), c);
        EndCommand(GfxCommand::DeallocRenderSurface);
        return;
    }
    if (m_Real != nullptr && c->real != nullptr)
        m_Real->DeallocRenderSurface(c->real);
    VIVOV_FREE(kMemGfxThread, c);
}

bool GfxDeviceClient::CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, GraphicsFormat format)
{
    ClientRenderSurface* c = AsClient(surface);
    if (c == nullptr)
        return false;
    if (m_Real != nullptr)
        m_Real->EnsureSurfaceTextureID(c);
    if (m_RecordingCommands)
    {
        WriteItem(Begin(GfxCommand::CreateColorRenderSurfacePlatform), SurfaceFormatPayload{format, c});
        EndCommand(GfxCommand::CreateColorRenderSurfacePlatform);
        return true;
    }
    if (m_Real == nullptr || c->real == nullptr)
        return false;
    std::memcpy(static_cast<void*>(c->real), static_cast<const RenderSurfaceBase*>(c), sizeof(RenderSurfaceBase));
    c->real->proxy = 0;
    c->real->resolveSurface = ResolveRenderSurface(c->resolveSurface);
    return m_Real->CreateColorRenderSurfacePlatform(c->real, format);
}

bool GfxDeviceClient::CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int depthFormat)
{
    ClientRenderSurface* c = AsClient(surface);
    if (c == nullptr)
        return false;
    if (m_Real != nullptr)
        m_Real->EnsureSurfaceTextureID(c);
    if (m_RecordingCommands)
    {
        WriteItem(Begin(GfxCommand::CreateDepthRenderSurfacePlatform), SurfaceFormatPayload{depthFormat, c});
        EndCommand(GfxCommand::CreateDepthRenderSurfacePlatform);
        return true;
    }
    if (m_Real == nullptr || c->real == nullptr)
        return false;
    std::memcpy(static_cast<void*>(c->real), static_cast<const RenderSurfaceBase*>(c), sizeof(RenderSurfaceBase));
    c->real->proxy = 0;
    c->real->resolveSurface = nullptr;
    return m_Real->CreateDepthRenderSurfacePlatform(c->real, depthFormat);
}

void GfxDeviceClient::SetColorSurfaceState(RenderSurfaceBase* surface, int value)
{
    Simple(GfxCommand::SetColorSurfaceState, &GfxDevice::SetColorSurfaceState, surface, value);
}
void GfxDeviceClient::SetDepthSurfaceState(RenderSurfaceBase* surface, int value)
{
    Simple(GfxCommand::SetDepthSurfaceState, &GfxDevice::SetDepthSurfaceState, surface, value);
}
void GfxDeviceClient::SetColorSurfaceSampling(RenderSurfaceBase* surface, int filterMode, int wrapMode, int anisotropy, float mipBias)
{
    Simple(GfxCommand::SetColorSurfaceSampling, &GfxDevice::SetColorSurfaceSampling, surface, filterMode, wrapMode, anisotropy, mipBias);
}
void GfxDeviceClient::SetDepthSurfaceSampling(RenderSurfaceBase* surface, bool shadowComparison, int filterMode, int wrapMode, int anisotropy, float mipBias)
{
    Simple(GfxCommand::SetDepthSurfaceSampling, &GfxDevice::SetDepthSurfaceSampling, surface, shadowComparison, filterMode, wrapMode, anisotropy, mipBias);
}
void GfxDeviceClient::SetRenderSurfaceScale(RenderSurfaceBase* surface, float widthScale, float heightScale)
{
    Simple(GfxCommand::SetRenderSurfaceScale, &GfxDevice::SetRenderSurfaceScale, surface, widthScale, heightScale);
}
void GfxDeviceClient::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    Simple(GfxCommand::DestroyRenderSurfacePlatform, &GfxDevice::DestroyRenderSurfacePlatform, surface);
}

void GfxDeviceClient::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    ClientRenderSurface* d = AsClient(destination);
    ClientRenderSurface* s = AsClient(const_cast<RenderSurfaceBase*>(source));
    if (d == nullptr || s == nullptr)
        return;
    CopyDescription(*d, *s);
    d->attachedValue = s->attachedValue;
    d->usage = s->usage;
    if (m_RecordingCommands)
    {
        ThreadedStreamBuffer& q = Begin(GfxCommand::CopyRenderSurfaceDesc);
        WriteItem<ClientRenderSurface*>(q, d);
        WriteItem<ClientRenderSurface*>(q, s);
        EndCommand(GfxCommand::CopyRenderSurfaceDesc);
    }
    else if (m_Real != nullptr && d->real != nullptr && s->real != nullptr)
    {
        m_Real->CopyRenderSurfaceDesc(d->real, s->real);
    }
}

void GfxDeviceClient::AliasRenderSurfacePlatform(RenderSurfaceBase* surface, TextureID previous)
{
    Simple(GfxCommand::AliasRenderSurfacePlatform, &GfxDevice::AliasRenderSurfacePlatform, surface, previous);
}

bool GfxDeviceClient::SupportsRenderTextureSize(int width, int height) const
{
    return m_Real != nullptr ? m_Real->SupportsRenderTextureSize(width, height) : GfxDevice::SupportsRenderTextureSize(width, height);
}

void GfxDeviceClient::SetRenderSurfaceOption(RenderSurfaceBase* surface, uint32_t options)
{
    Simple(GfxCommand::SetRenderSurfaceOption, &GfxDevice::SetRenderSurfaceOption, surface, options);
}

void GfxDeviceClient::SetRenderTargetsImpl(const RenderTargetSetup& setup)
{
    const bool timing = GetFrameStats().timing != 0;
    if (timing)
    {
        for (int i = 0; i < 8; ++i)
        {
            ClientRenderSurface* previous = m_ActiveColors[i];
            if (previous != nullptr && previous != AsClient(setup.colors[i]) && previous->usage != kSurfaceUntouched)
                previous->usage = kSurfaceSwitchedAway;
        }
        if (m_ActiveDepth != nullptr && m_ActiveDepth != AsClient(setup.depth) && m_ActiveDepth->usage != kSurfaceUntouched)
            m_ActiveDepth->usage = kSurfaceSwitchedAway;
    }
    for (uint32_t i = 0; i < 8; ++i)
        m_ActiveColors[i] = i < setup.colorCount ? AsClient(setup.colors[i]) : nullptr;
    m_ActiveDepth = AsClient(setup.depth);
    m_ActiveColorCount = static_cast<int32_t>(setup.colorCount);
    const ClientRenderSurface* color = m_ActiveColors[0];
    if (color != nullptr && color->isBackBuffer == 0 && m_ActiveDepth != nullptr &&
        (color->width != m_ActiveDepth->width || color->height != m_ActiveDepth->height))
        ErrorString("Dimensions of color surface does not match dimensions of depth surface");
    if (m_RecordingCommands)
    {
        WriteItem(Begin(GfxCommand::SetRenderTargetsImpl), setup);
        EndCommand(GfxCommand::SetRenderTargetsImpl);
        return;
    }
    if (m_Real == nullptr)
        return;
    RenderTargetSetup real = setup;
    for (uint32_t i = 0; i < 8; ++i)
    {
        ClientRenderSurface* c = AsClient(setup.colors[i]);
        RenderSurfaceBase* r = c != nullptr ? c->real : setup.colors[i];
        if (i < setup.colorCount && r == nullptr)
            r = m_Real->GetBackBufferColorSurface();
        if (c != nullptr && r != nullptr)
            r->resolveSurface = ResolveRenderSurface(c->resolveSurface);
        real.colors[i] = i < setup.colorCount ? r : nullptr;
    }
    RenderSurfaceBase* depth = ResolveRenderSurface(setup.depth);
    real.depth = depth != nullptr ? depth : m_Real->GetBackBufferDepthSurface();
    m_Real->SetRenderTargets(real);
}

void GfxDeviceClient::BeginRenderPassImpl(const RenderPassSetup& pass)
{
    if (!GetGraphicsCaps().hasNativeRenderPass)
    {
        GfxDevice::BeginRenderPassImpl(pass);
        return;
    }
    if (!m_RecordingCommands)
    {
        if (m_Real == nullptr)
            return;
        RenderPassSetup real = pass;
        for (RenderPassAttachment& a : real.attachments)
            a.surface = ResolveRenderSurface(a.surface);
        m_Real->BeginRenderPassImpl(real);
        return;
    }
    ThreadedStreamBuffer& s = Begin(GfxCommand::BeginRenderPassImpl);
    WriteItem<uint64_t>(s, pass.subPasses.size());
    for (const RenderPassSubPass& sub : pass.subPasses)
    {
        WriteItem<uint64_t>(s, sub.inputs.size());
        WriteArrayItem(s, sub.inputs.data(), static_cast<uint32_t>(sub.inputs.size()));
        WriteItem<uint64_t>(s, sub.colors.size());
        WriteArrayItem(s, sub.colors.data(), static_cast<uint32_t>(sub.colors.size()));
        WriteItem<bool>(s, sub.readOnlyDepth);
    }
    WriteItem<uint64_t>(s, pass.attachments.size());
    WriteArrayItem(s, pass.attachments.data(), static_cast<uint32_t>(pass.attachments.size()));
    WriteItem<int32_t>(s, pass.depthAttachment);
    EndCommand(GfxCommand::BeginRenderPassImpl);
}

void GfxDeviceClient::BeginSubPassImpl()
{
    if (!GetGraphicsCaps().hasNativeRenderPass)
    {
        GfxDevice::BeginSubPassImpl();
        return;
    }
    Simple(GfxCommand::BeginSubPassImpl, &GfxDevice::BeginSubPassImpl);
}

void GfxDeviceClient::EndRenderPassImpl(const RenderPassSetup& pass)
{
    if (!GetGraphicsCaps().hasNativeRenderPass)
    {
        GfxDevice::EndRenderPassImpl(pass);
        return;
    }
    if (!m_RecordingCommands)
    {
        if (m_Real == nullptr)
            return;
        RenderPassSetup real = pass;
        for (RenderPassAttachment& a : real.attachments)
            a.surface = ResolveRenderSurface(a.surface);
        m_Real->EndRenderPassImpl(real);
        return;
    }
    Begin(GfxCommand::EndRenderPassImpl);
    EndCommand(GfxCommand::EndRenderPassImpl);
}

// ---- textures ----

void GfxDeviceClient::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, int dimension)
{
    GfxDevice::RegisterNativeTexture(texture, nativeTexture, dimension);
    Simple(GfxCommand::RegisterNativeTexture, &GfxDevice::RegisterNativeTexture, texture, nativeTexture, dimension);
}
void GfxDeviceClient::UnregisterNativeTexture(TextureID texture)
{
    GfxDevice::UnregisterNativeTexture(texture);
    Simple(GfxCommand::UnregisterNativeTexture, &GfxDevice::UnregisterNativeTexture, texture);
}

#define CLIENT_TEXTURE_RECORDING (m_HasRenderThread || m_RecordingCommands) && m_Queue != nullptr

void GfxDeviceClient::UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, size_t size, int width, int height, int format,
                                      int mipCount, uint32_t uploadFlags)
{
    if (!(CLIENT_TEXTURE_RECORDING) || !m_RecordingCommands)
    {
        if (m_Real != nullptr)
            m_Real->UploadTexture2D(texture, dimension, data, size, width, height, format, mipCount, uploadFlags);
        return;
    }
    MarkDiscard();
    UploadWordsPayload p = {{texture, static_cast<uint32_t>(dimension), static_cast<uint32_t>(size), static_cast<uint32_t>(width),
                             static_cast<uint32_t>(height), static_cast<uint32_t>(format), static_cast<uint32_t>(mipCount), 0u, uploadFlags}};
    WriteItem(Begin(GfxCommand::UploadTexture2D), p);
    WriteBufferData(data, static_cast<uint32_t>(size), (uploadFlags & 1u) != 0);
}

void GfxDeviceClient::UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t size, int mipLevel, int x, int y, int width, int height,
                                             int format)
{
    if (!m_RecordingCommands)
    {
        if (m_Real != nullptr)
            m_Real->UploadTextureSubData2D(texture, data, size, mipLevel, x, y, width, height, format);
        return;
    }
    MarkDiscard();
    UploadWordsPayload p = {{texture, static_cast<uint32_t>(size), static_cast<uint32_t>(mipLevel), static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                             static_cast<uint32_t>(width), static_cast<uint32_t>(height), static_cast<uint32_t>(format), 0u}};
    WriteItem(Begin(GfxCommand::UploadTextureSubData2D), p);
    WriteBufferData(data, static_cast<uint32_t>(size), false);
}

void GfxDeviceClient::UploadTextureCube(TextureID texture, const uint8_t* data, size_t size, int faceDataSize, int width, int format, int mipCount,
                                        uint32_t uploadFlags)
{
    if (!m_RecordingCommands)
    {
        if (m_Real != nullptr)
            m_Real->UploadTextureCube(texture, data, size, faceDataSize, width, format, mipCount, uploadFlags);
        return;
    }
    MarkDiscard();
    UploadWordsPayload p = {{texture, static_cast<uint32_t>(size), static_cast<uint32_t>(faceDataSize), static_cast<uint32_t>(width),
                             static_cast<uint32_t>(format), static_cast<uint32_t>(mipCount), uploadFlags, 0u, 0u}};
    WriteItem(Begin(GfxCommand::UploadTextureCube), p);
    WriteBufferData(data, static_cast<uint32_t>(size), (uploadFlags & 1u) != 0);
}

void GfxDeviceClient::UploadTexture3D(TextureID texture, const uint8_t* data, size_t size, int width, int height, int depth, int format, int mipCount,
                                      uint32_t uploadFlags)
{
    if (!m_RecordingCommands)
    {
        if (m_Real != nullptr)
            m_Real->UploadTexture3D(texture, data, size, width, height, depth, format, mipCount, uploadFlags);
        return;
    }
    MarkDiscard();
    UploadWordsPayload p = {{texture, static_cast<uint32_t>(size), static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                             static_cast<uint32_t>(depth), static_cast<uint32_t>(format), static_cast<uint32_t>(mipCount), uploadFlags, 0u}};
    WriteItem(Begin(GfxCommand::UploadTexture3D), p);
    WriteBufferData(data, static_cast<uint32_t>(size), (uploadFlags & 1u) != 0);
}

void GfxDeviceClient::DeleteTexture(TextureID texture)
{
    EndGeometryJobFrame();
    Simple(GfxCommand::DeleteTexture, &GfxDevice::DeleteTexture, texture);
}

void GfxDeviceClient::UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t elementSize, int width, int height, int elementCount,
                                           int format, int mipCount, uint32_t uploadFlags)
{
    if (!m_RecordingCommands)
    {
        if (m_Real != nullptr)
            m_Real->UploadTexture2DArray(texture, data, elementSize, width, height, elementCount, format, mipCount, uploadFlags);
        return;
    }
    MarkDiscard();
    UploadArrayPayload p = {static_cast<int32_t>(texture), elementSize, {width, height, elementCount, format, mipCount, static_cast<int32_t>(uploadFlags)}};
    WriteItem(Begin(GfxCommand::UploadTexture2DArray), p);
    WriteBufferData(data, static_cast<uint32_t>(elementSize * static_cast<size_t>(elementCount)), (uploadFlags & 1u) != 0);
}

void GfxDeviceClient::UploadTextureCubeArray(TextureID texture, const uint8_t* data, size_t elementSize, int width, int elementCount, int format,
                                             int mipCount, uint32_t uploadFlags)
{
    if (!m_RecordingCommands)
    {
        if (m_Real != nullptr)
            m_Real->UploadTextureCubeArray(texture, data, elementSize, width, elementCount, format, mipCount, uploadFlags);
        return;
    }
    MarkDiscard();
    UploadArrayPayload p = {static_cast<int32_t>(texture), elementSize, {width, elementCount, format, mipCount, static_cast<int32_t>(uploadFlags), 0}};
    WriteItem(Begin(GfxCommand::UploadTextureCubeArray), p);
    WriteBufferData(data, static_cast<uint32_t>(elementSize * static_cast<size_t>(elementCount) * 6u), (uploadFlags & 1u) != 0);
}

void GfxDeviceClient::GenerateMips(RenderSurfaceBase* surface)
{
    Simple(GfxCommand::GenerateMips, &GfxDevice::GenerateMips, surface);
}
void GfxDeviceClient::CopyTexture(TextureID source, TextureID destination)
{
    if (m_RecordingCommands)
        MarkDiscard();
    Simple(GfxCommand::CopyTexture, &GfxDevice::CopyTexture, source, destination);
}
void GfxDeviceClient::CopyTextureElement(TextureID source, int sourceElement, int sourceMip, TextureID destination, int destinationElement,
                                         int destinationMip)
{
    if (m_RecordingCommands)
        MarkDiscard();
    Simple(GfxCommand::CopyTextureElement, &GfxDevice::CopyTextureElement, source, sourceElement, sourceMip, destination, destinationElement,
           destinationMip);
}
void GfxDeviceClient::CopyTextureRegion(TextureID source, int sourceElement, int sourceMip, int x, int y, int width, int height, TextureID destination,
                                        int destinationElement, int destinationMip, int destinationX, int destinationY)
{
    if (m_RecordingCommands)
        MarkDiscard();
    Simple(GfxCommand::CopyTextureRegion, &GfxDevice::CopyTextureRegion, source, sourceElement, sourceMip, x, y, width, height, destination,
           destinationElement, destinationMip, destinationX, destinationY);
}

void GfxDeviceClient::CreateSparseTexture(TextureID texture, int width, int height, int format, int mipCount, int* tileWidth, int* tileHeight)
{
    if (!m_RecordingCommands)
    {
        if (m_Real != nullptr)
            m_Real->CreateSparseTexture(texture, width, height, format, mipCount, tileWidth, tileHeight);
        return;
    }
    MarkDiscard();
    int32_t result[2] = {1, 1};
    WriteItem(Begin(GfxCommand::CreateSparseTexture), SparseTexturePayload{{static_cast<int32_t>(texture), width, height, format, mipCount}, result});
    PublishAndWait();
    if (tileWidth != nullptr)
        *tileWidth = result[0];
    if (tileHeight != nullptr)
        *tileHeight = result[1];
}

void GfxDeviceClient::UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data, size_t size, int rowPitch)
{
    if (!m_RecordingCommands)
    {
        if (m_Real != nullptr)
            m_Real->UploadSparseTextureTile(texture, tileX, tileY, mip, data, size, rowPitch);
        return;
    }
    MarkDiscard();
    const uint32_t n = data != nullptr ? static_cast<uint32_t>(size) : 0u;
    ThreadedStreamBuffer& s = Begin(GfxCommand::UploadSparseTextureTile);
    WriteItem(s, SparseTilePayload{static_cast<int32_t>(texture), tileX, tileY, mip, static_cast<int32_t>(n), rowPitch});
    if (n != 0)
        WriteBufferData(data, n, false);
    else
        PublishCommands(s);
}

// ---- frames ----

bool GfxDeviceClient::ShouldPresentAfterDraw() const
{
    if (m_HasRenderThread)
        return true;
    return m_Real != nullptr && m_Real->ShouldPresentAfterDraw();
}

void GfxDeviceClient::SetupFrame()
{
    Simple(GfxCommand::SetupFrame, &GfxDevice::SetupFrame);
}

void GfxDeviceClient::WaitForPendingPresent()
{
    if (GetJobsSyncPoint() == kGfxJobsSyncWaitForPresent)
        EndGeometryJobFrame();
    if (m_PresentPending && m_HasRenderThread && OnMainQueue())
    {
        m_Worker->WaitForEvent(GfxDeviceWorker::kEventPresent);
        m_PresentPending = false;
    }
}

void GfxDeviceClient::BeginFrame()
{
    GfxDevice::BeginFrame();
    RaiseStateChanged();
    if (m_RecordingCommands)
    {
        WaitForPendingPresent();
        Begin(GfxCommand::BeginFrame);
        EndCommand(GfxCommand::BeginFrame);
    }
    else if (m_Real != nullptr)
    {
        m_Real->BeginFrame();
    }
    if (m_Real != nullptr)
        m_DisplayTarget = m_Real->GetDisplayTarget();
}

void GfxDeviceClient::EndFrame()
{
    if (!IsInsideFrame())
        return;
    GfxDevice::EndFrame();
    RaiseStateChanged();
    if (m_RecordingCommands)
    {
        Begin(GfxCommand::EndFrame);
        EndCommand(GfxCommand::EndFrame);
    }
    else if (m_Real != nullptr)
    {
        m_Real->EndFrame();
    }
}

void GfxDeviceClient::ExecuteDeviceCallback(GfxDeviceCallback function)
{
    if (function == nullptr)
        return;
    if (!m_RecordingCommands)
    {
        function(this, 1);
        return;
    }
    function(this, 0);
    WriteItem<GfxDeviceCallback>(Begin(GfxCommand::ExecuteDeviceCallback), function);
    EndCommand(GfxCommand::ExecuteDeviceCallback);
}

void GfxDeviceClient::PresentFrame()
{
    PresentFrameIndexed(-1);
}

void GfxDeviceClient::PresentFrameIndexed(int index)
{
    m_BackBufferColorRecord->usage = kSurfaceUntouched;
    m_BackBufferDepthRecord->usage = kSurfaceUntouched;
    if (!m_RecordingCommands)
    {
        if (m_Real != nullptr)
        {
            if (index == -1)
                m_Real->PresentFrame();
            else
                m_Real->PresentFrameIndexed(index);
        }
        return;
    }
    const bool wasPending = m_PresentPending;
    m_PresentPending = true;
    ++m_PresentCount;
    PresentPayload p = {};
    p.signal = wasPending ? 0 : 1;
    p.index = index;
    p.presentNumber = m_PresentCount;
    WriteItem(Begin(GfxCommand::PresentFrame), p);
    EndCommand(GfxCommand::PresentFrame);
}

bool GfxDeviceClient::IsValidState()
{
    return m_Real == nullptr || m_Real->IsValidState();
}

bool GfxDeviceClient::HandleInvalidState()
{
    if (IsValidState())
        return true;
    WaitOnAllGeometryJobs();
    ExecuteRegisteredDeviceCallbacks();
    const bool wasInFrame = IsInsideFrame();
    if (wasInFrame)
        EndFrame();
    AcquireThreadOwnership();
    const bool ok = m_Real != nullptr && m_Real->HandleInvalidState();
    ReleaseThreadOwnership();
    if (wasInFrame && ok)
    {
        BeginFrame();
        return true;
    }
    return ok;
}

void GfxDeviceClient::Flush()
{
    Simple(GfxCommand::Flush, &GfxDevice::Flush);
}

void GfxDeviceClient::FinishRendering()
{
    Simple(GfxCommand::FinishRendering, &GfxDevice::FinishRendering);
}

uint64_t GfxDeviceClient::InsertCPUFence()
{
    if (!m_HasRenderThread)
        return 0;
    Begin(GfxCommand::InsertCPUFence);
    EndCommand(GfxCommand::InsertCPUFence);
    int32_t next = static_cast<int32_t>(static_cast<uint32_t>(m_LastCPUFence) + 1u);
    if (next == 0)
        next = 1;
    m_LastCPUFence = next;
    return static_cast<uint32_t>(next);
}

bool GfxDeviceClient::IsCPUFencePassed(uint64_t fence) const
{
    return !m_HasRenderThread || m_Worker->HasCPUFencePassed(static_cast<int32_t>(fence));
}

void GfxDeviceClient::WaitOnCPUFence(uint64_t fence)
{
    if (!m_HasRenderThread)
        return;
    const int32_t f = static_cast<int32_t>(fence);
    const int32_t difference = static_cast<int32_t>(static_cast<uint32_t>(f) - static_cast<uint32_t>(m_LastCPUFence));
    if (difference > 0)
    {
        ErrorString("CPU fence is invalid or very old!");
        return;
    }
    m_Worker->WaitOnCPUFence(f);
}

void GfxDeviceClient::AcquireThreadOwnership()
{
    if (!m_HasRenderThread || m_Real == nullptr)
        return;
    if (m_OwnershipCount++ != 0)
        return;
    ThreadedStreamBuffer* saved = m_Queue;
    m_Queue = m_MainQueue;
    WriteCommandCode(*m_MainQueue, GfxCommand::AcquireThreadOwnership);
    PublishAndWait();
    m_Queue = saved;
    m_Real->AcquireThreadOwnership();
    SetRealGfxDeviceThreadOwnership(CurrentThread::GetID());
    m_Real->SetDeviceThread(CurrentThread::GetID());
    m_RecordingCommands = m_RecordDepth > 0;
}

void GfxDeviceClient::ReleaseThreadOwnership()
{
    if (!m_HasRenderThread || m_Real == nullptr)
        return;
    if (m_OwnershipCount-- > 1)
        return;
    m_OwnershipCount = 0;
    m_Real->ReleaseThreadOwnership();
    m_RecordingCommands = true;
    ThreadedStreamBuffer* saved = m_Queue;
    m_Queue = m_MainQueue;
    WriteCommandCode(*m_MainQueue, GfxCommand::ReleaseThreadOwnership);
    PublishAndWait();
    m_Queue = saved;
}

// ---- immediate geometry ----

void GfxDeviceClient::ImmediateVertex(float x, float y, float z)
{
    GfxDevice::ImmediateVertex(x, y, z);
    Simple(GfxCommand::ImmediateVertex, &GfxDevice::ImmediateVertex, x, y, z);
}
void GfxDeviceClient::ImmediateNormal(float x, float y, float z)
{
    GfxDevice::ImmediateNormal(x, y, z);
    Simple(GfxCommand::ImmediateNormal, &GfxDevice::ImmediateNormal, x, y, z);
}
void GfxDeviceClient::ImmediateColor(float r, float g, float b, float a)
{
    GfxDevice::ImmediateColor(r, g, b, a);
    Simple(GfxCommand::ImmediateColor, &GfxDevice::ImmediateColor, r, g, b, a);
}
void GfxDeviceClient::ImmediateTexCoordAll(float x, float y, float z)
{
    GfxDevice::ImmediateTexCoordAll(x, y, z);
    Simple(GfxCommand::ImmediateTexCoordAll, &GfxDevice::ImmediateTexCoordAll, x, y, z);
}
void GfxDeviceClient::ImmediateTexCoord(int unit, float x, float y, float z)
{
    GfxDevice::ImmediateTexCoord(unit, x, y, z);
    Simple(GfxCommand::ImmediateTexCoord, &GfxDevice::ImmediateTexCoord, unit, x, y, z);
}
void GfxDeviceClient::ImmediateBegin(int topology, uint32_t channelMask)
{
    Simple(GfxCommand::ImmediateBegin, &GfxDevice::ImmediateBegin, topology, channelMask);
}
void GfxDeviceClient::ImmediateEnd()
{
    BeforeDrawCall();
    Simple(GfxCommand::ImmediateEnd, &GfxDevice::ImmediateEnd);
}

// ---- readback ----

bool GfxDeviceClient::CaptureScreenshot(int x, int y, int width, int height, uint8_t* rgba32)
{
    if (!m_RecordingCommands)
        return m_Real != nullptr && m_Real->CaptureScreenshot(x, y, width, height, rgba32);
    uint8_t result = 0;
    WriteItem(Begin(GfxCommand::CaptureScreenshot), ScreenshotPayload{x, y, width, height, rgba32, &result});
    PublishAndWait();
    return result != 0;
}

bool GfxDeviceClient::ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destinationX, int destinationY)
{
    if (!m_RecordingCommands)
        return m_Real != nullptr && m_Real->ReadbackImage(image, x, y, width, height, destinationX, destinationY);
    uint8_t result = 0;
    WriteItem(Begin(GfxCommand::ReadbackImage), ReadbackImagePayload{&image, {x, y, width, height, destinationX, destinationY}, &result});
    PublishAndWait();
    return result != 0;
}

void GfxDeviceClient::GrabIntoRenderTexture(RenderSurfaceBase* surface, RenderSurfaceBase* resolved, int x, int y, int width, int height)
{
    Simple(GfxCommand::GrabIntoRenderTexture, &GfxDevice::GrabIntoRenderTexture, surface, resolved, x, y, width, height);
}

void GfxDeviceClient::BeforeDrawCall()
{
    UpdateTrackedUsage(kSurfaceDrawn, true, true);
}

void GfxDeviceClient::ApplyDefaultState(bool flag)
{
    if (!m_RecordingCommands)
    {
        if (m_Real == nullptr)
            return;
        m_Real->ApplyDefaultState(flag);
        m_BackBufferColorRecord->real = m_Real->GetBackBufferColorSurface();
        m_BackBufferDepthRecord->real = m_Real->GetBackBufferDepthSurface();
        return;
    }
    ThreadedStreamBuffer& s = Begin(GfxCommand::ApplyDefaultState);
    WriteItem<bool>(s, flag);
    WriteItem<ClientRenderSurface*>(s, m_BackBufferColorRecord);
    WriteItem<ClientRenderSurface*>(s, m_BackBufferDepthRecord);
    EndCommand(GfxCommand::ApplyDefaultState);
}

// ---- statistics ----

void GfxDeviceClient::ResetFrameStats()
{
    GfxDevice::ResetFrameStats();
    Simple(GfxCommand::ResetFrameStats, &GfxDevice::ResetFrameStats);
}

void GfxDeviceClient::BeginFrameStats()
{
    m_BackBufferColorRecord->usage = kSurfaceUntouched;
    m_BackBufferDepthRecord->usage = kSurfaceUntouched;
    GfxDevice::BeginFrameStats();
    Simple(GfxCommand::BeginFrameStats, &GfxDevice::BeginFrameStats);
}

void GfxDeviceClient::EndFrameStats()
{
    GfxDevice::EndFrameStats();
    Simple(GfxCommand::EndFrameStats, &GfxDevice::EndFrameStats);
}

void GfxDeviceClient::SaveFrameStats()
{
    GfxDevice::SaveFrameStats();
    Simple(GfxCommand::SaveFrameStats, &GfxDevice::SaveFrameStats);
}

void GfxDeviceClient::RestoreFrameStats()
{
    GfxDevice::RestoreFrameStats();
    Simple(GfxCommand::RestoreFrameStats, &GfxDevice::RestoreFrameStats);
}

void GfxDeviceClient::SynchronizeStats()
{
    if (m_HasRenderThread && m_RecordingCommands)
    {
        GfxDeviceStats shared;
        m_Worker->GetFrameStats(shared);
        GetFrameStatsForWriting().CopyCounters(shared);
        Begin(GfxCommand::SynchronizeStats);
        EndCommand(GfxCommand::SynchronizeStats);
        return;
    }
    if (m_Real != nullptr)
    {
        m_Real->SynchronizeStats();
        GetFrameStatsForWriting().CopyCounters(m_Real->GetFrameStats());
    }
}

void GfxDeviceClient::SetUserDepthBias(float bias, float slopeBias)
{
    GfxDevice::SetUserDepthBias(bias, slopeBias);
    Simple(GfxCommand::SetUserDepthBias, &GfxDevice::SetUserDepthBias, bias, slopeBias);
}

// ---- names ----

namespace
{
uint32_t NameLength(const char* name)
{
    return name != nullptr ? static_cast<uint32_t>(std::strlen(name) + 1) : 1u;
}
} // namespace

void GfxDeviceClient::SetTextureName(TextureID texture, const char* name)
{
    if (!m_RecordingCommands)
    {
        if (m_Real != nullptr)
            m_Real->SetTextureName(texture, name);
        return;
    }
    MarkDiscard();
    const uint32_t n = NameLength(name);
    ThreadedStreamBuffer& s = Begin(GfxCommand::SetTextureName);
    WriteItem<int32_t>(s, static_cast<int32_t>(texture));
    WriteItem<int32_t>(s, static_cast<int32_t>(n));
    WriteStringItem(s, name != nullptr ? name : "", n);
    EndCommand(GfxCommand::SetTextureName);
}

#define CLIENT_NAME_COMMAND(Function, Type, Code) \
    void GfxDeviceClient::Function(Type object, const char* name) \
    { \
        if (!m_RecordingCommands) \
        { \
            if (m_Real != nullptr) \
                m_Real->Function(ResolveArg(object), name); \
            return; \
        } \
        MarkDiscard(); \
        const uint32_t n = NameLength(name); \
        ThreadedStreamBuffer& s = Begin(Code); \
        WriteItem(s, NamePayload{object, static_cast<int32_t>(n)}); \
        WriteStringItem(s, name != nullptr ? name : "", n); \
        EndCommand(Code); \
    }
CLIENT_NAME_COMMAND(SetRenderSurfaceName, RenderSurfaceBase*, GfxCommand::SetRenderSurfaceName)
CLIENT_NAME_COMMAND(SetBufferName, GfxBuffer*, GfxCommand::SetBufferName)
CLIENT_NAME_COMMAND(SetGpuProgramName, GpuProgram*, GfxCommand::SetGpuProgramName)
#undef CLIENT_NAME_COMMAND

RenderTextureFormat GfxDeviceClient::GetDefaultRTFormat() const
{
    return m_Real != nullptr ? m_Real->GetDefaultRTFormat() : GfxDevice::GetDefaultRTFormat();
}

RenderTextureFormat GfxDeviceClient::GetDefaultHDRRTFormat() const
{
    return m_Real != nullptr ? m_Real->GetDefaultHDRRTFormat() : GfxDevice::GetDefaultHDRRTFormat();
}

void* GfxDeviceClient::GetNativeGfxDevice()
{
    void* result = nullptr;
    if (m_Real == nullptr)
        return nullptr;
    AcquireThreadOwnership();
    result = m_Real->GetNativeGfxDevice();
    ReleaseThreadOwnership();
    return result;
}

void* GfxDeviceClient::GetNativeTexturePointer(TextureID texture)
{
    if (m_Real == nullptr)
        return nullptr;
    AcquireThreadOwnership();
    void* result = m_Real->GetNativeTexturePointer(texture);
    ReleaseThreadOwnership();
    return result;
}

void* GfxDeviceClient::GetNativeBufferPointer(GfxBuffer* buffer)
{
    if (m_Real == nullptr || buffer == nullptr)
        return nullptr;
    AcquireThreadOwnership();
    void* result = m_Real->GetNativeBufferPointer(buffer);
    ReleaseThreadOwnership();
    return result;
}

// ---- plug-ins ----

void GfxDeviceClient::IssuePluginEventAndData(GfxPluginRenderEventAndData callback, int eventId, void* data)
{
    Simple(GfxCommand::IssuePluginEventAndData, &GfxDevice::IssuePluginEventAndData, callback, eventId, data);
}
void GfxDeviceClient::IssuePluginCustomEvent(GfxPluginRenderEventAndData callback, void* data)
{
    Simple(GfxCommand::IssuePluginCustomEvent, &GfxDevice::IssuePluginCustomEvent, callback, data);
}
void GfxDeviceClient::IssuePluginCustomTextureUpdate(GfxPluginTextureUpdateCallback callback, GfxPluginTextureUpdate* update)
{
    WithDevice([&](GfxDevice& d) { d.IssuePluginCustomTextureUpdate(callback, update); });
}
void GfxDeviceClient::InvokePluginDeviceCallbacks(int event)
{
    Simple(GfxCommand::InvokePluginDeviceCallbacks, &GfxDevice::InvokePluginDeviceCallbacks, event);
}
void GfxDeviceClient::IssuePluginEvent(GfxPluginRenderEvent callback, int eventId)
{
    Simple(GfxCommand::IssuePluginEvent, &GfxDevice::IssuePluginEvent, callback, eventId);
}

// ---- compute buffers ----

void GfxDeviceClient::SetComputeBufferData(GfxBuffer* buffer, const void* data, size_t size, size_t offset)
{
    if (!m_RecordingCommands)
    {
        if (m_Real != nullptr)
            m_Real->SetComputeBufferData(buffer, data, size, offset);
        return;
    }
    MarkDiscard();
    ThreadedStreamBuffer& s = Begin(GfxCommand::SetComputeBufferData);
    WriteItem<GfxBuffer*>(s, buffer);
    WriteItem<uint64_t>(s, size);
    WriteItem<uint64_t>(s, offset);
    WriteBufferData(data, static_cast<uint32_t>(size), false);
}

void GfxDeviceClient::GetComputeBufferData(GfxBuffer* buffer, void* destination, size_t size, size_t offset)
{
    Simple(GfxCommand::GetComputeBufferData, &GfxDevice::GetComputeBufferData, buffer, destination, size, offset);
}
void GfxDeviceClient::SetComputeBufferCounterValue(GfxBuffer* buffer, uint32_t value)
{
    Simple(GfxCommand::SetComputeBufferCounterValue, &GfxDevice::SetComputeBufferCounterValue, buffer, value);
}
void GfxDeviceClient::CopyComputeBufferCount(GfxBuffer* source, GfxBuffer* destination, uint32_t offset)
{
    Simple(GfxCommand::CopyComputeBufferCount, &GfxDevice::CopyComputeBufferCount, source, destination, offset);
}
void GfxDeviceClient::CopyBuffer(GfxBuffer* source, GfxBuffer* destination)
{
    Simple(GfxCommand::CopyBuffer, &GfxDevice::CopyBuffer, source, destination);
}

// ---- asynchronous readback ----

AsyncReadbackData* GfxDeviceClient::CreateAsyncReadbackData()
{
    ThreadedAsyncReadbackData* proxy = new ThreadedAsyncReadbackData();
    if (m_RecordingCommands)
    {
        WriteItem<ThreadedAsyncReadbackData*>(Begin(GfxCommand::CreateAsyncReadbackData), proxy);
        EndCommand(GfxCommand::CreateAsyncReadbackData);
    }
    else if (m_Real != nullptr)
    {
        proxy->real = m_Real->CreateAsyncReadbackData();
    }
    return proxy;
}

void GfxDeviceClient::DeleteAsyncReadbackData(AsyncReadbackData*& data)
{
    ThreadedAsyncReadbackData* proxy = static_cast<ThreadedAsyncReadbackData*>(data);
    data = nullptr;
    if (proxy == nullptr)
        return;
    if (m_RecordingCommands)
    {
        WriteItem<ThreadedAsyncReadbackData*>(Begin(GfxCommand::DeleteAsyncReadbackData), proxy);
        EndCommand(GfxCommand::DeleteAsyncReadbackData);
        return;
    }
    if (m_Real != nullptr && proxy->real != nullptr)
        m_Real->DeleteAsyncReadbackData(proxy->real);
    delete proxy;
}

void GfxDeviceClient::RequestAsyncReadback(AsyncReadbackData* data, const AsyncReadbackDesc& request)
{
    ThreadedAsyncReadbackData* proxy = static_cast<ThreadedAsyncReadbackData*>(data);
    if (proxy == nullptr)
        return;
    if (!m_RecordingCommands)
    {
        if (m_Real != nullptr && proxy->real != nullptr)
        {
            m_Real->RequestAsyncReadback(proxy->real, request);
            proxy->status = proxy->real->status;
        }
        return;
    }
    ++proxy->requestSerial;
    ThreadedStreamBuffer& s = Begin(GfxCommand::RequestAsyncReadback);
    WriteItem<ThreadedAsyncReadbackData*>(s, proxy);
    WriteItem(s, request);
    WriteItem<int32_t>(s, proxy->requestSerial);
    EndCommand(GfxCommand::RequestAsyncReadback);
    proxy->status = 1;
}

void GfxDeviceClient::UpdateAsyncReadbackData(AsyncReadbackData* data)
{
    UpdateAsyncReadbackData(data, false);
}

void GfxDeviceClient::UpdateAsyncReadbackData(AsyncReadbackData* data, bool wait)
{
    ThreadedAsyncReadbackData* proxy = static_cast<ThreadedAsyncReadbackData*>(data);
    if (proxy == nullptr)
        return;
    if (!m_RecordingCommands)
    {
        if (m_Real != nullptr && proxy->real != nullptr)
        {
            m_Real->UpdateAsyncReadbackData(proxy->real);
            proxy->status = proxy->real->status;
        }
        return;
    }
    auto refresh = [proxy] {
        if (__atomic_load_n(&proxy->processedSerial, __ATOMIC_ACQUIRE) == proxy->requestSerial)
            proxy->status = __atomic_load_n(&proxy->mirroredStatus, __ATOMIC_ACQUIRE);
    };
    refresh();
    if (proxy->status != 1)
        return;
    ThreadedStreamBuffer& s = Begin(GfxCommand::UpdateAsyncReadbackData);
    WriteItem<ThreadedAsyncReadbackData*>(s, proxy);
    WriteItem<bool>(s, wait);
    WriteItem<int32_t>(s, proxy->requestSerial);
    if (wait && OnMainQueue())
    {
        PublishAndWait();
        refresh();
    }
    else
    {
        PublishCommands(s);
    }
}

// ---- random-write targets ----

void GfxDeviceClient::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    m_RandomWriteSet = true;
    Simple(GfxCommand::SetRandomWriteTargetTexture, &GfxDevice::SetRandomWriteTargetTexture, index, texture);
}
void GfxDeviceClient::SetRandomWriteTargetBuffer(int index, GfxBuffer* buffer)
{
    m_RandomWriteSet = true;
    Simple(GfxCommand::SetRandomWriteTargetBuffer, &GfxDevice::SetRandomWriteTargetBuffer, index, buffer);
}
void GfxDeviceClient::ClearRandomWriteTargets()
{
    m_RandomWriteSet = false;
    Simple(GfxCommand::ClearRandomWriteTargets, &GfxDevice::ClearRandomWriteTargets);
}
bool GfxDeviceClient::HasActiveRandomWriteTarget() const
{
    return (GetGraphicsCaps().shaderCaps & kShaderCapsRandomWrite) != 0 && m_RandomWriteSet;
}

// ---- compute ----

ComputeProgram* GfxDeviceClient::CreateComputeProgram(const uint8_t* code, size_t size, ComputeProgramStatus& status)
{
    ClientComputeProgram* handle = new ClientComputeProgram();
    if (m_RecordingCommands)
    {
        MarkDiscard();
        ThreadedStreamBuffer& s = Begin(GfxCommand::CreateComputeProgram);
        WriteItem(s, ComputeProgramPayload{handle, 0, size});
        WriteBufferData(code, static_cast<uint32_t>(size), false);
    }
    else if (m_Real != nullptr)
    {
        handle->real = m_Real->CreateComputeProgram(code, size, status);
    }
    return reinterpret_cast<ComputeProgram*>(handle);
}

void GfxDeviceClient::DestroyComputeProgram(ComputeProgram*& program)
{
    ClientComputeProgram* handle = reinterpret_cast<ClientComputeProgram*>(program);
    program = nullptr;
    if (handle == nullptr)
        return;
    if (m_RecordingCommands)
    {
        WriteItem<ClientComputeProgram*>(Begin(GfxCommand::DestroyComputeProgram), handle);
        EndCommand(GfxCommand::DestroyComputeProgram);
        return;
    }
    if (m_Real != nullptr && handle->real != nullptr)
        m_Real->DestroyComputeProgram(handle->real);
    delete handle;
}

void GfxDeviceClient::ResolveComputeProgramResources(ComputeProgram* program, ComputeKernelInfo& kernel, ComputeConstantBuffer* constantBuffers,
                                                     ComputeResourceBindings& resources, uint32_t flags)
{
    if (program == nullptr)
        return;
    if (!m_RecordingCommands)
    {
        if (m_Real != nullptr && ResolveArg(program) != nullptr)
            m_Real->ResolveComputeProgramResources(ResolveArg(program), kernel, constantBuffers, resources, flags);
        return;
    }
    WriteItem(Begin(GfxCommand::ResolveComputeProgramResources), ResolveComputePayload{program, &kernel, constantBuffers, &resources, flags});
    PublishAndWait();
}

void GfxDeviceClient::CreateComputeConstantBuffers(int count, const uint32_t* sizes, ComputeConstantBuffer** outHandles)
{
    for (int i = 0; i < count; ++i)
    {
        ClientComputeConstantBuffer* handle = new ClientComputeConstantBuffer();
        handle->size = sizes[i];
        outHandles[i] = reinterpret_cast<ComputeConstantBuffer*>(handle);
    }
    if (m_RecordingCommands)
    {
        ThreadedStreamBuffer& s = Begin(GfxCommand::CreateComputeConstantBuffers);
        WriteItem<int32_t>(s, count);
        for (int i = 0; i < count; ++i)
            WriteItem<ComputeConstantBuffer*>(s, outHandles[i]);
        EndCommand(GfxCommand::CreateComputeConstantBuffers);
        return;
    }
    if (m_Real == nullptr)
        return;
    for (int i = 0; i < count; ++i)
    {
        ClientComputeConstantBuffer* handle = reinterpret_cast<ClientComputeConstantBuffer*>(outHandles[i]);
        m_Real->CreateComputeConstantBuffers(1, &handle->size, &handle->real);
    }
}

void GfxDeviceClient::DestroyComputeConstantBuffers(int count, ComputeConstantBuffer** handles)
{
    if (m_RecordingCommands)
    {
        ThreadedStreamBuffer& s = Begin(GfxCommand::DestroyComputeConstantBuffers);
        WriteItem<int32_t>(s, count);
        for (int i = 0; i < count; ++i)
            WriteItem<ComputeConstantBuffer*>(s, handles[i]);
        EndCommand(GfxCommand::DestroyComputeConstantBuffers);
    }
    else
    {
        for (int i = 0; i < count; ++i)
        {
            ClientComputeConstantBuffer* handle = reinterpret_cast<ClientComputeConstantBuffer*>(handles[i]);
            if (handle == nullptr)
                continue;
            if (m_Real != nullptr && handle->real != nullptr)
                m_Real->DestroyComputeConstantBuffers(1, &handle->real);
            delete handle;
        }
    }
    for (int i = 0; i < count; ++i)
        handles[i] = nullptr;
}

void GfxDeviceClient::UpdateComputeConstantBuffers(int count, ComputeConstantBuffer** handles, uint32_t dirtyMask, const uint8_t* data,
                                                   const uint32_t* offsets, const uint32_t* sizes, const int* bindPoints)
{
    if (!m_RecordingCommands)
    {
        if (m_Real == nullptr)
            return;
        std::vector<ComputeConstantBuffer*> real(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            real[size_t(i)] = handles[i] != nullptr ? reinterpret_cast<ClientComputeConstantBuffer*>(handles[i])->real : nullptr;
        m_Real->UpdateComputeConstantBuffers(count, real.data(), dirtyMask, data, offsets, sizes, bindPoints);
        return;
    }
    uint64_t total = 0;
    for (int i = 0; i < count; ++i)
        total = std::max<uint64_t>(total, uint64_t(offsets[i]) + sizes[i]);
    ThreadedStreamBuffer& s = Begin(GfxCommand::UpdateComputeConstantBuffers);
    WriteItem<int32_t>(s, count);
    WriteItem<uint32_t>(s, dirtyMask);
    for (int i = 0; i < count; ++i)
        WriteItem(s, ComputeBufferUpdateEntry{handles[i], static_cast<int32_t>(offsets[i]), static_cast<int32_t>(sizes[i]), bindPoints[i]});
    WriteItem<uint64_t>(s, total);
    WriteBufferData(data, static_cast<uint32_t>(total), false);
}

void GfxDeviceClient::UpdateComputeResources(const ComputeResourceBindings& bindings)
{
    WithDevice([&](GfxDevice& d) { d.UpdateComputeResources(bindings); });
}

void GfxDeviceClient::SetActiveComputeProgram(ComputeProgram* program)
{
    if (program == nullptr)
        return;
    Simple(GfxCommand::SetActiveComputeProgram, &GfxDevice::SetActiveComputeProgram, program);
}
void GfxDeviceClient::DispatchComputeProgram(ComputeProgram* program, uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ)
{
    if (program == nullptr)
        return;
    Simple(GfxCommand::DispatchComputeProgram, &GfxDevice::DispatchComputeProgram, program, groupsX, groupsY, groupsZ);
}
void GfxDeviceClient::DispatchComputeProgramIndirect(ComputeProgram* program, GfxBuffer* arguments, uint32_t offset)
{
    if (program == nullptr)
        return;
    Simple(GfxCommand::DispatchComputeProgramIndirect, &GfxDevice::DispatchComputeProgramIndirect, program, arguments, offset);
}
void GfxDeviceClient::SetAsyncComputeQueue(int queueType)
{
    Simple(GfxCommand::SetAsyncComputeQueue, &GfxDevice::SetAsyncComputeQueue, queueType);
}

void GfxDeviceClient::DrawNullGeometry(int topology, int vertexCount, int instanceCount)
{
    BeforeDrawCall();
    Simple(GfxCommand::DrawNullGeometry, &GfxDevice::DrawNullGeometry, topology, vertexCount, instanceCount);
}
void GfxDeviceClient::DrawNullGeometryIndirect(int topology, GfxBuffer* arguments, uint32_t offset)
{
    BeforeDrawCall();
    Simple(GfxCommand::DrawNullGeometryIndirect, &GfxDevice::DrawNullGeometryIndirect, topology, arguments, offset);
}
void GfxDeviceClient::DrawIndexedNullGeometry(int topology, GfxBuffer* indexBuffer, int indexCount, int instanceCount, int firstIndex)
{
    BeforeDrawCall();
    Simple(GfxCommand::DrawIndexedNullGeometry, &GfxDevice::DrawIndexedNullGeometry, topology, indexBuffer, indexCount, instanceCount, firstIndex);
}
void GfxDeviceClient::DrawIndexedNullGeometryIndirect(int topology, GfxBuffer* indexBuffer, GfxBuffer* arguments, uint32_t offset)
{
    BeforeDrawCall();
    Simple(GfxCommand::DrawIndexedNullGeometryIndirect, &GfxDevice::DrawIndexedNullGeometryIndirect, topology, indexBuffer, arguments, offset);
}

// ---- stereo, display, misc ----

void GfxDeviceClient::SelectStereoBackBuffer(bool rightEye)
{
    Simple(GfxCommand::SelectStereoBackBuffer, &GfxDevice::SelectStereoBackBuffer, rightEye);
}
void GfxDeviceClient::DiscardCurrentRenderTarget(uint32_t flags)
{
    Simple(GfxCommand::DiscardCurrentRenderTarget, &GfxDevice::DiscardCurrentRenderTarget, flags);
}
void GfxDeviceClient::SetSinglePassStereo(uint32_t mode)
{
    if (mode == GetSinglePassStereo())
        return;
    GfxDevice::SetSinglePassStereo(mode);
    Simple(GfxCommand::SetSinglePassStereo, &GfxDevice::SetSinglePassStereo, mode);
}
void GfxDeviceClient::SetStereoEyeTexture(TextureID texture, int eye)
{
    Simple(GfxCommand::SetStereoEyeTexture, &GfxDevice::SetStereoEyeTexture, texture, eye);
}
bool GfxDeviceClient::IsStereoSupported() const
{
    return m_Real == nullptr || m_Real->IsStereoSupported();
}

intptr_t GfxDeviceClient::SetDisplayRenderTarget(int display)
{
    if (!m_RecordingCommands)
    {
        if (m_Real == nullptr)
            return 0;
        m_Real->SetDisplayRenderTarget(display);
        m_BackBufferColorRecord->real = m_Real->GetBackBufferColorSurface();
        m_BackBufferDepthRecord->real = m_Real->GetBackBufferDepthSurface();
        return 1;
    }
    ThreadedStreamBuffer& s = Begin(GfxCommand::SetDisplayRenderTarget);
    WriteItem<int32_t>(s, display);
    WriteItem<ClientRenderSurface*>(s, m_BackBufferColorRecord);
    WriteItem<ClientRenderSurface*>(s, m_BackBufferDepthRecord);
    EndCommand(GfxCommand::SetDisplayRenderTarget);
    return 1;
}

void GfxDeviceClient::AsyncUploadTimeSlice(int milliseconds, const AsyncUploadSettings* settings)
{
    WithDevice([&](GfxDevice& d) { d.AsyncUploadTimeSlice(milliseconds, settings); });
}

void GfxDeviceClient::AsyncUploadSync(void* requestBuffer, uint32_t requestPosition, const AsyncUploadSettings* settings)
{
    WithDevice([&](GfxDevice& d) { d.AsyncUploadSync(requestBuffer, requestPosition, settings); });
}

void GfxDeviceClient::CopyBuiltinStateFrom(const GfxDevice& other)
{
    if (&other == this)
        return;
    GfxDevice::CopyBuiltinStateFrom(other);
    for (ClientRenderSurface*& c : m_ActiveColors)
        c = nullptr;
    m_ActiveDepth = nullptr;
    m_ActiveColorCount = 0;
    m_SRGBWrite = const_cast<GfxDevice&>(other).GetSRGBWrite();
}

int32_t GfxDeviceClient::GetGraphicsJobsSyncPoint() const
{
    return m_Real != nullptr ? m_Real->GetGraphicsJobsSyncPoint() : GfxDevice::GetGraphicsJobsSyncPoint();
}

GPUFence* GfxDeviceClient::CreateGPUFence()
{
    return reinterpret_cast<GPUFence*>(NewClientGPUFence());
}

void GfxDeviceClient::InitGPUFence(GPUFence*& fence, const void* source, uint64_t value)
{
    if (fence == nullptr)
        return;
    ClientGPUFence* record = reinterpret_cast<ClientGPUFence*>(fence);
    // The source is the real fence record: its description is copied, the proxy marker kept.
    if (source != nullptr)
        CopyDescription(*record, *static_cast<const RenderSurfaceBase*>(source));
    record->real = static_cast<RenderSurfaceBase*>(const_cast<void*>(source));
    record->attachedValue = static_cast<int32_t>(value);
    record->usage = kSurfaceUntouched;
}

void GfxDeviceClient::ReleaseGPUFence(GPUFence*& fence)
{
    ReleaseClientGPUFence(reinterpret_cast<ClientGPUFence*>(fence));
    fence = nullptr;
}

void GfxDeviceClient::WriteGPUFenceCommand(GfxCommand code, GPUFence* fence, int stage)
{
    // The render thread drops one reference per command: a list replayed many times would drop
    // more than it took, so a recording with a fence runs once and is not kept.
    if (!OnMainQueue())
        MarkDiscard();
    ThreadedStreamBuffer& s = Begin(code);
    WriteItem<GPUFence*>(s, fence);
    WriteItem<int32_t>(s, stage);
    if (fence != nullptr)
        reinterpret_cast<ClientGPUFence*>(fence)->references.fetch_add(1, std::memory_order_relaxed);
    EndCommand(code);
}

void GfxDeviceClient::WaitOnGPUFence(GPUFence* fence, int stage)
{
    if (!m_RecordingCommands)
    {
        if (m_Real != nullptr)
            m_Real->WaitOnGPUFence(ResolveGPUFence(fence), stage);
        return;
    }
    WriteGPUFenceCommand(GfxCommand::WaitOnGPUFence, fence, stage);
}
void GfxDeviceClient::InsertGPUFence(GPUFence* fence, int stage)
{
    if (!m_RecordingCommands)
    {
        if (m_Real != nullptr)
            m_Real->InsertGPUFence(ResolveGPUFence(fence), stage);
        return;
    }
    WriteGPUFenceCommand(GfxCommand::InsertGPUFence, fence, stage);
}

void GfxDeviceClient::ExecuteRegisteredDeviceCallbacks()
{
    if (!m_RecordingCommands)
    {
        if (m_Real != nullptr)
            m_Real->ExecuteRegisteredDeviceCallbacks();
        return;
    }
    // The registered callbacks run here with the client, both phases: what they do to the device is
    // recorded like any other call. The command tells the render thread that the point was reached.
    GfxDevice::ExecuteRegisteredDeviceCallbacks();
    ThreadedStreamBuffer& s = Begin(GfxCommand::ExecuteRegisteredDeviceCallbacks);
    WriteItem<uint64_t>(s, 0);
    WriteArrayItem<GfxDeviceCallback>(s, nullptr, 0);
    EndCommand(GfxCommand::ExecuteRegisteredDeviceCallbacks);
}

// ---- display lists ----

bool GfxDeviceClient::BeginRecording()
{
    ++m_RecordDepth;
    std::memcpy(m_ListState.activeStages, m_Context->activeStages, sizeof(m_ListState.activeStages));
    m_ListState.setsShaders = false;
    m_ListState.stencilRefBits = 0;
    m_Context = &m_ListState;
    m_Queue = m_ListQueue;
    m_RecordingCommands = true;
    return true;
}

bool GfxDeviceClient::EndRecording(ThreadedDisplayList** outList, const ShaderPropertySheet* sheet)
{
    WriteCommandCode(*m_ListQueue, GfxCommand::EndRecording);
    ThreadedDisplayList* list = VIVOV_NEW(ThreadedDisplayList, kMemGfxDevice, kMemGfxDevice, this, m_ListQueue->GetReadBuffer(),
                                          m_ListQueue->GetDataSize(), m_ListState);
    const bool discard = m_ListState.discard;
    m_ListState.Reset();
    m_ListQueue->ResetWriter();
    m_ListQueue->Reset();
    --m_RecordDepth;
    m_RecordingCommands = m_RecordDepth > 0 || (m_HasRenderThread && m_OwnershipCount == 0);
    m_Context = &m_MainState;
    m_Queue = m_HasRenderThread ? m_MainQueue : nullptr;
    list->Call(sheet);
    if (discard)
    {
        list->Release();
        if (outList != nullptr)
            *outList = nullptr;
        return false;
    }
    if (outList != nullptr)
        *outList = list;
    else
        list->Release();
    return true;
}

void GfxDeviceClient::SetActiveShaderStages(const uint8_t stages[6])
{
    std::memcpy(m_Context->activeStages, stages, 6);
}

// ---- registration ----

namespace
{
GfxDevice* CreateGfxDeviceClient(GfxDevice* realDevice, bool threaded)
{
    GfxDeviceClient* client = VIVOV_NEW(GfxDeviceClient, kMemGfxDevice, kMemGfxDevice, threaded);
    client->SetRealDevice(realDevice);
    return client;
}


void EndClientRenderThread(GfxDevice* device)
{
    static_cast<GfxDeviceClient*>(device)->DestroyWorker();
}
} // namespace

void RegisterGfxDeviceClient()
{
    SetGfxDeviceClientFactory(&CreateGfxDeviceClient);
    SetGfxRenderThreadEnder(&EndClientRenderThread);
}
