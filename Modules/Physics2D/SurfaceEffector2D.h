#pragma once
// SurfaceEffector2D: drives the bodies touching its surface along the surface at a target speed (a
// conveyor belt), and can switch friction and bounce off for those contacts.

#include "Modules/Physics2D/Effector2D.h"

class SurfaceEffector2D : public Effector2D
{
    DECLARE_NATIVE_CLASS(SurfaceEffector2D, Effector2D, SurfaceEffector2D)
public:
    explicit SurfaceEffector2D(MemLabelId label) : Effector2D(label) {}

    void CheckConsistency() override;
    void Reset() override;
    void OnContactBegin(EffectorContact& record) override;
    void ApplyEffector(float timeStep) override;
    bool SuitsTriggerColliders() const override { return false; }
    bool SuitsSolidColliders() const override { return true; }

    float GetSpeed() const { return m_Speed; }
    void SetSpeed(float value);
    float GetSpeedVariation() const { return m_SpeedVariation; }
    void SetSpeedVariation(float value);
    float GetForceScale() const { return m_ForceScale; }
    void SetForceScale(float value);
    bool GetUseContactForce() const { return m_UseContactForce; }
    void SetUseContactForce(bool value) { m_UseContactForce = value; }
    bool GetUseFriction() const { return m_UseFriction; }
    void SetUseFriction(bool value);
    bool GetUseBounce() const { return m_UseBounce; }
    void SetUseBounce(bool value);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Speed, "m_Speed");
        transfer.Transfer(m_SpeedVariation, "m_SpeedVariation");
        transfer.Transfer(m_ForceScale, "m_ForceScale");
        transfer.Transfer(m_UseContactForce, "m_UseContactForce");
        transfer.Transfer(m_UseFriction, "m_UseFriction");
        transfer.Transfer(m_UseBounce, "m_UseBounce");
        transfer.Align();
    }

private:
    // Friction and restitution of every recorded contact from the two switches.
    void RemixRecordedContacts();

    EffectorRandom m_Random;
    float m_Speed = 1.0f;
    float m_SpeedVariation = 0.0f;
    float m_ForceScale = 0.1f;
    bool m_UseContactForce = false;
    bool m_UseFriction = true;
    bool m_UseBounce = true;
};
