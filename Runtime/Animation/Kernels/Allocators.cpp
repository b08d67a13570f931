#include "Runtime/Animation/Kernels/Allocators.h"

#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
uintptr_t AlignUp(uintptr_t value, size_t alignment)
{
    if (alignment <= 1)
        return value;
    return (value + alignment - 1) & ~static_cast<uintptr_t>(alignment - 1);
}
} // namespace

namespace zizedez::memory
{
void* HeapAllocator::Allocate(size_t size, size_t alignment)
{
    return MallocWithLabelOptions(size, alignment < 16 ? 16 : alignment, m_Label, kAllocateOptionNone, "", __LINE__);
}

void HeapAllocator::Deallocate(void* pointer)
{
    if (pointer != nullptr)
        FreeWithLabel(pointer, m_Label);
}

ChainedAllocator::Block* ChainedAllocator::MakeBlock(size_t capacity, size_t alignment)
{
    if (alignment < 16)
        alignment = 16;
    size_t total = sizeof(Block) + alignment + capacity;
    if (total < capacity) // the size wrapped around
        return nullptr;
    void* memory = MallocWithLabelOptions(total, 16, m_Label, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__);
    if (memory == nullptr)
        return nullptr;
    Block* block = static_cast<Block*>(memory);
    block->next = nullptr;
    block->capacity = capacity;
    block->dataStart = AlignUp(reinterpret_cast<uintptr_t>(memory) + sizeof(Block), alignment);
    return block;
}

bool ChainedAllocator::CreateFirstBlock(size_t size, size_t alignment)
{
    if (m_Head != nullptr)
        return true;
    Block* block = MakeBlock(size > m_BlockSize ? size : m_BlockSize, alignment);
    if (block == nullptr)
        return false;
    m_Head = m_Current = block;
    m_Position = block->dataStart;
    return true;
}

bool ChainedAllocator::Reserve(size_t& size, size_t& alignment)
{
    if (m_Head == nullptr)
        return CreateFirstBlock(size, alignment);
    Block* block = MakeBlock(size > m_BlockSize ? size : m_BlockSize, alignment);
    if (block == nullptr)
        return false;
    m_Current->next = block;
    m_Current = block;
    m_Position = block->dataStart;
    return true;
}

void* ChainedAllocator::Allocate(size_t size, size_t alignment)
{
    if (m_Head == nullptr && !CreateFirstBlock(size, alignment))
        return nullptr;
    uintptr_t aligned = AlignUp(m_Position, alignment);
    if (aligned + size > m_Current->dataStart + m_Current->capacity)
    {
        if (!Reserve(size, alignment))
            return nullptr;
        aligned = AlignUp(m_Position, alignment);
    }
    m_Position = aligned + size;
    return reinterpret_cast<void*>(aligned);
}

void ChainedAllocator::ReserveForSize(size_t size)
{
    if (size == 0)
        return;
    // The block takes exactly `size` bytes at its 16-aligned data start.
    Block* block = MakeBlock(size, 16);
    if (block == nullptr)
        return; // the chain grows block by block instead
    if (m_Head == nullptr)
        m_Head = block;
    else
        m_Current->next = block;
    m_Current = block;
    m_Position = block->dataStart;
}

void ChainedAllocator::Reset()
{
    Block* block = m_Head;
    while (block != nullptr)
    {
        Block* next = block->next;
        FreeWithLabel(block, m_Label);
        block = next;
    }
    m_Head = m_Current = nullptr;
    m_Position = 0;
}

size_t ChainedAllocator::GetBlockCount() const
{
    size_t n = 0;
    for (Block* b = m_Head; b != nullptr; b = b->next)
        ++n;
    return n;
}

size_t ChainedAllocator::GetCurrentCapacity() const
{
    return m_Current != nullptr ? m_Current->capacity : 0;
}

const void* ChainedAllocator::GetCurrentDataStart() const
{
    return m_Current != nullptr ? reinterpret_cast<const void*>(m_Current->dataStart) : nullptr;
}

void* InPlaceAllocator::Allocate(size_t size, size_t alignment)
{
    uintptr_t aligned = AlignUp(m_Position, alignment);
    if (aligned < m_Start || aligned - m_Start > m_Size || size > m_Size - (aligned - m_Start))
        return nullptr;
    m_Position = aligned + size;
    return reinterpret_cast<void*>(aligned);
}
} // namespace zizedez::memory
