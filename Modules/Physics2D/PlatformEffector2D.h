#pragma once
// PlatformEffector2D: a one-way platform. Bodies pass through from outside its surface arc (from
// below) and land on top; friction and bounce can be switched off at its sides. Each contact is
// decided once, when it begins; a property change makes every contact begin anew.

#include "Modules/Physics2D/Effector2D.h"

class PlatformEffector2D : public Effector2D
{
    DECLARE_NATIVE_CLASS(PlatformEffector2D, Effector2D, PlatformEffector2D)
public:
    explicit PlatformEffector2D(MemLabelId label) : Effector2D(label) {}

    void CheckConsistency() override;
    void Reset() override;
    void OnContactBegin(EffectorContact& record) override;
    bool SuitsTriggerColliders() const override { return false; }
    bool SuitsSolidColliders() const override { return true; }
    void Refresh() override;

    bool GetUseOneWay() const { return m_UseOneWay; }
    void SetUseOneWay(bool value);
    bool GetUseOneWayGrouping() const { return m_UseOneWayGrouping; }
    void SetUseOneWayGrouping(bool value);
    bool GetUseSideFriction() const { return m_UseSideFriction; }
    void SetUseSideFriction(bool value);
    bool GetUseSideBounce() const { return m_UseSideBounce; }
    void SetUseSideBounce(bool value);
    float GetSurfaceArc() const { return m_SurfaceArc; }
    void SetSurfaceArc(float value);
    float GetSideArc() const { return m_SideArc; }
    void SetSideArc(float value);
    float GetRotationalOffset() const { return m_RotationalOffset; }
    void SetRotationalOffset(float value);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_RotationalOffset, "m_RotationalOffset");
        transfer.Transfer(m_UseOneWay, "m_UseOneWay");
        transfer.Transfer(m_UseOneWayGrouping, "m_UseOneWayGrouping");
        transfer.Align();
        transfer.Transfer(m_SurfaceArc, "m_SurfaceArc");
        transfer.Transfer(m_UseSideFriction, "m_UseSideFriction");
        transfer.Transfer(m_UseSideBounce, "m_UseSideBounce");
        transfer.Align();
        transfer.Transfer(m_SideArc, "m_SideArc");
    }

private:
    bool m_UseOneWay = true;
    bool m_UseOneWayGrouping = false;
    bool m_UseSideFriction = false;
    bool m_UseSideBounce = false;
    float m_SurfaceArc = 180.0f;
    float m_SideArc = 1.0f;
    float m_RotationalOffset = 0.0f;
};
