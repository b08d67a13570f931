#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>
#include "Runtime/Allocator/CombinedAllocation.h"
#include "Runtime/Allocator/DebugAllocator.h"
#include "Runtime/Allocator/IphoneNewLabelAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/MemoryPool.h"
#include "Runtime/Allocator/PointerSet.h"
#include "Runtime/Allocator/VivovDefaultAllocator.h"
#include "Runtime/Allocator/tests/MemoryTestSupport.h"

typedef VivovDefaultAllocator<LowLevelAllocator> DefaultAllocator;

TEST(DefaultAllocator, HeaderPaddingWordAndFillFollowTheBlockLayout)
{
    DefaultAllocator a("test");
    char* user = static_cast<char*>(a.Allocate(40, 16));
    ASSERT_NE(user, nullptr);
    // The system heap hands out 16-byte aligned blocks: padding 8, user pointer = block + 16.
    char* block = user - 16;
    ASSERT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
    EXPECT_EQ(DefaultAllocator::ComputePadding(reinterpret_cast<uintptr_t>(block), 16), 8u);
    uint32_t paddingWord;
    std::memcpy(&paddingWord, user - 12, 4);
    EXPECT_EQ(paddingWord, 17u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(static_cast<unsigned char>(block[i]), 0xABu);
    uint64_t header;
    std::memcpy(&header, user - 8, 8);
    EXPECT_EQ(header, (40u << 1) | 1u);
    EXPECT_EQ(a.GetPtrSize(user), 40u);
    a.Deallocate(user);
}

TEST(DefaultAllocator, ContainsOnlyItsOwnUserPointersAndStatisticsReturn)
{
    DefaultAllocator a("test");
    const size_t overhead = a.GetOverheadMemorySize();
    void* blocks[300];
    for (int i = 0; i < 300; ++i)
        blocks[i] = a.Allocate(16 + i, 64);
    EXPECT_EQ(a.GetNumberOfAllocations(), 300);
    EXPECT_EQ(a.GetOverheadMemorySize(), overhead + 300 * 23);
    for (int i = 0; i < 300; ++i)
    {
        ASSERT_EQ(reinterpret_cast<uintptr_t>(blocks[i]) % 64, 0u);
        EXPECT_TRUE(a.Contains(blocks[i]));
        EXPECT_FALSE(a.Contains(static_cast<char*>(blocks[i]) + 16));
    }
    void* foreign = std::malloc(32);
    EXPECT_FALSE(a.Contains(foreign));
    EXPECT_FALSE(a.TryDeallocate(foreign));
    std::free(foreign);
    for (void* b : blocks)
        a.Deallocate(b);
    EXPECT_EQ(a.GetNumberOfAllocations(), 0);
    EXPECT_EQ(a.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(a.GetOverheadMemorySize(), overhead);
    EXPECT_GE(a.GetPeakAllocatedMemorySize(), 300u * 16u);
}

TEST(DefaultAllocator, ReallocateKeepsContentAcrossAlignments)
{
    DefaultAllocator a("test");
    char* p = static_cast<char*>(a.Allocate(100, 16));
    for (int i = 0; i < 100; ++i)
        p[i] = static_cast<char>(i * 3);
    char* q = static_cast<char*>(a.Reallocate(p, 5000, 128));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % 128, 0u);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(q[i], static_cast<char>(i * 3));
    EXPECT_EQ(a.GetPtrSize(q), 5000u);
    EXPECT_EQ(a.GetAllocatedMemorySize(), 5000u);
    EXPECT_TRUE(a.Contains(q));
    a.Deallocate(q);
}

// Blocks far apart in the address space (small heap blocks and a large mapped one) are counted
// apart; the peak must still be the highest sum, also when the large block returns after the
// small ones grew while it was gone.
TEST(DefaultAllocator, PeakIsTheHighestTotalAcrossAddressRegions)
{
    DefaultAllocator a("test");
    const size_t kBig = 8u << 20;
    std::vector<void*> small;
    for (int i = 0; i < 100; ++i)
        small.push_back(a.Allocate(1000, 16));
    void* big = a.Allocate(kBig, 16);
    EXPECT_EQ(a.GetPeakAllocatedMemorySize(), 100u * 1000u + kBig);
    a.Deallocate(big);
    for (int i = 0; i < 50; ++i)
        small.push_back(a.Allocate(1000, 16));
    EXPECT_EQ(a.GetPeakAllocatedMemorySize(), 100u * 1000u + kBig);
    big = a.Allocate(kBig, 16);
    const size_t top = 150u * 1000u + kBig;
    EXPECT_EQ(a.GetAllocatedMemorySize(), top);
    a.Deallocate(big);
    for (void* p : small)
        a.Deallocate(p);
    EXPECT_EQ(a.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(a.GetNumberOfAllocations(), 0);
    EXPECT_EQ(a.GetPeakAllocatedMemorySize(), top);
}

// Threads allocate from their own heap regions; the statistics are the sums over all of them,
// and blocks freed by another thread leave them exactly as before.
TEST(DefaultAllocator, StatisticsSumOverThreadsAndCrossThreadFrees)
{
    DefaultAllocator a("test");
    const int kThreads = 4;
    const int kBlocks = 2000;
    std::vector<void*> blocks[kThreads];
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&a, &blocks, t] {
            for (int i = 0; i < kBlocks; ++i)
                blocks[t].push_back(a.Allocate(static_cast<size_t>(16 + t), 16));
        });
    for (std::thread& th : threads)
        th.join();
    threads.clear();
    size_t expected = 0;
    for (int t = 0; t < kThreads; ++t)
        expected += static_cast<size_t>(kBlocks) * static_cast<size_t>(16 + t);
    EXPECT_EQ(a.GetNumberOfAllocations(), kThreads * kBlocks);
    EXPECT_EQ(a.GetAllocatedMemorySize(), expected);
    EXPECT_EQ(a.GetPeakAllocatedMemorySize(), expected);
    EXPECT_EQ(a.GetReservedMemorySize(), expected + static_cast<size_t>(kThreads * kBlocks) * DefaultAllocator::kOverheadPerAllocation);
    // Each thread frees the blocks of the next one.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&a, &blocks, t] {
            for (void* p : blocks[(t + 1) % kThreads])
            {
                EXPECT_TRUE(a.Contains(p));
                EXPECT_TRUE(a.TryDeallocate(p));
            }
        });
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(a.GetNumberOfAllocations(), 0);
    EXPECT_EQ(a.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(a.GetPeakAllocatedMemorySize(), expected);
}

// Small blocks come from size-class slots: ownership stays exact (only a live block's own user
// pointer), a freed slot is refused a second time and serves the next block of its class, and a
// reallocation stays in its slot while the class holds the size.
TEST(DefaultAllocator, SmallBlocksAreOwnedExactlyAndTheirSlotsReused)
{
    DefaultAllocator a("test");
    const size_t sizes[] = {1, 16, 17, 100, DefaultAllocator::kSmallBlockMax, DefaultAllocator::kSmallBlockMax + 1};
    for (size_t size : sizes)
    {
        char* p = static_cast<char*>(a.Allocate(size, 16));
        ASSERT_NE(p, nullptr) << size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << size;
        EXPECT_EQ(a.GetPtrSize(p), size) << size;
        EXPECT_TRUE(a.Contains(p)) << size;
        EXPECT_FALSE(a.Contains(p + 16)) << size;
        EXPECT_FALSE(a.Contains(p - 16)) << size;
        std::memset(p, 0x5A, size);
        EXPECT_TRUE(a.TryDeallocate(p)) << size;
        EXPECT_FALSE(a.Contains(p)) << size;
        EXPECT_FALSE(a.TryDeallocate(p)) << size;
        if (DefaultAllocator::kUsesSmallBlocks && size <= DefaultAllocator::kSmallBlockMax)
        {
            void* again = a.Allocate(size, 8);
            EXPECT_EQ(again, p) << size;
            a.Deallocate(again);
        }
    }

    char* p = static_cast<char*>(a.Allocate(20, 16));
    for (int i = 0; i < 20; ++i)
        p[i] = static_cast<char>(i);
    char* grown = static_cast<char*>(a.Reallocate(p, 32, 16));
    ASSERT_NE(grown, nullptr);
    if (DefaultAllocator::kUsesSmallBlocks)
    {
        EXPECT_EQ(grown, p); // the slot holds 32 bytes too
    }
    p = grown;
    EXPECT_EQ(a.GetPtrSize(p), 32u);
    EXPECT_EQ(a.GetAllocatedMemorySize(), 32u);
    char* q = static_cast<char*>(a.Reallocate(p, 4000, 16));
    ASSERT_NE(q, nullptr);
    EXPECT_NE(q, p);
    EXPECT_FALSE(a.Contains(p));
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(q[i], static_cast<char>(i));
    EXPECT_EQ(a.GetAllocatedMemorySize(), 4000u);
    a.Deallocate(q);
    EXPECT_EQ(a.GetNumberOfAllocations(), 0);
    EXPECT_EQ(a.GetAllocatedMemorySize(), 0u);
}

// Large blocks come from runs of the large range (alignment up to 1 KiB) or the system heap: either
// way only a live block's own user pointer is owned, a freed block is refused a second time, and
// the lowest free run serves the next block that fits.
TEST(DefaultAllocator, LargeBlocksAreOwnedExactlyAndTheirRunsReused)
{
    DefaultAllocator a("test");
    struct Case
    {
        size_t size;
        int align;
        bool inRange; // when the allocator has its ranges
    };
    const Case cases[] = {
        {4000, 16, false},     // with its header below the large size: system heap
        {4073, 16, true},      // the first size that reaches it
        {100000, 64, true},    {3u << 20, 1024, true},
        {50000, 2048, false},  // aligned beyond a granule: system heap
    };
    for (const Case& c : cases)
    {
        char* p = static_cast<char*>(a.Allocate(c.size, c.align));
        ASSERT_NE(p, nullptr) << c.size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % static_cast<uintptr_t>(c.align), 0u) << c.size;
        EXPECT_EQ(a.GetPtrSize(p), c.size) << c.size;
        EXPECT_EQ(a.GetAllocatedMemorySize(), c.size) << c.size;
        EXPECT_TRUE(a.Contains(p)) << c.size;
        EXPECT_FALSE(a.Contains(p + 16)) << c.size;
        EXPECT_FALSE(a.Contains(p - 16)) << c.size;
        std::memset(p, 0x5A, c.size);
        EXPECT_TRUE(a.TryDeallocate(p)) << c.size;
        EXPECT_FALSE(a.Contains(p)) << c.size;
        EXPECT_FALSE(a.TryDeallocate(p)) << c.size;
        EXPECT_EQ(a.GetNumberOfAllocations(), 0) << c.size;
        void* again = a.Allocate(c.size, c.align);
        ASSERT_NE(again, nullptr) << c.size;
        if (DefaultAllocator::kUsesSmallBlocks && c.inRange)
        {
            EXPECT_EQ(again, p) << c.size;
        }
        a.Deallocate(again);
    }
    EXPECT_EQ(a.GetAllocatedMemorySize(), 0u);
}

// A big freed block gives its memory back to the system (its whole large pages read as zero when
// the run is taken again), as the system heap's unmapping did; a smaller one keeps it for reuse.
TEST(DefaultAllocator, BigFreedBlocksGiveTheirPagesBack)
{
    if (!DefaultAllocator::kUsesSmallBlocks)
        GTEST_SKIP() << "every block is on the system heap";
    DefaultAllocator a("test");
    const size_t sizes[] = {DefaultAllocator::kLargeReturnMin + 3 * DefaultAllocator::kLargePage, 3u << 20};
    for (size_t size : sizes)
    {
        char* p = static_cast<char*>(a.Allocate(size, 16));
        ASSERT_NE(p, nullptr);
        std::memset(p, 0x5A, size);
        a.Deallocate(p);
        char* again = static_cast<char*>(a.Allocate(size, 16));
        ASSERT_EQ(again, p);
        const char expected = size >= DefaultAllocator::kLargeReturnMin ? 0 : 0x5A;
        EXPECT_EQ(again[size / 2], expected) << size;
        a.Deallocate(again);
    }
}

// A large block grows in place while the granules after it are free, gives back its tail when it
// shrinks (the next block fits there), and moves with its content when its neighbour is in the
// way; a system block that grows large moves into the range with its content.
TEST(DefaultAllocator, LargeBlocksGrowAndShrinkInPlaceWhileTheRangeAllows)
{
    DefaultAllocator a("test");
    const bool ranges = DefaultAllocator::kUsesSmallBlocks;
    auto fill = [](char* p, size_t n, int seed) {
        for (size_t i = 0; i < n; ++i)
            p[i] = static_cast<char>(i * 7 + seed);
    };
    auto same = [](const char* p, size_t n, int seed) {
        for (size_t i = 0; i < n; ++i)
            if (p[i] != static_cast<char>(i * 7 + seed))
                return false;
        return true;
    };
    char* b = static_cast<char*>(a.Allocate(8000, 16));
    fill(b, 8000, 1);
    char* grown = static_cast<char*>(a.Reallocate(b, 64000, 16));
    ASSERT_NE(grown, nullptr);
    if (ranges)
    {
        EXPECT_EQ(grown, b);
    }
    b = grown;
    EXPECT_TRUE(same(b, 8000, 1));
    fill(b, 64000, 2);
    char* c = static_cast<char*>(a.Allocate(8000, 16)); // after b
    char* shrunk = static_cast<char*>(a.Reallocate(b, 10000, 16));
    ASSERT_NE(shrunk, nullptr);
    if (ranges)
    {
        EXPECT_EQ(shrunk, b);
    }
    b = shrunk;
    EXPECT_TRUE(same(b, 10000, 2));
    EXPECT_EQ(a.GetAllocatedMemorySize(), 18000u);
    char* d = static_cast<char*>(a.Allocate(20000, 16));
    ASSERT_NE(d, nullptr);
    if (ranges)
    {
        EXPECT_EQ(d, b + 10 * DefaultAllocator::kLargeGranule); // in the tail b gave back
    }
    char* moved = static_cast<char*>(a.Reallocate(b, 200000, 16));
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, b);
    EXPECT_FALSE(a.Contains(b));
    EXPECT_TRUE(same(moved, 10000, 2));
    EXPECT_EQ(a.GetPtrSize(moved), 200000u);

    char* e = static_cast<char*>(a.Allocate(2000, 16));
    fill(e, 2000, 3);
    char* large = static_cast<char*>(a.Reallocate(e, 50000, 16));
    ASSERT_NE(large, nullptr);
    EXPECT_TRUE(a.Contains(large));
    EXPECT_TRUE(same(large, 2000, 3));
    EXPECT_EQ(a.GetAllocatedMemorySize(), 8000u + 20000u + 200000u + 50000u);
    for (char* p : {c, d, moved, large})
        a.Deallocate(p);
    EXPECT_EQ(a.GetNumberOfAllocations(), 0);
    EXPECT_EQ(a.GetAllocatedMemorySize(), 0u);
}

// Each size class counts its own blocks: the totals and the peak are the sums over the classes
// (and the system blocks), also when one class shrinks while another grows past the old peak, and
// when a block grows within its slot.
TEST(DefaultAllocator, TotalsAndPeakSumOverSizeClasses)
{
    DefaultAllocator a("test");
    struct Step
    {
        size_t size;  // block size of this step
        int allocate; // blocks allocated (> 0) or, of this size, freed (< 0)
        size_t peak;  // the peak after the step (checked after frees)
    };
    const Step steps[] = {
        {64, 100, 6400},    // one class
        {500, 100, 56400},  // a second class
        {64, -100, 56400},  // the first empties: the peak stays
        {900, 5, 56400},    // a third class grows, the total stays below the peak
        {900, 10, 63500},   // and passes it
        {4000, 2, 71500},   // system blocks on top
        {4000, -2, 71500},
    };
    std::vector<std::pair<size_t, void*> > live;
    size_t total = 0;
    for (const Step& step : steps)
    {
        if (step.allocate > 0)
            for (int i = 0; i < step.allocate; ++i)
            {
                live.emplace_back(step.size, a.Allocate(step.size, 16));
                total += step.size;
            }
        else
            for (auto it = live.begin(); it != live.end();)
                if (it->first == step.size)
                {
                    a.Deallocate(it->second);
                    total -= step.size;
                    it = live.erase(it);
                }
                else
                    ++it;
        EXPECT_EQ(a.GetAllocatedMemorySize(), total) << step.size << " " << step.allocate;
        EXPECT_EQ(a.GetNumberOfAllocations(), static_cast<int>(live.size()));
        // Reading the peak records the current total; only after frees does it show that the
        // frees recorded the total they ended.
        if (step.allocate < 0)
        {
            EXPECT_EQ(a.GetPeakAllocatedMemorySize(), step.peak) << step.size;
        }
    }
    // A 500-byte block grows to 512 bytes in its slot.
    void* grown = a.Reallocate(live.front().second, 512, 16);
    ASSERT_NE(grown, nullptr);
    if (DefaultAllocator::kUsesSmallBlocks)
    {
        EXPECT_EQ(grown, live.front().second);
    }
    EXPECT_EQ(a.GetAllocatedMemorySize(), total + 12);
    EXPECT_EQ(a.GetNumberOfAllocations(), static_cast<int>(live.size()));
    a.Deallocate(grown);
    live.erase(live.begin());
    for (auto& block : live)
        a.Deallocate(block.second);
    EXPECT_EQ(a.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(a.GetNumberOfAllocations(), 0);
    EXPECT_EQ(a.GetPeakAllocatedMemorySize(), 71500u);
}

TEST(SystemAllocator, TracksOwnershipExactly)
{
    IphoneNewLabelAllocator a("sys");
    void* p = a.Allocate(10, 16);
    void* q = a.Allocate(10, 64);
    EXPECT_TRUE(a.Contains(p));
    EXPECT_TRUE(a.Contains(q));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % 64, 0u);
    EXPECT_GE(a.GetPtrSize(p), 10u);
    EXPECT_FALSE(a.Contains(static_cast<char*>(p) + 16));
    EXPECT_EQ(a.GetPtrSize(static_cast<char*>(p) + 16), 0u);
    void* r = a.Reallocate(q, 100000, 64);
    ASSERT_NE(r, nullptr);
    EXPECT_FALSE(a.Contains(q) && q != r);
    EXPECT_TRUE(a.Contains(r));
    a.Deallocate(p);
    a.Deallocate(r);
    EXPECT_FALSE(a.Contains(p));
    EXPECT_EQ(a.GetNumberOfAllocations(), 0); // it keeps no statistics
}

TEST(PointerSet, InsertEraseAndGrowth)
{
    PointerSet s;
    for (uintptr_t i = 1; i <= 5000; ++i)
        ASSERT_TRUE(s.Insert(reinterpret_cast<void*>(i * 16)));
    EXPECT_EQ(s.Count(), 5000u);
    for (uintptr_t i = 1; i <= 5000; i += 2)
        ASSERT_TRUE(s.Erase(reinterpret_cast<void*>(i * 16)));
    for (uintptr_t i = 1; i <= 5000; ++i)
        ASSERT_EQ(s.Contains(reinterpret_cast<void*>(i * 16)), i % 2 == 0) << i;
    EXPECT_FALSE(s.Erase(reinterpret_cast<void*>(16)));
    for (uintptr_t i = 2; i <= 5000; i += 2)
        ASSERT_TRUE(s.Erase(reinterpret_cast<void*>(i * 16)));
    EXPECT_EQ(s.Count(), 0u);
    EXPECT_LE(s.TableBytes(), 4096u * sizeof(uintptr_t));
}

TEST(DebugAllocator, BlocksEndAtTheGuardPage)
{
    DebugAllocator a("ALLOC_DEBUG");
    const size_t page = a.GetPageSize();
    char* p = static_cast<char*>(a.Allocate(100, 16));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    uintptr_t end = reinterpret_cast<uintptr_t>(p) + 100;
    uintptr_t guard = (end + page - 1) & ~(page - 1);
    EXPECT_LT(guard - end, 16u);
    EXPECT_TRUE(a.Contains(p));
    EXPECT_EQ(a.GetPtrSize(p), 100u);
    uint32_t tag;
    std::memcpy(&tag, p - 4, 4);
    EXPECT_EQ(tag, DebugAllocator::kTag);
    char* q = static_cast<char*>(a.Reallocate(p, 300, 16));
    EXPECT_FALSE(a.Contains(p));
    a.Deallocate(q);
    EXPECT_EQ(a.GetNumberOfAllocations(), 0);
    EXPECT_EQ(a.GetReservedMemorySize(), 0u);
}

TEST(DebugAllocatorDeathTest, WritingPastTheEndFaults)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            DebugAllocator a("ALLOC_DEBUG");
            char* p = static_cast<char*>(a.Allocate(96, 16));
            p[96] = 1;
        },
        "");
}

TEST(MemoryPool, SizesAreRoundedAndElementsReused)
{
    MemoryPool pool(kMemPoolAlloc, 4, 5000);
    EXPECT_EQ(pool.GetElementSize(), 8u);
    EXPECT_EQ(pool.GetBlockSize(), 8192u);
    EXPECT_EQ(pool.GetElementsPerBlock(), 1024u);
    char* a = static_cast<char*>(pool.Allocate());
    char* b = static_cast<char*>(pool.Allocate());
    EXPECT_EQ(b, a + 8); // address order inside a block
    pool.Deallocate(a);
    EXPECT_EQ(pool.Allocate(), a);
    for (int i = 0; i < 1030; ++i)
        ASSERT_NE(pool.Allocate(), nullptr);
    EXPECT_EQ(pool.GetBlockCount(), 2u);
    {
        LogCapture log;
        EXPECT_EQ(pool.AllocateSize(9), nullptr);
        EXPECT_EQ(log.Count("requested larger amount than block size! requested: 9, blocksize: 8"), 1);
    }
    EXPECT_NE(pool.AllocateSize(8), nullptr);
    pool.DeallocateAll();
    EXPECT_EQ(pool.GetBlockCount(), 0u);
    pool.SetGrow(false);
    EXPECT_EQ(pool.Allocate(), nullptr);
}

TEST(MemoryPool, GlobalListHoldsRegisteredPools)
{
    MemoryPool a(kMemPoolAlloc, 16, 4096), b(kMemPoolAlloc, 32, 4096);
    size_t before = GetGlobalMemoryPoolCount();
    RegisterGlobalMemoryPool(&a);
    RegisterGlobalMemoryPool(&b);
    EXPECT_EQ(GetGlobalMemoryPoolCount(), before + 2);
    UnregisterGlobalMemoryPool(&a);
    UnregisterGlobalMemoryPool(&b);
    EXPECT_EQ(GetGlobalMemoryPoolCount(), before);
}

TEST(CombinedAllocation, PlacesArraysInOneAlignedBlock)
{
    struct Owner
    {
        int32_t* small = nullptr;
        double* wide = nullptr;
        char** nested = nullptr; // lives inside the first array's storage
    } owner;
    int32_t existing[3] = {7, 8, 9};
    owner.small = existing;

    CombinedAllocation plan;
    ASSERT_TRUE(plan.ReserveAndCopy(reinterpret_cast<uintptr_t>(&owner.small), -1, 5, sizeof(int32_t), 4, sizeof(existing)));
    ASSERT_TRUE(plan.Reserve(reinterpret_cast<uintptr_t>(&owner.wide), -1, 4, sizeof(double), 16));
    EXPECT_EQ(plan.GetEntryOffset(0), 0u);
    EXPECT_EQ(plan.GetEntryOffset(1), 32u);
    EXPECT_EQ(plan.GetAlignment(), 16u);
    EXPECT_EQ(plan.GetTotalSize(), 64u);

    void* block = plan.Commit(kMemDefault);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
    EXPECT_EQ(static_cast<void*>(owner.small), block);
    EXPECT_EQ(owner.small[0], 7);
    EXPECT_EQ(owner.small[2], 9);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(owner.wide) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<char*>(owner.wide), static_cast<char*>(block) + 32);
    FreeWithLabel(owner.small, kMemDefault);

    // A slot given as an offset inside an earlier entry's array.
    CombinedAllocation nested;
    ASSERT_TRUE(nested.Reserve(reinterpret_cast<uintptr_t>(&owner.nested), -1, 4, sizeof(char*), 8));
    ASSERT_TRUE(nested.Reserve(8, 0, 16, 1, 16));
    void* b2 = nested.Commit(kMemDefault);
    EXPECT_EQ(owner.nested[1], static_cast<char*>(b2) + 32);
    FreeWithLabel(b2, kMemDefault);
}
