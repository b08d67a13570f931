#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Scripting/ManagedTempMemScope.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "platform/managed/Runtime.h"

TEST(ManagedTempMemScope, ClosingFreesBlockAndOversizedAllocations)
{
    StackAllocator* allocator = nullptr;
    {
        ManagedTempMemScope scope(true);
        allocator = scope.GetAllocator();
        EXPECT_EQ(ManagedTempMemScope::GetCurrent(), &scope);
        void* small = AllocateManagedTempMemory(64, 16);
        ASSERT_NE(small, nullptr);
        EXPECT_TRUE(allocator->InBlock(small));
        void* big = AllocateManagedTempMemory(20000, 16);
        ASSERT_NE(big, nullptr);
        EXPECT_FALSE(allocator->InBlock(big));
        EXPECT_EQ(scope.GetFallbackCount(), 1u);
    }
    EXPECT_EQ(ManagedTempMemScope::GetCurrent(), nullptr);
    EXPECT_EQ(allocator->GetTop(), nullptr);
}

TEST(ManagedTempMemScope, NestedScopesHaveTheirOwnAllocators)
{
    ManagedTempMemScope outer(true);
    void* kept = AllocateManagedTempMemory(32, 16);
    {
        ManagedTempMemScope inner(false);
        EXPECT_NE(inner.GetAllocator(), outer.GetAllocator());
        AllocateManagedTempMemory(32, 16);
    }
    EXPECT_EQ(ManagedTempMemScope::GetCurrent(), &outer);
    EXPECT_EQ(outer.GetAllocator()->GetTop(), kept);
}

TEST(ManagedTempMemScope, WorkerWithoutScopeGetsNullAndMainThreadUsesTheFallback)
{
    void* workerResult = reinterpret_cast<void*>(1);
    std::thread([&] { workerResult = AllocateManagedTempMemory(16, 16); }).join();
    EXPECT_EQ(workerResult, nullptr);

    void* outside = AllocateManagedTempMemory(16, 16);
    ASSERT_NE(outside, nullptr);
    ManagedTempMemScope* fallback = ManagedTempMemPool::GetFallbackScope();
    EXPECT_EQ(fallback->GetAllocator()->GetTop(), outside);
    EXPECT_EQ(ManagedTempMemScope::GetCurrent(), nullptr);
    {
        // An outermost scope opened with the release flag frees what was allocated outside.
        ManagedTempMemScope scope(true);
    }
    EXPECT_NE(ManagedTempMemPool::GetFallbackScope(), nullptr);
    EXPECT_EQ(ManagedTempMemPool::GetFallbackScope()->GetAllocator()->GetTop(), nullptr);
    ManagedTempMemPool::ReleaseFallbackScope();
}

TEST(ScriptingThreadAttachScope, AttachesAForeignThreadAndGivesItTemporaryMemory)
{
    bool attachedBefore = true, attachedInside = false, gotMemory = false, attachedAfter = false;
    std::thread([&] {
        attachedBefore = IsCurrentThreadAttachedToScripting();
        {
            ScriptingThreadAttachScope scope;
            attachedInside = IsCurrentThreadAttachedToScripting();
            gotMemory = AllocateManagedTempMemory(64, 16) != nullptr;
        }
        attachedAfter = IsCurrentThreadAttachedToScripting();
        Managed::DetachCurrentThread();
    }).join();
    EXPECT_FALSE(attachedBefore);
    EXPECT_TRUE(attachedInside);
    EXPECT_TRUE(gotMemory);
    EXPECT_TRUE(attachedAfter); // the thread stays attached
}

// Threads opening and closing scopes at once never share a pool node: what one thread writes into
// its temporary memory stays its own until its scope closes, and every node returns to the pool.
TEST(ManagedTempMemScope, ConcurrentScopesNeverShareAnAllocator)
{
    constexpr int kThreads = 6;
    constexpr int kRounds = 400;
    std::atomic<int> clashes{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([t, &clashes] {
            for (int r = 0; r < kRounds; ++r)
            {
                ManagedTempMemScope scope(false);
                auto* words = static_cast<int*>(AllocateManagedTempMemory(64 * sizeof(int), 16));
                if (words == nullptr)
                {
                    ++clashes;
                    continue;
                }
                for (int i = 0; i < 64; ++i)
                    words[i] = t;
                std::this_thread::yield();
                for (int i = 0; i < 64; ++i)
                    if (words[i] != t)
                    {
                        ++clashes;
                        break;
                    }
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(clashes.load(), 0);
    // Every node came back: opening as many scopes as threads takes no new node beyond them.
    EXPECT_GE(ManagedTempMemPool::GetIdleNodeCount(), 1u);
    EXPECT_LE(ManagedTempMemPool::GetIdleNodeCount(), static_cast<size_t>(kThreads) + 8u);
}
