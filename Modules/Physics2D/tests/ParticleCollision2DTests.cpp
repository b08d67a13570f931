#include "Modules/Physics2D/ParticleCollision2D.h"
#include "Modules/Physics2D/tests/Physics2DTestFixture.h"

using namespace physics2d_test;

namespace
{
class ParticleCollision2DTest : public Physics2DTest
{
protected:
    void SetParticle(ParticleBlock2D& block, int i, int32_t index, Vector2f from, Vector2f to, float radius)
    {
        block.index[i] = index;
        block.x[i] = from.x;
        block.y[i] = from.y;
        block.z[i] = 0.5f;
        block.nextX[i] = to.x;
        block.nextY[i] = to.y;
        block.nextZ[i] = 0.5f;
        block.radius[i] = radius;
    }
};

TEST_F(ParticleCollision2DTest, SyntheticBlockGivesCollisionAndForceRecords)
{
    g_Settings->SetGravity(Vector2f(0, 0));
    GameObject* ground = Make("ground", {"BoxCollider2D"}, Vector3f(0, 0, 0));
    ground->QueryComponent<BoxCollider2D>()->SetSize(Vector2f(2, 2));
    GameObject* crate = Make("crate", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(5, 0, 0));
    crate->QueryComponent<BoxCollider2D>()->SetSize(Vector2f(2, 2));

    ParticleBlock2D block{};
    SetParticle(block, 0, 0, Vector2f(0, 3), Vector2f(0, 0.5f), 0.1f);                // onto the ground
    SetParticle(block, 1, 1, Vector2f(5, 3), Vector2f(5, 0.5f), 0.1f);                // onto the crate
    SetParticle(block, 2, 2, Vector2f(-0.5f, 1.05f), Vector2f(-0.5f, 1.049995f), 0.1f); // barely moving, touching
    SetParticle(block, 3, 3, Vector2f(0.5f, 3), Vector2f(0.5f, 0.5f), 0.1f);          // beyond the count limit
    const float parameters[1] = {0.02f};
    ParticleCollisionParameters2D collision;
    collision.colliderForce = 2.0f;
    std::vector<ParticleCollision2D> collisions;
    std::vector<ParticleForce2D> forces;
    Manager().FindParticleCollisions(Manager().GetDefaultPhysicsSceneHandle(), parameters, &block, 1, 3, collision, collisions, forces);
    ASSERT_EQ(collisions.size(), 3u);
    std::sort(collisions.begin(), collisions.end(),
              [](const ParticleCollision2D& a, const ParticleCollision2D& b) { return a.particleIndex < b.particleIndex; });
    const ParticleCollision2D& onGround = collisions[0];
    EXPECT_NEAR(onGround.normal[1], 1.0f, 1e-4f);
    EXPECT_NEAR(onGround.direction[1], -1.0f, 1e-5f);
    EXPECT_NEAR(onGround.collisionPosition[1], 1.1f, 0.02f);
    EXPECT_EQ(onGround.collisionPosition[2], 0.5f);
    EXPECT_EQ(onGround.colliderInstanceID, ground->QueryComponent<BoxCollider2D>()->GetInstanceID());
    EXPECT_EQ(onGround.rigidbodyOrColliderInstanceID, onGround.colliderInstanceID);
    EXPECT_EQ(collisions[1].rigidbodyOrColliderInstanceID, crate->QueryComponent<Rigidbody2D>()->GetInstanceID());
    const ParticleCollision2D& still = collisions[2];
    EXPECT_EQ(still.direction[0], 0.0f);
    EXPECT_EQ(still.direction[1], 0.0f);
    EXPECT_GT(still.collisionPosition[1], 1.05f); // pushed out of the overlap
    EXPECT_LE(still.collisionPosition[1], 1.05f + 0.2f + 1e-5f);

    // Only the dynamic crate gets a force, along the particle's motion, at the surface point.
    ASSERT_EQ(forces.size(), 1u);
    EXPECT_NEAR(forces[0].force[1], -2.0f, 1e-5f);
    EXPECT_NEAR(forces[0].point[1], 1.0f, 0.02f);
    Manager().ApplyParticleForces(forces);
    Step(1);
    EXPECT_LT(crate->QueryComponent<Rigidbody2D>()->GetVelocity().y, 0.0f);
    // A force for a body that is gone is dropped.
    forces[0].rigidbodyInstanceID = 12345678;
    Manager().ApplyParticleForces(forces);

    // Without dynamic colliders the crate lets particles through.
    collision.collidesWithDynamic = false;
    collisions.clear();
    forces.clear();
    Manager().FindParticleCollisions(Manager().GetDefaultPhysicsSceneHandle(), parameters, &block, 1, 3, collision, collisions, forces);
    EXPECT_EQ(collisions.size(), 2u);
    for (const ParticleCollision2D& c : collisions)
        EXPECT_NE(c.particleIndex, 1);
    EXPECT_TRUE(forces.empty());
}

TEST_F(ParticleCollision2DTest, OverlapTestFlagsPathsThatStartInsideOrCrossSolidColliders)
{
    GameObject* box = Make("box", {"BoxCollider2D"});
    GameObject* trigger = Make("trigger", {"BoxCollider2D"}, Vector3f(10, 0, 0));
    trigger->QueryComponent<BoxCollider2D>()->SetIsTrigger(true);
    ParticleOverlapBlock2D block{};
    auto path = [&](int i, float x0, float y0, float x1, float y1) {
        block.startX[i] = x0;
        block.startY[i] = y0;
        block.endX[i] = x1;
        block.endY[i] = y1;
    };
    path(0, 0, 0, 0, 0.1f);    // starts inside
    path(1, -3, 0, 3, 0);      // crosses
    path(2, -3, 3, 3, 3);      // misses
    path(3, 7, 0, 13, 0);      // crosses only the trigger
    Collider2D* colliders[2] = {box->QueryComponent<BoxCollider2D>(), trigger->QueryComponent<BoxCollider2D>()};
    Manager().TestParticleOverlaps(&block, 1, colliders, 2);
    EXPECT_EQ(block.flags[0], 1);
    EXPECT_EQ(block.flags[1], 1);
    EXPECT_EQ(block.flags[2], 0);
    EXPECT_EQ(block.flags[3], 0);
}
} // namespace
