#pragma once
// LightManager: the list of active lights that culling walks. A light is linked in at the front and
// readers walk from the oldest, so lights are visited in registration order. The light component
// builds on RegisteredLight: it owns its settings block and links itself while it is active and
// enabled.

#include <cstdint>

class LightSettingsBlock;
class Transform;

class RegisteredLight
{
public:
    virtual ~RegisteredLight();
    // The light's current settings (the culling takes a reference).
    virtual LightSettingsBlock* GetLightSettings() const = 0;
    // The culling mask of the scene holding the light.
    virtual uint64_t GetLightSceneCullingMask() const { return 0x8000000000000000ull; }
    // Whether the light's settings apply on the given rendering path.
    virtual bool IsActiveForRenderingPath(int32_t path) const
    {
        (void)path;
        return true;
    }
    virtual int32_t GetLightInstanceID() const { return 0; }
    // The light's transform (null: the light never moves) and the refresh of its cached matrices
    // and settings after it moved.
    virtual Transform* GetLightTransform() const { return nullptr; }
    virtual void RefreshAfterTransformChange() {}
    bool IsInLightManager() const { return m_Previous != nullptr; }

private:
    friend class LightManager;
    RegisteredLight* m_Next = nullptr;
    RegisteredLight* m_Previous = nullptr;
};

class LightManager
{
public:
    LightManager();
    ~LightManager();
    LightManager(const LightManager&) = delete;
    LightManager& operator=(const LightManager&) = delete;

    // Links the light at the front (unlinking it first when linked).
    void AddLight(RegisteredLight* light);
    // Unlinks the light when linked.
    void RemoveLight(RegisteredLight* light);
    size_t GetLightCount() const { return m_Count; }
    // False for an unregistered light; else whether its transform has not moved since the last
    // UpdateChangedLights.
    bool IsLightTransformUnchanged(const RegisteredLight& light) const;
    // Refreshes every light whose transform moved, and forgets the changes.
    void UpdateChangedLights();
    // Oldest first.
    template<class F>
    void ForEachLight(F&& f) const
    {
        for (RegisteredLight* l = m_Head.m_Previous; l != &m_Head; l = l->m_Previous)
            f(*l);
    }

private:
    class Head : public RegisteredLight
    {
    public:
        LightSettingsBlock* GetLightSettings() const override { return nullptr; }
    };
    Head m_Head;
    size_t m_Count = 0;
    int32_t m_SystemTRS = -1; // "LightManager::kSystemTRS"
    void SetInterest(RegisteredLight& light, bool interested);
};

LightManager* GetLightManagerPtr();
void InitializeLightManager();
void CleanupLightManager();
