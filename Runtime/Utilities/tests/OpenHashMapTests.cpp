// Registry hash tables: probing, free budget, grow, halve and compact rules.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "Runtime/Utilities/OpenHashMap.h"

namespace
{
TEST(OpenHashMap, EmptyTableAllocatesNothing)
{
    OpenHashMap<int, void*> m(kMemTempAlloc);
    EXPECT_TRUE(m.uses_shared_empty());
    EXPECT_EQ(m.bucket_count(), 1u);
    EXPECT_EQ(m.find(5), m.end());
    EXPECT_FALSE(m.erase(5));
    EXPECT_EQ(m.begin(), m.end());
}

TEST(OpenHashMap, FirstInsertAllocates64WithBudget41)
{
    OpenHashMap<int, void*> m(kMemTempAlloc);
    auto r = m.insert(7, nullptr);
    EXPECT_TRUE(r.second);
    EXPECT_EQ(m.bucket_count(), 64u);
    EXPECT_EQ(m.free_budget(), 41u);
    EXPECT_EQ(m.size(), 1u);
}

TEST(OpenHashMap, ExistingKeyKeepsItsValue)
{
    OpenHashMap<int, int> m(kMemTempAlloc);
    m.insert(3, 30);
    auto r = m.insert(3, 99);
    EXPECT_FALSE(r.second);
    EXPECT_EQ(r.first->second, 30);
    EXPECT_EQ(m.size(), 1u);
}

TEST(OpenHashMap, KeyWhoseHashEndsInBinary11IsFound)
{
    int key = 0;
    while ((ComputeIntHash(static_cast<uint32_t>(key)) & 3u) != 3u)
        ++key;
    OpenHashMap<int, int> m(kMemTempAlloc);
    m.insert(key, 1);
    auto it = m.find(key);
    ASSERT_NE(it, m.end());
    EXPECT_EQ(it->hash, ComputeIntHash(static_cast<uint32_t>(key)) & ~3u);
    EXPECT_EQ(it->second, 1);
}

TEST(OpenHashMap, MatchesAReferenceMapUnderRandomWork)
{
    OpenHashMap<int, int> m(kMemTempAlloc);
    std::map<int, int> ref;
    std::mt19937 rng(1234);
    for (int i = 0; i < 20000; ++i)
    {
        int key = static_cast<int>(rng() % 3000);
        if (rng() % 3 == 0)
            EXPECT_EQ(m.erase(key), ref.erase(key) == 1);
        else
            EXPECT_EQ(m.insert(key, i).second, ref.emplace(key, i).second);
    }
    EXPECT_EQ(m.size(), ref.size());
    size_t seen = 0;
    for (auto& e : m)
    {
        ASSERT_EQ(ref.count(e.first), 1u);
        EXPECT_EQ(ref[e.first], e.second);
        ++seen;
    }
    EXPECT_EQ(seen, ref.size());
    // Live plus deleted slots stay at or below two thirds of the buckets.
    EXPECT_LE(m.size(), m.bucket_count() * 2 / 3);
}

TEST(OpenHashMap, MostlyDeletedTableHalvesInsteadOfDoubling)
{
    OpenHashMap<int, int> m(kMemTempAlloc);
    for (int i = 0; i < 300; ++i)
        m.insert(i, i);
    uint32_t grown = m.bucket_count();
    EXPECT_EQ(grown, 512u);
    for (int i = 0; i < 295; ++i)
        m.erase(i); // plain erase: no shrink, deleted slots remain
    EXPECT_EQ(m.bucket_count(), grown);
    // Consume the remaining budget with fresh keys while few are live.
    int key = 100000;
    while (m.free_budget() > 0)
    {
        m.insert(key, 0);
        m.erase(key);
        ++key;
    }
    m.insert(key, 0);
    EXPECT_EQ(m.bucket_count(), grown / 2);
    EXPECT_EQ(m.size(), 6u);
}

TEST(OpenHashMap, EraseAndCompactShrinksTheIdMap)
{
    OpenHashMap<int, void*> m(kMemTempAlloc, 65536);
    EXPECT_EQ(m.bucket_count(), 65536u);
    for (int i = 0; i < 10923; ++i)
        m.insert(i * 2, nullptr);
    m.erase_and_compact(0); // 10,922 live: 3 x 10,922 = 32,766 -> 32,768
    EXPECT_EQ(m.bucket_count(), 32768u);
    for (int i = 1; i < 10923; ++i)
        ASSERT_NE(m.find(i * 2), m.end());
    while (m.size() > 0)
        m.erase_and_compact(m.begin()->first);
    EXPECT_EQ(m.bucket_count(), 64u);
}

TEST(OpenHashMap, NameKeysAndPointerSets)
{
    OpenHashMap<const char*, int> names(kMemTempAlloc);
    std::string a = "Transform";
    std::string b = "Transform";
    names.insert(a.c_str(), 1);
    EXPECT_FALSE(names.insert(b.c_str(), 2).second); // equal text, different pointer
    EXPECT_EQ(names.find("Transform")->second, 1);
    EXPECT_EQ(names.find("Camera"), names.end());

    int objects[100];
    OpenHashSet<int*> set(kMemTempAlloc);
    for (int& o : objects)
        set.insert(&o);
    EXPECT_EQ(set.size(), 100u);
    EXPECT_TRUE(set.contains(&objects[42]));
    EXPECT_TRUE(set.erase(&objects[42]));
    EXPECT_FALSE(set.contains(&objects[42]));
    EXPECT_EQ(OpenHashSet<int*>::kShift, 4);
    EXPECT_EQ((OpenHashMap<int, void*>::kShift), 3);
}
TEST(OpenHashMap, ReserveMakesRoomOnceAndDropsDeletedSlots)
{
    OpenHashMap<int, int> m(kMemTempAlloc);
    m.reserve(1000);
    const uint32_t buckets = m.bucket_count();
    EXPECT_GE(buckets * 2 / 3, 1000u);
    for (int i = 0; i < 1000; ++i)
        m.insert(i, i);
    EXPECT_EQ(m.bucket_count(), buckets); // no rehash while it filled
    for (int i = 0; i < 900; ++i)
        m.erase(i);
    // The deleted slots used up the budget: reserving room again rehashes them away.
    m.reserve(1000);
    EXPECT_GE(m.free_budget(), 900u);
    for (int i = 900; i < 1000; ++i)
        ASSERT_EQ(m.find(i)->second, i);
    m.reserve(10); // already room: nothing changes
    EXPECT_EQ(m.size(), 100u);
}

} // namespace
