#include "Modules/Physics2D/Joint2D.h"
#include "Modules/Physics2D/tests/Physics2DTestFixture.h"
#include "tests/support/ConvertingReadHelpers.h"

using namespace physics2d_test;

namespace
{
constexpr float kJointTestDegToRad = 0.017453292f;

class Joint2DTest : public Physics2DTest
{
};

TEST_F(Joint2DTest, HingeLimitsAreSortedForTheLibraryButStoredAsGivenAndTheMotorTurnsItselfOn)
{
    GameObject* go = Make("hinge", {"Rigidbody2D", "HingeJoint2D"}, Vector3f(0, 2, 0));
    auto* hinge = go->QueryComponent<HingeJoint2D>();
    ASSERT_NE(hinge->GetJoint(), nullptr);
    JointAngleLimits2D limits;
    limits.m_LowerAngle = 30.0f;
    limits.m_UpperAngle = -10.0f;
    hinge->SetLimits(limits);
    auto* revolute = static_cast<b2RevoluteJoint*>(hinge->GetJoint());
    EXPECT_TRUE(hinge->GetUseLimits());
    EXPECT_TRUE(revolute->IsLimitEnabled());
    EXPECT_FLOAT_EQ(revolute->GetLowerLimit(), -10.0f * kJointTestDegToRad);
    EXPECT_FLOAT_EQ(revolute->GetUpperLimit(), 30.0f * kJointTestDegToRad);
    EXPECT_EQ(hinge->GetLimits().m_LowerAngle, 30.0f);
    EXPECT_EQ(hinge->GetLimits().m_UpperAngle, -10.0f);

    // A re-created joint sorts the stored limits the same way.
    hinge->SetAnchor(Vector2f(0.5f, 0));
    revolute = static_cast<b2RevoluteJoint*>(hinge->GetJoint());
    EXPECT_FLOAT_EQ(revolute->GetLowerLimit(), -10.0f * kJointTestDegToRad);

    EXPECT_FALSE(hinge->GetUseMotor());
    JointMotor2D motor;
    motor.m_MotorSpeed = 90.0f;
    motor.m_MaximumMotorForce = -3.0f; // clamped to 0
    hinge->SetMotor(motor);
    EXPECT_TRUE(hinge->GetUseMotor());
    EXPECT_TRUE(revolute->IsMotorEnabled());
    EXPECT_FLOAT_EQ(revolute->GetMotorSpeed(), 90.0f * kJointTestDegToRad);
    EXPECT_EQ(hinge->GetMotor().m_MaximumMotorForce, 0.0f);
}

TEST_F(Joint2DTest, HingeHoldsABodyAtItsConnectedAnchorUnderGravity)
{
    GameObject* go = Make("pendulum", {"Rigidbody2D", "HingeJoint2D"}, Vector3f(0, 0, 0));
    auto* hinge = go->QueryComponent<HingeJoint2D>();
    // Anchor one unit above the body's origin; the automatic connected anchor is that world point.
    hinge->SetAnchor(Vector2f(0, 1));
    EXPECT_NEAR(hinge->GetConnectedAnchor().y, 1.0f, 1e-5f);
    Step(50);
    EXPECT_NEAR(Pos(go).y, 0.0f, 0.02f); // hanging straight below the pivot
    EXPECT_NEAR(Pos(go).x, 0.0f, 0.02f);
}

TEST_F(Joint2DTest, DistanceMeasuresItselfAndSwitchesToTheRopeForm)
{
    GameObject* go = Make("rope", {"Rigidbody2D", "DistanceJoint2D"});
    auto* joint = go->QueryComponent<DistanceJoint2D>();
    ASSERT_NE(joint->GetJoint(), nullptr);
    // Created at the origin with both anchors at the origin: the smallest distance.
    EXPECT_FLOAT_EQ(joint->GetDistance(), 0.005f);
    go->QueryComponent<Transform>()->SetPosition(Vector3f(0, -3, 0));
    Manager().SyncTransforms();
    joint->SetMaxDistanceOnly(true);
    ASSERT_NE(joint->GetJoint(), nullptr);
    auto* rope = static_cast<b2DistanceJoint*>(joint->GetJoint());
    EXPECT_NEAR(joint->GetDistance(), 3.0f, 1e-5f); // measured again at re-creation
    EXPECT_FLOAT_EQ(rope->GetMinLength(), 0.005f);
    EXPECT_NEAR(rope->GetMaxLength(), 3.0f, 1e-5f);
    // Inside the rope's reach nothing holds the body; it falls until the rope is taut.
    go->QueryComponent<Transform>()->SetPosition(Vector3f(0, -1, 0));
    Manager().SyncTransforms();
    Step(100);
    EXPECT_NEAR(Pos(go).y, -3.0f, 0.05f);

    joint->SetMaxDistanceOnly(false);
    auto* rigid = static_cast<b2DistanceJoint*>(joint->GetJoint());
    EXPECT_FLOAT_EQ(rigid->GetMinLength(), rigid->GetMaxLength());
    joint->SetDistance(5.0f); // live: all three lengths follow
    EXPECT_FLOAT_EQ(rigid->GetMinLength(), 5.0f);
    EXPECT_FLOAT_EQ(rigid->GetMaxLength(), 5.0f);
    joint->SetDistance(-1.0f);
    EXPECT_FLOAT_EQ(joint->GetDistance(), 0.005f);
}

TEST_F(Joint2DTest, TargetHoldsItsBodyThenPullsItToANewTargetAndWakesIt)
{
    g_Settings->SetGravity(Vector2f(0, 0));
    GameObject* go = Make("dragged", {"Rigidbody2D", "CircleCollider2D"}, Vector3f(2, 1, 0));
    core::string error;
    auto* target = static_cast<TargetJoint2D*>(AddComponent(*go, "TargetJoint2D", &error));
    ASSERT_NE(target, nullptr) << error.c_str();
    ASSERT_NE(target->GetJoint(), nullptr);
    EXPECT_EQ(target->GetTarget(), Vector2f(2, 1));
    EXPECT_TRUE(target->GetEnableCollision());
    Step(60);
    EXPECT_NEAR(Pos(go).x, 2.0f, 1e-3f);
    EXPECT_NEAR(Pos(go).y, 1.0f, 1e-3f);
    auto* rb = go->QueryComponent<Rigidbody2D>();
    EXPECT_TRUE(rb->IsSleeping());
    target->SetTarget(Vector2f(4, 1));
    EXPECT_FALSE(rb->IsSleeping());
    Step(100);
    EXPECT_NEAR(Pos(go).x, 4.0f, 0.01f);

    // No connected body and no collision switch for a target joint.
    TestLog::Clear();
    target->SetEnableCollision(false);
    EXPECT_TRUE(target->GetEnableCollision());
    EXPECT_EQ(TestLog::Count("The enable collision flag for the 'TargetJoint2D' type cannot be changed."), 1u);
}

TEST_F(Joint2DTest, CreationFailuresWarnOrStayQuiet)
{
    // A wheel without a connected body has no library joint and says nothing.
    GameObject* wheel = Make("wheel", {"Rigidbody2D", "WheelJoint2D"});
    EXPECT_EQ(wheel->QueryComponent<WheelJoint2D>()->GetJoint(), nullptr);
    EXPECT_TRUE(TestLog::Messages().empty());

    GameObject* self = Make("self", {"Rigidbody2D", "HingeJoint2D"});
    auto* hinge = self->QueryComponent<HingeJoint2D>();
    hinge->SetConnectedBody(self->QueryComponent<Rigidbody2D>()->GetInstanceID());
    EXPECT_EQ(hinge->GetJoint(), nullptr);
    EXPECT_EQ(TestLog::Count("Cannot create the 2D joint on 'self' because it connects to itself.\n"), 1u);

    // With a connected body on another object the wheel is made; its suspension is a spring.
    GameObject* car = Make("car", {"Rigidbody2D"}, Vector3f(0, 3, 0));
    auto* w = wheel->QueryComponent<WheelJoint2D>();
    w->SetConnectedBody(car->QueryComponent<Rigidbody2D>()->GetInstanceID());
    ASSERT_NE(w->GetJoint(), nullptr);
    EXPECT_GT(static_cast<b2WheelJoint*>(w->GetJoint())->GetStiffness(), 0.0f);
    JointMotor2D motor;
    motor.m_MotorSpeed = std::numeric_limits<float>::quiet_NaN();
    w->SetMotor(motor);
    EXPECT_TRUE(std::isfinite(static_cast<b2WheelJoint*>(w->GetJoint())->GetMotorSpeed()));

    // Destroying the connected body's object takes the library joint with it.
    DestroyWithoutChecks(car);
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), car));
    EXPECT_EQ(w->GetJoint(), nullptr);
    Step(2);
}

TEST_F(Joint2DTest, BreakingSendsTheMessageAndDestroysTheJoint)
{
    GameObject* go = Make("hanging", {"Rigidbody2D", "HingeJoint2D", "Skybox"});
    auto* hinge = go->QueryComponent<HingeJoint2D>();
    hinge->SetBreakForce(-5.0f);
    EXPECT_EQ(hinge->GetBreakForce(), 0.0f);
    EXPECT_TRUE(hinge->IsBreakable());
    hinge->SetBreakForce(std::numeric_limits<float>::infinity());
    EXPECT_FALSE(hinge->IsBreakable());
    EXPECT_TRUE(Scene()->GetBreakableJoints().empty());

    hinge->SetBreakTorque(1000.0f); // never reached
    hinge->SetBreakForce(5.0f);     // a unit mass under gravity pulls with about 9.8
    EXPECT_EQ(Scene()->GetBreakableJoints().size(), 1u);
    auto* recorder = go->QueryComponent<MessageRecorder>();
    int32_t id = hinge->GetInstanceID();
    int32_t argumentID = 0;
    recorder->onMessage = [&](const std::string&) {
        argumentID = recorder->arguments.back()->GetInstanceID();
        DestroyIfAllowed(hinge, false);
    };
    Step(1);
    ASSERT_EQ(recorder->messages.size(), 1u);
    EXPECT_EQ(recorder->messages[0], "OnJointBreak2D");
    EXPECT_EQ(argumentID, id);
    // The handler's own immediate destruction is refused; the check destroys it right after.
    EXPECT_EQ(TestLog::Count("Destroying components immediately is not permitted during physics trigger/contact, animation event "
                             "callbacks or OnValidate. You must use Destroy instead."),
              1u);
    EXPECT_EQ(go->QueryComponent<HingeJoint2D>(), nullptr);
    EXPECT_TRUE(Scene()->GetBreakableJoints().empty());
}

TEST_F(Joint2DTest, ReactionNeedsAJointAndAStepOfAtLeastATenThousandth)
{
    GameObject* go = Make("hanging", {"Rigidbody2D", "HingeJoint2D"});
    auto* hinge = go->QueryComponent<HingeJoint2D>();
    Step(1);
    EXPECT_NEAR(std::fabs(hinge->GetReactionForce(0.02f).y), 9.81f, 0.1f);
    EXPECT_EQ(hinge->GetReactionForce(0.00005f), Vector2f(0, 0));
    EXPECT_EQ(hinge->GetReactionTorque(0.00005f), 0.0f);
}

// The stored form of a hinge written by an older version.
struct OldHingeJoint2D
{
    int version = 3;
    bool m_CollideConnected = true;
    bool m_AutoConfigureConnectedAnchor = true;
    Vector2f m_Anchor = Vector2f(std::numeric_limits<float>::quiet_NaN(), 1.0f);
    Vector2f m_ConnectedAnchor = Vector2f(2.0f, 3.0f);

    static const char* GetTypeString() { return "HingeJoint2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(m_CollideConnected, "m_CollideConnected");
        transfer.Align();
        transfer.Transfer(m_AutoConfigureConnectedAnchor, "m_AutoConfigureConnectedAnchor");
        transfer.Align();
        transfer.Transfer(m_Anchor, "m_Anchor");
        transfer.Transfer(m_ConnectedAnchor, "m_ConnectedAnchor");
    }
};

TEST(Joint2DStoredForm, OldVersionsTurnAutomaticAnchorsOffDropNaNAnchorsAndReadTheOldCollisionName)
{
    auto* hinge = static_cast<HingeJoint2D*>(
        Object::Produce(TypeOf<HingeJoint2D>(), TypeOf<HingeJoint2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    hinge->Reset();
    OldHingeJoint2D old;
    ASSERT_TRUE(ConvertInto(*hinge, old));
    EXPECT_FALSE(hinge->GetAutoConfigureConnectedAnchor());
    EXPECT_EQ(hinge->GetAnchor(), Vector2f(0, 0));
    EXPECT_EQ(hinge->GetConnectedAnchor(), Vector2f(2, 3));
    EXPECT_TRUE(hinge->GetEnableCollision());

    // Version 4 keeps the stored switch.
    hinge->Reset();
    OldHingeJoint2D current;
    current.version = 4;
    ASSERT_TRUE(ConvertInto(*hinge, current));
    EXPECT_TRUE(hinge->GetAutoConfigureConnectedAnchor());
    DestroyWithoutChecks(hinge);
}
} // namespace
