#include "Runtime/Graphics/TextureImageCopy.h"

#include <cstring>
#include <vector>

#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/TextureDecompression.h"

uint64_t GetTextureImageLevelOffset(const TextureImageLayout& layout, int32_t image, int32_t level)
{
    return layout.imageSize * (uint64_t)image + ComputeMipChainSize(layout.width, layout.height, layout.format, level);
}

namespace
{
int32_t LevelExtent(int32_t extent, int32_t level)
{
    const int32_t v = level < 31 ? extent >> level : 0;
    return v > 1 ? v : 1;
}

struct BlockShape
{
    int32_t width, height, bytes;
};

BlockShape GetBlockShape(TextureFormat format)
{
    const GraphicsFormatDesc& d = GetDesc(GetGraphicsFormat(GetUncrunchedFormat(format), false));
    return BlockShape{d.blockWidth > 0 ? d.blockWidth : 1, d.blockHeight > 0 ? d.blockHeight : 1, d.blockSize};
}
} // namespace

void CopyMatchingMipBlocks(const TextureImageLayout& src, uint8_t* dst, int32_t width, int32_t height, int32_t image)
{
    if (src.data == nullptr || dst == nullptr || src.mipCount <= 0)
        return;
    int32_t level = GetMipLevelForSize(src.width, src.height, width, height);
    if (level > src.mipCount - 1)
        level = src.mipCount - 1;
    const uint8_t* from = src.data + GetTextureImageLevelOffset(src, image, level);
    const int32_t sw = LevelExtent(src.width, level), sh = LevelExtent(src.height, level);
    const BlockShape b = GetBlockShape(src.format);
    const int32_t srcRowBlocks = (sw + b.width - 1) / b.width, srcRows = (sh + b.height - 1) / b.height;
    const int32_t dstRowBlocks = (width + b.width - 1) / b.width, dstRows = (height + b.height - 1) / b.height;
    const size_t srcPitch = (size_t)srcRowBlocks * b.bytes, dstPitch = (size_t)dstRowBlocks * b.bytes;
    const size_t copy = srcPitch < dstPitch ? srcPitch : dstPitch;
    for (int32_t row = 0; row < dstRows; ++row)
    {
        uint8_t* out = dst + (size_t)row * dstPitch;
        if (row < srcRows)
        {
            std::memcpy(out, from + (size_t)row * srcPitch, copy);
            std::memset(out + copy, 0, dstPitch - copy);
        }
        else
            std::memset(out, 0, dstPitch);
    }
}

void CopyImageDataMip(const TextureImageLayout& src, const TextureImageLayout& dst, int32_t image, int32_t mip, bool blockCopy, bool filter)
{
    if (src.width == 0 || src.height == 0 || src.data == nullptr || dst.data == nullptr || src.mipCount <= 0)
        return;
    uint8_t* region = dst.data + GetTextureImageLevelOffset(dst, image, mip);
    const int32_t w = LevelExtent(dst.width, mip), h = LevelExtent(dst.height, mip);
    if (blockCopy && TextureFormatBytesPerPixel(dst.format) == 0 && IsAnyCompressedTextureFormat(dst.format))
    {
        CopyMatchingMipBlocks(src, region, w, h, image);
        return;
    }
    // The source level whose size matches the region, decoded first when it is compressed.
    int32_t level = GetMipLevelForSize(src.width, src.height, w, h);
    if (level > src.mipCount - 1)
        level = src.mipCount - 1;
    const uint8_t* from = src.data + GetTextureImageLevelOffset(src, image, level);
    const int32_t sw = LevelExtent(src.width, level), sh = LevelExtent(src.height, level);
    const ImageView target(w, h, dst.format, region);
    if (IsAnyCompressedTextureFormat(src.format))
    {
        const BlockShape b = GetBlockShape(src.format);
        const int32_t dw = (sw + b.width - 1) / b.width * b.width, dh = (sh + b.height - 1) / b.height * b.height;
        std::vector<uint8_t> decoded((size_t)dw * dh * 4, 0);
        if (!DecompressNativeTextureFormat(GetUncrunchedFormat(src.format), kTexFormatRGBA32, sw, sh, from, dw, dh, decoded.data()))
            return;
        ImageBlit(target, ImageView(sw, sh, dw * 4, kTexFormatRGBA32, decoded.data()), filter ? kImageBlitBilinear : kImageBlitCopy);
        return;
    }
    ImageBlit(target, ImageView(sw, sh, src.format, (void*)from), filter ? kImageBlitBilinear : kImageBlitCopy);
}
