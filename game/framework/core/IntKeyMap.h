#pragma once
// IntKeyMap<TValue> and LongKeyMap<TValue>: insert-only maps from a non-zero integer key to a
// managed reference, with open addressing over a flat key block (home slot = key AND 0x7FFFFFFF
// modulo the slot count, linear probing that wraps) and doubling when the count reaches
// trunc(capacity * 0.75f). Values sit in a collected array so the collector sees them. Key 0 is
// the empty marker and is refused. A map is one storage location: it cannot be copied (a copy
// would share a key block that the next growth frees); it can be moved, which leaves the source
// disposed. The value array is a managed pointer: keep the map where the collector looks (a
// static, the stack or a managed object).

#include <cstdint>
#include <vector>

#include "platform/managed/ManagedObject.h"
#include "platform/managed/TypeTraits.h"

namespace GameFramework
{
template<class Key, class TValue>
class NativeKeyMap
{
public:
    // capacity of at least 2 (smaller requests get 2, so the map can always grow).
    explicit NativeKeyMap(int32_t capacity) { Allocate(capacity < 2 ? 2 : capacity); }
    NativeKeyMap(const NativeKeyMap&) = delete;
    NativeKeyMap& operator=(const NativeKeyMap&) = delete;
    NativeKeyMap(NativeKeyMap&& other) noexcept
        : m_Keys(std::move(other.m_Keys)), m_Values(other.m_Values), m_Count(other.m_Count), m_Threshold(other.m_Threshold)
    {
        other.m_Values = nullptr;
        other.m_Count = 0;
        other.m_Threshold = 0;
    }
    NativeKeyMap& operator=(NativeKeyMap&&) = delete;

    int32_t Count() const { return m_Count; }
    int32_t Capacity() const { return static_cast<int32_t>(m_Keys.size()); }
    int32_t Threshold() const { return m_Threshold; }

    // False when the key is present (the stored value stays) or is 0.
    bool TryAdd(Key key, TValue* value)
    {
        if (key == 0 || m_Values == nullptr)
            return false;
        int32_t slot = Home(key, Capacity());
        while (m_Keys[slot] != 0)
        {
            if (m_Keys[slot] == key)
                return false;
            slot = (slot + 1) % Capacity();
        }
        ++m_Count;
        m_Keys[slot] = key;
        m_Values->GetUnchecked(slot) = value;
        if (m_Count == m_Threshold)
            Grow();
        return true;
    }
    // True and the value when present; false and null otherwise.
    bool TryGetValue(Key key, TValue*& value) const
    {
        value = nullptr;
        if (key == 0 || m_Values == nullptr)
            return false;
        int32_t slot = Home(key, Capacity());
        while (m_Keys[slot] != 0)
        {
            if (m_Keys[slot] == key)
            {
                value = m_Values->GetUnchecked(slot);
                return true;
            }
            slot = (slot + 1) % Capacity();
        }
        return false;
    }
    // Releases the key block; the map is not used afterwards.
    void Dispose()
    {
        std::vector<Key>().swap(m_Keys);
        m_Values = nullptr;
    }
    bool IsDisposed() const { return m_Values == nullptr; }

    static uint32_t HashOf(Key key)
    {
        if constexpr (sizeof(Key) == 8)
        {
            const uint64_t k = static_cast<uint64_t>(key);
            return static_cast<uint32_t>(k) ^ static_cast<uint32_t>(k >> 32);
        }
        else
            return static_cast<uint32_t>(key);
    }

private:
    static int32_t Home(Key key, int32_t capacity) { return static_cast<int32_t>((HashOf(key) & 0x7FFFFFFFu) % static_cast<uint32_t>(capacity)); }

    void Allocate(int32_t capacity)
    {
        m_Keys.assign(static_cast<size_t>(capacity), Key(0));
        m_Values = Managed::ArrayOf<TValue*>::New(capacity);
        m_Threshold = static_cast<int32_t>(static_cast<float>(capacity) * 0.75f);
    }
    void Grow()
    {
        std::vector<Key> oldKeys;
        oldKeys.swap(m_Keys);
        Managed::ArrayOf<TValue*> oldValues = m_Values;
        Allocate(static_cast<int32_t>(oldKeys.size()) * 2);
        int32_t moved = 0;
        for (size_t i = 0; i < oldKeys.size() && moved < m_Count; ++i)
        {
            if (oldKeys[i] == 0)
                continue;
            int32_t slot = Home(oldKeys[i], Capacity());
            while (m_Keys[slot] != 0)
                slot = (slot + 1) % Capacity();
            m_Keys[slot] = oldKeys[i];
            m_Values->GetUnchecked(slot) = oldValues->GetUnchecked(static_cast<int32_t>(i));
            ++moved;
        }
    }

    std::vector<Key> m_Keys;
    Managed::ArrayOf<TValue*> m_Values = nullptr;
    int32_t m_Count = 0;
    int32_t m_Threshold = 0;
};

template<class TValue>
using IntKeyMap = NativeKeyMap<int32_t, TValue>;
template<class TValue>
using LongKeyMap = NativeKeyMap<int64_t, TValue>;
} // namespace GameFramework
