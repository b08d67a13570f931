#pragma once
// The global-illumination switches and scales of the lightmap settings ("m_GISettings"), their
// defaults and the two queries that combine them with what the script side's rendering features
// allow.

#include <cstdint>

struct GISettings
{
    int32_t m_RealtimeUpdateBudget = 8;      // not stored
    float m_RealtimeSolverParameter = 1.0f;  // not stored
    float m_BounceScale = 1.0f;
    float m_AlbedoBoost = 1.0f;
    uint32_t m_EnvironmentLightingMode = 0;  // 0 realtime, 1 baked
    float m_IndirectOutputScale = 1.0f;
    bool m_EnableBakedLightmaps = true;
    bool m_EnableRealtimeLightmaps = true;

    static const char* GetTypeString() { return "GISettings"; }

    // Each asks the script side about bake type 4 (realtime) first, on every call.
    static bool IsRealtimeGIEnabled(const GISettings& settings);
    static bool IsEnvironmentLightingRealtime(const GISettings& settings);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_BounceScale, "m_BounceScale");
        transfer.Transfer(m_IndirectOutputScale, "m_IndirectOutputScale");
        transfer.Transfer(m_AlbedoBoost, "m_AlbedoBoost");
        transfer.Transfer(m_EnvironmentLightingMode, "m_EnvironmentLightingMode");
        if constexpr (TransferFunction::kIsConvertingRead)
        {
            if (transfer.IsVersionAtMost(1))
            {
                bool dynamicEnv = true;
                transfer.Transfer(dynamicEnv, "m_DynamicEnv");
                m_EnvironmentLightingMode = dynamicEnv ? 0u : 1u;
            }
        }
        transfer.Transfer(m_EnableBakedLightmaps, "m_EnableBakedLightmaps");
        transfer.Transfer(m_EnableRealtimeLightmaps, "m_EnableRealtimeLightmaps");
        transfer.Align();
    }
};

// The script side's answer to "is this lightmap bake type supported" (writes the flag, or leaves it
// when the script side throws). Installed by the scripting layer; without it nothing is supported.
typedef void (*LightmapBakeTypeSupportQuery)(int32_t bakeType, bool* supported);
void SetLightmapBakeTypeSupportQuery(LightmapBakeTypeSupportQuery query);
