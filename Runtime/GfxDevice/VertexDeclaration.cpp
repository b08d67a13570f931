#include "Runtime/GfxDevice/VertexDeclaration.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace
{
const size_t kNotFound = static_cast<size_t>(-1);
constexpr uint32_t kGfxHashSeed = 0x8F37154B;

const VertexChannelsInfo& EmptyKey()
{
    static const VertexChannelsInfo empty = [] {
        VertexChannelsInfo k;
        std::memset(&k, 0xFE, sizeof(k));
        return k;
    }();
    return empty;
}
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

VertexDeclarationCache::Table::Table(size_t capacity) : keys(capacity, EmptyKey()), values(capacity)
{
    for (std::atomic<VertexDeclaration*>& v : values)
        v.store(nullptr, std::memory_order_relaxed);
}

size_t VertexDeclarationCache::Table::Slot(const VertexChannelsInfo& key) const
{
    const size_t mask = keys.size() - 1;
    size_t i = GfxGenericHash(&key, sizeof(key)) & mask;
    for (size_t probes = 0; probes < keys.size(); ++probes, i = (i + 1) & mask)
        if (keys[i] == key || keys[i] == EmptyKey())
            return i;
    return kNotFound;
}

size_t VertexDeclarationCache::Table::Find(const VertexChannelsInfo& key) const
{
    const size_t i = Slot(key);
    return i != kNotFound && keys[i] == key ? i : kNotFound;
}

VertexDeclarationCache::VertexDeclarationCache(bool useDoubleCache) : m_UseDoubleCache(useDoubleCache), m_Table(new Table(32)) {}

VertexDeclarationCache::~VertexDeclarationCache()
{
    delete m_Table.load();
    ReleaseRetiredTables();
}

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
    // Lock-free read; a key whose value is still null is being created by another thread.
    Table* table = m_Table.load(std::memory_order_acquire);
    size_t i = table->Find(key);
    if (i != kNotFound)
        if (VertexDeclaration* found = table->values[i].load(std::memory_order_acquire))
            return found;
    std::lock_guard<std::mutex> guard(m_WriterLock);
    table = m_Table.load(std::memory_order_acquire);
    i = table->Find(key);
    if (i != kNotFound && table->values[i].load(std::memory_order_acquire) != nullptr)
        return table->values[i].load(std::memory_order_acquire);
    if ((table->count + 1) * 2 > table->keys.size())
    {
        // Grow by replacement: readers still probing the old table find everything it held.
        size_t capacity = table->keys.size();
        while ((table->count + 1) * 2 > capacity)
            capacity *= 2;
        Table* grown = new Table(capacity);
        for (size_t k = 0; k < table->keys.size(); ++k)
        {
            if (table->keys[k] == EmptyKey())
                continue;
            const size_t slot = grown->Slot(table->keys[k]);
            grown->keys[slot] = table->keys[k];
            grown->values[slot].store(table->values[k].load(std::memory_order_relaxed), std::memory_order_relaxed);
            ++grown->count;
        }
        m_Retired.push_back(table);
        m_Table.store(grown, std::memory_order_release);
        table = grown;
    }
    const size_t slot = table->Slot(key);
    VertexDeclaration* created = CreateVertexDeclaration(key);
    // The value is published after the key: a reader sees the entry absent or complete.
    table->values[slot].store(nullptr, std::memory_order_relaxed);
    table->keys[slot] = key;
    table->values[slot].store(created, std::memory_order_release);
    ++table->count;
    return created;
}

void VertexDeclarationCache::Clear()
{
    for (auto& entry : m_Map)
        DestroyVertexDeclaration(entry.second);
    m_Map.clear();
    std::lock_guard<std::mutex> guard(m_WriterLock);
    Table* table = m_Table.load(std::memory_order_acquire);
    for (size_t k = 0; k < table->keys.size(); ++k)
        if (VertexDeclaration* d = table->values[k].load(std::memory_order_relaxed))
            DestroyVertexDeclaration(d);
    m_Table.store(new Table(32), std::memory_order_release);
    delete table;
}

void VertexDeclarationCache::ReleaseRetiredTables()
{
    for (Table* t : m_Retired)
        delete t;
    m_Retired.clear();
}

size_t VertexDeclarationCache::GetTableCapacity() const
{
    return m_Table.load(std::memory_order_acquire)->keys.size();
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
