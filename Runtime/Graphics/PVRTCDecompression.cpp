// PVRTC 1 decoding: each output pixel blends two colours, each bilinearly interpolated from the
// four blocks around it, by the pixel's modulation value.

#include "Runtime/Graphics/PVRTCDecompression.h"

#include <cstring>
#include <vector>

namespace
{
struct Color
{
    int r, g, b, a; // 5-bit colour, 4-bit alpha
};

struct Block
{
    uint32_t modulation;
    uint32_t color;
};

Color ColorA(uint32_t c)
{
    if (c & 0x8000u)
        return {(int)((c & 0x7C00u) >> 10), (int)((c & 0x3E0u) >> 5), (int)((c & 0x1Eu) | ((c & 0x1Eu) >> 4)), 0xF};
    return {(int)(((c & 0xF00u) >> 7) | ((c & 0xF00u) >> 11)), (int)(((c & 0xF0u) >> 3) | ((c & 0xF0u) >> 7)),
            (int)(((c & 0xEu) << 1) | ((c & 0xEu) >> 2)), (int)((c & 0x7000u) >> 11)};
}

Color ColorB(uint32_t c)
{
    if (c & 0x80000000u)
        return {(int)((c & 0x7C000000u) >> 26), (int)((c & 0x3E00000u) >> 21), (int)((c & 0x1F0000u) >> 16), 0xF};
    return {(int)(((c & 0xF000000u) >> 23) | ((c & 0xF000000u) >> 27)), (int)(((c & 0xF00000u) >> 19) | ((c & 0xF00000u) >> 23)),
            (int)(((c & 0xF0000u) >> 15) | ((c & 0xF0000u) >> 19)), (int)((c & 0x70000000u) >> 27)};
}

// Bilinear blend of the four block colours over a blockWidth x 4 patch from P's centre (x toward
// Q, y toward R), widened to 8 bits.
void Interpolate(const Color& p, const Color& q, const Color& r, const Color& s, int blockWidth, int out[32][4])
{
    const int h = 4;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < blockWidth; ++x)
        {
            const int wp = (blockWidth - x) * (h - y), wq = x * (h - y), wr = (blockWidth - x) * y, ws = x * y;
            const int sum[4] = {p.r * wp + q.r * wq + r.r * wr + s.r * ws, p.g * wp + q.g * wq + r.g * wr + s.g * ws,
                                p.b * wp + q.b * wq + r.b * wr + s.b * ws, p.a * wp + q.a * wq + r.a * wr + s.a * ws};
            int* o = out[y * blockWidth + x];
            if (blockWidth == 4)
            {
                for (int c = 0; c < 3; ++c)
                    o[c] = (sum[c] >> 6) + (sum[c] >> 1);
                o[3] = (sum[3] >> 4) + sum[3];
            }
            else
            {
                for (int c = 0; c < 3; ++c)
                    o[c] = (sum[c] >> 7) + (sum[c] >> 2);
                o[3] = (sum[3] >> 5) + (sum[3] >> 1);
            }
        }
}

// Modulation values and modes of a 2 x 2 block neighbourhood, indexed [x][y] over (2 blockWidth) x 8.
struct Modulation
{
    int value[16][8];
    int mode[16][8];
};

void UnpackModulation(const Block& block, int offsetX, int offsetY, bool twoBpp, Modulation& m)
{
    uint32_t mode = block.color & 1u;
    uint32_t bits = block.modulation;
    if (twoBpp)
    {
        if (mode)
        {
            if (bits & 1u)
            {
                mode = (bits & (1u << 20)) ? 3u : 2u;
                if (bits & (1u << 21))
                    bits |= (1u << 20);
                else
                    bits &= ~(1u << 20);
            }
            if (bits & 2u)
                bits |= 1u;
            else
                bits &= ~1u;
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 8; ++x)
                {
                    m.mode[x + offsetX][y + offsetY] = (int)mode;
                    if (((x ^ y) & 1) == 0)
                    {
                        m.value[x + offsetX][y + offsetY] = (int)(bits & 3u);
                        bits >>= 2;
                    }
                }
        }
        else
        {
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 8; ++x)
                {
                    m.mode[x + offsetX][y + offsetY] = 0;
                    m.value[x + offsetX][y + offsetY] = (bits & 1u) ? 3 : 0;
                    bits >>= 1;
                }
        }
    }
    else
    {
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
            {
                int v = (int)(bits & 3u);
                if (mode)
                    v = v == 1 ? 4 : v == 2 ? 14 : v == 3 ? 8 : 0; // 14: weight 4 with punch-through alpha
                else
                {
                    v *= 3;
                    if (v > 3)
                        v -= 1;
                }
                m.value[x + offsetX][y + offsetY] = v;
                m.mode[x + offsetX][y + offsetY] = (int)mode;
                bits >>= 2;
            }
    }
}

int ModulationAt(const Modulation& m, int x, int y, bool twoBpp)
{
    if (!twoBpp)
        return m.value[x][y];
    static const int kWeights[4] = {0, 3, 5, 8};
    const int mode = m.mode[x][y];
    if (mode == 0 || ((x ^ y) & 1) == 0)
        return kWeights[m.value[x][y]];
    if (mode == 1)
        return (kWeights[m.value[x][y - 1]] + kWeights[m.value[x][y + 1]] + kWeights[m.value[x - 1][y]] + kWeights[m.value[x + 1][y]] + 2) / 4;
    if (mode == 2)
        return (kWeights[m.value[x - 1][y]] + kWeights[m.value[x + 1][y]] + 1) / 2;
    return (kWeights[m.value[x][y - 1]] + kWeights[m.value[x][y + 1]] + 1) / 2;
}

int Wrap(int v, int size) { return ((v % size) + size) % size; }
} // namespace

uint32_t PVRTCTwiddle(uint32_t xSize, uint32_t ySize, uint32_t x, uint32_t y)
{
    uint32_t minDimension = xSize, maxValue = y, twiddled = 0, srcBit = 1, dstBit = 1, shift = 0;
    if (ySize < xSize)
    {
        minDimension = ySize;
        maxValue = x;
    }
    while (srcBit < minDimension)
    {
        if (y & srcBit)
            twiddled |= dstBit;
        if (x & srcBit)
            twiddled |= dstBit << 1;
        srcBit <<= 1;
        dstBit <<= 2;
        ++shift;
    }
    maxValue >>= shift;
    return twiddled | (maxValue << (2 * shift));
}

void DecompressPVRTC(const uint8_t* src, int32_t width, int32_t height, bool twoBpp, uint8_t* dst, int32_t dstWidth, int32_t dstHeight)
{
    if (width <= 0 || height <= 0)
        return;
    const int blockWidth = twoBpp ? 8 : 4;
    const int blocksX = width / blockWidth > 2 ? width / blockWidth : 2;
    const int blocksY = height / 4 > 2 ? height / 4 : 2;
    const int fullWidth = blocksX * blockWidth;
    std::vector<uint8_t> image((size_t)fullWidth * blocksY * 4 * 4);
    auto blockAt = [&](int bx, int by) {
        const uint32_t index = PVRTCTwiddle((uint32_t)blocksX, (uint32_t)blocksY, (uint32_t)Wrap(bx, blocksX), (uint32_t)Wrap(by, blocksY));
        Block b = {0, 0};
        // Twiddling assumes power-of-two block counts; other sizes may address past the data.
        if (index >= (uint32_t)(blocksX * blocksY))
            return b;
        std::memcpy(&b.modulation, src + 8ull * index, 4);
        std::memcpy(&b.color, src + 8ull * index + 4, 4);
        return b;
    };
    int colorA[32][4], colorB[32][4];
    Modulation mod;
    for (int by = -1; by < blocksY - 1; ++by)
    {
        for (int bx = -1; bx < blocksX - 1; ++bx)
        {
            const Block p = blockAt(bx, by), q = blockAt(bx + 1, by), r = blockAt(bx, by + 1), s = blockAt(bx + 1, by + 1);
            UnpackModulation(p, 0, 0, twoBpp, mod);
            UnpackModulation(q, blockWidth, 0, twoBpp, mod);
            UnpackModulation(r, 0, 4, twoBpp, mod);
            UnpackModulation(s, blockWidth, 4, twoBpp, mod);
            Interpolate(ColorA(p.color), ColorA(q.color), ColorA(r.color), ColorA(s.color), blockWidth, colorA);
            Interpolate(ColorB(p.color), ColorB(q.color), ColorB(r.color), ColorB(s.color), blockWidth, colorB);
            // The patch spans from the centre of block (bx, by) to the centre of (bx + 1, by + 1).
            const int originX = bx * blockWidth + blockWidth / 2;
            const int originY = by * 4 + 2;
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < blockWidth; ++x)
                {
                    int weight = ModulationAt(mod, x + blockWidth / 2, y + 2, twoBpp);
                    bool punchThrough = false;
                    if (weight > 10)
                    {
                        punchThrough = true;
                        weight -= 10;
                    }
                    const int* a = colorA[y * blockWidth + x];
                    const int* b = colorB[y * blockWidth + x];
                    const int ix = Wrap(originX + x, fullWidth), iy = Wrap(originY + y, blocksY * 4);
                    uint8_t* o = &image[((size_t)iy * fullWidth + ix) * 4];
                    for (int c = 0; c < 4; ++c)
                        o[c] = (uint8_t)((a[c] * (8 - weight) + b[c] * weight) / 8);
                    if (punchThrough)
                        o[3] = 0;
                }
        }
    }
    // Sizes that are not whole blocks decode only the rows and columns the blocks cover, and a
    // smaller destination receives only what fits.
    int32_t rows = height < blocksY * 4 ? height : blocksY * 4;
    int32_t columns = width < fullWidth ? width : fullWidth;
    rows = rows < dstHeight ? rows : dstHeight;
    columns = columns < dstWidth ? columns : dstWidth;
    for (int32_t y = 0; y < rows; ++y)
        std::memcpy(dst + (size_t)y * dstWidth * 4, &image[(size_t)y * fullWidth * 4], (size_t)columns * 4);
}
