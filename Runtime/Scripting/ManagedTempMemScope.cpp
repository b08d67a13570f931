#include "Runtime/Scripting/ManagedTempMemScope.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>

#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Threads/CurrentThread.h"

static constexpr size_t kManagedTempBlockSize = 16 * 1024;

struct alignas(64) ManagedTempMemScope::PoolNode
{
    StackAllocator allocator{kManagedTempBlockSize, kMemTempOverflow, "ManagedTempMem"};
    PoolNode* next = nullptr;
};

namespace
{
// Idle nodes. A node is used by one scope at a time; pop on open, push on close.
struct Pool
{
    std::mutex mutex;
    ManagedTempMemScope::PoolNode* idle = nullptr;
    size_t idleCount = 0;
    ManagedTempMemScope* fallback = nullptr;
};

Pool& GetPool()
{
    static Pool* pool = new Pool();
    return *pool;
}

thread_local ManagedTempMemScope* t_CurrentScope = nullptr;
} // namespace

ManagedTempMemScope::ManagedTempMemScope(bool releaseFallback)
{
    if (releaseFallback && t_CurrentScope == nullptr && CurrentThread::IsMainThread())
        ManagedTempMemPool::ReleaseFallbackScope();

    Pool& pool = GetPool();
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        m_Node = pool.idle;
        if (m_Node != nullptr)
        {
            pool.idle = m_Node->next;
            --pool.idleCount;
        }
    }
    if (m_Node == nullptr)
        m_Node = new PoolNode();
    m_Node->next = nullptr;
    m_Allocator = &m_Node->allocator;
    m_Previous = t_CurrentScope;
    t_CurrentScope = this;
}

ManagedTempMemScope::~ManagedTempMemScope()
{
    for (void* p : m_Fallback)
        m_Allocator->Deallocate(p);
    m_Allocator->ReleaseAll();
    t_CurrentScope = m_Previous;
    Pool& pool = GetPool();
    std::lock_guard<std::mutex> lock(pool.mutex);
    m_Node->next = pool.idle;
    pool.idle = m_Node;
    ++pool.idleCount;
}

ManagedTempMemScope* ManagedTempMemScope::GetCurrent()
{
    return t_CurrentScope;
}

void* AllocateManagedTempMemory(size_t size, size_t alignment)
{
    ManagedTempMemScope* scope = t_CurrentScope;
    if (scope == nullptr)
    {
        if (!CurrentThread::IsMainThread())
            return nullptr;
        scope = ManagedTempMemPool::GetFallbackScope();
    }
    StackAllocator* a = scope->m_Allocator;
    void* p = a->Allocate(size, static_cast<int>(alignment == 0 ? 16 : alignment));
    // What the allocator serves outside its block (too large, or the block is full) is recorded
    // so that closing the scope frees it too.
    if (p != nullptr && !a->InBlock(p))
        scope->m_Fallback.push_back(p);
    return p;
}

ManagedTempMemScope* ManagedTempMemPool::GetFallbackScope()
{
    Pool& pool = GetPool();
    if (pool.fallback == nullptr)
    {
        ManagedTempMemScope* previous = t_CurrentScope;
        pool.fallback = new ManagedTempMemScope(false);
        // The fallback scope only collects allocations; it never becomes current.
        t_CurrentScope = previous;
        pool.fallback->m_Previous = nullptr;
    }
    return pool.fallback;
}

void ManagedTempMemPool::ReleaseFallbackScope()
{
    Pool& pool = GetPool();
    if (pool.fallback == nullptr)
        return;
    ManagedTempMemScope* fallback = pool.fallback;
    pool.fallback = nullptr;
    // Closing restores its "previous" scope as current; keep the thread's own current scope.
    ManagedTempMemScope* current = t_CurrentScope;
    delete fallback;
    t_CurrentScope = current;
}

size_t ManagedTempMemPool::GetIdleNodeCount()
{
    Pool& pool = GetPool();
    std::lock_guard<std::mutex> lock(pool.mutex);
    return pool.idleCount;
}

void ManagedTempMemPool::Shutdown()
{
    ReleaseFallbackScope();
    Pool& pool = GetPool();
    std::lock_guard<std::mutex> lock(pool.mutex);
    while (pool.idle != nullptr)
    {
        ManagedTempMemScope::PoolNode* n = pool.idle;
        pool.idle = n->next;
        delete n;
    }
    pool.idleCount = 0;
}
