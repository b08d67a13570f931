#include "Runtime/Allocator/StackAllocator.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/VivovDefaultAllocator.h"

static inline uintptr_t AlignUp(uintptr_t v, size_t a) { return (v + a - 1) & ~(static_cast<uintptr_t>(a) - 1); }

namespace
{
// The blocks of the temporary stacks come from large-page runs shared by all stacks: the main
// thread's stack fills many pages while a level is made live, and fresh system blocks were faulted
// in 4 KiB at a time. The source is never destroyed, since threads may end after static
// destruction began.
VivovDefaultAllocator<LowLevelAllocator>& StackPages()
{
    alignas(VivovDefaultAllocator<LowLevelAllocator>) static unsigned char storage[sizeof(VivovDefaultAllocator<LowLevelAllocator>)];
    static VivovDefaultAllocator<LowLevelAllocator>* source = new (storage) VivovDefaultAllocator<LowLevelAllocator>("ALLOC_TEMP_STACK_PAGES");
    return *source;
}
}

StackAllocator::StackAllocator(size_t blockSize, MemLabelId overflowLabel, const char* name)
    : BaseAllocator(name)
    , m_ConfiguredSize(blockSize)
    , m_OverflowLabel(overflowLabel)
{
    m_Block = static_cast<char*>(StackPages().AllocatePages(blockSize));
    m_BlockFromPages = m_Block != nullptr;
    if (m_Block == nullptr)
        m_Block = static_cast<char*>(std::malloc(blockSize));
    m_BlockSize = m_Block != nullptr ? blockSize : 0;
    UpdateStatistics(0, 0, static_cast<int64_t>(m_BlockSize), 0);
}

StackAllocator::~StackAllocator()
{
    if (m_BlockFromPages)
        StackPages().FreePages(m_Block, m_BlockSize);
    else
        std::free(m_Block);
}

BaseAllocator* StackAllocator::GetOverflowAllocator() const
{
    return GetMemoryManager().GetAllocator(m_OverflowLabel);
}

void* StackAllocator::Allocate(size_t size, int align)
{
    size_t a = RoundAlignmentToPowerOfTwo(static_cast<size_t>(align < 1 ? 1 : align));
    char* end = m_Top != nullptr ? m_Top + SizeOf(m_Top) : m_Block;
    uintptr_t aligned = AlignUp(reinterpret_cast<uintptr_t>(end), a);
    size_t h = AlignUp(kHeaderSize, a);
    size_t needed = AlignUp(size + h, a);
    uintptr_t blockEnd = reinterpret_cast<uintptr_t>(m_Block) + m_BlockSize;
    if (m_Block != nullptr && size < (1u << 31) && aligned >= reinterpret_cast<uintptr_t>(m_Block) && aligned < blockEnd
        && blockEnd - aligned >= needed)
    {
        char* user = reinterpret_cast<char*>(aligned + h);
        Header* hd = HeaderOf(user);
        hd->previousTop = m_Top;
        hd->sizeAndFreed = static_cast<uint32_t>(size << 1);
        m_Top = user;
        UpdateStatisticsSingleWriter(static_cast<int64_t>(size), kHeaderSize, 1);
        return user;
    }
    BaseAllocator* overflow = GetOverflowAllocator();
    if (overflow == nullptr)
        return nullptr;
    return overflow->Allocate(size, static_cast<int>(((a - 1) | 15) + 1));
}

void StackAllocator::FreeInBlock(void* p)
{
    Header* hd = HeaderOf(p);
    if (hd->sizeAndFreed & 1)
        return; // already freed
    UpdateStatisticsSingleWriter(-static_cast<int64_t>(hd->sizeAndFreed >> 1), -static_cast<int64_t>(kHeaderSize), -1);
    hd->sizeAndFreed |= 1;
    if (p == m_Top)
    {
        do
            m_Top = HeaderOf(m_Top)->previousTop;
        while (m_Top != nullptr && IsFreed(m_Top));
    }
}

bool StackAllocator::TryDeallocate(void* p)
{
    if (p == nullptr)
        return true;
    if (InBlock(p))
    {
        // A pointer inside the block is ours only while the stack holds something at or above it.
        if (m_Top == nullptr || p > m_Top)
            return false;
        FreeInBlock(p);
        return true;
    }
    BaseAllocator* overflow = GetOverflowAllocator();
    if (overflow == nullptr || !overflow->Contains(p))
        return false;
    overflow->Deallocate(p);
    return true;
}

void* StackAllocator::Reallocate(void* p, size_t size, int align)
{
    if (p == nullptr)
        return Allocate(size, align);
    size_t a = RoundAlignmentToPowerOfTwo(static_cast<size_t>(align < 1 ? 1 : align));
    if (!InBlock(p))
    {
        BaseAllocator* overflow = GetOverflowAllocator();
        if (overflow == nullptr)
            return nullptr;
        return overflow->Reallocate(p, size, static_cast<int>(((a - 1) | 15) + 1));
    }
    if (m_Top == nullptr || p > m_Top || IsFreed(p))
        return nullptr; // not a live allocation of this stack
    size_t old = SizeOf(p);
    uintptr_t topEnd = AlignUp(reinterpret_cast<uintptr_t>(m_Top + SizeOf(m_Top)), a);
    intptr_t roomSigned = static_cast<intptr_t>(m_BlockSize) - static_cast<intptr_t>(topEnd - reinterpret_cast<uintptr_t>(m_Block));
    size_t room = roomSigned > 0 ? static_cast<size_t>(roomSigned) : 0;
    bool aligned = (reinterpret_cast<uintptr_t>(p) & (a - 1)) == 0;
    if ((old >= size || p == m_Top) && aligned && old + room > size && size < (1u << 31))
    {
        Header* hd = HeaderOf(p);
        hd->sizeAndFreed = static_cast<uint32_t>(size << 1) | (hd->sizeAndFreed & 1);
        UpdateStatisticsSingleWriter(static_cast<int64_t>(size) - static_cast<int64_t>(old), 0, 0);
        return p;
    }
    void* n = Allocate(size, align);
    if (n == nullptr)
        return nullptr;
    std::memcpy(n, p, old < size ? old : size);
    FreeInBlock(p);
    return n;
}

bool StackAllocator::Contains(const void* p) const
{
    if (p == nullptr)
        return false;
    if (p == m_Top)
        return true;
    if (m_Top != nullptr && InBlock(p))
        return true;
    if (InBlock(p))
        return false;
    BaseAllocator* overflow = GetOverflowAllocator();
    return overflow != nullptr && overflow->Contains(p);
}

size_t StackAllocator::GetPtrSize(const void* p) const
{
    return SizeOf(p);
}

void StackAllocator::ReleaseAll()
{
    for (char* t = m_Top; t != nullptr; t = HeaderOf(t)->previousTop)
    {
        Header* hd = HeaderOf(t);
        if ((hd->sizeAndFreed & 1) == 0)
        {
            UpdateStatisticsSingleWriter(-static_cast<int64_t>(hd->sizeAndFreed >> 1), -static_cast<int64_t>(kHeaderSize), -1);
            hd->sizeAndFreed |= 1;
        }
    }
    m_Top = nullptr;
}
