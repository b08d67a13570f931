#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/ImageResample.h"
#include "Runtime/Graphics/tests/ImageTestSupport.h"
#include "Runtime/Math/Half.h"

namespace
{
typedef std::vector<uint8_t> Bytes;

Bytes Sequence(size_t n, uint8_t first = 1)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = (uint8_t)(first + i);
    return b;
}

TEST(ImageView, LayoutValidityAndSubViews)
{
    Bytes px(64);
    EXPECT_TRUE(ImageView(4, 4, kTexFormatRGBA32, px.data()).IsValid());
    for (TextureFormat f : {0, 10, 24, 61, 64, 1001, 2000})
        EXPECT_EQ(nullptr, ImageView(4, 4, f, px.data()).GetData()) << f;
    EXPECT_EQ(nullptr, ImageView(0, 4, kTexFormatRGBA32, px.data()).GetData());

    const ImageView v(4, 4, kTexFormatRGBA32, px.data());
    ImageView s = ImageView::SubView(v, -2, 1, 3, 10);
    EXPECT_EQ(3, s.GetWidth()); // a negative x only moves the origin
    EXPECT_EQ(3, s.GetHeight());
    EXPECT_EQ(px.data() + 16, s.GetData());
    s = ImageView::SubView(v, 9, 0, 2, 2);
    EXPECT_EQ(0, s.GetWidth());
    EXPECT_EQ(nullptr, s.GetData());
    s = ImageView::SubView(ImageView(), 0, 0, 2, 2);
    EXPECT_EQ(0, s.GetHeight());

    const ImageView f = v.Flipped();
    EXPECT_EQ(-16, f.GetRowBytes());
    EXPECT_EQ(px.data() + 48, f.GetData());
}

TEST(ImageBlit, CopyConvertsTheOverlap)
{
    Bytes src = Sequence(64);
    Bytes dst(2 * 8 * 4, 0xCD);
    ImageBlit(ImageView(2, 8, kTexFormatARGB32, dst.data()), ImageView(4, 4, kTexFormatRGBA32, src.data()), kImageBlitCopy);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 2; ++x)
        {
            const uint8_t* s = &src[(y * 4 + x) * 4];
            const uint8_t* d = &dst[(y * 2 + x) * 4];
            EXPECT_EQ((Bytes{s[3], s[0], s[1], s[2]}), Bytes(d, d + 4)) << x << "," << y;
        }
    for (size_t i = 2 * 4 * 4; i < dst.size(); ++i)
        EXPECT_EQ(0xCD, dst[i]);

    // Point and bilinear between equal sizes are the plain copy.
    for (int mode : {kImageBlitPoint, kImageBlitBilinear})
    {
        Bytes d2(dst.size(), 0xCD);
        ImageBlit(ImageView(2, 8, kTexFormatARGB32, d2.data()), ImageView(2, 8, kTexFormatARGB32, dst.data()), mode);
        EXPECT_EQ(dst, d2);
    }
}

TEST(ImageBlit, OffsetsAndFlips)
{
    Bytes src = Sequence(9);
    Bytes dst(9, 0);
    ImageBlitAt(ImageView(3, 3, kTexFormatR8, dst.data()), -1, -1, ImageView(3, 3, kTexFormatR8, src.data()));
    EXPECT_EQ((Bytes{5, 6, 0, 8, 9, 0, 0, 0, 0}), dst);
    Bytes untouched(9, 0);
    ImageBlitAt(ImageView(3, 3, kTexFormatR8, untouched.data()), 3, 0, ImageView(3, 3, kTexFormatR8, src.data()));
    EXPECT_EQ(Bytes(9, 0), untouched);

    // Offset copy with a flip places the source bottom row first.
    Bytes placed(9, 0);
    ImageBlit(ImageView(3, 3, kTexFormatR8, placed.data()), 1, 0, ImageView(2, 2, kTexFormatR8, src.data()), kImageBlitCopy, true);
    EXPECT_EQ((Bytes{0, 3, 4, 0, 1, 2, 0, 0, 0}), placed);

    Bytes row = Sequence(4);
    Bytes copy(4, 0);
    ImageBlit(ImageView(4, 1, kTexFormatR8, copy.data()), 0, 0, ImageView(4, 1, kTexFormatR8, row.data()), kImageBlitCopy, true);
    EXPECT_EQ(row, copy);
    ImageFlipVertical(ImageView(4, 1, kTexFormatR8, row.data()));
    EXPECT_EQ(Sequence(4), row);

    Bytes rgb = Sequence(3 * 2 * 3);
    ImageFlipVertical(ImageView(2, 3, kTexFormatRGB24, rgb.data()));
    EXPECT_EQ((Bytes{13, 14, 15, 16, 17, 18, 7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}), rgb);
    Bytes half = HalfBytes({1, 2, 3, 4});
    ImageFlipVertical(ImageView(1, 2, kTexFormatRGHalf, half.data()));
    EXPECT_EQ(HalfBytes({3, 4, 1, 2}), half);
}

TEST(ImageClear, ChannelMasksAndRefusals)
{
    Bytes p565(8, 0x55);
    ImageClear(ImageView(2, 2, kTexFormatRGB565, p565.data()), ColorRGBA32(255, 128, 0, 255), 3);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(0xFC00, p565[2 * i] | (p565[2 * i + 1] << 8));

    Bytes a8(4, 7);
    ImageClear(ImageView(2, 2, kTexFormatAlpha8, a8.data()), ColorRGBA32(1, 2, 3, 200), 1);
    EXPECT_EQ(Bytes(4, 7), a8);
    ImageClear(ImageView(2, 2, kTexFormatAlpha8, a8.data()), ColorRGBA32(1, 2, 3, 200), 2);
    EXPECT_EQ(Bytes(4, 200), a8);

    Bytes r16(2, 0);
    ImageClear(ImageView(1, 1, kTexFormatR16, r16.data()), ColorRGBA32(0xAB, 0, 0, 0), 3);
    EXPECT_EQ((Bytes{0x00, 0xAB}), r16);

    Bytes rgba(8, 0);
    ImageClear(ImageView(2, 1, kTexFormatARGB4444, rgba.data()), ColorRGBA32(0xFF, 0x80, 0x40, 0x10), 1);
    EXPECT_EQ(0x0F84, rgba[0] | (rgba[1] << 8));

    ImageLogCapture log;
    Bytes halves(8, 0x11);
    ImageClear(ImageView(1, 1, kTexFormatRGBAHalf, halves.data()), ColorRGBA32(1, 2, 3, 4), 3);
    EXPECT_EQ(Bytes(8, 0x11), halves);
    ASSERT_EQ(1u, log.messages().size());
    EXPECT_EQ("Clearing float images not supported in player", log.messages()[0]);
    EXPECT_EQ((uint32_t)kError, log.modes()[0]);
}

TEST(ImageBlit, RemapErrorsAndFloatScaleRefusal)
{
    ImageLogCapture log;
    Bytes yuv(8, 0), dst(16, 0xCD);
    ImageBlit(ImageView(2, 2, kTexFormatRGBA32, dst.data()), ImageView(2, 2, kTexFormatYUY2, yuv.data()), kImageBlitCopy);
    EXPECT_EQ(Bytes(16, 0xCD), dst);
    ASSERT_EQ(1u, log.messages().size());
    EXPECT_EQ("Remapping between formats 21 -> 4 is not supported", log.messages()[0]);

    Bytes f(16), h(4, 0x22);
    ImageScaleFloatBilinear(ImageView(1, 1, kTexFormatRGBAFloat, f.data()), ImageView(2, 1, kTexFormatRGHalf, h.data()));
    EXPECT_EQ("Bilinear floating-point blitter is not supported for different pixel formats", log.messages().back());
    EXPECT_EQ(Bytes(4, 0x22), h);
}

TEST(ImageBuffer, ReshapeKeepsOrReplacesMemory)
{
    ImageBuffer b(4, 4, kTexFormatRGBA32);
    ASSERT_NE(nullptr, b.GetData());
    EXPECT_EQ(0, (uintptr_t)b.GetData() % 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(0, b.GetData()[64 + i]);
    uint8_t* before = b.GetData();
    b.Reshape(8, 2, kTexFormatRGBA32, false);
    EXPECT_EQ(before, b.GetData());
    EXPECT_EQ(32, b.GetRowBytes());
    b.Reshape(8, 4, kTexFormatRGBA32, false);
    EXPECT_NE(nullptr, b.GetData());
    EXPECT_EQ(128, b.GetRowBytes() * b.GetHeight());

    ImageBuffer padded;
    padded.Allocate(3, 2, 16, kTexFormatRGB24);
    EXPECT_EQ(16, padded.GetRowBytes());

    // Reformat converts in place through a new block.
    ImageBuffer r(1, 1, kTexFormatRGBA32);
    const uint8_t px[4] = {10, 20, 30, 40};
    std::memcpy(r.GetData(), px, 4);
    r.Reformat(1, 1, kTexFormatARGB32, kImageBlitCopy);
    EXPECT_EQ((Bytes{40, 10, 20, 30}), Bytes(r.GetData(), r.GetData() + 4));
    ImageBuffer c;
    c.CopyFrom(r, true);
    EXPECT_EQ((Bytes{40, 10, 20, 30}), Bytes(c.GetData(), c.GetData() + 4));
}

TEST(ImageScale, FixedPointPositions)
{
    uint32_t start, step;
    ComputeBilinearStep(2, 4, start, step);
    EXPECT_EQ(0u, start);
    EXPECT_EQ(21845u, step);
    ComputeBilinearStep(4, 2, start, step);
    EXPECT_EQ(131072u, step);
    EXPECT_EQ(32768u, start);
    ComputePointStep(4, 2, start, step);
    EXPECT_EQ(65536u, start);
    EXPECT_EQ(131072u, step);

    // Enlarging (0, 255) to four pixels; a one-row source is read alone.
    Bytes src = {0, 255}, dst(8, 0xCD);
    ImageBlit(ImageView(4, 2, kTexFormatR8, dst.data()), ImageView(2, 1, kTexFormatR8, src.data()), kImageBlitBilinear);
    EXPECT_EQ((Bytes{0, 84, 169, 254, 0, 84, 169, 254}), dst);

    // Halving averages each 2 x 2 block with truncation.
    Bytes quad = {10, 13, 20, 23}, one(1);
    ImageBlit(ImageView(1, 1, kTexFormatAlpha8, one.data()), ImageView(2, 2, kTexFormatAlpha8, quad.data()), kImageBlitBilinear);
    EXPECT_EQ(16, one[0]);

    Bytes four = {1, 2, 3, 4}, two(2);
    ImageBlit(ImageView(2, 1, kTexFormatR8, two.data()), ImageView(4, 1, kTexFormatR8, four.data()), kImageBlitPoint);
    EXPECT_EQ((Bytes{2, 4}), two);

    // RGB565 interpolates each field with 5-bit weights.
    Bytes p565 = {0x00, 0x00, 0xFF, 0xFF}, out565(2);
    ImageBlit(ImageView(1, 1, kTexFormatRGB565, out565.data()), ImageView(2, 1, kTexFormatRGB565, p565.data()), kImageBlitBilinear);
    EXPECT_EQ((15 << 11) | (31 << 5) | 15, out565[0] | (out565[1] << 8));

    // R16 uses 16-bit weights without overflow.
    Bytes r16 = {0xFF, 0xFF, 0x00, 0x00}, outR16(2);
    ImageBlit(ImageView(1, 1, kTexFormatR16, outR16.data()), ImageView(2, 1, kTexFormatR16, r16.data()), kImageBlitBilinear);
    EXPECT_EQ(32767, outR16[0] | (outR16[1] << 8));
}

TEST(ImageScale, ConversionSidesAndFloats)
{
    // Wide RGBA32 into narrow R8: scaled in RGBA32, converted after; equals scale-then-convert.
    Bytes wide = Sequence(8 * 4, 10), narrow(2, 0);
    ImageBlit(ImageView(2, 1, kTexFormatR8, narrow.data()), ImageView(8, 1, kTexFormatRGBA32, wide.data()), kImageBlitPoint);
    // Point 8 -> 2: start 131072, step 262144: pixels 2 and 6, red bytes 18 and 34.
    EXPECT_EQ((Bytes{18, 34}), narrow);
    Bytes widened(8 * 4, 0);
    ImageBlit(ImageView(8, 1, kTexFormatRGBA32, widened.data()), ImageView(2, 1, kTexFormatR8, narrow.data()), kImageBlitPoint);
    EXPECT_EQ((Bytes{18, 255, 255, 255}), Bytes(widened.begin(), widened.begin() + 4));
    EXPECT_EQ((Bytes{34, 255, 255, 255}), Bytes(widened.end() - 4, widened.end()));

    // Float bilinear, and an integer source scaled into a float destination.
    Bytes f = FloatBytes({0.0f, 1.0f}), fo(16);
    ImageBlit(ImageView(4, 1, kTexFormatRFloat, fo.data()), ImageView(2, 1, kTexFormatRFloat, f.data()), kImageBlitPoint);
    EXPECT_EQ(0.0f, FloatAt(fo, 0));
    EXPECT_NEAR(1.0f / 3.0f, FloatAt(fo, 1), 1e-4f);
    EXPECT_FLOAT_EQ(65535.0f / 65536.0f, FloatAt(fo, 3));
    Bytes bytes = {0, 255}, hf(8);
    ImageBlit(ImageView(4, 1, kTexFormatRHalf, hf.data()), ImageView(2, 1, kTexFormatR8, bytes.data()), kImageBlitBilinear);
    uint16_t last;
    std::memcpy(&last, &hf[6], 2);
    EXPECT_NEAR(1.0f, HalfToFloat(last), 1e-3f);
}

TEST(ImageMipChain, LevelsAndTruncations)
{
    // 5 x 3 RGBA32: two levels, 2 x 1 and 1 x 1.
    Bytes chain(4 * (15 + 2 + 1) + 4, 0xCD);
    for (int i = 0; i < 15 * 4; ++i)
        chain[i] = (uint8_t)(i * 3);
    ImageBuildMipChain(chain.data(), 5, 3, 1, kTexFormatRGBA32);
    for (int i = 60; i < 72; ++i)
        EXPECT_NE(0xCD, chain[i]) << i;
    for (int i = 72; i < 76; ++i)
        EXPECT_EQ(0xCD, chain[i]);

    // 4 x 4 x 3 Alpha8: level 1 (2 x 2 x 1) from slices 0 and 1 only, then 1 x 1 x 1.
    Bytes vol(48 + 4 + 1 + 1, 0xCD);
    for (int i = 0; i < 16; ++i)
    {
        vol[i] = 10;
        vol[16 + i] = 21;
        vol[32 + i] = 200;
    }
    ImageBuildMipChain(vol.data(), 4, 4, 3, kTexFormatAlpha8);
    EXPECT_EQ((Bytes{15, 15, 15, 15, 15}), Bytes(vol.begin() + 48, vol.begin() + 53));
    EXPECT_EQ(0xCD, vol[53]);

    // Half slices average in float.
    Bytes hv = HalfBytes({0x3C00, 0x4000, 0xCDCD});
    ImageBuildMipChain(hv.data(), 1, 1, 2, kTexFormatRHalf);
    uint16_t h;
    std::memcpy(&h, &hv[4], 2);
    EXPECT_EQ(FloatToHalf(1.5f), h);

    ImageLogCapture log;
    ImageBuildMipChain(chain.data(), 0, 7, 1, kTexFormatRGBA32);
    ASSERT_EQ(1u, log.messages().size());
    EXPECT_EQ("Invalid width (0) or height (7) used for creating mipmaps.", log.messages()[0]);
    EXPECT_EQ((uint32_t)kScriptingWarning, log.modes()[0]);
}

TEST(ImageResample, MatchesReferenceWithinTolerance)
{
    // A linear ramp stays linear away from the clamped edges.
    Bytes ramp(16 * 3);
    for (int x = 0; x < 16; ++x)
        ramp[x * 3] = ramp[x * 3 + 1] = ramp[x * 3 + 2] = (uint8_t)(x * 16);
    Bytes half(8 * 3, 0);
    ImageBlit(ImageView(8, 1, kTexFormatRGB24, half.data()), ImageView(16, 1, kTexFormatRGB24, ramp.data()), kImageBlitResample);
    for (int x = 2; x < 6; ++x)
        EXPECT_NEAR((2 * x + 0.5) * 16, half[x * 3], 2.0) << x;

    // Through an intermediate format (RGB565 resamples in RGB24), and a flip afterwards.
    Bytes s565(4 * 2 * 2, 0xFF), d565(2 * 1 * 2, 0);
    ImageBlit(ImageView(2, 1, kTexFormatRGB565, d565.data()), 0, 0, ImageView(4, 2, kTexFormatRGB565, s565.data()), kImageBlitResample, true);
    EXPECT_EQ((Bytes{0xFF, 0xFF, 0xFF, 0xFF}), d565);

    // High-range formats use the lifted kernel; a constant image stays constant.
    Bytes flat(8 * 4 * 4);
    const float level = 0.75f;
    for (int i = 0; i < 32; ++i)
        std::memcpy(&flat[4 * i], &level, 4);
    Bytes small(3 * 4 * 4);
    ImageBlit(ImageView(3, 1, kTexFormatRGBAFloat, small.data()), ImageView(8, 1, kTexFormatRGBAFloat, flat.data()), kImageBlitResample);
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(0.75f, FloatAt(small, i), 1e-5f);
    EXPECT_NEAR(1.0f * 27.0f / 35.0f * (16.0f / 18.0f + 2.0f / 27.0f), LiftedMitchellKernel(0.0f), 1e-6f);
    EXPECT_EQ(0.0f, LiftedMitchellKernel(2.0f));

    // No intermediate format between two R8 images: the destination is unchanged.
    Bytes r8(4, 9), r8out(2, 0xCD);
    ImageBlit(ImageView(2, 1, kTexFormatR8, r8out.data()), ImageView(4, 1, kTexFormatR8, r8.data()), kImageBlitResample);
    EXPECT_EQ(Bytes(2, 0xCD), r8out);
}
} // namespace
