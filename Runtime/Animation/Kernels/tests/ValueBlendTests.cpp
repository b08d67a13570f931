#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Animation/Kernels/ValueBlend.h"
#include "Runtime/Animation/Kernels/tests/KernelTestSupport.h"

using namespace kerneltest;
using math::float4;

namespace
{
const float4 kQuarterTurnY(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f));
const float4 kQuarterTurnX(std::sqrt(0.5f), 0.0f, 0.0f, std::sqrt(0.5f));

struct Sources
{
    ValueArrayConstant* layout;
    ValueArray* a;
    ValueArray* b;
    ValueArray* defaults;
    ValuePresenceMask* all;
};

Sources MakeSources(ValueFixture& f)
{
    Sources s;
    s.layout = f.MixedLayout();
    s.a = &f.Values(s.layout);
    s.b = &f.Values(s.layout);
    s.defaults = &f.Values(s.layout);
    s.all = &f.Mask(s.layout, true);
    s.a->Positions()[0] = {1, 0, 0, 0};
    s.b->Positions()[0] = {0, 2, 0, 0};
    s.defaults->Positions()[0] = {0, 0, 4, 0};
    s.a->Floats()[0] = 10.0f;
    s.b->Floats()[0] = 20.0f;
    s.defaults->Floats()[0] = 100.0f;
    s.defaults->Quaternions()[0] = kQuarterTurnY;
    s.a->Quaternions()[0] = kQuarterTurnY;
    s.b->Quaternions()[0] = kQuarterTurnY;
    return s;
}
} // namespace

TEST(ValueBlend, AccumulateAndCompleteByWeights)
{
    const struct
    {
        float wa, wb;
        float4 position;
        float floatValue;
    } cases[] = {
        {0.3f, 0.7f, {0.3f, 1.4f, 0.0f, 0.0f}, 17.0f},  // weights sum to one: nothing from the defaults
        {0.25f, 0.0f, {0.25f, 0.0f, 3.0f, 0.0f}, 77.5f}, // 0.25 f + 0.75 d
        {0.2f, 0.2f, {0.2f, 0.4f, 2.4f, 0.0f}, 66.0f},  // weights below one: the rest from the defaults
    };
    for (const auto& c : cases)
    {
        ValueFixture f;
        Sources s = MakeSources(f);
        ValueArray& out = f.Values(s.layout);
        ValuePresenceMask& outMask = f.Mask(s.layout);
        ValueWeightArray& weights = f.Weights(s.layout);
        Accumulate(*s.a, *s.all, out, outMask, weights, c.wa);
        Accumulate(*s.b, *s.all, out, outMask, weights, c.wb);
        EXPECT_NEAR(weights.Floats()[0], c.wa + c.wb, 1e-6f);
        Complete(s.defaults, outMask, weights, out);
        ExpectNear4(out.Positions()[0], c.position);
        EXPECT_NEAR(out.Floats()[0], c.floatValue, 1e-4f) << c.wa << " " << c.wb;
        ExpectNear4(out.Quaternions()[0], kQuarterTurnY);
        EXPECT_TRUE(outMask.Floats()[1]);
        EXPECT_FALSE(out.Bools()[0]); // booleans are not accumulated
    }
}

TEST(ValueBlend, AccumulateFollowsTheShorterArcAndHeaviestInteger)
{
    ValueFixture f;
    Sources s = MakeSources(f);
    s.b->Quaternions()[0] = -kQuarterTurnY;
    ValueArray& out = f.Values(s.layout);
    ValuePresenceMask& outMask = f.Mask(s.layout);
    ValueWeightArray& weights = f.Weights(s.layout);
    Accumulate(*s.a, *s.all, out, outMask, weights, 1.0f);
    Accumulate(*s.b, *s.all, out, outMask, weights, 1.0f);
    // q and -q add up to 2q, not zero.
    ExpectNear4(out.Quaternions()[0], kQuarterTurnY * 2.0f);
    Complete(nullptr, outMask, weights, out);
    ExpectNear4(out.Quaternions()[0], kQuarterTurnY);

    const struct
    {
        float w1, w2;
        int32_t expected;
    } ints[] = {{0.4f, 0.6f, 9}, {0.6f, 0.4f, 7}, {0.5f, 0.5f, 7}};
    for (const auto& c : ints)
    {
        ValueFixture g;
        Sources t = MakeSources(g);
        t.a->Ints()[0] = 7;
        t.b->Ints()[0] = 9;
        ValueArray& o = g.Values(t.layout);
        ValuePresenceMask& m = g.Mask(t.layout);
        ValueWeightArray& w = g.Weights(t.layout);
        Accumulate(*t.a, *t.all, o, m, w, c.w1);
        Accumulate(*t.b, *t.all, o, m, w, c.w2);
        EXPECT_EQ(o.Ints()[0], c.expected) << c.w1 << " " << c.w2;
    }
}

TEST(ValueBlend, AccumulateOnlyWhereTheSourceIsPresent)
{
    ValueFixture f;
    Sources s = MakeSources(f);
    ValuePresenceMask& some = f.Mask(s.layout);
    some.Floats()[0] = true;
    ValueArray& out = f.Values(s.layout);
    ValuePresenceMask& outMask = f.Mask(s.layout);
    ValueWeightArray& weights = f.Weights(s.layout);
    AccumulateFloats(*s.a, *s.all, out, outMask, weights, 0.5f);
    EXPECT_FALSE(outMask.Positions()[0]); // the float form leaves other sections alone
    Accumulate(*s.b, some, out, outMask, weights, 0.5f);
    EXPECT_NEAR(out.Floats()[0], 15.0f, 1e-5f);
    EXPECT_FALSE(outMask.Positions()[0]);
    ExpectNear4(out.Positions()[0], {0, 0, 0, 0});

    // A rotation that got no weight at all completes to the identity, not NaN.
    ValueArray& zero = f.Values(s.layout);
    ValuePresenceMask& zeroMask = f.Mask(s.layout);
    ValueWeightArray& zeroWeights = f.Weights(s.layout);
    Accumulate(*s.a, *s.all, zero, zeroMask, zeroWeights, 0.0f);
    Complete(nullptr, zeroMask, zeroWeights, zero);
    ExpectNear4(zero.Quaternions()[0], math::quatIdentity());
}

TEST(ValueBlend, BlendLayerOverrideAndAdditive)
{
    const struct
    {
        const char* name;
        bool additive;
        float w;
        bool outputWritten; // base = output when written, else the defaults
        float floatValue;
        int32_t integer;
        bool integerFlag;
    } cases[] = {
        {"override full", false, 1.0f, false, 10.0f, 7, true},
        {"override half over defaults", false, 0.5f, false, 55.0f, 3, false},
        {"override quarter over output", false, 0.25f, true, 1.0f + 0.25f * 9.0f, 5, false},
        {"additive zero", true, 0.0f, false, 100.0f, 3, false},
        {"additive over output", true, 0.6f, true, 7.0f, 7, true},
    };
    for (const auto& c : cases)
    {
        ValueFixture f;
        Sources s = MakeSources(f);
        s.a->Ints()[0] = 7;
        s.defaults->Ints()[0] = 3;
        ValueArray& out = f.Values(s.layout);
        ValuePresenceMask& outMask = f.Mask(s.layout, c.outputWritten);
        out.Floats()[0] = 1.0f;
        out.Ints()[0] = 5;
        BlendLayer(*s.defaults, *s.a, *s.all, c.additive, out, outMask, c.w);
        EXPECT_NEAR(out.Floats()[0], c.floatValue, 1e-5f) << c.name;
        EXPECT_TRUE(outMask.Floats()[0]) << c.name;
        EXPECT_EQ(out.Ints()[0], c.integer) << c.name;
        EXPECT_EQ(outMask.Ints()[0], c.integerFlag) << c.name;
    }
}

TEST(ValueBlend, BlendLayerRotations)
{
    ValueFixture f;
    Sources s = MakeSources(f);
    s.defaults->Quaternions()[0] = kQuarterTurnX;
    // A full override copies the layer exactly, without normalising.
    s.a->Quaternions()[0] = {0, 0, 0, 2};
    ValueArray& out = f.Values(s.layout);
    ValuePresenceMask& outMask = f.Mask(s.layout);
    BlendLayer(*s.defaults, *s.a, *s.all, false, out, outMask, 1.0f);
    ExpectNear4(out.Quaternions()[0], {0, 0, 0, 2});

    // Additive: base ⊗ (layer weighted).
    s.a->Quaternions()[0] = kQuarterTurnY;
    ValuePresenceMask& fresh = f.Mask(s.layout);
    BlendLayer(*s.defaults, *s.a, *s.all, true, out, fresh, 1.0f);
    ExpectNear4(out.Quaternions()[0], math::quatMul(kQuarterTurnX, kQuarterTurnY));
    ValuePresenceMask& fresh2 = f.Mask(s.layout);
    BlendLayer(*s.defaults, *s.a, *s.all, true, out, fresh2, 0.0f);
    ExpectNear4(out.Quaternions()[0], kQuarterTurnX);

    // Override at half weight follows the shorter arc from the base.
    s.a->Quaternions()[0] = -math::quatIdentity();
    s.defaults->Quaternions()[0] = math::quatIdentity();
    ValuePresenceMask& fresh3 = f.Mask(s.layout);
    BlendLayer(*s.defaults, *s.a, *s.all, false, out, fresh3, 0.5f);
    ExpectNear4(out.Quaternions()[0], math::quatIdentity());
}

TEST(ValueBlend, SubtractAndCompensateLoop)
{
    ValueFixture f;
    Sources s = MakeSources(f);
    ValueArray& values = f.Values(s.layout);
    values.Positions()[0] = {3, 3, 3, 0};
    values.Quaternions()[0] = math::quatMul(kQuarterTurnX, kQuarterTurnY);
    values.Floats()[0] = 50.0f;
    ValueArray& reference = f.Values(s.layout);
    reference.Positions()[0] = {1, 1, 1, 0};
    reference.Quaternions()[0] = kQuarterTurnX;
    reference.Floats()[0] = 20.0f;
    Subtract(reference, *s.all, values);
    ExpectNear4(values.Positions()[0], {2, 2, 2, 0});
    ExpectNear4(values.Quaternions()[0], kQuarterTurnY); // reference ⊗ result gives the value back
    EXPECT_NEAR(values.Floats()[0], 30.0f, 1e-5f);

    // Loop compensation: t = 0 changes nothing; t = 1 with a position from 0 to 2 subtracts 2.
    ValueArray& start = f.Values(s.layout);
    ValueArray& stop = f.Values(s.layout);
    stop.Positions()[0] = {2, 0, 0, 0};
    stop.Quaternions()[0] = kQuarterTurnY;
    const struct
    {
        float t;
        float4 position;
        float4 rotation;
    } cases[] = {{0.0f, {5, 0, 0, 0}, math::quatIdentity()}, {1.0f, {3, 0, 0, 0}, math::quatConj(kQuarterTurnY)}};
    for (const auto& c : cases)
    {
        ValueArray& v = f.Values(s.layout);
        v.Positions()[0] = {5, 0, 0, 0};
        CompensateLoop(start, stop, *s.all, v, c.t);
        ExpectNear4(v.Positions()[0], c.position);
        ExpectNear4(v.Quaternions()[0], c.rotation);
    }
}

TEST(ValueBlend, SingleTransformFormsSkipMissingIndices)
{
    ValueFixture f;
    Sources s = MakeSources(f);
    TransformValueIndex root;
    root.position = 0;
    root.rotation = -1;
    root.scale = 5; // outside the array: skipped
    ValueArray& out = f.Values(s.layout);
    ValuePresenceMask& outMask = f.Mask(s.layout);
    ValueWeightArray& weights = f.Weights(s.layout);
    AccumulateTransform(root, *s.a, *s.all, out, outMask, weights, 0.5f);
    CompleteTransform(root, s.defaults, outMask, weights, out);
    ExpectNear4(out.Positions()[0], {0.5f, 0.0f, 2.0f, 0.0f});
    EXPECT_FALSE(outMask.Quaternions()[0]);
    EXPECT_FALSE(outMask.Floats()[0]);

    math::xform reference;
    reference.t = {0.5f, 0.0f, 0.0f, 0.0f};
    SubtractTransform(root, reference, outMask, out);
    ExpectNear4(out.Positions()[0], {0.0f, 0.0f, 2.0f, 0.0f});

    ValuePresenceMask& copy = f.Mask(s.layout);
    root.rotation = 0;
    SetTransformMask(root, copy, true);
    EXPECT_TRUE(copy.Quaternions()[0]);
    EXPECT_FALSE(copy.Floats()[0]);
    CopyTransformMask(root, outMask, copy);
    EXPECT_FALSE(copy.Quaternions()[0]);
    EXPECT_TRUE(copy.Positions()[0]);
    ValueArray& moved = f.Values(s.layout);
    CopyTransformValues(root, *s.a, moved);
    ExpectNear4(moved.Quaternions()[0], kQuarterTurnY);
    EXPECT_EQ(moved.Floats()[0], 0.0f);
}
