#pragma once
// A graphics device for the mesh tests: buffers with CPU storage, declarations that remember their
// channel array, and a log of every buffer made and every draw.

#include <memory>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"

struct RecordingBuffer : GfxBuffer
{
    std::vector<uint8_t> bytes;
};

struct RecordingDeclaration : VertexDeclaration
{
    explicit RecordingDeclaration(const VertexChannelsInfo& c) : VertexDeclaration(c), channels(c) {}
    VertexChannelsInfo channels;
};

struct RecordedDraw
{
    GfxBuffer* indexBuffer;
    uint32_t indexStride;
    std::vector<VertexStreamSource> streams;
    DrawBuffersRange range;
    VertexDeclaration* declaration;
};

class RecordingGfxDevice : public GfxDevice
{
public:
    explicit RecordingGfxDevice(uint32_t renderer = kGfxRendererNull) : GfxDevice(kMemGfxDevice) { SetRenderer(renderer); }
    ~RecordingGfxDevice() override
    {
        ReleaseDeviceBuffers();
        while (!created.empty())
            DeleteBuffer(created.back());
    }

    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc) override
    {
        RecordingBuffer* b = new RecordingBuffer();
        b->size = desc.size;
        b->target = desc.target;
        b->usage = desc.usage;
        b->stride = desc.stride;
        b->bytes.resize(desc.size);
        created.push_back(b);
        ++buffersCreated;
        return b;
    }
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t) override
    {
        auto* b = static_cast<RecordingBuffer*>(buffer);
        if (data != nullptr)
            std::memcpy(b->bytes.data(), data, b->size);
        ++updates;
    }
    void* BeginBufferWrite(GfxBuffer* buffer, uint32_t offset, uint32_t size) override
    {
        auto* b = static_cast<RecordingBuffer*>(buffer);
        return uint64_t(offset) + size <= b->size ? b->bytes.data() + offset : nullptr;
    }
    void DeleteBuffer(GfxBuffer* buffer) override
    {
        for (size_t i = 0; i < created.size(); ++i)
            if (created[i] == buffer)
            {
                created.erase(created.begin() + static_cast<long>(i));
                delete static_cast<RecordingBuffer*>(buffer);
                ++buffersDeleted;
                return;
            }
    }
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsInfo& channels) override
    {
        for (auto& d : declarations)
            if (d->channels == channels)
                return d.get();
        declarations.push_back(std::make_unique<RecordingDeclaration>(channels));
        return declarations.back().get();
    }
    void DrawBuffers(GfxBuffer* indexBuffer, uint32_t indexStride, const VertexStreamSource* streams, int streamCount, const DrawBuffersRange* draws,
                     int drawCount, VertexDeclaration* declaration) override
    {
        for (int i = 0; i < drawCount; ++i)
            draws_.push_back({indexBuffer, indexStride, std::vector<VertexStreamSource>(streams, streams + streamCount), draws[i], declaration});
    }

    std::vector<GfxBuffer*> created;
    std::vector<std::unique_ptr<RecordingDeclaration>> declarations;
    std::vector<RecordedDraw> draws_;
    int buffersCreated = 0;
    int buffersDeleted = 0;
    int updates = 0;
};

// Installs a recording device as the current device for a test's lifetime.
struct ScopedRecordingDevice
{
    RecordingGfxDevice* device;
    explicit ScopedRecordingDevice(uint32_t renderer = kGfxRendererNull) : device(VIVOV_NEW(RecordingGfxDevice, kMemGfxDevice, renderer))
    {
        SetGfxDevice(device);
        SetRealGfxDevice(device);
    }
    ~ScopedRecordingDevice() { DestroyGfxDevice(); }
    RecordingGfxDevice* operator->() { return device; }
};
