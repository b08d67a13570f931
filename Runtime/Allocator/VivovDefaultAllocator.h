#pragma once
// The default heap allocator: one system heap block per allocation, with a header that records
// the requested size and the padding in front of it. Live user pointers are kept in an exact
// ownership set (in place of an address-bit tree), so Contains never reads memory the allocator
// did not hand out.
//
// Block layout: [padding p (0xAB fill when p > 4)][32-bit p*2+1 when p != 0][64-bit header:
// size << 1 | (p != 0)][user data]. The system block is size + alignment + 7 bytes long.

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/StripedPointerSet.h"

struct LowLevelAllocator
{
    static void* Malloc(size_t size);
    static void* Realloc(void* p, size_t size);
    static void Free(void* p);
};

template<class LLAllocator>
class VivovDefaultAllocator : public BaseAllocator
{
public:
    // Bookkeeping bytes counted per live allocation.
    static constexpr size_t kOverheadPerAllocation = 23;

    explicit VivovDefaultAllocator(const char* name) : BaseAllocator(name) {}

    void* Allocate(size_t size, int align) override;
    void* Reallocate(void* p, size_t size, int align) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;
    // Used bytes and the count are summed from the stripes. Overhead and reserved bytes follow
    // from them: kOverheadPerAllocation per allocation, on top of the used bytes for the reserved
    // size. The peak is raised before a free when the summed used bytes may have passed it
    // (and read as the current total while they still rise).
    size_t GetAllocatedMemorySize() const override { return static_cast<size_t>(m_Owned.SumUsed()); }
    int GetNumberOfAllocations() const override { return m_Owned.SumCount(); }
    size_t GetPeakAllocatedMemorySize() const override;
    size_t GetOverheadMemorySize() const override { return kOverheadPerAllocation * static_cast<size_t>(GetNumberOfAllocations()); }
    size_t GetReservedMemorySize() const override { return GetAllocatedMemorySize() + GetOverheadMemorySize(); }

    // Padding in front of the header for a system block starting at blockStart.
    static size_t ComputePadding(uintptr_t blockStart, size_t align) { return (align - 1) & (0 - (blockStart + 8)); }

private:
    static char* WriteHeader(char* block, size_t size, size_t align);
    static size_t ReadPadding(const void* user);
    static size_t ReadSize(const void* user)
    {
        uint64_t word;
        __builtin_memcpy(&word, static_cast<const char*>(user) - 8, sizeof(word));
        return static_cast<size_t>(word >> 1);
    }
    bool Register(void* user, size_t size);

    StripedPointerSet m_Owned;
};

extern template class VivovDefaultAllocator<LowLevelAllocator>;
