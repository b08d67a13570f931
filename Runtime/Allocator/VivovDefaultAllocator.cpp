#include "Runtime/Allocator/VivovDefaultAllocator.h"

#include <cstdlib>
#include <cstring>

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
void* VivovDefaultAllocator<LL>::Allocate(size_t size, int align)
{
    size_t a = RoundAlignmentToPowerOfTwo(static_cast<size_t>(align < 1 ? 1 : align));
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
