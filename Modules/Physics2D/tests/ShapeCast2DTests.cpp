#include "Modules/Physics2D/tests/Physics2DTestFixture.h"

using namespace physics2d_test;

namespace
{
class ShapeCast2DTest : public Physics2DTest
{
};

TEST_F(ShapeCast2DTest, CircleAndBoxCastsHitInOrderWithNormalsTowardsTheShape)
{
    GameObject* near = Make("near", {"BoxCollider2D"}, Vector3f(0, 0, 0));
    GameObject* far = Make("far", {"BoxCollider2D"}, Vector3f(4, 0, 0));
    near->QueryComponent<BoxCollider2D>()->SetSize(Vector2f(2, 2));
    far->QueryComponent<BoxCollider2D>()->SetSize(Vector2f(2, 2));
    ContactFilter2D filter = ContactFilter2D::NoFilter();

    std::vector<RaycastHit2D> hits;
    PhysicsQuery2D::CircleCast(Scene(), Vector2f(-5, 0), 0.5f, Vector2f(2, 0), 20.0f, filter, hits);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].collider, near->QueryComponent<BoxCollider2D>()->GetInstanceID());
    EXPECT_EQ(hits[1].collider, far->QueryComponent<BoxCollider2D>()->GetInstanceID());
    EXPECT_NEAR(hits[0].centroid.x, -1.5f, 0.03f);
    EXPECT_NEAR(hits[0].distance, 3.5f, 0.03f);
    EXPECT_NEAR(hits[0].fraction, 3.5f / 20.0f, 0.002f);
    EXPECT_NEAR(hits[0].point.x, -1.0f, 0.03f);
    EXPECT_NEAR(hits[0].normal.x, -1.0f, 1e-4f);
    EXPECT_LT(hits[0].fraction, hits[1].fraction);

    // A box cast turned by 45 degrees meets the box with its corner; infinite distance gives the
    // fraction in distance units.
    hits.clear();
    PhysicsQuery2D::BoxCast(Scene(), Vector2f(0, 5), Vector2f(1, 1), 45.0f, Vector2f(0, -1), std::numeric_limits<float>::infinity(),
                            filter, hits);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_NEAR(hits[0].centroid.y, 1.0f + std::sqrt(0.5f), 0.03f);
    EXPECT_NEAR(hits[0].fraction, hits[0].distance, 1e-3f);
    EXPECT_NEAR(hits[0].normal.y, 1.0f, 1e-3f);

    // Degenerate shapes cast nothing; a cast starting inside is dropped unless start-inside is on.
    hits.clear();
    PhysicsQuery2D::CircleCast(Scene(), Vector2f(-5, 0), 0.00001f, Vector2f(1, 0), 20.0f, filter, hits);
    PhysicsQuery2D::BoxCast(Scene(), Vector2f(-5, 0), Vector2f(0, 1), 0.0f, Vector2f(1, 0), 20.0f, filter, hits);
    EXPECT_TRUE(hits.empty());
    PhysicsQuery2D::CircleCast(Scene(), Vector2f(0, 0), 0.5f, Vector2f(0, 1), 1.0f, filter, hits);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].fraction, 0.0f);
    g_Settings->SetQueriesStartInColliders(false);
    hits.clear();
    PhysicsQuery2D::CircleCast(Scene(), Vector2f(0, 0), 0.5f, Vector2f(0, 1), 1.0f, filter, hits);
    EXPECT_TRUE(hits.empty());
}
} // namespace
