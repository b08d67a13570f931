// Sprite outline generation: tracing, holes, simplification limits and triangulation.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Geometry/SpriteOutline.h"

namespace
{
// RGBA image with alpha 255 inside the given predicate.
template<class Inside>
std::vector<uint8_t> MakeImage(int w, int h, Inside inside)
{
    std::vector<uint8_t> px((size_t)w * h * 4, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[((size_t)y * w + x) * 4 + 3] = inside(x, y) ? 255 : 0;
    return px;
}

float AreaOf(const std::vector<Vector2f>& pts)
{
    float a = 0.0f;
    for (size_t i = 0; i < pts.size(); ++i)
        a += Cross(pts[i], pts[(i + 1) % pts.size()]);
    return a * 0.5f;
}

std::vector<uint8_t> SquareWithHole()
{
    return MakeImage(20, 20, [](int x, int y) { return !(x >= 5 && x < 15 && y >= 5 && y < 15); });
}
} // namespace

TEST(SpriteOutline, TransparentImageHasNoOutlines)
{
    const std::vector<uint8_t> px = MakeImage(16, 16, [](int, int) { return false; });
    OutlineSet set;
    GenerateOutlines(px.data(), 16, 16, 0, true, 1, 0.5f, 1.0f, set);
    EXPECT_TRUE(set.outlines.empty());
    float rect[4];
    EXPECT_FALSE(OutlinesBounds(set, rect));
}

TEST(SpriteOutline, OuterAndHoleOrientation)
{
    const std::vector<uint8_t> px = SquareWithHole();
    OutlineSet set;
    GenerateOutlines(px.data(), 20, 20, 0, true, 0, 0.0f, 0.0f, set);
    ASSERT_EQ(set.outlines.size(), 2u);
    int outer = -1, hole = -1;
    for (int i = 0; i < 2; ++i)
        (set.outlines[i].kind == kOutlineOuter ? outer : hole) = i;
    ASSERT_GE(outer, 0);
    ASSERT_GE(hole, 0);
    EXPECT_FLOAT_EQ(set.outlines[outer].area, 400.0f);
    // A hole is traced along its own (unset) corners: pixels 5..14 leave corners 6..14 free.
    EXPECT_FLOAT_EQ(set.outlines[hole].area, 64.0f);
    const std::vector<Vector2f> o = GetOutlinePoints(set, outer);
    const std::vector<Vector2f> h = GetOutlinePoints(set, hole);
    EXPECT_GT(AreaOf(o), 0.0f);
    EXPECT_LT(AreaOf(h), 0.0f);
    EXPECT_EQ(o.size(), 4u);
    EXPECT_NEAR(AreaOf(o), 400.0f, 1e-3f);
    EXPECT_NEAR(AreaOf(h), -64.0f, 1e-3f);

    float rect[4];
    ASSERT_TRUE(OutlinesBounds(set, rect));
    EXPECT_EQ(rect[0], 0.0f);
    EXPECT_EQ(rect[2], 20.0f);

    // Without the holes flag only the outer boundary remains.
    OutlineSet noHoles;
    GenerateOutlines(px.data(), 20, 20, 0, false, 0, 0.0f, 0.0f, noHoles);
    ASSERT_EQ(noHoles.outlines.size(), 1u);
    EXPECT_EQ(noHoles.outlines[0].kind, kOutlineOuter);

    // Automatic tolerance drops holes smaller than a quarter of the image.
    OutlineSet automatic;
    const std::vector<uint8_t> small = MakeImage(20, 20, [](int x, int y) { return !(x >= 8 && x < 12 && y >= 8 && y < 12); });
    GenerateOutlines(small.data(), 20, 20, 0, true, 0, -1.0f, 0.0f, automatic);
    ASSERT_EQ(automatic.outlines.size(), 1u);
    EXPECT_EQ(automatic.outlines[0].kind, kOutlineOuter);
}

TEST(SpriteOutline, TinyRegionsAreDropped)
{
    const std::vector<uint8_t> px = MakeImage(8, 8, [](int x, int y) { return x == 3 && y == 3; });
    OutlineSet set;
    GenerateOutlines(px.data(), 8, 8, 0, true, 0, 0.0f, 0.0f, set);
    EXPECT_TRUE(set.outlines.empty());
    // Two separate blobs give two outer outlines.
    const std::vector<uint8_t> two = MakeImage(20, 8, [](int x, int y) { return y > 1 && y < 6 && (x < 6 || x > 12); });
    GenerateOutlines(two.data(), 20, 8, 0, true, 0, 0.0f, 0.0f, set);
    EXPECT_EQ(set.outlines.size(), 2u);
}

TEST(SpriteOutline, SimplificationKeepsAtLeastFivePointsAndCoversTheShape)
{
    // A disc: many corner points before simplification.
    const std::vector<uint8_t> px = MakeImage(40, 40, [](int x, int y) {
        const float dx = x + 0.5f - 20.0f, dy = y + 0.5f - 20.0f;
        return dx * dx + dy * dy < 18.0f * 18.0f;
    });
    OutlineSet set;
    GenerateOutlines(px.data(), 40, 40, 0, false, 1, 1.0f, 1.0f, set);
    ASSERT_EQ(set.outlines.size(), 1u);
    const SpriteOutline& o = set.outlines[0];
    EXPECT_GE(o.points.size(), 5u);
    EXPECT_LT(o.points.size(), o.basePoints.size());
    // The simplified shape still encloses the traced area (it only grows outward).
    const std::vector<Vector2f> pts = GetOutlinePoints(set, 0);
    EXPECT_GE(AreaOf(pts), o.area * 0.98f);
    for (const Vector2f& p : pts)
    {
        EXPECT_GE(p.x, 0.0f);
        EXPECT_LE(p.x, 40.0f);
        EXPECT_EQ(p.x, std::floor(p.x));
    }

    // Detail 1 (tolerance 0) keeps the reduced outline.
    OutlineSet full;
    GenerateOutlines(px.data(), 40, 40, 0, false, 1, 0.0f, 1.0f, full);
    ASSERT_EQ(full.outlines.size(), 1u);
    EXPECT_GE(full.outlines[0].points.size(), set.outlines[0].points.size());
}

TEST(SpriteOutline, FourPointOutlinesAreNotSimplified)
{
    SpriteOutline o;
    o.width = o.height = 10;
    for (Vector2f p : { Vector2f(0, 0), Vector2f(10, 0), Vector2f(10, 10), Vector2f(0, 10) })
    {
        OutlinePoint op;
        op.position = p;
        o.basePoints.push_back(op);
    }
    o.points = o.basePoints;
    SetOutlineRect(o, 10, 10);
    outline_detail::SimplifyByRemoval(o, 0);
    EXPECT_EQ(o.points.size(), 4u);
}

TEST(SpriteOutline, RemoveStraightPoints)
{
    std::vector<Vector2f> pts = { { 0, 0 }, { 5, 0 }, { 10, 0 }, { 10, 10 }, { 5, 10 }, { 0, 10 }, { 0, 5 } };
    outline_detail::RemoveStraightPoints(pts);
    EXPECT_EQ(pts.size(), 4u);
    EXPECT_NEAR(AreaOf(pts), 100.0f, 1e-4f);
}

TEST(SpriteOutline, TriangulationSharesVertices)
{
    const std::vector<std::vector<Vector2f>> square = { { { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 } } };
    std::vector<Vector2f> verts;
    std::vector<uint16_t> idx;
    TriangulateOutlines(square, verts, idx, false);
    EXPECT_EQ(verts.size(), 4u);
    EXPECT_EQ(idx.size(), 6u);

    // Square with a hole (opposite winding): the hole is not filled.
    const std::vector<std::vector<Vector2f>> withHole = {
        { { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 } },
        { { 3, 3 }, { 3, 7 }, { 7, 7 }, { 7, 3 } },
    };
    TriangulateOutlines(withHole, verts, idx, true);
    EXPECT_EQ(verts.size(), 8u);
    ASSERT_EQ(idx.size() % 3, 0u);
    float area = 0.0f;
    for (size_t t = 0; t < idx.size(); t += 3)
        area += std::fabs(Cross(verts[idx[t + 1]] - verts[idx[t]], verts[idx[t + 2]] - verts[idx[t]])) * 0.5f;
    EXPECT_NEAR(area, 100.0f - 16.0f, 1e-3f);
}
