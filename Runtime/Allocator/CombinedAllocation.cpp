#include "Runtime/Allocator/CombinedAllocation.h"

#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"

void CombinedAllocation::Init()
{
    m_TotalSize = 0;
    m_EntryCount = 0;
    m_Alignment = 4;
}

bool CombinedAllocation::Reserve(uintptr_t slot, int baseEntry, size_t count, size_t elementSize, size_t alignment)
{
    return ReserveAndCopy(slot, baseEntry, count, elementSize, alignment, 0);
}

bool CombinedAllocation::ReserveAndCopy(uintptr_t slot, int baseEntry, size_t count, size_t elementSize, size_t alignment, size_t copySize)
{
    if (m_EntryCount >= kMaxEntries || alignment == 0 || (baseEntry >= static_cast<int>(m_EntryCount)))
        return false;
    Entry& e = m_Entries[m_EntryCount];
    e.slot = slot;
    e.baseEntry = baseEntry;
    e.offset = (m_TotalSize + alignment - 1) & ~(alignment - 1);
    e.copySize = copySize;
    m_TotalSize = e.offset + count * elementSize;
    m_Alignment = ((m_Alignment - 1) | (alignment - 1)) + 1;
    ++m_EntryCount;
    return true;
}

void* CombinedAllocation::Commit(MemLabelId label)
{
    char* block = static_cast<char*>(MallocWithLabelOptions(m_TotalSize, m_Alignment, label, kAllocateOptionNone, "", 63));
    if (block == nullptr)
        return nullptr;
    for (size_t i = 0; i < m_EntryCount; ++i)
    {
        const Entry& e = m_Entries[i];
        uintptr_t slotAddress = e.slot;
        if (e.baseEntry != -1)
            slotAddress += reinterpret_cast<uintptr_t>(block) + m_Entries[e.baseEntry].offset;
        void** slot = reinterpret_cast<void**>(slotAddress);
        if (e.copySize != 0 && *slot != nullptr)
            std::memcpy(block + e.offset, *slot, e.copySize);
        *slot = block + e.offset;
    }
    return block;
}
