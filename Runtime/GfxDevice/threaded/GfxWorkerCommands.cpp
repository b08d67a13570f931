// vivov: own unit
#include "Runtime/GfxDevice/threaded/GfxWorkerCommands.h"

#include <cstring>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDeviceCompute.h"
#include "Runtime/GfxDevice/GfxThreadableDevice.h"
#include "Runtime/GfxDevice/threaded/GfxCommandPayloads.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"
#include "Runtime/GfxDevice/threaded/ThreadedDynamicVBO.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace gfx_worker
{
typedef bool (*WorkerCommandFunction)(GfxDeviceWorker& w, ThreadedStreamBuffer& s);

// A code that is not a command (or one this worker does not replay): reported, and the next 4
// bytes are read as a command.
template<int Code>
bool RunCommand(GfxDeviceWorker& w, ThreadedStreamBuffer& s)
{
    w.ReportUnhandledCommand(Code, s);
    return false;
}

#define WORKER_COMMAND(Name) \
    template<> \
    bool RunCommand<static_cast<int>(GfxCommand::Name)>(GfxDeviceWorker & w, ThreadedStreamBuffer & s)

// Commands whose payload is exactly the operation's arguments.
#define WORKER_SIMPLE(Name) \
    WORKER_COMMAND(Name) \
    { \
        ReplayMemberArgs(&GfxDevice::Name, w.Device(), s); \
        return false; \
    }
// The same, and the main thread waits for it.
#define WORKER_SIMPLE_SIGNAL(Name) \
    WORKER_COMMAND(Name) \
    { \
        ReplayMemberArgs(&GfxDevice::Name, w.Device(), s); \
        w.SignalCommandDone(); \
        return false; \
    }
// The same, and read space is handed back to the writer after it.
#define WORKER_SIMPLE_RELEASE(Name) \
    WORKER_COMMAND(Name) \
    { \
        ReplayMemberArgs(&GfxDevice::Name, w.Device(), s); \
        s.ReadReleaseData(); \
        return false; \
    }

template<typename Record>
void RunCreateState(GfxDeviceWorker& w, ThreadedStreamBuffer& s, decltype(Record::real) (GfxDevice::*create)(const decltype(Record::description)&))
{
    Record* record = ReadItem<Record*>(s);
    record->real = (w.Device().*create)(record->description);
}

void ReleaseSharedSheet(ShaderPropertySheet* sheet)
{
    if (sheet != nullptr)
        sheet->Release();
}

GfxDeviceCallback ReadCallback(ThreadedStreamBuffer& s)
{
    return ReadItem<GfxDeviceCallback>(s);
}

// The real device's back-buffer surfaces become the real surfaces of the client's two records.
void RefreshBackBufferRecords(GfxDevice& device, ClientRenderSurface* color, ClientRenderSurface* depth)
{
    if (color != nullptr)
        color->real = device.GetBackBufferColorSurface();
    if (depth != nullptr)
        depth->real = device.GetBackBufferDepthSurface();
}

RenderPassSetup& WorkerRenderPass()
{
    static thread_local RenderPassSetup pass;
    return pass;
}

WORKER_SIMPLE(InvalidateState)
WORKER_SIMPLE(SetMaxBufferedFrames)
WORKER_COMMAND(Clear)
{
    const ClearPayload p = ReadItem<ClearPayload>(s);
    w.Device().Clear(p.flags, p.color, p.depth, static_cast<uint32_t>(p.stencil));
    return false;
}
WORKER_SIMPLE(SetUserBackfaceMode)
WORKER_SIMPLE(SetForceCullMode)
WORKER_SIMPLE(SetInvertProjectionMatrix)
WORKER_SIMPLE(BlendBarrier)
WORKER_COMMAND(CreateBlendState)
{
    RunCreateState<ClientBlendRecord>(w, s, &GfxDevice::CreateBlendState);
    return false;
}
WORKER_COMMAND(CreateDepthState)
{
    RunCreateState<ClientDepthRecord>(w, s, &GfxDevice::CreateDepthState);
    return false;
}
WORKER_COMMAND(CreateStencilState)
{
    RunCreateState<ClientStencilRecord>(w, s, &GfxDevice::CreateStencilState);
    return false;
}
WORKER_COMMAND(CreateRasterState)
{
    RunCreateState<ClientRasterRecord>(w, s, &GfxDevice::CreateRasterState);
    return false;
}
WORKER_SIMPLE(SetBlendState)
WORKER_SIMPLE(SetDepthState)
WORKER_SIMPLE(SetStencilState)
WORKER_SIMPLE(SetRasterState)
WORKER_SIMPLE(SetSRGBWrite)
WORKER_SIMPLE(SetWorldMatrix)
WORKER_SIMPLE(SetViewMatrix)
WORKER_SIMPLE(SetProjectionMatrix)
WORKER_SIMPLE(UpdateViewProjectionMatrix)
WORKER_SIMPLE(SetStereoMatrix)
WORKER_SIMPLE(UpdateStereoViewProjection)
WORKER_SIMPLE(SetStereoTargetEyeMask)
WORKER_SIMPLE(SaveStereoMatrices)
WORKER_SIMPLE(RestoreStereoMatrices)
WORKER_SIMPLE(SetOddNegativeScale)
WORKER_SIMPLE(SetViewport)
WORKER_SIMPLE(SetStereoViewport)
WORKER_COMMAND(SetStereoScissorRects)
{
    GfxRectInt rects[2];
    rects[0] = ReadItem<GfxRectInt>(s);
    rects[1] = ReadItem<GfxRectInt>(s);
    w.Device().SetStereoScissorRects(rects);
    return false;
}
WORKER_SIMPLE(SetScissorRect)
WORKER_SIMPLE(DisableScissor)
WORKER_COMMAND(SetTextures)
{
    const StageCountPayload h = ReadItem<StageCountPayload>(s);
    const GfxTextureBinding* bindings = ReadArrayItem<GfxTextureBinding>(s, static_cast<uint32_t>(h.count));
    w.Device().SetTextures(static_cast<ShaderType>(h.stage), h.count, bindings);
    return false;
}
WORKER_COMMAND(SetExtraResourceBindings)
{
    const StageCountPayload h = ReadItem<StageCountPayload>(s);
    const uint64_t* bindings = ReadArrayItem<uint64_t>(s, static_cast<uint32_t>(h.count));
    w.Device().SetExtraResourceBindings(static_cast<ShaderType>(h.stage), h.count, bindings);
    return false;
}
WORKER_SIMPLE(SetTextureParams)
WORKER_COMMAND(SetShaderProperties)
{
    // A copy made by the writer for this command.
    ShaderPropertySheet* sheet = ReadItem<ShaderPropertySheet*>(s);
    w.Device().SetShaderProperties(*sheet);
    ReleaseSharedSheet(sheet);
    return false;
}
WORKER_COMMAND(SetShaderPropertiesShared)
{
    ShaderPropertySheet* sheet = ReadItem<ShaderPropertySheet*>(s);
    w.Device().SetShaderPropertiesShared(*sheet);
    ReleaseSharedSheet(sheet);
    return false;
}
WORKER_COMMAND(SetShadersMainThread)
{
    GpuProgram* programs[kShaderTypeCount];
    const GpuProgramParameters* parameters[kShaderTypeCount];
    for (int i = 0; i < kShaderTypeCount; ++i)
        programs[i] = ReadItem<GpuProgram*>(s);
    for (int i = 0; i < kShaderTypeCount; ++i)
        parameters[i] = ReadItem<const GpuProgramParameters*>(s);
    const uint8_t* values[kShaderTypeCount] = {};
    uint32_t sizes[kShaderTypeCount] = {};
    for (int i = 0; i < kShaderTypeCount; ++i)
    {
        if (programs[i] == nullptr)
            continue;
        sizes[i] = static_cast<uint32_t>(ReadItem<int32_t>(s));
        values[i] = static_cast<const uint8_t*>(s.GetReadPointer(ThreadedStreamBuffer::PieceSize(sizes[i]), 4));
    }
    if (auto* threadable = dynamic_cast<GfxThreadableDevice*>(&w.Device()))
        threadable->SetShadersPrepared(programs, parameters, values, sizes);
    else
        w.Device().SetShadersMainThread(programs, parameters, nullptr);
    w.Device().ClearMatricesChanged();
    return false;
}
WORKER_SIMPLE(DestroySubProgram)
WORKER_COMMAND(UpdateConstantBuffer)
{
    const ConstantBufferPayload p = ReadItem<ConstantBufferPayload>(s);
    if (p.size == 0)
    {
        w.Device().UpdateConstantBuffer(p.key, nullptr, 0);
        return false;
    }
    const void* data = w.ReadDataBlock(s, static_cast<uint32_t>(p.size), false);
    w.Device().UpdateConstantBuffer(p.key, data, static_cast<uint32_t>(p.size));
    w.FinishDataBlock(s);
    return false;
}
WORKER_COMMAND(UpdateConstantBufferBindings)
{
    const uint64_t count = ReadItem<uint64_t>(s);
    std::vector<uint64_t> oldKeys(count), newKeys(count);
    if (count != 0)
    {
        std::memcpy(oldKeys.data(), ReadArrayItem<uint64_t>(s, static_cast<uint32_t>(count)), count * 8);
        std::memcpy(newKeys.data(), ReadArrayItem<uint64_t>(s, static_cast<uint32_t>(count)), count * 8);
    }
    else
    {
        ReadArrayItem<uint64_t>(s, 0);
        ReadArrayItem<uint64_t>(s, 0);
    }
    const int32_t length = ReadItem<int32_t>(s);
    w.Device().UpdateConstantBufferBindings(oldKeys.data(), newKeys.data(), static_cast<int>(count), length);
    return false;
}
WORKER_COMMAND(SubmitConstantBufferData)
{
    const uint64_t count = ReadItem<uint64_t>(s);
    std::vector<uint64_t> keys(count);
    std::vector<void*> blocks(count);
    std::vector<uint32_t> sizes(count);
    const uint64_t* k = ReadArrayItem<uint64_t>(s, static_cast<uint32_t>(count));
    for (uint64_t i = 0; i < count; ++i)
        keys[i] = k[i];
    void* const* b = ReadArrayItem<void*>(s, static_cast<uint32_t>(count));
    for (uint64_t i = 0; i < count; ++i)
        blocks[i] = b[i];
    const uint64_t* z = ReadArrayItem<uint64_t>(s, static_cast<uint32_t>(count));
    for (uint64_t i = 0; i < count; ++i)
        sizes[i] = static_cast<uint32_t>(z[i]);
    // The writer completed the job fence before recording; the device frees the blocks.
    w.Device().SubmitConstantBufferData(nullptr, blocks.data(), keys.data(), sizes.data(), static_cast<int>(count));
    return false;
}
WORKER_SIMPLE(SetStereoConstantBuffers)
WORKER_SIMPLE(WaitOnAllGeometryJobs)
WORKER_COMMAND(WorkerReserved10044)
{
    (void)w;
    (void)s;
    return false;
}
WORKER_SIMPLE(WaitOnGeometryJob)
WORKER_SIMPLE(BeginDynamicBatching)
WORKER_SIMPLE(EndDynamicBatching)
WORKER_SIMPLE(AddBatchingStats)
WORKER_SIMPLE(ReleaseSharedMeshData)
WORKER_SIMPLE(ReleaseSharedTextureData)
WORKER_SIMPLE(ReleaseThreadsafeObject)
WORKER_SIMPLE(InitSkinPoseBuffer)
WORKER_SIMPLE(DeleteSkinPoseBuffer)
WORKER_SIMPLE(UpdateSkinPoseBuffer)
WORKER_SIMPLE(UpdateComputeSkinPoseBuffer)
WORKER_COMMAND(CreateColorRenderSurfacePlatform)
{
    const SurfaceFormatPayload p = ReadItem<SurfaceFormatPayload>(s);
    RenderSurfaceBase* real = p.surface->real;
    if (real != nullptr)
    {
        std::memcpy(static_cast<void*>(real), static_cast<const RenderSurfaceBase*>(p.surface), sizeof(RenderSurfaceBase));
        real->proxy = 0;
        real->resolveSurface = ResolveRenderSurface(p.surface->resolveSurface);
        w.Device().CreateColorRenderSurfacePlatform(real, p.format);
    }
    return false;
}
WORKER_COMMAND(CreateDepthRenderSurfacePlatform)
{
    const SurfaceFormatPayload p = ReadItem<SurfaceFormatPayload>(s);
    RenderSurfaceBase* real = p.surface->real;
    if (real != nullptr)
    {
        std::memcpy(static_cast<void*>(real), static_cast<const RenderSurfaceBase*>(p.surface), sizeof(RenderSurfaceBase));
        real->proxy = 0;
        real->resolveSurface = nullptr;
        w.Device().CreateDepthRenderSurfacePlatform(real, p.format);
    }
    return false;
}
WORKER_SIMPLE_RELEASE(SetColorSurfaceState)
WORKER_SIMPLE_RELEASE(SetDepthSurfaceState)
WORKER_SIMPLE_RELEASE(SetColorSurfaceSampling)
WORKER_SIMPLE_RELEASE(SetDepthSurfaceSampling)
WORKER_SIMPLE_RELEASE(SetRenderSurfaceScale)
WORKER_SIMPLE(AliasRenderSurfacePlatform)
WORKER_SIMPLE(DestroyRenderSurfacePlatform)
WORKER_SIMPLE_RELEASE(SetRenderScaleSettings)
WORKER_SIMPLE(DiscardContents)
WORKER_COMMAND(SetRenderTargetsImpl)
{
    RenderTargetSetup setup = ReadItem<RenderTargetSetup>(s);
    GfxDevice& d = w.Device();
    for (uint32_t i = 0; i < 8; ++i)
    {
        RenderSurfaceBase* real = ResolveRenderSurface(setup.colors[i]);
        if (i < setup.colorCount && real == nullptr)
            real = d.GetBackBufferColorSurface();
        if (real != nullptr && setup.colors[i] != nullptr && setup.colors[i]->proxy != 0)
            real->resolveSurface = ResolveRenderSurface(setup.colors[i]->resolveSurface);
        setup.colors[i] = i < setup.colorCount ? real : nullptr;
    }
    RenderSurfaceBase* depth = ResolveRenderSurface(setup.depth);
    setup.depth = depth != nullptr ? depth : d.GetBackBufferDepthSurface();
    d.SetRenderTargets(setup);
    return false;
}
WORKER_SIMPLE(ResolveColorSurface)
WORKER_SIMPLE(ResolveDepthSurface)
WORKER_COMMAND(SetBackBufferSurfaces)
{
    RenderSurfaceBase* color = ReadItem<RenderSurfaceBase*>(s);
    RenderSurfaceBase* depth = ReadItem<RenderSurfaceBase*>(s);
    ClientRenderSurface* colorRecord = ReadItem<ClientRenderSurface*>(s);
    ClientRenderSurface* depthRecord = ReadItem<ClientRenderSurface*>(s);
    ApplyBackBufferSurfaces(w.Device(), color, depth, colorRecord, depthRecord);
    return false;
}
WORKER_SIMPLE(SetRenderSurfaceOption)
WORKER_SIMPLE(GenerateMips)
WORKER_SIMPLE(RegisterNativeTexture)
WORKER_SIMPLE(UnregisterNativeTexture)
WORKER_COMMAND(UploadTexture2D)
{
    const UploadWordsPayload p = ReadItem<UploadWordsPayload>(s);
    const uint32_t* a = p.words;
    const void* data = w.ReadDataBlock(s, a[2], (a[8] & 1u) != 0);
    w.Device().UploadTexture2D(a[0], static_cast<int>(a[1]), static_cast<const uint8_t*>(data), a[2], static_cast<int>(a[3]), static_cast<int>(a[4]),
                               static_cast<int>(a[5]), static_cast<int>(a[6]), a[8]);
    w.FinishDataBlock(s);
    return false;
}
WORKER_COMMAND(UploadTextureSubData2D)
{
    const UploadWordsPayload p = ReadItem<UploadWordsPayload>(s);
    const uint32_t* a = p.words;
    const void* data = w.ReadDataBlock(s, a[1], false);
    w.Device().UploadTextureSubData2D(a[0], static_cast<const uint8_t*>(data), a[1], static_cast<int>(a[2]), static_cast<int>(a[3]),
                                      static_cast<int>(a[4]), static_cast<int>(a[5]), static_cast<int>(a[6]), static_cast<int>(a[7]));
    w.FinishDataBlock(s);
    return false;
}
WORKER_COMMAND(UploadTextureCube)
{
    const UploadWordsPayload p = ReadItem<UploadWordsPayload>(s);
    const uint32_t* a = p.words;
    const void* data = w.ReadDataBlock(s, a[1], (a[6] & 1u) != 0);
    w.Device().UploadTextureCube(a[0], static_cast<const uint8_t*>(data), a[1], static_cast<int>(a[2]), static_cast<int>(a[3]),
                                 static_cast<int>(a[4]), static_cast<int>(a[5]), a[6]);
    w.FinishDataBlock(s);
    return false;
}
WORKER_COMMAND(UploadTexture3D)
{
    const UploadWordsPayload p = ReadItem<UploadWordsPayload>(s);
    const uint32_t* a = p.words;
    const void* data = w.ReadDataBlock(s, a[1], (a[7] & 1u) != 0);
    w.Device().UploadTexture3D(a[0], static_cast<const uint8_t*>(data), a[1], static_cast<int>(a[2]), static_cast<int>(a[3]), static_cast<int>(a[4]),
                               static_cast<int>(a[5]), static_cast<int>(a[6]), a[7]);
    w.FinishDataBlock(s);
    return false;
}
WORKER_COMMAND(UploadTexture2DArray)
{
    const UploadArrayPayload p = ReadItem<UploadArrayPayload>(s);
    const int32_t* a = p.words;  // width, height, count, format, mips, flags
    const uint32_t size = static_cast<uint32_t>(p.elementSize * static_cast<uint64_t>(a[2]));
    const void* data = w.ReadDataBlock(s, size, (a[5] & 1) != 0);
    w.Device().UploadTexture2DArray(static_cast<TextureID>(p.texture), static_cast<const uint8_t*>(data), p.elementSize, a[0], a[1], a[2], a[3], a[4],
                                    static_cast<uint32_t>(a[5]));
    w.FinishDataBlock(s);
    return false;
}
WORKER_COMMAND(UploadTextureCubeArray)
{
    const UploadArrayPayload p = ReadItem<UploadArrayPayload>(s);
    const int32_t* a = p.words;  // width, count, format, mips, flags
    const uint32_t size = static_cast<uint32_t>(p.elementSize * static_cast<uint64_t>(a[1]) * 6u);
    const void* data = w.ReadDataBlock(s, size, (a[4] & 1) != 0);
    w.Device().UploadTextureCubeArray(static_cast<TextureID>(p.texture), static_cast<const uint8_t*>(data), p.elementSize, a[0], a[1], a[2], a[3],
                                      static_cast<uint32_t>(a[4]));
    w.FinishDataBlock(s);
    return false;
}
WORKER_SIMPLE(DeleteTexture)
WORKER_COMMAND(CreateSparseTexture)
{
    const SparseTexturePayload p = ReadItem<SparseTexturePayload>(s);
    w.Device().CreateSparseTexture(static_cast<TextureID>(p.args[0]), p.args[1], p.args[2], p.args[3], p.args[4], &p.result[0], &p.result[1]);
    w.SignalCommandDone();
    return false;
}
WORKER_COMMAND(UploadSparseTextureTile)
{
    const SparseTilePayload p = ReadItem<SparseTilePayload>(s);
    const void* data = p.size != 0 ? w.ReadDataBlock(s, static_cast<uint32_t>(p.size), false) : nullptr;
    w.Device().UploadSparseTextureTile(static_cast<TextureID>(p.texture), p.tileX, p.tileY, p.mip, static_cast<const uint8_t*>(data),
                                       static_cast<size_t>(p.size), p.rowPitch);
    if (p.size != 0)
        w.FinishDataBlock(s);
    return false;
}
WORKER_SIMPLE(CopyTexture)
WORKER_SIMPLE(CopyTextureElement)
WORKER_SIMPLE(CopyTextureRegion)
WORKER_SIMPLE(SetupFrame)
WORKER_SIMPLE(BeginFrame)
WORKER_SIMPLE(EndFrame)
WORKER_COMMAND(ExecuteDeviceCallback)
{
    GfxDeviceCallback callback = ReadCallback(s);
    if (callback != nullptr)
        callback(&w.Device(), 1);
    return false;
}
WORKER_COMMAND(PresentFrame)
{
    const PresentPayload p = ReadItem<PresentPayload>(s);
    if (p.index == -1)
        w.Device().PresentFrame();
    else
        w.Device().PresentFrameIndexed(p.index);
    if ((p.signal & 1u) != 0)
        w.SignalEvent(GfxDeviceWorker::kEventPresent);
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    w.SetPresentedFrame(p.presentNumber);
    s.ReadReleaseData();
    return false;
}
WORKER_COMMAND(ExecuteRegisteredDeviceCallbacks)
{
    const uint64_t count = ReadItem<uint64_t>(s);
    std::vector<GfxDeviceCallback> callbacks(count);
    if (count != 0)
        std::memcpy(callbacks.data(), ReadArrayItem<GfxDeviceCallback>(s, static_cast<uint32_t>(count)), count * sizeof(GfxDeviceCallback));
    else
        ReadArrayItem<GfxDeviceCallback>(s, 0);
    for (GfxDeviceCallback c : callbacks)
        if (c != nullptr)
            c(&w.Device(), 1);
    return false;
}
WORKER_COMMAND(HandleInvalidState)
{
    uint8_t* result = ReadItem<uint8_t*>(s);
    const bool ok = w.Device().HandleInvalidState();
    if (result != nullptr)
        *result = ok ? 1 : 0;
    w.SignalCommandDone();
    return false;
}
WORKER_SIMPLE_RELEASE(Flush)
WORKER_COMMAND(FinishRendering)
{
    w.Device().FinishRendering();
    s.ReadReleaseData();
    w.SignalCommandDone();
    return false;
}
WORKER_COMMAND(InsertCPUFence)
{
    (void)s;
    w.PassCPUFence();
    return false;
}
WORKER_SIMPLE(ImmediateVertex)
WORKER_SIMPLE(ImmediateNormal)
WORKER_SIMPLE(ImmediateColor)
WORKER_SIMPLE(ImmediateTexCoordAll)
WORKER_SIMPLE(ImmediateTexCoord)
WORKER_SIMPLE(ImmediateBegin)
WORKER_SIMPLE(ImmediateEnd)
WORKER_COMMAND(CaptureScreenshot)
{
    const ScreenshotPayload p = ReadItem<ScreenshotPayload>(s);
    const bool ok = w.Device().CaptureScreenshot(p.x, p.y, p.width, p.height, p.output);
    *p.result = ok ? 1 : 0;
    w.SignalCommandDone();
    return false;
}
WORKER_COMMAND(ReadbackImage)
{
    const ReadbackImagePayload p = ReadItem<ReadbackImagePayload>(s);
    const bool ok = w.Device().ReadbackImage(*p.image, p.args[0], p.args[1], p.args[2], p.args[3], p.args[4], p.args[5]);
    *p.result = ok ? 1 : 0;
    w.SignalCommandDone();
    return false;
}
WORKER_SIMPLE(GrabIntoRenderTexture)
WORKER_COMMAND(ApplyDefaultState)
{
    const bool flag = ReadItem<bool>(s);
    ClientRenderSurface* color = ReadItem<ClientRenderSurface*>(s);
    ClientRenderSurface* depth = ReadItem<ClientRenderSurface*>(s);
    w.Device().ApplyDefaultState(flag);
    RefreshBackBufferRecords(w.Device(), color, depth);
    w.SignalCommandDone();
    return false;
}
WORKER_SIMPLE(ResetFrameStats)
WORKER_COMMAND(BeginFrameStats)
{
    (void)s;
    w.Device().BeginFrameStats();
    GfxDeviceWorker::ResetIdleTicks();
    return false;
}
WORKER_COMMAND(EndFrameStats)
{
    (void)s;
    GfxDevice& d = w.Device();
    d.EndFrameStats();
    // Time spent waiting for commands is not render-thread work.
    const double idle = static_cast<double>(GfxDeviceWorker::GetIdleTicks()) / 1e9;
    GfxDeviceStats& stats = d.GetFrameStatsForWriting();
    stats.mainThreadFrameTime = static_cast<float>(stats.mainThreadFrameTime - idle);
    if (stats.mainThreadFrameTime < 0)
        stats.mainThreadFrameTime = 0;
    return false;
}
WORKER_SIMPLE(SaveFrameStats)
WORKER_SIMPLE(RestoreFrameStats)
WORKER_COMMAND(SynchronizeStats)
{
    (void)s;
    w.Device().SynchronizeStats();
    w.PublishFrameStats();
    return false;
}
WORKER_SIMPLE(SetUserDepthBias)
WORKER_SIMPLE(SetWireframe)
WORKER_COMMAND(Quit)
{
    (void)s;
    w.SignalCommandDone();
    return true;
}
WORKER_COMMAND(UpdateBuffer)
{
    GfxBuffer* buffer = ReadItem<GfxBuffer*>(s);
    const bool hasData = ReadItem<bool>(s);
    const uint32_t flags = ReadItem<uint32_t>(s);
    if (!hasData)
    {
        w.Device().UpdateBuffer(buffer, nullptr, flags);
        return false;
    }
    const void* data = w.ReadDataBlock(s, buffer->size, (flags & 1u) != 0);
    w.Device().UpdateBuffer(buffer, data, flags);
    w.FinishDataBlock(s);
    return false;
}
WORKER_SIMPLE(DeleteBuffer)
WORKER_COMMAND(UpdateBufferData)
{
    const BufferDataPayload p = ReadItem<BufferDataPayload>(s);
    if (p.hasData == 0)
    {
        w.Device().UpdateBufferData(p.buffer, nullptr, p.size);
        return false;
    }
    const void* data = w.ReadDataBlock(s, p.size, false);
    w.Device().UpdateBufferData(p.buffer, data, p.size);
    w.FinishDataBlock(s);
    return false;
}
WORKER_COMMAND(EndBufferWrite)
{
    const BufferWritePayload p = ReadItem<BufferWritePayload>(s);
    const uint32_t bytes = static_cast<uint32_t>(p.bytes);
    const void* data = w.ReadDataBlock(s, bytes, false);
    const uint64_t size = p.buffer->size;
    if (size < p.offset + p.bytes || size < p.offset || size < p.bytes)
    {
        ErrorString("Illegal offset/size in BeginBufferWrite()");
    }
    else if (void* target = w.Device().BeginBufferWrite(p.buffer, static_cast<uint32_t>(p.offset), bytes))
    {
        std::memcpy(target, data, bytes);
        w.Device().EndBufferWrite(p.buffer, bytes);
    }
    w.FinishDataBlock(s);
    return false;
}
WORKER_COMMAND(UpdateBufferRanges)
{
    const BufferRangesPayload p = ReadItem<BufferRangesPayload>(s);
    const uint32_t count = static_cast<uint32_t>(p.count);
    if ((p.flags & 1) != 0)
    {
        const GfxBufferRange* ranges = static_cast<const GfxBufferRange*>(w.ReadDataBlock(s, count * 16, true));
        w.Device().UpdateBufferRanges(p.buffer, ranges, p.count, static_cast<uint32_t>(p.firstByte), static_cast<uint32_t>(p.endByte));
        w.FinishDataBlock(s);
        return false;
    }
    const uint64_t total = ReadItem<uint64_t>(s);
    const uint8_t* block = static_cast<const uint8_t*>(w.ReadDataBlock(s, static_cast<uint32_t>(total), false));
    std::vector<GfxBufferRange> ranges(count);
    const uint8_t* bytes = block + count * 8u;
    for (uint32_t i = 0; i < count; ++i)
    {
        std::memcpy(&ranges[i].offset, block + i * 8u, 4);
        std::memcpy(&ranges[i].size, block + i * 8u + 4, 4);
        ranges[i].data = bytes;
        bytes += ranges[i].size;
    }
    w.Device().UpdateBufferRanges(p.buffer, ranges.data(), p.count, static_cast<uint32_t>(p.firstByte), static_cast<uint32_t>(p.endByte));
    w.FinishDataBlock(s);
    return false;
}
WORKER_COMMAND(DrawBuffers)
{
    const DrawBuffersPayload p = ReadItem<DrawBuffersPayload>(s);
    const VertexStreamSource* streams = ReadArrayItem<VertexStreamSource>(s, static_cast<uint32_t>(p.streamCount));
    const DrawBuffersRange* draws = ReadArrayItem<DrawBuffersRange>(s, static_cast<uint32_t>(p.drawCount));
    w.Device().DrawBuffers(p.indexBuffer, static_cast<uint32_t>(p.indexStride), streams, p.streamCount, draws, p.drawCount, p.declaration);
    return false;
}
WORKER_COMMAND(DrawBuffersIndirect)
{
    const DrawBuffersIndirectPayload p = ReadItem<DrawBuffersIndirectPayload>(s);
    const VertexStreamSource* streams = ReadArrayItem<VertexStreamSource>(s, static_cast<uint32_t>(p.streamCount));
    const DrawBuffersRange* draws = ReadArrayItem<DrawBuffersRange>(s, static_cast<uint32_t>(p.drawCount));
    w.Device().DrawBuffersIndirect(p.indexBuffer, static_cast<uint32_t>(p.indexStride), streams, p.streamCount, draws, p.drawCount, p.declaration,
                                   p.argsBufferID, p.argsOffset);
    s.ReadReleaseData();
    return false;
}
WORKER_COMMAND(CallDisplayList)
{
    ThreadedDisplayList* list = ReadItem<ThreadedDisplayList*>(s);
    list->ApplyStreamedPatches(s);
    w.RunDisplayListCommands(list->GetBytes().data(), static_cast<uint32_t>(list->GetBytes().size()));
    list->Release();
    return false;
}
WORKER_COMMAND(DynamicVBOChunk)
{
    const DynamicVBOChunkRecord record = ReadItem<DynamicVBOChunkRecord>(s);
    GfxDevice& device = w.Device();
    DynamicVBOChunk chunk;
    bool granted = false;
    if (device.IsValidState())
        granted = GetDynamicVBO(device).BeginChunk(record.vertexStride, record.vertexCount, record.indexStride, record.indexCount, record.renderMode,
                                                   chunk);
    // The bytes are always read: dropped when there is nowhere to put them.
    s.ReadChunked(granted ? chunk.vertices : nullptr, record.vertexCount * record.vertexStride, false, 4, kGfxStreamPieceSize);
    if (record.indexCount != 0)
        s.ReadChunked(granted ? chunk.indices : nullptr, record.indexCount * record.indexStride, false, 4, kGfxStreamPieceSize);
    if (granted)
        GetDynamicVBO(device).EndChunk(record.vertexCount, record.indexCount);
    return false;
}
WORKER_COMMAND(DynamicVBODrawChunk)
{
    VertexDeclaration* declaration = ReadItem<VertexDeclaration*>(s);
    if (w.Device().IsValidState())
        GetDynamicVBO(w.Device()).DrawChunk(declaration);
    return false;
}
WORKER_COMMAND(DynamicVBODeleteAllBuffers)
{
    GetDynamicVBO(w.Device()).ReleaseAllThreadPools();
    return false;
}
WORKER_COMMAND(EndRecording)
{
    s.ReadReleaseData();
    (void)w;
    return true;
}
WORKER_COMMAND(AllocRenderSurface)
{
    ClientRenderSurface* record = ReadItem<ClientRenderSurface*>(s);
    const bool isColor = ReadItem<bool>(s);
    record->real = w.Device().AllocRenderSurface(isColor);
    return false;
}
WORKER_COMMAND(CopyRenderSurfaceDesc)
{
    ClientRenderSurface* destination = ReadItem<ClientRenderSurface*>(s);
    ClientRenderSurface* source = ReadItem<ClientRenderSurface*>(s);
    if (destination->real != nullptr && source->real != nullptr)
        w.Device().CopyRenderSurfaceDesc(destination->real, source->real);
    return false;
}
WORKER_COMMAND(DeallocRenderSurface)
{
    ClientRenderSurface* record = ReadItem<ClientRenderSurface*>(s);
    if (record->real != nullptr)
        w.Device().DeallocRenderSurface(record->real);
    VIVOV_FREE(kMemGfxThread, record);
    return false;
}
WORKER_COMMAND(ReleaseThreadOwnership)
{
    (void)s;
    // The render thread takes the device back.
    w.Device().AcquireThreadOwnership();
    SetRealGfxDeviceThreadOwnership(CurrentThread::GetID());
    w.Device().SetDeviceThread(CurrentThread::GetID());
    w.SetOwnsDevice(true);
    w.SignalCommandDone();
    return false;
}
WORKER_COMMAND(AcquireThreadOwnership)
{
    (void)s;
    // The render thread lets the main thread have the device.
    w.Device().ReleaseThreadOwnership();
    w.SetOwnsDevice(false);
    w.SignalCommandDone();
    return false;
}
WORKER_SIMPLE(InvokePluginDeviceCallbacks)
WORKER_SIMPLE(IssuePluginCustomEvent)
WORKER_SIMPLE(IssuePluginEventAndData)
WORKER_SIMPLE(IssuePluginEvent)
WORKER_COMMAND(SetComputeBufferData)
{
    GfxBuffer* buffer = ReadItem<GfxBuffer*>(s);
    const uint64_t size = ReadItem<uint64_t>(s);
    const uint64_t offset = ReadItem<uint64_t>(s);
    const void* data = w.ReadDataBlock(s, static_cast<uint32_t>(size), false);
    w.Device().SetComputeBufferData(buffer, data, size, offset);
    w.FinishDataBlock(s);
    return false;
}
WORKER_SIMPLE_SIGNAL(GetComputeBufferData)
WORKER_SIMPLE(SetComputeBufferCounterValue)
WORKER_SIMPLE(CopyComputeBufferCount)
WORKER_SIMPLE(CopyBuffer)
WORKER_COMMAND(CreateAsyncReadbackData)
{
    ThreadedAsyncReadbackData* proxy = ReadItem<ThreadedAsyncReadbackData*>(s);
    proxy->real = w.Device().CreateAsyncReadbackData();
    return false;
}
WORKER_COMMAND(DeleteAsyncReadbackData)
{
    ThreadedAsyncReadbackData* proxy = ReadItem<ThreadedAsyncReadbackData*>(s);
    if (proxy->real != nullptr)
        w.Device().DeleteAsyncReadbackData(proxy->real);
    delete proxy;
    return false;
}
WORKER_COMMAND(RequestAsyncReadback)
{
    ThreadedAsyncReadbackData* proxy = ReadItem<ThreadedAsyncReadbackData*>(s);
    const AsyncReadbackDesc request = ReadItem<AsyncReadbackDesc>(s);
    const int32_t serial = ReadItem<int32_t>(s);
    if (proxy->real != nullptr)
    {
        w.Device().RequestAsyncReadback(proxy->real, request);
        __atomic_store_n(&proxy->mirroredStatus, proxy->real->status, __ATOMIC_RELEASE);
    }
    __atomic_store_n(&proxy->processedSerial, serial, __ATOMIC_RELEASE);
    return false;
}
WORKER_COMMAND(UpdateAsyncReadbackData)
{
    ThreadedAsyncReadbackData* proxy = ReadItem<ThreadedAsyncReadbackData*>(s);
    const bool wait = ReadItem<bool>(s);
    const int32_t serial = ReadItem<int32_t>(s);
    if (proxy->real != nullptr)
    {
        w.Device().UpdateAsyncReadbackData(proxy->real);
        __atomic_store_n(&proxy->mirroredStatus, proxy->real->status, __ATOMIC_RELEASE);
    }
    __atomic_store_n(&proxy->processedSerial, serial, __ATOMIC_RELEASE);
    if (wait)
        w.SignalCommandDone();
    return false;
}
WORKER_SIMPLE(SetRandomWriteTargetTexture)
WORKER_SIMPLE(SetRandomWriteTargetBuffer)
WORKER_SIMPLE(ClearRandomWriteTargets)
WORKER_COMMAND(CreateComputeProgram)
{
    const ComputeProgramPayload p = ReadItem<ComputeProgramPayload>(s);
    if (p.nameLength != 0)
        ReadStringItem(s, static_cast<uint32_t>(p.nameLength));
    const void* code = w.ReadDataBlock(s, static_cast<uint32_t>(p.codeSize), false);
    alignas(16) uint8_t status[64] = {};
    p.handle->real = w.Device().CreateComputeProgram(static_cast<const uint8_t*>(code), p.codeSize, *reinterpret_cast<ComputeProgramStatus*>(status));
    w.FinishDataBlock(s);
    return false;
}
WORKER_COMMAND(DestroyComputeProgram)
{
    ClientComputeProgram* handle = ReadItem<ClientComputeProgram*>(s);
    if (handle->real != nullptr)
        w.Device().DestroyComputeProgram(handle->real);
    delete handle;
    return false;
}
WORKER_COMMAND(ResolveComputeProgramResources)
{
    const ResolveComputePayload p = ReadItem<ResolveComputePayload>(s);
    if (ComputeProgram* real = ResolveArg(p.program))
        w.Device().ResolveComputeProgramResources(real, *p.kernel, p.constantBuffers, *p.resources, p.flags);
    w.SignalCommandDone();
    return false;
}
WORKER_COMMAND(CreateComputeConstantBuffers)
{
    const int32_t count = ReadItem<int32_t>(s);
    for (int32_t i = 0; i < count; ++i)
    {
        ClientComputeConstantBuffer* handle = ReadItem<ClientComputeConstantBuffer*>(s);
        ComputeConstantBuffer* real = nullptr;
        w.Device().CreateComputeConstantBuffers(1, &handle->size, &real);
        handle->real = real;
    }
    return false;
}
WORKER_COMMAND(DestroyComputeConstantBuffers)
{
    const int32_t count = ReadItem<int32_t>(s);
    for (int32_t i = 0; i < count; ++i)
    {
        ClientComputeConstantBuffer* handle = ReadItem<ClientComputeConstantBuffer*>(s);
        if (handle->real != nullptr)
            w.Device().DestroyComputeConstantBuffers(1, &handle->real);
        delete handle;
    }
    return false;
}
WORKER_COMMAND(UpdateComputeConstantBuffers)
{
    const int32_t count = ReadItem<int32_t>(s);
    const uint32_t dirtyMask = ReadItem<uint32_t>(s);
    std::vector<ComputeConstantBuffer*> handles(static_cast<size_t>(count));
    std::vector<uint32_t> offsets(static_cast<size_t>(count)), sizes(static_cast<size_t>(count));
    std::vector<int> bindPoints(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
    {
        const ComputeBufferUpdateEntry e = ReadItem<ComputeBufferUpdateEntry>(s);
        handles[size_t(i)] = e.handle != nullptr ? static_cast<ClientComputeConstantBuffer*>(e.handle)->real : nullptr;
        offsets[size_t(i)] = static_cast<uint32_t>(e.offset);
        sizes[size_t(i)] = static_cast<uint32_t>(e.size);
        bindPoints[size_t(i)] = e.bindPoint;
    }
    const uint64_t dataSize = ReadItem<uint64_t>(s);
    const void* data = w.ReadDataBlock(s, static_cast<uint32_t>(dataSize), false);
    w.Device().UpdateComputeConstantBuffers(count, handles.data(), dirtyMask, static_cast<const uint8_t*>(data), offsets.data(), sizes.data(),
                                            bindPoints.data());
    w.FinishDataBlock(s);
    return false;
}
WORKER_SIMPLE(SetActiveComputeProgram)
WORKER_SIMPLE(DispatchComputeProgram)
WORKER_SIMPLE(DispatchComputeProgramIndirect)
WORKER_SIMPLE(DrawNullGeometry)
WORKER_SIMPLE(DrawNullGeometryIndirect)
WORKER_SIMPLE(DrawIndexedNullGeometry)
WORKER_SIMPLE(DrawIndexedNullGeometryIndirect)
WORKER_SIMPLE(DestroyGpuProgram)
WORKER_SIMPLE(SelectStereoBackBuffer)
WORKER_SIMPLE(DiscardCurrentRenderTarget)
WORKER_SIMPLE(SetSinglePassStereo)
WORKER_SIMPLE(SetStereoEyeTexture)
WORKER_COMMAND(BeginRenderPassImpl)
{
    RenderPassSetup& pass = WorkerRenderPass();
    pass.subPasses.clear();
    pass.attachments.clear();
    const uint64_t subPassCount = ReadItem<uint64_t>(s);
    for (uint64_t i = 0; i < subPassCount; ++i)
    {
        RenderPassSubPass sub;
        const uint64_t k = ReadItem<uint64_t>(s);
        const int32_t* inputs = ReadArrayItem<int32_t>(s, static_cast<uint32_t>(k));
        for (uint64_t j = 0; j < k; ++j)
            sub.inputs.push_back(inputs[j]);
        const uint64_t m = ReadItem<uint64_t>(s);
        const int32_t* colors = ReadArrayItem<int32_t>(s, static_cast<uint32_t>(m));
        for (uint64_t j = 0; j < m; ++j)
            sub.colors.push_back(colors[j]);
        sub.readOnlyDepth = ReadItem<bool>(s);
        pass.subPasses.push_back(sub);
    }
    const uint64_t attachmentCount = ReadItem<uint64_t>(s);
    const RenderPassAttachment* attachments = ReadArrayItem<RenderPassAttachment>(s, static_cast<uint32_t>(attachmentCount));
    for (uint64_t i = 0; i < attachmentCount; ++i)
    {
        RenderPassAttachment a = attachments[i];
        a.surface = ResolveRenderSurface(a.surface);
        pass.attachments.push_back(a);
    }
    pass.depthAttachment = ReadItem<int32_t>(s);
    w.Device().BeginRenderPassImpl(pass);
    s.ReadReleaseData();
    return false;
}
WORKER_COMMAND(BeginSubPassImpl)
{
    w.Device().BeginSubPassImpl();
    s.ReadReleaseData();
    return false;
}
WORKER_COMMAND(EndRenderPassImpl)
{
    w.Device().EndRenderPassImpl(WorkerRenderPass());
    s.ReadReleaseData();
    return false;
}
WORKER_COMMAND(WorkerReserved10202)
{
    (void)w;
    (void)s;
    return false;
}
WORKER_COMMAND(RunNestedStream)
{
    ThreadedStreamBuffer* nested = ReadItem<ThreadedStreamBuffer*>(s);
    if (nested != nullptr)
    {
        while (!w.RunGfxCommand(*nested))
        {
        }
    }
    return false;
}
WORKER_COMMAND(EndNestedStream)
{
    (void)w;
    (void)s;
    return true;
}
WORKER_COMMAND(CreateGpuProgram)
{
    (void)s;
    w.ServiceGpuProgramRequests();
    return false;
}
WORKER_COMMAND(SetTextureName)
{
    const int32_t texture = ReadItem<int32_t>(s);
    const int32_t n = ReadItem<int32_t>(s);
    const char* name = ReadStringItem(s, static_cast<uint32_t>(n));
    w.Device().SetTextureName(static_cast<TextureID>(texture), name);
    return false;
}
WORKER_COMMAND(SetRenderSurfaceName)
{
    const NamePayload p = ReadItem<NamePayload>(s);
    const char* name = ReadStringItem(s, static_cast<uint32_t>(p.length));
    w.Device().SetRenderSurfaceName(ResolveRenderSurface(static_cast<RenderSurfaceBase*>(p.object)), name);
    return false;
}
WORKER_COMMAND(SetBufferName)
{
    const NamePayload p = ReadItem<NamePayload>(s);
    const char* name = ReadStringItem(s, static_cast<uint32_t>(p.length));
    w.Device().SetBufferName(static_cast<GfxBuffer*>(p.object), name);
    return false;
}
WORKER_COMMAND(SetGpuProgramName)
{
    const NamePayload p = ReadItem<NamePayload>(s);
    const char* name = ReadStringItem(s, static_cast<uint32_t>(p.length));
    w.Device().SetGpuProgramName(static_cast<GpuProgram*>(p.object), name);
    return false;
}
WORKER_COMMAND(SetDisplayRenderTarget)
{
    const int32_t target = ReadItem<int32_t>(s);
    ClientRenderSurface* color = ReadItem<ClientRenderSurface*>(s);
    ClientRenderSurface* depth = ReadItem<ClientRenderSurface*>(s);
    w.Device().SetDisplayRenderTarget(target);
    RefreshBackBufferRecords(w.Device(), color, depth);
    return false;
}
WORKER_SIMPLE(SetAsyncComputeQueue)
WORKER_COMMAND(WaitOnGPUFence)
{
    GPUFence* fence = ReadItem<GPUFence*>(s);
    const int32_t stage = ReadItem<int32_t>(s);
    w.Device().WaitOnGPUFence(ResolveGPUFence(fence), stage);
    ReleaseClientGPUFence(reinterpret_cast<ClientGPUFence*>(fence));
    s.ReadReleaseData();
    return false;
}
WORKER_COMMAND(InsertGPUFence)
{
    GPUFence* fence = ReadItem<GPUFence*>(s);
    const int32_t stage = ReadItem<int32_t>(s);
    w.Device().InsertGPUFence(ResolveGPUFence(fence), stage);
    ReleaseClientGPUFence(reinterpret_cast<ClientGPUFence*>(fence));
    s.ReadReleaseData();
    return false;
}

constexpr WorkerCommandFunction kWorkerCommands[kGfxCommandCount] = {
#define VIVOV_GFX_WORKER_ENTRY(code, name, end) &RunCommand<code>,
    VIVOV_GFX_COMMANDS(VIVOV_GFX_WORKER_ENTRY)
#undef VIVOV_GFX_WORKER_ENTRY
};
} // namespace gfx_worker

void ApplyBackBufferSurfaces(GfxDevice& d, RenderSurfaceBase* color, RenderSurfaceBase* depth, ClientRenderSurface* colorRecord,
                             ClientRenderSurface* depthRecord)
{
    RenderSurfaceBase* realColor = ResolveRenderSurface(color);
    RenderSurfaceBase* realDepth = ResolveRenderSurface(depth);
    d.SetBackBufferSurfaces(realColor, realDepth);
    gfx_worker::RefreshBackBufferRecords(d, colorRecord, depthRecord);
    if (realColor != nullptr && colorRecord != nullptr && colorRecord->real != nullptr && colorRecord->real != realColor)
        d.CopyRenderSurfaceDesc(colorRecord->real, realColor);
    if (realDepth != nullptr && depthRecord != nullptr && depthRecord->real != nullptr && depthRecord->real != realDepth)
        d.CopyRenderSurfaceDesc(depthRecord->real, realDepth);
    if (colorRecord != nullptr && colorRecord->real != nullptr)
        colorRecord->real->isBackBuffer = 1;
    if (depthRecord != nullptr && depthRecord->real != nullptr)
        depthRecord->real->isBackBuffer = 1;
}

bool RunWorkerCommand(int32_t code, GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    return gfx_worker::kWorkerCommands[code - kGfxCommandFirst](worker, stream);
}
