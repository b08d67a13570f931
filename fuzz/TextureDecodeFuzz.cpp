// fuzz-deps: vivov_image
// Fuzz target for the software block decoders (ETC, ETC2, EAC, PVRTC, ASTC): texture data comes
// from files, so any bytes of a level must decode without reading past the level's size or writing
// past the destination, whatever the sizes and the destination format are.

#include "fuzz/TextureDecodeFuzz.h"

#include <cstring>

#include "Runtime/Graphics/ImagePixelAccess.h"
#include "Runtime/Graphics/TextureDecompression.h"

namespace
{
const TextureFormat kSources[] = {30, 31, 32, 33, 34, 41, 42, 43, 44, 45, 46, 47, 48, 50, 53, 55, 59, 10, 12, 64};
const TextureFormat kDestinations[] = {4, 7, 13, 63, 62};
} // namespace

bool TextureDecodeFuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return false;
    const TextureFormat src = kSources[data[0] % (sizeof(kSources) / sizeof(kSources[0]))];
    const TextureFormat dst = kDestinations[data[1] % (sizeof(kDestinations) / sizeof(kDestinations[0]))];
    const int32_t width = 1 + data[2] % 40;
    const int32_t height = 1 + data[3] % 40;
    std::vector<uint8_t> level((size_t)ComputeTextureSize(width, height, GetUncrunchedFormat(src)));
    const size_t available = size - 4 < level.size() ? size - 4 : level.size();
    if (available > 0)
        std::memcpy(level.data(), data + 4, available);
    // Full-size and half-size destinations.
    const int32_t dstWidth = (data[2] & 0x80) ? (width + 1) / 2 : width;
    const int32_t dstHeight = (data[3] & 0x80) ? (height + 1) / 2 : height;
    // PVRTC, ASTC and unlisted destinations decode to RGBA32 whatever is asked: 4 bytes per pixel.
    std::vector<uint8_t> out((size_t)dstWidth * dstHeight * 4);
    const bool decoded = !level.empty() && DecompressNativeTextureFormat(src, dst, width, height, level.data(), dstWidth, dstHeight, out.data());
    // Rectangle reads decode the covering blocks only.
    if (!level.empty() && width >= 2 && height >= 2)
    {
        ColorRGBA32 rect[4];
        ReadPixelRect32(level.data(), width, height, src, width - 2, height - 2, 2, 2, rect);
    }
    return decoded;
}

std::vector<std::vector<uint8_t>> BuildTextureDecodeSamples()
{
    std::vector<std::vector<uint8_t>> samples;
    uint32_t seed = 12345;
    for (uint8_t f = 0; f < 20; ++f)
        for (uint8_t d = 0; d < 5; ++d)
        {
            std::vector<uint8_t> s = {f, d, (uint8_t)(seed % 256), (uint8_t)((seed >> 8) % 256)};
            for (int i = 0; i < 64; ++i)
            {
                seed = seed * 1664525u + 1013904223u;
                s.push_back((uint8_t)(seed >> 24));
            }
            samples.push_back(s);
        }
    return samples;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TextureDecodeFuzzOneInput(data, size);
    return 0;
}
