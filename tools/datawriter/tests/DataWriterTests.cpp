// The data writer: the sample app folder and small sources written, then loaded back through the
// persistent manager; sources that cannot be written are refused with a clear reason.

#include <gtest/gtest.h>

#include "platform/host/PropertyList.h"
#include "Modules/SpriteMask/SpriteMask.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/2D/SortingGroup.h"
#include "Runtime/2D/Sprite.h"
#include "Runtime/2D/SpriteRenderer.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/Texture3D.h"
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/ReflectionProbe.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Time/TimeManager.h"
#include "serialization/PersistentManager.h"
#include "Modules/Video/VideoClip.h"
#include "serialization/SerializedFile.h"
#include "serialization/scripting/ScriptHolderTransfer.h"
#include "tools/datawriter/DataWriter.h"
#include "statemachine/runtime/FsmGlobals.h"
#include "statemachine/runtime/StateKitFSM.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "data/scripts/SampleScripts.h"
#include "platform/managed/Collections.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"
#include "scripting/engine/AnimationCurve.h"
#include "scripting/engine/Color.h"
#include "scripting/engine/GameObject.h"
#include "scripting/engine/MonoBehaviour.h"
#include "scripting/engine/Rect.h"
#include "scripting/engine/Vector.h"
#include "serialization/ObjectTransfer.h"
#include "serialization/SerializedFileWriter.h"
#include "serialization/TransferFlags.h"
#include "serialization/TypeTree.h"

namespace
{
// Five script classes of a level: plain values, engine values, lists and nested objects,
// references, and one whose levels were written before it gained a field.
namespace LevelScripts
{
enum class Mood : int32_t
{
    Calm = 0,
    Happy = 1,
    Wild = 2,
};

class Item : public Managed::ManagedObject
{
public:
    int32_t id = 0;
    Managed::String* name = nullptr;
};

class Settings : public VivovEngine::MonoBehaviour
{
public:
    using Super = VivovEngine::MonoBehaviour;
    int32_t count = 0;
    float speed = 0;
    double ratio = 0;
    bool enabled = false;
    Managed::String* title = nullptr;
    Mood mood = Mood::Calm;
    int64_t big = 0;
    uint8_t small = 0;
};

class Shapes : public VivovEngine::MonoBehaviour
{
public:
    using Super = VivovEngine::MonoBehaviour;
    VivovEngine::Vector3 position;
    VivovEngine::Color tint;
    VivovEngine::Rect area;
    VivovEngine::AnimationCurve* curve = nullptr;
};

class Lists : public VivovEngine::MonoBehaviour
{
public:
    using Super = VivovEngine::MonoBehaviour;
    Managed::ArrayOf<int32_t> numbers = nullptr;
    Managed::List<Managed::String*>* words = nullptr;
    Item* item = nullptr;
    Managed::ArrayOf<Item*> items = nullptr;
};

class Links : public VivovEngine::MonoBehaviour
{
public:
    using Super = VivovEngine::MonoBehaviour;
    VivovEngine::GameObject* target = nullptr;
    Settings* settings = nullptr;
    Managed::ArrayOf<Shapes*> shapes = nullptr;
};

class Legacy : public VivovEngine::MonoBehaviour
{
public:
    using Super = VivovEngine::MonoBehaviour;
    int32_t oldValue = 0;
    float added = 0;
    Managed::String* title = nullptr;
    void Construct() { added = 7.5f; }
};

void Register()
{
    VivovSample::RegisterSampleScripts();
    static bool done = [] {
        Managed::Image* image = Managed::CreateImage("VivovGame.dll");
        Managed::DefineEnum<Mood>(image, "Level", "Mood").Value("Calm", Mood::Calm).Value("Happy", Mood::Happy).Value("Wild", Mood::Wild);
        Managed::DefineClass<Item>(image, "Level", "Item").Serializable().Field("id", &Item::id).Field("name", &Item::name);
        Managed::DefineClass<Settings>(image, "Level", "Settings")
            .Field("count", &Settings::count)
            .Field("speed", &Settings::speed)
            .Field("ratio", &Settings::ratio)
            .Field("enabled", &Settings::enabled)
            .Field("title", &Settings::title)
            .Field("mood", &Settings::mood)
            .Field("big", &Settings::big)
            .Field("small", &Settings::small);
        Managed::DefineClass<Shapes>(image, "Level", "Shapes")
            .Field("position", &Shapes::position)
            .Field("tint", &Shapes::tint)
            .Field("area", &Shapes::area)
            .Field("curve", &Shapes::curve);
        Managed::DefineClass<Lists>(image, "Level", "Lists")
            .Field("numbers", &Lists::numbers)
            .Field("words", &Lists::words)
            .Field("item", &Lists::item)
            .Field("items", &Lists::items);
        Managed::DefineClass<Links>(image, "Level", "Links")
            .Field("target", &Links::target)
            .Field("settings", &Links::settings)
            .Field("shapes", &Links::shapes);
        Managed::DefineClass<Legacy>(image, "Level", "Legacy")
            .Constructor(&Legacy::Construct)
            .Field("oldValue", &Legacy::oldValue)
            .Field("added", &Legacy::added)
            .Field("title", &Legacy::title);
        return true;
    }();
    (void)done;
}
} // namespace LevelScripts

class WriterEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        datawriter::InitializeEngineForWriting(&LevelScripts::Register);
        // As in the player: script components read from files are bound to their scripts first.
        InstallScriptHolderFileHooks();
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
        CloseData();
        std::system(("rm -rf '" + m_App + "'").c_str());
    }
    // Destroys every loaded object and the persistent manager.
    void CloseData()
    {
        if (m_Manager == nullptr)
            return;
        for (int32_t id = 2; id <= m_Manager->GetRemapper().GetHighestInstanceID(); id += 2)
            if (InstanceIDMap::Find(id) != nullptr)
                DestroyObjectByInstanceID(id, false);
        SetPersistentManager(nullptr);
        delete m_Manager;
        m_Manager = nullptr;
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

void ExpectNear4(const Vector4f& v, float x, float y, float z, float w)
{
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
    EXPECT_FLOAT_EQ(v.w, w);
}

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
    datawriter::SetSourceFolder(std::string(VIVOV_SOURCE_DIR) + "/data");
    ASSERT_FALSE(source.empty());
    datawriter::Result result = datawriter::WriteAppFolder(source, m_App);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(ReadAll(m_App + "/Data/boot.config"), "wait-for-native-debugger=0\n");
    host::PropertyList info;
    std::string infoError;
    ASSERT_TRUE(host::ReadPropertyListFile(m_App + "/Info.plist", info, infoError)) << infoError;
    EXPECT_EQ(info["UISupportedInterfaceOrientations"],
              host::PropertyValue::StringList({"UIInterfaceOrientationLandscapeLeft", "UIInterfaceOrientationLandscapeRight"}));
    EXPECT_EQ(info["UIStatusBarHidden"], host::PropertyValue::Bool(true));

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
    // (and to the scripts the level uses, loaded before it).
    ASSERT_EQ(shared->GetExternals().size(), 2u);
    EXPECT_EQ(shared->GetExternals()[0].pathName, "globalgamemanagers");
    EXPECT_EQ(shared->GetExternals()[1].pathName, "globalgamemanagers.assets");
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

    // The level's two script classes, each with its own type entry, load with their settings.
    ASSERT_EQ(m_Manager->LoadWholeFile(core::string("globalgamemanagers.assets")), 0);
    // Loaded script assets build their class cache, so the script manager finds them by class.
    MonoScript* counterScript = Load<MonoScript>("globalgamemanagers.assets", 3);
    ASSERT_NE(counterScript, nullptr);
    Scripting::ClassPtr counterClass = FindScriptingClass("VivovGame.dll", "VivovSample", "Counter");
    ASSERT_NE(counterClass, nullptr);
    EXPECT_EQ(counterScript->GetClass(), counterClass);
    MonoManager* scripts = Load<MonoManager>("globalgamemanagers", 6);
    ASSERT_NE(scripts, nullptr);
    EXPECT_EQ(scripts->FindMonoScriptForClass(counterClass), counterScript);
    {
        // Adding a component by class binds the loaded asset instead of making another.
        Object* writerScripts = GetManagerFromContext(ManagerContext::kMonoManager);
        SetManagerInContext(ManagerContext::kMonoManager, scripts);
        GameObject* go = static_cast<GameObject*>(
            Object::Produce(TypeOf<GameObject>(), TypeOf<GameObject>(), 0, kMemBaseObject, kCreateObjectDefault));
        go->Reset();
        core::string error;
        Vivov::Component* added = AddComponent(*go, &NativeType::MonoBehaviour, const_cast<Managed::Class*>(counterClass), &error);
        ASSERT_NE(added, nullptr) << error.c_str();
        EXPECT_EQ(static_cast<MonoBehaviour*>(added)->GetScriptInstanceID(), counterScript->GetInstanceID());
        DestroyObjectByInstanceID(go->GetInstanceID(), false);
        SetManagerInContext(ManagerContext::kMonoManager, writerScripts);
    }
    ASSERT_EQ(m_Manager->LoadWholeFile(core::string("level0")), 0);
    int scriptEntries = 0;
    for (const SerializedType& type : m_Manager->GetStreamFileForPath(core::string("level0"))->GetTypes())
        scriptEntries += type.m_Class == &NativeType::MonoBehaviour && type.m_ScriptTypeIndex >= 0;
    // greeter, counter, the machines, the greeter's audio controller and localised machine string;
    // the app manager, the camera rig, the button's clickable, the toy's physics helper, draggable
    // and visual child; the home room's content
    EXPECT_EQ(scriptEntries, 12);
    MonoBehaviour* greeter = Load<MonoBehaviour>("level0", 3);
    MonoBehaviour* counter = Load<MonoBehaviour>("level0", 6);
    ASSERT_NE(greeter, nullptr);
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(greeter->GetScriptFullClassName(), "VivovSample.Greeter");
    EXPECT_EQ(counter->GetScriptFullClassName(), "VivovSample.Counter");
    EXPECT_NE(counter->GetInstance(), nullptr);

    // The built-in resources carry the default spot cookie: a 32 x 32 alpha falloff that clamps at
    // its dark border.
    Texture2D* cookie = Load<Texture2D>("vivov default resources", 10001);
    ASSERT_NE(cookie, nullptr);
    EXPECT_EQ(std::string(cookie->GetName()), "Soft");
    EXPECT_EQ(cookie->GetDataWidth(), 32);
    EXPECT_EQ(cookie->GetDataHeight(), 32);
    EXPECT_EQ(cookie->GetTextureFormat(), kTexFormatAlpha8);
    EXPECT_EQ(cookie->GetSettings().m_WrapU, 1);
    EXPECT_EQ(cookie->GetSettings().m_WrapV, 1);
}

// The sample's graphics settings name the shadow mask and depth-normals shaders the camera uses,
// and its script mapper finds the cube-map passes of the reflection probes by name.
TEST_F(DataWriterTest, TheSampleNamesItsBuiltinShaders)
{
    datawriter::SetSourceFolder(std::string(VIVOV_SOURCE_DIR) + "/data");
    datawriter::Result result = datawriter::WriteAppFolder(ReadAll(std::string(VIVOV_SOURCE_DIR) + "/data/minimal-app.json"), m_App);
    ASSERT_TRUE(result.ok) << result.error;
    OpenData();
    GraphicsSettings* graphics = Load<GraphicsSettings>("globalgamemanagers", 7);
    ASSERT_NE(graphics, nullptr);
    const struct
    {
        int kind;
        const char* shader;
    } builtins[] = {{kBuiltinShaderScreenSpaceShadows, "Hidden/ScreenSpaceShadowMask"}, {kBuiltinShaderDepthNormals, "Hidden/DepthNormalsTexture"}};
    for (const auto& b : builtins)
    {
        const BuiltinShaderSettings& settings = graphics->SettingsForBuiltinKind(b.kind);
        EXPECT_EQ(settings.m_Mode, 1) << b.shader;
        Shader* shader = settings.m_Shader.Dereference();
        ASSERT_NE(shader, nullptr) << b.shader;
        EXPECT_STREQ(shader->GetName(), b.shader);
    }
    ScriptMapper* mapper = nullptr;
    for (const SerializedObjectInfo& info : m_Manager->GetStreamFileForPath(core::string("globalgamemanagers"))->GetObjects())
        if (mapper == nullptr)
            mapper = dynamic_cast<ScriptMapper*>(PPtr<Object>(m_Manager->InstanceIDForPath(core::string("globalgamemanagers"), info.pathID)).Dereference());
    ASSERT_NE(mapper, nullptr);
    for (const char* name : {"Hidden/CubeBlend", "Hidden/CubeCopy", "Hidden/CubeBlur"})
    {
        Shader* shader = mapper->FindShaderByName(name);
        ASSERT_NE(shader, nullptr) << name;
        EXPECT_STREQ(shader->GetName(), name);
    }
}

// The machine component of a loaded level (the first script component of the machine class).
StateKit::StateKitFSM* LoadedMachine(PathNamePersistentManager& manager, const char* path)
{
    for (const SerializedObjectInfo& info : manager.GetStreamFileForPath(core::string(path))->GetObjects())
    {
        auto* behaviour = dynamic_cast<MonoBehaviour*>(
            PPtr<Object>(manager.InstanceIDForPath(core::string(path), info.pathID)).Dereference());
        if (behaviour != nullptr && behaviour->GetScriptFullClassName() == "StateKit.StateKitFSM")
            return static_cast<StateKit::StateKitFSM*>(behaviour->GetInstance());
    }
    return nullptr;
}

TEST_F(DataWriterTest, TheSampleMachineIsWrittenWithItsActionsAndRunsThemWhenLoaded)
{
    using namespace StateKit;
    datawriter::SetSourceFolder(std::string(VIVOV_SOURCE_DIR) + "/data");
    datawriter::Result result = datawriter::WriteAppFolder(ReadAll(std::string(VIVOV_SOURCE_DIR) + "/data/minimal-app.json"), m_App);
    ASSERT_TRUE(result.ok) << result.error;
    OpenData();
    ASSERT_EQ(m_Manager->LoadWholeFile(core::string("globalgamemanagers.assets")), 0);
    ASSERT_EQ(m_Manager->LoadWholeFile(core::string("level0")), 0);
    StateKitFSM* component = LoadedMachine(*m_Manager, "level0");
    ASSERT_NE(component, nullptr);
    Fsm* machine = component->m_Fsm;
    ASSERT_NE(machine, nullptr);
    EXPECT_EQ(Managed::ToUTF8(machine->m_Name), "TouchMachine");
    ASSERT_NE(machine->m_States, nullptr);
    ASSERT_EQ(machine->m_States->GetLength(), 2);

    // The stored record names the action's class, its parameters in declaration order and the
    // layout hash the loader computes for that class.
    FsmActionData* data = machine->m_States->GetUnchecked(1)->m_ActionData;
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->m_ActionTypeNames->GetCount(), 1);
    EXPECT_EQ(Managed::ToUTF8(data->m_ActionTypeNames->Get(0)), "VivovSample.SayText");
    const Managed::Class* sayText = FsmReflection::FindType(Managed::String::New("VivovSample.SayText"));
    ASSERT_NE(sayText, nullptr);
    EXPECT_EQ(data->m_ActionLayoutHashes->Get(0), FsmActionData::GetActionTypeHash(sayText));
    ASSERT_EQ(data->m_ParamFieldNames->GetCount(), 2);
    EXPECT_EQ(Managed::ToUTF8(data->m_ParamFieldNames->Get(0)), "text");
    EXPECT_EQ(Managed::ToUTF8(data->m_ParamFieldNames->Get(1)), "count");

    // Started, the machine builds its actions from the record; the action is bound to the
    // machine's own counter and runs on each entry into "Touched". (This world has no resources,
    // the globals asset is an empty one, and it runs as the playing game does.)
    FsmGlobals::s_Instance = Managed::New<FsmGlobals>();
    FsmGlobals::s_Initialized = true;
    FsmGlobals::s_IsPlaying = true;
    component->Awake();
    component->OnEnable();
    component->Start();
    EXPECT_EQ(Managed::ToUTF8(component->get_ActiveStateName()), "Idle");
    FsmIntVariable* touches = machine->m_Variables->FindIntVariable(Managed::String::New("Touches"));
    ASSERT_NE(touches, nullptr);
    ASSERT_TRUE(machine->get_IsActive());
    component->SendEvent(Managed::String::New("Touch"));
    EXPECT_EQ(Managed::ToUTF8(component->get_ActiveStateName()), "Touched");
    EXPECT_EQ(touches->m_Value, 1);
    component->SendEvent(Managed::String::New("Touch"));
    component->SendEvent(Managed::String::New("Touch"));
    EXPECT_EQ(touches->m_Value, 2);
    FsmGlobals::ResetStaticState();
    FsmGlobals::s_IsPlaying = false;
}

TEST_F(DataWriterTest, MachineActionsThatCannotBeWrittenAreRefused)
{
    auto source = [](const char* action) {
        return std::string(R"({"files": [{"path": "a", "objects": [
          {"name": "s", "class": "MonoScript", "id": 1, "fields": {"m_ClassName": "StateKitFSM", "m_Namespace": "StateKit", "m_AssemblyName": "StateKit.dll"}},
          {"name": "m", "class": "MonoBehaviour", "fields": {"m_Script": {"ref": "s"}, "fsm": {"startState": "A", "states": [
            {"name": "A", "actions": [)") + action + "]}]}}}]}]}";
    };
    struct Case
    {
        const char* action;
        const char* reason;
    } cases[] = {
        {R"({"type": "VivovSample.NoSuchAction"})", "no action class is called 'VivovSample.NoSuchAction'"},
        {R"({"type": "VivovSample.SayText", "fields": {"loud": true}})", "has no parameter 'loud'"},
        {R"({"type": "VivovSample.SayText", "fields": {"text": 3}})", "takes a text"},
        {R"({"type": "VivovSample.SayText", "fields": {"count": {"nam": "x"}}})", "has no field 'nam'"},
        {R"({"fields": {}})", "needs its \"type\""},
    };
    for (const Case& c : cases)
    {
        datawriter::Result result = datawriter::WriteAppFolder(source(c.action), m_App);
        EXPECT_FALSE(result.ok) << c.action;
        EXPECT_NE(result.error.find(c.reason), std::string::npos) << c.action << " -> " << result.error;
    }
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

TEST_F(DataWriterTest, CamerasAreWrittenFromTheResetDefaultsAndLoadEveryField)
{
    const char* source = R"({"files": [{"path": "level0", "objects": [
        {"name": "eye", "class": "GameObject", "fields": {"m_Name": "Eye", "m_IsActive": false,
         "m_Component": [{"component": {"ref": "eyeTransform"}}, {"component": {"ref": "eyeCamera"}}]}},
        {"name": "eyeTransform", "class": "Transform", "fields": {"m_GameObject": {"ref": "eye"}}},
        {"name": "eyeCamera", "class": "Camera", "fields": {"m_GameObject": {"ref": "eye"}, "m_Enabled": 1}},
        {"name": "set", "class": "GameObject", "fields": {"m_Name": "Set", "m_IsActive": false,
         "m_Component": [{"component": {"ref": "setTransform"}}, {"component": {"ref": "setCamera"}}]}},
        {"name": "setTransform", "class": "Transform", "fields": {"m_GameObject": {"ref": "set"}}},
        {"name": "setCamera", "class": "Camera", "fields": {"m_GameObject": {"ref": "set"}, "m_Enabled": 1,
         "m_ClearFlags": 2, "m_BackGroundColor": {"r": 0.5, "g": 0.25, "b": 1, "a": 1}, "m_projectionMatrixMode": 2,
         "m_SensorSize": {"x": 30, "y": 20}, "m_LensShift": {"x": 0.1, "y": -0.1}, "m_GateFitMode": 3, "m_FocalLength": 35,
         "m_NormalizedViewPortRect": {"x": 0.1, "y": 0.2, "width": 0.5, "height": 0.6}, "near clip plane": 0.5,
         "far clip plane": 200, "field of view": 40, "orthographic": true, "orthographic size": 7.5, "m_Depth": -2,
         "m_CullingMask": {"m_Bits": 37}, "m_RenderingPath": 1, "m_TargetDisplay": 0, "m_TargetEye": 1, "m_HDR": false,
         "m_AllowMSAA": false, "m_AllowDynamicResolution": true, "m_ForceIntoRT": true, "m_OcclusionCulling": false,
         "m_StereoConvergence": 4, "m_StereoSeparation": 0.05}}]},
      {"path": "level1", "objects": [
        {"name": "oldCamera", "class": "Camera", "layout": [["bool", "is ortho graphic"], ["float", "orthographic size"]],
         "fields": {"is ortho graphic": true, "orthographic size": 2.5}}]}]})";
    datawriter::Result result = datawriter::WriteAppFolder(source, m_App);
    ASSERT_TRUE(result.ok) << result.error;
    OpenData();
    Camera* plain = Load<Camera>("level0", 3);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetNormalizedViewportRect(), Rectf(0, 0, 1, 1));
    EXPECT_EQ(plain->GetClearFlags(), 1u);
    EXPECT_FLOAT_EQ(plain->GetNear(), 0.3f);
    EXPECT_EQ(plain->GetFar(), 1000.0f);
    EXPECT_EQ(plain->GetFov(), 60.0f);
    EXPECT_EQ(plain->GetTargetEye(), 3);
    EXPECT_EQ(plain->GetCullingMask(), 0xFFFFFFFFu);
    EXPECT_EQ(plain->GetGateFit(), 2);
    EXPECT_TRUE(plain->GetAllowHDR());

    Camera* set = Load<Camera>("level0", 6);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->GetClearFlags(), 2u);
    EXPECT_EQ(set->GetBackgroundColor().g, 0.25f);
    EXPECT_EQ(set->GetProjectionMode(), 2);
    EXPECT_EQ(set->GetSensorSize(), Vector2f(30, 20));
    EXPECT_EQ(set->GetLensShift(), Vector2f(0.1f, -0.1f));
    EXPECT_EQ(set->GetGateFit(), 3);
    EXPECT_EQ(set->GetFocalLength(), 35.0f);
    EXPECT_EQ(set->GetNormalizedViewportRect(), Rectf(0.1f, 0.2f, 0.5f, 0.6f));
    EXPECT_EQ(set->GetNear(), 0.5f);
    EXPECT_EQ(set->GetFar(), 200.0f);
    EXPECT_EQ(set->GetFov(), 40.0f);
    EXPECT_TRUE(set->GetOrthographic());
    EXPECT_EQ(set->GetOrthographicSize(), 7.5f);
    EXPECT_EQ(set->GetDepth(), -2.0f);
    EXPECT_EQ(set->GetCullingMask(), 37u);
    EXPECT_EQ(set->GetRenderingPath(), 1);
    EXPECT_EQ(set->GetTargetDisplay(), 0);
    EXPECT_EQ(set->GetTargetEye(), 1);
    EXPECT_FALSE(set->GetAllowHDR());
    EXPECT_FALSE(set->GetAllowMSAA());
    EXPECT_TRUE(set->GetAllowDynamicResolution());
    EXPECT_TRUE(set->GetForceIntoRT());
    EXPECT_FALSE(set->GetUseOcclusionCulling());
    EXPECT_EQ(set->GetStereoConvergence(), 4.0f);
    EXPECT_EQ(set->GetStereoSeparation(), 0.05f);
    EXPECT_TRUE(set->GetTargetTexture().IsNull());

    // A camera stored before the field was renamed (a file holds one layout per class).
    Camera* old = Load<Camera>("level1", 1);
    ASSERT_NE(old, nullptr);
    EXPECT_TRUE(old->GetOrthographic());
    EXPECT_EQ(old->GetOrthographicSize(), 2.5f);
}

TEST_F(DataWriterTest, LightsAreWrittenFromTheResetDefaultsAndLoadEveryField)
{
    const char* source = R"({"files": [{"path": "level0", "objects": [
        {"name": "lamp", "class": "GameObject", "fields": {"m_Name": "Lamp", "m_IsActive": false,
         "m_Component": [{"component": {"ref": "lampTransform"}}, {"component": {"ref": "lampLight"}}]}},
        {"name": "lampTransform", "class": "Transform", "fields": {"m_GameObject": {"ref": "lamp"}}},
        {"name": "lampLight", "class": "Light", "fields": {"m_GameObject": {"ref": "lamp"}, "m_Enabled": 1}},
        {"name": "sun", "class": "GameObject", "fields": {"m_Name": "Sun", "m_IsActive": false,
         "m_Component": [{"component": {"ref": "sunTransform"}}, {"component": {"ref": "sunLight"}}]}},
        {"name": "sunTransform", "class": "Transform", "fields": {"m_GameObject": {"ref": "sun"}}},
        {"name": "sunLight", "class": "Light", "fields": {"m_GameObject": {"ref": "sun"}, "m_Enabled": 1, "m_Type": 1,
         "m_Color": {"r": 1, "g": 0.5, "b": 0.25, "a": 1}, "m_Intensity": 1.5, "m_Range": 20, "m_SpotAngle": 45, "m_CookieSize": 3,
         "m_Shadows": {"m_Type": 2, "m_Strength": 0.75, "m_Bias": 0.1}, "m_DrawHalo": true,
         "m_BakingOutput": {"lightmapBakeMode": {"lightmapBakeType": 1, "mixedLightingMode": 0}, "isBaked": true},
         "m_RenderMode": 1, "m_CullingMask": {"m_Bits": 5}, "m_Lightmapping": 1, "m_AreaSize": {"x": 2, "y": 3},
         "m_BounceIntensity": 0.5, "m_ColorTemperature": 4000, "m_UseColorTemperature": true}}]}]})";
    datawriter::Result result = datawriter::WriteAppFolder(source, m_App);
    ASSERT_TRUE(result.ok) << result.error;
    OpenData();
    Light* plain = Load<Light>("level0", 3);
    ASSERT_NE(plain, nullptr);
    const LightSettingsBlock& p = *plain->GetSharedLightData();
    EXPECT_EQ(p.m_Type, kLightPoint);
    EXPECT_EQ(p.m_Range, 10.0f);
    EXPECT_EQ(p.m_SpotAngle, 30.0f);
    EXPECT_EQ(p.m_CullingMask, 0xFFFFFFFFu);
    EXPECT_EQ(p.m_Shadows.m_Resolution, -1);
    EXPECT_FLOAT_EQ(p.m_Shadows.m_NormalBias, 0.4f);
    EXPECT_EQ(p.m_BakingOutput.lightmapBakeType, 4);
    EXPECT_EQ(p.m_ColorTemperature, 6570.0f);

    Light* sun = Load<Light>("level0", 6);
    ASSERT_NE(sun, nullptr);
    const LightSettingsBlock& s = *sun->GetSharedLightData();
    EXPECT_EQ(s.m_Type, kLightDirectional);
    EXPECT_EQ(s.m_Color.g, 0.5f);
    EXPECT_EQ(s.m_Intensity, 1.5f);
    EXPECT_EQ(s.m_Range, 20.0f);
    EXPECT_EQ(s.m_SpotAngle, 45.0f);
    EXPECT_EQ(s.m_CookieSize, 3.0f);
    EXPECT_EQ(s.m_Shadows.m_Type, 2);
    EXPECT_EQ(s.m_Shadows.m_Strength, 0.75f);
    EXPECT_TRUE(s.m_DrawHalo);
    EXPECT_EQ(s.m_BakingOutput.lightmapBakeType, 1);
    EXPECT_EQ(s.m_BakingOutput.mixedLightingMode, 0);
    EXPECT_TRUE(s.m_BakingOutput.isBaked);
    EXPECT_EQ(s.m_RenderMode, 1);
    EXPECT_EQ(s.m_CullingMask, 5u);
    EXPECT_EQ(s.m_Lightmapping, 1);
    EXPECT_EQ(s.m_AreaSize, Vector2f(2, 3));
    EXPECT_EQ(s.m_BounceIntensity, 0.5f);
    EXPECT_EQ(s.m_ColorTemperature, 4000.0f);
    EXPECT_TRUE(s.m_UseColorTemperature);
}

TEST_F(DataWriterTest, ReflectionProbesAreWrittenFromTheResetDefaultsAndLoadTheirFields)
{
    const char* source = R"({"files": [{"path": "level0", "objects": [
        {"name": "probe", "class": "GameObject", "fields": {"m_Name": "Probe", "m_IsActive": false,
         "m_Component": [{"component": {"ref": "probeTransform"}}, {"component": {"ref": "probeProbe"}}]}},
        {"name": "probeTransform", "class": "Transform", "fields": {"m_GameObject": {"ref": "probe"}}},
        {"name": "probeProbe", "class": "ReflectionProbe", "fields": {"m_GameObject": {"ref": "probe"}, "m_Enabled": 1,
         "m_Mode": 1, "m_RefreshMode": 1, "m_TimeSlicingMode": 2, "m_Resolution": 64, "m_BoxSize": {"x": 4, "y": 5, "z": 6},
         "m_Importance": 3, "m_BoxProjection": true}}]}]})";
    datawriter::Result result = datawriter::WriteAppFolder(source, m_App);
    ASSERT_TRUE(result.ok) << result.error;
    OpenData();
    ReflectionProbe* probe = Load<ReflectionProbe>("level0", 3);
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->m_Mode, 1);
    EXPECT_EQ(probe->m_RefreshMode, 1);
    EXPECT_EQ(probe->m_TimeSlicingMode, 2);
    EXPECT_EQ(probe->m_Resolution, 64);
    EXPECT_EQ(probe->m_BoxSize, Vector3f(4, 5, 6));
    EXPECT_EQ(probe->m_Importance, 3);
    EXPECT_TRUE(probe->m_BoxProjection);
    // Unwritten fields keep the defaults.
    EXPECT_EQ(probe->m_FarClip, 1000.0f);
    EXPECT_EQ(probe->m_CullingMask.m_Bits, 0xFFFFFFFFu);
    EXPECT_EQ(probe->m_IntensityMultiplier, 1.0f);
    EXPECT_TRUE(probe->m_UseOcclusionCulling);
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
        {R"({"files": [{"path": "a", "objects": [{"class": "NavMeshAgent"}]}]})", "describe its fields"},
        {R"({"files": [{"path": "a", "objects": [{"class": "Flare", "layout": [["matrix", "m"]]}]}]})",
         "unknown layout type"},
        {R"({"bootConfig": {"a": "line\nbreak"}, "files": []})", "one key=value line"},
        {R"({"bundleInfo": {"a": 1.5}, "files": []})", "must be a text, a yes/no value"},
        {R"({"bundleInfo": {"a": [1]}, "files": []})", "may hold only texts"},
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

// The scripts of a five-class level, and the level: one game object with plain values, engine values
// and lists, one with references and a component stored in an older layout of its script; a second
// level holds only current layouts.
const char* kScriptLevelSource = R"({"files": [
  {"path": "scripts.assets", "objects": [
    {"name": "settingsScript", "class": "MonoScript", "fields": {"m_Name": "Settings", "m_ClassName": "Settings", "m_Namespace": "Level", "m_AssemblyName": "VivovGame.dll"}},
    {"name": "shapesScript", "class": "MonoScript", "fields": {"m_Name": "Shapes", "m_ClassName": "Shapes", "m_Namespace": "Level", "m_AssemblyName": "VivovGame.dll"}},
    {"name": "listsScript", "class": "MonoScript", "fields": {"m_Name": "Lists", "m_ClassName": "Lists", "m_Namespace": "Level", "m_AssemblyName": "VivovGame.dll"}},
    {"name": "linksScript", "class": "MonoScript", "fields": {"m_Name": "Links", "m_ClassName": "Links", "m_Namespace": "Level", "m_AssemblyName": "VivovGame.dll"}},
    {"name": "legacyScript", "class": "MonoScript", "fields": {"m_Name": "Legacy", "m_ClassName": "Legacy", "m_Namespace": "Level", "m_AssemblyName": "VivovGame.dll"}}]},
  {"path": "level1", "objects": [
    {"name": "hero", "class": "GameObject", "fields": {"m_Name": "Hero", "m_IsActive": false, "m_Component": [
      {"component": {"ref": "heroTransform"}}, {"component": {"ref": "settings"}}, {"component": {"ref": "shapes"}}, {"component": {"ref": "lists"}}]}},
    {"name": "heroTransform", "class": "Transform", "fields": {"m_GameObject": {"ref": "hero"}}},
    {"name": "settings", "class": "MonoBehaviour", "fields": {"m_GameObject": {"ref": "hero"}, "m_Enabled": 1, "m_Script": {"ref": "settingsScript"},
      "count": -12, "speed": 2.5, "ratio": 0.125, "enabled": true, "title": "Brave", "mood": 2, "big": 5000000000, "small": 200}},
    {"name": "shapes", "class": "MonoBehaviour", "fields": {"m_GameObject": {"ref": "hero"}, "m_Enabled": 1, "m_Script": {"ref": "shapesScript"},
      "position": {"x": 1, "y": 2, "z": 3}, "tint": {"r": 1, "g": 0.5, "b": 0.25, "a": 1},
      "area": {"x": 1, "y": 2, "width": 3, "height": 4},
      "curve": {"m_Curve": [{"time": 0, "value": 1}, {"time": 1, "value": 3, "inSlope": 2, "outSlope": 2}], "m_PreInfinity": 1, "m_PostInfinity": 2, "m_RotationOrder": 4}}},
    {"name": "lists", "class": "MonoBehaviour", "fields": {"m_GameObject": {"ref": "hero"}, "m_Enabled": 1, "m_Script": {"ref": "listsScript"},
      "numbers": [1, 2, 3], "words": ["a", "bc"], "item": {"id": 7, "name": "seven"}, "items": [{"id": 1, "name": "one"}, {"id": 2, "name": "two"}]}},
    {"name": "side", "class": "GameObject", "fields": {"m_Name": "Side", "m_IsActive": false, "m_Component": [
      {"component": {"ref": "sideTransform"}}, {"component": {"ref": "links"}}, {"component": {"ref": "legacy"}}]}},
    {"name": "sideTransform", "class": "Transform", "fields": {"m_GameObject": {"ref": "side"}}},
    {"name": "links", "class": "MonoBehaviour", "fields": {"m_GameObject": {"ref": "side"}, "m_Enabled": 1, "m_Script": {"ref": "linksScript"},
      "target": {"ref": "hero"}, "settings": {"ref": "settings"}, "shapes": [{"ref": "shapes"}, null]}},
    {"name": "legacy", "class": "MonoBehaviour", "layout": [["int", "oldValue"], ["string", "title"]],
      "fields": {"m_GameObject": {"ref": "side"}, "m_Enabled": 1, "m_Script": {"ref": "legacyScript"}, "oldValue": 41, "title": "old"}}]},
  {"path": "level2", "objects": [
    {"name": "solo", "class": "GameObject", "fields": {"m_Name": "Solo", "m_IsActive": false, "m_Component": [
      {"component": {"ref": "soloTransform"}}, {"component": {"ref": "soloSettings"}}, {"component": {"ref": "soloLists"}}]}},
    {"name": "soloTransform", "class": "Transform", "fields": {"m_GameObject": {"ref": "solo"}}},
    {"name": "soloSettings", "class": "MonoBehaviour", "fields": {"m_GameObject": {"ref": "solo"}, "m_Enabled": 1, "m_Script": {"ref": "settingsScript"}, "count": 3, "title": "Solo"}},
    {"name": "soloLists", "class": "MonoBehaviour", "fields": {"m_GameObject": {"ref": "solo"}, "m_Enabled": 1, "m_Script": {"ref": "listsScript"},
      "numbers": [9], "items": [{"id": 4, "name": "four"}]}}]}]})";

template<class T>
T* ScriptOf(MonoBehaviour* behaviour, const char* className)
{
    if (behaviour == nullptr || behaviour->GetClass() != FindScriptingClass("VivovGame.dll", "Level", className))
        return nullptr;
    return static_cast<T*>(behaviour->GetInstance());
}

std::vector<Object*> LoadAll(PathNamePersistentManager& manager, const char* path, int64_t count)
{
    std::vector<Object*> objects;
    for (int64_t pathID = 1; pathID <= count; ++pathID)
        objects.push_back(PPtr<Object>(manager.InstanceIDForPath(core::string(path), pathID)).Dereference());
    return objects;
}

TEST_F(DataWriterTest, AFiveScriptClassLevelLoadsWithItsFieldsAndWritesAgainByteForByte)
{
    using namespace LevelScripts;
    datawriter::Result result = datawriter::WriteAppFolder(kScriptLevelSource, m_App);
    ASSERT_TRUE(result.ok) << result.error;
    OpenData();

    // One type entry per script class, each naming its script.
    SerializedFile* file = m_Manager->GetStreamFileForPath(core::string("level1"));
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->GetScriptReferences().size(), 5u);
    int scriptEntries = 0;
    for (const SerializedType& type : file->GetTypes())
        scriptEntries += type.m_Class == &NativeType::MonoBehaviour && type.m_ScriptTypeIndex >= 0;
    EXPECT_EQ(scriptEntries, 5);

    // The scripts are loaded first, so each component is bound to its script when it is made.
    ASSERT_EQ(m_Manager->LoadWholeFile(core::string("scripts.assets")), 0);
    ASSERT_EQ(m_Manager->LoadWholeFile(core::string("level1")), 0);
    auto check = [&](const char* path) {
        Settings* settings = ScriptOf<Settings>(Load<MonoBehaviour>(path, 3), "Settings");
        ASSERT_NE(settings, nullptr);
        EXPECT_EQ(settings->count, -12);
        EXPECT_EQ(settings->speed, 2.5f);
        EXPECT_EQ(settings->ratio, 0.125);
        EXPECT_TRUE(settings->enabled);
        EXPECT_EQ(Managed::ToUTF8(settings->title), "Brave");
        EXPECT_EQ(settings->mood, Mood::Wild);
        EXPECT_EQ(settings->big, 5000000000);
        EXPECT_EQ(settings->small, 200);

        Shapes* shapes = ScriptOf<Shapes>(Load<MonoBehaviour>(path, 4), "Shapes");
        ASSERT_NE(shapes, nullptr);
        EXPECT_EQ(shapes->position.z, 3.0f);
        EXPECT_EQ(shapes->tint.b, 0.25f);
        EXPECT_EQ(shapes->area.height(), 4.0f);
        ASSERT_NE(shapes->curve, nullptr);
        EXPECT_FLOAT_EQ(shapes->curve->Evaluate(1.0f), 3.0f);
        EXPECT_EQ(shapes->curve->keys()->GetLength(), 2);

        Lists* lists = ScriptOf<Lists>(Load<MonoBehaviour>(path, 5), "Lists");
        ASSERT_NE(lists, nullptr);
        ASSERT_NE(lists->numbers, nullptr);
        EXPECT_EQ(lists->numbers->GetLength(), 3);
        EXPECT_EQ(lists->numbers->GetUnchecked(2), 3);
        ASSERT_NE(lists->words, nullptr);
        ASSERT_EQ(lists->words->GetCount(), 2);
        EXPECT_EQ(Managed::ToUTF8(lists->words->Get(1)), "bc");
        ASSERT_NE(lists->item, nullptr);
        EXPECT_EQ(lists->item->id, 7);
        ASSERT_NE(lists->items, nullptr);
        ASSERT_EQ(lists->items->GetLength(), 2);
        EXPECT_EQ(Managed::ToUTF8(lists->items->GetUnchecked(1)->name), "two");

        // References between the scripts and to a game object.
        Links* links = ScriptOf<Links>(Load<MonoBehaviour>(path, 8), "Links");
        ASSERT_NE(links, nullptr);
        EXPECT_EQ(links->target, Load<GameObject>(path, 1)->GetCachedScriptingObject());
        EXPECT_EQ(links->settings, settings);
        ASSERT_NE(links->shapes, nullptr);
        ASSERT_EQ(links->shapes->GetLength(), 2);
        EXPECT_EQ(links->shapes->GetUnchecked(0), shapes);
        EXPECT_EQ(links->shapes->GetUnchecked(1), nullptr);

        // Stored before the class gained "added": read through the converting read, which keeps the
        // constructor's value of the new field.
        Legacy* legacy = ScriptOf<Legacy>(Load<MonoBehaviour>(path, 9), "Legacy");
        ASSERT_NE(legacy, nullptr);
        EXPECT_EQ(legacy->oldValue, 41);
        EXPECT_EQ(legacy->added, 7.5f);
        EXPECT_EQ(Managed::ToUTF8(legacy->title), "old");
    };
    check("level1");
    int converted = 0;
    for (const SerializedType& type : file->GetTypes())
        converted += type.m_Class == &NativeType::MonoBehaviour && type.m_LayoutDiffers == 1;
    EXPECT_EQ(converted, 1);

    // Written again from memory, read into a fresh world and written once more: the same bytes.
    std::vector<Object*> objects = LoadAll(*m_Manager, "level1", 9);
    ASSERT_TRUE(m_Manager->WriteFile(core::string("copyA"), objects.data(), static_cast<int>(objects.size())));
    CloseData();
    OpenData();
    ASSERT_EQ(m_Manager->LoadWholeFile(core::string("scripts.assets")), 0);
    ASSERT_EQ(m_Manager->LoadWholeFile(core::string("copyA")), 0);
    check("copyA");
    objects = LoadAll(*m_Manager, "copyA", 9);
    ASSERT_TRUE(m_Manager->WriteFile(core::string("copyB"), objects.data(), static_cast<int>(objects.size())));
    const std::string copyA = ReadAll(m_App + "/Data/copyA");
    EXPECT_FALSE(copyA.empty());
    EXPECT_EQ(copyA, ReadAll(m_App + "/Data/copyB"));

    // A level in current layouts comes back exactly as the writer made it.
    ASSERT_EQ(m_Manager->LoadWholeFile(core::string("level2")), 0);
    objects = LoadAll(*m_Manager, "level2", 4);
    ASSERT_TRUE(m_Manager->WriteFile(core::string("copy2"), objects.data(), static_cast<int>(objects.size())));
    EXPECT_EQ(ReadAll(m_App + "/Data/level2"), ReadAll(m_App + "/Data/copy2"));
}

TEST_F(DataWriterTest, ScriptComponentsThatCannotBeWrittenAreRefused)
{
    struct Case
    {
        const char* behaviourFields;
        const char* reason;
    } cases[] = {
        {R"("m_Script": {"ref": "nobody"})", "no object is called"},
        {R"("m_Script": {"ref": "notAScript"})", "is not a MonoScript"},
        {R"("m_Script": {"ref": "unknownScript"})", "not registered with this writer"},
        {R"("m_Script": {"ref": "settingsScript"}, "count": "many")", "whole number"},
        {R"("m_Script": {"ref": "settingsScript"}, "colour": 1)", "no field 'colour'"},
    };
    for (const Case& c : cases)
    {
        const std::string source = std::string(R"({"files": [{"path": "a", "objects": [
            {"name": "settingsScript", "class": "MonoScript", "fields": {"m_ClassName": "Settings", "m_Namespace": "Level", "m_AssemblyName": "VivovGame.dll"}},
            {"name": "unknownScript", "class": "MonoScript", "fields": {"m_ClassName": "Nothing", "m_Namespace": "Level", "m_AssemblyName": "VivovGame.dll"}},
            {"name": "notAScript", "class": "TimeManager"},
            {"name": "b", "class": "MonoBehaviour", "fields": {)") + c.behaviourFields + "}}]}]}";
        datawriter::Result result = datawriter::WriteAppFolder(source, m_App);
        EXPECT_FALSE(result.ok) << source;
        EXPECT_NE(result.error.find(c.reason), std::string::npos) << c.behaviourFields << " -> " << result.error;
    }
}

std::vector<std::string> g_Logged;
void KeepLogEntry(const LogEntryData& entry)
{
    g_Logged.emplace_back(entry.message != nullptr ? entry.message : "");
}

TEST_F(DataWriterTest, AScriptedObjectWithAnotherLayoutNamesItsScript)
{
    ASSERT_TRUE(datawriter::WriteAppFolder(kScriptLevelSource, m_App).ok);
    OpenData();
    ASSERT_EQ(m_Manager->LoadWholeFile(core::string("scripts.assets")), 0);
    MonoScript* script = Load<MonoScript>("scripts.assets", 1);
    ASSERT_NE(script, nullptr);

    // A component of the script, stored in its current layout with 4 bytes more than that reads.
    MonoBehaviour* made = static_cast<MonoBehaviour*>(
        Object::Produce(TypeOf<MonoBehaviour>(), TypeOf<MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
    made->SetScript(script);
    ASSERT_NE(made->GetInstance(), nullptr);
    TypeTree tree(kMemTypeTree);
    BuildObjectTypeTree(*made, tree, kSerializedFileReadFlag | kBuildingCurrentTypeTree);
    dynamic_array<uint8_t> image(kMemTempAlloc);
    WriteObjectToMemory(*made, image, 0);
    DeleteObject(made);
    // "m_Script" (after the game object reference and the enabled byte) names external 1, path 1.
    const int32_t fileID = 1;
    const int64_t pathID = 1;
    std::memcpy(image.data() + 16, &fileID, 4);
    std::memcpy(image.data() + 20, &pathID, 8);
    const size_t exact = image.size();
    for (int i = 0; i < 4; ++i)
        image.push_back(0);
    SerializedFileWriter writer;
    SerializedExternal scripts;
    scripts.pathName = core::string("scripts.assets");
    writer.AddExternal(scripts);
    const int16_t scriptIndex = writer.AddScriptReference(1, 1);
    writer.AddObject(1, writer.AddType(NativeType::MonoBehaviour.persistentTypeID, tree, scriptIndex), image.data(), image.size());
    ASSERT_TRUE(writer.WriteToFile(core::string((m_App + "/Data/padded").c_str())));

    g_Logged.clear();
    SetLogEntryHook(&KeepLogEntry);
    MonoBehaviour* loaded = Load<MonoBehaviour>("padded", 1);
    SetLogEntryHook(nullptr);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetScriptFullClassName(), "Level.Settings");
    const std::string expected = "A scripted object (probably Settings?) has a different serialization layout when loading. (Read " +
                                 std::to_string(exact) + " bytes but expected " + std::to_string(exact + 4) + " bytes)";
    bool found = false;
    for (const std::string& m : g_Logged)
        found |= m.find(expected) == 0;
    EXPECT_TRUE(found) << expected;
}
} // namespace

TEST_F(DataWriterTest, AMeshWrittenFromGeometryLoadsBack)
{
    const char* source = R"({
      "files": [
        { "path": "sharedassets0.assets", "objects": [
            { "name": "quad", "class": "Mesh", "fields": { "m_Name": "quad", "m_IsReadable": true },
              "geometry": { "vertices": [[0,0,0], [1,0,0], [1,1,0], [0,1,0]],
                            "colors": [[255,0,0,255], [0,255,0,255], [0,0,255,255], [255,255,255,255]],
                            "submeshes": [ { "topology": 2, "indices": [0,1,2,3] } ] } },
            { "name": "packed", "class": "Mesh",
              "geometry": { "vertices": [[0,0,0], [2,0,0], [0,2,0]], "compression": 2,
                            "submeshes": [ { "indices": [0,1,2] } ] } } ] } ] })";
    datawriter::Result result = datawriter::WriteAppFolder(source, m_App);
    ASSERT_TRUE(result.ok) << result.error;
    OpenData();
    Mesh* quad = Load<Mesh>("sharedassets0.assets", 1);
    ASSERT_NE(quad, nullptr);
    EXPECT_STREQ("quad", quad->GetName());
    EXPECT_EQ(4u, quad->GetVertexCount());
    EXPECT_EQ(kPrimitiveQuads, quad->GetSubMesh(0).topology);
    EXPECT_FLOAT_EQ(0.5f, quad->GetBounds().m_Center.x);
    Mesh* packed = Load<Mesh>("sharedassets0.assets", 2);
    ASSERT_NE(packed, nullptr);
    EXPECT_EQ(3u, packed->GetVertexCount());
    EXPECT_EQ(2, packed->GetMeshCompression());

    const char* bad = R"({ "files": [ { "path": "a.assets", "objects": [
        { "name": "m", "class": "Mesh", "geometry": { "vertices": [[0,0,0]], "submeshes": [ { "indices": [0, 1, 2] } ] } } ] } ] })";
    datawriter::Result refused = datawriter::WriteAppFolder(bad, m_App);
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(std::string::npos, refused.error.find("names a vertex the mesh does not have")) << refused.error;
}

TEST_F(DataWriterTest, TexturesSpritesAndQualityLevelsAreWrittenAndLoad)
{
    const char* source = R"({"files": [{"path": "sharedassets0.assets", "objects": [
        {"name": "tex", "class": "Texture2D", "fields": {"m_Name": "Checker", "m_Width": 2, "m_Height": 2, "m_CompleteImageSize": 16,
         "m_TextureFormat": 4, "m_MipCount": 1, "m_IsReadable": true, "m_ImageCount": 1, "m_TextureDimension": 2,
         "image data": [255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255]}},
        {"name": "hidden", "class": "Texture2D", "fields": {"m_Width": 1, "m_Height": 1, "m_CompleteImageSize": 4,
         "m_TextureFormat": 4, "m_MipCount": 1, "m_IsReadable": false, "m_ImageCount": 1, "m_TextureDimension": 2,
         "image data": [1, 2, 3, 4]}},
        {"name": "cube", "class": "Cubemap", "fields": {"m_Width": 1, "m_Height": 1, "m_CompleteImageSize": 4, "m_TextureFormat": 4,
         "m_MipCount": 1, "m_ImageCount": 6, "m_TextureDimension": 4,
         "image data": [1,1,1,1, 2,2,2,2, 3,3,3,3, 4,4,4,4, 5,5,5,5, 6,6,6,6]}},
        {"name": "volume", "class": "Texture3D", "fields": {"m_Width": 1, "m_Height": 1, "m_Depth": 2, "m_Format": 4, "m_MipCount": 1,
         "m_DataSize": 8, "image data": [9,9,9,9, 8,8,8,8]}},
        {"name": "sprite", "class": "Sprite", "fields": {"m_Name": "Dot", "m_Rect": {"x": 0, "y": 0, "width": 2, "height": 2},
         "m_PixelsToUnits": 2, "m_Pivot": {"x": 0.5, "y": 0.5}, "m_RD": {"texture": {"ref": "tex"},
         "textureRect": {"x": 0, "y": 0, "width": 2, "height": 2}}}},
        {"name": "atlas", "class": "SpriteAtlas", "fields": {"m_Name": "Props", "m_Tag": "props", "m_IsVariant": true}}]},
      {"path": "globalgamemanagers", "objects": [
        {"name": "quality", "class": "QualitySettings", "fields": {"m_CurrentQuality": 2}}]}]})";
    datawriter::Result result = datawriter::WriteAppFolder(source, m_App);
    ASSERT_TRUE(result.ok) << result.error;
    OpenData();
    Texture2D* tex = Load<Texture2D>("sharedassets0.assets", 1);
    ASSERT_NE(tex, nullptr);
    ASSERT_NE(tex->GetImageData(), nullptr);
    EXPECT_EQ(tex->GetImageData()->GetData()[4 + 1], 255);
    EXPECT_EQ(std::string(tex->GetName()), "Checker");
    Texture2D* hidden = Load<Texture2D>("sharedassets0.assets", 2);
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(hidden->GetImageData(), nullptr); // dropped after its upload
    Cubemap* cube = Load<Cubemap>("sharedassets0.assets", 3);
    ASSERT_NE(cube, nullptr);
    ASSERT_NE(cube->GetImageData(), nullptr);
    EXPECT_EQ(cube->GetImageData()->GetImageData(5)[0], 6);
    Texture3D* volume = Load<Texture3D>("sharedassets0.assets", 4);
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->GetDataSize(), 8u);
    Sprite* sprite = Load<Sprite>("sharedassets0.assets", 5);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(static_cast<Texture2D*>(sprite->GetRenderData().texture), tex);
    const AABB bounds = sprite->GetBounds();
    EXPECT_FLOAT_EQ(bounds.m_Extent.x, 0.5f);
    ExpectNear4(sprite->GetOuterUVs(), 0.0f, 0.0f, 1.0f, 1.0f);
    // The quad mesh of the rectangle at 2 pixels per unit around the centre pivot.
    const MeshGeometry& quad = sprite->GetRenderData().GetGeometry();
    EXPECT_EQ(quad.vertexData.GetVertexCount(), 4u);
    ASSERT_EQ(quad.subMeshes.size(), 1u);
    EXPECT_EQ(quad.subMeshes[0].indexCount, 6u);
    EXPECT_EQ(sprite->GetRenderData().uvTransform.x, 2.0f);
    SpriteAtlas* atlas = Load<SpriteAtlas>("sharedassets0.assets", 6);
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->GetTag(), core::string("props"));
    EXPECT_TRUE(atlas->IsVariant());
    QualitySettings* quality = Load<QualitySettings>("globalgamemanagers", 12); // manager slot + 1
    ASSERT_NE(quality, nullptr);
    EXPECT_EQ(quality->GetLevels().size(), 6u);
}

TEST_F(DataWriterTest, SpriteRenderersMasksAndSortingGroupsLoadBack)
{
    const char* source = R"({"files": [
      {"path": "sharedassets0.assets", "objects": [
        {"name": "tex", "class": "Texture2D", "fields": {"m_Name": "Dot", "m_Width": 2, "m_Height": 2, "m_TextureFormat": 4,
         "m_CompleteImageSize": 16, "m_MipCount": 1, "image data": [255,255,255,255, 0,0,0,255, 0,0,0,255, 255,255,255,255]}},
        {"name": "sprite", "class": "Sprite", "fields": {"m_Name": "Dot", "m_Rect": {"x": 0, "y": 0, "width": 2, "height": 2},
         "m_PixelsToUnits": 2, "m_Pivot": {"x": 0.5, "y": 0.5}, "m_Border": {"x": 0.5, "y": 0.5, "z": 0.5, "w": 0.5},
         "m_RD": {"texture": {"ref": "tex"}, "textureRect": {"x": 0, "y": 0, "width": 2, "height": 2}}}}]},
      {"path": "level0", "objects": [
        {"name": "group", "class": "GameObject", "fields": {"m_Name": "Group", "m_IsActive": false,
         "m_Component": [{"component": {"ref": "groupTransform"}}, {"component": {"ref": "groupSorting"}}, {"component": {"ref": "groupSprite"}},
                         {"component": {"ref": "groupMask"}}]}},
        {"name": "groupTransform", "class": "Transform", "fields": {"m_GameObject": {"ref": "group"}}},
        {"name": "groupSorting", "class": "SortingGroup", "fields": {"m_GameObject": {"ref": "group"}, "m_Enabled": 1, "m_SortingOrder": 4}},
        {"name": "groupSprite", "class": "SpriteRenderer", "fields": {"m_GameObject": {"ref": "group"}, "m_Enabled": true,
         "m_Sprite": {"ref": "sprite"}, "m_Color": {"r": 1, "g": 0.5, "b": 0.25, "a": 1}, "m_FlipX": true, "m_DrawMode": 1,
         "m_Size": {"x": 3, "y": 2}, "m_MaskInteraction": 1, "m_SortingOrder": 2}},
        {"name": "groupMask", "class": "SpriteMask", "fields": {"m_GameObject": {"ref": "group"}, "m_Enabled": true,
         "m_Sprite": {"ref": "sprite"}, "m_MaskAlphaCutoff": 0.5, "m_IsCustomRangeActive": true, "m_FrontSortingOrder": 3}}]}]})";
    datawriter::Result result = datawriter::WriteAppFolder(source, m_App);
    ASSERT_TRUE(result.ok) << result.error;
    OpenData();
    SortingGroup* group = Load<SortingGroup>("level0", 3);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetSortingOrder(), 4);
    SpriteRenderer* renderer = Load<SpriteRenderer>("level0", 4);
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->GetSprite(), Load<Sprite>("sharedassets0.assets", 2));
    EXPECT_EQ(renderer->GetColor().g, 0.5f);
    EXPECT_TRUE(renderer->GetFlipX());
    EXPECT_EQ(renderer->GetDrawMode(), kSpriteDrawModeSliced);
    EXPECT_EQ(renderer->GetSize(), Vector2f(3, 2));
    EXPECT_EQ(renderer->GetMaskInteraction(), 1);
    EXPECT_EQ(renderer->GetSortingOrder(), 2);
    SpriteMask* mask = Load<SpriteMask>("level0", 5);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->GetAlphaCutoff(), 0.5f);
    EXPECT_TRUE(mask->IsCustomRangeActive());
    EXPECT_EQ(mask->GetMaskSortingOrder(1), 3);
}

TEST_F(DataWriterTest, AClipDescribedByCurvesIsStoredCompiled)
{
    const char* source = R"({"files": [
      {"path": "sharedassets0.assets", "objects": [
        {"name": "hop", "class": "AnimationClip", "fields": {"m_Name": "Hop"},
         "clip": {"sampleRate": 30, "loop": true,
                  "curves": [{"path": "", "property": "localPosition", "keys": [[0, 0, 0, 0], [1, 0, 2, 0]]},
                             {"path": "Body", "class": "SpriteRenderer", "property": "m_Color.a", "keys": [[0, 1], [0.5, 0], [1, 1]]}],
                  "events": [{"time": 0.5, "function": "Land"}]}}]}]})";
    datawriter::Result result = datawriter::WriteAppFolder(source, m_App);
    ASSERT_TRUE(result.ok) << result.error;
    OpenData();
    AnimationClip* clip = Load<AnimationClip>("sharedassets0.assets", 1);
    ASSERT_NE(clip, nullptr);
    EXPECT_STREQ(clip->GetName(), "Hop");
    EXPECT_FALSE(clip->IsLegacy());
    EXPECT_EQ(clip->GetSampleRate(), 30.0f);
    ASSERT_TRUE(clip->HasMuscleClip());
    EXPECT_TRUE(clip->IsLooping());
    EXPECT_FLOAT_EQ(clip->GetLength(), 1.0f);
    EXPECT_TRUE(clip->HasGenericRootTransform());
    ASSERT_EQ(clip->GetEvents().size(), 1u);
    EXPECT_EQ(clip->GetEvents()[0].functionName, "Land");
    // The stored start and stop values: the root's y goes 0 -> 2, the alpha 1 -> 1.
    const zizedez::animation::ClipMuscleConstant* m = clip->GetMuscleClip();
    ASSERT_EQ(m->m_ValueArrayDeltaCount, 4u);
    EXPECT_EQ(m->m_ValueArrayDelta.Get()[1].m_Stop, 2.0f);
    EXPECT_EQ(m->m_ValueArrayDelta.Get()[3].m_Start, 1.0f);

    const char* bad = R"({ "files": [ { "path": "a.assets", "objects": [
        { "name": "c", "class": "AnimationClip", "clip": { "curves": [ { "property": "localSize", "keys": [[0, 1, 1, 1]] } ] } } ] } ] })";
    datawriter::Result refused = datawriter::WriteAppFolder(bad, m_App);
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(std::string::npos, refused.error.find("a Transform curve animates")) << refused.error;
}

TEST_F(DataWriterTest, AnAnimatorAndItsControllerDescribedByNameLoadBack)
{
    const char* source = R"({"files": [
      {"path": "sharedassets0.assets", "objects": [
        {"name": "walk", "class": "AnimatorController", "fields": {"m_Name": "Walk"},
         "controller": {"layers": [{"name": "Base Layer", "default": "Run", "states": ["Idle", {"name": "Run", "speed": 2}]}],
                        "parameters": [{"name": "open", "type": "Bool", "default": true}, {"name": "jump", "type": "Trigger"},
                                       {"name": "count", "type": "Int", "default": 3}]}}]},
      {"path": "level0", "objects": [
        {"name": "walker", "class": "GameObject", "fields": {"m_Name": "Walker", "m_IsActive": false,
         "m_Component": [{"component": {"ref": "walkerTransform"}}, {"component": {"ref": "walkerAnimator"}}]}},
        {"name": "walkerTransform", "class": "Transform", "fields": {"m_GameObject": {"ref": "walker"}}},
        {"name": "walkerAnimator", "class": "Animator", "fields": {"m_GameObject": {"ref": "walker"}, "m_Enabled": 1,
         "m_Controller": {"ref": "walk"}, "m_CullingMode": 1, "m_ApplyRootMotion": true}}]}]})";
    datawriter::Result result = datawriter::WriteAppFolder(source, m_App);
    ASSERT_TRUE(result.ok) << result.error;
    OpenData();
    AnimatorController* controller = Load<AnimatorController>("sharedassets0.assets", 1);
    ASSERT_NE(controller, nullptr);
    const ControllerConstant* c = controller->GetControllerConstant();
    EXPECT_STREQ(controller->GetName(), "Walk");
    EXPECT_EQ(controller->GetNameFromHash(AnimatorStringToHash("Run")), "Run");
    ASSERT_EQ(c->m_LayerArray.size(), 1u);
    ASSERT_EQ(c->m_LayerArray[0].m_StateConstantArray.size(), 2u);
    EXPECT_EQ(c->m_LayerArray[0].m_DefaultState, 1u);
    EXPECT_EQ(c->m_LayerArray[0].m_StateConstantArray[1].m_FullPathID, AnimatorStringToHash("Base Layer.Run"));
    EXPECT_EQ(c->m_LayerArray[0].m_StateConstantArray[1].m_Speed, 2.0f);
    EXPECT_EQ(controller->GetNameFromHash(AnimatorStringToHash("Run")), "Run");
    ASSERT_EQ(c->m_Values.size(), 3u);
    EXPECT_EQ(c->m_Values[0].m_Type, kAnimatorParameterBool);
    EXPECT_TRUE(c->m_Values[0].m_DefaultBool);
    EXPECT_EQ(c->m_Values[1].m_Type, kAnimatorParameterTrigger);
    EXPECT_EQ(c->m_Values[2].m_DefaultInt, 3);
    Animator* animator = Load<Animator>("level0", 3);
    ASSERT_NE(animator, nullptr);
    EXPECT_EQ(animator->GetRuntimeAnimatorController(), controller);
    EXPECT_EQ(animator->GetCullingMode(), kAnimatorCullPoseWhenHidden);
    EXPECT_TRUE(animator->GetApplyRootMotion());

    const char* bad = R"({ "files": [ { "path": "a.assets", "objects": [
        { "name": "c", "class": "AnimatorController", "controller": { "layers": [ { "name": "L", "default": "Nowhere", "states": ["A"] } ] } } ] } ] })";
    datawriter::Result refused = datawriter::WriteAppFolder(bad, m_App);
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(std::string::npos, refused.error.find("is not a state of its layer")) << refused.error;
}

TEST_F(DataWriterTest, AVideoClipIsWrittenWithItsDescriptionAndResourceWindow)
{
    const char* source = R"({"files": [{"path": "sharedassets0.assets", "objects": [
        {"name": "intro", "class": "VideoClip", "id": 2, "fields": {"m_Name": "Intro", "m_OriginalPath": "Assets/intro.webm",
         "Width": 320, "Height": 180, "m_FrameRate": 25.0, "m_FrameCount": 50, "m_Format": 4,
         "m_AudioChannelCount": [2], "m_AudioSampleRate": [48000], "m_AudioLanguage": ["en"],
         "m_ExternalResources": {"m_Source": "sharedassets0.resource", "m_Offset": 4096, "m_Size": 9000},
         "m_HasSplitAlpha": true}}]}]})";
    datawriter::Result result = datawriter::WriteAppFolder(source, m_App);
    ASSERT_TRUE(result.ok) << result.error;
    OpenData();
    video::VideoClip* clip = Load<video::VideoClip>("sharedassets0.assets", 2);
    ASSERT_NE(clip, nullptr);
    EXPECT_STREQ(clip->GetName(), "Intro");
    EXPECT_EQ(clip->m_OriginalPath, "Assets/intro.webm");
    EXPECT_EQ(clip->m_Width, 320u);
    EXPECT_EQ(clip->m_Height, 180u);
    EXPECT_DOUBLE_EQ(clip->m_FrameRate, 25.0);
    EXPECT_EQ(clip->m_FrameCount, 50u);
    EXPECT_EQ(clip->m_Format, 4);
    ASSERT_EQ(clip->GetAudioTrackCount(), 1);
    EXPECT_EQ(clip->m_AudioSampleRate[0], 48000u);
    EXPECT_EQ(clip->m_AudioLanguage[0], "en");
    EXPECT_EQ(clip->m_ExternalResources.m_Source, "sharedassets0.resource");
    EXPECT_EQ(clip->m_ExternalResources.m_Offset, 4096u);
    EXPECT_EQ(clip->m_ExternalResources.m_Size, 9000u);
    EXPECT_TRUE(clip->m_HasSplitAlpha);
    // Unwritten fields keep the constructed values.
    EXPECT_EQ(clip->m_PixelAspecRatioNum, 1u);
    EXPECT_EQ(clip->m_PixelAspecRatioDen, 1u);
}
