#include "Runtime/Camera/FlareManager.h"

#include <algorithm>

int32_t FlareManager::AddFlare(int32_t hierarchyIndex)
{
    size_t i = 0;
    while (i < m_Slots.size() && m_Slots[i].used)
        ++i;
    if (i == m_Slots.size())
        m_Slots.emplace_back();
    m_Slots[i] = FlareSlot();
    m_Slots[i].used = true;
    m_Slots[i].hierarchyIndex = hierarchyIndex;
    return static_cast<int32_t>(i);
}

void FlareManager::UpdateFlare(int32_t slot, int32_t flare, Transform* transform, bool directional, const ColorRGBAf& color,
                               uint32_t layerMask, uint32_t ignoredLayers, float brightness, float fadeSpeed)
{
    if (slot < 0 || static_cast<size_t>(slot) >= m_Slots.size())
        return;
    FlareSlot& s = m_Slots[static_cast<size_t>(slot)];
    s.flare = flare;
    s.transform = transform;
    s.directional = directional;
    s.color = color;
    s.layerMask = layerMask;
    s.ignoredLayers = ignoredLayers;
    s.brightness = brightness;
    s.fadeSpeed = fadeSpeed;
}

void FlareManager::DeleteFlare(int32_t slot)
{
    if (slot < 0 || static_cast<size_t>(slot) >= m_Slots.size())
        return;
    m_Slots[static_cast<size_t>(slot)].transform = nullptr;
    m_Slots[static_cast<size_t>(slot)].used = false;
}

const FlareSlot* FlareManager::GetSlot(int32_t slot) const
{
    return slot >= 0 && static_cast<size_t>(slot) < m_Slots.size() ? &m_Slots[static_cast<size_t>(slot)] : nullptr;
}

size_t FlareManager::GetUsedCount() const
{
    return static_cast<size_t>(std::count_if(m_Slots.begin(), m_Slots.end(), [](const FlareSlot& s) { return s.used; }));
}

FlareManager& GetFlareManager()
{
    static FlareManager manager;
    return manager;
}
