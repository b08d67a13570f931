#pragma once
// The storage formats of texture assets (TextureFormat) and the pure functions over them: sizes,
// classification, the graphics format of each, mip-chain sizes. Values 35-40 do not exist on this
// platform; 1000-1002 are CPU-only image formats.

#include <cstdint>

#include "Runtime/Graphics/GraphicsFormat.h"

typedef int32_t TextureFormat;

enum : int32_t
{
    kTexFormatNone = 0,
    kTexFormatAlpha8 = 1,
    kTexFormatARGB4444 = 2,
    kTexFormatRGB24 = 3,
    kTexFormatRGBA32 = 4,
    kTexFormatARGB32 = 5,
    kTexFormatARGBFloat = 6,
    kTexFormatRGB565 = 7,
    kTexFormatBGR24 = 8,
    kTexFormatR16 = 9,
    kTexFormatDXT1 = 10,
    kTexFormatDXT3 = 11,
    kTexFormatDXT5 = 12,
    kTexFormatRGBA4444 = 13,
    kTexFormatBGRA32 = 14,
    kTexFormatRHalf = 15,
    kTexFormatRGHalf = 16,
    kTexFormatRGBAHalf = 17,
    kTexFormatRFloat = 18,
    kTexFormatRGFloat = 19,
    kTexFormatRGBAFloat = 20,
    kTexFormatYUY2 = 21,
    kTexFormatRGB9e5Float = 22,
    kTexFormatRGBFloat = 23,
    kTexFormatBC6H = 24,
    kTexFormatBC7 = 25,
    kTexFormatBC4 = 26,
    kTexFormatBC5 = 27,
    kTexFormatDXT1Crunched = 28,
    kTexFormatDXT5Crunched = 29,
    kTexFormatPVRTC_RGB2 = 30,
    kTexFormatPVRTC_RGBA2 = 31,
    kTexFormatPVRTC_RGB4 = 32,
    kTexFormatPVRTC_RGBA4 = 33,
    kTexFormatETC_RGB4 = 34,
    kTexFormatEAC_R = 41,
    kTexFormatEAC_R_SIGNED = 42,
    kTexFormatEAC_RG = 43,
    kTexFormatEAC_RG_SIGNED = 44,
    kTexFormatETC2_RGB = 45,
    kTexFormatETC2_RGBA1 = 46,
    kTexFormatETC2_RGBA8 = 47,
    kTexFormatASTC_RGB_4x4 = 48,
    kTexFormatASTC_RGB_5x5 = 49,
    kTexFormatASTC_RGB_6x6 = 50,
    kTexFormatASTC_RGB_8x8 = 51,
    kTexFormatASTC_RGB_10x10 = 52,
    kTexFormatASTC_RGB_12x12 = 53,
    kTexFormatASTC_RGBA_4x4 = 54,
    kTexFormatASTC_RGBA_5x5 = 55,
    kTexFormatASTC_RGBA_6x6 = 56,
    kTexFormatASTC_RGBA_8x8 = 57,
    kTexFormatASTC_RGBA_10x10 = 58,
    kTexFormatASTC_RGBA_12x12 = 59,
    kTexFormatETC_RGB4_Alt = 60,
    kTexFormatETC_RGBA8_Alt = 61,
    kTexFormatRG16 = 62,
    kTexFormatR8 = 63,
    kTexFormatETC_RGB4Crunched = 64,
    kTexFormatETC2_RGBA8Crunched = 65,
    // CPU image formats: 8-bit channels R, G, B, A from the high byte down; 8-bit luminance;
    // 1-5-5-5 bits A, R, G, B.
    kTexFormatInternalRGBA8 = 1000,
    kTexFormatInternalL8 = 1001,
    kTexFormatInternalA1RGB5 = 1002,
};

// The sRGB graphics format when asked and one exists, else the linear one.
GraphicsFormat GetGraphicsFormat(TextureFormat format, bool sRGB);
bool IsAnyCompressedTextureFormat(TextureFormat format);
bool IsValidTextureFormat(TextureFormat format);
// Bytes per pixel; 0 for block formats and unknown values (1000-1002 included).
uint32_t GetBytesFromTextureFormat(TextureFormat format);
int32_t GetRowBytesFromWidthAndFormat(int32_t width, TextureFormat format);
// 0 for the compressed formats, else GetBytesFromTextureFormat.
uint32_t TextureFormatBytesPerPixel(TextureFormat format);
int32_t GetMinimumTextureSize(TextureFormat format);
int32_t GetTextureFormatAlignment(TextureFormat format);
bool IsHDRTextureFormat(TextureFormat format);
bool IsHalfTextureFormat(TextureFormat format);
bool IsFloatTextureFormat(TextureFormat format);
// Crunched formats to the block format they transcode to; others unchanged.
TextureFormat GetUncrunchedFormat(TextureFormat format);
// backBufferFormat: the device's current colour-buffer format code.
bool IsReadPixelsFormat(TextureFormat format, int32_t backBufferFormat);
uint64_t ComputeTextureSize(int32_t width, int32_t height, TextureFormat format);
uint64_t ComputeMipChainSize(int32_t width, int32_t height, TextureFormat format, int32_t mipCount);
uint64_t ComputeFullMipChainSize(int32_t width, int32_t height, TextureFormat format);
// floor(log2(max(width, height))) + 1, at least 1.
int32_t CalculateMipMapCount(int32_t width, int32_t height);
// The mip level of a (fullWidth x fullHeight) chain whose size matches (width x height), at least 0.
int32_t GetMipLevelForSize(int32_t fullWidth, int32_t fullHeight, int32_t width, int32_t height);
