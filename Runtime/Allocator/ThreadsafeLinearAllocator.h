#pragma once
// Job-temporary memory (labels 2 and 4): bump allocation from shared blocks by one atomic add,
// for data handed between threads within a few frames. Blocks are recycled once all their
// allocations are freed; what does not fit goes to the overflow label 3.

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/PointerSet.h"
#include "Runtime/Threads/Mutex.h"

class ThreadsafeLinearAllocator : public BaseAllocator
{
public:
    static constexpr uint32_t kLiveTag = 0xD06F0D;
    static constexpr uint32_t kFreedTag = 0xCDCDCD;
    static constexpr uint32_t kPermittedLifetime = 4;
    static constexpr int kFrameSlots = 16;

    ThreadsafeLinearAllocator(uint32_t blockSize, uint32_t maxBlockCount, bool frameAgeChecks, const char* name);
    ~ThreadsafeLinearAllocator() override;

    void* Allocate(size_t size, int align) override;
    void* Reallocate(void* p, size_t size, int align) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;
    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    void FrameMaintenance(bool cleanup) override;

    // The overflow path: label 3.
    virtual void* OverflowAllocate(size_t size);
    virtual void OverflowDeallocate(void* p);
    virtual bool OverflowContains(const void* p) const;

    int GetBlockCount() const { return __atomic_load_n(&m_BlockCount, __ATOMIC_SEQ_CST); }
    int64_t GetCurrentBlock() const { return __atomic_load_n(&m_CurrentBlock, __ATOMIC_SEQ_CST); }
    int GetOverflowCount() const { return __atomic_load_n(&m_OverflowCount, __ATOMIC_SEQ_CST); }
    uint32_t GetFrameCounter() const { return m_FrameCounter; }
    // The header word written in front of a live allocation.
    static uint64_t GetHeaderWord(const void* p) { return reinterpret_cast<const uint64_t*>(p)[-1]; }

private:
    struct Block
    {
        char* data;
        uint32_t size;
        uint32_t wasted;
        uint64_t offsetAndCount; // used offset (low half) and live allocation count (high half)
    };
    static constexpr uint64_t kOneAllocation = 1ull << 32;

    bool AddBlock(size_t n);
    bool TryResetFreeBlock(int index);
    void* Finish(char* space, size_t size, size_t align, int blockIndex);

    Block* m_Blocks;
    int64_t m_CurrentBlock = -1;
    int m_BlockCount = 0;
    int m_OverflowCount = 0;
    uint32_t m_BlockSize;
    uint32_t m_LargestBlockRequest;
    uint32_t m_MaxBlockCount;
    mutable Mutex m_BlockMutex;
    uint32_t m_FrameCounter = 0;
    // Live allocations per frame slot, counted in stripes chosen by the calling thread so that
    // threads allocating at once do not share one counter line (an allocation may be counted in
    // one stripe and freed from another: only the sum over the stripes means anything).
    static constexpr int kCountStripes = 8;
    struct alignas(64) FrameCountStripe
    {
        int32_t live[kFrameSlots];
    };
    FrameCountStripe m_LiveCountPerFrame[kCountStripes] = {};
    int32_t* FrameCounts();
    int32_t LiveCountOfFrame(uint32_t slot) const;
    bool m_FrameAgeChecks;
    bool m_ReportedRemaining = false;
    // Overflow allocations, so that Contains answers exactly for them.
    mutable Mutex m_OverflowMutex;
    PointerSet m_OverflowOwned;
};
