#include "Runtime/Utilities/IndexAllocators.h"

#include <cmath>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/Hash.h"

// ---- generation-tagged identifiers ---------------------------------------------------------------

GenerationalIDAllocator::GenerationalIDAllocator(MemLabelId label) : m_Words(label), m_FreeHead(1)
{
    m_Words.push_back(kIndexMask); // index 0: the sentinel
}

GenerationalIDAllocator::~GenerationalIDAllocator()
{
    m_Words.clear_dealloc();
    m_FreeHead = 0xFFFFFFFFu;
}

uint32_t GenerationalIDAllocator::Allocate()
{
    const uint32_t a = m_FreeHead;
    if (a == m_Words.size())
        m_Words.push_back((a + 1) & kIndexMask);
    const uint32_t w = m_Words[a];
    m_FreeHead = w & kIndexMask;
    const uint32_t generation = (w + 0x1000000u) & 0xFF000000u;
    m_Words[a] = a | generation;
    return a | generation;
}

void GenerationalIDAllocator::Free(uint32_t index)
{
    index &= kIndexMask;
    if (index == 0 || index >= m_Words.size())
        return;
    m_Words[index] = (m_Words[index] & 0xFF000000u) | (m_FreeHead & kIndexMask);
    m_FreeHead = index;
}

bool GenerationalIDAllocator::IsCurrent(uint32_t handle) const
{
    const uint32_t index = handle & kIndexMask;
    return index != 0 && index < m_Words.size() && m_Words[index] == handle;
}

// ---- delayed-reuse slot table --------------------------------------------------------------------

DelayedReuseSlotTable::DelayedReuseSlotTable()
    : m_Freed(kMemDynamicArray), m_FlagColumns(kMemDynamicArray), m_DataColumns(kMemDynamicArray)
{
}

void DelayedReuseSlotTable::AddFlagColumn(uint32_t** bits, int32_t* setCount, const bool* initial)
{
    const FlagColumn c{bits, setCount, initial};
    m_FlagColumns.push_back(c);
    if (m_Capacity > 0)
        ResizeFlagColumn(c, 0, m_Capacity);
}

void DelayedReuseSlotTable::AddDataColumn(uint32_t elementSize, void** data, const void* newValue, const void* freedValue)
{
    const DataColumn c{elementSize, data, newValue, freedValue};
    m_DataColumns.push_back(c);
    if (m_Capacity > 0)
        ResizeDataColumn(c, 0, m_Capacity);
}

void DelayedReuseSlotTable::ResizeFlagColumn(const FlagColumn& c, int32_t oldCapacity, int32_t newCapacity)
{
    const size_t oldWords = (static_cast<size_t>(oldCapacity) + 31) / 32;
    const size_t newWords = (static_cast<size_t>(newCapacity) + 31) / 32;
    uint32_t* p = static_cast<uint32_t*>(ReallocWithLabel(*c.bits, newWords * 4, 16, kMemDefault, kAllocateOptionNone, "", __LINE__));
    if (newWords > oldWords)
        std::memset(p + oldWords, 0, (newWords - oldWords) * 4);
    *c.bits = p;
}

void DelayedReuseSlotTable::ResizeDataColumn(const DataColumn& c, int32_t oldCapacity, int32_t newCapacity)
{
    char* p = static_cast<char*>(ReallocWithLabel(*c.data, static_cast<size_t>(newCapacity) * c.elementSize, 16, kMemDefault,
                                                  kAllocateOptionNone, "", __LINE__));
    if (newCapacity > oldCapacity)
        std::memset(p + static_cast<size_t>(oldCapacity) * c.elementSize, 0,
                    static_cast<size_t>(newCapacity - oldCapacity) * c.elementSize);
    *c.data = p;
}

void DelayedReuseSlotTable::GrowColumns(int32_t newCapacity)
{
    for (const FlagColumn& c : m_FlagColumns)
        ResizeFlagColumn(c, m_Capacity, newCapacity);
    for (const DataColumn& c : m_DataColumns)
        ResizeDataColumn(c, m_Capacity, newCapacity);
    m_Capacity = newCapacity;
}

uint32_t DelayedReuseSlotTable::Allocate()
{
    uint32_t index;
    const size_t waiting = m_Freed.size() - m_ReadPosition;
    if (waiting > static_cast<size_t>(m_ReuseDelay < 0 ? 0 : m_ReuseDelay))
    {
        if (m_ReuseDelay == 0)
        {
            index = m_Freed.back();
            m_Freed.pop_back();
        }
        else
        {
            index = m_Freed[m_ReadPosition++];
            const size_t rest = m_Freed.size() - m_ReadPosition;
            if (m_ReadPosition >= static_cast<uint32_t>(m_ReuseDelay) && m_ReadPosition >= rest)
            {
                std::memmove(m_Freed.data(), m_Freed.data() + m_ReadPosition, rest * sizeof(uint32_t));
                m_Freed.resize_uninitialized(rest);
                m_ReadPosition = 0;
            }
        }
    }
    else
    {
        if (m_Count >= m_Capacity)
            GrowColumns(m_Capacity == 0 ? 1 : m_Capacity * 2);
        index = static_cast<uint32_t>(m_Count++);
    }

    for (const FlagColumn& c : m_FlagColumns)
    {
        uint32_t& word = (*c.bits)[index >> 5];
        const uint32_t bit = 1u << (index & 31);
        if (*c.initial)
        {
            word |= bit;
            *c.setCount += 1;
        }
        else
            word &= ~bit;
    }
    for (const DataColumn& c : m_DataColumns)
        std::memcpy(static_cast<char*>(*c.data) + static_cast<size_t>(index) * c.elementSize, c.newValue, c.elementSize);
    return index;
}

void DelayedReuseSlotTable::Free(uint32_t index)
{
    if (index >= static_cast<uint32_t>(m_Count))
        return;
    for (const FlagColumn& c : m_FlagColumns)
    {
        uint32_t& word = (*c.bits)[index >> 5];
        const uint32_t bit = 1u << (index & 31);
        if (word & bit)
        {
            *c.setCount -= 1;
            word &= ~bit;
        }
    }
    for (const DataColumn& c : m_DataColumns)
        std::memcpy(static_cast<char*>(*c.data) + static_cast<size_t>(index) * c.elementSize, c.freedValue, c.elementSize);
    m_Freed.push_back(index);
}

void DelayedReuseSlotTable::Reset()
{
    m_Freed.resize_uninitialized(0);
    m_ReadPosition = 0;
    m_Count = 0;
}

// ---- particle collision cell cache ---------------------------------------------------------------

namespace
{
// floor(v) as a signed 32-bit cell coordinate; values beyond the range (and NaN) saturate.
int32_t CellCoordinate(float v)
{
    const double f = std::floor(static_cast<double>(v));
    if (!(f >= -2147483648.0))
        return INT32_MIN;
    if (f > 2147483647.0)
        return INT32_MAX;
    return static_cast<int32_t>(f);
}
}

int CollisionCellDirectionCode(const CellVector3& d)
{
    const float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
    if (ax >= ay && ax >= az)
        return d.x > 0.0f ? 0 : 1;
    if (ay >= az)
        return d.y > 0.0f ? 2 : 3;
    return d.z > 0.0f ? 4 : 5;
}

uint64_t CollisionCellKey(const CellVector3& p, const CellVector3& d, float s)
{
    const int32_t cell[3] = {CellCoordinate(p.x / s), CellCoordinate(p.y / (4.0f * s)), CellCoordinate(p.z / s)};
    return CityHash64(cell, sizeof(cell)) ^ static_cast<uint64_t>(CollisionCellDirectionCode(d));
}

bool StoreCollisionCell(CollisionCellCache& cache, const CellVector3& position, const CellVector3& direction,
                        const CellVector3& first, const CellVector3& second, int32_t firstValue, int32_t secondValue,
                        float cellSize)
{
    const uint64_t key = CollisionCellKey(position, direction, cellSize);
    CollisionCellEntry& e = cache.insert(key, CollisionCellEntry{}).first->second;
    e.first = first;
    e.second = second;
    e.firstValue = firstValue;
    e.secondValue = secondValue;
    return true;
}

bool FindCollisionCell(const CollisionCellCache& cache, const CellVector3& position, const CellVector3& direction,
                       CellVector3* outFirst, CellVector3* outSecond, int32_t* outFirstValue, int32_t* outSecondValue,
                       float cellSize)
{
    CollisionCellCache::const_iterator it = cache.find(CollisionCellKey(position, direction, cellSize));
    if (it == cache.end())
        return false;
    *outFirst = it->second.first;
    *outSecond = it->second.second;
    *outFirstValue = it->second.firstValue;
    *outSecondValue = it->second.secondValue;
    return true;
}
