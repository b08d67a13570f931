#include "Runtime/GfxDevice/metal/MetalPluginInterface.h"
#include "Runtime/GfxDevice/PluginInterface.h"

#include <map>
#include <mutex>
#include <utility>

#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

namespace
{

MetalPluginInterface MakeTable()
{
    MetalPluginInterface t;
    t.GetMetalBundle = []() -> void* { return nullptr; };
    t.GetMetalDevice = []() -> mtl::Device* { return GetMetalHost().device.Get(); };
    t.GetCurrentCommandBuffer = []() -> mtl::CommandBuffer* { return GetCurrentMetalCommandBuffer(); };
    t.GetCurrentRenderEncoder = []() -> mtl::RenderCommandEncoder* {
        GfxDeviceMetal* d = GetGfxDeviceMetal();
        return d != nullptr ? d->Cmd().renderEncoder.Get() : nullptr;
    };
    t.EndCurrentRenderEncoder = [] {
        if (GfxDeviceMetal* d = GetGfxDeviceMetal())
            d->EndRenderPass(false);
    };
    t.CopyCurrentRenderPassDescriptor = []() -> mtl::RenderPassDescriptor* {
        GfxDeviceMetal* d = GetGfxDeviceMetal();
        if (d == nullptr || !d->Cmd().renderEncoder || !d->Cmd().passDescriptor)
            return nullptr;
        return new mtl::RenderPassDescriptor(*d->Cmd().passDescriptor);
    };
    t.GetRenderSurface = [](void* renderBuffer) { return static_cast<RenderSurfaceBase*>(renderBuffer); };
    t.GetRenderBufferTexture = [](RenderSurfaceBase* surface) -> mtl::Texture* {
        auto* s = static_cast<RenderSurfaceMetal*>(surface);
        if (s == nullptr)
            return nullptr;
        TakeDisplayDrawable(*s);
        return s->isColor ? s->texture.Get() : s->depthTexture.Get();
    };
    t.GetRenderBufferResolvedTexture = [](RenderSurfaceBase* surface) -> mtl::Texture* {
        auto* s = static_cast<RenderSurfaceMetal*>(surface);
        if (s == nullptr || !s->isColor)
            return nullptr;
        TakeDisplayDrawable(*s);
        return s->resolvedTexture.Get();
    };
    t.GetRenderBufferStencilTexture = [](RenderSurfaceBase* surface) -> mtl::Texture* {
        auto* s = static_cast<RenderSurfaceMetal*>(surface);
        return s != nullptr && !s->isColor ? s->stencilTexture.Get() : nullptr;
    };
    return t;
}
} // namespace

const void* GetGfxPluginInterface(uint64_t high, uint64_t low)
{
    return GetPluginInterfaceRegistry()->FindInterfaceByParts(high, low);
}

void RegisterGfxPluginInterface(uint64_t high, uint64_t low, const void* table)
{
    GetPluginInterfaceRegistry()->AddInterfaceByParts(high, low, const_cast<void*>(table));
}

void RegisterMetalPluginInterface()
{
    static const MetalPluginInterface kFirst = MakeTable();
    static const MetalPluginInterface kSecond = MakeTable();
    RegisterGfxPluginInterface(0x992C8EAEA95811E5ull, 0x9A62C4B5B9876117ull, &kFirst);
    RegisterGfxPluginInterface(0x29F8F3D03833465Eull, 0x92138551C15D823Dull, &kSecond);
}

GfxDeviceMetal* GetMetalGfxDevice()
{
    return GetGfxDeviceMetal();
}

mtl::CommandBuffer* GetCurrentMetalCommandBuffer()
{
    GfxDeviceMetal* d = GetGfxDeviceMetal();
    return d != nullptr ? d->Cmd().commandBuffer.Get() : nullptr;
}

int RunInAutoreleasePool(const std::function<int()>& f)
{
    int result = 0;
    mtl::RunInAutoreleasePool([&] { result = f(); });
    return result;
}
