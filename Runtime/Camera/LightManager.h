#pragma once
// LightManager: the list of active lights that culling walks, in registration order. A light is in
// the list exactly while it is active and enabled. Lights follow their transforms lazily: a moved
// light is marked through the transform change system "LightManager::kSystemTRS" and refreshed
// when the changed lights are processed. Listeners hear of every added, removed and changed light.

#include <cstddef>
#include <cstdint>
#include <vector>

class Light;

class LightManager
{
public:
    typedef void (*LightCallback)(Light& light);

    LightManager();
    ~LightManager();
    LightManager(const LightManager&) = delete;
    LightManager& operator=(const LightManager&) = delete;

    // Appends the light (once) and takes interest in its transform's moves.
    void AddLight(Light* light);
    // Unlinks the light when linked.
    void RemoveLight(Light* light);
    size_t GetLightCount() const { return m_Count; }
    // False for an unregistered light; else whether its transform has not moved since the last
    // UpdateChangedLights.
    bool IsLightTransformUnchanged(const Light& light) const;
    // Refreshes every light whose transform moved, and forgets the changes.
    void UpdateChangedLights();
    // Oldest first.
    template<class F>
    void ForEachLight(F&& f) const;

    void AddLightAddedListener(LightCallback callback) { m_Added.push_back(callback); }
    void AddLightRemovedListener(LightCallback callback) { m_Removed.push_back(callback); }
    void AddLightChangedListener(LightCallback callback) { m_Changed.push_back(callback); }
    void NotifyLightChanged(Light& light);

private:
    void SetInterest(Light& light, bool interested);

    Light* m_First = nullptr;
    Light* m_Last = nullptr;
    size_t m_Count = 0;
    int32_t m_SystemTRS = -1; // "LightManager::kSystemTRS"
    std::vector<LightCallback> m_Added;
    std::vector<LightCallback> m_Removed;
    std::vector<LightCallback> m_Changed;
};

LightManager* GetLightManagerPtr();
void InitializeLightManager();
void CleanupLightManager();

#include "Runtime/Camera/Light.h"

template<class F>
void LightManager::ForEachLight(F&& f) const
{
    for (Light* l = m_First; l != nullptr;)
    {
        Light* next = l->m_ListNext;
        f(*l);
        l = next;
    }
}
