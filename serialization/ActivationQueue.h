#pragma once
// The activation queue of the persistent manager: objects read (or produced as placeholders) on a
// loading thread wait here, keyed by instance ID, until the main thread integrates them.
//
// A load whose IDs come from one preallocated range (base + 2 x path ID) keeps its objects in a
// dense array indexed by path ID: one word per object, no hashing, in ID order. Every other ID
// goes to a hash table. No ID of the hash table ever lies in the range's span, so an ID has one
// place. The dense array keeps its memory between loads. Iteration order is unspecified.
// Not thread-safe: the manager's integration lock guards it.

#include <cstdint>
#include <cstring>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Utilities/OpenHashMap.h"
#include "Runtime/Utilities/dynamic_array.h"

class Object;

class ActivationQueue
{
public:
    // A queued object and its two states in one word: the states sit in the low bits of the
    // object's address, which are always clear (objects are at least 8-byte aligned). The null
    // entry marks an empty slot of the dense array; a queued object is never null.
    class Entry
    {
    public:
        Entry() = default;
        explicit Entry(Object* object) : m_Bits(reinterpret_cast<uintptr_t>(object)) {}
        Object* object() const { return reinterpret_cast<Object*>(m_Bits & ~kStateMask); }
        // The object's data was read completely (it may go live).
        bool complete() const { return (m_Bits & kComplete) != 0; }
        void SetComplete() { m_Bits |= kComplete; }
        // The object is wanted with its data (a placeholder made for a reference is not, yet).
        bool dataWanted() const { return (m_Bits & kDataWanted) != 0; }
        void SetDataWanted() { m_Bits |= kDataWanted; }
        bool IsEmpty() const { return m_Bits == 0; }

    private:
        static constexpr uintptr_t kComplete = 1;
        static constexpr uintptr_t kDataWanted = 2;
        static constexpr uintptr_t kStateMask = kComplete | kDataWanted;
        uintptr_t m_Bits = 0;
    };

    explicit ActivationQueue(MemLabelId label) : m_Range(label), m_Others(label) {}
    ActivationQueue(const ActivationQueue&) = delete;
    ActivationQueue& operator=(const ActivationQueue&) = delete;

    // The entry of `instanceID`, or null when it is not queued.
    Entry* Find(int32_t instanceID)
    {
        if (Entry* slot = RangeSlot(instanceID))
            return slot->IsEmpty() ? nullptr : slot;
        auto found = m_Others.find(instanceID);
        return found != m_Others.end() ? &found->second : nullptr;
    }
    bool Contains(int32_t instanceID) { return Find(instanceID) != nullptr; }
    // Queues `entry` (a non-null object) under `instanceID`, replacing an entry already there.
    void Set(int32_t instanceID, Entry entry)
    {
        if (Entry* slot = RangeSlot(instanceID))
        {
            if (slot->IsEmpty())
                ++m_RangeCount;
            *slot = entry;
            return;
        }
        m_Others[instanceID] = entry;
    }
    void Erase(int32_t instanceID)
    {
        if (Entry* slot = RangeSlot(instanceID))
        {
            if (!slot->IsEmpty())
            {
                *slot = Entry();
                --m_RangeCount;
            }
            return;
        }
        m_Others.erase(instanceID);
    }
    uint32_t size() const { return m_RangeCount + m_Others.size(); }
    bool empty() const { return size() == 0; }
    void Clear()
    {
        if (m_RangeCount != 0)
            std::memset(static_cast<void*>(m_Range.data()), 0, m_Range.size() * sizeof(Entry));
        m_RangeCount = 0;
        m_Others.clear();
    }

    // Room for `count` IDs of the range base, base + 2, ... base + 2 x (count - 1): the dense array
    // when it holds no entry, no ID of the hash table lies in the span and the span is not much
    // larger than the objects expected (`expected`, sparse path IDs would waste it); otherwise room
    // in the hash table for `expected` more entries.
    void ReserveRange(int32_t base, uint32_t count, uint32_t expected)
    {
        const bool dense = m_RangeCount == 0 && count <= 4 * static_cast<uint64_t>(expected) + 1024 &&
                           static_cast<uint64_t>(base) + 2 * static_cast<uint64_t>(count) <= static_cast<uint64_t>(INT32_MAX) &&
                           base >= 0 && !OthersInSpan(base, count);
        if (!dense)
        {
            Reserve(expected);
            return;
        }
        m_Range.clear();
        m_Range.resize_initialized(count, Entry());
        m_RangeBase = base;
    }
    // Room in the hash table for `expected` more entries.
    void Reserve(uint32_t expected) { m_Others.reserve(m_Others.size() + expected); }

    // f(instanceID, entry&) for every queued entry; f must not add or remove entries.
    template<class F>
    void ForEach(F&& f)
    {
        if (m_RangeCount != 0)
            for (size_t i = 0; i < m_Range.size(); ++i)
                if (!m_Range[i].IsEmpty())
                    f(static_cast<int32_t>(m_RangeBase + 2 * static_cast<int64_t>(i)), m_Range[i]);
        for (auto& entry : m_Others)
            f(entry.first, entry.second);
    }

private:
    // The dense slot of an ID in the range's span, or null.
    Entry* RangeSlot(int32_t instanceID)
    {
        const uint32_t offset = static_cast<uint32_t>(instanceID) - static_cast<uint32_t>(m_RangeBase);
        if ((offset & 1u) != 0 || (offset >> 1) >= m_Range.size())
            return nullptr;
        return &m_Range[offset >> 1];
    }
    bool OthersInSpan(int32_t base, uint32_t count) const
    {
        for (const auto& entry : m_Others)
        {
            const int64_t offset = static_cast<int64_t>(entry.first) - base;
            if (offset >= 0 && offset < 2 * static_cast<int64_t>(count))
                return true;
        }
        return false;
    }

    // The queue is keyed by the IDs of one load, nearly all neighbours two apart, and is looked up
    // several times per object in nearly that order. Four neighbouring IDs share one group of four
    // buckets (one 64-byte line), so consecutive lookups meet lines already in the cache; the
    // groups are spread by one multiply (the high half of the product, which every ID bit
    // reaches), so IDs of other files or ranges do not pile up into long runs. Maps take their
    // bucket from hash >> 3.
    struct KeyHash
    {
        uint32_t operator()(int32_t instanceID) const
        {
            const uint32_t id = static_cast<uint32_t>(instanceID);
            const uint32_t group = static_cast<uint32_t>((static_cast<uint64_t>(id >> 3) * 0x9E3779B97F4A7C15ull) >> 32);
            return (group << 5) | (((id >> 1) & 3u) << 3);
        }
    };

    int32_t m_RangeBase = 0;
    uint32_t m_RangeCount = 0; // entries in the dense array
    dynamic_array<Entry> m_Range;
    OpenHashMap<int32_t, Entry, KeyHash> m_Others;
};
