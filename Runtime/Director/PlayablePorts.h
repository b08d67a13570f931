#pragma once
// Port storage of graph nodes and its pool. A block holds a node's inputs and outputs, both
// created with capacity 4 << size class; blocks are recycled through lock-free stacks, one per size
// class, so nodes prepared on worker threads may take and return them, and a class that ran dry
// doubles its block count at the next frame start.

#include <atomic>
#include <cstdint>

#include "Runtime/Threads/AtomicContainers.h"
#include "Runtime/Utilities/dynamic_array.h"

class Playable;

struct PlayableInput
{
    float weight = 0.0f;
    Playable* source = nullptr;
    int32_t sourcePort = 0;
};

struct PlayablePortBlock
{
    AtomicNode link; // used while the block sits on its class's free stack
    dynamic_array<PlayableInput> inputs{kMemDirector};
    dynamic_array<Playable*> outputs{kMemDirector};
    int32_t sizeClass = 0;
};

class PlayablePortBlockPool
{
public:
    static constexpr int kSizeClassCount = 5;

    PlayablePortBlockPool();
    ~PlayablePortBlockPool();
    PlayablePortBlockPool(const PlayablePortBlockPool&) = delete;
    PlayablePortBlockPool& operator=(const PlayablePortBlockPool&) = delete;

    // An empty block of the class (taken from its stack, or made when the stack is empty).
    PlayablePortBlock* Acquire(int32_t sizeClass);
    // For a full block: below the last class, a block of the next class with both arrays copied
    // (the old block released); at the last class, the same block with both capacities doubled.
    PlayablePortBlock* Grow(PlayablePortBlock* block);
    void Release(PlayablePortBlock* block);
    // At frame start: every class that was created from and whose stack is empty gets created
    // count x growth factor new blocks, when a class ran dry since the last refill.
    void Refill();

    int32_t GetCreatedCount(int32_t sizeClass) const { return m_Created[sizeClass].load(std::memory_order_relaxed); }
    int32_t GetInUseCount(int32_t sizeClass) const { return m_InUse[sizeClass].load(std::memory_order_relaxed); }
    bool IsRefillNeeded() const { return m_RefillNeeded.load(std::memory_order_relaxed) != 0; }

private:
    PlayablePortBlock* CreateBlock(int32_t sizeClass);

    AtomicStack* m_Free[kSizeClassCount];
    std::atomic<int32_t> m_Created[kSizeClassCount];
    std::atomic<int32_t> m_InUse[kSizeClassCount];
    float m_GrowthFactor = 1.0f;
    std::atomic<int32_t> m_RefillNeeded{0};
};
