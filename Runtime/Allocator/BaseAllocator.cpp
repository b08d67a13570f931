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
    // Each counter is updated atomically on its own: a lock shared by every thread that
    // allocates serialised them all (readers only ever need each value untorn).
    uint64_t used = __atomic_add_fetch(&m_TotalUsedBytes, static_cast<uint64_t>(usedDelta), __ATOMIC_RELAXED);
    if (overheadDelta != 0)
        __atomic_add_fetch(&m_BookKeepingBytes, static_cast<uint64_t>(overheadDelta), __ATOMIC_RELAXED);
    if (reservedDelta != 0)
        __atomic_add_fetch(&m_TotalReservedBytes, static_cast<uint64_t>(reservedDelta), __ATOMIC_RELAXED);
    if (countDelta != 0)
        __atomic_add_fetch(&m_NumAllocations, countDelta, __ATOMIC_RELAXED);
    uint64_t peak = __atomic_load_n(&m_PeakUsedBytes, __ATOMIC_RELAXED);
    while (used > peak && !__atomic_compare_exchange_n(&m_PeakUsedBytes, &peak, used, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED))
    {
    }
}

void BaseAllocator::UpdateStatisticsSingleWriter(int64_t usedDelta, int64_t overheadDelta, int countDelta)
{
    uint64_t used = __atomic_load_n(&m_TotalUsedBytes, __ATOMIC_RELAXED) + static_cast<uint64_t>(usedDelta);
    __atomic_store_n(&m_TotalUsedBytes, used, __ATOMIC_RELAXED);
    __atomic_store_n(&m_BookKeepingBytes, __atomic_load_n(&m_BookKeepingBytes, __ATOMIC_RELAXED) + static_cast<uint64_t>(overheadDelta), __ATOMIC_RELAXED);
    __atomic_store_n(&m_NumAllocations, __atomic_load_n(&m_NumAllocations, __ATOMIC_RELAXED) + countDelta, __ATOMIC_RELAXED);
    if (used > __atomic_load_n(&m_PeakUsedBytes, __ATOMIC_RELAXED))
        __atomic_store_n(&m_PeakUsedBytes, used, __ATOMIC_RELAXED);
}
