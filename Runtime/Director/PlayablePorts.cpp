#include "Runtime/Director/PlayablePorts.h"

#include <new>

#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
PlayablePortBlock* BlockOf(AtomicNode* node)
{
    // The link is the block's first member.
    return reinterpret_cast<PlayablePortBlock*>(node);
}
} // namespace

PlayablePortBlockPool::PlayablePortBlockPool()
{
    for (int c = 0; c < kSizeClassCount; ++c)
    {
        m_Free[c] = CreateAtomicStack();
        m_Created[c].store(0, std::memory_order_relaxed);
        m_InUse[c].store(0, std::memory_order_relaxed);
    }
}

PlayablePortBlockPool::~PlayablePortBlockPool()
{
    for (int c = 0; c < kSizeClassCount; ++c)
    {
        while (AtomicNode* node = m_Free[c]->Pop())
            VIVOV_DELETE(BlockOf(node), kMemDirector);
        DestroyAtomicStack(m_Free[c]);
    }
}

PlayablePortBlock* PlayablePortBlockPool::CreateBlock(int32_t sizeClass)
{
    PlayablePortBlock* block = VIVOV_NEW(PlayablePortBlock, kMemDirector);
    block->link._next = nullptr;
    block->sizeClass = sizeClass;
    block->inputs.reserve(size_t(4) << sizeClass);
    block->outputs.reserve(size_t(4) << sizeClass);
    m_Created[sizeClass].fetch_add(1, std::memory_order_relaxed);
    return block;
}

PlayablePortBlock* PlayablePortBlockPool::Acquire(int32_t sizeClass)
{
    if (sizeClass < 0)
        sizeClass = 0;
    if (sizeClass >= kSizeClassCount)
        sizeClass = kSizeClassCount - 1;
    PlayablePortBlock* block = nullptr;
    if (AtomicNode* node = m_Free[sizeClass]->Pop())
    {
        block = BlockOf(node);
    }
    else
    {
        block = CreateBlock(sizeClass);
        int32_t expected = 0;
        m_RefillNeeded.compare_exchange_strong(expected, 1, std::memory_order_relaxed);
    }
    m_InUse[sizeClass].fetch_add(1, std::memory_order_relaxed);
    block->inputs.clear();
    block->outputs.clear();
    return block;
}

PlayablePortBlock* PlayablePortBlockPool::Grow(PlayablePortBlock* block)
{
    if (block->sizeClass >= kSizeClassCount - 1)
    {
        block->inputs.reserve(block->inputs.capacity() * 2);
        block->outputs.reserve(block->outputs.capacity() * 2);
        return block;
    }
    PlayablePortBlock* bigger = Acquire(block->sizeClass + 1);
    bigger->inputs.assign(block->inputs.begin(), block->inputs.end());
    bigger->outputs.assign(block->outputs.begin(), block->outputs.end());
    Release(block);
    return bigger;
}

void PlayablePortBlockPool::Release(PlayablePortBlock* block)
{
    if (block == nullptr)
        return;
    m_InUse[block->sizeClass].fetch_sub(1, std::memory_order_relaxed);
    m_Free[block->sizeClass]->Push(&block->link);
}

void PlayablePortBlockPool::Refill()
{
    if (m_RefillNeeded.load(std::memory_order_relaxed) == 0)
        return;
    for (int c = 0; c < kSizeClassCount; ++c)
    {
        const int32_t created = m_Created[c].load(std::memory_order_relaxed);
        if (created <= 0 || !m_Free[c]->IsEmpty())
            continue;
        const int32_t count = static_cast<int32_t>(static_cast<float>(created) * m_GrowthFactor);
        for (int32_t i = 0; i < count; ++i)
            m_Free[c]->Push(&CreateBlock(c)->link);
    }
    m_RefillNeeded.store(0, std::memory_order_relaxed);
}
