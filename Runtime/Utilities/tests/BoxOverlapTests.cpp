#include <gtest/gtest.h>

#include <cmath>
#include <vector>
#include "Runtime/Utilities/BoxOverlap.h"

namespace
{
// Reference box 2 is the unit box at (10, 0, 0) with half extents 1; the others are far away.
void MakeReferences(FourBoxVectors& c, FourBoxVectors& e)
{
    for (int k = 0; k < 4; ++k)
    {
        c.x[k] = 1000.0f * (k + 1);
        c.y[k] = c.z[k] = -1000.0f;
        e.x[k] = e.y[k] = e.z[k] = 1.0f;
    }
    c.x[2] = 10.0f;
    c.y[2] = 0.0f;
    c.z[2] = 0.0f;
}
}

TEST(BoxOverlap, TableOfSingleBoxes)
{
    FourBoxVectors c, e;
    MakeReferences(c, e);
    struct Case
    {
        ListedBox box;
        bool overlaps;
        const char* what;
    };
    const float nan = std::nanf("");
    const Case cases[] = {
        {{{10, 0, 0}, {0.5f, 0.5f, 0.5f}}, true, "inside"},
        {{{12, 0, 0}, {1, 1, 1}}, true, "faces touch on x"},
        {{{12.001f, 0, 0}, {1, 1, 1}}, false, "just apart on x"},
        {{{10.5f, 0.5f, 3}, {1, 1, 1}}, false, "overlaps on x and y, not z"},
        {{{10, 0, 0}, {nan, 1, 1}}, false, "NaN extent"},
        {{{nan, 0, 0}, {1, 1, 1}}, false, "NaN centre"},
        {{{10, 0, -2}, {1, 1, 1}}, true, "touches on z from below"},
    };
    for (const Case& t : cases)
        EXPECT_EQ(AnyBoxOverlapsFourBoxes(c, e, &t.box, 1), t.overlaps) << t.what;
}

TEST(BoxOverlap, ZeroExtentReferenceIsAPoint)
{
    FourBoxVectors c, e;
    MakeReferences(c, e);
    e.x[2] = e.y[2] = e.z[2] = 0.0f;
    const ListedBox around{{10, 0, 0}, {0.1f, 0.1f, 0.1f}};
    const ListedBox onFace{{10.5f, 0, 0}, {0.5f, 1, 1}};
    const ListedBox beside{{10.6f, 0, 0}, {0.5f, 1, 1}};
    EXPECT_TRUE(AnyBoxOverlapsFourBoxes(c, e, &around, 1));
    EXPECT_TRUE(AnyBoxOverlapsFourBoxes(c, e, &onFace, 1));
    EXPECT_FALSE(AnyBoxOverlapsFourBoxes(c, e, &beside, 1));
}

TEST(BoxOverlap, ListStopsAtFirstOverlapAndEmptyListIsFalse)
{
    FourBoxVectors c, e;
    MakeReferences(c, e);
    std::vector<ListedBox> list(50, ListedBox{{0, 500, 0}, {1, 1, 1}});
    EXPECT_FALSE(AnyBoxOverlapsFourBoxes(c, e, list.data(), list.size()));
    list[37] = ListedBox{{4000, -1000, -1000}, {0.1f, 0.1f, 0.1f}}; // hits reference box 3
    EXPECT_TRUE(AnyBoxOverlapsFourBoxes(c, e, list.data(), list.size()));
    EXPECT_FALSE(AnyBoxOverlapsFourBoxes(c, e, nullptr, 0));
}
