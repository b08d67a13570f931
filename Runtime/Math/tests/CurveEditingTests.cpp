// vivov: own unit (its file-scope names clash with other test files in a batch)
// Key editing, shape-preserving insertion, loop closing, cutting, baking and merging.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Math/AnimationCurve.h"

namespace
{
const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

KeyframeFloat Key(float t, float v, float in = 0.0f, float out = 0.0f)
{
    KeyframeFloat k(t, v);
    k.inSlope = in;
    k.outSlope = out;
    return k;
}

AnimationCurve MakeCurve(std::initializer_list<KeyframeFloat> keys)
{
    AnimationCurve c;
    c.SetKeys(keys.begin(), (int)keys.size());
    return c;
}

void ExpectSameShape(const AnimationCurve& a, const AnimationCurve& b, float from, float to, float tol)
{
    for (float t = from; t <= to; t += 0.013f)
        ASSERT_NEAR(a.EvaluateUncached(t), b.EvaluateUncached(t), tol) << "t " << t;
}
} // namespace

TEST(CurveKeys, SetKeysSortsAndDropsNonFinite)
{
    AnimationCurve c = MakeCurve({ Key(2, 2), Key(0, 0), Key(kNaN, 5), Key(1, 1), Key(3, kInf) });
    ASSERT_EQ(c.GetKeyCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(c.GetKey(i).time, (float)i);
    // A non-finite slope is not a reason to drop a key.
    AnimationCurve s = MakeCurve({ Key(0, 0, 0, kInf), Key(1, 1) });
    EXPECT_EQ(s.GetKeyCount(), 2);
}

TEST(CurveKeys, AddRemoveGetKey)
{
    AnimationCurve c = MakeCurve({ Key(0, 0), Key(1, 1) });
    EXPECT_EQ(c.AddKey(Key(1, 9)), -1);
    EXPECT_EQ(c.GetKeyCount(), 2);
    EXPECT_EQ(c.GetKey(1).value, 1.0f);
    EXPECT_EQ(c.AddKey(Key(0.5f, 3)), 1);
    EXPECT_EQ(c.AddKey(Key(-1, 3)), 0);
    EXPECT_EQ(c.AddKey(Key(5, 3)), 4);
    EXPECT_EQ(c.AddKey(Key(kNaN, 3)), -1);

    KeyframeFloat k;
    EXPECT_TRUE(AnimationCurve_GetKey(c, 1, k));
    EXPECT_EQ(k.time, 0.0f);
    k.value = 42;
    EXPECT_FALSE(AnimationCurve_GetKey(c, 5, k));
    EXPECT_EQ(k.value, 0.0f);
    EXPECT_EQ(k.inWeight, kDefaultWeight);
    EXPECT_FALSE(AnimationCurve_GetKey(c, -1, k));
    EXPECT_STREQ(kGetKeyExceptionMessage, "GetKey");

    c.RemoveKeys(1, 3);
    ASSERT_EQ(c.GetKeyCount(), 3);
    EXPECT_EQ(c.GetKey(1).time, 1.0f);
    // Out-of-range ranges are clipped instead of erasing past the end.
    c.RemoveKeys(2, 100);
    EXPECT_EQ(c.GetKeyCount(), 2);
    c.RemoveKeys(-5, 1);
    EXPECT_EQ(c.GetKeyCount(), 1);
}

TEST(CurveKeys, KeyEditingResetsCaches)
{
    AnimationCurve c = MakeCurve({ Key(0, 0), Key(1, 1) });
    EXPECT_EQ(c.Evaluate(0.5f), 0.5f);
    c.AddKey(Key(0.5f, 10));
    EXPECT_EQ(c.Evaluate(0.5f), 10.0f);
    c.SetPostInfinity(2);
    EXPECT_EQ(c.Evaluate(1.5f), c.EvaluateUncached(1.5f));
}

TEST(CurveKeys, NearestAndSegmentIndex)
{
    AnimationCurve c = MakeCurve({ Key(0, 0), Key(1, 0), Key(2, 0), Key(3, 0), Key(4, 0), Key(5, 0), Key(6, 0) });
    struct Case
    {
        float t;
        int nearest;
        int segment;
    };
    const Case cases[] = { { -1, 0, 0 }, { 0, 0, 0 }, { 3.5f, 3, 3 }, { 3.6f, 4, 3 }, { 4.2f, 4, 4 }, { 9, 6, 5 } };
    for (const Case& k : cases)
    {
        EXPECT_EQ(c.NearestKeyIndex(k.t), k.nearest) << k.t;
        for (int hint : { -1, 0, 3, 6, 100, -50 })
            EXPECT_EQ(c.SegmentIndexAt(k.t, hint), k.segment) << k.t << " hint " << hint;
    }
}

TEST(CurveKeys, InsertKeyPreservingShape)
{
    const AnimationCurve original = MakeCurve({ Key(0, 0, 0, 2), Key(1, 1, -3, 1), Key(3, -2, 0.5f, 0.5f) });
    AnimationCurve c = original;
    AnimationCurve::Cache search;
    EXPECT_EQ(c.InsertKeyPreservingShape(0.4f, search), 1);
    EXPECT_EQ(c.InsertKeyPreservingShape(2.0f, search), 3);
    EXPECT_EQ(c.GetKeyCount(), 5);
    ExpectSameShape(original, c, 0.0f, 3.0f, 2e-5f);
    EXPECT_EQ(c.InsertKeyPreservingShape(1.000001f, search), -1);

    // Weighted segment: split by de Casteljau, shape kept.
    KeyframeFloat a = Key(0, 0, 0, 3), b = Key(2, 1, -1, 0);
    a.weightedMode = kOutWeighted;
    a.outWeight = 0.7f;
    b.weightedMode = kInWeighted;
    b.inWeight = 0.1f;
    const AnimationCurve wOriginal = MakeCurve({ a, b });
    AnimationCurve w = wOriginal;
    AnimationCurve::Cache s2;
    EXPECT_EQ(w.InsertKeyPreservingShape(0.6f, s2), 1);
    EXPECT_EQ(w.GetKey(1).weightedMode, kBothWeighted);
    ExpectSameShape(wOriginal, w, 0.0f, 2.0f, 1e-3f);
}

TEST(CurveKeys, CloseLoopAndTangents)
{
    AnimationCurve c = MakeCurve({ Key(0, 0), Key(1, 1) });
    c.CloseLoop(2);
    ASSERT_EQ(c.GetKeyCount(), 3);
    EXPECT_EQ(c.GetKey(2).time, 2.0f);
    EXPECT_EQ(c.GetKey(2).value, 0.0f);
    EXPECT_EQ(c.GetKey(0).inSlope, 1.0f);
    EXPECT_EQ(c.GetKey(0).outSlope, 1.0f);
    EXPECT_EQ(c.GetKey(2).inSlope, -1.0f);

    AnimationCurve lin = MakeCurve({ Key(0, 0, 5, 5), Key(2, 4, 5, 5), Key(3, 1) });
    lin.MakeAllSegmentsLinear();
    EXPECT_EQ(lin.GetKey(0).outSlope, 2.0f);
    EXPECT_EQ(lin.GetKey(1).inSlope, 2.0f);
    EXPECT_EQ(lin.GetKey(1).outSlope, -3.0f);
    // Out-of-range indices are ignored rather than writing past the keys.
    lin.MakeSegmentLinear(2);
    lin.MakeSegmentLinear(-1);
    lin.AutoTangentCyclic(7, 0);
    EXPECT_EQ(lin.GetKeyCount(), 3);

    AnimationCurve one = MakeCurve({ Key(0, 0) });
    KeyframeFloat wk = Key(0, 0);
    wk.weightedMode = kBothWeighted;
    one.SetKeys(&wk, 1);
    EXPECT_FALSE(one.AnyWeightedKey());

    AnimationCurve sc = MakeCurve({ Key(0, 0, 2, 2), Key(4, 1, 4, 4) });
    sc.ScaleKeyTimes(0.5f);
    EXPECT_EQ(sc.GetKey(1).time, 2.0f);
    EXPECT_EQ(sc.GetKey(1).inSlope, 8.0f);
}

TEST(CurveKeys, AlignLastQuaternion)
{
    KeyframeTpl<Quaternionf> k[] = { { 0, Quaternionf(0, 0, 0, 1) }, { 1, Quaternionf(0, 0, 0, -1) } };
    AnimationCurveQuat q;
    q.SetKeys(k, 2);
    q.AlignLastQuaternion();
    EXPECT_EQ(q.GetKey(1).value, Quaternionf(-0.0f, -0.0f, -0.0f, 1));
}

TEST(CurveKeys, EqualityAndScriptingHandles)
{
    AnimationCurve* a = AnimationCurve_Internal_Create(nullptr, 0);
    KeyframeFloat keys[] = { Key(1, 1), Key(0, 0) };
    AnimationCurve* b = AnimationCurve_Internal_Create(keys, 2);
    EXPECT_EQ(a->GetKeyCount(), 0);
    EXPECT_EQ(b->GetKey(0).time, 0.0f);
    EXPECT_EQ(b->GetPreInfinityInternal(), kInfinityClamp);
    EXPECT_EQ(b->GetRotationOrder(), 4);
    EXPECT_TRUE(AnimationCurve_Internal_Equals(a, a));
    EXPECT_FALSE(AnimationCurve_Internal_Equals(a, nullptr));
    EXPECT_FALSE(AnimationCurve_Internal_Equals(a, b));
    a->SetKeys(keys, 2);
    EXPECT_TRUE(AnimationCurve_Internal_Equals(a, b));
    a->SetPostInfinity(2);
    EXPECT_FALSE(AnimationCurve_Internal_Equals(a, b));
    AnimationCurve_Internal_Destroy(a);
    AnimationCurve_Internal_Destroy(b);
    AnimationCurve_Internal_Destroy(nullptr);
}

TEST(CurveTransforms, ExtractTimeRange)
{
    const AnimationCurve src = MakeCurve({ Key(0, 0), Key(1, 1), Key(2, 0) });
    {
        AnimationCurve dst;
        ASSERT_TRUE(ExtractTimeRange(src, dst, 0.5f, 1.5f));
        ASSERT_EQ(dst.GetKeyCount(), 3);
        EXPECT_EQ(dst.GetKey(0).time, 0.0f);
        EXPECT_EQ(dst.GetKey(1).time, 0.5f);
        EXPECT_EQ(dst.GetKey(2).time, 1.0f);
        EXPECT_NEAR(dst.GetKey(0).value, src.Evaluate(0.5f), 1e-6f);
        EXPECT_NEAR(dst.GetKey(2).value, src.Evaluate(1.5f), 1e-6f);
        for (float t = 0.0f; t <= 1.0f; t += 0.05f)
            EXPECT_NEAR(dst.EvaluateUncached(t), src.EvaluateUncached(t + 0.5f), 1e-5f);
    }
    {
        AnimationCurve dst;
        EXPECT_FALSE(ExtractTimeRange(src, dst, 1.0f, 1.0005f));
        EXPECT_EQ(dst.GetKeyCount(), 0);
    }
    {
        AnimationCurve dst;
        ASSERT_TRUE(ExtractTimeRange(src, dst, -1.0f, 1.0f));
        ASSERT_EQ(dst.GetKeyCount(), 2);
        EXPECT_EQ(dst.GetKey(0).time, 1.0f);
        EXPECT_EQ(dst.GetKey(1).time, 2.0f);
    }
    {
        AnimationCurve dst;
        ASSERT_TRUE(ExtractTimeRange(src, dst, 0.0005f, 2.0f));
        EXPECT_EQ(dst.GetKeyCount(), 3);
        EXPECT_EQ(dst.GetKey(0).value, 0.0f);
    }
    AnimationCurve empty, dst;
    EXPECT_FALSE(ExtractTimeRange(empty, dst, 0, 1));
}

TEST(CurveTransforms, BakeWeightedSegments)
{
    KeyframeFloat a = Key(0, 0, 0, 2), b = Key(1, 1, 0, 0);
    a.weightedMode = kOutWeighted;
    a.outWeight = 0.8f;
    const AnimationCurve src = MakeCurve({ a, b });
    AnimationCurve dst;
    ASSERT_TRUE(BakeWeightedSegments(src, dst, 10.0f));
    ASSERT_EQ(dst.GetKeyCount(), 11);
    EXPECT_FALSE(dst.AnyWeightedKey());
    for (int i = 1; i < 10; ++i)
    {
        EXPECT_NEAR(dst.GetKey(i).time, i / 10.0f, 1e-6f);
        EXPECT_EQ(dst.GetKey(i).value, src.Evaluate(dst.GetKey(i).time));
    }
    // Every baked segment is linear.
    for (int i = 0; i + 1 < dst.GetKeyCount(); ++i)
        EXPECT_EQ(dst.GetKey(i).outSlope, dst.GetKey(i + 1).inSlope);

    KeyframeFloat s0 = a, s1 = Key(0.04f, 1);
    const AnimationCurve shortSeg = MakeCurve({ s0, s1 });
    AnimationCurve d2;
    ASSERT_TRUE(BakeWeightedSegments(shortSeg, d2, 10.0f));
    EXPECT_EQ(d2.GetKeyCount(), 2);

    AnimationCurve d3;
    EXPECT_FALSE(BakeWeightedSegments(MakeCurve({ Key(0, 0), Key(1, 1) }), d3, 10.0f));
    EXPECT_EQ(d3.GetKeyCount(), 0);

    // Unweighted segment, weighted segment, unweighted segment: the trailing copy carries no
    // weight bits into the baked curve.
    KeyframeFloat k0 = Key(0, 0), k1 = Key(1, 1, 0, 1), k2 = Key(2, 0), k3 = Key(3, 1);
    k1.weightedMode = kOutWeighted;
    k2.weightedMode = kOutWeighted;
    KeyframeFloat k4 = Key(4, 0);
    k4.weightedMode = kInWeighted;
    AnimationCurve mixed = MakeCurve({ k0, k1, k2, k3, k4 });
    AnimationCurve d4;
    ASSERT_TRUE(BakeWeightedSegments(mixed, d4, 4.0f));
    EXPECT_FALSE(d4.AnyWeightedKey());
    EXPECT_EQ(d4.GetKey(0).time, 0.0f);
    EXPECT_EQ(d4.GetKeys().back().time, 4.0f);
}

TEST(CurveTransforms, MergeComponentCurve)
{
    const AnimationCurve src = MakeCurve({ Key(0, 0, 0, 1), Key(1, 1, 1, 0) });
    AnimationCurveVec3 dst;
    MergeComponentCurve(src, 1, dst, Vector3f(5, 5, 5));
    ASSERT_EQ(dst.GetKeyCount(), 2);
    for (float t = 0.0f; t <= 1.0f; t += 0.1f)
    {
        const Vector3f v = dst.Evaluate(t);
        EXPECT_EQ(v.x, 5.0f);
        EXPECT_EQ(v.z, 5.0f);
        EXPECT_NEAR(v.y, src.Evaluate(t), 1e-6f);
    }

    // Merging a second component with other key times gives both curves every key time.
    const AnimationCurve other = MakeCurve({ Key(0.5f, 2), Key(2, 4) });
    MergeComponentCurve(other, 0, dst, Vector3f(5, 5, 5));
    ASSERT_EQ(dst.GetKeyCount(), 4);
    EXPECT_EQ(dst.GetKey(1).time, 0.5f);
    EXPECT_NEAR(dst.Evaluate(0.75f).y, src.Evaluate(0.75f), 1e-5f);
    EXPECT_NEAR(dst.Evaluate(1.5f).x, other.Evaluate(1.5f), 1e-5f);

    // Quaternion destination, out-of-range component ignored.
    AnimationCurveQuat q;
    MergeComponentCurve(src, 7, q, Quaternionf::identity());
    EXPECT_EQ(q.GetKeyCount(), 0);
    MergeComponentCurve(src, 3, q, Quaternionf::identity());
    EXPECT_EQ(q.Evaluate(1.0f), Quaternionf(0, 0, 0, 1));
}

TEST(CurveKeys, SplitAtSegmentEndsStaysFinite)
{
    KeyframeFloat a = Key(0, 0, 0, 1), b = Key(1, 2, 1, 0);
    a.weightedMode = kOutWeighted;
    a.outWeight = 0.6f;
    KeyframeFloat k, l, r;
    SplitWeightedSegment(a, b, 0.0f, k, l, r);
    EXPECT_EQ(k.value, 0.0f);
    EXPECT_TRUE(std::isfinite(k.inWeight) && std::isfinite(k.outWeight));
    SplitWeightedSegment(a, b, 1.0f, k, l, r);
    EXPECT_EQ(k.value, 2.0f);
    KeyframeFloat same = b;
    same.time = 0.0f;
    SplitWeightedSegment(a, same, 0.0f, k, l, r);
    EXPECT_TRUE(std::isfinite(k.value));
    EXPECT_TRUE(std::isfinite(l.outWeight) && std::isfinite(r.inWeight));
}
