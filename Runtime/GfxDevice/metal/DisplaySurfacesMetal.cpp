// Engine render surfaces over the textures of the host's display surfaces, and the drawable a
// linked surface takes on first use.
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/GfxRenderSurface.h"
#include "Runtime/Shaders/GraphicsCaps.h"

void SetTextureForIDMetal(TextureID id, mtl::Texture* texture);
void SetResolvedTextureForIDMetal(TextureID id, mtl::Texture* texture);

void TakeDisplayDrawable(RenderSurfaceMetal& s)
{
    if (!s.isColor)
        return;
    if (s.displayLink != nullptr)
    {
        if (GetMetalHost().resolveSurfaceDrawable)
            GetMetalHost().resolveSurfaceDrawable(s);
        return;
    }
    if (s.display == nullptr || s.drawable)
        return;
    mtl::Ref<mtl::Drawable> drawable = s.display->nextDrawable();
    if (!drawable)
        return;
    s.drawable = drawable;
    if (s.resolvedTexture)
        s.resolvedTexture = drawable->texture;
    else
        s.texture = drawable->texture;
    s.display = nullptr;
}

namespace
{
void SetExternalSize(RenderSurfaceMetal& s, uint32_t width, uint32_t height, uint32_t samples, bool backBuffer)
{
    s.width = s.scaledWidth = static_cast<uint16_t>(width);
    s.height = s.scaledHeight = static_cast<uint16_t>(height);
    s.depth = 1;
    s.samples = static_cast<uint8_t>(samples < 1 ? 1 : samples);
    s.mipCount = 1;
    s.dimension = 2;
    s.isBackBuffer = backBuffer ? 1 : 0;
}
} // namespace

RenderSurfaceBase* GfxDeviceMetal::RegisterExternalSurface(RenderSurfaceBase* surface, bool isColor, mtl::Texture* texture, mtl::Texture* second,
                                                           uint32_t width, uint32_t height, uint32_t samples, bool backBuffer, void* displayLink)
{
    auto* s = static_cast<RenderSurfaceMetal*>(surface != nullptr ? surface : AllocRenderSurface(isColor));
    if (s->textureID == 0)
        s->textureID = CreateTextureID();
    s->isColor = isColor ? 1 : 0;
    SetExternalSize(*s, width, height, samples, backBuffer);
    const bool memoryless = texture != nullptr && GetGraphicsCaps().hasMemorylessRenderTextures &&
                            texture->storageMode() == mtl::StorageModeMemoryless;
    s->flags = memoryless ? (s->flags | kSurfaceMemoryless) : (s->flags & ~static_cast<uint32_t>(kSurfaceMemoryless));
    s->display = nullptr;
    s->drawable = nullptr;
    if (isColor)
    {
        s->texture = mtl::Share(texture);
        s->resolvedTexture = mtl::Share(second);
        s->displayLink = displayLink;
        s->colorFormat = 0;
    }
    else
    {
        s->depthTexture = mtl::Share(texture);
        s->stencilTexture = mtl::Share(second);
        s->resolvedDepthTexture = s->resolvedStencilTexture = nullptr;
        s->displayLink = nullptr;
        s->depthFormat = second != nullptr ? 2 : 1;
    }
    if (texture != nullptr)
        SetTextureForIDMetal(s->textureID, texture);
    if (isColor && second != nullptr)
        SetResolvedTextureForIDMetal(s->textureID, second);
    return s;
}

RenderSurfaceBase* GfxDeviceMetal::CreateDummySurface(RenderSurfaceBase* surface, bool isColor, uint32_t width, uint32_t height, uint32_t samples,
                                                      bool backBuffer)
{
    auto* s = static_cast<RenderSurfaceMetal*>(surface);
    if (s == nullptr)
        s = static_cast<RenderSurfaceMetal*>(AllocRenderSurface(isColor));
    else if (s->textureID != 0)
        DeleteTexture(s->textureID);
    SetExternalSize(*s, width, height, samples, backBuffer);
    s->flags = 64;
    s->texture = s->resolvedTexture = s->depthTexture = s->stencilTexture = s->resolvedDepthTexture = s->resolvedStencilTexture = nullptr;
    s->displayLink = nullptr;
    s->display = nullptr;
    s->drawable = nullptr;
    return s;
}

void GfxDeviceMetal::DestroyExternalSurface(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    if (surface->textureID != 0)
        DeleteTexture(surface->textureID);
    DeallocRenderSurface(surface);
}

void GfxDeviceMetal::BlitTextureToDisplay(mtl::Texture* source, mtl::Texture* destination)
{
    if (source == nullptr || destination == nullptr)
        return;
    EndRenderPass(false);
    BlitThroughFinalBlitter(source, destination, 1, 1, 0, 0, 0, 0);
}
