#pragma once
// The render-thread client's DynamicVBO. While the client writes commands, a chunk is staged in
// main-thread memory and travels to the render thread with its counts, where the real device's
// DynamicVBO takes it, fills it and draws it; otherwise every call goes straight to the real
// device's DynamicVBO.

#include <cstdint>

#include "Runtime/Graphics/Mesh/TransientGeometry.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Utilities/dynamic_array.h"

class GfxDeviceClient;

// The chunk record that precedes a chunk's bytes in the stream: 64 bytes of buffer bookkeeping
// (not used across threads, sent as zeros) and the five values the render thread needs.
struct DynamicVBOChunkRecord
{
    uint64_t bookkeeping[8] = {};
    uint32_t vertexStride = 0;
    uint32_t indexStride = 0;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    int32_t renderMode = -1;
    uint32_t reserved = 0;
};
static_assert(sizeof(DynamicVBOChunkRecord) == 88, "the chunk record is 88 bytes");

class ThreadedDynamicVBO : public DynamicVBO
{
public:
    explicit ThreadedDynamicVBO(GfxDeviceClient& client);

    bool BeginChunk(uint32_t vertexStride, uint32_t vertexCount, uint32_t indexSize, uint32_t indexCount, int primitiveType,
                    DynamicVBOChunk& out) override;
    void EndChunk(uint32_t verticesWritten, uint32_t indicesWritten) override;
    void DrawChunk(VertexDeclaration* declaration) override;
    void ReleaseAllThreadPools() override;

    ThreadId GetOwnerThread() const { return m_OwnerThread; }

private:
    // True while the client writes commands for a render thread.
    bool Threaded() const;
    // The real device's DynamicVBO; null without a real device.
    DynamicVBO* Real() const;
    void ClearChunk();

    GfxDeviceClient& m_Client;
    dynamic_array<uint8_t> m_VertexStaging;
    dynamic_array<uint8_t> m_IndexStaging;
    ThreadId m_OwnerThread;
};
