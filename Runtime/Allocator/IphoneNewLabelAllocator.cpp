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

void IphoneNewLabelAllocator::Track(void* p)
{
    SimpleLock::AutoLock lock(m_Lock);
    m_Owned.Insert(p);
}

void* IphoneNewLabelAllocator::Allocate(size_t size, int align)
{
    void* p = SystemAllocate(size, align);
    if (p != nullptr)
        Track(p);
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
    {
        SimpleLock::AutoLock lock(m_Lock);
        if (p != nullptr)
            m_Owned.Erase(p);
    }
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
    {
        SimpleLock::AutoLock lock(m_Lock);
        if (!m_Owned.Erase(p))
            return;
    }
    std::free(p);
}

bool IphoneNewLabelAllocator::TryDeallocate(void* p)
{
    {
        SimpleLock::AutoLock lock(m_Lock);
        if (!m_Owned.Erase(p))
            return false;
    }
    std::free(p);
    return true;
}

bool IphoneNewLabelAllocator::Contains(const void* p) const
{
    if (p == nullptr)
        return false;
    SimpleLock::AutoLock lock(m_Lock);
    return m_Owned.Contains(p);
}

size_t IphoneNewLabelAllocator::GetPtrSize(const void* p) const
{
    if (!Contains(p))
        return 0;
    return malloc_usable_size(const_cast<void*>(p));
}
