// vivov: own unit (its file-scope names clash with other test files in a batch)
// dynamic_array growth, borrowed storage and checked sizes from data.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace
{
std::vector<std::string> g_Logged;
void CaptureLog(const LogEntryData& e)
{
    g_Logged.push_back(e.message);
}

class LogCapture
{
public:
    LogCapture()
    {
        g_Logged.clear();
        SetLogEntryHook(CaptureLog);
    }
    ~LogCapture() { SetLogEntryHook(nullptr); }
};

TEST(dynamic_array, PushBackDoublesFromOne)
{
    dynamic_array<int> a;
    EXPECT_EQ(a.capacity(), 0u);
    std::vector<size_t> capacities;
    for (int i = 0; i < 5; ++i)
    {
        a.push_back(i);
        capacities.push_back(a.capacity());
    }
    EXPECT_EQ(capacities, (std::vector<size_t>{1, 2, 4, 4, 8}));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(a[i], i);
}

TEST(dynamic_array, GrowExactAndDoubling)
{
    dynamic_array<int> a;
    a.set_capacity(4);
    a.grow(3, false);
    EXPECT_EQ(a.capacity(), 8u);
    dynamic_array<int> b;
    b.set_capacity(4);
    b.grow(3, true);
    EXPECT_EQ(b.capacity(), 3u);
    EXPECT_EQ(a.get_memory_label(), kMemDynamicArray);
}

TEST(dynamic_array, CapacityNeverDropsBelowSize)
{
    dynamic_array<int> a;
    for (int i = 0; i < 10; ++i)
        a.push_back(i * 3);
    a.set_capacity(2);
    EXPECT_EQ(a.capacity(), 10u);
    a.grow(1, true);
    EXPECT_EQ(a.capacity(), 10u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(a[i], i * 3);
}

TEST(dynamic_array, BorrowedStorageIsCopiedOnGrowthAndLeftAlone)
{
    int external[3] = {7, 8, 9};
    {
        dynamic_array<int> a(external, 3, kMemTempAlloc);
        EXPECT_FALSE(a.owns_data());
        EXPECT_EQ(a.data(), external);
        EXPECT_EQ(a.capacity(), 3u);
        a.push_back(10);
        EXPECT_TRUE(a.owns_data());
        EXPECT_NE(a.data(), external);
        EXPECT_EQ(a.size(), 4u);
        EXPECT_EQ(a[0], 7);
        EXPECT_EQ(a[3], 10);
        a[0] = 100;
    } // destruction frees only the new storage
    EXPECT_EQ(external[0], 7);
    EXPECT_EQ(external[2], 9);

    // Erasing from borrowed storage copies first too.
    dynamic_array<int> b(external, 3, kMemTempAlloc);
    b.erase(b.begin());
    EXPECT_TRUE(b.owns_data());
    EXPECT_EQ(b.size(), 2u);
    EXPECT_EQ(external[0], 7);
}

TEST(dynamic_array, AssignSwapAndNonTrivialElements)
{
    const int values[] = {1, 2, 3, 4};
    dynamic_array<int> a;
    a.assign(values, values + 4);
    EXPECT_EQ(a.capacity(), 4u);
    dynamic_array<int> b(kMemTempAlloc);
    b.push_back(42);
    a.swap(b);
    EXPECT_EQ(a.size(), 1u);
    EXPECT_EQ(a.get_memory_label(), kMemTempAlloc);
    EXPECT_EQ(b.size(), 4u);

    dynamic_array<core::string> names;
    for (int i = 0; i < 20; ++i)
        names.push_back(core::string(i % 2 ? "a text longer than the inline buffer" : "short"));
    names.push_back(names[0]); // the value lives inside the array while it grows
    EXPECT_EQ(names.back(), core::string("short"));
    EXPECT_EQ(names[19], core::string("a text longer than the inline buffer"));
    names.erase(names.begin(), names.begin() + 10);
    EXPECT_EQ(names.size(), 11u);
    names.clear_dealloc();
    EXPECT_EQ(names.capacity(), 0u);
}

TEST(dynamic_array, HugeCountFromDataFailsWithoutEndingTheProcess)
{
    LogCapture capture;
    dynamic_array<uint64_t> a;
    a.push_back(5);
    EXPECT_FALSE(a.try_resize_uninitialized(SIZE_MAX / 4));
    EXPECT_FALSE(a.try_reserve(SIZE_MAX));
    EXPECT_FALSE(a.try_resize_initialized(SIZE_MAX / 16 + 1));
    EXPECT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0], 5u);
    ASSERT_EQ(g_Logged.size(), 3u);
    EXPECT_NE(g_Logged[0].find("too large"), std::string::npos);
    EXPECT_TRUE(a.try_resize_uninitialized(1000));
    EXPECT_EQ(a.size(), 1000u);
}

TEST(AlignedByteBlock, CopyIsAlignedAndIndependent)
{
    AlignedByteBlock block(kMemTempAlloc);
    block.data = static_cast<uint8_t*>(MallocWithLabelOptions(32, 64, kMemTempAlloc, 0, "", __LINE__));
    block.capacity = 32;
    block.size = 3;
    block.userWord = 0xABCD;
    block.data[0] = 1;
    block.data[1] = 2;
    block.data[2] = 3;
    AlignedByteBlock copy(block);
    EXPECT_NE(copy.data, block.data);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(copy.data) % 64, 0u);
    EXPECT_EQ(copy.capacity, 32u);
    EXPECT_EQ(copy.size, 3u);
    EXPECT_EQ(copy.userWord, 0xABCDu);
    EXPECT_EQ(copy.data[2], 3);
}
} // namespace
