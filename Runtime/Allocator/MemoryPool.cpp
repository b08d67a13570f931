#include "Runtime/Allocator/MemoryPool.h"

#include <algorithm>
#include <cstdio>
#include <vector>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"

MemoryPool::MemoryPool(MemLabelId label, uint32_t elementSize, uint32_t blockSize, uint32_t blockAlignment)
    : m_Blocks(label)
    , m_BlockAlignment(blockAlignment)
    , m_Label(label)
{
    m_ElementSize = elementSize < 8 ? 8 : elementSize;
    m_BlockSize = (blockSize + 4095) & ~4095u;
    if (m_BlockSize < m_ElementSize)
        m_BlockSize = (m_ElementSize + 4095) & ~4095u;
    m_ElementsPerBlock = m_BlockSize / m_ElementSize;
}

MemoryPool::~MemoryPool() { DeallocateAll(); }

void MemoryPool::AddBlock()
{
    if (!m_Grow)
        return;
    char* block = static_cast<char*>(MallocWithLabelOptions(m_BlockSize, m_BlockAlignment, m_Label, kAllocateOptionNone, "", 100));
    if (block == nullptr)
    {
        DebugStringToFile("out of memory!", "", 123, kError);
        return;
    }
    m_Blocks.push_back(block);
    // Link the elements in address order; the last one continues with the old free list.
    for (uint32_t i = 0; i + 1 < m_ElementsPerBlock; ++i)
        *reinterpret_cast<void**>(block + i * m_ElementSize) = block + (i + 1) * m_ElementSize;
    *reinterpret_cast<void**>(block + (m_ElementsPerBlock - 1) * m_ElementSize) = m_FreeList;
    m_FreeList = block;
}

void* MemoryPool::Allocate()
{
    if (m_FreeList == nullptr)
        AddBlock();
    if (m_FreeList == nullptr)
        return nullptr;
    void* e = m_FreeList;
    m_FreeList = *static_cast<void**>(e);
    return e;
}

void* MemoryPool::AllocateSize(size_t requested)
{
    if (m_ElementSize < requested)
    {
        char msg[128];
        std::snprintf(msg, sizeof(msg), "requested larger amount than block size! requested: %d, blocksize: %d", static_cast<int>(requested),
                      static_cast<int>(m_ElementSize));
        DebugStringToFile(msg, "", 147, kError);
        return nullptr;
    }
    return Allocate();
}

void MemoryPool::Deallocate(void* element)
{
    if (element == nullptr)
        return;
    *static_cast<void**>(element) = m_FreeList;
    m_FreeList = element;
}

void MemoryPool::DeallocateAll()
{
    for (void* block : m_Blocks)
        FreeWithLabel(block, m_Label);
    m_Blocks.clear_dealloc();
    m_FreeList = nullptr;
}

// ---- global pool list ---------------------------------------------------------------------------

typedef std::vector<MemoryPool*, stl_allocator<MemoryPool*, kMemPoolAllocId, 16>> PoolList;

static Mutex& PoolListMutex()
{
    alignas(Mutex) static unsigned char storage[sizeof(Mutex)];
    static Mutex* m = new (storage) Mutex();
    return *m;
}
static PoolList* gPools = nullptr;

void RegisterGlobalMemoryPool(MemoryPool* pool)
{
    Mutex::AutoLock lock(PoolListMutex());
    if (gPools == nullptr)
        gPools = new (MallocWithLabel(sizeof(PoolList), kMemPoolAlloc, 16, "", __LINE__)) PoolList();
    gPools->push_back(pool);
}

void UnregisterGlobalMemoryPool(MemoryPool* pool)
{
    Mutex::AutoLock lock(PoolListMutex());
    if (gPools == nullptr)
        return;
    gPools->erase(std::remove(gPools->begin(), gPools->end(), pool), gPools->end());
    if (gPools->empty())
    {
        gPools->~PoolList();
        FreeWithLabel(gPools, kMemPoolAlloc);
        gPools = nullptr;
    }
}

size_t GetGlobalMemoryPoolCount()
{
    Mutex::AutoLock lock(PoolListMutex());
    return gPools != nullptr ? gPools->size() : 0;
}
