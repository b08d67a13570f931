#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"

// Made during static initialisation, before the manager is active.
static std::string* gEarly = new std::string(200, 'e');

namespace
{
class Environment : public ::testing::Environment
{
public:
    void SetUp() override { GetMemoryManager().InitializeMainThread(); }
};
const ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new Environment);

BaseAllocator* NewDeleteAllocator() { return GetMemoryManager().GetAllocator(kMemNewDelete); }
}

TEST(OverloadedNew, NewAndDeleteGoThroughTheNewDeleteLabel)
{
    ASSERT_TRUE(GetMemoryManager().IsActive());
    int* p = new int(42);
    EXPECT_TRUE(NewDeleteAllocator()->Contains(p));
    EXPECT_FALSE(GetMemoryManager().GetBootstrapAllocator()->Contains(p));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    delete p;
    EXPECT_FALSE(NewDeleteAllocator()->Contains(p));

    char* arr = new char[0]; // size 0 gets a real block
    EXPECT_TRUE(NewDeleteAllocator()->Contains(arr));
    EXPECT_GE(NewDeleteAllocator()->GetPtrSize(arr), 4u);
    delete[] arr;

    struct alignas(128) Wide
    {
        char bytes[128];
    };
    Wide* w = new Wide();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(w) % 128, 0u);
    EXPECT_TRUE(NewDeleteAllocator()->Contains(w));
    delete w;

    int* q = new (std::nothrow) int[10];
    EXPECT_TRUE(NewDeleteAllocator()->Contains(q));
    delete[] q;
}

TEST(OverloadedNew, StandardContainersAndOtherThreadsUseIt)
{
    std::vector<std::string> v;
    for (int i = 0; i < 100; ++i)
        v.push_back(std::string(50, static_cast<char>('a' + i % 26)));
    EXPECT_TRUE(NewDeleteAllocator()->Contains(v.data()));
    void* fromThread = nullptr;
    std::thread([&] { fromThread = new double(1.0); }).join();
    EXPECT_TRUE(NewDeleteAllocator()->Contains(fromThread));
    delete static_cast<double*>(fromThread);
}

TEST(OverloadedNew, BlocksFromBeforeStartUpAreFreedSafely)
{
    ASSERT_NE(gEarly, nullptr);
    EXPECT_TRUE(GetMemoryManager().GetBootstrapAllocator()->Contains(gEarly));
    EXPECT_EQ(*gEarly, std::string(200, 'e'));
    delete gEarly;
    gEarly = nullptr;
}

TEST(OverloadedNew, KeepsWorkingAfterShutDown)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            int* before = new int(1);
            MemoryManager& mm = GetMemoryManager();
            mm.FrameMaintenance(true);
            mm.ThreadCleanup();
            if (mm.IsActive())
                std::_Exit(3);
            delete before; // its allocator is gone: left alone
            auto s = std::make_unique<std::string>(300, 'x');
            int* after = new int(2);
            if (!mm.GetBootstrapAllocator()->Contains(after))
                std::_Exit(4);
            delete after;
            std::exit(0); // runs the static destructors with the manager shut down
        },
        ::testing::ExitedWithCode(0), "");
}
