#pragma once
// Temporary native memory for scripts: every engine entry that runs script code opens a scope on
// its thread, and closing the scope frees everything allocated in it at once. Each scope draws a
// 16 KiB stack allocator named "ManagedTempMem" from a pool shared by all threads; scopes nest per
// thread in strict last-in first-out order.

#include <cstddef>
#include <vector>

class StackAllocator;

class ManagedTempMemScope
{
public:
    // releaseFallback: an outermost scope on the main thread first frees what was allocated outside
    // any scope (the fallback scope).
    explicit ManagedTempMemScope(bool releaseFallback);
    ~ManagedTempMemScope();
    ManagedTempMemScope(const ManagedTempMemScope&) = delete;
    ManagedTempMemScope& operator=(const ManagedTempMemScope&) = delete;

    StackAllocator* GetAllocator() const { return m_Allocator; }
    size_t GetFallbackCount() const { return m_Fallback.size(); }
    // The scope current on the calling thread, or null.
    static ManagedTempMemScope* GetCurrent();

    // A pool entry: the stack allocator one scope at a time draws from.
    struct PoolNode;

private:
    friend void* AllocateManagedTempMemory(size_t size, size_t alignment);
    friend struct ManagedTempMemPool;

    std::vector<void*> m_Fallback;
    StackAllocator* m_Allocator = nullptr;
    PoolNode* m_Node = nullptr;
    ManagedTempMemScope* m_Previous = nullptr;
};

// Memory that lives until the current scope closes. Without a scope: on the main thread the
// fallback scope serves it; on any other thread the answer is null.
void* AllocateManagedTempMemory(size_t size, size_t alignment);

struct ManagedTempMemPool
{
    // The fallback scope, made on first use; it is never current.
    static ManagedTempMemScope* GetFallbackScope();
    // Closes and frees the fallback scope when there is one.
    static void ReleaseFallbackScope();
    // Idle pool nodes (tests and diagnostics).
    static size_t GetIdleNodeCount();
    // Engine shut-down: the fallback scope and every idle node are freed.
    static void Shutdown();
};
