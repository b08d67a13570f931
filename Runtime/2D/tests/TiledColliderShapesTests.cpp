// Collider shapes following a sliced or tiled sprite: cutting paths along the nine-slice grid,
// stretching and repeating the pieces, clipping partial tiles, and boxes as one quad or none.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Runtime/2D/TiledColliderShapes.h"

namespace
{
SpriteTilingProperty Property(int32_t drawMode, float border, Vector2f pivot, Vector2f oldSize, Vector2f newSize)
{
    SpriteTilingProperty p;
    p.drawMode = drawMode;
    p.border = Vector4f(border, border, border, border);
    p.pivot = pivot;
    p.oldSize = oldSize;
    p.newSize = newSize;
    return p;
}

TiledPaths TilePolygon(const SpriteTilingProperty& p, const TiledPaths& source)
{
    TiledPaths out;
    JobFence fence;
    ScheduleTiledPolygonShape(fence, p, 3, source, out, 0.0025f);
    fence.Complete();
    return out;
}

TiledPaths TileBox(const SpriteTilingProperty& p, Vector2f lowerLeft, Vector2f upperRight)
{
    TiledPaths out{{Vector2f(9, 9)}}; // replaced by the job
    JobFence fence;
    ScheduleTiledBoxShape(fence, p, lowerLeft, upperRight, out, 0.0025f);
    fence.Complete();
    return out;
}

// Equal up to a rotation of the starting point, within 1e-5.
bool SameLoop(const TiledPath& a, const TiledPath& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t shift = 0; shift < a.size(); ++shift)
    {
        bool all = true;
        for (size_t i = 0; i < a.size() && all; ++i)
        {
            const Vector2f& p = a[(i + shift) % a.size()];
            all = std::abs(p.x - b[i].x) < 1e-5f && std::abs(p.y - b[i].y) < 1e-5f;
        }
        if (all)
            return true;
    }
    return false;
}

bool HasLoop(const TiledPaths& paths, const TiledPath& loop)
{
    return std::any_of(paths.begin(), paths.end(), [&](const TiledPath& p) { return SameLoop(p, loop); });
}
} // namespace

TEST(TiledColliderShapes, SlicedStretchesTheCentreAndKeepsOverhang)
{
    // Natural size 1 x 1, borders 0.25, drawn 2 x 1: the centre column grows from 0.5 to 1.5.
    const SpriteTilingProperty p = Property(kSpriteDrawModeSliced, 0.25f, Vector2f(0.5f, 0.5f), Vector2f(1, 1), Vector2f(2, 1));
    const TiledPaths centre = TilePolygon(p, {{{-0.1f, -0.1f}, {0.1f, -0.1f}, {0.0f, 0.1f}}});
    ASSERT_EQ(centre.size(), 1u);
    EXPECT_TRUE(SameLoop(centre[0], {{-0.3f, -0.1f}, {0.3f, -0.1f}, {0.0f, 0.1f}}));

    // A square 0.1 outside the sprite stays 0.1 outside the new edges.
    const TiledPaths around = TilePolygon(p, {{{-0.6f, -0.6f}, {0.6f, -0.6f}, {0.6f, 0.6f}, {-0.6f, 0.6f}}});
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const TiledPath& path : around)
        for (const Vector2f& q : path)
        {
            minX = std::min(minX, q.x);
            maxX = std::max(maxX, q.x);
            minY = std::min(minY, q.y);
            maxY = std::max(maxY, q.y);
        }
    EXPECT_NEAR(minX, -1.1f, 1e-5f);
    EXPECT_NEAR(maxX, 1.1f, 1e-5f);
    EXPECT_NEAR(minY, -0.6f, 1e-5f);
    EXPECT_NEAR(maxY, 0.6f, 1e-5f);
    // One piece per region: the eight the square passes through and the centre it encloses (its
    // crossings, clamped into the centre's box, outline it).
    EXPECT_EQ(around.size(), 9u);
}

TEST(TiledColliderShapes, ContinuousTilesClipTheLastRowAndColumn)
{
    // No borders, 2.5 times the natural size: 3 x 3 copies, the last ones cut at half a tile.
    const SpriteTilingProperty p = Property(kSpriteDrawModeTiled, 0.0f, Vector2f(0, 0), Vector2f(1, 1), Vector2f(2.5f, 2.5f));
    const TiledPaths out = TilePolygon(p, {{{0.1f, 0.1f}, {0.9f, 0.1f}, {0.9f, 0.9f}, {0.1f, 0.9f}}});
    ASSERT_EQ(out.size(), 9u);
    EXPECT_TRUE(HasLoop(out, {{1.1f, 1.1f}, {1.9f, 1.1f}, {1.9f, 1.9f}, {1.1f, 1.9f}}));
    EXPECT_TRUE(HasLoop(out, {{2.1f, 0.1f}, {2.5f, 0.1f}, {2.5f, 0.9f}, {2.1f, 0.9f}}));
    EXPECT_TRUE(HasLoop(out, {{0.1f, 2.1f}, {0.9f, 2.1f}, {0.9f, 2.5f}, {0.1f, 2.5f}}));
    EXPECT_TRUE(HasLoop(out, {{2.1f, 2.1f}, {2.5f, 2.1f}, {2.5f, 2.5f}, {2.1f, 2.5f}}));

    // A shape wholly beyond the half tile has nothing in the last column: 2 columns x 3 rows.
    const TiledPaths right = TilePolygon(p, {{{0.6f, 0.1f}, {0.9f, 0.1f}, {0.9f, 0.9f}}});
    EXPECT_EQ(right.size(), 6u);
    for (const TiledPath& path : right)
        for (const Vector2f& q : path)
            EXPECT_LT(q.x, 2.0f);
}

TEST(TiledColliderShapes, SplittingCutsEdgesAtTheGridLines)
{
    const SpriteTilingProperty p = Property(kSpriteDrawModeSliced, 0.25f, Vector2f(0.5f, 0.5f), Vector2f(1, 1), Vector2f(1, 1));
    // From the lower-right region to the middle-left one: across x = 0.25 (y -0.325), the bottom line
    // (x 0.1) and x = -0.25 (y -0.075).
    TiledPaths regions[9];
    tiled_shapes::SplitPathsIntoSliceRegions(p, {{{-0.4f, 0.0f}, {0.4f, -0.4f}, {-0.4f, -0.4f}}}, regions);
    auto holds = [&](int region, Vector2f absolute) {
        const Vector2f origin(region % 3 == 0 ? -0.5f : (region % 3 == 1 ? -0.25f : 0.25f), region / 3 == 0 ? -0.5f : (region / 3 == 1 ? -0.25f : 0.25f));
        for (const TiledPath& path : regions[region])
            for (const Vector2f& q : path)
                if (std::abs(q.x + origin.x - absolute.x) < 1e-5f && std::abs(q.y + origin.y - absolute.y) < 1e-5f)
                    return true;
        return false;
    };
    EXPECT_TRUE(holds(1, Vector2f(0.25f, -0.325f)));
    EXPECT_TRUE(holds(1, Vector2f(0.1f, -0.25f)));
    EXPECT_TRUE(holds(4, Vector2f(0.1f, -0.25f)));
    EXPECT_TRUE(holds(4, Vector2f(-0.25f, -0.075f)));
    EXPECT_TRUE(holds(2, Vector2f(0.25f, -0.325f)));
    // Crossings are offered, clamped, to every region beside their line; a region left with fewer
    // than two points is emptied.
    for (int region : {5, 6, 8})
        EXPECT_TRUE(regions[region].empty()) << region;
}

TEST(TiledColliderShapes, Boxes)
{
    const SpriteTilingProperty sliced = Property(kSpriteDrawModeSliced, 0.25f, Vector2f(0.5f, 0.5f), Vector2f(1, 1), Vector2f(2, 1));
    const TiledPaths one = TileBox(sliced, Vector2f(-0.5f, -0.5f), Vector2f(0.5f, 0.5f));
    ASSERT_EQ(one.size(), 1u);
    EXPECT_TRUE(SameLoop(one[0], {{-1.0f, -0.5f}, {-1.0f, 0.5f}, {1.0f, 0.5f}, {1.0f, -0.5f}}));

    // A tiled sprite's box covering the whole sprite is still one quad over the whole size.
    const SpriteTilingProperty tiled = Property(kSpriteDrawModeTiled, 0.25f, Vector2f(0.5f, 0.5f), Vector2f(1, 1), Vector2f(3, 3));
    const TiledPaths whole = TileBox(tiled, Vector2f(-0.6f, -0.6f), Vector2f(0.6f, 0.6f));
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_TRUE(SameLoop(whole[0], {{-1.6f, -1.6f}, {-1.6f, 1.6f}, {1.6f, 1.6f}, {1.6f, -1.6f}}));

    // Without a left border, a box wholly left of the sprite falls in the middle column: no shape.
    SpriteTilingProperty noLeft = tiled;
    noLeft.border.x = 0.0f;
    EXPECT_TRUE(TileBox(noLeft, Vector2f(-2.0f, -0.2f), Vector2f(-1.0f, 0.2f)).empty());
}
