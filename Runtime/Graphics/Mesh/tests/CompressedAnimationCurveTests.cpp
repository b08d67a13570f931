// Compressed rotation curves: quantised delta-coded times, packed values, slopes stored once per
// key when in and out agree, and decoding records that do not add up.

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Graphics/Mesh/CompressedAnimationCurve.h"

namespace
{
QuaternionCurve MakeCurve(const std::vector<float>& times)
{
    QuaternionCurve c;
    c.path = core::string("Root/Arm");
    for (float t : times)
    {
        AnimationCurveQuat::Keyframe k(t, Quaternionf(0.0f, 0.0f, 0.6f, 0.8f));
        k.inSlope = k.outSlope = Quaternionf(0.25f, -0.5f, 0.0f, 1.0f);
        k.weightedMode = kBothWeighted;
        k.inWeight = k.outWeight = Quaternionf(0.9f, 0.9f, 0.9f, 0.9f);
        c.curve.GetKeysWritable().push_back(k);
    }
    c.curve.SetPreInfinityInternal(kInfinityRepeat);
    c.curve.SetPostInfinityInternal(kInfinityPingPong);
    return c;
}

std::vector<uint32_t> StoredTimes(const CompressedAnimationCurve& r)
{
    std::vector<uint32_t> v(r.m_Times.m_NumItems);
    r.m_Times.UnpackInts(v.data());
    return v;
}
} // namespace

TEST(CompressedAnimationCurve, TimesAreHundredthsDeltaCoded)
{
    const struct
    {
        std::vector<float> times;
        std::vector<uint32_t> stored;
        std::vector<float> decoded;
    } cases[] = {
        {{0.0f, 0.5f, 1.25f}, {0, 50, 75}, {0.0f, 0.5f, 1.25f}},
        {{0.339f}, {33}, {0.33f}},
        {{-0.5f, 0.0f, 1.0f}, {0, 50, 100}, {0.0f, 0.5f, 1.5f}},
        {{}, {}, {}},
    };
    for (const auto& c : cases)
    {
        CompressedAnimationCurve record;
        CompressedAnimationCurve::CompressQuaternionCurve(record, MakeCurve(c.times));
        EXPECT_EQ(StoredTimes(record), c.stored);
        QuaternionCurve back;
        CompressedAnimationCurve::DecompressQuaternionCurve(record, back);
        ASSERT_EQ(back.curve.GetKeyCount(), static_cast<int>(c.decoded.size()));
        for (size_t i = 0; i < c.decoded.size(); ++i)
            EXPECT_EQ(back.curve.GetKey(int(i)).time, c.decoded[i]) << i;
        EXPECT_EQ(back.path, core::string("Root/Arm"));
        EXPECT_EQ(back.curve.GetPreInfinityInternal(), kInfinityRepeat);
        EXPECT_EQ(back.curve.GetPostInfinityInternal(), kInfinityPingPong);
    }
}

TEST(CompressedAnimationCurve, SlopesOncePerKeyUnlessTheyDiffer)
{
    QuaternionCurve curve = MakeCurve({0.0f, 1.0f, 2.0f});
    CompressedAnimationCurve same;
    CompressedAnimationCurve::CompressQuaternionCurve(same, curve);
    EXPECT_EQ(same.m_Slopes.m_NumItems, 12u);
    EXPECT_EQ(same.m_Values.m_NumItems, 3u);
    QuaternionCurve back;
    CompressedAnimationCurve::DecompressQuaternionCurve(same, back);
    for (int i = 0; i < 3; ++i)
    {
        const AnimationCurveQuat::Keyframe& k = back.curve.GetKey(i);
        EXPECT_EQ(k.outSlope.x, k.inSlope.x);
        EXPECT_EQ(k.outSlope.w, k.inSlope.w);
        EXPECT_NEAR(k.inSlope.y, -0.5f, 0.05f);
        EXPECT_NEAR(k.value.z, 0.6f, 0.01f);
        EXPECT_NEAR(k.value.w, 0.8f, 0.01f);
        // Weights are not stored.
        EXPECT_EQ(k.weightedMode, kNotWeighted);
        EXPECT_EQ(k.inWeight.x, 1.0f / 3.0f);
        EXPECT_EQ(k.outWeight.w, 1.0f / 3.0f);
    }

    curve.curve.GetKeyWritable(1).outSlope = Quaternionf(1.0f, 0.0f, 0.0f, 0.0f);
    CompressedAnimationCurve differ;
    CompressedAnimationCurve::CompressQuaternionCurve(differ, curve);
    EXPECT_EQ(differ.m_Slopes.m_NumItems, 24u);
    CompressedAnimationCurve::DecompressQuaternionCurve(differ, back);
    EXPECT_NEAR(back.curve.GetKey(1).outSlope.x, 1.0f, 0.05f);
    EXPECT_NEAR(back.curve.GetKey(1).inSlope.x, 0.25f, 0.05f);
}

TEST(CompressedAnimationCurve, InconsistentRecordsDecodeOnlyWhatTheyHold)
{
    CompressedAnimationCurve record;
    CompressedAnimationCurve::CompressQuaternionCurve(record, MakeCurve({0.0f, 1.0f}));
    // More values than times, slopes past eight per value, counts beyond the bytes.
    const Quaternionf four[4] = {Quaternionf(0, 0, 0, 1), Quaternionf(0, 0, 0, 1), Quaternionf(0, 0, 0, 1), Quaternionf(0, 0, 0, 1)};
    record.m_Values.Pack(four, 4);
    std::vector<float> many(100, 0.5f);
    record.m_Slopes.PackFloats(many.data(), 1, 4, 100, 6, false);
    QuaternionCurve back;
    CompressedAnimationCurve::DecompressQuaternionCurve(record, back);
    EXPECT_EQ(back.curve.GetKeyCount(), 2);

    record.m_Times.m_NumItems = 1000000;
    record.m_Values.m_NumItems = 1000000;
    CompressedAnimationCurve::DecompressQuaternionCurve(record, back);
    EXPECT_EQ(back.curve.GetKeyCount(), 2);
}
