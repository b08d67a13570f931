#include "Runtime/Camera/LightManager.h"

#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"

namespace
{
LightManager* g_LightManager = nullptr;
} // namespace

LightManager::LightManager()
{
    // Position, rotation and scale changes of a light's transform mark it for the lazy refresh.
    m_SystemTRS = GetTransformChangeDispatch().RegisterSystem("LightManager::kSystemTRS", 7);
}

LightManager::~LightManager()
{
    while (m_First != nullptr)
        RemoveLight(m_First);
    if (m_SystemTRS >= 0)
        GetTransformChangeDispatch().UnregisterSystem(&m_SystemTRS);
}

void LightManager::SetInterest(Light& light, bool interested)
{
    Transform* transform = light.GetLightTransform();
    if (transform == nullptr || m_SystemTRS < 0)
        return;
    const TransformAccess access = transform->GetTransformAccess();
    if (access.hierarchy != nullptr)
        GetTransformChangeDispatch().SetSystemInterested(*access.hierarchy, access.index, m_SystemTRS, interested);
}

bool LightManager::IsLightTransformUnchanged(const Light& light) const
{
    if (!light.IsInLightList())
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
    ForEachLight([&](Light& light) {
        Transform* transform = light.GetLightTransform();
        if (transform == nullptr)
            return;
        const TransformAccess access = transform->GetTransformAccessNoFence();
        for (const TransformAccess& c : changed)
            if (c.hierarchy == access.hierarchy && c.index == access.index)
            {
                light.OnTransformChanged();
                return;
            }
    });
}

void LightManager::AddLight(Light* light)
{
    if (light->IsInLightList())
        return;
    light->m_ListPrevious = m_Last;
    light->m_ListNext = nullptr;
    light->m_InLightList = true;
    if (m_Last != nullptr)
        m_Last->m_ListNext = light;
    else
        m_First = light;
    m_Last = light;
    ++m_Count;
    SetInterest(*light, true);
    for (LightCallback callback : m_Added)
        callback(*light);
}

void LightManager::RemoveLight(Light* light)
{
    if (!light->IsInLightList())
        return;
    (light->m_ListPrevious != nullptr ? light->m_ListPrevious->m_ListNext : m_First) = light->m_ListNext;
    (light->m_ListNext != nullptr ? light->m_ListNext->m_ListPrevious : m_Last) = light->m_ListPrevious;
    light->m_ListPrevious = light->m_ListNext = nullptr;
    light->m_InLightList = false;
    --m_Count;
    SetInterest(*light, false);
    for (LightCallback callback : m_Removed)
        callback(*light);
}

void LightManager::NotifyLightChanged(Light& light)
{
    for (LightCallback callback : m_Changed)
        callback(light);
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
