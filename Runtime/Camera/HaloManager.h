#pragma once
// The halo list: one entry per light that draws a halo, with what the halo pass needs (position
// source, packed colour, layer mask, size). The halo pass itself reads the entries.

#include <cstdint>
#include <vector>

class Light;
class Transform;

struct HaloEntry
{
    int32_t handle = 0;
    Transform* transform = nullptr;
    uint32_t color = 0; // packed RGBA, red lowest
    uint32_t layerMask = 0;
    Light* light = nullptr;
    float size = 0.0f;
};

class HaloManager
{
public:
    // A new entry; answers its handle (never 0).
    int32_t AddHalo();
    void RemoveHalo(int32_t handle);
    // Null when the handle is not listed.
    HaloEntry* GetHalo(int32_t handle);
    const std::vector<HaloEntry>& GetHalos() const { return m_Halos; }

private:
    std::vector<HaloEntry> m_Halos;
    int32_t m_NextHandle = 1;
};

HaloManager& GetHaloManager();
