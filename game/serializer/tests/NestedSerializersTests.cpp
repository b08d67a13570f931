// Nested objects and values, single and in arrays and lists, and block-copied arrays and lists:
// their bytes, their round trips, and their refusal of hostile lengths, counts and nesting.

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/serializer/BlittableSerializers.h"
#include "game/serializer/NestedSerializers.h"
#include "game/serializer/tests/SaveTestSupport.h"

namespace
{
template <class... B>
std::vector<uint8_t> B8(B... b)
{
    return { static_cast<uint8_t>(b)... };
}

// A plain class saved by value inside its owner's record.
struct Note
{
    int32_t number = 0;
    std::string text;
    int payloadBytes = -1;   // >= 0: write exactly that many filler bytes instead of fields
};

void WriteNote(Note* note, TestSaveContext& context)
{
    TaggedBinaryWriter& w = context.GetWriter();
    if (note->payloadBytes >= 0)
    {
        for (int i = 0; i < note->payloadBytes; ++i)
            w.WriteByte(0);
        return;
    }
    w.WriteInt(1, note->number);
}

std::vector<std::unique_ptr<Note>> g_Notes;

Note* ReadNote(Note* existing, TestLoadContext& context, int32_t end)
{
    if (existing == nullptr)
    {
        g_Notes.push_back(std::make_unique<Note>());
        existing = g_Notes.back().get();
    }
    TaggedBinaryReader& r = context.GetReader();
    while (r.HasMore(end))
    {
        const int32_t tag = r.ReadInt32();
        if (tag == 1)
            existing->number = r.ReadIntField();
        else
            r.SkipField();
    }
    return existing;
}

using NoteSerializer = NestedObjectSerializer<Note, TestSaveContext, TestLoadContext>;

// A saved value type that holds an array of its own type: a tree of items.
struct Item
{
    int32_t id = 0;
    float weight = 0.0f;
    TestArray<Item>* children = nullptr;
};

using ItemSerializer = NestedValueSerializer<Item, TestSaveContext, TestLoadContext>;

void WriteItem(Item item, TestSaveContext& context)
{
    context.GetWriter().WriteInt(0x11, item.id);
    context.GetWriter().WriteFloat(0x22, item.weight);
    ItemSerializer::WriteArray(0x33, item.children, context, &WriteItem);
}

Item ReadItem(TestLoadContext& context, int32_t end)
{
    Item item;
    TaggedBinaryReader& r = context.GetReader();
    while (r.HasMore(end))
    {
        const int32_t tag = r.ReadInt32();
        if (tag == 0x11)
            item.id = r.ReadIntField();
        else if (tag == 0x22)
            item.weight = r.ReadFloatField();
        else if (tag == 0x33)
            item.children = ItemSerializer::ReadArray<TestArray<Item>>(context, &ReadItem);
        else
            r.SkipField();
    }
    return item;
}

// A one-member value type that writes a fixed number of filler bytes.
struct Blob
{
    int32_t size = 0;
};

void WriteBlob(Blob b, TestSaveContext& context)
{
    for (int32_t i = 0; i < b.size; ++i)
        context.GetWriter().WriteByte(0xAB);
}

Blob ReadBlob(TestLoadContext&, int32_t)
{
    return Blob{ 99 };
}
} // namespace

TEST(NestedObjectSerializer, NullAndEmptyObjects)
{
    TestSaveContext save;
    NoteSerializer::Write(5, nullptr, save, &WriteNote);
    Note empty;
    empty.payloadBytes = 0;
    NoteSerializer::Write(6, &empty, save, &WriteNote);
    EXPECT_EQ(save.Bytes(), B8(5, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 6, 0, 0, 0, 0, 0, 0, 0));

    TestLoadContext load(save.Bytes());
    Note held;
    held.number = 41;
    load.reader.ReadInt32();
    EXPECT_EQ(NoteSerializer::Read(&held, load, &ReadNote), nullptr);   // null replaces the held object
    load.reader.ReadInt32();
    EXPECT_EQ(NoteSerializer::Read(&held, load, &ReadNote), &held);     // empty payload leaves it as it was
    EXPECT_EQ(held.number, 41);
    EXPECT_EQ(load.reader.GetPosition(), load.reader.GetLength());
}

TEST(NestedObjectSerializer, ReadsIntoTheExistingObject)
{
    TestSaveContext save;
    Note note;
    note.number = 7;
    NoteSerializer::Write(3, &note, save, &WriteNote);
    EXPECT_EQ(save.Bytes(), B8(3, 0, 0, 0, 12, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 7, 0, 0, 0));

    TestLoadContext load(save.Bytes());
    Note held;
    held.text = "kept";
    load.reader.ReadInt32();
    EXPECT_EQ(NoteSerializer::Read(&held, load, &ReadNote), &held);
    EXPECT_EQ(held.number, 7);
    EXPECT_EQ(held.text, "kept");
}

TEST(NestedObjectSerializer, ArraysAndLists)
{
    Note ten, six;
    ten.payloadBytes = 10;
    six.payloadBytes = 6;
    TestArray<Note*> two{ { &ten, &six } };
    TestArray<Note*> empty;
    TestList<Note*> oneNull{ { nullptr }, 4 };

    TestSaveContext save;
    NoteSerializer::WriteArray(1, &two, save, &WriteNote);
    const std::vector<uint8_t> twoBytes = save.Bytes();
    ASSERT_EQ(twoBytes.size(), 36u);
    int32_t length = 0;
    std::memcpy(&length, twoBytes.data() + 4, 4);
    EXPECT_EQ(length, 28);

    save.writer.Reset();
    NoteSerializer::WriteArray(2, &empty, save, &WriteNote);
    NoteSerializer::WriteList(3, &oneNull, save, &WriteNote);
    NoteSerializer::WriteArray<TestArray<Note*>>(4, nullptr, save, &WriteNote);
    EXPECT_EQ(save.Bytes(), B8(2, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0,
                               3, 0, 0, 0, 8, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,
                               4, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF));

    TestLoadContext load(save.Bytes());
    load.reader.ReadInt32();
    TestArray<Note*>* readEmpty = NoteSerializer::ReadArray<TestArray<Note*>>(load, &ReadNote);
    ASSERT_NE(readEmpty, nullptr);
    EXPECT_TRUE(readEmpty->items.empty());
    load.reader.ReadInt32();
    TestList<Note*>* readList = NoteSerializer::ReadList<TestList<Note*>>(load, &ReadNote);
    ASSERT_NE(readList, nullptr);
    EXPECT_EQ(readList->capacity, 1u);
    EXPECT_EQ(readList->items, (std::vector<Note*>{ nullptr }));
    load.reader.ReadInt32();
    EXPECT_EQ(NoteSerializer::ReadArray<TestArray<Note*>>(load, &ReadNote), nullptr);
}

TEST(NestedObjectSerializer, ElementsRoundTripIntoNewObjects)
{
    Note a, b;
    a.number = 1;
    b.number = 2;
    TestList<Note*> list{ { &a, nullptr, &b }, 8 };
    TestSaveContext save;
    NoteSerializer::WriteList(9, &list, save, &WriteNote);
    save.writer.WriteInt(10, 1234);   // the owner's next field

    TestLoadContext load(save.Bytes());
    ASSERT_EQ(load.reader.ReadInt32(), 9);
    TestArray<Note*>* read = NoteSerializer::ReadArray<TestArray<Note*>>(load, &ReadNote);
    ASSERT_EQ(read->items.size(), 3u);
    EXPECT_NE(read->items[0], &a);
    EXPECT_EQ(read->items[0]->number, 1);
    EXPECT_EQ(read->items[1], nullptr);
    EXPECT_EQ(read->items[2]->number, 2);
    ASSERT_EQ(load.reader.ReadInt32(), 10);
    EXPECT_EQ(load.reader.ReadIntField(), 1234);
}

TEST(NestedObjectSerializer, ArrayIsReadByItsCountNotItsOuterLength)
{
    // L says 100, the count and the element lengths say one element of one field.
    TestSaveContext save;
    TaggedBinaryWriter& w = save.writer;
    w.WriteHeader(1, 100);
    w.WriteInt32(1);
    w.WriteInt32(12);
    w.WriteInt(1, 5);
    w.WriteInt(2, 6);
    TestLoadContext load(save.Bytes());
    load.reader.ReadInt32();
    TestArray<Note*>* read = NoteSerializer::ReadArray<TestArray<Note*>>(load, &ReadNote);
    ASSERT_EQ(read->items.size(), 1u);
    EXPECT_EQ(read->items[0]->number, 5);
    EXPECT_EQ(load.reader.ReadInt32(), 2);
}

TEST(NestedValueSerializer, SingleValues)
{
    TestSaveContext save;
    ItemSerializer::Write(1, Item{ 3, 0.5f, nullptr }, save, &WriteItem);
    // id field 12 + weight field 12 + null children 8 = 32 payload bytes.
    EXPECT_EQ(save.writer.GetLength(), 40);
    NestedValueSerializer<Blob, TestSaveContext, TestLoadContext>::Write(2, Blob{ 13 }, save, &WriteBlob);
    EXPECT_EQ(save.writer.GetLength(), 40 + 21);
    save.writer.WriteHeader(3, -1);    // an object's null where a value is expected
    save.writer.WriteInt(4, 77);

    TestLoadContext load(save.Bytes());
    load.reader.ReadInt32();
    const Item item = ItemSerializer::Read(load, &ReadItem);
    EXPECT_EQ(item.id, 3);
    EXPECT_EQ(item.weight, 0.5f);
    EXPECT_EQ(item.children, nullptr);
    load.reader.ReadInt32();
    EXPECT_EQ((NestedValueSerializer<Blob, TestSaveContext, TestLoadContext>::Read(load, &ReadBlob).size), 99);
    EXPECT_EQ(load.reader.GetPosition(), 61);   // the blob reader read nothing; its payload is passed
    load.reader.ReadInt32();
    const Item fromNull = ItemSerializer::Read(load, &ReadItem);
    EXPECT_EQ(fromNull.id, 0);
    EXPECT_EQ(load.reader.ReadInt32(), 4);
    EXPECT_EQ(load.reader.ReadIntField(), 77);
}

TEST(NestedValueSerializer, ValuesAreRebuiltNotMerged)
{
    TestSaveContext save;
    save.writer.WriteHeader(1, 12);
    save.writer.WriteInt(0x11, 8);   // no weight field
    TestLoadContext load(save.Bytes());
    Item held{ 1, 9.0f, nullptr };
    load.reader.ReadInt32();
    held = ItemSerializer::Read(load, &ReadItem);
    EXPECT_EQ(held.id, 8);
    EXPECT_EQ(held.weight, 0.0f);
}

TEST(NestedValueSerializer, ATreeThreeLevelsDeepRoundTrips)
{
    TestArray<Item> leaves{ { Item{ 4, 0.4f, nullptr }, Item{ 5, 0.5f, nullptr } } };
    TestArray<Item> middle{ { Item{ 2, 0.2f, &leaves }, Item{ 3, 0.3f, nullptr } } };
    TestArray<Item> emptyChildren;
    TestList<Item> roots{ { Item{ 1, 0.1f, &middle }, Item{ 6, 0.6f, &emptyChildren } }, 2 };

    TestSaveContext save;
    ItemSerializer::WriteList(7, &roots, save, &WriteItem);
    TestLoadContext load(save.Bytes());
    ASSERT_EQ(load.reader.ReadInt32(), 7);
    TestList<Item>* read = ItemSerializer::ReadList<TestList<Item>>(load, &ReadItem);
    ASSERT_EQ(read->items.size(), 2u);
    const Item& root = read->items[0];
    EXPECT_EQ(root.id, 1);
    ASSERT_NE(root.children, nullptr);
    ASSERT_EQ(root.children->items.size(), 2u);
    const Item& mid = root.children->items[0];
    EXPECT_EQ(mid.id, 2);
    ASSERT_EQ(mid.children->items.size(), 2u);
    EXPECT_EQ(mid.children->items[1].id, 5);
    EXPECT_EQ(mid.children->items[1].weight, 0.5f);
    EXPECT_EQ(root.children->items[1].children, nullptr);
    ASSERT_NE(read->items[1].children, nullptr);
    EXPECT_TRUE(read->items[1].children->items.empty());
    EXPECT_EQ(load.reader.GetPosition(), load.reader.GetLength());
}

TEST(NestedSerializers, HostileLengthsAndCountsAreRefused)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;   // starts on the length word
        bool valueArray;
    };
    const Case cases[] = {
        { "negative count", B8(4, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF), false },
        { "count beyond the data", B8(8, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0), false },
        { "count beyond the data (values)", B8(8, 0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0, 0), true },
        { "element past the end", B8(12, 0, 0, 0, 1, 0, 0, 0, 0x40, 0, 0, 0, 1, 0, 0, 0), false },
        { "element of negative length", B8(8, 0, 0, 0, 1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF), true },
        { "truncated count", B8(8, 0, 0, 0, 1, 0), false },
    };
    for (const Case& c : cases)
    {
        g_ContainersCreated = 0;
        TestLoadContext load(c.bytes);
        if (c.valueArray)
            EXPECT_THROW(ItemSerializer::ReadArray<TestArray<Item>>(load, &ReadItem), SaveDataError) << c.name;
        else
            EXPECT_THROW(NoteSerializer::ReadList<TestList<Note*>>(load, &ReadNote), SaveDataError) << c.name;
        if (std::string(c.name).find("count") != std::string::npos)
        {
            EXPECT_EQ(g_ContainersCreated, 0) << c.name << ": allocated from an unchecked count";
        }
    }

    // A single payload that claims more bytes than there are.
    const std::vector<uint8_t> longPayload = B8(0x00, 0x01, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 7, 0, 0, 0);
    TestLoadContext load(longPayload);
    Note held;
    EXPECT_THROW(NoteSerializer::Read(&held, load, &ReadNote), SaveDataError);
}

TEST(NestedSerializers, PayloadReadersStayInsideTheirPayload)
{
    // The inner reader stops after its first field: the rest of its payload is left behind, not
    // read as fields of the owner.
    TestSaveContext save;
    save.writer.WriteHeader(1, 24);
    save.writer.WriteInt(1, 5);
    save.writer.WriteInt(1, 1000);   // inside the payload, never seen by the stopping reader
    save.writer.WriteInt(2, 6);      // the owner's next field
    TestLoadContext load(save.Bytes());
    load.reader.ReadInt32();
    Note held;
    auto stopEarly = [](Note* existing, TestLoadContext& context, int32_t) -> Note* {
        context.GetReader().ReadInt32();
        existing->number = context.GetReader().ReadIntField();
        return existing;
    };
    NoteSerializer::Read(&held, load, stopEarly);
    EXPECT_EQ(held.number, 5);
    EXPECT_EQ(load.reader.ReadInt32(), 2);

    // A length that ends inside a field makes the field reader run past the payload.
    TestSaveContext bad;
    bad.writer.WriteHeader(1, 6);
    bad.writer.WriteInt(1, 5);
    TestLoadContext badLoad(bad.Bytes());
    badLoad.reader.ReadInt32();
    EXPECT_THROW(NoteSerializer::Read(&held, badLoad, &ReadNote), SaveDataError);
}

TEST(NestedSerializers, NestingDepthIsBounded)
{
    // Each level: count 1, element length = the rest, then an item holding only its children field.
    const int levels = kMaxSaveNestingDepth + 10;
    std::vector<uint8_t> bytes;
    auto put = [&](int32_t v) {
        uint8_t b[4];
        std::memcpy(b, &v, 4);
        bytes.insert(bytes.end(), b, b + 4);
    };
    // Built from the inside out: innermost is an empty children array.
    std::vector<uint8_t> inner = B8(0x33, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0);
    for (int i = 0; i < levels; ++i)
    {
        bytes.clear();
        put(0x33);
        put(static_cast<int32_t>(4 + 4 + inner.size()));
        put(1);
        put(static_cast<int32_t>(inner.size()));
        bytes.insert(bytes.end(), inner.begin(), inner.end());
        inner = bytes;
    }
    TestLoadContext load(inner);
    load.reader.ReadInt32();
    EXPECT_THROW(ItemSerializer::ReadArray<TestArray<Item>>(load, &ReadItem), SaveDataError);
}

TEST(NestedSerializers, ACycleAmongSavedObjectsIsRefused)
{
    struct Loop
    {
        Loop* next = nullptr;
    };
    using LoopSerializer = NestedObjectSerializer<Loop, TestSaveContext, TestLoadContext>;
    Loop a, b;
    a.next = &b;
    b.next = &a;
    TestSaveContext save;
    struct Self
    {
        static void Write(Loop* l, TestSaveContext& context) { LoopSerializer::Write(1, l->next, context, &Self::Write); }
    };
    EXPECT_THROW(LoopSerializer::Write(1, &a, save, &Self::Write), std::length_error);
}

TEST(BlittableSerializers, ArraysAndListsShareTheirBytes)
{
    TestArray<int32_t> ints{ { 1, 2 } };
    TestList<int32_t> list{ { 1, 2 }, 8 };
    TestArray<Vector3f> vectors{ { Vector3f(1, 2, 3) } };
    TestSaveContext save;
    WriteBlittableArray(save.writer, 0x10, &ints);
    WriteBlittableList(save.writer, 0x10, &list);
    WriteBlittableArray<TestArray<int32_t>>(save.writer, 0x10, nullptr);
    WriteBlittableListUntagged(save.writer, &vectors);
    const std::vector<uint8_t> bytes = save.Bytes();
    const std::vector<uint8_t> one = B8(0x10, 0, 0, 0, 8, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 16), one);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 16, bytes.begin() + 32), one);

    TestLoadContext load(bytes);
    load.reader.ReadInt32();
    TestList<int32_t>* asList = ReadBlittableList<TestList<int32_t>>(load.reader);
    EXPECT_EQ(asList->items, (std::vector<int32_t>{ 1, 2 }));
    EXPECT_EQ(asList->capacity, 2u);
    load.reader.ReadInt32();
    EXPECT_EQ(ReadBlittableArray<TestArray<int32_t>>(load.reader)->items, (std::vector<int32_t>{ 1, 2 }));
    load.reader.ReadInt32();
    EXPECT_EQ(ReadBlittableArray<TestArray<int32_t>>(load.reader), nullptr);
    TestArray<Vector3f>* v = ReadBlittableArray<TestArray<Vector3f>>(load.reader);
    ASSERT_EQ(v->items.size(), 1u);
    EXPECT_EQ(v->items[0], Vector3f(1, 2, 3));
}

TEST(BlittableSerializers, EnumListsAreInt32Lists)
{
    enum class Mood : int32_t
    {
        Calm = 1,
        Happy = 7,
    };
    TestList<Mood> moods{ { Mood::Happy, Mood::Calm }, 2 };
    TestList<int32_t> ints{ { 7, 1 }, 2 };
    TestSaveContext a, b;
    WriteEnumList(a.writer, 3, &moods);
    WriteBlittableList(b.writer, 3, &ints);
    EXPECT_EQ(a.Bytes(), b.Bytes());
    TestLoadContext load(a.Bytes());
    load.reader.ReadInt32();
    EXPECT_EQ(ReadEnumList<TestList<Mood>>(load.reader)->items, moods.items);
}
