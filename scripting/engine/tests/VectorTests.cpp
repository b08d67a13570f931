// vivov: own unit (its file-scope names clash with other test files in a batch)
// Vector value types: exact results of the fixed single-precision formulas.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/managed/Text.h"
#include "scripting/engine/Vector.h"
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
constexpr float kInf = std::numeric_limits<float>::infinity();
} // namespace

TEST(Vectors, LayoutsAndStatics)
{
    EXPECT_EQ(Managed::ClassOf<Vector3>()->GetValueSize(), 12u);
    EXPECT_EQ(Managed::ClassOf<Vector4>()->GetFullName(), "VivovEngine.Vector4");
    EXPECT_EQ(Managed::ClassOf<Vector3>()->GetFieldByName("z")->GetOffset(), 16u + 8u);
    EXPECT_TRUE(Vector3::forward().Equals(Vector3(0, 0, 1)));
    EXPECT_TRUE(Vector3::back().Equals(Vector3(0, 0, -1)));
    EXPECT_TRUE(Vector2::left().Equals(Vector2(-1, 0)));
    EXPECT_EQ(Vector3::negativeInfinity().y, -kInf);
    EXPECT_TRUE(Vector2Int::down().Equals(Vector2Int(0, -1)));
}

TEST(Vectors, NormalizationTreatsShortVectorsAsZero)
{
    struct Row
    {
        Vector3 in;
        Vector3 out;
    };
    const Row rows[] = {
        {{0, 1E-06f, 0}, {0, 0, 0}},
        {{0, 0, 0}, {0, 0, 0}},
        {{0, 0, 1E-05f}, {0, 0, 0}},      // exactly the threshold: still zero
        {{0, 0, 2E-05f}, {0, 0, 1}},
        {{3, 0, 4}, {0.6f, 0, 0.8f}},
        {{0, -5, 0}, {0, -1, 0}},
    };
    for (const Row& r : rows)
    {
        EXPECT_TRUE(Vector3::Normalize(r.in).Equals(r.out)) << r.in.x << "," << r.in.y << "," << r.in.z;
        Vector3 v = r.in;
        v.Normalize();
        EXPECT_TRUE(v.Equals(r.out));
    }
    EXPECT_TRUE(Vector2(3, 4).normalized().Equals(Vector2(0.6f, 0.8f)));
    EXPECT_TRUE(Vector4(0, 0, 0, 1E-06f).normalized().Equals(Vector4::zero()));
}

TEST(Vectors, TolerantEqualityAgainstExactEquals)
{
    Vector3 a(1, 2, 3);
    Vector3 b(1, 2, 3.000001f);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a.Equals(b));
    EXPECT_FALSE(Vector3(0, 0, 0) == Vector3(0, 0, 1E-05f)); // 1E-10 is not below 9.9999994E-11
    EXPECT_TRUE(Vector3(0, 0, 0) == Vector3(0, 0, 9E-06f));
    EXPECT_FALSE(Vector3(kNaN, 0, 0) == Vector3(kNaN, 0, 0));
    EXPECT_TRUE(Vector3(kNaN, 0, 0).Equals(Vector3(kNaN, 0, 0)));
    EXPECT_TRUE(Vector3(-0.0f, 0, 0).Equals(Vector3(0, 0, 0)));
    EXPECT_TRUE(Vector2(1, 1) != Vector2(1, 1.001f));
    EXPECT_TRUE(Vector4(1, 2, 3, 4) == Vector4(1, 2, 3, 4.000001f));
    // The object form: false for null and for other boxed types.
    EXPECT_TRUE(a.Equals(Managed::Box(a)));
    EXPECT_FALSE(a.Equals(static_cast<Managed::ManagedObject*>(nullptr)));
    EXPECT_FALSE(a.Equals(Managed::Box(Vector4(1, 2, 3, 0))));
}

TEST(Vectors, HashesCombineComponentBitPatterns)
{
    const int32_t one = static_cast<int32_t>(Bits(1.0f));
    const int32_t two = static_cast<int32_t>(Bits(2.0f));
    const int32_t three = static_cast<int32_t>(Bits(3.0f));
    const int32_t four = static_cast<int32_t>(Bits(4.0f));
    EXPECT_EQ(Vector2(1, 2).GetHashCode(), one ^ (two << 2));
    EXPECT_EQ(Vector3(1, 2, 3).GetHashCode(), one ^ (two << 2) ^ (three >> 2));
    EXPECT_EQ(Vector4(1, 2, 3, 4).GetHashCode(), one ^ (two << 2) ^ (three >> 2) ^ (four >> 1));
    // +0 and -0 hash alike; a negative component shifts arithmetically.
    EXPECT_EQ(Vector3(-0.0f, 0, 0).GetHashCode(), 0);
    const int32_t minusOne = static_cast<int32_t>(Bits(-1.0f));
    EXPECT_EQ(Vector3(0, 0, -1).GetHashCode(), minusOne >> 2);
    EXPECT_LT(Vector3(0, 0, -1).GetHashCode(), 0);
    EXPECT_EQ(Vector3Int(1, 2, 3).GetHashCode(), 0x30000021);
    EXPECT_EQ(Vector2Int(5, 3).GetHashCode(), 5 ^ 12);
}

TEST(Vectors, IntegerVectorsWrap)
{
    EXPECT_LT(Vector2Int(46341, 0).sqrMagnitude(), 0);
    EXPECT_TRUE(std::isnan(Vector2Int(46341, 0).magnitude()));
    EXPECT_EQ(Vector3Int(1, 2, 2).magnitude(), 3.0f);
    EXPECT_TRUE(Vector3Int(1, 2, 3) == Vector3Int(1, 2, 3));
    EXPECT_FALSE(Vector2Int(1, 2).Equals(Managed::Box(Vector3Int(1, 2, 0))));
    EXPECT_EQ(Managed::ToUTF8(Vector3Int(1, -2, 3).ToString()), "(1, -2, 3)");
}

TEST(Vectors, MoveTowardsAngleClampProjectReflect)
{
    EXPECT_TRUE(Vector3::MoveTowards({0, 0, 0}, {10, 0, 0}, 3).Equals(Vector3(3, 0, 0)));
    EXPECT_TRUE(Vector3::MoveTowards({0, 0, 0}, {10, 0, 0}, 20).Equals(Vector3(10, 0, 0)));
    EXPECT_TRUE(Vector3::MoveTowards({5, 5, 5}, {5, 5, 5}, 0).Equals(Vector3(5, 5, 5)));
    EXPECT_TRUE(Vector3::MoveTowards({0, 0, 0}, {10, 0, 0}, -2).Equals(Vector3(-2, 0, 0)));
    EXPECT_TRUE(Vector2::MoveTowards({1, 1}, {1, 1}, -1).Equals(Vector2(1, 1)));

    EXPECT_EQ(Vector3::Angle({1, 0, 0}, {0, 1, 0}), 90.0f);
    EXPECT_EQ(Vector3::Angle({1, 0, 0}, {0, 0, 0}), 0.0f);
    EXPECT_EQ(Vector2::Angle({1, 0}, {-1, 0}), 180.0f);
    EXPECT_EQ(Vector3::Angle({2, 0, 0}, {3, 0, 0}), 0.0f);

    EXPECT_TRUE(Vector2::ClampMagnitude({3, 4}, 5).Equals(Vector2(3, 4)));
    Vector2 clamped = Vector2::ClampMagnitude({3, 4}, 2.5f);
    EXPECT_TRUE(clamped == Vector2(1.5f, 2.0f));
    EXPECT_FLOAT_EQ(clamped.x, 1.5f);

    EXPECT_TRUE(Vector3::Project({1, 2, 3}, {0, 0, 0}).Equals(Vector3::zero()));
    EXPECT_TRUE(Vector3::Project({1, 2, 3}, {0, 2, 0}).Equals(Vector3(0, 2, 0)));
    EXPECT_TRUE(Vector3::Reflect({1, -1, 0}, {0, 1, 0}).Equals(Vector3(1, 1, 0)));
}

TEST(Vectors, LerpClampsTAndMinMaxFollowMathf)
{
    Vector3 a(1, 2, 3);
    Vector3 b(5, 6, 7);
    EXPECT_TRUE(Vector3::Lerp(a, b, -1).Equals(a));
    EXPECT_TRUE(Vector3::Lerp(a, b, 2).Equals(Vector3::Lerp(a, b, 1)));
    EXPECT_TRUE(Vector3::Lerp(a, b, 0.5f).Equals(Vector3(3, 4, 5)));
    // Mathf.Min(a, b) is a < b ? a : b, so a NaN on the right wins.
    Vector2 m = Vector2::Min({kNaN, 1}, {0, kNaN});
    EXPECT_EQ(m.x, 0.0f);
    EXPECT_TRUE(std::isnan(m.y));
}

TEST(Vectors, IndexersRaiseOutsideTheirRange)
{
    Vector2 v2(1, 2);
    Vector4 v4(1, 2, 3, 4);
    EXPECT_EQ(v2[1], 2.0f);
    EXPECT_EQ(v4[3], 4.0f);
    EXPECT_EQ(ExceptionClassName(CatchScriptException([&] { (void)v2[2]; })), "System.IndexOutOfRangeException");
    EXPECT_EQ(ExceptionClassName(CatchScriptException([&] { (void)v4[-1]; })), "System.IndexOutOfRangeException");
    Vector3 v3(1, 2, 3);
    EXPECT_EQ(ExceptionClassName(CatchScriptException([&] { v3.SetItem(3, 9); })), "System.IndexOutOfRangeException");
    EXPECT_TRUE(v3.Equals(Vector3(1, 2, 3)));
    v3.SetItem(2, 9);
    EXPECT_EQ(v3.z, 9.0f);
}

TEST(Vectors, TextForms)
{
    EXPECT_EQ(Managed::ToUTF8(Vector2(1.25f, -2).ToString()), "(1.3, -2.0)");
    EXPECT_EQ(Managed::ToUTF8(Vector3(0.04f, 1, 2).ToString()), "(0.0, 1.0, 2.0)");
    EXPECT_EQ(Managed::ToUTF8(Vector4(1, 2, 3, 4).ToString()), "(1.0, 2.0, 3.0, 4.0)");
}

TEST(Vectors, SlerpAndRotateTowardsGoThroughTheEngine)
{
    // The engine clamps t for Slerp.
    EXPECT_TRUE(Vector3::Slerp({1, 0, 0}, {0, 1, 0}, 2).Equals(Vector3::Slerp({1, 0, 0}, {0, 1, 0}, 1)));
    Vector3 half = Vector3::Slerp({1, 0, 0}, {0, 1, 0}, 0.5f);
    EXPECT_NEAR(half.x, 0.70710677f, 1E-06f);
    EXPECT_NEAR(half.y, 0.70710677f, 1E-06f);
    Vector3 turned = Vector3::RotateTowards({1, 0, 0}, {0, 1, 0}, 3.14159274f / 2, 0);
    EXPECT_TRUE(turned == Vector3(0, 1, 0));
}
