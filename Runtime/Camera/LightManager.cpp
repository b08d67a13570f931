#include "Runtime/Camera/LightManager.h"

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
}

LightManager::~LightManager()
{
    while (m_Head.m_Next != &m_Head)
        RemoveLight(m_Head.m_Next);
    m_Head.m_Next = m_Head.m_Previous = nullptr;
}

void LightManager::AddLight(RegisteredLight* light)
{
    RemoveLight(light);
    light->m_Next = m_Head.m_Next;
    light->m_Previous = &m_Head;
    m_Head.m_Next->m_Previous = light;
    m_Head.m_Next = light;
    ++m_Count;
}

void LightManager::RemoveLight(RegisteredLight* light)
{
    if (light->m_Previous == nullptr)
        return;
    light->m_Previous->m_Next = light->m_Next;
    light->m_Next->m_Previous = light->m_Previous;
    light->m_Previous = light->m_Next = nullptr;
    --m_Count;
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
