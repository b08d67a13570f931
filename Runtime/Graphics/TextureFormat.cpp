#include "Runtime/Graphics/TextureFormat.h"

namespace
{
struct TextureFormatRow
{
    uint8_t bytesPerPixel;
    int16_t linear;
    int16_t srgb; // 0: the linear entry serves sRGB requests too
};

// Indexed by TextureFormat 0-65 (35-40 unused).
const TextureFormatRow kRows[66] = {
    {0, 0, 0},      {1, 54, 0},     {2, 67, 0},     {3, 7, 3},      {4, 8, 4},      {4, 88, 87},    // 0-5
    {16, 89, 0},    {2, 69, 0},     {3, 58, 56},    {2, 21, 0},     {0, 97, 96},    {0, 99, 98},    // 6-11
    {0, 101, 100},  {2, 66, 0},     {4, 59, 57},    {2, 45, 0},     {4, 46, 0},     {8, 48, 0},     // 12-17
    {4, 49, 0},     {8, 50, 0},     {16, 52, 0},    {2, 141, 0},    {4, 73, 0},     {12, 51, 0},    // 18-23
    {0, 106, 0},    {0, 109, 108},  {0, 102, 0},    {0, 104, 0},    {0, 97, 96},    {0, 101, 100},  // 24-29
    {0, 111, 110},  {0, 115, 114},  {0, 113, 112},  {0, 117, 116},  {0, 118, 119},  {0, 0, 0},     // 30-35
    {0, 0, 0},      {0, 0, 0},      {0, 0, 0},      {0, 0, 0},      {0, 0, 0},      {0, 125, 0},    // 36-41
    {0, 126, 0},    {0, 127, 0},    {0, 128, 0},    {0, 120, 119},  {0, 122, 121},  {0, 124, 123},  // 42-47
    {0, 130, 129},  {0, 132, 131},  {0, 134, 133},  {0, 136, 135},  {0, 138, 137},  {0, 140, 139},  // 48-53
    {0, 130, 129},  {0, 132, 131},  {0, 134, 133},  {0, 136, 135},  {0, 138, 137},  {0, 140, 139},  // 54-59
    {0, 118, 0},    {0, 124, 0},    {2, 6, 0},      {1, 5, 0},      {0, 118, 119},  {0, 124, 123},  // 60-65
};

bool InTable(TextureFormat f) { return f >= 0 && f < 66; }

int32_t AstcBlockEdge(TextureFormat f)
{
    static const int32_t kEdges[6] = {4, 5, 6, 8, 10, 12};
    return kEdges[(f - kTexFormatASTC_RGB_4x4) % 6];
}

uint64_t CeilDiv(int64_t a, int64_t b) { return (uint64_t)((a + b - 1) / b); }
} // namespace

GraphicsFormat GetGraphicsFormat(TextureFormat format, bool sRGB)
{
    if (!InTable(format))
        return kFormatNone;
    const TextureFormatRow& r = kRows[format];
    return sRGB && r.srgb != 0 ? r.srgb : r.linear;
}

bool IsAnyCompressedTextureFormat(TextureFormat f)
{
    return (f >= 10 && f <= 12) || (f >= 24 && f <= 34) || (f >= 41 && f <= 59) || f == 64 || f == 65;
}

bool IsValidTextureFormat(TextureFormat f)
{
    return (f >= 1 && f <= 34) || (f >= 41 && f <= 59) || (f >= 62 && f <= 65);
}

uint32_t GetBytesFromTextureFormat(TextureFormat format)
{
    if (InTable(format))
        return kRows[format].bytesPerPixel;
    switch (format)
    {
        case kTexFormatInternalRGBA8: return 4;
        case kTexFormatInternalL8: return 1;
        case kTexFormatInternalA1RGB5: return 2;
        default: return 0;
    }
}

int32_t GetRowBytesFromWidthAndFormat(int32_t width, TextureFormat format)
{
    return width * (int32_t)GetBytesFromTextureFormat(format);
}

uint32_t TextureFormatBytesPerPixel(TextureFormat format)
{
    return IsAnyCompressedTextureFormat(format) ? 0 : GetBytesFromTextureFormat(format);
}

namespace
{
bool IsFourByFourBlockFormat(TextureFormat f)
{
    return (f >= 10 && f <= 12) || (f >= 24 && f <= 29) || f == 34 || (f >= 41 && f <= 47) || f == 64 || f == 65;
}
} // namespace

int32_t GetMinimumTextureSize(TextureFormat f)
{
    if (f == kTexFormatPVRTC_RGB2 || f == kTexFormatPVRTC_RGBA2)
        return 16;
    if (f == kTexFormatPVRTC_RGB4 || f == kTexFormatPVRTC_RGBA4)
        return 8;
    return IsFourByFourBlockFormat(f) ? 4 : 1;
}

int32_t GetTextureFormatAlignment(TextureFormat f)
{
    return IsFourByFourBlockFormat(f) ? 4 : 1;
}

bool IsHDRTextureFormat(TextureFormat f) { return f == 6 || (f >= 15 && f <= 20) || (f >= 22 && f <= 24); }
bool IsHalfTextureFormat(TextureFormat f) { return f >= 15 && f <= 17; }
bool IsFloatTextureFormat(TextureFormat f) { return f == 6 || (f >= 18 && f <= 20) || f == 23; }

TextureFormat GetUncrunchedFormat(TextureFormat f)
{
    switch (f)
    {
        case kTexFormatDXT1Crunched: return kTexFormatDXT1;
        case kTexFormatDXT5Crunched: return kTexFormatDXT5;
        case kTexFormatETC_RGB4Crunched: return kTexFormatETC_RGB4;
        case kTexFormatETC2_RGBA8Crunched: return kTexFormatETC2_RGBA8;
        default: return f;
    }
}

bool IsReadPixelsFormat(TextureFormat f, int32_t backBufferFormat)
{
    switch (f)
    {
        case 3: case 4: case 5: case 6: case 9: case 17: case 20: case 62:
            return true;
        case 7:
            return backBufferFormat == 8 || backBufferFormat == 11 || backBufferFormat == 16;
        default:
            return false;
    }
}

uint64_t ComputeTextureSize(int32_t width, int32_t height, TextureFormat f)
{
    if (width < 1 || height < 1)
        return 0;
    const uint64_t blocksX = CeilDiv(width, 4);
    const uint64_t blocksY = CeilDiv(height, 4);
    switch (f)
    {
        case kTexFormatDXT1: case kTexFormatBC4:
            return blocksX * blocksY * 8;
        case kTexFormatDXT3: case kTexFormatDXT5: case kTexFormatBC6H: case kTexFormatBC7: case kTexFormatBC5:
            return blocksX * blocksY * 16;
        case kTexFormatPVRTC_RGB2: case kTexFormatPVRTC_RGBA2:
        {
            const uint64_t w = CeilDiv(width > 16 ? width : 16, 8) * 8;
            const int64_t h = height > 8 ? height : 8;
            return w * CeilDiv(h, 4);
        }
        case kTexFormatPVRTC_RGB4: case kTexFormatPVRTC_RGBA4:
            return CeilDiv(width > 8 ? width : 8, 4) * CeilDiv(height > 8 ? height : 8, 4) * 8;
        case kTexFormatETC_RGB4: case kTexFormatEAC_R: case kTexFormatEAC_R_SIGNED: case kTexFormatETC2_RGB: case kTexFormatETC2_RGBA1:
            return blocksX * blocksY * 8;
        case kTexFormatEAC_RG: case kTexFormatEAC_RG_SIGNED: case kTexFormatETC2_RGBA8:
            return blocksX * blocksY * 16;
        case kTexFormatYUY2:
            return (uint64_t)width * (uint64_t)height * 2;
        default:
            break;
    }
    if (f >= kTexFormatASTC_RGB_4x4 && f <= kTexFormatASTC_RGBA_12x12)
    {
        const int32_t n = AstcBlockEdge(f);
        return CeilDiv(width, n) * CeilDiv(height, n) * 16;
    }
    return (uint64_t)height * (uint64_t)width * GetBytesFromTextureFormat(f);
}

uint64_t ComputeMipChainSize(int32_t width, int32_t height, TextureFormat format, int32_t mipCount)
{
    if (width == 0 || height == 0)
        return 0;
    uint64_t size = 0;
    for (int32_t i = 0; i < mipCount; ++i)
    {
        const int32_t w = i < 31 ? width >> i : 0;
        const int32_t h = i < 31 ? height >> i : 0;
        size += ComputeTextureSize(w > 1 ? w : 1, h > 1 ? h : 1, format);
    }
    return size;
}

int32_t CalculateMipMapCount(int32_t width, int32_t height)
{
    uint32_t m = (uint32_t)(width > height ? width : height);
    int32_t count = 0;
    while (m > 0)
    {
        ++count;
        m >>= 1;
    }
    return count > 0 ? count : 1;
}

uint64_t ComputeFullMipChainSize(int32_t width, int32_t height, TextureFormat format)
{
    return ComputeMipChainSize(width, height, format, CalculateMipMapCount(width, height));
}

namespace
{
// ceil(log2 x) for 1 <= x <= 2^31, -1 for 0: x rounded up to a power of two, then its bit index.
int32_t CeilLog2(int32_t value)
{
    uint32_t x = (uint32_t)value;
    if (x == 0)
        return -1;
    x -= 1;
    x |= x >> 1;
    x |= x >> 2;
    x |= x >> 4;
    x |= x >> 8;
    x |= x >> 16;
    x += 1;
    if (x == 0)
        return 32;
    return 31 - __builtin_clz(x);
}
} // namespace

int32_t GetMipLevelForSize(int32_t fullWidth, int32_t fullHeight, int32_t width, int32_t height)
{
    const int32_t a = CeilLog2(fullWidth) - CeilLog2(width);
    const int32_t b = CeilLog2(fullHeight) - CeilLog2(height);
    const int32_t level = a > b ? a : b;
    return level > 0 ? level : 0;
}
