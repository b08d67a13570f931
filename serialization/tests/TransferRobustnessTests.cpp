// Damaged data and damaged stored layouts: every read ends with a clear failure or a value, never a
// crash or an unbounded allocation. Deterministic mutations and truncations of real images.

#include <gtest/gtest.h>

#include <random>

#include "serialization/tests/SerializationTestSupport.h"
#include "serialization/tests/TransferTestHelpers.h"

namespace
{
struct Item
{
    core::string name;
    dynamic_array<int32_t> values;
    Vector3f position;
    PPtr<Object> ref;
    static const char* GetTypeString() { return "Item"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(values, "values");
        transfer.Transfer(position, "position");
        transfer.Transfer(ref, "ref");
    }
};

struct Document
{
    int32_t version = 3;
    bool flag = true;
    dynamic_array<Item> items;
    std::map<core::string, int32_t> table;
    Gradient gradient;
    ColorRGBA32 tint{1, 2, 3, 4};
    static const char* GetTypeString() { return "Document"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(version, "version");
        transfer.Transfer(flag, "flag");
        transfer.Align();
        transfer.Transfer(items, "items");
        transfer.Transfer(table, "table");
        transfer.Transfer(gradient, "gradient");
        transfer.Transfer(tint, "tint");
    }
};

Document MakeDocument()
{
    Document d;
    for (int i = 0; i < 4; ++i)
    {
        Item it;
        it.name = "item";
        it.name += static_cast<char>('a' + i);
        for (int j = 0; j <= i; ++j)
            it.values.push_back(j * 10);
        it.position = Vector3f(i, i * 2.0f, -i);
        d.items.push_back(it);
    }
    d.table[core::string("x")] = 1;
    d.table[core::string("yy")] = 2;
    return d;
}
} // namespace

TEST(TransferRobustness, MutatedAndTruncatedImagesNeverCrash)
{
    Document source = MakeDocument();
    std::vector<uint8_t> image = WriteValueImage(source);
    TypeTree tree;
    BuildValueTree(source, tree);

    Document roundTrip;
    ASSERT_TRUE(ReadValueImage(roundTrip, image));
    ASSERT_EQ(4u, roundTrip.items.size());
    Document converted;
    ASSERT_TRUE(ConvertValueImage(converted, tree, image));
    ASSERT_EQ(4u, converted.items.size());
    EXPECT_STREQ("itemd", converted.items[3].name.c_str());

    std::mt19937 random(12345);
    SerializationLogCapture log;
    for (int round = 0; round < 300; ++round)
    {
        std::vector<uint8_t> bytes = image;
        int kind = round % 3;
        if (kind == 0)
            bytes.resize(random() % bytes.size());
        else
        {
            int flips = 1 + static_cast<int>(random() % 6);
            for (int f = 0; f < flips; ++f)
                bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
        }
        Document a;
        ReadValueImage(a, bytes);
        Document b;
        ConvertValueImage(b, tree, bytes);
        ConvertValueImage(b, tree, bytes, kSwapEndianess);
        log.Clear();
    }
}

TEST(TransferRobustness, DamagedStoredLayoutsNeverCrash)
{
    Document source = MakeDocument();
    std::vector<uint8_t> image = WriteValueImage(source);
    TypeTree tree;
    BuildValueTree(source, tree);

    std::mt19937 random(777);
    SerializationLogCapture log;
    for (int round = 0; round < 300; ++round)
    {
        TypeTree damaged = tree;
        TypeTreeEntry& e = damaged.Nodes()[1 + random() % (damaged.NodeCount() - 1)];
        switch (round % 5)
        {
        case 0: e.m_ByteSize = static_cast<int32_t>(random()); break;
        case 1: e.m_IsArray = static_cast<uint8_t>(random() & 1); break;
        case 2: e.m_MetaFlag ^= (random() & 1) ? kAlignAfterFlag : kAnyChildAlignsFlag; break;
        case 3: e.m_TypeNameOffset = kCommonStringOffsetFlag | kCommonString_SInt64; break;
        default: e.m_ByteSize = -1; break;
        }
        ASSERT_TRUE(IsTypeTreeWellFormed(damaged));
        Document d;
        ConvertValueImage(d, damaged, image);
        log.Clear();
    }
}

TEST(TransferRobustness, WellFormedCheckRejectsBrokenTrees)
{
    Document source;
    TypeTree tree;
    BuildValueTree(source, tree);
    EXPECT_TRUE(IsTypeTreeWellFormed(tree));
    TypeTree deep = tree;
    deep.Nodes()[2].m_Depth = 5;
    EXPECT_FALSE(IsTypeTreeWellFormed(deep));
    TypeTree secondRoot = tree;
    secondRoot.Nodes()[3].m_Depth = 0;
    EXPECT_FALSE(IsTypeTreeWellFormed(secondRoot));
    TypeTree badName = tree;
    badName.Nodes()[1].m_FieldNameOffset = 100000;
    EXPECT_FALSE(IsTypeTreeWellFormed(badName));
    EXPECT_STREQ("", TypeTreeIterator(&badName, 1).Name());
}
