// Data written by older versions of the 2D physics classes, read with the converting reader: the
// old layouts are small stand-in structures written by the project's serialization writer.

#include "Modules/Physics2D/tests/Physics2DTestFixture.h"
#include "tests/support/ConvertingReadHelpers.h"

using namespace physics2d_test;

namespace
{
template<class T>
T* ProduceStored()
{
    auto* o = static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    o->Reset();
    return o;
}

struct OldRigidbody2D
{
    int version = 1;
    bool m_FixedAngle = true;
    bool m_IsKinematic = true;
    float m_Mass = 4.0f;
    static const char* GetTypeString() { return "Rigidbody2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(m_FixedAngle, "m_FixedAngle");
        transfer.Transfer(m_IsKinematic, "m_IsKinematic");
        transfer.Align();
        transfer.Transfer(m_Mass, "m_Mass");
    }
};

TEST(OldStoredForms2D, RigidbodyFixedAngleAndKinematicSwitchesByVersion)
{
    struct Case
    {
        int version;
        bool fixedAngle, isKinematic;
        int32_t constraints, bodyType;
    } cases[] = {
        {1, true, true, kFreezeRotation, kRigidbodyKinematic}, // both old switches are read
        {1, false, false, 0, kRigidbodyDynamic},
        {3, true, true, 0, kRigidbodyKinematic}, // the rotation switch became constraints at version 2
        {4, true, true, 0, kRigidbodyDynamic},   // current data has neither
    };
    for (const Case& c : cases)
    {
        auto* rb = ProduceStored<Rigidbody2D>();
        OldRigidbody2D old;
        old.version = c.version;
        old.m_FixedAngle = c.fixedAngle;
        old.m_IsKinematic = c.isKinematic;
        ASSERT_TRUE(ConvertInto(*rb, old));
        EXPECT_EQ(rb->GetConstraints(), c.constraints) << "version " << c.version;
        EXPECT_EQ(rb->GetBodyType(), c.bodyType) << "version " << c.version;
        EXPECT_EQ(rb->GetMass(), 4.0f);
        DestroyWithoutChecks(rb);
    }
}

template<const char* Name>
struct OldCenteredCollider
{
    int version = 1;
    Vector2f m_Center = Vector2f(1.5f, -2.0f);
    static const char* GetTypeString() { return Name; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(m_Center, "m_Center");
    }
};
constexpr char kCircleName[] = "CircleCollider2D";
constexpr char kBoxName[] = "BoxCollider2D";

TEST(OldStoredForms2D, CollidersOfVersionOneKeepTheirCentreAsOffset)
{
    auto* circle = ProduceStored<CircleCollider2D>();
    OldCenteredCollider<kCircleName> oldCircle;
    ASSERT_TRUE(ConvertInto(*circle, oldCircle));
    EXPECT_EQ(circle->GetOffset(), Vector2f(1.5f, -2.0f));
    auto* box = ProduceStored<BoxCollider2D>();
    OldCenteredCollider<kBoxName> oldBox;
    oldBox.m_Center = Vector2f(std::numeric_limits<float>::quiet_NaN(), 1.0f);
    ASSERT_TRUE(ConvertInto(*box, oldBox));
    EXPECT_EQ(box->GetOffset(), Vector2f(0, 0)); // a centre that is not finite is dropped
    OldCenteredCollider<kBoxName> current;
    current.version = 2;
    ASSERT_TRUE(ConvertInto(*box, current));
    EXPECT_EQ(box->GetOffset(), Vector2f(0, 0)); // current data has no centre
    DestroyWithoutChecks(circle);
    DestroyWithoutChecks(box);
}

struct OldPhysics2DSettings
{
    int version = 3;
    bool m_RaycastsHitTriggers = false;
    bool m_RaycastsStartInColliders = false;
    bool m_AutoSyncTransforms = false;
    bool storesAutoSync = false;
    float m_MinPenetrationForPenalty = 0.03f;
    static const char* GetTypeString() { return "Physics2DSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(m_RaycastsHitTriggers, "m_RaycastsHitTriggers");
        transfer.Transfer(m_RaycastsStartInColliders, "m_RaycastsStartInColliders");
        if (storesAutoSync)
            transfer.Transfer(m_AutoSyncTransforms, "m_AutoSyncTransforms");
        transfer.Align();
        transfer.Transfer(m_MinPenetrationForPenalty, "m_MinPenetrationForPenalty");
    }
};

TEST(OldStoredForms2D, SettingsReadOldQueryNamesAndTurnAutoSyncOnBeforeVersionFour)
{
    auto* settings = ProduceStored<Physics2DSettings>();
    OldPhysics2DSettings old;
    ASSERT_TRUE(ConvertInto(*settings, old));
    EXPECT_FALSE(settings->GetQueriesHitTriggers());
    EXPECT_FALSE(settings->GetQueriesStartInColliders());
    EXPECT_TRUE(settings->GetAutoSyncTransforms());
    EXPECT_FLOAT_EQ(settings->GetDefaultContactOffset(), 0.03f);
    // A stored value still wins.
    OldPhysics2DSettings stored;
    stored.storesAutoSync = true;
    ASSERT_TRUE(ConvertInto(*settings, stored));
    EXPECT_FALSE(settings->GetAutoSyncTransforms());
    DestroyWithoutChecks(settings);
}
} // namespace
