#pragma once
// IntKeyMap: the map from non-zero 32-bit ids (instance ids and other object ids) to values, used
// wherever the save system looks objects up by id: the instance-id table of every load, the table
// of registered objects and the save manager's table. Open addressing with prime slot counts, no
// removal, and whole-table clearing between uses.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "game/serializer/OpenHashTable.h"

template <class V, class ValueAlloc = std::allocator<V>>
class IntKeyMap : public SaveHashTable<int32_t, V, PrimeHashPolicy, ValueAlloc>
{
    using Base = SaveHashTable<int32_t, V, PrimeHashPolicy, ValueAlloc>;

public:
    // Slot count HashPrimes::ExpandPrime(capacity); std::out_of_range for capacity 0 or less.
    explicit IntKeyMap(int32_t capacity)
    {
        if (capacity <= 0)
            throw std::out_of_range("IntKeyMap: capacity must be positive");
        Base::Initialize(capacity);
    }

    int32_t Count() const { return Base::GetCount(); }
    int32_t Capacity() const { return Base::GetCapacity(); }

    // True when the key was inserted, false when an existing key's value was replaced.
    bool Set(int32_t key, const V& value) { return Add(key, value, true); }
    // True when the key was inserted; a present key keeps its value unless `overwrite`.
    // std::out_of_range for key 0.
    bool Add(int32_t key, const V& value, bool overwrite)
    {
        if (key == 0)
            throw std::out_of_range("IntKeyMap: key 0 cannot be stored");
        return Base::Insert(key, value, overwrite);
    }
    // True and the value when present; false and the default value when absent (key 0 included).
    bool TryGetValue(int32_t key, V& value) const
    {
        const V* found = Base::Find(key);
        value = found ? *found : V();
        return found != nullptr;
    }
    template <class F>
    void ForEachValue(F&& f) const
    {
        Base::ForEach([&](int32_t, const V& v) { f(v); });
    }
    // Empties the table; the slot count and threshold stay.
    void Clear()
    {
        if (Base::m_Count <= 0)
            return;
        std::fill(Base::m_Keys.begin(), Base::m_Keys.end(), 0);
        std::fill(Base::m_Values.begin(), Base::m_Values.end(), V());
        Base::m_Count = 0;
    }
};
