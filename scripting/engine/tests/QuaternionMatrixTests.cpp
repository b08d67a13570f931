// vivov: own unit (its file-scope names clash with other test files in a batch)
// Rotations and matrices: script-side formulas and the engine's Euler, interpolation and builders.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/managed/Text.h"
#include "scripting/engine/Quaternion.h"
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
} // namespace

TEST(Quaternions, ProductAndRotationFollowTheWrittenFormulas)
{
    Quaternion a(1, 2, 3, 4);
    Quaternion b(5, 6, 7, 8);
    Quaternion p = a * b;
    EXPECT_TRUE(p.Equals(Quaternion(4 * 5 + 1 * 8 + 2 * 7 - 3 * 6, 4 * 6 + 2 * 8 + 3 * 5 - 1 * 7,
                                    4 * 7 + 3 * 8 + 1 * 6 - 2 * 5, 4 * 8 - 1 * 5 - 2 * 6 - 3 * 7)));
    Vector3 v(1, 2, 3);
    EXPECT_TRUE((Quaternion::identity() * v).Equals(v));
    // A quarter turn about y takes +x to -z.
    Quaternion y90(0, 0.70710677f, 0, 0.70710677f);
    EXPECT_TRUE((y90 * Vector3(1, 0, 0)) == Vector3(0, 0, -1));
    // Not normalized first: a scaled rotation scales the vector.
    EXPECT_TRUE((Quaternion(0, 0, 0, 2) * Vector3(1, 0, 0)).Equals(Vector3(1, 0, 0)));
}

TEST(Quaternions, EqualityAngleAndNormalize)
{
    Quaternion q = Quaternion::Euler(10, 20, 30);
    Quaternion minusQ(-q.x, -q.y, -q.z, -q.w);
    EXPECT_FALSE(q == minusQ);
    EXPECT_EQ(Quaternion::Angle(q, minusQ), 0.0f);
    EXPECT_EQ(Quaternion::Angle(q, q), 0.0f);
    EXPECT_NEAR(Quaternion::Angle(Quaternion::identity(), Quaternion::Euler(0, 90, 0)), 90.0f, 1E-04f);
    EXPECT_TRUE(Quaternion::Normalize(Quaternion(0, 0, 0, 0)).Equals(Quaternion::identity()));
    EXPECT_TRUE(Quaternion::Normalize(Quaternion(0, 0, 0, 2)).Equals(Quaternion(0, 0, 0, 1)));
    EXPECT_EQ(Quaternion(1, 2, 3, 4).GetHashCode(),
              static_cast<int32_t>(Bits(1)) ^ (static_cast<int32_t>(Bits(2)) << 2) ^
                  (static_cast<int32_t>(Bits(3)) >> 2) ^ (static_cast<int32_t>(Bits(4)) >> 1));
    EXPECT_TRUE(q.Equals(Managed::Box(q)));
    EXPECT_EQ(Managed::ToUTF8(Quaternion(0, 0.5f, -1, 1).ToString()), "(0.00000, 0.50000, -1.00000, 1.00000)");
    EXPECT_FALSE(q.Equals(Managed::Box(Vector4(q.x, q.y, q.z, q.w))));
}

TEST(Quaternions, EulerAnglesRoundTripAndWrap)
{
    EXPECT_TRUE(Quaternion::Euler(0, 0, 0) == Quaternion::identity());
    Vector3 e = Quaternion::Euler(0, 90, 0).eulerAngles();
    EXPECT_NEAR(e.x, 0.0f, 1E-03f);
    EXPECT_NEAR(e.y, 90.0f, 1E-03f);
    EXPECT_NEAR(e.z, 0.0f, 1E-03f);
    // Euler order: about z first, then x, then y.
    Quaternion composed = Quaternion::Euler(0, 30, 0) * Quaternion::Euler(20, 0, 0) * Quaternion::Euler(0, 0, 10);
    EXPECT_TRUE(Quaternion::Euler(20, 30, 10) == composed);

    struct Row
    {
        float in;
        float out;
    };
    // Values just below 0 and just below 360 (within 0.0057 degrees) are left alone.
    const Row rows[] = {{-0.001f, -0.001f},          {-0.01f, -0.01f + 360.0f}, {359.994f, 359.994f},
                        {359.995f, 359.995f - 360.0f}, {180.0f, 180.0f},          {-90.0f, 270.0f}};
    for (const Row& r : rows)
    {
        Vector3 w = Quaternion::Internal_MakePositive(Vector3(r.in, r.in, r.in));
        EXPECT_FLOAT_EQ(w.x, r.out) << r.in;
        EXPECT_EQ(w.x, w.z);
    }
}

TEST(Quaternions, RotateTowardsAndEngineCalls)
{
    Quaternion a = Quaternion::Euler(0, 10, 0);
    Quaternion b = Quaternion::Euler(0, 70, 0);
    EXPECT_TRUE(Quaternion::RotateTowards(a, b, 0) == a);
    EXPECT_TRUE(Quaternion::RotateTowards(a, a, 10).Equals(a));
    EXPECT_NEAR(Quaternion::Angle(a, Quaternion::RotateTowards(a, b, 15)), 15.0f, 1E-02f);
    EXPECT_TRUE(Quaternion::RotateTowards(a, b, 1000) == b);

    EXPECT_TRUE(Quaternion::Inverse(Quaternion(1, 2, 3, 4)).Equals(Quaternion(-1, -2, -3, 4)));
    EXPECT_TRUE(Quaternion::AngleAxis(90, Vector3(0, 0, 0)).Equals(Quaternion::identity()));
    EXPECT_TRUE(Quaternion::AngleAxis(90, Vector3(0, 2, 0)) == Quaternion::Euler(0, 90, 0));
    EXPECT_TRUE(Quaternion::Slerp(a, b, 5) == b);
    EXPECT_TRUE(Quaternion::Lerp(a, b, -5) == a);
    EXPECT_TRUE(Quaternion::LookRotation(Vector3(1, 0, 0)) == Quaternion::Euler(0, 90, 0));
    EXPECT_TRUE(Quaternion::FromToRotation(Vector3(0, 0, 1), Vector3(1, 0, 0)) == Quaternion::Euler(0, 90, 0));
    {
        EngineApiLogCapture capture;
        EXPECT_TRUE(Quaternion::LookRotation(Vector3(0, 0, 0)).Equals(Quaternion::identity()));
        ASSERT_EQ(capture.Entries().size(), 1u);
        EXPECT_EQ(capture.Entries()[0].message, "Look rotation viewing vector is zero");
    }
}

TEST(Matrices, ColumnsProductsAndTransforms)
{
    Matrix4x4 m(Vector4(1, 2, 3, 4), Vector4(5, 6, 7, 8), Vector4(9, 10, 11, 12), Vector4(13, 14, 15, 16));
    EXPECT_EQ(m.m10, 2.0f);
    EXPECT_EQ(m.m01, 5.0f);
    EXPECT_TRUE(m.GetColumn(2).Equals(Vector4(9, 10, 11, 12)));
    EXPECT_EQ(ExceptionClassName(CatchScriptException([&] { m.GetColumn(4); })), "System.IndexOutOfRangeException");

    EXPECT_TRUE((Matrix4x4::identity() * m).Equals(m));
    Matrix4x4 sq = m * m;
    EXPECT_EQ(sq.m00, 1.0f * 1 + 5.0f * 2 + 9.0f * 3 + 13.0f * 4);
    EXPECT_EQ(sq.m23, 3.0f * 13 + 7.0f * 14 + 11.0f * 15 + 15.0f * 16);

    Vector3 v(1, 2, 3);
    EXPECT_TRUE(Matrix4x4::identity().MultiplyPoint(v).Equals(v));
    Matrix4x4 t = Matrix4x4::TRS(Vector3(10, 0, 0), Quaternion::identity(), Vector3(2, 2, 2));
    EXPECT_TRUE(t.MultiplyPoint3x4(v).Equals(Vector3(12, 4, 6)));
    EXPECT_TRUE(t.MultiplyVector(v).Equals(Vector3(2, 4, 6)));
    EXPECT_TRUE(t.lossyScale().Equals(Vector3(2, 2, 2)));
    Matrix4x4 mirrored = Matrix4x4::TRS(Vector3::zero(), Quaternion::identity(), Vector3(-3, 1, 1));
    EXPECT_TRUE(mirrored.lossyScale().Equals(Vector3(-3, 1, 1)));

    // No guard against w == 0.
    Matrix4x4 flat = Matrix4x4::identity();
    flat.m33 = 0;
    Vector3 p = flat.MultiplyPoint(Vector3(1, 0, 0));
    EXPECT_TRUE(std::isinf(p.x));
    EXPECT_TRUE(std::isnan(p.y));

    Matrix4x4 ortho = Matrix4x4::Ortho(-1, 1, -1, 1, 0.1f, 100);
    EXPECT_EQ(ortho.m00, 1.0f);
    EXPECT_EQ(ortho.m33, 1.0f);
}

TEST(Matrices, EqualsHashAndText)
{
    Matrix4x4 a = Matrix4x4::identity();
    Matrix4x4 b = Matrix4x4::identity();
    EXPECT_TRUE(a.Equals(b));
    b.m32 = 1E-07f;
    EXPECT_FALSE(a.Equals(b));
    EXPECT_TRUE(a.Equals(Managed::Box(a)));
    EXPECT_FALSE(a.Equals(static_cast<Managed::ManagedObject*>(nullptr)));
    int32_t h = a.GetColumn(0).GetHashCode() ^ (a.GetColumn(1).GetHashCode() << 2) ^
                (a.GetColumn(2).GetHashCode() >> 2) ^ (a.GetColumn(3).GetHashCode() >> 1);
    EXPECT_EQ(a.GetHashCode(), h);
    Matrix4x4 rows(Vector4(1, 0, 0, 0), Vector4(2, 1, 0, 0), Vector4(0, 0, 1, 0), Vector4(0, 0, 0, 1));
    std::string text = Managed::ToUTF8(rows.ToString());
    EXPECT_EQ(text.substr(0, text.find('\n')), "1.00000\t2.00000\t0.00000\t0.00000");
    EXPECT_TRUE(Matrix4x4::zero().Equals(Matrix4x4(Vector4::zero(), Vector4::zero(), Vector4::zero(), Vector4::zero())));
}
