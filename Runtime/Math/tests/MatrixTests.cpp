// Matrix builders, inverses, scale classification and quaternion/matrix conversion.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"

namespace
{
Matrix4x4f Diag(float a, float b, float c)
{
    Matrix4x4f m;
    m.SetScale(Vector3f(a, b, c));
    return m;
}

bool IsAllZero(const Matrix4x4f& m)
{
    for (float f : m.m_Data)
        if (f != 0.0f)
            return false;
    return true;
}

bool SignBitSet(float f) { return std::signbit(f); }
} // namespace

TEST(Matrix4x4, StorageIsColumnMajor)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(1, 2, 3));
    EXPECT_EQ(m.m_Data[12], 1.0f);
    EXPECT_EQ(m.m_Data[13], 2.0f);
    EXPECT_EQ(m.m_Data[14], 3.0f);
    EXPECT_EQ(m.Get(0, 3), 1.0f);
    Vector3f p = m.MultiplyPoint3(Vector3f(1, 1, 1));
    EXPECT_EQ(p, Vector3f(2, 3, 4));
}

TEST(Matrix4x4, ProjectionBuilders)
{
    Matrix4x4f o;
    o.SetOrtho(-1, 1, -1, 1, -1, 1);
    EXPECT_EQ(o.Get(0, 0), 1.0f);
    EXPECT_EQ(o.Get(1, 1), 1.0f);
    EXPECT_EQ(o.Get(3, 3), 1.0f);
    EXPECT_EQ(o.Get(2, 2), -1.0f);
    for (int r = 0; r < 3; ++r)
    {
        EXPECT_EQ(o.Get(r, 3), 0.0f);
        EXPECT_TRUE(SignBitSet(o.Get(r, 3))) << "row " << r;
    }

    Matrix4x4f p;
    p.SetPerspective(90, 1, 1, 3);
    EXPECT_NEAR(p.Get(0, 0), 1.0f, 1e-6f);
    EXPECT_NEAR(p.Get(1, 1), 1.0f, 1e-6f);
    EXPECT_EQ(p.Get(2, 2), -2.0f);
    EXPECT_EQ(p.Get(2, 3), -3.0f);
    EXPECT_EQ(p.Get(3, 2), -1.0f);
    EXPECT_EQ(p.Get(3, 3), 0.0f);

    // Depth range rewrite keeps the kind of projection.
    Matrix4x4f p2 = p;
    p2.AdjustDepthRange(2, 10);
    Matrix4x4f ref;
    ref.SetPerspective(90, 1, 2, 10);
    EXPECT_FLOAT_EQ(p2.Get(2, 2), ref.Get(2, 2));
    EXPECT_FLOAT_EQ(p2.Get(2, 3), ref.Get(2, 3));
    EXPECT_EQ(p2.Get(0, 0), p.Get(0, 0));
    Matrix4x4f o2 = o;
    o2.AdjustDepthRange(2, 10);
    Matrix4x4f oref;
    oref.SetOrtho(-1, 1, -1, 1, 2, 10);
    EXPECT_EQ(o2.Get(2, 2), oref.Get(2, 2));
    EXPECT_EQ(o2.Get(2, 3), oref.Get(2, 3));
}

TEST(Matrix4x4, InPlaceOperationsMatchProducts)
{
    Matrix4x4f a;
    a.SetTRS(Vector3f(1, 2, 3), Quaternionf(0.1825742f, 0.3651484f, 0.5477226f, 0.7302967f), Vector3f(2, 3, 4));
    Matrix4x4f t, s;
    t.SetTranslate(Vector3f(5, 6, 7));
    s.SetScale(Vector3f(0.5f, 2, 3));
    Matrix4x4f viaTranslate = a;
    viaTranslate.Translate(Vector3f(5, 6, 7));
    EXPECT_TRUE(CompareApproximately(viaTranslate, a * t, 1e-5f));
    Matrix4x4f viaScale = a;
    viaScale.Scale(Vector3f(0.5f, 2, 3));
    EXPECT_TRUE(CompareApproximately(viaScale, a * s, 1e-6f));

    Matrix4x4f aliased = a;
    aliased *= aliased;
    EXPECT_TRUE(CompareApproximately(aliased, a * a, 0.0f));

    Matrix4x4f affine;
    MultiplyMatrices3x4(a, t, affine);
    EXPECT_TRUE(CompareApproximately(affine, a * t, 1e-5f));

    Matrix4x4f tr, trInv;
    const Quaternionf q(0.1825742f, 0.3651484f, 0.5477226f, 0.7302967f);
    tr.SetTR(Vector3f(1, -2, 3), q);
    trInv.SetTRInverse(Vector3f(1, -2, 3), q);
    EXPECT_TRUE(CompareApproximately(tr * trInv, Matrix4x4f::identity, 1e-5f));

    Matrix4x4f tp = a;
    tp.Transpose();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(tp.Get(r, c), a.Get(c, r));
}

TEST(Matrix4x4, FullInverse)
{
    struct Case
    {
        const char* name;
        float data[16];
        bool ok;
    };
    const Case cases[] = {
        { "identity", { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 }, true },
        { "zero first column", { 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 2, 3, 5, 7 }, false },
        { "zero e00 needs pivoting", { 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 2, 0, 3, 4, 5, 1 }, true },
        { "general", { 2, 1, 0, 1, 0, 3, 1, 0, 1, 0, 4, 2, 5, 1, 2, 6 }, true },
        { "rank deficient", { 1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 1, 1, 0, 1, 0 }, false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Matrix4x4f in(c.data), out;
        EXPECT_EQ(InvertMatrix4x4Full(in, out), c.ok);
        if (c.ok)
            EXPECT_TRUE(CompareApproximately(in * out, Matrix4x4f::identity, 1e-5f));
        else
            EXPECT_TRUE(IsAllZero(out));
        // In place gives the same bits.
        Matrix4x4f inPlace = in;
        InvertMatrix4x4Full(inPlace, inPlace);
        EXPECT_EQ(std::memcmp(inPlace.m_Data, out.m_Data, sizeof(out.m_Data)), 0);
    }
}

TEST(Matrix4x4, AffineInverseThresholdIsOnSquaredDeterminant)
{
    Matrix4x4f out;
    EXPECT_FALSE(InvertMatrix3DAffine(Diag(1e-5f, 1e-5f, 1e-5f), out));
    EXPECT_TRUE(IsAllZero(out));
    EXPECT_TRUE(InvertMatrix3DAffine(Diag(1e-4f, 1e-4f, 1e-4f), out));
    EXPECT_NEAR(out.Get(0, 0), 1e4f, 1.0f);

    Matrix4x4f m;
    m.SetTRS(Vector3f(3, -1, 2), Quaternionf(0.5f, 0.5f, 0.5f, 0.5f), Vector3f(2, 1, 0.5f));
    ASSERT_TRUE(InvertMatrix3DAffine(m, out));
    EXPECT_TRUE(CompareApproximately(m * out, Matrix4x4f::identity, 1e-5f));
}

TEST(Matrix4x4, Determinant)
{
    EXPECT_EQ(Diag(2, 3, 4).GetDeterminant(), 24.0f);
    const float d[16] = { 2, 1, 0, 1, 0, 3, 1, 0, 1, 0, 4, 2, 5, 1, 2, 6 };
    Matrix4x4f m(d), inv;
    ASSERT_TRUE(InvertMatrix4x4Full(m, inv));
    EXPECT_NEAR(m.GetDeterminant() * inv.GetDeterminant(), 1.0f, 1e-5f);
    Matrix4x4f swapped = Matrix4x4f::identity;
    swapped.Get(0, 0) = 0; swapped.Get(1, 1) = 0; swapped.Get(0, 1) = 1; swapped.Get(1, 0) = 1;
    EXPECT_EQ(swapped.GetDeterminant(), -1.0f);
}

TEST(Matrix4x4, ScaleClassification)
{
    struct Case
    {
        Vector3f diag;
        MatrixScaleClass expected;
    };
    const Case cases[] = {
        { { 1, 1, 1.0004f }, kNoScale },
        { { 1, 1, 1.0009f }, kUniformScale },
        { { 2, 2, 2 }, kUniformScale },
        { { 1, 1, 2 }, kNonUniformScale },
        { { 1, 0, 1 }, kNonUniformScale },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassifyMatrixScale(Diag(c.diag.x, c.diag.y, c.diag.z), 1e-3f), c.expected)
            << c.diag.x << " " << c.diag.y << " " << c.diag.z;

    EXPECT_EQ(GetLossyScale(Diag(-2, 3, 4)), Vector3f(-2, 3, 4));
    EXPECT_EQ(GetLossyScale(Diag(2, -3, 4)), Vector3f(-2, 3, 4));
    EXPECT_EQ(GetLossyScale(Diag(2, 3, 4)), Vector3f(2, 3, 4));
}

TEST(Matrix4x4, TransformPointsHonourByteStrides)
{
    struct Vertex
    {
        Vector3f pos;
        float uv[2];
    };
    Vertex verts[3] = { { { 1, 0, 0 }, {} }, { { 0, 1, 0 }, {} }, { { 0, 0, 1 }, {} } };
    Matrix4x4f m;
    m.SetTRS(Vector3f(10, 20, 30), Quaternionf::identity(), Vector3f(2, 2, 2));
    Vector3f out3x4[3], out3x3[3];
    TransformPoints3x4(m, &verts[0].pos, sizeof(Vertex), out3x4, sizeof(Vector3f), 3);
    TransformPoints3x3(m, &verts[0].pos, sizeof(Vertex), out3x3, sizeof(Vector3f), 3);
    EXPECT_EQ(out3x4[0], Vector3f(12, 20, 30));
    EXPECT_EQ(out3x4[2], Vector3f(10, 20, 32));
    EXPECT_EQ(out3x3[1], Vector3f(0, 2, 0));
}

TEST(Matrix3x3, InvertFailureLeavesZeros)
{
    Matrix3x3f m(1, 2, 3, 2, 4, 6, 0, 1, 1);
    EXPECT_FALSE(m.Invert());
    for (float f : m.m_Data)
        EXPECT_EQ(f, 0.0f);

    Matrix3x3f r(2, 0, 0, 0, 4, 0, 1, 0, 1);
    Matrix3x3f inv = r;
    ASSERT_TRUE(inv.Invert());
    Matrix3x3f prod = r;
    prod *= inv;
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(prod[i], Matrix3x3f::identity[i], 1e-6f);
    EXPECT_EQ(r.GetDeterminant(), 8.0f);
}

TEST(QuaternionMatrix, ConversionRoundTripsAndBranches)
{
    // 180° about y: non-trace branch with i = 1.
    Matrix3x3f half(-1, 0, 0, 0, 1, 0, 0, 0, -1);
    Quaternionf q;
    MatrixToQuaternion(half, q);
    EXPECT_EQ(q, Quaternionf(0, 1, 0, 0));

    const Quaternionf samples[] = {
        Quaternionf::identity(),
        Quaternionf(0.1825742f, 0.3651484f, 0.5477226f, 0.7302967f),
        Quaternionf(0.7071068f, 0, 0, -0.7071068f),
        Quaternionf(0.5f, -0.5f, 0.5f, 0.5f),
        Quaternionf(0, 0, 1, 0),
    };
    for (const Quaternionf& s : samples)
    {
        Matrix4x4f m;
        QuaternionToMatrix(s, m);
        Quaternionf back;
        MatrixToQuaternion(m, back);
        EXPECT_TRUE(CompareApproximately(back, s, 1e-6f)) << s.x << " " << s.y << " " << s.z << " " << s.w;
        // The matrix rotates like the quaternion.
        const Vector3f v(0.3f, -1.2f, 2.0f);
        EXPECT_TRUE(CompareApproximately(m.MultiplyVector3(v), RotateVectorByQuat(s, v), 1e-5f));
    }
}
