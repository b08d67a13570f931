// Frustum corners, slices, bounding spheres, box clipping with extrusion and clip-space bounds.

#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Geometry/ShadowGeometry.h"

namespace
{
void PerspectiveCorners(Vector3f corners[8])
{
    Matrix4x4f proj, inv;
    proj.SetPerspective(60, 1.5f, 1, 10);
    InvertMatrix4x4Full(proj, inv);
    FrustumCornersFromMatrix(inv, corners);
}
} // namespace

TEST(Frustum, CornersAndSlices)
{
    Vector3f corners[8];
    FrustumCornersFromMatrix(Matrix4x4f::identity, corners);
    EXPECT_EQ(corners[0], Vector3f(-1, -1, -1));
    EXPECT_EQ(corners[2], Vector3f(1, 1, -1));
    EXPECT_EQ(corners[7], Vector3f(-1, 1, 1));

    Matrix4x4f zeroW = Matrix4x4f::identity;
    zeroW.Get(3, 3) = 0.0f; // w = 0 for every corner
    FrustumCornersFromMatrix(zeroW, corners);
    for (const Vector3f& c : corners)
        EXPECT_EQ(c, Vector3f::zero);

    PerspectiveCorners(corners);
    EXPECT_NEAR(corners[0].z, -1.0f, 1e-5f);
    EXPECT_NEAR(corners[4].z, -10.0f, 1e-4f);
    Vector3f same[8], half[8];
    FrustumSlice(corners, same, 0.0f, 1.0f);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(same[i], corners[i]);
    FrustumSlice(corners, half, 0.5f, 0.5f);
    EXPECT_TRUE(CompareApproximately(half[0], half[4], 0.0f));
}

TEST(Frustum, BoundingSphereHoldsEveryCorner)
{
    Vector3f corners[8];
    PerspectiveCorners(corners);
    const float slices[][2] = { { 0, 1 }, { 0, 0.1f }, { 0.3f, 0.6f }, { 0.9f, 1 } };
    for (const auto& s : slices)
    {
        Vector3f slice[8], center;
        float radius;
        FrustumSlice(corners, slice, s[0], s[1]);
        FrustumBoundingSphere(slice, center, radius);
        ASSERT_TRUE(std::isfinite(radius));
        for (const Vector3f& c : slice)
            EXPECT_LE(Magnitude(c - center), radius * 1.0001f + 1e-4f);
    }
}

TEST(Frustum, CircumsphereAndCoplanarFallback)
{
    Vector3f center;
    float radius;
    EXPECT_TRUE(CircumsphereOf4(Vector3f(1, 0, 0), Vector3f(-1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1), center, radius));
    EXPECT_TRUE(CompareApproximately(center, Vector3f::zero, 1e-6f));
    EXPECT_NEAR(radius, 1.0f, 1e-6f);

    // Coplanar points have no circumsphere: a finite sphere holding them comes back instead.
    const Vector3f flat[4] = { { 0, 0, 0 }, { 2, 0, 0 }, { 2, 2, 0 }, { 0, 2, 0 } };
    EXPECT_FALSE(CircumsphereOf4(flat[0], flat[1], flat[2], flat[3], center, radius));
    EXPECT_TRUE(std::isfinite(radius));
    for (const Vector3f& p : flat)
        EXPECT_LE(Magnitude(p - center), radius + 1e-6f);
}

TEST(ShadowVolume, ClipFrustumToBoxAndExtrude)
{
    Vector3f corners[8];
    FrustumCornersFromMatrix(Matrix4x4f::identity, corners); // the cube [-1, 1]³

    std::vector<Vector3f> out;
    ClipFrustumToBoxAndExtrude(corners, Vector3f(0, -1, 0), MinMaxAABB(Vector3f(10, 10, 10), Vector3f(11, 11, 11)), out);
    EXPECT_TRUE(out.empty());

    // Box covering the lower half: vertices come in pairs, the second on the box's top face (y = 0)
    // reached by going against the light direction (0, -1, 0).
    const MinMaxAABB box(Vector3f(-5, -5, -5), Vector3f(5, 0, 5));
    ClipFrustumToBoxAndExtrude(corners, Vector3f(0, -1, 0), box, out);
    ASSERT_FALSE(out.empty());
    ASSERT_EQ(out.size() % 2, 0u);
    for (size_t i = 0; i < out.size(); i += 2)
    {
        EXPECT_LE(out[i].y, 1e-5f);
        EXPECT_GE(out[i].y, -1.0f - 1e-5f);
        EXPECT_NEAR(out[i + 1].y, 0.0f, 1e-5f);
        EXPECT_EQ(out[i + 1].x, out[i].x);
    }
}

TEST(ShadowVolume, ClipSpaceBounds)
{
    Matrix4x4f proj;
    proj.SetPerspective(90, 1, 1, 100);
    const Vector3f behind[3] = { { 0, 0, 5 }, { 1, 0, 5 }, { 0, 1, 5 } };
    const uint8_t three[1] = { 3 };
    MinMaxAABB b;
    ClipSpaceBoundsOfPolygons(behind, three, 1, proj, b);
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_EQ(b.m_Min.x, INFINITY);

    const Vector3f front[3] = { { -1, -1, -5 }, { 1, -1, -5 }, { 0, 1, -5 } };
    ClipSpaceBoundsOfPolygons(front, three, 1, proj, b);
    EXPECT_NEAR(b.m_Min.x, -0.2f, 1e-6f);
    EXPECT_NEAR(b.m_Max.x, 0.2f, 1e-6f);
    EXPECT_NEAR(b.m_Max.y, 0.2f, 1e-6f);

    // Spanning the camera plane: clipped, and clamped to the unit cube.
    const Vector3f spanning[4] = { { -1, -1, -5 }, { 1, -1, -5 }, { 1, -1, 5 }, { -1, -1, 5 } };
    const uint8_t four[1] = { 4 };
    ClipSpaceBoundsOfPolygons(spanning, four, 1, proj, b);
    EXPECT_FALSE(b.IsEmpty());
    EXPECT_GE(b.m_Min.x, -1.0f);
    EXPECT_LE(b.m_Max.z, 1.0f);

    Vector3f pyramid[4];
    SquarePyramidCorners(Matrix4x4f::identity, 4, 2, pyramid);
    EXPECT_EQ(pyramid[0], Vector3f(-2, -2, 4));
    EXPECT_EQ(pyramid[2], Vector3f(2, 2, 4));
}
