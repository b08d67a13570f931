#pragma once
// The serializer's integer-to-integer identity tables (instance id to store index, key to entry
// index): IntIntMap and its twin NativeIntIntMap, prime-sized open addressing without boxing.

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "game/serializer/OpenHashTable.h"

class IntIntMap : public SaveHashTable<int32_t, int32_t, PrimeHashPolicy>
{
    using Base = SaveHashTable<int32_t, int32_t, PrimeHashPolicy>;

public:
    // std::invalid_argument for a capacity of 0 or less.
    explicit IntIntMap(int32_t capacity)
    {
        if (capacity <= 0)
            throw std::invalid_argument("IntIntMap: capacity must be positive");
        Initialize(capacity);
    }

    // False and 0 when the map is empty or the key absent.
    bool TryGetValue(int32_t key, int32_t& value) const
    {
        const int32_t* found = Find(key);
        value = found ? *found : 0;
        return found != nullptr;
    }
    // Overwrites a present key's value and returns false; else inserts and returns true.
    // std::invalid_argument for key 0.
    bool Set(int32_t key, int32_t value)
    {
        CheckKey(key);
        return Insert(key, value, true);
    }
    // For a present key gives its stored value back through `value` and returns false; else
    // inserts `value` and returns true. std::invalid_argument for key 0.
    bool TryAdd(int32_t key, int32_t& value)
    {
        CheckKey(key);
        int32_t slot = -1;
        if (Insert(key, value, false, &slot))
            return true;
        value = m_Values[slot];
        return false;
    }
    // Whether any held key has this value (a scan of all slots).
    bool ContainsValue(int32_t value) const
    {
        for (size_t i = 0; i < m_Keys.size(); ++i)
        {
            if (m_Keys[i] != 0 && m_Values[i] == value)
                return true;
        }
        return false;
    }
    // Empties the keys; the slot count stays.
    void Clear()
    {
        std::fill(m_Keys.begin(), m_Keys.end(), 0);
        m_Count = 0;
    }
    // Removes every pair the predicate accepts, then rebuilds the table at the same size. The walk
    // empties slots directly (no lookup by key): once one of two colliding keys is gone, probing for
    // the other would stop at the hole. No key value is reserved as a marker, so every storable
    // key survives the rebuild.
    template <class Pred>
    int32_t RemoveWhere(Pred&& pred)
    {
        const int32_t startCount = m_Count;
        int32_t seen = 0;
        int32_t removed = 0;
        for (int32_t slot = 0; slot < GetCapacity() && seen < startCount; ++slot)
        {
            if (m_Keys[slot] == 0)
                continue;
            ++seen;
            if (pred(m_Keys[slot], m_Values[slot]))
            {
                m_Keys[slot] = 0;
                --m_Count;
                ++removed;
            }
        }
        if (removed > 0)
            Compact();
        return removed;
    }
    // Re-inserts every held pair into a fresh table of the same size (closes probe gaps).
    void Compact()
    {
        const int32_t count = m_Count;
        std::vector<int32_t> keys, values;
        keys.swap(m_Keys);
        values.swap(m_Values);
        Allocate(static_cast<int32_t>(keys.size()));
        for (size_t i = 0; i < keys.size(); ++i)
        {
            if (keys[i] != 0)
                PlaceNew(keys[i], values[i]);
        }
        m_Count = count;
    }
    // The growth step: HashPrimes::ExpandPrime of the current slot count.
    void Resize() { Grow(PrimeHashPolicy::GrownCapacity(GetCapacity())); }

protected:
    static void CheckKey(int32_t key)
    {
        if (key == 0)
            throw std::invalid_argument("IntIntMap: key 0 cannot be stored");
    }
};

// IntIntMap in engine memory: lookups of key 0 are refused too, and Dispose releases the arrays.
class NativeIntIntMap : public IntIntMap
{
public:
    explicit NativeIntIntMap(int32_t capacity) : IntIntMap(capacity) {}

    bool TryGetValue(int32_t key, int32_t& value) const
    {
        CheckKey(key);
        return IntIntMap::TryGetValue(key, value);
    }
    void Dispose() { Release(); }
};
