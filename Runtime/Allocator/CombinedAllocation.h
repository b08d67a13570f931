#pragma once
// A plan that places several arrays of one owner into a single allocation: reserve each array
// (with its destination slot), then commit once. The whole block is later freed with the same
// label through the first array's pointer.

#include <cstddef>
#include <cstdint>
#include "Runtime/Allocator/MemoryLabels.h"

class CombinedAllocation
{
public:
    static constexpr int kMaxEntries = 16;

    CombinedAllocation() { Init(); }

    void Init();
    // slot: the address of a pointer (baseEntry -1), or an offset inside the array of an earlier
    // entry (baseEntry >= 0). Returns false when the plan is full.
    bool Reserve(uintptr_t slot, int baseEntry, size_t count, size_t elementSize, size_t alignment);
    // As Reserve, and copies copySize bytes from the array the slot points at into the new place.
    bool ReserveAndCopy(uintptr_t slot, int baseEntry, size_t count, size_t elementSize, size_t alignment, size_t copySize);
    // Allocates the block and fills every slot; returns the block (null only with quiet failure).
    void* Commit(MemLabelId label);

    size_t GetTotalSize() const { return m_TotalSize; }
    size_t GetAlignment() const { return m_Alignment; }
    size_t GetEntryCount() const { return m_EntryCount; }
    size_t GetEntryOffset(int i) const { return m_Entries[i].offset; }

private:
    struct Entry
    {
        uintptr_t slot;
        int32_t baseEntry;
        size_t offset;
        size_t copySize;
    };
    size_t m_TotalSize;
    size_t m_EntryCount;
    size_t m_Alignment;
    Entry m_Entries[kMaxEntries];
};
