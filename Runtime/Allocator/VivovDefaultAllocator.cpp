#include "Runtime/Allocator/VivovDefaultAllocator.h"

#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

void* LowLevelAllocator::Malloc(size_t size) { return std::malloc(size); }
void* LowLevelAllocator::Realloc(void* p, size_t size) { return std::realloc(p, size); }
void LowLevelAllocator::Free(void* p) { std::free(p); }

namespace
{
// Reserves address space only (pages are backed when first written) starting on a large-page
// boundary, so that large pages can back the range from its first byte. Null on failure.
char* ReserveRange(size_t size, size_t alignment)
{
    void* mapped = mmap(nullptr, size + alignment, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    char* start = static_cast<char*>(mapped);
    char* aligned = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(start) + alignment - 1) & ~(alignment - 1));
    if (aligned != start)
        munmap(start, static_cast<size_t>(aligned - start));
    if (aligned + size != start + size + alignment)
        munmap(aligned + size, static_cast<size_t>(start + size + alignment - (aligned + size)));
    // Only a hint: where the system has no large pages the range stays as it is.
    madvise(aligned, size, MADV_HUGEPAGE);
    return aligned;
}
}

template<class LL>
char* VivovDefaultAllocator<LL>::WriteHeader(char* block, size_t size, size_t align)
{
    size_t p = ComputePadding(reinterpret_cast<uintptr_t>(block), align);
    char* header = block + p;
    uint64_t word = (static_cast<uint64_t>(size) << 1) | (p != 0 ? 1u : 0u);
    std::memcpy(header, &word, sizeof(word));
    if (p != 0)
    {
        uint32_t pw = static_cast<uint32_t>(p * 2 + 1);
        std::memcpy(header - 4, &pw, sizeof(pw));
        if (p > 4)
            std::memset(block, 0xAB, p - 4);
    }
    return header + 8;
}

template<class LL>
size_t VivovDefaultAllocator<LL>::ReadPadding(const void* user)
{
    const char* header = static_cast<const char*>(user) - 8;
    uint64_t word;
    std::memcpy(&word, header, sizeof(word));
    if ((word & 1) == 0)
        return 0;
    uint32_t pw;
    std::memcpy(&pw, header - 4, sizeof(pw));
    return pw >> 1;
}

template<class LL>
bool VivovDefaultAllocator<LL>::Register(void* user, size_t size)
{
    StripedPointerSet::Stripe& stripe = m_Owned.StripeOf(user);
    {
        StripeLock::AutoLock lock(stripe.lock);
        if (!stripe.owned.Insert(user))
            return false;
        StripedPointerSet::AddLocked(stripe, size);
    }
    m_Owned.MarkActive(stripe);
    m_Owned.NoteGrowth(stripe);
    return true;
}

template<class LL>
size_t VivovDefaultAllocator<LL>::GetPeakAllocatedMemorySize() const
{
    // Allocations racing on other threads may leave the recorded peak a little behind the sum
    // they reached; the sum seen now counts as reached.
    uint64_t* recorded = const_cast<uint64_t*>(&m_PeakUsedBytes);
    uint64_t peak = __atomic_load_n(recorded, __ATOMIC_RELAXED);
    const uint64_t used = m_Owned.SumUsed();
    while (used > peak && !__atomic_compare_exchange_n(recorded, &peak, used, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED))
    {
    }
    return static_cast<size_t>(used > peak ? used : peak);
}

template<class LL>
VivovDefaultAllocator<LL>::~VivovDefaultAllocator()
{
    // Blocks still held (the process is ending) keep their memory: their range stays mapped.
    if (m_LargeRange != nullptr && m_LargeLiveGranules == 0)
        munmap(m_LargeRange, kLargeRegionSize);
    if (m_SmallRange == nullptr)
        return;
    for (const SmallClass& k : m_SmallClasses)
        if (k.live != 0)
            return;
    munmap(m_SmallRange, kSmallRegionSize);
}

template<class LL>
bool VivovDefaultAllocator<LL>::NewSlab(size_t sizeClass, SmallClass& k)
{
    StripeLock::AutoLock lock(m_SmallRangeLock);
    if (m_SmallRange == nullptr)
    {
        if (m_SmallRangeFailed)
            return false;
        // Slabs are handed out in address order, so the written part of the range is one
        // growing run: large pages back it with one fault per 2 MiB instead of one per 4 KiB,
        // which a level of many small objects otherwise spends much of its load time on.
        char* range = ReserveRange(kSmallRegionSize, kLargePage);
        if (range == nullptr)
        {
            m_SmallRangeFailed = true;
            return false;
        }
        m_SmallCursor = range + kSlabSize; // the first slab is the class table
        __atomic_store_n(&m_SmallRange, range, __ATOMIC_RELEASE);
    }
    char* slab = m_SmallCursor;
    if (static_cast<size_t>(slab - m_SmallRange) + kSlabSize > kSmallRegionSize)
        return false;
    reinterpret_cast<uint8_t*>(m_SmallRange)[(slab - m_SmallRange) / kSlabSize] = static_cast<uint8_t>(sizeClass + 1);
    __atomic_store_n(&m_SmallCursor, slab + kSlabSize, __ATOMIC_RELEASE);
    const size_t slot = SlotSize(sizeClass);
    k.bump = slab;
    k.bumpEnd = slab + (kSlabSize / slot) * slot;
    return true;
}

template<class LL>
char* VivovDefaultAllocator<LL>::SmallAllocate(size_t size)
{
    const size_t c = size == 0 ? 0 : (size - 1) >> 4;
    SmallClass& k = m_SmallClasses[c];
    StripeLock::AutoLock lock(k.lock);
    char* slot = k.freeSlots;
    if (slot != nullptr)
        std::memcpy(&k.freeSlots, slot + 16, sizeof(char*));
    else
    {
        if (k.bump == k.bumpEnd && !NewSlab(c, k))
            return nullptr;
        slot = k.bump;
        k.bump += SlotSize(c);
    }
    // Marked live under the class lock, so that a free racing with this one sees one state.
    __atomic_store_n(reinterpret_cast<uint32_t*>(slot), kLiveMark, __ATOMIC_RELAXED);
    ++k.live;
    m_Owned.AddToTallyLocked(static_cast<int>(c), size);
    return slot;
}

template<class LL>
int VivovDefaultAllocator<LL>::SmallClassOf(const void* p) const
{
    const char* range = __atomic_load_n(&m_SmallRange, __ATOMIC_ACQUIRE);
    if (range == nullptr)
        return -1;
    const uintptr_t offset = static_cast<uintptr_t>(static_cast<const char*>(p) - range);
    if (offset >= kSmallRegionSize || static_cast<const char*>(p) >= __atomic_load_n(&m_SmallCursor, __ATOMIC_ACQUIRE))
        return -1;
    const uint8_t tag = reinterpret_cast<const uint8_t*>(range)[offset / kSlabSize];
    if (tag == 0)
        return -1;
    const size_t c = tag - 1u;
    const size_t inSlab = offset % kSlabSize;
    const size_t slot = SlotSize(c);
    if (inSlab % slot != 16 || inSlab - 16 + slot > kSlabSize)
        return -1;
    return static_cast<int>(c);
}

template<class LL>
bool VivovDefaultAllocator<LL>::SmallFree(void* p)
{
    const int c = SmallClassOf(p);
    if (c < 0)
        return false;
    char* slot = static_cast<char*>(p) - 16;
    SmallClass& k = m_SmallClasses[c];
    m_Owned.NotePeakBeforeFree(&m_PeakUsedBytes);
    StripeLock::AutoLock lock(k.lock);
    // Not live: never handed out, or freed already.
    if (!IsLiveSlot(slot))
        return false;
    m_Owned.RemoveFromTallyLocked(c, ReadSize(p));
    __atomic_store_n(reinterpret_cast<uint32_t*>(slot), 0u, __ATOMIC_RELAXED);
    std::memcpy(slot + 16, &k.freeSlots, sizeof(char*));
    k.freeSlots = slot;
    --k.live;
    return true;
}

template<class LL>
void* VivovDefaultAllocator<LL>::SmallReallocate(void* p, size_t size, size_t align)
{
    const int c = SmallClassOf(p);
    if (c < 0 || !IsLiveSlot(static_cast<char*>(p) - 16))
        return nullptr;
    const size_t oldSize = ReadSize(p);
    if (align <= 16 && size <= 16 * static_cast<size_t>(c) + 16)
    {
        // Stays in its slot: only the header and the counters change.
        const uint64_t word = (static_cast<uint64_t>(size) << 1) | 1u;
        std::memcpy(static_cast<char*>(p) - 8, &word, sizeof(word));
        m_Owned.NotePeakBeforeFree(&m_PeakUsedBytes);
        StripeLock::AutoLock lock(m_SmallClasses[c].lock);
        m_Owned.RemoveFromTallyLocked(c, oldSize);
        m_Owned.AddToTallyLocked(c, size);
        return p;
    }
    void* moved = Allocate(size, static_cast<int>(align));
    if (moved == nullptr)
        return nullptr;
    std::memcpy(moved, p, oldSize < size ? oldSize : size);
    SmallFree(p);
    return moved;
}

// ---- the large range ----------------------------------------------------------------------------

namespace
{
// The first clear bit at or after i, or count when there is none.
size_t NextClearBit(const uint64_t* map, size_t words, size_t i)
{
    size_t w = i >> 6;
    uint64_t bits = ~map[w] & (~uint64_t(0) << (i & 63));
    while (bits == 0)
    {
        if (++w == words)
            return words * 64;
        bits = ~map[w];
    }
    return w * 64 + static_cast<size_t>(__builtin_ctzll(bits));
}

// The first set bit in [i, limit), or limit when there is none.
size_t NextSetBit(const uint64_t* map, size_t i, size_t limit)
{
    size_t w = i >> 6;
    uint64_t bits = map[w] & (~uint64_t(0) << (i & 63));
    while (bits == 0)
    {
        if (++w * 64 >= limit)
            return limit;
        bits = map[w];
    }
    const size_t found = w * 64 + static_cast<size_t>(__builtin_ctzll(bits));
    return found < limit ? found : limit;
}
}

template<class LL>
void VivovDefaultAllocator<LL>::LargeMarkLocked(size_t first, size_t count, bool used)
{
    uint64_t* map = reinterpret_cast<uint64_t*>(m_LargeRange);
    const size_t end = first + count;
    for (size_t i = first; i < end;)
    {
        const size_t bit = i & 63;
        const size_t n = end - i < 64 - bit ? end - i : 64 - bit;
        const uint64_t mask = (n == 64 ? ~uint64_t(0) : ((uint64_t(1) << n) - 1)) << bit;
        if (used)
            map[i >> 6] |= mask;
        else
            map[i >> 6] &= ~mask;
        i += n;
    }
}

template<class LL>
size_t VivovDefaultAllocator<LL>::LargeFindRunLocked(size_t count) const
{
    const uint64_t* map = reinterpret_cast<const uint64_t*>(m_LargeRange);
    for (size_t i = m_LargeFirstFree;;)
    {
        if (i >= kLargeGranuleCount)
            return kLargeGranuleCount;
        i = NextClearBit(map, kLargeMapWords, i);
        if (i + count > kLargeGranuleCount)
            return kLargeGranuleCount;
        const size_t used = NextSetBit(map, i, i + count);
        if (used == i + count)
            return i;
        i = used;
    }
}

template<class LL>
char* VivovDefaultAllocator<LL>::LargeTake(size_t count)
{
    StripeLock::AutoLock lock(m_LargeLock);
    if (m_LargeRange == nullptr)
    {
        if (m_LargeRangeFailed)
            return nullptr;
        char* range = ReserveRange(kLargeRegionSize, kLargePage);
        if (range == nullptr)
        {
            m_LargeRangeFailed = true;
            return nullptr;
        }
        __atomic_store_n(&m_LargeRange, range, __ATOMIC_RELEASE);
        LargeMarkLocked(0, kLargeMapGranules, true); // the bitmap's own granules
        m_LargeFirstFree = kLargeMapGranules;
    }
    const size_t first = LargeFindRunLocked(count);
    if (first == kLargeGranuleCount)
        return nullptr;
    LargeMarkLocked(first, count, true);
    if (first == m_LargeFirstFree)
        m_LargeFirstFree = first + count;
    m_LargeLiveGranules += count;
    return m_LargeRange + first * kLargeGranule;
}

template<class LL>
void VivovDefaultAllocator<LL>::LargeRelease(char* block, size_t count)
{
    if (count * kLargeGranule >= kLargeReturnMin)
    {
        // Still marked used, so no other block can be placed there while its pages go.
        const uintptr_t begin = (reinterpret_cast<uintptr_t>(block) + kLargePage - 1) & ~(kLargePage - 1);
        const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + count * kLargeGranule) & ~(kLargePage - 1);
        if (end > begin)
            madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
    }
    StripeLock::AutoLock lock(m_LargeLock);
    const size_t first = static_cast<size_t>(block - m_LargeRange) / kLargeGranule;
    LargeMarkLocked(first, count, false);
    m_LargeLiveGranules -= count;
    if (first < m_LargeFirstFree)
        m_LargeFirstFree = first;
}

template<class LL>
bool VivovDefaultAllocator<LL>::LargeExtend(char* block, size_t have, size_t count)
{
    StripeLock::AutoLock lock(m_LargeLock);
    const size_t first = static_cast<size_t>(block - m_LargeRange) / kLargeGranule;
    if (first + count > kLargeGranuleCount)
        return false;
    const uint64_t* map = reinterpret_cast<const uint64_t*>(m_LargeRange);
    if (NextSetBit(map, first + have, first + count) != first + count)
        return false;
    LargeMarkLocked(first + have, count - have, true);
    m_LargeLiveGranules += count - have;
    return true;
}

template<class LL>
void* VivovDefaultAllocator<LL>::AllocatePages(size_t size)
{
    if (!kUsesSmallBlocks || size == 0 || size >= kLargeRegionSize)
        return nullptr;
    return LargeTake((size + kLargeGranule - 1) / kLargeGranule);
}

template<class LL>
void VivovDefaultAllocator<LL>::FreePages(void* p, size_t size)
{
    if (p != nullptr)
        LargeRelease(static_cast<char*>(p), (size + kLargeGranule - 1) / kLargeGranule);
}

template<class LL>
void VivovDefaultAllocator<LL>::FreeBlock(void* user, size_t size, size_t pad)
{
    char* block = static_cast<char*>(user) - 8 - pad;
    if (InLargeRange(block))
        LargeRelease(block, (pad + 8 + size + kLargeGranule - 1) / kLargeGranule);
    else
        LL::Free(block);
}

template<class LL>
void* VivovDefaultAllocator<LL>::LargeReallocate(void* p, size_t oldSize, size_t oldPad, size_t size, size_t align)
{
    char* block = static_cast<char*>(p) - 8 - oldPad;
    const size_t have = (oldPad + 8 + oldSize + kLargeGranule - 1) / kLargeGranule;
    if (align <= kLargeAlignMax && ComputePadding(reinterpret_cast<uintptr_t>(block), align) == oldPad)
    {
        // In place: the run gives back its tail, or takes the free granules after it.
        const size_t need = LargeGranules(size, align);
        if (need < have)
            LargeRelease(block + need * kLargeGranule, have - need);
        if (need <= have || LargeExtend(block, have, need))
        {
            char* user = WriteHeader(block, size, align);
            Register(user, size);
            return user;
        }
    }
    void* moved = Allocate(size, static_cast<int>(align));
    if (moved == nullptr)
    {
        Register(p, oldSize);
        return nullptr;
    }
    std::memcpy(moved, p, oldSize < size ? oldSize : size);
    FreeBlock(p, oldSize, oldPad);
    return moved;
}

template<class LL>
void* VivovDefaultAllocator<LL>::Allocate(size_t size, int align)
{
    size_t a = RoundAlignmentToPowerOfTwo(static_cast<size_t>(align < 1 ? 1 : align));
    if (kUsesSmallBlocks && size <= kSmallBlockMax && a <= 16)
    {
        if (char* slot = SmallAllocate(size))
        {
            return WriteHeader(slot, size, 16);
        }
    }
    if (UsesLargeRange(size, a))
    {
        const size_t count = LargeGranules(size, a);
        if (char* block = LargeTake(count))
        {
            char* user = WriteHeader(block, size, a);
            if (!Register(user, size))
            {
                LargeRelease(block, count);
                return nullptr;
            }
            return user;
        }
    }
    char* block = static_cast<char*>(LL::Malloc(size + a + 7));
    if (block == nullptr)
        return nullptr;
    char* user = WriteHeader(block, size, a);
    if (!Register(user, size))
    {
        // Untracked blocks could never be freed: treat a full ownership table as out of memory.
        LL::Free(block);
        return nullptr;
    }
    return user;
}

template<class LL>
void* VivovDefaultAllocator<LL>::Reallocate(void* p, size_t size, int align)
{
    if (p == nullptr)
        return Allocate(size, align);
    size_t a = RoundAlignmentToPowerOfTwo(static_cast<size_t>(align < 1 ? 1 : align));
    if (InSmallRange(p))
        return SmallReallocate(p, size, a);
    // Only blocks of ours have a header to read: the header is read and the block taken out of
    // the set in one step, so a concurrent free of the same pointer cannot slip in between.
    size_t oldSize;
    size_t oldPad;
    m_Owned.NotePeakBeforeFree(&m_PeakUsedBytes);
    {
        StripedPointerSet::Stripe& stripe = m_Owned.StripeOf(p);
        StripeLock::AutoLock lock(stripe.lock);
        if (!stripe.owned.Erase(p))
            return nullptr;
        oldSize = ReadSize(p);
        oldPad = ReadPadding(p);
        StripedPointerSet::RemoveLocked(stripe, oldSize);
    }
    if (InLargeRange(p))
        return LargeReallocate(p, oldSize, oldPad, size, a);
    if (UsesLargeRange(size, a))
    {
        // Grown out of the system heap: moved into the large range (or a new system block when
        // the range is full).
        void* moved = Allocate(size, static_cast<int>(a));
        if (moved == nullptr)
        {
            Register(p, oldSize);
            return nullptr;
        }
        std::memcpy(moved, p, oldSize < size ? oldSize : size);
        FreeBlock(p, oldSize, oldPad);
        return moved;
    }
    char* oldBlock = static_cast<char*>(p) - 8 - oldPad;
    char* block = static_cast<char*>(LL::Realloc(oldBlock, size + a + 7));
    if (block == nullptr)
    {
        Register(p, oldSize);
        return nullptr;
    }
    size_t newPad = ComputePadding(reinterpret_cast<uintptr_t>(block), a);
    if (newPad != oldPad)
        std::memmove(block + newPad + 8, block + oldPad + 8, oldSize < size ? oldSize : size);
    char* user = WriteHeader(block, size, a);
    Register(user, size);
    return user;
}

template<class LL>
void VivovDefaultAllocator<LL>::Deallocate(void* p)
{
    TryDeallocate(p);
}

template<class LL>
bool VivovDefaultAllocator<LL>::TryDeallocate(void* p)
{
    if (p == nullptr)
        return false;
    if (InSmallRange(p))
        return SmallFree(p);
    size_t size;
    size_t pad;
    m_Owned.NotePeakBeforeFree(&m_PeakUsedBytes);
    {
        StripedPointerSet::Stripe& stripe = m_Owned.StripeOf(p);
        StripeLock::AutoLock lock(stripe.lock);
        if (!stripe.owned.Erase(p))
            return false;
        size = ReadSize(p);
        pad = ReadPadding(p);
        StripedPointerSet::RemoveLocked(stripe, size);
    }
    FreeBlock(p, size, pad);
    return true;
}

template<class LL>
bool VivovDefaultAllocator<LL>::Contains(const void* p) const
{
    if (p == nullptr)
        return false;
    if (InSmallRange(p))
        return SmallClassOf(p) >= 0 && IsLiveSlot(static_cast<const char*>(p) - 16);
    StripedPointerSet::Stripe& stripe = m_Owned.StripeOf(p);
    StripeLock::AutoLock lock(stripe.lock);
    return stripe.owned.Contains(p);
}
template<class LL>
size_t VivovDefaultAllocator<LL>::GetPtrSize(const void* p) const
{
    return ReadSize(p);
}

template class VivovDefaultAllocator<LowLevelAllocator>;
