#include <gtest/gtest.h>

#include <thread>
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/DebugAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Allocator/tests/MemoryTestSupport.h"

// A manager of its own, set up the way the boot option "debugallocator" asks. (The process-wide
// manager of this test program runs with the default allocators.)
static MemoryManager* MakeDebugManager(const char* value)
{
    const char* argvWithValue[] = {"player", "-debugallocator", value};
    const char* argvWithout[] = {"player", "-debugallocator"};
    if (value != nullptr)
        InitCommandLine(3, argvWithValue);
    else
        InitCommandLine(2, argvWithout);
    // Arena storage is tiny and lives as long as the process, like the real manager's.
    alignas(64) static unsigned char storage[2][sizeof(MemoryManager)];
    static int used = 0;
    MemoryManager* mm = new (storage[used++]) MemoryManager();
    mm->InitializeAllocators();
    InitCommandLine(0, nullptr);
    return mm;
}

TEST(DebugAllocatorOption, EveryLabelGoesThroughTheGuardPageAllocator)
{
    struct Case
    {
        const char* value;
        DebugAllocator::GuardMode mode;
    };
    const Case cases[] = {{"1", DebugAllocator::kGuardReadOnly}, {nullptr, DebugAllocator::kGuardNoAccess}};
    for (const Case& c : cases)
    {
        LogCapture log;
        MemoryManager* mm = MakeDebugManager(c.value);
        // This program already has the process-wide temporary allocator.
        EXPECT_EQ(log.Count("Only one instance of the TLS allocator is allowed because of TLS implementation"), 1);
        ASSERT_TRUE(mm->IsDebugAllocatorActive());
        BaseAllocator* first = mm->GetAllocatorAtIndex(0);
        ASSERT_STREQ(first->GetName(), "ALLOC_DEBUG");
        EXPECT_EQ(static_cast<DebugAllocator*>(first)->GetGuardMode(), c.mode);
        EXPECT_STREQ(mm->GetAllocatorAtIndex(1)->GetName(), "ALLOC_TEMP_THREAD");
        for (int label : {0, 2, 4, 6, 9, 52, 69, 135, 149})
        {
            void* p = mm->AllocateWithLabel(100, 16, MemLabelId(label), 0, "", __LINE__);
            EXPECT_TRUE(first->Contains(p)) << label;
            mm->DeallocateWithLabel(p, MemLabelId(label));
        }
        // A thread without a temporary stack: label 1 falls through to label 3, the debug allocator.
        std::thread([&] {
            void* p = mm->AllocateWithLabel(64, 16, kMemTempAlloc, 0, "", __LINE__);
            EXPECT_TRUE(first->Contains(p));
            mm->DeallocateWithLabel(p, kMemTempAlloc);
        }).join();
        EXPECT_EQ(first->GetNumberOfAllocations(), 0);
    }
}
