// The curve's stored form ("AnimationCurve" version 2 of "Keyframe" version 3 keys) under every
// transfer kind: the same routine serves engine objects and script fields.

#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Math/AnimationCurve.h"
#include "serialization/RemapPPtrTransfer.h"
#include "serialization/tests/TransferTestHelpers.h"

namespace
{
AnimationCurve MakeCurve()
{
    AnimationCurve curve;
    KeyframeFloat keys[2] = {KeyframeFloat(0.0f, 1.0f), KeyframeFloat(2.0f, 5.0f)};
    keys[1].inSlope = 2.0f;
    keys[1].weightedMode = 3;
    keys[1].inWeight = 0.25f;
    curve.SetKeys(keys, 2);
    curve.SetPreInfinityInternal(kInfinityRepeat);
    curve.SetRotationOrder(2);
    return curve;
}
} // namespace

TEST(CurveTransfer, StoredFormUnderEveryTransferKind)
{
    AnimationCurve curve = MakeCurve();

    TypeTree tree;
    BuildValueTree(curve, tree);
    const std::vector<NodeView> nodes = ViewTree(tree);
    ASSERT_GE(nodes.size(), 14u);
    EXPECT_EQ(nodes[0].type, "AnimationCurve");
    EXPECT_EQ(tree.Root().GetNode().m_Version, 2);
    EXPECT_EQ(nodes[1].name, "m_Curve");
    EXPECT_EQ(nodes[1].type, "vector");
    std::vector<std::string> keyFields;
    for (TypeTreeIterator key = tree.Root().Children().Children().Children().NextSibling(); !key.IsNull();)
    {
        EXPECT_STREQ(key.TypeName(), "Keyframe");
        EXPECT_EQ(key.GetNode().m_Version, 3);
        for (TypeTreeIterator f = key.Children(); !f.IsNull(); f = f.NextSibling())
            keyFields.push_back(f.Name());
        break;
    }
    EXPECT_EQ(keyFields, (std::vector<std::string>{"time", "value", "inSlope", "outSlope", "weightedMode", "inWeight", "outWeight"}));
    EXPECT_EQ(nodes[nodes.size() - 3].name, "m_PreInfinity");
    EXPECT_EQ(nodes.back().name, "m_RotationOrder");

    // Binary image: count, 2 keys of 28 bytes, three ints.
    const std::vector<uint8_t> image = WriteValueImage(curve);
    ASSERT_EQ(image.size(), 4u + 2u * 28u + 12u);
    int32_t count = 0;
    std::memcpy(&count, image.data(), 4);
    EXPECT_EQ(count, 2);

    // A read replaces the keys and resets the caches: the evaluation sees the new keys.
    AnimationCurve back;
    KeyframeFloat stale(0.0f, 100.0f);
    back.SetKeys(&stale, 1);
    back.AddKey(KeyframeFloat(5.0f, 100.0f));
    EXPECT_EQ(back.Evaluate(1.0f), 100.0f);
    ASSERT_TRUE(ReadValueImage(back, image));
    EXPECT_TRUE(back == curve);
    EXPECT_EQ(back.Evaluate(2.0f), 5.0f);
    EXPECT_EQ(back.GetKey(1).inWeight, 0.25f);
    EXPECT_EQ(back.GetPreInfinityInternal(), kInfinityRepeat);
    EXPECT_EQ(back.GetRotationOrder(), 2);

    // The converting read against the stored tree gives the same curve.
    AnimationCurve converted;
    ASSERT_TRUE(ConvertValueImage(converted, tree, image));
    EXPECT_TRUE(converted == curve);

    // Reference remapping finds nothing to visit in a curve and leaves it as it is.
    PPtrRemapTransfer remap(0, true);
    remap.Transfer(converted, "Base");
    EXPECT_TRUE(converted == curve);
}
