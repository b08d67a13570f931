#pragma once
// Behaviour: a component that can be switched on and off. While it is enabled and its game object
// is active in the hierarchy it is "registered": entered in the per-frame lists of the behaviour
// managers that its subclass chooses (update, fixed update, late update). Registration follows the
// object's state through AwakeAfterLoad, SetEnabled and Deactivate, so no other bookkeeping is needed.

#include <cstdint>

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/IntrusiveList.h"

class Behaviour : public Vivov::Component
{
    DECLARE_NATIVE_CLASS(Behaviour, Vivov::Component, Behaviour)
public:
    explicit Behaviour(MemLabelId label) : Vivov::Component(label) {}
    // A behaviour must have left its managers before it is destroyed (the destruction path
    // deactivates it first).
    ~Behaviour() override = default;

    // Runs the component part, then registers or unregisters for the game object's active state.
    void AwakeAfterLoad(int32_t mode) override;
    // Leaves the managers when registered. Called when the game object becomes inactive and before a
    // component of an active game object is destroyed.
    void Deactivate(int32_t mode) override;
    bool HasEnabledFlag() const override { return true; }
    bool GetEnabled() const override { return m_Enabled != 0; }
    // Only a change of value does anything: it stores the value and re-applies the registration rule.
    void SetEnabled(bool enabled) override;

    // The per-frame operations the managers call; empty here.
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}
    // The subclass enters its list nodes in the managers it wants / unlinks every node it holds.
    virtual void AddToManager() = 0;
    virtual void RemoveFromManager() = 0;

    // The registration rule: afterwards registered == (active && enabled). The flag changes before
    // the virtual call, so a re-entrant SetEnabled sees the new state.
    void UpdateEnabledState(bool active);
    bool IsAddedToManager() const { return m_IsAdded != 0; }
    uint8_t GetEnabledRaw() const { return m_Enabled; }

    // The component part, then "m_Enabled" (UInt8, meta flags 0x101) and an alignment to 4 bytes.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Enabled, "m_Enabled", 0x101);
        transfer.Align();
    }

private:
    bool IsGameObjectActive() const;

    uint8_t m_Enabled = 1;
    uint8_t m_IsAdded = 0;
};

// Binds Behaviour's (abstract) class entry with the callbacks that create and delete the behaviour
// managers. Call before RegisterAllClasses.
void BindBehaviourClasses();
