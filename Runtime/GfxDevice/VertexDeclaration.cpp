#include "Runtime/GfxDevice/VertexDeclaration.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "Runtime/GfxDevice/GfxDoubleCache.h"

namespace
{
constexpr uint32_t kGfxHashSeed = 0x8F37154B;
} // namespace

VertexDeclaration::VertexDeclaration(const VertexChannelsInfo& channels)
{
    for (int c = 0; c < kVertexChannelCount; ++c)
        if (channels.IsPresent(c) && channels.channels[c].stream < kVertexStreamCount)
            streamUsed[channels.channels[c].stream] = 1;
}

uint32_t GfxGenericHash(const void* bytes, size_t size)
{
    return XXH32(bytes, size, kGfxHashSeed);
}

bool VertexDeclarationCache::MapLess::operator()(const VertexChannelsInfo& a, const VertexChannelsInfo& b) const
{
    uint64_t wa[7], wb[7];
    std::memcpy(wa, &a, sizeof(wa));
    std::memcpy(wb, &b, sizeof(wb));
    for (int i = 6; i >= 0; --i)
        if (wa[i] != wb[i])
            return wa[i] < wb[i];
    return false;
}

struct VertexDeclarationCache::DoubleCache
{
    GfxDoubleCache<VertexChannelsInfo, VertexDeclaration*, GfxDoubleCacheConcurrencyPolicy::LocklessGet> cache;
};

VertexDeclarationCache::VertexDeclarationCache(bool useDoubleCache) : m_UseDoubleCache(useDoubleCache)
{
    if (useDoubleCache)
        m_DoubleCache = std::make_unique<DoubleCache>();
}

VertexDeclarationCache::~VertexDeclarationCache() = default;

VertexDeclaration* VertexDeclarationCache::GetVertexDeclaration(const VertexChannelsInfo& key)
{
    if (!m_UseDoubleCache)
    {
        auto it = m_Map.find(key);
        if (it != m_Map.end())
            return it->second;
        VertexDeclaration* created = CreateVertexDeclaration(key);
        m_Map.emplace(key, created);
        return created;
    }
    return m_DoubleCache->cache.Get(key, [this](const VertexChannelsInfo& k) { return CreateVertexDeclaration(k); });
}

void VertexDeclarationCache::Clear()
{
    for (auto& entry : m_Map)
        DestroyVertexDeclaration(entry.second);
    m_Map.clear();
    if (m_DoubleCache)
        m_DoubleCache->cache.Clear([this](VertexDeclaration* d) { DestroyVertexDeclaration(d); });
}

void VertexDeclarationCache::ReleaseRetiredTables()
{
    // Replaced tables go to the delayed deletion queue (or stay with the cache without one).
}

size_t VertexDeclarationCache::GetTableCapacity() const
{
    return m_DoubleCache ? m_DoubleCache->cache.GetBucketCount() : 0;
}

VertexDeclarationMRUCache::VertexDeclarationMRUCache()
{
    for (int i = 0; i < 4; ++i)
    {
        declarations[i] = nullptr;
        order[i] = 0xFF;
    }
    std::memset(keys, 0, sizeof(keys));
}
