// Render-target activation: a render texture (or a list of surfaces) becomes the device's render
// target; multisampled textures that are being left are resolved; the viewport and the projection
// inversion follow the new target.
#include <cmath>

#include "PlatformDependent/iPhonePlayer/ScreenManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RenderSurfaceScaleRegistry.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTargetUtilities.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
int StereoEyeMode()
{
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    return pool != nullptr ? pool->GetStereoEyeMode() : 0;
}
} // namespace

void DiscardMemorylessActions(RenderTargetSetup& setup)
{
    // A memoryless surface has nothing to load from or store to; each warning is said once per run,
    // however many frames bind such surfaces.
    for (uint32_t i = 0; i < setup.colorCount && i < 8; ++i)
    {
        const RenderSurfaceBase* s = setup.colors[i];
        if (s == nullptr || (s->flags & kSurfaceMemoryless) == 0)
            continue;
        if (setup.colorLoad[i] == 0)
        {
            LogMessageOnce("Ignoring color surface load action as it is memoryless", kScriptingWarning, 0);
            setup.colorLoad[i] = 2;
        }
        if (setup.colorStore[i] == 0)
        {
            LogMessageOnce("Ignoring color surface store action as it is memoryless", kScriptingWarning, 0);
            setup.colorStore[i] = 3;
        }
    }
    const RenderSurfaceBase* d = setup.depth;
    if (d != nullptr && (d->flags & kSurfaceMemoryless))
    {
        if (setup.depthLoad == 0)
        {
            LogMessageOnce("Ignoring depth surface load action as it is memoryless", kScriptingWarning, 0);
            setup.depthLoad = 2;
        }
        if (setup.depthStore == 0)
        {
            LogMessageOnce("Ignoring depth surface store action as it is memoryless", kScriptingWarning, 0);
            setup.depthStore = 3;
        }
    }
}

void BuildRenderTargetSetup(RenderTargetSetup& setup, int count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth, int mipLevel,
                            int face, int depthSlice, uint32_t flags)
{
    GfxDevice& device = GetGfxDevice();
    setup = RenderTargetSetup();
    if (count < 1)
        count = 1;
    if (count > 8)
        count = 8;
    setup.colorCount = static_cast<uint32_t>(count);
    for (int i = 0; i < count; ++i)
    {
        RenderSurfaceBase* s = colors != nullptr && colors[i] != nullptr ? colors[i] : device.GetBackBufferColorSurface();
        setup.colors[i] = s;
        setup.colorLoad[i] = (flags & 0x4) ? 2 : s->loadAction;
        setup.colorStore[i] = s->storeAction;
        // A stored action applies to one activation only.
        if ((s->flags & kSurfaceMemoryless) == 0)
            s->loadAction = s->storeAction = 0;
    }
    RenderSurfaceBase* d = depth != nullptr ? depth : device.GetBackBufferDepthSurface();
    setup.depth = d;
    setup.depthLoad = (flags & 0x8) ? 2 : d->loadAction;
    setup.depthStore = d->storeAction;
    if ((d->flags & kSurfaceMemoryless) == 0)
        d->loadAction = d->storeAction = 0;
    if (setup.colors[0]->isBackBuffer)
        setup.mipLevel = 0;
    else
    {
        const int mips = CalculateMipMapCount(setup.colors[0]->width, setup.colors[0]->height);
        setup.mipLevel = mipLevel < 0 ? 0 : (mipLevel > mips - 1 ? mips - 1 : mipLevel);
    }
    setup.cubeFace = face;
    setup.depthSlice = depthSlice;
    uint32_t setupFlags = 0;
    if (flags & 0x4)
        setupFlags |= 0x1;
    if (flags & 0x8)
        setupFlags |= 0x2;
    if (flags & 0x2)
        setupFlags |= 0x8;
    setupFlags |= flags & 0x30;
    setup.flags = setupFlags;
    DiscardMemorylessActions(setup);
}

void ApplyRenderTargetSetup(const RenderTargetSetup& setup, RenderTexture* const* textures, int textureCount, uint32_t flags)
{
    GfxDevice& device = GetGfxDevice();
    // Multisampled textures that are left (or re-bound with a resolve asked for) are resolved.
    if ((setup.flags & 0x20) == 0)
    {
        const int bound = device.GetActiveRenderTargetCount();
        for (int i = 0; i < bound && i < 8; ++i)
        {
            RenderSurfaceBase* current = device.GetActiveRenderColorSurface(i);
            if (current == nullptr || current->isBackBuffer)
                continue;
            bool stays = false;
            for (uint32_t n = 0; n < setup.colorCount && n < 8; ++n)
                stays = stays || setup.colors[n] == current;
            if (stays && (setup.flags & 0x8) == 0)
                continue;
            RenderTexture* owner = RenderSurfaceOwnerMap::Find(current);
            if (owner == nullptr || owner->GetDesc().antiAliasing <= 1 || (owner->GetDesc().flags & (kRTFlagNoResolvedColorSurface | kRTFlagBindMS)))
                continue;
            if (owner->GetResolvedColorSurface() != nullptr)
                device.ResolveColorSurface(owner->GetColorSurface(), owner->GetResolvedColorSurface());
        }
    }
    device.SetRenderTargets(setup);

    const RenderSurfaceBase* first = setup.colors[0];
    int width = first->width >> setup.mipLevel;
    int height = first->height >> setup.mipLevel;
    if (width < 1)
        width = 1;
    if (height < 1)
        height = 1;
    if (first->flags & kSurfaceDynamicallyScalable)
    {
        width = GetRenderSurfaceScaleRegistry().ScaleWidth(width);
        height = GetRenderSurfaceScaleRegistry().ScaleHeight(height);
    }
    RenderTexture* firstTexture = textureCount > 0 && textures != nullptr ? textures[0] : nullptr;
    if ((flags & 0x1) == 0)
    {
        const int eyeMode = StereoEyeMode();
        GfxRectInt viewport = {0, 0, width, height};
        GfxRectInt cameraViewport;
        const RenderTextureCameraServices& cameras = GetRenderTextureCameraServices();
        if (!first->isBackBuffer && eyeMode == 0)
            viewport = {0, 0, width, height};
        else if (cameras.currentCameraRenderingViewport != nullptr && cameras.currentCameraRenderingViewport(cameraViewport))
            viewport = cameraViewport;
        else if (eyeMode == 0)
        {
            ScreenManager* screen = GetScreenManagerPtr();
            if (screen != nullptr && screen->GetWidth() > 0)
                viewport = {0, 0, screen->GetWidth(), screen->GetHeight()};
            else
                viewport = {0, 0, device.GetBackBufferColorSurface()->width, device.GetBackBufferColorSurface()->height};
        }
        else if (firstTexture != nullptr)
            viewport = {0, 0, firstTexture->GetDataWidth(), firstTexture->GetDataHeight()};
        device.SetViewport(viewport);
    }
    const bool invert = !first->isBackBuffer && firstTexture != nullptr && firstTexture->ShouldInvertProjection();
    device.SetInvertProjectionMatrix(invert);
}

bool RenderTexture::SetActive(RenderTexture* texture, int mipLevel, int face, int depthSlice, uint32_t flags)
{
    if (!IsGfxDevice())
        return false;
    GfxDevice& device = GetGfxDevice();
    if (texture != nullptr)
    {
        texture->Create();
        if (!texture->IsCreated())
            texture = nullptr;
    }
    RenderSurfaceBase* color;
    RenderSurfaceBase* depth;
    if (texture != nullptr)
    {
        color = texture->m_ColorSurface;
        depth = texture->m_DepthSurface;
        mipLevel = texture->HasMipMap() ? (mipLevel < 0 ? 0 : (mipLevel > texture->CountMipmaps() - 1 ? texture->CountMipmaps() - 1 : mipLevel)) : 0;
    }
    else
    {
        color = device.GetBackBufferColorSurface();
        depth = device.GetBackBufferDepthSurface();
        mipLevel = 0;
    }
    RenderTargetSetup setup;
    BuildRenderTargetSetup(setup, 1, &color, depth, mipLevel, face, depthSlice, flags);
    ApplyRenderTargetSetup(setup, &texture, texture != nullptr ? 1 : 0, flags);
    return true;
}

bool RenderTexture::SetRenderTargets(int count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth, RenderTexture* const* textures,
                                     int mipLevel, int face, int depthSlice, uint32_t flags)
{
    if (!IsGfxDevice())
        return false;
    RenderTargetSetup setup;
    BuildRenderTargetSetup(setup, count, colors, depth, mipLevel, face, depthSlice, flags);
    ApplyRenderTargetSetup(setup, textures, textures != nullptr ? count : 0, flags);
    return true;
}

RenderTexture* RenderTexture::GetActive(int index)
{
    if (!IsGfxDevice())
        return nullptr;
    GfxDevice& device = GetGfxDevice();
    RenderSurfaceBase* surface = device.GetActiveRenderColorSurface(index);
    if (surface == nullptr || (surface->flags & 0x40 && !surface->isBackBuffer && RenderSurfaceOwnerMap::Find(surface) == nullptr))
        surface = device.GetActiveRenderDepthSurface();
    if (surface == nullptr || surface->isBackBuffer)
        return nullptr;
    return RenderSurfaceOwnerMap::Find(surface);
}
