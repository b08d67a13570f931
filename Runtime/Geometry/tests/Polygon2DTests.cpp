// Polygon path sets and renderer bounds in local space.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Geometry/Polygon2D.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
std::vector<std::string> g_Errors;
void CaptureEntry(const LogEntryData& e)
{
    if (e.mode & kError)
        g_Errors.emplace_back(e.message);
}

class Polygon2DTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_Errors.clear();
        SetLogEntryHook(&CaptureEntry);
    }
    void TearDown() override { SetLogEntryHook(nullptr); }
};
} // namespace

TEST_F(Polygon2DTest, SetPathBounds)
{
    Polygon2D poly;
    const Polygon2D::Path tri({ Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1) }, kMemTempAlloc);
    poly.SetPath(0, tri);
    ASSERT_EQ(poly.GetPathCount(), 1);
    EXPECT_EQ(poly.GetPath(0).size(), 3u);
    EXPECT_TRUE(g_Errors.empty());

    poly.SetPath(1, tri);
    poly.SetPath(-1, tri);
    ASSERT_EQ(g_Errors.size(), 2u);
    EXPECT_EQ(g_Errors[0], "Failed setting path. Index is out of bounds.");
    EXPECT_EQ(poly.GetPathCount(), 1);

    poly.SetPath(0, poly.GetPath(0)); // its own path: nothing happens
    EXPECT_EQ(poly.GetPath(0).size(), 3u);

    poly.SetPathCount(3);
    EXPECT_EQ(poly.GetPathCount(), 3);
    EXPECT_TRUE(poly.GetPath(2).empty());
    poly.SetPath(2, tri);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(poly.GetPath(i).get_memory_label(), kMemPhysics2D);
    EXPECT_EQ(poly.GetTotalPointCount(), 6);
    poly.SetPathCount(1);
    EXPECT_EQ(poly.GetPathCount(), 1);
}

TEST_F(Polygon2DTest, DefaultShapesAndSanitising)
{
    Polygon2D poly;
    poly.MakeRegularPolygon(4, Vector2f(1, 1), Vector2f(0, 0));
    const Vector2f expected[4] = { { 0, 1 }, { -1, 0 }, { 0, -1 }, { 1, 0 } };
    ASSERT_EQ(poly.GetPath(0).size(), 4u);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(poly.GetPath(0)[i].x, expected[i].x, 1e-6f);
        EXPECT_NEAR(poly.GetPath(0)[i].y, expected[i].y, 1e-6f);
    }
    poly.MakeDefaultSquare();
    EXPECT_EQ(poly.GetPath(0)[2], Vector2f(1, 1));

    const Vector2f pts[3] = { { std::numeric_limits<float>::quiet_NaN(), 3 }, { 1, std::numeric_limits<float>::infinity() }, { 2, 2 } };
    poly.SetPoints(pts, 3);
    poly.ReplaceNonFinitePoints();
    EXPECT_EQ(poly.GetPath(0)[0], Vector2f(0, 0));
    EXPECT_EQ(poly.GetPath(0)[1], Vector2f(0, 0));
    EXPECT_EQ(poly.GetPath(0)[2], Vector2f(2, 2));

    Polygon2D::Paths outlines;
    outlines.emplace_back(Polygon2D::Path({ Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1) }));
    poly.SetPathsFromOutlines(outlines, Vector2f(0.5f, -1));
    EXPECT_EQ(poly.GetPath(0)[2], Vector2f(1.5f, 0));
}

TEST_F(Polygon2DTest, RendererBoundsInLocalSpace)
{
    AABB out(Vector3f(9, 9, 9), Vector3f(9, 9, 9));
    EXPECT_FALSE(ComputeRendererBoundsInLocalSpace(AABB(Vector3f(1, 1, 1), Vector3f::zero), Matrix4x4f::identity,
                                                   Matrix4x4f::identity, out));
    EXPECT_EQ(out, AABB::zero);

    Matrix4x4f rendererToWorld, worldToOwner;
    rendererToWorld.SetTranslate(Vector3f(10, 0, 0));
    worldToOwner.SetTranslate(Vector3f(-8, 0, 0));
    ASSERT_TRUE(ComputeRendererBoundsInLocalSpace(AABB(Vector3f(0, 1, 0), Vector3f(1, 2, 3)), rendererToWorld, worldToOwner, out));
    EXPECT_EQ(out.m_Center, Vector3f(2, 1, 0));
    EXPECT_EQ(out.m_Extent, Vector3f(1, 2, 3));
}
