#include <gtest/gtest.h>

#include "Runtime/Misc/UsageList.h"

namespace
{
// Owners are only compared by address here.
Object* FakeOwner(uintptr_t n)
{
    return reinterpret_cast<Object*>(n * 16);
}

// Every tie is mutual and back-indexed on both sides.
void ExpectConsistent(const UsageList& list)
{
    for (size_t i = 0; i < list.GetEntryCount(); ++i)
    {
        const UsageEntry& e = list.GetEntry(i);
        if (e.backIndex == -1)
        {
            const UsageNode* node = static_cast<const UsageNode*>(e.counterpart);
            EXPECT_EQ(&list, node->GetList());
            EXPECT_EQ(static_cast<int32_t>(i), node->GetIndex());
        }
        else
        {
            const UsageList* other = static_cast<const UsageList*>(e.counterpart);
            ASSERT_LT(static_cast<size_t>(e.backIndex), other->GetEntryCount());
            const UsageEntry& back = other->GetEntry(static_cast<size_t>(e.backIndex));
            EXPECT_EQ(&list, back.counterpart);
            EXPECT_EQ(static_cast<int32_t>(i), back.backIndex);
        }
    }
}
} // namespace

TEST(UsageList, NodesMoveBetweenListsAndRemovalKeepsBackIndices)
{
    UsageList a(FakeOwner(1)), b(FakeOwner(2));
    UsageNode n1(FakeOwner(3)), n2(FakeOwner(4)), n3(FakeOwner(5));
    a.AddNode(n1);
    a.AddNode(n2);
    a.AddNode(n3);
    EXPECT_EQ(FakeOwner(4), a.GetCounterpartOwner(1));
    n1.Clear(); // the last entry moves into position 0
    EXPECT_EQ(2u, a.GetEntryCount());
    EXPECT_EQ(0, n3.GetIndex());
    ExpectConsistent(a);
    b.AddNode(n3); // untied from a first
    EXPECT_EQ(1u, a.GetEntryCount());
    EXPECT_EQ(&b, n3.GetList());
    ExpectConsistent(a);
    ExpectConsistent(b);
    n1.Clear(); // untied node: nothing happens
    EXPECT_EQ(-1, n1.GetIndex());
}

TEST(UsageList, ClearingAListTiedTwiceToAnotherRemovesEachTieOnce)
{
    UsageList a(FakeOwner(1)), b(FakeOwner(2)), c(FakeOwner(3));
    UsageNode node(FakeOwner(4));
    b.AddMutual(c);
    a.AddMutual(b);
    a.AddNode(node);
    a.AddMutual(b);
    b.AddMutual(c);
    ExpectConsistent(a);
    ExpectConsistent(b);
    a.Clear();
    EXPECT_EQ(0u, a.GetEntryCount());
    EXPECT_EQ(0u, a.GetCapacity());
    EXPECT_EQ(nullptr, node.GetList());
    EXPECT_EQ(2u, b.GetEntryCount()); // only its two ties to c remain
    ExpectConsistent(b);
    ExpectConsistent(c);
    b.Clear();
    EXPECT_EQ(0u, c.GetEntryCount());
}

TEST(UsageList, ReserveGrowsOnlyWhenNeeded)
{
    UsageList a(FakeOwner(1));
    a.Reserve(5);
    EXPECT_GE(a.GetCapacity(), 5u);
    size_t capacity = a.GetCapacity();
    a.Reserve(2);
    EXPECT_EQ(capacity, a.GetCapacity());
}
