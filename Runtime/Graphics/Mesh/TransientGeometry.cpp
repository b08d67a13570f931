// Transient geometry pools, dedicated per-frame buffers and the DynamicVBO.

#include "Runtime/Graphics/Mesh/TransientGeometry.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceDynamicGeometry.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
struct PoolEntry
{
    GfxBuffer* buffer = nullptr;
    uint32_t kind = 0;
    ScratchMemory* scratch = nullptr;
};

struct TransientGeometryPool
{
    PoolEntry entries[2];
    uint64_t chunkOffset[2] = {0, 0};
    uint64_t writeEnd[2] = {0, 0};
};

// The pools of every thread; they live as long as the process (a thread's pool outlives it so a
// device clean-up can still delete its buffers).
std::mutex g_PoolsLock;
std::vector<TransientGeometryPool*>& AllPools()
{
    static std::vector<TransientGeometryPool*> s_Pools;
    return s_Pools;
}

TransientGeometryPool& GetTransientGeometryPool()
{
    thread_local TransientGeometryPool* t_Pool = nullptr;
    if (t_Pool == nullptr)
    {
        t_Pool = new TransientGeometryPool();
        std::lock_guard<std::mutex> guard(g_PoolsLock);
        AllPools().push_back(t_Pool);
    }
    return *t_Pool;
}

// 5 until decided; the first thread to reserve swaps in 2 and then decides.
std::atomic<int> g_ReservationMode{5};

int DecideMode(GfxDevice& device)
{
    int expected = 5;
    if (g_ReservationMode.compare_exchange_strong(expected, 2))
    {
        const uint32_t kind = device.GetRenderer();
        // Without a way to append to a buffer in flight, OpenGL ES rewrites from the start of a
        // buffer whose old content it discards.
        const bool gles = kind == 8 || kind == 11 || kind == 17;
        const bool discard = kind == 13 || kind == 16 || kind == 18 || kind == 21 || kind == 22 || kind == 23;
        g_ReservationMode.store(gles || discard ? 1 : 2);
    }
    return g_ReservationMode.load();
}

inline int KindIndex(uint32_t kind)
{
    return kind == kTransientIndices ? 1 : 0;
}

void CreatePoolBuffer(GfxDevice& device, PoolEntry& entry, uint32_t kind, uint64_t bytes, int mode)
{
    const uint64_t minimum = kind == kTransientVertices ? (1u << 20) : (128u << 10);
    const uint64_t rounding = kind == kTransientVertices ? (64u << 10) : (2u << 10);
    uint64_t size = std::max(bytes, minimum);
    size = (size + rounding - 1) / rounding * rounding;
    entry.kind = kind;
    entry.scratch = nullptr;
    entry.buffer = device.CreateBufferWithScratchMemory(&entry.scratch, static_cast<uint32_t>(size), kind, static_cast<uint32_t>(mode));
    if (entry.buffer != nullptr && entry.scratch == nullptr)
        device.UpdateBuffer(entry.buffer, nullptr, 0);
}

bool IsDiscardRenderer(uint32_t kind)
{
    return kind == 13 || kind == 16 || kind == 18 || kind == 21 || kind == 22 || kind == 23;
}

struct DedicatedLists
{
    std::vector<TransientBufferHandle> free[2];
    std::vector<TransientBufferHandle> frame;
    GfxDevice* device = nullptr;
};

DedicatedLists& Dedicated()
{
    static DedicatedLists s_Lists;
    return s_Lists;
}

DynamicVBO* MakeDynamicVBO(GfxDevice& device)
{
    return new DynamicVBO(device);
}

void DeleteDynamicVBO(DynamicVBO* vbo)
{
    delete vbo;
}

// Buffers of the general pool go back to it; without one installed they are deleted.
void GiveBackDedicatedBuffer(GfxDevice* device, GfxBuffer* buffer)
{
    const GeneralBufferPool& pool = GetGeneralBufferPool();
    if (pool.release != nullptr)
        pool.release(buffer);
    else if (device != nullptr && buffer != nullptr)
        device->DeleteBuffer(buffer);
}
} // namespace

int GetTransientReservationMode()
{
    return g_ReservationMode.load();
}

void ResetTransientReservationModeForTests(int mode)
{
    g_ReservationMode.store(mode == 0 ? 5 : mode);
}

void ReserveTransientGeometry(GfxDevice& device, uint32_t kind, uint32_t count, uint32_t stride)
{
    TransientGeometryPool& pool = GetTransientGeometryPool();
    const int k = KindIndex(kind);
    PoolEntry& entry = pool.entries[k];
    const uint64_t bytes = uint64_t(count) * stride;
    const int mode = g_ReservationMode.load() == 5 ? DecideMode(device) : g_ReservationMode.load();
    if (entry.buffer == nullptr)
    {
        CreatePoolBuffer(device, entry, kind, bytes, mode);
        pool.writeEnd[k] = 0;
    }
    const uint64_t end = pool.writeEnd[k];
    const uint64_t aligned = stride == 0 ? 0 : (end + stride - 1) / stride * stride;
    const uint64_t size = entry.buffer != nullptr ? entry.buffer->size : 0;
    uint64_t offset = 0;
    if (entry.scratch != nullptr)
        device.PrepareScratchMemory(entry.scratch, entry.buffer, static_cast<uint32_t>(bytes));
    else if (mode == 1)
    {
        if (bytes > size)
        {
            device.DeleteBuffer(entry.buffer);
            entry.buffer = nullptr;
            CreatePoolBuffer(device, entry, kind, bytes, mode);
        }
    }
    else if (aligned + bytes <= size)
        offset = aligned;
    else if (bytes > size)
    {
        device.DeleteBuffer(entry.buffer);
        entry.buffer = nullptr;
        CreatePoolBuffer(device, entry, kind, bytes, mode);
    }
    pool.chunkOffset[k] = offset;
    pool.writeEnd[k] = offset + bytes;
}

TransientBufferHandle GetTransientChunk(GfxDevice& device, uint32_t kind, uint32_t count, uint32_t stride)
{
    ReserveTransientGeometry(device, kind, count, stride);
    TransientBufferHandle h;
    h.buffer = GetTransientGeometryPool().entries[KindIndex(kind)].buffer;
    h.kind = kind;
    return h;
}

uint64_t GetTransientChunkOffset(const TransientBufferHandle& handle)
{
    if (handle.dedicated != 0 || handle.kind == kTransientNone)
        return 0;
    return GetTransientGeometryPool().chunkOffset[KindIndex(handle.kind)];
}

TransientBufferHandle ResolveTransientHandle(const TransientBufferHandle& handle)
{
    if (handle.dedicated != 0 || handle.kind == kTransientNone)
        return handle;
    TransientBufferHandle h = handle;
    h.buffer = GetTransientGeometryPool().entries[KindIndex(handle.kind)].buffer;
    return h;
}

GfxBuffer* GetTransientPoolBuffer(uint32_t kind)
{
    return GetTransientGeometryPool().entries[KindIndex(kind)].buffer;
}

TransientBufferHandle AllocateDedicatedTransientBuffer(GfxDevice& device, uint32_t kind, uint32_t bytes)
{
    const uint32_t rounding = kind == kTransientVertices ? (64u << 10) : (2u << 10);
    const uint32_t size = (bytes + rounding - 1) / rounding * rounding;
    DedicatedLists& lists = Dedicated();
    lists.device = &device;
    TransientBufferHandle h;
    h.kind = kind;
    h.dedicated = 1;
    if (IsDiscardRenderer(device.GetRenderer()))
    {
        // Devices that map scratch memory keep their own free lists of such buffers.
        std::vector<TransientBufferHandle>& free = lists.free[KindIndex(kind)];
        if (free.empty())
        {
            TransientBufferHandle made;
            made.buffer = device.CreateBufferWithScratchMemory(&made.scratch, size, kind, 1);
            made.kind = kind;
            made.dedicated = 1;
            free.push_back(made);
        }
        h = free.back();
        free.pop_back();
        if (h.scratch != nullptr)
        {
            device.PrepareScratchMemory(h.scratch, h.buffer, size);
            h.mapped = device.BeginBufferWrite(h.buffer, 0, size);
        }
    }
    else
    {
        const GeneralBufferPool& pool = GetGeneralBufferPool();
        if (pool.acquire != nullptr)
            h.buffer = pool.acquire(size, kind, 1);
        else
        {
            GfxBufferDesc desc;
            desc.size = size;
            desc.target = kind;
            h.buffer = device.CreateBuffer(desc);
            if (h.buffer != nullptr)
                device.UpdateBuffer(h.buffer, nullptr, 0);
        }
    }
    lists.frame.push_back(h);
    return h;
}

void RecycleFrameTransientBuffers()
{
    DedicatedLists& lists = Dedicated();
    for (TransientBufferHandle& h : lists.frame)
    {
        h.mapped = nullptr;
        if (h.scratch != nullptr)
            lists.free[KindIndex(h.kind)].push_back(h);
        else
            GiveBackDedicatedBuffer(lists.device, h.buffer);
    }
    lists.frame.clear();
}

void ReleaseTransientDeviceResources(GfxDevice& device)
{
    RecycleFrameTransientBuffers();
    DedicatedLists& lists = Dedicated();
    for (auto& free : lists.free)
    {
        for (TransientBufferHandle& h : free)
            device.DeleteBuffer(h.buffer);
        free.clear();
    }
    GetDynamicVBO(device).ReleaseAllThreadPools();
}

void BuildQuadIndices(uint16_t* destination, const uint16_t* quadIndices, uint32_t count)
{
    for (uint32_t q = 0; q + 4 <= count; q += 4)
    {
        uint16_t c[4];
        for (int k = 0; k < 4; ++k)
            c[k] = quadIndices != nullptr ? quadIndices[q + k] : static_cast<uint16_t>(q + k);
        const uint16_t out[6] = {c[0], c[1], c[2], c[0], c[2], c[3]};
        std::copy(out, out + 6, destination);
        destination += 6;
    }
}

// ---- DynamicVBO ----

void DynamicVBO::Fail()
{
    EndChunk(0, 0);
    m_VertexChunk = TransientBufferHandle();
    m_IndexChunk = TransientBufferHandle();
    m_VertexStride = m_IndexSize = m_VertexCount = m_IndexCount = 0;
    m_PrimitiveType = -1;
    m_HasIndices = false;
    m_EmulatedQuads = false;
    m_QuadIndices.clear();
}

bool DynamicVBO::BeginChunk(uint32_t vertexStride, uint32_t vertexCount, uint32_t indexSize, uint32_t indexCount, int primitiveType,
                            DynamicVBOChunk& out)
{
    out = DynamicVBOChunk();
    m_VertexChunk = TransientBufferHandle();
    m_IndexChunk = TransientBufferHandle();
    m_VertexStride = vertexStride;
    m_IndexSize = indexSize;
    m_VertexCount = vertexCount;
    m_IndexCount = indexCount;
    m_PrimitiveType = primitiveType;
    m_HasIndices = indexCount != 0;
    m_EmulatedQuads = primitiveType == 2 && !GetGraphicsCaps().hasNativeQuads;
    if (m_EmulatedQuads)
    {
        if (indexSize != 2 && indexCount != 0)
        {
            Fail();
            return false;
        }
        m_QuadIndices.resize_uninitialized(indexCount);
        out.indices = indexCount != 0 ? m_QuadIndices.data() : nullptr;
    }
    if (uint64_t(vertexCount) * vertexStride != 0)
    {
        m_VertexChunk = GetTransientChunk(m_Device, kTransientVertices, vertexCount, vertexStride);
        out.vertices = m_Device.BeginBufferWrite(m_VertexChunk.buffer, static_cast<uint32_t>(GetTransientChunkOffset(m_VertexChunk)),
                                                 vertexCount * vertexStride);
        if (out.vertices == nullptr)
        {
            Fail();
            out = DynamicVBOChunk();
            return false;
        }
    }
    if (!m_EmulatedQuads && uint64_t(indexCount) * indexSize != 0)
    {
        m_IndexChunk = GetTransientChunk(m_Device, kTransientIndices, indexCount, indexSize);
        out.indices = m_Device.BeginBufferWrite(m_IndexChunk.buffer, static_cast<uint32_t>(GetTransientChunkOffset(m_IndexChunk)), indexCount * indexSize);
        if (out.indices == nullptr)
        {
            Fail();
            out = DynamicVBOChunk();
            return false;
        }
    }
    return true;
}

void DynamicVBO::EndChunk(uint32_t verticesWritten, uint32_t indicesWritten)
{
    m_VertexCount = verticesWritten;
    m_IndexCount = indicesWritten;
    if (m_EmulatedQuads)
    {
        const bool callerIndices = m_HasIndices;
        const uint32_t n = callerIndices ? std::min(indicesWritten, kMaxQuadIndices) : verticesWritten;
        // Generated indices repeat for every part of 16384 vertices (DrawChunk moves the base).
        const uint32_t generated = callerIndices ? n : std::min(n, kMaxQuadIndices);
        m_IndexCount = 0;
        if (n >= 4)
        {
            const uint32_t quads = generated / 4;
            m_IndexChunk = GetTransientChunk(m_Device, kTransientIndices, quads * 6, 2);
            m_IndexSize = 2;
            void* indices = m_Device.BeginBufferWrite(m_IndexChunk.buffer, static_cast<uint32_t>(GetTransientChunkOffset(m_IndexChunk)), quads * 12);
            if (indices != nullptr)
            {
                BuildQuadIndices(static_cast<uint16_t*>(indices), callerIndices ? m_QuadIndices.data() : nullptr, quads * 4);
                m_IndexCount = quads * 6;
            }
            else
                m_IndexChunk = TransientBufferHandle();
            m_PrimitiveType = 0;
        }
        m_QuadIndices.clear();
    }
    if (m_VertexChunk.buffer != nullptr)
        m_Device.EndBufferWrite(m_VertexChunk.buffer, m_VertexCount * m_VertexStride);
    if (m_IndexChunk.buffer != nullptr)
        m_Device.EndBufferWrite(m_IndexChunk.buffer, m_IndexCount * m_IndexSize);
    if (m_EmulatedQuads && !m_HasIndices)
        m_IndexCount = verticesWritten / 4 * 6;
}

void DynamicVBO::DrawChunk(VertexDeclaration* declaration)
{
    if (m_VertexCount == 0 || (m_IndexChunk.buffer != nullptr && m_IndexCount == 0))
        return;
    const uint64_t vertexOffset = GetTransientChunkOffset(m_VertexChunk);
    const uint32_t firstVertex = m_VertexStride == 0 ? 0 : static_cast<uint32_t>((vertexOffset + m_VertexStride - 1) / m_VertexStride);
    VertexStreamSource stream{m_VertexChunk.buffer, m_VertexStride};
    DrawBuffersRange range;
    range.topology = m_PrimitiveType;
    range.vertexCount = m_VertexCount;
    if (m_IndexChunk.buffer == nullptr)
    {
        range.firstVertex = firstVertex;
        m_Device.DrawBuffers(nullptr, m_IndexSize, &stream, 1, &range, 1, declaration);
        return;
    }
    range.firstIndexByte = static_cast<uint32_t>(GetTransientChunkOffset(m_IndexChunk));
    range.baseVertex = firstVertex;
    if (m_HasIndices || !m_EmulatedQuads)
    {
        range.indexCount = m_IndexCount;
        m_Device.DrawBuffers(m_IndexChunk.buffer, m_IndexSize, &stream, 1, &range, 1, declaration);
        return;
    }
    // Quads without caller indices: parts of at most 16384 vertices over the same generated indices.
    uint32_t remaining = m_VertexCount;
    uint32_t base = firstVertex;
    while (remaining >= 4)
    {
        const uint32_t part = std::min(remaining, kMaxQuadIndices);
        range.baseVertex = base;
        range.vertexCount = part;
        range.indexCount = part / 4 * 6;
        m_Device.DrawBuffers(m_IndexChunk.buffer, m_IndexSize, &stream, 1, &range, 1, declaration);
        base += part;
        remaining -= part;
    }
}

void DynamicVBO::ReleaseAllThreadPools()
{
    std::lock_guard<std::mutex> guard(g_PoolsLock);
    for (TransientGeometryPool* pool : AllPools())
    {
        for (PoolEntry& e : pool->entries)
        {
            if (e.buffer != nullptr)
                m_Device.DeleteBuffer(e.buffer);
            e = PoolEntry();
        }
        pool->chunkOffset[0] = pool->chunkOffset[1] = 0;
        pool->writeEnd[0] = pool->writeEnd[1] = 0;
    }
}

DynamicVBO& GetDynamicVBO(GfxDevice& device)
{
    return GetOrMakeDynamicVBO(device, &MakeDynamicVBO, &DeleteDynamicVBO);
}

DynamicVBO& GetDynamicVBO()
{
    return GetDynamicVBO(GetGfxDevice());
}
