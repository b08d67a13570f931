#pragma once
// AreaEffector2D: pushes every dynamic body whose colliders touch its collider with a force of a set
// direction and size (once per body and step), with optional linear and angular drag.

#include "Modules/Physics2D/Effector2D.h"

class AreaEffector2D : public Effector2D
{
    DECLARE_NATIVE_CLASS(AreaEffector2D, Effector2D, AreaEffector2D)
public:
    explicit AreaEffector2D(MemLabelId label) : Effector2D(label) {}

    void CheckConsistency() override;
    void Reset() override;
    void ApplyEffector(float timeStep) override;
    bool SuitsTriggerColliders() const override { return true; }
    bool SuitsSolidColliders() const override { return false; }

    float GetForceAngle() const { return m_ForceAngle; }
    void SetForceAngle(float value);
    bool GetUseGlobalAngle() const { return m_UseGlobalAngle; }
    void SetUseGlobalAngle(bool value) { m_UseGlobalAngle = value; }
    float GetForceMagnitude() const { return m_ForceMagnitude; }
    void SetForceMagnitude(float value);
    float GetForceVariation() const { return m_ForceVariation; }
    void SetForceVariation(float value);
    float GetDrag() const { return m_Drag; }
    void SetDrag(float value);
    float GetAngularDrag() const { return m_AngularDrag; }
    void SetAngularDrag(float value);
    int32_t GetForceTarget() const { return m_ForceTarget; }
    void SetForceTarget(int32_t value) { m_ForceTarget = value; }
    const EffectorRandom& GetRandom() const { return m_Random; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.SetVersion(2);
        transfer.Transfer(m_UseGlobalAngle, "m_UseGlobalAngle");
        transfer.Align();
        transfer.Transfer(m_ForceAngle, "m_ForceAngle");
        transfer.Transfer(m_ForceMagnitude, "m_ForceMagnitude");
        transfer.Transfer(m_ForceVariation, "m_ForceVariation");
        transfer.Transfer(m_ForceTarget, "m_ForceTarget");
        transfer.Transfer(m_Drag, "m_Drag");
        transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    }

private:
    EffectorRandom m_Random;
    float m_ForceAngle = 0.0f;
    float m_ForceMagnitude = 10.0f;
    float m_ForceVariation = 0.0f;
    float m_Drag = 0.0f;
    float m_AngularDrag = 0.0f;
    int32_t m_ForceTarget = 0;
    bool m_UseGlobalAngle = false;
};
