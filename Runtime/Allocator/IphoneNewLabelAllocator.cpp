#include "Runtime/Allocator/IphoneNewLabelAllocator.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>

static void* SystemAllocate(size_t size, int align)
{
    if (align > 8)
    {
        void* p = nullptr;
        if (posix_memalign(&p, RoundAlignmentToPowerOfTwo(static_cast<size_t>(align)), size) != 0)
            return nullptr;
        return p;
    }
    return std::malloc(size);
}

bool IphoneNewLabelAllocator::Track(void* p)
{
    StripedPointerSet::Stripe& stripe = m_Owned.StripeOf(p);
    StripeLock::AutoLock lock(stripe.lock);
    return stripe.owned.Insert(p);
}

bool IphoneNewLabelAllocator::Untrack(void* p)
{
    StripedPointerSet::Stripe& stripe = m_Owned.StripeOf(p);
    StripeLock::AutoLock lock(stripe.lock);
    return stripe.owned.Erase(p);
}

void* IphoneNewLabelAllocator::Allocate(size_t size, int align)
{
    void* p = SystemAllocate(size, align);
    if (p != nullptr && !Track(p))
    {
        // An untracked block could never be freed: a full ownership table is out of memory.
        std::free(p);
        return nullptr;
    }
    return p;
}

void* IphoneNewLabelAllocator::Reallocate(void* p, size_t size, int align)
{
    if (p != nullptr && !Contains(p))
        return nullptr; // not ours: never hand a foreign pointer to the system heap
    if (size > 0 && align > 8)
    {
        void* n = SystemAllocate(size, align);
        if (n == nullptr)
            return nullptr;
        if (p != nullptr)
        {
            size_t old = malloc_usable_size(p);
            std::memcpy(n, p, old < size ? old : size);
            Deallocate(p);
        }
        Track(n);
        return n;
    }
    if (p != nullptr)
        Untrack(p);
    void* n = std::realloc(p, size);
    if (n != nullptr)
        Track(n);
    else if (p != nullptr && size > 0)
        Track(p); // the old block is still valid
    return n;
}

void IphoneNewLabelAllocator::Deallocate(void* p)
{
    if (p == nullptr)
        return;
    if (Untrack(p))
        std::free(p);
}

bool IphoneNewLabelAllocator::TryDeallocate(void* p)
{
    if (p == nullptr || !Untrack(p))
        return false;
    std::free(p);
    return true;
}

bool IphoneNewLabelAllocator::Contains(const void* p) const
{
    if (p == nullptr)
        return false;
    StripedPointerSet::Stripe& stripe = m_Owned.StripeOf(p);
    StripeLock::AutoLock lock(stripe.lock);
    return stripe.owned.Contains(p);
}

size_t IphoneNewLabelAllocator::GetPtrSize(const void* p) const
{
    if (!Contains(p))
        return 0;
    return malloc_usable_size(const_cast<void*>(p));
}
