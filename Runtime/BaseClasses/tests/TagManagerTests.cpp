#include <gtest/gtest.h>

#include <string>

#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/tests/BaseClassesTestSupport.h"
#include "Runtime/BaseClasses/tests/TestStreamTransfer.h"

namespace
{
typedef dynamic_array<core::string> Strings;

Strings MakeStrings(std::initializer_list<const char*> texts)
{
    Strings s;
    for (const char* t : texts)
        s.push_back(core::string(t));
    return s;
}

SortingLayerEntry Entry(const char* name, uint32_t id)
{
    SortingLayerEntry e;
    e.name = name;
    e.uniqueID = id;
    return e;
}

// Stored data in the current layout, written field by field as the serialized form lays it out.
TestStreamTransfer StoredData(Strings tags, Strings layers, dynamic_array<SortingLayerEntry> sorting)
{
    TestStreamTransfer t(TestStreamTransfer::kWrite);
    t.Transfer(tags, "tags");
    t.Align();
    t.Transfer(layers, "layers");
    t.Align();
    t.Transfer(sorting, "m_SortingLayers");
    t.Align();
    t.StartReading();
    return t;
}

// The class's entry in this test program is bound to a stand-in, so the manager is made directly
// and registered like any produced object.
class TagManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Tags = static_cast<TagManager*>(ProduceNativeObject<TagManager>(kMemBaseObject, kCreateObjectDefault));
        Object::AllocateAndAssignInstanceID(m_Tags);
    }
    void TearDown() override { DeleteObject(m_Tags); }

    void Read(TestStreamTransfer& t)
    {
        m_Tags->Transfer(t);
        EXPECT_TRUE(t.AtEnd());
    }
    TagManager* m_Tags = nullptr;
};

TEST_F(TagManagerTest, BuiltInTablesAfterReset)
{
    struct TagCase { int32_t tag; const char* name; } tags[] = {
        {0, "Untagged"}, {1, "Respawn"}, {2, "Finish"}, {3, "EditorOnly"}, {5, "MainCamera"}, {6, "Player"}, {7, "GameController"},
    };
    for (const TagCase& c : tags)
    {
        EXPECT_EQ(m_Tags->StringToTag(core::string(c.name)), c.tag);
        EXPECT_EQ(m_Tags->TagToString(c.tag), c.name);
    }
    EXPECT_TRUE(m_Tags->TagToString(4).empty());
    EXPECT_EQ(m_Tags->StringToTag(core::string("")), -1);
    EXPECT_EQ(m_Tags->StringToTag(core::string("player")), -1);

    const char* layers[8] = {"Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI", "", ""};
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(m_Tags->LayerToString(i), layers[i]);
    for (uint32_t i = 8; i < 32; ++i)
        EXPECT_TRUE(m_Tags->LayerToString(i).empty());
    EXPECT_EQ(m_Tags->StringToLayer(core::string("Water")), 4);
    EXPECT_EQ(m_Tags->StringToLayer(core::string("")), -1);

    ASSERT_EQ(m_Tags->GetSortingLayerCount(), 1u);
    EXPECT_EQ(m_Tags->GetSortingLayer(0).name, "Default");
    EXPECT_EQ(m_Tags->GetSortingLayer(0).uniqueID, 0u);
    EXPECT_EQ(m_Tags->GetSortingLayerValueFromUniqueID(0), 0);
    EXPECT_EQ(m_Tags->GetSortingLayerNameFromValue(0), "Default");
    EXPECT_TRUE(m_Tags->IsSkippedByUnusedAssetScan());
}

TEST_F(TagManagerTest, LayerIndexOutOfBoundsIsAnError)
{
    LogCapture log;
    EXPECT_TRUE(m_Tags->LayerToString(32).empty());
    EXPECT_TRUE(m_Tags->LayerToString(0xFFFFFFFFu).empty());
    EXPECT_TRUE(log.Contains("Layer index out of bounds"));
}

TEST_F(TagManagerTest, DuplicateRegistrationsKeepTheFirstAndLog)
{
    LogCapture log;
    m_Tags->RegisterTag(20000, core::string("Player"));
    EXPECT_EQ(m_Tags->StringToTag(core::string("Player")), 6);
    EXPECT_EQ(m_Tags->TagToString(20000), "Player");
    EXPECT_TRUE(log.Contains("Default GameObject Tag: Player already registered"));
    m_Tags->RegisterTag(1, core::string("Other"));
    EXPECT_EQ(m_Tags->TagToString(1), "Respawn");
    EXPECT_TRUE(log.Contains("Default GameObject Tag for name: Other already registered"));

    log.Clear();
    m_Tags->RegisterLayer(9, core::string("Water"));
    EXPECT_EQ(m_Tags->LayerToString(9), "Water");
    EXPECT_EQ(m_Tags->StringToLayer(core::string("Water")), 4);
    EXPECT_TRUE(log.Contains("Default GameObject BitMask: Water already registered"));
    m_Tags->RegisterLayer(0, core::string("Ground"));
    EXPECT_EQ(m_Tags->LayerToString(0), "Default");
    EXPECT_TRUE(log.Contains("Default GameObject BitMask for name: Ground already registered"));
}

TEST_F(TagManagerTest, UserTagsRoundTrip)
{
    TestStreamTransfer in = StoredData(MakeStrings({"Enemy", "Pickup"}), Strings(), dynamic_array<SortingLayerEntry>());
    Read(in);
    EXPECT_EQ(m_Tags->StringToTag(core::string("Enemy")), 20000);
    EXPECT_EQ(m_Tags->StringToTag(core::string("Pickup")), 20001);
    EXPECT_EQ(m_Tags->StringToTag(core::string("Player")), 6); // the defaults came first

    TestStreamTransfer out(TestStreamTransfer::kWrite);
    m_Tags->Transfer(out);
    EXPECT_EQ(out.versions, std::vector<int>{2});
    out.StartReading();
    Strings tags;
    out.Transfer(tags, "tags");
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[0], "Enemy");
    EXPECT_EQ(tags[1], "Pickup");
    out.Align();
    Strings layers;
    out.Transfer(layers, "layers");
    EXPECT_EQ(layers.size(), 32u);
    EXPECT_EQ(layers[4], "Water");
}

TEST_F(TagManagerTest, EmptyUserTagNamesAndTheSkipFlag)
{
    TestStreamTransfer in = StoredData(MakeStrings({"", "A", ""}), Strings(), dynamic_array<SortingLayerEntry>());
    Read(in);
    EXPECT_EQ(m_Tags->StringToTag(core::string("")), 20000); // the first empty name wins

    for (uint32_t flags : {0u, 1u})
    {
        TestStreamTransfer out(TestStreamTransfer::kWrite, flags);
        m_Tags->Transfer(out);
        out.StartReading();
        Strings tags;
        out.Transfer(tags, "tags");
        EXPECT_EQ(tags.size(), flags == 1 ? 1u : 3u);
    }
}

TEST_F(TagManagerTest, TagsBeyondTheWritableRangeAreReportedWhenWritten)
{
    m_Tags->RegisterTag(30000, core::string("Last"));
    m_Tags->RegisterTag(30001, core::string("Lost1"));
    m_Tags->RegisterTag(30002, core::string("Lost2"));
    LogCapture log;
    TestStreamTransfer out(TestStreamTransfer::kWrite);
    m_Tags->Transfer(out);
    EXPECT_TRUE(log.Contains("2 user tags above tag number 30000 cannot be saved"));
    out.StartReading();
    Strings tags;
    out.Transfer(tags, "tags");
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(tags[0], "Last");
}

TEST_F(TagManagerTest, StoredLayerListsRegisterOnlyUserSlots)
{
    Strings forty;
    for (int i = 0; i < 40; ++i)
        forty.push_back(core::string(("L" + std::to_string(i)).c_str()));
    TestStreamTransfer in = StoredData(Strings(), forty, dynamic_array<SortingLayerEntry>());
    Read(in);
    EXPECT_EQ(m_Tags->LayerToString(0), "Default"); // built-in names always come from the defaults
    EXPECT_EQ(m_Tags->StringToLayer(core::string("L0")), -1);
    EXPECT_EQ(m_Tags->StringToLayer(core::string("L8")), 8);
    EXPECT_EQ(m_Tags->StringToLayer(core::string("L31")), 31);
    EXPECT_EQ(m_Tags->StringToLayer(core::string("L32")), -1);

    TestStreamTransfer five = StoredData(Strings(), MakeStrings({"a", "b", "c", "d", "e"}), dynamic_array<SortingLayerEntry>());
    Read(five);
    EXPECT_EQ(m_Tags->StringToLayer(core::string("a")), -1);
    EXPECT_TRUE(m_Tags->LayerToString(8).empty());
}

TEST_F(TagManagerTest, FirstUnnamedUserLayerOwnsTheEmptyName)
{
    Strings layers;
    for (int i = 0; i < 32; ++i)
        layers.push_back(core::string(i == 9 ? "Nine" : ""));
    TestStreamTransfer in = StoredData(Strings(), layers, dynamic_array<SortingLayerEntry>());
    Read(in);
    EXPECT_EQ(m_Tags->StringToLayer(core::string("")), 8);
    EXPECT_EQ(m_Tags->StringToLayer(core::string("Nine")), 9);
}

TEST_F(TagManagerTest, SortingLayerValuesAroundDefault)
{
    dynamic_array<SortingLayerEntry> stored;
    stored.push_back(Entry("B", 7));
    stored.push_back(Entry("Default", 0));
    stored.push_back(Entry("F", 3));
    TestStreamTransfer in = StoredData(Strings(), Strings(), stored);
    Read(in);

    EXPECT_EQ(m_Tags->GetDefaultSortingLayerIndex(), 1);
    EXPECT_EQ(m_Tags->GetSortingLayerValueFromUniqueID(7), -1);
    EXPECT_EQ(m_Tags->GetSortingLayerValueFromUniqueID(3), 1);
    EXPECT_EQ(m_Tags->GetSortingLayerValueFromUniqueID(99), 0);
    EXPECT_EQ(m_Tags->GetSortingLayerNameFromValue(-1), "B");
    EXPECT_EQ(m_Tags->GetSortingLayerNameFromValue(1), "F");
    EXPECT_EQ(m_Tags->GetSortingLayerNameFromValue(2), "<unknown layer>");
    EXPECT_EQ(m_Tags->GetSortingLayerNameFromValue(-2), "<unknown layer>");
    EXPECT_EQ(m_Tags->GetSortingLayerUniqueIDFromValue(1), 3u);
    EXPECT_EQ(m_Tags->GetSortingLayerUniqueIDFromValue(5), 0u);
    EXPECT_EQ(m_Tags->GetSortingLayerUniqueIDFromName(core::string("F")), 3u);
    EXPECT_EQ(m_Tags->GetSortingLayerUniqueIDFromName(core::string("Nope")), 0u);
    EXPECT_EQ(m_Tags->GetSortingLayerUniqueIDFromName(core::string("")), 0u);
    EXPECT_TRUE(m_Tags->IsSortingLayerUniqueIDValid(0));
    EXPECT_TRUE(m_Tags->IsSortingLayerUniqueIDValid(7));
    EXPECT_FALSE(m_Tags->IsSortingLayerUniqueIDValid(8));
}

TEST_F(TagManagerTest, MissingDefaultSortingLayerIsRepaired)
{
    dynamic_array<SortingLayerEntry> stored;
    stored.push_back(Entry("Back", 11));
    stored.push_back(Entry("Front", 12));
    TestStreamTransfer in = StoredData(Strings(), Strings(), stored);
    Read(in);
    ASSERT_EQ(m_Tags->GetSortingLayerCount(), 3u);
    EXPECT_EQ(m_Tags->GetSortingLayer(0).name, "Default");
    EXPECT_EQ(m_Tags->GetSortingLayer(0).uniqueID, 0u);
    EXPECT_EQ(m_Tags->GetDefaultSortingLayerIndex(), 0);
    EXPECT_EQ(m_Tags->GetSortingLayerValueFromUniqueID(11), 1);
    EXPECT_EQ(m_Tags->GetSortingLayerValueFromUniqueID(12), 2);
}

TEST_F(TagManagerTest, ConvertingReadOfTheFirstLayout)
{
    // Version 1: tags, 32 separate layer fields, sorting layers.
    TestStreamTransfer t(TestStreamTransfer::kWrite);
    Strings tags = MakeStrings({"T"});
    t.Transfer(tags, "tags");
    t.Align();
    for (int i = 0; i < 32; ++i)
    {
        core::string name(i == 3 ? "Hacked" : i == 8 ? "Ground" : "");
        t.Transfer(name, "x");
    }
    dynamic_array<SortingLayerEntry> none;
    t.Transfer(none, "m_SortingLayers");
    t.Align();
    t.StartReading();
    t.storedVersion = 1;
    Read(t);
    EXPECT_EQ(m_Tags->StringToTag(core::string("T")), 20000);
    EXPECT_EQ(m_Tags->StringToLayer(core::string("Ground")), 8);
    EXPECT_TRUE(m_Tags->LayerToString(3).empty()); // built-in fields are read without effect
    EXPECT_EQ(m_Tags->StringToLayer(core::string("Hacked")), -1);
    ASSERT_GE(t.fieldNames.size(), 10u);
    EXPECT_EQ(t.fieldNames[1], "Builtin Layer 0");
    EXPECT_EQ(t.fieldNames[9], "User Layer 8");
}

TEST_F(TagManagerTest, ConvertingReadWithMissingFieldsKeepsDefaults)
{
    TestStreamTransfer t(TestStreamTransfer::kWrite);
    t.StartReading();
    t.absentFields = {"tags", "layers", "m_SortingLayers"};
    Read(t);
    EXPECT_EQ(m_Tags->StringToTag(core::string("Player")), 6);
    EXPECT_EQ(m_Tags->StringToLayer(core::string("")), -1);
    ASSERT_EQ(m_Tags->GetSortingLayerCount(), 1u);
    EXPECT_EQ(m_Tags->GetSortingLayer(0).name, "Default");
}

TEST_F(TagManagerTest, GlobalLookupsGoThroughTheContextSlot)
{
    SetManagerInContext(ManagerContext::kTagManager, nullptr);
    EXPECT_EQ(StringToTag(core::string("Player")), -1);
    EXPECT_TRUE(TagToString(6).empty());
    EXPECT_TRUE(IsSortingLayerUniqueIDValid(0));
    SetManagerInContext(ManagerContext::kTagManager, m_Tags);
    EXPECT_EQ(GetTagManagerPtr(), m_Tags);
    EXPECT_EQ(StringToTag(core::string("Player")), 6);
    EXPECT_EQ(TagToString(6), "Player");
    EXPECT_EQ(StringToLayer(core::string("UI")), 5);
    EXPECT_EQ(LayerToString(2), "Ignore Raycast");
    EXPECT_EQ(GetSortingLayerNameFromValue(0), "Default");
    SetManagerInContext(ManagerContext::kTagManager, nullptr);
}
} // namespace
