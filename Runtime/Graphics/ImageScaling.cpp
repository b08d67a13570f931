// Point and bilinear scaling of CPU images (16.16 fixed-point positions) and CPU mip chains.

#include <cstring>
#include <utility>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/PixelFormatConversion.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Half.h"
#include "Runtime/Math/RGB9E5.h"
#include "Runtime/Utilities/Word.h"

void ComputeBilinearStep(int32_t srcExtent, int32_t dstExtent, uint32_t& start, uint32_t& step)
{
    const uint32_t s = (uint32_t)srcExtent;
    if (dstExtent < srcExtent)
    {
        step = s * 65536u / (uint32_t)dstExtent;
        start = step / 2 - 32768u;
    }
    else
    {
        const uint32_t d = dstExtent > 1 ? (uint32_t)(dstExtent - 1) : 1u;
        step = (s * 65536u - 65536u) / d;
        start = 0;
    }
}

void ComputePointStep(int32_t srcExtent, int32_t dstExtent, uint32_t& start, uint32_t& step)
{
    step = (uint32_t)srcExtent * 65536u / (uint32_t)dstExtent;
    start = step / 2;
}

namespace
{
struct Field
{
    uint8_t shift;
    uint8_t bits;
};

// Channel fields of the integer bilinear kernels and their weight precision.
struct BilinearKernel
{
    int weightBits;
    int fieldCount;
    Field fields[4];
};

bool GetBilinearKernel(TextureFormat f, BilinearKernel& k)
{
    switch (f)
    {
        case kTexFormatARGB32: case kTexFormatInternalRGBA8: case kTexFormatBGRA32: case kTexFormatRGBA32:
            k = {8, 4, {{0, 8}, {8, 8}, {16, 8}, {24, 8}}};
            return true;
        case kTexFormatInternalL8: case kTexFormatAlpha8: case kTexFormatR8:
            k = {8, 1, {{0, 8}}};
            return true;
        case kTexFormatRGB24: case kTexFormatBGR24:
            k = {8, 3, {{0, 8}, {8, 8}, {16, 8}}};
            return true;
        case kTexFormatRGB565:
            k = {5, 3, {{0, 5}, {5, 6}, {11, 5}}};
            return true;
        case kTexFormatARGB4444: case kTexFormatRGBA4444:
            k = {4, 4, {{0, 4}, {4, 4}, {8, 4}, {12, 4}}};
            return true;
        case kTexFormatRG16:
            k = {16, 2, {{0, 8}, {8, 8}}};
            return true;
        case kTexFormatR16:
            k = {16, 1, {{0, 16}}};
            return true;
        default:
            return false;
    }
}

uint32_t LoadPixel(const uint8_t* p, int bytes)
{
    uint32_t w = 0;
    for (int i = 0; i < bytes; ++i)
        w |= (uint32_t)p[i] << (8 * i);
    return w;
}

void StorePixel(uint8_t* p, int bytes, uint32_t w)
{
    for (int i = 0; i < bytes; ++i)
        p[i] = (uint8_t)(w >> (8 * i));
}

uint64_t Lerp(uint64_t a, uint64_t b, uint64_t f, int bits)
{
    return (a * ((1ull << bits) - f) + b * f) >> bits;
}

void BilinearRow(const BilinearKernel& k, int bpp, uint8_t* out, const uint8_t* row0, const uint8_t* row1, int32_t count, uint32_t xStart, uint32_t xStep,
                 int32_t srcWidth, uint32_t weight)
{
    const int w = k.weightBits;
    const uint64_t fy = w == 16 ? (weight & 0xFFFFu) : ((weight & 0xFFFFu) >> (16 - w));
    uint32_t x = xStart;
    for (int32_t i = 0; i < count; ++i, x += xStep)
    {
        const int32_t x0 = (int32_t)(x >> 16);
        const int32_t x1 = x0 + 1 < srcWidth ? x0 + 1 : srcWidth - 1;
        const uint64_t fx = w == 16 ? (x & 0xFFFFu) : ((x >> (16 - w)) & ((1u << w) - 1u));
        const uint32_t p00 = LoadPixel(row0 + x0 * bpp, bpp), p01 = LoadPixel(row0 + x1 * bpp, bpp);
        const uint32_t p10 = LoadPixel(row1 + x0 * bpp, bpp), p11 = LoadPixel(row1 + x1 * bpp, bpp);
        uint32_t result = 0;
        for (int c = 0; c < k.fieldCount; ++c)
        {
            const Field& f = k.fields[c];
            const uint32_t m = (1u << f.bits) - 1u;
            const uint64_t h0 = Lerp((p00 >> f.shift) & m, (p01 >> f.shift) & m, fx, w);
            const uint64_t h1 = Lerp((p10 >> f.shift) & m, (p11 >> f.shift) & m, fx, w);
            result |= ((uint32_t)Lerp(h0, h1, fy, w) & m) << f.shift;
        }
        StorePixel(out + i * bpp, bpp, result);
    }
}

void PointRow(int bpp, uint8_t* out, const uint8_t* row, int32_t count, uint32_t xStart, uint32_t xStep)
{
    uint32_t x = xStart;
    for (int32_t i = 0; i < count; ++i, x += xStep)
        std::memcpy(out + i * bpp, row + (x >> 16) * bpp, bpp);
}
} // namespace

void ImageScaleInteger(const ImageView& src, const ImageView& dst, int32_t mode)
{
    const TextureFormat sf = src.GetFormat();
    const TextureFormat df = dst.GetFormat();
    const bool bilinear = mode == kImageBlitBilinear;
    TextureFormat f = kTexFormatNone;
    if (sf == df)
        f = sf;
    else if (!bilinear)
        f = src.GetWidth() > dst.GetWidth() ? sf : df;
    else
    {
        static const TextureFormat kList[] = {5, 1000, 14, 4, 3, 8, 7, 2, 13, 1, 62, 1001};
        for (TextureFormat c : kList)
            if (c == sf || c == df)
            {
                f = c;
                break;
            }
    }
    BilinearKernel kernel = {};
    const int32_t fBytes = (int32_t)GetBytesFromTextureFormat(f);
    const bool hasKernel = bilinear ? GetBilinearKernel(f, kernel) : (fBytes >= 1 && fBytes <= 4);
    if (f == kTexFormatNone || !hasKernel)
    {
        f = kTexFormatARGB32;
        GetBilinearKernel(f, kernel);
    }
    const int32_t bpp = (int32_t)GetBytesFromTextureFormat(f);
    const bool convertSrc = f != sf;
    const bool convertDst = f != df;
    ConversionPlan srcPlan, dstPlan;
    if (convertSrc)
        srcPlan.Make(sf, f);
    if (convertDst)
        dstPlan.Make(f, df);
    if ((convertSrc && !srcPlan.IsUsable()) || (convertDst && !dstPlan.IsUsable()))
    {
        // Nothing is written when a side cannot be converted (YUY2).
        ErrorString(FormatString("Remapping between formats %d -> %d is not supported", sf, df).c_str());
        return;
    }
    int32_t widest = 0;
    if (convertSrc)
        widest = src.GetWidth();
    if (convertDst && dst.GetWidth() > widest)
        widest = dst.GetWidth();
    const size_t rowBytes = (size_t)(widest + 1) * bpp;
    const int srcRows = convertSrc ? (bilinear ? 2 : 1) : 0;
    const int rows = srcRows + (convertDst ? 1 : 0);
    uint8_t* block = rows > 0 ? (uint8_t*)VIVOV_MALLOC_NULL(kMemTempAlloc, rowBytes * rows) : nullptr;
    if (rows > 0 && block == nullptr)
        return;
    uint8_t* cache[2] = {block, srcRows > 1 ? block + rowBytes : nullptr};
    int32_t cached[2] = {-1, -1};
    uint8_t* outBuffer = convertDst ? block + rowBytes * srcRows : nullptr;

    uint32_t xStart, xStep, yStart, yStep;
    if (bilinear)
    {
        ComputeBilinearStep(src.GetWidth(), dst.GetWidth(), xStart, xStep);
        ComputeBilinearStep(src.GetHeight(), dst.GetHeight(), yStart, yStep);
    }
    else
    {
        ComputePointStep(src.GetWidth(), dst.GetWidth(), xStart, xStep);
        ComputePointStep(src.GetHeight(), dst.GetHeight(), yStart, yStep);
    }
    auto convertRow = [&](int32_t row, uint8_t* into) {
        ConvertRowJob job;
        job.dst = into;
        job.src = src.GetRowPtr(row);
        job.dstBytesPerPixel = (uint8_t)bpp;
        job.srcBytesPerPixel = (uint8_t)GetBytesFromTextureFormat(sf);
        job.count = (uint32_t)src.GetWidth();
        srcPlan.Run(job);
    };
    uint32_t y = yStart;
    for (int32_t i = 0; i < dst.GetHeight(); ++i, y += yStep)
    {
        const int32_t y0 = (int32_t)(y >> 16);
        const int32_t y1 = y0 + 1 < src.GetHeight() ? y0 + 1 : src.GetHeight() - 1;
        const uint8_t* row0;
        const uint8_t* row1;
        if (convertSrc)
        {
            if (cached[0] != y0)
            {
                if (bilinear && cached[1] == y0)
                {
                    std::swap(cache[0], cache[1]);
                    std::swap(cached[0], cached[1]);
                }
                else
                {
                    convertRow(y0, cache[0]);
                    cached[0] = y0;
                }
            }
            row0 = cache[0];
            row1 = row0;
            if (bilinear)
            {
                if (cached[1] != y1)
                {
                    convertRow(y1, cache[1]);
                    cached[1] = y1;
                }
                row1 = cache[1];
            }
        }
        else
        {
            row0 = src.GetRowPtr(y0);
            row1 = src.GetRowPtr(y1);
        }
        uint8_t* out = convertDst ? outBuffer : dst.GetRowPtr(i);
        if (bilinear)
            BilinearRow(kernel, bpp, out, row0, row1, dst.GetWidth(), xStart, xStep, src.GetWidth(), y);
        else
            PointRow(bpp, out, row0, dst.GetWidth(), xStart, xStep);
        if (convertDst)
        {
            ConvertRowJob job;
            job.dst = dst.GetRowPtr(i);
            job.src = outBuffer;
            job.dstBytesPerPixel = (uint8_t)GetBytesFromTextureFormat(df);
            job.srcBytesPerPixel = (uint8_t)bpp;
            job.count = (uint32_t)dst.GetWidth();
            dstPlan.Run(job);
        }
    }
    if (block != nullptr)
        VIVOV_FREE(kMemTempAlloc, block);
}

namespace
{
// Elements of a floating-point pixel as floats, and back.
int FloatElementCount(TextureFormat f)
{
    switch (f)
    {
        case kTexFormatRFloat: case kTexFormatRHalf: return 1;
        case kTexFormatRGFloat: case kTexFormatRGHalf: return 2;
        case kTexFormatRGBFloat: return 3;
        case kTexFormatRGBAFloat: case kTexFormatARGBFloat: case kTexFormatRGBAHalf: case kTexFormatRGB9e5Float: return 4;
        default: return 0;
    }
}

void LoadFloats(TextureFormat f, const uint8_t* p, float* out)
{
    if (f == kTexFormatRGB9e5Float)
    {
        uint32_t w;
        std::memcpy(&w, p, 4);
        const ColorRGBAf c = RGB9E5ToFloat(w);
        out[0] = c.r;
        out[1] = c.g;
        out[2] = c.b;
        out[3] = c.a;
    }
    else if (IsHalfTextureFormat(f))
    {
        for (int i = 0; i < FloatElementCount(f); ++i)
        {
            uint16_t h;
            std::memcpy(&h, p + 2 * i, 2);
            out[i] = HalfToFloat(h);
        }
    }
    else
        std::memcpy(out, p, 4 * FloatElementCount(f));
}

void StoreFloats(TextureFormat f, uint8_t* p, const float* v)
{
    if (f == kTexFormatRGB9e5Float)
    {
        const uint32_t w = FloatToRGB9E5(v[0], v[1], v[2]);
        std::memcpy(p, &w, 4);
    }
    else if (IsHalfTextureFormat(f))
    {
        for (int i = 0; i < FloatElementCount(f); ++i)
        {
            const uint16_t h = FloatToHalf(v[i]);
            std::memcpy(p + 2 * i, &h, 2);
        }
    }
    else
        std::memcpy(p, v, 4 * FloatElementCount(f));
}
} // namespace

void ImageScaleFloatBilinear(const ImageView& src, const ImageView& dst)
{
    if (src.GetFormat() != dst.GetFormat())
    {
        ErrorString("Bilinear floating-point blitter is not supported for different pixel formats");
        return;
    }
    if (src.GetData() == nullptr || dst.GetData() == nullptr)
        return;
    const TextureFormat f = src.GetFormat();
    const int n = FloatElementCount(f);
    if (n == 0)
        return;
    const int bpp = (int)GetBytesFromTextureFormat(f);
    uint32_t xStart, xStep, yStart, yStep;
    ComputeBilinearStep(src.GetWidth(), dst.GetWidth(), xStart, xStep);
    ComputeBilinearStep(src.GetHeight(), dst.GetHeight(), yStart, yStep);
    uint32_t y = yStart;
    for (int32_t j = 0; j < dst.GetHeight(); ++j, y += yStep)
    {
        const int32_t y0 = (int32_t)(y >> 16);
        const int32_t y1 = y0 + 1 < src.GetHeight() ? y0 + 1 : src.GetHeight() - 1;
        const float wy = (float)(y & 0xFFFFu) / 65536.0f;
        const uint8_t* r0 = src.GetRowPtr(y0);
        const uint8_t* r1 = src.GetRowPtr(y1);
        uint8_t* out = dst.GetRowPtr(j);
        uint32_t x = xStart;
        for (int32_t i = 0; i < dst.GetWidth(); ++i, x += xStep)
        {
            const int32_t x0 = (int32_t)(x >> 16);
            const int32_t x1 = x0 + 1 < src.GetWidth() ? x0 + 1 : src.GetWidth() - 1;
            const float wx = (float)(x & 0xFFFFu) * (1.0f / 65536.0f);
            float a00[4], a01[4], a10[4], a11[4], r[4];
            LoadFloats(f, r0 + x0 * bpp, a00);
            LoadFloats(f, r0 + x1 * bpp, a01);
            LoadFloats(f, r1 + x0 * bpp, a10);
            LoadFloats(f, r1 + x1 * bpp, a11);
            for (int e = 0; e < n; ++e)
                r[e] = (1.0f - wy) * ((1.0f - wx) * a00[e] + wx * a01[e]) + wy * ((1.0f - wx) * a10[e] + wx * a11[e]);
            StoreFloats(f, out + i * bpp, r);
        }
    }
}

namespace
{
int FloorLog2(int32_t v)
{
    return v <= 0 ? -1 : 31 - __builtin_clz((uint32_t)v);
}

void AverageSlices(TextureFormat f, uint8_t* a, const uint8_t* b, size_t bytes)
{
    if (IsHalfTextureFormat(f))
    {
        for (size_t i = 0; i + 2 <= bytes; i += 2)
        {
            uint16_t x, y;
            std::memcpy(&x, a + i, 2);
            std::memcpy(&y, b + i, 2);
            const uint16_t h = FloatToHalf((HalfToFloat(x) + HalfToFloat(y)) * 0.5f);
            std::memcpy(a + i, &h, 2);
        }
    }
    else if (IsFloatTextureFormat(f))
    {
        for (size_t i = 0; i + 4 <= bytes; i += 4)
        {
            float x, y;
            std::memcpy(&x, a + i, 4);
            std::memcpy(&y, b + i, 4);
            const float r = (x + y) * 0.5f;
            std::memcpy(a + i, &r, 4);
        }
    }
    else
    {
        for (size_t i = 0; i < bytes; ++i)
            a[i] = (uint8_t)((a[i] + b[i]) >> 1);
    }
}
} // namespace

void ImageBuildMipChain(uint8_t* data, int32_t width, int32_t height, int32_t depth, TextureFormat format)
{
    if (width == 0 || height == 0)
    {
        WarningString(FormatString("Invalid width (%d) or height (%d) used for creating mipmaps.", width, height).c_str());
        return;
    }
    int n = FloorLog2(width);
    if (FloorLog2(height) > n)
        n = FloorLog2(height);
    if (FloorLog2(depth) > n)
        n = FloorLog2(depth);
    if (n < 1 || data == nullptr)
        return;
    const size_t bpp = GetBytesFromTextureFormat(format);
    int32_t w = width, h = height, d = depth > 0 ? depth : 1;
    uint8_t* prev = data;
    uint8_t* scratch = nullptr;
    for (int k = 1; k <= n; ++k)
    {
        const int32_t nw = w / 2 > 1 ? w / 2 : 1;
        const int32_t nh = h / 2 > 1 ? h / 2 : 1;
        const int32_t nd = d / 2 > 1 ? d / 2 : 1;
        const size_t prevSlice = (size_t)w * h * bpp;
        const size_t nextSlice = (size_t)nw * nh * bpp;
        uint8_t* next = prev + prevSlice * d;
        if (d < 2)
            ImageBlit(ImageView(nw, nh, format, next), ImageView(w, h, format, prev), kImageBlitBilinear);
        else
        {
            if (scratch == nullptr)
            {
                scratch = (uint8_t*)VIVOV_MALLOC_NULL(kMemTempAlloc, nextSlice + bpp);
                if (scratch == nullptr)
                    return;
            }
            for (int32_t j = 0; j < nd; ++j)
            {
                uint8_t* out = next + nextSlice * j;
                ImageBlit(ImageView(nw, nh, format, out), ImageView(w, h, format, prev + prevSlice * (2 * j)), kImageBlitBilinear);
                ImageBlit(ImageView(nw, nh, format, scratch), ImageView(w, h, format, prev + prevSlice * (2 * j + 1)), kImageBlitBilinear);
                AverageSlices(format, out, scratch, nextSlice);
            }
        }
        prev = next;
        w = nw;
        h = nh;
        d = nd;
    }
    if (scratch != nullptr)
        VIVOV_FREE(kMemTempAlloc, scratch);
}
