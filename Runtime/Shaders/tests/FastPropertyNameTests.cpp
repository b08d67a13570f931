#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "Runtime/Shaders/FastPropertyName.h"

namespace
{
struct PropertyNameFixture : ::testing::Test
{
    void SetUp() override { InitializePropertyNameRegistry(); }
    void TearDown() override { CleanupPropertyNameRegistry(); }
};

TEST(PropertyNameRegistryTest, NamesQueuedBeforeStartUpAreInternedAfterTheEmptyName)
{
    ASSERT_FALSE(PropertyNameRegistryExists());
    FastPropertyName early("_EarlyName");
    FastPropertyName earlyBuiltin("vivov_MatrixV");
    EXPECT_EQ(-1, early.index);
    InitializePropertyNameRegistry();
    EXPECT_EQ(1, early.index);
    EXPECT_EQ((int32_t)0x80000001, earlyBuiltin.index);
    EXPECT_EQ(0, FastPropertyName("").index);
    EXPECT_EQ(early.index, FastPropertyName("_EarlyName").index);
    CleanupPropertyNameRegistry();
    EXPECT_FALSE(PropertyNameRegistryExists());
}

TEST_F(PropertyNameFixture, InterningAndNames)
{
    EXPECT_EQ(0, FastPropertyName("").index);
    EXPECT_EQ(-1, FastPropertyName("<noninit>").index);
    const int32_t a = FastPropertyName("_MainTex").index;
    EXPECT_EQ(a, FastPropertyName("_MainTex").index);
    EXPECT_EQ(a + 1, FastPropertyName("_Color").index);
    FastPropertyName n;
    n.index = a;
    EXPECT_STREQ("_MainTex", n.GetName());

    struct Row { const char* name; uint32_t id; const char* readBack; };
    const Row rows[] = {
        {"vivov_MatrixV", 0x80000001u, "vivov_MatrixV"},
        {"glstate_light0_diffuse", 0x40000000u, "vivov_LightColor0"},
        {"_ProjectionParams", 0x40000026u, "_ProjectionParams"},
        {"bump", 0xC0000009u, "bump"},
    };
    for (const Row& r : rows)
    {
        FastPropertyName p(r.name);
        EXPECT_EQ((int32_t)r.id, p.index) << r.name;
        EXPECT_STREQ(r.readBack, p.GetName()) << r.name;
    }
    // Built-in names take no ordinary index.
    EXPECT_EQ(a + 2, FastPropertyName("_Other").index);

    FastPropertyName bad;
    bad.index = 0x40000000 | 121;
    EXPECT_STREQ("<noninit>", bad.GetName());
    bad.index = 5000;
    EXPECT_STREQ("<noninit>", bad.GetName());
    bad.index = -1;
    EXPECT_STREQ("<noninit>", bad.GetName());
    EXPECT_EQ(-1, ShaderPropertyToID(nullptr));
    EXPECT_EQ(a, ShaderPropertyToID("_MainTex"));
}

TEST_F(PropertyNameFixture, CrcLookupPrefersTheLastNameInOrder)
{
    // Reflected CRC-32 of "123456789" is 0xCBF43926.
    EXPECT_EQ(0xCBF43926u & 0x0FFFFFFFu, ComputePropertyNameCRC("123456789"));
    const int32_t id = FastPropertyName("_BumpMap").index;
    EXPECT_EQ(id, FindPropertyNameByCRC(ComputePropertyNameCRC("_BumpMap")));
    EXPECT_EQ(-1, FindPropertyNameByCRC(ComputePropertyNameCRC("_NeverInterned")));

    // Find two short names with the same 28-bit CRC.
    std::string first, second;
    {
        std::unordered_map<uint32_t, std::string> byCrc;
        for (uint32_t i = 0; i < 200000 && second.empty(); ++i)
        {
            // Six characters from a wide alphabet: CRC is affine in the bytes, so names whose
            // bytes differ only in a few bits (digits) never collide.
            static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_.";
            std::string s;
            uint64_t v = (i + 1) * 0x9E3779B97F4A7C15ull;
            for (uint32_t k = 0; k < 6; ++k, v >>= 6)
                s += kAlphabet[v & 63];
            auto [it, added] = byCrc.emplace(ComputePropertyNameCRC(s.c_str()), s);
            if (!added)
            {
                first = it->second;
                second = s;
            }
        }
    }
    ASSERT_FALSE(second.empty());
    const int32_t idFirst = FastPropertyName(first.c_str()).index;
    const int32_t idSecond = FastPropertyName(second.c_str()).index;
    const int32_t expected = std::strcmp(first.c_str(), second.c_str()) < 0 ? idSecond : idFirst;
    EXPECT_EQ(expected, FindPropertyNameByCRC(ComputePropertyNameCRC(first.c_str())));
}
} // namespace
