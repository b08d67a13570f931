#include "Runtime/Camera/LightManager.h"

#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"

namespace
{
LightManager* g_LightManager = nullptr;
} // namespace

RegisteredLight::~RegisteredLight()
{
    // A light destroyed while linked leaves the list.
    if (m_Previous != nullptr && m_Next != nullptr && m_Next != this)
    {
        m_Previous->m_Next = m_Next;
        m_Next->m_Previous = m_Previous;
    }
    m_Previous = m_Next = nullptr;
}

LightManager::LightManager()
{
    m_Head.m_Next = &m_Head;
    m_Head.m_Previous = &m_Head;
    // Position, rotation and scale changes of a light's transform mark it for the lazy refresh.
    m_SystemTRS = GetTransformChangeDispatch().RegisterSystem("LightManager::kSystemTRS", 7);
}

LightManager::~LightManager()
{
    while (m_Head.m_Next != &m_Head)
        RemoveLight(m_Head.m_Next);
    m_Head.m_Next = m_Head.m_Previous = nullptr;
    if (m_SystemTRS >= 0)
        GetTransformChangeDispatch().UnregisterSystem(&m_SystemTRS);
}

void LightManager::SetInterest(RegisteredLight& light, bool interested)
{
    Transform* transform = light.GetLightTransform();
    if (transform == nullptr || m_SystemTRS < 0)
        return;
    const TransformAccess access = transform->GetTransformAccess();
    if (access.hierarchy != nullptr)
        GetTransformChangeDispatch().SetSystemInterested(*access.hierarchy, access.index, m_SystemTRS, interested);
}

bool LightManager::IsLightTransformUnchanged(const RegisteredLight& light) const
{
    if (light.m_Previous == nullptr)
        return false;
    Transform* transform = light.GetLightTransform();
    if (transform == nullptr || m_SystemTRS < 0)
        return true;
    const TransformAccess access = transform->GetTransformAccess();
    return access.hierarchy == nullptr || (access.hierarchy->changed[access.index] & (1ull << m_SystemTRS)) == 0;
}

void LightManager::UpdateChangedLights()
{
    if (m_SystemTRS < 0)
        return;
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    GetTransformChangeDispatch().GetChangedTransforms(m_SystemTRS, changed);
    if (changed.empty())
        return;
    // Match the changed transforms to the registered lights (few lights; a plain walk).
    ForEachLight([&](RegisteredLight& light) {
        Transform* transform = light.GetLightTransform();
        if (transform == nullptr)
            return;
        const TransformAccess access = transform->GetTransformAccessNoFence();
        for (const TransformAccess& c : changed)
            if (c.hierarchy == access.hierarchy && c.index == access.index)
            {
                light.RefreshAfterTransformChange();
                return;
            }
    });
}

void LightManager::AddLight(RegisteredLight* light)
{
    RemoveLight(light);
    light->m_Next = m_Head.m_Next;
    light->m_Previous = &m_Head;
    m_Head.m_Next->m_Previous = light;
    m_Head.m_Next = light;
    ++m_Count;
    SetInterest(*light, true);
}

void LightManager::RemoveLight(RegisteredLight* light)
{
    if (light->m_Previous == nullptr)
        return;
    light->m_Previous->m_Next = light->m_Next;
    light->m_Next->m_Previous = light->m_Previous;
    light->m_Previous = light->m_Next = nullptr;
    --m_Count;
    SetInterest(*light, false);
}

LightManager* GetLightManagerPtr()
{
    return g_LightManager;
}

void InitializeLightManager()
{
    if (g_LightManager == nullptr)
        g_LightManager = new LightManager();
}

void CleanupLightManager()
{
    delete g_LightManager;
    g_LightManager = nullptr;
}
