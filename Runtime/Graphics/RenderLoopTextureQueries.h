#pragma once
// What the render loops ask of a texture when they bind it: its description as the shaders see it,
// and whether a render-texture format stores half or float precision.

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Vector4.h"

class Texture;

struct TextureBindingDesc
{
    TextureID textureID = 0; // 0: no texture (the other fields are then not written)
    int32_t dimension = 0;
    int32_t vrUsage = 0;
    bool bindMS = false;
    float texelSizeX = 0.0f, texelSizeY = 0.0f;
    int32_t width = 0, height = 0;
    Vector4f decodeValues{0.0f, 0.0f, 0.0f, 0.0f};
};

// useDeviceSize: the device texture and its size; otherwise the unscaled texture and the data size.
void FillTextureBindingDesc(TextureBindingDesc& desc, const Texture* texture, bool useDeviceSize);
bool IsHalfOrFloatRenderTextureFormat(int32_t renderTextureFormat);
