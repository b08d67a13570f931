#include "Classes/engine/DisplaySurfaceMTL.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "Classes/VivovAppController.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalPluginInterface.h"
#include "platform/metal/Metal.h"

namespace
{
// The record holds one reference to each object it names.
template<class T>
void HoldMtl(T*& slot, T* value)
{
    if (value != nullptr)
        value->Retain();
    if (slot != nullptr)
        slot->Release();
    slot = value;
}

template<class T>
void TakeMtl(T*& slot, mtl::Ref<T> value)
{
    T* p = value.Detach();
    if (slot != nullptr)
        slot->Release();
    slot = p;
}

template<class T>
void DropMtl(T*& slot)
{
    if (slot != nullptr)
        slot->Release();
    slot = nullptr;
}

GfxDeviceMetal* SurfaceDevice()
{
    return GetGfxDeviceMetal();
}

void DisplayAssert(int line, const char* text)
{
    std::fprintf(stderr, "Assertion failed (MetalHelper.mm:%d): %s\n", line, text);
}

// A device without the requested sample count gets 4.
uint32_t SupportedSamples(const VivovDisplaySurfaceMTL& s)
{
    const uint32_t wanted = static_cast<uint32_t>(s.msaaSampleCount);
    return s.device != nullptr && s.device->supportsTextureSampleCount(wanted) ? wanted : 4u;
}

DisplayBufferDesc RenderingDesc(const VivovDisplaySurfaceMTL& s)
{
    DisplayBufferDesc d;
    d.width = s.renderWidth;
    d.height = s.renderHeight;
    d.samples = static_cast<uint32_t>(s.msaaSampleCount > 1 ? s.msaaSampleCount : 1);
    return d;
}

DisplayBufferDesc SystemDesc(const VivovDisplaySurfaceMTL& s)
{
    DisplayBufferDesc d;
    d.width = s.systemWidth;
    d.height = s.systemHeight;
    return d;
}

// The engine's colour surface when it renders straight into the display (no rendering texture):
// the multisampled texture resolving into the system texture, or the system texture, linked.
void RegisterDirectRenderColor(VivovDisplaySurfaceMTL& s)
{
    if (s.targetAAColorRT != nullptr)
        s.renderColorBuffer = VivovRegisterExternalColorSurfaceMTL(s.renderColorBuffer, s.targetAAColorRT, s.systemColorRB, RenderingDesc(s), &s);
    else
        s.renderColorBuffer = VivovRegisterExternalColorSurfaceMTL(s.renderColorBuffer, s.systemColorRB, nullptr, RenderingDesc(s), &s);
}

void DestroyAndClearMTL(RenderSurfaceBase*& surface)
{
    VivovDestroyExternalSurface(surface);
    surface = nullptr;
}
} // namespace

void InitRenderingMTL()
{
    SetDisplayMSAASupported(true);
}

uint32_t SurfaceColorFormatMTL(const VivovDisplaySurfaceBase& s)
{
    if (s.wideColor != 0 && VivovWideColorSupported() != 0)
        return s.srgb != 0 ? kDisplayFormatBGR10_XR_sRGB : kDisplayFormatBGR10_XR;
    return s.srgb != 0 ? kDisplayFormatBGRA8Unorm_sRGB : kDisplayFormatBGRA8Unorm;
}

VivovDisplaySurfaceMTL* AllocDisplaySurfaceMTL(mtl::DisplaySurface* layer, mtl::Device* device, mtl::CommandQueue* commandQueue,
                                               mtl::CommandQueue* drawableCommandQueue)
{
    auto* s = static_cast<VivovDisplaySurfaceMTL*>(std::calloc(1, sizeof(VivovDisplaySurfaceMTL)));
    if (s == nullptr)
        return nullptr;
    s->api = apiMetal;
    s->layer = layer;
    HoldMtl(s->device, device);
    HoldMtl(s->commandQueue, commandQueue);
    HoldMtl(s->drawableCommandQueue, drawableCommandQueue);
    return s;
}

void FreeDisplaySurfaceMTL(VivovDisplaySurfaceMTL* s)
{
    if (s == nullptr)
        return;
    DestroyRenderBuffersMTL(*s);
    DestroySystemSurfaceMTL(*s);
    DestroyRenderingSurfaceMTL(*s);
    DestroySharedDepthbufferMTL(*s);
    DropMtl(s->drawableProxyRT[0]);
    DropMtl(s->drawableProxyRT[1]);
    DropMtl(s->systemColorRB);
    DropMtl(s->drawable);
    DropMtl(s->presentCommandBuffer);
    DropMtl(s->commandQueue);
    DropMtl(s->drawableCommandQueue);
    DropMtl(s->device);
    std::free(s);
}

void CreateSystemSurfaceMTL(VivovDisplaySurfaceMTL& s)
{
    const uint32_t format = SurfaceColorFormatMTL(s);
    if (s.layer == nullptr || s.device == nullptr)
        return;
    mtl::DisplaySurface& layer = *s.layer;
    layer.presentsWithTransaction = false;
    layer.drawsAsynchronously = true;
    layer.setDevice(s.device);
    layer.setPixelFormat(format);
    layer.framebufferOnly = s.framebufferOnly != 0;
    // The layer's drawables have the presentable size.
    layer.setDrawableSize(s.systemWidth, s.systemHeight);
    s.colorFormat = format;

    mtl::TextureDescriptor d;
    d.textureType = mtl::TextureType2D;
    d.pixelFormat = format;
    d.width = s.systemWidth;
    d.height = s.systemHeight;
    d.mipmapLevelCount = 1;
    d.usage = mtl::TextureUsageShaderRead | mtl::TextureUsageRenderTarget;
    std::lock_guard<std::mutex> guard(layer.LayerLock());
    __atomic_store_n(&s.drawableProxyFlags[0], 0, __ATOMIC_SEQ_CST);
    __atomic_store_n(&s.drawableProxyFlags[1], 0, __ATOMIC_SEQ_CST);
    for (mtl::Texture*& proxy : s.drawableProxyRT)
    {
        TakeMtl(proxy, s.device->newTexture(d));
        if (proxy == nullptr)
            continue;
        proxy->label = "DrawableProxy";
        proxy->setPurgeableState(4);
    }
}

void DestroySystemSurfaceMTL(VivovDisplaySurfaceMTL& s)
{
    (void)s;
}

void CreateRenderingSurfaceMTL(VivovDisplaySurfaceMTL& s)
{
    DestroyRenderingSurfaceMTL(s);
    if (s.device == nullptr)
        return;
    const uint32_t format = SurfaceColorFormatMTL(s);
    // A texture cache would back the rendering texture; this host has none, so a plain texture.
    if (s.renderWidth != s.systemWidth || s.renderHeight != s.systemHeight || s.useCVTextureCache != 0)
    {
        mtl::TextureDescriptor d;
        d.textureType = mtl::TextureType2D;
        d.pixelFormat = format;
        d.width = s.renderWidth;
        d.height = s.renderHeight;
        d.usage = mtl::TextureUsageShaderRead | mtl::TextureUsageRenderTarget;
        TakeMtl(s.targetColorRT, s.device->newTexture(d));
        if (s.targetColorRT != nullptr)
            s.targetColorRT->label = "targetColorRT";
    }
    if (s.msaaSampleCount > 1)
    {
        mtl::TextureDescriptor d;
        d.textureType = mtl::TextureType2DMultisample;
        d.pixelFormat = format;
        d.width = s.renderWidth;
        d.height = s.renderHeight;
        d.sampleCount = SupportedSamples(s);
        d.usage = mtl::TextureUsageShaderRead | mtl::TextureUsageRenderTarget;
        TakeMtl(s.targetAAColorRT, s.device->newTexture(d));
        if (s.targetAAColorRT != nullptr)
            s.targetAAColorRT->label = "targetAAColorRT";
    }
}

void DestroyRenderingSurfaceMTL(VivovDisplaySurfaceMTL& s)
{
    DropMtl(s.targetColorRT);
    DropMtl(s.targetAAColorRT);
    s.cvTextureCacheTexture = s.cvPixelBuffer = s.cvTextureCache = nullptr;
}

void CreateSharedDepthbufferMTL(VivovDisplaySurfaceMTL& s)
{
    DestroySharedDepthbufferMTL(s);
    if (s.disableDepthAndStencil != 0 || s.device == nullptr)
        return;
    mtl::TextureDescriptor d;
    d.textureType = s.msaaSampleCount > 1 ? mtl::TextureType2DMultisample : mtl::TextureType2D;
    d.sampleCount = s.msaaSampleCount > 1 ? SupportedSamples(s) : 1;
    d.pixelFormat = kDisplayFormatDepth32Float;
    d.width = s.renderWidth;
    d.height = s.renderHeight;
    d.usage = mtl::TextureUsageShaderRead | mtl::TextureUsageRenderTarget;
    d.storageMode = s.memorylessDepth != 0 ? mtl::StorageModeMemoryless : mtl::StorageModePrivate;
    TakeMtl(s.depthRB, s.device->newTexture(d));
    d.pixelFormat = kDisplayFormatStencil8;
    d.storageMode = mtl::StorageModePrivate;
    TakeMtl(s.stencilRB, s.device->newTexture(d));
}

void DestroySharedDepthbufferMTL(VivovDisplaySurfaceMTL& s)
{
    DropMtl(s.depthRB);
    DropMtl(s.stencilRB);
}

void CreateRenderBuffersMTL(VivovDisplaySurfaceMTL& s)
{
    if (SurfaceDevice() == nullptr)
        return;
    HoldMtl(s.systemColorRB, s.drawableProxyRT[0]);
    if (s.targetColorRT != nullptr)
    {
        if (s.targetAAColorRT != nullptr)
            s.renderColorBuffer = VivovRegisterExternalColorSurfaceMTL(s.renderColorBuffer, s.targetAAColorRT, s.targetColorRT, RenderingDesc(s), nullptr);
        else
            s.renderColorBuffer = VivovRegisterExternalColorSurfaceMTL(s.renderColorBuffer, s.targetColorRT, nullptr, RenderingDesc(s), nullptr);
    }
    else
        RegisterDirectRenderColor(s);
    if (s.depthRB != nullptr)
        s.renderDepthBuffer = VivovRegisterExternalDepthSurfaceMTL(s.renderDepthBuffer, s.depthRB, s.stencilRB, RenderingDesc(s));
    else
        s.renderDepthBuffer = VivovCreateDummySurface(s.renderDepthBuffer, false, RenderingDesc(s));
    s.systemColorBuffer = VivovRegisterExternalColorSurfaceMTL(s.systemColorBuffer, s.systemColorRB, nullptr, SystemDesc(s), &s);
    s.systemDepthBuffer = VivovCreateDummySurface(s.systemDepthBuffer, false, SystemDesc(s));
}

void DestroyRenderBuffersMTL(VivovDisplaySurfaceMTL& s)
{
    DestroyAndClearMTL(s.renderColorBuffer);
    DestroyAndClearMTL(s.systemColorBuffer);
    DestroyAndClearMTL(s.renderDepthBuffer);
    DestroyAndClearMTL(s.systemDepthBuffer);
}

DisplaySurfaceRebuild RecreateDisplaySurfaceMTL(VivovDisplaySurfaceMTL& s, const RenderingSurfaceParams& params, uint32_t screenWidth,
                                                uint32_t screenHeight)
{
    s.api = apiMetal;
    // The system surface was never built while there are no proxies.
    const DisplaySurfaceRebuild r =
        DecideDisplaySurfaceRebuild(s, params, screenWidth, screenHeight, IsDisplayMSAASupported(), s.drawableProxyRT[0] == nullptr);
    s.framebufferOnly = params.metalFramebufferOnly;
    if (r.system)
        CreateSystemSurfaceMTL(s);
    if (r.rendering)
        CreateRenderingSurfaceMTL(s);
    if (r.depth)
        CreateSharedDepthbufferMTL(s);
    if (r.engineSurfaces)
        CreateRenderBuffersMTL(s);
    return r;
}

void StartFrameRenderingMTL(VivovDisplaySurfaceMTL& s)
{
    DropMtl(s.drawable);
    HoldMtl(s.systemColorRB, s.drawableProxyRT[0]);
    if (s.systemColorBuffer == nullptr)
        return;
    s.systemColorBuffer = VivovRegisterExternalColorSurfaceMTL(s.systemColorBuffer, s.systemColorRB, nullptr, SystemDesc(s), &s);
    if (s.targetColorRT == nullptr)
        RegisterDirectRenderColor(s);
}

mtl::Texture* AcquireDrawableMTL(VivovDisplaySurfaceMTL* s)
{
    if (s == nullptr)
        return nullptr;
    if (s->drawable == nullptr)
    {
        if (s->layer == nullptr)
            return nullptr;
        mtl::Ref<mtl::Drawable> drawable = s->layer->nextDrawable();
        if (!drawable)
            return nullptr;
        TakeMtl(s->drawable, drawable);
        HoldMtl(s->systemColorRB, s->drawable->texture.Get());
    }
    return s->drawable->texture.Get();
}

void ResolveSurfaceDrawableMTL(RenderSurfaceBase* surface)
{
    auto* s = static_cast<RenderSurfaceMetal*>(surface);
    if (s == nullptr || s->displayLink == nullptr)
        return;
    mtl::Texture* texture = AcquireDrawableMTL(static_cast<VivovDisplaySurfaceMTL*>(s->displayLink));
    if (texture == nullptr)
        return;
    if (s->resolvedTexture)
        s->resolvedTexture = mtl::Share(texture);
    else
        s->texture = mtl::Share(texture);
    s->displayLink = nullptr;
}

void PreparePresentMTL(VivovDisplaySurfaceMTL& s)
{
    if (s.targetColorRT != nullptr)
        VivovBlitToBackbuffer(s.renderColorBuffer, s.systemColorBuffer, s.systemDepthBuffer);
    if (VivovAppController* controller = CurrentAppController())
        if (RenderPluginDelegate* delegate = controller->renderDelegate())
            delegate->onFrameResolved();
}

void PresentMTL(VivovDisplaySurfaceMTL& s)
{
    if (s.drawable == nullptr)
        return;
    if (mtl::CommandBuffer* buffer = GetCurrentMetalCommandBuffer())
        buffer->presentDrawable(s.drawable);
}

void SchedulePresentMTL(VivovDisplaySurfaceMTL& s)
{
    if (s.drawable == nullptr || s.drawableCommandQueue == nullptr)
        return;
    mtl::Ref<mtl::CommandBuffer> buffer = s.drawableCommandQueue->commandBuffer();
    buffer->presentDrawable(s.drawable);
    TakeMtl(s.presentCommandBuffer, buffer);
}

void EndFrameRenderingMTL(VivovDisplaySurfaceMTL& s)
{
    if (s.presentCommandBuffer != nullptr)
    {
        if (GetCurrentMetalCommandBuffer() != nullptr)
            DisplayAssert(0, "VivovCurrentMTLCommandBuffer() == nil");
        s.presentCommandBuffer->enqueue();
        s.presentCommandBuffer->commit();
        DropMtl(s.presentCommandBuffer);
    }
    DropMtl(s.systemColorRB);
    DropMtl(s.drawable);
}

RenderSurfaceBase* VivovRegisterExternalColorSurfaceMTL(RenderSurfaceBase* surface, mtl::Texture* texture, mtl::Texture* resolveTexture,
                                                        const DisplayBufferDesc& desc, VivovDisplaySurfaceMTL* displayLink)
{
    GfxDeviceMetal* device = SurfaceDevice();
    if (device == nullptr)
        return surface;
    return device->RegisterExternalSurface(surface, true, texture, resolveTexture, desc.width, desc.height, desc.samples, desc.backbuffer != 0,
                                           displayLink);
}

RenderSurfaceBase* VivovRegisterExternalDepthSurfaceMTL(RenderSurfaceBase* surface, mtl::Texture* depthTexture, mtl::Texture* stencilTexture,
                                                        const DisplayBufferDesc& desc)
{
    GfxDeviceMetal* device = SurfaceDevice();
    if (device == nullptr)
        return surface;
    return device->RegisterExternalSurface(surface, false, depthTexture, stencilTexture, desc.width, desc.height, desc.samples,
                                           desc.backbuffer != 0, nullptr);
}

void BlitToBackbufferMTL(RenderSurfaceBase* source, RenderSurfaceBase* destinationColor, RenderSurfaceBase* destinationDepth)
{
    (void)destinationDepth;
    GfxDeviceMetal* device = SurfaceDevice();
    auto* src = static_cast<RenderSurfaceMetal*>(source);
    auto* dst = static_cast<RenderSurfaceMetal*>(destinationColor);
    if (device == nullptr || src == nullptr || dst == nullptr)
        return;
    mtl::Texture* from = src->resolvedTexture ? src->resolvedTexture.Get() : src->texture.Get();
    mtl::Texture* to = dst->texture.Get();
    if (dst->displayLink != nullptr)
    {
        // The presentable surface still points at a proxy: the drawable is fetched now.
        to = AcquireDrawableMTL(static_cast<VivovDisplaySurfaceMTL*>(dst->displayLink));
        dst->displayLink = nullptr;
        if (to != nullptr)
            dst->texture = mtl::Share(to);
    }
    // Without a drawable there is no destination this frame.
    if (from != nullptr && to != nullptr)
        device->BlitTextureToDisplay(from, to);
}
