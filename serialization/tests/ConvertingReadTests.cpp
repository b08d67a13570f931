// Reading data written under another layout.

#include <gtest/gtest.h>

#include "serialization/tests/SerializationTestSupport.h"
#include "serialization/tests/TransferTestHelpers.h"

namespace
{
struct StoredABC
{
    int32_t m_A = 0x11223344;
    core::string m_B{"stored text"};
    float m_C = 6.5f;
    static const char* GetTypeString() { return "Layout"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_A, "m_A");
        transfer.Transfer(m_B, "m_B");
        transfer.Transfer(m_C, "m_C");
    }
};

struct CurrentCDA
{
    float m_C = 0;
    int32_t m_D = 77;
    int64_t m_A = 0;
    static const char* GetTypeString() { return "Layout"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_C, "m_C");
        transfer.Transfer(m_D, "m_D");
        transfer.Transfer(m_A, "m_A");
    }
};

struct Renamed
{
    float m_Speed = 0;
    core::string m_B;
    static const char* GetTypeString() { return "Layout"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_B, "m_B");
        transfer.Transfer(m_Speed, "m_Speed");
    }
};

struct Versioned
{
    int version = 1;
    int32_t value = 0;
    bool atMostOne = false;
    bool current = false;
    static const char* GetTypeString() { return "Versioned"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        if constexpr (TransferFunction::kIsConvertingRead)
        {
            atMostOne = transfer.IsVersionAtMost(1);
            current = transfer.IsStoredVersionCurrent();
        }
        transfer.Transfer(value, "value");
    }
};

struct Strings
{
    dynamic_array<core::string> list;
    dynamic_array<int16_t> shorts;
    uint8_t byte = 0;
    static const char* GetTypeString() { return "Strings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(list, "list");
        transfer.Transfer(shorts, "shorts");
        transfer.Transfer(byte, "byte");
    }
};

struct OldSpeed
{
    float m_OldSpeed = 3.0f;
    core::string m_B{"b"};
    static const char* GetTypeString() { return "Layout"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_OldSpeed, "m_OldSpeed");
        transfer.Transfer(m_B, "m_B");
    }
};

bool IntToInt64(void* data, ConvertingReadTransfer& transfer)
{
    int32_t stored = 0;
    transfer.ReadStored(stored);
    *static_cast<int64_t*>(data) = stored;
    return true;
}

class ConvertingReadTest : public ::testing::Test
{
protected:
    void SetUp() override { RegisterConverter("int", "SInt64", &IntToInt64); }
};
} // namespace

TEST_F(ConvertingReadTest, WorkedExampleSkipsMissesAndConverts)
{
    StoredABC stored;
    TypeTree tree;
    BuildValueTree(stored, tree);
    std::vector<uint8_t> image = WriteValueImage(stored);

    CurrentCDA current;
    MemoryCacheReader reader(image.data(), image.size());
    ConvertingReadTransfer t;
    t.Setup(tree.Root(), 0, image.size(), 0, kMemTempAlloc);
    t.BeginReading(&reader);
    EXPECT_EQ(1, t.BeginTransfer("Base", "Layout", nullptr, true));
    ConversionFunction converter = nullptr;
    EXPECT_EQ(2, t.BeginTransfer("m_C", "float", &converter, false));
    t.ReadStored(current.m_C);
    t.EndTransfer();
    EXPECT_TRUE(t.LastFieldFound());
    EXPECT_EQ(0, t.BeginTransfer("m_D", "int", &converter, false));
    EXPECT_FALSE(t.LastFieldFound());
    EXPECT_EQ(-1, t.BeginTransfer("m_A", "SInt64", &converter, false));
    ASSERT_NE(nullptr, converter);
    converter(&current.m_A, t);
    t.EndTransfer();
    t.EndTransfer();
    EXPECT_EQ(6.5f, current.m_C);
    EXPECT_EQ(0x11223344, current.m_A);

    // The same through the class routine.
    CurrentCDA viaRoutine;
    ASSERT_TRUE(ConvertValueImage(viaRoutine, tree, image));
    EXPECT_EQ(6.5f, viaRoutine.m_C);
    EXPECT_EQ(77, viaRoutine.m_D);
    EXPECT_EQ(0x11223344, viaRoutine.m_A);
}

TEST_F(ConvertingReadTest, OldFieldNamesAreFoundOnlyWhenRegistered)
{
    OldSpeed stored;
    TypeTree tree;
    BuildValueTree(stored, tree);
    std::vector<uint8_t> image = WriteValueImage(stored);

    Renamed before;
    ASSERT_TRUE(ConvertValueImage(before, tree, image));
    EXPECT_EQ(0.0f, before.m_Speed);
    EXPECT_STREQ("b", before.m_B.c_str());

    RegisterAllowedNameConversion("Layout", "m_OldSpeed", "m_Speed");
    RegisterAllowedNameConversion("Layout", "m_OldSpeed", "m_Speed");
    const AllowedNameSet* names = FindAllowedNameConversions(GetAllowedNameConversions(), "Layout", "m_Speed");
    ASSERT_NE(nullptr, names);
    EXPECT_EQ(1u, names->size());
    Renamed after;
    ASSERT_TRUE(ConvertValueImage(after, tree, image));
    EXPECT_EQ(3.0f, after.m_Speed);
}

TEST_F(ConvertingReadTest, VersionsComeFromTheStoredNode)
{
    Versioned v1;
    v1.value = 5;
    TypeTree tree;
    BuildValueTree(v1, tree);
    std::vector<uint8_t> image = WriteValueImage(v1);
    Versioned reader;
    reader.version = 2;
    ASSERT_TRUE(ConvertValueImage(reader, tree, image));
    EXPECT_TRUE(reader.atMostOne);
    EXPECT_FALSE(reader.current);
    EXPECT_EQ(5, reader.value);

    Versioned v2;
    v2.version = 2;
    BuildValueTree(v2, tree);
    ASSERT_TRUE(ConvertValueImage(reader, tree, image));
    EXPECT_FALSE(reader.atMostOne);
    EXPECT_TRUE(reader.current);
}

TEST_F(ConvertingReadTest, ArraysOfStringsAndBigEndianData)
{
    Strings s;
    s.list.push_back(core::string("a"));
    s.list.push_back(core::string("longer text"));
    s.list.push_back(core::string(""));
    s.list.push_back(core::string("xyz"));
    s.shorts.push_back(0x0102);
    s.shorts.push_back(-2);
    s.byte = 0xAB;
    TypeTree tree;
    BuildValueTree(s, tree);
    std::vector<uint8_t> image = WriteValueImage(s);

    Strings r;
    ASSERT_TRUE(ConvertValueImage(r, tree, image));
    ASSERT_EQ(4u, r.list.size());
    EXPECT_STREQ("longer text", r.list[1].c_str());
    EXPECT_STREQ("", r.list[2].c_str());
    EXPECT_STREQ("xyz", r.list[3].c_str());
    ASSERT_EQ(2u, r.shorts.size());
    EXPECT_EQ(-2, r.shorts[1]);
    EXPECT_EQ(0xAB, r.byte);

    // The same values written big-endian: every count and multi-byte value is swapped.
    std::vector<uint8_t> big;
    auto put32 = [&big](uint32_t v) { for (int i = 3; i >= 0; --i) big.push_back(static_cast<uint8_t>(v >> (8 * i))); };
    auto align = [&big] { while (big.size() % 4) big.push_back(0); };
    put32(2);
    put32(2);
    big.insert(big.end(), {'h', 'i'});
    align();
    put32(0);
    put32(2);
    big.insert(big.end(), {0x01, 0x02, 0xff, 0xfe});
    big.push_back(0x7f);
    Strings swapped;
    ASSERT_TRUE(ConvertValueImage(swapped, tree, big, kSwapEndianess));
    ASSERT_EQ(2u, swapped.list.size());
    EXPECT_STREQ("hi", swapped.list[0].c_str());
    EXPECT_STREQ("", swapped.list[1].c_str());
    ASSERT_EQ(2u, swapped.shorts.size());
    EXPECT_EQ(0x0102, swapped.shorts[0]);
    EXPECT_EQ(-2, swapped.shorts[1]);
    EXPECT_EQ(0x7f, swapped.byte);
}

TEST_F(ConvertingReadTest, CorruptCountsFailWithoutAllocating)
{
    Strings s;
    s.list.push_back(core::string("abc"));
    TypeTree tree;
    BuildValueTree(s, tree);
    std::vector<uint8_t> image = WriteValueImage(s);
    image[0] = 0xff; // list count 0x000000ff... beyond the data
    image[3] = 0x7f;
    SerializationLogCapture log;
    Strings r;
    EXPECT_FALSE(ConvertValueImage(r, tree, image));
    EXPECT_TRUE(r.list.empty());
    EXPECT_TRUE(log.Contains("[Position out of bounds!]"));
}

TEST_F(ConvertingReadTest, RootNameMismatchIsLoggedAndReadOn)
{
    StoredABC stored;
    TypeTree tree;
    BuildValueTree(stored, tree);
    std::vector<uint8_t> image = WriteValueImage(stored);
    MemoryCacheReader reader(image.data(), image.size());
    ConvertingReadTransfer t;
    t.Setup(tree.Root(), 0, image.size(), 0, kMemTempAlloc);
    t.BeginReading(&reader);
    SerializationLogCapture log;
    StoredABC out;
    out.m_A = 0;
    t.Transfer(out, "NotBase");
    EXPECT_TRUE(log.Contains("name != m_OldBaseType.Name()"));
    EXPECT_EQ(0x11223344, out.m_A);
}

TEST(TransferRegistries, ConvertersAreKeyedByBothNamesAndReplaced)
{
    EXPECT_EQ(nullptr, FindConverter("SInt16", "SomeTestTarget"));
    RegisterConverter("SInt16", "SomeTestTarget", &IntToInt64);
    EXPECT_EQ(&IntToInt64, FindConverter("SInt16", "SomeTestTarget"));
    EXPECT_EQ(nullptr, FindConverter("SomeTestTarget", "SInt16"));
    ConversionFunction other = [](void*, ConvertingReadTransfer&) { return false; };
    RegisterConverter("SInt16", "SomeTestTarget", other);
    EXPECT_EQ(other, FindConverter("SInt16", "SomeTestTarget"));

    // A transfer's own table is consulted as well as the global one.
    AllowedNameConversionTable* local = CreateAllowedNameConversionTable();
    AddAllowedNameConversion(local, "T", "old", "new");
    EXPECT_EQ(nullptr, FindAllowedNameConversions(nullptr, "T", "new"));
    ASSERT_NE(nullptr, FindAllowedNameConversions(local, "T", "new"));
    EXPECT_EQ(1u, FindAllowedNameConversions(local, "T", "new")->count("old"));
    DestroyAllowedNameConversionTable(local);
}
