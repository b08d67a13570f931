// Shared constant strings: common names without allocation, reference-counted heap texts.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Runtime/Utilities/CommonStrings.h"
#include "Runtime/Utilities/SharedConstantString.h"

namespace
{
TEST(SharedConstantString, CommonNameSharesTheBuffer)
{
    std::string name = "Transform";
    SharedConstantString s(name.c_str(), kMemString);
    EXPECT_TRUE(s.IsCommon());
    EXPECT_EQ(s.c_str(), kCommonStringBuffer + kCommonString_Transform);
    EXPECT_EQ(s.GetRefCount(), 0);

    SharedConstantString empty;
    EXPECT_EQ(empty.c_str(), kCommonStringBuffer + 1152);
    EXPECT_TRUE(empty.IsEmpty());
}

TEST(SharedConstantString, OtherNamesAreCountedBlocks)
{
    SharedConstantString a("Player", kMemString); // 6 characters: a block of 15 bytes
    EXPECT_FALSE(a.IsCommon());
    EXPECT_STREQ(a.c_str(), "Player");
    EXPECT_EQ(a.GetRefCount(), 1);
    {
        SharedConstantString b(a);
        EXPECT_EQ(b.c_str(), a.c_str());
        EXPECT_EQ(a.GetRefCount(), 2);
        SharedConstantString c;
        c = b;
        EXPECT_EQ(a.GetRefCount(), 3);
        c.SetEmpty();
        EXPECT_EQ(a.GetRefCount(), 2);
    }
    EXPECT_EQ(a.GetRefCount(), 1);
    // Re-assigning the handle's own text is safe.
    a.AssignText(a.c_str(), kMemString);
    EXPECT_STREQ(a.c_str(), "Player");
    EXPECT_EQ(a.GetRefCount(), 1);
    a.AssignText("m_NameTail", 6, kMemString);
    EXPECT_TRUE(a.IsCommon());
}

TEST(SharedConstantString, CopiesReleasedOnManyThreads)
{
    SharedConstantString root("ThreadedName", kMemString);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&root] {
            for (int i = 0; i < 10000; ++i)
            {
                SharedConstantString copy(root);
                (void)copy;
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(root.GetRefCount(), 1);
}
} // namespace
