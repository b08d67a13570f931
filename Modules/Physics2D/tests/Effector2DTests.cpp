#include "Modules/Physics2D/AreaEffector2D.h"
#include "Modules/Physics2D/PlatformEffector2D.h"
#include "Modules/Physics2D/SurfaceEffector2D.h"
#include "Modules/Physics2D/tests/Physics2DTestFixture.h"
#include "tests/support/ConvertingReadHelpers.h"

using namespace physics2d_test;

namespace
{
class Effector2DTest : public Physics2DTest
{
protected:
    // A static area, surface or platform: a box collider used by the effector of its object.
    template<class T>
    T* MakeEffector(const char* type, Vector2f size, Vector3f position, bool trigger)
    {
        GameObject* go = Make("effector", {"BoxCollider2D", type}, position);
        auto* box = go->QueryComponent<BoxCollider2D>();
        box->SetSize(size);
        box->SetIsTrigger(trigger);
        box->SetUsedByEffector(true);
        box->RefilterShapes();
        return go->QueryComponent<T>();
    }
    static Rigidbody2D* Body(GameObject* go) { return go->QueryComponent<Rigidbody2D>(); }
};

TEST(Effector2DRandom, SeedsAndSequenceOfTheXorshiftGenerator)
{
    EffectorRandom r;
    EXPECT_EQ(r.x, 0u);
    EXPECT_EQ(r.y, 1u);
    EXPECT_EQ(r.z, 1812433254u);
    EXPECT_EQ(r.w, 1900727103u);
    // First output by the rule: t = x ^ (x << 11) = 0; w' = w ^ (w >> 19) ^ t ^ (t >> 8).
    uint32_t w = 1900727103u;
    EXPECT_EQ(r.Next(), w ^ (w >> 19));
    float f = r.NextFloat();
    EXPECT_GE(f, 0.0f);
    EXPECT_LT(f, 1.0f);
}

TEST_F(Effector2DTest, AreaPushesABodyOncePerStepWhateverItsColliderCountAndDragSlowsIt)
{
    g_Settings->SetGravity(Vector2f(0, 0));
    auto* area = MakeEffector<AreaEffector2D>("AreaEffector2D", Vector2f(20, 20), Vector3f(0, 0, 0), true);
    EXPECT_EQ(area->GetForceMagnitude(), 10.0f);
    GameObject* body = Make("body", {"Rigidbody2D", "CircleCollider2D", "BoxCollider2D"});
    Step(2); // the first step finds the contacts and pushes; the second integrates that push
    EXPECT_EQ(area->GetContacts().size(), 2u);
    EXPECT_NEAR(Body(body)->GetVelocity().x, 10.0f * 0.02f, 1e-4f);
    EXPECT_NEAR(Body(body)->GetVelocity().y, 0.0f, 1e-5f);

    // Drag alone: each step divides the velocity by drag * step + 1.
    area->SetForceMagnitude(0.0f);
    area->SetDrag(2.0f);
    Step(1); // integrates the last push
    Body(body)->SetVelocity(Vector2f(1, 0));
    Step(1);
    EXPECT_NEAR(Body(body)->GetVelocity().x, 1.0f / (2.0f * 0.02f + 1.0f), 1e-5f);
    // A kinematic body is neither pushed nor slowed.
    Body(body)->SetBodyType(kRigidbodyKinematic, false);
    Body(body)->SetVelocity(Vector2f(1, 0));
    Step(1);
    EXPECT_NEAR(Body(body)->GetVelocity().x, 1.0f, 1e-6f);
}

TEST_F(Effector2DTest, SurfaceBringsABodyToItsSpeedInOneStepAndItsFrictionSwitchRemixes)
{
    auto* surface = MakeEffector<SurfaceEffector2D>("SurfaceEffector2D", Vector2f(20, 1), Vector3f(0, 0, 0), false);
    surface->SetForceScale(1.0f);
    surface->SetSpeed(2.0f);
    surface->SetUseFriction(false);
    GameObject* box = Make("box", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(0, 1.0f, 0));
    Step(3);
    ASSERT_FALSE(surface->GetContacts().empty());
    EXPECT_NEAR(Body(box)->GetVelocity().x, 2.0f, 1e-4f);
    b2Contact* contact = surface->GetContacts()[0].contact;
    EXPECT_EQ(contact->GetFriction(), 0.0f);
    surface->SetUseFriction(true);
    b2Fixture* fa = contact->GetFixtureA();
    b2Fixture* fb = contact->GetFixtureB();
    EXPECT_FLOAT_EQ(contact->GetFriction(), std::sqrt(fa->GetFriction() * fb->GetFriction()));
    surface->SetUseBounce(false);
    EXPECT_EQ(contact->GetRestitution(), 0.0f);
}

TEST_F(Effector2DTest, PlatformLetsBodiesUpFromBelowAndCatchesThemFromAbove)
{
    g_Settings->SetGravity(Vector2f(0, 0));
    auto* platform = MakeEffector<PlatformEffector2D>("PlatformEffector2D", Vector2f(4, 0.5f), Vector3f(0, 0, 0), false);
    GameObject* rising = Make("rising", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(0, -0.9f, 0));
    Body(rising)->SetVelocity(Vector2f(0, 5));
    Step(2);
    ASSERT_EQ(platform->GetContacts().size(), 1u);
    b2Contact* contact = platform->GetContacts()[0].contact;
    // Turning back inside the platform: the contact stays disabled until it ends.
    Body(rising)->SetVelocity(Vector2f(0, -1));
    Step(3);
    ASSERT_EQ(platform->GetContacts().size(), 1u);
    EXPECT_EQ(platform->GetContacts()[0].contact, contact);
    EXPECT_FALSE(contact->IsEnabled());
    EXPECT_LT(Body(rising)->GetVelocity().y, -0.99f); // never pushed
    Body(rising)->SetVelocity(Vector2f(0, 10));
    Step(20);
    EXPECT_GT(Pos(rising).y, 1.0f);

    // From above, a body lands.
    GameObject* falling = Make("falling", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(1.5f, 3, 0));
    Body(falling)->SetVelocity(Vector2f(0, -5));
    Step(40);
    EXPECT_NEAR(Pos(falling).y, 0.75f, 0.05f);
    EXPECT_NEAR(Body(falling)->GetVelocity().y, 0.0f, 1e-3f);

    // A changed property makes every contact begin anew: a zero arc lets the standing body through.
    platform->SetSurfaceArc(0.0f);
    Body(falling)->SetVelocity(Vector2f(0, -5));
    Step(20);
    EXPECT_LT(Pos(falling).y, -0.5f);
}

TEST_F(Effector2DTest, PlatformArcsTableAndGrouping)
{
    g_Settings->SetGravity(Vector2f(0, 0));
    struct Case
    {
        float arc;
        float startY, speed;
        bool passes;
    } cases[] = {
        {0.0f, 3.0f, -5.0f, true},    // no arc: everything falls through
        {360.0f, -1.5f, 5.0f, false}, // full arc: nothing comes up through
        {180.0f, -1.5f, 5.0f, true},
        {180.0f, 3.0f, -5.0f, false},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        auto* platform = MakeEffector<PlatformEffector2D>("PlatformEffector2D", Vector2f(4, 0.5f), Vector3f(index * 10.0f, 0, 0), false);
        platform->SetSurfaceArc(c.arc);
        GameObject* body = Make("body", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(index * 10.0f, c.startY, 0));
        Body(body)->SetVelocity(Vector2f(0, c.speed));
        Step(40);
        float y = Pos(body).y;
        bool crossed = c.startY > 0 ? y < -0.5f : y > 0.5f;
        EXPECT_EQ(crossed, c.passes) << "arc " << c.arc << " from " << c.startY;
        ++index;
    }

    // Grouping: once one collider of a body passes through, a later contact of the same body with the
    // same platform passes too, even from above.
    for (bool grouping : {false, true})
    {
        float x = grouping ? 60.0f : 50.0f;
        auto* platform = MakeEffector<PlatformEffector2D>("PlatformEffector2D", Vector2f(4, 0.5f), Vector3f(x, 0, 0), false);
        platform->SetUseOneWayGrouping(grouping);
        GameObject* body = Make("body", {"Rigidbody2D"}, Vector3f(x, 0, 0));
        GameObject* low = Make("low", {"CircleCollider2D"}, Vector3f(x, -0.3f, 0));
        GameObject* high = Make("high", {"CircleCollider2D"}, Vector3f(x, 0.15f, 0));
        low->QueryComponent<CircleCollider2D>()->SetRadius(0.2f);
        high->QueryComponent<CircleCollider2D>()->SetRadius(0.2f);
        high->QueryComponent<CircleCollider2D>()->SetEnabled(false);
        low->QueryComponent<Transform>()->SetParent(body->QueryComponent<Transform>());
        high->QueryComponent<Transform>()->SetParent(body->QueryComponent<Transform>());
        Manager().SyncTransforms();
        Step(1);
        high->QueryComponent<CircleCollider2D>()->SetEnabled(true);
        Step(2);
        b2Contact* highContact = nullptr;
        for (const EffectorContact& r : platform->GetContacts())
            if (r.otherCollider == high->QueryComponent<CircleCollider2D>())
                highContact = r.contact;
        ASSERT_NE(highContact, nullptr) << grouping;
        EXPECT_EQ(highContact->IsEnabled(), !grouping);
    }
}

TEST_F(Effector2DTest, ColliderMaskDecidesInsteadOfTheLayers)
{
    auto* surface = MakeEffector<SurfaceEffector2D>("SurfaceEffector2D", Vector2f(20, 1), Vector3f(0, 0, 0), false);
    surface->SetColliderMask(0);
    GameObject* box = Make("box", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(0, 2, 0));
    Step(50);
    EXPECT_LT(Pos(box).y, -1.0f); // nothing meets the surface
    surface->SetUseColliderMask(false);
    GameObject* other = Make("other", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(3, 2, 0));
    Step(50);
    EXPECT_GT(Pos(other).y, 0.5f);
}

// Stored forms written by older versions.
struct OldLayerMask
{
    int version = 1;
    uint32_t m_Bits = 0x21;
    static const char* GetTypeString() { return "BitField"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(m_Bits, "m_Bits");
    }
};

struct OldAreaEffector2D
{
    bool m_UseColliderMask = true;
    OldLayerMask m_ColliderMask;
    float m_ForceDirection = 45.0f;
    static const char* GetTypeString() { return "AreaEffector2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(m_UseColliderMask, "m_UseColliderMask");
        transfer.Align();
        transfer.Transfer(m_ColliderMask, "m_ColliderMask");
        transfer.Transfer(m_ForceDirection, "m_ForceDirection");
    }
};

struct OldPlatformEffector2D
{
    bool m_OneWay = false;
    bool m_SideFriction = true;
    bool m_SideBounce = true;
    float m_SideAngleVariance = 30.0f;
    static const char* GetTypeString() { return "PlatformEffector2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_OneWay, "m_OneWay");
        transfer.Transfer(m_SideFriction, "m_SideFriction");
        transfer.Transfer(m_SideBounce, "m_SideBounce");
        transfer.Align();
        transfer.Transfer(m_SideAngleVariance, "m_SideAngleVariance");
    }
};

template<class T>
T* ProduceEffector()
{
    auto* e = static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    e->Reset();
    return e;
}

TEST(Effector2DStoredForm, OldMasksCoverTheUpperLayersAndOldNamesAreRead)
{
    auto* area = ProduceEffector<AreaEffector2D>();
    OldAreaEffector2D old;
    ASSERT_TRUE(ConvertInto(*area, old));
    EXPECT_EQ(static_cast<uint32_t>(area->GetColliderMask()), 0xFFFF0021u);
    EXPECT_EQ(area->GetForceAngle(), 45.0f);
    OldAreaEffector2D current;
    current.m_ColliderMask.version = 2;
    ASSERT_TRUE(ConvertInto(*area, current));
    EXPECT_EQ(static_cast<uint32_t>(area->GetColliderMask()), 0x21u);
    OldAreaEffector2D withoutLayer5;
    withoutLayer5.m_ColliderMask.m_Bits = 0x3;
    ASSERT_TRUE(ConvertInto(*area, withoutLayer5));
    EXPECT_EQ(static_cast<uint32_t>(area->GetColliderMask()), 0x3u);
    DestroyWithoutChecks(area);

    auto* platform = ProduceEffector<PlatformEffector2D>();
    OldPlatformEffector2D oldPlatform;
    ASSERT_TRUE(ConvertInto(*platform, oldPlatform));
    EXPECT_FALSE(platform->GetUseOneWay());
    EXPECT_TRUE(platform->GetUseSideFriction());
    EXPECT_TRUE(platform->GetUseSideBounce());
    EXPECT_EQ(platform->GetSideArc(), 30.0f);
    DestroyWithoutChecks(platform);
}
} // namespace
