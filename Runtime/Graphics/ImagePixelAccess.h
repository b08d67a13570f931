#pragma once
// Single pixels, bilinear samples and rectangles of texture level data (tightly packed rows),
// read and written as float or 32-bit colours; compressed levels decode only the blocks a read
// covers.

#include <cstdint>

#include "Runtime/Graphics/Image.h"
#include "Runtime/Math/Color.h"

// False (and an error) for formats without a reader; `out` is not written then.
bool ReadPixelRGBAf(const uint8_t* pixel, TextureFormat format, ColorRGBAf& out);
bool WritePixelRGBAf(uint8_t* pixel, const ColorRGBAf& color, TextureFormat format);
// Coordinate addressing of one axis: clamp (non-zero) or repeat.
int32_t AddressPixelCoordinate(int32_t c, int32_t extent, bool clamp);

void SetPixelAddressed(const ImageView& view, int32_t x, int32_t y, bool clampX, bool clampY, const ColorRGBAf& color);
ColorRGBAf GetPixelAddressed(const uint8_t* data, int32_t width, int32_t height, TextureFormat format, bool clampX, bool clampY, int32_t x, int32_t y);
ColorRGBAf SampleBilinear(const uint8_t* data, int32_t width, int32_t height, TextureFormat format, bool clampX, bool clampY, float u, float v);

bool ReadPixelRect(const uint8_t* data, int32_t width, int32_t height, TextureFormat format, int32_t x, int32_t y, int32_t w, int32_t h, ColorRGBAf* out);
bool ReadPixelRect32(const uint8_t* data, int32_t width, int32_t height, TextureFormat format, int32_t x, int32_t y, int32_t w, int32_t h,
                     ColorRGBA32* out);
bool WritePixelRect(uint8_t* data, int32_t width, int32_t height, TextureFormat format, int32_t x, int32_t y, int32_t w, int32_t h, int32_t colorCount,
                    const ColorRGBAf* colors);
