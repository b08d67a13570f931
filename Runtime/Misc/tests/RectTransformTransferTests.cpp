// The serialized forms of the rect transform (five flow-style Vector2f fields after the transform
// part, and the old m_Position name) and of behaviours (one enabled byte, then alignment).

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Misc/BlockMemoryCacheWriter.h"
#include "Runtime/Misc/ObjectModelTransfers.h"
#include "Runtime/Transform/RectTransform.h"
#include "serialization/CachedReader.h"
#include "serialization/ConvertingRead.h"
#include "serialization/ObjectTransfer.h"
#include "serialization/ObjectTransferRegistration.h"
#include "serialization/StreamedBinaryRead.h"
#include "serialization/StreamedBinaryWrite.h"
#include "serialization/TypeTree.h"

namespace
{
UI::RectTransform* MakeLoose()
{
    Object* o = ProduceNativeObject<UI::RectTransform>(kMemBaseObject, kCreateObjectDefault);
    Object::AllocateAndAssignInstanceID(o);
    return static_cast<UI::RectTransform*>(o);
}

TEST(RectTransformTransfer, TypeTreeAndRoundTrip)
{
    RegisterRectTransformTransfers();
    UI::RectTransform* source = MakeLoose();
    TypeTree tree;
    BuildObjectTypeTree(*source, tree, 0);
    const char* fields[] = {"m_AnchorMin", "m_AnchorMax", "m_AnchoredPosition", "m_SizeDelta", "m_Pivot"};
    for (const char* f : fields)
    {
        TypeTreeIterator it = tree.Root().FindByPath(f);
        ASSERT_FALSE(it.IsNull()) << f;
        EXPECT_STREQ(it.TypeName(), "Vector2f");
        EXPECT_NE(it.GetNode().m_MetaFlag & 0x200000u, 0u) << f;
        EXPECT_FALSE(it.FindByPath("x").IsNull());
    }
    EXPECT_TRUE(tree.Root().FindByPath("m_Position").IsNull());

    source->SetAnchorMin(Vector2f(0.1f, 0.2f));
    source->SetAnchorMax(Vector2f(0.9f, 0.8f));
    source->SetAnchoredPosition(Vector2f(3, 4));
    source->SetSizeDelta(Vector2f(-5, 6));
    source->SetPivot(Vector2f(0, 1));
    BlockMemoryCacheWriter blocks(kMemDefault);
    BinaryWriteTransfer write(0x4000);
    write.BeginWriting(&blocks);
    TransferObject(*source, write);
    ASSERT_TRUE(write.FinishWriting());

    UI::RectTransform* copy = MakeLoose();
    MemoryCacherReadBlocks reader(blocks.GetBlocks(), static_cast<int32_t>(blocks.GetLength()), blocks.GetBlockSize());
    BinaryReadTransfer read(0x4000);
    read.BeginReading(&reader, 0, static_cast<size_t>(blocks.GetLength()));
    TransferObject(*copy, read);
    EXPECT_EQ(read.FinishReading(), blocks.GetLength());
    EXPECT_TRUE(copy->IsRectDirty());
    EXPECT_EQ(copy->GetAnchorMin(), Vector2f(0.1f, 0.2f));
    EXPECT_EQ(copy->GetAnchorMax(), Vector2f(0.9f, 0.8f));
    EXPECT_EQ(copy->GetAnchoredPosition(), Vector2f(3, 4));
    EXPECT_EQ(copy->GetSizeDelta(), Vector2f(-5, 6));
    EXPECT_EQ(copy->GetPivot(), Vector2f(0, 1));
    DeleteObject(source);
    DeleteObject(copy);
}
} // namespace

namespace
{
TEST(RectTransformTransfer, OldPositionNameIsReadAsAnchoredPosition)
{
    RegisterRectTransformTransfers();
    UI::RectTransform* source = MakeLoose();
    source->SetAnchoredPosition(Vector2f(12, -7));
    TypeTree tree;
    BuildObjectTypeTree(*source, tree, 0);
    dynamic_array<uint8_t> image(kMemTempAlloc);
    WriteObjectToMemory(*source, image, 0);
    // Data of an older version: the same layout with the field under its old name.
    TypeTreeIterator field = tree.Root().FindByPath("m_AnchoredPosition");
    ASSERT_FALSE(field.IsNull());
    tree.SetFieldName(field, "m_Position");

    UI::RectTransform* copy = MakeLoose();
    MemoryCacheReader reader(image.data(), image.size());
    ConvertingReadTransfer t;
    t.Setup(tree.Root(), 0, image.size(), 0, kMemTempAlloc);
    t.BeginReading(&reader);
    TransferObject(*copy, t);
    EXPECT_EQ(copy->GetAnchoredPosition(), Vector2f(12, -7));
    EXPECT_TRUE(copy->IsRectDirty());
    DeleteObject(source);
    DeleteObject(copy);
}
} // namespace

// ---- behaviours ----

namespace
{
class PlainBehaviour : public Behaviour
{
public:
    explicit PlainBehaviour(MemLabelId label) : Behaviour(label) {}
    void AddToManager() override {}
    void RemoveFromManager() override {}
};

TEST(BehaviourTransfer, EnabledIsOneByteThenAligned)
{
    RegisterObjectTransfer<PlainBehaviour>(); // the class's record is Behaviour's
    PlainBehaviour* source = static_cast<PlainBehaviour*>(ProduceNativeObject<PlainBehaviour>(kMemBaseObject, kCreateObjectDefault));
    Object::AllocateAndAssignInstanceID(source);
    TypeTree tree;
    BuildObjectTypeTree(*source, tree, 0);
    TypeTreeIterator enabled = tree.Root().FindByPath("m_Enabled");
    ASSERT_FALSE(enabled.IsNull());
    EXPECT_STREQ(enabled.TypeName(), "UInt8");
    EXPECT_EQ(enabled.GetNode().m_MetaFlag & 0x101u, 0x101u);

    source->SetEnabled(false);
    dynamic_array<uint8_t> image(kMemTempAlloc);
    WriteObjectToMemory(*source, image, 0x4000);
    ASSERT_EQ(image.size(), 4u) << "one byte and the alignment, references left out";
    EXPECT_EQ(image[0], 0u);
    PlainBehaviour* copy = static_cast<PlainBehaviour*>(ProduceNativeObject<PlainBehaviour>(kMemBaseObject, kCreateObjectDefault));
    Object::AllocateAndAssignInstanceID(copy);
    EXPECT_TRUE(copy->GetEnabled());
    ASSERT_TRUE(ReadObjectFromMemory(*copy, image, 0x4000));
    EXPECT_FALSE(copy->GetEnabled());
    DeleteObject(source);
    DeleteObject(copy);
}
} // namespace
