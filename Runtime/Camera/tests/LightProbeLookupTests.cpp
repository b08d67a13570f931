// The light-probe walk on a hand-made mesh: one inner cell (probes at the origin and the three unit
// points) and the outer cell below its z = 0 face, whose hull rays point straight down.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Camera/LightProbes.h"

namespace
{
enum
{
    kInner = 0,
    kBelow = 1,
};

// marker: -1 the cubic extrusion, -2 the quadratic one; both give t = -z below the face.
LightProbeData MakeMesh(int32_t marker)
{
    LightProbeData d;
    d.m_Positions = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
    d.m_HullRays = {Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, 1)};
    Tetrahedron inner;
    inner.m_CornerProbes[0] = 0;
    inner.m_CornerProbes[1] = 1;
    inner.m_CornerProbes[2] = 2;
    inner.m_CornerProbes[3] = 3;
    // w1 = dx, w2 = dy, w0 = -dx - dy - dz for d = p - (0, 0, 1); columns of the 3x3 matrix.
    const float m[9] = {-1, 1, 0, -1, 0, 1, -1, 0, 0};
    std::copy(m, m + 9, inner.m_Matrix);
    inner.m_Neighbors[3] = kBelow;
    Tetrahedron below;
    below.m_CornerProbes[0] = 0;
    below.m_CornerProbes[1] = 1;
    below.m_CornerProbes[2] = 2;
    below.m_CornerProbes[3] = marker;
    below.m_Neighbors[3] = kInner;
    if (marker == -1)
    {
        // t^3 + z = 0, so t = -z at z = -1.
        below.m_Matrix[8] = 1.0f; // c row, z column
    }
    else
    {
        // 0 t^2 + 1 t + z = 0.
        below.m_Matrix[10] = 1.0f; // b row, constant column
        below.m_Matrix[8] = 1.0f;
    }
    d.m_Tetrahedra = {inner, below};
    return d;
}

void ExpectWeights(const float w[4], float a, float b, float c, float e, const char* what)
{
    EXPECT_NEAR(w[0], a, 1e-5f) << what;
    EXPECT_NEAR(w[1], b, 1e-5f) << what;
    EXPECT_NEAR(w[2], c, 1e-5f) << what;
    EXPECT_NEAR(w[3], e, 1e-5f) << what;
}
} // namespace

TEST(LightProbeLookup, FindsTheInnerAndOuterCellsFromAnyStart)
{
    for (int32_t marker : {-1, -2})
    {
        const LightProbeData data = MakeMesh(marker);
        struct Case
        {
            const char* what;
            Vector3f position;
            int hintIn, hintOut;
            float w[4];
        } cases[] = {
            {"inside, no hint", Vector3f(0.1f, 0.2f, 0.3f), -1, kInner, {0.4f, 0.1f, 0.2f, 0.3f}},
            {"inside, hint past the end", Vector3f(0.25f, 0.25f, 0.25f), 99, kInner, {0.25f, 0.25f, 0.25f, 0.25f}},
            {"below the hull", Vector3f(0.2f, 0.2f, -1.0f), 0, kBelow, {0.6f, 0.2f, 0.2f, 0.0f}},
            {"back inside from the outer cell", Vector3f(0.1f, 0.2f, 0.3f), kBelow, kInner, {0.4f, 0.1f, 0.2f, 0.3f}},
        };
        for (const Case& c : cases)
        {
            int hint = c.hintIn;
            float w[4] = {9, 9, 9, 9};
            GetLightProbeInterpolationWeights(data, c.position, hint, w);
            EXPECT_EQ(hint, c.hintOut) << c.what << " marker " << marker;
            ExpectWeights(w, c.w[0], c.w[1], c.w[2], c.w[3], c.what);
        }
    }
}

TEST(LightProbeLookup, AKeptHintStartsTheWalkInItsCell)
{
    LightProbeData data = MakeMesh(-2);
    int hint = -1;
    float w[4];
    GetLightProbeInterpolationWeights(data, Vector3f(0.2f, 0.2f, -1.0f), hint, w);
    ASSERT_EQ(hint, kBelow);
    // With the inner cell made useless, only a walk that starts from the hint still finds the point.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::fill(data.m_Tetrahedra[kInner].m_Matrix, data.m_Tetrahedra[kInner].m_Matrix + 12, nan);
    GetLightProbeInterpolationWeights(data, Vector3f(0.5f, 0.25f, -2.0f), hint, w);
    EXPECT_EQ(hint, kBelow);
    ExpectWeights(w, 0.25f, 0.5f, 0.25f, 0.0f, "outer cell again");
}

TEST(LightProbeLookup, BadIndicesFromTheAssetStopTheWalk)
{
    float w[4] = {7, 7, 7, 7};
    int hint = 5;
    GetLightProbeInterpolationWeights(LightProbeData(), Vector3f(0, 0, 0), hint, w);
    EXPECT_EQ(hint, 0);
    EXPECT_EQ(w[0], 7.0f); // nothing written without cells

    struct Case
    {
        const char* what;
        int cell, slot;
        bool neighbor;
        int32_t value;
    } cases[] = {
        {"neighbour past the end", kInner, 3, true, 57},
        {"negative neighbour", kInner, 3, true, -4},
        {"negative corner of the outer cell", kBelow, 0, false, -3},
        {"corner past the probes", kBelow, 2, false, 4},
    };
    for (const Case& c : cases)
    {
        LightProbeData data = MakeMesh(-2);
        Tetrahedron& t = data.m_Tetrahedra[static_cast<size_t>(c.cell)];
        (c.neighbor ? t.m_Neighbors : t.m_CornerProbes)[c.slot] = c.value;
        hint = 0;
        std::fill(w, w + 4, 7.0f);
        GetLightProbeInterpolationWeights(data, Vector3f(0.2f, 0.2f, -1.0f), hint, w);
        // The walk ends in the inner cell with its (partly negative) weights.
        EXPECT_EQ(hint, kInner) << c.what;
        ExpectWeights(w, 1.6f, 0.2f, 0.2f, -1.0f, c.what);
    }
}

TEST(LightProbeLookup, ProbeSetIndexAndRealtimeResults)
{
    LightProbeData data = MakeMesh(-2);
    ProbeSetRecord a, b, twin;
    a.hash[0] = 5;
    a.hash[1] = 1;
    a.firstProbe = 0;
    b.hash[0] = 2;
    b.hash[1] = ~0ull; // compared unsigned
    b.firstProbe = 2;
    twin = a;
    twin.firstProbe = 3;
    data.m_ProbeSets = {a, b, twin};
    ProbeSetIndex index;
    index.Rebuild(data);
    EXPECT_EQ(index.FindFirstProbe(a.hash), 0);
    EXPECT_EQ(index.FindFirstProbe(b.hash), 2);
    const uint64_t absent[2] = {5, 2};
    EXPECT_EQ(index.FindFirstProbe(absent), -1);

    static int notices = 0;
    notices = 0;
    void (*notice)() = [] { ++notices; };
    GetLightProbesUpdatedCallbacks().Register(notice);
    LightProbes probes;
    probes.GetData() = data;
    float results[4 * 27] = {};
    EXPECT_FALSE(SetLightProbeRealtimeResults(probes, results, 3));
    EXPECT_FALSE(SetLightProbeRealtimeResults(probes, nullptr, 4));
    EXPECT_EQ(probes.GetRealtimeResults(), nullptr);
    EXPECT_TRUE(SetLightProbeRealtimeResults(probes, results, 4));
    EXPECT_EQ(probes.GetRealtimeResults(), results);
    EXPECT_EQ(notices, 1);
    GetLightProbesUpdatedCallbacks().Unregister(notice);
}
