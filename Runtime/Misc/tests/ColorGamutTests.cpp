#include <gtest/gtest.h>

#include "Runtime/Misc/ColorGamut.h"

// The first supported gamut of the list, per device; sRGB when none is, and without settings.
TEST(ActiveColorGamut, FirstSupportedGamutOfTheList)
{
    struct Case
    {
        std::vector<int32_t> list;
        bool wide;
        int32_t expected;
    };
    const Case cases[] = {
        {{3, 0}, false, 0}, {{3, 0}, true, 3}, {{1, 2, 4, 5}, true, 0}, {{}, true, 0}, {{5, 3}, true, 3}, {{2, 0, 3}, true, 0},
    };
    for (const Case& c : cases)
    {
        ActiveColorGamutCache cache;
        EXPECT_EQ(c.expected, cache.Get(&c.list, 7, c.wide)) << c.list.size() << " wide " << c.wide;
    }
    ActiveColorGamutCache cache;
    EXPECT_EQ(0, cache.Get(nullptr, 7, true));
    for (int32_t gamut : {1, 2, 4, 5})
        EXPECT_FALSE(IsColorGamutSupported(gamut, true)) << gamut;
}

// The answer holds for the frame: a changed list counts from the next frame. Without a time
// manager (frame -1) the answer is the list's first gamut, tested or not.
TEST(ActiveColorGamut, AnsweredOncePerFrame)
{
    ActiveColorGamutCache cache;
    std::vector<int32_t> list = {3, 0};
    EXPECT_EQ(3, cache.Get(&list, -1, false));
    EXPECT_EQ(0, cache.Get(&list, 1, false));
    list = {3};
    EXPECT_EQ(0, cache.Get(&list, 1, true));
    EXPECT_EQ(3, cache.Get(&list, 2, true));
    cache.Reset();
    list = {};
    EXPECT_EQ(0, cache.Get(&list, -1, true));
}
