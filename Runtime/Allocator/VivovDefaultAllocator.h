#pragma once
// The default heap allocator: one system heap block per allocation, with a header that records
// the requested size and the padding in front of it. Live user pointers are kept in an exact
// ownership set (in place of an address-bit tree), so Contains never reads memory the allocator
// did not hand out.
//
// Block layout: [padding p (0xAB fill when p > 4)][32-bit p*2+1 when p != 0][64-bit header:
// size << 1 | (p != 0)][user data]. The system block is size + alignment + 7 bytes long.
//
// Small blocks (up to kSmallBlockMax bytes, alignment up to 16) skip the system heap and the
// ownership set: they are slots of one size class, carved out of 64 KiB slabs of an address range
// the allocator reserves for them, and a freed slot waits on its class's free list for the next
// block of that class. A slot has the same layout as a 16-byte aligned system block with padding 8
// (four 0xAB bytes, the padding word 17, the header, the user data), so every block reads alike;
// the 0xAB bytes mark the slot live, and ownership of a pointer in the range is exact: the right
// offset in a slab of a class, and a live mark. Slabs stay with the allocator (freed slots are
// reused, not given back) until it is destroyed with no small block left. A class counts its
// blocks in its own tally of the ownership set, under the class lock it holds anyway, so a small
// block takes one lock.
//
// Large blocks (kLargeBlockMin bytes and more with their padding and header, alignment up to 1 KiB)
// skip the system heap too: they are runs of 1 KiB granules in a second reserved range, taken
// first-fit from the lowest address and marked in a bitmap at the start of the range. The system
// heap maps big blocks anew for each request and unmaps them when freed, and fills fresh pages of
// its own heap, so every load faulted them in again 4 KiB at a time; the range keeps freed runs
// for the next blocks, grows a block in place while the granules after it are free, and asks for
// large pages like the small range. A large block has the layout of a system block starting on
// its first granule, and it is owned and counted in the ownership set like a system block, so
// ownership stays exact. When the range is full, blocks go to the system heap as before. Builds
// with the address sanitizer keep every block on the system heap, where the sanitizer sees it.

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/StripedPointerSet.h"

#if defined(__SANITIZE_ADDRESS__)
#define VIVOV_SMALL_BLOCKS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VIVOV_SMALL_BLOCKS 0
#endif
#endif
#ifndef VIVOV_SMALL_BLOCKS
#define VIVOV_SMALL_BLOCKS 1
#endif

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

    static constexpr bool kUsesSmallBlocks = VIVOV_SMALL_BLOCKS != 0;
    static constexpr size_t kSmallBlockMax = 1024;
    static constexpr size_t kSlabSize = 65536;
    static constexpr size_t kSmallRegionSize = size_t(512) << 20;
    static constexpr size_t kLargeBlockMin = 4096;
    static constexpr size_t kLargeGranule = 1024;
    static constexpr size_t kLargeRegionSize = size_t(1) << 30;
    // A freed run at least this long gives its whole large pages back to the system, as the
    // system heap unmaps a big block; shorter runs stay for the next blocks.
    static constexpr size_t kLargeReturnMin = size_t(4) << 20;
    static constexpr size_t kLargePage = size_t(2) << 20;

    ~VivovDefaultAllocator() override;

    // Whole granules of the large range for memory its owner counts itself (a temporary stack's
    // block), outside the ownership set and the statistics. Null when there is no large range
    // (address-sanitizer builds) or it is full.
    void* AllocatePages(size_t size);
    void FreePages(void* p, size_t size);

    // Padding in front of the header for a system block starting at blockStart.
    static size_t ComputePadding(uintptr_t blockStart, size_t align) { return (align - 1) & (0 - (blockStart + 8)); }

private:
    static constexpr size_t kSmallClassCount = kSmallBlockMax / 16;
    // Class c holds sizes up to 16 (c + 1): a slot of 16 bytes in front and the user data.
    static size_t SlotSize(size_t sizeClass) { return 16 * sizeClass + 32; }
    struct SmallClass
    {
        StripeLock lock;
        int32_t live = 0;
        char* freeSlots = nullptr; // each free slot keeps the next one where its user data begins
        char* bump = nullptr;      // unused slots of the class's newest slab
        char* bumpEnd = nullptr;
    };
    // The slot start of a small block, counted in its class's tally, or null when the allocator
    // has no small block there.
    char* SmallAllocate(size_t size);
    bool NewSlab(size_t sizeClass, SmallClass& k);
    // Inside the reserved range (whether or not a live block is there).
    bool InSmallRange(const void* p) const
    {
        const char* range = __atomic_load_n(&m_SmallRange, __ATOMIC_ACQUIRE);
        return range != nullptr && static_cast<uintptr_t>(static_cast<const char*>(p) - range) < kSmallRegionSize;
    }
    // The size class of the slot whose user data begins at p, or -1 when p is no slot's user data.
    int SmallClassOf(const void* p) const;
    static bool IsLiveSlot(const char* slot) { return __atomic_load_n(reinterpret_cast<const uint32_t*>(slot), __ATOMIC_RELAXED) == kLiveMark; }
    bool SmallFree(void* p);
    void* SmallReallocate(void* p, size_t size, size_t align);
    static constexpr uint32_t kLiveMark = 0xABABABABu;

    static char* WriteHeader(char* block, size_t size, size_t align);
    static size_t ReadPadding(const void* user);
    static size_t ReadSize(const void* user)
    {
        uint64_t word;
        __builtin_memcpy(&word, static_cast<const char*>(user) - 8, sizeof(word));
        return static_cast<size_t>(word >> 1);
    }
    bool Register(void* user, size_t size);

    // The large range. A run is its first granule and its granule count.
    static constexpr size_t kLargeGranuleCount = kLargeRegionSize / kLargeGranule;
    static constexpr size_t kLargeMapWords = kLargeGranuleCount / 64;
    static constexpr size_t kLargeMapGranules = kLargeMapWords * 8 / kLargeGranule; // the bitmap itself
    static constexpr size_t kLargeAlignMax = kLargeGranule;

    bool InLargeRange(const void* p) const
    {
        const char* range = __atomic_load_n(&m_LargeRange, __ATOMIC_ACQUIRE);
        return range != nullptr && static_cast<uintptr_t>(static_cast<const char*>(p) - range) < kLargeRegionSize;
    }
    static bool UsesLargeRange(size_t size, size_t align)
    {
        return kUsesSmallBlocks && align <= kLargeAlignMax && size + align + 7 >= kLargeBlockMin && size < kLargeRegionSize;
    }
    // Granules a block of size bytes with its padding and header spans from a granule start.
    static size_t LargeGranules(size_t size, size_t align)
    {
        return (ComputePadding(0, align) + 8 + size + kLargeGranule - 1) / kLargeGranule;
    }
    // The start of a free run of count granules, now marked used, or null.
    char* LargeTake(size_t count);
    void LargeRelease(char* block, size_t count);
    // Marks the granules from have to count of the run at block used when all of them are free.
    bool LargeExtend(char* block, size_t have, size_t count);
    size_t LargeFindRunLocked(size_t count) const;
    void LargeMarkLocked(size_t first, size_t count, bool used);
    void* LargeReallocate(void* p, size_t oldSize, size_t oldPad, size_t size, size_t align);
    // Gives back the memory of a block already taken out of the ownership set.
    void FreeBlock(void* user, size_t size, size_t pad);

    StripedPointerSet m_Owned;
    SmallClass m_SmallClasses[kSmallClassCount];
    StripeLock m_SmallRangeLock;
    // The reserved range: its first slab holds the class (+ 1) of every slab, 0 for none yet.
    char* m_SmallRange = nullptr;
    char* m_SmallCursor = nullptr; // the next slab to hand out; slabs below it have their class
    bool m_SmallRangeFailed = false;

    StripeLock m_LargeLock;
    char* m_LargeRange = nullptr; // its first granules hold the bitmap of used granules
    size_t m_LargeFirstFree = 0;  // no granule below it is free
    size_t m_LargeLiveGranules = 0;
    bool m_LargeRangeFailed = false;
};

extern template class VivovDefaultAllocator<LowLevelAllocator>;
