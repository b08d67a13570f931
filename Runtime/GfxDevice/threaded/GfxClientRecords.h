#pragma once
// The placeholders the render-thread client hands out for device objects only the render thread may
// create: each holds what the main thread must read at once and a field for the real object, filled
// when the creating command is replayed (or at once when the call is forwarded). Every later command
// carries the placeholder; the render thread takes the real object out of it.

#include <atomic>
#include <cstdint>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"

// A render state: the description (so that callers reading the handle's description see it, as
// with a back end's own state object) followed by the real state.
template<typename Desc, typename Real>
struct ClientStateRecord
{
    Desc description;
    Real* real = nullptr;
};
typedef ClientStateRecord<GfxBlendState, DeviceBlendState> ClientBlendRecord;
typedef ClientStateRecord<GfxDepthState, DeviceDepthState> ClientDepthRecord;
typedef ClientStateRecord<GfxStencilState, DeviceStencilState> ClientStencilRecord;
typedef ClientStateRecord<GfxRasterState, DeviceRasterState> ClientRasterRecord;

// Usage states a surface goes through while frame statistics are timed.
enum ClientSurfaceUsage : int32_t
{
    kSurfaceUntouched = 0,
    kSurfaceCleared = 1,
    kSurfaceDrawn = 2,
    kSurfaceSwitchedAway = 3,
};

// A render surface of the client: the description with the proxy marker set, then the back end's
// record.
struct alignas(16) ClientRenderSurface : RenderSurfaceBase
{
    RenderSurfaceBase* real;
    int32_t attachedValue;
    int32_t usage;
};
static_assert(sizeof(RenderSurfaceBase) == 40, "the description part of a client surface is 40 bytes");

// A new client surface record: zero, one sample, one mip level, 2D, proxy marker 1.
void InitClientRenderSurface(ClientRenderSurface& surface, bool isColor);
// A GPU fence the client hands out: a surface-shaped record (the real fence's description, the
// real fence, the attached value) and the references held on it: the creator's and one per queued
// wait or insert, which the render thread drops after the call. The last one frees it.
struct ClientGPUFence : ClientRenderSurface
{
    std::atomic<int32_t> references;
};
ClientGPUFence* NewClientGPUFence();
void ReleaseClientGPUFence(ClientGPUFence* fence);
// The real fence of a client fence (null stays null).
inline GPUFence* ResolveGPUFence(GPUFence* fence)
{
    return fence != nullptr ? reinterpret_cast<GPUFence*>(reinterpret_cast<ClientGPUFence*>(fence)->real) : nullptr;
}

// Null stays null; a client record gives its real surface; a back end's record is itself.
inline RenderSurfaceBase* ResolveRenderSurface(RenderSurfaceBase* surface)
{
    if (surface == nullptr || surface->proxy == 0)
        return surface;
    return static_cast<ClientRenderSurface*>(surface)->real;
}

// The write-staging record attached to a buffer created through the client.
struct ClientBufferStaging
{
    void* memory = nullptr;
    uint32_t offset = 0;
    uint32_t size = 0;
};

// A compute program handle: a cell receiving the real program.
struct ClientComputeProgram
{
    ComputeProgram* real = nullptr;
};
// A compute constant-buffer handle: the real buffer, then its size.
struct ClientComputeConstantBuffer
{
    ComputeConstantBuffer* real = nullptr;
    uint32_t size = 0;
};

// The client side of an asynchronous readback. The render thread writes only the real record (once,
// at creation), the mirrored status and the processed serial (status first, both with release).
struct ThreadedAsyncReadbackData : GfxAsyncReadbackData
{
    GfxAsyncReadbackData* real = nullptr;
    int32_t requestSerial = 0;
    int32_t processedSerial = -1;
    int32_t mirroredStatus = kNoResult;
};

// ---- resolving handles on the way to the real device ----
inline const DeviceBlendState* ResolveArg(const DeviceBlendState* s)
{
    return s != nullptr ? reinterpret_cast<const ClientBlendRecord*>(s)->real : nullptr;
}
inline const DeviceDepthState* ResolveArg(const DeviceDepthState* s)
{
    return s != nullptr ? reinterpret_cast<const ClientDepthRecord*>(s)->real : nullptr;
}
inline const DeviceStencilState* ResolveArg(const DeviceStencilState* s)
{
    return s != nullptr ? reinterpret_cast<const ClientStencilRecord*>(s)->real : nullptr;
}
inline const DeviceRasterState* ResolveArg(const DeviceRasterState* s)
{
    return s != nullptr ? reinterpret_cast<const ClientRasterRecord*>(s)->real : nullptr;
}
inline RenderSurfaceBase* ResolveArg(RenderSurfaceBase* s)
{
    return ResolveRenderSurface(s);
}
inline const RenderSurfaceBase* ResolveArg(const RenderSurfaceBase* s)
{
    return ResolveRenderSurface(const_cast<RenderSurfaceBase*>(s));
}
inline ComputeProgram* ResolveArg(ComputeProgram* p)
{
    return p != nullptr ? reinterpret_cast<ClientComputeProgram*>(p)->real : nullptr;
}
inline AsyncReadbackData* ResolveArg(AsyncReadbackData* d)
{
    return d != nullptr ? static_cast<ThreadedAsyncReadbackData*>(d)->real : nullptr;
}
template<typename T>
inline const T& ResolveArg(const T& value)
{
    return value;
}
