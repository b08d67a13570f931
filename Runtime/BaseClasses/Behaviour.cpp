// Behaviour: the enabled flag and the registration rule.

#include "Runtime/BaseClasses/Behaviour.h"

#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/GameObject.h"

bool Behaviour::IsGameObjectActive() const
{
    return m_GameObject != nullptr && m_GameObject->IsActive();
}

void Behaviour::SetEnabled(bool enabled)
{
    if ((m_Enabled != 0) == enabled)
        return;
    m_Enabled = enabled ? 1 : 0;
    UpdateEnabledState(IsGameObjectActive());
}

void Behaviour::UpdateEnabledState(bool active)
{
    if (active)
    {
        const bool enabled = m_Enabled != 0;
        if (enabled == (m_IsAdded != 0))
            return;
        if (enabled)
        {
            m_IsAdded = 1;
            AddToManager();
        }
        else
        {
            m_IsAdded = 0;
            RemoveFromManager();
        }
    }
    else if (m_IsAdded != 0)
    {
        m_IsAdded = 0;
        RemoveFromManager();
    }
}

void Behaviour::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    UpdateEnabledState(IsGameObjectActive());
}

void Behaviour::Deactivate(int32_t mode)
{
    (void)mode;
    if (m_IsAdded != 0)
    {
        m_IsAdded = 0;
        RemoveFromManager();
    }
}

void BindBehaviourClasses()
{
    NativeClassBinding b;
    b.factory = &ProduceNothing;
    b.size = sizeof(Behaviour);
    b.callbacks.staticInitialize = &CreateBehaviourManagers;
    b.callbacks.cleanup = &DestroyBehaviourManagers;
    BindNativeClass(NativeType::Behaviour, b);
}
