#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Animation/Kernels/tests/KernelTestSupport.h"

using namespace kerneltest;

TEST(ValueArray, LayoutDecidesSectionsAndStartValues)
{
    ValueFixture f;
    // Two booleans and a trigger share the boolean section; types 2 and 5 get no storage.
    ValueArrayConstant* layout = f.Layout({{1, kPositionType}, {2, kQuaternionType}, {3, kScaleType}, {4, kFloatType}, {5, kInt32Type},
                                           {6, kBoolType}, {7, kBoolType}, {8, kTriggerType}, {9, 2}, {10, 5}, {11, 77}});
    ValueArray& v = f.Values(layout);
    EXPECT_EQ(v.m_PositionCount, 1u);
    EXPECT_EQ(v.m_QuaternionCount, 1u);
    EXPECT_EQ(v.m_ScaleCount, 1u);
    EXPECT_EQ(v.m_FloatCount, 1u);
    EXPECT_EQ(v.m_IntCount, 1u);
    EXPECT_EQ(v.m_BoolCount, 3u);
    ExpectNear4(v.Positions()[0], {0, 0, 0, 0});
    ExpectNear4(v.Quaternions()[0], {0, 0, 0, 1});
    ExpectNear4(v.Scales()[0], {1, 1, 1, 0});
    EXPECT_EQ(v.Floats()[0], 0.0f);
    EXPECT_EQ(v.Ints()[0], 0);
    EXPECT_FALSE(v.Bools()[2]);
    // The transform sections are 16-byte aligned and the block holds only what the layout needs.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(v.Positions()) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(v.Scales()) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(v.Bools()) + 3 - reinterpret_cast<uint8_t*>(&v), sizeof(ValueArray) + 48 + 4 + 4 + 3);

    ValueArray& empty = f.Values(f.Layout({}));
    EXPECT_EQ(empty.m_PositionCount + empty.m_QuaternionCount + empty.m_ScaleCount + empty.m_FloatCount + empty.m_IntCount +
                  empty.m_BoolCount,
              0u);
    EXPECT_TRUE(empty.m_PositionValues.IsNull());
    EXPECT_TRUE(empty.m_BoolValues.IsNull());

    ValueArray& floats = *CreateFloatValueArray(layout, f.Alloc());
    EXPECT_EQ(floats.m_FloatCount, 1u);
    EXPECT_EQ(floats.m_PositionCount + floats.m_IntCount + floats.m_BoolCount, 0u);

    ValuePresenceMask& mask = f.Mask(layout);
    EXPECT_EQ(mask.m_FloatCount, 1u);
    EXPECT_EQ(mask.m_IntCount, 1u);
    ValueWeightArray& weights = f.Weights(layout);
    EXPECT_EQ(weights.m_IntCount, 1u);
    EXPECT_EQ(weights.Floats()[0], 0.0f);
}

TEST(ValueArray, IsPositionIndependent)
{
    ValueFixture f;
    ValueArrayConstant* layout = f.MixedLayout();
    ValueArray& v = f.Values(layout);
    v.Floats()[1] = 5.0f;
    v.Quaternions()[0] = {0, 1, 0, 0};
    // The whole block copied elsewhere still resolves to its own values.
    size_t size = reinterpret_cast<uint8_t*>(v.Bools()) + v.m_BoolCount - reinterpret_cast<uint8_t*>(&v);
    void* copyBlock = f.Alloc().Allocate(size, 64);
    std::memcpy(copyBlock, &v, size);
    ValueArray& copy = *static_cast<ValueArray*>(copyBlock);
    EXPECT_EQ(copy.Floats()[1], 5.0f);
    EXPECT_NE(copy.Floats(), v.Floats());
    ExpectNear4(copy.Quaternions()[0], {0, 1, 0, 0});
}

TEST(ValueArray, FindValueIndexAndLayouts)
{
    ValueFixture f;
    ValueArrayConstant* layout = f.Layout({{7, kFloatType}, {9, kInt32Type}, {7, kBoolType}});
    const struct
    {
        const ValueArrayConstant* layout;
        uint32_t id;
        int32_t expected;
    } cases[] = {{layout, 7, 0}, {layout, 9, 1}, {layout, 8, -1}, {nullptr, 7, -1}, {f.Layout({}), 7, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(FindValueIndex(c.layout, c.id), c.expected) << c.id;

    ValueArrayConstant* uniform = CreateUniformLayout(kScaleType, 3, f.Alloc());
    ASSERT_EQ(uniform->m_Count, 3u);
    EXPECT_EQ(uniform->Entries()[2].m_Index, 2u);
    EXPECT_EQ(uniform->Entries()[2].m_Type, kScaleType);
    EXPECT_TRUE(CreateUniformLayout(kScaleType, 0, f.Alloc())->m_ValueArray.IsNull());

    ValueArrayConstant* copy = CopyLayout(layout, 2, f.Alloc());
    ASSERT_EQ(copy->m_Count, 2u);
    EXPECT_EQ(copy->Entries()[1].m_ID, 9u);
    EXPECT_NE(copy->Entries(), layout->Entries());

    ValueFloatBlock* block = CreateFloatBlock(3, f.Alloc());
    block->m_Data.Get()[1] = 4.0f;
    float out[3] = {9, 9, 9};
    CopyFloatBlock(block, 2, out);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 4.0f);
    EXPECT_EQ(out[2], 9.0f);
}

TEST(ValueArray, MaskOperations)
{
    ValueFixture f;
    ValueArrayConstant* layout = f.Layout({{1, kPositionType}, {2, kFloatType}, {3, kFloatType}, {4, kInt32Type}});
    ValuePresenceMask& a = f.Mask(layout);
    ValuePresenceMask& b = f.Mask(layout);
    a.Floats()[0] = true;
    a.Positions()[0] = true;
    b.Floats()[1] = true;
    b.Positions()[0] = true;

    ValuePresenceMask& orMask = f.Mask(layout);
    CopyMask(a, orMask);
    OrMask(b, orMask);
    ValuePresenceMask& andMask = f.Mask(layout);
    CopyMask(a, andMask);
    AndMask(b, andMask);
    struct Row
    {
        const char* name;
        const ValuePresenceMask& mask;
        bool position, float0, float1, integer;
    } rows[] = {{"or", orMask, true, true, true, false}, {"and", andMask, true, false, false, false}};
    for (const Row& r : rows)
    {
        EXPECT_EQ(r.mask.Positions()[0], r.position) << r.name;
        EXPECT_EQ(r.mask.Floats()[0], r.float0) << r.name;
        EXPECT_EQ(r.mask.Floats()[1], r.float1) << r.name;
        EXPECT_EQ(r.mask.Ints()[0], r.integer) << r.name;
    }

    InvertMask(andMask);
    EXPECT_FALSE(andMask.Positions()[0]);
    EXPECT_TRUE(andMask.Ints()[0]);
    FillFloatMask(andMask, false);
    EXPECT_FALSE(andMask.Floats()[0]);
    EXPECT_TRUE(andMask.Ints()[0]);
    ClearMask(andMask);
    EXPECT_FALSE(andMask.Ints()[0]);
}

TEST(ValueArray, CopiesKeepToCommonPrefixAndMask)
{
    ValueFixture f;
    ValueArrayConstant* big = f.Layout({{1, kFloatType}, {2, kFloatType}, {3, kFloatType}, {4, kBoolType}, {5, kInt32Type}});
    ValueArrayConstant* small = f.Layout({{1, kFloatType}, {4, kBoolType}});
    ValueArray& source = f.Values(big);
    for (uint32_t i = 0; i < 3; ++i)
        source.Floats()[i] = 1.0f + i;
    source.Bools()[0] = true;
    source.Ints()[0] = 42;

    ValueArray& shorter = f.Values(small);
    CopyValues(source, shorter);
    EXPECT_EQ(shorter.Floats()[0], 1.0f);
    EXPECT_TRUE(shorter.Bools()[0]);

    ValueArray& longer = f.Values(big);
    longer.Floats()[1] = 7.0f;
    CopyValues(shorter, longer);
    EXPECT_EQ(longer.Floats()[0], 1.0f);
    EXPECT_EQ(longer.Floats()[1], 7.0f); // outside the common prefix: untouched

    // Masked copies skip unflagged values and never touch booleans.
    ValueArray& masked = f.Values(big);
    ValuePresenceMask& mask = f.Mask(big, true);
    mask.Floats()[1] = false;
    CopyMaskedValues(source, masked, mask);
    EXPECT_EQ(masked.Floats()[0], 1.0f);
    EXPECT_EQ(masked.Floats()[1], 0.0f);
    EXPECT_EQ(masked.Floats()[2], 3.0f);
    EXPECT_EQ(masked.Ints()[0], 42);
    EXPECT_FALSE(masked.Bools()[0]);

    ZeroFloatValues(masked);
    EXPECT_EQ(masked.Floats()[2], 0.0f);
    CopyFloatValues(source, masked);
    EXPECT_EQ(masked.Floats()[2], 3.0f);
    EXPECT_EQ(masked.Ints()[0], 42);
}

TEST(ValueArray, CopyAcrossLayoutsMatchesTypesThroughTheMap)
{
    ValueFixture f;
    ValueArrayConstant* source = f.Layout({{10, kFloatType}, {11, kPositionType}, {12, kInt32Type}, {13, kTriggerType}});
    ValueArrayConstant* destination = f.Layout({{11, kPositionType}, {10, kFloatType}, {12, kFloatType}, {13, kBoolType}, {14, kFloatType}});
    ValueArray& s = f.Values(source);
    s.Floats()[0] = 2.5f;
    s.Positions()[0] = {1, 2, 3, 0};
    s.Ints()[0] = 9;
    s.Bools()[0] = true;
    ValueArray& d = f.Values(destination);
    d.Floats()[1] = -1.0f;
    // Destination entry -> source entry: the integer meets a float (skipped), the trigger a boolean
    // (a different type code: skipped), a map entry past the source is ignored.
    const int32_t map[] = {1, 0, 2, 3, 99};
    CopyAcrossLayouts(*source, s, *destination, d, map);
    ExpectNear4(d.Positions()[0], {1, 2, 3, 0});
    EXPECT_EQ(d.Floats()[0], 2.5f);
    EXPECT_EQ(d.Floats()[1], -1.0f);
    EXPECT_FALSE(d.Bools()[0]);

    // The same map read the other way copies the destination's values back.
    ValueArray& back = f.Values(source);
    CopyAcrossLayoutsBack(*destination, d, *source, back, map);
    EXPECT_EQ(back.Floats()[0], 2.5f);
    ExpectNear4(back.Positions()[0], {1, 2, 3, 0});
}
