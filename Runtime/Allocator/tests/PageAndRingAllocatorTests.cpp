#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/PageAllocator.h"
#include "Runtime/Allocator/RingBufferAllocator.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
class PageAllocatorTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { GetMemoryManager().InitializeMainThread(); }
};

void EchoToStderr(const LogEntryData& e)
{
    std::fprintf(stderr, "%s\n", e.message);
}
}

TEST_F(PageAllocatorTest, PagesFromManyThreadsAreAllKeptAndFreed)
{
    PageAllocator pages("RenderNodeQueue", kMemDefault);
    std::vector<std::thread> threads;
    std::vector<std::vector<void*> > got(4);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i)
                got[t].push_back(pages.AllocatePage(256));
        });
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(pages.GetPageCount(), 800);
    for (const std::vector<void*>& v : got)
        for (void* p : v)
        {
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
        }
    pages.FreeAll();
    EXPECT_EQ(pages.GetPageCount(), 0);
}

TEST_F(PageAllocatorTest, CursorFillsPagesAndTakesNewOnes)
{
    PageAllocator pages("Test", kMemDefault);
    PageAllocatorCursor c;
    c.Init(pages);
    EXPECT_EQ(c.capacity, 32768u);
    EXPECT_EQ(c.used, 0u);
    char* first = c.page;
    EXPECT_EQ(c.Allocate(32000), first);
    EXPECT_EQ(c.used, 32000u);
    void* next = c.Allocate(1000); // does not fit: a new default page
    EXPECT_NE(c.page, first);
    EXPECT_EQ(next, c.page);
    EXPECT_EQ(pages.GetPageCount(), 2);
    c.NewPage(100000);
    EXPECT_EQ(c.capacity, 100000u);
    c.Clear();
    EXPECT_EQ(c.page, nullptr);
    EXPECT_EQ(c.owner, nullptr);
}

TEST(PageAllocatorDeathTest, The8193rdPageIsFatal)
{
    auto fill = [] {
        SetLogEntryHook(EchoToStderr);
        GetMemoryManager().InitializeMainThread();
        PageAllocator pages("RenderNodeQueue", kMemDefault);
        for (int i = 0; i < PageAllocator::kMaxPages; ++i)
            if (pages.AllocatePage(16) == nullptr)
                return;
        pages.AllocatePage(16);
    };
    EXPECT_DEATH(fill(), "RenderNodeQueue Page Allocator out of memory. Maximum allowed memory: 256.0 MB");
}

TEST(RingBufferAllocator, CapacityRoundedAndEmptyBufferRules)
{
    struct Case
    {
        uint32_t capacity, request;
        bool fits;
    };
    const Case cases[] = {
        {61, 56, true},   // capacity 64, piece 64
        {64, 57, false},  // piece 68
        {64, 0, true},    // header only
        {0, 0, false},
    };
    for (const Case& c : cases)
    {
        RingBufferAllocator r(c.capacity, kMemDefault);
        EXPECT_EQ(r.GetCapacity(), (c.capacity + 3) & ~3u);
        EXPECT_EQ(r.Allocate(c.request) != nullptr, c.fits) << c.capacity << " " << c.request;
    }
}

TEST(RingBufferAllocator, WrapsOnlyWhenTheOldestPieceIsReleased)
{
    RingBufferAllocator r(64, kMemDefault);
    void* a = r.Allocate(20);
    void* b = r.Allocate(20);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(r.OffsetOf(a), 0u);
    EXPECT_EQ(r.OffsetOf(b), 28u);
    EXPECT_EQ(RingBufferAllocator::HeaderOf(a)->length, 28u);
    EXPECT_EQ(RingBufferAllocator::HeaderOf(a)->marker, 0xABCD);
    EXPECT_EQ(r.Allocate(20), nullptr); // 8 bytes left at the end, the start is taken

    r.Release(a);
    void* c = r.Allocate(20);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(r.OffsetOf(c), 0u);
    EXPECT_EQ(RingBufferAllocator::HeaderOf(b)->wraps, 1);
    EXPECT_EQ(RingBufferAllocator::HeaderOf(c)->wraps, 0);
    // Wrapped: the next piece must fit between the end of c and the start of b.
    EXPECT_EQ(r.Allocate(1), nullptr);
    EXPECT_FALSE(r.IsEmpty());
}

TEST(RingBufferAllocator, NewestReleasedFirstReturnsNoSpace)
{
    RingBufferAllocator r(64, kMemDefault);
    void* a = r.Allocate(20);
    void* b = r.Allocate(20);
    r.Release(b);
    EXPECT_FALSE(r.IsEmpty());
    EXPECT_EQ(r.Allocate(20), nullptr);
    r.Release(a);
    EXPECT_TRUE(r.IsEmpty());
    void* c = r.Allocate(56);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(r.OffsetOf(c), 0u);
}

TEST(RingBufferAllocator, LongRunKeepsFifoOrder)
{
    RingBufferAllocator r(1000, kMemDefault);
    std::vector<void*> live;
    size_t head = 0;
    int allocated = 0;
    for (int i = 0; i < 5000; ++i)
    {
        void* p = r.Allocate(static_cast<uint32_t>(1 + (i * 37) % 150));
        if (p == nullptr)
        {
            ASSERT_LT(head, live.size()) << "refused with nothing live";
            r.Release(live[head++]);
            continue;
        }
        ++allocated;
        std::memset(p, i & 0xFF, 1 + (i * 37) % 150);
        live.push_back(p);
    }
    EXPECT_GT(allocated, 1000);
    while (head < live.size())
        r.Release(live[head++]);
    EXPECT_TRUE(r.IsEmpty());
}
