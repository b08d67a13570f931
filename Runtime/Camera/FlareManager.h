#pragma once
// The flare slots: lights (and flare layers' cameras) that show a lens flare hold a slot here with
// what the flare pass needs. A slot is reused after it is freed.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Math/Color.h"

class Transform;

struct FlareSlot
{
    bool used = false;
    int32_t hierarchyIndex = 0;
    int32_t flare = 0; // the flare asset's instance ID
    Transform* transform = nullptr;
    bool directional = false;
    ColorRGBAf color{1, 1, 1, 1};
    uint32_t layerMask = 0;
    uint32_t ignoredLayers = 0;
    float brightness = 1.0f;
    float fadeSpeed = 3.0f;
};

class FlareManager
{
public:
    int32_t AddFlare(int32_t hierarchyIndex);
    void UpdateFlare(int32_t slot, int32_t flare, Transform* transform, bool directional, const ColorRGBAf& color, uint32_t layerMask,
                     uint32_t ignoredLayers, float brightness, float fadeSpeed);
    // Detaches the slot's transform and marks it unused.
    void DeleteFlare(int32_t slot);
    const FlareSlot* GetSlot(int32_t slot) const;
    size_t GetUsedCount() const;

private:
    std::vector<FlareSlot> m_Slots;
};

FlareManager& GetFlareManager();
