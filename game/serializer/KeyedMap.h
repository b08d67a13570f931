#pragma once
// Hash maps with separate chaining through index links, laid out as parallel arrays with a free
// list: KeyedMap (any key type through an equality comparer; the registry from entry names to the
// named entries of an asset) and IntChainMap (unsigned 32-bit keys, no comparer).

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "game/serializer/HashPrimes.h"

// Hash codes and equality of keys for KeyedMap.
template <class K>
struct DefaultKeyComparer
{
    int32_t GetHashCode(const K& key) const { return static_cast<int32_t>(std::hash<K>()(key)); }
    bool Equals(const K& a, const K& b) const { return a == b; }
};

template <class K>
struct IdentityKeyComparer
{
    int32_t GetHashCode(const K& key) const { return static_cast<int32_t>(key); }
    bool Equals(const K& a, const K& b) const { return a == b; }
};

// The chained table both maps share. Entries: hash (-1 for a free entry), next link, key, value.
template <class K, class V, class Comparer>
class ChainedHashTable
{
public:
    // count minus free count.
    int32_t Count() const { return m_Count - m_FreeCount; }
    // Number of entries of the table (0 before the first insertion of a lazily made map).
    int32_t TableSize() const { return static_cast<int32_t>(m_Buckets.size()); }

    bool ContainsKey(const K& key) const { return FindEntry(key) >= 0; }
    bool TryGetValue(const K& key, V& value) const
    {
        const int32_t i = FindEntry(key);
        value = i >= 0 ? m_Values[i] : V();
        return i >= 0;
    }
    // Whether any live entry holds the value.
    bool ContainsValue(const V& value) const
    {
        for (int32_t i = 0; i < m_Count; ++i)
        {
            if (m_Hashes[i] >= 0 && m_Values[i] == value)
                return true;
        }
        return false;
    }
    // Removes the key's entry into the free list; false when absent.
    bool Remove(const K& key)
    {
        CheckKey(key);
        if (m_Buckets.empty())
            return false;
        const int32_t hash = HashOf(key);
        const int32_t bucket = hash % TableSize();
        int32_t last = -1;
        for (int32_t i = m_Buckets[bucket]; i >= 0; last = i, i = m_Next[i])
        {
            if (m_Hashes[i] != hash || !m_Comparer.Equals(m_Keys[i], key))
                continue;
            if (last < 0)
                m_Buckets[bucket] = m_Next[i];
            else
                m_Next[last] = m_Next[i];
            m_Hashes[i] = -1;
            m_Next[i] = m_FreeList;
            m_Keys[i] = K();
            m_Values[i] = V();
            m_FreeList = i;
            ++m_FreeCount;
            return true;
        }
        return false;
    }
    void Clear()
    {
        if (m_Count <= 0)
            return;
        std::fill(m_Buckets.begin(), m_Buckets.end(), -1);
        for (int32_t i = 0; i < m_Count; ++i)
        {
            m_Hashes[i] = 0;
            m_Next[i] = 0;
            m_Keys[i] = K();
            m_Values[i] = V();
        }
        m_FreeList = -1;
        m_Count = 0;
        m_FreeCount = 0;
    }
    // Copy-outs: arrays of m_Count elements (free entries included), filled from the front with
    // the live entries in index order; each returns the number filled.
    int32_t CopyPairs(std::vector<std::pair<K, V>>& out) const { return CopyOut(out, [&](int32_t i) { return std::pair<K, V>(m_Keys[i], m_Values[i]); }); }
    int32_t CopyValues(std::vector<V>& out) const { return CopyOut(out, [&](int32_t i) { return m_Values[i]; }); }
    int32_t CopyKeys(std::vector<K>& out) const { return CopyOut(out, [&](int32_t i) { return m_Keys[i]; }); }

    // The entry index of key, or -1.
    int32_t FindEntry(const K& key) const
    {
        CheckKey(key);
        if (m_Buckets.empty())
            return -1;
        const int32_t hash = HashOf(key);
        for (int32_t i = m_Buckets[hash % TableSize()]; i >= 0; i = m_Next[i])
        {
            if (m_Hashes[i] == hash && m_Comparer.Equals(m_Keys[i], key))
                return i;
        }
        return -1;
    }
    // Table size HashPrimes::GetPrime(capacity); every bucket empty.
    void Initialize(int32_t capacity)
    {
        const int32_t size = HashPrimes::GetPrime(capacity);
        m_Buckets.assign(static_cast<size_t>(size), -1);
        m_Hashes.assign(static_cast<size_t>(size), 0);
        m_Next.assign(static_cast<size_t>(size), 0);
        m_Keys.assign(static_cast<size_t>(size), K());
        m_Values.assign(static_cast<size_t>(size), V());
        m_FreeList = -1;
    }
    // New arrays of newSize entries; with `recomputeHashes` every live hash is taken again.
    void Resize(int32_t newSize, bool recomputeHashes)
    {
        if (newSize < m_Count)
            throw std::length_error("chained map: table cannot shrink below its entries");
        m_Buckets.assign(static_cast<size_t>(newSize), -1);
        m_Hashes.resize(static_cast<size_t>(newSize), 0);
        m_Next.resize(static_cast<size_t>(newSize), 0);
        m_Keys.resize(static_cast<size_t>(newSize), K());
        m_Values.resize(static_cast<size_t>(newSize), V());
        for (int32_t i = 0; i < m_Count; ++i)
        {
            if (recomputeHashes && m_Hashes[i] != -1)
                m_Hashes[i] = HashOf(m_Keys[i]);
            if (m_Hashes[i] >= 0)
            {
                const int32_t bucket = m_Hashes[i] % newSize;
                m_Next[i] = m_Buckets[bucket];
                m_Buckets[bucket] = i;
            }
        }
    }

protected:
    explicit ChainedHashTable(int32_t capacity, Comparer comparer = Comparer()) : m_Comparer(std::move(comparer))
    {
        if (capacity < 0)
            throw std::out_of_range("chained map: negative capacity");
        if (capacity > 0)
            Initialize(capacity);
    }

    // Stores value under key: a match is replaced (or, with `add`, refused with std::logic_error);
    // otherwise a free entry is reused or the table grows, and the entry heads its chain.
    void Insert(const K& key, const V& value, bool add)
    {
        if constexpr (std::is_pointer_v<K>)
        {
            if (key == nullptr)
                throw std::logic_error("chained map: a null key cannot be stored");
        }
        if (m_Buckets.empty())
            Initialize(0);
        const int32_t hash = HashOf(key);
        int32_t bucket = hash % TableSize();
        for (int32_t i = m_Buckets[bucket]; i >= 0; i = m_Next[i])
        {
            if (m_Hashes[i] == hash && m_Comparer.Equals(m_Keys[i], key))
            {
                if (add)
                    throw std::logic_error("chained map: an entry with the same key is already present");
                m_Values[i] = value;
                return;
            }
        }
        int32_t index;
        if (m_FreeCount > 0)
        {
            index = m_FreeList;
            m_FreeList = m_Next[index];
            --m_FreeCount;
        }
        else
        {
            if (m_Count == TableSize())
            {
                Resize(HashPrimes::ExpandPrime(m_Count), false);
                bucket = hash % TableSize();
            }
            index = m_Count++;
        }
        m_Hashes[index] = hash;
        m_Next[index] = m_Buckets[bucket];
        m_Keys[index] = key;
        m_Values[index] = value;
        m_Buckets[bucket] = index;
    }

    int32_t HashOf(const K& key) const { return m_Comparer.GetHashCode(key) & 0x7FFFFFFF; }
    static void CheckKey(const K& key)
    {
        if constexpr (std::is_pointer_v<K>)
        {
            if (key == nullptr)
                throw std::invalid_argument("chained map: null key");
        }
        (void)key;
    }
    template <class E, class Get>
    int32_t CopyOut(std::vector<E>& out, Get&& get) const
    {
        out.assign(static_cast<size_t>(m_Count), E());
        int32_t filled = 0;
        for (int32_t i = 0; i < m_Count; ++i)
        {
            if (m_Hashes[i] >= 0)
                out[static_cast<size_t>(filled++)] = get(i);
        }
        return filled;
    }

    std::vector<int32_t> m_Buckets;
    std::vector<int32_t> m_Hashes;
    std::vector<int32_t> m_Next;
    std::vector<K> m_Keys;
    std::vector<V> m_Values;
    int32_t m_Count = 0;
    int32_t m_FreeList = -1;
    int32_t m_FreeCount = 0;
    Comparer m_Comparer;
};

template <class K, class V, class Comparer = DefaultKeyComparer<K>>
class KeyedMap : public ChainedHashTable<K, V, Comparer>
{
    using Base = ChainedHashTable<K, V, Comparer>;

public:
    // Capacity 0 makes no table until the first insertion; a negative one is std::out_of_range.
    explicit KeyedMap(int32_t capacity = 0, Comparer comparer = Comparer()) : Base(capacity, std::move(comparer)) {}
    explicit KeyedMap(Comparer comparer) : Base(0, std::move(comparer)) {}

    // The value of key, or the default value when absent.
    V GetValue(const K& key) const
    {
        const int32_t i = Base::FindEntry(key);
        return i >= 0 ? Base::m_Values[i] : V();
    }
    void SetValue(const K& key, const V& value) { Base::Insert(key, value, false); }
    // std::logic_error when the key is present (the map is unchanged).
    void Add(const K& key, const V& value) { Base::Insert(key, value, true); }
};

template <class V>
class IntChainMap : public ChainedHashTable<uint32_t, V, IdentityKeyComparer<uint32_t>>
{
    using Base = ChainedHashTable<uint32_t, V, IdentityKeyComparer<uint32_t>>;

public:
    explicit IntChainMap(int32_t capacity) : Base(capacity) {}

    void Set(uint32_t key, const V& value) { Base::Insert(key, value, false); }
    // Makes room for `additional` more entries without growing on the way.
    void Reserve(int32_t additional)
    {
        if (Base::m_Buckets.empty())
        {
            Base::Initialize(additional);
            return;
        }
        const int64_t needed = static_cast<int64_t>(Base::Count()) + additional;
        if (Base::TableSize() >= needed)
            return;
        Base::Resize(needed >= 0x7FEFFFFE ? HashPrimes::kMaxPrimeCapacity : HashPrimes::GetPrime(static_cast<int32_t>(needed)), false);
    }
};
