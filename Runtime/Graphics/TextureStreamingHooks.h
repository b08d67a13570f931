#pragma once
// What the texture classes tell owners that live above them: sprites refresh the data they derive
// from their texture after textures were reloaded (master texture limit, device reset).

typedef void (*SpriteRefreshFunc)();
// Installed by the sprite code at start-up; null leaves sprites untouched.
void SetSpriteRefreshFunc(SpriteRefreshFunc function);
void RefreshSpritesAfterTextureReload();
