#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scripting/InternalCallBodies.h"
#include "Runtime/Scripting/tests/ScriptingTestSupport.h"

TEST(MathBindings, MathfHelpersAtTheirEdges)
{
    struct PowerCase
    {
        int32_t in, out;
    };
    for (PowerCase c : {PowerCase{0, 0}, {1, 1}, {5, 8}, {8, 8}, {1000, 1024}})
        EXPECT_EQ(MathfScripting::NextPowerOfTwo(c.in), c.out) << c.in;
    EXPECT_FLOAT_EQ(MathfScripting::GammaToLinearSpace(0.04045f), 0.04045f / 12.92f);
    EXPECT_EQ(MathfScripting::GammaToLinearSpace(1.0f), 1.0f);
    EXPECT_FLOAT_EQ(MathfScripting::GammaToLinearSpace(2.0f), std::pow(2.0f, 2.2f));
    EXPECT_EQ(MathfScripting::LinearToGammaSpace(-1.0f), 0.0f);
    EXPECT_FLOAT_EQ(MathfScripting::LinearToGammaSpace(0.001f), 0.001f * 12.92f);
    EXPECT_EQ(MathfScripting::LinearToGammaSpace(1.0f), 1.0f);
    float round = MathfScripting::LinearToGammaSpace(MathfScripting::GammaToLinearSpace(0.5f));
    EXPECT_NEAR(round, 0.5f, 1e-4f);
    float noise = MathfScripting::PerlinNoise(0.0f, 0.0f);
    EXPECT_NEAR(noise, 0.69f / 1.483f, 1e-6f); // 0 on lattice points
}

TEST(MathBindings, QuaternionsByAddress)
{
    Quaternionf q;
    Vector3f zero(0.0f, 0.0f, 0.0f);
    QuaternionScripting::AngleAxis(90.0f, &zero, &q);
    EXPECT_EQ(q, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
    Vector3f up(0.0f, 2.0f, 0.0f); // the axis need not be unit length
    QuaternionScripting::AngleAxis(180.0f, &up, &q);
    EXPECT_NEAR(q.y, 1.0f, 1e-6f);
    EXPECT_NEAR(q.w, 0.0f, 1e-6f);

    Quaternionf a(0.1f, 0.2f, 0.3f, 0.9f), inv;
    QuaternionScripting::Inverse(&a, &inv);
    EXPECT_EQ(inv, Quaternionf(-0.1f, -0.2f, -0.3f, 0.9f));

    // Lerp takes the short way: a negated end gives the same result.
    Quaternionf id(0.0f, 0.0f, 0.0f, 1.0f), r1, r2, negated = -q;
    QuaternionScripting::Lerp(&id, &q, &r1, 0.5f);
    QuaternionScripting::Lerp(&id, &negated, &r2, 0.5f);
    EXPECT_NEAR(r1.y, r2.y, 1e-6f);
    EXPECT_NEAR(r1.w, r2.w, 1e-6f);
    QuaternionScripting::Slerp(&id, &q, &r1, 5.0f); // clamped to 1
    EXPECT_NEAR(std::fabs(r1.y), 1.0f, 1e-5f);

    Vector3f euler(0.0f, 1.0f, 0.0f), back;
    QuaternionScripting::FromEulerRad(&euler, &r1);
    QuaternionScripting::ToEulerRad(&r1, &back);
    EXPECT_NEAR(back.y, 1.0f, 1e-5f);

    ScriptingLogCapture log;
    QuaternionScripting::LookRotation(&zero, &up, &r1);
    EXPECT_EQ(r1, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_TRUE(log.Contains("Look rotation viewing vector is zero"));
    Vector3f forward(0.0f, 0.0f, 3.0f);
    QuaternionScripting::LookRotation(&forward, &up, &r1);
    EXPECT_NEAR(r1.w, 1.0f, 1e-6f);
}

TEST(MathBindings, BoundsContainIncludeTheirFaces)
{
    const float bounds[6] = {0.0f, 0.0f, 0.0f, 1.0f, 2.0f, 3.0f};
    struct Case
    {
        Vector3f p;
        bool inside;
    };
    const Case cases[] = {{Vector3f(1.0f, 2.0f, 3.0f), true}, {Vector3f(-1.0f, -2.0f, -3.0f), true},
                          {Vector3f(1.001f, 0.0f, 0.0f), false}, {Vector3f(0.0f, 0.0f, -3.01f), false}};
    for (const Case& c : cases)
        EXPECT_EQ(BoundsScripting::Contains(bounds, &c.p), c.inside);
}
