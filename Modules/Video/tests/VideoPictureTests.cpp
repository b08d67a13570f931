// Video pictures: the CPU conversion of 4:2:0 planes into RGBA rows, and the WebM media decoding
// VP8 clips written by the tests (solid colours, an alpha stream or alpha beside the colour, cues)
// into RGBA images and planes, seeking through cues and skipping frames.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Modules/Video/VideoMedia.h"
#include "Modules/Video/YUVConversion.h"
#include "Modules/Video/tests/WebmWriter.h"
#include "Runtime/Graphics/Image.h"

namespace
{
struct Rgba
{
    int r, g, b, a;
};

// Limited-range colours and what the integer formula makes of them (worked by hand; negative
// sums shift to -1 and clamp to 0).
struct ColourCase
{
    uint8_t y, cb, cr;
    Rgba expected;
};
const ColourCase kColours[] = {
    {16, 128, 128, {0, 0, 0, 255}},       // black
    {235, 128, 128, {253, 253, 253, 255}}, // white
    {255, 128, 128, {255, 255, 255, 255}}, // clamped above
    {81, 90, 240, {253, 0, 0, 255}},       // red
    {145, 54, 34, {0, 254, 2, 255}},       // green
    {41, 240, 110, {0, 0, 251, 255}},      // blue
};

TEST(YUVConversion, FollowsTheIntegerFormulaForATableOfColours)
{
    for (const ColourCase& c : kColours)
    {
        uint8_t rgb[3];
        video::YUVToRGB(c.y, c.cb, c.cr, rgb);
        EXPECT_EQ(rgb[0], c.expected.r) << int(c.y) << "," << int(c.cb) << "," << int(c.cr);
        EXPECT_EQ(rgb[1], c.expected.g) << int(c.y) << "," << int(c.cb) << "," << int(c.cr);
        EXPECT_EQ(rgb[2], c.expected.b) << int(c.y) << "," << int(c.cb) << "," << int(c.cr);
    }
}

// A 3 x 4 picture (odd width: a last single pixel per row) whose chroma rows change every second
// row, walked with a negative stride (bottom-up), in the three alpha modes.
TEST(YUVConversion, SharesChromaPerTwoByTwoAndTakesAlphaFromItsSource)
{
    // Luma 6 wide: colour in the left 3 columns, alpha beside it in the right 3.
    uint8_t y[4][6], a[4][3], cb[2][2], cr[2][2];
    for (int r = 0; r < 4; ++r)
        for (int x = 0; x < 3; ++x)
        {
            y[r][x] = 235;
            y[r][x + 3] = uint8_t(10 * r + x);
            a[r][x] = uint8_t(100 + 10 * r + x);
        }
    // Chroma row 0 neutral, row 1 red's chroma; column 1 of each row (the odd pixel) the same.
    for (int x = 0; x < 2; ++x)
    {
        cb[0][x] = 128, cr[0][x] = 128;
        cb[1][x] = 90, cr[1][x] = 240;
    }
    struct AlphaCase
    {
        uint16_t flags;
        int expected(int r, int x) const { return flags == 0 ? 255 : flags == video::kYUVOutputAlpha ? 10 * r + x : 100 + 10 * r + x; }
    };
    for (AlphaCase mode : {AlphaCase{0}, AlphaCase{video::kYUVOutputAlpha}, AlphaCase{video::kYUVOutputAlpha | video::kYUVAlphaPlane}})
    {
        SCOPED_TRACE(mode.flags);
        uint8_t out[4][3][4] = {};
        video::YUV420Converter c;
        // Bottom-up: start at the last row, negative strides (as a flipped decoder picture).
        c.y = &y[3][0];
        c.yStride = -6;
        c.cb = &cb[1][0];
        c.cbStride = -2;
        c.cr = &cr[1][0];
        c.crStride = -2;
        c.a = &a[3][0];
        c.aStride = -3;
        c.flags = mode.flags;
        video::ConvertYUV420ToRGBA(c, ImageView(3, 4, kTexFormatRGBA32, out));
        EXPECT_EQ(c.width, 3);
        for (int row = 0; row < 4; ++row)
            for (int x = 0; x < 3; ++x)
            {
                const int source = 3 - row;           // the picture row this output row holds
                const bool red = source / 2 == 1;     // chroma row 1
                uint8_t rgb[3];
                video::YUVToRGB(235, red ? 90 : 128, red ? 240 : 128, rgb);
                EXPECT_EQ(out[row][x][0], rgb[0]) << row << "," << x;
                EXPECT_EQ(out[row][x][2], rgb[2]) << row << "," << x;
                EXPECT_EQ(out[row][x][3], mode.expected(source, x)) << row << "," << x;
            }
    }
}

std::string TempClip(const char* name, const webm_test::Clip& clip)
{
    const std::string path = testing::TempDir() + "vidpic-" + std::to_string(::getpid()) + "-" + name;
    EXPECT_TRUE(webm_test::Write(path, webm_test::Build(clip)));
    return path;
}

// The four colours the clips cycle through.
const webm_test::Picture kRed{81, 90, 240}, kGreen{145, 54, 34}, kBlue{41, 240, 110}, kWhite{235, 128, 128};
const std::vector<webm_test::Picture> kCycle = {kRed, kGreen, kBlue, kWhite};

Rgba Expected(const webm_test::Picture& p, int alpha)
{
    uint8_t rgb[3];
    video::YUVToRGB(p.y, p.u, p.v, rgb);
    return {rgb[0], rgb[1], rgb[2], alpha};
}

// Lossy coding moves a solid colour by a few steps at most.
::testing::AssertionResult Near(const uint8_t* px, Rgba e, int tolerance = 6)
{
    const int got[4] = {px[0], px[1], px[2], px[3]};
    const int want[4] = {e.r, e.g, e.b, e.a};
    for (int c = 0; c < 4; ++c)
        if (std::abs(got[c] - want[c]) > tolerance)
            return ::testing::AssertionFailure() << "channel " << c << " is " << got[c] << " not " << want[c];
    return ::testing::AssertionSuccess();
}

webm_test::Clip ColourClip(double seconds)
{
    webm_test::Clip clip;
    clip.width = 32;
    clip.height = 16;
    clip.seconds = seconds;
    clip.pictures = kCycle;
    clip.audio.clear();
    return clip;
}

// Opaque, an alpha stream in block additions, and alpha beside the colour (the right half).
TEST(WebMPictures, DecodesVP8FramesIntoRGBAAndPlanesWithTheirAlpha)
{
    struct Case
    {
        const char* name;
        bool alphaStream, split;
        uint32_t width;      // the picture's width
        int hint;            // the attributes' output-format hint
        int alpha[2];        // alpha of even and odd frames
    };
    const Case cases[] = {
        {"opaque", false, false, 32, 0, {255, 255}},
        {"alpha stream", true, false, 32, 1, {200, 60}},
        {"alpha beside", false, true, 16, 1, {180, 180}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        webm_test::Clip clip = ColourClip(0.32);
        if (c.alphaStream)
            clip.alpha = {200, 60};
        if (c.split)
            for (webm_test::Picture& p : clip.pictures)
                p.rightY = 180;
        const std::string path = TempClip("pictures.webm", clip);
        for (int planes = 0; planes < 2; ++planes)
        {
            std::unique_ptr<video::VideoMedia> media = video::CreateMedia(video::kMediaKindWebM);
            const video::MediaHints hints{1, 1};
            ASSERT_TRUE(media->Open(path, 0, 0, c.split ? &hints : nullptr));
            const video::MediaAttributes& a = media->GetAttributes();
            EXPECT_EQ(a.width, c.width);
            EXPECT_EQ(a.height, 16u);
            EXPECT_EQ(a.outputFormatHint, c.hint);
            EXPECT_EQ(a.pixelAspectNumerator, 1u);
            EXPECT_EQ(a.pixelAspectDenominator, 1u);
            for (int frame = 0; frame < 8; ++frame)
            {
                const Rgba want = Expected(kCycle[size_t(frame) % 4], c.alpha[frame % 2]);
                video::FrameInfo info;
                if (planes == 0)
                {
                    ImageBuffer image(int32_t(c.width), 16, kTexFormatRGBA32);
                    ASSERT_TRUE(media->DecodeFrame(&image, &info));
                    for (int r : {0, 7, 15})
                        for (int x : {0, int(c.width) - 1})
                            ASSERT_TRUE(Near(image.GetRowPtr(r) + x * 4, want)) << "frame " << frame << " at " << x << "," << r;
                }
                else
                {
                    // Luma twice as wide with alpha (beside the colour either way); chroma half.
                    const int lumaWidth = int(c.width) * (c.hint != 0 ? 2 : 1);
                    ImageBuffer y(lumaWidth, 16, kTexFormatAlpha8), u(lumaWidth / 2, 8, kTexFormatAlpha8), v(lumaWidth / 2, 8, kTexFormatAlpha8);
                    ASSERT_TRUE(media->DecodeFrameYUV(&y, &u, &v, &info));
                    const webm_test::Picture& p = kCycle[size_t(frame) % 4];
                    EXPECT_NEAR(y.GetRowPtr(3)[2], p.y, 4);
                    EXPECT_NEAR(u.GetRowPtr(3)[2], p.u, 4);
                    EXPECT_NEAR(v.GetRowPtr(3)[2], p.v, 4);
                    if (c.hint != 0)
                    {
                        EXPECT_NEAR(y.GetRowPtr(3)[lumaWidth - 2], c.alpha[frame % 2], 4);
                    }
                }
                EXPECT_EQ(info.index, frame);
                EXPECT_NEAR(info.time, frame * 0.04, 1e-9);
            }
            // An image of another size than the picture is refused, not overrun.
            ImageBuffer wrong(8, 8, kTexFormatRGBA32);
            EXPECT_FALSE(media->DecodeFrame(&wrong, nullptr));
        }
        std::remove(path.c_str());
    }
}

// A container whose stored picture size differs from its frames' (16 wide frames in a track that
// says 32): every frame is refused instead of being converted or copied past its images.
TEST(WebMPictures, FramesOfAnotherSizeThanTheTrackSaysAreRefused)
{
    webm_test::Clip clip = ColourClip(0.12);
    clip.width = 16;
    clip.storedWidth = 32;
    const std::string path = TempClip("lying.webm", clip);
    std::unique_ptr<video::VideoMedia> media = video::CreateMedia(video::kMediaKindWebM);
    ASSERT_TRUE(media->Open(path, 0, 0));
    EXPECT_EQ(media->GetAttributes().width, 32u);
    ImageBuffer image(32, 16, kTexFormatRGBA32);
    ImageBuffer y(32, 16, kTexFormatAlpha8), u(16, 8, kTexFormatAlpha8), v(16, 8, kTexFormatAlpha8);
    EXPECT_FALSE(media->DecodeFrame(&image, nullptr));
    EXPECT_FALSE(media->DecodeFrameYUV(&y, &u, &v, nullptr));
    EXPECT_FALSE(media->DecodeNextFrame(nullptr));
    std::remove(path.c_str());
}

// Rows come out bottom-up: the picture's bottom half is the image's first rows.
TEST(WebMPictures, ImagesAreFlippedToBottomUpRows)
{
    webm_test::Clip clip = ColourClip(0.08);
    clip.pictures = {webm_test::Picture{235, 128, 128, -1, 16}};
    const std::string path = TempClip("flip.webm", clip);
    std::unique_ptr<video::VideoMedia> media = video::CreateMedia(video::kMediaKindWebM);
    ASSERT_TRUE(media->Open(path, 0, 0));
    ImageBuffer image(32, 16, kTexFormatRGBA32);
    ASSERT_TRUE(media->DecodeFrame(&image, nullptr));
    EXPECT_TRUE(Near(image.GetRowPtr(0), {0, 0, 0, 255}));
    EXPECT_TRUE(Near(image.GetRowPtr(15), {253, 253, 253, 255}));
    std::remove(path.c_str());
}

// Seeks go through the cue before the time (one per one-second cluster, each a key frame) or on
// from the current position, and leave the decoder able to decode the frames that follow.
TEST(WebMPictures, SeeksThroughCuesAndSkipsFrames)
{
    webm_test::Clip clip = ColourClip(2.5);
    clip.cues = true;
    const std::string path = TempClip("seek.webm", clip);
    std::unique_ptr<video::VideoMedia> media = video::CreateMedia(video::kMediaKindWebM);
    ASSERT_TRUE(media->Open(path, 0, 0));
    ASSERT_EQ(media->GetFrameCount(), 63);
    ImageBuffer image(32, 16, kTexFormatRGBA32);
    auto nextIs = [&](int64_t index) {
        video::FrameInfo info;
        ASSERT_TRUE(media->DecodeFrame(&image, &info));
        EXPECT_EQ(info.index, index);
        EXPECT_TRUE(Near(image.GetRowPtr(8) + 40, Expected(kCycle[size_t(index) % 4], 255)));
    };
    struct SeekCase
    {
        double t;
        int64_t next; // decoding stops two frames' time before t
    };
    const SeekCase seeks[] = {{1.5, 36}, {0.22, 4}, {2.1, 51}, {1.0, 25}};
    for (const SeekCase& s : seeks)
    {
        SCOPED_TRACE(s.t);
        ASSERT_TRUE(media->Seek(s.t, 0.0));
        nextIs(s.next);
    }
    // The frame about to be decoded: nothing moves.
    ASSERT_TRUE(media->Seek(media->GetTime(), 0.0));
    nextIs(26);
    EXPECT_FALSE(media->Seek(3.0, 0.0));
    EXPECT_FALSE(media->Seek(-1.0, 0.0));
    ASSERT_TRUE(media->SkipFrames(3));
    nextIs(30);
    ASSERT_TRUE(media->SkipFrames(0));
    nextIs(31);
    std::remove(path.c_str());

    // Without cues there is nothing to seek through.
    clip.cues = false;
    const std::string plain = TempClip("nocues.webm", clip);
    ASSERT_TRUE(media->Open(plain, 0, 0));
    EXPECT_FALSE(media->Seek(1.5, 0.0));
    std::remove(plain.c_str());
}
} // namespace
