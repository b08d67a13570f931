// Billboard camera state: the tangent and normal identities for any view, the straight-down view,
// and the restore of what the state changed.

#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/Graphics/Billboard/BillboardCameraState.h"
#include "Runtime/Math/EulerAngles.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace
{
class BillboardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!BuiltinShaderParamNamesExist())
            InitializeBuiltinShaderParamNames();
        if (!ShaderKeywordMap::IsInitialized())
            ShaderKeywordMap::Initialize();
        if (!PropertyNameRegistryExists())
            InitializePropertyNameRegistry();
        InitializeBillboardShaderNames();
    }
    // The world-to-camera matrix of a camera rotated by Euler angles (degrees).
    static Matrix4x4f View(float x, float y, float z)
    {
        Matrix4x4f cameraToWorld, view;
        cameraToWorld.SetTRS(Vector3f(1, 2, 3), EulerToQuaternion(Vector3f(x, y, z) * 0.017453292f), Vector3f(1, 1, 1));
        InvertMatrix4x4Full(cameraToWorld, view);
        return view;
    }
    Vector3f Slot(int slot) const
    {
        const BuiltinVectorValue& v = values.vectors[slot];
        return Vector3f(v.x, v.y, v.z);
    }
    ShaderKeywordSet keywords;
    BuiltinShaderParamValues values;
};
} // namespace

TEST_F(BillboardTest, TangentAndNormalLieFlatAndPerpendicularForAnyView)
{
    const BillboardShaderNames& n = GetBillboardShaderNames();
    ASSERT_GE(n.faceCameraPosition, 0);
    ASSERT_GE(n.normalSlot, 0);
    const float views[][3] = {{0, 0, 0}, {30, 45, 0}, {-60, 200, 10}, {10, 270, 0}, {89, 0, 0}};
    for (const auto& e : views)
    {
        BillboardCameraState state(keywords, values);
        const Matrix4x4f view = View(e[0], e[1], e[2]);
        const float angle = state.Apply(true, view, Vector3f(1, 2, 3));
        const Vector3f z(view.Get(2, 0), view.Get(2, 1), view.Get(2, 2));
        const Vector3f t = Slot(n.tangentSlot), normal = Slot(n.normalSlot);
        const Vector3f expected = Normalize(Vector3f(-z.z, 0.0f, z.x));
        EXPECT_NEAR(t.y, 0.0f, 1e-6f);
        EXPECT_NEAR(Magnitude(t), 1.0f, 1e-5f);
        EXPECT_NEAR(Magnitude(t - expected), 0.0f, 1e-4f) << e[0] << " " << e[1];
        EXPECT_NEAR(Magnitude(normal - Vector3f(t.z, 0.0f, -t.x)), 0.0f, 1e-4f);
        EXPECT_NEAR(Dot(t, normal), 0.0f, 1e-5f);
        EXPECT_GE(angle, 0.0f);
        EXPECT_LT(angle, 6.2831853f);
        EXPECT_EQ(values.vectors[n.cameraParamsSlot].w, angle);
        EXPECT_EQ(values.vectors[n.cameraParamsSlot].y, 2.0f);
        EXPECT_TRUE(keywords.IsEnabled(n.faceCameraPosition));
    }
    // Each state put back what it found.
    EXPECT_FALSE(keywords.IsEnabled(n.faceCameraPosition));
    EXPECT_EQ(Slot(n.tangentSlot), Vector3f(0, 0, 0));
}

TEST_F(BillboardTest, AStraightDownViewUsesTheUnnormalisedFirstRow)
{
    const BillboardShaderNames& n = GetBillboardShaderNames();
    Matrix4x4f view = View(90, 0, 0);
    view.Get(0, 0) *= 2.0f; // a scaled first row stays as it is
    BillboardCameraState state(keywords, values);
    state.Apply(false, view, Vector3f(0, 0, 0));
    EXPECT_NEAR(Magnitude(Slot(n.tangentSlot) - Vector3f(view.Get(0, 0), view.Get(0, 1), view.Get(0, 2))), 0.0f, 1e-6f);
}

TEST_F(BillboardTest, AStateNeverAppliedRestoresNothing)
{
    const BillboardShaderNames& n = GetBillboardShaderNames();
    keywords.Enable(n.faceCameraPosition);
    values.SetVector(n.normalSlot, BuiltinVectorValue{1, 2, 3, 4});
    values.changed = 0;
    {
        BillboardCameraState state(keywords, values);
    }
    EXPECT_TRUE(keywords.IsEnabled(n.faceCameraPosition));
    EXPECT_EQ(values.changed, 0);
    {
        BillboardCameraState state(keywords, values);
        state.Apply(false, View(0, 0, 0), Vector3f(0, 0, 0));
        EXPECT_FALSE(keywords.IsEnabled(n.faceCameraPosition));
    }
    EXPECT_TRUE(keywords.IsEnabled(n.faceCameraPosition));
    EXPECT_EQ(values.vectors[n.normalSlot].z, 3.0f);
}
