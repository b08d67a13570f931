#pragma once
// Our stand-in for the Crunch texture kit: open an unpacker, read the texture information, unpack
// one mip level of every face, close. No decoder of the container is available on this platform,
// so the stand-in's information query always fails; the call sequence is the kit's, so a real
// decoder can replace the function table (SetCrunchKitFunctions).

#include <cstdint>

namespace CrunchKit
{
// 40 bytes; structSize must be set to 40 before the query.
struct TextureInfo
{
    uint32_t structSize;
    uint32_t width;
    uint32_t height;
    uint32_t levels;
    uint32_t faces;
    uint32_t bytesPerBlock;
    uint32_t userData0; // written by the texture builder (1 for the current encoder)
    uint32_t userData1;
    int32_t format;     // 0 DXT1, 1 DXT3, 2 DXT5, ... 10 ETC1, 12 ETC2 RGBA
    uint32_t reserved;
};
static_assert(sizeof(TextureInfo) == 40, "the kit's information record is 40 bytes");

struct Functions
{
    void* (*unpackBegin)(const void* data, uint32_t size);
    bool (*getTextureInfo)(const void* data, uint32_t size, TextureInfo* info);
    bool (*unpackLevel)(void* context, void** faces, uint32_t faceSize, uint32_t rowPitch, uint32_t level);
    bool (*unpackEnd)(void* context);
};

const Functions& GetFunctions();
// Null restores the stand-in.
void SetFunctions(const Functions* functions);
} // namespace CrunchKit
