#include "Runtime/Graphics/TextureDecompression.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/ETCDecompression.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/PVRTCDecompression.h"
#include "Runtime/Logging/LogAssert.h"
#include "platform/astc/AstcDecoderKit.h"

bool IsCompressedFormatUnsupported(TextureFormat format, bool sRGB)
{
    if (!IsAnyCompressedTextureFormat(format))
        return false;
    return !GetGraphicsCaps().IsFormatSupported(GetGraphicsFormat(format, sRGB), kUsageSample, 0);
}

void WarnUnsupportedCompressedFormat(TextureFormat f)
{
    const char* family = nullptr;
    if (f >= 10 && f <= 12)
        family = "DXT";
    else if (f >= 30 && f <= 33)
        family = "PVRTC";
    else if (f == 34 || f == 64)
        family = "ETC";
    else if (f >= 41 && f <= 44)
        family = "EAC";
    else if ((f >= 45 && f <= 47) || f == 65)
        family = "ETC2";
    else if (f >= 48 && f <= 59)
        family = "ASTC";
    else if (f == 24 || f == 25)
        family = "BC6H/BC7";
    else if (f == 26 || f == 27)
        family = "BC4/BC5";
    else if (f == 28 || f == 29)
        family = "Crunch";
    if (family != nullptr)
        PrintConsole("WARNING: %s texture format is not supported, decompressing texture\n", family);
    else
        PrintConsole("WARNING: Compressed texture format (%d) is not supported, decompressing texture\n", f);
}

void WarnUnsupportedGraphicsFormat(GraphicsFormat format)
{
    PrintConsole("WARNING: %s format is not supported, decompressing texture\n", GetFormatString(format).c_str());
}

void AstcInternalError(const char* file, int line)
{
    PrintConsole("ASTCenc: Internal error: File=%s Line=%d\n", file, line);
}

namespace
{
std::mutex s_AstcMutex;

void EnsureAstcTables()
{
    if (AstcKit::TablesBuilt())
        return;
    std::lock_guard<std::mutex> lock(s_AstcMutex);
    if (AstcKit::TablesBuilt())
        return;
    AstcKit::SetInternalErrorHook(&AstcInternalError);
    AstcKit::BuildTables();
}

int32_t AstcBlockEdge(TextureFormat f)
{
    static const int32_t kEdges[6] = {4, 5, 6, 8, 10, 12};
    return kEdges[(f - kTexFormatASTC_RGB_4x4) % 6];
}

bool DecompressAstc(TextureFormat format, int32_t width, int32_t height, const uint8_t* src, int32_t dstWidth, int32_t dstHeight, uint8_t* dst)
{
    EnsureAstcTables();
    const int32_t n = AstcBlockEdge(format);
    AstcKit::Image* image = AstcKit::CreateImage(width, height);
    if (image == nullptr)
        return false;
    const int32_t blocksX = (width + n - 1) / n;
    const int32_t blocksY = (height + n - 1) / n;
    std::vector<uint8_t> texels((size_t)n * n * 4);
    bool decoded = true;
    for (int32_t by = 0; by < blocksY && decoded; ++by)
        for (int32_t bx = 0; bx < blocksX; ++bx)
        {
            AstcKit::SymbolicBlock symbolic;
            if (!AstcKit::PhysicalToSymbolic(n, n, src + 16 * ((size_t)by * blocksX + bx), symbolic))
            {
                decoded = false;
                break;
            }
            AstcKit::DecompressSymbolicBlock(n, n, symbolic, texels.data());
            AstcKit::WriteBlock(image, bx * n, by * n, n, n, texels.data());
        }
    if (decoded)
    {
        const int32_t rows = dstHeight < height ? dstHeight : height;
        const int32_t columns = dstWidth < width ? dstWidth : width;
        for (int32_t y = 0; y < rows; ++y)
            std::memcpy(dst + (size_t)y * dstWidth * 4, image->data + (size_t)y * width * 4, (size_t)columns * 4);
    }
    AstcKit::DestroyImage(image);
    return decoded;
}
} // namespace

bool DecompressNativeTextureFormat(TextureFormat srcFormat, TextureFormat dstFormat, int32_t width, int32_t height, const uint8_t* src,
                                   int32_t dstWidth, int32_t dstHeight, uint8_t* dst)
{
    if (src == nullptr || dst == nullptr || width <= 0 || height <= 0 || dstWidth <= 0 || dstHeight <= 0)
        return false;
    switch (srcFormat)
    {
        case kTexFormatPVRTC_RGB2:
        case kTexFormatPVRTC_RGBA2:
            DecompressPVRTC(src, width, height, true, dst, dstWidth, dstHeight);
            return true;
        case kTexFormatPVRTC_RGB4:
        case kTexFormatPVRTC_RGBA4:
            DecompressPVRTC(src, width, height, false, dst, dstWidth, dstHeight);
            return true;
        case kTexFormatETC_RGB4:
        case kTexFormatETC2_RGB:
        case kTexFormatETC2_RGBA1:
        case kTexFormatETC2_RGBA8:
        case kTexFormatEAC_R:
        case kTexFormatEAC_RG:
            return DecompressETCImage(srcFormat, dstFormat, width, height, src, dstWidth, dstHeight, dst);
        default:
            break;
    }
    if (srcFormat >= kTexFormatASTC_RGB_4x4 && srcFormat <= kTexFormatASTC_RGBA_12x12)
        return DecompressAstc(srcFormat, width, height, src, dstWidth, dstHeight, dst);
    return false;
}

bool DecompressNativeTextureFormat(TextureFormat srcFormat, TextureFormat dstFormat, int32_t width, int32_t height, int32_t rowPitch,
                                   const uint8_t* src, int32_t dstWidth, int32_t dstHeight, uint8_t* dst)
{
    (void)rowPitch;
    return DecompressNativeTextureFormat(srcFormat, dstFormat, width, height, src, dstWidth, dstHeight, dst);
}

bool ConvertImage(GraphicsFormat srcFormat, const void* src, GraphicsFormat dstFormat, void* dst, int32_t dstRowBytes, int32_t width, int32_t height,
                  int32_t imageCount)
{
    if (IsCompressedFormat(srcFormat))
        return DecompressNativeTextureFormat(GetTextureFormat(srcFormat), GetTextureFormat(dstFormat), width, height, (const uint8_t*)src, width,
                                             height, (uint8_t*)dst);
    const uint8_t* s = (const uint8_t*)src;
    uint8_t* d = (uint8_t*)dst;
    const int32_t srcRowBytes = GetRowSize(width, srcFormat);
    for (int32_t i = 0; i < imageCount; ++i)
    {
        ImageBlit(ImageView(width, height, dstRowBytes, GetTextureFormat(dstFormat), d), ImageView(width, height, srcRowBytes, GetTextureFormat(srcFormat), (void*)s),
                  kImageBlitCopy);
        s += ComputeImageSize(width, height, srcFormat);
        d += ComputeImageSize(width, height, dstFormat);
    }
    return true;
}

bool ConvertImage(GraphicsFormat srcFormat, const void* src, GraphicsFormat dstFormat, void* dst, int32_t width, int32_t height, int32_t imageCount)
{
    return ConvertImage(srcFormat, src, dstFormat, dst, GetRowSize(width, dstFormat), width, height, imageCount);
}
