#pragma once
// Operations between the rendering code and the graphics device: clearing the current render
// target (natively when the device can, else with a quad of the built-in clear shader), the unit
// quad that blits draw, render-target setups built from surfaces, and the pool of reference-counted
// device synchronisation records polled once per frame.

#include <atomic>
#include <cstdint>

#include "Runtime/GfxDevice/GfxRenderSurface.h"

class GfxDevice;
struct PassStateContext;

// Flags: bit 0 colour, bit 1 depth, bit 2 stencil.
void ClearRenderTarget(uint32_t flags, const float color[4], float depth, int32_t stencil, PassStateContext& context);
// The drawing fallback: pass flags & 7 of "Internal-Clear.shader" over the viewport.
void ClearWithQuad(uint32_t flags, const float color[4], PassStateContext& context);
// The viewport covers the active target at its current mip level.
bool IsViewportFullTarget(GfxDevice& device);

// Writes the unit quad (20-byte vertices: position, uv) into the dynamic vertex buffer; false when
// no vertex space could be had.
bool WriteBlitQuad(GfxDevice& device, bool flip, float x, float y, float width, float height);
// Draws the chunk WriteBlitQuad wrote with the blit vertex format's declaration for the channels.
void DrawBlitQuad(GfxDevice& device, uint32_t channelMask);

// Memoryless surfaces neither load nor store: load action 0 becomes 2 (don't care) and store
// action 0 becomes 3 (don't care), each replacement warned about once per process.
void DiscardMemorylessActions(RenderTargetSetup& setup);

void SetRenderTargetsFromSurfaces(GfxDevice& device, int colorCount, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth, int mipLevel,
                                  int face, int depthSlice, uint32_t flags);

// A device synchronisation record: the device stores its payload in it around an executed command
// buffer; it returns to the free list when its last reference is released.
struct DeviceSyncRecord
{
    std::atomic<DeviceSyncRecord*> next{nullptr};
    std::atomic<void*> payload{nullptr};
    std::atomic<int32_t> references{0};
    std::atomic<int32_t> completions{1};
    void Release();
};

// What the pool needs of the device: whether a payload completed, and its release.
struct DeviceSyncPayloadOps
{
    bool (*isComplete)(void* payload) = nullptr;
    void (*release)(void* payload) = nullptr;
};

class DeviceSyncRecordPool
{
public:
    DeviceSyncRecordPool();
    ~DeviceSyncRecordPool();
    DeviceSyncRecord* Acquire();
    // Once per frame: completed records are released, the others kept for the next poll.
    void PollPending();
    void PushFree(DeviceSyncRecord* record);
    size_t GetFreeCount() const;
    size_t GetAllocatedCount() const { return m_Allocated.load(); }
    DeviceSyncPayloadOps& GetPayloadOps() { return m_Ops; }

private:
    struct Stack
    {
        std::atomic<DeviceSyncRecord*> head{nullptr};
        void Push(DeviceSyncRecord* record);
        DeviceSyncRecord* Pop();
    };
    Stack m_Free;
    Stack m_Pending[2];
    std::atomic<int> m_Current{0};
    std::atomic<size_t> m_Allocated{0};
    DeviceSyncPayloadOps m_Ops;
};

// The global pool (made when the graphics device is initialised, destroyed with it).
DeviceSyncRecordPool* GetDeviceSyncRecordPool();
void CreateDeviceSyncRecordPool();
void DestroyDeviceSyncRecordPool();
