#include "Runtime/Allocator/BaseAllocator.h"

static uint32_t gNextAllocatorIdentifier = 0;

BaseAllocator::BaseAllocator(const char* name)
    : m_Name(name)
{
    m_AllocatorIdentifier = __atomic_add_fetch(&gNextAllocatorIdentifier, 1, __ATOMIC_SEQ_CST);
}

BaseAllocator::~BaseAllocator() = default;

bool BaseAllocator::TryDeallocate(void* p)
{
    if (!Contains(p))
        return false;
    Deallocate(p);
    return true;
}

size_t BaseAllocator::GetAllocatedMemorySize() const { return __atomic_load_n(&m_TotalUsedBytes, __ATOMIC_RELAXED); }
size_t BaseAllocator::GetReservedMemorySize() const { return __atomic_load_n(&m_TotalReservedBytes, __ATOMIC_RELAXED); }
size_t BaseAllocator::GetPeakAllocatedMemorySize() const { return __atomic_load_n(&m_PeakUsedBytes, __ATOMIC_RELAXED); }
size_t BaseAllocator::GetOverheadMemorySize() const { return __atomic_load_n(&m_BookKeepingBytes, __ATOMIC_RELAXED); }
int BaseAllocator::GetNumberOfAllocations() const { return __atomic_load_n(&m_NumAllocations, __ATOMIC_RELAXED); }

void BaseAllocator::UpdateStatistics(int64_t usedDelta, int64_t overheadDelta, int64_t reservedDelta, int countDelta)
{
    m_StatsLock.WriteLock();
    uint64_t used = m_TotalUsedBytes + usedDelta;
    __atomic_store_n(&m_TotalUsedBytes, used, __ATOMIC_RELAXED);
    __atomic_store_n(&m_BookKeepingBytes, m_BookKeepingBytes + overheadDelta, __ATOMIC_RELAXED);
    __atomic_store_n(&m_TotalReservedBytes, m_TotalReservedBytes + reservedDelta, __ATOMIC_RELAXED);
    __atomic_store_n(&m_NumAllocations, m_NumAllocations + countDelta, __ATOMIC_RELAXED);
    if (used > m_PeakUsedBytes)
        __atomic_store_n(&m_PeakUsedBytes, used, __ATOMIC_RELAXED);
    m_StatsLock.WriteUnlock();
}
