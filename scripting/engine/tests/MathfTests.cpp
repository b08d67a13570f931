// vivov: own unit (its file-scope names clash with other test files in a batch)
// Mathf and Random: rounding, clamping quirks, angles, the spring step and the engine generator.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/managed/Corlib.h"
#include "scripting/engine/Mathf.h"
#include "scripting/engine/Vector.h"
#include "scripting/engine/tests/EngineApiTestSupport.h"

using namespace VivovEngine;

namespace
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
} // namespace

TEST(Mathf, RoundingIsHalfToEvenAndConversionsSaturate)
{
    struct Row
    {
        float in;
        int32_t rounded;
    };
    const Row rows[] = {{0.5f, 0}, {1.5f, 2}, {2.5f, 2}, {3.5f, 4}, {-0.5f, 0}, {-1.5f, -2}, {-2.5f, -2},
                        {2.4f, 2}, {2.6f, 3}, {-2.6f, -3}, {1e10f, 2147483647}, {-1e10f, -2147483647 - 1}};
    for (const Row& r : rows)
    {
        EXPECT_EQ(Mathf::RoundToInt(r.in), r.rounded) << r.in;
        if (std::fabs(r.in) < 1e9f)
        {
            EXPECT_EQ(Mathf::Round(r.in), static_cast<float>(r.rounded)) << r.in;
        }
    }
    EXPECT_EQ(Mathf::RoundToInt(kNaN), 0);
    EXPECT_EQ(Mathf::CeilToInt(kNaN), 0);
    EXPECT_EQ(Mathf::FloorToInt(-kInf), -2147483647 - 1);
    EXPECT_EQ(Mathf::CeilToInt(1.1f), 2);
    EXPECT_EQ(Mathf::FloorToInt(-1.1f), -2);
}

TEST(Mathf, ClampSignMinMaxQuirks)
{
    EXPECT_EQ(Mathf::Clamp(5.0f, 10.0f, 0.0f), 10.0f);
    EXPECT_EQ(Mathf::Clamp(15.0f, 10.0f, 0.0f), 0.0f);
    EXPECT_EQ(Mathf::Clamp(5, 10, 0), 10);
    EXPECT_TRUE(std::isnan(Mathf::Clamp01(kNaN)));
    EXPECT_EQ(Mathf::Clamp01(-3.0f), 0.0f);
    EXPECT_EQ(Mathf::Sign(0.0f), 1.0f);
    EXPECT_EQ(Mathf::Sign(-0.0f), 1.0f);
    EXPECT_EQ(Mathf::Sign(kNaN), -1.0f);
    EXPECT_EQ(Mathf::Min(kNaN, 1.0f), 1.0f);
    EXPECT_TRUE(std::isnan(Mathf::Min(1.0f, kNaN)));
    EXPECT_EQ(Mathf::Abs(-2147483647 - 1), -2147483647 - 1);
    EXPECT_EQ(Mathf::Min(Managed::ArrayOf<float>::New(0)), 0.0f);
    auto ints = Managed::ArrayOf<int32_t>::New(3);
    ints->GetUnchecked(0) = 4;
    ints->GetUnchecked(1) = 9;
    ints->GetUnchecked(2) = -1;
    EXPECT_EQ(Mathf::Max(ints), 9);
    EXPECT_EQ(ExceptionClassName(CatchScriptException([] { Mathf::Min(static_cast<Managed::ArrayOf<float>>(nullptr)); })),
              "System.NullReferenceException");
    EXPECT_EQ(Mathf::InverseLerp(5, 5, 7), 0.0f);
    EXPECT_EQ(Mathf::InverseLerp(0, 10, 5), 0.5f);
    EXPECT_EQ(Mathf::Lerp(0, 10, 2), 10.0f);
    EXPECT_EQ(Mathf::MoveTowards(0, 10, 3), 3.0f);
    EXPECT_EQ(Mathf::MoveTowards(0, 10, 30), 10.0f);
}

TEST(Mathf, AnglesWrapIntoTheHalfOpenCircle)
{
    EXPECT_EQ(Mathf::Repeat(-1, 360), 359.0f);
    EXPECT_EQ(Mathf::Repeat(725, 360), 5.0f);
    EXPECT_EQ(Mathf::DeltaAngle(10, 350), -20.0f);
    EXPECT_EQ(Mathf::DeltaAngle(0, 180), 180.0f);
    EXPECT_EQ(Mathf::DeltaAngle(0, 181), -179.0f);
    EXPECT_EQ(Mathf::LerpAngle(350, 10, 0.5f), 360.0f);
    EXPECT_EQ(Mathf::SmoothStep(0, 10, 0.5f), 5.0f);
    EXPECT_EQ(Mathf::SmoothStep(0, 10, 2), 10.0f);
}

TEST(Mathf, ApproximatelyUsesTheRelativeToleranceOrTheEpsilon)
{
    EXPECT_EQ(Mathf::Epsilon, 1.17549435E-38f);
    EXPECT_TRUE(Mathf::Approximately(1.0f, 1.0000001f));
    EXPECT_FALSE(Mathf::Approximately(0.0f, 1E-30f));
    EXPECT_TRUE(Mathf::Approximately(0.0f, 9E-38f));
    EXPECT_FALSE(Mathf::Approximately(1.0f, 1.00001f));
}

TEST(Mathf, SmoothDampStepsTowardTheTargetAndStopsOnIt)
{
    float velocity = 0;
    float out = Mathf::SmoothDamp(0, 10, velocity, 0.3f, kInf, 0.016f);
    EXPECT_GT(out, 0.0f);
    EXPECT_LT(out, 1.0f);
    EXPECT_GT(velocity, 0.0f);
    // A step that would pass the target lands on it with zero velocity.
    velocity = 1000;
    EXPECT_EQ(Mathf::SmoothDamp(9.99f, 10, velocity, 0.3f, kInf, 0.1f), 10.0f);
    EXPECT_EQ(velocity, 0.0f);
    // smoothTime 0 behaves as 0.0001.
    float v1 = 0;
    float v2 = 0;
    EXPECT_EQ(Mathf::SmoothDamp(0, 1, v1, 0, kInf, 0.016f), Mathf::SmoothDamp(0, 1, v2, 0.0001f, kInf, 0.016f));
    EXPECT_EQ(v1, v2);
    // maxSpeed limits the change per step.
    float v3 = 0;
    float limited = Mathf::SmoothDamp(0, 100, v3, 1.0f, 1.0f, 0.5f);
    EXPECT_LT(limited, 1.0f);
}

TEST(Mathf, EngineCurvesAndPowersOfTwo)
{
    EXPECT_EQ(Mathf::NextPowerOfTwo(0), 0);
    EXPECT_EQ(Mathf::NextPowerOfTwo(1), 1);
    EXPECT_EQ(Mathf::NextPowerOfTwo(64), 64);
    EXPECT_EQ(Mathf::NextPowerOfTwo(65), 128);
    EXPECT_EQ(Mathf::GammaToLinearSpace(0.04045f), 0.04045f / 12.92f);
    EXPECT_EQ(Mathf::GammaToLinearSpace(1.0f), 1.0f);
    EXPECT_EQ(Mathf::LinearToGammaSpace(-1.0f), 0.0f);
    EXPECT_EQ(Mathf::LinearToGammaSpace(0.001f), 0.001f * 12.92f);
    EXPECT_NEAR(Mathf::LinearToGammaSpace(Mathf::GammaToLinearSpace(0.5f)), 0.5f, 1E-05f);
    EXPECT_NEAR(Mathf::PerlinNoise(0, 0), 0.69f / 1.483f, 1E-06f);
}

TEST(Random, SeededDrawsRepeatAndRangesHoldTheirBounds)
{
    Random::InitState(42);
    float first = Random::value();
    int32_t second = Random::Range(0, 10);
    Random::InitState(42);
    EXPECT_EQ(Random::value(), first);
    EXPECT_EQ(Random::Range(0, 10), second);
    for (int i = 0; i < 200; ++i)
    {
        int32_t up = Random::Range(5, 8);
        EXPECT_GE(up, 5);
        EXPECT_LT(up, 8);
        int32_t down = Random::Range(5, 1);
        EXPECT_GE(down, 2);
        EXPECT_LE(down, 5);
        float f = Random::Range(-1.0f, 1.0f);
        EXPECT_GE(f, -1.0f);
        EXPECT_LE(f, 1.0f);
        EXPECT_LE(Random::insideUnitCircle().sqrMagnitude(), 1.0001f);
        EXPECT_NEAR(Random::onUnitSphere().magnitude(), 1.0f, 1E-05f);
    }
    EXPECT_EQ(Random::Range(3, 3), 3);
    EXPECT_EQ(IntegerRange(2147483647, 1).end(), -2147483647 - 1);
    ValueRangeAttribute* range = ValueRangeAttribute::Create(0.5f, 2.0f);
    EXPECT_EQ(range->min, 0.5f);
    EXPECT_EQ(range->max, 2.0f);
    EXPECT_TRUE(range->GetClass()->IsSubclassOf(Managed::GetCorlibClasses().attribute, false));
}
