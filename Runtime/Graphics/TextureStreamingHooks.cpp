#include "Runtime/Graphics/TextureStreamingHooks.h"

namespace
{
SpriteRefreshFunc g_SpriteRefresh = nullptr;
TextureStreamingClientHooks g_StreamingHooks;
} // namespace

void SetSpriteRefreshFunc(SpriteRefreshFunc function)
{
    g_SpriteRefresh = function;
}

void RefreshSpritesAfterTextureReload()
{
    if (g_SpriteRefresh != nullptr)
        g_SpriteRefresh();
}

TextureStreamingClientHooks& GetTextureStreamingClientHooks()
{
    return g_StreamingHooks;
}

void NotifyTextureStreamingAdd(Texture2D& texture)
{
    if (g_StreamingHooks.addTexture != nullptr)
        g_StreamingHooks.addTexture(texture);
}

void NotifyTextureStreamingRemove(Texture2D& texture)
{
    if (g_StreamingHooks.removeTexture != nullptr)
        g_StreamingHooks.removeTexture(texture);
}
