// The data writer: the sample app folder and small sources written, then loaded back through the
// persistent manager; sources that cannot be written are refused with a clear reason.

#include <gtest/gtest.h>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Time/TimeManager.h"
#include "serialization/PersistentManager.h"
#include "serialization/SerializedFile.h"
#include "tools/datawriter/DataWriter.h"

namespace
{
class WriterEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        datawriter::InitializeEngineForWriting();
        // Loading scenes awakens transforms, which use the job system.
        CreateJobQueue("Job", "Worker", 2);
    }
};
::testing::Environment* const g_Env = ::testing::AddGlobalTestEnvironment(new WriterEnvironment);

class DataWriterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/vivov-datawriter-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_App = pattern;
    }
    void TearDown() override
    {
        if (m_Manager != nullptr)
        {
            for (int32_t id = 2; id <= m_Manager->GetRemapper().GetHighestInstanceID(); id += 2)
                if (InstanceIDMap::Find(id) != nullptr)
                    DestroyObjectByInstanceID(id, false);
            SetPersistentManager(nullptr);
            delete m_Manager;
        }
        std::system(("rm -rf '" + m_App + "'").c_str());
    }
    void OpenData()
    {
        m_Manager = new PathNamePersistentManager(kMemManager);
        m_Manager->SetDataFolder(core::string((m_App + "/Data").c_str()));
        SetPersistentManager(m_Manager);
    }
    template<class T>
    T* Load(const char* file, int64_t pathID)
    {
        return PPtr<T>(m_Manager->InstanceIDForPath(core::string(file), pathID)).Dereference();
    }
    std::string m_App;
    PathNamePersistentManager* m_Manager = nullptr;
};

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(DataWriterTest, TheSampleAppFolderLoadsBack)
{
    const std::string source = ReadAll(std::string(VIVOV_SOURCE_DIR) + "/data/minimal-app.json");
    ASSERT_FALSE(source.empty());
    datawriter::Result result = datawriter::WriteAppFolder(source, m_App);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(ReadAll(m_App + "/Data/boot.config"), "wait-for-native-debugger=0\n");

    OpenData();
    PlayerSettings* player = Load<PlayerSettings>("globalgamemanagers", 1);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->productName, "Play World");
    EXPECT_EQ(player->companyName, "Vivov");
    EXPECT_EQ(player->defaultScreenOrientation, 3);
    EXPECT_FALSE(player->allowedAutorotateToPortrait);
    EXPECT_TRUE(player->allowedAutorotateToLandscapeLeft); // not named: the default
    EXPECT_EQ(player->accelerometerFrequency, 60);

    BuildSettings* build = Load<BuildSettings>("globalgamemanagers", 11);
    ASSERT_NE(build, nullptr);
    ASSERT_EQ(build->scenes.size(), 1u);
    EXPECT_EQ(build->scenes[0], "Assets/Scenes/Main.vivov");
    EXPECT_EQ(build->m_Version, "9.4.30f1");
    ASSERT_EQ(build->m_GraphicsAPIs.size(), 2u);
    EXPECT_EQ(build->m_GraphicsAPIs[0], 11);
    // Flags the sample does not name keep the class's defaults.
    EXPECT_TRUE(build->isDebugBuild);
    EXPECT_TRUE(build->usesOnMouseEvents);
    EXPECT_TRUE(build->hasShadows);
    EXPECT_TRUE(build->enableDynamicBatching);
    EXPECT_FALSE(build->hasClusterRendering);

    TimeManager* time = Load<TimeManager>("globalgamemanagers", 8);
    ASSERT_NE(time, nullptr);
    EXPECT_FLOAT_EQ(time->GetFixedDeltaTime(), 0.02f);

    // Classes without a native class here are stored under their own class.
    EXPECT_EQ(m_Manager->GetStoredClassForPath(core::string("globalgamemanagers"), 7), &NativeType::GraphicsSettings);
    EXPECT_EQ(m_Manager->GetStoredClassForPath(core::string("globalgamemanagers"), 12), &NativeType::QualitySettings);
    EXPECT_EQ(m_Manager->GetStoredClassForPath(core::string("globalgamemanagers"), 17),
              &NativeType::RuntimeInitializeOnLoadManager);
    EXPECT_EQ(m_Manager->GetStoredClassForPath(core::string("globalgamemanagers.assets"), 1), &NativeType::PreloadData);

    // The shared assets' preload list refers into the global managers' file.
    SerializedFile* shared = m_Manager->GetStreamFileForPath(core::string("sharedassets0.assets"));
    ASSERT_NE(shared, nullptr);
    ASSERT_EQ(shared->GetExternals().size(), 1u);
    EXPECT_EQ(shared->GetExternals()[0].pathName, "globalgamemanagers");
    EXPECT_NE(m_Manager->GetStreamFileForPath(core::string("level0")), nullptr);

    // The script manager, the script asset it lists, and the level's game object with its script
    // component bound to that asset.
    EXPECT_EQ(m_Manager->GetStoredClassForPath(core::string("globalgamemanagers"), 6), &NativeType::MonoManager);
    EXPECT_EQ(m_Manager->GetStoredClassForPath(core::string("level0"), 1), &NativeType::GameObject);
    EXPECT_EQ(m_Manager->GetStoredClassForPath(core::string("level0"), 2), &NativeType::Transform);
    EXPECT_EQ(m_Manager->GetStoredClassForPath(core::string("level0"), 3), &NativeType::MonoBehaviour);
    MonoScript* script = Load<MonoScript>("globalgamemanagers.assets", 2);
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->GetScriptFullClassName(), "VivovSample.Greeter");
    EXPECT_STREQ(script->GetAssemblyName().c_str(), "VivovGame.dll");
}

TEST_F(DataWriterTest, ReferencesResolveWithinAndAcrossFiles)
{
    const char* source = R"({
      "files": [
        { "path": "globalgamemanagers", "objects": [
            { "name": "player", "class": "PlayerSettings",
              "fields": { "preloadedAssets": [ {"ref": "build"}, {"ref": "otherTime"}, null ] } },
            { "name": "build", "class": "BuildSettings", "fields": { "m_Version": "5.0.0a1" } } ] },
        { "path": "other.assets", "objects": [
            { "name": "otherTime", "class": "TimeManager", "id": 42, "fields": { "m_TimeScale": 0.5 } } ] } ] })";
    datawriter::Result result = datawriter::WriteAppFolder(source, m_App);
    ASSERT_TRUE(result.ok) << result.error;
    OpenData();
    PlayerSettings* player = Load<PlayerSettings>("globalgamemanagers", 1);
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(player->preloadedAssets.size(), 3u);
    EXPECT_EQ(player->preloadedAssets[0].GetInstanceID(), m_Manager->InstanceIDForPath(core::string("globalgamemanagers"), 11));
    EXPECT_EQ(player->preloadedAssets[1].GetInstanceID(), m_Manager->InstanceIDForPath(core::string("other.assets"), 42));
    EXPECT_EQ(player->preloadedAssets[2].GetInstanceID(), 0);
    TimeManager* time = PPtr<TimeManager>(player->preloadedAssets[1].GetInstanceID()).Dereference();
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->GetTimeScale(), 0.5f);
}

TEST_F(DataWriterTest, SourcesThatCannotBeWrittenAreRefused)
{
    struct Case
    {
        const char* source;
        const char* reason;
    } cases[] = {
        {"{", "not valid JSON"},
        {R"({"files": {}})", "list of \"files\""},
        {R"({"files": [{"path": "../escape", "objects": []}]})", "plain \"path\""},
        {R"({"files": [{"path": "a", "objects": [{"class": "NoSuchClass"}]}]})", "unknown class"},
        {R"({"files": [{"path": "a", "objects": [{"class": "PlayerSettings", "fields": {"productNam": "x"}}]}]})",
         "no field 'productNam'"},
        {R"({"files": [{"path": "a", "objects": [{"class": "PlayerSettings", "fields": {"accelerometerFrequency": "x"}}]}]})",
         "whole number"},
        {R"({"files": [{"path": "a", "objects": [{"class": "PlayerSettings", "fields": {"xboxSpeechDB": -1}}]}]})",
         "at least 0"},
        {R"({"files": [{"path": "a", "objects": [{"class": "BuildSettings"}]}]})", "m_Version"},
        {R"({"files": [{"path": "a", "objects": [{"class": "BuildSettings", "fields": {"m_Version": "4.6.1f1"}}]}]})",
         "older than 5.0.0a1"},
        {R"({"files": [{"path": "a", "objects": [{"class": "PlayerSettings", "fields": {"preloadedAssets": [{"ref": "nobody"}]}}]}]})",
         "no object is called"},
        {R"({"files": [{"path": "a", "objects": [{"class": "TimeManager", "id": 3}, {"class": "TagManager"}]}]})",
         "local ID 3"},
        {R"({"files": [{"path": "a", "objects": [{"class": "GraphicsSettings"}]}]})", "describe its fields"},
        {R"({"files": [{"path": "a", "objects": [{"class": "GraphicsSettings", "layout": [["matrix", "m"]]}]}]})",
         "unknown layout type"},
        {R"({"bootConfig": {"a": "line\nbreak"}, "files": []})", "one key=value line"},
    };
    for (const Case& c : cases)
    {
        datawriter::Result result = datawriter::WriteAppFolder(c.source, m_App);
        EXPECT_FALSE(result.ok) << c.source;
        EXPECT_NE(result.error.find(c.reason), std::string::npos) << c.source << " -> " << result.error;
    }
}

TEST_F(DataWriterTest, LayoutObjectsKeepTheirFieldsInOrder)
{
    const char* source = R"({"files": [{"path": "globalgamemanagers.assets", "objects": [
        {"name": "p", "class": "PreloadData", "id": 1, "layout": [["string", "m_Name"], ["PPtr[]", "m_Assets"], ["bool", "m_Flag"], ["int[]", "m_Numbers"]],
         "fields": {"m_Name": "abc", "m_Assets": [{"ref": "p"}], "m_Flag": true, "m_Numbers": [1, -2]}}]}]})";
    datawriter::Result result = datawriter::WriteAppFolder(source, m_App);
    ASSERT_TRUE(result.ok) << result.error;
    OpenData();
    SerializedFile* file = m_Manager->GetStreamFileForPath(core::string("globalgamemanagers.assets"));
    ASSERT_NE(file, nullptr);
    const SerializedObjectInfo* info = file->FindObject(1);
    ASSERT_NE(info, nullptr);
    // m_Name: 4 + 3 bytes + 1 pad; m_Assets: 4 + 12; m_Flag: 1 + 3 pad; m_Numbers: 4 + 8.
    EXPECT_EQ(info->byteSize, 8u + 16u + 4u + 12u);
}

TEST_F(DataWriterTest, ASceneOfGameObjectsAndTransformsLoadsBack)
{
    const char* source = R"({"files": [{"path": "level0", "objects": [
        {"name": "root", "class": "GameObject",
         "fields": {"m_Name": "Root", "m_Component": [{"component": {"ref": "rootTransform"}}]}},
        {"name": "rootTransform", "class": "Transform",
         "fields": {"m_GameObject": {"ref": "root"}, "m_LocalPosition": {"x": 1, "y": 2, "z": 3},
                    "m_Children": [{"ref": "childTransform"}]}},
        {"name": "child", "class": "GameObject",
         "fields": {"m_Name": "Child", "m_Component": [{"component": {"ref": "childTransform"}}]}},
        {"name": "childTransform", "class": "Transform",
         "fields": {"m_GameObject": {"ref": "child"}, "m_Father": {"ref": "rootTransform"},
                    "m_LocalScale": {"x": 2, "y": 2, "z": 2}}}]}]})";
    datawriter::Result result = datawriter::WriteAppFolder(source, m_App);
    ASSERT_TRUE(result.ok) << result.error;
    OpenData();
    // The stored classes and layout; awakening a loaded scene belongs to the scene loader.
    const struct
    {
        int64_t pathID;
        const TypeRecord* type;
    } stored[] = {{1, &NativeType::GameObject}, {2, &NativeType::Transform}, {3, &NativeType::GameObject},
                  {4, &NativeType::Transform}};
    for (const auto& s : stored)
        EXPECT_EQ(m_Manager->GetStoredClassForPath(core::string("level0"), s.pathID), s.type) << s.pathID;
    SerializedFile* file = m_Manager->GetStreamFileForPath(core::string("level0"));
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->GetExternals().empty());
}
} // namespace
