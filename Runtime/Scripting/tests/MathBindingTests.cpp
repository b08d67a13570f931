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
    QuaternionScripting::Lerp(&id, &q, 0.5f, &r1);
    QuaternionScripting::Lerp(&id, &negated, 0.5f, &r2);
    EXPECT_NEAR(r1.y, r2.y, 1e-6f);
    EXPECT_NEAR(r1.w, r2.w, 1e-6f);
    QuaternionScripting::Slerp(&id, &q, 5.0f, &r1); // clamped to 1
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
                          {Vector3f(1.001f, 0.0f, 0.0f), false}, {Vector3f(0.0f, 0.0f, -3.01f), false},
                          {Vector3f(NAN, 0.0f, 0.0f), false}, {Vector3f(0.0f, 0.0f, NAN), false}};
    for (const Case& c : cases)
        EXPECT_EQ(BoundsScripting::Contains(bounds, &c.p), c.inside);
}

TEST(MathBindings, LerpTowardsTheNegatedRotationStaysPut)
{
    // Both ends describe the same rotation; the sign flip makes the blend a no-op.
    Quaternionf a(0.1f, 0.2f, 0.3f, 0.9f);
    a = a * (1.0f / std::sqrt(Dot(a, a)));
    Quaternionf negated = -a, r;
    for (float t : {0.0f, 0.25f, 0.5f, 1.0f})
    {
        QuaternionScripting::Lerp(&a, &negated, t, &r);
        EXPECT_NEAR(r.x, a.x, 1e-6f) << t;
        EXPECT_NEAR(r.y, a.y, 1e-6f) << t;
        EXPECT_NEAR(r.z, a.z, 1e-6f) << t;
        EXPECT_NEAR(r.w, a.w, 1e-6f) << t;
    }
}

#include "Runtime/Scripting/InternalCallRegistry.h"

TEST(MathBindings, InterpolationRowsTakeTheirScalarsBeforeTheOutValue)
{
    // The script side passes its operands, then t (or the two deltas), then the out value; the
    // rows must declare the same shape, since the function is called through that type.
    struct Row
    {
        const char* name;
        const char* signature;
    };
    const Row rows[] = {
        {"VivovEngine.Quaternion::Slerp_Injected", "void(const Quaternionf*, const Quaternionf*, float, Quaternionf*)"},
        {"VivovEngine.Quaternion::SlerpUnclamped_Injected",
         "void(const Quaternionf*, const Quaternionf*, float, Quaternionf*)"},
        {"VivovEngine.Quaternion::Lerp_Injected", "void(const Quaternionf*, const Quaternionf*, float, Quaternionf*)"},
        {"VivovEngine.Vector3::Slerp_Injected", "void(const Vector3f*, const Vector3f*, float, Vector3f*)"},
        {"VivovEngine.Vector3::RotateTowards_Injected",
         "void(const Vector3f*, const Vector3f*, float, float, Vector3f*)"},
    };
    for (const Row& r : rows)
    {
        const InternalCallRow* row = FindInternalCallRow(r.name);
        ASSERT_NE(row, nullptr) << r.name;
        EXPECT_EQ(row->pendingArea, nullptr) << r.name;
        EXPECT_STREQ(row->signature, r.signature) << r.name;
    }

    // Called the way the script side calls it: SlerpUnclamped beyond 1 goes past the end rotation.
    using QuatCall = void (*)(const Quaternionf*, const Quaternionf*, float, Quaternionf*);
    auto unclamped = reinterpret_cast<QuatCall>(
        const_cast<void*>(FindInternalCallRow("VivovEngine.Quaternion::SlerpUnclamped_Injected")->function));
    Quaternionf id(0.0f, 0.0f, 0.0f, 1.0f), quarter, out;
    Vector3f up(0.0f, 1.0f, 0.0f);
    QuaternionScripting::AngleAxis(90.0f, &up, &quarter);
    unclamped(&id, &quarter, 2.0f, &out);
    EXPECT_NEAR(out.y, 1.0f, 1e-5f); // a half turn about y
    EXPECT_NEAR(out.w, 0.0f, 1e-5f);

    using TowardsCall = void (*)(const Vector3f*, const Vector3f*, float, float, Vector3f*);
    auto towards = reinterpret_cast<TowardsCall>(
        const_cast<void*>(FindInternalCallRow("VivovEngine.Vector3::RotateTowards_Injected")->function));
    Vector3f x(2.0f, 0.0f, 0.0f), y(0.0f, 4.0f, 0.0f), turned;
    towards(&x, &y, 3.1415927f / 2.0f, 1.0f, &turned);
    EXPECT_NEAR(turned.x, 0.0f, 1e-5f);
    EXPECT_NEAR(turned.y, 3.0f, 1e-5f); // length moved by at most 1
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

TEST(RandomBindings, SeededSequencesAndIntegerRanges)
{
    RandomBindings::InitState(0);
    float a1 = RandomBindings::GetValue(), a2 = RandomBindings::Range(0.0f, 1.0f);
    RandomBindings::InitState(0);
    EXPECT_EQ(RandomBindings::GetValue(), a1);
    EXPECT_EQ(RandomBindings::Range(0.0f, 1.0f), a2);
    float before = RandomBindings::GetValue();
    RandomBindings::InitState(0);
    RandomBindings::GetValue();
    RandomBindings::GetValue();
    EXPECT_EQ(RandomBindings::RandomRangeInt(5, 5), 5); // no draw
    EXPECT_EQ(RandomBindings::GetValue(), before);
    for (int i = 0; i < 50; ++i)
    {
        EXPECT_EQ(RandomBindings::RandomRangeInt(0, 1), 0);
        int32_t down = RandomBindings::RandomRangeInt(3, 0);
        EXPECT_TRUE(down >= 1 && down <= 3) << down;
        float c[2];
        RandomBindings::GetRandomUnitCircle(c);
        EXPECT_LE(c[0] * c[0] + c[1] * c[1], 1.0001f);
        Vector3f s;
        RandomBindings::GetOnUnitSphere(&s);
        EXPECT_NEAR(Magnitude(s), 1.0f, 1e-4f);
    }
}

TEST(RectOffsetBindings, GrowAndShrinkRectangles)
{
    using namespace Scripting;
    ObjectPtr offsets = ScriptingObjectNew(GetCoreScriptingClasses().GetClass(kCore_Object));
    SetNativePtrOnScriptingWrapper(offsets, RectOffsetBindings::InternalCreate());
    RectOffsetBindings::SetLeft(offsets, 1);
    RectOffsetBindings::SetRight(offsets, 2);
    RectOffsetBindings::SetTop(offsets, 3);
    RectOffsetBindings::SetBottom(offsets, 4);
    EXPECT_EQ(RectOffsetBindings::GetHorizontal(offsets), 3);
    EXPECT_EQ(RectOffsetBindings::GetVertical(offsets), 7);
    const float rect[4] = {10.0f, 20.0f, 100.0f, 50.0f};
    float grown[4], shrunk[4];
    RectOffsetBindings::Add(offsets, rect, grown);
    RectOffsetBindings::Remove(offsets, rect, shrunk);
    EXPECT_EQ(grown[0], 9.0f);
    EXPECT_EQ(grown[1], 17.0f);
    EXPECT_EQ(grown[2], 103.0f);
    EXPECT_EQ(grown[3], 57.0f);
    EXPECT_EQ(shrunk[0], 11.0f);
    EXPECT_EQ(shrunk[1], 23.0f);
    EXPECT_EQ(shrunk[2], 97.0f);
    EXPECT_EQ(shrunk[3], 43.0f);
    RectOffsetBindings::InternalDestroy(GetNativePtrFromScriptingWrapper(offsets));
    SetNativePtrOnScriptingWrapper(offsets, nullptr);
    ObjectPtr e = CatchScriptException([&] { RectOffsetBindings::GetLeft(offsets); });
    EXPECT_EQ(ExceptionClassName(e), "System.ArgumentNullException");
}

TEST(LayerBindings, NamesOfLayersAndSortingLayers)
{
    using namespace Scripting;
    EXPECT_EQ(LayerBindings::NameToLayer(ScriptingStringNew("UI")), 5);
    EXPECT_EQ(LayerBindings::NameToLayer(ScriptingStringNew("Nope")), -1);
    EXPECT_EQ(LayerBindings::SortingLayerNameToID(ScriptingStringNew("")), 0);
    int32_t id = LayerBindings::SortingLayerNameToID(ScriptingStringNew("Default"));
    EXPECT_EQ(LayerBindings::GetSortingLayerValueFromID(id), 0);
}

TEST(CurveBindings, GradientsCompareByAddressThenContent)
{
    void* a = Gradient_Bindings::Init();
    void* b = Gradient_Bindings::Init();
    EXPECT_TRUE(Gradient_Bindings::Internal_Equals(a, a));
    EXPECT_TRUE(Gradient_Bindings::Internal_Equals(a, b)); // two default gradients
    EXPECT_FALSE(Gradient_Bindings::Internal_Equals(a, nullptr));
    Gradient_Bindings::Cleanup(a);
    Gradient_Bindings::Cleanup(b);
    Gradient_Bindings::Cleanup(nullptr);
}
