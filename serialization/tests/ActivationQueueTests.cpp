// The activation queue: a preallocated range's dense slots and the hash table behind them hold
// each ID in one place, whichever way it was queued.

#include <gtest/gtest.h>

#include <map>

#include "serialization/ActivationQueue.h"

namespace
{
// Distinct, suitably aligned addresses standing in for objects; the queue never touches them.
alignas(16) char g_Objects[64][16];
Object* FakeObject(int i)
{
    return reinterpret_cast<Object*>(g_Objects[i]);
}

std::map<int32_t, Object*> Contents(ActivationQueue& queue)
{
    std::map<int32_t, Object*> seen;
    queue.ForEach([&](int32_t id, ActivationQueue::Entry& entry) { seen[id] = entry.object(); });
    return seen;
}
} // namespace

TEST(ActivationQueue, EntriesKeepTheirObjectAndStatesInRangeAndOutside)
{
    ActivationQueue queue(kMemTempAlloc);
    queue.ReserveRange(1000, 8, 8); // IDs 1000, 1002, ... 1014
    // In the range, below and above it, and odd IDs inside its span.
    const int32_t ids[] = {1000, 1014, 1006, 998, 1016, 1001, -4, 7};
    std::map<int32_t, Object*> expected;
    for (int i = 0; i < 8; ++i)
    {
        ActivationQueue::Entry entry(FakeObject(i));
        if (i % 2 == 0)
            entry.SetDataWanted();
        queue.Set(ids[i], entry);
        expected[ids[i]] = FakeObject(i);
    }
    EXPECT_EQ(8u, queue.size());
    EXPECT_EQ(expected, Contents(queue));
    for (int i = 0; i < 8; ++i)
    {
        ActivationQueue::Entry* entry = queue.Find(ids[i]);
        ASSERT_NE(nullptr, entry) << ids[i];
        EXPECT_EQ(FakeObject(i), entry->object());
        EXPECT_EQ(i % 2 == 0, entry->dataWanted());
        EXPECT_FALSE(entry->complete());
        entry->SetComplete();
        EXPECT_TRUE(queue.Find(ids[i])->complete());
        EXPECT_EQ(FakeObject(i), queue.Find(ids[i])->object());
    }
    EXPECT_EQ(nullptr, queue.Find(1002));
    EXPECT_EQ(nullptr, queue.Find(1003));

    // Replacing keeps the count; erasing an absent ID changes nothing.
    queue.Set(1000, ActivationQueue::Entry(FakeObject(20)));
    queue.Erase(1002);
    queue.Erase(12345);
    EXPECT_EQ(8u, queue.size());
    EXPECT_EQ(FakeObject(20), queue.Find(1000)->object());
    EXPECT_FALSE(queue.Find(1000)->complete());

    for (int32_t id : ids)
        queue.Erase(id);
    EXPECT_TRUE(queue.empty());
    EXPECT_TRUE(Contents(queue).empty());
}

TEST(ActivationQueue, ARangeIsTakenOnlyWhenItsIDsCannotBeQueuedElsewhere)
{
    struct Case
    {
        const char* what;
        int32_t queuedBefore; // 0: none
        bool eraseBefore;     // the earlier entry is gone before the range is reserved
        uint32_t span;
        uint32_t expected;
    };
    const Case cases[] = {
        {"empty queue", 0, false, 100, 100},
        {"hash entry inside the span", 2010, false, 100, 100},
        {"hash entry outside the span", 3000, false, 100, 100},
        {"entry of the last range still queued", 10, false, 100, 100},
        {"entry of the last range erased", 10, true, 100, 100},
        {"sparse path IDs", 0, false, 1000000, 10},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ActivationQueue queue(kMemTempAlloc);
        if (c.queuedBefore == 10)
            queue.ReserveRange(0, 16, 16);
        if (c.queuedBefore != 0)
            queue.Set(c.queuedBefore, ActivationQueue::Entry(FakeObject(0)));
        if (c.eraseBefore)
            queue.Erase(c.queuedBefore);
        queue.ReserveRange(2000, c.span, c.expected);
        for (int32_t i = 0; i < 50; ++i)
            queue.Set(2000 + 2 * i, ActivationQueue::Entry(FakeObject(1 + i % 60)));
        // Whichever part holds them, every ID is found once and the earlier entry stays findable.
        const size_t earlier = c.queuedBefore != 0 && !c.eraseBefore ? 1 : 0;
        const bool earlierInRange = c.queuedBefore == 2010;
        EXPECT_EQ(50u + earlier - (earlierInRange ? 1 : 0), queue.size());
        const std::map<int32_t, Object*> seen = Contents(queue);
        EXPECT_EQ(queue.size(), seen.size());
        for (int32_t i = 0; i < 50; ++i)
        {
            ASSERT_NE(nullptr, queue.Find(2000 + 2 * i));
            EXPECT_EQ(FakeObject(1 + i % 60), queue.Find(2000 + 2 * i)->object());
        }
        if (earlier != 0 && !earlierInRange)
        {
            EXPECT_EQ(FakeObject(0), queue.Find(c.queuedBefore)->object());
        }
        queue.Clear();
        EXPECT_TRUE(queue.empty());
        EXPECT_EQ(nullptr, queue.Find(2000));
        EXPECT_TRUE(Contents(queue).empty());
    }
}
