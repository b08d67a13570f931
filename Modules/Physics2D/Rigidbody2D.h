#pragma once
// Rigidbody2D: puts a game object under 2D physics. It owns one library body in the world of the
// object's scene; every collider on the object or below it without a nearer rigid body becomes
// fixtures of that body. Settings are pushed into the body at once; the pose state is what the
// world step and the per-frame interpolation read and write.

#include <box2d/box2d.h>

#include <cstdint>

#include "Modules/Physics2D/PhysicsScene2D.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Math/Vector2.h"

class PhysicsMaterial2D;
class Collider2D;

enum RigidbodyType2D : int32_t
{
    kRigidbodyDynamic = 0,
    kRigidbodyKinematic = 1,
    kRigidbodyStatic = 2,
};

enum RigidbodyConstraints2D : int32_t
{
    kFreezePositionX = 0x1,
    kFreezePositionY = 0x2,
    kFreezeRotation = 0x4,
};

class Rigidbody2D : public Vivov::Component
{
    DECLARE_NATIVE_CLASS(Rigidbody2D, Vivov::Component, Rigidbody2D)
public:
    explicit Rigidbody2D(MemLabelId label);
    ~Rigidbody2D() override;

    void AwakeAfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void Deactivate(int32_t mode) override;

    // ---- structure ----
    void CreateBody();
    void DestroyBody(int32_t kind);
    b2Body* GetBody() const { return m_Body; }
    // The world that holds the body is going away: forget it without touching the library.
    void ForgetBody()
    {
        m_Body = nullptr;
        m_FreezeJointX = m_FreezeJointY = nullptr;
        m_Scene = nullptr;
        m_Parent = nullptr;
        m_Pose.interpolationSlot = -1;
    }
    PhysicsScene2D* GetScene() const { return m_Scene; }
    Rigidbody2D* GetParentRigidbody() const { return m_Parent; }
    void FindParentRigidbody(const Rigidbody2D* exclude);
    static Rigidbody2D* FindRigidbodyForGameObject(GameObject* gameObject, const Rigidbody2D* exclude);
    int GetAttachedColliders(std::vector<Collider2D*>& out) const;
    void RefreshAttachedColliders();
    void ReattachColliders();
    void RefreshChildRigidbodies();
    void UpdateDepthList();
    void ResetPoses();
    void ApplyConstraints(bool removeOnly);
    // The mass rule over the body's fixtures.
    void ResetMassData();
    void UpdateAfterTeleport();
    void ApplyPendingLinearVelocity() {}
    void ApplyPendingAngularVelocity() {}
    // Every joint on the body builds its library joint again.
    void RefreshJoints();
    void ResetInvalidPose();
    // Wake a non-static body; a static one is put to sleep instead.
    void WakeBody();

    RigidbodyPoseState& GetPoseState() { return m_Pose; }

    // ---- properties ----
    int32_t GetBodyType() const { return m_BodyType; }
    void SetBodyType(int32_t type, bool force);
    bool GetSimulated() const { return m_Simulated; }
    void SetSimulated(bool value, bool fromScript);
    float GetMass() const { return m_Mass; }
    void SetMass(float mass);
    bool GetUseAutoMass() const { return m_UseAutoMass; }
    void SetUseAutoMass(bool value);
    float GetDrag() const { return m_LinearDrag; }
    void SetDrag(float value);
    float GetAngularDrag() const { return m_AngularDrag; }
    void SetAngularDrag(float value);
    float GetGravityScale() const { return m_GravityScale; }
    void SetGravityScale(float value);
    int32_t GetInterpolation() const { return m_Interpolate; }
    void SetInterpolation(int32_t mode);
    int32_t GetSleepMode() const { return m_SleepingMode; }
    void SetSleepMode(int32_t mode);
    int32_t GetCollisionDetection() const { return m_CollisionDetection; }
    void SetCollisionDetectionMode(int32_t mode);
    int32_t GetConstraints() const { return m_Constraints; }
    void SetConstraints(int32_t bits);
    bool GetUseFullKinematicContacts() const { return m_UseFullKinematicContacts; }
    void SetUseFullKinematicContacts(bool value) { m_UseFullKinematicContacts = value; }
    int32_t GetMaterialID() const { return m_Material.GetInstanceID(); }
    void SetMaterial(int32_t materialID);
    bool IsStartAsleep() const { return m_SleepingMode == 2; }

    // ---- motion ----
    Vector2f GetVelocity();
    void SetVelocity(const Vector2f& v);
    float GetAngularVelocity(); // degrees per second
    void SetAngularVelocity(float degrees);
    bool IsSleeping() const { return m_Body != nullptr && !m_Body->IsAwake(); }
    void SetAwake(bool sleep);
    void AddForce(const Vector2f& force, int mode);
    void AddRelativeForce(const Vector2f& force, int mode);
    void AddForceAtPosition(const Vector2f& force, const Vector2f& point, int mode);
    void AddTorque(float torque, int mode);
    void MoveRotation(float angleDegrees);
    void RestoreAfterMovePosition();
    void RestoreAfterMoveRotation();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.SetVersion(4);
        transfer.Transfer(m_BodyType, "m_BodyType", 0x800000);
        transfer.Transfer(m_Simulated, "m_Simulated");
        transfer.Transfer(m_UseFullKinematicContacts, "m_UseFullKinematicContacts");
        transfer.Transfer(m_UseAutoMass, "m_UseAutoMass");
        transfer.Align();
        transfer.Transfer(m_Mass, "m_Mass");
        transfer.Transfer(m_LinearDrag, "m_LinearDrag");
        transfer.Transfer(m_AngularDrag, "m_AngularDrag");
        transfer.Transfer(m_GravityScale, "m_GravityScale");
        transfer.Transfer(m_Material, "m_Material");
        transfer.Transfer(m_Interpolate, "m_Interpolate");
        transfer.Transfer(m_SleepingMode, "m_SleepingMode");
        transfer.Transfer(m_CollisionDetection, "m_CollisionDetection");
        transfer.Transfer(m_Constraints, "m_Constraints", 0xC00000);
        if constexpr (TransferFunction::kIsConvertingRead)
        {
            if (transfer.IsVersionAtMost(1))
            {
                bool fixedAngle = false;
                transfer.Transfer(fixedAngle, "m_FixedAngle");
                if (transfer.LastFieldFound())
                    m_Constraints = fixedAngle ? (m_Constraints | kFreezeRotation) : (m_Constraints & ~kFreezeRotation);
            }
            if (transfer.IsVersionAtMost(3))
            {
                bool isKinematic = false;
                transfer.Transfer(isKinematic, "m_IsKinematic");
                if (transfer.LastFieldFound())
                    m_BodyType = isKinematic ? kRigidbodyKinematic : kRigidbodyDynamic;
            }
        }
    }

private:
    void WakeOrSleepStatic();

    float m_Mass = 1.0f;
    float m_LinearDrag = 0.0f;
    float m_AngularDrag = 0.05f;
    float m_GravityScale = 1.0f;
    bool m_Simulated = true;
    bool m_UseAutoMass = false;
    bool m_UseFullKinematicContacts = false;
    int32_t m_Constraints = 0;
    int32_t m_Interpolate = 0;
    int32_t m_SleepingMode = 1;
    int32_t m_CollisionDetection = 0;
    int32_t m_BodyType = kRigidbodyDynamic;
    PPtr<PhysicsMaterial2D> m_Material;
    bool m_UseCustomCenterOfMass = false;
    bool m_UseCustomInertia = false;
    Vector2f m_CenterOfMass = Vector2f(0.0f, 0.0f);
    float m_Inertia = 1.0f;
    b2Body* m_Body = nullptr;
    b2Joint* m_FreezeJointX = nullptr;
    b2Joint* m_FreezeJointY = nullptr;
    RigidbodyPoseState m_Pose;
    Rigidbody2D* m_Parent = nullptr;
    PhysicsScene2D* m_Scene = nullptr;
};
