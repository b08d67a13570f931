#pragma once
// What the texture classes tell owners that live above them: sprites refresh the data they derive
// from their texture after textures were reloaded (master texture limit, device reset), and the
// texture streaming manager hears of 2D textures arriving and leaving.

#include <cstdint>

class Texture2D;

typedef void (*SpriteRefreshFunc)();
// Installed by the sprite code at start-up; null leaves sprites untouched.
void SetSpriteRefreshFunc(SpriteRefreshFunc function);
void RefreshSpritesAfterTextureReload();

// Installed by the texture streaming module; every entry may be absent (no streaming).
struct TextureStreamingClientHooks
{
    void (*addTexture)(Texture2D& texture) = nullptr;
    bool (*removeTexture)(Texture2D& texture) = nullptr;
    bool (*isStreamingActive)() = nullptr;
    // The camera-wanted level the manager holds for the texture, -1 when none.
    int32_t (*getWantedLevel)(const Texture2D& texture) = nullptr;
    int32_t (*getMaxLevelReduction)() = nullptr;
};
TextureStreamingClientHooks& GetTextureStreamingClientHooks();
void NotifyTextureStreamingAdd(Texture2D& texture);
void NotifyTextureStreamingRemove(Texture2D& texture);
