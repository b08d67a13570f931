#pragma once
// The small textures the engine makes at graphics start-up: neutral fallbacks for material
// properties (white, black, grey, bump, one default per dimension), lighting lookup tables
// (attenuation, halo, highlight table, random rotations, dither masks) and black cube maps. They
// are bound to the device's built-in texture properties and serve as the default texture
// environment of each dimension.

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/TextureFormat.h"

class Texture2D;
class Cubemap;

// A default texture environment: texture, dimension, sampler, property name.
struct BuiltinTexEnv
{
    TextureID texture = 0;
    int32_t dimension = 1;
    int32_t sampler = 0;
    int32_t nameID = -1;
};

namespace builtintex
{
// Creates everything once (a second call returns at once), then binds the built-in properties.
void InitializeBuiltinTextures();
// Forgets the textures (the objects are destroyed with the other engine objects).
void ClearBuiltinTextures();
void BindBuiltinTextureProperties();

Texture2D* GetWhiteTexture();
Texture2D* GetBlackTexture();
Texture2D* GetAttenuationTexture();
Texture2D* GetHaloTexture();
Cubemap* GetBlackCubeTexture();
TextureID GetBlackTextureID();
TextureID GetBlackCubeTextureID();
// The default texture of a dimension (0 when none).
TextureID GetDefaultTexture(int32_t dimension);
const BuiltinTexEnv& GetDefaultTexEnv(int32_t dimension, bool extra);
// The named built-in texture (by its object name), for tests and lookups.
Texture2D* FindBuiltinTexture2D(const char* name);

typedef void (*PixelFunc8)(uint8_t* texel, int32_t x, int32_t y, int32_t width, int32_t height);
// A readable Texture2D (RGBA32 or 8-bit formats), filled texel by texel.
Texture2D* CreateBuiltinTexture(const char* name, int32_t width, int32_t height, TextureFormat format, PixelFunc8 pixel, int32_t colorSpace,
                                bool mips);
Cubemap* CreateBuiltinCubemap(const char* name, const uint8_t color[4]);

// Start-up registration: the textures are made when engine graphics initialise.
void RegisterBuiltinTexturesStaticInit();
} // namespace builtintex
