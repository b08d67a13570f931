#include "game/serializer/objects/AssetBlobStore.h"

#include <cstddef>

#include "game/serializer/objects/EngineHooks.h"

int32_t AssetBlobStore::TryGetIndex(int32_t instanceId) const
{
    auto it = m_IndexById.find(instanceId);
    return it != m_IndexById.end() ? it->second : 0;
}

int32_t AssetBlobStore::Add(int32_t instanceId)
{
    if (const int32_t index = TryGetIndex(instanceId))
        return index;
    m_Ids.push_back(instanceId);
    const int32_t index = static_cast<int32_t>(m_Ids.size());
    m_IndexById[instanceId] = index;
    return index;
}

Object* AssetBlobStore::GetObject(int32_t index) const
{
    if (index < 1 || index > GetCount())
        return nullptr;
    return EngineHooks::ObjectFromInstanceId(m_Ids[static_cast<std::size_t>(index - 1)]);
}

void AssetBlobStore::SetInstance(int32_t index, int32_t instanceId)
{
    if (index < 1 || index > GetCount())
        return;
    int32_t& slot = m_Ids[static_cast<std::size_t>(index - 1)];
    m_IndexById.erase(slot);
    slot = instanceId;
    m_IndexById[instanceId] = index;
}
