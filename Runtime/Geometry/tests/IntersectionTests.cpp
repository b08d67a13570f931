// Boxes, plane sets, rays, segments and sphere tests.

#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Intersection.h"

TEST(AABB, CornersAndTransforms)
{
    const AABB box(Vector3f(1, 2, 3), Vector3f(1, 2, 3));
    Vector3f corners[8];
    GetCorners(box, corners);
    EXPECT_EQ(corners[0], Vector3f(0, 0, 0));
    EXPECT_EQ(corners[1], Vector3f(2, 0, 0));
    EXPECT_EQ(corners[2], Vector3f(0, 4, 0));
    EXPECT_EQ(corners[7], Vector3f(2, 4, 6));

    Matrix4x4f m;
    m.SetTRS(Vector3f(5, 0, 0), Quaternionf(0, 0, 0.38268343f, 0.9238795f), Vector3f(1, 2, 1));
    AABB fast, slow;
    TransformAABB(box, m, fast);
    TransformAABBSlow(box, m, slow);
    EXPECT_TRUE(CompareApproximately(fast.m_Center, slow.m_Center, 1e-5f));
    EXPECT_TRUE(CompareApproximately(fast.m_Extent, slow.m_Extent, 1e-5f));

    const Quaternionf q(0.1825742f, 0.3651484f, 0.5477226f, 0.7302967f);
    AABB rotated, back;
    TransformAABBByRotation(box, Vector3f(1, 1, 1), q, rotated);
    Matrix4x4f tr;
    tr.SetTR(Vector3f(1, 1, 1), q);
    AABB viaMatrix;
    TransformAABB(box, tr, viaMatrix);
    EXPECT_TRUE(CompareApproximately(rotated.m_Center, viaMatrix.m_Center, 1e-5f));
    InverseTransformAABB(AABB(rotated.m_Center, Vector3f(1, 1, 1)), Vector3f(1, 1, 1), q, back);
    EXPECT_TRUE(CompareApproximately(back.m_Center, box.m_Center, 1e-5f));

    MinMaxAABB mm(Vector3f(-1, -1, -1), Vector3f(1, 1, 1)), outMM;
    m.SetTranslate(Vector3f(10, 0, 0));
    TransformMinMaxAABB(mm, m, outMM);
    EXPECT_EQ(outMM.m_Min, Vector3f(9, -1, -1));
    EXPECT_EQ(outMM.m_Max, Vector3f(11, 1, 1));
}

TEST(AABB, PointAndBoxQueries)
{
    const AABB unit(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    struct PointCase
    {
        Vector3f p;
        bool inside;
        float sqrDistance;
    };
    const PointCase points[] = {
        { { 0, 0, 0 }, true, 0 }, { { 1, 0, 0 }, true, 0 }, { { 1, 1, 1 }, true, 0 },
        { { 2, 0, 0 }, false, 1 }, { { 2, 3, 0 }, false, 5 }, { { -3, 0, -1.5f }, false, 4.25f },
    };
    for (const PointCase& c : points)
    {
        EXPECT_EQ(PointInAABB(unit, c.p), c.inside);
        EXPECT_FLOAT_EQ(SqrDistancePointAABB(c.p, unit), c.sqrDistance);
        float sq;
        const Vector3f closest = ClosestPointOnAABB(c.p, unit, sq);
        EXPECT_FLOAT_EQ(sq, c.sqrDistance);
        EXPECT_TRUE(PointInAABB(unit, closest));
    }

    const AABB touching(Vector3f(2, 0, 0), Vector3f(1, 1, 1));
    EXPECT_TRUE(AABBOverlap(unit, touching));
    EXPECT_FALSE(AABBOverlapStrict(unit, touching));
    EXPECT_TRUE(AABBContainsAABB(AABB(Vector3f(0.5f, 0, 0), Vector3f(0.5f, 1, 1)), unit));
    EXPECT_FALSE(AABBContainsAABB(touching, unit));
    EXPECT_TRUE(SphereOverlapsAABB(unit, Vector3f(2.5f, 0, 0), 1.6f));
    EXPECT_FALSE(SphereOverlapsAABB(unit, Vector3f(2.5f, 0, 0), 1.5f));

    MinMaxAABB a(Vector3f(0, 0, 0), Vector3f(2, 2, 2)), b(Vector3f(1, 1, 1), Vector3f(3, 3, 3)), c(Vector3f(5, 5, 5), Vector3f(6, 6, 6)), i;
    ASSERT_TRUE(MinMaxAABBIntersection(a, b, i));
    EXPECT_EQ(i.m_Min, Vector3f(1, 1, 1));
    EXPECT_EQ(i.m_Max, Vector3f(2, 2, 2));
    EXPECT_FALSE(MinMaxAABBOverlap(a, c));
}

TEST(Planes, BoxAndSphereAgainstPlaneSets)
{
    // Six planes of the box [-1, 1]³, inside facing.
    Plane planes[6] = {
        { { 1, 0, 0 }, 1 }, { { -1, 0, 0 }, 1 }, { { 0, 1, 0 }, 1 }, { { 0, -1, 0 }, 1 }, { { 0, 0, 1 }, 1 }, { { 0, 0, -1 }, 1 },
    };
    float packed[32];
    ASSERT_EQ(PackPlanes(planes, 6, packed), 8);
    EXPECT_EQ(packed[16 + 2], planes[5].normal.x);
    EXPECT_EQ(packed[16 + 3], planes[5].normal.x);
    EXPECT_EQ(packed[28 + 3], planes[5].distance);

    struct Case
    {
        AABB box;
        bool inside;
    };
    const Case cases[] = {
        { AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)), true },
        { AABB(Vector3f(1.4f, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)), true },
        { AABB(Vector3f(1.6f, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)), false },
        { AABB(Vector3f(0, 0, -3), Vector3f(0.1f, 0.1f, 0.1f)), false },
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(AABBInsidePlanes(c.box, planes, 6), c.inside);
        EXPECT_EQ(AABBInsideFrustum(c.box, planes), c.inside);
        EXPECT_EQ(AABBInsidePackedPlanes(c.box, packed, 8), c.inside);
        EXPECT_EQ(AABBInsidePlanesMasked(c.box, planes, 0x3F), c.inside);
        EXPECT_TRUE(AABBInsidePlanesMasked(c.box, planes, 0));
        EXPECT_EQ(SphereInsidePackedPlanes(c.box.m_Center, 0.5f, packed, 8), c.inside);
    }
    EXPECT_TRUE(AABBInsidePlanes(cases[3].box, planes, 0));

    Plane five[5] = { planes[0], planes[1], planes[2], planes[3], planes[4] };
    float p5[32];
    EXPECT_EQ(PackPlanes(five, 5, p5), 8);
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ(p5[16 + 8 + lane], 1.0f); // z of planes 5..8 = plane 4's z

    EXPECT_EQ(PointPlanePenetration(Vector3f(0, 0, 0), planes, 6), 0.0f);
    EXPECT_FLOAT_EQ(PointPlanePenetration(Vector3f(1.5f, 3, 0), planes, 6), 0.5f);
}

TEST(Rays, TrianglesPlanesSegmentsLines)
{
    const Vector3f a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    float t = -1;
    EXPECT_TRUE(IntersectRayTriangle(Ray(Vector3f(0.2f, 0.2f, 1), Vector3f(0, 0, -1)), a, b, c, t));
    EXPECT_FLOAT_EQ(t, 1.0f);
    EXPECT_TRUE(IntersectRayTriangle(Ray(Vector3f(0.2f, 0.2f, 0), Vector3f(0, 0, -1)), a, b, c, t));
    EXPECT_EQ(t, 0.0f);
    EXPECT_FALSE(IntersectRayTriangle(Ray(Vector3f(0.8f, 0.8f, 1), Vector3f(0, 0, -1)), a, b, c));
    EXPECT_FALSE(IntersectRayTriangle(Ray(Vector3f(0.2f, 0.2f, 1), Vector3f(1, 0, 0)), a, b, c));
    EXPECT_FALSE(IntersectRayTriangle(Ray(Vector3f(0.2f, 0.2f, 1), Vector3f(0, 0, 1)), a, b, c));

    const Plane ground(Vector3f(0, 1, 0), 0);
    EXPECT_TRUE(IntersectRayPlane(Ray(Vector3f(0, 2, 0), Vector3f(0, -1, 0)), ground, t));
    EXPECT_EQ(t, 2.0f);
    EXPECT_FALSE(IntersectRayPlane(Ray(Vector3f(0, 0, 0), Vector3f(0, -1, 0)), ground, t)); // t = 0
    EXPECT_FALSE(IntersectRayPlane(Ray(Vector3f(0, 2, 0), Vector3f(1, 0.0000005f, 0)), ground, t));
    EXPECT_TRUE(IntersectRayPlane(Ray(Vector3f(0, -2, 0), Vector3f(0, 1, 0)), ground, t));
    EXPECT_FALSE(IntersectRayPlaneFront(Ray(Vector3f(0, -2, 0), Vector3f(0, 1, 0)), ground, t));

    const Plane walls[3] = { { { 0, 0, -1 }, 5 }, { { 0, 0, -1 }, 3 }, { { 0, 0, 1 }, 1 } };
    int index;
    EXPECT_TRUE(NearestRayPlaneHit(Ray(Vector3f::zero, Vector3f(0, 0, 1)), walls, 3, t, index));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(t, 3.0f);
    EXPECT_FALSE(NearestRayPlaneHit(Ray(Vector3f::zero, Vector3f(0, 1, 0)), walls, 3, t, index));
    EXPECT_EQ(index, -1);
    EXPECT_EQ(t, -1.0f);

    Vector3f hit;
    EXPECT_TRUE(IntersectSegmentPlane(Vector3f(0, -1, 0), Vector3f(0, 3, 0), ground, hit));
    EXPECT_EQ(hit, Vector3f(0, 0, 0));
    EXPECT_FALSE(IntersectSegmentPlane(Vector3f(0, 1, 0), Vector3f(0, 3, 0), ground, hit));

    Vector2f p;
    EXPECT_TRUE(IntersectSegmentLine2D(Vector2f(0, 0), Vector2f(2, 0), Vector2f(1, 5), Vector2f(1, 6), p));
    EXPECT_EQ(p, Vector2f(1, 0));
    EXPECT_FALSE(IntersectSegmentLine2D(Vector2f(0, 0), Vector2f(2, 0), Vector2f(3, 5), Vector2f(3, 6), p));
    EXPECT_FALSE(IntersectSegmentLine2D(Vector2f(0, 0), Vector2f(2, 0), Vector2f(0, 1), Vector2f(2, 1), p));

    EXPECT_EQ(ClosestPointOnSegment2D(Vector2f(5, 3), Vector2f(0, 0), Vector2f(2, 0)), Vector2f(2, 0));
    EXPECT_EQ(ClosestPointOnSegment2D(Vector2f(1, 3), Vector2f(0, 0), Vector2f(2, 0)), Vector2f(1, 0));
    EXPECT_EQ(ClosestPointOnSegment2D(Vector2f(1, 3), Vector2f(4, 4), Vector2f(4, 4)), Vector2f(4, 4));
    EXPECT_EQ(TriangleArea3D(a, Vector3f(2, 0, 0), Vector3f(0, 2, 0)), 2.0f);

    EXPECT_TRUE(CapsuleInsideSphere(Vector3f(0, -1, 0), Vector3f(0, 1, 0), 0.5f, Vector3f::zero, 2));
    EXPECT_FALSE(CapsuleInsideSphere(Vector3f(0, -1, 0), Vector3f(0, 1, 0), 2.0f, Vector3f::zero, 2));
    EXPECT_FALSE(CapsuleInsideSphere(Vector3f(0, -1.5f, 0), Vector3f(0, 1, 0), 0.5f, Vector3f::zero, 2));
}

TEST(SphereBox, TransformedBoxKinds)
{
    const AABB box(Vector3f::zero, Vector3f(1, 1, 1));
    const Vector3f unitAxes[3] = { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } };
    const Vector3f scaled[3] = { { 2, 0, 0 }, { 0, 2, 0 }, { 0, 0, 2 } };
    const Vector3f stretched[3] = { { 3, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } };
    const Vector3f sheared[3] = { { 1, 0, 0 }, { 1, 1, 0 }, { 0, 0, 1 } };
    struct Case
    {
        const Vector3f* axes;
        int kind;
        Vector3f center;
        float radius;
        bool hit;
    };
    const Case cases[] = {
        { unitAxes, 0, { 1.5f, 0, 0 }, 0.6f, true },
        { unitAxes, 0, { 1.5f, 0, 0 }, 0.4f, false },
        { scaled, 1, { 2.5f, 0, 0 }, 0.6f, true },
        { scaled, 1, { 2.5f, 0, 0 }, 0.4f, false },
        { stretched, 2, { 3.5f, 0, 0 }, 0.6f, true },
        { stretched, 2, { 3.5f, 0, 0 }, 0.4f, false },
        { stretched, 2, { 0, 1.5f, 0 }, 0.4f, false },
        { sheared, 2, { 0, 0, 0 }, 0.1f, true },
        { sheared, 2, { 0, 3, 0 }, 0.5f, false },
        { sheared, 2, { 1, 1.4f, 0 }, 0.5f, true },
        { sheared, 2, { 0, 1.9f, 0 }, 0.5f, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(SphereIntersectsTransformedBox(box, c.axes, Vector3f::zero, c.kind, c.center, c.radius), c.hit)
            << c.kind << " " << c.center.x << " " << c.center.y << " r " << c.radius;
}

TEST(SphereBox, ZeroScaleBoxIsAPoint)
{
    const AABB box(Vector3f::zero, Vector3f(1, 1, 1));
    const Vector3f zero[3] = { Vector3f::zero, Vector3f::zero, Vector3f::zero };
    EXPECT_TRUE(SphereIntersectsTransformedBox(box, zero, Vector3f(1, 0, 0), kTransformUniformScale, Vector3f(1.5f, 0, 0), 0.6f));
    EXPECT_FALSE(SphereIntersectsTransformedBox(box, zero, Vector3f(1, 0, 0), kTransformUniformScale, Vector3f(3, 0, 0), 0.6f));
}
