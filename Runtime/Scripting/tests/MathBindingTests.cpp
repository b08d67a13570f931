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

#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"

TEST(CurveBindings, KeysCrossAsValueArraysAndTheSelfIsNativeBacked)
{
    using namespace Scripting;
    ClassPtr keyframe = FindScriptingClass(kCoreModuleAssembly, "VivovEngine", "Keyframe");
    ASSERT_NE(keyframe, nullptr);
    ASSERT_TRUE(keyframe->IsValueType());
    EXPECT_EQ(keyframe->GetValueSize(), 28u);
    ArrayPtr keys = ScriptingArrayNew(keyframe, 28, 3);
    KeyframeFloat* k = static_cast<KeyframeFloat*>(ScriptingArrayElementPtr(keys, 0, 28));
    k[0] = KeyframeFloat(1.0f, 10.0f);
    k[1] = KeyframeFloat(0.0f, 0.0f);
    k[2] = KeyframeFloat(NAN, 5.0f); // dropped

    ObjectPtr curve = ScriptingObjectNew(GetCoreScriptingClasses().GetClass(kCore_AnimationCurve));
    ASSERT_NE(curve, nullptr);
    ObjectPtr e = CatchScriptException([&] { AnimationCurveBindings::GetLength(curve); });
    EXPECT_EQ(ExceptionClassName(e), "System.ArgumentNullException");

    void* native = AnimationCurveBindings::Internal_Create(keys);
    SetNativePtrOnScriptingWrapper(curve, native);
    EXPECT_EQ(AnimationCurveBindings::GetLength(curve), 2);
    ArrayPtr back = static_cast<ArrayPtr>(AnimationCurveBindings::GetKeys(curve));
    ASSERT_EQ(GetScriptingArrayLength(back), 2u);
    EXPECT_EQ(static_cast<KeyframeFloat*>(ScriptingArrayElementPtr(back, 1, 28))->value, 10.0f);

    KeyframeFloat same(1.0f, 3.0f);
    EXPECT_EQ(AnimationCurveBindings::AddKey(curve, &same), -1);
    KeyframeFloat out;
    e = CatchScriptException([&] { AnimationCurveBindings::GetKey(curve, 5, &out); });
    EXPECT_EQ(ExceptionClassName(e), "System.IndexOutOfRangeException");
    EXPECT_EQ(ExceptionMessage(e), "GetKey");

    EXPECT_FALSE(AnimationCurveBindings::Internal_Equals(native, nullptr));
    EXPECT_TRUE(AnimationCurveBindings::Internal_Equals(native, native));
    AnimationCurveBindings::Internal_Destroy(native);
    AnimationCurveBindings::Internal_Destroy(nullptr);
}
