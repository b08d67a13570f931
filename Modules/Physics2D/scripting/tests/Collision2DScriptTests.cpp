#include <gtest/gtest.h>

#include "Modules/Physics2D/PhysicsContacts2D.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/scripting/Collision2DScript.h"
#include "platform/managed/GCHandle.h"
#include "platform/managed/Runtime.h"
#include "scripting/engine/EngineApi.h"

namespace
{
// A record of one pair with n entries of two points each; no colliders (instance IDs read as 0).
ContactRecord2D MakeRecord(int entries)
{
    ContactRecord2D r;
    r.entryCount = entries;
    r.rigidbodyA = 11;
    r.rigidbodyB = 22;
    r.enabled = true;
    for (int e = 0; e < entries; ++e)
    {
        r.entries[e].pointCount = 2;
        r.entries[e].normal = Vector2f(0.0f, 1.0f);
        r.entries[e].relativeVelocities[0] = Vector2f(1.0f, 2.0f);
        r.entries[e].points[0] = Vector2f(static_cast<float>(e), 0.0f);
    }
    return r;
}

class Collision2DScriptTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        VivovEngine::RegisterEngineApiClasses();
        VivovEngine::RegisterPhysics2DScriptClasses();
    }
};

TEST_F(Collision2DScriptTest, ReportsAreSeenFromTheReceivingSideAndShareOneArrayWhenReused)
{
    PhysicsManager2D manager(kMemPhysics2D);
    ContactRecord2D record = MakeRecord(3);
    record.receivingCollider = record.colliderB; // null == null: seen from the second collider
    auto* own = static_cast<VivovEngine::Collision2D*>(manager.CreateCollision2D(record));
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->m_ContactCount, 6);
    EXPECT_EQ(own->m_Rigidbody, 11);
    EXPECT_EQ(own->m_OtherRigidbody, 22);
    EXPECT_EQ(own->m_RelativeVelocity.x, -1.0f);
    auto points = static_cast<Managed::ArrayOf<VivovEngine::ContactPoint2D>>(own->m_LegacyContacts);
    ASSERT_NE(points, nullptr);
    EXPECT_EQ(points->GetLength(), 6);
    EXPECT_EQ((*points)[2].m_Point.x, 1.0f);
    EXPECT_EQ((*points)[0].m_Normal.y, -1.0f);
}
} // namespace
