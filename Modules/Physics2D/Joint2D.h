#pragma once
// 2D joints. Joint2D owns one library joint between the rigid body of its own game object and a
// connected rigid body (or the scene's static ground body). It builds the library joint while it is
// enabled on an active object, throws it away when disabled or deactivated, and builds it again when
// a property changes that the library joint cannot take in place. AnchoredJoint2D adds the two
// anchors and the automatic placement of the connected anchor; the four concrete joints supply their
// library definitions.

#include <box2d/box2d.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Math/Vector2.h"

class PhysicsScene2D;

struct JointMotor2D
{
    float m_MotorSpeed = 0.0f; // degrees per second
    float m_MaximumMotorForce = 10000.0f;

    static const char* GetTypeString() { return "JointMotor2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_MotorSpeed, "m_MotorSpeed");
        transfer.Transfer(m_MaximumMotorForce, "m_MaximumMotorForce");
    }
};

struct JointAngleLimits2D
{
    float m_LowerAngle = 0.0f; // degrees
    float m_UpperAngle = 359.0f;

    static const char* GetTypeString() { return "JointAngleLimits2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_LowerAngle, "m_LowerAngle");
        transfer.Transfer(m_UpperAngle, "m_UpperAngle");
    }
};

struct JointSuspension2D
{
    float m_DampingRatio = 0.7f;
    float m_Frequency = 2.0f;
    float m_Angle = 90.0f; // degrees

    static const char* GetTypeString() { return "JointSuspension2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_DampingRatio, "m_DampingRatio");
        transfer.Transfer(m_Frequency, "m_Frequency");
        transfer.Transfer(m_Angle, "m_Angle");
    }
};

class Joint2D : public Behaviour
{
    DECLARE_NATIVE_CLASS(Joint2D, Behaviour, Joint2D)
public:
    explicit Joint2D(MemLabelId label) : Behaviour(label) {}
    ~Joint2D() override;

    void AwakeAfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void Deactivate(int32_t mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // Each type fills its library definition and hands it to FinalizeCreateJoint.
    virtual void CreateJoint() = 0;
    void DestroyJoint();
    void RecreateJoint();
    virtual bool UsesReversedBodies() const { return false; }
    virtual bool UsesConnectedBody() const { return true; }

    b2Joint* GetJoint() const { return m_Joint; }
    // The world that holds the library joint destroyed it (or is going away): forget it.
    void ForgetJoint()
    {
        m_Joint = nullptr;
        m_CreatedWhilePlaying = false;
    }
    PhysicsScene2D* GetScene() const;

    // ---- properties ----
    int32_t GetConnectedBodyID() const { return m_ConnectedRigidBody.GetInstanceID(); }
    Rigidbody2D* GetConnectedBody() const;
    void SetConnectedBody(int32_t rigidbodyInstanceID);
    bool GetEnableCollision() const { return m_EnableCollision; }
    void SetEnableCollision(bool value);
    float GetBreakForce() const { return m_BreakForce; }
    void SetBreakForce(float value);
    float GetBreakTorque() const { return m_BreakTorque; }
    void SetBreakTorque(float value);
    Vector2f GetReactionForce(float timeStep) const;
    float GetReactionTorque(float timeStep) const;
    // The same with the fixed time step of the time manager (0.02 without one).
    Vector2f GetReactionForceFixedTime() const;
    float GetReactionTorqueFixedTime() const;
    bool IsBreakable() const { return m_InBreakableList; }
    void UpdateBreakRegistration();
    // Called by the scene that drops its breakable list.
    void ClearBreakableLink() { m_InBreakableList = false; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.SetVersion(4);
        const uint32_t connectedFlags = UsesConnectedBody() ? 0u : 0x1u;
        transfer.Transfer(m_EnableCollision, "m_EnableCollision", connectedFlags);
        transfer.Align();
        transfer.Transfer(m_ConnectedRigidBody, "m_ConnectedRigidBody", connectedFlags);
        transfer.Transfer(m_BreakForce, "m_BreakForce", 0x1);
        transfer.Transfer(m_BreakTorque, "m_BreakTorque", 0x1);
    }

protected:
    // Finds body A (own rigid body) and body B (connected body or the ground body), creating library
    // bodies on demand; logs the creation warnings and answers false when the joint cannot be made.
    bool ResolveBodies(b2Body*& bodyA, b2Body*& bodyB);
    // Adds the bodies (swapped for reversed joints), the collide-connected flag and the user data,
    // creates the library joint, wakes the bodies and registers for breaking.
    void FinalizeCreateJoint(b2JointDef& def, b2Body* bodyA, b2Body* bodyB);
    // The connected body's game object is active (or no body is connected).
    bool ConnectedBodyUsable(bool required) const;
    static Vector2f OwnScale(const Vivov::Component* component);

    bool m_EnableCollision = false;
    PPtr<Rigidbody2D> m_ConnectedRigidBody;
    float m_BreakForce = std::numeric_limits<float>::infinity();
    float m_BreakTorque = std::numeric_limits<float>::infinity();

    b2Joint* m_Joint = nullptr;
    bool m_CreatedWhilePlaying = false;

private:
    int32_t m_SceneHandle = -1;
    bool m_InBreakableList = false;
};

class AnchoredJoint2D : public Joint2D
{
    DECLARE_NATIVE_CLASS(AnchoredJoint2D, Joint2D, AnchoredJoint2D)
public:
    explicit AnchoredJoint2D(MemLabelId label) : Joint2D(label) {}

    void CheckConsistency() override;
    void Reset() override;

    const Vector2f& GetAnchor() const { return m_Anchor; }
    virtual void SetAnchor(const Vector2f& anchor);
    const Vector2f& GetConnectedAnchor() const { return m_ConnectedAnchor; }
    virtual void SetConnectedAnchor(const Vector2f& anchor);
    bool GetAutoConfigureConnectedAnchor() const { return m_AutoConfigureConnectedAnchor; }
    void SetAutoConfigureConnectedAnchor(bool value);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_AutoConfigureConnectedAnchor, "m_AutoConfigureConnectedAnchor");
        transfer.Align();
        transfer.Transfer(m_Anchor, "m_Anchor");
        transfer.Transfer(m_ConnectedAnchor, "m_ConnectedAnchor", 0x800000);
        if constexpr (TransferFunction::kIsConvertingRead)
        {
            if (transfer.IsVersionAtMost(3))
                m_AutoConfigureConnectedAnchor = false;
            SanitizeAnchors();
        }
    }

protected:
    // The library's local anchors: both anchors scaled by their bodies' lossy scales, the connected
    // anchor placed where anchor A is now when automatic placement is on.
    void ComputeLocalAnchors(b2Body* bodyA, b2Body* bodyB, b2Vec2& localA, b2Vec2& localB);
    // |B's transform on local anchor B - A's transform on local anchor A|.
    static float AnchorDistance(b2Body* bodyA, b2Body* bodyB, const b2Vec2& localA, const b2Vec2& localB);
    void SanitizeAnchors();

    bool m_AutoConfigureConnectedAnchor = true;
    Vector2f m_Anchor = Vector2f(0.0f, 0.0f);
    Vector2f m_ConnectedAnchor = Vector2f(0.0f, 0.0f);
};

class DistanceJoint2D : public AnchoredJoint2D
{
    DECLARE_NATIVE_CLASS(DistanceJoint2D, AnchoredJoint2D, DistanceJoint2D)
public:
    explicit DistanceJoint2D(MemLabelId label) : AnchoredJoint2D(label) {}

    void AwakeAfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void CreateJoint() override;

    bool GetAutoConfigureDistance() const { return m_AutoConfigureDistance; }
    void SetAutoConfigureDistance(bool value) { m_AutoConfigureDistance = value; }
    float GetDistance() const { return m_Distance; }
    void SetDistance(float distance);
    bool GetMaxDistanceOnly() const { return m_MaxDistanceOnly; }
    void SetMaxDistanceOnly(bool value);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_AutoConfigureDistance, "m_AutoConfigureDistance");
        transfer.Align();
        transfer.Transfer(m_Distance, "m_Distance");
        transfer.Transfer(m_MaxDistanceOnly, "m_MaxDistanceOnly");
        transfer.Align();
    }

private:
    void ApplyDistance();

    bool m_AutoConfigureDistance = true;
    float m_Distance = 1.0f;
    bool m_MaxDistanceOnly = false;
};

class HingeJoint2D : public AnchoredJoint2D
{
    DECLARE_NATIVE_CLASS(HingeJoint2D, AnchoredJoint2D, HingeJoint2D)
public:
    explicit HingeJoint2D(MemLabelId label) : AnchoredJoint2D(label) {}

    void AwakeAfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void CreateJoint() override;

    bool GetUseMotor() const { return m_UseMotor; }
    void SetUseMotor(bool value);
    bool GetUseLimits() const { return m_UseLimits; }
    void SetUseLimits(bool value);
    const JointMotor2D& GetMotor() const { return m_Motor; }
    void SetMotor(const JointMotor2D& motor);
    const JointAngleLimits2D& GetLimits() const { return m_AngleLimits; }
    void SetLimits(const JointAngleLimits2D& limits);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_UseMotor, "m_UseMotor");
        transfer.Align();
        transfer.Transfer(m_Motor, "m_Motor");
        transfer.Transfer(m_UseLimits, "m_UseLimits");
        transfer.Align();
        transfer.Transfer(m_AngleLimits, "m_AngleLimits");
    }

private:
    b2RevoluteJoint* Revolute() const { return static_cast<b2RevoluteJoint*>(m_Joint); }

    bool m_UseMotor = false;
    JointMotor2D m_Motor;
    bool m_UseLimits = false;
    JointAngleLimits2D m_AngleLimits;
};

class WheelJoint2D : public AnchoredJoint2D
{
    DECLARE_NATIVE_CLASS(WheelJoint2D, AnchoredJoint2D, WheelJoint2D)
public:
    explicit WheelJoint2D(MemLabelId label) : AnchoredJoint2D(label) {}

    void AwakeAfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void CreateJoint() override;

    const JointSuspension2D& GetSuspension() const { return m_Suspension; }
    void SetSuspension(const JointSuspension2D& suspension);
    bool GetUseMotor() const { return m_UseMotor; }
    void SetUseMotor(bool value);
    const JointMotor2D& GetMotor() const { return m_Motor; }
    void SetMotor(const JointMotor2D& motor);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Suspension, "m_Suspension");
        transfer.Transfer(m_UseMotor, "m_UseMotor");
        transfer.Align();
        transfer.Transfer(m_Motor, "m_Motor");
    }

private:
    b2WheelJoint* Wheel() const { return static_cast<b2WheelJoint*>(m_Joint); }

    JointSuspension2D m_Suspension;
    bool m_UseMotor = false;
    JointMotor2D m_Motor;
};

class TargetJoint2D : public Joint2D
{
    DECLARE_NATIVE_CLASS(TargetJoint2D, Joint2D, TargetJoint2D)
public:
    explicit TargetJoint2D(MemLabelId label) : Joint2D(label) { m_EnableCollision = true; }

    void AwakeAfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void ResetWithSmartDefaults() override;
    void CreateJoint() override;
    bool UsesReversedBodies() const override { return true; }
    bool UsesConnectedBody() const override { return false; }

    const Vector2f& GetAnchor() const { return m_Anchor; }
    void SetAnchor(const Vector2f& anchor);
    const Vector2f& GetTarget() const { return m_Target; }
    void SetTarget(const Vector2f& target);
    bool GetAutoConfigureTarget() const { return m_AutoConfigureTarget; }
    void SetAutoConfigureTarget(bool value) { m_AutoConfigureTarget = value; }
    float GetMaxForce() const { return m_MaxForce; }
    void SetMaxForce(float value);
    float GetDampingRatio() const { return m_DampingRatio; }
    void SetDampingRatio(float value);
    float GetFrequency() const { return m_Frequency; }
    void SetFrequency(float value);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Anchor, "m_Anchor");
        transfer.Transfer(m_Target, "m_Target");
        transfer.Transfer(m_AutoConfigureTarget, "m_AutoConfigureTarget");
        transfer.Align();
        transfer.Transfer(m_MaxForce, "m_MaxForce");
        transfer.Transfer(m_DampingRatio, "m_DampingRatio");
        transfer.Transfer(m_Frequency, "m_Frequency");
    }

private:
    b2MouseJoint* Mouse() const { return static_cast<b2MouseJoint*>(m_Joint); }
    void ApplySpring();

    Vector2f m_Anchor = Vector2f(0.0f, 0.0f);
    Vector2f m_Target = Vector2f(0.0f, 0.0f);
    bool m_AutoConfigureTarget = true;
    float m_MaxForce = 10000.0f;
    float m_DampingRatio = 1.0f;
    float m_Frequency = 5.0f;
};

// The joint whose library joint this is (its user data), or null (the rigid bodies' constraint
// joints carry none).
inline Joint2D* GetLibraryJointComponent(b2Joint* joint)
{
    return joint != nullptr ? reinterpret_cast<Joint2D*>(joint->GetUserData().pointer) : nullptr;
}
