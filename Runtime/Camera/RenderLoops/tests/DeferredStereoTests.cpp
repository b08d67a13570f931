// The deferred paths on a single-pass stereo device, recorded: screen quads drawn once per eye with
// that eye's orthographic matrices (put back after), the target slices the paths bind, and the
// per-eye matrices of the motion-vector passes.

#include "Runtime/Camera/tests/CameraTestFixture.h"

#include <vector>

#include "Runtime/Camera/RenderLoops/DeferredSupport.h"
#include "Runtime/Camera/RenderLoops/MotionVectorRenderLoop.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxRenderSurface.h"
#include "Runtime/Shaders/GraphicsCaps.h"

using namespace camera_test;

namespace
{
// The engine of this test program is started by the camera render tests' environment.

// What one immediate draw saw: the active eye and that eye's projection and view.
struct QuadDraw
{
    int eye = 2;
    Matrix4x4f projection;
    Matrix4x4f view;
};

class StereoRecordingDevice : public GfxDevice
{
public:
    StereoRecordingDevice() : GfxDevice(kMemGfxDevice)
    {
        SetRenderer(kGfxRendererOpenGLES3x);
        InitializeSinglePassStereo(nullptr);
    }
    void ImmediateEnd() override
    {
        QuadDraw d;
        d.eye = GetStereoActiveEye();
        if (d.eye == 0 || d.eye == 1)
        {
            GetStereoMatrix(d.eye, kStereoMatrixProjection, d.projection);
            GetStereoMatrix(d.eye, kStereoMatrixView, d.view);
        }
        quads.push_back(d);
    }
    void SetRenderTargetsImpl(const RenderTargetSetup& setup) override { slices.push_back(setup.depthSlice); }
    std::vector<QuadDraw> quads;
    std::vector<int32_t> slices;
};

Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(x, y, z));
    return m;
}

RenderSurfaceBase g_Color;
bool FakeSurfaces(int32_t instanceID, RenderSurfaceBase*& color, RenderSurfaceBase*& depth)
{
    color = instanceID != 0 ? &g_Color : nullptr;
    depth = nullptr;
    return color != nullptr;
}

class DeferredStereoTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        SetGfxDevice(&device);
    }
    void TearDown() override
    {
        SetGfxDevice(nullptr);
        CameraTest::TearDown();
    }
    // Each eye gets its own view and projection, distinct from the other's.
    void SetEyes()
    {
        for (int eye = 0; eye < 2; ++eye)
        {
            Matrix4x4f projection;
            projection.SetPerspective(60.0f + 10.0f * static_cast<float>(eye), 1.0f, 0.3f, 100.0f);
            device.SetStereoMatrix(eye, kStereoMatrixProjection, projection);
            device.SetStereoMatrix(eye, kStereoMatrixView, Translation(eye == 0 ? 0.03f : -0.03f, 0, -5));
            device.UpdateStereoViewProjection(eye);
        }
    }
    StereoRecordingDevice device;
};

TEST_F(DeferredStereoTest, ScreenQuadsAreDrawnOncePerEyeWithThatEyesOrthographicMatrices)
{
    Camera* camera = MakeCamera("Eyes");
    const float rect[4] = {0, 0, 1, 1};
    Matrix4x4f ortho;
    ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    device.CalculateDeviceProjectionMatrix(ortho, GetGraphicsCaps().usesOpenGLDepthRange, false);
    const struct
    {
        const char* name;
        uint32_t mode;
        std::vector<int> eyes;
    } cases[] = {
        {"no stereo: one quad", kSinglePassStereoNone, {2}},
        {"side by side", kSinglePassStereoSideBySide, {0, 1}},
        {"instanced", kSinglePassStereoInstancing, {0, 1}},
        {"multi-view", kSinglePassStereoMultiview, {0, 1}},
    };
    for (const auto& c : cases)
    {
        device.SetSinglePassStereo(c.mode);
        SetEyes();
        Matrix4x4f before[2];
        for (int eye = 0; eye < 2; ++eye)
            device.GetStereoMatrix(eye, kStereoMatrixViewProjection, before[eye]);
        const int activeEye = device.GetStereoActiveEye();
        device.quads.clear();
        DrawScreenQuads(device, *camera, rect, 0.3f, 1);
        ASSERT_EQ(c.eyes.size(), device.quads.size()) << c.name;
        for (size_t i = 0; i < c.eyes.size(); ++i)
        {
            EXPECT_EQ(c.eyes[i], device.quads[i].eye) << c.name;
            if (c.eyes[i] == 2)
                continue;
            EXPECT_TRUE(CompareApproximately(ortho, device.quads[i].projection)) << c.name << " eye " << c.eyes[i];
            EXPECT_TRUE(CompareApproximately(Matrix4x4f::identity, device.quads[i].view)) << c.name << " eye " << c.eyes[i];
        }
        // Both eyes' matrices and the active eye are as they were.
        EXPECT_EQ(activeEye, device.GetStereoActiveEye()) << c.name;
        for (int eye = 0; eye < 2; ++eye)
        {
            Matrix4x4f after;
            device.GetStereoMatrix(eye, kStereoMatrixViewProjection, after);
            EXPECT_TRUE(CompareApproximately(before[eye], after)) << c.name << " eye " << eye;
        }
    }
    device.SetSinglePassStereo(kSinglePassStereoNone);
}

TEST_F(DeferredStereoTest, InstancedAndMultiViewStereoBindEveryTargetSlice)
{
    CameraServiceHooks& hooks = GetCameraServiceHooks();
    const CameraServiceHooks saved = hooks;
    hooks.renderTextureSurfaces = &FakeSurfaces;
    g_Color = RenderSurfaceBase();
    g_Color.isColor = 1;
    const struct
    {
        uint32_t mode;
        int32_t slice;
    } cases[] = {{kSinglePassStereoNone, 0}, {kSinglePassStereoSideBySide, 0}, {kSinglePassStereoInstancing, -1}, {kSinglePassStereoMultiview, -1}};
    for (const auto& c : cases)
    {
        device.SetSinglePassStereo(c.mode);
        device.slices.clear();
        const int32_t texture = 42;
        BindRenderTextures(device, &texture, 1, nullptr, 0);
        ASSERT_EQ(1u, device.slices.size()) << "mode " << c.mode;
        EXPECT_EQ(c.slice, device.slices[0]) << "mode " << c.mode;
    }
    device.SetSinglePassStereo(kSinglePassStereoNone);
    hooks = saved;
}

TEST_F(DeferredStereoTest, MotionMatricesArePerEyeOnAStereoDeviceAndRollPerEye)
{
    Camera* camera = MakeCamera("Eyes", Vector3f(0, 0, -5));
    camera->ResetPreviousViewProjection();
    // Mono: the single view only.
    MotionVectorDraw mono;
    ComputeMotionMatrices(*camera, mono);
    EXPECT_FALSE(mono.stereo);

    device.SetSinglePassStereo(kSinglePassStereoInstancing);
    SetEyes();
    MotionVectorDraw draw;
    ComputeMotionMatrices(*camera, draw);
    ASSERT_TRUE(draw.stereo);
    Matrix4x4f eyeVP[2];
    for (int eye = 0; eye < 2; ++eye)
    {
        device.GetStereoMatrix(eye, kStereoMatrixViewProjection, eyeVP[eye]);
        EXPECT_TRUE(CompareApproximately(eyeVP[eye], draw.stereoNonJitteredVP[eye])) << "eye " << eye;
        // Nothing stored for the eyes yet: the camera's reset matrix.
        EXPECT_TRUE(CompareApproximately(camera->GetPreviousViewProjectionMatrix(), draw.stereoPreviousVP[eye])) << "eye " << eye;
    }
    EXPECT_FALSE(CompareApproximately(draw.stereoNonJitteredVP[0], draw.stereoNonJitteredVP[1]));
    // Stored, rolled at the frame step, and read back as each eye's previous matrix.
    StorePreviousMatrices(*camera, draw);
    camera->RollViewProjectionMatrices();
    MotionVectorDraw next;
    ComputeMotionMatrices(*camera, next);
    for (int eye = 0; eye < 2; ++eye)
        EXPECT_TRUE(CompareApproximately(eyeVP[eye], next.stereoPreviousVP[eye])) << "eye " << eye;
    device.SetSinglePassStereo(kSinglePassStereoNone);
}
} // namespace
