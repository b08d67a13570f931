#pragma once
// The table behind the instance-ID map: registered objects by instance ID.
//
// IDs come from two counters that each move one way in steps of two (stored objects upwards from 2,
// run-time objects downwards from -10), so nearly every new ID sits next to the last ones. The table
// keeps them in pages of 256 neighbouring IDs of the same parity, reached through a fixed root and
// one middle level: a lookup is three loads, an insertion never moves other entries. A page is given
// back as soon as it is empty. IDs that would need pages far beyond what the registered objects pay
// for (IDs scattered over the whole range) go to an open-addressing map instead, so memory stays
// bounded by the number of objects whatever IDs arrive.
//
// No lock of its own: the object registry serialises writers and readers around it.

#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/OpenHashMap.h"

class Object;

class InstanceIDTable
{
public:
    explicit InstanceIDTable(MemLabelId label);
    ~InstanceIDTable();
    InstanceIDTable(const InstanceIDTable&) = delete;
    InstanceIDTable& operator=(const InstanceIDTable&) = delete;

    Object* Find(int32_t instanceID) const
    {
        const uint32_t key = Key(instanceID);
        if (const Middle* middle = m_Root[key >> kRootShift])
            if (const Page* page = middle->pages[(key >> kPageBits) & kMiddleMask])
                if (Object* object = page->slots[key & kPageMask])
                    return object;
        return m_Spilled.empty() ? nullptr : FindSpilled(instanceID);
    }

    // Enters the object under the ID and returns null, or returns the object that already holds the
    // ID (the table is left unchanged).
    Object* Insert(int32_t instanceID, Object* object);
    // Removes the entry when it is this object's; false when the ID is free or another object's.
    bool Erase(int32_t instanceID, const Object* object);

    size_t Size() const { return m_Count; }
    // Entries kept outside the pages, pages in use, and the bytes they hold (for tests and reports).
    size_t SpilledCount() const { return m_Spilled.size(); }
    size_t PageCount() const { return m_PageCount; }
    size_t PageBytes() const { return m_PageBytes; }
    uint32_t SpilledBucketCount() const { return m_Spilled.bucket_count(); }

private:
    static constexpr uint32_t kPageBits = 8;
    static constexpr uint32_t kMiddleBits = 12;
    static constexpr uint32_t kRootShift = kPageBits + kMiddleBits;
    static constexpr uint32_t kPageMask = (1u << kPageBits) - 1;
    static constexpr uint32_t kMiddleMask = (1u << kMiddleBits) - 1;
    static constexpr uint32_t kRootSize = 1u << (32 - kRootShift);

    struct Page
    {
        Object* slots[1u << kPageBits];
        uint32_t count;
    };
    struct Middle
    {
        Page* pages[1u << kMiddleBits];
        uint32_t count;
    };

    // The ID rotated right by one: IDs of one parity and sign that differ by two become neighbours.
    static uint32_t Key(int32_t instanceID)
    {
        const uint32_t u = static_cast<uint32_t>(instanceID);
        return (u >> 1) | (u << 31);
    }

    Object* FindSpilled(int32_t instanceID) const;
    // The page of the key; null when it does not exist and `create` is false, or when making it
    // would pass the memory budget.
    Page* PageOf(uint32_t key, bool create);
    bool MayAllocate(size_t bytes) const;
    void ReleaseEmptyPage(uint32_t key, Page* page);

    Middle* m_Root[kRootSize] = {};
    OpenHashMap<int32_t, Object*> m_Spilled;
    MemLabelId m_Label;
    size_t m_Count = 0;
    size_t m_PageCount = 0;
    size_t m_PageBytes = 0;
};
