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
void VivovDefaultAllocator<LL>::Register(void* user, size_t size)
{
    {
        Shard& shard = ShardOf(user);
        SimpleLock::AutoLock lock(shard.lock);
        shard.owned.Insert(user);
    }
    UpdateStatistics(static_cast<int64_t>(size), 0, 0, 1);
}

template<class LL>
bool VivovDefaultAllocator<LL>::Unregister(void* user, size_t size)
{
    {
        Shard& shard = ShardOf(user);
        SimpleLock::AutoLock lock(shard.lock);
        if (!shard.owned.Erase(user))
            return false;
    }
    UpdateStatistics(-static_cast<int64_t>(size), 0, 0, -1);
    return true;
}

template<class LL>
void* VivovDefaultAllocator<LL>::Allocate(size_t size, int align)
{
    size_t a = RoundAlignmentToPowerOfTwo(static_cast<size_t>(align < 1 ? 1 : align));
    char* block = static_cast<char*>(LL::Malloc(size + a + 7));
    if (block == nullptr)
        return nullptr;
    char* user = WriteHeader(block, size, a);
    Register(user, size);
    return user;
}

template<class LL>
void* VivovDefaultAllocator<LL>::Reallocate(void* p, size_t size, int align)
{
    if (p == nullptr)
        return Allocate(size, align);
    size_t a = RoundAlignmentToPowerOfTwo(static_cast<size_t>(align < 1 ? 1 : align));
    {
        // Only blocks of ours have a header to read.
        Shard& shard = ShardOf(p);
        SimpleLock::AutoLock lock(shard.lock);
        if (!shard.owned.Contains(p))
            return nullptr;
    }
    size_t oldSize = GetPtrSize(p);
    size_t oldPad = ReadPadding(p);
    char* oldBlock = static_cast<char*>(p) - 8 - oldPad;
    Unregister(p, oldSize);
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
    size_t size;
    {
        Shard& shard = ShardOf(p);
        SimpleLock::AutoLock lock(shard.lock);
        if (!shard.owned.Erase(p))
            return false;
    }
    size = GetPtrSize(p);
    UpdateStatistics(-static_cast<int64_t>(size), 0, 0, -1);
    LL::Free(static_cast<char*>(p) - 8 - ReadPadding(p));
    return true;
}

template<class LL>
bool VivovDefaultAllocator<LL>::Contains(const void* p) const
{
    if (p == nullptr)
        return false;
    Shard& shard = ShardOf(p);
    SimpleLock::AutoLock lock(shard.lock);
    return shard.owned.Contains(p);
}

template<class LL>
size_t VivovDefaultAllocator<LL>::GetPtrSize(const void* p) const
{
    uint64_t word;
    std::memcpy(&word, static_cast<const char*>(p) - 8, sizeof(word));
    return static_cast<size_t>(word >> 1);
}

template class VivovDefaultAllocator<LowLevelAllocator>;
