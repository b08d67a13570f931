#include "Runtime/Graphics/GISettings.h"

namespace
{
LightmapBakeTypeSupportQuery g_BakeTypeQuery = nullptr;

bool RealtimeBakeSupported()
{
    bool supported = false;
    if (g_BakeTypeQuery != nullptr)
        g_BakeTypeQuery(4, &supported);
    return supported;
}
} // namespace

void SetLightmapBakeTypeSupportQuery(LightmapBakeTypeSupportQuery query)
{
    g_BakeTypeQuery = query;
}

bool GISettings::IsRealtimeGIEnabled(const GISettings& settings)
{
    const bool supported = RealtimeBakeSupported();
    return supported && settings.m_EnableRealtimeLightmaps;
}

bool GISettings::IsEnvironmentLightingRealtime(const GISettings& settings)
{
    const bool supported = RealtimeBakeSupported();
    return supported && settings.m_EnableRealtimeLightmaps && (settings.m_EnvironmentLightingMode == 0 || !settings.m_EnableBakedLightmaps);
}
