// The four concrete 2D joints: their ranges, library definitions and the properties they push into
// a live library joint.

#include "Modules/Physics2D/Joint2D.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/Transform.h"

namespace
{
constexpr float kJointDegToRad = 0.017453292f;
constexpr float kJointLimit = 1000000.0f;
constexpr float kMinimumJointDistance = 0.005f;

// Clamp to [lo, hi]; a value that is not a number becomes lo.
float ClampJointValue(float v, float lo, float hi)
{
    if (!(v >= lo))
        return lo;
    return v > hi ? hi : v;
}

void ClampMotor(JointMotor2D& motor)
{
    motor.m_MotorSpeed = ClampJointValue(motor.m_MotorSpeed, -kJointLimit, kJointLimit);
    motor.m_MaximumMotorForce = ClampJointValue(motor.m_MaximumMotorForce, 0.0f, kJointLimit);
}

bool JointObjectActive(const Vivov::Component* component)
{
    GameObject* go = component->GetGameObject();
    return go != nullptr && go->IsActive();
}
} // namespace

// ---- DistanceJoint2D ----

void DistanceJoint2D::Reset()
{
    Super::Reset();
    m_AutoConfigureConnectedAnchor = false;
    m_Anchor = m_ConnectedAnchor = Vector2f(0.0f, 0.0f);
    m_AutoConfigureDistance = true;
    m_Distance = 1.0f;
    m_MaxDistanceOnly = false;
}

void DistanceJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Distance = ClampJointValue(m_Distance, kMinimumJointDistance, kJointLimit);
}

void DistanceJoint2D::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    if ((mode & 0x10) != 0)
        SetDistance(m_Distance);
}

void DistanceJoint2D::CreateJoint()
{
    if (!JointObjectActive(this) || !ConnectedBodyUsable(false))
        return;
    b2Body* bodyA = nullptr;
    b2Body* bodyB = nullptr;
    if (!ResolveBodies(bodyA, bodyB))
        return;
    b2Vec2 localA, localB;
    ComputeLocalAnchors(bodyA, bodyB, localA, localB);
    if (m_AutoConfigureDistance && !m_CreatedWhilePlaying)
        m_Distance = ClampJointValue(AnchorDistance(bodyA, bodyB, localA, localB), kMinimumJointDistance, kJointLimit);
    b2DistanceJointDef def;
    def.localAnchorA = localA;
    def.localAnchorB = localB;
    def.length = m_Distance;
    def.stiffness = 0.0f;
    def.damping = 0.0f;
    if (m_MaxDistanceOnly)
    {
        // A rope: anything up to the distance (the library keeps at least its slop).
        def.minLength = kMinimumJointDistance;
        def.maxLength = m_Distance;
    }
    else
    {
        def.minLength = m_Distance;
        def.maxLength = m_Distance;
    }
    FinalizeCreateJoint(def, bodyA, bodyB);
}

void DistanceJoint2D::ApplyDistance()
{
    if (m_Joint == nullptr)
        return;
    auto* joint = static_cast<b2DistanceJoint*>(m_Joint);
    joint->SetLength(m_Distance);
    if (m_MaxDistanceOnly)
    {
        joint->SetMaxLength(m_Distance);
        return;
    }
    // The library keeps min <= max at every call: widen first, then narrow.
    if (m_Distance >= joint->GetMaxLength())
    {
        joint->SetMaxLength(m_Distance);
        joint->SetMinLength(m_Distance);
    }
    else
    {
        joint->SetMinLength(m_Distance);
        joint->SetMaxLength(m_Distance);
    }
}

void DistanceJoint2D::SetDistance(float distance)
{
    m_Distance = ClampJointValue(distance, kMinimumJointDistance, kJointLimit);
    ApplyDistance();
}

void DistanceJoint2D::SetMaxDistanceOnly(bool value)
{
    if (value == m_MaxDistanceOnly)
        return;
    m_MaxDistanceOnly = value;
    if (m_Joint != nullptr)
        RecreateJoint();
}

// ---- HingeJoint2D ----

void HingeJoint2D::Reset()
{
    Super::Reset();
    m_UseMotor = false;
    m_Motor = JointMotor2D();
    m_UseLimits = false;
    m_AngleLimits = JointAngleLimits2D();
}

void HingeJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    ClampMotor(m_Motor);
    m_AngleLimits.m_LowerAngle = ClampJointValue(m_AngleLimits.m_LowerAngle, -kJointLimit, kJointLimit);
    m_AngleLimits.m_UpperAngle = ClampJointValue(m_AngleLimits.m_UpperAngle, -kJointLimit, kJointLimit);
}

void HingeJoint2D::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    if ((mode & 0x10) == 0)
        return;
    bool useMotor = m_UseMotor;
    bool useLimits = m_UseLimits;
    SetMotor(m_Motor);
    SetLimits(m_AngleLimits);
    m_UseMotor = useMotor;
    m_UseLimits = useLimits;
    if (m_Joint != nullptr)
    {
        Revolute()->EnableMotor(m_UseMotor);
        Revolute()->EnableLimit(m_UseLimits);
    }
}

void HingeJoint2D::CreateJoint()
{
    if (!JointObjectActive(this) || !ConnectedBodyUsable(false))
        return;
    b2Body* bodyA = nullptr;
    b2Body* bodyB = nullptr;
    if (!ResolveBodies(bodyA, bodyB))
        return;
    b2RevoluteJointDef def;
    ComputeLocalAnchors(bodyA, bodyB, def.localAnchorA, def.localAnchorB);
    def.referenceAngle = 0.0f;
    def.enableLimit = m_UseLimits;
    float lower = std::min(m_AngleLimits.m_LowerAngle, m_AngleLimits.m_UpperAngle);
    float upper = std::max(m_AngleLimits.m_LowerAngle, m_AngleLimits.m_UpperAngle);
    def.lowerAngle = lower * kJointDegToRad;
    def.upperAngle = upper * kJointDegToRad;
    def.enableMotor = m_UseMotor;
    def.motorSpeed = m_Motor.m_MotorSpeed * kJointDegToRad;
    def.maxMotorTorque = m_Motor.m_MaximumMotorForce;
    FinalizeCreateJoint(def, bodyA, bodyB);
}

void HingeJoint2D::SetUseMotor(bool value)
{
    m_UseMotor = value;
    if (m_Joint != nullptr)
        Revolute()->EnableMotor(value);
}

void HingeJoint2D::SetUseLimits(bool value)
{
    m_UseLimits = value;
    if (m_Joint != nullptr)
        Revolute()->EnableLimit(value);
}

void HingeJoint2D::SetMotor(const JointMotor2D& motor)
{
    m_Motor = motor;
    ClampMotor(m_Motor);
    m_UseMotor = true;
    if (m_Joint == nullptr)
        return;
    Revolute()->EnableMotor(true);
    Revolute()->SetMotorSpeed(m_Motor.m_MotorSpeed * kJointDegToRad);
    Revolute()->SetMaxMotorTorque(m_Motor.m_MaximumMotorForce);
}

void HingeJoint2D::SetLimits(const JointAngleLimits2D& limits)
{
    m_AngleLimits.m_LowerAngle = ClampJointValue(limits.m_LowerAngle, -kJointLimit, kJointLimit);
    m_AngleLimits.m_UpperAngle = ClampJointValue(limits.m_UpperAngle, -kJointLimit, kJointLimit);
    m_UseLimits = true;
    if (m_Joint == nullptr)
        return;
    Revolute()->EnableLimit(true);
    float lower = std::min(m_AngleLimits.m_LowerAngle, m_AngleLimits.m_UpperAngle);
    float upper = std::max(m_AngleLimits.m_LowerAngle, m_AngleLimits.m_UpperAngle);
    Revolute()->SetLimits(lower * kJointDegToRad, upper * kJointDegToRad);
}

// ---- WheelJoint2D ----

void WheelJoint2D::Reset()
{
    Super::Reset();
    m_AutoConfigureConnectedAnchor = true;
    m_Anchor = m_ConnectedAnchor = Vector2f(0.0f, 0.0f);
    m_Suspension = JointSuspension2D();
    m_UseMotor = false;
    m_Motor = JointMotor2D();
}

void WheelJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Suspension.m_DampingRatio = ClampJointValue(m_Suspension.m_DampingRatio, 0.0f, 1.0f);
    m_Suspension.m_Frequency = ClampJointValue(m_Suspension.m_Frequency, 0.0f, kJointLimit);
    m_Suspension.m_Angle = ClampJointValue(m_Suspension.m_Angle, -kJointLimit, kJointLimit);
    ClampMotor(m_Motor);
}

void WheelJoint2D::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    if ((mode & 0x10) == 0)
        return;
    bool useMotor = m_UseMotor;
    SetMotor(m_Motor);
    m_UseMotor = useMotor;
    if (m_Joint != nullptr)
        Wheel()->EnableMotor(m_UseMotor);
}

void WheelJoint2D::CreateJoint()
{
    // A wheel needs a connected body; without one there is simply no joint.
    if (!JointObjectActive(this) || GetConnectedBody() == nullptr || !ConnectedBodyUsable(true))
        return;
    b2Body* bodyA = nullptr;
    b2Body* bodyB = nullptr;
    if (!ResolveBodies(bodyA, bodyB))
        return;
    Vector2f sA = OwnScale(this);
    Vector2f sB = OwnScale(GetConnectedBody());
    b2WheelJointDef def;
    def.localAnchorA.Set(m_Anchor.x * sA.x, m_Anchor.y * sA.y);
    def.localAnchorB.Set(m_ConnectedAnchor.x * sB.x, m_ConnectedAnchor.y * sB.y);
    float theta = m_Suspension.m_Angle / 360.0f * 2.0f * 3.1415927f;
    def.localAxisA.Set(std::cos(theta), std::sin(theta));
    def.enableMotor = m_UseMotor;
    def.motorSpeed = m_Motor.m_MotorSpeed * kJointDegToRad;
    def.maxMotorTorque = m_Motor.m_MaximumMotorForce;
    // The suspension is given as a frequency and damping ratio; the library takes a spring.
    b2LinearStiffness(def.stiffness, def.damping, m_Suspension.m_Frequency, m_Suspension.m_DampingRatio, bodyA, bodyB);
    FinalizeCreateJoint(def, bodyA, bodyB);
}

void WheelJoint2D::SetSuspension(const JointSuspension2D& suspension)
{
    m_Suspension = suspension;
    // Unchecked values would reach the library's spring; they get the stored form's ranges.
    m_Suspension.m_DampingRatio = ClampJointValue(m_Suspension.m_DampingRatio, 0.0f, 1.0f);
    m_Suspension.m_Frequency = ClampJointValue(m_Suspension.m_Frequency, 0.0f, kJointLimit);
    m_Suspension.m_Angle = ClampJointValue(m_Suspension.m_Angle, -kJointLimit, kJointLimit);
    if (m_Joint != nullptr)
        RecreateJoint();
}

void WheelJoint2D::SetUseMotor(bool value)
{
    m_UseMotor = value;
    if (m_Joint != nullptr)
        Wheel()->EnableMotor(value);
}

void WheelJoint2D::SetMotor(const JointMotor2D& motor)
{
    m_Motor = motor;
    // Not a number or an infinite speed from a script would turn the bodies' poses into NaN.
    ClampMotor(m_Motor);
    m_UseMotor = true;
    if (m_Joint == nullptr)
        return;
    Wheel()->EnableMotor(true);
    Wheel()->SetMotorSpeed(m_Motor.m_MotorSpeed * kJointDegToRad);
    Wheel()->SetMaxMotorTorque(m_Motor.m_MaximumMotorForce);
}

// ---- TargetJoint2D ----

void TargetJoint2D::Reset()
{
    Super::Reset();
    m_EnableCollision = true;
    m_Anchor = m_Target = Vector2f(0.0f, 0.0f);
    m_AutoConfigureTarget = true;
    m_MaxForce = 10000.0f;
    m_DampingRatio = 1.0f;
    m_Frequency = 5.0f;
}

void TargetJoint2D::ResetWithSmartDefaults()
{
    if (Transform* t = TransformOfComponent(this))
    {
        Vector3f p = t->GetPosition();
        m_Target = Vector2f(p.x, p.y);
    }
}

void TargetJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_ConnectedRigidBody = PPtr<Rigidbody2D>();
    m_EnableCollision = true;
    if (!std::isfinite(m_Anchor.x) || !std::isfinite(m_Anchor.y))
        m_Anchor = Vector2f(0.0f, 0.0f);
    if (!std::isfinite(m_Target.x) || !std::isfinite(m_Target.y))
        m_Target = Vector2f(0.0f, 0.0f);
    m_MaxForce = ClampJointValue(m_MaxForce, 0.0f, kJointLimit);
    m_DampingRatio = ClampJointValue(m_DampingRatio, 0.0f, 1.0f);
    m_Frequency = ClampJointValue(m_Frequency, 0.0f, kJointLimit);
}

void TargetJoint2D::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    if ((mode & 0x10) == 0)
        return;
    SetTarget(m_Target);
    SetMaxForce(m_MaxForce);
    SetDampingRatio(m_DampingRatio);
    SetFrequency(m_Frequency);
}

void TargetJoint2D::CreateJoint()
{
    m_ConnectedRigidBody = PPtr<Rigidbody2D>();
    m_EnableCollision = true;
    if (!JointObjectActive(this))
        return;
    b2Body* bodyA = nullptr;
    b2Body* ground = nullptr;
    if (!ResolveBodies(bodyA, ground))
        return;
    if (m_AutoConfigureTarget && !m_CreatedWhilePlaying)
        if (Transform* t = TransformOfComponent(this))
        {
            Vector3f p = t->GetPosition();
            m_Target = Vector2f(p.x, p.y);
        }
    Vector2f scale = OwnScale(this);
    b2Vec2 localAnchor(m_Anchor.x * scale.x, m_Anchor.y * scale.y);
    b2MouseJointDef def;
    // The library derives the driven body's local anchor from the target it is created with, so it
    // is created at the anchor's world point and then given the real target.
    def.target = b2Mul(bodyA->GetTransform(), localAnchor);
    def.maxForce = m_MaxForce;
    b2LinearStiffness(def.stiffness, def.damping, m_Frequency, m_DampingRatio, ground, bodyA);
    FinalizeCreateJoint(def, bodyA, ground);
    if (m_Joint != nullptr)
        Mouse()->SetTarget(b2Vec2(m_Target.x, m_Target.y));
}

void TargetJoint2D::SetAnchor(const Vector2f& anchor)
{
    m_Anchor = std::isfinite(anchor.x) && std::isfinite(anchor.y) ? anchor : Vector2f(0.0f, 0.0f);
    if (m_Joint != nullptr)
        RecreateJoint();
}

void TargetJoint2D::SetTarget(const Vector2f& target)
{
    // A target that is not finite would reach the library's solver.
    if (!std::isfinite(target.x) || !std::isfinite(target.y))
        return;
    m_Target = target;
    if (m_Joint != nullptr)
        Mouse()->SetTarget(b2Vec2(target.x, target.y));
}

void TargetJoint2D::ApplySpring()
{
    if (m_Joint == nullptr)
        return;
    float stiffness = 0.0f, damping = 0.0f;
    b2LinearStiffness(stiffness, damping, m_Frequency, m_DampingRatio, m_Joint->GetBodyA(), m_Joint->GetBodyB());
    Mouse()->SetStiffness(stiffness);
    Mouse()->SetDamping(damping);
}

void TargetJoint2D::SetMaxForce(float value)
{
    m_MaxForce = ClampJointValue(value, 0.0f, kJointLimit);
    if (m_Joint != nullptr)
        Mouse()->SetMaxForce(m_MaxForce);
}

void TargetJoint2D::SetDampingRatio(float value)
{
    m_DampingRatio = ClampJointValue(value, 0.0f, 1.0f);
    ApplySpring();
}

void TargetJoint2D::SetFrequency(float value)
{
    m_Frequency = ClampJointValue(value, 0.0f, kJointLimit);
    ApplySpring();
}
