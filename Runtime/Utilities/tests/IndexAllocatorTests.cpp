#include <gtest/gtest.h>

#include <cmath>
#include <vector>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Utilities/IndexAllocators.h"

namespace
{
class IndexAllocatorTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { GetMemoryManager().InitializeMainThread(); }
};

// An owner of a slot table with one flag column and one data column, as the graphics device has.
struct SlotOwner
{
    DelayedReuseSlotTable table;
    uint32_t* bits = nullptr;
    int32_t setCount = 0;
    bool initial = true;
    void* data = nullptr;
    int32_t newValue = 7;
    int32_t freedValue = -1;

    explicit SlotOwner(int32_t delay)
    {
        table.SetReuseDelay(delay);
        table.AddFlagColumn(&bits, &setCount, &initial);
        table.AddDataColumn(sizeof(int32_t), &data, &newValue, &freedValue);
    }
    ~SlotOwner()
    {
        FreeWithLabel(bits, kMemDefault);
        FreeWithLabel(data, kMemDefault);
    }
    int32_t Value(uint32_t i) const { return static_cast<const int32_t*>(data)[i]; }
    bool Bit(uint32_t i) const { return (bits[i >> 5] >> (i & 31)) & 1; }
};
}

TEST_F(IndexAllocatorTest, GenerationsAdvanceOnReuseAndWrapAt256)
{
    GenerationalIDAllocator ids;
    EXPECT_EQ(ids.Allocate(), 0x01000001u);
    EXPECT_EQ(ids.Allocate(), 0x01000002u);
    ids.Free(1);
    const uint32_t h = ids.Allocate();
    EXPECT_EQ(h, 0x02000001u);
    EXPECT_FALSE(ids.IsCurrent(0x01000001u));
    EXPECT_TRUE(ids.IsCurrent(h));
    EXPECT_EQ(ids.AllocateIndex(), 3u);

    uint32_t again = 0;
    for (int i = 0; i < 256; ++i)
    {
        ids.Free(1);
        again = ids.Allocate();
    }
    EXPECT_EQ(again, h); // 256 rounds later the generation repeats
    ids.Free(0); // the sentinel is never freed
    EXPECT_NE(GenerationalIDAllocator::IndexOf(ids.Allocate()), 0u);
}

TEST_F(IndexAllocatorTest, FreedIndicesReusedMostRecentFirst)
{
    GenerationalIDAllocator ids;
    for (int i = 0; i < 5; ++i)
        ids.Allocate();
    ids.Free(2);
    ids.Free(4);
    EXPECT_EQ(GenerationalIDAllocator::IndexOf(ids.Allocate()), 4u);
    EXPECT_EQ(GenerationalIDAllocator::IndexOf(ids.Allocate()), 2u);
    EXPECT_EQ(GenerationalIDAllocator::IndexOf(ids.Allocate()), 6u);
}

TEST_F(IndexAllocatorTest, SlotTableReuseDelays)
{
    struct Case
    {
        int32_t delay;
        std::vector<uint32_t> frees;
        std::vector<uint32_t> expected; // the next allocations
    };
    const Case cases[] = {
        {0, {5}, {5, 10}},
        {0, {5, 6}, {6, 5, 10}},
        {2, {5}, {10}},
        {2, {5, 6}, {10}},
        {2, {5, 6, 7}, {5, 10}},
        {1, {3, 4, 5}, {3, 4, 10}},
    };
    for (const Case& c : cases)
    {
        SlotOwner o(c.delay);
        for (int i = 0; i < 10; ++i)
            o.table.Allocate();
        for (uint32_t f : c.frees)
            o.table.Free(f);
        std::vector<uint32_t> got;
        for (size_t i = 0; i < c.expected.size(); ++i)
            got.push_back(o.table.Allocate());
        EXPECT_EQ(got, c.expected) << "delay " << c.delay;
    }
}

TEST_F(IndexAllocatorTest, SlotTableCapacityDoublesAndColumnsFollow)
{
    SlotOwner o(0);
    std::vector<int32_t> capacities;
    for (int i = 0; i < 5; ++i)
    {
        o.table.Allocate();
        capacities.push_back(o.table.GetCapacity());
    }
    EXPECT_EQ(capacities, (std::vector<int32_t>{1, 2, 4, 4, 8}));
    EXPECT_EQ(o.setCount, 5);
    EXPECT_EQ(o.Value(4), 7);
    EXPECT_TRUE(o.Bit(4));
    o.table.Free(4);
    EXPECT_EQ(o.setCount, 4);
    EXPECT_FALSE(o.Bit(4));
    EXPECT_EQ(o.Value(4), -1);
    o.table.Free(4 + 100); // never handed out: ignored
    EXPECT_EQ(o.setCount, 4);

    // The queue keeps its order across the front compaction.
    SlotOwner d(1);
    for (int i = 0; i < 40; ++i)
        d.table.Allocate();
    for (uint32_t i = 0; i < 30; ++i)
        d.table.Free(i);
    std::vector<uint32_t> got;
    for (int i = 0; i < 29; ++i)
        got.push_back(d.table.Allocate());
    for (uint32_t i = 0; i < 29; ++i)
        EXPECT_EQ(got[i], i);
    EXPECT_EQ(d.table.GetWaitingCount(), 1u);
    d.table.Reset();
    EXPECT_EQ(d.table.Allocate(), 0u);
}

TEST_F(IndexAllocatorTest, CollisionCellDirectionCodes)
{
    struct Case
    {
        CellVector3 d;
        int code;
    };
    const Case cases[] = {
        {{0, -1, 0}, 3}, {{1, 1, 0}, 0}, {{0, 0, 0}, 1}, {{0, 0, -2}, 5},
        {{-3, 1, 1}, 1}, {{0, 2, 2}, 2}, {{0, 1, 2}, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CollisionCellDirectionCode(c.d), c.code) << c.d.x << "," << c.d.y << "," << c.d.z;
}

TEST_F(IndexAllocatorTest, CollisionCellsStoreAndFind)
{
    // Same cell (cells are 4 units tall for size 1), directions with the same code share a key.
    EXPECT_EQ(CollisionCellKey({0.2f, 0.5f, 0.3f}, {0, 2, 0}, 1.0f), CollisionCellKey({0.9f, 3.9f, 0.1f}, {0, 5, 1}, 1.0f));
    EXPECT_NE(CollisionCellKey({0.2f, 0.5f, 0.3f}, {0, 2, 0}, 1.0f), CollisionCellKey({0.2f, 4.5f, 0.3f}, {0, 2, 0}, 1.0f));
    EXPECT_NE(CollisionCellKey({-0.5f, 0, 0}, {1, 0, 0}, 1.0f), CollisionCellKey({0.5f, 0, 0}, {1, 0, 0}, 1.0f));

    CollisionCellCache cache(kMemHashMap);
    CellVector3 a{1, 2, 3}, b{4, 5, 6}, outA{}, outB{};
    int32_t v1 = 0, v2 = 0;
    EXPECT_FALSE(FindCollisionCell(cache, {0.5f, 0.5f, 0.5f}, {1, 0, 0}, &outA, &outB, &v1, &v2, 1.0f));
    EXPECT_TRUE(StoreCollisionCell(cache, {0.5f, 0.5f, 0.5f}, {1, 0, 0}, a, b, 11, 12, 1.0f));
    ASSERT_TRUE(FindCollisionCell(cache, {0.5f, 0.5f, 0.5f}, {1, 0, 0}, &outA, &outB, &v1, &v2, 1.0f));
    EXPECT_EQ(outA.y, 2.0f);
    EXPECT_EQ(outB.z, 6.0f);
    EXPECT_EQ(v1, 11);
    EXPECT_EQ(v2, 12);
    // Another cell size puts the point in another cell.
    EXPECT_FALSE(FindCollisionCell(cache, {0.5f, 0.5f, 0.5f}, {1, 0, 0}, &outA, &outB, &v1, &v2, 0.25f));
    // Storing again overwrites.
    EXPECT_TRUE(StoreCollisionCell(cache, {0.6f, 0.6f, 0.6f}, {1, 0, 0}, b, a, 21, 22, 1.0f));
    EXPECT_EQ(cache.size(), 1u);
    ASSERT_TRUE(FindCollisionCell(cache, {0.5f, 0.5f, 0.5f}, {1, 0, 0}, &outA, &outB, &v1, &v2, 1.0f));
    EXPECT_EQ(v1, 21);
    // Non-finite positions land in a saturated cell instead of undefined conversions.
    EXPECT_TRUE(StoreCollisionCell(cache, {NAN, INFINITY, -INFINITY}, {1, 0, 0}, a, b, 1, 2, 1.0f));
}
