// The serialized file reader over hand-built files of every layout, and the writer's output read
// back at the file level.

#include <gtest/gtest.h>

#include <algorithm>

#include "Runtime/BaseClasses/NativeTypes.h"
#include "serialization/InstanceIDRemapper.h"
#include "serialization/SerializedFileWriter.h"
#include "serialization/tests/SerializationTestSupport.h"
#include "serialization/tests/SerializedFileTestSupport.h"

namespace
{
// A small tree: Base(type) { m_A int, m_B float }.
TypeTree MakeTree(const char* typeName)
{
    TypeTree tree;
    TypeTreeIterator root = tree.Root();
    tree.SetTypeName(root, typeName);
    tree.SetFieldName(root, "Base");
    tree.Nodes()[0].m_ByteSize = 8;
    TypeTreeIterator a = tree.AppendChild(root);
    tree.SetTypeName(a, "int");
    tree.SetFieldName(a, "m_A");
    tree.Nodes()[a.Index()].m_ByteSize = 4;
    TypeTreeIterator b = tree.AppendChild(tree.Root());
    tree.SetTypeName(b, "float");
    tree.SetFieldName(b, "m_B");
    tree.Nodes()[b.Index()].m_ByteSize = 4;
    return tree;
}

std::vector<uint8_t> MinimalV17(uint32_t version = 17)
{
    ByteBuilder m;
    m.Str("9.4.30f1");
    m.I32(9);
    m.U8(1);
    m.I32(0); // types
    m.I32(0); // objects
    m.I32(0); // script references
    m.I32(0); // externals
    m.Str("");
    return AssembleFile(version, false, m.bytes, {}, 0);
}

// A file without type trees holding one object of class 1.
std::vector<uint8_t> TreelessFile(const std::string& engineVersion, int objectCount = 1)
{
    ByteBuilder m;
    m.Str(engineVersion);
    m.I32(9);
    m.U8(0);
    m.I32(1);
    m.I32(1);   // class
    m.U8(0);    // stripped
    m.I16(-1);  // script index
    m.Zeros(16); // type hash
    m.I32(objectCount);
    for (int i = 0; i < objectCount; ++i)
    {
        m.Align4();
        m.I64(i + 1);
        m.U32(0);
        m.U32(0);
        m.I32(0);
    }
    m.I32(0);
    m.I32(0);
    m.Str("");
    return AssembleFile(17, false, m.bytes, {}, 0);
}
} // namespace

// ---- header checks ----

TEST(SerializedFile, HeaderChecksGiveTheirResults)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t result;
    };
    std::vector<Case> cases;
    cases.push_back({"version 17", MinimalV17(17), 0});
    cases.push_back({"version 18", MinimalV17(18), 1});
    cases.push_back({"version 1", MinimalV17(1), -1});
    {
        std::vector<uint8_t> b = MinimalV17();
        PutBE32(b, 0, 0xFFFFFFFFu);
        cases.push_back({"metadata size -1", b, -1});
    }
    {
        std::vector<uint8_t> b = MinimalV17();
        PutBE32(b, 12, static_cast<uint32_t>(b.size() + 1));
        cases.push_back({"data offset past the file", b, -1});
    }
    {
        std::vector<uint8_t> b = MinimalV17();
        PutBE32(b, 4, static_cast<uint32_t>(b.size() + 1));
        cases.push_back({"file size past the data", b, -1});
    }
    {
        std::vector<uint8_t> b = MinimalV17();
        PutBE32(b, 4, 0);
        cases.push_back({"file size 0", b, -1});
    }
    {
        std::vector<uint8_t> b = MinimalV17();
        b[16] = 2;
        cases.push_back({"byte order 2", b, -1});
    }
    {
        std::vector<uint8_t> b = MinimalV17();
        PutBE32(b, 0, 0x7FFFFFF0u);
        cases.push_back({"metadata larger than the file", b, -1});
    }
    {
        std::vector<uint8_t> b = MinimalV17();
        b.resize(19);
        cases.push_back({"shorter than a header", b, -1});
    }
    {
        std::vector<uint8_t> b = MinimalV17();
        b.insert(b.end() - 1, 0);
        PutBE32(b, 0, static_cast<uint32_t>(b.size() - 20));
        PutBE32(b, 4, static_cast<uint32_t>(b.size()));
        cases.push_back({"metadata with a byte left over", b, -1});
    }
    for (const Case& c : cases)
    {
        SerializationLogCapture log;
        OpenedFile f(c.bytes);
        EXPECT_EQ(c.result, f.result) << c.what;
        if (c.result == -1)
            EXPECT_TRUE(log.Contains("Unknown error occurred while loading 'test.assets'.")) << c.what;
        if (c.result == 1)
            EXPECT_TRUE(log.Contains("Failed to load 'test.assets' because it was serialized with a newer version of "
                                     "Vivov. (Has a higher SerializedFile version)"));
        if (c.result == 0)
            EXPECT_TRUE(log.Messages().empty()) << c.what;
    }
}

namespace
{
// A reader that reports a size without holding the bytes.
class HugeReader : public CacheReaderBase
{
public:
    explicit HugeReader(size_t size) : m_Size(size) {}
    bool ReadUncached(void* destination, size_t, size_t size) override
    {
        std::memset(destination, 0, size);
        return false;
    }
    void LockBlock(size_t, uint8_t** begin, uint8_t** end) override { *begin = *end = nullptr; }
    void UnlockBlock(size_t) override {}
    size_t GetBlockSize() const override { return 256; }
    core::string GetSourceName() const override { return core::string("huge"); }
    size_t GetTotalLength() const override { return m_Size; }

private:
    size_t m_Size;
};
} // namespace

TEST(SerializedFile, FilesOverTheSizeLimitAreRefusedWithTheSizeMessage)
{
    {
        SerializationLogCapture log;
        SerializedFile* f = new SerializedFile();
        EXPECT_EQ(-1, f->OpenWithReader(new HugeReader(4294967294ull), core::string("big"), 0, 0));
        EXPECT_FALSE(log.Contains("exceeds maximum"));
        f->Release();
    }
    SerializationLogCapture log;
    SerializedFile* f = new SerializedFile();
    EXPECT_EQ(2, f->OpenWithReader(new HugeReader(4294967295ull), core::string("big"), 0, 0));
    f->Release();
    EXPECT_TRUE(log.Contains("Serialized file size of 4.00 GB (4294967295 bytes) exceeds maximum. File name: 'big'.  "
                             "Serialized files over 4.00 GB (4294967295 bytes) cannot be loaded by the player."));
}

// ---- metadata ----

TEST(SerializedFile, WriterOutputReadsBackSortedAlignedAndComplete)
{
    TypeTree treeA = MakeTree("TextAsset");
    TypeTree treeB = MakeTree("Mesh");
    SerializedFileWriter writer;
    const uint32_t a = writer.AddType(PersistentTypeID::TextAsset, treeA);
    const uint32_t b = writer.AddType(PersistentTypeID::Mesh, treeB);
    EXPECT_EQ(a, writer.AddType(PersistentTypeID::TextAsset, treeA));
    const int16_t script = writer.AddScriptReference(1, 77);
    SerializedExternal external;
    external.pathName = "sharedassets0.assets";
    external.type = 3;
    external.guid[2] = 9;
    EXPECT_EQ(1, writer.AddExternal(external));
    const uint8_t one[5] = {1, 2, 3, 4, 5};
    const uint8_t two[3] = {6, 7, 8};
    const uint8_t three[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    writer.AddObject(30, a, one, sizeof(one));
    writer.AddObject(-4, b, two, sizeof(two));
    writer.AddObject(7, a, three, sizeof(three));
    dynamic_array<uint8_t> out(kMemTempAlloc);
    ASSERT_TRUE(writer.WriteToMemory(out));
    std::vector<uint8_t> bytes(out.begin(), out.end());

    OpenedFile f(bytes);
    ASSERT_EQ(0, f.result);
    SerializedFile& file = *f.file;
    EXPECT_EQ(17u, file.GetFormatVersion());
    EXPECT_TRUE(file.HasTypeTrees());
    EXPECT_EQ(9, file.GetTargetPlatform());
    ASSERT_EQ(3u, file.GetObjects().size());
    const int64_t expectedIDs[3] = {-4, 7, 30};
    const uint8_t* expectedData[3] = {two, three, one};
    const size_t expectedSizes[3] = {3, 8, 5};
    for (int i = 0; i < 3; ++i)
    {
        const SerializedObjectInfo& o = file.GetObjects()[i];
        EXPECT_EQ(expectedIDs[i], o.pathID);
        EXPECT_EQ(0u, o.byteStart % 8) << "object data must start at a multiple of 8";
        ASSERT_EQ(expectedSizes[i], o.byteSize);
        EXPECT_EQ(0, std::memcmp(bytes.data() + o.byteStart, expectedData[i], o.byteSize));
        EXPECT_EQ(&file.GetObjects()[i], file.FindObject(expectedIDs[i]));
    }
    EXPECT_EQ(nullptr, file.FindObject(8));
    ASSERT_EQ(2u, file.GetTypes().size());
    EXPECT_EQ(&NativeType::TextAsset, file.GetTypes()[file.FindObject(7)->typeIndex].m_Class);
    EXPECT_EQ(&NativeType::Mesh, file.GetTypes()[file.FindObject(-4)->typeIndex].m_Class);
    ASSERT_NE(nullptr, file.GetTypes()[0].m_Tree);
    EXPECT_TRUE(IsTypeTreeEqual(treeA, *file.GetTypes()[0].m_Tree));
    ASSERT_EQ(1u, file.GetScriptReferences().size());
    EXPECT_EQ(0, script);
    EXPECT_EQ(1, file.GetScriptReferences()[0].fileIndex);
    EXPECT_EQ(77, file.GetScriptReferences()[0].pathID);
    ASSERT_EQ(1u, file.GetExternals().size());
    EXPECT_STREQ("sharedassets0.assets", file.GetExternals()[0].pathName.c_str());
    EXPECT_EQ(3, file.GetExternals()[0].type);
    EXPECT_EQ(9u, file.GetExternals()[0].guid[2]);
}

TEST(SerializedFile, WriterRefusesDuplicatePathIDs)
{
    SerializationLogCapture log;
    SerializedFileWriter writer;
    const uint32_t t = writer.AddType(PersistentTypeID::TextAsset, MakeTree("TextAsset"));
    writer.AddObject(1, t, "ab", 2);
    writer.AddObject(1, t, "cd", 2);
    dynamic_array<uint8_t> out(kMemTempAlloc);
    EXPECT_FALSE(writer.WriteToMemory(out));
}

TEST(SerializedFile, ObjectRangesMustLieInsideTheObjectData)
{
    SerializedFileWriter writer;
    const uint32_t t = writer.AddType(PersistentTypeID::TextAsset, MakeTree("TextAsset"));
    writer.AddObject(1, t, "abcdefgh", 8);
    dynamic_array<uint8_t> out(kMemTempAlloc);
    ASSERT_TRUE(writer.WriteToMemory(out));
    std::vector<uint8_t> bytes(out.begin(), out.end());
    {
        OpenedFile f(bytes);
        ASSERT_EQ(0, f.result);
    }
    // Cutting the last byte of object data (and the header's file size with it) breaks the range.
    bytes.pop_back();
    PutBE32(bytes, 4, static_cast<uint32_t>(bytes.size()));
    SerializationLogCapture log;
    OpenedFile f(bytes);
    EXPECT_EQ(-1, f.result);
}

TEST(SerializedFile, ObjectEntriesMustNameATypeOfTheTableAndBeComplete)
{
    struct Case
    {
        int32_t typeIndex;
        int32_t storedCount; // object entries announced
        int32_t result;
    };
    const Case cases[] = {
        {0, 1, 0},  // the one type entry
        {1, 1, -1}, // past the type table
        {-1, 1, -1},
        {0, 2, -1}, // a second entry announced but cut short
    };
    for (const Case& c : cases)
    {
        ByteBuilder m;
        m.Str("9.4.30f1");
        m.I32(9);
        m.U8(0);
        m.I32(1);
        m.I32(1);    // class
        m.U8(0);     // stripped
        m.I16(-1);   // script index
        m.Zeros(16); // type hash
        m.I32(c.storedCount);
        m.Align4();
        m.I64(5);
        m.U32(0);
        m.U32(0);
        m.I32(c.typeIndex);
        m.I32(0);
        m.I32(0);
        m.Str("");
        SerializationLogCapture log;
        OpenedFile f(AssembleFile(17, false, m.bytes, {}, 0));
        EXPECT_EQ(c.result, f.result) << "type index " << c.typeIndex << ", entries " << c.storedCount;
        if (c.result == 0)
        {
            ASSERT_EQ(1u, f.file->GetObjects().size());
            EXPECT_EQ(5, f.file->GetObjects()[0].pathID);
            EXPECT_EQ(0u, f.file->GetObjects()[0].typeIndex);
        }
    }
}

TEST(SerializedFile, EngineVersionIsCheckedOnlyForFilesWithoutTreesAndWithObjects)
{
    struct Case
    {
        std::string version;
        int objects;
        uint32_t flags;
        int32_t result;
    };
    const Case cases[] = {
        {"9.4.30f1", 1, 0, 0},
        {"anything\n2", 1, 0, 0},
        {"9.4.31f1", 1, 0, -1},
        {"anything\n2x", 1, 0, -1},
        {"9.4.30f1\n3", 1, 0, -1},
        {"9.4.31f1", 0, 0, 0},
        {"9.4.31f1", 1, kBuiltinResourceFileFlag, 0},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes = TreelessFile(c.version, c.objects);
        SerializationLogCapture log;
        OpenedFile f(bytes, c.flags);
        EXPECT_EQ(c.result, f.result) << c.version;
        if (c.result != 0)
            EXPECT_TRUE(log.Contains("Invalid serialized file version. File: \"test.assets\". Expected version: 9.4.30f1. "
                                     "Actual version: " + c.version + "."));
    }
}

TEST(SerializedFile, AnotherTargetPlatformIsRefusedWithItsNumber)
{
    ByteBuilder m;
    m.Str("9.4.30f1");
    m.I32(13);
    m.U8(1);
    m.I32(0);
    m.I32(0);
    m.I32(0);
    m.I32(0);
    m.Str("");
    std::vector<uint8_t> bytes = AssembleFile(17, false, m.bytes, {}, 0);
    SerializationLogCapture log;
    OpenedFile f(bytes);
    EXPECT_EQ(-1, f.result);
    EXPECT_TRUE(log.Contains("File's Build target is: 13\n"));
}

namespace
{
// Version-11 metadata with one legacy tree of the given root; one object of class 49 (TextAsset).
std::vector<uint8_t> LegacyTreeFile(const LegacyNode& root)
{
    ByteBuilder m;
    m.Str("9.4.30f1");
    m.I32(9);
    m.I32(1); // types (no trees flag before 13)
    m.I32(49);
    int32_t index = 0;
    WriteLegacyNode(m, root, 11, index);
    m.I32(0); // ignored (7-13)
    m.I32(0); // objects
    m.I32(0); // script references
    m.I32(0); // externals
    m.Str("");
    return AssembleFile(11, false, m.bytes, {}, 0);
}
} // namespace

TEST(SerializedFile, LegacyTreesAreReadAndBoundedInWidthAndDepth)
{
    LegacyNode root{"TextAsset", "Base", -1, 0, {}};
    root.children.push_back({"SInt32", "m_Count", 4, 0x4000, {}});
    root.children.push_back({"MyOwnType", "m_Own", 4, 0, {}});
    root.children.push_back({"MyOwnType", "m_Other", 4, 0, {}});
    {
        std::vector<uint8_t> bytes = LegacyTreeFile(root);
        OpenedFile f(bytes);
        ASSERT_EQ(0, f.result);
        const TypeTree& tree = *f.file->GetTypes()[0].m_Tree;
        ASSERT_EQ(4u, tree.NodeCount());
        TypeTreeIterator count = tree.Root().Children();
        EXPECT_STREQ("int", count.TypeName()) << "SInt32 is read as int";
        EXPECT_TRUE(IsCommonString(count.TypeName()));
        EXPECT_EQ(1, count.GetNode().m_Depth);
        EXPECT_EQ(0x4000u, count.GetNode().m_MetaFlag);
        EXPECT_EQ(count.NextSibling().GetNode().m_TypeNameOffset,
                  count.NextSibling().NextSibling().GetNode().m_TypeNameOffset)
            << "a name is stored once";
    }

    LegacyNode wide{"TextAsset", "Base", -1, 0, {}};
    wide.children.assign(5000, LegacyNode{"int", "x", 4, 0, {}});
    {
        std::vector<uint8_t> bytes = LegacyTreeFile(wide);
        OpenedFile f(bytes);
        EXPECT_EQ(0, f.result);
        EXPECT_EQ(5001u, f.file->GetTypes()[0].m_Tree->NodeCount());
    }
    wide.children.push_back(LegacyNode{"int", "x", 4, 0, {}});
    {
        std::vector<uint8_t> bytes = LegacyTreeFile(wide);
        SerializationLogCapture log;
        OpenedFile f(bytes);
        EXPECT_EQ(-1, f.result);
        EXPECT_TRUE(log.Contains("Fatal error while reading file. Header is invalid!"));
    }

    for (int depth : {49, 50})
    {
        LegacyNode deep{"int", "leaf", 4, 0, {}};
        for (int i = 0; i < depth; ++i)
            deep = LegacyNode{"Nested", "n", -1, 0, {deep}};
        std::vector<uint8_t> bytes = LegacyTreeFile(deep);
        SerializationLogCapture log;
        OpenedFile f(bytes);
        EXPECT_EQ(depth == 49 ? 0 : -1, f.result) << depth;
        EXPECT_EQ(depth == 50, log.Contains("Fatal error while reading file. Header is invalid!"));
    }
}

TEST(SerializedFile, OldFilesUseTrailingMetadataBigEndianAnd32BitPathIDs)
{
    // Version 8, big-endian: data right after the header, metadata at the end.
    ByteBuilder m;
    m.bigEndian = true;
    m.Str("9.4.30f1");
    m.I32(9);
    m.I32(1);
    m.I32(49);
    LegacyNode root{"TextAsset", "Base", 4, 0, {LegacyNode{"int", "m_A", 4, 0, {}}}};
    int32_t index = 0;
    WriteLegacyNode(m, root, 8, index);
    m.I32(0);  // ignored
    m.I32(2);  // objects
    m.I32(-1); // path ID 0xFFFFFFFF
    m.U32(20);
    m.U32(4);
    m.I32(49);
    m.I16(49);
    m.I16(0);
    m.I32(5);
    m.U32(24);
    m.U32(4);
    m.I32(49);
    m.I16(49);
    m.I16(0);
    m.I32(0); // externals
    m.Str("");
    std::vector<uint8_t> data = {0, 0, 0, 7, 0, 0, 0, 8};
    std::vector<uint8_t> bytes = AssembleOldFile(8, true, m.bytes, data);
    OpenedFile f(bytes);
    ASSERT_EQ(0, f.result);
    EXPECT_TRUE(f.file->IsBigEndian());
    ASSERT_EQ(2u, f.file->GetObjects().size());
    EXPECT_EQ(-1, f.file->GetObjects()[0].pathID) << "32-bit path IDs are sign-extended";
    EXPECT_EQ(20u, f.file->GetObjects()[0].byteStart);
    EXPECT_EQ(5, f.file->GetObjects()[1].pathID);
    EXPECT_EQ(&NativeType::TextAsset, f.file->GetTypes()[0].m_Class);
    EXPECT_STREQ("m_A", f.file->GetTypes()[0].m_Tree->Root().Children().Name());
}

TEST(SerializedFile, Version15SplitsATypeWhoseObjectsNameDifferentScripts)
{
    ByteBuilder m;
    m.Str("9.4.30f1");
    m.I32(9);
    m.U8(0); // no trees
    m.I32(1);
    m.I32(-5); // a script class key
    m.Zeros(16);
    m.Zeros(16);
    m.I32(2);
    for (int i = 0; i < 2; ++i)
    {
        m.Align4();
        m.I64(i + 1);
        m.U32(0);
        m.U32(0);
        m.I32(-5);
        m.I16(114);
        m.I16(static_cast<int16_t>(i)); // script type index
        m.U8(0);
    }
    m.I32(2); // script references
    m.I32(0);
    m.Align4();
    m.I64(100);
    m.I32(0);
    m.Align4();
    m.I64(101);
    m.I32(0); // externals
    m.Str("");
    std::vector<uint8_t> bytes = AssembleFile(15, false, m.bytes, {}, 0);
    OpenedFile f(bytes);
    ASSERT_EQ(0, f.result);
    ASSERT_EQ(2u, f.file->GetTypes().size());
    const SerializedType& first = f.file->GetTypes()[f.file->GetObjects()[0].typeIndex];
    const SerializedType& second = f.file->GetTypes()[f.file->GetObjects()[1].typeIndex];
    EXPECT_NE(f.file->GetObjects()[0].typeIndex, f.file->GetObjects()[1].typeIndex);
    EXPECT_EQ(0, first.m_ScriptTypeIndex);
    EXPECT_EQ(1, second.m_ScriptTypeIndex);
    EXPECT_EQ(&NativeType::MonoBehaviour, first.m_Class);
    EXPECT_EQ(&NativeType::MonoBehaviour, second.m_Class);
    EXPECT_FALSE(first.m_Comparable) << "an entry completed from the object's class ID is not comparable";
}

TEST(SerializedFile, Version10FindsTheScriptReferenceInTheObjectData)
{
    // MonoBehaviour tree: m_GameObject (12), m_Enabled (1, aligned after), m_Script (12).
    TypeTree tree;
    TypeTreeIterator root = tree.Root();
    tree.SetTypeName(root, "MonoBehaviour");
    tree.SetFieldName(root, "Base");
    const struct
    {
        const char* type;
        const char* name;
        int32_t size;
        uint32_t flags;
    } fields[] = {{"PPtr<GameObject>", "m_GameObject", 12, 0}, {"UInt8", "m_Enabled", 1, 0x4000},
                  {"PPtr<MonoScript>", "m_Script", 12, 0}};
    for (const auto& field : fields)
    {
        TypeTreeIterator c = tree.AppendChild(tree.Root());
        tree.SetTypeName(c, field.type);
        tree.SetFieldName(c, field.name);
        tree.Nodes()[c.Index()].m_ByteSize = field.size;
        tree.Nodes()[c.Index()].m_MetaFlag = field.flags;
    }
    ByteBuilder m;
    m.Str("9.4.30f1");
    m.I32(9);
    m.I32(1);
    m.I32(114);
    WriteBlobTree(m, tree);
    m.I32(0);
    m.I32(1);
    m.I32(1); // path ID
    m.U32(0);
    m.U32(28);
    m.I32(114);
    m.I16(114);
    m.I16(0);
    m.I32(0); // externals
    m.Str("");
    ByteBuilder data;
    data.Zeros(16);
    data.I32(0);
    data.I32(42);
    data.Zeros(4);
    const uint32_t dataOffset = static_cast<uint32_t>((20 + m.bytes.size() + 15) / 16 * 16);
    std::vector<uint8_t> bytes = AssembleFile(10, false, m.bytes, data.bytes, dataOffset);
    OpenedFile f(bytes);
    ASSERT_EQ(0, f.result);
    ASSERT_EQ(1u, f.file->GetScriptReferences().size());
    EXPECT_EQ(0, f.file->GetScriptReferences()[0].fileIndex);
    EXPECT_EQ(42, f.file->GetScriptReferences()[0].pathID);
    EXPECT_EQ(0, f.file->GetTypes()[f.file->GetObjects()[0].typeIndex].m_ScriptTypeIndex);
    EXPECT_EQ(dataOffset, f.file->GetObjects()[0].byteStart);
}

TEST(SerializedFile, DamagedBlobTreesFailTheOpen)
{
    TypeTree tree = MakeTree("TextAsset");
    struct Case
    {
        const char* what;
        void (*damage)(TypeTree&);
    };
    const Case cases[] = {
        {"name offset past the buffer", [](TypeTree& t) { t.Nodes()[1].m_FieldNameOffset = 4000; }},
        {"common offset past the table", [](TypeTree& t) { t.Nodes()[1].m_TypeNameOffset = 0x80000000u | 5000; }},
        {"depth jump", [](TypeTree& t) { t.Nodes()[1].m_Depth = 3; }},
        {"second root", [](TypeTree& t) { t.Nodes()[2].m_Depth = 0; }},
    };
    for (const Case& c : cases)
    {
        TypeTree damaged(tree);
        c.damage(damaged);
        ByteBuilder m;
        m.Str("9.4.30f1");
        m.I32(9);
        m.U8(1);
        m.I32(1);
        m.I32(49);
        m.U8(0);
        m.I16(-1);
        m.Zeros(16);
        WriteBlobTree(m, damaged);
        m.I32(0);
        m.I32(0);
        m.I32(0);
        m.Str("");
        std::vector<uint8_t> bytes = AssembleFile(17, false, m.bytes, {}, 0);
        SerializationLogCapture log;
        OpenedFile f(bytes);
        EXPECT_EQ(-1, f.result) << c.what;
    }
}

// ---- instance ID remapper ----

TEST(InstanceIDRemapper, GivesStableEvenIDsAndAnswersBack)
{
    InstanceIDRemapper r;
    EXPECT_EQ(0, r.IdentityToInstanceID(SerializedObjectIdentity(-1, 5)));
    const int32_t first = r.IdentityToInstanceID(SerializedObjectIdentity(3, 10));
    EXPECT_EQ(2, first);
    EXPECT_EQ(4, r.IdentityToInstanceID(SerializedObjectIdentity(1, 1)));
    EXPECT_EQ(first, r.IdentityToInstanceID(SerializedObjectIdentity(3, 10)));
    SerializedObjectIdentity identity;
    ASSERT_TRUE(r.InstanceIDToIdentity(4, identity));
    EXPECT_EQ(SerializedObjectIdentity(1, 1), identity);
    EXPECT_FALSE(r.InstanceIDToIdentity(6, identity));
    EXPECT_EQ(-1, identity.fileIndex);

    r.IdentityToInstanceID(SerializedObjectIdentity(3, 11));
    dynamic_array<int32_t> removed(kMemTempAlloc);
    r.RemoveFile(3, removed);
    EXPECT_EQ(2u, removed.size());
    EXPECT_FALSE(r.InstanceIDToIdentity(2, identity));
    EXPECT_TRUE(r.InstanceIDToIdentity(4, identity)) << "other files keep their IDs";
    r.RemoveInstanceID(4);
    EXPECT_FALSE(r.InstanceIDToIdentity(4, identity));
    EXPECT_EQ(0u, r.GetPairCount());
}

// Asking for one object again and again (every behaviour names its script) follows the pair
// through its replacement and removal.
TEST(InstanceIDRemapper, RepeatedLookupsFollowReplacementAndRemoval)
{
    InstanceIDRemapper r;
    const SerializedObjectIdentity script(2, 7);
    const int32_t id = r.IdentityToInstanceID(script);
    EXPECT_EQ(id, r.IdentityToInstanceID(script));
    r.AddPair(script, 100);
    EXPECT_EQ(100, r.IdentityToInstanceID(script));
    r.RemoveInstanceID(100);
    const int32_t fresh = r.IdentityToInstanceID(script);
    EXPECT_NE(100, fresh);
    EXPECT_NE(id, fresh);
    EXPECT_EQ(fresh, r.IdentityToInstanceID(script));
    dynamic_array<int32_t> removed(kMemTempAlloc);
    r.RemoveFile(2, removed);
    EXPECT_NE(fresh, r.IdentityToInstanceID(script));
}

TEST(InstanceIDRemapper, PreallocatedRangesMapWithoutEntries)
{
    InstanceIDRemapper r;
    r.IdentityToInstanceID(SerializedObjectIdentity(0, 1));
    const int32_t base = r.BeginPreallocation(7, 20);
    EXPECT_EQ(4, base);
    EXPECT_EQ(base + 40, r.GetHighestInstanceID());
    EXPECT_EQ(base + 10, r.IdentityToInstanceID(SerializedObjectIdentity(7, 5)));
    SerializedObjectIdentity identity;
    ASSERT_TRUE(r.InstanceIDToIdentity(base + 10, identity));
    EXPECT_EQ(SerializedObjectIdentity(7, 5), identity);
    EXPECT_EQ(1u, r.GetPairCount());
    // Path IDs outside the range would land on other objects' IDs: they get IDs of their own.
    for (int64_t outside : {int64_t(-1), int64_t(21)})
    {
        const int32_t id = r.IdentityToInstanceID(SerializedObjectIdentity(7, outside));
        EXPECT_GT(id, base + 40);
        ASSERT_TRUE(r.InstanceIDToIdentity(id, identity));
        EXPECT_EQ(SerializedObjectIdentity(7, outside), identity);
    }
    r.RemoveInstanceID(base + 42);
    r.RemoveInstanceID(base + 44);
    r.EndPreallocation();
    EXPECT_FALSE(r.InstanceIDToIdentity(base + 10, identity));
    EXPECT_EQ(base + 46, r.IdentityToInstanceID(SerializedObjectIdentity(7, 5))) << "reserved IDs stay reserved";
}

TEST(InstanceIDRemapperDeathTest, RunningPastTheLastIDStopsTheProcess)
{
    InstanceIDRemapper r;
    r.SetHighestInstanceIDForTests(2147483645);
    r.Reserve(2);
    EXPECT_EQ(2147483647, r.GetHighestInstanceID());
    EXPECT_DEATH(r.Reserve(2), "");
}
