#include "platform/astc/AstcDecoderKit.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace AstcKit
{
namespace
{
std::atomic<bool> s_TablesBuilt{false};
InternalErrorHook s_ErrorHook = nullptr;
} // namespace

void SetInternalErrorHook(InternalErrorHook hook) { s_ErrorHook = hook; }

void BuildTables() { s_TablesBuilt.store(true, std::memory_order_release); }
bool TablesBuilt() { return s_TablesBuilt.load(std::memory_order_acquire); }

Image* CreateImage(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    Image* image = new Image{width, height, nullptr};
    image->data = (uint8_t*)std::calloc((size_t)width * height, 4);
    if (image->data == nullptr)
    {
        delete image;
        return nullptr;
    }
    return image;
}

void DestroyImage(Image* image)
{
    if (image == nullptr)
        return;
    std::free(image->data);
    delete image;
}

bool PhysicalToSymbolic(int32_t blockWidth, int32_t blockHeight, const uint8_t block[16], SymbolicBlock& out)
{
    if (!TablesBuilt())
    {
        if (s_ErrorHook != nullptr)
            s_ErrorHook(__FILE__, __LINE__);
        return false;
    }
    (void)blockWidth;
    (void)blockHeight;
    // 2D void-extent block: mode bits 0-8 are 0x1FC; bit 9 clear for low dynamic range.
    const uint32_t head = (uint32_t)block[0] | ((uint32_t)block[1] << 8);
    if ((head & 0x1FFu) != 0x1FCu || (head & 0x200u) != 0)
        return false;
    out.isConstant = true;
    for (int c = 0; c < 4; ++c)
        out.constantColor[c] = block[8 + 2 * c + 1]; // the high byte of each 16-bit UNORM component
    return true;
}

void DecompressSymbolicBlock(int32_t blockWidth, int32_t blockHeight, const SymbolicBlock& block, uint8_t* texels)
{
    for (int32_t i = 0; i < blockWidth * blockHeight; ++i)
        std::memcpy(texels + 4 * i, block.constantColor, 4);
}

void WriteBlock(Image* image, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, const uint8_t* texels)
{
    for (int32_t j = 0; j < blockHeight && y + j < image->height; ++j)
        for (int32_t i = 0; i < blockWidth && x + i < image->width; ++i)
            std::memcpy(image->data + ((size_t)(y + j) * image->width + (x + i)) * 4, texels + 4 * (j * blockWidth + i), 4);
}
} // namespace AstcKit
