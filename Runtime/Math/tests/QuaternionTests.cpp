// Quaternion products, slerp, rotation helpers and Euler conversions.

#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Math/EulerAngles.h"
#include "Runtime/Math/FastMath.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/RotationHelpers.h"

namespace
{
const float kPi = 3.14159265f;
}

TEST(Quaternion, HamiltonProductAppliesRightOperandFirst)
{
    const Quaternionf rx = AxisAngleToQuaternion(Vector3f::xAxis, kPi / 2);
    const Quaternionf ry = AxisAngleToQuaternion(Vector3f::yAxis, kPi / 2);
    // ry·rx: x-rotation first. z -> -y under rx, then -y stays under ry.
    const Vector3f v = RotateVectorByQuat(ry * rx, Vector3f::zAxis);
    EXPECT_TRUE(CompareApproximately(v, Vector3f(0, -1, 0), 1e-6f));
    const Vector3f w = RotateVectorByQuat(ry, RotateVectorByQuat(rx, Vector3f::zAxis));
    EXPECT_TRUE(CompareApproximately(v, w, 1e-6f));
}

TEST(Quaternion, Slerp)
{
    const Quaternionf q(0.1825742f, 0.3651484f, 0.5477226f, 0.7302967f);
    for (float t : { 0.0f, 0.3f, 1.0f })
    {
        const Quaternionf r = Slerp(q, -q, t);
        EXPECT_TRUE(CompareApproximately(r, q, 1e-6f)) << t;
    }
    const Quaternionf a = Quaternionf::identity();
    const Quaternionf b = AxisAngleToQuaternion(Vector3f::zAxis, kPi / 2);
    const Quaternionf mid = Slerp(a, b, 0.5f);
    EXPECT_TRUE(CompareApproximately(mid, AxisAngleToQuaternion(Vector3f::zAxis, kPi / 4), 1e-6f));
    EXPECT_NEAR(AngularDistance(a, b), kPi / 2, 1e-6f);
    // Extrapolation is allowed: t is not clamped.
    EXPECT_TRUE(CompareApproximately(Slerp(a, b, 2.0f), AxisAngleToQuaternion(Vector3f::zAxis, kPi), 1e-5f));
}

TEST(RotationHelpers, FromTo)
{
    Matrix3x3f m;
    FromToRotation(Vector3f(1, 0, 0), Vector3f(-1, 0, 0), m);
    const float expected[9] = { -1, 0, 0, 0, 1, 0, 0, 0, -1 };
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(m[i], expected[i]) << i;
    EXPECT_EQ(FromToQuaternion(Vector3f(1, 0, 0), Vector3f(-1, 0, 0)), Quaternionf(0, 1, 0, 0));
    EXPECT_EQ(FromToQuaternion(Vector3f::zero, Vector3f(1, 0, 0)), Quaternionf::identity());

    const Vector3f pairs[][2] = {
        { { 1, 0, 0 }, { 0, 1, 0 } },
        { { 0, 0, 1 }, { 0.6f, 0, 0.8f } },
        { { 0.267261f, 0.534522f, 0.801784f }, { -0.267261f, -0.534522f, -0.801784f } },
    };
    for (const auto& p : pairs)
    {
        const Quaternionf q = FromToQuaternion(p[0], p[1]);
        EXPECT_TRUE(CompareApproximately(RotateVectorByQuat(q, p[0]), p[1], 1e-5f));
    }
}

TEST(RotationHelpers, LookRotation)
{
    Quaternionf q(9, 9, 9, 9);
    EXPECT_TRUE(LookRotationToQuaternion(Vector3f(0, 0, 1), Vector3f(0, 1, 0), q));
    EXPECT_EQ(q, Quaternionf::identity());

    Quaternionf untouched(9, 9, 9, 9);
    EXPECT_FALSE(LookRotationToQuaternion(Vector3f(0, 0, 1), Vector3f(0, 0, 1), untouched));
    EXPECT_EQ(untouched, Quaternionf(9, 9, 9, 9));
    EXPECT_FALSE(LookRotationToQuaternion(Vector3f::zero, Vector3f(0, 1, 0), untouched));
    Matrix3x3f m(5, 5, 5, 5, 5, 5, 5, 5, 5);
    EXPECT_FALSE(LookRotationToMatrix(Vector3f::zero, Vector3f(0, 1, 0), m));
    EXPECT_EQ(m.Get(0, 0), 1.0f);

    ASSERT_TRUE(LookRotationToQuaternion(Vector3f(1, 0, 0), Vector3f(0, 1, 0), q));
    EXPECT_TRUE(CompareApproximately(RotateVectorByQuat(q, Vector3f::zAxis), Vector3f(1, 0, 0), 1e-6f));
}

TEST(RotationHelpers, MoveRotateSlerpNormalize)
{
    EXPECT_EQ(MoveTowards(Vector3f::zero, Vector3f(10, 0, 0), 3), Vector3f(3, 0, 0));
    EXPECT_EQ(MoveTowards(Vector3f::zero, Vector3f(10, 0, 0), 10), Vector3f(10, 0, 0));
    EXPECT_EQ(MoveTowards(Vector3f::zero, Vector3f(10, 0, 0), 11), Vector3f(10, 0, 0));

    const Vector3f r = RotateTowards(Vector3f(1, 0, 0), Vector3f(0, 2, 0), 0.1f, 0.5f);
    EXPECT_NEAR(Magnitude(r), 1.5f, 1e-6f);
    EXPECT_NEAR(std::atan2(r.y, r.x), 0.1f, 1e-6f);
    EXPECT_EQ(r.z, 0.0f);

    const Vector3f s = Slerp(Vector3f(1, 0, 0), Vector3f(-1, 0, 0), 0.5f);
    EXPECT_TRUE(CompareApproximately(s, Vector3f(0, 0, -1), 1e-6f));
    EXPECT_EQ(Slerp(Vector3f(1, 0, 0), Vector3f(-1, 0, 0), 0.0f), Vector3f(1, 0, 0));
    EXPECT_TRUE(CompareApproximately(Slerp(Vector3f(2, 0, 0), Vector3f(0, 4, 0), 0.5f), Vector3f(2.1213203f, 2.1213203f, 0), 1e-5f));

    const Vector3f o = OrthoNormalVectorFast(Vector3f(1, 0, 0));
    EXPECT_EQ(o, Vector3f(0, 1, 0));
    EXPECT_TRUE(std::signbit(o.x));

    float inv = -1;
    EXPECT_EQ(NormalizeRobust(Vector3f(1e-7f, 0, 0), inv, 1e-6f), Vector3f(0, 1, 0));
    EXPECT_EQ(inv, 0.0f);
    const Vector3f n = NormalizeRobust(Vector3f(3, 4, 0), inv, 0.0f);
    EXPECT_FLOAT_EQ(n.x, 0.6f);
    EXPECT_FLOAT_EQ(n.y, 0.8f);
    EXPECT_EQ(n.z, 0.0f);
    EXPECT_FLOAT_EQ(inv, 0.2f);
    const Vector3f big = NormalizeRobust(Vector3f(-3e30f, 4e30f, 0), inv, 0.0f);
    EXPECT_FLOAT_EQ(big.x, -0.6f);
    EXPECT_FLOAT_EQ(big.y, 0.8f);
}

TEST(EulerAngles, RoundTripForEveryOrder)
{
    const Vector3f angles[] = { { 0.3f, -0.7f, 1.2f }, { -2.5f, 1.0f, 0.1f }, { 0.0f, 0.0f, 0.0f }, { 3.0f, -1.4f, -3.0f } };
    // Middle axis per order: Y, Z, Z, X, X, Y.
    const int middle[6] = { 1, 2, 2, 0, 0, 1 };
    for (int order = 0; order < 6; ++order)
    {
        for (Vector3f e : angles)
        {
            // Keep the middle angle inside (-π/2, π/2).
            const float m = e[middle[order]];
            e[middle[order]] = std::fabs(m) < 1.5f ? m : 0.5f;
            const Quaternionf q = EulerToQuaternion(e, order);
            const Vector3f back = QuaternionToEuler(q, order);
            EXPECT_TRUE(CompareApproximately(back, e, 1e-5f)) << "order " << order;
            const Vector4f vec = QuaternionToEulerVectorized(Vector4f(q.x, q.y, q.z, q.w), order);
            EXPECT_TRUE(CompareApproximately(Vector3f(vec.x, vec.y, vec.z), e, 1e-5f)) << "vectorised order " << order;
        }
    }
}

TEST(EulerAngles, OrdersComposeRotationsInTheirNamedOrder)
{
    const Vector3f e(0.4f, -0.9f, 1.3f);
    const Quaternionf qx = AxisAngleToQuaternion(Vector3f::xAxis, e.x);
    const Quaternionf qy = AxisAngleToQuaternion(Vector3f::yAxis, e.y);
    const Quaternionf qz = AxisAngleToQuaternion(Vector3f::zAxis, e.z);
    EXPECT_TRUE(CompareApproximately(EulerToQuaternion(e, kOrderXYZ), qz * qy * qx, 1e-6f));
    EXPECT_TRUE(CompareApproximately(EulerToQuaternion(e, kOrderZXY), qy * qx * qz, 1e-6f));
    EXPECT_TRUE(CompareApproximately(EulerToQuaternion(e, kOrderZYX), qx * qy * qz, 1e-6f));
    const Quaternionf half(0, std::sin(kPi / 4), 0, std::cos(kPi / 4));
    for (int order = 0; order < 6; ++order)
        EXPECT_TRUE(CompareApproximately(EulerToQuaternion(Vector3f(0, kPi / 2, 0), order), half, 1e-7f));
}

TEST(EulerAngles, GimbalAndInvalidOrders)
{
    const Quaternionf q(std::sin(kPi / 4), 0, 0, std::cos(kPi / 4));
    const Vector3f scalar = QuaternionToEuler(q, kOrderZXY);
    EXPECT_NEAR(scalar.x, kPi / 2, 1e-3f);
    EXPECT_EQ(scalar.y, 0.0f);
    EXPECT_EQ(scalar.z, 0.0f);
    const Vector4f vec = QuaternionToEulerVectorized(Vector4f(q.x, q.y, q.z, q.w), kOrderZXY);
    EXPECT_NEAR(vec.x, kPi / 2, 1e-3f);
    EXPECT_EQ(vec.y, 0.0f);
    EXPECT_EQ(vec.z, 0.0f);

    // Inside the gimbal case the scalar routine puts the combined angle on the last axis and
    // the vectorised one on the first; both describe the same rotation.
    const Quaternionf g = EulerToQuaternion(Vector3f(0.3f, kPi / 2, 0.0f), kOrderXYZ);
    const Vector3f gs = QuaternionToEuler(g, kOrderXYZ);
    const Vector4f gv = QuaternionToEulerVectorized(Vector4f(g.x, g.y, g.z, g.w), kOrderXYZ);
    EXPECT_EQ(gs.x, 0.0f);
    EXPECT_EQ(gv.z, 0.0f);
    EXPECT_TRUE(CompareApproximately(EulerToQuaternion(gs, kOrderXYZ), g, 1e-3f));
    EXPECT_TRUE(CompareApproximately(EulerToQuaternion(Vector3f(gv.x, gv.y, gv.z), kOrderXYZ), g, 1e-3f));

    for (int bad : { -1, 6, 99 })
    {
        EXPECT_EQ(EulerToQuaternion(Vector3f(1, 2, 3), bad), Quaternionf(0, 0, 0, 0));
        EXPECT_EQ(QuaternionToEuler(Quaternionf::identity(), bad), Vector3f::zero);
        EXPECT_EQ(QuaternionToEulerVectorized(Vector4f(0, 0, 0, 1), bad), Vector4f(0, 0, 0, 0));
    }
}

TEST(EulerAngles, PolynomialAtanIsOddAndAccurate)
{
    float worst = 0.0f;
    for (int i = 0; i <= 1000; ++i)
    {
        const float r = i / 1000.0f;
        worst = std::max(worst, (float)std::fabs(math_detail::PolyAtan(r) - std::atan((double)r)));
        EXPECT_EQ(math_detail::PolyAtan(-r), -math_detail::PolyAtan(r));
    }
    EXPECT_LT(worst, 1e-6f);
    EXPECT_NEAR(math_detail::PolyAtan(INFINITY), 1.5707964f, 0.0f);
}

TEST(FastMath, SinCosAgreesWithLibrary)
{
    for (float a = -20.0f; a <= 20.0f; a += 0.01f)
    {
        float s, c;
        FastSinCos(a, s, c);
        ASSERT_NEAR(s, std::sin(a), 4e-6f) << a;
        ASSERT_NEAR(c, std::cos(a), 4e-6f) << a;
    }
}
