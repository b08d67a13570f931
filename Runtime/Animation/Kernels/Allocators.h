#pragma once
// The allocators that compiled animation data and evaluation memory come from. Compiled records
// point at each other through self-relative offsets and live and die together, so most of them are
// carved out of a chained bump allocator that is released as a whole; temporary evaluation memory
// comes from a heap allocator under the temporary label.

#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"

class RuntimeBaseAllocator
{
public:
    virtual ~RuntimeBaseAllocator() = default;
    // Storage of `size` bytes at `alignment`, or null.
    virtual void* Allocate(size_t size, size_t alignment) = 0;
    // Accepts null; bump allocators ignore single frees.
    virtual void Deallocate(void* pointer) = 0;

    template<class T>
    T* Construct(size_t count = 1)
    {
        void* memory = Allocate(sizeof(T) * count, alignof(T));
        if (memory == nullptr)
            return nullptr;
        T* first = static_cast<T*>(memory);
        for (size_t i = 0; i < count; ++i)
            new (first + i) T();
        return first;
    }
};

namespace zizedez::memory
{
class HeapAllocator : public RuntimeBaseAllocator
{
public:
    explicit HeapAllocator(MemLabelId label) : m_Label(label) {}
    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void* pointer) override;
    MemLabelId GetLabel() const { return m_Label; }

private:
    MemLabelId m_Label;
};

// Bump allocation from a chain of blocks; memory comes back only through Reset (or destruction).
class ChainedAllocator : public RuntimeBaseAllocator
{
public:
    ChainedAllocator(size_t blockSize, MemLabelId label) : m_BlockSize(blockSize), m_Label(label) {}
    ~ChainedAllocator() override { Reset(); }
    ChainedAllocator(const ChainedAllocator&) = delete;
    ChainedAllocator& operator=(const ChainedAllocator&) = delete;

    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void*) override {}
    // Frees every block.
    virtual void Reset();
    // Adds a block able to take `size` bytes at `alignment` and makes it current; false when the
    // engine refused the memory (nothing changes then).
    virtual bool Reserve(size_t& size, size_t& alignment);

    // Makes the first block when the chain is empty.
    bool CreateFirstBlock(size_t size, size_t alignment);
    // Makes sure one block can take exactly `size` bytes (a stored structure of known size is read
    // into it next); 0 does nothing.
    void ReserveForSize(size_t size);

    // ---- inspection ----
    size_t GetBlockCount() const;
    size_t GetCurrentCapacity() const;
    const void* GetCurrentDataStart() const;
    uintptr_t GetPosition() const { return m_Position; }

private:
    struct Block
    {
        Block* next;
        uintptr_t dataStart;
        size_t capacity;
    };
    static_assert(sizeof(Block) == 24, "block header");
    Block* MakeBlock(size_t capacity, size_t alignment);

    Block* m_Head = nullptr;
    Block* m_Current = nullptr;
    uintptr_t m_Position = 0;
    size_t m_BlockSize;
    MemLabelId m_Label;
};

class BlockAllocator : public ChainedAllocator
{
public:
    using ChainedAllocator::ChainedAllocator;
};

// Bump allocation inside a caller-given buffer it does not own; null once it is full.
class InPlaceAllocator : public RuntimeBaseAllocator
{
public:
    InPlaceAllocator(void* buffer, size_t size)
        : m_Position(reinterpret_cast<uintptr_t>(buffer)), m_Start(reinterpret_cast<uintptr_t>(buffer)), m_Size(size)
    {
    }
    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void*) override {}
    size_t GetUsed() const { return m_Position - m_Start; }

private:
    uintptr_t m_Position;
    uintptr_t m_Start;
    size_t m_Size;
};
} // namespace zizedez::memory
