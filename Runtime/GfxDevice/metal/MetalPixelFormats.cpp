#include "Runtime/GfxDevice/metal/MetalPixelFormats.h"

#include <algorithm>

namespace
{
struct TextureFormatRow
{
    uint32_t pixelFormat;
    bool srgbVariant;
    int converted;
};

bool InList(uint32_t value, std::initializer_list<uint32_t> list)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}
} // namespace

uint32_t MetalPixelFormatForTextureFormat(int f, bool sRGB, int* convertedFormat)
{
    TextureFormatRow row = {0, false, f};
    switch (f)
    {
        case 1: row = {1, false, f}; break;
        case 2: row = {42, false, 13}; break;
        case 13: row = {42, false, f}; break;
        case 3: case 5: case 8: row = {70, true, 4}; break;
        case 4: row = {70, true, f}; break;
        case 6: case 20: row = {125, false, f}; break;
        case 7: row = {40, false, f}; break;
        case 9: row = {20, false, f}; break;
        case 14: row = {80, true, f}; break;
        case 15: row = {25, false, f}; break;
        case 16: row = {65, false, f}; break;
        case 17: row = {115, false, f}; break;
        case 18: row = {55, false, f}; break;
        case 19: row = {105, false, f}; break;
        case 21: row = {240, false, f}; break;
        case 22: row = {93, false, f}; break;
        case 30: row = {160, true, f}; break;
        case 31: row = {164, true, f}; break;
        case 32: row = {162, true, f}; break;
        case 33: row = {166, true, f}; break;
        case 34: case 45: row = {180, true, f}; break;
        case 41: row = {170, false, f}; break;
        case 42: row = {172, false, f}; break;
        case 43: row = {174, false, f}; break;
        case 44: row = {176, false, f}; break;
        case 46: row = {182, true, f}; break;
        case 47: row = {178, true, f}; break;
        case 62: row = {30, true, f}; break;
        case 63: row = {10, true, f}; break;
        default:
            if (f >= 48 && f <= 59)
            {
                static const uint32_t kSRGB[6] = {186, 188, 190, 194, 198, 200};
                static const uint32_t kLinear[6] = {204, 206, 208, 212, 216, 218};
                const int i = (f - 48) % 6;
                row = {sRGB ? kSRGB[i] : kLinear[i], false, f};
            }
            break;
    }
    if (convertedFormat != nullptr)
        *convertedFormat = row.converted;
    return row.pixelFormat == 0 ? 0 : row.pixelFormat + (row.srgbVariant && sRGB ? 1 : 0);
}

uint32_t MetalPixelFormatForRenderTextureFormat(int f, bool sRGB)
{
    static const uint16_t kTable[29][2] = {{80, 81},   {0, 0},     {115, 115}, {0, 0},     {40, 40},   {42, 42},   {41, 41},   {70, 71},
                                           {90, 90},   {92, 92},   {110, 110}, {125, 125}, {105, 105}, {65, 65},   {55, 55},   {25, 25},
                                           {10, 11},   {123, 123}, {103, 103}, {53, 53},   {80, 81},   {0, 0},     {92, 92},   {60, 60},
                                           {113, 113}, {30, 31},   {552, 553}, {554, 555}, {20, 20}};
    if (f < 0 || f > 28)
        return 0;
    return kTable[f][sRGB ? 1 : 0];
}

uint32_t MetalDepthPixelFormat(int depthFormat) { return depthFormat != 0 ? static_cast<uint32_t>(kMetalPixelFormatDepth32Float) : 0u; }
uint32_t MetalStencilPixelFormat(int depthFormat) { return depthFormat == 2 ? static_cast<uint32_t>(kMetalPixelFormatStencil8) : 0u; }

int TextureFormatForMetalPixelFormat(uint32_t p)
{
    switch (p)
    {
        case 10: return 63;
        case 20: return 9;
        case 30: case 60: return 62;
        case 65: return 16;
        case 70: case 71: return 4;
        case 115: return 17;
        case 125: return 20;
        default: return 14;
    }
}

uint32_t MetalPixelFormatBytesPerPixel(uint32_t p)
{
    if (InList(p, {10, 11, 253}))
        return 1;
    if (InList(p, {20, 25, 30, 31, 40, 41, 42}))
        return 2;
    if (InList(p, {53, 55, 60, 65, 70, 71, 80, 81, 90, 92, 93, 252, 554, 555}))
        return 4;
    if (InList(p, {103, 105, 110, 113, 115, 260, 552, 553}))
        return 8;
    if (InList(p, {123, 125}))
        return 16;
    return 0;
}

uint32_t MetalPixelFormatBlockWidth(uint32_t p)
{
    if (p < 160 || p > 218)
        return 1;
    if (InList(p, {160, 161, 164, 165}))
        return 16;
    if (InList(p, {162, 163, 166, 167}))
        return 8;
    if ((p >= 170 && p <= 183) || p == 186 || p == 204)
        return 4;
    if (p == 188 || p == 206)
        return 5;
    if (p == 190 || p == 208)
        return 6;
    if (p == 194 || p == 212)
        return 8;
    if (p == 198 || p == 216)
        return 10;
    if (p == 200 || p == 218)
        return 12;
    return 1;
}

bool IsMetalColorRenderFormat(uint32_t p)
{
    return InList(p, {10, 11, 20, 25, 30, 31, 40, 41, 42, 53, 55, 60, 65, 70, 71, 80, 81, 90, 92, 93, 103, 105, 110, 115, 123, 125, 552, 553, 554, 555});
}

bool IsMetalBlendableFormat(uint32_t p)
{
    return IsMetalColorRenderFormat(p) && p != 53 && p != 103 && p != 123;
}

bool IsMetalPVRTCFormat(uint32_t p) { return p >= 160 && p <= 167; }

uint32_t MetalVertexFormatForChannel(int format, int dimension)
{
    static const uint8_t kTable[13][4] = {{28, 29, 30, 31}, {0, 25, 26, 27}, {0, 7, 8, 9},     {0, 7, 8, 9},     {0, 10, 11, 12},
                                          {0, 19, 20, 21},  {0, 22, 23, 24}, {0, 1, 2, 3},     {0, 4, 5, 6},     {0, 13, 14, 15},
                                          {0, 16, 17, 18},  {36, 37, 38, 39}, {32, 33, 34, 35}};
    const int d = dimension & 0xF;
    if (format < 0 || format > 12 || d < 1 || d > 4)
        return 0;
    return kTable[format][d - 1];
}

uint32_t MetalVertexFormatForDataType(uint32_t t)
{
    if (t >= 3 && t <= 6)
        return 28 + (t - 3);
    if (t >= 17 && t <= 19)
        return 25 + (t - 17);
    if (t >= 29 && t <= 32)
        return 32 + (t - 29);
    if (t >= 33 && t <= 36)
        return 36 + (t - 33);
    if (t >= 42 && t <= 44)
        return 13 + (t - 42);
    if (t >= 50 && t <= 52)
        return 1 + (t - 50);
    return 0;
}

uint32_t MetalDataTypeVertexLayout(uint32_t t, uint32_t* vertexFormat)
{
    uint32_t format = 0, size = 0;
    static const uint8_t kVectorSizes4[4] = {4, 8, 16, 16};
    static const uint8_t kVectorSizes2[4] = {2, 4, 8, 8};
    static const uint8_t kVectorSizes1[4] = {1, 2, 4, 4};
    static const uint8_t kMatrixSizes[9] = {16, 32, 32, 32, 64, 64, 32, 64, 64};
    if (t >= 3 && t <= 6)
    {
        format = 28 + (t - 3);
        size = kVectorSizes4[t - 3];
    }
    else if (t >= 7 && t <= 15)
        size = kMatrixSizes[t - 7];
    else if (t >= 16 && t <= 19)
    {
        static const uint8_t kFormats[4] = {53, 25, 26, 27};
        format = kFormats[t - 16];
        size = kVectorSizes2[t - 16];
    }
    else if (t >= 20 && t <= 28)
        size = kMatrixSizes[t - 20] / 2;
    else if (t >= 29 && t <= 36)
    {
        format = 32 + (t - 29);
        size = kVectorSizes4[(t - 29) % 4];
    }
    else if (t >= 37 && t <= 40)
    {
        static const uint8_t kFormats[4] = {50, 16, 17, 18};
        format = kFormats[t - 37];
        size = kVectorSizes2[t - 37];
    }
    else if (t >= 41 && t <= 44)
    {
        static const uint8_t kFormats[4] = {49, 13, 14, 15};
        format = kFormats[t - 41];
        size = kVectorSizes2[t - 41];
    }
    else if (t >= 45 && t <= 48)
    {
        static const uint8_t kFormats[4] = {46, 4, 5, 6};
        format = kFormats[t - 45];
        size = kVectorSizes1[t - 45];
    }
    else if (t >= 49 && t <= 52)
    {
        static const uint8_t kFormats[4] = {45, 1, 2, 3};
        format = kFormats[t - 49];
        size = kVectorSizes1[t - 49];
    }
    else if (t >= 53 && t <= 56)
        size = kVectorSizes1[t - 53];
    if (vertexFormat != nullptr)
        *vertexFormat = format;
    return size;
}
