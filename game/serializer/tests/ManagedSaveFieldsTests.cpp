// The save format over managed strings and arrays.

#include <gtest/gtest.h>

#include "game/serializer/BlittableSerializers.h"
#include "game/serializer/ManagedSaveFields.h"
#include "platform/managed/Runtime.h"

namespace
{
class ManagedSaveFields : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { Managed::InitializeRuntime(); }
};

Managed::String* Str(std::u16string_view text)
{
    return Managed::String::NewUTF16(text);
}
} // namespace

TEST_F(ManagedSaveFields, StringsRoundTripWithNullAndEmptyApart)
{
    TaggedBinaryWriter w(0);
    WriteString(w, 1, Str(u"h\u00E9llo"));
    WriteString(w, 2, nullptr);
    WriteString(w, 3, Managed::String::Empty());
    WriteRawString(w, Str(u"raw"));
    TaggedBinaryReader r = w.CreateReader();
    r.ReadInt32();
    EXPECT_EQ(ReadStringField(r)->View(), u"h\u00E9llo");
    r.ReadInt32();
    EXPECT_EQ(ReadStringField(r), nullptr);
    r.ReadInt32();
    Managed::String* empty = ReadStringField(r);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetLength(), 0);
    EXPECT_EQ(ReadStringField(r)->View(), u"raw");
}

TEST_F(ManagedSaveFields, StringArrays)
{
    auto items = Managed::ArrayOf<Managed::String*>::New(3);
    items->GetUnchecked(0) = Str(u"one");
    items->GetUnchecked(2) = Str(u"three");
    TaggedBinaryWriter w(0);
    WriteStringArray(w, 1, items);
    WriteStringArray(w, 2, nullptr);
    WriteStringArray(w, 3, Managed::ArrayOf<Managed::String*>::New(0));
    TaggedBinaryReader r = w.CreateReader();
    r.ReadInt32();
    Managed::ArrayOf<Managed::String*> read = ReadStringArray(r);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->GetLength(), 3);
    EXPECT_EQ(read->GetUnchecked(0)->View(), u"one");
    EXPECT_EQ(read->GetUnchecked(1)->View(), u"");   // a null element comes back empty
    EXPECT_EQ(read->GetUnchecked(2)->View(), u"three");
    r.ReadInt32();
    EXPECT_EQ(ReadStringArray(r), nullptr);
    r.ReadInt32();
    ASSERT_NE(read = ReadStringArray(r), nullptr);
    EXPECT_EQ(read->GetLength(), 0);
}

TEST_F(ManagedSaveFields, BlockCopiedManagedArrays)
{
    auto ints = Managed::ArrayOf<int32_t>::New(3);
    ints->GetUnchecked(0) = 1;
    ints->GetUnchecked(1) = -2;
    ints->GetUnchecked(2) = 3;
    TaggedBinaryWriter w(0);
    WriteBlittableArray(w, 0x10, ints);
    w.WriteHeader(0x11, 3);
    w.WriteByte(0);
    w.WriteByte(1);
    w.WriteByte(2);
    TaggedBinaryReader r = w.CreateReader();
    r.ReadInt32();
    Managed::ArrayOf<int32_t> read = ReadBlittableArray<Managed::ArrayOf<int32_t>>(r);
    ASSERT_EQ(read->GetLength(), 3);
    EXPECT_EQ(read->GetUnchecked(1), -2);
    r.ReadInt32();
    Managed::ArrayOf<bool> flags = ReadBlittableArray<Managed::ArrayOf<bool>>(r);
    ASSERT_EQ(flags->GetLength(), 3);
    EXPECT_FALSE(flags->GetUnchecked(0));
    EXPECT_TRUE(flags->GetUnchecked(1));
    EXPECT_TRUE(flags->GetUnchecked(2));
}

TEST_F(ManagedSaveFields, ManagedListsReadBackWithCapacityEqualToCount)
{
    auto* list = Managed::List<int32_t>::New(8);
    list->Add(4);
    list->Add(5);
    list->Add(6);
    TaggedBinaryWriter w(0);
    WriteBlittableList(w, 1, list);
    WriteBlittableList(w, 2, Managed::List<int32_t>::New(0));
    TaggedBinaryReader r = w.CreateReader();
    r.ReadInt32();
    EXPECT_EQ(r.ReadInt32(), 12);   // the count, not the capacity, is written
    r.SetPosition(4);
    Managed::List<int32_t>* read = ReadBlittableList<Managed::List<int32_t>>(r);
    ASSERT_EQ(read->GetCount(), 3);
    EXPECT_EQ(read->GetCapacity(), 3);
    EXPECT_EQ(read->Get(2), 6);
    r.ReadInt32();
    read = ReadBlittableList<Managed::List<int32_t>>(r);
    EXPECT_EQ(read->GetCount(), 0);
    EXPECT_EQ(read->GetCapacity(), 0);
}

TEST_F(ManagedSaveFields, TypedEntryPointsAndStringLists)
{
    auto shorts = Managed::ArrayOf<int16_t>::New(2);
    shorts->GetUnchecked(0) = -1;
    shorts->GetUnchecked(1) = 300;
    auto* names = Managed::List<Managed::String*>::New(2);
    names->Add(Str(u"a"));
    names->Add(nullptr);
    auto* longs = Managed::List<int64_t>::New(1);
    longs->Add(int64_t(1) << 40);
    TaggedBinaryWriter w(0);
    WriteShortArray(w, 1, shorts);
    WriteStringList(w, 2, names);
    WriteLongList(w, 3, longs);
    WriteRawInt32Array(w, nullptr);

    TaggedBinaryReader r = w.CreateReader();
    r.ReadInt32();
    Managed::List<int16_t>* readShorts = ReadShortList(r);   // an array reads back as a list
    ASSERT_EQ(readShorts->GetCount(), 2);
    EXPECT_EQ(readShorts->Get(1), 300);
    r.ReadInt32();
    Managed::ArrayOf<Managed::String*> readNames = ReadStringArray(r);   // and a list as an array
    ASSERT_EQ(readNames->GetLength(), 2);
    EXPECT_EQ(readNames->GetUnchecked(0)->View(), u"a");
    EXPECT_EQ(readNames->GetUnchecked(1)->GetLength(), 0);
    r.ReadInt32();
    EXPECT_EQ(ReadLongArray(r)->GetUnchecked(0), int64_t(1) << 40);
    EXPECT_EQ(ReadIntArray(r), nullptr);   // the untagged null
}
