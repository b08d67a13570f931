// The render manager's camera order and deferred changes, and the camera's start-up repairs.

#include "Runtime/Camera/tests/CameraTestFixture.h"

using namespace camera_test;

TEST_F(CameraTest, EqualDepthsKeepTheOrderOfAdditionAndTheCurrentCameraFallsBackToTheFirst)
{
    RenderManager& manager = GetRenderManager();
    const size_t before = manager.GetOnscreenCameras().size();
    ASSERT_EQ(before, 0u);
    Camera* first = MakeCamera("first");
    first->SetEnabled(false);
    first->SetDepth(1.0f);
    Camera* zero = MakeCamera("zero");
    zero->SetEnabled(false);
    Camera* second = MakeCamera("second");
    second->SetEnabled(false);
    second->SetDepth(1.0f);
    for (Camera* c : {first, zero, second})
        c->SetEnabled(true);
    const std::vector<int32_t> expected = {zero->GetInstanceID(), first->GetInstanceID(), second->GetInstanceID()};
    EXPECT_EQ(manager.GetOnscreenCameras(), expected);

    // Added and removed while rendering: only the pending removal remains.
    Camera* late = MakeCamera("late");
    manager.RemoveCamera(late);
    manager.SetRendering(true);
    manager.AddCamera(late);
    EXPECT_EQ(manager.GetPendingAdditions().size(), 1u);
    manager.SetCurrentCamera(first);
    EXPECT_EQ(manager.RemoveCamera(late), first);
    EXPECT_TRUE(manager.GetPendingAdditions().empty());
    EXPECT_EQ(manager.GetPendingRemovals(), std::vector<int32_t>({late->GetInstanceID()}));
    manager.RemoveCamera(first); // while rendering the current camera stays
    EXPECT_EQ(manager.GetCurrentCamera(), first);
    manager.SetRendering(false);
    manager.ApplyPendingChanges();
    EXPECT_EQ(manager.GetCurrentCamera(), zero);

    manager.SetCurrentCamera(second);
    EXPECT_EQ(manager.RemoveCamera(second), second);
    EXPECT_EQ(manager.GetCurrentCamera(), zero);
    EXPECT_TRUE(manager.GetOffscreenCameras().empty());
}

TEST_F(CameraTest, TheConsistencyCheckTreatsOrthographicAndPhysicalCamerasByTheirOwnRules)
{
    const struct
    {
        bool orthographic;
        float nearSet, farSet, nearExpected, farMinimum;
    } planes[] = {
        {false, 0.0f, 0.0f, 0.01f, 0.02f},
        {true, 0.0f, 0.0f, 0.0f, 0.01f},
        {true, -2.0f, -5.0f, -2.0f, -1.99f},
    };
    for (const auto& p : planes)
    {
        Camera* c = MakeCamera();
        c->SetOrthographic(p.orthographic);
        c->SetNear(p.nearSet);
        c->SetFar(p.farSet);
        c->CheckConsistency();
        EXPECT_FLOAT_EQ(c->GetNear(), p.nearExpected) << p.orthographic;
        EXPECT_FLOAT_EQ(c->GetFar(), p.farMinimum) << p.orthographic;
        if (p.orthographic)
        {
            EXPECT_EQ(c->GetProjectionMode(), kProjectionImplicit);
        }
    }

    // A physical camera with a 24 mm sensor height: focal lengths about 0.1047 .. 1.375e8.
    const struct
    {
        float set, stored;
    } focal[] = {{0.01f, 12.0f / 114.58831f}, {50.0f, 50.0f}, {1e12f, 12.0f / 8.726646e-8f}};
    for (const auto& f : focal)
    {
        Camera* c = MakeCamera();
        c->SetUsePhysicalProperties(true);
        c->SetSensorSize(Vector2f(36.0f, 24.0f));
        c->SetFocalLength(f.set);
        c->CheckConsistency();
        EXPECT_NEAR(c->GetFocalLength(), f.stored, f.stored * 1e-5f) << f.set;
        EXPECT_GE(c->GetFov(), 1e-5f);
        EXPECT_LE(c->GetFov(), 179.0f);
    }
    EXPECT_NEAR(12.0f / 114.58831f, 0.1047f, 1e-4f);
}

TEST_F(CameraTest, ACameraWithALoadedTargetTextureRendersOffScreen)
{
    RenderManager& manager = GetRenderManager();
    Camera* onScreen = MakeCamera("screen");
    Camera* target = MakeCamera("target");
    // Any loaded object stands in for the texture: only its being loaded matters to the order.
    Camera* texture = MakeCamera("texture");
    texture->SetEnabled(false);
    target->SetEnabled(false);
    target->SetTargetTexture(PPtr<RenderTexture>(texture->GetInstanceID()));
    target->SetEnabled(true);
    EXPECT_EQ(manager.GetOffscreenCameras(), std::vector<int32_t>({target->GetInstanceID()}));
    EXPECT_EQ(manager.GetOnscreenCameras(), std::vector<int32_t>({onScreen->GetInstanceID()}));
    // A target that is not loaded counts as none.
    target->SetEnabled(false);
    target->SetTargetTexture(PPtr<RenderTexture>(0x10000004));
    target->SetEnabled(true);
    EXPECT_TRUE(manager.GetOffscreenCameras().empty());
    target->SetTargetTexture(PPtr<RenderTexture>());
}
