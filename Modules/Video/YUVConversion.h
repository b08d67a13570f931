#pragma once
// The CPU conversion of planar 4:2:0 YCbCr pictures (limited range) into RGBA32 rows, used when
// pictures are not converted on the graphics device. Integer-only: two pixels per step share one
// Cb and one Cr sample.

#include <cstddef>
#include <cstdint>

class ImageView;

namespace video
{
// Row strides are signed: a flipped picture walks its planes bottom-up.
struct YUV420Converter
{
    const uint8_t* y = nullptr;
    const uint8_t* cb = nullptr;
    const uint8_t* cr = nullptr;
    const uint8_t* a = nullptr;
    ptrdiff_t yStride = 0, cbStride = 0, crStride = 0, aStride = 0;
    // Low byte: the output carries alpha. High byte: the alpha comes from the A plane; without it
    // the alpha is the Y sample of the same row w columns to the right (beside the colour).
    uint16_t flags = 0;
    // Copied from the output.
    int32_t width = 0, height = 0;
    ptrdiff_t outStride = 0;
    uint8_t* out = nullptr;
};
enum : uint16_t
{
    kYUVOutputAlpha = 0x0001,
    kYUVAlphaPlane = 0x0100,
};

// One pixel of the limited-range formula, each channel clamped to 0..255.
inline void YUVToRGB(int y, int cb, int cr, uint8_t rgb[3])
{
    const int t = 74 * y;
    const int r = (t + 102 * cr - 14240) >> 6;
    const int g = (t - 25 * cb - 52 * cr + 8672) >> 6;
    const int b = (t + 127 * cb - 17440) >> 6;
    rgb[0] = uint8_t(r < 0 ? 0 : r > 255 ? 255 : r);
    rgb[1] = uint8_t(g < 0 ? 0 : g > 255 ? 255 : g);
    rgb[2] = uint8_t(b < 0 ? 0 : b > 255 ? 255 : b);
}

// Converts converter's planes into output (RGBA32, its width and height).
void ConvertYUV420ToRGBA(YUV420Converter& converter, const ImageView& output);
} // namespace video
