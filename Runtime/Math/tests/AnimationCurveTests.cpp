// Animation curve evaluation, caches, wrapping and key editing.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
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

// A curve with different slopes everywhere, so a wrong segment shows.
AnimationCurve Wavy()
{
    return MakeCurve({ Key(0, 0, 0, 1), Key(1, 2, -1, -1), Key(2, -1, 3, 3), Key(3, 1, 0, 0) });
}
} // namespace

TEST(Keyframe, DefaultsAndWeightBits)
{
    const KeyframeFloat k;
    uint32_t bits;
    std::memcpy(&bits, &k.inWeight, 4);
    EXPECT_EQ(bits, 0x3EAAAAABu);
    EXPECT_EQ(k.time, 0.0f);
    EXPECT_EQ(k.weightedMode, 0);
    const KeyframeTpl<Vector3f> v(2.0f, Vector3f(1, 2, 3));
    EXPECT_EQ(v.outWeight, Vector3f(kDefaultWeight, kDefaultWeight, kDefaultWeight));
    EXPECT_EQ(v.inSlope, Vector3f::zero);
}

TEST(AnimationCurve, EmptyAndSingleKeyCurves)
{
    AnimationCurve empty;
    EXPECT_EQ(empty.Evaluate(1.0f), 0.0f);
    EXPECT_EQ(empty.EvaluateClampedToKeys(1.0f), 0.0f);
    float first, last;
    empty.GetKeyTimeRange(first, last);
    EXPECT_EQ(first, kInf);
    EXPECT_EQ(last, -kInf);
    EXPECT_FALSE(empty.IsUsable());
    EXPECT_EQ(empty.GetPreInfinity(), 8);

    AnimationCurve one = MakeCurve({ Key(1, 7) });
    for (int mode : { 0, 1, 2, 4 })
    {
        one.SetPreInfinity(mode);
        one.SetPostInfinity(mode);
        for (float t : { -100.0f, 0.0f, 1.0f, 5.0f })
            EXPECT_EQ(one.Evaluate(t), 7.0f);
    }
}

TEST(AnimationCurve, CachedAndUncachedEvaluationAgree)
{
    struct Case
    {
        int pre, post;   // scripting wrap modes
    };
    const Case modes[] = { { 1, 1 }, { 2, 2 }, { 4, 4 }, { 0, 0 }, { 2, 4 } };
    for (const Case& m : modes)
    {
        AnimationCurve c = Wavy();
        c.SetPreInfinity(m.pre);
        c.SetPostInfinity(m.post);
        AnimationCurve::Cache own;
        for (float t = -7.0f; t <= 10.0f; t += 0.037f)
        {
            const float uncached = c.EvaluateUncached(t);
            EXPECT_NEAR(c.Evaluate(t), uncached, 2e-4f) << "t " << t << " modes " << m.pre << "/" << m.post;
            EXPECT_NEAR(c.Evaluate(t, &own), uncached, 2e-4f) << "t " << t;
        }
    }
}

TEST(AnimationCurve, SegmentValues)
{
    AnimationCurve linear = MakeCurve({ Key(0, 0), Key(1, 1) });
    EXPECT_EQ(linear.Evaluate(0.5f), 0.5f);
    EXPECT_EQ(linear.Evaluate(1.0f), 1.0f);
    EXPECT_EQ(linear.Evaluate(0.0f), 0.0f);

    AnimationCurve stepped = MakeCurve({ Key(0, 0, 0, kInf), Key(1, 1) });
    for (float t : { 0.0f, 0.25f, 0.999f })
    {
        EXPECT_EQ(stepped.Evaluate(t), 0.0f) << t;
        EXPECT_EQ(stepped.EvaluateUncached(t), 0.0f) << t;
    }
    EXPECT_EQ(stepped.Evaluate(1.0f), 1.0f);
    // Negative infinity is not a step marker.
    AnimationCurve negInf = MakeCurve({ Key(0, 0, 0, -kInf), Key(1, 1) });
    EXPECT_NE(negInf.EvaluateUncached(0.5f), 0.0f);

    // Keys closer than 0.0001 s: the cached cubic uses 0.0001 as the duration and stays finite.
    AnimationCurve close = MakeCurve({ Key(0, 0), Key(0.00001f, 1) });
    EXPECT_TRUE(std::isfinite(close.Evaluate(0.000005f)));

    // Weighted keys with both weights 1/3 match the Hermite segment.
    AnimationCurve hermite = MakeCurve({ Key(0, 0, 0, 2), Key(2, 1, -1, 0) });
    KeyframeFloat a = Key(0, 0, 0, 2), b = Key(2, 1, -1, 0);
    a.weightedMode = kBothWeighted;
    b.weightedMode = kBothWeighted;
    AnimationCurve weighted = MakeCurve({ a, b });
    for (float t = 0.0f; t <= 2.0f; t += 0.1f)
        EXPECT_NEAR(weighted.Evaluate(t), hermite.Evaluate(t), 1e-5f) << t;

    // Heavier weights pull the segment towards the tangents.
    a.outWeight = 0.9f;
    b.inWeight = 0.05f;
    AnimationCurve heavy = MakeCurve({ a, b });
    EXPECT_GT(heavy.Evaluate(0.5f), hermite.Evaluate(0.5f));
    EXPECT_EQ(heavy.Evaluate(0.0f), 0.0f);
    EXPECT_NEAR(heavy.Evaluate(2.0f), 1.0f, 0.0f);
}

TEST(AnimationCurve, InfinityModes)
{
    AnimationCurve c = Wavy(); // keys 0..3
    c.SetPreInfinity(2);
    c.SetPostInfinity(2);
    const float L = 3.0f;
    EXPECT_NEAR(c.Evaluate(3.0f + 0.25f * L), c.Evaluate(0.25f * L), 1e-5f);
    EXPECT_NEAR(c.Evaluate(-0.75f * L), c.Evaluate(0.25f * L), 1e-5f);
    c.SetPreInfinity(4);
    c.SetPostInfinity(4);
    EXPECT_NEAR(c.Evaluate(3.0f + 0.25f * L), c.Evaluate(3.0f - 0.25f * L), 1e-5f);
    EXPECT_NEAR(c.Evaluate(-0.5f), c.Evaluate(0.5f), 1e-5f);
    c.SetPreInfinity(1);
    c.SetPostInfinity(1);
    EXPECT_EQ(c.Evaluate(-50.0f), 0.0f);
    EXPECT_EQ(c.Evaluate(50.0f), 1.0f);
}

TEST(AnimationCurve, ClampWindowReachesBackThousandSeconds)
{
    AnimationCurve c = MakeCurve({ Key(0, 3), Key(1, 4) });
    AnimationCurve::Cache cache;
    EXPECT_EQ(c.Evaluate(-5.0f, &cache), 3.0f);
    EXPECT_EQ(cache.time, -1005.0f);
    EXPECT_EQ(cache.timeEnd, 0.0f);
    EXPECT_EQ(c.Evaluate(-1006.0f, &cache), 3.0f);
    EXPECT_EQ(cache.time, -2006.0f);
    EXPECT_EQ(c.Evaluate(9.0f, &cache), 4.0f);
    EXPECT_EQ(cache.time, 1.0f);
    EXPECT_EQ(cache.timeEnd, kInf);
}

TEST(AnimationCurve, RepeatedSegmentsHitTheShiftedWindow)
{
    AnimationCurve c = Wavy();
    c.SetPostInfinity(2);
    AnimationCurve::Cache cache;
    c.Evaluate(7.5f, &cache);
    EXPECT_EQ(cache.index, 1);
    EXPECT_EQ(cache.time, 7.0f);
    EXPECT_EQ(cache.timeEnd, 8.0f);
}

TEST(AnimationCurve, NonFiniteKeyTimesEvaluateToZero)
{
    AnimationCurve c = MakeCurve({ Key(0, 1), Key(1, 2) });
    c.GetKeysWritable().back().time = kInf;
    c.ResetCaches();
    EXPECT_EQ(c.Evaluate(0.5f), 0.0f);
    EXPECT_FALSE(c.IsUsable());
}

TEST(AnimationCurve, StaleCallerCacheIndexIsNotTrusted)
{
    AnimationCurve big = Wavy();
    AnimationCurve::Cache cache;
    big.Evaluate(2.5f, &cache);
    EXPECT_EQ(cache.index, 2);
    // The caller forgets to reset its cache and points it at a much shorter curve.
    AnimationCurve small = MakeCurve({ Key(0, 0), Key(1, 1) });
    cache.time = kInf;   // window stale, index out of range for `small`
    cache.index = 1000;
    EXPECT_EQ(small.Evaluate(0.5f, &cache), 0.5f);
    EXPECT_EQ(cache.index, 0);
    cache.index = -7;
    cache.time = kInf;
    EXPECT_EQ(small.EvaluateClampedToKeys(0.25f, &cache), 0.15625f);
}

TEST(AnimationCurve, ClampedToKeys)
{
    AnimationCurve c = Wavy();
    c.SetPreInfinity(2);
    c.SetPostInfinity(2);
    EXPECT_EQ(c.EvaluateClampedToKeys(-3.0f), 0.0f);
    EXPECT_EQ(c.EvaluateClampedToKeys(30.0f), 1.0f);
    EXPECT_EQ(c.EvaluateClampedToKeys(3.0f), 1.0f);
    EXPECT_NEAR(c.EvaluateClampedToKeys(1.5f), c.EvaluateUncached(1.5f), 1e-5f);
}

TEST(AnimationCurve, WrapModeMapping)
{
    struct Case
    {
        int set, stored, readBack;
    };
    const Case cases[] = { { 0, 3, 0 }, { 1, 2, 8 }, { 2, 1, 2 }, { 3, 2, 8 }, { 4, 0, 4 }, { 8, 2, 8 }, { 99, 2, 8 } };
    for (const Case& c : cases)
    {
        AnimationCurve curve;
        curve.SetPostInfinity(c.set);
        EXPECT_EQ(curve.GetPostInfinityInternal(), c.stored) << c.set;
        EXPECT_EQ(curve.GetPostInfinity(), c.readBack) << c.set;
    }
}

TEST(AnimationCurve, SolveBezierTime)
{
    // Default weights: the linear case, u = x.
    for (float x : { 0.0f, 0.2f, 0.7f, 1.0f })
        EXPECT_NEAR(SolveBezierTime(x, kDefaultWeight, 1.0f - kDefaultWeight), x, 1e-6f);
    // General weights: X(u) = x holds for the returned u.
    const float pairs[][2] = { { 0.1f, 0.2f }, { 0.9f, 0.95f }, { 0.5f, 0.5f }, { 0.0f, 1.0f } };
    for (const auto& p : pairs)
    {
        for (float x = 0.05f; x < 1.0f; x += 0.1f)
        {
            const float u = SolveBezierTime(x, p[0], p[1]);
            const float X = 3 * (1 - u) * (1 - u) * u * p[0] + 3 * (1 - u) * u * u * p[1] + u * u * u;
            EXPECT_NEAR(X, x, 2e-4f) << p[0] << " " << p[1] << " x " << x;
        }
    }
}

TEST(AnimationCurveVector, PerComponentStepsAndQuaternionStepsAsAWhole)
{
    KeyframeTpl<Vector3f> a(0, Vector3f(0, 0, 0)), b(1, Vector3f(1, 1, 1));
    a.outSlope.y = kInf;
    AnimationCurveVec3 v;
    KeyframeTpl<Vector3f> vk[] = { a, b };
    v.SetKeys(vk, 2);
    const Vector3f mid = v.Evaluate(0.5f);
    EXPECT_EQ(mid.y, 0.0f);
    EXPECT_EQ(mid.x, 0.5f);
    EXPECT_EQ(mid.z, 0.5f);

    KeyframeTpl<Quaternionf> qa(0, Quaternionf(0, 0, 0, 1)), qb(1, Quaternionf(1, 1, 1, 0));
    qb.inSlope.w = kInf;
    AnimationCurveQuat q;
    KeyframeTpl<Quaternionf> qk[] = { qa, qb };
    q.SetKeys(qk, 2);
    EXPECT_EQ(q.Evaluate(0.5f), Quaternionf(0, 0, 0, 1));
    EXPECT_EQ(q.EvaluateUncached(0.5f), Quaternionf(0, 0, 0, 1));
    // Without a step the components interpolate independently (no normalisation).
    qb.inSlope.w = 0;
    qk[1] = qb;
    q.SetKeys(qk, 2);
    EXPECT_EQ(q.Evaluate(0.5f), Quaternionf(0.5f, 0.5f, 0.5f, 0.5f));
}

TEST(AnimationCurve, KeysLiveUnderTheCurvesLabel)
{
    AnimationCurve byDefault;
    EXPECT_EQ(byDefault.GetKeys().get_memory_label(), kMemAnimation);
    AnimationCurve particles(kMemParticles);
    KeyframeFloat k[] = { Key(0, 1), Key(1, 2) };
    particles.SetKeys(k, 2);
    EXPECT_EQ(particles.GetKeys().get_memory_label(), kMemParticles);
    const AnimationCurve copy = particles;
    EXPECT_EQ(copy.GetKeys().get_memory_label(), kMemParticles);
    EXPECT_EQ(copy.Evaluate(0.5f), particles.Evaluate(0.5f));
}
