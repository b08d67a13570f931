#pragma once
// A pool of fixed-size elements carved from blocks; free elements form a list through their
// first 8 bytes, so elements carry no header. Not thread-safe: one owner uses it.

#include <cstddef>
#include <cstdint>
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Utilities/dynamic_array.h"

class MemoryPool
{
public:
    MemoryPool(MemLabelId label, uint32_t elementSize, uint32_t blockSize, uint32_t blockAlignment = 16);
    ~MemoryPool();
    MemoryPool(const MemoryPool&) = delete;
    MemoryPool& operator=(const MemoryPool&) = delete;

    void* Allocate();
    // Null (with an error) when the request is larger than an element.
    void* AllocateSize(size_t requested);
    void Deallocate(void* element);
    void DeallocateAll();

    uint32_t GetElementSize() const { return m_ElementSize; }
    uint32_t GetBlockSize() const { return m_BlockSize; }
    uint32_t GetElementsPerBlock() const { return m_ElementsPerBlock; }
    size_t GetBlockCount() const { return m_Blocks.size(); }
    void SetGrow(bool grow) { m_Grow = grow; }

private:
    void AddBlock();

    uint32_t m_ElementSize;
    uint32_t m_BlockSize;
    uint32_t m_ElementsPerBlock;
    dynamic_array<void*> m_Blocks;
    void* m_FreeList = nullptr;
    bool m_Grow = true;
    uint32_t m_BlockAlignment;
    MemLabelId m_Label;
};

// The process-wide list of pools (label 77).
void RegisterGlobalMemoryPool(MemoryPool* pool);
void UnregisterGlobalMemoryPool(MemoryPool* pool);
size_t GetGlobalMemoryPoolCount();
