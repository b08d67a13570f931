#pragma once
// The CPU path for block formats the device cannot sample: the test, the console warnings, the
// decoder entry that dispatches to the ETC/EAC, PVRTC and ASTC decoders, and the conversion between
// graphics formats used by back ends that fall back along the format chains.

#include <cstdint>

#include "Runtime/Graphics/TextureFormat.h"

// Compressed, and the device lacks sample usage for its graphics format (cached capabilities).
bool IsCompressedFormatUnsupported(TextureFormat format, bool sRGB);
void WarnUnsupportedCompressedFormat(TextureFormat format);
void WarnUnsupportedGraphicsFormat(GraphicsFormat format);

// Decodes one image of srcFormat (width x height) into dst (dstWidth x dstHeight, row pitch
// dstWidth x destination bytes per pixel). False, writing nothing, for formats without a decoder.
bool DecompressNativeTextureFormat(TextureFormat srcFormat, TextureFormat dstFormat, int32_t width, int32_t height, const uint8_t* src,
                                   int32_t dstWidth, int32_t dstHeight, uint8_t* dst);
bool DecompressNativeTextureFormat(TextureFormat srcFormat, TextureFormat dstFormat, int32_t width, int32_t height, int32_t rowPitch,
                                   const uint8_t* src, int32_t dstWidth, int32_t dstHeight, uint8_t* dst);

// imageCount consecutive images of width x height between two graphics formats (a compressed
// source decodes its first image only). False when a compressed source cannot be decoded.
bool ConvertImage(GraphicsFormat srcFormat, const void* src, GraphicsFormat dstFormat, void* dst, int32_t dstRowBytes, int32_t width, int32_t height,
                  int32_t imageCount);
bool ConvertImage(GraphicsFormat srcFormat, const void* src, GraphicsFormat dstFormat, void* dst, int32_t width, int32_t height, int32_t imageCount);

// The error hook installed into the ASTC kit.
void AstcInternalError(const char* file, int line);
