// Render-pipeline support: default materials only through a pipeline asset, the active test, and
// the render context's camera list with its misuse errors.

#include "Runtime/Camera/tests/CameraTestFixture.h"

#include "Runtime/Camera/RenderPipelineSupport.h"
#include "Runtime/Shaders/Material.h"

using namespace camera_test;

namespace
{
Object* g_PipelineAsset = nullptr;
Object* g_Returned = nullptr;
std::vector<std::string> g_Invoked;

Object* PipelineAsset() { return g_PipelineAsset; }
Object* InvokeMethod(Object*, const char* method)
{
    g_Invoked.push_back(method);
    return g_Returned;
}
bool Yes() { return true; }

class RenderPipelineTest : public CameraTest
{
protected:
    void TearDown() override
    {
        GetRenderPipelineHooks() = RenderPipelineHooks();
        g_PipelineAsset = g_Returned = nullptr;
        g_Invoked.clear();
        CameraTest::TearDown();
    }
};
} // namespace

TEST_F(RenderPipelineTest, DefaultMaterialsComeOnlyFromAPipelineAsset)
{
    for (int kind = 0; kind < 9; ++kind)
        EXPECT_EQ(GetRenderPipelineDefaultMaterial(kind), nullptr);
    EXPECT_FALSE(IsRenderPipelineActive());

    RenderPipelineHooks& hooks = GetRenderPipelineHooks();
    hooks.getPipelineAsset = &PipelineAsset;
    hooks.invokeAssetMethod = &InvokeMethod;
    hooks.scriptingAvailable = &Yes;
    hooks.hasPipelineInstance = &Yes;
    EXPECT_EQ(GetRenderPipelineDefaultMaterial(4), nullptr); // no asset
    EXPECT_TRUE(g_Invoked.empty());
    EXPECT_FALSE(IsRenderPipelineActive());

    Camera* camera = MakeCamera();
    g_PipelineAsset = camera;
    g_Returned = camera; // not a material
    EXPECT_EQ(GetRenderPipelineDefaultMaterial(7), nullptr);
    EXPECT_EQ(GetRenderPipelineDefaultMaterial(8), nullptr); // never consulted
    ASSERT_EQ(g_Invoked.size(), 1u);
    EXPECT_EQ(g_Invoked[0], "GetDefault2DMaterial");
    EXPECT_TRUE(IsRenderPipelineActive());
    EXPECT_STREQ(GetRenderPipelineDefaultMaterialMethod(5), "GetDefaultUIOverdrawMaterial");
}

TEST_F(RenderPipelineTest, TheCameraListIsReadableOnlyWhileRendering)
{
    ScriptableRenderContext context;
    EXPECT_EQ(context.GetNumberOfCameras_Internal(), 0);
    EXPECT_EQ(context.GetCamera_Internal(0), nullptr);
    EXPECT_EQ(TestLog::Count("Trying to access invalid active cameras pointer"), 1u);

    std::vector<Camera*> cameras = {MakeCamera("A"), MakeCamera("B")};
    context.SetActiveCameras(&cameras);
    EXPECT_EQ(context.GetNumberOfCameras_Internal(), 2);
    EXPECT_EQ(context.GetCamera_Internal(1), cameras[1]);
    EXPECT_EQ(context.GetCamera_Internal(-1), nullptr);
    EXPECT_EQ(context.GetCamera_Internal(2), nullptr);
    EXPECT_EQ(TestLog::Count("Index -1 is out of bounds"), 1u);
    EXPECT_EQ(TestLog::Count("Index 2 is out of bounds"), 1u);
    context.SetActiveCameras(nullptr);

    // Without its shader the blit material is missing, and the next context tries again.
    ScriptableRenderContext second;
    EXPECT_EQ(ScriptableRenderContext::GetBlitMaterial(), nullptr);
    EXPECT_GE(TestLog::Count("Unable to use Blit. Shader is not yet initialized!"), 1u);
}
