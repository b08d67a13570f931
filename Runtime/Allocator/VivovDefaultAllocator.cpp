#include "Runtime/Allocator/VivovDefaultAllocator.h"

#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

void* LowLevelAllocator::Malloc(size_t size) { return std::malloc(size); }
void* LowLevelAllocator::Realloc(void* p, size_t size) { return std::realloc(p, size); }
void LowLevelAllocator::Free(void* p) { std::free(p); }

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
    if (m_SmallRange == nullptr)
        return;
    // Blocks still held (the process is ending) keep their memory: the range stays mapped.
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
        // Address space only: pages are backed when first written.
        void* range = mmap(nullptr, kSmallRegionSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (range == MAP_FAILED)
        {
            m_SmallRangeFailed = true;
            return false;
        }
        // Slabs are handed out in address order, so the written part of the range is one
        // growing run: large pages back it with one fault per 2 MiB instead of one per 4 KiB,
        // which a level of many small objects otherwise spends much of its load time on. Only
        // a hint: where the system has no large pages the range stays as it is.
        madvise(range, kSmallRegionSize, MADV_HUGEPAGE);
        m_SmallCursor = static_cast<char*>(range) + kSlabSize; // the first slab is the class table
        __atomic_store_n(&m_SmallRange, static_cast<char*>(range), __ATOMIC_RELEASE);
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
    char* block;
    m_Owned.NotePeakBeforeFree(&m_PeakUsedBytes);
    {
        StripedPointerSet::Stripe& stripe = m_Owned.StripeOf(p);
        StripeLock::AutoLock lock(stripe.lock);
        if (!stripe.owned.Erase(p))
            return false;
        StripedPointerSet::RemoveLocked(stripe, ReadSize(p));
        block = static_cast<char*>(p) - 8 - ReadPadding(p);
    }
    LL::Free(block);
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
