// Binary images and type trees of the same field descriptions.

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "serialization/tests/SerializationTestSupport.h"
#include "serialization/tests/TransferTestHelpers.h"

namespace
{
struct BoolThenInt
{
    bool flag = true;
    int32_t value = 0x01020304;
    bool aligned = false;
    static const char* GetTypeString() { return "BoolThenInt"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(flag, "flag");
        if (aligned)
            transfer.Align();
        transfer.Transfer(value, "value");
    }
};

struct StringThenInt
{
    core::string text{"abc"};
    int32_t value = 7;
    static const char* GetTypeString() { return "StringThenInt"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(text, "text");
        transfer.Transfer(value, "value");
    }
};

struct BehaviourLike
{
    PPtr<GameObject> gameObject;
    uint8_t enabled = 1;
    static const char* GetTypeString() { return "BehaviourLike"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(gameObject, "m_GameObject", kHideInEditorFlag | kStrongReferenceFlag);
        transfer.Transfer(enabled, "m_Enabled", kHideInEditorFlag | kBoolInUInt8Flag);
        transfer.Align();
    }
};

struct Inner
{
    float a = 1.5f;
    core::string s;
    static const char* GetTypeString() { return "Inner"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(a, "a");
        transfer.Transfer(s, "s");
    }
};

struct Outer
{
    int32_t first = 0;
    Inner inner;
    dynamic_array<int32_t> numbers;
    uint32_t typeless = 0;
    static const char* GetTypeString() { return "Outer"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first", kUnindexedFlag);
        transfer.Transfer(inner, "inner", kNotAnimatableFlag);
        transfer.Transfer(numbers, "numbers");
    }
};

struct Typeless
{
    std::vector<uint8_t> bytes;
    bool skip = false;
    static const char* GetTypeString() { return "Typeless"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        uint32_t size = static_cast<uint32_t>(bytes.size());
        transfer.TransferTypelessDataHeader(size, "m_Data");
        if constexpr (TransferFunction::kIsReading)
            bytes.resize(skip ? 0 : size);
        transfer.TransferTypelessDataBytes(size, skip ? nullptr : bytes.data());
    }
};
} // namespace

TEST(BuiltinNames, TableIsTheCommonNameBufferWithItsFixedOffsets)
{
    EXPECT_EQ(1153u, kBuiltinNameTableSize);
    EXPECT_STREQ("AABB", BuiltinNameTable + 0);
    EXPECT_STREQ("Base", BuiltinNameTable + 55);
    EXPECT_STREQ("PPtr<GameObject>", BuiltinNameTable + 564);
    EXPECT_STREQ("m_PrefabAsset", BuiltinNameTable + 1138);
    EXPECT_EQ(0, BuiltinNameTable[1152]);
    EXPECT_EQ(24u, sizeof(TypeTreeEntry));
}

TEST(BinaryLayout, FieldShapesGiveTheirExactBytes)
{
    BoolThenInt packed;
    EXPECT_EQ((std::vector<uint8_t>{1, 4, 3, 2, 1}), WriteValueImage(packed));
    BoolThenInt aligned;
    aligned.aligned = true;
    EXPECT_EQ((std::vector<uint8_t>{1, 0, 0, 0, 4, 3, 2, 1}), WriteValueImage(aligned));

    StringThenInt s;
    EXPECT_EQ((std::vector<uint8_t>{3, 0, 0, 0, 'a', 'b', 'c', 0, 7, 0, 0, 0}), WriteValueImage(s));

    dynamic_array<int32_t> empty;
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0}), WriteValueImage(empty));

    // Without file references the instance ID is the file ID and the path ID is 0.
    PPtr<Object> ref(-42);
    std::vector<uint8_t> image = WriteValueImage(ref);
    ASSERT_EQ(12u, image.size());
    int32_t fileID;
    int64_t pathID;
    std::memcpy(&fileID, image.data(), 4);
    std::memcpy(&pathID, image.data() + 4, 8);
    EXPECT_EQ(-42, fileID);
    EXPECT_EQ(0, pathID);
    PPtr<Object> back;
    ASSERT_TRUE(ReadValueImage(back, image));
    EXPECT_EQ(-42, back.GetInstanceID());
}

TEST(BinaryLayout, RoundTripOfNestedContainersAndStrings)
{
    Outer o;
    o.first = -5;
    o.inner.a = 2.25f;
    o.inner.s = "hello world";
    o.numbers.push_back(3);
    o.numbers.push_back(9);
    std::vector<uint8_t> image = WriteValueImage(o);
    Outer r;
    ASSERT_TRUE(ReadValueImage(r, image));
    EXPECT_EQ(-5, r.first);
    EXPECT_EQ(2.25f, r.inner.a);
    EXPECT_STREQ("hello world", r.inner.s.c_str());
    ASSERT_EQ(2u, r.numbers.size());
    EXPECT_EQ(9, r.numbers[1]);

    std::map<int32_t, core::string> m{{1, core::string("one")}, {2, core::string("two")}};
    std::vector<uint8_t> mapImage = WriteValueImage(m);
    std::map<int32_t, core::string> mr;
    ASSERT_TRUE(ReadValueImage(mr, mapImage));
    EXPECT_EQ(m, mr);
}

TEST(BinaryLayout, TypelessDataIsCountBytesAndPadding)
{
    Typeless t;
    t.bytes = {1, 2, 3, 4, 5};
    std::vector<uint8_t> image = WriteValueImage(t);
    EXPECT_EQ((std::vector<uint8_t>{5, 0, 0, 0, 1, 2, 3, 4, 5, 0, 0, 0}), image);

    Typeless read;
    ASSERT_TRUE(ReadValueImage(read, image));
    EXPECT_EQ(t.bytes, read.bytes);

    // Without a buffer the bytes are skipped and the stream still aligns.
    Typeless skipped;
    skipped.skip = true;
    MemoryCacheReader reader(image.data(), image.size());
    BinaryReadTransfer transfer;
    transfer.BeginReading(&reader, 0, image.size());
    transfer.Transfer(skipped, "Base");
    EXPECT_EQ(12u, transfer.FinishReading());
}

TEST(BinaryRead, ImpossibleCountsAreRefusedBeforeAllocating)
{
    // A count of 2^30 strings in 8 bytes of data.
    std::vector<uint8_t> image{0, 0, 0, 0x40, 1, 2, 3, 4};
    dynamic_array<core::string> strings;
    SerializationLogCapture log;
    EXPECT_FALSE(ReadValueImage(strings, image));
    EXPECT_TRUE(strings.empty());
    EXPECT_TRUE(log.Contains("[Position out of bounds!]"));

    // Stored bytes other than 0 and 1 read as true, also inside arrays.
    std::vector<uint8_t> bools{3, 0, 0, 0, 0, 1, 7, 0};
    dynamic_array<bool> flags;
    EXPECT_TRUE(ReadValueImage(flags, bools));
    ASSERT_EQ(3u, flags.size());
    EXPECT_FALSE(flags[0]);
    EXPECT_TRUE(flags[2]);

    std::vector<uint8_t> negative{0xff, 0xff, 0xff, 0xff};
    core::string text;
    EXPECT_FALSE(ReadValueImage(text, negative));
    EXPECT_TRUE(text.empty());
}

TEST(TypeTreeBuild, WorkedBehaviourExample)
{
    BehaviourLike b;
    TypeTree tree;
    BuildValueTree(b, tree);
    std::vector<NodeView> v = ViewTree(tree);
    ASSERT_EQ(5u, v.size());
    EXPECT_EQ("Base", v[0].name);
    EXPECT_EQ("BehaviourLike", v[0].type);
    EXPECT_EQ(13, v[0].byteSize);
    EXPECT_EQ(0x8000u, v[0].flags);
    EXPECT_EQ("m_GameObject", v[1].name);
    EXPECT_EQ("PPtr<GameObject>", v[1].type);
    EXPECT_EQ(12, v[1].byteSize);
    EXPECT_EQ(0x41u, v[1].flags);
    EXPECT_EQ("m_FileID", v[2].name);
    EXPECT_EQ("int", v[2].type);
    EXPECT_EQ(4, v[2].byteSize);
    EXPECT_EQ(2, v[2].index);
    EXPECT_EQ("m_PathID", v[3].name);
    EXPECT_EQ("SInt64", v[3].type);
    EXPECT_EQ(8, v[3].byteSize);
    // The halves of a reference are never animated.
    EXPECT_EQ(0x800041u, v[3].flags);
    EXPECT_EQ("m_Enabled", v[4].name);
    EXPECT_EQ("UInt8", v[4].type);
    EXPECT_EQ(4, v[4].index);
    EXPECT_EQ(0x4101u, v[4].flags);
    // Binary image takes 16 bytes although the root says 13.
    EXPECT_EQ(16u, WriteValueImage(b).size());
    // Names from the common table are stored as flagged offsets, no own buffer needed.
    EXPECT_EQ(kCommonStringOffsetFlag | kCommonString_m_GameObject, tree.Nodes()[1].m_FieldNameOffset);
}

TEST(TypeTreeBuild, SizesFlagsIndicesAndOffsets)
{
    Outer o;
    TypeTree tree;
    {
        TypeTreeBuildTransfer transfer(tree, kNoIndexForFlagged, &o, sizeof(o));
        transfer.Transfer(o, "Base");
    }
    std::vector<NodeView> v = ViewTree(tree);
    // Base, first, inner, a, s, Array, size, data, numbers, Array, size, data
    ASSERT_EQ(12u, v.size());
    EXPECT_EQ(-1, v[0].byteSize);
    EXPECT_EQ(-1, v[1].index); // unindexed with option 0x20
    EXPECT_EQ(1, v[2].index);  // the next node takes the next free index
    EXPECT_EQ(-1, v[2].byteSize);
    EXPECT_EQ(0x800000u, v[3].flags & 0x800000u); // inherited from "inner"
    EXPECT_EQ("string", v[4].type);
    EXPECT_EQ(-1, v[4].byteSize);
    EXPECT_EQ("Array", v[5].name);
    EXPECT_EQ(1u, tree.Nodes()[5].m_IsArray);
    EXPECT_EQ(0x4000u, v[5].flags & 0x4000u);
    EXPECT_EQ(0x8000u, v[4].flags & 0x8000u);
    EXPECT_EQ(0x8000u, v[2].flags & 0x8000u); // passed upwards
    EXPECT_EQ(0u, v[3].flags & 0x8000u);      // never inherited downwards
    EXPECT_EQ("vector", v[8].type);

    TypeTreeIterator root = tree.Root();
    EXPECT_EQ(static_cast<int32_t>(offsetof(Outer, inner)), root.FindByPath("inner").FieldOffset());
    EXPECT_EQ(static_cast<int32_t>(offsetof(Outer, inner) + offsetof(Inner, s)), root.FindByPath("inner.s").FieldOffset());
    EXPECT_EQ(-1, root.FindByPath("inner.s.Array.data").FieldOffset());
    EXPECT_TRUE(root.FindByPath("inner.x").IsNull());

    // The last child's next sibling is null even with shallower nodes after it.
    TypeTreeIterator s = root.FindByPath("inner.s");
    EXPECT_TRUE(s.NextSibling().IsNull());
    EXPECT_EQ(root.FindByPath("inner"), s.Parent());
    EXPECT_EQ(root.FindByPath("numbers"), root.Children().LastSibling());
}

TEST(TypeTreeBuild, NamesAreStoredOnceAndAlignBeforeAnyChildChangesNothing)
{
    TypeTree tree;
    TypeTreeBuildTransfer t(tree, 0);
    t.BeginTransfer("Base", "Custom", nullptr, 0);
    t.Align();
    EXPECT_EQ(0u, tree.Nodes()[0].m_MetaFlag);
    int32_t a = 0, b = 0;
    t.Transfer(a, "myField");
    t.BeginTransfer("other", "myField", nullptr, 0);
    t.Transfer(b, "myField");
    t.EndTransfer();
    t.EndTransfer();
    // "Custom\0myField\0other\0"
    EXPECT_EQ(std::string("Custom\0myField\0other\0", 21), std::string(tree.NameBuffer().data(), tree.NameBuffer().size()));

    TypeTree empty;
    TypeTreeBuildTransfer e(empty, 0);
    e.BeginTransfer("Base", "Nothing", nullptr, 0x40);
    e.EndTransfer();
    EXPECT_EQ(1u, empty.NodeCount());
    EXPECT_EQ(0, empty.Nodes()[0].m_ByteSize);
    EXPECT_EQ(0, empty.Nodes()[0].m_Index);
    EXPECT_EQ(0x40u, empty.Nodes()[0].m_MetaFlag);
}

TEST(TypeTreeCompare, IgnoresIndicesAndOtherFlagsButNotAlignment)
{
    BoolThenInt x, y;
    TypeTree a, b;
    BuildValueTree(x, a);
    BuildValueTree(y, b, kNoIndexForFlagged);
    b.Nodes()[1].m_MetaFlag |= 0x10;
    b.Nodes()[1].m_Index = 99;
    EXPECT_TRUE(IsTypeTreeEqual(a, b));
    y.aligned = true;
    BuildValueTree(y, b);
    EXPECT_FALSE(IsTypeTreeEqual(a, b));
    b.Nodes()[1].m_MetaFlag &= ~0x4000u;
    b.Nodes()[0].m_MetaFlag &= ~0x8000u;
    EXPECT_TRUE(IsTypeTreeEqual(a, b));
    b.Nodes()[2].m_Version = 2;
    EXPECT_FALSE(IsTypeTreeEqual(a, b));
}
