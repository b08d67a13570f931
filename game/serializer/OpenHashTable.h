#pragma once
// The open-addressing core shared by the serializer's integer-keyed tables: key 0 marks an empty
// slot, a key's home slot is its hash modulo the slot count, collisions probe the next slot and
// wrap, and the table grows as soon as an insertion brings the count to 75% of the slots. A policy
// gives the hash and the slot counts (prime sizes for IntKeyMap and IntIntMap, doubling for the
// native sets and maps).

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "game/serializer/HashPrimes.h"

// Value type of the tables that are sets.
struct NoHashValue
{
};

// Prime slot counts, hash (key x 31) AND 0x7FFFFFFF.
struct PrimeHashPolicy
{
    static uint32_t Hash(int32_t key) { return (static_cast<uint32_t>(key) * 31u) & 0x7FFFFFFFu; }
    static int32_t InitialCapacity(int32_t requested) { return HashPrimes::ExpandPrime(requested); }
    static int32_t GrownCapacity(int32_t capacity) { return HashPrimes::ExpandPrime(capacity); }
};

// Slot counts as requested (at least 2, so that a table always keeps an empty slot), doubled on
// growth; hash key AND 0x7FFFFFFF.
struct DoublingIntHashPolicy
{
    static uint32_t Hash(int32_t key) { return static_cast<uint32_t>(key) & 0x7FFFFFFFu; }
    static int32_t InitialCapacity(int32_t requested) { return requested < 2 ? 2 : requested; }
    static int32_t GrownCapacity(int32_t capacity)
    {
        if (capacity > 0x3FFFFFFF)
            throw std::length_error("hash table too large");
        return capacity * 2;
    }
};

// As DoublingIntHashPolicy for 64-bit keys: hash (low word XOR high word) AND 0x7FFFFFFF.
struct DoublingLongHashPolicy : DoublingIntHashPolicy
{
    static uint32_t Hash(int64_t key)
    {
        const uint64_t k = static_cast<uint64_t>(key);
        return (static_cast<uint32_t>(k) ^ static_cast<uint32_t>(k >> 32)) & 0x7FFFFFFFu;
    }
};

// `ValueAlloc` lets tables whose values are collected objects keep them where the collector sees
// them.
template <class Key, class Value, class Policy, class ValueAlloc = std::allocator<Value>>
class SaveHashTable
{
public:
    using KeyType = Key;
    using ValueType = Value;

    int32_t GetCount() const { return m_Count; }
    int32_t GetCapacity() const { return static_cast<int32_t>(m_Keys.size()); }
    int32_t GetThreshold() const { return m_Threshold; }

    // The slot holding key, or -1 (key 0 and an empty table hold nothing).
    int32_t FindSlot(Key key) const
    {
        const int32_t capacity = GetCapacity();
        if (key == 0 || capacity == 0 || m_Count == 0)
            return -1;
        int32_t slot = HomeSlot(key, capacity);
        while (m_Keys[slot] != 0)
        {
            if (m_Keys[slot] == key)
                return slot;
            if (++slot == capacity)
                slot = 0;
        }
        return -1;
    }
    bool ContainsKey(Key key) const { return FindSlot(key) >= 0; }
    // Value stored for key, or nullptr.
    const Value* Find(Key key) const
    {
        const int32_t slot = FindSlot(key);
        return slot < 0 ? nullptr : &m_Values[slot];
    }

    // Slot order walks: `f(key, value)` for each held key; ForEachUntil stops at the first true.
    template <class F>
    void ForEachUntil(F&& f) const
    {
        int32_t seen = 0;
        for (int32_t slot = 0; slot < GetCapacity() && seen < m_Count; ++slot)
        {
            if (m_Keys[slot] == 0)
                continue;
            ++seen;
            if (f(m_Keys[slot], m_Values[slot]))
                return;
        }
    }
    template <class F>
    void ForEach(F&& f) const
    {
        ForEachUntil([&](Key k, const Value& v) { f(k, v); return false; });
    }

protected:
    SaveHashTable() = default;

    void Initialize(int32_t requestedCapacity)
    {
        Allocate(Policy::InitialCapacity(requestedCapacity));
        m_Count = 0;
    }
    void Release()
    {
        std::vector<Key>().swap(m_Keys);
        std::vector<Value, ValueAlloc>().swap(m_Values);
        m_Count = 0;
        m_Threshold = 0;
    }

    // Inserts key with value; a present key keeps its value unless `overwrite`. Returns whether the
    // key was inserted, and in `slotOut` where it lives afterwards.
    bool Insert(Key key, const Value& value, bool overwrite, int32_t* slotOut = nullptr)
    {
        if (GetCapacity() == 0)
            throw std::logic_error("hash table used after it was released");
        const int32_t capacity = GetCapacity();
        int32_t slot = HomeSlot(key, capacity);
        while (m_Keys[slot] != 0)
        {
            if (m_Keys[slot] == key)
            {
                if (overwrite)
                    m_Values[slot] = value;
                if (slotOut)
                    *slotOut = slot;
                return false;
            }
            if (++slot == capacity)
                slot = 0;
        }
        ++m_Count;
        m_Keys[slot] = key;
        m_Values[slot] = value;
        if (m_Count >= m_Threshold)
        {
            Grow(Policy::GrownCapacity(capacity));
            slot = FindSlot(key);
        }
        if (slotOut)
            *slotOut = slot;
        return true;
    }

    // Rebuilds the table with `newCapacity` slots, re-inserting every held key in slot order.
    void Grow(int32_t newCapacity)
    {
        if (newCapacity <= m_Count)
            throw std::length_error("hash table cannot grow any further");
        std::vector<Key> oldKeys;
        std::vector<Value, ValueAlloc> oldValues;
        oldKeys.swap(m_Keys);
        oldValues.swap(m_Values);
        Allocate(newCapacity);
        int32_t moved = 0;
        for (size_t i = 0; i < oldKeys.size() && moved < m_Count; ++i)
        {
            if (oldKeys[i] == 0)
                continue;
            PlaceNew(oldKeys[i], std::move(oldValues[i]));
            ++moved;
        }
    }

    // Puts a key known to be absent into its first free slot (no count change, no growth).
    void PlaceNew(Key key, Value value)
    {
        const int32_t capacity = GetCapacity();
        int32_t slot = HomeSlot(key, capacity);
        while (m_Keys[slot] != 0)
        {
            if (++slot == capacity)
                slot = 0;
        }
        m_Keys[slot] = key;
        m_Values[slot] = std::move(value);
    }

    void Allocate(int32_t capacity)
    {
        m_Keys.assign(static_cast<size_t>(capacity), Key(0));
        m_Values.assign(static_cast<size_t>(capacity), Value());
        m_Threshold = static_cast<int32_t>(static_cast<float>(capacity) * 0.75f);
    }

    static int32_t HomeSlot(Key key, int32_t capacity) { return static_cast<int32_t>(Policy::Hash(key) % static_cast<uint32_t>(capacity)); }

    std::vector<Key> m_Keys;
    std::vector<Value, ValueAlloc> m_Values;
    int32_t m_Count = 0;
    int32_t m_Threshold = 0;
};
