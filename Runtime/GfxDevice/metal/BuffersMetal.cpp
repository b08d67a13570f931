// The Metal device's buffers: storage from a scratch buffer each buffer owns (dynamic buffers move
// to a fresh block when the GPU may still read the current one), chunk buffers over the constant
// scratch memory, compute-type buffers with their counter header and id map.
#include <cstring>

#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Logging/LogAssert.h"

void MetalDynamicVBOScratchMemory::Acquire(BufferMetal& buffer, uint32_t size)
{
    lastSize = size;
    current = MetalBufferAllocation();
    if (source == nullptr || source->Allocate(size, &current, 64) == nullptr)
        current = MetalBufferAllocation();
    buffer.storage = current;
    buffer.size = current.size;
}

void GfxDeviceMetal::InsertComputeBuffer(BufferMetal* buffer)
{
    m_ComputeBuffers.emplace(buffer->ResourceID(), buffer);
}

void GfxDeviceMetal::EraseComputeBuffer(BufferMetal* buffer)
{
    auto it = m_ComputeBuffers.find(buffer->ResourceID());
    if (it != m_ComputeBuffers.end() && it->second == buffer)
        m_ComputeBuffers.erase(it);
}

BufferMetal* GfxDeviceMetal::FindComputeBuffer(uint32_t id)
{
    auto it = m_ComputeBuffers.find(id);
    return it != m_ComputeBuffers.end() ? it->second : nullptr;
}

void GfxDeviceMetal::ReleaseBufferStorage(BufferMetal& b)
{
    b.storage = MetalBufferAllocation();
    b.writeOffset = b.writeLength = -1;
    b.moved = false;
    b.lastWriter = nullptr;
    b.lastCounterUser = nullptr;
    b.dataOffset = 0;
    delete b.ownScratch;
    b.ownScratch = nullptr;
    if (b.IsComputeType())
        EraseComputeBuffer(&b);
}

void* GfxDeviceMetal::BeginWrite(BufferMetal& b, uint64_t offset, uint64_t length)
{
    const uint64_t available = b.ownsStorage && b.ownScratch != nullptr ? b.ownScratch->BlockSize() : b.storage.size;
    if (length == 0)
        length = available > offset ? available - offset : 0;
    if (b.dynamic && b.ownsStorage && b.ownScratch != nullptr && (!b.storage.buffer || !IsMetalFrameFree(b.storage.frame)))
    {
        const MetalBufferAllocation old = b.storage;
        b.ownScratch->FrameUpdate();
        MetalBufferAllocation fresh;
        if (b.ownScratch->Allocate(b.ownScratch->BlockSize(), &fresh, 1) == nullptr)
            return nullptr;
        if (fresh.storageMode != mtl::StorageModePrivate && old.contents != nullptr && fresh.contents != nullptr)
            std::memcpy(fresh.contents + fresh.offset, old.contents + old.offset, std::min(fresh.size, old.size));
        b.storage = fresh;
        b.moved = true;
        if (b.storage.buffer && !b.name.empty())
            b.storage.buffer->label = b.name;
    }
    if (b.storage.contents == nullptr || offset + length > b.storage.size)
        return nullptr;
    b.writeOffset = static_cast<int64_t>(offset);
    b.writeLength = static_cast<int64_t>(length);
    return b.storage.contents + b.storage.offset + offset;
}

void GfxDeviceMetal::InitializeBuffer(BufferMetal& b, const void* data, bool external)
{
    ReleaseBufferStorage(b);
    b.ownsStorage = !external;
    uint32_t size = b.desc.size;
    if (size == 0 && b.ownsStorage)
    {
        PrintConsole("Metal: buffer with 0 size was requested\n");
        size = 1;
    }
    b.hasCounter = (b.desc.target & 0xC0u) != 0;
    b.dynamic = b.ownsStorage && (b.IsComputeType() || (b.desc.usage != 0 && b.desc.usage != 4));
    if (b.IsComputeType())
    {
        b.dataOffset = 4;
        size += 4;
    }
    if (b.ownsStorage)
    {
        const uint32_t kind = b.IsComputeType() ? 4 : (b.desc.usage == 4 ? 6 : 1);
        b.ownScratch = b.dynamic ? new MetalScratchBuffer(kind, size, 16, 4) : new MetalScratchBuffer(kind, size, 1, 1);
        if (data == nullptr || !b.dynamic || b.desc.usage == 4)
        {
            if (b.ownScratch->Allocate(size, &b.storage, 1) != nullptr && b.storage.contents != nullptr && data == nullptr)
                // Recycled memory would show old contents through a buffer made without data.
                std::memset(b.storage.contents + b.storage.offset, 0, b.storage.size);
        }
        if (data != nullptr)
        {
            uint8_t* address = static_cast<uint8_t*>(BeginWrite(b, 0, size));
            if (address != nullptr)
            {
                if (b.IsComputeType())
                    std::memset(address, 0, 4);
                std::memcpy(address + b.dataOffset, data, b.desc.size);
            }
            b.storage.frame = static_cast<int32_t>(GetMetalCurrentFrame());
            b.writeOffset = b.writeLength = -1;
            b.moved = false;
        }
    }
    if (b.IsComputeType())
    {
        b.name = "Compute_" + std::to_string(b.ResourceID());
        if (b.storage.buffer)
            b.storage.buffer->label = b.name;
        InsertComputeBuffer(&b);
    }
}

GfxBuffer* GfxDeviceMetal::CreateBuffer(const GfxBufferDesc& desc)
{
    BufferMetal* b = new BufferMetal();
    b->desc = desc;
    b->size = desc.size;
    b->target = desc.target;
    b->usage = desc.usage;
    b->stride = desc.stride;
    b->ownsStorage = true;
    LinkBuffer(b);
    return b;
}

void GfxDeviceMetal::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags)
{
    (void)flags;
    auto* b = static_cast<BufferMetal*>(buffer);
    if (b == nullptr)
        return;
    if (data != nullptr || b->ownsStorage)
        InitializeBuffer(*b, data, false);
    if (data != nullptr)
        GetFrameStatsForWriting().counterWords[4 + ((b->target & 2) != 0 ? 2 : 0)] += 1;
    UnlinkBuffer(b);
    LinkBuffer(b);
}

GfxBuffer* GfxDeviceMetal::CreateBufferWithScratchMemory(ScratchMemory** scratch, uint32_t size, uint32_t target, uint32_t usage)
{
    (void)size;
    (void)usage;
    auto* memory = new MetalDynamicVBOScratchMemory(m_ConstantScratch.get());
    GfxBufferDesc desc;
    desc.target = target;
    desc.usage = 1;
    desc.flags = 1;
    desc.stride = 0;
    auto* b = static_cast<BufferMetal*>(CreateBuffer(desc));
    InitializeBuffer(*b, nullptr, true);
    b->chunkScratch = memory;
    b->storage = memory->current;
    b->size = memory->current.size;
    if (scratch != nullptr)
        *scratch = reinterpret_cast<ScratchMemory*>(memory);
    return b;
}

void GfxDeviceMetal::PrepareScratchMemory(ScratchMemory* scratch, GfxBuffer* buffer, uint32_t size)
{
    if (scratch == nullptr || buffer == nullptr)
        return;
    reinterpret_cast<MetalDynamicVBOScratchMemory*>(scratch)->Acquire(*static_cast<BufferMetal*>(buffer), size);
}

void GfxDeviceMetal::UpdateBufferData(GfxBuffer* buffer, const void* data, uint32_t size)
{
    auto* b = static_cast<BufferMetal*>(buffer);
    if (b == nullptr || data == nullptr || b->ownScratch == nullptr)
        return;
    if (size == 0)
        size = b->desc.size;
    void* address = BeginWrite(*b, b->dataOffset, size);
    if (address != nullptr)
        std::memcpy(address, data, size);
    b->storage.frame = static_cast<int32_t>(GetMetalCurrentFrame());
    b->writeOffset = b->writeLength = -1;
    b->moved = false;
}

void* GfxDeviceMetal::BeginBufferWrite(GfxBuffer* buffer, uint32_t offset, uint32_t size)
{
    auto* b = static_cast<BufferMetal*>(buffer);
    return b != nullptr ? BeginWrite(*b, offset, size) : nullptr;
}

void GfxDeviceMetal::EndBufferWrite(GfxBuffer* buffer, uint32_t bytesWritten)
{
    (void)bytesWritten;
    auto* b = static_cast<BufferMetal*>(buffer);
    if (b == nullptr)
        return;
    b->storage.frame = static_cast<int32_t>(GetMetalCurrentFrame());
    b->writeOffset = b->writeLength = -1;
    b->moved = false;
}

void GfxDeviceMetal::DeleteBuffer(GfxBuffer* buffer)
{
    auto* b = static_cast<BufferMetal*>(buffer);
    if (b == nullptr)
        return;
    UnlinkBuffer(b);
    ReleaseBufferStorage(*b);
    delete b->chunkScratch;
    delete b;
}

void* GfxDeviceMetal::GetNativeBufferPointer(GfxBuffer* buffer)
{
    auto* b = static_cast<BufferMetal*>(buffer);
    return b != nullptr ? b->storage.buffer.Get() : nullptr;
}

void GfxDeviceMetal::SetBufferName(GfxBuffer* buffer, const char* name)
{
    auto* b = static_cast<BufferMetal*>(buffer);
    if (b == nullptr || name == nullptr)
        return;
    b->name = name;
    if (b->storage.buffer)
        b->storage.buffer->label = name;
}

void GfxDeviceMetal::WaitForCommandBuffer(BufferMetal& buffer, mtl::Ref<mtl::CommandBuffer>& commandBuffer)
{
    if (!commandBuffer)
        return;
    if (commandBuffer->status() <= mtl::CommandBufferStatusEnqueued)
    {
        EndRenderPass(true);
        buffer.gpuWritePending = false;
        Commit(0);
        EnsureCommandBuffer();
    }
    if (commandBuffer->status() <= mtl::CommandBufferStatusScheduled)
        commandBuffer->waitUntilCompleted();
    if (buffer.gpuWritePending)
    {
        EndRenderPass(true);
        Commit(2);
        EnsureCommandBuffer();
        buffer.gpuWritePending = false;
    }
    commandBuffer = nullptr;
}
