#pragma once
// Copies of one mip level between two texture pixel stores: block by block between compressed
// stores, or as an image blit from the source level whose size matches.

#include <cstdint>

#include "Runtime/Graphics/TextureFormat.h"

// What the copies read of a texture's pixel store: images one after another, each holding its mip
// levels from level 0 upwards.
struct TextureImageLayout
{
    uint8_t* data = nullptr;
    uint64_t imageSize = 0; // bytes of one image with all its levels
    int32_t width = 0;
    int32_t height = 0;
    TextureFormat format = kTexFormatNone;
    int32_t imageCount = 0;
    int32_t mipCount = 0;
};

// Byte offset of mip `level` of image `image`.
uint64_t GetTextureImageLevelOffset(const TextureImageLayout& layout, int32_t image, int32_t level);

// Fills mip `mip` of image `image` of dst from src: block rows when blockCopy is set and dst is
// compressed, otherwise a blit (bilinear with filter) from src's level matching the region's size.
void CopyImageDataMip(const TextureImageLayout& src, const TextureImageLayout& dst, int32_t image, int32_t mip, bool blockCopy, bool filter);
// Copies src's level that matches (width x height) into dst block row by block row, zero-filling
// what the source level does not cover; never writes past the width x height region.
void CopyMatchingMipBlocks(const TextureImageLayout& src, uint8_t* dst, int32_t width, int32_t height, int32_t image);
