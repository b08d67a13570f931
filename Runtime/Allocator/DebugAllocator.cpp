#include "Runtime/Allocator/DebugAllocator.h"

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

DebugAllocator::DebugAllocator(const char* name)
    : BaseAllocator(name)
{
    m_PageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

void* DebugAllocator::Allocate(size_t size, int align)
{
    size_t a = RoundAlignmentToPowerOfTwo(static_cast<size_t>(align < 16 ? 16 : align));
    size_t page = m_PageSize;
    size_t length = (size + a + 2 * page + 15) & ~(page - 1);
    void* m = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED)
        return nullptr;
    char* start = static_cast<char*>(m);
    char* end = start + length;
    char* guard = end - page;
    if (m_GuardMode == kGuardNoAccess)
    {
        mprotect(guard, page, PROT_NONE);
        madvise(guard, page, MADV_DONTNEED);
    }
    else if (m_GuardMode == kGuardReadOnly)
    {
        mprotect(guard, page, PROT_READ);
    }
    uintptr_t user = (reinterpret_cast<uintptr_t>(guard) - size) & ~(static_cast<uintptr_t>(a) - 1);
    Header h;
    h.size = size;
    h.offset = static_cast<uint16_t>(user - reinterpret_cast<uintptr_t>(start));
    h.lengthMinusSize = static_cast<uint16_t>(length - size);
    h.tag = kTag;
    std::memcpy(reinterpret_cast<char*>(user) - sizeof(Header), &h, sizeof(Header));
    {
        Mutex::AutoLock lock(m_Mutex);
        m_Owned.Insert(reinterpret_cast<void*>(user));
        UpdateStatistics(static_cast<int64_t>(size), static_cast<int64_t>(length - size), static_cast<int64_t>(length), 1);
    }
    return reinterpret_cast<void*>(user);
}

void* DebugAllocator::Reallocate(void* p, size_t size, int align)
{
    if (p != nullptr && !Contains(p))
        return nullptr;
    void* n = Allocate(size, align);
    if (p == nullptr || n == nullptr)
        return n;
    size_t old = GetPtrSize(p);
    std::memcpy(n, p, old < size ? old : size);
    Deallocate(p);
    return n;
}

void DebugAllocator::Deallocate(void* p)
{
    if (p == nullptr)
        return;
    Header h;
    {
        Mutex::AutoLock lock(m_Mutex);
        if (!m_Owned.Erase(p))
            return;
        std::memcpy(&h, static_cast<char*>(p) - sizeof(Header), sizeof(Header));
        size_t length = h.size + h.lengthMinusSize;
        UpdateStatistics(-static_cast<int64_t>(h.size), -static_cast<int64_t>(length - h.size), -static_cast<int64_t>(length), -1);
    }
    munmap(static_cast<char*>(p) - h.offset, h.size + h.lengthMinusSize);
}

bool DebugAllocator::Contains(const void* p) const
{
    if (p == nullptr)
        return false;
    Mutex::AutoLock lock(m_Mutex);
    return m_Owned.Contains(p);
}

size_t DebugAllocator::GetPtrSize(const void* p) const
{
    Header h;
    std::memcpy(&h, static_cast<const char*>(p) - sizeof(Header), sizeof(Header));
    return h.size;
}
