// The Metal device's reads of rendered pixels (screenshots, image reads, grabs), asynchronous
// readback, compute programs and compute buffers, and the final blitter.
#include <algorithm>
#include <cstring>
#include <sched.h>

#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/MetalCaps.h"
#include "Runtime/GfxDevice/metal/MetalConstantBuffers.h"
#include "Runtime/GfxDevice/metal/MetalPixelFormats.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/TextureDecompression.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
struct PixelRead
{
    int width = 0, height = 0, pitch = 0, format = 0;
    std::vector<uint8_t> bytes;
};

mtl::Texture* SourceTexture(RenderSurfaceBase* surface)
{
    auto* s = static_cast<RenderSurfaceMetal*>(surface);
    if (s == nullptr)
        return nullptr;
    return s->resolvedTexture ? s->resolvedTexture.Get() : s->texture.Get();
}

// Reads a rectangle (engine rows count from the bottom) of the surface's texture after the GPU has
// finished drawing it.
bool ReadPixelsToImage(GfxDeviceMetal& device, RenderSurfaceBase* surface, int x, int y, int width, int height, PixelRead& out)
{
    MetalCommandState& cmd = device.Cmd();
    if (cmd.targets.colorCount > 0 && cmd.targets.colors[0] != nullptr)
    {
        cmd.targets.colors[0]->loadAction = 0;
        cmd.targets.colorLoad[0] = 0;
    }
    if (cmd.targets.depth != nullptr)
    {
        cmd.targets.depth->loadAction = 0;
        cmd.targets.depthLoad = 0;
    }
    mtl::Ref<mtl::Texture> texture = mtl::Share(SourceTexture(surface));
    device.EndRenderPass(true);
    device.Commit(2);
    if (!texture)
        return false;
    const int surfaceHeight = static_cast<int>(texture->height());
    if (!device.GetInvertProjectionMatrix())
        y = surfaceHeight - y - height;
    out.format = TextureFormatForMetalPixelFormat(texture->pixelFormat());
    out.width = width;
    out.height = height;
    out.pitch = width * static_cast<int>(GetBytesFromTextureFormat(out.format));
    out.bytes.assign(static_cast<size_t>(out.pitch) * static_cast<size_t>(height), 0);
    if (x < 0 || y < 0 || x + width > static_cast<int>(texture->width()) || y + height > surfaceHeight)
        return true;
    uint32_t slice = 0;
    if (surface != nullptr && surface->dimension == 4 && cmd.targets.cubeFace >= 0)
        slice = static_cast<uint32_t>(std::min(cmd.targets.cubeFace, 5));
    texture->getBytes(out.bytes.data(), static_cast<size_t>(out.pitch), 0,
                      mtl::MakeRegion(static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(width), static_cast<uint32_t>(height)), 0, slice);
    return true;
}

// Flips the rows and converts into the destination image.
void CopyIntoImage(const PixelRead& read, const ImageView& destination)
{
    ImageView source(read.width, read.height, read.pitch, read.format, const_cast<uint8_t*>(read.bytes.data()));
    ImageBlit(destination, 0, 0, source, kImageBlitCopy, true);
}
} // namespace

bool GfxDeviceMetal::CaptureScreenshot(int x, int y, int width, int height, uint8_t* rgba32)
{
    if (rgba32 == nullptr || width <= 0 || height <= 0)
        return false;
    PixelRead read;
    ReadPixelsToImage(*this, &m_BackColor, x, y, width, height, read);
    CopyIntoImage(read, ImageView(width, height, width * 4, 4, rgba32));
    EnsureCommandBuffer();
    return true;
}

bool GfxDeviceMetal::ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destinationX, int destinationY)
{
    RenderSurfaceBase* surface = m_Cmd.targets.colorCount > 0 ? m_Cmd.targets.colors[0] : nullptr;
    if (surface == nullptr)
        return false;
    int surfaceWidth = surface->width, surfaceHeight = surface->height;
    if (mtl::Texture* t = SourceTexture(surface))
    {
        surfaceWidth = static_cast<int>(t->width());
        surfaceHeight = static_cast<int>(t->height());
    }
    if (x < 0 || y < 0 || width < 0 || height < 0 || x + width > surfaceWidth || y + height > surfaceHeight)
    {
        ErrorString("Reading pixels out of bounds of the current active render texture");
        return false;
    }
    if ((surface->flags & kSurfaceMemoryless) != 0)
        return false;
    // The destination rectangle must lie inside the image.
    if (destinationX < 0 || destinationY < 0 || destinationX + width > image.GetWidth() || destinationY + height > image.GetHeight() || image.GetData() == nullptr)
    {
        ErrorString("Reading pixels out of bounds of the destination image");
        return false;
    }
    PixelRead read;
    ReadPixelsToImage(*this, surface, x, y, width, height, read);
    ImageView destination = ImageView::SubView(image, destinationX, destinationY, width, height);
    CopyIntoImage(read, destination);
    EnsureCommandBuffer();
    return true;
}

void GfxDeviceMetal::GrabIntoRenderTexture(RenderSurfaceBase* colorDst, RenderSurfaceBase* depthDst, int x, int y, int width, int height)
{
    (void)depthDst;
    EnsureRenderPass();
    auto* dst = static_cast<RenderSurfaceMetal*>(colorDst);
    RenderSurfaceBase* surface = m_Cmd.targets.colorCount > 0 ? m_Cmd.targets.colors[0] : nullptr;
    mtl::Texture* source = SourceTexture(surface);
    if (!m_Cmd.renderEncoder || dst == nullptr || !dst->texture || source == nullptr)
        return;
    auto* depth = static_cast<RenderSurfaceMetal*>(m_Cmd.targets.depth);
    if (depth != nullptr && (depth->flags & kSurfaceMemoryless) != 0)
        return;
    surface->loadAction = 0;
    m_Cmd.targets.colorLoad[0] = 0;
    if (depth != nullptr)
    {
        depth->loadAction = 0;
        m_Cmd.targets.depthLoad = 0;
    }
    if (source->pixelFormat() == dst->texture->pixelFormat())
    {
        EndRenderPass(true);
        mtl::Ref<mtl::BlitCommandEncoder> blit = GetBlitEncoder();
        if (blit)
        {
            const int sy = static_cast<int>(source->height()) - y - height;
            if (x >= 0 && sy >= 0 && width > 0 && height > 0)
                blit->copyTexture(source, 0, 0, {static_cast<uint32_t>(x), static_cast<uint32_t>(sy), 0},
                                  {static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1}, dst->texture.Get(), 0, 0, {0, 0, 0});
            blit->endEncoding();
        }
    }
    else if (x == 0 && y == 0 && IsMetalColorRenderFormat(dst->texture->pixelFormat()) && static_cast<int>(dst->texture->width()) == width &&
             static_cast<int>(dst->texture->height()) == height)
        CopyTexture(surface->textureID, dst->textureID);
    else
    {
        // Through memory: the pixels are converted into the destination's own format (not always
        // half-float RGBA, which other formats would misread).
        PixelRead read;
        ReadPixelsToImage(*this, surface, x, y, width, height, read);
        const int dstFormat = TextureFormatForMetalPixelFormat(dst->texture->pixelFormat());
        const int pitch = GetRowBytesFromWidthAndFormat(width, dstFormat);
        std::vector<uint8_t> converted(static_cast<size_t>(pitch) * static_cast<size_t>(height));
        ImageBlit(ImageView(width, height, pitch, dstFormat, converted.data()), 0, 0,
                  ImageView(read.width, read.height, read.pitch, read.format, read.bytes.data()), kImageBlitCopy, false);
        dst->texture->replaceRegion(mtl::Region{{0, 0, 0}, {std::min<uint32_t>(width, dst->texture->width()), std::min<uint32_t>(height, dst->texture->height()), 1}}, 0,
                                    0, converted.data(), static_cast<size_t>(pitch), converted.size());
        EnsureCommandBuffer();
    }
    EndRenderPass(true);
}

// ---- asynchronous readback ----

namespace
{
// A request's completion writes into the caller's memory; the record remembers whether it is
// still pending so deleting it waits for the GPU instead of racing the handler.
struct AsyncRecord : AsyncReadbackDataMetal
{
    std::atomic<int32_t> atomicStatus{kNoResult};
};
} // namespace

AsyncReadbackData* GfxDeviceMetal::CreateAsyncReadbackData()
{
    return new AsyncRecord();
}

void GfxDeviceMetal::DeleteAsyncReadbackData(AsyncReadbackData*& data)
{
    if (data == nullptr)
        return;
    auto* record = static_cast<AsyncRecord*>(data);
    // A pending request is finished first: its handler writes into this record.
    if (record->atomicStatus.load() == 1)
    {
        Commit(2);
        EnsureCommandBuffer();
    }
    delete record;
    data = nullptr;
}

void GfxDeviceMetal::RequestAsyncReadback(AsyncReadbackData* data, const AsyncReadbackDesc& request)
{
    if (data == nullptr)
        return;
    auto* record = static_cast<AsyncRecord*>(data);
    EndRenderPass(false);
    if (request.kind < 0 || request.kind > 5 || request.destination == nullptr)
    {
        record->status = record->atomicStatus = GfxAsyncReadbackData::kNoResult;
        return;
    }
    const AsyncReadbackDesc r = request;
    if (r.kind == 0)
    {
        BufferMetal* buffer = FindComputeBuffer(r.resourceID);
        if (buffer == nullptr || !buffer->storage.buffer)
            return;
        buffer->storage.frame = static_cast<int32_t>(GetMetalCurrentFrame());
        if (r.x < 0 || r.width <= 0 || static_cast<uint64_t>(r.x) + static_cast<uint64_t>(r.width) > buffer->desc.size)
            return;
        mtl::Ref<mtl::Buffer> staging = MTLDevice().newBuffer(static_cast<size_t>(r.width), 0);
        mtl::Ref<mtl::BlitCommandEncoder> blit = GetBlitEncoder();
        if (!staging || !blit)
            return;
        blit->copyBuffer(buffer->storage.buffer.Get(), buffer->GPUOffset() + static_cast<uint64_t>(r.x), staging.Get(), 0, static_cast<size_t>(r.width));
        blit->endEncoding();
        m_Cmd.commandBuffer->addCompletedHandler([record, staging, r](mtl::CommandBuffer*) {
            std::memcpy(r.destination, staging->contents(), static_cast<size_t>(r.width));
            record->status = 0;
            record->atomicStatus.store(0);
        });
    }
    else
    {
        TextureEntryMetal* e = GetMetalTextureEntry(r.resourceID);
        if (e == nullptr || !e->texture)
            return;
        mtl::Ref<mtl::Texture> texture = mtl::Share(e->SamplingTexture());
        uint32_t slices = 1;
        if (r.kind == 2)
            slices = texture->depth() * texture->arrayLength();
        else if (texture->textureType() == mtl::TextureType1DArray || texture->textureType() == mtl::TextureType2DArray)
            slices = texture->arrayLength();
        else if (texture->textureType() == mtl::TextureTypeCube)
            slices = 6;
        if (r.x < 0 || r.y < 0 || r.width <= 0 || r.height <= 0 || r.firstSlice < 0 || r.sliceCount <= 0 || r.mipLevel < 0 ||
            static_cast<uint32_t>(r.mipLevel) >= texture->mipmapLevelCount() || static_cast<uint32_t>(r.x + r.width) > texture->LevelWidth(r.mipLevel) ||
            static_cast<uint32_t>(r.y + r.height) > texture->LevelHeight(r.mipLevel) || static_cast<uint32_t>(r.firstSlice + r.sliceCount) > slices)
            return;
        const uint32_t bpp = MetalPixelFormatBytesPerPixel(texture->pixelFormat());
        if (bpp == 0)
            return;
        const size_t rowBytes = static_cast<size_t>(bpp) * static_cast<size_t>(r.width);
        const size_t imageBytes = rowBytes * static_cast<size_t>(r.height);
        mtl::Ref<mtl::Buffer> staging = MTLDevice().newBuffer(imageBytes * static_cast<size_t>(r.sliceCount), 0);
        mtl::Ref<mtl::BlitCommandEncoder> blit = GetBlitEncoder();
        if (!staging || !blit)
            return;
        if (r.kind == 2)
            blit->copyTextureToBuffer(texture.Get(), 0, static_cast<uint32_t>(r.mipLevel),
                                      {static_cast<uint32_t>(r.x), static_cast<uint32_t>(r.y), static_cast<uint32_t>(r.firstSlice)},
                                      {static_cast<uint32_t>(r.width), static_cast<uint32_t>(r.height), static_cast<uint32_t>(r.sliceCount)}, staging.Get(), 0,
                                      rowBytes, imageBytes);
        else
            for (int s = 0; s < r.sliceCount; ++s)
                blit->copyTextureToBuffer(texture.Get(), static_cast<uint32_t>(r.firstSlice + s), static_cast<uint32_t>(r.mipLevel),
                                          {static_cast<uint32_t>(r.x), static_cast<uint32_t>(r.y), 0},
                                          {static_cast<uint32_t>(r.width), static_cast<uint32_t>(r.height), 1}, staging.Get(), imageBytes * s, rowBytes, imageBytes);
        blit->endEncoding();
        const int sourceFormat = TextureFormatForMetalPixelFormat(texture->pixelFormat());
        m_Cmd.commandBuffer->addCompletedHandler([record, staging, r, sourceFormat, rowBytes, imageBytes](mtl::CommandBuffer*) {
            const int32_t destinationPitch = GetRowBytesFromWidthAndFormat(r.width, r.destinationFormat);
            for (int s = 0; s < r.sliceCount; ++s)
            {
                ImageView from(r.width, r.height, static_cast<int32_t>(rowBytes), sourceFormat, staging->contents() + imageBytes * s);
                ImageView to(r.width, r.height, destinationPitch, r.destinationFormat,
                             static_cast<uint8_t*>(r.destination) + static_cast<size_t>(destinationPitch) * r.height * s);
                ImageBlit(to, 0, 0, from, kImageBlitCopy, false);
            }
            record->status = 0;
            record->atomicStatus.store(0);
        });
    }
    record->status = 1;
    record->atomicStatus.store(1);
    Commit(0);
    EnsureCommandBuffer();
    // A completion that ran during the commit has already finished the request.
    if (record->atomicStatus.load() == 0)
        record->status = 0;
}

void GfxDeviceMetal::WaitAsyncReadback(AsyncReadbackData* data, int wait)
{
    if (data == nullptr)
        return;
    auto* record = static_cast<AsyncRecord*>(data);
    if (record->atomicStatus.load() == 1 && (wait & 1) != 0)
        while (record->atomicStatus.load() != 0)
            sched_yield();
    record->status = record->atomicStatus.load();
}

// ---- compute ----

void GfxDeviceMetal::SetComputeBufferData(GfxBuffer* buffer, const void* data, size_t size, size_t offset)
{
    auto* b = static_cast<BufferMetal*>(buffer);
    if (b == nullptr || data == nullptr)
        return;
    WaitForCommandBuffer(*b, b->lastWriter);
    WaitForCommandBuffer(*b, b->lastCounterUser);
    if (offset + size > b->desc.size)
        return;
    void* address = BeginBufferWrite(b, static_cast<uint32_t>(b->dataOffset + offset), static_cast<uint32_t>(size));
    if (address != nullptr)
        std::memcpy(address, data, size);
    b->storage.frame = static_cast<int32_t>(GetMetalCurrentFrame());
    b->writeOffset = b->writeLength = -1;
}

void GfxDeviceMetal::GetComputeBufferData(GfxBuffer* buffer, void* destination, size_t size, size_t offset)
{
    auto* b = static_cast<BufferMetal*>(buffer);
    if (b == nullptr || destination == nullptr)
        return;
    WaitForCommandBuffer(*b, b->lastWriter);
    if (b->storage.contents == nullptr || offset >= b->desc.size)
        return;
    const size_t n = std::min<size_t>(size, b->desc.size - offset);
    std::memcpy(destination, b->storage.contents + b->storage.offset + b->dataOffset + offset, n);
}

void GfxDeviceMetal::SetComputeBufferCounterValue(GfxBuffer* buffer, uint32_t value)
{
    auto* b = static_cast<BufferMetal*>(buffer);
    if (b == nullptr || !b->hasCounter)
        return;
    WaitForCommandBuffer(*b, b->lastCounterUser);
    void* address = BeginBufferWrite(b, 0, 4);
    if (address != nullptr)
        std::memcpy(address, &value, 4);
    b->storage.frame = static_cast<int32_t>(GetMetalCurrentFrame());
    b->writeOffset = b->writeLength = -1;
}

void GfxDeviceMetal::CopyComputeBufferCount(GfxBuffer* source, GfxBuffer* destination, uint32_t offset)
{
    auto* s = static_cast<BufferMetal*>(source);
    auto* d = static_cast<BufferMetal*>(destination);
    if (s == nullptr || d == nullptr || !s->storage.buffer || !d->storage.buffer)
        return;
    EndRenderPass(true);
    mtl::Ref<mtl::BlitCommandEncoder> blit = GetBlitEncoder();
    if (!blit)
        return;
    blit->copyBuffer(s->storage.buffer.Get(), s->storage.offset, d->storage.buffer.Get(), d->GPUOffset() + offset, 4);
    blit->endEncoding();
    d->lastWriter = m_Cmd.commandBuffer;
}

void GfxDeviceMetal::CopyBuffer(GfxBuffer* source, GfxBuffer* destination)
{
    auto* s = static_cast<BufferMetal*>(source);
    auto* d = static_cast<BufferMetal*>(destination);
    if (s == nullptr || d == nullptr || !s->storage.buffer || !d->storage.buffer)
        return;
    EndRenderPass(true);
    mtl::Ref<mtl::BlitCommandEncoder> blit = GetBlitEncoder();
    if (!blit)
        return;
    blit->copyBuffer(s->storage.buffer.Get(), s->GPUOffset(), d->storage.buffer.Get(), d->GPUOffset(), std::min(s->desc.size, d->desc.size));
    blit->endEncoding();
    d->lastWriter = m_Cmd.commandBuffer;
}

mtl::ComputePipelineState* GfxDeviceMetal::GetComputePipelineState(mtl::Function* function)
{
    auto it = m_ComputePipelines.find(function);
    if (it != m_ComputePipelines.end())
        return it->second.Get();
    mtl::ComputePipelineDescriptor d;
    d.computeFunction = mtl::Share(function);
    if (GetGraphicsCapsMetal().functionLabels && function != nullptr)
        d.label = function->label;
    mtl::Ref<mtl::Error> error;
    mtl::Ref<mtl::ComputePipelineState> state =
        GetGraphicsCapsMetal().computeReflectionPipelines ? MTLDevice().newComputePipelineState(d, error) : MTLDevice().newComputePipelineState(function, error);
    if (!state)
        PrintConsole("Metal: Error creating compute pipeline state: %s\n%s\n", error ? error->localizedDescription.c_str() : "",
                     error ? error->localizedFailureReason.c_str() : "");
    mtl::ComputePipelineState* raw = state.Get();
    m_ComputePipelines.emplace(function, std::move(state));
    // The map's key names the function: the entry keeps it alive.
    if (function != nullptr)
        function->Retain();
    return raw;
}

ComputeProgram* GfxDeviceMetal::CreateComputeProgram(const uint8_t* code, size_t size, ComputeProgramStatus& status)
{
    (void)status;
    if ((GetGraphicsCaps().shaderCaps & kShaderCapsCompute) == 0 || code == nullptr || size < 12)
        return nullptr;
    const size_t sourceLength = size - 12;
    mtl::Ref<mtl::Library> library = CompileMetalLibrary(reinterpret_cast<const char*>(code), sourceLength, GpuProgramMetal::kNoRemap);
    if (!library)
    {
        PrintConsole("Metal: Failed to create compute library\n");
        return nullptr;
    }
    mtl::Ref<mtl::Function> function = library->newFunctionWithName("computeMain");
    if (!function)
    {
        PrintConsole("Metal: Failed to get shader entry point\n");
        return nullptr;
    }
    mtl::ComputePipelineState* state = GetComputePipelineState(function.Get());
    if (state == nullptr)
        return nullptr;
    uint32_t group[3];
    std::memcpy(group, code + sourceLength, 12);
    const uint64_t threads = static_cast<uint64_t>(group[0]) * group[1] * group[2];
    if (threads > state->maxTotalThreadsPerThreadgroup)
    {
        PrintConsole("Metal: Compute shader (%s) has %d threads in a threadgroup which is more than the supported max of %d in this device\n",
                     function->label.c_str(), static_cast<int>(threads), static_cast<int>(state->maxTotalThreadsPerThreadgroup));
        // Every dispatch of such a program would fail on the GPU: it is not handed out.
        return nullptr;
    }
    auto* program = new ComputeProgramMetal();
    program->function = function;
    std::memcpy(program->threadGroup, group, 12);
    return reinterpret_cast<ComputeProgram*>(program);
}

void GfxDeviceMetal::DestroyComputeProgram(ComputeProgram*& program)
{
    if (program == nullptr)
        return;
    auto* p = reinterpret_cast<ComputeProgramMetal*>(program);
    auto it = m_ComputePipelines.find(p->function.Get());
    if (it != m_ComputePipelines.end())
    {
        mtl::Function* key = const_cast<mtl::Function*>(it->first);
        m_ComputePipelines.erase(it);
        key->Release();
    }
    delete p;
    program = nullptr;
}

void GfxDeviceMetal::DispatchComputeProgram(ComputeProgram* program, uint32_t x, uint32_t y, uint32_t z)
{
    if (program == nullptr)
        return;
    auto* p = reinterpret_cast<ComputeProgramMetal*>(program);
    mtl::ComputePipelineState* state = GetComputePipelineState(p->function.Get());
    mtl::ComputeCommandEncoder* encoder = GetComputeEncoder();
    if (state == nullptr || encoder == nullptr)
        return;
    if (state != m_ComputePipelineSet)
    {
        encoder->setComputePipelineState(state);
        m_ComputePipelineSet = state;
    }
    encoder->dispatchThreadgroups({x, y, z}, {p->threadGroup[0], p->threadGroup[1], p->threadGroup[2]});
    m_ComputePipelineSet = nullptr;
    EndComputeEncoder();
}

void GfxDeviceMetal::DispatchComputeProgramIndirect(ComputeProgram* program, GfxBuffer* arguments, uint32_t offset)
{
    auto* args = static_cast<BufferMetal*>(arguments);
    if (program == nullptr || args == nullptr || !args->storage.buffer)
        return;
    auto* p = reinterpret_cast<ComputeProgramMetal*>(program);
    args->storage.frame = static_cast<int32_t>(GetMetalCurrentFrame());
    mtl::ComputePipelineState* state = GetComputePipelineState(p->function.Get());
    mtl::ComputeCommandEncoder* encoder = GetComputeEncoder();
    if (state == nullptr || encoder == nullptr)
        return;
    encoder->setComputePipelineState(state);
    const mtl::Size threads{p->threadGroup[0], p->threadGroup[1], p->threadGroup[2]};
    if (GetGraphicsCapsMetal().gpuIndirectDraws)
        encoder->dispatchThreadgroupsIndirect(args->storage.buffer.Get(), args->GPUOffset() + offset, threads);
    else
    {
        uint32_t groups[3] = {0, 0, 0};
        const uint64_t at = args->GPUOffset() + offset;
        if (at + 12 <= args->storage.buffer->length())
            std::memcpy(groups, args->storage.buffer->Bytes().data() + at, 12);
        if (groups[0] != 0 || groups[1] != 0 || groups[2] != 0)
            encoder->dispatchThreadgroups({groups[0], groups[1], groups[2]}, threads);
    }
    EndComputeEncoder();
}

void GfxDeviceMetal::InvalidateState()
{
    GfxDeviceMetalBase::InvalidateState();
    m_ComputeProgram = nullptr;
    m_ComputePipelineSet = nullptr;
}

void GfxDeviceMetal::SetActiveComputeProgram(ComputeProgram* program)
{
    if (program == nullptr)
        return;
    EndRenderPass(true);
    EndComputeEncoder();
    EnsureCommandBuffer();
    GetComputeEncoder();
    InvalidateState();
    m_ComputeProgram = reinterpret_cast<ComputeProgramMetal*>(program);
    m_ComputePipelineSet = nullptr;
}

void GfxDeviceMetal::UpdateComputeConstantBuffers(int count, ComputeConstantBuffer** handles, uint32_t dirtyMask, const uint8_t* data,
                                                  const uint32_t* offsets, const uint32_t* sizes, const int* bindPoints)
{
    (void)handles;
    (void)dirtyMask;
    if (data == nullptr || offsets == nullptr || sizes == nullptr || bindPoints == nullptr)
        return;
    MetalConstantBufferManager& constants = Constants();
    bool any = false;
    for (int i = 0; i < count; ++i)
    {
        if (bindPoints[i] < 0)
            continue;
        if (!any)
            constants.ResetBindings();
        any = true;
        constants.AddBinding((static_cast<uint64_t>(sizes[i]) << 32) | static_cast<uint32_t>(i), sizes[i], false, 0, bindPoints[i]);
    }
    if (!any)
        return;
    for (int i = 0; i < count; ++i)
        if (bindPoints[i] >= 0)
            constants.SetData(constants.FindBinding((static_cast<uint64_t>(sizes[i]) << 32) | static_cast<uint32_t>(i)), 0, data + offsets[i], sizes[i]);
    constants.BindAll(*this);
    FlushBuffers(false, 0, 0);
}

void GfxDeviceMetal::BindComputeBuffer(uint32_t id, int slot, int stage, bool written)
{
    BufferMetal* buffer = FindComputeBuffer(id);
    if (buffer == nullptr)
        return;
    buffer->storage.frame = static_cast<int32_t>(GetMetalCurrentFrame());
    SetBuffer(stage, slot, buffer->storage.buffer.Get(), buffer->GPUOffset(), false);
    if (written)
    {
        buffer->lastWriter = m_Cmd.commandBuffer;
        buffer->gpuWritePending = true;
    }
    if (buffer->hasCounter)
        buffer->lastCounterUser = m_Cmd.commandBuffer;
}

// ---- the final blitter ----

namespace
{
const char kFinalBlitSource[] = R"(#include <metal_stdlib>
using namespace metal;
struct BlitIn { float4 pos [[attribute(0)]]; };
struct BlitOut { float4 pos [[position]]; float2 uv; };
vertex BlitOut vprog(BlitIn in [[stage_in]]) { BlitOut o; o.pos = float4(in.pos.xy, 0, 1); o.uv = in.pos.zw; return o; }
fragment half4 fshader(BlitOut in [[stage_in]], texture2d<half> tex [[texture(0)]])
{
    constexpr sampler s(filter::linear, address::clamp_to_edge);
    return tex.sample(s, in.uv);
}
)";

struct FinalBlitter
{
    mtl::Ref<mtl::Function> vertex, fragment;
    mtl::Ref<mtl::Buffer> vertices, indices;
    mtl::Ref<mtl::RenderPipelineState> pipeline;
    uint32_t lastFormat = 0;

    bool Prepare(mtl::Device& device, mtl::Texture* destination)
    {
        if (!vertex)
        {
            mtl::Ref<mtl::Library> library = CompileMetalLibrary(kFinalBlitSource, sizeof kFinalBlitSource - 1, GpuProgramMetal::kNoRemap);
            if (library)
            {
                vertex = library->newFunctionWithName("vprog");
                fragment = library->newFunctionWithName("fshader");
            }
            const float quad[16] = {-1, 1, 0, 0, -1, -1, 0, 1, 1, -1, 1, 1, 1, 1, 1, 0};
            const uint16_t order[6] = {0, 1, 2, 2, 3, 0};
            vertices = device.newBuffer(quad, sizeof quad, 0);
            indices = device.newBuffer(order, sizeof order, 0);
        }
        if (pipeline && destination->pixelFormat() == lastFormat)
            return static_cast<bool>(vertex);
        mtl::RenderPipelineDescriptor d;
        d.sampleCount = 1;
        d.colorAttachments[0].pixelFormat = destination->pixelFormat();
        d.vertexFunction = vertex;
        d.fragmentFunction = fragment;
        d.hasVertexDescriptor = true;
        d.vertexDescriptor.attributes[0] = {31, 0, 0};
        d.vertexDescriptor.layouts[0] = {16, 1, 1};
        d.label = "Final Blit";
        mtl::Ref<mtl::Error> error;
        pipeline = device.newRenderPipelineState(d, error);
        if (!pipeline)
            PrintConsole("Metal: Error creating pipeline state: %s\n%s\n", error ? error->localizedDescription.c_str() : "",
                         error ? error->localizedFailureReason.c_str() : "");
        lastFormat = destination->pixelFormat();
        return static_cast<bool>(vertex);
    }
};

FinalBlitter& Blitter()
{
    static FinalBlitter blitter;
    return blitter;
}
} // namespace

void GfxDeviceMetalBase::BlitThroughFinalBlitter(mtl::Texture* source, mtl::Texture* destination, uint32_t slices, uint32_t levels, int sourceSlice,
                                                 int sourceMip, int destinationSlice, int destinationMip)
{
    FinalBlitter& blitter = Blitter();
    if (!blitter.Prepare(MTLDevice(), destination) || !blitter.pipeline)
        return;
    for (uint32_t i = 0; i < slices; ++i)
        for (uint32_t m = 0; m < levels; ++m)
        {
            mtl::Ref<mtl::Texture> view = source->newTextureView(source->pixelFormat(), mtl::TextureType2D, static_cast<uint32_t>(sourceMip) + m, 1,
                                                                 static_cast<uint32_t>(sourceSlice) + i, 1);
            if (!view)
                continue;
            EndRenderEncoder();
            mtl::RenderPassDescriptor pass;
            pass.colorAttachments[0].texture = mtl::Share(destination);
            pass.colorAttachments[0].slice = static_cast<uint32_t>(destinationSlice) + i;
            pass.colorAttachments[0].level = static_cast<uint32_t>(destinationMip) + m;
            pass.colorAttachments[0].loadAction = mtl::LoadActionDontCare;
            pass.colorAttachments[0].storeAction = mtl::StoreActionStore;
            BeginRenderEncoder(pass);
            if (!m_Cmd.renderEncoder)
                return;
            InvalidateState();
            m_Cmd.renderEncoder->setRenderPipelineState(blitter.pipeline.Get());
            m_Cmd.renderEncoder->setCullMode(0);
            SetBuffer(1, 0, blitter.vertices.Get(), 0, true);
            m_Cmd.renderEncoder->setTexture(2, view.Get(), 0);
            m_Cmd.renderEncoder->drawIndexedPrimitives(mtl::PrimitiveTypeTriangle, 6, 0, blitter.indices.Get(), 0, 1);
            EndRenderEncoder();
        }
}
