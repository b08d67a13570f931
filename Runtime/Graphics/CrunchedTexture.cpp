#include "Runtime/Graphics/CrunchedTexture.h"

#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "platform/crunch/CrunchKit.h"

namespace
{
uint32_t CrunchBytesPerBlock(int32_t crunchFormat)
{
    switch (crunchFormat)
    {
        case 0: case 9: case 10: case 11: return 8;
        default: return crunchFormat >= 0 && crunchFormat <= 12 ? 16 : 0;
    }
}
} // namespace

uint8_t* DecrunchTexture(const uint8_t* data, uint32_t& size, TextureFormat& format, int32_t mipCount, int32_t width, int32_t height,
                         int32_t imageCount, MemLabelId label, int32_t firstMip)
{
    const CrunchKit::Functions& kit = CrunchKit::GetFunctions();
    void* context = kit.unpackBegin(data, size);
    CrunchKit::TextureInfo info = {};
    info.structSize = 40;
    if (!kit.getTextureInfo(data, size, &info))
    {
        kit.unpackEnd(context);
        ErrorString("Failed getting crunch texture info.");
        return nullptr;
    }
    if (info.userData0 != 1)
    {
        kit.unpackEnd(context);
        ErrorString("The texture could not be loaded because it has been encoded with an older version of Crunch. This can happen when loading "
                    "AssetBundles containing Crunch-compressed textures built with Vivov version prior to 8.3");
        return nullptr;
    }
    switch (info.format)
    {
        case 0: format = kTexFormatDXT1; break;
        case 1: format = kTexFormatDXT3; break;
        case 2: format = kTexFormatDXT5; break;
        case 10: format = kTexFormatETC_RGB4; break;
        case 12: format = kTexFormatETC2_RGBA8; break;
        default: break;
    }
    int32_t first = firstMip < mipCount - 1 ? firstMip : mipCount - 1;
    if (first < 0)
        first = 0;
    int32_t w = width >> first > 1 ? width >> first : 1;
    int32_t h = height >> first > 1 ? height >> first : 1;
    const uint64_t perImage = ComputeFullMipChainSize(w, h, format);
    const uint64_t total = perImage * (uint64_t)(imageCount > 0 ? imageCount : 0);
    // The kit's unpack sizes are 32-bit.
    if (total == 0 || total > 0xFFFFFFFFull)
    {
        kit.unpackEnd(context);
        ErrorString("Failed unpacking crunch mip level.");
        return nullptr;
    }
    uint8_t* buffer = (uint8_t*)VIVOV_MALLOC_NULL(label, (size_t)total);
    if (buffer == nullptr)
    {
        kit.unpackEnd(context);
        ErrorString("Failed unpacking crunch mip level.");
        return nullptr;
    }
    std::vector<void*> faces((size_t)imageCount);
    uint64_t levelOffset = 0;
    for (int32_t level = first; level < mipCount; ++level)
    {
        const uint32_t rowPitch = (uint32_t)((w + 3) / 4) * CrunchBytesPerBlock(info.format);
        for (int32_t i = 0; i < imageCount; ++i)
            faces[(size_t)i] = buffer + perImage * (uint64_t)i + levelOffset;
        if (!kit.unpackLevel(context, faces.data(), 0xFFFFFFFFu, rowPitch, (uint32_t)level))
        {
            VIVOV_FREE(label, buffer);
            kit.unpackEnd(context);
            ErrorString("Failed unpacking crunch mip level.");
            return nullptr;
        }
        levelOffset += ComputeTextureSize(w, h, format);
        w = w / 2 > 1 ? w / 2 : 1;
        h = h / 2 > 1 ? h / 2 : 1;
        // Levels past the full chain have no room in the buffer.
        if (levelOffset >= perImage)
            break;
    }
    if (!kit.unpackEnd(context))
    {
        VIVOV_FREE(label, buffer);
        ErrorString("Failed crunch end.");
        return nullptr;
    }
    size = (uint32_t)total;
    return buffer;
}
