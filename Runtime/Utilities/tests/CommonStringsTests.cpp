// The common-name buffer: size, fixed offsets and the hash lookup.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Utilities/CommonStrings.h"

namespace
{
TEST(CommonStrings, BufferHoldsEveryNameAtItsOffset)
{
    struct Name
    {
        const char* text;
        uint32_t offset;
    };
    const Name names[] = {
#define DO_COMMON_STRING(identifier, text, offset) {text, offset},
#include "Runtime/Utilities/CommonStrings.def"
#undef DO_COMMON_STRING
    };
    ASSERT_EQ(sizeof(names) / sizeof(names[0]), kCommonStringCount);
    size_t expected = 0;
    for (const Name& n : names)
    {
        EXPECT_EQ(n.offset, expected) << n.text;
        EXPECT_STREQ(kCommonStringBuffer + n.offset, n.text);
        EXPECT_EQ(GetCommonStringAtOffset(n.offset), kCommonStringBuffer + n.offset);
        expected += std::strlen(n.text) + 1;
    }
    EXPECT_EQ(expected, kCommonStringBufferSize);
}

// Offsets that stored type trees rely on, spot-checked by value.
TEST(CommonStrings, StoredOffsetsAreStable)
{
    const std::pair<uint32_t, const char*> fixed[] = {
        {0, "AABB"},          {5, "AnimationClip"},       {49, "Array"},
        {55, "Base"},         {172, "GameObject"},        {349, "m_Enabled"},
        {427, "m_Name"},      {536, "Object"},            {1093, "m_CorrespondingSourceObject"},
        {1121, "m_PrefabInstance"}, {1138, "m_PrefabAsset"}, {1152, ""},
    };
    for (const auto& f : fixed)
        EXPECT_STREQ(kCommonStringBuffer + f.first, f.second) << f.first;
    EXPECT_EQ(kCommonString_m_Name, 427u);
    EXPECT_EQ(kCommonString_Empty, 1152u);
    EXPECT_EQ(GetCommonStringAtOffset(1), nullptr); // inside "AABB"
    EXPECT_EQ(GetCommonStringAtOffset(5000), nullptr);
}

TEST(CommonStrings, FindReturnsTheBufferCopy)
{
    std::string transform = "Transform";
    const char* found = CommonStringTable::Find(transform.c_str());
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(IsCommonString(found));
    EXPECT_STREQ(found, "Transform");
    EXPECT_EQ(CommonStringTable::Find(found), found);
    EXPECT_EQ(CommonStringTable::Find("PPtr<Texture2D>"), kCommonStringBuffer + kCommonString_PPtr_Texture2D);
    EXPECT_EQ(CommonStringTable::Find(""), kCommonStringBuffer + 1152);
    EXPECT_EQ(CommonStringTable::Find("Transforms"), nullptr);
    EXPECT_EQ(CommonStringTable::Find("transform"), nullptr);
    EXPECT_EQ(CommonStringTable::Find(nullptr), nullptr);
    EXPECT_EQ(CommonStringTable::Find("m_NameXYZ", 6), kCommonStringBuffer + kCommonString_m_Name);
    EXPECT_FALSE(IsCommonString(transform.c_str()));
}
} // namespace
