#pragma once
// What native rendering plug-ins reach of the Metal device: a table of ten functions registered
// under two 128-bit identifiers, and the host's entry points to the device.

#include <cstdint>
#include <functional>

namespace mtl
{
class Object;
class Device;
class CommandBuffer;
class RenderCommandEncoder;
class RenderPassDescriptor;
class Texture;
} // namespace mtl
struct RenderSurfaceBase;
class GfxDeviceMetal;

struct MetalPluginInterface
{
    void* (*GetMetalBundle)();
    mtl::Device* (*GetMetalDevice)();
    mtl::CommandBuffer* (*GetCurrentCommandBuffer)();
    mtl::RenderCommandEncoder* (*GetCurrentRenderEncoder)();
    void (*EndCurrentRenderEncoder)();
    // The caller owns the copy (delete it); null between passes.
    mtl::RenderPassDescriptor* (*CopyCurrentRenderPassDescriptor)();
    RenderSurfaceBase* (*GetRenderSurface)(void* renderBuffer);
    mtl::Texture* (*GetRenderBufferTexture)(RenderSurfaceBase* surface);
    mtl::Texture* (*GetRenderBufferResolvedTexture)(RenderSurfaceBase* surface);
    mtl::Texture* (*GetRenderBufferStencilTexture)(RenderSurfaceBase* surface);
};

// The interfaces registered so far by identifier (high and low 64 bits); null for unknown ones.
const void* GetGfxPluginInterface(uint64_t high, uint64_t low);
void RegisterGfxPluginInterface(uint64_t high, uint64_t low, const void* table);
// Registers the Metal table under both of its identifiers.
void RegisterMetalPluginInterface();

// Host entry points.
GfxDeviceMetal* GetMetalGfxDevice();
mtl::CommandBuffer* GetCurrentMetalCommandBuffer();
// Runs f inside an autorelease scope of the stand-in and returns its result.
int RunInAutoreleasePool(const std::function<int()>& f);
