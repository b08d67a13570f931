// Line strip geometry: vertex counts for open and closed lines with corners and caps, texture
// coordinates of the four modes, the miters of straight and sharp joints and degenerate segments.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Graphics/LineBuilder.h"
#include "Runtime/ParticleSystem/LineParameters.h"

namespace
{
Matrix4x4f Identity()
{
    Matrix4x4f m;
    m.SetIdentity();
    return m;
}

struct Built
{
    std::vector<uint8_t> bytes;
    size_t count = 0;
};

// Builds into a generous buffer and counts the vertices written.
Built Build(const LineParameters& p, const std::vector<Vector3f>& positions, bool loop, const float* widths = nullptr)
{
    const int32_t points = static_cast<int32_t>(positions.size()) + (loop ? 1 : 0);
    const size_t stride = p.generateLightingData ? sizeof(LitLineVertex) : sizeof(LineVertex);
    Built b;
    b.bytes.assign(stride * 512, 0);
    uint8_t* writer = b.bytes.data();
    BuildLineGeometry(writer, p, Identity(), Identity(), positions.data(), widths, points, loop, 0.0f);
    b.count = static_cast<size_t>(writer - b.bytes.data()) / stride;
    return b;
}

const LineVertex& V(const Built& b, size_t i)
{
    return reinterpret_cast<const LineVertex*>(b.bytes.data())[i];
}

struct Params
{
    LineParameters p{kMemDefault};
    Params(int corners, int caps, int mode = 0, int alignment = 1, bool lit = false)
    {
        p.numCornerVertices = corners;
        p.numCapVertices = caps;
        p.textureMode = mode;
        p.alignment = alignment;
        p.generateLightingData = lit;
    }
};
} // namespace

TEST(LineBuilderTests, VertexCountsMatchTheReservation)
{
    const std::vector<Vector3f> square = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
    const std::vector<Vector3f> zigzag = {{0, 0, 0}, {3, 2, 0}, {6, 0, 0}, {9, 2, 0}, {12, 0, 0}};
    struct Case
    {
        const std::vector<Vector3f>* positions;
        size_t used;
        bool loop;
        int corners, caps;
        bool lit;
        size_t expected;
    } cases[] = {
        {&zigzag, 2, false, 0, 0, false, 4},
        {&square, 4, true, 2, 3, false, 26}, // caps never on a loop
        {&zigzag, 3, false, 2, 1, false, 22},
        {&zigzag, 5, false, 3, 2, true, 2 * 5 + 2 * 3 * 3 + 4 * 2 + 8},
        {&square, 4, true, 0, 0, true, 10},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected);
        Params p(c.corners, c.caps, 0, 1, c.lit);
        const std::vector<Vector3f> positions(c.positions->begin(), c.positions->begin() + c.used);
        const int32_t points = static_cast<int32_t>(c.used) + (c.loop ? 1 : 0);
        EXPECT_EQ(GetLineVertexCount(points, c.corners, c.caps, c.loop), c.expected);
        EXPECT_EQ(Build(p.p, positions, c.loop).count, c.expected);
    }
}

TEST(LineBuilderTests, TextureModesSpreadU)
{
    const std::vector<Vector3f> line = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {6, 0, 0}, {8, 0, 0}};
    struct Case
    {
        int mode;
        float u[5];
    } cases[] = {
        {0, {0, 0.125f, 0.25f, 0.75f, 1}},
        {1, {0, 1, 2, 6, 8}},
        {2, {0, 0.25f, 0.5f, 0.75f, 1}},
        {3, {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        Params p(0, 0, c.mode);
        const Built b = Build(p.p, line, false);
        ASSERT_EQ(b.count, 10u);
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_NEAR(V(b, 2 * i).u, c.u[i], 1e-5f);
            EXPECT_EQ(V(b, 2 * i).u, V(b, 2 * i + 1).u);
        }
    }
}

TEST(LineBuilderTests, StraightJointsSitAtThePerpendicular)
{
    Params p(0, 0);
    p.p.widthMultiplier = 0.5f; // half width 0.25
    const Built b = Build(p.p, {{0, 0, 0}, {2, 0, 0}, {4, 0, 0}}, false);
    ASSERT_EQ(b.count, 6u);
    for (size_t i = 0; i < 6; i += 2)
    {
        EXPECT_NEAR(V(b, i).position.y, -0.25f, 1e-6f);
        EXPECT_NEAR(V(b, i + 1).position.y, 0.25f, 1e-6f);
        EXPECT_EQ(V(b, i).v, 1.0f);
        EXPECT_EQ(V(b, i + 1).v, 0.0f);
    }
    EXPECT_NEAR(V(b, 2).position.x, 2.0f, 1e-6f);

    // A null widths array is the same as all ones.
    const float ones[3] = {1, 1, 1};
    const Built w = Build(p.p, {{0, 0, 0}, {2, 0, 0}, {4, 0, 0}}, false, ones);
    EXPECT_EQ(std::memcmp(w.bytes.data(), b.bytes.data(), b.count * sizeof(LineVertex)), 0);
}

TEST(LineBuilderTests, SharpTurnsAndDegenerateSegments)
{
    struct Data
    {
        std::vector<Vector4f> points;
        std::vector<float> lengths, ratios;
        std::vector<Vector2f> perps, miters;
        LineBuildData d;
        explicit Data(int E)
            : points(E), lengths(E), ratios(E), perps(E), miters(std::max(E - 2, 1))
        {
            d.count = E;
            d.alignment = 1;
            d.points = points.data();
            d.segmentLengths = lengths.data();
            d.widthRatios = ratios.data();
            d.perpendiculars = perps.data();
            d.miters = miters.data();
        }
    };
    // A hairpin: the miter offset is held to 3 half-widths.
    {
        Data data(3);
        const Vector3f positions[3] = {{0, 0, 0}, {10, 0, 0}, {0, 0.2f, 0}};
        PrepareLinePoints(data.d, Identity(), positions, 0.1f);
        EXPECT_LE(std::sqrt(data.miters[0].x * data.miters[0].x + data.miters[0].y * data.miters[0].y), 3.0f + 1e-5f);
    }
    // A repeated middle point takes the next segment's direction, (-1, 0); being shorter than the
    // width it then shares the average with the segment before, (0, 1).
    {
        Data data(4);
        const Vector3f positions[4] = {{0, 0, 0}, {5, 0, 0}, {5, 0, 0}, {5, 5, 0}};
        PrepareLinePoints(data.d, Identity(), positions, 0.01f);
        for (int i : {1, 2})
        {
            EXPECT_NEAR(data.perps[i].x, -std::sqrt(0.5f), 1e-5f);
            EXPECT_NEAR(data.perps[i].y, std::sqrt(0.5f), 1e-5f);
        }
        EXPECT_NEAR(data.perps[3].x, -1.0f, 1e-6f);
    }
    // Two coincident points: a positive total length and finite vertices.
    {
        Data data(2);
        const Vector3f positions[2] = {{1, 1, 0}, {1, 1, 0}};
        EXPECT_GE(PrepareLinePoints(data.d, Identity(), positions, 1.0f), 1e-6f);
        Params p(0, 2);
        const Built b = Build(p.p, {{1, 1, 0}, {1, 1, 0}}, false);
        ASSERT_EQ(b.count, 4u + 4 * 2 + 8);
        for (size_t i = 0; i < b.count; ++i)
            EXPECT_TRUE(std::isfinite(V(b, i).position.x) && std::isfinite(V(b, i).u));
    }
}
