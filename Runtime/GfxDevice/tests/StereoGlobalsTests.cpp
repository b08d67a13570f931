// The stereo globals blocks as shaders see them: the scale-and-offset vectors after initialisation,
// the offsets each matrix kind is written at per eye, the buffers made through the back end, and
// saving and restoring the side-by-side block.
// vivov: own unit

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"

namespace
{
struct RecordingStereo : ISinglePassStereoImpl
{
    struct Buffer
    {
        int index;
        uint32_t size;
    };
    std::vector<Buffer> created;
    std::vector<std::pair<int, uint32_t>> matrices;
    int uploads = 0;
    void StereoCreateConstantBuffer(int index, int nameID, uint32_t size, const void* data) override
    {
        (void)nameID;
        (void)data;
        created.push_back({index, size});
    }
    void StereoSetConstantMatrix(int index, uint32_t offset, const Matrix4x4f& m) override
    {
        (void)m;
        matrices.push_back({index, offset});
    }
    void StereoUpdateConstantBuffer(int index, const void* data) override
    {
        (void)index;
        (void)data;
        ++uploads;
    }
};

void Vector(const GfxDevice& device, int block, int offset, float out[4])
{
    std::memcpy(out, device.GetStereoGlobals(block) + offset, 16);
}

Matrix4x4f Numbered(float base)
{
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m[i] = base + static_cast<float>(i);
    return m;
}

TEST(StereoGlobals, InitializeFillsScaleAndOffsetAndMakesTheBuffers)
{
    GfxDevice device(kMemGfxDevice);
    RecordingStereo impl;
    device.SetSinglePassStereo(kSinglePassStereoSideBySide);
    device.SetStereoTargetEyeMask(1);
    device.InitializeSinglePassStereo(&impl);
    float v[4];
    const float both[4] = {1, 1, 0, 0}, left[4] = {0.5f, 1, 0, 0}, right[4] = {0.5f, 1, 0.5f, 0};
    struct Case
    {
        int block, offset;
        const float* expected;
    };
    const Case cases[] = {{0, 1056, both}, {0, 1072, both}, {1, 1056, left}, {1, 1072, right}};
    for (const Case& c : cases)
    {
        Vector(device, c.block, c.offset, v);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(c.expected[i], v[i]) << c.block << " " << c.offset;
    }
    ASSERT_GE(impl.created.size(), 2u);
    EXPECT_EQ(0, impl.created[0].index);
    EXPECT_EQ(1088u, impl.created[0].size);
    EXPECT_EQ(1, impl.created[1].index);
    EXPECT_EQ(0u, device.GetSinglePassStereo());
    EXPECT_EQ(2, device.GetStereoActiveEye());
    EXPECT_EQ(3u, device.GetStereoTargetEyeMask());
}

TEST(StereoGlobals, MatrixKindsLandAtTheirOffsetsPerEye)
{
    GfxDevice device(kMemGfxDevice);
    RecordingStereo impl;
    device.InitializeSinglePassStereo(&impl);
    struct Case
    {
        int eye, kind, block, offset;
    };
    const Case cases[] = {
        {1, kStereoMatrixCameraToWorld, 1, 960}, {0, kStereoMatrixWorldToCamera, 1, 768}, {1, kStereoMatrixCameraProjection, 1, 576},
        {0, kStereoMatrixCameraInvProjection, 1, 640}, {2, kStereoMatrixView, 0, 128},
    };
    for (const Case& c : cases)
    {
        const Matrix4x4f m = Numbered(static_cast<float>(c.kind * 100 + c.eye));
        device.SetStereoMatrix(c.eye, c.kind, m);
        EXPECT_EQ(0, std::memcmp(device.GetStereoGlobals(c.block) + c.offset, m.GetPtr(), 64)) << c.kind << " eye " << c.eye;
    }
    // Kind 5's translation with w = 1 follows at 1024 (+16 for eye 1).
    float t[4];
    Vector(device, 1, 1040, t);
    const Matrix4x4f kind5 = Numbered(501);
    EXPECT_FLOAT_EQ(kind5[12], t[0]);
    EXPECT_FLOAT_EQ(kind5[13], t[1]);
    EXPECT_FLOAT_EQ(kind5[14], t[2]);
    EXPECT_FLOAT_EQ(1.0f, t[3]);

    // Saving keeps the side-by-side block; restoring brings it back whole and uploads it.
    device.SaveStereoMatrices();
    device.SetStereoMatrix(1, kStereoMatrixCameraToWorld, Numbered(7));
    device.RestoreStereoMatrices();
    EXPECT_EQ(0, std::memcmp(device.GetStereoGlobals(1) + 960, kind5.GetPtr(), 64));
    EXPECT_EQ(1, impl.uploads);
}
} // namespace
