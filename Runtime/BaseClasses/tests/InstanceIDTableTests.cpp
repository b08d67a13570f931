#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/InstanceIDTable.h"

namespace
{
// The table never touches its objects: distinct fake addresses stand in for them.
Object* Fake(size_t i)
{
    return reinterpret_cast<Object*>(static_cast<uintptr_t>(0x10000 + 16 * i));
}

std::vector<int32_t> Stepped(int32_t first, int32_t step, int count)
{
    std::vector<int32_t> ids;
    for (int i = 0; i < count; ++i)
        ids.push_back(first + step * i);
    return ids;
}

// IDs spread over the whole 32-bit range, each far from the others.
std::vector<int32_t> Scattered(int count)
{
    std::vector<int32_t> ids;
    uint32_t x = 12345;
    for (int i = 0; i < count; ++i)
    {
        x = x * 2654435761u + 0x9E3779B9u;
        ids.push_back(static_cast<int32_t>(x | 1u)); // odd: never a duplicate of the stepped cases
    }
    return ids;
}

size_t PageBudget(size_t objects)
{
    return 256 * 1024 + 64 * objects;
}
} // namespace

TEST(InstanceIDTable, FindsEveryRegisteredIDAndEmptiesCompletely)
{
    struct Case
    {
        const char* name;
        std::vector<int32_t> ids;
        int expectSpilled; // 1: some IDs go to the map, 0: none do, -1: either
    };
    const Case cases[] = {
        {"stored objects counting up", Stepped(2, 2, 20000), 0},
        {"run-time objects counting down", Stepped(-10, -2, 20000), 0},
        {"odd IDs", Stepped(6001, 2, 600), 0},
        {"extremes", {INT32_MIN, INT32_MAX, 0, -1, 1, -2, 2, INT32_MIN + 1, INT32_MAX - 1}, -1},
        {"scattered over the range", Scattered(20000), 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        InstanceIDTable table(kMemBaseObject);
        for (size_t i = 0; i < c.ids.size(); ++i)
            ASSERT_EQ(table.Insert(c.ids[i], Fake(i)), nullptr);
        EXPECT_EQ(table.Size(), c.ids.size());
        if (c.expectSpilled >= 0)
            EXPECT_EQ(table.SpilledCount() > 0, c.expectSpilled == 1);
        EXPECT_LE(table.PageBytes(), PageBudget(c.ids.size()));

        for (size_t i = 0; i < c.ids.size(); ++i)
        {
            ASSERT_EQ(table.Find(c.ids[i]), Fake(i)) << c.ids[i];
            // A second object under a taken ID is refused and the first keeps it.
            ASSERT_EQ(table.Insert(c.ids[i], Fake(i + 1)), Fake(i));
            ASSERT_FALSE(table.Erase(c.ids[i], Fake(i + 1)));
        }
        EXPECT_EQ(table.Size(), c.ids.size());

        for (size_t i = 0; i < c.ids.size(); ++i)
        {
            ASSERT_TRUE(table.Erase(c.ids[i], Fake(i)));
            ASSERT_EQ(table.Find(c.ids[i]), nullptr);
            ASSERT_FALSE(table.Erase(c.ids[i], Fake(i)));
        }
        EXPECT_EQ(table.Size(), 0u);
        EXPECT_EQ(table.SpilledCount(), 0u);
        EXPECT_EQ(table.PageCount(), 0u);
        EXPECT_EQ(table.PageBytes(), 0u);
    }
}

TEST(InstanceIDTable, NeighboursOfRegisteredIDsAreNotFound)
{
    InstanceIDTable table(kMemBaseObject);
    const int32_t ids[] = {2, 4, 510, 512, -10, -12, 7};
    for (size_t i = 0; i < sizeof(ids) / sizeof(ids[0]); ++i)
        table.Insert(ids[i], Fake(i));
    for (int32_t absent : {0, 1, 3, 6, 511, 514, -8, -11, -14, 5, 9, INT32_MAX, INT32_MIN})
        EXPECT_EQ(table.Find(absent), nullptr) << absent;
}

TEST(InstanceIDTable, AnIDKeptInTheMapStaysReachableOnceItsPageExists)
{
    // Scattered IDs use up the page budget, so the next one goes to the map; once the scattered
    // ones leave, a neighbour of that ID gets a page of its own, and the ID must still be found,
    // refused to a second object and removable.
    InstanceIDTable table(kMemBaseObject);
    const std::vector<int32_t> scattered = Scattered(4000);
    size_t firstSpilled = scattered.size();
    for (size_t i = 0; i < scattered.size(); ++i)
    {
        table.Insert(scattered[i], Fake(i));
        if (firstSpilled == scattered.size() && table.SpilledCount() > 0)
            firstSpilled = i;
    }
    ASSERT_LT(firstSpilled, scattered.size());
    const int32_t kept = scattered[firstSpilled];
    for (size_t i = 0; i < scattered.size(); ++i)
        if (i != firstSpilled)
            ASSERT_TRUE(table.Erase(scattered[i], Fake(i)));
    ASSERT_EQ(table.Size(), 1u);
    ASSERT_EQ(table.SpilledCount(), 1u);

    const int32_t neighbour = kept ^ 2; // the next ID of the same parity, on the same page
    ASSERT_EQ(table.Insert(neighbour, Fake(90000)), nullptr);
    EXPECT_EQ(table.SpilledCount(), 1u);
    EXPECT_GT(table.PageCount(), 0u);
    EXPECT_EQ(table.Find(kept), Fake(firstSpilled));
    EXPECT_EQ(table.Insert(kept, Fake(90001)), Fake(firstSpilled));
    EXPECT_FALSE(table.Erase(kept, Fake(90001)));
    EXPECT_TRUE(table.Erase(kept, Fake(firstSpilled)));
    EXPECT_EQ(table.Find(kept), nullptr);
    EXPECT_EQ(table.Find(neighbour), Fake(90000));
    EXPECT_TRUE(table.Erase(neighbour, Fake(90000)));
    EXPECT_EQ(table.Size(), 0u);
    EXPECT_EQ(table.PageCount(), 0u);
}
