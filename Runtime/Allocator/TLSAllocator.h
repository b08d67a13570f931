#pragma once
// Serves label 1 from the calling thread's own stack allocator. The stacks of all initialised
// threads are also kept in a table, for the statistics and for destruction.

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Threads/Mutex.h"

template<class UnderlyingAllocator>
class TLSAllocator : public BaseAllocator
{
public:
    static constexpr int kMaxThreads = 128;

    explicit TLSAllocator(const char* name);
    ~TLSAllocator() override;

    void* Allocate(size_t size, int align) override;
    void* Reallocate(void* p, size_t size, int align) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;
    bool IsAssigned() const override { return GetCurrentAllocator() != nullptr; }

    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    size_t GetOverheadMemorySize() const override;

    void ThreadInitialize(BaseAllocator* stackAllocator) override;
    void ThreadCleanup() override;
    void FrameMaintenance(bool cleanup) override;

    static UnderlyingAllocator* GetCurrentAllocator();
    // Whether any other thread's stack block holds p (such a block must not be freed here).
    bool IsInAnotherThreadsBlock(const void* p) const;

private:
    UnderlyingAllocator* m_ThreadTempAllocators[kMaxThreads] = {};
};

class StackAllocator;
extern template class TLSAllocator<StackAllocator>;
