#include "Runtime/Scripting/ManagedTempMemScope.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Threads/AtomicContainers.h"
#include "Runtime/Threads/CurrentThread.h"

static constexpr size_t kManagedTempBlockSize = 16 * 1024;

// Pushed on and popped from the idle stack through its AtomicNode base.
struct alignas(64) ManagedTempMemScope::PoolNode : AtomicNode
{
    PoolNode() : AtomicNode{} {}
    StackAllocator allocator{kManagedTempBlockSize, kMemTempOverflow, "ManagedTempMem"};
};

namespace
{
// Idle nodes on a lock-free stack: a scope pops one when it opens and pushes it back when it
// closes, so a node is used by one scope at a time.
struct Pool
{
    AtomicStack idle;
    std::atomic<size_t> idleCount{0};
    ManagedTempMemScope* fallback = nullptr;
};

Pool& GetPool()
{
    static Pool* pool = new Pool();
    return *pool;
}

ManagedTempMemScope::PoolNode* NodeOf(AtomicNode* link)
{
    return static_cast<ManagedTempMemScope::PoolNode*>(link);
}

thread_local ManagedTempMemScope* t_CurrentScope = nullptr;
} // namespace

ManagedTempMemScope::ManagedTempMemScope(bool releaseFallback)
{
    if (releaseFallback && t_CurrentScope == nullptr && CurrentThread::IsMainThread())
        ManagedTempMemPool::ReleaseFallbackScope();

    Pool& pool = GetPool();
    if (AtomicNode* link = pool.idle.Pop())
    {
        m_Node = NodeOf(link);
        pool.idleCount.fetch_sub(1, std::memory_order_relaxed);
    }
    else
        m_Node = new PoolNode();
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
    pool.idleCount.fetch_add(1, std::memory_order_relaxed);
    pool.idle.Push(m_Node);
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
    return GetPool().idleCount.load(std::memory_order_relaxed);
}

void ManagedTempMemPool::Shutdown()
{
    ReleaseFallbackScope();
    Pool& pool = GetPool();
    while (AtomicNode* link = pool.idle.Pop())
    {
        pool.idleCount.fetch_sub(1, std::memory_order_relaxed);
        delete NodeOf(link);
    }
}
