#pragma once
// Per-thread temporary stack (label 1). Allocation and freeing are pointer arithmetic on a
// thread-private block; a block freed out of order is only marked, and its space comes back
// when everything above it is gone. What does not fit goes to the overflow label's allocator.

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryLabels.h"

class StackAllocator : public BaseAllocator
{
public:
    static constexpr size_t kHeaderSize = 16;

    StackAllocator(size_t blockSize, MemLabelId overflowLabel, const char* name);
    ~StackAllocator() override;

    void* Allocate(size_t size, int align) override;
    void* Reallocate(void* p, size_t size, int align) override;
    void Deallocate(void* p) override { TryDeallocate(p); }
    // Answers false (and frees nothing) for a pointer that neither this stack nor its overflow
    // allocator owns, such as a block of another thread's stack.
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;

    // Marks every live allocation freed and empties the stack.
    void ReleaseAll();

    bool InBlock(const void* p) const { return p >= m_Block && p < m_Block + m_BlockSize; }
    void* GetTop() const { return m_Top; }
    size_t GetBlockSize() const { return m_BlockSize; }
    MemLabelId GetOverflowLabel() const { return m_OverflowLabel; }

private:
    struct Header
    {
        char* previousTop;
        uint32_t sizeAndFreed; // size << 1 | freed
        uint32_t unused;
    };
    static Header* HeaderOf(const void* p) { return reinterpret_cast<Header*>(static_cast<char*>(const_cast<void*>(p)) - kHeaderSize); }
    static size_t SizeOf(const void* p) { return HeaderOf(p)->sizeAndFreed >> 1; }
    static bool IsFreed(const void* p) { return (HeaderOf(p)->sizeAndFreed & 1) != 0; }
    BaseAllocator* GetOverflowAllocator() const;
    void FreeInBlock(void* p);

    char* m_Block;
    size_t m_BlockSize;
    size_t m_ConfiguredSize;
    MemLabelId m_OverflowLabel;
    char* m_Top = nullptr;
    bool m_BlockFromPages = false;
};
