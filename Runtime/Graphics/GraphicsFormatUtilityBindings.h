#pragma once
// Script calls of VivovEngine.Experimental.Rendering.GraphicsFormatUtility. Values come from
// scripts, so a graphics format outside the table reads as "none" instead of indexing past it.

#include <cstdint>

namespace GraphicsFormatUtilityBindings
{
bool IsCompressedTextureFormat(int32_t textureFormat);
bool IsSRGBFormat(int32_t graphicsFormat);
int32_t GetGraphicsFormat_Native_TextureFormat(int32_t textureFormat, bool sRGB);
int32_t GetRenderTextureFormat(int32_t graphicsFormat);
} // namespace GraphicsFormatUtilityBindings
