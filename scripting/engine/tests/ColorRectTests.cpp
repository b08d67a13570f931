// vivov: own unit (its file-scope names clash with other test files in a batch)
// Colours and rectangles: conversions, the HSV table and the rectangle edge rules.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/managed/Text.h"
#include "scripting/engine/Color.h"
#include "scripting/engine/Rect.h"
#include "scripting/engine/tests/EngineApiTestSupport.h"

using namespace VivovEngine;

namespace
{
uint32_t Bits(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

bool SameBytes(Color32 a, Color32 b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}
} // namespace

TEST(Colors, NamedColoursAndLayouts)
{
    EXPECT_EQ(Bits(Color::yellow().g), 0x3F6BEBECu);
    EXPECT_EQ(Bits(Color::yellow().b), 0x3C808081u);
    EXPECT_TRUE(Color::gray().Equals(Color::grey()));
    EXPECT_EQ(Color(1, 1, 1).a, 1.0f);
    EXPECT_EQ(Managed::ClassOf<Color32>()->GetValueSize(), 4u);
    EXPECT_EQ(Managed::ClassOf<Rect>()->GetValueSize(), 16u);
}

TEST(Colors, ConversionsToAndFromBytesTruncate)
{
    struct Row
    {
        Color in;
        Color32 out;
    };
    const Row rows[] = {
        {{1, 0.5f, 0.999f, -1}, {255, 127, 254, 0}},
        {{2, 0.0039215689f, 0.0039215683f, 0.5f}, {255, 1, 0, 127}},
        {{kNaN, 0, 0, 1}, {0, 0, 0, 255}},
    };
    for (const Row& r : rows)
        EXPECT_TRUE(SameBytes(Color32(r.in), r.out));
    Color back = Color(Color32(255, 128, 0, 255));
    EXPECT_EQ(back.r, 1.0f);
    EXPECT_EQ(back.g, 0.5019608f);
    EXPECT_EQ(back.b, 0.0f);

    EXPECT_TRUE(SameBytes(Color32::Lerp({0, 0, 0, 0}, {255, 255, 255, 255}, 0.5f), {127, 127, 127, 127}));
    EXPECT_TRUE(SameBytes(Color32::Lerp({0, 0, 0, 0}, {255, 255, 255, 255}, 2), {255, 255, 255, 255}));
    // The difference is a signed integer: going down works as going up.
    EXPECT_TRUE(SameBytes(Color32::Lerp({200, 10, 0, 0}, {100, 10, 0, 0}, 0.5f), {150, 10, 0, 0}));
}

TEST(Colors, LerpEqualityHashAndDerivedValues)
{
    EXPECT_TRUE(Color::Lerp(Color::red(), Color::blue(), 0.5f).Equals(Color(0.5f, 0, 0.5f, 1)));
    EXPECT_TRUE(Color::Lerp(Color::red(), Color::blue(), -3).Equals(Color::red()));
    Color a(0.1f, 0.2f, 0.3f, 1);
    Color b(0.1f, 0.2f, 0.3000001f, 1);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a.Equals(b));
    EXPECT_EQ(a.GetHashCode(), Vector4(0.1f, 0.2f, 0.3f, 1).GetHashCode());
    EXPECT_NEAR(Color::white().grayscale(), 1.0f, 1E-06f);
    EXPECT_EQ(Color(0.2f, 0.9f, 0.4f, 5).maxColorComponent(), 0.9f);
    EXPECT_TRUE((Color(1, 2, 3, 4) * 0.5f).Equals(Color(0.5f, 1, 1.5f, 2)));
    EXPECT_TRUE((Color(1, 2, 3, 4) - Color(1, 1, 1, 1)).Equals(Color(0, 1, 2, 3)));
    Color lin = Color(0.5f, 0.5f, 0.5f, 0.25f).linear();
    EXPECT_NEAR(lin.r, 0.21404114f, 1E-06f);
    EXPECT_EQ(lin.a, 0.25f);
    EXPECT_NEAR(lin.gamma().r, 0.5f, 1E-05f);
    EXPECT_EQ(Managed::ToUTF8(Color(1, 0.5f, 0, 1).ToString()), "RGBA(1.000, 0.500, 0.000, 1.000)");
    EXPECT_EQ(Managed::ToUTF8(Color32(1, 2, 3, 4).ToString()), "RGBA(1, 2, 3, 4)");
}

TEST(Colors, HSVToRGBTable)
{
    struct Row
    {
        float h, s, v;
        bool hdr;
        Color out;
    };
    const Row rows[] = {
        {0, 1, 1, true, {1, 0, 0, 1}},
        {0.5f, 0, 2, false, {2, 2, 2, 1}},   // no clamp when S is 0
        {0.5f, 1, 2, false, {0, 1, 1, 1}},   // clamped
        {0.5f, 1, 2, true, {0, 2, 2, 1}},
        {2, 1, 1, true, {0, 0, 0, 1}},       // far outside the table
        {0.3f, 0.5f, 0, true, {0, 0, 0, 1}}, // V 0
        {1.0f, 1, 1, true, {1, 0, 0, 1}},    // row 6 repeats row 0
        {-0.1f, 1, 1, true, {1, 0, 0.6f, 1}}, // row -1 repeats row 5
        {-0.2f, 1, 1, true, {0, 0, 0, 1}},
        {7.0f / 6.0f, 1, 1, true, {0, 0, 0, 1}},
        {kNaN, 1, 1, true, {0, 0, 0, 1}},
    };
    for (const Row& r : rows)
    {
        Color c = Color::HSVToRGB(r.h, r.s, r.v, r.hdr);
        EXPECT_TRUE(c == r.out) << r.h << " " << r.s << " " << r.v << " -> " << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(c.a, 1.0f);
    }
    Color green = Color::HSVToRGB(1.0f / 3.0f, 1, 1);
    EXPECT_NEAR(green.r, 0.0f, 1E-06f);
    EXPECT_NEAR(green.g, 1.0f, 1E-06f);
}

TEST(Rects, ContainsIsHalfOpenAndOverlapsIsOpen)
{
    Rect r(0, 0, 10, 10);
    struct Row
    {
        Vector2 p;
        bool inside;
    };
    const Row rows[] = {{{10, 5}, false}, {{0, 0}, true}, {{9.99f, 9.99f}, true}, {{5, 10}, false}, {{kNaN, 5}, false}};
    for (const Row& row : rows)
        EXPECT_EQ(r.Contains(row.p), row.inside) << row.p.x << "," << row.p.y;
    EXPECT_TRUE(r.Contains(Vector3(5, 5, 99)));
    EXPECT_FALSE(Rect(0, 0, -10, 10).Contains(Vector2(-5, 5)));

    EXPECT_FALSE(r.Overlaps(Rect(10, 0, 5, 5)));
    EXPECT_TRUE(r.Overlaps(Rect(9.5f, 9.5f, 1, 1)));
    EXPECT_FALSE(r.Overlaps(Rect(5, 5, -10, -10), false));
    EXPECT_TRUE(r.Overlaps(Rect(5, 5, -10, -10), true));
    Rect ordered = Rect::OrderMinMax(Rect(5, 5, -10, -3));
    EXPECT_TRUE(ordered.Equals(Rect(-5, 2, 10, 3)));
}

TEST(Rects, EdgeSetters)
{
    struct Row
    {
        const char* what;
        void (*set)(Rect&);
        Rect out;
    };
    const Row rows[] = {
        {"xMin 4", [](Rect& r) { r.set_xMin(4); }, {4, 0, 6, 10}},
        {"xMax 4", [](Rect& r) { r.set_xMax(4); }, {0, 0, 4, 10}},
        {"yMin 4", [](Rect& r) { r.set_yMin(4); }, {0, 4, 10, 6}},
        {"max (4,4)", [](Rect& r) { r.set_max({4, 4}); }, {0, 0, 4, 4}},
        {"min (2,3)", [](Rect& r) { r.set_min({2, 3}); }, {2, 3, 8, 7}},
        {"x 4", [](Rect& r) { r.set_x(4); }, {4, 0, 10, 10}},
        {"size (1,2)", [](Rect& r) { r.set_size({1, 2}); }, {0, 0, 1, 2}},
    };
    for (const Row& row : rows)
    {
        Rect r(0, 0, 10, 10);
        row.set(r);
        EXPECT_TRUE(r == row.out) << row.what;
    }
    EXPECT_TRUE(Rect::MinMaxRect(1, 2, 4, 6).Equals(Rect(1, 2, 3, 4)));
    EXPECT_TRUE(Rect(0, 0, 10, 4).center().Equals(Vector2(5, 2)));
    // == is exact: a NaN field makes two copies unequal, Equals calls them equal.
    Rect n(kNaN, 0, 1, 1);
    EXPECT_FALSE(n == n);
    EXPECT_TRUE(n.Equals(n));
    EXPECT_EQ(Rect(1, 2, 3, 4).GetHashCode(),
              static_cast<int32_t>(Bits(1)) ^ (static_cast<int32_t>(Bits(3)) << 2) ^
                  (static_cast<int32_t>(Bits(2)) >> 2) ^ (static_cast<int32_t>(Bits(4)) >> 1));
}

TEST(Rects, IntegerRectanglesAndTheirPositions)
{
    RectInt r(5, 5, -3, 2);
    EXPECT_EQ(r.xMin(), 2);
    EXPECT_EQ(r.xMax(), 5);
    EXPECT_EQ(r.yMin(), 5);
    EXPECT_EQ(r.yMax(), 7);
    EXPECT_TRUE(RectInt(1, 1, 3, 3).center().Equals(Vector2(2.5f, 2.5f)));

    std::vector<std::pair<int, int>> seen;
    RectInt::PositionIterator it = RectInt(0, 0, 2, 2).positions();
    while (it.MoveNext())
        seen.emplace_back(it.Current().x(), it.Current().y());
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
    it.Reset();
    ASSERT_TRUE(it.MoveNext());
    EXPECT_TRUE(it.Current().Equals(Vector2Int(0, 0)));
    RectInt::PositionIterator none = RectInt(0, 0, 2, 0).positions();
    EXPECT_FALSE(none.MoveNext());
    EXPECT_EQ(Managed::ToUTF8(RectInt(1, 2, 3, 4).ToString()), "(x:1, y:2, width:3, height:4)");
}

TEST(BoundsAndRays, ContainmentEncapsulationAndDirection)
{
    Bounds b(Vector3(0, 0, 0), Vector3(2, 2, 2));
    EXPECT_TRUE(b.Contains(Vector3(1, 1, 1)));
    EXPECT_TRUE(b.Contains(Vector3(-1, 0, 0)));
    EXPECT_FALSE(b.Contains(Vector3(1.0001f, 0, 0)));
    b.Encapsulate(Vector3(3, 0, 0));
    EXPECT_TRUE(b.min().Equals(Vector3(-1, -1, -1)));
    EXPECT_TRUE(b.max().Equals(Vector3(3, 1, 1)));
    EXPECT_TRUE(b.center().Equals(Vector3(1, 0, 0)));
    EXPECT_TRUE(b.extents().Equals(Vector3(2, 1, 1)));
    EXPECT_TRUE(b.size().Equals(Vector3(4, 2, 2)));
    EXPECT_EQ(b.GetHashCode(), b.center().GetHashCode() ^ (b.extents().GetHashCode() << 2));
    EXPECT_EQ(Managed::ToUTF8(b.ToString()), "Center: (1.0, 0.0, 0.0), Extents: (2.0, 1.0, 1.0)");

    Ray ray(Vector3(0, 0, 0), Vector3(0, 0, 5));
    EXPECT_TRUE(ray.direction().Equals(Vector3(0, 0, 1)));
    EXPECT_TRUE(ray.GetPoint(2).Equals(Vector3(0, 0, 2)));
    EXPECT_TRUE(Ray(Vector3(1, 1, 1), Vector3(0, 0, 0)).direction().Equals(Vector3::zero()));
}
