// Where pictures go: the rectangle of each aspect-ratio mode, the stereo layouts' texture
// coordinates and the cube-map layout chosen from a picture's shape.

#include <gtest/gtest.h>

#include "Modules/Video/VideoRendering.h"

namespace
{
TEST(VideoRendering, AspectRatioModesPlaceThePicture)
{
    struct Case
    {
        const char* name;
        int32_t mode;
        float W, H, vw, vh, ox;
        video::VideoRect expected;
    };
    // A 2:1 picture (200 x 100) on a 4:3 target (400 x 300) unless said otherwise.
    const Case cases[] = {
        {"no scaling", video::kAspectNoScaling, 400, 300, 200, 100, 0, {0.25f, 1.0f / 3.0f, 0.5f, 1.0f / 3.0f}},
        {"fit vertically", video::kAspectFitVertically, 400, 300, 200, 100, 0, {-0.25f, 0, 1.5f, 1}},
        {"fit horizontally", video::kAspectFitHorizontally, 400, 300, 200, 100, 0, {0, 1.0f / 6.0f, 1, 2.0f / 3.0f}},
        {"fit inside letterboxes", video::kAspectFitInside, 400, 300, 200, 100, 0, {0, 1.0f / 6.0f, 1, 2.0f / 3.0f}},
        {"fit outside crops", video::kAspectFitOutside, 400, 300, 200, 100, 0, {-0.25f, 0, 1.5f, 1}},
        {"fit inside a tall picture", video::kAspectFitInside, 400, 300, 100, 200, 0, {0.3125f, 0, 0.375f, 1}},
        {"stretch", video::kAspectStretch, 400, 300, 200, 100, 0, {0, 0, 1, 1}},
        {"stretch off-centre", video::kAspectStretch, 400, 300, 200, 100, -0.2f, {-0.2f, 0, 1.2f, 1}},
        {"fit vertically off-centre", video::kAspectFitVertically, 400, 300, 200, 100, 0.1f, {-0.2f, 0, 1.5f, 1}},
        {"fit horizontally off-centre", video::kAspectFitHorizontally, 400, 300, 200, 100, -0.2f, {-0.2f, 0.1f, 1.2f, 0.8f}},
    };
    for (const Case& c : cases)
    {
        const video::VideoRect r = video::ComputeVideoRect(c.mode, c.W, c.H, c.vw, c.vh, c.ox);
        EXPECT_NEAR(r.x, c.expected.x, 1e-5) << c.name;
        EXPECT_NEAR(r.y, c.expected.y, 1e-5) << c.name;
        EXPECT_NEAR(r.width, c.expected.width, 1e-5) << c.name;
        EXPECT_NEAR(r.height, c.expected.height, 1e-5) << c.name;
    }
}

TEST(VideoRendering, StereoLayoutsSampleOneEyeAndOffsetTheOther)
{
    const video::VideoQuadUV none = video::ApplyVideo3DLayout(video::kVideo3DNone, 0, 0, 1, 1);
    EXPECT_EQ(none.uHi, 1.0f);
    EXPECT_EQ(none.rightEyeOffset[0], 0.0f);
    const video::VideoQuadUV sideBySide = video::ApplyVideo3DLayout(video::kVideo3DSideBySide, 0, 0, 1, 1);
    EXPECT_FLOAT_EQ(sideBySide.uLo, 0.0f);
    EXPECT_FLOAT_EQ(sideBySide.uHi, 0.5f);
    EXPECT_FLOAT_EQ(sideBySide.rightEyeOffset[0], 0.5f);
    EXPECT_FLOAT_EQ(sideBySide.rightEyeOffset[1], 0.0f);
    const video::VideoQuadUV overUnder = video::ApplyVideo3DLayout(video::kVideo3DOverUnder, 0, 0, 1, 1);
    EXPECT_FLOAT_EQ(overUnder.vLo, 0.5f); // the upper half for the left eye
    EXPECT_FLOAT_EQ(overUnder.vHi, 1.0f);
    EXPECT_FLOAT_EQ(overUnder.rightEyeOffset[1], -0.5f);
}

TEST(VideoRendering, CubeLayoutsFollowThePicturesShape)
{
    struct Case
    {
        float c;
        int layout;
    };
    const Case cases[] = {{6.0f, 3}, {3.6666667f, 3}, {4.0f / 3.0f, 1}, {1.0f, 1}, {0.75f, 0}, {0.4583333f, 2}, {1.0f / 6.0f, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(video::ChooseVideoCubeLayout(c.c), c.layout) << c.c;
    const video::VideoCubeLayout& cross = video::GetVideoCubeLayout(1);
    EXPECT_EQ(cross.columns, 4);
    EXPECT_EQ(cross.rows, 3);
    EXPECT_EQ(cross.cells[5][0], 3);
    EXPECT_EQ(cross.cells[5][1], 1);
    const video::VideoCubeLayout& strip = video::GetVideoCubeLayout(3);
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(strip.cells[face][0], face);
}
} // namespace
