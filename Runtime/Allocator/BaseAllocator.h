#pragma once
// The interface behind every memory label, with the statistics every allocator keeps.

#include <cstddef>
#include <cstdint>

class BaseAllocator
{
public:
    explicit BaseAllocator(const char* name);
    virtual ~BaseAllocator();
    BaseAllocator(const BaseAllocator&) = delete;
    BaseAllocator& operator=(const BaseAllocator&) = delete;

    virtual void* Allocate(size_t size, int align) = 0;
    virtual void* Reallocate(void* p, size_t size, int align) = 0;
    virtual void Deallocate(void* p) = 0;
    // Deallocates p when this allocator owns it; answers whether it did.
    virtual bool TryDeallocate(void* p);
    virtual bool Contains(const void* p) const = 0;
    // Size of the live allocation p (the requested size for the engine's own allocators).
    virtual size_t GetPtrSize(const void* p) const = 0;
    // An allocator that answers false is skipped by the manager's ownership search.
    virtual bool IsAssigned() const { return true; }

    virtual size_t GetAllocatedMemorySize() const;
    virtual size_t GetReservedMemorySize() const;
    virtual size_t GetPeakAllocatedMemorySize() const;
    virtual size_t GetOverheadMemorySize() const;
    virtual int GetNumberOfAllocations() const;

    virtual void ThreadInitialize(BaseAllocator* stackAllocator) { (void)stackAllocator; }
    virtual void ThreadCleanup() {}
    virtual void FrameMaintenance(bool cleanup) { (void)cleanup; }

    const char* GetName() const { return m_Name; }
    uint32_t GetAllocatorIdentifier() const { return m_AllocatorIdentifier; }

protected:
    // Applies one change of the counters (each one atomically).
    void UpdateStatistics(int64_t usedDelta, int64_t overheadDelta, int64_t reservedDelta, int countDelta);
    // The same for allocators whose counters only their own thread changes (others only read).
    void UpdateStatisticsSingleWriter(int64_t usedDelta, int64_t overheadDelta, int countDelta);

    const char* m_Name;
    uint32_t m_AllocatorIdentifier;
    int32_t m_NumAllocations = 0;
    uint64_t m_TotalUsedBytes = 0;
    uint64_t m_TotalReservedBytes = 0;
    uint64_t m_PeakUsedBytes = 0;
    uint64_t m_BookKeepingBytes = 0;
};

// Rounds an alignment up to the next power of two (system calls accept nothing else).
inline size_t RoundAlignmentToPowerOfTwo(size_t align)
{
    if (align <= 1)
        return 1;
    return static_cast<size_t>(1) << (64 - __builtin_clzll(static_cast<unsigned long long>(align - 1)));
}
