#pragma once
// Block decoders of the ETC family (ETC1, ETC2 RGB, punch-through alpha, ETC2 RGBA) and EAC,
// driven over an image by a block loop that clips partial blocks and writes only the top-left
// 2 x 2 pixels of each block when the destination is smaller than the source.

#include <cstdint>

#include "Runtime/Graphics/TextureFormat.h"

// Reads the 64-bit word(s) of block n (big-endian halves).
typedef uint64_t (*ETCBlockReader)(const uint8_t* src, uint32_t block);
// Decodes one 4 x 4 block and writes its top-left writeWidth x writeHeight pixels.
typedef void (*ETCBlockDecoder)(uint64_t word, uint8_t* dst, int32_t pitch, int32_t decodeWidth, int32_t decodeHeight, int32_t writeWidth,
                                int32_t writeHeight, int32_t pixelStride);

// The block loop: two reader/decoder pairs per block (the second pair may be null).
void DecompressETCBlocks(ETCBlockReader reader1, ETCBlockDecoder decoder1, ETCBlockReader reader2, ETCBlockDecoder decoder2, uint8_t* dst,
                         const uint8_t* src, int32_t width, int32_t height, int32_t dstWidth, int32_t dstHeight, int32_t bytesPerPixel);

// Decodes an ETC, ETC2 or unsigned EAC image into dstFormat (RGBA32, RGB565, RGBA4444, R8 or RG16 as
// the source allows); false for other source formats.
bool DecompressETCImage(TextureFormat srcFormat, TextureFormat dstFormat, int32_t width, int32_t height, const uint8_t* src, int32_t dstWidth,
                        int32_t dstHeight, uint8_t* dst);

// Decoded RGBA of one ETC2 colour block (punchThrough: the alpha-1 variant), 16 pixels in row order.
void DecodeETC2ColorBlock(uint64_t word, bool punchThrough, uint8_t out[16][4]);
// 16 values of one EAC block (8-bit arithmetic), in row order.
void DecodeEACBlock(uint64_t word, uint8_t out[16]);
