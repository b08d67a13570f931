// Block memory cache writer.

#include "Runtime/Misc/BlockMemoryCacheWriter.h"

#include "Runtime/Allocator/MemoryMacros.h"

BlockMemoryCacheWriter::BlockMemoryCacheWriter(MemLabelId label)
    : m_Label(label)
    , m_Blocks(label)
{
    m_Blocks.reserve(256);
}

BlockMemoryCacheWriter::~BlockMemoryCacheWriter()
{
    for (uint8_t* block : m_Blocks)
        VIVOV_FREE(m_Label, block);
    m_Blocks.clear_dealloc();
}

void BlockMemoryCacheWriter::ResizeBlocks(size_t count)
{
    size_t old = m_Blocks.size();
    for (size_t i = count; i < old; ++i)
        VIVOV_FREE(m_Label, m_Blocks[i]);
    if (m_Blocks.capacity() < count)
    {
        size_t doubled = m_Blocks.capacity() * 2;
        m_Blocks.reserve(doubled > count ? doubled : count);
    }
    m_Blocks.resize_initialized(count, nullptr);
    for (size_t i = old; i < count; ++i)
        m_Blocks[i] = static_cast<uint8_t*>(VIVOV_MALLOC_ALIGNED(m_Label, kBlockSize, 16));
}

bool BlockMemoryCacheWriter::FinishWriting(size_t size)
{
    m_Length = size;
    ResizeBlocks(size / kBlockSize + 1);
    return true;
}

void BlockMemoryCacheWriter::LockBlock(size_t index, uint8_t** begin, uint8_t** end)
{
    if (m_Blocks.size() < index + 1)
        ResizeBlocks(index + 1);
    *begin = m_Blocks[index];
    *end = m_Blocks[index] + kBlockSize;
    ++m_LockedBlocks;
}

void BlockMemoryCacheWriter::UnlockBlock(size_t index)
{
    (void)index;
    --m_LockedBlocks;
}
