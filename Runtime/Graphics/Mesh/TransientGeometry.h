#pragma once
// Geometry built anew every frame goes into transient device buffers: per-thread pools of vertex
// and index space (appended chunk after chunk and wrapped, or rewritten from the start of a buffer
// the device discards, by one process-wide reservation mode), dedicated buffers recycled each frame,
// and DynamicVBO, through which callers reserve, fill and draw one chunk at a time, with quads drawn
// as generated triangles where the device has no quad primitive.

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Utilities/dynamic_array.h"

class GfxDevice;

enum TransientKind : uint32_t
{
    kTransientNone = 0,
    kTransientVertices = 1,
    kTransientIndices = 2,
};

struct TransientBufferHandle
{
    GfxBuffer* buffer = nullptr;
    uint8_t dedicated = 0;
    uint32_t kind = kTransientNone;
    ScratchMemory* scratch = nullptr;
    void* mapped = nullptr;
};

// 1: every chunk starts at 0 of a buffer the device discards; 2: chunks are appended and wrap.
int GetTransientReservationMode();
// Tests only: forget the decided mode (the next first reservation decides again).
void ResetTransientReservationModeForTests(int mode = 0);

void ReserveTransientGeometry(GfxDevice& device, uint32_t kind, uint32_t count, uint32_t stride);
TransientBufferHandle GetTransientChunk(GfxDevice& device, uint32_t kind, uint32_t count, uint32_t stride);
uint64_t GetTransientChunkOffset(const TransientBufferHandle& handle);
TransientBufferHandle ResolveTransientHandle(const TransientBufferHandle& handle);
// The calling thread's pool buffer of a kind (tests).
GfxBuffer* GetTransientPoolBuffer(uint32_t kind);

TransientBufferHandle AllocateDedicatedTransientBuffer(GfxDevice& device, uint32_t kind, uint32_t bytes);
// Once per frame: the frame's dedicated buffers go back to the free lists.
void RecycleFrameTransientBuffers();
// Device clean-up: every transient buffer of every thread is deleted.
void ReleaseTransientDeviceResources(GfxDevice& device);

// (q0, q1, q2, q3) -> q0, q1, q2, q0, q2, q3; without quad indices the groups are 4k..4k+3.
void BuildQuadIndices(uint16_t* destination, const uint16_t* quadIndices, uint32_t count);

struct DynamicVBOChunk
{
    void* vertices = nullptr;
    void* indices = nullptr;
};

class DynamicVBO
{
public:
    static constexpr uint32_t kMaxQuadIndices = 16384;

    explicit DynamicVBO(GfxDevice& device) : m_Device(device) {}
    virtual ~DynamicVBO() = default;

    virtual bool BeginChunk(uint32_t vertexStride, uint32_t vertexCount, uint32_t indexSize, uint32_t indexCount, int primitiveType,
                            DynamicVBOChunk& out);
    bool BeginChunkWith16BitIndices(uint32_t vertexStride, uint32_t vertexCount, uint32_t indexCount, int primitiveType, DynamicVBOChunk& out)
    {
        return BeginChunk(vertexStride, vertexCount, 2, indexCount, primitiveType, out);
    }
    virtual void EndChunk(uint32_t verticesWritten, uint32_t indicesWritten);
    // Draws the chunk with the declaration of its vertex layout.
    virtual void DrawChunk(VertexDeclaration* declaration);
    virtual void ReleaseAllThreadPools();

    int GetPrimitiveType() const { return m_PrimitiveType; }
    uint32_t GetIndexCount() const { return m_IndexCount; }
    uint32_t GetVertexCount() const { return m_VertexCount; }

protected:
    void Fail();

    GfxDevice& m_Device;
    TransientBufferHandle m_VertexChunk;
    TransientBufferHandle m_IndexChunk;
    uint32_t m_VertexStride = 0;
    uint32_t m_IndexSize = 0;
    uint32_t m_VertexCount = 0;
    uint32_t m_IndexCount = 0;
    int m_PrimitiveType = -1;
    bool m_HasIndices = false;
    bool m_EmulatedQuads = false;
    dynamic_array<uint16_t> m_QuadIndices{kMemTempAlloc};
};

// A device's DynamicVBO: the one installed (the render-thread client installs its proxy at
// creation) or one made on first request; it goes with the device.
DynamicVBO& GetDynamicVBO(GfxDevice& device);
// The current device's.
DynamicVBO& GetDynamicVBO();
