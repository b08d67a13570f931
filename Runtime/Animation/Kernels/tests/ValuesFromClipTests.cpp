#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Animation/Kernels/ValuesFromClip.h"
#include "Runtime/Animation/Kernels/tests/KernelTestSupport.h"

using namespace kerneltest;
using math::float4;

namespace
{
// A sample buffer holding the given floats.
struct Samples
{
    std::vector<float> data;
    ClipSampleBuffer buffer;
    explicit Samples(std::vector<float> values) : data(std::move(values))
    {
        buffer.curveCount = static_cast<uint32_t>(data.size());
        buffer.values = data.data();
    }
};

float4 AxisRotation(int axis, float degrees)
{
    float h = degrees * 3.14159265358979f / 360.0f;
    float4 q(0, 0, 0, std::cos(h));
    q[axis] = std::sin(h);
    return q;
}
} // namespace

TEST(ValuesFromClip, EulerRowsComposeTheirAxisOrder)
{
    // Row -> axes in the order they are applied.
    const struct
    {
        int order;
        int first, second, third;
    } rows[] = {{0, 0, 1, 2}, {1, 0, 2, 1}, {2, 1, 2, 0}, {3, 1, 0, 2}, {4, 2, 0, 1}, {5, 2, 1, 0}, {6, 0, 1, 2}};
    const float angles[3] = {30.0f, -75.0f, 200.0f};
    for (const auto& r : rows)
    {
        float4 expected = math::quatMul(AxisRotation(r.third, angles[r.third]),
                                        math::quatMul(AxisRotation(r.second, angles[r.second]), AxisRotation(r.first, angles[r.first])));
        ExpectNear4(EulerToQuaternion(angles[0], angles[1], angles[2], r.order), expected, 1e-5f);
    }
    ExpectNear4(EulerToQuaternion(0, 0, 0, 4), math::quatIdentity(), 1e-6f);
    ExpectNear4(EulerToQuaternion(720.0f, 0, 0, 4), math::quatIdentity(), 1e-6f);
}

TEST(ValuesFromClip, FillsEachSectionFromItsCurves)
{
    ValueFixture f;
    ValueArrayConstant* layout = f.Layout({{1, kPositionType}, {2, kQuaternionType}, {3, kQuaternionType}, {4, kQuaternionType},
                                           {5, kScaleType}, {6, kFloatType}, {7, kFloatType}, {8, kInt32Type}, {9, kInt32Type},
                                           {10, kInt32Type}, {11, kInt32Type}, {12, kBoolType}});
    ValueArray& defaults = f.Values(layout);
    defaults.Floats()[1] = 9.0f;
    defaults.Quaternions()[2] = {1, 0, 0, 0};
    //                  0  1  2  3  4  5  6  7    8     9   10    11    12  13   14
    Samples s({1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 2, 2.9f, -2.9f, 1.0f, 90.0f});
    const int16_t positions[] = {0};
    const int16_t quaternions[] = {3, 7, -1}; // (0,0,0,0); (0,0,0,2) at 7..10; an Euler rotation
    const int16_t eulers[] = {-1, -1, 12};      // angles at 12..14
    const int16_t orders[] = {4, 4, 4};
    const int16_t scales[] = {0};
    const int16_t floats[] = {11, -1};
    const int16_t ints[] = {11, 12, 13, 40}; // 40 lies past the buffer: no curve
    const uint16_t objectFlags[] = {0, 0, 1, 0};
    const int32_t objects[] = {100, 200};
    ClipCurveIndexTable table;
    table.positions = positions;
    table.quaternions = quaternions;
    table.eulers = eulers;
    table.rotationOrders = orders;
    table.scales = scales;
    table.floats = floats;
    table.ints = ints;
    table.objectReferenceFlags = objectFlags;
    table.objectReferenceTable = reinterpret_cast<const uint8_t*>(objects);
    table.objectReferenceTableSize = sizeof objects;

    ValueArray& values = f.Values(layout);
    values.Bools()[0] = true;
    ValuePresenceMask& mask = f.Mask(layout);
    ValuesFromClip(defaults, s.buffer, table, sizeof(int32_t), values, mask, false);
    ExpectNear4(values.Positions()[0], {1, 2, 3, 0});
    ExpectNear4(values.Scales()[0], {1, 2, 3, 0});
    ExpectNear4(values.Quaternions()[0], math::quatIdentity()); // a zero quaternion has no direction
    ExpectNear4(values.Quaternions()[1], {0, 0, 0, 1});         // normalised
    ExpectNear4(values.Quaternions()[2], EulerToQuaternion(-2.9f, 1.0f, 90.0f, 4));
    EXPECT_FLOAT_EQ(values.Floats()[0], 2.9f);
    EXPECT_EQ(values.Floats()[1], 9.0f); // no curve: the default, unflagged
    EXPECT_FALSE(mask.Floats()[1]);
    EXPECT_TRUE(mask.Floats()[0]);
    const int32_t expectedInts[] = {2, -2, 200, 0}; // toward zero; an object-reference index; no curve
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(values.Ints()[i], expectedInts[i]) << i;
    EXPECT_FALSE(mask.Ints()[3]);
    EXPECT_TRUE(values.Bools()[0]); // booleans are not filled from clips

    // The default flag marks values without curves as written.
    ValuePresenceMask& flagged = f.Mask(layout);
    ValuesFromClip(defaults, s.buffer, table, sizeof(int32_t), values, flagged, true);
    EXPECT_TRUE(flagged.Floats()[1]);
}

TEST(ValuesFromClip, InputMaskAndObjectReferencesOutOfRange)
{
    ValueFixture f;
    ValueArrayConstant* layout = f.Layout({{1, kFloatType}, {2, kInt32Type}, {3, kInt32Type}, {4, kInt32Type}});
    ValueArray& defaults = f.Values(layout);
    Samples s({5.0f, 7.0f, std::nanf(""), 1e12f});
    const int16_t floats[] = {0};
    const int16_t ints[] = {1, 2, 3};
    const uint16_t objectFlags[] = {1, 1, 1};
    const int32_t objects[] = {11, 22};
    ClipCurveIndexTable table;
    table.floats = floats;
    table.ints = ints;
    table.objectReferenceFlags = objectFlags;
    table.objectReferenceTable = reinterpret_cast<const uint8_t*>(objects);
    table.objectReferenceTableSize = sizeof objects;
    ValueArray& values = f.Values(layout);
    values.Floats()[0] = -1.0f;
    ValuePresenceMask& mask = f.Mask(layout);
    ValuePresenceMask& input = f.Mask(layout); // nothing allowed
    ValuesFromClip(defaults, s.buffer, table, sizeof(int32_t), values, mask, false, &input);
    EXPECT_EQ(values.Floats()[0], -1.0f);
    EXPECT_FALSE(mask.Floats()[0]);
    // Integers are written whatever the input mask says; indices past the table read as no object.
    EXPECT_EQ(values.Ints()[0], 0);
    EXPECT_EQ(values.Ints()[1], 11); // NaN reads as index 0
    EXPECT_EQ(values.Ints()[2], 0);
    EXPECT_TRUE(mask.Ints()[0]);
}

TEST(ValuesFromClip, LoopValuesWithAndWithoutReferencePose)
{
    for (bool withReference : {false, true})
    {
        ValueFixture f;
        ClipMuscleConstant clip;
        ValueDelta deltas[] = {{1, 2}, {3, 4}, {5, 6}, {0, 0}, {0, 0}, {0, 0}, {2, 0}, {10, 20}};
        float reference[] = {7, 8, 9, 0, 0, 0, 1, 30};
        clip.m_ValueArrayDeltaCount = 8;
        clip.m_ValueArrayDelta.Set(deltas);
        if (withReference)
        {
            clip.m_ValueArrayReferencePoseCount = 8;
            clip.m_ValueArrayReferencePose.Set(reference);
        }
        ValueArrayConstant* layout = f.Layout({{1, kPositionType}, {2, kQuaternionType}, {3, kFloatType}, {4, kFloatType}});
        const int16_t positions[] = {0};
        const int16_t quaternions[] = {3};
        const int16_t floats[] = {7, 5};
        ClipCurveIndexTable table;
        table.positions = positions;
        table.quaternions = quaternions;
        table.floats = floats;
        ValueArray& start = f.Values(layout);
        ValueArray& stop = f.Values(layout);
        ValueArray& ref = f.Values(layout);
        ValuePresenceMask& mask = f.Mask(layout, true);
        mask.Floats()[1] = false;
        LoopValuesFromClip(clip, table, mask, start, stop, ref);
        ExpectNear4(start.Positions()[0], {1, 3, 5, 0});
        ExpectNear4(stop.Positions()[0], {2, 4, 6, 0});
        ExpectNear4(start.Quaternions()[0], {0, 0, 0, 2}); // as stored, not normalised
        EXPECT_EQ(start.Floats()[0], 10.0f);
        EXPECT_EQ(stop.Floats()[0], 20.0f);
        EXPECT_EQ(start.Floats()[1], 0.0f); // masked out
        ExpectNear4(ref.Positions()[0], withReference ? float4(7, 8, 9, 0) : float4(1, 3, 5, 0));
        EXPECT_EQ(ref.Floats()[0], withReference ? 30.0f : 10.0f);

        math::xform s, t, r;
        TransformValueIndex root;
        root.position = 0;
        root.rotation = 0;
        RootLoopValuesFromClip(root, clip, table, s, t, r);
        ExpectNear4(t.t, {2, 4, 6, 0});
        ExpectNear4(s.s, {1, 1, 1, 1}); // a missing scale
        ExpectNear4(r.t, withReference ? float4(7, 8, 9, 0) : float4(1, 3, 5, 0));
    }
}

TEST(ValuesFromClip, RootMotionAndSkeletonPose)
{
    ValueFixture f;
    ClipMuscleConstant clip;
    ValueDelta deltas[] = {{0, 4}, {0, 0}, {0, 0}};
    clip.m_ValueArrayDeltaCount = 3;
    clip.m_ValueArrayDelta.Set(deltas);
    const int16_t positions[] = {0};
    ClipCurveIndexTable table;
    table.positions = positions;
    Samples a({1, 0, 0}), b({3, 0, 0});
    RootMotionValues result;
    RootMotionValuesFromClip(clip, a.buffer, b.buffer, table, 0, 0, result);
    EXPECT_TRUE(result.hasPosition);
    EXPECT_FALSE(result.hasRotation);
    ExpectNear4(result.x[0].t, {1, 0, 0, 0});
    ExpectNear4(result.x[1].t, {3, 0, 0, 0});
    ExpectNear4(result.x[2].t, {4, 0, 0, 0}); // stop
    ExpectNear4(result.x[3].t, {0, 0, 0, 0}); // start
    ExpectNear4(result.x[1].s, {1, 1, 1, 1});

    ValueArrayConstant* layout = f.Layout({{1, kPositionType}, {2, kQuaternionType}});
    ValueArray& values = f.Values(layout);
    values.Positions()[0] = {5, 5, 5, 0};
    values.Quaternions()[0] = {0, 1, 0, 0};
    SkeletonPose* defaults = CreateSkeletonPose(3, f.Alloc());
    for (uint32_t i = 0; i < 3; ++i)
        defaults->m_X.Get()[i].t = {float(i), 0, 0, 0};
    SkeletonPose* pose = CreateSkeletonPose(3, f.Alloc());
    TransformValueIndex bones[3];
    bones[0].position = 0;
    bones[1].position = 0;
    bones[1].rotation = 0;
    bones[2].rotation = 0;
    const int32_t skip[] = {-1, -1, 0};
    ValuesToSkeletonPose(3, *defaults, values, bones, skip, *pose, 1);
    ExpectNear4(pose->m_X.Get()[0].t, {0, 0, 0, 0}); // before the first bone: untouched
    ExpectNear4(pose->m_X.Get()[1].t, {5, 5, 5, 0});
    ExpectNear4(pose->m_X.Get()[1].q, {0, 1, 0, 0});
    ExpectNear4(pose->m_X.Get()[1].s, {1, 1, 1, 1}); // from the default pose
    ExpectNear4(pose->m_X.Get()[2].q, math::quatIdentity()); // skipped
}
