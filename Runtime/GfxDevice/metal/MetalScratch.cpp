#include "Runtime/GfxDevice/metal/MetalScratch.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/metal/MetalCaps.h"

namespace
{
std::atomic<uint32_t> g_CurrentFrame{1};
std::atomic<uint32_t> g_CompletedFrame{0};
mtl::Device* g_MetalDevice = nullptr;
} // namespace

uint32_t GetMetalCurrentFrame() { return g_CurrentFrame.load(std::memory_order_acquire); }
uint32_t GetMetalCompletedFrame() { return g_CompletedFrame.load(std::memory_order_acquire); }
uint32_t AdvanceMetalCurrentFrame() { return g_CurrentFrame.fetch_add(1, std::memory_order_seq_cst) + 1; }
void SetMetalCompletedFrame(uint32_t frame) { g_CompletedFrame.store(frame, std::memory_order_release); }

void ResetMetalFrameNumbers()
{
    g_CurrentFrame.store(1);
    g_CompletedFrame.store(0);
}

mtl::Device* GetMetalDevice() { return g_MetalDevice; }
void SetMetalDevice(mtl::Device* device) { g_MetalDevice = device; }

std::deque<MetalScratchChunk*>& GetMetalRetiredScratchChunks()
{
    static std::deque<MetalScratchChunk*> chunks;
    return chunks;
}

void FreeRetiredScratchChunks(std::deque<MetalScratchChunk*>& chunks, bool all)
{
    if (!all && GetMetalCurrentFrame() % 10 != 0)
        return;
    for (auto it = chunks.begin(); it != chunks.end();)
    {
        if (all || IsMetalFrameFree((*it)->frame))
        {
            delete *it;
            it = chunks.erase(it);
        }
        else
            ++it;
    }
}

MetalScratchBuffer::MetalScratchBuffer(uint32_t kind, uint32_t blockSize, uint32_t maxChunks, uint32_t keepCount)
    : m_Kind(kind), m_BlockSize(blockSize), m_MaxChunks(maxChunks), m_KeepCount(keepCount), m_HeapSize(blockSize)
{
    ReleaseAll();
}

MetalScratchBuffer::~MetalScratchBuffer()
{
    ReleaseAll();
}

void MetalScratchBuffer::AdoptBuffer(MetalScratchChunk& chunk, mtl::Ref<mtl::Buffer> buffer)
{
    chunk.buffer = std::move(buffer);
    chunk.length = chunk.buffer ? static_cast<uint32_t>(chunk.buffer->length()) : 0;
    chunk.contents = chunk.buffer ? chunk.buffer->contents() : nullptr;
}

uint8_t* MetalScratchBuffer::Allocate(uint32_t size, MetalBufferAllocation* out, uint32_t alignment)
{
    std::lock_guard<std::recursive_mutex> guard(m_Mutex);
    const uint32_t align = alignment <= 1 ? 1 : alignment;
    auto alignUp = [align](uint32_t v) { return (v + align - 1) / align * align; };
    uint32_t offset = m_Current != nullptr ? alignUp(m_Current->used) : 0;
    if (m_Current == nullptr || m_Current->frame != static_cast<int32_t>(GetMetalCurrentFrame()) ||
        static_cast<uint64_t>(offset) + size > m_Current->length)
    {
        AcquireChunk(size);
        offset = alignUp(m_Current->used);
    }
    if (static_cast<uint64_t>(offset) + size > m_Current->length)
        return nullptr;
    if (out != nullptr)
    {
        out->offset = offset;
        out->size = size;
        out->buffer = m_Current->buffer;
        out->storageMode = m_Current->buffer->storageMode();
        out->contents = m_Current->contents;
        out->frame = static_cast<int32_t>(GetMetalCurrentFrame());
    }
    m_Current->used = offset + size;
    return m_Current->contents != nullptr ? m_Current->contents + offset : reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(offset));
}

MetalScratchChunk* MetalScratchBuffer::PopFreeChunk()
{
    if (m_Queue.empty() || !IsMetalFrameFree(m_Queue.front()->frame))
        return nullptr;
    MetalScratchChunk* chunk = m_Queue.front();
    m_Queue.pop_front();
    chunk->used = 0;
    return chunk;
}

void MetalScratchBuffer::AcquireChunk(uint32_t minimumSize)
{
    if (m_Current != nullptr)
    {
        m_Queue.push_back(m_Current);
        m_Current = nullptr;
    }
    const size_t n = m_Queue.size();
    MetalScratchChunk* popped = nullptr;
    if (!(m_TargetChunks != 0 && n < m_TargetChunks))
        popped = PopFreeChunk();
    if (popped != nullptr && popped->length >= minimumSize)
        m_Current = popped;
    else if (n < m_MaxChunks)
    {
        if (popped != nullptr)
            m_Queue.push_front(popped);
        m_Current = new MetalScratchChunk();
        m_Current->kind = m_Kind;
        AdoptBuffer(*m_Current, NewMTLBuffer(minimumSize));
    }
    else
    {
        if (popped == nullptr && !m_Queue.empty())
        {
            popped = m_Queue.front();
            m_Queue.pop_front();
        }
        if (popped == nullptr)
        {
            popped = new MetalScratchChunk();
            popped->kind = m_Kind;
        }
        // A command buffer still using the old buffer keeps it alive.
        AdoptBuffer(*popped, NewMTLBuffer(minimumSize));
        m_Current = popped;
    }
    m_Current->used = 0;
    m_Current->frame = static_cast<int32_t>(GetMetalCurrentFrame());
    ++m_FrameAcquisitions;
}

mtl::Ref<mtl::Buffer> MetalScratchBuffer::NewMTLBuffer(uint32_t minimumSize)
{
    mtl::Device* device = GetMetalDevice();
    if (device == nullptr)
        return nullptr;
    uint32_t length = m_BlockSize;
    if (length < minimumSize)
    {
        length = 1;
        while (length < minimumSize)
            length <<= 1;
    }
    mtl::Ref<mtl::Buffer> buffer;
    if (m_Kind == 5 && GetGraphicsCapsMetal().os10Family1v3)
    {
        if (!m_Heap)
        {
            mtl::HeapDescriptor d;
            d.storageMode = mtl::StorageModePrivate;
            d.size = device->heapBufferSize(m_HeapSize);
            m_Heap = device->newHeap(d);
            if (m_Heap)
            {
                m_Heap->setPurgeableState(3);
                char label[64];
                std::snprintf(label, sizeof label, "HeapScratchBuffer%u", m_Kind);
                m_Heap->label = label;
            }
            m_Fence = device->newFence();
        }
        if (m_Heap)
            buffer = m_Heap->newBuffer(length, 32);
    }
    if (!buffer)
        buffer = device->newBuffer(length, m_Kind == 6 ? 1u : 0u);
    ++m_LabelSerial;
    if (buffer)
    {
        char label[64];
        std::snprintf(label, sizeof label, "ScratchBuffer%u_%i", m_Kind, m_LabelSerial);
        buffer->label = label;
    }
    return buffer;
}

bool MetalScratchBuffer::TrackHeapBuffer(const MetalBufferAllocation& allocation)
{
    if (!GetGraphicsCapsMetal().os10Family1v3 || !allocation.buffer || allocation.buffer->heap() == nullptr)
        return false;
    for (const mtl::Ref<mtl::Buffer>& b : m_HeapBuffers)
        if (b == allocation.buffer)
            return true;
    m_HeapBuffers.push_back(allocation.buffer);
    return true;
}

void MetalScratchBuffer::FrameUpdate()
{
    const int32_t frame = static_cast<int32_t>(GetMetalCurrentFrame());
    if (frame == m_LastMaintainedFrame)
        return;
    m_LastMaintainedFrame = frame;
    const double now = GfxStatsNow();
    if (now - m_WindowStart >= 10.0)
    {
        m_WindowStart = now;
        m_WindowFrames = 0;
        m_WindowAcquisitions = 0;
    }
    if (m_FrameAcquisitions != 0)
    {
        ++m_WindowFrames;
        m_WindowAcquisitions += m_FrameAcquisitions;
        m_AverageAcquisitions = static_cast<uint32_t>(std::floor(static_cast<float>(m_WindowAcquisitions) / static_cast<float>(m_WindowFrames) + 0.5f));
        m_FrameAcquisitions = 0;
        m_TargetChunks = 3 * m_AverageAcquisitions;
    }
    TrimFreeChunks();
    if (!m_HeapBuffers.empty())
    {
        std::lock_guard<std::recursive_mutex> guard(m_Mutex);
        for (mtl::Ref<mtl::Buffer>& b : m_HeapBuffers)
            b->makeAliasable();
        m_HeapBuffers.clear();
    }
}

void MetalScratchBuffer::TrimFreeChunks()
{
    if (++m_TrimCounter < 60)
    {
        uint32_t free = 0;
        for (MetalScratchChunk* c : m_Queue)
            free += IsMetalFrameFree(c->frame) ? 1 : 0;
        m_MinFreeCount = std::min(free, m_MinFreeCount);
        return;
    }
    uint32_t free = 0;
    for (MetalScratchChunk* c : m_Queue)
        free += IsMetalFrameFree(c->frame) ? 1 : 0;
    m_MinFreeCount = std::min(free, m_MinFreeCount);
    if (m_MinFreeCount >= 2)
    {
        std::lock_guard<std::recursive_mutex> guard(m_Mutex);
        uint32_t budget = std::max(1u, (m_MinFreeCount - 1) / 3);
        for (auto it = m_Queue.begin(); it != m_Queue.end();)
        {
            if (!((m_TargetChunks == 0 || m_Queue.size() > m_TargetChunks) && m_Queue.size() > m_KeepCount))
                break;
            if (budget > 0 && IsMetalFrameFree((*it)->frame))
            {
                delete *it;
                it = m_Queue.erase(it);
                --budget;
            }
            else
                ++it;
        }
    }
    m_MinFreeCount = m_MaxChunks;
    m_TrimCounter = 0;
}

void MetalScratchBuffer::ReleaseAll()
{
    std::lock_guard<std::recursive_mutex> guard(m_Mutex);
    for (MetalScratchChunk* c : m_Queue)
        delete c;
    m_Queue.clear();
    m_HeapBuffers.clear();
    if (m_Current != nullptr)
    {
        if (IsMetalFrameFree(m_Current->frame))
            delete m_Current;
        else
            GetMetalRetiredScratchChunks().push_back(m_Current);
        m_Current = nullptr;
    }
    m_Heap = nullptr;
    m_Fence = nullptr;
    m_MinFreeCount = m_MaxChunks;
    m_TrimCounter = 0;
}
