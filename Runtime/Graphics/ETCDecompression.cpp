#include "Runtime/Graphics/ETCDecompression.h"

#include <cstring>

namespace
{
const int kETC1Modifiers[8][2] = {{2, 8}, {5, 17}, {9, 29}, {13, 42}, {18, 60}, {24, 80}, {33, 106}, {47, 183}};
const int kETC2Distances[8] = {3, 6, 11, 16, 23, 32, 41, 64};
const int kEACModifiers[16][8] = {
    {-3, -6, -9, -15, 2, 5, 8, 14}, {-3, -7, -10, -13, 2, 6, 9, 12}, {-2, -5, -8, -13, 1, 4, 7, 12}, {-2, -4, -6, -13, 1, 3, 5, 12},
    {-3, -6, -8, -12, 2, 5, 7, 11}, {-3, -7, -9, -11, 2, 6, 8, 10},  {-4, -7, -8, -11, 3, 6, 7, 10}, {-3, -5, -8, -11, 2, 4, 7, 10},
    {-2, -6, -8, -10, 1, 5, 7, 9},  {-2, -5, -8, -10, 1, 4, 7, 9},   {-2, -4, -8, -10, 1, 3, 7, 9},  {-2, -5, -7, -10, 1, 4, 6, 9},
    {-3, -4, -7, -10, 2, 3, 6, 9},  {-1, -2, -3, -10, 0, 1, 2, 9},   {-4, -6, -8, -9, 3, 5, 7, 8},   {-3, -5, -7, -9, 2, 4, 6, 8},
};

inline uint32_t Bits(uint64_t w, int lo, int count) { return (uint32_t)(w >> lo) & ((1u << count) - 1u); }
inline uint8_t Clamp255(int v) { return (uint8_t)(v < 0 ? 0 : (v > 255 ? 255 : v)); }
inline int Extend4(uint32_t v) { return (int)(v * 17); }
inline int Extend5(uint32_t v) { return (int)((v << 3) | (v >> 2)); }
inline int Extend6(uint32_t v) { return (int)((v << 2) | (v >> 4)); }
inline int Extend7(uint32_t v) { return (int)((v << 1) | (v >> 6)); }
inline int SignExtend3(uint32_t v) { return (v & 4) ? (int)v - 8 : (int)v; }

// 2-bit index of pixel (x, y): high bit at 16 + 4x + y, low bit at 4x + y.
inline int PixelIndex(uint64_t w, int x, int y)
{
    const int bit = 4 * x + y;
    return (int)((Bits(w, 16 + bit, 1) << 1) | Bits(w, bit, 1));
}

void SetPixel(uint8_t out[16][4], int x, int y, int r, int g, int b, int a)
{
    uint8_t* p = out[y * 4 + x];
    p[0] = Clamp255(r);
    p[1] = Clamp255(g);
    p[2] = Clamp255(b);
    p[3] = (uint8_t)a;
}

void DecodePlanar(uint64_t w, uint8_t out[16][4])
{
    const int ro = Extend6(Bits(w, 57, 6));
    const int go = Extend7((Bits(w, 56, 1) << 6) | Bits(w, 49, 6));
    const int bo = Extend6((Bits(w, 48, 1) << 5) | (Bits(w, 43, 2) << 3) | Bits(w, 39, 3));
    const int rh = Extend6((Bits(w, 34, 5) << 1) | Bits(w, 32, 1));
    const int gh = Extend7(Bits(w, 25, 7));
    const int bh = Extend6(Bits(w, 19, 6));
    const int rv = Extend6(Bits(w, 13, 6));
    const int gv = Extend7(Bits(w, 6, 7));
    const int bv = Extend6(Bits(w, 0, 6));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            SetPixel(out, x, y, (x * (rh - ro) + y * (rv - ro) + 4 * ro + 2) >> 2, (x * (gh - go) + y * (gv - go) + 4 * go + 2) >> 2,
                     (x * (bh - bo) + y * (bv - bo) + 4 * bo + 2) >> 2, 255);
}

// T and H modes: four paint colours chosen per pixel by its 2-bit index.
void DecodePaint(uint64_t w, bool hMode, bool transparentIndex2, uint8_t out[16][4])
{
    int c1[3], c2[3];
    int distance;
    if (!hMode)
    {
        c1[0] = Extend4((Bits(w, 59, 2) << 2) | Bits(w, 56, 2));
        c1[1] = Extend4(Bits(w, 52, 4));
        c1[2] = Extend4(Bits(w, 48, 4));
        c2[0] = Extend4(Bits(w, 44, 4));
        c2[1] = Extend4(Bits(w, 40, 4));
        c2[2] = Extend4(Bits(w, 36, 4));
        distance = kETC2Distances[(Bits(w, 34, 2) << 1) | Bits(w, 32, 1)];
    }
    else
    {
        const uint32_t r1 = Bits(w, 59, 4);
        const uint32_t g1 = (Bits(w, 56, 3) << 1) | Bits(w, 52, 1);
        const uint32_t b1 = (Bits(w, 51, 1) << 3) | Bits(w, 47, 3);
        const uint32_t r2 = Bits(w, 43, 4), g2 = Bits(w, 39, 4), b2 = Bits(w, 35, 4);
        c1[0] = Extend4(r1);
        c1[1] = Extend4(g1);
        c1[2] = Extend4(b1);
        c2[0] = Extend4(r2);
        c2[1] = Extend4(g2);
        c2[2] = Extend4(b2);
        const uint32_t v1 = (r1 << 8) | (g1 << 4) | b1;
        const uint32_t v2 = (r2 << 8) | (g2 << 4) | b2;
        distance = kETC2Distances[(Bits(w, 34, 1) << 2) | (Bits(w, 32, 1) << 1) | (v1 >= v2 ? 1u : 0u)];
    }
    int paint[4][3];
    for (int c = 0; c < 3; ++c)
    {
        if (!hMode)
        {
            paint[0][c] = c1[c];
            paint[1][c] = c2[c] + distance;
            paint[2][c] = c2[c];
            paint[3][c] = c2[c] - distance;
        }
        else
        {
            paint[0][c] = c1[c] + distance;
            paint[1][c] = c1[c] - distance;
            paint[2][c] = c2[c] + distance;
            paint[3][c] = c2[c] - distance;
        }
    }
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const int i = PixelIndex(w, x, y);
            if (transparentIndex2 && i == 2)
                SetPixel(out, x, y, 0, 0, 0, 0);
            else
                SetPixel(out, x, y, paint[i][0], paint[i][1], paint[i][2], 255);
        }
}
} // namespace

void DecodeETC2ColorBlock(uint64_t w, bool punchThrough, uint8_t out[16][4])
{
    const bool differential = punchThrough || Bits(w, 33, 1) != 0;
    const bool opaque = !punchThrough || Bits(w, 33, 1) != 0;
    const bool flip = Bits(w, 32, 1) != 0;
    int base[2][3];
    if (!differential)
    {
        base[0][0] = Extend4(Bits(w, 60, 4));
        base[1][0] = Extend4(Bits(w, 56, 4));
        base[0][1] = Extend4(Bits(w, 52, 4));
        base[1][1] = Extend4(Bits(w, 48, 4));
        base[0][2] = Extend4(Bits(w, 44, 4));
        base[1][2] = Extend4(Bits(w, 40, 4));
    }
    else
    {
        const int r = (int)Bits(w, 59, 5), g = (int)Bits(w, 51, 5), b = (int)Bits(w, 43, 5);
        const int r2 = r + SignExtend3(Bits(w, 56, 3));
        const int g2 = g + SignExtend3(Bits(w, 48, 3));
        const int b2 = b + SignExtend3(Bits(w, 40, 3));
        if (r2 < 0 || r2 > 31)
        {
            DecodePaint(w, false, !opaque, out);
            return;
        }
        if (g2 < 0 || g2 > 31)
        {
            DecodePaint(w, true, !opaque, out);
            return;
        }
        if (b2 < 0 || b2 > 31)
        {
            DecodePlanar(w, out);
            return;
        }
        base[0][0] = Extend5((uint32_t)r);
        base[0][1] = Extend5((uint32_t)g);
        base[0][2] = Extend5((uint32_t)b);
        base[1][0] = Extend5((uint32_t)r2);
        base[1][1] = Extend5((uint32_t)g2);
        base[1][2] = Extend5((uint32_t)b2);
    }
    const int table[2] = {(int)Bits(w, 37, 3), (int)Bits(w, 34, 3)};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const int sub = flip ? (y >= 2 ? 1 : 0) : (x >= 2 ? 1 : 0);
            const int i = PixelIndex(w, x, y);
            if (!opaque && i == 2)
            {
                SetPixel(out, x, y, 0, 0, 0, 0);
                continue;
            }
            int modifier;
            if (!opaque && i == 0)
                modifier = 0;
            else
            {
                const int magnitude = kETC1Modifiers[table[sub]][i & 1];
                modifier = (i & 2) ? -magnitude : magnitude;
            }
            SetPixel(out, x, y, base[sub][0] + modifier, base[sub][1] + modifier, base[sub][2] + modifier, 255);
        }
}

void DecodeEACBlock(uint64_t w, uint8_t out[16])
{
    const int base = (int)Bits(w, 56, 8);
    const int multiplier = (int)Bits(w, 52, 4);
    const int* modifiers = kEACModifiers[Bits(w, 48, 4)];
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            out[y * 4 + x] = Clamp255(base + modifiers[Bits(w, 45 - 3 * y - 12 * x, 3)] * multiplier);
}

namespace
{
uint64_t LoadBigEndian(const uint8_t* p)
{
    uint64_t w = 0;
    for (int i = 0; i < 8; ++i)
        w = (w << 8) | p[i];
    return w;
}

uint64_t ReadBlock8(const uint8_t* src, uint32_t n) { return LoadBigEndian(src + 8ull * n); }
uint64_t ReadBlock16First(const uint8_t* src, uint32_t n) { return LoadBigEndian(src + 16ull * n); }
uint64_t ReadBlock16Second(const uint8_t* src, uint32_t n) { return LoadBigEndian(src + 16ull * n + 8); }

template<typename WritePixel>
void WriteBlock(uint8_t* dst, int32_t pitch, int32_t writeWidth, int32_t writeHeight, int32_t stride, WritePixel write)
{
    for (int32_t y = 0; y < writeHeight; ++y)
        for (int32_t x = 0; x < writeWidth; ++x)
            write(dst + (intptr_t)y * pitch + (intptr_t)x * stride, y * 4 + x);
}

void ColorToRGBA32(uint64_t w, uint8_t* dst, int32_t pitch, int32_t, int32_t, int32_t ww, int32_t wh, int32_t stride)
{
    uint8_t px[16][4];
    DecodeETC2ColorBlock(w, false, px);
    WriteBlock(dst, pitch, ww, wh, stride, [&](uint8_t* p, int i) {
        p[0] = px[i][0];
        p[1] = px[i][1];
        p[2] = px[i][2];
        p[3] = 255;
    });
}

void ColorToRGB565(uint64_t w, uint8_t* dst, int32_t pitch, int32_t, int32_t, int32_t ww, int32_t wh, int32_t stride)
{
    uint8_t px[16][4];
    DecodeETC2ColorBlock(w, false, px);
    WriteBlock(dst, pitch, ww, wh, stride, [&](uint8_t* p, int i) {
        const uint16_t v = (uint16_t)(((px[i][0] >> 3) << 11) | ((px[i][1] >> 2) << 5) | (px[i][2] >> 3));
        std::memcpy(p, &v, 2);
    });
}

void PunchToRGBA32(uint64_t w, uint8_t* dst, int32_t pitch, int32_t, int32_t, int32_t ww, int32_t wh, int32_t stride)
{
    uint8_t px[16][4];
    DecodeETC2ColorBlock(w, true, px);
    WriteBlock(dst, pitch, ww, wh, stride, [&](uint8_t* p, int i) { std::memcpy(p, px[i], 4); });
}

uint16_t Pack4444(int r, int g, int b, int a) { return (uint16_t)(((r >> 4) << 12) | ((g >> 4) << 8) | ((b >> 4) << 4) | (a >> 4)); }

void PunchToRGBA4444(uint64_t w, uint8_t* dst, int32_t pitch, int32_t, int32_t, int32_t ww, int32_t wh, int32_t stride)
{
    uint8_t px[16][4];
    DecodeETC2ColorBlock(w, true, px);
    WriteBlock(dst, pitch, ww, wh, stride, [&](uint8_t* p, int i) {
        const uint16_t v = Pack4444(px[i][0], px[i][1], px[i][2], px[i][3]);
        std::memcpy(p, &v, 2);
    });
}

// ETC2 RGBA: the alpha block first, then the colour block keeps the alpha.
void AlphaToRGBA32(uint64_t w, uint8_t* dst, int32_t pitch, int32_t, int32_t, int32_t ww, int32_t wh, int32_t stride)
{
    uint8_t a[16];
    DecodeEACBlock(w, a);
    WriteBlock(dst, pitch, ww, wh, stride, [&](uint8_t* p, int i) { p[3] = a[i]; });
}

void ColorKeepAlphaToRGBA32(uint64_t w, uint8_t* dst, int32_t pitch, int32_t, int32_t, int32_t ww, int32_t wh, int32_t stride)
{
    uint8_t px[16][4];
    DecodeETC2ColorBlock(w, false, px);
    WriteBlock(dst, pitch, ww, wh, stride, [&](uint8_t* p, int i) {
        p[0] = px[i][0];
        p[1] = px[i][1];
        p[2] = px[i][2];
    });
}

void AlphaToRGBA4444(uint64_t w, uint8_t* dst, int32_t pitch, int32_t, int32_t, int32_t ww, int32_t wh, int32_t stride)
{
    uint8_t a[16];
    DecodeEACBlock(w, a);
    WriteBlock(dst, pitch, ww, wh, stride, [&](uint8_t* p, int i) {
        const uint16_t v = (uint16_t)(a[i] >> 4);
        std::memcpy(p, &v, 2);
    });
}

void ColorKeepAlphaToRGBA4444(uint64_t w, uint8_t* dst, int32_t pitch, int32_t, int32_t, int32_t ww, int32_t wh, int32_t stride)
{
    uint8_t px[16][4];
    DecodeETC2ColorBlock(w, false, px);
    WriteBlock(dst, pitch, ww, wh, stride, [&](uint8_t* p, int i) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        v = (uint16_t)((v & 0x000F) | ((px[i][0] >> 4) << 12) | ((px[i][1] >> 4) << 8) | ((px[i][2] >> 4) << 4));
        std::memcpy(p, &v, 2);
    });
}

void EACToRGBA32Red(uint64_t w, uint8_t* dst, int32_t pitch, int32_t, int32_t, int32_t ww, int32_t wh, int32_t stride)
{
    uint8_t v[16];
    DecodeEACBlock(w, v);
    WriteBlock(dst, pitch, ww, wh, stride, [&](uint8_t* p, int i) {
        p[0] = v[i];
        p[1] = 0;
        p[2] = 0;
        p[3] = 255;
    });
}

void EACToRGBA32Green(uint64_t w, uint8_t* dst, int32_t pitch, int32_t, int32_t, int32_t ww, int32_t wh, int32_t stride)
{
    uint8_t v[16];
    DecodeEACBlock(w, v);
    WriteBlock(dst, pitch, ww, wh, stride, [&](uint8_t* p, int i) { p[1] = v[i]; });
}

void EACToByte0(uint64_t w, uint8_t* dst, int32_t pitch, int32_t, int32_t, int32_t ww, int32_t wh, int32_t stride)
{
    uint8_t v[16];
    DecodeEACBlock(w, v);
    WriteBlock(dst, pitch, ww, wh, stride, [&](uint8_t* p, int i) { p[0] = v[i]; });
}

void EACToByte1(uint64_t w, uint8_t* dst, int32_t pitch, int32_t, int32_t, int32_t ww, int32_t wh, int32_t stride)
{
    uint8_t v[16];
    DecodeEACBlock(w, v);
    WriteBlock(dst, pitch, ww, wh, stride, [&](uint8_t* p, int i) { p[1] = v[i]; });
}
} // namespace

void DecompressETCBlocks(ETCBlockReader reader1, ETCBlockDecoder decoder1, ETCBlockReader reader2, ETCBlockDecoder decoder2, uint8_t* dst,
                         const uint8_t* src, int32_t width, int32_t height, int32_t dstWidth, int32_t dstHeight, int32_t bpp)
{
    if (width <= 0 || height <= 0 || dstWidth <= 0 || dstHeight <= 0)
        return;
    const int32_t blocksX = (width + 3) / 4;
    const int32_t blocksY = (height + 3) / 4;
    const int32_t pitch = dstWidth * bpp;
    const bool full = dstWidth >= width && dstHeight >= height;
    const int32_t edge = full ? 4 : 2;
    uint32_t n = 0;
    for (int32_t by = 0; by < blocksY; ++by)
    {
        for (int32_t bx = 0; bx < blocksX; ++bx, ++n)
        {
            const int32_t px = edge * bx, py = edge * by;
            // Always clipped to the destination, so no block writes outside it.
            int32_t ww = dstWidth - px < edge ? dstWidth - px : edge;
            int32_t wh = dstHeight - py < edge ? dstHeight - py : edge;
            if (ww <= 0 || wh <= 0)
                continue;
            uint8_t* out = dst + (intptr_t)py * pitch + (intptr_t)px * bpp;
            decoder1(reader1(src, n), out, pitch, 4, 4, ww, wh, bpp);
            if (reader2 != nullptr && decoder2 != nullptr)
                decoder2(reader2(src, n), out, pitch, 4, 4, ww, wh, bpp);
        }
    }
}

bool DecompressETCImage(TextureFormat srcFormat, TextureFormat dstFormat, int32_t width, int32_t height, const uint8_t* src, int32_t dstWidth,
                        int32_t dstHeight, uint8_t* dst)
{
    switch (srcFormat)
    {
        case kTexFormatETC_RGB4:
        case kTexFormatETC2_RGB:
            if (dstFormat == kTexFormatRGB565)
                DecompressETCBlocks(&ReadBlock8, &ColorToRGB565, nullptr, nullptr, dst, src, width, height, dstWidth, dstHeight, 2);
            else
                DecompressETCBlocks(&ReadBlock8, &ColorToRGBA32, nullptr, nullptr, dst, src, width, height, dstWidth, dstHeight, 4);
            return true;
        case kTexFormatETC2_RGBA1:
            if (dstFormat == kTexFormatRGBA4444)
                DecompressETCBlocks(&ReadBlock8, &PunchToRGBA4444, nullptr, nullptr, dst, src, width, height, dstWidth, dstHeight, 2);
            else
                DecompressETCBlocks(&ReadBlock8, &PunchToRGBA32, nullptr, nullptr, dst, src, width, height, dstWidth, dstHeight, 4);
            return true;
        case kTexFormatETC2_RGBA8:
            if (dstFormat == kTexFormatRGBA4444)
                DecompressETCBlocks(&ReadBlock16First, &AlphaToRGBA4444, &ReadBlock16Second, &ColorKeepAlphaToRGBA4444, dst, src, width, height,
                                    dstWidth, dstHeight, 2);
            else
                DecompressETCBlocks(&ReadBlock16First, &AlphaToRGBA32, &ReadBlock16Second, &ColorKeepAlphaToRGBA32, dst, src, width, height,
                                    dstWidth, dstHeight, 4);
            return true;
        case kTexFormatEAC_R:
            if (dstFormat == kTexFormatR8)
                DecompressETCBlocks(&ReadBlock8, &EACToByte0, nullptr, nullptr, dst, src, width, height, dstWidth, dstHeight, 1);
            else
                DecompressETCBlocks(&ReadBlock8, &EACToRGBA32Red, nullptr, nullptr, dst, src, width, height, dstWidth, dstHeight, 4);
            return true;
        case kTexFormatEAC_RG:
            if (dstFormat == kTexFormatRG16)
                DecompressETCBlocks(&ReadBlock16First, &EACToByte0, &ReadBlock16Second, &EACToByte1, dst, src, width, height, dstWidth, dstHeight, 2);
            else
                DecompressETCBlocks(&ReadBlock16First, &EACToRGBA32Red, &ReadBlock16Second, &EACToRGBA32Green, dst, src, width, height, dstWidth,
                                    dstHeight, 4);
            return true;
        default:
            return false;
    }
}
