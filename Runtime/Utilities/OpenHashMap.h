#pragma once
// The open-addressing hash tables of the registries. Each entry keeps its key's hash (two low bits
// cleared) beside it; the two reserved values mark never-used (0xFFFFFFFF) and deleted
// (0xFFFFFFFE) slots. Probing moves 1, 2, 3, ... buckets (triangular numbers, which visit every
// bucket of a power-of-two table). A budget of never-used slots triggers the rehash, which keeps
// live plus deleted slots at or below two thirds of the buckets. An empty table allocates nothing.
// Keys and values are moved between entry arrays with their move constructors.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/Hash.h"

// Default key hashes: Jenkins for 32-bit integers, FNV-1a for names, a multiply for pointers.
template<typename Key, typename Enable = void>
struct OpenHashDefaultHash;

template<typename Key>
struct OpenHashDefaultHash<Key, std::enable_if_t<std::is_integral_v<Key> || std::is_enum_v<Key> > >
{
    uint32_t operator()(Key k) const { return ComputeIntHash(static_cast<uint32_t>(k)); }
};

template<>
struct OpenHashDefaultHash<const char*>
{
    uint32_t operator()(const char* s) const { return s != nullptr ? ComputeFNV1aHash(s) : 0x811C9DC5u; }
};

template<typename T>
struct OpenHashDefaultHash<T*, std::enable_if_t<!std::is_same_v<T, const char> > >
{
    uint32_t operator()(const T* p) const { return ComputePointerHash(p); }
};

template<typename Key>
struct OpenHashDefaultEqual
{
    bool operator()(const Key& a, const Key& b) const { return a == b; }
};

// Names are equal when the pointers are, or when both exist and match byte for byte.
template<>
struct OpenHashDefaultEqual<const char*>
{
    bool operator()(const char* a, const char* b) const
    {
        return a == b || (a != nullptr && b != nullptr && std::strcmp(a, b) == 0);
    }
};

namespace openhash_detail
{
inline constexpr uint32_t kEmpty = 0xFFFFFFFFu;
inline constexpr uint32_t kDeleted = 0xFFFFFFFEu;
inline constexpr uint32_t kMinBuckets = 64;

// floor(2B / 3) without a division.
inline uint32_t TwoThirds(uint32_t buckets)
{
    return static_cast<uint32_t>((static_cast<uint64_t>(buckets) * 5726623062ull) >> 33);
}
}

template<typename Key, typename Value, bool kHasValue, typename Hasher, typename Equal>
class OpenHashTable
{
public:
    struct MapEntry
    {
        uint32_t hash;
        Key first;
        Value second;
    };
    struct SetEntry
    {
        uint32_t hash;
        Key first;
    };
    typedef std::conditional_t<kHasValue, MapEntry, SetEntry> Entry;

    // Maps use a bucket unit of 8, sets a unit of 16: the bucket of hash h is
    // (h >> shift) & (bucket count - 1).
    static constexpr int kShift = kHasValue ? 3 : 4;

    template<typename E>
    class iterator_base
    {
    public:
        iterator_base() = default;
        iterator_base(E* p, E* end) : m_Ptr(p), m_End(end) { Skip(); }
        E& operator*() const { return *m_Ptr; }
        E* operator->() const { return m_Ptr; }
        iterator_base& operator++()
        {
            ++m_Ptr;
            Skip();
            return *this;
        }
        bool operator==(const iterator_base& o) const { return m_Ptr == o.m_Ptr; }
        bool operator!=(const iterator_base& o) const { return m_Ptr != o.m_Ptr; }
        E* entry() const { return m_Ptr; }

    private:
        void Skip()
        {
            while (m_Ptr != m_End && m_Ptr->hash >= openhash_detail::kDeleted)
                ++m_Ptr;
        }
        E* m_Ptr = nullptr;
        E* m_End = nullptr;
    };
    typedef iterator_base<Entry> iterator;
    typedef iterator_base<const Entry> const_iterator;

    explicit OpenHashTable(MemLabelId label = kMemDefault) : m_Label(label) {}
    // A table that starts with `buckets` buckets (a power of two, at least 64).
    OpenHashTable(MemLabelId label, uint32_t buckets) : m_Label(label)
    {
        Rehash(RoundUpBuckets(buckets));
    }
    OpenHashTable(const OpenHashTable&) = delete;
    OpenHashTable& operator=(const OpenHashTable&) = delete;
    OpenHashTable(OpenHashTable&& other) noexcept { swap(other); }
    OpenHashTable& operator=(OpenHashTable&& other) noexcept
    {
        if (this != &other)
        {
            clear_dealloc();
            swap(other);
        }
        return *this;
    }
    ~OpenHashTable() { clear_dealloc(); }

    iterator begin() { return iterator(m_Buckets, m_Buckets + bucket_count()); }
    iterator end() { return iterator(m_Buckets + bucket_count(), m_Buckets + bucket_count()); }
    const_iterator begin() const { return const_iterator(m_Buckets, m_Buckets + bucket_count()); }
    const_iterator end() const { return const_iterator(m_Buckets + bucket_count(), m_Buckets + bucket_count()); }

    uint32_t size() const { return m_Count; }
    bool empty() const { return m_Count == 0; }
    uint32_t bucket_count() const { return m_Mask + 1; }
    uint32_t free_budget() const { return m_FreeBudget; }
    bool uses_shared_empty() const { return m_Buckets == EmptyBuckets(); }
    MemLabelId get_memory_label() const { return m_Label; }

    iterator find(const Key& key) { return iterator(FindEntry(key), m_Buckets + bucket_count()); }
    const_iterator find(const Key& key) const { return const_iterator(FindEntry(key), m_Buckets + bucket_count()); }
    bool contains(const Key& key) const { return FindEntry(key) != m_Buckets + bucket_count(); }

    // Checks the free budget before probing. An existing key is returned with false and keeps its value.
    template<typename... V>
    std::pair<iterator, bool> insert(const Key& key, V&&... value)
    {
        if (m_FreeBudget == 0)
            RehashForInsert();
        return InsertProbed(key, std::forward<V>(value)...);
    }
    // Probes for an existing key first and rehashes only when the key is absent.
    template<typename... V>
    std::pair<iterator, bool> insert_probe_first(const Key& key, V&&... value)
    {
        Entry* e = FindEntry(key);
        if (e != m_Buckets + bucket_count())
            return std::make_pair(iterator(e, m_Buckets + bucket_count()), false);
        return insert(key, std::forward<V>(value)...);
    }

    bool erase(const Key& key)
    {
        Entry* e = FindEntry(key);
        if (e == m_Buckets + bucket_count())
            return false;
        EraseEntry(e);
        return true;
    }
    void erase(iterator it) { EraseEntry(it.entry()); }

    // Erase, then shrink to the smallest power of two >= 3 x count (at least 64) when smaller.
    bool erase_and_compact(const Key& key)
    {
        bool erased = erase(key);
        if (erased)
            Compact();
        return erased;
    }
    void Compact()
    {
        uint32_t target = 1;
        uint64_t want = static_cast<uint64_t>(m_Count) * 3;
        while (target < want)
            target <<= 1;
        if (target < openhash_detail::kMinBuckets)
            target = openhash_detail::kMinBuckets;
        if (!uses_shared_empty() && bucket_count() > target)
            Rehash(target);
    }

    // Room for `count` live entries without a rehash (deleted slots are dropped when it grows).
    void reserve(uint32_t count)
    {
        if (count <= m_Count || m_FreeBudget >= count - m_Count)
            return;
        uint32_t target = bucket_count() < openhash_detail::kMinBuckets ? openhash_detail::kMinBuckets : bucket_count();
        while (openhash_detail::TwoThirds(target) < count)
            target <<= 1;
        Rehash(target);
    }

    void clear()
    {
        if (uses_shared_empty())
            return;
        for (uint32_t i = 0; i < bucket_count(); ++i)
        {
            if (m_Buckets[i].hash < openhash_detail::kDeleted)
                DestroyEntry(m_Buckets[i]);
            m_Buckets[i].hash = openhash_detail::kEmpty;
        }
        m_Count = 0;
        m_FreeBudget = openhash_detail::TwoThirds(bucket_count());
    }
    void clear_dealloc()
    {
        clear();
        if (!uses_shared_empty())
            FreeWithLabel(m_Buckets, m_Label);
        m_Buckets = EmptyBuckets();
        m_Mask = 0;
        m_Count = 0;
        m_FreeBudget = 0;
    }
    void swap(OpenHashTable& o) noexcept
    {
        std::swap(m_Buckets, o.m_Buckets);
        std::swap(m_Mask, o.m_Mask);
        std::swap(m_Count, o.m_Count);
        std::swap(m_FreeBudget, o.m_FreeBudget);
        std::swap(m_Label, o.m_Label);
    }

    // Rehashes to `buckets` buckets (a power of two), dropping deleted slots.
    void Rehash(uint32_t buckets)
    {
        Entry* fresh = static_cast<Entry*>(MallocWithLabel(sizeof(Entry) * buckets, m_Label, alignof(Entry) > 16 ? alignof(Entry) : 16, "", __LINE__));
        for (uint32_t i = 0; i < buckets; ++i)
            fresh[i].hash = openhash_detail::kEmpty;
        uint32_t newMask = buckets - 1;
        if (!uses_shared_empty())
        {
            for (uint32_t i = 0; i < bucket_count(); ++i)
            {
                Entry& old = m_Buckets[i];
                if (old.hash >= openhash_detail::kDeleted)
                    continue;
                uint32_t index = (old.hash >> kShift) & newMask;
                for (uint32_t step = 1; fresh[index].hash != openhash_detail::kEmpty; ++step)
                    index = (index + step) & newMask;
                MoveEntry(fresh[index], old);
            }
            FreeWithLabel(m_Buckets, m_Label);
        }
        m_Buckets = fresh;
        m_Mask = newMask;
        m_FreeBudget = openhash_detail::TwoThirds(buckets) - m_Count;
    }

private:
    static uint32_t RoundUpBuckets(uint32_t n)
    {
        uint32_t b = openhash_detail::kMinBuckets;
        while (b < n)
            b <<= 1;
        return b;
    }

    static Entry* EmptyBuckets()
    {
        // One shared bucket marked empty; only its hash is ever read.
        struct alignas(Entry) EmptyBucket
        {
            uint32_t hash;
            unsigned char rest[sizeof(Entry) - sizeof(uint32_t)];
        };
        static EmptyBucket s_Empty = {openhash_detail::kEmpty, {}};
        return reinterpret_cast<Entry*>(&s_Empty);
    }

    Entry* FindEntry(const Key& key) const
    {
        uint32_t h = Hasher()(key);
        uint32_t stored = h & ~3u;
        uint32_t index = (h >> kShift) & m_Mask;
        for (uint32_t step = 1;; ++step)
        {
            Entry& e = m_Buckets[index];
            if (e.hash == stored && Equal()(e.first, key))
                return &e;
            if (e.hash == openhash_detail::kEmpty)
                return m_Buckets + bucket_count();
            if (step > m_Mask + 1)
                return m_Buckets + bucket_count();
            index = (index + step) & m_Mask;
        }
    }

    void RehashForInsert()
    {
        if (uses_shared_empty())
        {
            Rehash(openhash_detail::kMinBuckets);
            return;
        }
        uint32_t b = bucket_count();
        uint32_t limit = openhash_detail::TwoThirds(b);
        uint32_t twice = m_Count * 2;
        uint32_t target;
        if (twice < limit)
            target = twice <= limit / 2 ? b / 2 : b; // mostly deleted slots: same size or half
        else
            target = b * 2;
        if (target < openhash_detail::kMinBuckets)
            target = openhash_detail::kMinBuckets;
        Rehash(target);
    }

    template<typename... V>
    std::pair<iterator, bool> InsertProbed(const Key& key, V&&... value)
    {
        uint32_t h = Hasher()(key);
        uint32_t stored = h & ~3u;
        uint32_t index = (h >> kShift) & m_Mask;
        Entry* firstDeleted = nullptr;
        Entry* target = nullptr;
        for (uint32_t step = 1;; ++step)
        {
            Entry& e = m_Buckets[index];
            if (e.hash == stored && Equal()(e.first, key))
                return std::make_pair(iterator(&e, m_Buckets + bucket_count()), false);
            if (e.hash == openhash_detail::kEmpty)
            {
                target = &e;
                break;
            }
            if (e.hash == openhash_detail::kDeleted && firstDeleted == nullptr)
                firstDeleted = &e;
            index = (index + step) & m_Mask;
        }
        if (firstDeleted != nullptr)
            target = firstDeleted;
        else
            --m_FreeBudget;
        new (&target->first) Key(key);
        if constexpr (kHasValue)
            new (&target->second) Value(std::forward<V>(value)...);
        target->hash = stored;
        ++m_Count;
        return std::make_pair(iterator(target, m_Buckets + bucket_count()), true);
    }

    void EraseEntry(Entry* e)
    {
        DestroyEntry(*e);
        e->hash = openhash_detail::kDeleted;
        --m_Count;
    }

    static void DestroyEntry(Entry& e)
    {
        e.first.~Key();
        if constexpr (kHasValue)
            e.second.~Value();
    }

    static void MoveEntry(Entry& to, Entry& from)
    {
        new (&to.first) Key(std::move(from.first));
        if constexpr (kHasValue)
            new (&to.second) Value(std::move(from.second));
        to.hash = from.hash;
        DestroyEntry(from);
    }

    Entry* m_Buckets = EmptyBuckets();
    uint32_t m_Mask = 0;
    uint32_t m_Count = 0;
    uint32_t m_FreeBudget = 0;
    MemLabelId m_Label;
};

template<typename Key, typename Value, typename Hasher = OpenHashDefaultHash<Key>, typename Equal = OpenHashDefaultEqual<Key> >
class OpenHashMap : public OpenHashTable<Key, Value, true, Hasher, Equal>
{
    typedef OpenHashTable<Key, Value, true, Hasher, Equal> Base;

public:
    using Base::Base;
    // The value for `key`, inserted value-initialised when absent.
    Value& operator[](const Key& key) { return this->insert(key).first->second; }
};

template<typename Key, typename Hasher = OpenHashDefaultHash<Key>, typename Equal = OpenHashDefaultEqual<Key> >
class OpenHashSet : public OpenHashTable<Key, char, false, Hasher, Equal>
{
    typedef OpenHashTable<Key, char, false, Hasher, Equal> Base;

public:
    using Base::Base;
};
