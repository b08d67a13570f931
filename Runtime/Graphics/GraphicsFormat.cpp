#include "Runtime/Graphics/GraphicsFormat.h"

const GraphicsFormatDesc GraphicsFormatDescTable[kGraphicsFormatCount] = {
#include "Runtime/Graphics/GraphicsFormatDescTable.inc"
};

bool IsFloat32Format(GraphicsFormat format)
{
    const GraphicsFormatDesc& d = GetDesc(format);
    const uint32_t components = d.colorComponents + d.alphaComponents;
    return (d.flags & kFormatFlagFloat) != 0 && components != 0 && d.blockSize / components == 4;
}

bool IsHalfFormat(GraphicsFormat format)
{
    const GraphicsFormatDesc& d = GetDesc(format);
    const uint32_t components = d.colorComponents + d.alphaComponents;
    return (d.flags & kFormatFlagFloat) != 0 && components != 0 && d.blockSize / components == 2;
}

bool Is16BitPackedFormat(GraphicsFormat format)
{
    const GraphicsFormatDesc& d = GetDesc(format);
    return d.colorComponents >= 3 && d.blockSize == 2 && format < kFormatYUV;
}

int32_t GetRowSize(int32_t width, GraphicsFormat format)
{
    const GraphicsFormatDesc& d = GetDesc(format);
    if (d.blockWidth == 0)
        return 0;
    return width * (int32_t)d.blockSize / (int32_t)d.blockWidth;
}

uint32_t GetMinimumSize(GraphicsFormat format)
{
    const GraphicsFormatDesc& d = GetDesc(format);
    if ((d.flags & kFormatFlagBlockMinimumSize) == 0)
        return 1;
    uint32_t m = d.blockWidth;
    if (d.blockHeight > m)
        m = d.blockHeight;
    if (d.blockDepth > m)
        m = d.blockDepth;
    return m;
}

uint64_t ComputeImageSize(int32_t width, int32_t height, GraphicsFormat format)
{
    if (width < 1 || height < 1)
        return 0;
    const GraphicsFormatDesc& d = GetDesc(format);
    const int32_t minimum = (int32_t)GetMinimumSize(format);
    if (width < minimum)
        width = minimum;
    if (height < minimum)
        height = minimum;
    if (format >= kFormatRGB_PVRTC2BPP_SRGB && format <= kFormatRG_EAC_SNorm)
    {
        const uint64_t bitsPerPixel = (uint64_t)d.blockSize * 8 / d.blockWidth / d.blockHeight;
        const uint64_t w = (uint64_t)(width > d.blockWidth ? width : d.blockWidth);
        const uint64_t h = (uint64_t)(height > d.blockHeight ? height : d.blockHeight);
        return (bitsPerPixel * w * h + 7) / 8;
    }
    if ((d.flags & kFormatFlagCompressed) != 0)
    {
        const uint64_t bx = ((uint64_t)width + d.blockWidth - 1) / d.blockWidth;
        const uint64_t by = ((uint64_t)height + d.blockHeight - 1) / d.blockHeight;
        return bx * by * d.blockSize;
    }
    // 64-bit product: a large float image exceeds 4 GiB.
    return (uint64_t)width * (uint64_t)height * d.blockSize;
}

uint64_t ComputeImageSize(int32_t width, int32_t height, int32_t depth, GraphicsFormat format)
{
    if (depth < 0)
        return 0;
    return ComputeImageSize(width, height, format) * (uint64_t)depth;
}

std::string GetFormatString(GraphicsFormat format)
{
    if (format == kFormatNone)
        return "None";
    if (format == kFormatL8_UNorm)
        return "Luminance8 UNorm";
    if (format == kFormatYUV || format == kFormatDefaultVideo)
        return "YUV";
    const GraphicsFormatDesc& d = GetDesc(format);
    std::string s;
    if ((d.flags & kFormatFlagPacked) != 0)
        s = d.name;
    else if (d.alphaComponents == 1 && d.colorComponents == 0)
        s = "Alpha";
    else
    {
        static const char kNames[4] = {'R', 'G', 'B', 'A'};
        for (int i = 0; i < 4; ++i)
            if (d.swizzle[i] >= 0 && d.swizzle[i] <= 3)
                s += kNames[d.swizzle[i]];
    }
    if ((d.flags & kFormatFlagCompressed) != 0)
    {
        s += " Compressed ";
        s += d.name;
    }
    else if ((d.flags & kFormatFlagPacked) == 0)
    {
        const uint32_t components = d.colorComponents + d.alphaComponents;
        if (components != 0)
            s += std::to_string(d.blockSize * 8u / components);
    }
    if ((d.flags & (kFormatFlagDepth | kFormatFlagStencil)) == 0)
    {
        const uint32_t f = d.flags;
        if (f & kFormatFlagSRGB)
            s += " sRGB";
        else if ((f & kFormatFlagFloat) && (f & kFormatFlagUnsigned))
            s += " UFloat";
        else if ((f & kFormatFlagFloat) && (f & kFormatFlagSigned))
            s += " SFloat";
        else if ((f & kFormatFlagNorm) && (f & kFormatFlagUnsigned))
            s += " UNorm";
        else if ((f & kFormatFlagNorm) && (f & kFormatFlagSigned))
            s += " SNorm";
        else if ((f & kFormatFlagInteger) && (f & kFormatFlagUnsigned))
            s += " UInt";
        else if ((f & kFormatFlagInteger) && (f & kFormatFlagSigned))
            s += " SInt";
    }
    return s;
}

GraphicsFormat GetFallbackFormat(GraphicsFormat format)
{
    const GraphicsFormat next = GetDesc(format).fallbackFormat;
    return next == format ? kFormatNone : next;
}

GraphicsFormat FindSupportedFormatInChain(GraphicsFormat format, int usage, FormatSupportedFunc supported)
{
    if (supported == nullptr)
        return kFormatNone;
    GraphicsFormat f = format;
    // The table's chains are short; the step limit only guards against a cycle not through the start.
    for (int steps = 0; f != kFormatNone && steps < kGraphicsFormatCount; ++steps)
    {
        if (supported(f, usage))
            return f;
        const GraphicsFormat next = GetDesc(f).fallbackFormat;
        if (next == f || next == format)
            return kFormatNone;
        f = next;
    }
    return kFormatNone;
}

namespace
{
const AntiAliasingUsageEntry kAntiAliasingUsage[4] = {{3, 1}, {9, 2}, {10, 4}, {11, 8}};
}

AntiAliasingUsageEntry GetAntiAliasingUsageEntry(int index)
{
    if (index < 0 || index > 3)
        index = 0;
    return kAntiAliasingUsage[index];
}

int GetAntiAliasingUsageIndex(int sampleCount)
{
    for (int i = 0; i < 4; ++i)
        if (kAntiAliasingUsage[i].sampleCount == sampleCount)
            return i;
    return 0;
}
