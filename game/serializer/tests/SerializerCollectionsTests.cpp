// The serializer's own collections: prime sizes and the type-name hash, the open-addressing id
// tables, the growable lists and the chained maps.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/serializer/HashPrimes.h"
#include "game/serializer/IntIntMap.h"
#include "game/serializer/IntKeyMap.h"
#include "game/serializer/KeyedMap.h"
#include "game/serializer/NativeHashTables.h"
#include "game/serializer/UnsupportedSerializer.h"
#include "game/serializer/ValueList.h"

TEST(HashPrimes, PrimeSizes)
{
    EXPECT_TRUE(HashPrimes::IsPrime(2));
    EXPECT_TRUE(HashPrimes::IsPrime(1));
    EXPECT_FALSE(HashPrimes::IsPrime(9));
    EXPECT_FALSE(HashPrimes::IsPrime(4));
    EXPECT_EQ(HashPrimes::GetPrime(2), 3);
    EXPECT_EQ(HashPrimes::GetPrime(24), 29);
    // Past the table: the search over odd numbers.
    EXPECT_EQ(HashPrimes::GetPrime(10000000), 10000019);
    EXPECT_EQ(HashPrimes::GetPrime(0x7FFFFFFE), 0x7FFFFFFE);
    EXPECT_EQ(HashPrimes::ExpandPrime(0x40000000), 0x7FEFFFFD);
    EXPECT_EQ(HashPrimes::ExpandPrime(5), 11);
}

TEST(HashPrimes, TypeNameHash)
{
    EXPECT_EQ(TypeNameHash(u""), 23);
    EXPECT_EQ(TypeNameHash(u"A"), 778);
    // Wrapping 32-bit arithmetic over a long name.
    uint32_t h = 23;
    const std::u16string name = u"VivovGameGame.Objects.SomeSavedComponentWithALongName";
    for (char16_t c : name)
        h = h * 31u + c;
    EXPECT_EQ(TypeNameHash(name), static_cast<int32_t>(h));
}

TEST(IntKeyMap, InsertsLooksUpAndGrows)
{
    IntKeyMap<const char*> map(1);
    EXPECT_EQ(map.Capacity(), 3);
    EXPECT_TRUE(map.Set(7, "a"));
    EXPECT_FALSE(map.Set(7, "b"));
    EXPECT_EQ(map.Count(), 1);
    const char* v = nullptr;
    EXPECT_TRUE(map.TryGetValue(7, v));
    EXPECT_STREQ(v, "b");
    EXPECT_FALSE(map.Add(7, "c", false));
    map.TryGetValue(7, v);
    EXPECT_STREQ(v, "b");
    EXPECT_FALSE(map.Add(7, "c", true));
    map.TryGetValue(7, v);
    EXPECT_STREQ(v, "c");

    // Negative ids (objects made at run time) and many keys across growth.
    for (int32_t k = -2; k > -2000; k -= 2)
        map.Set(k, "n");
    EXPECT_EQ(map.Count(), 1 + 999);
    EXPECT_LT(map.Count(), map.Capacity());
    for (int32_t k = -2; k > -2000; k -= 2)
        ASSERT_TRUE(map.ContainsKey(k)) << k;
    EXPECT_FALSE(map.TryGetValue(0, v));
    EXPECT_EQ(v, nullptr);
    EXPECT_THROW(map.Set(0, "z"), std::out_of_range);
    EXPECT_THROW(IntKeyMap<int>(0), std::out_of_range);
}

TEST(IntKeyMap, CollidingKeysWrapAroundAndClearKeepsTheSize)
{
    IntKeyMap<int> map(10);   // 23 slots
    ASSERT_EQ(map.Capacity(), 23);
    // Keys whose home slot is the last one: (k * 31) mod 23 == 22.
    std::vector<int32_t> keys;
    for (int32_t k = 1; keys.size() < 3; ++k)
        if ((static_cast<uint32_t>(k) * 31u & 0x7FFFFFFFu) % 23u == 22u)
            keys.push_back(k);
    for (size_t i = 0; i < keys.size(); ++i)
        map.Set(keys[i], static_cast<int>(i) + 1);
    std::vector<int32_t> order;
    map.ForEach([&](int32_t k, int) { order.push_back(k); });
    // Slot order: the wrapped keys (slots 0 and 1) come before the one at the last slot.
    EXPECT_EQ(order, (std::vector<int32_t>{ keys[1], keys[2], keys[0] }));
    int stopAfter = 0;
    map.ForEachUntil([&](int32_t, int) { return ++stopAfter == 2; });
    EXPECT_EQ(stopAfter, 2);

    map.Clear();
    EXPECT_EQ(map.Count(), 0);
    EXPECT_EQ(map.Capacity(), 23);
    EXPECT_FALSE(map.ContainsKey(keys[0]));
    int calls = 0;
    map.ForEachValue([&](int) { ++calls; });
    EXPECT_EQ(calls, 0);
}

TEST(IntIntMap, PrimeFamily)
{
    IntIntMap map(1);
    EXPECT_EQ(map.GetCapacity(), HashPrimes::GetPrime(2));
    EXPECT_EQ(map.GetThreshold(), static_cast<int32_t>(map.GetCapacity() * 0.75f));
    int32_t v = -1;
    EXPECT_FALSE(map.TryGetValue(5, v));
    EXPECT_EQ(v, 0);
    EXPECT_TRUE(map.Set(5, 50));
    EXPECT_FALSE(map.Set(5, 55));
    int32_t add = 60;
    EXPECT_FALSE(map.TryAdd(5, add));
    EXPECT_EQ(add, 55);
    add = 70;
    EXPECT_TRUE(map.TryAdd(6, add));
    EXPECT_TRUE(map.ContainsValue(70));
    EXPECT_THROW(map.TryAdd(0, add), std::invalid_argument);
    EXPECT_THROW(IntIntMap(0), std::invalid_argument);

    for (int32_t k = 1; k <= 100; ++k)
        map.Set(k, k * 10);
    // Every key is welcome, 0x7FFFFFFF included.
    map.Set(0x7FFFFFFF, 1);
    EXPECT_EQ(map.RemoveWhere([](int32_t k, int32_t) { return k % 2 == 0; }), 50);
    EXPECT_EQ(map.GetCount(), 51);
    for (int32_t k = 1; k <= 100; ++k)
        ASSERT_EQ(map.ContainsKey(k), k % 2 == 1) << k;
    EXPECT_TRUE(map.ContainsKey(0x7FFFFFFF));
    map.Clear();
    EXPECT_FALSE(map.ContainsKey(1));

    NativeIntIntMap native(4);
    EXPECT_THROW(native.TryGetValue(0, v), std::invalid_argument);
    native.Dispose();
    EXPECT_THROW(native.Set(1, 1), std::logic_error);
}

// Keys that share a home slot sit in one probe run; removing some of them by predicate must leave
// the others reachable, the count exact and nothing written outside the arrays.
TEST(IntIntMap, RemoveWhereWithCollidingKeys)
{
    struct Case
    {
        const char* name;
        bool lastSlot;        // the run starts at the last slot and wraps to slot 0
        int keyCount;         // keys sharing the home slot, in insertion order
        uint32_t removeMask;  // bit i: the i-th key is removed
    };
    const Case cases[] = {
        {"both of two", false, 2, 0b11},
        {"first of two", false, 2, 0b01},
        {"second of two", false, 2, 0b10},
        {"middle of three", false, 3, 0b010},
        {"first and last of three", false, 3, 0b101},
        {"both of two, wrapping", true, 2, 0b11},
        {"first of three, wrapping", true, 3, 0b001},
        {"all of four, wrapping", true, 4, 0b1111},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        IntIntMap map(16);
        const int32_t capacity = map.GetCapacity();
        const uint32_t home = c.lastSlot ? static_cast<uint32_t>(capacity - 1) : 3u;
        std::vector<int32_t> keys;
        for (int32_t k = 1; static_cast<int>(keys.size()) < c.keyCount; ++k)
        {
            if (((static_cast<uint32_t>(k) * 31u) & 0x7FFFFFFFu) % static_cast<uint32_t>(capacity) == home)
                keys.push_back(k);
        }
        // A bystander outside the run.
        int32_t other = 1;
        while (std::find(keys.begin(), keys.end(), other) != keys.end() ||
               ((static_cast<uint32_t>(other) * 31u) & 0x7FFFFFFFu) % static_cast<uint32_t>(capacity) == home)
            ++other;
        for (size_t i = 0; i < keys.size(); ++i)
            map.Set(keys[i], 100 + static_cast<int32_t>(i));
        map.Set(other, 7);
        ASSERT_EQ(map.GetCapacity(), capacity);

        std::vector<int32_t> doomed;
        for (size_t i = 0; i < keys.size(); ++i)
            if (c.removeMask & (1u << i))
                doomed.push_back(keys[i]);
        const int32_t removed = map.RemoveWhere([&](int32_t k, int32_t) {
            return std::find(doomed.begin(), doomed.end(), k) != doomed.end();
        });
        EXPECT_EQ(removed, static_cast<int32_t>(doomed.size()));
        EXPECT_EQ(map.GetCount(), c.keyCount - static_cast<int32_t>(doomed.size()) + 1);
        for (size_t i = 0; i < keys.size(); ++i)
        {
            int32_t v = 0;
            const bool gone = (c.removeMask & (1u << i)) != 0;
            EXPECT_EQ(map.TryGetValue(keys[i], v), !gone) << keys[i];
            EXPECT_EQ(v, gone ? 0 : 100 + static_cast<int32_t>(i));
        }
        int32_t v = 0;
        EXPECT_TRUE(map.TryGetValue(other, v));
        EXPECT_EQ(v, 7);
        int32_t walked = 0;
        map.ForEach([&](int32_t, int32_t) { ++walked; });
        EXPECT_EQ(walked, map.GetCount());
    }
}

TEST(NativeHashTables, DoublingFamily)
{
    NativeIntPtrMap map(4);
    int a = 0, b = 0;
    EXPECT_TRUE(map.Add(1, &a));
    EXPECT_TRUE(map.Add(2, &b));
    EXPECT_EQ(map.GetCapacity(), 4);
    EXPECT_FALSE(map.Add(1, &b));   // no overwrite
    void* v = nullptr;
    EXPECT_TRUE(map.TryGetValue(1, v));
    EXPECT_EQ(v, &a);
    EXPECT_TRUE(map.Add(3, &b));    // third insertion reaches the threshold 3
    EXPECT_EQ(map.GetCapacity(), 8);
    EXPECT_FALSE(map.TryGetValue(9, v));
    EXPECT_EQ(v, nullptr);

    // A written set made for one id still grows instead of filling up.
    NativeIntSet set(1);
    for (int32_t id = 1; id <= 100; ++id)
        ASSERT_TRUE(set.Add(id * 2));
    EXPECT_FALSE(set.Add(2));
    EXPECT_TRUE(set.Contains(200));
    EXPECT_FALSE(set.Contains(0));
    set.Dispose();
    EXPECT_FALSE(set.Contains(2));

    NativeLongSet longs(0);
    EXPECT_TRUE(longs.Add(0x100000001LL));
    EXPECT_TRUE(longs.Add(0x200000002LL));
    EXPECT_TRUE(longs.Contains(0x100000001LL));
    EXPECT_FALSE(longs.Contains(1));
    NativeLongMap longMap(2);
    longMap.Add(-5, 7);
    int64_t lv = 0;
    EXPECT_TRUE(longMap.TryGetValue(-5, lv));
    EXPECT_EQ(lv, 7);
}

TEST(ValueList, GrowthRules)
{
    ValueList<int> list;
    EXPECT_EQ(list.Capacity(), 32u);
    for (int i = 0; i < 33; ++i)
        list.Add(i);
    EXPECT_EQ(list.Capacity(), 64u);
    EXPECT_EQ(list.Get(32), 32);

    ValueList<int> exact(4);
    const int three[] = { 1, 2, 3 };
    exact.Add(0);
    exact.AddRange(std::span<const int>(three));   // count + n == capacity still grows
    EXPECT_EQ(exact.Capacity(), 8u);
    std::vector<int> many(20, 5);
    exact.AddRange(std::span<const int>(many));     // beyond twice: exactly count + n
    EXPECT_EQ(exact.Capacity(), 24u);
    EXPECT_EQ(exact.Count(), 24u);
    EXPECT_THROW(exact.AddRange(std::span<const int>(three), 0), std::out_of_range);
    EXPECT_THROW(exact.AddRange(std::span<const int>(three), 4), std::out_of_range);
    exact.AddRange(std::span<const int>(three), 2);
    EXPECT_EQ(exact.Count(), 26u);

    exact.EnsureCapacity(10);
    EXPECT_EQ(exact.Capacity(), 48u);
    exact.EnsureCapacity(100);
    EXPECT_EQ(exact.Capacity(), 100u);

    exact.RemoveAt(0);
    EXPECT_EQ(exact.Get(0), 1);
    EXPECT_EQ(exact.Count(), 25u);
    exact.RemoveAt(24);
    EXPECT_EQ(exact.Items()[24], 0);
    exact.Clear();
    EXPECT_EQ(exact.Count(), 0u);
    EXPECT_EQ(exact.Capacity(), 100u);
    for (uint32_t i = 0; i < exact.Capacity(); ++i)
        ASSERT_EQ(exact.Items()[i], 0);
}

TEST(PairList, ChecksIndexesAgainstItsArrays)
{
    PairList<int, std::string> list(2);
    list.Add(1, "one");
    list.Add(2, "two");
    list.Add(3, "three");
    EXPECT_EQ(list.Capacity(), 4u);
    EXPECT_EQ(list.GetSecond(2), "three");
    EXPECT_EQ(list.GetFirst(3), 0);   // inside the arrays, past the count
    EXPECT_THROW(list.GetFirst(4), std::out_of_range);
    const int firsts[] = { 7, 8 };
    list.AddRange(std::span<const int>(firsts));
    EXPECT_EQ(list.GetFirst(4), 8);
    list.RemoveAt(0);
    EXPECT_EQ(list.GetFirst(0), 2);
    EXPECT_EQ(list.GetSecond(0), "two");
    EXPECT_EQ(list.Count(), 4u);
    list.Clear();
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(list.GetSecond(0), "");
}

TEST(KeyedMap, ChainsFreeListAndGrowth)
{
    KeyedMap<std::string, int> map;
    EXPECT_EQ(map.TableSize(), 0);
    map.Add("a", 1);
    EXPECT_EQ(map.TableSize(), HashPrimes::GetPrime(0));
    EXPECT_THROW(map.Add("a", 2), std::logic_error);
    EXPECT_EQ(map.GetValue("a"), 1);
    EXPECT_EQ(map.GetValue("missing"), 0);
    map.SetValue("a", 3);
    EXPECT_EQ(map.GetValue("a"), 3);

    map.Add("b", 2);
    map.Add("c", 3);
    EXPECT_EQ(map.TableSize(), 3);
    map.Add("d", 4);   // full: grows to ExpandPrime(3)
    EXPECT_EQ(map.TableSize(), HashPrimes::ExpandPrime(3));
    EXPECT_TRUE(map.Remove("b"));
    EXPECT_FALSE(map.Remove("b"));
    const int32_t before = map.FindEntry("c");
    map.Add("e", 5);   // reuses the freed entry
    EXPECT_EQ(map.Count(), 4);
    EXPECT_EQ(map.FindEntry("c"), before);
    EXPECT_EQ(map.FindEntry("e"), 1);
    EXPECT_TRUE(map.Remove("a"));
    std::vector<int> values;
    EXPECT_EQ(map.CopyValues(values), 3);
    EXPECT_EQ(values.size(), 4u);
    EXPECT_TRUE(map.ContainsValue(5));
    map.Clear();
    EXPECT_EQ(map.Count(), 0);
    EXPECT_FALSE(map.ContainsKey("c"));

    KeyedMap<const char*, int> pointers(4);
    EXPECT_THROW(pointers.ContainsKey(nullptr), std::invalid_argument);
    EXPECT_THROW(pointers.SetValue(nullptr, 1), std::logic_error);
    EXPECT_THROW((KeyedMap<int, int>(-1)), std::out_of_range);
}

TEST(IntChainMap, KeysThatShareAHashStayApart)
{
    IntChainMap<int> map(4);
    map.Set(0u, 1);
    map.Set(0x80000000u, 2);
    int v = 0;
    EXPECT_TRUE(map.TryGetValue(0u, v));
    EXPECT_EQ(v, 1);
    EXPECT_TRUE(map.TryGetValue(0x80000000u, v));
    EXPECT_EQ(v, 2);
    map.Reserve(100);
    EXPECT_GE(map.TableSize(), 102);
    EXPECT_TRUE(map.TryGetValue(0x80000000u, v));
}

TEST(UnsupportedSerializer, BothOperationsFailWithOneMessage)
{
    try
    {
        UnsupportedSerializer::Write();
        FAIL();
    }
    catch (const std::logic_error& e)
    {
        EXPECT_STREQ(e.what(), UnsupportedSerializer::kMessage);
    }
    EXPECT_THROW(UnsupportedSerializer::Read(), std::logic_error);
}
