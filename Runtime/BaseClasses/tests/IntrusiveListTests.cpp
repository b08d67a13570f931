// IntrusiveList: appending, unlinking, moving a linked node, and swapping with empty sides.

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/IntrusiveList.h"

namespace
{
TEST(IntrusiveListTest, SwapRepairsEmptySidesAndKeepsOrder)
{
    IntrusiveList a, b;
    IntrusiveListNode n1, n2;
    a.PushBack(n1);
    a.PushBack(n2);
    b.Swap(a);
    EXPECT_TRUE(a.IsEmpty());
    ASSERT_EQ(b.Size(), 2u);
    EXPECT_EQ(&b.Front(), &n1);
    EXPECT_EQ(&b.Back(), &n2);
    b.Swap(a);
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_EQ(&a.Front(), &n1);
    n1.Unlink();
    EXPECT_FALSE(n1.IsLinked());
    EXPECT_EQ(&a.Front(), &n2);
    // Re-inserting a linked node moves it.
    b.PushBack(n2);
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(b.Size(), 1u);
}

TEST(IntrusiveListTest, SpliceKeepsOrderAndEmptiesTheSource)
{
    IntrusiveList a, b;
    IntrusiveListNode n1, n2, n3;
    a.PushBack(n1);
    b.PushBack(n2);
    b.PushBack(n3);
    a.SpliceBack(b);
    EXPECT_TRUE(b.IsEmpty());
    ASSERT_EQ(a.Size(), 3u);
    EXPECT_EQ(&a.Front(), &n1);
    EXPECT_EQ(a.Front().next, &n2);
    EXPECT_EQ(&a.Back(), &n3);
    a.SpliceBack(b);
    EXPECT_EQ(a.Size(), 3u);
    {
        IntrusiveListNode scoped;
        a.PushBack(scoped);
        EXPECT_EQ(a.Size(), 4u);
    }
    EXPECT_EQ(a.Size(), 3u) << "a node leaves its list when its owner goes";
}
} // namespace
