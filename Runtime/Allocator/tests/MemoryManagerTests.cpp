#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Allocator/TLSAllocator.h"
#include "Runtime/Allocator/ThreadsafeLinearAllocator.h"
#include "Runtime/Allocator/tests/MemoryTestSupport.h"
#include "Runtime/Threads/Thread.h"

#include <thread>
#include <vector>
#include "Runtime/Threads/Semaphore.h"

// Made during static initialisation, before the manager is active: served by the bootstrap
// allocator and freed by a test after start-up.
static void* gEarlyBlock = MallocWithLabel(100, kMemString, 16, "", __LINE__);

namespace
{
class MemoryEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { GetMemoryManager().InitializeMainThread(); }
};
const ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new MemoryEnvironment);

bool IsAlignedTo(const void* p, size_t a) { return (reinterpret_cast<uintptr_t>(p) % a) == 0; }
}

TEST(MemoryManager, IsActiveWithTheDefaultAllocatorSetAfterMainThreadStart)
{
    MemoryManager& mm = GetMemoryManager();
    ASSERT_TRUE(mm.IsActive());
    struct Case
    {
        int label;
        const char* allocator;
    };
    const Case cases[] = {
        {0, "ALLOC_DEFAULT"}, {1, "ALLOC_TEMP_THREAD"}, {2, "ALLOC_TEMP_JOB"}, {3, "ALLOC_DEFAULT"},
        {4, "ALLOC_TEMP_BACKGROUND_JOB"}, {5, "ALLOC_DEFAULT"}, {9, "IOS new_delete"}, {52, "ALLOC_GAMEOBJECT"},
        {14, "ALLOC_GFX"}, {18, "ALLOC_GFX"}, {19, "ALLOC_DEFAULT"}, {21, "ALLOC_GFX"}, {69, "ALLOC_DEFAULT"},
        {135, "IOS new_delete"}, {149, "ALLOC_DEFAULT"},
    };
    for (const Case& c : cases)
    {
        BaseAllocator* a = mm.GetAllocator(MemLabelId(c.label));
        ASSERT_NE(a, nullptr) << c.label;
        EXPECT_STREQ(a->GetName(), c.allocator) << "label " << c.label;
    }
    EXPECT_EQ(mm.GetAllocator(MemLabelId(150)), nullptr);
    EXPECT_EQ(mm.GetAllocator(MemLabelId(135)), mm.GetBootstrapAllocator());
    EXPECT_NE(mm.GetAllocator(kMemNewDelete), mm.GetBootstrapAllocator());

    const char* order[] = {"ALLOC_DEFAULT", "ALLOC_TEMP_JOB", "ALLOC_TEMP_BACKGROUND_JOB", "IOS new_delete", "ALLOC_GAMEOBJECT", "ALLOC_GFX", "ALLOC_TEMP_THREAD"};
    ASSERT_EQ(mm.GetAllocatorCount(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_STREQ(mm.GetAllocatorAtIndex(i)->GetName(), order[i]);
    EXPECT_EQ(mm.GetAllocatorAtIndex(7), nullptr);

    EXPECT_EQ(mm.GetSharedDataLabel(kMemTempAlloc).identifier, 2);
    EXPECT_EQ(mm.GetSharedDataLabel(kMemTexture).identifier, kMemTexture.identifier);
    EXPECT_EQ(mm.GetSharedDataLabel(MemLabelId(400)).identifier, 400);
}

TEST(MemoryManager, AlignmentIsRaisedToSixteenAndSizeZeroGivesABlock)
{
    struct Case
    {
        size_t align;
        size_t expect;
    };
    const Case cases[] = {{1, 16}, {4, 16}, {8, 16}, {16, 16}, {48, 16}, {64, 64}, {256, 256}};
    for (int label : {kMemDefaultId, kMemTempAllocId, kMemTempJobAllocId, kMemNewDeleteId, kMemBaseObjectId})
    {
        for (const Case& c : cases)
        {
            void* p = MallocWithLabel(24, MemLabelId(label), c.align, "", __LINE__);
            ASSERT_NE(p, nullptr);
            EXPECT_TRUE(IsAlignedTo(p, c.expect)) << "label " << label << " align " << c.align;
            std::memset(p, 0x5A, 24);
            FreeWithLabel(p, MemLabelId(label));
        }
        void* z = MallocWithLabel(0, MemLabelId(label), 16, "", __LINE__);
        ASSERT_NE(z, nullptr);
        static_cast<char*>(z)[0] = 1;
        FreeWithLabel(z, MemLabelId(label));
    }
}

TEST(MemoryManager, QuietSizeOverflowLogsAWarningAndReturnsNull)
{
    LogCapture log;
    const size_t huge = SIZE_MAX - 65551; // within 65,552 bytes of 2^64
    EXPECT_EQ(MallocWithLabelOptions(huge, 16, kMemDefault, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__), nullptr);
    void* p = MallocWithLabel(32, kMemDefault, 16, "", __LINE__);
    EXPECT_EQ(ReallocWithLabel(p, huge, 16, kMemDefault, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__), nullptr);
    FreeWithLabel(p, kMemDefault);
    ASSERT_EQ(log.Count("Overflow in memory allocator."), 2);
    EXPECT_EQ(log.entries()[0].mode, 0x200u);
    EXPECT_EQ(log.entries()[0].line, 1272);
    EXPECT_EQ(log.entries()[1].line, 1395);
    // Just below the limit the check passes (and the quiet allocation then fails normally).
    EXPECT_EQ(MallocWithLabelOptions(SIZE_MAX - 65552, 16, kMemDefault, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__), nullptr);
    EXPECT_EQ(log.Count("Overflow in memory allocator."), 2);
}

TEST(MemoryManager, QuietOutOfMemoryReturnsNullWithoutReport)
{
    LogCapture log;
    EXPECT_EQ(MallocWithLabelOptions(size_t(1) << 50, 16, kMemTexture, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__), nullptr);
    EXPECT_EQ(log.entries().size(), 0u);
}

TEST(MemoryManager, OutOfMemoryReportNamesLabelAndListsAllocators)
{
    char buffer[32768];
    ASSERT_TRUE(GetMemoryManager().FormatOutOfMemoryReport(buffer, sizeof(buffer), true, 1234, 16, kMemTexture, 77, "file.cpp"));
    std::string text(buffer);
    EXPECT_EQ(text.rfind("Could not allocate memory: System out of memory!\nTrying to allocate: 1234B with 16 alignment. MemoryLabel: Texture\n"
                         "Allocation happened at: Line:77 in file.cpp\nMemory overview\n\n[ ALLOC_DEFAULT ] used: ",
                         0),
              0u);
    EXPECT_NE(text.find("[ ALLOC_TEMP_THREAD ] used: "), std::string::npos);
    ASSERT_TRUE(GetMemoryManager().FormatOutOfMemoryReport(buffer, sizeof(buffer), false, 1, 16, MemLabelId(151), 0, ""));
    EXPECT_NE(std::string(buffer).find("MemoryLabel: Custom\n"), std::string::npos);
    // Too small for the header: formatting fails.
    EXPECT_FALSE(GetMemoryManager().FormatOutOfMemoryReport(buffer, 40, false, 1, 16, kMemTexture, 0, ""));
}

using MemoryManagerDeathTest = ::testing::Test;

TEST_F(MemoryManagerDeathTest, OutOfMemoryAndOverflowStopTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The console text goes to standard output; send it where the death test looks.
    EXPECT_DEATH(
        {
            dup2(2, 1);
            MallocWithLabel(size_t(1) << 50, kMemTexture, 16, "", 42);
        },
        "Could not allocate memory: System out of memory!\nTrying to allocate: 1125899906842624B with 16 alignment. MemoryLabel: Texture");
    EXPECT_DEATH(
        {
            dup2(2, 1);
            MallocWithLabel(SIZE_MAX - 100, kMemDefault, 16, "", 42);
        },
        "Overflow in memory allocator.");
}

TEST(MemoryManager, StatisticsFollowAllocationsOfTheLabelsAllocator)
{
    BaseAllocator* gfx = GetMemoryManager().GetAllocator(kMemTexture);
    size_t used = gfx->GetAllocatedMemorySize();
    int count = gfx->GetNumberOfAllocations();
    size_t total = GetTotalAllocatedMemory();
    void* p = MallocWithLabel(1000, kMemTexture, 16, "", __LINE__);
    EXPECT_EQ(gfx->GetAllocatedMemorySize(), used + 1000);
    EXPECT_EQ(gfx->GetNumberOfAllocations(), count + 1);
    EXPECT_GE(gfx->GetPeakAllocatedMemorySize(), used + 1000);
    EXPECT_GE(GetTotalAllocatedMemory(), total + 1000);
    EXPECT_TRUE(gfx->Contains(p));
    EXPECT_EQ(GetMemoryManager().GetAllocatorContainingPtr(p), gfx);
    // Freed with a wrong regular label: the owner is searched.
    FreeWithLabel(p, kMemString);
    EXPECT_EQ(gfx->GetAllocatedMemorySize(), used);
    EXPECT_EQ(gfx->GetNumberOfAllocations(), count);
}

TEST(MemoryManager, BlockFromBeforeStartUpIsFreedWithAnyRegularLabel)
{
    BaseAllocator* boot = GetMemoryManager().GetBootstrapAllocator();
    ASSERT_NE(gEarlyBlock, nullptr);
    EXPECT_TRUE(boot->Contains(gEarlyBlock));
    FreeWithLabel(gEarlyBlock, kMemTexture);
    EXPECT_FALSE(boot->Contains(gEarlyBlock));
    gEarlyBlock = nullptr;
}

TEST(MemoryManager, ForeignPointerIsNeverHandedToTheSystemHeap)
{
    LogCapture log;
    // Not from any of our allocators: freeing it through the manager must leave it alone.
    char* foreign = static_cast<char*>(std::malloc(64));
    std::memset(foreign, 0x11, 64);
    GetMemoryManager().FreeWithoutLabel(foreign);
    FreeWithLabel(foreign, kMemDefault);
    FreeWithLabel(foreign + 16, kMemNewDelete);
    EXPECT_EQ(log.Count("no allocator owns"), 3);
    EXPECT_EQ(foreign[63], 0x11);
    EXPECT_EQ(GetMemoryManager().GetAllocator(kMemNewDelete)->GetPtrSize(foreign), 0u);
    std::free(foreign); // still ours to free: the manager did not free it
}

TEST(MemoryManager, ReallocateMovesABlockIntoTheLabelsAllocator)
{
    char* p = static_cast<char*>(MallocWithLabel(64, kMemBaseObject, 16, "", __LINE__));
    for (int i = 0; i < 64; ++i)
        p[i] = static_cast<char>(i);
    BaseAllocator* def = GetMemoryManager().GetAllocator(kMemDefault);
    char* q = static_cast<char*>(ReallocWithLabel(p, 200, 16, kMemDefault, 0, "", __LINE__));
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(def->Contains(q));
    EXPECT_FALSE(GetMemoryManager().GetAllocator(kMemBaseObject)->Contains(p));
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(q[i], static_cast<char>(i));
    // Shrinking keeps the first bytes; size 0 frees and answers null.
    char* r = static_cast<char*>(ReallocWithLabel(q, 8, 16, kMemDefault, 0, "", __LINE__));
    EXPECT_EQ(r[7], 7);
    int count = def->GetNumberOfAllocations();
    EXPECT_EQ(ReallocWithLabel(r, 0, 16, kMemDefault, 0, "", __LINE__), nullptr);
    EXPECT_EQ(def->GetNumberOfAllocations(), count - 1);
}

TEST(MemoryManager, TempAllocUsesTheThreadStackAndOverflows)
{
    StackAllocator* stack = TLSAllocator<StackAllocator>::GetCurrentAllocator();
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->GetBlockSize(), 1024u * 1024u);
    EXPECT_EQ(stack->GetOverflowLabel().identifier, kMemTempJobAllocId);

    void* a = MallocWithLabel(100, kMemTempAlloc, 16, "", __LINE__);
    EXPECT_TRUE(stack->InBlock(a));
    EXPECT_EQ(stack->GetTop(), a);
    // Larger than what is left in the stack: served by the overflow label, freed with label 1.
    void* big = MallocWithLabel(2 * 1024 * 1024, kMemTempAlloc, 16, "", __LINE__);
    ASSERT_NE(big, nullptr);
    EXPECT_FALSE(stack->InBlock(big));
    EXPECT_TRUE(GetMemoryManager().GetAllocator(kMemTempJobAlloc)->Contains(big));
    std::memset(big, 1, 2 * 1024 * 1024);
    FreeWithLabel(big, kMemTempAlloc);
    EXPECT_EQ(ThreadsafeLinearAllocator::GetHeaderWord(big) >> 32 & 0xFFFFFF, ThreadsafeLinearAllocator::kFreedTag);
    // Reallocating the top grows in place.
    void* a2 = ReallocWithLabel(a, 400, 16, kMemTempAlloc, 0, "", __LINE__);
    EXPECT_EQ(a2, a);
    FreeWithLabel(a2, kMemTempAlloc);
    EXPECT_EQ(stack->GetTop(), nullptr);
}

TEST(MemoryManager, TempAllocOnAThreadWithoutStackGoesToTheOverflowLabel)
{
    void* p = nullptr;
    bool inDefault = false;
    std::thread t([&] {
        EXPECT_EQ(TLSAllocator<StackAllocator>::GetCurrentAllocator(), nullptr);
        p = MallocWithLabel(128, kMemTempAlloc, 16, "", __LINE__);
        inDefault = GetMemoryManager().GetAllocator(kMemTempOverflow)->Contains(p);
        FreeWithLabel(p, kMemTempAlloc);
    });
    t.join();
    EXPECT_NE(p, nullptr);
    EXPECT_TRUE(inDefault);
}

namespace
{
struct ForeignFreeState
{
    void* block = nullptr;
    Semaphore handedOver;
    Semaphore mayFinish;
    bool stillLiveAfterForeignFree = false;
};

void* AllocateAndWait(void* userData)
{
    ForeignFreeState* s = static_cast<ForeignFreeState*>(userData);
    s->block = MallocWithLabel(64, kMemTempAlloc, 16, "", __LINE__);
    std::memset(s->block, 0x33, 64);
    s->handedOver.Signal();
    s->mayFinish.WaitForSignal();
    StackAllocator* stack = TLSAllocator<StackAllocator>::GetCurrentAllocator();
    s->stillLiveAfterForeignFree = stack->GetTop() == s->block;
    FreeWithLabel(s->block, kMemTempAlloc);
    return nullptr;
}
}

TEST(MemoryManager, TempAllocBlockFreedOnAnotherThreadIsLeftAlone)
{
    ForeignFreeState state;
    Thread thread;
    thread.SetName("TempOwner");
    ASSERT_TRUE(thread.Run(&AllocateAndWait, &state));
    state.handedOver.WaitForSignal();
    BaseAllocator* def = GetMemoryManager().GetAllocator(kMemDefault);
    int defaultCount = def->GetNumberOfAllocations();
    {
        LogCapture log;
        FreeWithLabel(state.block, kMemTempAlloc);
        EXPECT_EQ(log.Count("freed on a thread other than the one that allocated it"), 1);
    }
    EXPECT_EQ(def->GetNumberOfAllocations(), defaultCount);
    state.mayFinish.Signal();
    thread.WaitForExit();
    EXPECT_TRUE(state.stillLiveAfterForeignFree);
}

TEST(MemoryManager, CustomLabelsAreServed)
{
    void* p = MallocWithLabel(40, MemLabelId(300), 16, "", __LINE__);
    ASSERT_NE(p, nullptr);
    FreeWithLabel(p, MemLabelId(300));
}

TEST(MemoryManager, StlAllocatorAllocatesUnderItsLabel)
{
    BaseAllocator* gfx = GetMemoryManager().GetAllocator(kMemTexture);
    int count = gfx->GetNumberOfAllocations();
    {
        std::vector<int, stl_allocator<int, kMemTextureId, 16>> v;
        v.push_back(1);
        EXPECT_EQ(gfx->GetNumberOfAllocations(), count + 1);
        EXPECT_TRUE(gfx->Contains(v.data()));
    }
    EXPECT_EQ(gfx->GetNumberOfAllocations(), count);
}
