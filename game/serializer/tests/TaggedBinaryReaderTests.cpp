// vivov: own unit (its file-scope names clash with other test files in a batch)
// Reading the save format back: field loop, skipping, typed readers, strings and collections, and
// the refusal of truncated, corrupted and hostile data.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Logging/LogAssert.h"
#include "game/serializer/TaggedBinaryReader.h"
#include "game/serializer/TaggedBinaryWriter.h"

namespace
{
std::vector<std::string> g_Logged;

void CaptureLog(const LogEntryData& entry)
{
    g_Logged.push_back(entry.message);
}

bool QuietConsole(int32_t, const char*, va_list)
{
    return false;
}

// Captures log records and keeps them off the console while a test runs.
class LogCapture
{
public:
    LogCapture()
    {
        g_Logged.clear();
        SetLogEntryHook(CaptureLog);
        SetConsoleHook(QuietConsole);
    }
    ~LogCapture()
    {
        SetLogEntryHook(nullptr);
        SetConsoleHook(nullptr);
    }
};

TaggedBinaryReader ReaderOver(const std::vector<uint8_t>& bytes)
{
    return TaggedBinaryReader(bytes.data(), static_cast<int32_t>(bytes.size()));
}
} // namespace

TEST(TaggedBinaryReader, EveryValueKindRoundTrips)
{
    TaggedBinaryWriter w(0);
    w.WriteBool(1, true);
    w.WriteByteField(2, 200);
    w.WriteSByte(3, -100);
    w.WriteChar(4, u'\u00E9');
    w.WriteShort(5, -30000);
    w.WriteUShort(6, 60000);
    w.WriteInt(7, -123456789);
    w.WriteUInt(8, 4000000000u);
    w.WriteLong(9, -1234567890123LL);
    w.WriteULong(10, 18000000000000000000ULL);
    w.WriteFloat(11, 1.5f);
    w.WriteDouble(12, -2.25);
    w.WriteDecimal(13, SaveDecimal{ 5, 6, 7, int32_t(0x80050000u) });
    w.WriteVector2(14, Vector2f(1, 2));
    w.WriteVector2Int(15, SaveVector2Int{ -1, 2 });
    w.WriteVector3(16, Vector3f(1, 2, 3));
    w.WriteVector3Int(17, SaveVector3Int{ 4, -5, 6 });
    w.WriteVector4(18, Vector4f(1, 2, 3, 4));
    w.WriteQuaternion(19, Quaternionf(0.1f, 0.2f, 0.3f, 0.9f));
    w.WriteColor(20, SaveColor{ 0.25f, 0.5f, 0.75f, 1.0f });
    w.WriteColor32(21, SaveColor32{ 1, 2, 3, 4 });
    w.WriteRect(22, SaveRect{ 1, 2, 3, 4 });
    w.WriteRectInt(23, SaveRectInt{ -1, -2, 3, 4 });
    w.WriteString(24, u"h\u00E9llo");
    w.WriteString(25, std::nullopt);
    w.WriteMarker(26);
    w.WriteInt32(77);
    w.WriteByte(0xEE);
    w.WriteInt16(-2);
    w.WriteInt64(1LL << 40);
    w.WriteFloat32(3.5f);
    w.WriteRawVector2(Vector2f(5, 6));
    w.WriteRawVector3(Vector3f(7, 8, 9));
    w.WriteRawVector4(Vector4f(1, 0, 1, 0));
    w.WriteRawQuaternion(Quaternionf(0, 0, 0, 1));
    w.WriteRawRect(SaveRect{ 9, 8, 7, 6 });
    w.WriteRawString(u"raw");

    TaggedBinaryReader r = w.CreateReader();
    auto tag = [&](int32_t expected) { ASSERT_EQ(r.ReadInt32(), expected); };
    tag(1); EXPECT_TRUE(r.ReadBoolField());
    tag(2); EXPECT_EQ(r.ReadByteField(), 200);
    tag(3); EXPECT_EQ(r.ReadSByteField(), -100);
    tag(4); EXPECT_EQ(r.ReadCharField(), u'\u00E9');
    tag(5); EXPECT_EQ(r.ReadShortField(), -30000);
    tag(6); EXPECT_EQ(r.ReadUShortField(), 60000);
    tag(7); EXPECT_EQ(r.ReadIntField(), -123456789);
    tag(8); EXPECT_EQ(r.ReadUIntField(), 4000000000u);
    tag(9); EXPECT_EQ(r.ReadLongField(), -1234567890123LL);
    tag(10); EXPECT_EQ(r.ReadULongField(), 18000000000000000000ULL);
    tag(11); EXPECT_EQ(r.ReadFloatField(), 1.5f);
    tag(12); EXPECT_EQ(r.ReadDoubleField(), -2.25);
    tag(13); EXPECT_EQ(r.ReadDecimalField(), (SaveDecimal{ 5, 6, 7, int32_t(0x80050000u) }));
    tag(14); EXPECT_EQ(r.ReadVector2Field(), Vector2f(1, 2));
    tag(15); EXPECT_EQ(r.ReadVector2IntField(), (SaveVector2Int{ -1, 2 }));
    tag(16); EXPECT_EQ(r.ReadVector3Field(), Vector3f(1, 2, 3));
    tag(17); EXPECT_EQ(r.ReadVector3IntField(), (SaveVector3Int{ 4, -5, 6 }));
    tag(18); EXPECT_EQ(r.ReadVector4Field(), Vector4f(1, 2, 3, 4));
    tag(19); EXPECT_EQ(r.ReadQuaternionField(), Quaternionf(0.1f, 0.2f, 0.3f, 0.9f));
    tag(20); EXPECT_EQ(r.ReadColorField(), (SaveColor{ 0.25f, 0.5f, 0.75f, 1.0f }));
    tag(21); EXPECT_EQ(r.ReadColor32Field(), (SaveColor32{ 1, 2, 3, 4 }));
    tag(22); EXPECT_EQ(r.ReadRectField(), (SaveRect{ 1, 2, 3, 4 }));
    tag(23); EXPECT_EQ(r.ReadRectIntField(), (SaveRectInt{ -1, -2, 3, 4 }));
    tag(24); EXPECT_EQ(r.ReadStringField(), std::u16string(u"h\u00E9llo"));
    tag(25); EXPECT_EQ(r.ReadStringField(), std::nullopt);
    tag(26); r.Skip(4);
    EXPECT_EQ(r.ReadInt32(), 77);
    EXPECT_EQ(r.ReadByte(), 0xEE);
    EXPECT_EQ(r.ReadUInt16(), 0xFFFE);
    EXPECT_EQ(r.ReadInt64(), 1LL << 40);
    EXPECT_EQ(r.ReadFloat32(), 3.5f);
    EXPECT_EQ(r.ReadRawVector2(), Vector2f(5, 6));
    EXPECT_EQ(r.ReadRawVector3(), Vector3f(7, 8, 9));
    EXPECT_EQ(r.ReadRawVector4(), Vector4f(1, 0, 1, 0));
    EXPECT_EQ(r.ReadRawQuaternion(), Quaternionf(0, 0, 0, 1));
    EXPECT_EQ(r.ReadRawRect(), (SaveRect{ 9, 8, 7, 6 }));
    EXPECT_EQ(r.ReadStringField(), std::u16string(u"raw"));
    EXPECT_EQ(r.GetPosition(), r.GetLength());
}

TEST(TaggedBinaryReader, FieldLoopStepsOverUnknownFields)
{
    LogCapture log;
    TaggedBinaryWriter w(0);
    w.WriteVector3(99, Vector3f(1, 2, 3));  // unknown, length 12
    w.WriteNull(98);                        // unknown null field, length -1
    w.WriteString(97, u"skipped");
    w.WriteInt(5, 42);
    const int32_t end = w.GetLength();

    TaggedBinaryReader r = w.CreateReader();
    int32_t value = 0;
    std::vector<int32_t> positions;
    while (r.HasMore(end))
    {
        const int32_t tag = r.ReadInt32();
        if (tag == 5)
            value = r.ReadIntField();
        else
            r.SkipField();
        positions.push_back(r.GetPosition());
    }
    EXPECT_EQ(value, 42);
    EXPECT_EQ(positions, (std::vector<int32_t>{ 20, 28, 50, 62 }));
    // The null field's length is logged as its number, once.
    EXPECT_EQ(g_Logged, (std::vector<std::string>{ "-1" }));
}

TEST(TaggedBinaryReader, TypedReadersTrustTheStoredValueNotTheLengthWord)
{
    // Bool is true only for 1; the colour is stored alpha first.
    const std::vector<uint8_t> boolTwo = { 1, 0, 0, 0, 1, 0, 0, 0, 2 };
    TaggedBinaryReader r = ReaderOver(boolTwo);
    r.ReadInt32();
    EXPECT_FALSE(r.ReadBoolField());

    TaggedBinaryWriter w(0);
    w.WriteHeader(1, 16);
    w.WriteFloat32(0.5f);
    w.WriteFloat32(1.0f);
    w.WriteFloat32(0.0f);
    w.WriteFloat32(0.0f);
    TaggedBinaryReader c = w.CreateReader();
    c.ReadInt32();
    EXPECT_EQ(c.ReadColorField(), (SaveColor{ 1.0f, 0.0f, 0.0f, 0.5f }));
    EXPECT_FALSE(c.HasMore(c.GetLength()));
}

TEST(TaggedBinaryReader, StringsAndStringCollections)
{
    TaggedBinaryWriter w(0);
    w.WriteInt32(0);       // empty string
    w.WriteInt32(-1);      // null string
    w.WriteInt32(3);       // odd length: one unit, the position moves past all three bytes
    w.WriteByte('x');
    w.WriteByte(0);
    w.WriteByte(0xCC);
    // A string array of two elements with unit counts 0 and -5.
    w.WriteInt32(12);
    w.WriteInt32(2);
    w.WriteInt32(0);
    w.WriteInt32(-5);
    w.WriteNull(1);
    w.WriteEmptyField(1);

    TaggedBinaryReader r = w.CreateReader();
    EXPECT_EQ(r.ReadStringField(), std::u16string());
    EXPECT_EQ(r.ReadStringField(), std::nullopt);
    EXPECT_EQ(r.ReadStringField(), std::u16string(u"x"));
    EXPECT_EQ(r.GetPosition(), 15);

    std::vector<std::u16string> items;
    auto begin = [&](int32_t count) { items.clear(); items.reserve(static_cast<size_t>(count)); };
    auto add = [&](const uint8_t* units, int32_t n) {
        std::u16string s(static_cast<size_t>(n), u'\0');
        if (n > 0)
            std::memcpy(s.data(), units, static_cast<size_t>(n) * 2);
        items.push_back(s);
    };
    EXPECT_TRUE(r.ReadStringCollection(begin, add));
    EXPECT_EQ(items, (std::vector<std::u16string>{ u"", u"" }));
    r.ReadInt32();
    EXPECT_FALSE(r.ReadStringCollection(begin, add));
    r.ReadInt32();
    EXPECT_TRUE(r.ReadStringCollection(begin, add));
    EXPECT_TRUE(items.empty());
}

TEST(TaggedBinaryReader, StringCollectionRoundTrip)
{
    TaggedBinaryWriter w(0);
    const std::optional<std::u16string_view> items[] = { u"one", std::nullopt, u"three" };
    w.WriteStringCollection(4, 3, [&](int32_t i) { return items[i]; });
    TaggedBinaryReader r = w.CreateReader();
    EXPECT_EQ(r.ReadInt32(), 4);
    std::vector<std::u16string> read;
    EXPECT_TRUE(r.ReadStringCollection([](int32_t) {},
                                       [&](const uint8_t* units, int32_t n) {
                                           std::u16string s(static_cast<size_t>(n), u'\0');
                                           if (n > 0)
                                               std::memcpy(s.data(), units, static_cast<size_t>(n) * 2);
                                           read.push_back(s);
                                       }));
    EXPECT_EQ(read, (std::vector<std::u16string>{ u"one", u"", u"three" }));
    EXPECT_EQ(r.GetPosition(), r.GetLength());
}

TEST(TaggedBinaryReader, BlocksOfPlainElements)
{
    TaggedBinaryWriter w(0);
    const Vector2f v[] = { Vector2f(1, 2), Vector2f(3, 4) };
    w.WriteBlittable(1, v, 2);
    w.WriteNull(2);
    w.WriteBlittable<int32_t>(3, nullptr, 0);
    const uint8_t bools[] = { 0, 1, 2, 255 };
    w.WriteBlittable(4, bools, 4);
    w.WriteHeader(5, 10);  // not a whole number of 4-byte elements
    for (int i = 0; i < 10; ++i)
        w.WriteByte(static_cast<uint8_t>(i));
    w.WriteInt32(99);
    const SaveDecimal decimals[] = { SaveDecimal{ 1, 0, 0, 0 }, SaveDecimal{ 2, 0, 0, 0x001C0000 } };
    w.WriteDecimalCollection(6, decimals, 2);

    TaggedBinaryReader r = w.CreateReader();
    r.ReadInt32();
    TaggedBinaryReader::Block block = r.ReadBlock(sizeof(Vector2f));
    ASSERT_FALSE(block.isNull);
    ASSERT_EQ(block.count, 2);
    Vector2f out[2];
    TaggedBinaryReader::CopyBlock(block, out);
    EXPECT_EQ(out[1], Vector2f(3, 4));

    r.ReadInt32();
    EXPECT_TRUE(r.ReadBlock(4).isNull);
    r.ReadInt32();
    block = r.ReadBlock(4);
    EXPECT_FALSE(block.isNull);
    EXPECT_EQ(block.count, 0);

    r.ReadInt32();
    block = r.ReadBlock(1);
    bool flags[4];
    TaggedBinaryReader::CopyBlock(block, flags);
    EXPECT_EQ(std::vector<bool>(flags, flags + 4), (std::vector<bool>{ false, true, true, true }));

    r.ReadInt32();
    block = r.ReadBlock(4);
    EXPECT_EQ(block.count, 2);
    EXPECT_EQ(r.ReadInt32(), 99);   // the odd tail was stepped over, never copied

    r.ReadInt32();
    block = r.ReadDecimalBlock();
    EXPECT_EQ(block.count, 2);
}

TEST(TaggedBinaryReader, HasMoreIsFalseAtTheEnd)
{
    const std::vector<uint8_t> bytes(8, 0);
    TaggedBinaryReader r = ReaderOver(bytes);
    r.Skip(8);
    EXPECT_FALSE(r.HasMore(8));
    EXPECT_TRUE(r.HasMore(9));
}

TEST(TaggedBinaryReader, RefusesDataThatDoesNotFit)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        void (*read)(TaggedBinaryReader&);
    };
    const Case cases[] = {
        { "truncated int", { 1, 2, 3 }, [](TaggedBinaryReader& r) { r.ReadInt32(); } },
        { "field value past the end", { 4, 0, 0, 0, 1, 2 }, [](TaggedBinaryReader& r) { r.ReadIntField(); } },
        { "skip past the end", { 0xFF, 0xFF, 0xFF, 0x7F, 0 }, [](TaggedBinaryReader& r) { r.SkipField(); } },
        { "string past the end", { 0x10, 0, 0, 0, 'a', 0 }, [](TaggedBinaryReader& r) { r.ReadStringField(); } },
        { "string of negative length", { 0xFE, 0xFF, 0xFF, 0xFF }, [](TaggedBinaryReader& r) { r.ReadStringField(); } },
        { "huge string count", { 8, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0 },
          [](TaggedBinaryReader& r) { r.ReadStringCollection([](int32_t) { FAIL() << "allocated before checking"; }, [](const uint8_t*, int32_t) {}); } },
        { "negative string count", { 8, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF },
          [](TaggedBinaryReader& r) { r.ReadStringCollection([](int32_t) { FAIL(); }, [](const uint8_t*, int32_t) {}); } },
        { "element units past the end", { 8, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F },
          [](TaggedBinaryReader& r) { r.ReadStringCollection([](int32_t) {}, [](const uint8_t*, int32_t) {}); } },
        { "block past the end", { 0x40, 0, 0, 0, 1, 2, 3, 4 }, [](TaggedBinaryReader& r) { r.ReadBlock(4); } },
        { "block of negative length", { 0xF0, 0xFF, 0xFF, 0xFF }, [](TaggedBinaryReader& r) { r.ReadBlock(4); } },
        { "decimal with bad flags", { 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0 },
          [](TaggedBinaryReader& r) { r.ReadDecimalField(); } },
        { "decimal scale above 28", { 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 29, 0 },
          [](TaggedBinaryReader& r) { r.ReadDecimalField(); } },
        { "negative skip", { 0, 0, 0, 0 }, [](TaggedBinaryReader& r) { r.Skip(-4); } },
        { "position outside", { 0, 0, 0, 0 }, [](TaggedBinaryReader& r) { r.SetPosition(5); } },
    };
    for (const Case& c : cases)
    {
        TaggedBinaryReader r = ReaderOver(c.bytes);
        EXPECT_THROW(c.read(r), SaveDataError) << c.name;
    }
}

TEST(TaggedBinaryReader, NeverReadsTheStaleTailOfAReusedTransferArray)
{
    // The array still holds a longer earlier chunk; only the first 6 bytes belong to this one.
    std::vector<uint8_t> transfer = { 1, 0, 0, 0, 4, 0, 0, 0, 42, 0, 0, 0 };
    TaggedBinaryReader r;
    r.SetBuffer(transfer.data(), transfer.size(), 6);
    EXPECT_EQ(r.ReadInt32(), 1);
    EXPECT_THROW(r.ReadIntField(), SaveDataError);
    EXPECT_THROW(r.SetBuffer(transfer.data(), transfer.size(), 13), SaveDataError);
    EXPECT_THROW(r.SetBuffer(transfer.data(), transfer.size(), -1), SaveDataError);
    EXPECT_THROW(r.SetLength(13), SaveDataError);
}
