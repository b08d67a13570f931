#include <gtest/gtest.h>
#include "Runtime/Allocator/MemoryMacros.h"

TEST(MemoryLabels, FixedNumbersAndNames)
{
    EXPECT_EQ(kMemTempAlloc.identifier, 1);
    EXPECT_EQ(kMemNewDelete.identifier, 9);
    EXPECT_EQ(kMemString.identifier, 69);
    EXPECT_EQ(kMemCachingManager.identifier, 149);
    EXPECT_STREQ(GetMemLabelName(kMemBaseObject), "BaseObject");
    EXPECT_STREQ(GetMemLabelName(MemLabelId(150)), "Custom");
    EXPECT_TRUE(IsTempLabel(kMemTempOverflow));
    EXPECT_FALSE(IsTempLabel(kMemRegularLabels));
}
