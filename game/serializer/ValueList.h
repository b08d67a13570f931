#pragma once
// The serializer's own growable lists. ValueList: elements by value, unsigned count and capacity,
// unchecked element access, storage exposed for block copies (the registered-object records of a
// registration pass, the deferred actions of a load). PairList: pairs in two parallel arrays, with
// every access checked against the arrays' length.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

template <class T, class Alloc = std::allocator<T>>
class ValueList
{
public:
    // Capacity 0 means 32.
    explicit ValueList(uint32_t capacity = 0) : m_Items(capacity == 0 ? 32u : capacity), m_Capacity(capacity == 0 ? 32u : capacity) {}

    uint32_t Count() const { return m_Count; }
    uint32_t Capacity() const { return m_Capacity; }

    // Appends; a full list doubles its capacity first.
    void Add(const T& item)
    {
        if (m_Count == m_Capacity)
        {
            m_Capacity <<= 1;
            Reallocate();
        }
        m_Items[m_Count++] = item;
    }
    // New storage of the current capacity holding the first Count items.
    void Reallocate()
    {
        std::vector<T, Alloc> items(m_Capacity);
        std::copy(m_Items.begin(), m_Items.begin() + m_Count, items.begin());
        m_Items.swap(items);
    }
    // Nothing when the capacity is at least n; else the capacity becomes exactly n.
    void EnsureCapacity(uint32_t n)
    {
        if (m_Capacity >= n)
            return;
        m_Capacity = n;
        Reallocate();
    }
    // Appends every element.
    void AddRange(std::span<const T> items) { Append(items.data(), static_cast<uint32_t>(items.size())); }
    // Appends the first n elements; std::out_of_range for n = 0 or fewer elements than n.
    void AddRange(std::span<const T> items, uint32_t n)
    {
        if (n == 0 || items.size() < n)
            throw std::out_of_range("ValueList::AddRange: count");
        Append(items.data(), n);
    }
    void AddRange(const ValueList& other) { Append(other.m_Items.data(), other.m_Count); }
    // Zeroes the whole storage; the capacity stays.
    void Clear()
    {
        std::fill(m_Items.begin(), m_Items.end(), T());
        m_Count = 0;
    }
    // The storage itself: Capacity elements, the first Count in use.
    T* Items() { return m_Items.data(); }
    const T* Items() const { return m_Items.data(); }
    // Shifts the elements above index down and clears the former last slot. Index < Count.
    void RemoveAt(uint32_t index)
    {
        std::move(m_Items.begin() + index + 1, m_Items.begin() + m_Count, m_Items.begin() + index);
        m_Items[--m_Count] = T();
    }
    // Unchecked: callers keep the index below Count.
    const T& Get(uint32_t index) const { return m_Items[index]; }
    T& Get(uint32_t index) { return m_Items[index]; }
    void Set(uint32_t index, const T& item) { m_Items[index] = item; }

private:
    // A bulk add grows once when it reaches the capacity: to twice the capacity or to exactly the
    // needed size, whichever is larger.
    void Append(const T* items, uint32_t n)
    {
        const uint64_t needed = static_cast<uint64_t>(m_Count) + n;
        if (needed > 0xFFFFFFFFu)
            throw std::length_error("ValueList: too many elements");
        if (needed >= m_Capacity)
        {
            m_Capacity = static_cast<uint32_t>(std::max<uint64_t>(static_cast<uint64_t>(m_Capacity) * 2, needed));
            Reallocate();
        }
        std::copy(items, items + n, m_Items.begin() + m_Count);
        m_Count += n;
    }

    std::vector<T, Alloc> m_Items;
    uint32_t m_Count = 0;
    uint32_t m_Capacity = 0;
};

template <class A, class B, class AllocA = std::allocator<A>, class AllocB = std::allocator<B>>
class PairList
{
public:
    // Capacity 0 means 64.
    explicit PairList(uint32_t capacity = 0)
        : m_Firsts(capacity == 0 ? 64u : capacity), m_Seconds(capacity == 0 ? 64u : capacity), m_Capacity(capacity == 0 ? 64u : capacity) {}

    uint32_t Count() const { return m_Count; }
    uint32_t Capacity() const { return m_Capacity; }

    void Reallocate()
    {
        m_Firsts.resize(m_Capacity);
        m_Seconds.resize(m_Capacity);
    }
    void Add(const A& first, const B& second)
    {
        if (m_Count == m_Capacity)
        {
            m_Capacity <<= 1;
            Reallocate();
        }
        At(m_Firsts, m_Count) = first;
        At(m_Seconds, m_Count) = second;
        ++m_Count;
    }
    // Bulk adds of firsts: the seconds of the new pairs keep what their slots held.
    void AddRange(std::span<const A> firsts) { AppendFirsts(firsts.data(), static_cast<uint32_t>(firsts.size())); }
    void AddRange(std::span<const A> firsts, uint32_t n)
    {
        if (n == 0 || firsts.size() < n)
            throw std::out_of_range("PairList::AddRange: count");
        AppendFirsts(firsts.data(), n);
    }
    void AddRange(const PairList& other)
    {
        const uint32_t start = m_Count;
        AppendFirsts(other.m_Firsts.data(), other.m_Count);
        std::copy(other.m_Seconds.begin(), other.m_Seconds.begin() + other.m_Count, m_Seconds.begin() + start);
    }
    // Clears the first Count slots of both arrays.
    void Clear()
    {
        std::fill(m_Firsts.begin(), m_Firsts.begin() + m_Count, A());
        std::fill(m_Seconds.begin(), m_Seconds.begin() + m_Count, B());
        m_Count = 0;
    }
    void RemoveAt(uint32_t index)
    {
        if (m_Count == 0 || index >= m_Count)
            throw std::out_of_range("PairList::RemoveAt: index");
        std::move(m_Firsts.begin() + index + 1, m_Firsts.begin() + m_Count, m_Firsts.begin() + index);
        std::move(m_Seconds.begin() + index + 1, m_Seconds.begin() + m_Count, m_Seconds.begin() + index);
        --m_Count;
        m_Firsts[m_Count] = A();
        m_Seconds[m_Count] = B();
    }
    // Checked against the arrays' length (the capacity), not the count.
    const A& GetFirst(uint32_t index) const { return At(m_Firsts, index); }
    const B& GetSecond(uint32_t index) const { return At(m_Seconds, index); }
    void Set(uint32_t index, const A& first, const B& second)
    {
        At(m_Firsts, index) = first;
        At(m_Seconds, index) = second;
    }
    void SetFirst(uint32_t index, const A& first) { At(m_Firsts, index) = first; }
    void SetSecond(uint32_t index, const B& second) { At(m_Seconds, index) = second; }

private:
    template <class V>
    static auto& At(V& v, uint32_t index)
    {
        if (index >= v.size())
            throw std::out_of_range("PairList: index outside the arrays");
        return v[index];
    }
    void AppendFirsts(const A* firsts, uint32_t n)
    {
        const uint64_t needed = static_cast<uint64_t>(m_Count) + n;
        if (needed > 0xFFFFFFFFu)
            throw std::length_error("PairList: too many elements");
        if (needed >= m_Capacity)
        {
            m_Capacity = static_cast<uint32_t>(std::max<uint64_t>(static_cast<uint64_t>(m_Capacity) * 2, needed));
            Reallocate();
        }
        std::copy(firsts, firsts + n, m_Firsts.begin() + m_Count);
        m_Count += n;
    }

    std::vector<A, AllocA> m_Firsts;
    std::vector<B, AllocB> m_Seconds;
    uint32_t m_Count = 0;
    uint32_t m_Capacity = 0;
};
