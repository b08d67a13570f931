#include "Runtime/Graphics/TextureStreamingHooks.h"

namespace
{
SpriteRefreshFunc g_SpriteRefresh = nullptr;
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
