#pragma once
// Our stand-in for the ASTC decoder kit: one-time table set-up, an 8-bit RGBA image, decoding of
// a 16-byte block to its symbolic form, decompression with the low-dynamic-range linear profile
// and writing of the block into the image. This stand-in decodes constant-colour (void-extent)
// 2D blocks only; any other block is reported as not decodable, so callers can refuse the image
// instead of showing wrong pixels.

#include <cstdint>

namespace AstcKit
{
typedef void (*InternalErrorHook)(const char* file, int line);
void SetInternalErrorHook(InternalErrorHook hook);

// Builds the decoding tables; callers guard it so it runs once.
void BuildTables();
bool TablesBuilt();

struct Image
{
    int32_t width;
    int32_t height;
    uint8_t* data; // RGBA, 4 bytes per pixel, rows tightly packed
};
Image* CreateImage(int32_t width, int32_t height);
void DestroyImage(Image* image);

struct SymbolicBlock
{
    bool isConstant;
    uint8_t constantColor[4];
};
// False when the block cannot be decoded by this kit.
bool PhysicalToSymbolic(int32_t blockWidth, int32_t blockHeight, const uint8_t block[16], SymbolicBlock& out);
// RGBA of the blockWidth x blockHeight texels (low-dynamic-range linear profile).
void DecompressSymbolicBlock(int32_t blockWidth, int32_t blockHeight, const SymbolicBlock& block, uint8_t* texels);
// Writes the texels at block position (x, y) of the image, clipped, channels in identity order.
void WriteBlock(Image* image, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, const uint8_t* texels);
} // namespace AstcKit
