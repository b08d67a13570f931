#include "Runtime/Allocator/PointerSet.h"

#include <cstdlib>

PointerSet::~PointerSet() { std::free(m_Table); }

size_t PointerSet::Slot(uintptr_t key) const
{
    // Blocks of one 256-byte span map to consecutive slots (one per 16-byte granule, 16 slots: two
    // cache lines of the table) from a start scattered by the span's number: blocks allocated or
    // freed together then share cache lines of the table, where a fully scattered slot costs a
    // cache miss per operation on large sets. Wider spans (a page) overlap each other so much that
    // linear probing walks long runs.
    uint64_t granule = static_cast<uint64_t>(key) >> 4;
    uint64_t span = granule >> 4;
    uint64_t start = span * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>((start ^ (start >> 29)) + (granule & 15)) & (m_Capacity - 1);
}

bool PointerSet::Rehash(size_t newCapacity)
{
    uintptr_t* table = static_cast<uintptr_t*>(std::calloc(newCapacity, sizeof(uintptr_t)));
    if (table == nullptr)
        return false;
    uintptr_t* old = m_Table;
    size_t oldCapacity = m_Capacity;
    m_Table = table;
    m_Capacity = newCapacity;
    m_Deleted = 0;
    for (size_t i = 0; i < oldCapacity; ++i)
    {
        uintptr_t k = old[i];
        if (k == kEmpty || k == kDeleted)
            continue;
        size_t s = Slot(k);
        while (m_Table[s] != kEmpty)
            s = (s + 1) & (m_Capacity - 1);
        m_Table[s] = k;
    }
    std::free(old);
    return true;
}

bool PointerSet::Insert(const void* p)
{
    uintptr_t key = reinterpret_cast<uintptr_t>(p);
    if ((m_Count + m_Deleted + 1) * 2 > m_Capacity)
    {
        size_t want = m_Capacity == 0 ? 256 : m_Capacity;
        while ((m_Count + 1) * 4 > want)
            want *= 2;
        if (!Rehash(want))
            return false;
    }
    // Live block addresses are unique, so the first free slot (empty or deleted) will do.
    size_t s = Slot(key);
    while (m_Table[s] != kEmpty && m_Table[s] != kDeleted)
    {
        if (m_Table[s] == key)
            return true;
        s = (s + 1) & (m_Capacity - 1);
    }
    if (m_Table[s] == kDeleted)
        --m_Deleted;
    m_Table[s] = key;
    ++m_Count;
    return true;
}

bool PointerSet::Erase(const void* p)
{
    if (m_Capacity == 0)
        return false;
    uintptr_t key = reinterpret_cast<uintptr_t>(p);
    size_t s = Slot(key);
    while (m_Table[s] != kEmpty)
    {
        if (m_Table[s] == key)
        {
            --m_Count;
            const size_t mask = m_Capacity - 1;
            if (m_Table[(s + 1) & mask] == kEmpty)
            {
                // End of a probe chain: this slot and the deleted ones before it become empty.
                m_Table[s] = kEmpty;
                size_t b = (s - 1) & mask;
                while (m_Table[b] == kDeleted)
                {
                    m_Table[b] = kEmpty;
                    --m_Deleted;
                    b = (b - 1) & mask;
                }
            }
            else
            {
                m_Table[s] = kDeleted;
                ++m_Deleted;
            }
            // Give memory back when the set has shrunk a lot.
            if (m_Capacity > 1024 && m_Count * 16 < m_Capacity)
                Rehash(m_Capacity / 4);
            return true;
        }
        s = (s + 1) & (m_Capacity - 1);
    }
    return false;
}

bool PointerSet::Contains(const void* p) const
{
    if (m_Capacity == 0)
        return false;
    uintptr_t key = reinterpret_cast<uintptr_t>(p);
    if (key == kEmpty || key == kDeleted)
        return false;
    size_t s = Slot(key);
    while (m_Table[s] != kEmpty)
    {
        if (m_Table[s] == key)
            return true;
        s = (s + 1) & (m_Capacity - 1);
    }
    return false;
}
