// Pseudo-inverse through the 3x3 singular value decomposition.

#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/PseudoInverse.h"

namespace
{
struct M3
{
    float m[3][3]; // [row][col]
};

void ToColumns(const M3& in, Vector4f cols[3])
{
    for (int c = 0; c < 3; ++c)
        cols[c] = Vector4f(in.m[0][c], in.m[1][c], in.m[2][c], 7.0f);
}

void ExpectColumns(const Vector4f cols[3], const M3& expected, float tol)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(cols[c][r], expected.m[r][c], tol) << "row " << r << " col " << c;
}
} // namespace

TEST(PseudoInverse, DiagonalAndSingularCases)
{
    struct Case
    {
        M3 in, expected;
        float tol;
    };
    const Case cases[] = {
        { { { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } } }, { { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } } }, 1e-5f },
        { { { { 2, 0, 0 }, { 0, 0, 0 }, { 0, 0, 0 } } }, { { { 0.5f, 0, 0 }, { 0, 0, 0 }, { 0, 0, 0 } } }, 1e-5f },
        { { { { 1, 0, 0 }, { 0, 1e-7f, 0 }, { 0, 0, 1 } } }, { { { 1, 0, 0 }, { 0, 0, 0 }, { 0, 0, 1 } } }, 1e-5f },
        { { { { 1, 0, 0 }, { 0, 1e-5f, 0 }, { 0, 0, 1 } } }, { { { 1, 0, 0 }, { 0, 1e5f, 0 }, { 0, 0, 1 } } }, 5.0f },
        { { { { 0, 0, 0 }, { 0, 0, 0 }, { 0, 0, 0 } } }, { { { 0, 0, 0 }, { 0, 0, 0 }, { 0, 0, 0 } } }, 0.0f },
        { { { { 0, 3, 0 }, { 0, 0, 0 }, { 0, 0, 0 } } }, { { { 0, 0, 0 }, { 1.0f / 3, 0, 0 }, { 0, 0, 0 } } }, 1e-5f },
    };
    for (const Case& c : cases)
    {
        Vector4f in[3], out[3];
        ToColumns(c.in, in);
        PseudoInverse3x3(in, out);
        ExpectColumns(out, c.expected, c.tol);
    }
}

TEST(PseudoInverse, WellConditionedMatchesInverse)
{
    const M3 samples[] = {
        { { { 2, 1, 0 }, { -1, 3, 1 }, { 0.5f, 0, 4 } } },
        { { { 0, 1, 0 }, { 1, 0, 0 }, { 0, 0, -2 } } },
        { { { 1, 2, 3 }, { 0, 1, 4 }, { 5, 6, 0 } } },
    };
    for (const M3& s : samples)
    {
        Matrix3x3f m(s.m[0][0], s.m[0][1], s.m[0][2], s.m[1][0], s.m[1][1], s.m[1][2], s.m[2][0], s.m[2][1], s.m[2][2]);
        ASSERT_TRUE(m.Invert());
        M3 expected;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                expected.m[r][c] = m.Get(r, c);
        Vector4f in[3], out[3];
        ToColumns(s, in);
        PseudoInverse3x3(in, out);
        ExpectColumns(out, expected, 1e-4f);
        EXPECT_EQ(out[0].w, 0.0f);
    }
}

TEST(PseudoInverse, RankDeficientIsFiniteBestFit)
{
    // Rank 2: the pseudo-inverse satisfies A·A⁺·A = A.
    const M3 a = { { { 1, 2, 3 }, { 2, 4, 6 }, { 1, 0, 1 } } };
    Vector4f in[3], out[3];
    ToColumns(a, in);
    PseudoInverse3x3(in, out);
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
        {
            ASSERT_TRUE(std::isfinite(out[c][r]));
            float sum = 0.0f;
            for (int k = 0; k < 3; ++k)
            {
                float ap = 0.0f; // (A·A⁺)(r, k)
                for (int j = 0; j < 3; ++j)
                    ap += a.m[r][j] * out[k][j];
                sum += ap * a.m[k][c];
            }
            EXPECT_NEAR(sum, a.m[r][c], 1e-3f);
        }
    }
}
