#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Allocator/ThreadsafeLinearAllocator.h"
#include "Runtime/Allocator/VivovDefaultAllocator.h"
#include "Runtime/Allocator/tests/MemoryTestSupport.h"

namespace
{
class StackAllocatorTest : public ::testing::Test
{
protected:
    void SetUp() override { GetMemoryManager().InitializeMainThread(); }
    StackAllocator stack{4096, kMemTempOverflow, "test stack"};
};
}

TEST_F(StackAllocatorTest, OutOfOrderFreesPopWhenTheTopGoes)
{
    void* a = stack.Allocate(32, 16);
    void* b = stack.Allocate(32, 16);
    void* c = stack.Allocate(32, 16);
    EXPECT_EQ(stack.GetNumberOfAllocations(), 3);
    EXPECT_EQ(stack.GetAllocatedMemorySize(), 96u);
    stack.Deallocate(b);
    EXPECT_EQ(stack.GetTop(), c);
    EXPECT_TRUE(stack.Contains(b)); // inside the block while the stack is not empty
    stack.Deallocate(c);
    EXPECT_EQ(stack.GetTop(), a);
    // The space of b and c is reused.
    void* d = stack.Allocate(32, 16);
    EXPECT_EQ(d, b);
    stack.Deallocate(d);
    stack.Deallocate(a);
    EXPECT_EQ(stack.GetTop(), nullptr);
    EXPECT_EQ(stack.GetNumberOfAllocations(), 0);
    EXPECT_EQ(stack.GetOverheadMemorySize(), 0u);
    EXPECT_EQ(stack.GetReservedMemorySize(), 4096u);
}

// A stack's whole block is its own (filled to the last byte without touching its neighbour's),
// and the block of a stack that ended serves the next stack of that size.
TEST(StackAllocatorBlocks, BlocksAreWholeAndServeTheNextStack)
{
    GetMemoryManager().InitializeMainThread();
    const size_t kBlock = 64 * 1024;
    auto* first = new StackAllocator(kBlock, kMemTempOverflow, "first");
    StackAllocator neighbour(kBlock, kMemTempOverflow, "neighbour");
    char* n = static_cast<char*>(neighbour.Allocate(kBlock - StackAllocator::kHeaderSize, 16));
    ASSERT_TRUE(neighbour.InBlock(n));
    std::memset(n, 0x11, kBlock - StackAllocator::kHeaderSize);
    char* p = static_cast<char*>(first->Allocate(kBlock - StackAllocator::kHeaderSize, 16));
    ASSERT_TRUE(first->InBlock(p));
    EXPECT_FALSE(neighbour.InBlock(p));
    std::memset(p, 0x22, kBlock - StackAllocator::kHeaderSize);
    for (size_t i = 0; i < kBlock - StackAllocator::kHeaderSize; ++i)
        ASSERT_EQ(n[i], 0x11) << i;
    first->Deallocate(p);
    delete first;
    StackAllocator next(kBlock, kMemTempOverflow, "next");
    char* q = static_cast<char*>(next.Allocate(16, 16));
    if (VivovDefaultAllocator<LowLevelAllocator>::kUsesSmallBlocks)
    {
        EXPECT_EQ(q, p);
    }
    next.Deallocate(q);
    neighbour.Deallocate(n);
}

TEST_F(StackAllocatorTest, ReallocateGrowsTheTopInPlaceAndMovesLowerBlocks)
{
    char* a = static_cast<char*>(stack.Allocate(64, 16));
    std::memset(a, 7, 64);
    char* b = static_cast<char*>(stack.Allocate(64, 16));
    EXPECT_EQ(stack.Reallocate(b, 1000, 16), b);
    EXPECT_EQ(stack.GetPtrSize(b), 1000u);
    char* a2 = static_cast<char*>(stack.Reallocate(a, 128, 16));
    EXPECT_NE(a2, a);
    EXPECT_EQ(a2[63], 7);
    EXPECT_EQ(stack.Reallocate(a2, 16, 16), a2); // shrinking stays in place
    stack.ReleaseAll();
    EXPECT_EQ(stack.GetTop(), nullptr);
    EXPECT_EQ(stack.GetNumberOfAllocations(), 0);
}

TEST_F(StackAllocatorTest, WhatDoesNotFitGoesToTheOverflowLabel)
{
    BaseAllocator* overflow = GetMemoryManager().GetAllocator(kMemTempOverflow);
    void* big = stack.Allocate(8000, 16);
    ASSERT_NE(big, nullptr);
    EXPECT_FALSE(stack.InBlock(big));
    EXPECT_TRUE(overflow->Contains(big));
    EXPECT_TRUE(stack.Contains(big));
    EXPECT_TRUE(stack.TryDeallocate(big));
    EXPECT_FALSE(overflow->Contains(big));
    // A pointer that neither the stack nor its overflow owns is refused, not freed.
    char other[64];
    EXPECT_FALSE(stack.TryDeallocate(other + 16));
}

namespace
{
class LinearAllocatorTest : public ::testing::Test
{
protected:
    void SetUp() override { GetMemoryManager().InitializeMainThread(); }
    static constexpr uint32_t kBlock = 4096;
    static uint64_t Tag(void* p) { return (ThreadsafeLinearAllocator::GetHeaderWord(p) >> 32) & 0xFFFFFF; }
};
}

TEST_F(LinearAllocatorTest, LargestBlockRequestBoundary)
{
    ThreadsafeLinearAllocator a(kBlock, 64, true, "test");
    const size_t limit = 8 * kBlock - 16 - 15;
    void* inBlock = a.Allocate(limit, 16);
    uint64_t w = ThreadsafeLinearAllocator::GetHeaderWord(inBlock);
    EXPECT_EQ(w & (1u << 8), 0u);
    EXPECT_EQ(Tag(inBlock), ThreadsafeLinearAllocator::kLiveTag);
    EXPECT_EQ(w >> 60, 4u);
    EXPECT_EQ(a.GetPtrSize(inBlock), limit);
    void* overflow = a.Allocate(limit + 1, 16);
    EXPECT_NE(ThreadsafeLinearAllocator::GetHeaderWord(overflow) & (1u << 8), 0u);
    EXPECT_EQ(a.GetOverflowCount(), 1);
    EXPECT_TRUE(a.Contains(overflow));
    a.Deallocate(overflow);
    EXPECT_EQ(a.GetOverflowCount(), 0);
    EXPECT_FALSE(a.Contains(overflow));
    a.Deallocate(inBlock);
}

TEST_F(LinearAllocatorTest, DoubleFreeIsRejectedByTheTag)
{
    ThreadsafeLinearAllocator a(kBlock, 64, true, "test");
    void* p = a.Allocate(100, 16);
    a.Deallocate(p);
    EXPECT_EQ(Tag(p), ThreadsafeLinearAllocator::kFreedTag);
    LogCapture log;
    a.Deallocate(p);
    ASSERT_EQ(log.Count("Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!"), 1);
    EXPECT_EQ(log.entries()[0].line, 291);
    // A freed block is not handed back by a reallocation either.
    EXPECT_EQ(a.Reallocate(p, 10, 16), nullptr);
    EXPECT_EQ(log.Count("Invalid memory pointer was detected in ThreadsafeLinearAllocator::Reallocate!"), 1);
}

TEST_F(LinearAllocatorTest, FrameAgeChecksAndLeakReports)
{
    ThreadsafeLinearAllocator a(kBlock, 64, true, "test");
    void* old = a.Allocate(10, 16);
    void* leaked = a.Allocate(10, 16);
    LogCapture log;
    for (int i = 0; i < 4; ++i)
        a.FrameMaintenance(false);
    EXPECT_EQ(log.Count("more than 4 frames old"), 0);
    a.FrameMaintenance(false); // frame counter 4: allocations of frame 0 are still live
    EXPECT_EQ(log.Count("Internal: JobTempAlloc has allocations that are more than 4 frames old - this is not allowed and likely a leak"), 1);
    EXPECT_EQ(log.Count("TLA_DEBUG_STACK_LEAK"), 1);
    a.Deallocate(old); // age 5
    ASSERT_EQ(log.Count("Internal: deleting an allocation that is older than its permitted lifetime of 4 frames (age = 5)"), 1);
    EXPECT_EQ(log.Find("permitted lifetime")->mode, 0x200u);
    a.FrameMaintenance(true);
    a.FrameMaintenance(true);
    EXPECT_EQ(log.Count("Internal: There are remaining Allocations on the JobTempAlloc. This is a leak, and will impact performance"), 1);
    a.Deallocate(leaked);

    // Without frame-age checks nothing is reported.
    ThreadsafeLinearAllocator quiet(kBlock, 64, false, "test");
    void* q = quiet.Allocate(10, 16);
    LogCapture log2;
    for (int i = 0; i < 8; ++i)
        quiet.FrameMaintenance(false);
    quiet.Deallocate(q);
    EXPECT_EQ(log2.entries().size(), 0u);
}

TEST_F(LinearAllocatorTest, FullBlocksAreRecycled)
{
    ThreadsafeLinearAllocator a(kBlock, 2, false, "test");
    std::vector<void*> live;
    for (int i = 0; i < 20; ++i)
        live.push_back(a.Allocate(200, 16));
    EXPECT_EQ(a.GetBlockCount(), 2);
    EXPECT_EQ(a.GetReservedMemorySize(), 2u * kBlock);
    for (void* p : live)
        a.Deallocate(p);
    EXPECT_EQ(a.GetAllocatedMemorySize(), 0u);
    for (int i = 0; i < 20; ++i)
        a.Deallocate(a.Allocate(200, 16));
    EXPECT_EQ(a.GetBlockCount(), 2);
    EXPECT_EQ(a.GetOverflowCount(), 0);
}

TEST_F(LinearAllocatorTest, ConcurrentAllocationsNeverOverlap)
{
    ThreadsafeLinearAllocator a(kBlock, 8, false, "test");
    std::atomic<bool> bad{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
    {
        threads.emplace_back([&, t] {
            std::vector<unsigned char*> mine;
            for (int i = 0; i < 4000; ++i)
            {
                size_t n = 16 + (i * 7 + t) % 200;
                unsigned char* p = static_cast<unsigned char*>(a.Allocate(n, 16));
                std::memset(p, t + 1, n);
                mine.push_back(p);
                if (mine.size() > 8)
                {
                    unsigned char* q = mine.front();
                    mine.erase(mine.begin());
                    size_t qn = a.GetPtrSize(q);
                    for (size_t k = 0; k < qn; ++k)
                        if (q[k] != t + 1)
                            bad = true;
                    a.Deallocate(q);
                }
            }
            for (unsigned char* q : mine)
                a.Deallocate(q);
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_FALSE(bad);
    EXPECT_EQ(a.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(a.GetOverflowCount(), 0);
}
