// Perlin noise and float-to-half conversion.

#include "Runtime/Math/Noise.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "Runtime/Utilities/StaticInit.h"

namespace
{
// The permutation of the improved-noise reference implementation, stored twice.
const int kPermutation[256] = {
    151, 160, 137, 91, 90, 15, 131, 13, 201, 95, 96, 53, 194, 233, 7, 225, 140, 36, 103, 30, 69, 142, 8, 99, 37, 240,
    21, 10, 23, 190, 6, 148, 247, 120, 234, 75, 0, 26, 197, 62, 94, 252, 219, 203, 117, 35, 11, 32, 57, 177, 33, 88,
    237, 149, 56, 87, 174, 20, 125, 136, 171, 168, 68, 175, 74, 165, 71, 134, 139, 48, 27, 166, 77, 146, 158, 231, 83,
    111, 229, 122, 60, 211, 133, 230, 220, 105, 92, 41, 55, 46, 245, 40, 244, 102, 143, 54, 65, 25, 63, 161, 1, 216, 80,
    73, 209, 76, 132, 187, 208, 89, 18, 169, 200, 196, 135, 130, 116, 188, 159, 86, 164, 100, 109, 198, 173, 186, 3,
    64, 52, 217, 226, 250, 124, 123, 5, 202, 38, 147, 118, 126, 255, 82, 85, 212, 207, 206, 59, 227, 47, 16, 58, 17,
    182, 189, 28, 42, 223, 183, 170, 213, 119, 248, 152, 2, 44, 154, 163, 70, 221, 153, 101, 155, 167, 43, 172, 9, 129,
    22, 39, 253, 19, 98, 108, 110, 79, 113, 224, 232, 178, 185, 112, 104, 218, 246, 97, 228, 251, 34, 242, 193, 238,
    210, 144, 12, 191, 179, 162, 241, 81, 51, 145, 235, 249, 14, 239, 107, 49, 192, 214, 31, 181, 199, 106, 157, 184,
    84, 204, 176, 115, 121, 50, 45, 127, 4, 150, 254, 138, 236, 205, 93, 222, 114, 67, 29, 24, 72, 243, 141, 128, 195,
    78, 66, 215, 61, 156, 180,
};

struct PermutationTable
{
    int p[512];
    PermutationTable()
    {
        for (int i = 0; i < 512; ++i)
            p[i] = kPermutation[i & 255];
    }
};
const PermutationTable kPerm;

float Fade(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }

float Grad(int hash, float a, float b)
{
    const int h = hash & 15;
    float u = h < 8 ? a : b;
    float v = h < 4 ? b : (h == 12 || h == 14 ? a : 0.0f);
    if (hash & 1)
        u = -u;
    if (hash & 2)
        v = -v;
    return u + v;
}

std::atomic<bool> s_HalfTableBuilt{false};
} // namespace

uint32_t FloatToHalfTable[256];

float PerlinNoise2D(float x, float y)
{
    if (!std::isfinite(x) || !std::isfinite(y))
        return 0.0f;
    x = std::fabs(x);
    y = std::fabs(y);
    const float ix = std::trunc(x), iy = std::trunc(y);
    // Values beyond the int range wrap on the lattice as well as anything else would.
    const int X = (int)(int64_t)std::fmod(ix, 256.0f) & 255;
    const int Y = (int)(int64_t)std::fmod(iy, 256.0f) & 255;
    const float fx = std::fmin(x - ix, 1.0f);
    const float fy = std::fmin(y - iy, 1.0f);
    const float u = Fade(fx), v = Fade(fy);
    const int* p = kPerm.p;
    const int A = p[X] + Y, B = p[X + 1] + Y;
    const int h00 = p[p[A]], h10 = p[p[B]], h01 = p[p[A + 1]], h11 = p[p[B + 1]];
    const float g00 = Grad(h00, fx, fy);
    const float g10 = Grad(h10, fx - 1.0f, fy);
    const float g01 = Grad(h01, fx, fy - 1.0f);
    const float g11 = Grad(h11, fx - 1.0f, fy - 1.0f);
    const float bottom = g00 + u * (g10 - g00);
    const float top = g01 + u * (g11 - g01);
    return bottom + v * (top - bottom);
}

void BuildFloatToHalfTable()
{
    for (int e = 0; e < 256; ++e)
    {
        const int i = e - 127;
        uint32_t base, shift;
        if (i <= -26)
        {
            base = 0;
            shift = 24;
        }
        else if (i <= -15)
        {
            base = 0x400u >> (-i - 15);
            shift = (uint32_t)(-i - 2);
        }
        else if (i <= 15)
        {
            base = (uint32_t)(i + 15) << 11;
            shift = 12;
        }
        else if (i <= 127)
        {
            base = 0xF800;
            shift = 24;
        }
        else
        {
            base = 0xF800;
            shift = 12;
        }
        FloatToHalfTable[e] = base | (shift << 16);
    }
    s_HalfTableBuilt.store(true, std::memory_order_release);
}

void RegisterNoiseStaticInitializers()
{
    static StaticInitRecord s_Record;
    if (s_Record.linked)
        return;
    StaticInitCallbacks::Add(&s_Record, [](void*) { BuildFloatToHalfTable(); }, nullptr, 0, nullptr);
}

uint16_t FloatToHalf(float f)
{
    if (!s_HalfTableBuilt.load(std::memory_order_acquire))
        BuildFloatToHalfTable();
    uint32_t b;
    std::memcpy(&b, &f, 4);
    const uint32_t m = b & 0x7FFFFFu;
    const uint32_t e = (b >> 23) & 255u;
    const uint32_t entry = FloatToHalfTable[e];
    const uint32_t h = (m >> ((entry >> 16) & 0xFF)) | (entry & 0xFFFF);
    uint32_t half;
    if (e == 255 && m != 0)
        half = ((h >> 1) & 0x7FFF) | 0x100;
    else
        half = ((h & 0xFFFF) + 1) >> 1;
    return (uint16_t)(half | ((b >> 16) & 0x8000u));
}
