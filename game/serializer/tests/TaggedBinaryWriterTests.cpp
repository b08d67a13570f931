// vivov: own unit (its file-scope names clash with other test files in a batch)
// Byte layout of the save writer: field bytes, growth, back-patching and buffer reuse.

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "game/serializer/TaggedBinaryReader.h"
#include "game/serializer/TaggedBinaryWriter.h"

namespace
{
std::vector<uint8_t> Bytes(const TaggedBinaryWriter& w)
{
    return std::vector<uint8_t>(w.GetBuffer(), w.GetBuffer() + w.GetLength());
}

template <class... B>
std::vector<uint8_t> B8(B... b)
{
    return { static_cast<uint8_t>(b)... };
}

std::vector<uint8_t> Floats(std::initializer_list<float> fs)
{
    std::vector<uint8_t> out(fs.size() * 4);
    std::memcpy(out.data(), fs.begin(), out.size());
    return out;
}

std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
} // namespace

TEST(TaggedBinaryWriter, StartsWithTheSaveCapacity)
{
    TaggedBinaryWriter w;
    EXPECT_EQ(w.GetCapacity(), 20480);
    EXPECT_EQ(w.GetLength(), 0);
    EXPECT_EQ(w.GetPosition(), 0);
}

TEST(TaggedBinaryWriter, SingleValueFieldsHaveTagLengthAndLittleEndianPayload)
{
    struct Case
    {
        const char* name;
        void (*write)(TaggedBinaryWriter&);
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        { "bool", [](TaggedBinaryWriter& w) { w.WriteBool(7, true); }, B8(7, 0, 0, 0, 1, 0, 0, 0, 1) },
        { "byte", [](TaggedBinaryWriter& w) { w.WriteByteField(1, 0xAB); }, B8(1, 0, 0, 0, 1, 0, 0, 0, 0xAB) },
        { "sbyte", [](TaggedBinaryWriter& w) { w.WriteSByte(1, -2); }, B8(1, 0, 0, 0, 1, 0, 0, 0, 0xFE) },
        { "short", [](TaggedBinaryWriter& w) { w.WriteShort(1, -2); }, B8(1, 0, 0, 0, 2, 0, 0, 0, 0xFE, 0xFF) },
        { "int", [](TaggedBinaryWriter& w) { w.WriteInt(-1, 0x01020304); }, B8(0xFF, 0xFF, 0xFF, 0xFF, 4, 0, 0, 0, 4, 3, 2, 1) },
        { "long", [](TaggedBinaryWriter& w) { w.WriteLong(2, 0x0102030405060708LL); }, B8(2, 0, 0, 0, 8, 0, 0, 0, 8, 7, 6, 5, 4, 3, 2, 1) },
        { "decimal", [](TaggedBinaryWriter& w) { w.WriteDecimal(3, SaveDecimal{ 1, 2, 3, int32_t(0x80020000u) }); },
          B8(3, 0, 0, 0, 16, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0, 0, 2, 0x80) },
        { "colour alpha first", [](TaggedBinaryWriter& w) { w.WriteColor(5, SaveColor{ 1.0f, 0.0f, 0.0f, 0.5f }); },
          Cat(B8(5, 0, 0, 0, 16, 0, 0, 0), Floats({ 0.5f, 1.0f, 0.0f, 0.0f })) },
        { "colour32", [](TaggedBinaryWriter& w) { w.WriteColor32(5, SaveColor32{ 1, 2, 3, 4 }); }, B8(5, 0, 0, 0, 4, 0, 0, 0, 1, 2, 3, 4) },
        { "vector3", [](TaggedBinaryWriter& w) { w.WriteVector3(9, Vector3f(1, 2, 3)); }, Cat(B8(9, 0, 0, 0, 12, 0, 0, 0), Floats({ 1, 2, 3 })) },
        { "null", [](TaggedBinaryWriter& w) { w.WriteNull(4); }, B8(4, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF) },
        { "marker", [](TaggedBinaryWriter& w) { w.WriteMarker(0x1E65097E); }, B8(0x7E, 0x09, 0x65, 0x1E, 0, 0, 0, 0) },
        { "null reference", [](TaggedBinaryWriter& w) { w.WriteNullReference(6); }, B8(6, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0) },
        { "null string", [](TaggedBinaryWriter& w) { w.WriteString(8, std::nullopt); }, B8(8, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF) },
        { "empty string", [](TaggedBinaryWriter& w) { w.WriteString(8, u""); }, B8(8, 0, 0, 0, 0, 0, 0, 0) },
        { "abc", [](TaggedBinaryWriter& w) { w.WriteString(8, u"abc"); }, B8(8, 0, 0, 0, 6, 0, 0, 0, 0x61, 0, 0x62, 0, 0x63, 0) },
        { "raw null string", [](TaggedBinaryWriter& w) { w.WriteRawString(std::nullopt); }, B8(0xFF, 0xFF, 0xFF, 0xFF) },
        { "raw byte array", [](TaggedBinaryWriter& w) { const uint8_t b[] = { 9, 8 }; w.WriteRawByteArray(b, 2); }, B8(2, 0, 0, 0, 9, 8) },
    };
    for (const Case& c : cases)
    {
        TaggedBinaryWriter w(0);
        c.write(w);
        EXPECT_EQ(Bytes(w), c.expected) << c.name;
        EXPECT_EQ(w.GetPosition(), w.GetLength()) << c.name;
    }
}

TEST(TaggedBinaryWriter, StringCollections)
{
    TaggedBinaryWriter w(0);
    w.WriteStringCollection(1, -1, [](int32_t) { return std::optional<std::u16string_view>(); });
    w.WriteStringCollection(2, 0, [](int32_t) { return std::optional<std::u16string_view>(); });
    w.WriteStringCollection(3, 1, [](int32_t) { return std::optional<std::u16string_view>(); });
    const std::u16string_view items[] = { u"ab", u"" };
    w.WriteStringCollection(4, 2, [&](int32_t i) { return std::optional<std::u16string_view>(items[i]); });
    EXPECT_EQ(Bytes(w), Cat(Cat(B8(1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 0, 0, 0, 0),
                                B8(3, 0, 0, 0, 8, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0)),
                            B8(4, 0, 0, 0, 16, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 'a', 0, 'b', 0, 0, 0, 0, 0)));
}

TEST(TaggedBinaryWriter, BlockCopiedArrays)
{
    TaggedBinaryWriter w(0);
    const int32_t ints[] = { 1, 2 };
    w.WriteBlittable(0x10, ints, 2);
    EXPECT_EQ(Bytes(w), B8(0x10, 0, 0, 0, 8, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0));

    w.Reset();
    const Vector3f v[] = { Vector3f(1.0f, 2.0f, 3.0f) };
    w.WriteBlittable(0x10, v, 1);
    EXPECT_EQ(Bytes(w), B8(0x10, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0x40, 0x40));

    // A colour element keeps its memory order r, g, b, a, unlike a single colour field.
    w.Reset();
    const SaveColor c[] = { SaveColor{ 1.0f, 0.0f, 0.0f, 0.5f } };
    w.WriteBlittable(1, c, 1);
    EXPECT_EQ(Bytes(w), Cat(B8(1, 0, 0, 0, 16, 0, 0, 0), Floats({ 1.0f, 0.0f, 0.0f, 0.5f })));

    w.Reset();
    w.WriteBlittable<int32_t>(0x10, nullptr, 0);
    w.WriteBlittableUntagged(ints, 2);
    EXPECT_EQ(Bytes(w), B8(0x10, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0));
}

TEST(TaggedBinaryWriter, GrowthFollowsTheDoublingRule)
{
    TaggedBinaryWriter zero(0);
    zero.EnsureCapacity(37);
    EXPECT_EQ(zero.GetCapacity(), 37);   // from 0 the first growth gives exactly the request

    TaggedBinaryWriter w(1000);
    w.EnsureCapacity(1500);
    EXPECT_EQ(w.GetCapacity(), 2000);
    w.EnsureCapacity(5000);
    EXPECT_EQ(w.GetCapacity(), 5000);   // larger of double and the request
    EXPECT_EQ(w.GetLength(), 5000);

    EXPECT_THROW(w.EnsureCapacity(int64_t(TaggedBinaryWriter::kMaxCapacity) + 1), std::length_error);
    EXPECT_EQ(w.GetCapacity(), 5000);   // a refused growth leaves the writer as it was
}

TEST(TaggedBinaryWriter, GrowthPastHalfAGibibyteJumpsToTheCap)
{
    EXPECT_EQ(TaggedBinaryWriter::GrownCapacity(0x20000000, 0x20000001), 0x3FFFFFFF);
    EXPECT_EQ(TaggedBinaryWriter::GrownCapacity(0x1FFFFFFF, 0x20000000), 0x3FFFFFFE);
    EXPECT_EQ(TaggedBinaryWriter::GrownCapacity(0, 5), 5);
}

TEST(TaggedBinaryWriter, GrowthKeepsWrittenBytes)
{
    TaggedBinaryWriter w(4);
    for (int32_t i = 0; i < 1000; ++i)
        w.WriteInt(i, i * 3);
    TaggedBinaryReader r = w.CreateReader();
    for (int32_t i = 0; i < 1000; ++i)
    {
        ASSERT_EQ(r.ReadInt32(), i);
        ASSERT_EQ(r.ReadIntField(), i * 3);
    }
    EXPECT_FALSE(r.HasMore(r.GetLength()));
}

TEST(TaggedBinaryWriter, ReservationRaisesLengthAndResetKeepsCapacity)
{
    TaggedBinaryWriter w(0);
    w.SetPosition(100);
    EXPECT_EQ(w.GetLength(), 100);
    const int32_t capacity = w.GetCapacity();
    w.Reset();
    EXPECT_EQ(w.GetLength(), 0);
    EXPECT_EQ(w.GetPosition(), 0);
    EXPECT_EQ(w.GetCapacity(), capacity);
}

TEST(TaggedBinaryWriter, ReusedBufferNeverShowsAnEarlierRecord)
{
    TaggedBinaryWriter w(64);
    for (int i = 0; i < 16; ++i)
        w.WriteInt32(-1);
    w.Reset();
    // Reserved but never filled: a header nobody patched, a skipped gap.
    w.BeginField();
    w.Advance(12);
    w.SetPosition(40);
    const std::vector<uint8_t> bytes = Bytes(w);
    ASSERT_EQ(bytes.size(), 40u);
    for (uint8_t b : bytes)
        EXPECT_EQ(b, 0);
}

TEST(TaggedBinaryWriter, BackPatching)
{
    TaggedBinaryWriter w(0);
    const int32_t start = w.BeginField();
    w.EndField(3, start);
    EXPECT_EQ(Bytes(w), B8(3, 0, 0, 0, 0, 0, 0, 0));

    w.Reset();
    const int32_t field = w.BeginField();
    const int32_t element = w.BeginLength();
    w.WriteByte(0xAA);
    w.EndLength(element);
    w.EndField(9, field);
    EXPECT_EQ(Bytes(w), B8(9, 0, 0, 0, 5, 0, 0, 0, 1, 0, 0, 0, 0xAA));
    EXPECT_EQ(w.GetPosition(), 13);

    // Patches stay inside Length.
    EXPECT_NO_THROW(w.PatchInt32(w.GetLength() - 4, 1));
    EXPECT_THROW(w.PatchInt32(w.GetLength() - 3, 1), std::out_of_range);
    EXPECT_THROW(w.PatchInt32(-1, 1), std::out_of_range);
    EXPECT_EQ(w.GetLength(), 13);
}

TEST(TaggedBinaryWriter, SetBufferWritesIntoTheCallersArrayUntilItGrows)
{
    uint8_t storage[16] = {};
    TaggedBinaryWriter w(0);
    w.SetBuffer(storage, sizeof(storage));
    w.WriteInt(1, 42);
    EXPECT_EQ(w.GetBuffer(), storage);
    EXPECT_EQ(storage[8], 42);
    w.WriteInt(2, 43);
    EXPECT_NE(w.GetBuffer(), storage);
    EXPECT_EQ(w.GetCapacity(), 32);
    TaggedBinaryReader r = w.CreateReader();
    r.Skip(12);
    EXPECT_EQ(r.ReadInt32(), 2);
    EXPECT_EQ(r.ReadIntField(), 43);
}

TEST(TaggedBinaryWriter, RejectsNegativeExtents)
{
    TaggedBinaryWriter w(0);
    EXPECT_THROW(w.SetPosition(-1), std::out_of_range);
    EXPECT_THROW(w.Advance(-4), std::out_of_range);
    EXPECT_THROW(TaggedBinaryWriter(-1), std::out_of_range);
}

// The generator's lookups: every value type with a typed field has both a writer and a reader;
// types framed otherwise (strings, nested and engine records) have neither.
TEST(FieldMethodLookup, WritersAndReadersByTypeName)
{
    const struct
    {
        const char* type;
        const char* writer;
        const char* reader;
    } cases[] = {
        {"bool", "WriteBool", "ReadBoolField"},
        {"int", "WriteInt", "ReadIntField"},
        {"decimal", "WriteDecimal", "ReadDecimalField"},
        {"Vector3", "WriteVector3", "ReadVector3Field"},
        {"Color", "WriteColor", "ReadColorField"},
        {"Color32", "WriteColor32", "ReadColor32Field"},
        {"RectInt", "WriteRectInt", "ReadRectIntField"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        ASSERT_NE(TaggedBinaryWriter::GetWriteMethod(c.type), nullptr);
        ASSERT_NE(TaggedBinaryReader::GetReadMethod(c.type), nullptr);
        EXPECT_STREQ(TaggedBinaryWriter::GetWriteMethod(c.type), c.writer);
        EXPECT_STREQ(TaggedBinaryReader::GetReadMethod(c.type), c.reader);
    }
    for (const char* type : {"string", "Bounds", "AnimationCurve", "", "Int"})
    {
        SCOPED_TRACE(type);
        EXPECT_EQ(TaggedBinaryWriter::GetWriteMethod(type), nullptr);
        EXPECT_EQ(TaggedBinaryReader::GetReadMethod(type), nullptr);
    }
}
