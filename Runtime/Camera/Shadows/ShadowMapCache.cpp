#include "Runtime/Camera/Shadows/ShadowMapCache.h"

#include "Runtime/Camera/Camera.h"

ShadowMapCache* ShadowMapCache::Create()
{
    return new ShadowMapCache();
}

void ShadowMapCache::Destroy(ShadowMapCache* cache)
{
    delete cache;
}

const ShadowMapResult* ShadowMapCache::Find(int32_t lightInstanceID) const
{
    auto it = m_Entries.find(lightInstanceID);
    return it != m_Entries.end() ? &it->second : nullptr;
}

bool ShadowMapCache::Insert(const ShadowMapResult& result, int32_t lightInstanceID)
{
    return m_Entries.emplace(lightInstanceID, result).second;
}

void ShadowMapCache::Clear()
{
    CameraServiceHooks& hooks = GetCameraServiceHooks();
    for (const auto& entry : m_Entries)
        if (entry.second.shadowMap != 0 && hooks.releaseTemporaryTexture != nullptr)
            hooks.releaseTemporaryTexture(entry.second.shadowMap);
    m_Entries.clear();
}
