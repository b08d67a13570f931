// The persistent manager over real files: writing objects, loading them in a fresh manager through
// reference dereferencing, references across files, converting reads of older layouts, damaged
// object data, streams, and the awake order of loaded objects.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/File/FileUtilities.h"
#include "serialization/AwakeFromLoadQueue.h"
#include "serialization/ObjectTransfer.h"
#include "serialization/PersistentManager.h"
#include "serialization/PrimitiveConversions.h"
#include "serialization/SerializedFileWriter.h"
#include "serialization/tests/SerializationTestSupport.h"
#include "serialization/tests/SerializedFileTestSupport.h"
#include "serialization/tests/TransferTestHelpers.h"

namespace
{
std::vector<std::string> g_Events;
bool g_DereferenceWhileReading = false;

// An asset with a field of every common shape, bound to the Mesh class record.
class SfAsset : public SerializationTestNative<&NativeType::Mesh, NamedObject>
{
public:
    explicit SfAsset(MemLabelId label) : SerializationTestNative(label) {}

    int32_t m_Count = 0;
    float m_Scale = 1.0f;
    core::string m_Label;
    dynamic_array<int32_t> m_Values;
    PPtr<Object> m_Other;
    bool m_Flag = false;
    int64_t m_Big = 0;
    SfAsset* m_Direct = nullptr;

    void Reset() override
    {
        m_Count = 0;
        m_Scale = 1.0f;
        m_Label.clear();
        m_Values.clear();
        m_Other = PPtr<Object>();
        m_Flag = false;
        m_Big = 0;
        m_Direct = nullptr;
    }
    void AwakeAfterLoad(int32_t mode) override
    {
        g_Events.push_back("awake " + std::string(GetName()) + " " + std::to_string(mode));
        if (s_DestroyOnAwake != nullptr && s_DestroyOnAwake != this)
        {
            Object* victim = s_DestroyOnAwake;
            s_DestroyOnAwake = nullptr;
            DeleteObject(victim);
        }
    }
    // The next awake of another asset destroys this object (as a script may destroy a later one).
    static inline Object* s_DestroyOnAwake = nullptr;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        NamedObject::Transfer(transfer);
        transfer.Transfer(m_Count, "m_Count");
        transfer.Transfer(m_Scale, "m_Scale");
        transfer.Transfer(m_Label, "m_Label");
        transfer.Transfer(m_Values, "m_Values");
        transfer.Transfer(m_Other, "m_Other");
        transfer.Transfer(m_Flag, "m_Flag");
        transfer.Align();
        transfer.Transfer(m_Big, "m_Big");
        transfer.Transfer(m_Direct, "m_Direct");
        if constexpr (TransferFunction::kIsReading)
        {
            g_Events.push_back("read " + std::string(GetName()));
            if (g_DereferenceWhileReading)
                (void)m_Other.Dereference();
        }
    }
};

// The same class as an older version stored it: name and count only.
struct SfAssetOldLayout
{
    core::string m_Name;
    int32_t m_Count = 0;
    static const char* GetTypeString() { return "Mesh"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name", NamedObject::kNameMetaFlags);
        transfer.Transfer(m_Count, "m_Count");
    }
};

void BindTestClasses()
{
    BindSerializationTestClass<SfAsset>();
}
SERIALIZATION_TEST_BINDING(BindTestClasses);

std::string MakeTempDir()
{
    char pattern[] = "/tmp/vivov-pm-XXXXXX";
    const char* dir = mkdtemp(pattern);
    return dir != nullptr ? std::string(dir) : std::string("/tmp");
}

class PersistentManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterObjectTransfer<SfAsset>();
        m_Dir = MakeTempDir();
        g_Events.clear();
        g_DereferenceWhileReading = false;
        NewManager();
    }
    void TearDown() override
    {
        DestroyObjects();
        SetPersistentManager(nullptr);
        delete m_Manager;
        DeleteFileOrDirectory(core::string(m_Dir.c_str()));
    }

    // A fresh manager, as a new process would have.
    void NewManager()
    {
        if (m_Manager != nullptr)
        {
            DestroyObjects();
            SetPersistentManager(nullptr);
            delete m_Manager;
        }
        m_Manager = new PathNamePersistentManager(kMemManager);
        m_Manager->SetDataFolder(core::string(m_Dir.c_str()));
        SetPersistentManager(m_Manager);
    }
    void DestroyObjects()
    {
        for (int32_t id : m_Created)
            if (Object* o = InstanceIDMap::Find(id))
                DeleteObject(o);
        m_Created.clear();
        for (int32_t id : m_Loaded)
            if (Object* o = InstanceIDMap::Find(id))
                DeleteObject(o);
        m_Loaded.clear();
        // Anything else the manager loaded: a fresh manager hands out the same IDs again.
        if (m_Manager != nullptr)
            for (int32_t id = 2; id <= m_Manager->GetRemapper().GetHighestInstanceID(); id += 2)
                if (InstanceIDMap::Find(id) != nullptr)
                    DestroyObjectByInstanceID(id, false);
    }
    SfAsset* NewAsset(const char* name, int32_t count)
    {
        SfAsset* a = ProduceSerializationTestObject<SfAsset>();
        a->SetName(name);
        a->m_Count = count;
        m_Created.push_back(a->GetInstanceID());
        return a;
    }
    // Streams are named relative to the data folder, as the player names them.
    core::string PathOf(const char* file) const { return core::string(file); }
    // Where a file of the data folder is on disk.
    core::string DiskPath(const char* file) const { return core::string((m_Dir + "/" + file).c_str()); }
    SfAsset* Load(const char* file, int64_t pathID)
    {
        const int32_t id = m_Manager->InstanceIDForPath(PathOf(file), pathID);
        SfAsset* a = PPtr<SfAsset>(id).Dereference();
        if (a != nullptr)
            m_Loaded.push_back(id);
        return a;
    }

    std::string m_Dir;
    PathNamePersistentManager* m_Manager = nullptr;
    std::vector<int32_t> m_Created;
    std::vector<int32_t> m_Loaded;
};
} // namespace

TEST_F(PersistentManagerTest, ObjectsRoundTripThroughFilesWithReferencesAcrossFiles)
{
    SfAsset* shared = NewAsset("shared", 11);
    shared->m_Label = "in the shared file";
    Object* sharedObjects[] = {shared};
    ASSERT_TRUE(m_Manager->WriteFile(PathOf("shared.assets"), sharedObjects, 1));

    SfAsset* a = NewAsset("first", -3);
    a->m_Scale = 2.5f;
    a->m_Label = "abc";
    a->m_Values.push_back(7);
    a->m_Values.push_back(-8);
    a->m_Flag = true;
    a->m_Big = 0x123456789ALL;
    SfAsset* b = NewAsset("second", 4);
    a->m_Other = PPtr<Object>(b);
    b->m_Other = PPtr<Object>(shared);
    Object* levelObjects[] = {a, b};
    ASSERT_TRUE(m_Manager->WriteFile(PathOf("level0"), levelObjects, 2));

    NewManager();
    SfAsset* first = Load("level0", 1);
    ASSERT_NE(nullptr, first);
    EXPECT_STREQ("first", first->GetName());
    EXPECT_EQ(-3, first->m_Count);
    EXPECT_EQ(2.5f, first->m_Scale);
    EXPECT_STREQ("abc", first->m_Label.c_str());
    ASSERT_EQ(2u, first->m_Values.size());
    EXPECT_EQ(-8, first->m_Values[1]);
    EXPECT_TRUE(first->m_Flag);
    EXPECT_EQ(0x123456789ALL, first->m_Big);
    EXPECT_TRUE(first->IsPersistent());
    EXPECT_GT(first->GetInstanceID(), 0);
    EXPECT_EQ(0, first->GetInstanceID() % 2);

    SfAsset* second = static_cast<SfAsset*>(first->m_Other.Dereference());
    ASSERT_NE(nullptr, second);
    m_Loaded.push_back(second->GetInstanceID());
    EXPECT_STREQ("second", second->GetName());
    EXPECT_EQ(m_Manager->InstanceIDForPath(PathOf("level0"), 2), second->GetInstanceID());

    SfAsset* other = static_cast<SfAsset*>(second->m_Other.Dereference());
    ASSERT_NE(nullptr, other) << "the reference into the other file resolves through its external entry";
    m_Loaded.push_back(other->GetInstanceID());
    EXPECT_STREQ("in the shared file", other->m_Label.c_str());
    EXPECT_STREQ("shared.assets", m_Manager->GetPathOfInstanceID(other->GetInstanceID()).c_str());
    EXPECT_EQ(0u, m_Manager->GetActivationQueueSize());
}

TEST_F(PersistentManagerTest, AnOlderLayoutIsReadWithTheConvertingReadAndKeepsNewDefaults)
{
    SfAssetOldLayout old;
    old.m_Name = "old";
    old.m_Count = 99;
    TypeTree tree;
    BuildValueTree(old, tree, kSerializedFileReadFlag | kBuildingCurrentTypeTree);
    std::vector<uint8_t> image = WriteValueImage(old);
    SerializedFileWriter writer;
    const uint32_t type = writer.AddType(PersistentTypeID::Mesh, tree);
    writer.AddObject(1, type, image.data(), image.size());
    ASSERT_TRUE(writer.WriteToFile(DiskPath("old.assets")));

    SerializationLogCapture log;
    SfAsset* a = Load("old.assets", 1);
    ASSERT_NE(nullptr, a);
    EXPECT_STREQ("old", a->GetName());
    EXPECT_EQ(99, a->m_Count);
    EXPECT_EQ(1.0f, a->m_Scale) << "a field the old layout lacks keeps its default";
    EXPECT_FALSE(log.Contains("Mismatched serialization")) << "reading fewer bytes is no error for the converting read";
}

namespace
{
// A big-endian version-17 file holding one Mesh object in the old layout (name "old", count 99).
std::vector<uint8_t> BigEndianOldLayoutFile(bool withTree)
{
    SfAssetOldLayout old;
    TypeTree tree;
    BuildValueTree(old, tree, kSerializedFileReadFlag | kBuildingCurrentTypeTree);
    ByteBuilder data;
    data.bigEndian = true;
    data.I32(3);
    data.Str("old");
    data.bytes.pop_back();
    data.Align4();
    data.I32(99);

    ByteBuilder m;
    m.bigEndian = true;
    m.Str("9.4.30f1");
    m.I32(9);
    m.U8(withTree ? 1 : 0);
    m.I32(1);
    m.I32(PersistentTypeID::Mesh);
    m.U8(0);
    m.I16(-1);
    m.Zeros(16);
    if (withTree)
        WriteBlobTree(m, tree);
    m.I32(1);
    m.Align4();
    m.I64(1);
    m.U32(0);
    m.U32(static_cast<uint32_t>(data.bytes.size()));
    m.I32(0);
    m.I32(0);
    m.I32(0);
    m.Str("");
    const uint32_t dataOffset = static_cast<uint32_t>((20 + m.bytes.size() + 15) / 16 * 16);
    return AssembleFile(17, true, m.bytes, data.bytes, dataOffset);
}
} // namespace

TEST_F(PersistentManagerTest, BigEndianFilesAreReadWithTheConvertingRead)
{
    std::vector<uint8_t> withTree = BigEndianOldLayoutFile(true);
    ASSERT_TRUE(WriteBytesToFile(withTree.data(), withTree.size(), DiskPath("big.assets")));
    SfAsset* a = Load("big.assets", 1);
    ASSERT_NE(nullptr, a);
    EXPECT_STREQ("old", a->GetName());
    EXPECT_EQ(99, a->m_Count) << "values are byte-swapped";

    // Without a stored tree the bytes cannot be read: the object exists with its defaults.
    std::vector<uint8_t> treeless = BigEndianOldLayoutFile(false);
    ASSERT_TRUE(WriteBytesToFile(treeless.data(), treeless.size(), DiskPath("bigbare.assets")));
    SfAsset* b = Load("bigbare.assets", 1);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(0, b->m_Count);
}

TEST_F(PersistentManagerTest, ExtraBytesAfterTheBinaryImageLogTheLayoutErrorButTheObjectLoads)
{
    SfAsset* a = NewAsset("padded", 5);
    TypeTree tree;
    BuildObjectTypeTree(*a, tree, kSerializedFileReadFlag | kBuildingCurrentTypeTree);
    dynamic_array<uint8_t> image(kMemTempAlloc);
    WriteObjectToMemory(*a, image, kFileReferences);
    const size_t exact = image.size();
    for (int i = 0; i < 4; ++i)
        image.push_back(0);
    SerializedFileWriter writer;
    writer.AddObject(1, writer.AddType(PersistentTypeID::Mesh, tree), image.data(), image.size());
    ASSERT_TRUE(writer.WriteToFile(DiskPath("padded.assets")));

    NewManager();
    SerializationLogCapture log;
    SfAsset* loaded = Load("padded.assets", 1);
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ(5, loaded->m_Count);
    EXPECT_TRUE(log.Contains("Mismatched serialization in the builtin class 'Mesh'. (Read " + std::to_string(exact) +
                             " bytes but expected " + std::to_string(exact + 4) + " bytes)"));
}

TEST_F(PersistentManagerTest, AnObjectWhoseDataIsDamagedNeverGoesLive)
{
    SfAsset* a = NewAsset("damaged", 5);
    a->m_Label = "xyz";
    TypeTree tree;
    BuildObjectTypeTree(*a, tree, kSerializedFileReadFlag | kBuildingCurrentTypeTree);
    dynamic_array<uint8_t> image(kMemTempAlloc);
    WriteObjectToMemory(*a, image, kFileReferences);
    // The label's length (after the name "damaged" + padding = 12 bytes, count 4, scale 4) claims
    // far more bytes than there are.
    const int32_t hugeLength = 0x7FFFFFF0;
    std::memcpy(image.data() + 20, &hugeLength, 4);
    SerializedFileWriter writer;
    writer.AddObject(1, writer.AddType(PersistentTypeID::Mesh, tree), image.data(), image.size());
    ASSERT_TRUE(writer.WriteToFile(DiskPath("damaged.assets")));

    NewManager();
    SerializationLogCapture log;
    const int32_t id = m_Manager->InstanceIDForPath(PathOf("damaged.assets"), 1);
    EXPECT_EQ(nullptr, PPtr<SfAsset>(id).Dereference());
    EXPECT_EQ(nullptr, InstanceIDMap::Find(id));
    EXPECT_EQ(0u, m_Manager->GetActivationQueueSize());
    EXPECT_FALSE(log.Messages().empty());
}

TEST_F(PersistentManagerTest, DereferencingWhileAnotherObjectIsReadIsRefused)
{
    SfAsset* a = NewAsset("a", 1);
    SfAsset* b = NewAsset("b", 2);
    a->m_Other = PPtr<Object>(b);
    Object* objects[] = {a, b};
    ASSERT_TRUE(m_Manager->WriteFile(PathOf("level1"), objects, 2));

    NewManager();
    g_DereferenceWhileReading = true;
    SerializationLogCapture log;
    SfAsset* loaded = Load("level1", 1);
    ASSERT_NE(nullptr, loaded);
    EXPECT_TRUE(log.Contains("Recursive Serialization is not supported. You can't dereference a PPtr while loading."));
    g_DereferenceWhileReading = false;
    SfAsset* other = static_cast<SfAsset*>(loaded->m_Other.Dereference());
    ASSERT_NE(nullptr, other) << "the reference itself survives and loads afterwards";
    m_Loaded.push_back(other->GetInstanceID());
}

TEST_F(PersistentManagerTest, PlaceholdersAreReadInPathIDOrderAndAwakenedAfterLoading)
{
    SfAsset* objects[3] = {NewAsset("p1", 1), NewAsset("p2", 2), NewAsset("p3", 3)};
    ASSERT_TRUE(m_Manager->WriteFile(PathOf("level2"), reinterpret_cast<Object* const*>(objects), 3));

    NewManager();
    const core::string path = PathOf("level2");
    const int32_t id3 = m_Manager->InstanceIDForPath(path, 3);
    const int32_t id1 = m_Manager->InstanceIDForPath(path, 1);
    ASSERT_NE(nullptr, m_Manager->ProducePlaceholder(id3));
    ASSERT_NE(nullptr, m_Manager->ProducePlaceholder(id1));
    EXPECT_EQ(nullptr, InstanceIDMap::Find(id1)) << "a placeholder is not live";
    g_Events.clear();
    m_Manager->IntegrateAll();
    m_Loaded.push_back(id1);
    m_Loaded.push_back(id3);
    const std::vector<std::string> expected = {"read p1", "read p3", "awake p3 3", "awake p1 3"};
    // Awake order is by instance ID within a queue: p3 got its ID first.
    EXPECT_EQ(expected, g_Events);
    EXPECT_NE(nullptr, InstanceIDMap::Find(id1));
}

TEST_F(PersistentManagerTest, LoadWholeFileAndPathIDQueries)
{
    SfAsset* objects[2] = {NewAsset("w1", 1), NewAsset("w2", 2)};
    ASSERT_TRUE(m_Manager->WriteFile(PathOf("whole"), reinterpret_cast<Object* const*>(objects), 2));
    NewManager();
    dynamic_array<int64_t> ids(kMemTempAlloc);
    dynamic_array<const TypeRecord*> classes(kMemTempAlloc);
    m_Manager->GetPathIDsOfFile(PathOf("whole"), ids, &classes);
    ASSERT_EQ(2u, ids.size());
    EXPECT_EQ(&NativeType::Mesh, classes[0]);
    EXPECT_EQ(0, m_Manager->LoadWholeFile(PathOf("whole")));
    std::set<int32_t> loaded;
    m_Manager->GetLoadedInstanceIDsOfFile(PathOf("whole"), loaded);
    EXPECT_EQ(2u, loaded.size());
    for (int32_t id : loaded)
        m_Loaded.push_back(id);
    EXPECT_TRUE(m_Manager->IsStoredObjectAvailable(*loaded.begin()));

    // A destroyed object is remembered: it is not loaded again and keeps its stream open.
    DeleteObject(InstanceIDMap::Find(*loaded.begin()));
    EXPECT_FALSE(m_Manager->IsStoredObjectAvailable(*loaded.begin()));
    m_Manager->UnloadUnusedStreams();
    EXPECT_TRUE(m_Manager->IsStreamLoaded(PathOf("whole")));
    m_Manager->CloseStream(PathOf("whole"));
    EXPECT_FALSE(m_Manager->IsStreamLoaded(PathOf("whole")));

    SerializationLogCapture log;
    EXPECT_NE(0, m_Manager->LoadWholeFile(PathOf("missing")));
}

TEST_F(PersistentManagerTest, StreamsIgnoreLetterCaseAndRedirectionsKeepTheirFirstTarget)
{
    const int32_t index = m_Manager->GetStreamIndex(core::string("Data/Level0"), true);
    EXPECT_EQ(index, m_Manager->GetStreamIndex(core::string("data/LEVEL0"), false));
    EXPECT_STREQ("Data/Level0", m_Manager->GetStreamPath(index).c_str());
    EXPECT_EQ(-1, m_Manager->GetStreamIndex(core::string("data/level1"), false));

    SfAsset* objects[1] = {NewAsset("r", 1)};
    ASSERT_TRUE(m_Manager->WriteFile(PathOf("target.assets"), reinterpret_cast<Object* const*>(objects), 1));
    NewManager();
    m_Manager->SetPathRedirection(core::string("virtual/name"), core::string((m_Dir + "/target.assets").c_str()));
    m_Manager->SetPathRedirection(core::string("VIRTUAL/name"), core::string((m_Dir + "/nothing.assets").c_str()));
    const int32_t id = m_Manager->InstanceIDForPath(core::string("virtual/name"), 1);
    SfAsset* a = PPtr<SfAsset>(id).Dereference();
    ASSERT_NE(nullptr, a);
    m_Loaded.push_back(id);
    EXPECT_STREQ("r", a->GetName());
}

TEST_F(PersistentManagerTest, ExternalPathsOutsideTheDataFolderAreNotOpened)
{
    SfAsset* target = NewAsset("outside", 1);
    Object* targetObjects[] = {target};
    ASSERT_TRUE(m_Manager->WriteFile(PathOf("outside.assets"), targetObjects, 1));

    // A file whose external names "../<dir>/outside.assets".
    SfAsset* a = NewAsset("holder", 2);
    TypeTree tree;
    BuildObjectTypeTree(*a, tree, kSerializedFileReadFlag | kBuildingCurrentTypeTree);
    dynamic_array<uint8_t> image(kMemTempAlloc);
    WriteObjectToMemory(*a, image, kFileReferences);
    // m_Other after name (12), count, scale, label (4), values (4): file ID 1, path ID 1.
    const int32_t fileID = 1;
    const int64_t pathID = 1;
    std::memcpy(image.data() + 28, &fileID, 4);
    std::memcpy(image.data() + 32, &pathID, 8);
    SerializedFileWriter writer;
    writer.AddObject(1, writer.AddType(PersistentTypeID::Mesh, tree), image.data(), image.size());
    SerializedExternal external;
    const std::string dirName = m_Dir.substr(m_Dir.rfind('/') + 1);
    external.pathName = ("../" + dirName + "/outside.assets").c_str();
    writer.AddExternal(external);
    ASSERT_TRUE(writer.WriteToFile(DiskPath("holder.assets")));

    NewManager();
    SerializationLogCapture log;
    SfAsset* holder = Load("holder.assets", 1);
    ASSERT_NE(nullptr, holder);
    EXPECT_NE(0, holder->m_Other.GetInstanceID());
    EXPECT_EQ(nullptr, holder->m_Other.Dereference());
    EXPECT_TRUE(log.Contains("is referenced with a path outside the data folder and is not opened."));
}

TEST_F(PersistentManagerTest, DirectPointersToObjectsNotReadYetResolveThroughPlaceholders)
{
    SfAsset* a = NewAsset("points", 1);
    SfAsset* b = NewAsset("target", 2);
    a->m_Direct = b;
    b->m_Direct = a;
    Object* objects[] = {a, b};
    ASSERT_TRUE(m_Manager->WriteFile(PathOf("level3"), objects, 2));

    NewManager();
    SerializationLogCapture log;
    SfAsset* first = Load("level3", 1);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, first->m_Direct) << "the later object was produced as a placeholder and read in the same load";
    m_Loaded.push_back(first->m_Direct->GetInstanceID());
    EXPECT_EQ(first->m_Direct, InstanceIDMap::Find(m_Manager->InstanceIDForPath(PathOf("level3"), 2)));
    EXPECT_STREQ("target", first->m_Direct->GetName());
    EXPECT_EQ(first, static_cast<SfAsset*>(first->m_Direct)->m_Direct);
    EXPECT_TRUE(log.Messages().empty()) << (log.Messages().empty() ? "" : log.Messages()[0]);
}

TEST_F(PersistentManagerTest, StreamsLoadFromInsideAContainerFile)
{
    SfAsset* objects[1] = {NewAsset("contained", 42)};
    ASSERT_TRUE(m_Manager->WriteFile(PathOf("inner.assets"), reinterpret_cast<Object* const*>(objects), 1));
    core::string inner;
    ASSERT_TRUE(ReadStringFromFile(&inner, DiskPath("inner.assets")));
    // The file lies at offset 16 of a larger container, with other bytes after it.
    std::string container(16, 'x');
    container.append(inner.c_str(), inner.size());
    container.append(40, 'y');
    ASSERT_TRUE(WriteBytesToFile(container.data(), container.size(), DiskPath("archive.bin")));

    NewManager();
    const core::string stream("archive/inner.assets");
    ASSERT_TRUE(m_Manager->LoadStreamFromContainer(stream, DiskPath("archive.bin"), 0, 16,
                                                   static_cast<int64_t>(inner.size())));
    EXPECT_TRUE(m_Manager->IsExplicitStream(stream));
    {
        SerializationLogCapture log;
        EXPECT_FALSE(m_Manager->LoadStreamFromContainer(stream, DiskPath("archive.bin"), 0, 16,
                                                        static_cast<int64_t>(inner.size())));
        EXPECT_TRUE(log.Contains("Tryng to load a stream which is already loaded."));
    }
    const int32_t id = m_Manager->InstanceIDForPath(stream, 1);
    SfAsset* a = PPtr<SfAsset>(id).Dereference();
    ASSERT_NE(nullptr, a);
    m_Loaded.push_back(id);
    EXPECT_EQ(42, a->m_Count);
    m_Manager->UnloadUnusedStreams();
    EXPECT_TRUE(m_Manager->IsStreamLoaded(stream)) << "explicitly opened streams stay";
    m_Manager->CloseStream(stream);
    EXPECT_FALSE(m_Manager->IsExplicitStream(stream));
}

TEST_F(PersistentManagerTest, ListLoadsReportProgressPerListedID)
{
    SfAsset* objects[2] = {NewAsset("l1", 1), NewAsset("l2", 2)};
    ASSERT_TRUE(m_Manager->WriteFile(PathOf("list.assets"), reinterpret_cast<Object* const*>(objects), 2));
    NewManager();
    const int32_t ids[3] = {m_Manager->InstanceIDForPath(PathOf("list.assets"), 2), 0,
                            m_Manager->InstanceIDForPath(PathOf("list.assets"), 1)};
    float output = -1.0f;
    LoadProgress progress;
    progress.output = &output;
    progress.scale = 0.9f;
    progress.total = 3;
    std::vector<Object*> seen;
    progress.callbacks.push_back(LoadProgress::Callback{
        [](Object* o, void* user) { static_cast<std::vector<Object*>*>(user)->push_back(o); }, &seen});
    m_Manager->LoadObjectList(ids, 3, &progress, true);
    EXPECT_FLOAT_EQ(0.9f, output);
    EXPECT_EQ(2u, seen.size());
    m_Manager->IntegrateAll();
    m_Loaded.push_back(ids[0]);
    m_Loaded.push_back(ids[2]);
    ASSERT_NE(nullptr, InstanceIDMap::Find(ids[2]));
    EXPECT_EQ(std::vector<std::string>({"read l1", "read l2", "awake l2 3", "awake l1 3"}),
              std::vector<std::string>(g_Events.end() - 4, g_Events.end()))
        << "sorted by path ID for reading, by instance ID for awakening";

    LoadProgress empty;
    empty.output = &output;
    output = -1.0f;
    m_Manager->LoadObjectList(nullptr, 0, &empty, true);
    EXPECT_EQ(-1.0f, output) << "an empty list leaves the output alone";
}

TEST_F(PersistentManagerTest, ObjectsReadAheadAreIntegratedOneByOne)
{
    SfAsset* objects[2] = {NewAsset("i1", 1), NewAsset("i2", 2)};
    ASSERT_TRUE(m_Manager->WriteFile(PathOf("preload.assets"), reinterpret_cast<Object* const*>(objects), 2));
    NewManager();
    // What a loading thread does: read the objects and collect them, without integrating.
    const int32_t ids[2] = {m_Manager->InstanceIDForPath(PathOf("preload.assets"), 1),
                            m_Manager->InstanceIDForPath(PathOf("preload.assets"), 2)};
    m_Manager->LoadObjectList(ids, 2, nullptr, true);
    dynamic_array<int32_t> integration(kMemTempAlloc);
    m_Manager->CollectForIntegration(integration);
    ASSERT_EQ(2u, integration.size());
    EXPECT_EQ(nullptr, InstanceIDMap::Find(ids[0]));
    EXPECT_NE(nullptr, m_Manager->GetCompletedQueuedObject(ids[0]));
    // The main thread, one object at a time.
    g_Events.clear();
    for (int32_t id : integration)
    {
        ASSERT_TRUE(m_Manager->TryLockIntegration());
        m_Manager->IntegrateOne(id);
        m_Loaded.push_back(id);
    }
    EXPECT_NE(nullptr, InstanceIDMap::Find(ids[0]));
    EXPECT_NE(nullptr, InstanceIDMap::Find(ids[1]));
    EXPECT_EQ(0u, m_Manager->GetActivationQueueSize());
    EXPECT_EQ(2u, g_Events.size());
}

TEST_F(PersistentManagerTest, ReloadFromDiskRestoresTheStoredFields)
{
    SfAsset* objects[1] = {NewAsset("reload", 8)};
    ASSERT_TRUE(m_Manager->WriteFile(PathOf("reload.assets"), reinterpret_cast<Object* const*>(objects), 1));
    NewManager();
    SfAsset* a = Load("reload.assets", 1);
    ASSERT_NE(nullptr, a);
    a->m_Count = 1000;
    EXPECT_TRUE(m_Manager->ReloadFromDisk(*a));
    EXPECT_EQ(8, a->m_Count);

    SfAsset* runtime = NewAsset("runtime", 1);
    SerializationLogCapture log;
    EXPECT_FALSE(m_Manager->ReloadFromDisk(*runtime));
    EXPECT_TRUE(log.Contains("Trying to reload asset from disk that is not stored on disk"));
}

TEST(AwakeFromLoadQueue, ClassesGoToTheirQueues)
{
    const struct
    {
        const TypeRecord* type;
        int queue;
    } cases[] = {
        {&NativeType::TimeManager, 0},  {&NativeType::GameObject, 1},    {&NativeType::Transform, 2},
        {&NativeType::Texture2D, 3},    {&NativeType::Shader, 4},        {&NativeType::Material, 5},
        {&NativeType::Mesh, 7},         {&NativeType::Canvas, 8},        {&NativeType::Rigidbody, 11},
        {&NativeType::Rigidbody2D, 11}, {&NativeType::BoxCollider, 13},  {&NativeType::CircleCollider2D, 13},
        {&NativeType::ParticleSystem, 15}, {&NativeType::MeshFilter, 16}, {&NativeType::Animator, 17},
        {&NativeType::SortingGroup, 18},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.queue, AwakeFromLoadQueue::QueueForType(c.type)) << c.type->className;
}

TEST(AwakeFromLoadQueue, DestroyedObjectsAreSkippedAndQueuesRunInOrder)
{
    g_Events.clear();
    SfAsset* a = ProduceSerializationTestObject<SfAsset>();
    SfAsset* b = ProduceSerializationTestObject<SfAsset>();
    a->SetName("a");
    b->SetName("b");
    GameObject* go = ProduceSerializationTestObject<GameObject>();
    AwakeFromLoadQueue queue;
    queue.Add(*b);
    queue.Add(*a);
    queue.Add(*go);
    EXPECT_EQ(1u, queue.GetQueue(1).size());
    EXPECT_EQ(2u, queue.GetQueue(7).size());
    const int32_t bID = b->GetInstanceID();
    DeleteObject(b);
    queue.AwakeAllQueues(kDidLoadFromDisk);
    EXPECT_EQ(std::vector<std::string>{"awake a 3"}, g_Events);
    EXPECT_EQ(nullptr, InstanceIDMap::Find(bID));
    DeleteObject(a);
    DeleteObject(go);
}

TEST(AwakeFromLoadQueue, ObjectsDestroyedByAnEarlierAwakeAreSkippedAfterRegistration)
{
    // Run-time IDs count downwards: the last made has the lowest ID and is awakened first.
    SfAsset* third = ProduceSerializationTestObject<SfAsset>();
    SfAsset* second = ProduceSerializationTestObject<SfAsset>();
    SfAsset* first = ProduceSerializationTestObject<SfAsset>();
    GameObject* go = ProduceSerializationTestObject<GameObject>();
    first->SetName("first");
    second->SetName("second");
    third->SetName("third");
    const int32_t thirdID = third->GetInstanceID();
    const int32_t goID = go->GetInstanceID();
    const struct
    {
        const char* what;
        Object* victim;
        std::vector<std::string> events;
    } cases[] = {
        {"a later object of the same queue", third, {"awake first 3", "awake second 3"}},
        {"an object already awakened", go, {"awake first 3", "awake second 3"}},
    };
    std::vector<Object*> live = {third, second, first, go};
    for (const auto& c : cases)
    {
        AwakeFromLoadQueue queue;
        for (Object* o : live)
            queue.Add(*o);
        queue.RegisterAll();
        g_Events.clear();
        SfAsset::s_DestroyOnAwake = c.victim;
        queue.AwakeAllQueues(kDidLoadFromDisk);
        std::vector<std::string> assets;
        for (const std::string& e : g_Events)
            if (e.rfind("awake", 0) == 0)
                assets.push_back(e);
        EXPECT_EQ(c.events, assets) << c.what;
        EXPECT_EQ(nullptr, SfAsset::s_DestroyOnAwake) << c.what;
        live.erase(std::find(live.begin(), live.end(), c.victim));
    }
    EXPECT_EQ(nullptr, InstanceIDMap::Find(thirdID));
    EXPECT_EQ(nullptr, InstanceIDMap::Find(goID));
    DeleteObject(first);
    DeleteObject(second);
}

// ---- primitive conversions ----

namespace
{
template<class T>
struct OneField
{
    T v{};
    static const char* GetTypeString() { return "OneField"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(v, "v");
    }
};

template<class Stored, class Current>
Current ConvertThroughFile(Stored stored, Current initial, uint32_t options = 0)
{
    RegisterPrimitiveConversions();
    OneField<Stored> source;
    source.v = stored;
    TypeTree tree;
    BuildValueTree(source, tree);
    std::vector<uint8_t> image = WriteValueImage(source);
    if (options & kSwapEndianess)
        std::reverse(image.begin(), image.end());
    OneField<Current> target;
    target.v = initial;
    EXPECT_TRUE(ConvertValueImage(target, tree, image, options));
    return target.v;
}
} // namespace

TEST(PrimitiveConversions, StoredValuesKeepTheirMeaningAcrossTypeChanges)
{
    EXPECT_EQ(0xFFFFFFFFFFFFFFFFull, (ConvertThroughFile<int8_t, uint64_t>(-1, 0)));
    EXPECT_EQ(255, (ConvertThroughFile<uint8_t, int16_t>(255, 0)));
    EXPECT_TRUE((ConvertThroughFile<int32_t, bool>(2, false)));
    EXPECT_TRUE((ConvertThroughFile<uint64_t, bool>(0x100000000ull, false))) << "not the truncated 0";
    EXPECT_EQ(16777216.0f, (ConvertThroughFile<int32_t, float>(16777217, 0.0f)));
    EXPECT_EQ(0.5, (ConvertThroughFile<float, double>(0.5f, 0.0)));
    EXPECT_EQ(-2, (ConvertThroughFile<int16_t, int32_t>(-2, 0)));
    EXPECT_EQ(258, (ConvertThroughFile<uint16_t, int32_t>(0x0102, 0, kSwapEndianess)))
        << "big-endian bytes 01 02 read as 258";
    EXPECT_EQ(5, (ConvertThroughFile<int64_t, int32_t>(77, 5))) << "no converter starts from a stored SInt64";
}

TEST(PrimitiveConversions, StoredTypeIDsBecomeClasses)
{
    RegisterPrimitiveConversions();
    EXPECT_NE(nullptr, FindConverter("UInt16", "Type*"));
    EXPECT_EQ(nullptr, FindConverter("SInt64", "int"));
    EXPECT_NE(nullptr, FindConverter("bool", "bool"));
    EXPECT_NE(nullptr, FindConverter("int", "float"));
    EXPECT_EQ(nullptr, FindConverter("float", "int"));
}
