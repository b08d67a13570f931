// Random seeding rule, the generator step and the 128-bit source.

#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Math/Random.h"

TEST(Random, SeedingRule)
{
    struct Case
    {
        uint32_t seed, x, y, z, w;
    };
    const Case cases[] = {
        { 0, 0, 1, 0x6C078966u, 0x714ACB3Fu },
        { 1, 1, 0x6C078966u, 0x714ACB3Fu, 0xDBFFE6DCu },
    };
    for (const Case& c : cases)
    {
        RandomState s;
        s.InitState(c.seed);
        EXPECT_EQ(s.x, c.x);
        EXPECT_EQ(s.y, c.y);
        EXPECT_EQ(s.z, c.z);
        EXPECT_EQ(s.w, c.w) << std::hex << s.w;
    }

    RandomState4 s4;
    s4.InitState(0);
    const uint32_t xs[4] = { 0, 367, 734, 1101 };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(s4.x[i], xs[i]);
    EXPECT_EQ(s4.y[0], 1u);
    EXPECT_EQ(s4.z[0], 0x6C078966u);
    EXPECT_EQ(s4.w[0], 0x714ACB3Fu);
    s4.InitState(0xFFFFFFFFu);
    EXPECT_EQ(s4.x[1], 366u);
    RandomState check;
    check.InitState(366u);
    EXPECT_EQ(s4.w[1], check.w);
}

TEST(Random, XorshiftSequence)
{
    RandomState s;
    s.InitState(0);
    // First steps from seed 0, computed by hand from t = x ^ (x << 11); w' = w ^ (w >> 19) ^ t ^ (t >> 8).
    uint32_t x = 0, y = 1, z = 0x6C078966u, w = 0x714ACB3Fu;
    for (int i = 0; i < 100; ++i)
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        ASSERT_EQ(s.NextUInt32(), w);
    }
    EXPECT_EQ(s.x, x);

    RandomState f;
    f.InitState(7);
    for (int i = 0; i < 1000; ++i)
    {
        const float r = f.NextFloat01();
        ASSERT_GE(r, 0.0f);
        ASSERT_LE(r, 1.0f);
    }
    RandomState between;
    between.InitState(3);
    for (int i = 0; i < 100; ++i)
    {
        const float r = RandomBetween(between, 2.0f, 5.0f);
        ASSERT_GE(r, 2.0f);
        ASSERT_LE(r, 5.0f);
    }
}

TEST(Random, Generate128)
{
    uint8_t a[16], b[16];
    GenerateRandom128(a);
    GenerateRandom128(b);
    EXPECT_NE(std::memcmp(a, b, 16), 0);
    // Without the random device, the counter field still makes two calls differ.
    math_detail::GenerateRandom128FromClock(a);
    math_detail::GenerateRandom128FromClock(b);
    EXPECT_NE(std::memcmp(a, b, 16), 0);
    SetVendorIdentifierProvider([]() -> const char* { return "00000000-0000-0000-0000-000000000000"; });
    math_detail::GenerateRandom128FromClock(a);
    EXPECT_NE(std::memcmp(a, b, 16), 0);
    SetVendorIdentifierProvider(nullptr);
}

TEST(Random, GlobalStateLifecycle)
{
    EXPECT_EQ(GetGlobalRandomState(), nullptr);
    CreateGlobalRandomState();
    RandomState* s = GetGlobalRandomState();
    ASSERT_NE(s, nullptr);
    const RandomState zeroSeed = [] { RandomState r; r.InitState(0); return r; }();
    EXPECT_FALSE(s->x == zeroSeed.x && s->y == zeroSeed.y && s->z == zeroSeed.z && s->w == zeroSeed.w);
    DestroyGlobalRandomState();
    EXPECT_EQ(GetGlobalRandomState(), nullptr);
}
