// Buffers every device shares: default vertex streams for the channels a mesh lacks, and index
// buffers that draw quads as pairs of triangles.

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"

namespace
{
constexpr uint32_t kDefaultStrides[2] = {16, 28};
constexpr uint32_t kMaxQuads16 = 16384;

// Kind 0: the bytes 00 00 FF 00, FF 00 00 FF, FF FF FF FF, 00 00 00 00 per vertex.
// Kind 1: the floats 0, 0, -1 (normal) and 1, 0, 0, -1 (tangent) per vertex.
void FillDefaultVertices(int kind, uint8_t* out, uint32_t vertexCount)
{
    uint8_t pattern[28];
    if (kind == 0)
    {
        const uint8_t bytes[16] = {0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00};
        std::memcpy(pattern, bytes, sizeof bytes);
    }
    else
    {
        const float floats[7] = {0.0f, 0.0f, -1.0f, 1.0f, 0.0f, 0.0f, -1.0f};
        std::memcpy(pattern, floats, sizeof floats);
    }
    const uint32_t stride = kDefaultStrides[kind];
    for (uint32_t v = 0; v < vertexCount; ++v)
        std::memcpy(out + v * stride, pattern, stride);
}

uint32_t NextPowerOfTwo(uint32_t n)
{
    uint32_t p = 1;
    while (p < n && p < 0x80000000u)
        p <<= 1;
    return p;
}

template <typename Index>
void FillQuadIndices(Index* out, uint32_t quadCount)
{
    for (uint32_t q = 0; q < quadCount; ++q)
    {
        const uint32_t base = q * 4;
        Index* i = out + q * 6;
        i[0] = static_cast<Index>(base);
        i[1] = static_cast<Index>(base + 1);
        i[2] = static_cast<Index>(base + 2);
        i[3] = static_cast<Index>(base);
        i[4] = static_cast<Index>(base + 2);
        i[5] = static_cast<Index>(base + 3);
    }
}
} // namespace

GfxBuffer* GfxDevice::GetDefaultVertexBuffer(int kind, int vertexCount, uint32_t* stride)
{
    if (kind != 0 && kind != 1)
    {
        if (stride != nullptr)
            *stride = 0;
        return nullptr;
    }
    if (GetGraphicsCaps().hasZeroStrideVertexStreams)
    {
        if (stride != nullptr)
            *stride = 0;
        return m_DefaultVertexBuffers[kind];
    }
    const uint32_t kindStride = kDefaultStrides[kind];
    if (stride != nullptr)
        *stride = kindStride;
    const uint32_t wanted = vertexCount > 1 ? static_cast<uint32_t>(vertexCount) : 1u;
    GfxBuffer*& buffer = m_DefaultVertexBuffers[kind];
    if (buffer != nullptr && buffer->size / kindStride >= wanted)
        return buffer;
    if (buffer != nullptr)
    {
        DeleteBuffer(buffer);
        buffer = nullptr;
    }
    const uint32_t count = NextPowerOfTwo(wanted);
    GfxBufferDesc desc;
    desc.size = count * kindStride;
    desc.target = kGfxBufferTargetVertex;
    desc.usage = kGfxBufferUsageStatic;
    desc.stride = kindStride;
    buffer = CreateBuffer(desc);
    if (buffer == nullptr)
        return nullptr;
    uint8_t* data = static_cast<uint8_t*>(VIVOV_MALLOC(kMemTempAlloc, desc.size));
    FillDefaultVertices(kind, data, count);
    UpdateBuffer(buffer, data, 0);
    VIVOV_FREE(kMemTempAlloc, data);
    return buffer;
}

void GfxDevice::CreateDefaultVertexBuffers()
{
    for (int kind = 0; kind < 2; ++kind)
    {
        if (m_DefaultVertexBuffers[kind] != nullptr)
            continue;
        GfxBufferDesc desc;
        desc.size = kDefaultStrides[kind];
        desc.target = kGfxBufferTargetVertex;
        desc.usage = kGfxBufferUsageStatic;
        desc.stride = kDefaultStrides[kind];
        m_DefaultVertexBuffers[kind] = CreateBuffer(desc);
        if (m_DefaultVertexBuffers[kind] == nullptr)
            continue;
        uint8_t data[28];
        FillDefaultVertices(kind, data, 1);
        UpdateBuffer(m_DefaultVertexBuffers[kind], data, 0);
    }
}

GfxBuffer* GfxDevice::GetQuadIndexBuffer(uint32_t quadCount)
{
    if (quadCount <= kMaxQuads16)
    {
        if (m_QuadIndexBuffer16 == nullptr)
        {
            GfxBufferDesc desc;
            desc.size = kMaxQuads16 * 6 * sizeof(uint16_t);
            desc.target = kGfxBufferTargetIndex;
            desc.stride = sizeof(uint16_t);
            m_QuadIndexBuffer16 = CreateBuffer(desc);
            if (m_QuadIndexBuffer16 == nullptr)
                return nullptr;
            uint16_t* indices = static_cast<uint16_t*>(VIVOV_MALLOC(kMemTempAlloc, desc.size));
            FillQuadIndices(indices, kMaxQuads16);
            UpdateBuffer(m_QuadIndexBuffer16, indices, 0);
            VIVOV_FREE(kMemTempAlloc, indices);
        }
        return m_QuadIndexBuffer16;
    }
    if (!GetGraphicsCaps().hasUInt32IndexBuffer)
        return nullptr;
    // Six 32-bit indices per quad must fit in a 32-bit byte size.
    if (quadCount > 0xFFFFFFFFu / 24u)
        return nullptr;
    if (m_QuadIndexBuffer32 == nullptr || quadCount > m_QuadIndexCapacity32)
    {
        if (m_QuadIndexBuffer32 != nullptr)
            DeleteBuffer(m_QuadIndexBuffer32);
        m_QuadIndexCapacity32 = 0;
        GfxBufferDesc desc;
        desc.size = quadCount * 24u;
        desc.target = kGfxBufferTargetIndex;
        desc.stride = sizeof(uint32_t);
        m_QuadIndexBuffer32 = CreateBuffer(desc);
        if (m_QuadIndexBuffer32 == nullptr)
            return nullptr;
        uint32_t* indices = static_cast<uint32_t*>(VIVOV_MALLOC(kMemTempAlloc, desc.size));
        FillQuadIndices(indices, quadCount);
        UpdateBuffer(m_QuadIndexBuffer32, indices, 0);
        VIVOV_FREE(kMemTempAlloc, indices);
        m_QuadIndexCapacity32 = quadCount;
    }
    return m_QuadIndexBuffer32;
}

void GfxDevice::ReleaseDeviceBuffers()
{
    for (GfxBuffer*& buffer : m_DefaultVertexBuffers)
    {
        DeleteBuffer(buffer);
        buffer = nullptr;
    }
    DeleteBuffer(m_QuadIndexBuffer16);
    m_QuadIndexBuffer16 = nullptr;
    DeleteBuffer(m_QuadIndexBuffer32);
    m_QuadIndexBuffer32 = nullptr;
    m_QuadIndexCapacity32 = 0;
}
