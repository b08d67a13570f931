// The save manager in a small world: identities and their sets, the settings lines, and the save
// and load road through real files (a room content written, destroyed and read back; a damaged
// room file set aside without touching the user's files; handlers that throw).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Transform/Transform.h"
#include "game/framework/core/RegisteredObject.h"
#include "game/framework/save/BagServices.h"
#include "game/framework/save/SaveGameManager.h"
#include "game/serializer/TaggedBinaryReader.h"
#include "game/serializer/objects/DeserializationContext.h"
#include "Modules/Physics2D/scripting/Physics2DScript.h"
#include "game/framework/save/SettingsStore.h"
#include "scripting/engine/SmallTypes.h"
#include "game/framework/save/SavedObject.h"
#include "game/framework/save/LinkRecords.h"
#include "game/framework/core/ObjectLinks.h"
#include "game/serializer/NestedSerializers.h"
#include "game/framework/interaction/SmallPlaceBehaviours.h"
#include "game/framework/tests/FrameworkTestSupport.h"
#include "game/interaction/AppManager.h"
#include "game/interaction/RoomContent.h"
#include "game/services/ServicesRegistration.h"
#include "game/interaction/tests/InteractionTestSupport.h"
#include "game/serializer/engine/EngineRecords.h"
#include "game/serializer/objects/AssetBlobStore.h"
#include "game/serializer/objects/ObjectSerializers.h"
#include "game/serializer/objects/SerializationContext.h"
#include "game/serializer/objects/SaveTypeRegistry.h"
#include "platform/managed/Exceptions.h"
#include "platform/managed/Registration.h"
#include "scripting/engine/GameObject.h"
#include "scripting/engine/Transform.h"
#include "scripting/engine/tests/world/WorldTestSupport.h"
#include "tests/support/TestStartup.h"

using namespace GameFramework;
namespace fs = std::filesystem;

namespace
{
template<class T>
T* AddScript(GameObject* go)
{
    return static_cast<T*>(AddWorldScript(*go, Managed::ManagedClassOf<T>::Get())->GetInstance());
}

template<class T>
T* Wrap(Object* native)
{
    return static_cast<T*>(Managed::CastTo(Scripting::ScriptingWrapperFor(native), Managed::ManagedClassOf<T>::Get()));
}

std::string ReadText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

SaveIdentity* Identity(const char* origin, int32_t local, int32_t unique)
{
    SaveIdentity* id = SaveIdentity::New();
    id->OriginApp = Managed::String::New(origin);
    id->LocalId = local;
    id->UniqueId = unique;
    return id;
}

std::vector<std::string>& Calls()
{
    static std::vector<std::string> s_Calls;
    return s_Calls;
}

class Listener : public Managed::ManagedObject
{
public:
    void OnSaving(Managed::ManagedObject*) { Calls().push_back("saving"); }
    void OnSavingThrows(Managed::ManagedObject*) { Managed::RaiseInvalidOperation("handler broke"); }
    void OnLoaded() { Calls().push_back("loaded"); }
    void OnSavable(SavedObject*) { Calls().push_back("savable"); }
    void OnDetached(Managed::ManagedObject*) { Calls().push_back("detached"); }
};

// A bag item as the item scripts would give it: its two flags, saved, and what the save did to it.
class TestBagItem : public VivovEngine::MonoBehaviour
{
public:
    using Super = VivovEngine::MonoBehaviour;
    bool InBag = false;
    bool KeepLocal = false;
    int32_t SetupCalls = 0;
    std::string Stored;
};

constexpr int32_t kInBagTag = 0x7E570001;
constexpr int32_t kKeepLocalTag = 0x7E570002;

TestBagItem* BagItemOf(Object* target)
{
    auto* behaviour = dynamic_cast<::MonoBehaviour*>(target);
    return static_cast<TestBagItem*>(Managed::CastTo(behaviour->GetInstance(), Managed::ManagedClassOf<TestBagItem>::Get()));
}

void WriteTestBagItem(Object* target, SerializationContext& context)
{
    TestBagItem* item = BagItemOf(target);
    context.GetWriter().WriteBool(kInBagTag, item->InBag);
    context.GetWriter().WriteBool(kKeepLocalTag, item->KeepLocal);
}

void ReadTestBagItem(Object* target, DeserializationContext& context, int32_t end)
{
    TestBagItem* item = BagItemOf(target);
    TaggedBinaryReader& r = context.GetReader();
    while (r.HasMore(end))
    {
        const int32_t tag = r.ReadInt32();
        if (tag == kInBagTag)
            item->InBag = r.ReadBoolField();
        else if (tag == kKeepLocalTag)
            item->KeepLocal = r.ReadBoolField();
        else
            r.SkipField();
    }
}

// A script holding the two rebindable references, saved the way a generated serializer saves such
// fields: each as a nested object through the link records.
class TestLinkHolder : public VivovEngine::MonoBehaviour
{
public:
    using Super = VivovEngine::MonoBehaviour;
    ObjectLink* Link = nullptr;
    ComponentRef* Ref = nullptr;
};

constexpr int32_t kLinkTag = 0x7E570011;
constexpr int32_t kRefTag = 0x7E570012;

TestLinkHolder* LinkHolderOf(Object* target)
{
    auto* behaviour = dynamic_cast<::MonoBehaviour*>(target);
    return static_cast<TestLinkHolder*>(Managed::CastTo(behaviour->GetInstance(), Managed::ManagedClassOf<TestLinkHolder>::Get()));
}

void WriteTestLinkHolder(Object* target, SerializationContext& context)
{
    TestLinkHolder* h = LinkHolderOf(target);
    NestedObjectSerializer<ObjectLink>::Write(kLinkTag, h->Link, context, &LinkRecords::WriteObjectLink);
    NestedObjectSerializer<ComponentRef>::Write(kRefTag, h->Ref, context, &LinkRecords::WriteComponentRef);
}

void ReadTestLinkHolder(Object* target, DeserializationContext& context, int32_t end)
{
    TestLinkHolder* h = LinkHolderOf(target);
    TaggedBinaryReader& r = context.GetReader();
    while (r.HasMore(end))
    {
        const int32_t tag = r.ReadInt32();
        if (tag == kLinkTag)
            h->Link = NestedObjectSerializer<ObjectLink>::Read(h->Link, context, &LinkRecords::ReadObjectLink);
        else if (tag == kRefTag)
            h->Ref = NestedObjectSerializer<ComponentRef>::Read(h->Ref, context, &LinkRecords::ReadComponentRef);
        else
            r.SkipField();
    }
}

const SaveTypeRegistration kTestBagRows[] = {{"VivovGame", "SaveTests.TestBagItem", &WriteTestBagItem, &ReadTestBagItem},
                                             {"VivovGame", "SaveTests.TestLinkHolder", &WriteTestLinkHolder, &ReadTestLinkHolder}};

// The world, the save manager's classes and the save type registry, once per process.
void EnsureInstalled()
{
    InteractionTest::Install();
    static bool s_Built = false;
    if (s_Built)
        return;
    s_Built = true;
    Managed::DefineClass<Listener>(Managed::CreateImage("VivovGame.dll"), "SaveTests", "Listener");
    Managed::DefineClass<TestBagItem>(Managed::CreateImage("VivovGame.dll"), "SaveTests", "TestBagItem");
    Managed::DefineClass<TestLinkHolder>(Managed::CreateImage("VivovGame.dll"), "SaveTests", "TestLinkHolder")
        .Field("Link", &TestLinkHolder::Link)
        .Field("Ref", &TestLinkHolder::Ref);
    SaveTypeRegistry::AddTable(kTestBagRows, std::size(kTestBagRows));
    GameServices::RegisterServicesClasses();
    RegisterSaveManager();
    RegisterObjectSerializers();
    RegisterEngineRecordSerializers();
    SaveTypeRegistry::EnsureBuilt(true);
}

SceneAssetList*& AssetList()
{
    static SceneAssetList* s_List = nullptr;
    return s_List;
}

fs::path& TempRoot()
{
    static fs::path s_Root;
    return s_Root;
}

TEST(SaveIdentity, EqualityAndTextForm)
{
    EnsureInstalled();
    struct Case
    {
        SaveIdentity* a;
        SaveIdentity* b;
        bool equal;
    };
    const Case cases[] = {
        {Identity("kit", 1, 7), Identity("kit", 2, 7), true},       // same unique number
        {Identity("kit", 1, 7), Identity("kit", 1, 0), false},      // unique against none
        {Identity("kit", 3, 0), Identity("toolkit", 3, 0), false},  // same id, other origin
        {Identity("kit", 3, 0), Identity("kit", 3, 0), true},
        {nullptr, nullptr, true},
        {Identity("kit", 3, 0), nullptr, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(SaveIdentity::AreEqual(c.a, c.b), c.equal);
        if (c.a != nullptr && c.b != nullptr)
            EXPECT_EQ(IdentityRecord::From(c.a).Matches(IdentityRecord::From(c.b)), c.equal);
    }
    EXPECT_FALSE(Identity("kit", 3, 0)->Equals(Managed::String::New("kit#3")));
    EXPECT_EQ(Identity("kit", 3, 0)->ToText(), "kit#3");
    EXPECT_EQ(Managed::ToUTF8(SaveIdentity::New()->OriginApp), SaveIdentity::kUnset);
}

TEST(IdentitySet, ContainsScansEqualKeysAndRoundTripsItsJson)
{
    EnsureInstalled();
    IdentitySet set;
    set.Add(IdentityRecord::From(Identity("a", 5, 0)));
    set.Add(IdentityRecord::From(Identity("b", 5, 0)));
    set.Add(IdentityRecord::From(Identity("c", 1, 9)));
    EXPECT_TRUE(set.Contains(IdentityRecord::From(Identity("b", 5, 0))));
    EXPECT_TRUE(set.Contains(IdentityRecord::From(Identity("z", 4, 9))));
    EXPECT_FALSE(set.Contains(IdentityRecord::From(Identity("c", 5, 0))));

    const std::string json = set.ToJson();
    IdentitySet parsed;
    std::string error;
    ASSERT_TRUE(IdentitySet::Parse(json, parsed, error));
    EXPECT_EQ(parsed.ToJson(), json);
    // A freshly parsed set sorts itself before it searches.
    EXPECT_TRUE(parsed.Contains(IdentityRecord::From(Identity("a", 5, 0))));

    for (const char* damaged : {"{", "[1,2]", "{\"Entries\":3}", "{\"Entries\":[7]}"})
    {
        SCOPED_TRACE(damaged);
        EXPECT_FALSE(IdentitySet::Parse(damaged, parsed, error));
    }
}

// ---- the save road -------------------------------------------------------------------------------

class SaveRoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureInstalled();
        TestLog::Open();
        Calls().clear();
        TempRoot() = fs::temp_directory_path() / ("vivov-saveroad-" + std::to_string(::getpid()) + "-" +
                                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(TempRoot());
        fs::create_directories(TempRoot() / "root");
        SaveGameManager::HostCalls().appIdentifier = [] { return std::string("com.example.kit"); };
        SaveGameManager::HostCalls().temporaryCachePath = [] { return (TempRoot() / "tmp").string(); };
        SaveGameManager::HostCalls().restartScene = [] { Calls().push_back("restart"); };
        SaveGameManager::HostCalls().loadResource = [](const std::string& path) -> VivovEngine::Object* {
            if (AssetList() != nullptr)
                Calls().push_back("resource " + path);
            return AssetList();
        };
        SaveGameManager::Instance().ResetForTests();
        SavedObject::All()->Clear();
        RoomContent::All()->Clear();
        Saves().sharedFolder = [](bool& failed) {
            failed = false;
            return Managed::String::New((TempRoot() / "root").string());
        };
        AppManager::ResetInstance();
        GameObject* appObject = Make("app", 0, 0);
        appObject->Deactivate(0);
        app = AddScript<AppManager>(appObject);
        app->savingEnabled = true;
        appObject->Activate();
    }
    void TearDown() override
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (Object* o = Object::IDToPointerMaybeThreaded(*it, false))
                DestroyWorldObject(o);
        SaveGameManager::Instance().ResetForTests();
        AppManager::SaveFolder = nullptr;
        fs::remove_all(TempRoot());
        TestLog::Close();
    }
    GameObject* Make(const char* name, float x, float y, std::initializer_list<const char*> classes = {})
    {
        GameObject* go = InteractionTest::MakeObject(name, classes, x, y);
        m_Objects.push_back(go->GetInstanceID());
        return go;
    }
    // A room with a content root that holds one saved crate with a body and a collider.
    RoomContent* BuildRoom()
    {
        GameObject* roomObject = Make("Home", 0, 0);
        RoomContent* room = AddScript<RoomContent>(roomObject);
        GameObject* content = Make("HomeContent", 0, 0);
        content->QueryComponent<Transform>()->SetParent(roomObject->QueryComponent<Transform>(), Transform::kWorldPositionStays);
        room->ContentRoot = Wrap<VivovEngine::GameObject>(content);
        GameObject* crate = Make("Crate", 1.5f, 2.5f, {"Rigidbody2D", "BoxCollider2D"});
        crate->QueryComponent<Transform>()->SetParent(content->QueryComponent<Transform>(), Transform::kWorldPositionStays);
        AddScript<RegisteredObject>(crate)->Id = 42;
        AddScript<SavedObject>(crate);
        return room;
    }
    fs::path AppFolder() const { return TempRoot() / "root" / "com.example.kit"; }

    AppManager* app = nullptr;
    std::vector<int32_t> m_Objects;
};

TEST_F(SaveRoad, ASavedRoomIsReadBackInPlaceOfTheScenesContent)
{
    SaveGameManager& m = SaveGameManager::Instance();
    ASSERT_TRUE(m.initialized);
    EXPECT_TRUE(fs::is_directory(AppFolder() / "incoming"));
    RoomContent* room = BuildRoom();
    ASSERT_EQ(SavedObject::All()->GetCount(), 1);
    SaveIdentity* identity = SavedObject::All()->Get(0)->Identity;
    EXPECT_EQ(Managed::ToUTF8(identity->OriginApp), "com.example.kit");
    EXPECT_EQ(identity->LocalId, 42);
    identity->UniqueId = 77;

    auto* listener = Managed::New<Listener>();
    m.add_Saving(InteractionHandler::Create(listener, &Listener::OnSavingThrows));
    m.add_Saving(InteractionHandler::Create(listener, &Listener::OnSaving));
    m.add_Loaded(SaveCallback::Create(listener, &Listener::OnLoaded));
    m.Save(nullptr);
    // The throwing handler ends the raise (logged); the save goes on and commits.
    EXPECT_EQ(TestLog::Count("a saving handler failed"), 1u);
    EXPECT_FALSE(m.IsRaisingSaving);
    EXPECT_TRUE(Calls().empty());
    EXPECT_FALSE(m.Store()->IsOpen());
    ASSERT_TRUE(fs::exists(AppFolder() / "Home.room"));
    EXPECT_NE(ReadText(AppFolder() / "present.json").find("\"UniqueId\":77"), std::string::npos);

    // The scene's content goes; the saved one is made again under the room.
    room->ContentRoot->transform()->GetChild(0)->set_position(VivovEngine::Vector3{9, 9, 0});
    m.Load();
    EXPECT_EQ(Calls(), std::vector<std::string>{"loaded"});
    EXPECT_FALSE(m.IsLoading);
    EXPECT_TRUE(m.HasLoaded);
    ASSERT_TRUE(VivovEngine::Object::op_Implicit(room->ContentRoot));
    VivovEngine::Transform* crate = room->ContentRoot->transform()->GetChild(0);
    EXPECT_FLOAT_EQ(crate->position().x, 1.5f);
    EXPECT_FLOAT_EQ(crate->position().y, 2.5f);
    SavedObject::PurgeDestroyed();
    ASSERT_EQ(SavedObject::All()->GetCount(), 1);
    EXPECT_EQ(SavedObject::All()->Get(0)->Identity->UniqueId, 77);
    for (int32_t i = 0; i < room->ContentRoot->transform()->childCount(); ++i)
        m_Objects.push_back(SerializationContext::NativeOf(room->ContentRoot->transform()->GetChild(i)->gameObject())->GetInstanceID());
    m_Objects.push_back(SerializationContext::NativeOf(room->ContentRoot)->GetInstanceID());

    // A later load reads the rooms only when asked.
    Calls().clear();
    m.Load();
    EXPECT_EQ(TestLog::Count("Save: reading"), 1u);
}

TEST_F(SaveRoad, ASavedCounterComesBackWithItsValue)
{
    SaveGameManager& m = SaveGameManager::Instance();
    RoomContent* room = BuildRoom();
    GameObject* crate = static_cast<GameObject*>(SerializationContext::NativeOf(room->ContentRoot->transform()->GetChild(0)->gameObject()));
    AddScript<SavedCounter>(crate)->Value = -123456;
    m.Save(nullptr);
    ASSERT_TRUE(fs::exists(AppFolder() / "Home.room"));
    m.Load();
    ASSERT_TRUE(VivovEngine::Object::op_Implicit(room->ContentRoot));
    VivovEngine::Transform* loaded = room->ContentRoot->transform()->GetChild(0);
    for (int32_t i = 0; i < room->ContentRoot->transform()->childCount(); ++i)
        m_Objects.push_back(SerializationContext::NativeOf(room->ContentRoot->transform()->GetChild(i)->gameObject())->GetInstanceID());
    m_Objects.push_back(SerializationContext::NativeOf(room->ContentRoot)->GetInstanceID());
    auto* counter = VivovEngine::GameObject::GetComponent<SavedCounter>(loaded->gameObject());
    ASSERT_TRUE(VivovEngine::Object::op_Implicit(counter));
    EXPECT_EQ(counter->Value, -123456);
}

TEST_F(SaveRoad, LinksAndComponentRecordsComeBackBoundToTheReloadedObjects)
{
    SaveGameManager& m = SaveGameManager::Instance();
    RoomContent* room = BuildRoom();
    VivovEngine::Transform* contentRoot = room->ContentRoot->transform();
    GameObject* crate = static_cast<GameObject*>(SerializationContext::NativeOf(contentRoot->GetChild(0)->gameObject()));
    GameObject* holderObject = Make("Holder", 0, 0);
    holderObject->QueryComponent<Transform>()->SetParent(static_cast<Transform*>(SerializationContext::NativeOf(contentRoot)), Transform::kWorldPositionStays);
    TestLinkHolder* holder = AddScript<TestLinkHolder>(holderObject);
    holder->Link = Managed::New<ObjectLink>();
    holder->Link->Set(Wrap<VivovEngine::GameObject>(crate));
    auto* registered = VivovEngine::GameObject::GetComponent<RegisteredObject>(Wrap<VivovEngine::GameObject>(crate));
    holder->Ref = ComponentRef::FromComponent(registered);
    holder->Ref->typeName = Managed::String::New("Stale");
    ASSERT_EQ(holder->Link->Id, 42);
    ASSERT_EQ(holder->Ref->Id, 42);

    m.Save(nullptr);
    m.Load();
    ASSERT_TRUE(VivovEngine::Object::op_Implicit(room->ContentRoot));
    VivovEngine::Transform* loadedRoot = room->ContentRoot->transform();
    for (int32_t i = 0; i < loadedRoot->childCount(); ++i)
        m_Objects.push_back(SerializationContext::NativeOf(loadedRoot->GetChild(i)->gameObject())->GetInstanceID());
    m_Objects.push_back(SerializationContext::NativeOf(room->ContentRoot)->GetInstanceID());
    ASSERT_EQ(loadedRoot->childCount(), 2);
    VivovEngine::GameObject* loadedCrate = loadedRoot->GetChild(0)->gameObject();
    auto* loaded = VivovEngine::GameObject::GetComponent<TestLinkHolder>(loadedRoot->GetChild(1)->gameObject());
    ASSERT_TRUE(VivovEngine::Object::op_Implicit(loaded));
    ASSERT_NE(loaded->Link, nullptr);
    EXPECT_EQ(loaded->Link->Id, 42);
    EXPECT_EQ(loaded->Link->Target(), loadedCrate);
    ASSERT_NE(loaded->Ref, nullptr);
    EXPECT_EQ(loaded->Ref->Id, 42);
    EXPECT_EQ(Managed::ToUTF8(loaded->Ref->typeName), "RegisteredObject") << "the name is taken from the component as it is written";
    EXPECT_EQ(loaded->Ref->Component(), VivovEngine::GameObject::GetComponent<RegisteredObject>(loadedCrate));
}

TEST_F(SaveRoad, ADamagedRoomFileIsSetAsideAndTheWorldStartsFresh)
{
    SaveGameManager& m = SaveGameManager::Instance();
    BuildRoom();
    m.Save(nullptr);
    const fs::path roomFile = AppFolder() / "Home.room";
    std::string bytes = ReadText(roomFile);
    ASSERT_GT(bytes.size(), 40u);
    bytes.resize(40);
    std::ofstream(roomFile, std::ios::binary | std::ios::trunc) << bytes;

    auto* listener = Managed::New<Listener>();
    m.add_Loaded(SaveCallback::Create(listener, &Listener::OnLoaded));
    m.Load();
    EXPECT_EQ(TestLog::Count("the saved world could not be restored"), 1u);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"restart", "loaded"}));
    EXPECT_FALSE(m.IsLoading);
    EXPECT_FALSE(m.HasLoaded);
    EXPECT_FALSE(m.Store()->IsOpen());
    // Kept, renamed, byte for byte.
    EXPECT_FALSE(fs::exists(roomFile));
    EXPECT_EQ(ReadText(AppFolder() / "Home.room.broken"), bytes);
    EXPECT_TRUE(fs::exists(AppFolder() / "present.json.broken"));
}

TEST_F(SaveRoad, SavingOffWritesNothingAndResetKeepsSettingsAndSetAsideFiles)
{
    SaveGameManager& m = SaveGameManager::Instance();
    auto* listener = Managed::New<Listener>();
    m.add_Saving(InteractionHandler::Create(listener, &Listener::OnSaving));
    app->savingEnabled = false;
    m.Save(nullptr);
    EXPECT_TRUE(Calls().empty());
    EXPECT_FALSE(fs::exists(TempRoot() / "root" / SaveGameManager::kStoreDataFile));

    app->savingEnabled = true;
    BuildRoom();
    m.Save(nullptr);
    EXPECT_EQ(Calls(), std::vector<std::string>{"saving"});
    std::ofstream(AppFolder() / "old.room.broken") << "x";
    m.ResetSave();
    EXPECT_FALSE(fs::exists(AppFolder() / "Home.room"));
    EXPECT_FALSE(fs::exists(AppFolder() / "present.json"));
    EXPECT_TRUE(fs::exists(AppFolder() / "old.room.broken"));
    EXPECT_TRUE(fs::exists(AppFolder() / SaveGameManager::kSettingsFile));
    EXPECT_EQ(SettingsStore::Get()->Shared->ResetGeneration, 1);
    EXPECT_EQ(SettingsStore::Get()->Book->SeenResetGeneration, 1);
    EXPECT_EQ(fs::file_size(TempRoot() / "root" / SaveGameManager::kStoreDataFile), 4u);
}

TEST_F(SaveRoad, TheFirstLoadRegistersTheScenesAssetList)
{
    GameObject* asset = Make("shared asset", 0, 0);
    SceneAssetList* list = VivovEngine::ScriptableObject::CreateInstance<SceneAssetList>();
    list->Entries = Managed::ArrayOf<SceneAssetListEntry*>::New(2);
    list->Entries->GetUnchecked(0) = Managed::New<SceneAssetListEntry>();
    list->Entries->GetUnchecked(0)->Asset = Wrap<VivovEngine::GameObject>(asset);
    list->Entries->GetUnchecked(0)->Key = 901;
    list->Entries->GetUnchecked(1) = Managed::New<SceneAssetListEntry>();
    list->Entries->GetUnchecked(1)->Key = 902;
    AssetList() = list;
    SaveGameManager& m = SaveGameManager::Instance();
    m.Load();
    AssetList() = nullptr;
    EXPECT_EQ(Calls().front().rfind("resource SceneAssets/", 0), 0u);
    // The asset without an object takes no index; the file keeps the one entry.
    EXPECT_EQ(m.Store()->GetCount(), 1);
    EXPECT_EQ(m.Store()->TryGetIndex(asset->GetInstanceID()), 1);
    EXPECT_EQ(fs::file_size(TempRoot() / "root" / SaveGameManager::kStoreDataFile), 9u);
    VivovEngine::Object::DestroyImmediate(list);
}

TEST_F(SaveRoad, SavableCallbacksAreKeptOnceAndDeadOnesDropped)
{
    SaveGameManager& m = SaveGameManager::Instance();
    auto* listener = Managed::New<Listener>();
    m.Register(SavableCallback::Create(listener, &Listener::OnSavable));
    m.Register(SavableCallback::Create(listener, &Listener::OnSavable));
    m.Register(SavableCallback::Create(+[](SavedObject*) { Calls().push_back("static"); }));
    EXPECT_EQ(m.SavableCount(), 2);
    m.Unregister(SavableCallback::Create(Managed::New<Listener>(), &Listener::OnSavable));
    EXPECT_EQ(m.SavableCount(), 2);
    m.Unregister(SavableCallback::Create(listener, &Listener::OnSavable));
    EXPECT_EQ(m.SavableCount(), 1);
    // A callback bound to no target object is dropped and never called.
    m.NotifySavables(nullptr);
    EXPECT_EQ(m.SavableCount(), 0);
    EXPECT_TRUE(Calls().empty());
}
} // namespace

TEST_F(SaveRoad, SettingsLiveInTheAppFileAndTheSharedFileAndSurviveDamagedLines)
{
    SettingsStore* store = SettingsStore::Get();
    store->Construct();
    const fs::path appFile = AppFolder() / SettingsStore::kFileName;
    const fs::path sharedFile = TempRoot() / "root" / SettingsStore::kFileName;
    // Another app of the series left the shared counter at 7.
    std::ofstream(sharedFile) << "Shared\n{\"Count\":7,\"ResetGeneration\":2}\n";
    store->Load();
    EXPECT_EQ(store->Shared->get_Count(), 7) << "the shared file is read before the first app file is written";
    ASSERT_TRUE(fs::exists(appFile));
    const std::string app = ReadText(appFile);
    EXPECT_EQ(app.rfind("VisitStreak\n{", 0), 0u) << app;
    EXPECT_NE(app.find("\nSaveBook\n{"), std::string::npos);
    EXPECT_NE(app.find("\nCameraRoom\n{"), std::string::npos);
    EXPECT_EQ(app.find("Shared"), std::string::npos) << "the shared group lives in the shared file only";

    store->Camera->RoomName = Managed::String::New("garden");
    store->Camera->RoomPosition = 0.25f;
    store->Save();
    store->Construct();
    store->Load();
    EXPECT_EQ(Managed::ToUTF8(store->Camera->RoomName), "garden");
    EXPECT_FLOAT_EQ(store->Camera->RoomPosition, 0.25f);

    // A damaged line keeps its group's values; an unknown group and a dangling name are skipped.
    TestLog::Open();
    std::ofstream(appFile, std::ios::trunc) << "Nothing\n{}\nCameraRoom\n{\"RoomName\":\nVisitStreak\n{\"Count\":3}\nSaveBook\n";
    store->Load();
    EXPECT_EQ(Managed::ToUTF8(store->Camera->RoomName), "garden");
    EXPECT_EQ(store->Visits->Count, 3);

    int32_t heard = -1;
    static int32_t* s_Heard = nullptr;
    s_Heard = &heard;
    store->Shared->CountChanged = CountChangedHandler::Create(+[](int32_t v) { *s_Heard = v; });
    store->Shared->set_Count(5);
    EXPECT_EQ(heard, 5);
    store->Shared->CountChanged = nullptr;
}

TEST(VisitStreak, ANewDayCountsOnlyAfterAWholeDay)
{
    EnsureInstalled();
    auto* streak = Managed::New<VisitStreak>();
    EXPECT_TRUE(streak->CheckNewDay()) << "no visit yet";
    const int64_t hour = 36000000000LL;
    const VivovEngine::DateTime now = VivovEngine::SystemClock::now();
    struct Case
    {
        int64_t ago;
        bool newDay;
    } cases[] = {{23 * hour, false}, {25 * hour, true}, {-2 * hour, false}};
    for (const Case& c : cases)
    {
        streak->LastVisit = static_cast<int64_t>(VivovEngine::DateTime::FromTicks(now.Ticks() - c.ago, now.Kind()).m_DateData);
        EXPECT_EQ(streak->CheckNewDay(), c.newDay) << c.ago / hour;
    }
}

// ---- bag items shared by the apps of the series --------------------------------------------------

namespace
{
std::string& CurrentApp()
{
    static std::string s_App;
    return s_App;
}

class BagRoad : public SaveRoad
{
protected:
    void SetUp() override
    {
        SaveRoad::SetUp();
        CurrentApp() = "com.example.kit";
        SaveGameManager::HostCalls().appIdentifier = [] { return CurrentApp(); };
        BagItemServices& bag = BagItems();
        bag.itemOf = [](VivovEngine::GameObject* go) -> VivovEngine::MonoBehaviour* { return go->GetComponent<TestBagItem>(); };
        bag.keepLocal = [](VivovEngine::MonoBehaviour* item) { return static_cast<TestBagItem*>(item)->KeepLocal; };
        bag.inBag = [](VivovEngine::MonoBehaviour* item) { return static_cast<TestBagItem*>(item)->InBag; };
        bag.setup = [](VivovEngine::MonoBehaviour* item) { static_cast<TestBagItem*>(item)->SetupCalls += 1; };
        bag.storeInBag = [](VivovEngine::MonoBehaviour* item, bool a, bool b, bool c) {
            static_cast<TestBagItem*>(item)->Stored = std::string(a ? "1" : "0") + (b ? "1" : "0") + (c ? "1" : "0");
        };
        bag.storageKey = [](VivovEngine::MonoBehaviour*) { return Managed::String::New("ShelfTop"); };
        bag.bagRemoveObject = [](Managed::String* key, VivovEngine::GameObject* go) {
            Calls().push_back("bag remove " + Managed::ToUTF8(key) + " " + Managed::ToUTF8(go->name()));
        };
    }
    void TearDown() override
    {
        BagItems() = BagItemServices();
        SaveRoad::TearDown();
    }
    // Another app of the series (or this one again) runs on the same save root.
    void BecomeApp(const char* id)
    {
        CurrentApp() = id;
        SaveGameManager::Instance().ResetForTests();
        SaveGameManager::Instance().Init();
    }
    SavedObject* MakeItem(const char* name, int32_t id, bool inBag = false)
    {
        GameObject* go = Make(name, 3, 4, {"Rigidbody2D"});
        AddScript<RegisteredObject>(go)->Id = id;
        AddScript<TestBagItem>(go)->InBag = inBag;
        return AddScript<SavedObject>(go);
    }
    SavedObject* Find(int32_t id)
    {
        SavedObject::PurgeDestroyed();
        for (int32_t i = 0; i < SavedObject::All()->GetCount(); ++i)
            if (SavedObject::All()->Get(i)->Identity->LocalId == id)
                return SavedObject::All()->Get(i);
        return nullptr;
    }
    void Forget(SavedObject* o)
    {
        DestroyWorldObject(SerializationContext::NativeOf(o->gameObject()));
        SavedObject::PurgeDestroyed();
    }
    fs::path Shared(const std::string& app, const char* suffix = ".bag") const { return TempRoot() / "root" / "shared" / (app + suffix); }
    void KeepArrived(SavedObject* o) { m_Objects.push_back(SerializationContext::NativeOf(o->gameObject())->GetInstanceID()); }
};

TEST_F(BagRoad, AnItemPublishedElsewhereArrivesBelowTheSceneInTheBagOnce)
{
    SaveGameManager& m = SaveGameManager::Instance();
    // An app with no bag items publishes two empty files.
    m.Save(nullptr);
    ASSERT_TRUE(fs::exists(Shared("com.example.kit")));
    EXPECT_EQ(fs::file_size(Shared("com.example.kit")), 0u);
    EXPECT_EQ(fs::file_size(Shared("com.example.kit", ".bag.indx")), 0u);

    BecomeApp("com.example.toy");
    MakeItem("Ball", 5, true);
    m.Save(nullptr);
    ASSERT_GT(fs::file_size(Shared("com.example.toy")), 4u);
    Forget(Find(5));

    BecomeApp("com.example.kit");
    m.Load();
    EXPECT_EQ(TestLog::Count("the saved world could not be restored"), 0u);
    SavedObject* ball = Find(5);
    ASSERT_NE(ball, nullptr);
    KeepArrived(ball);
    EXPECT_EQ(Managed::ToUTF8(ball->Identity->OriginApp), "com.example.toy");
    EXPECT_EQ(Managed::ToUTF8(ball->Identity->OwnerApp), "com.example.toy");
    auto* item = ball->gameObject()->GetComponent<TestBagItem>();
    EXPECT_EQ(item->SetupCalls, 1);
    EXPECT_EQ(item->Stored, "010");
    EXPECT_EQ(ball->transform()->parent(), app->transform());
    EXPECT_FLOAT_EQ(ball->transform()->position().y, -10.0f);
    EXPECT_EQ(ball->gameObject()->GetComponent<VivovEngine::Rigidbody2D>()->bodyType(), 1) << "kinematic";

    // Already in this world: not made again.
    std::vector<uint8_t> buffer;
    EXPECT_TRUE(m.LoadSharedItems(buffer).empty());
    EXPECT_GE(buffer.size(), static_cast<size_t>(SaveGameManager::kWriterCapacity));
}

TEST_F(BagRoad, SavingAnItemTakesItOutOfTheOtherAppsFilesAndMovesTheRestDown)
{
    SaveGameManager& m = SaveGameManager::Instance();
    BecomeApp("com.example.toy");
    MakeItem("Ball", 5);
    MakeItem("Kite", 6);
    m.Save(nullptr);
    const std::string before = ReadText(Shared("com.example.toy"));
    std::vector<SharedIndexEntry> entries;
    std::string error;
    std::string index = ReadText(Shared("com.example.toy", ".bag.indx"));
    ASSERT_TRUE(SharedFiles::ParseIndex(reinterpret_cast<const uint8_t*>(index.data()), index.size(), "", entries, error));
    ASSERT_EQ(entries.size(), 2u);
    const std::string kiteRecord = before.substr(static_cast<size_t>(entries[1].Offset));
    Forget(Find(5));
    Forget(Find(6));

    BecomeApp("com.example.kit");
    m.Load();
    ASSERT_NE(Find(5), nullptr);
    ASSERT_NE(Find(6), nullptr);
    KeepArrived(Find(5));
    // The player picks up the ball here; the kite stays the other app's.
    Find(5)->ClaimHere();
    m.Save(nullptr);
    EXPECT_EQ(Calls(), std::vector<std::string>{"bag remove ShelfTop Kite"});
    EXPECT_EQ(Find(6), nullptr) << "an item owned elsewhere leaves at the save";

    index = ReadText(Shared("com.example.toy", ".bag.indx"));
    entries.clear();
    ASSERT_TRUE(SharedFiles::ParseIndex(reinterpret_cast<const uint8_t*>(index.data()), index.size(), "", entries, error));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Identity.localId, 6);
    EXPECT_EQ(entries[0].Offset, 0);
    EXPECT_EQ(ReadText(Shared("com.example.toy")), kiteRecord);
    // This app now publishes the ball, and the other app's present set no longer lists it.
    index = ReadText(Shared("com.example.kit", ".bag.indx"));
    entries.clear();
    ASSERT_TRUE(SharedFiles::ParseIndex(reinterpret_cast<const uint8_t*>(index.data()), index.size(), "", entries, error));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Identity.ownerApp, "com.example.kit");
    EXPECT_EQ(entries[0].Identity.originApp, "com.example.toy");
    EXPECT_EQ(ReadText(TempRoot() / "root" / "com.example.toy" / "present.json").find("\"LocalId\":5"), std::string::npos);
}

TEST_F(BagRoad, OwnItemsComeBackOnlyWithoutAPresentSetAndLocalOnesStayHome)
{
    SaveGameManager& m = SaveGameManager::Instance();
    MakeItem("Ball", 5);
    MakeItem("Shell", 7)->gameObject()->GetComponent<TestBagItem>()->KeepLocal = true;
    m.Save(nullptr);
    std::vector<SharedIndexEntry> entries;
    std::string error;
    const std::string index = ReadText(Shared("com.example.kit", ".bag.indx"));
    ASSERT_TRUE(SharedFiles::ParseIndex(reinterpret_cast<const uint8_t*>(index.data()), index.size(), "", entries, error));
    ASSERT_EQ(entries.size(), 1u) << "the local item is not published";
    Forget(Find(5));

    std::vector<uint8_t> buffer;
    EXPECT_TRUE(m.LoadSharedItems(buffer).empty()) << "this app has its own save";
    fs::remove(AppFolder() / "present.json");
    ASSERT_EQ(m.LoadSharedItems(buffer).size(), 1u) << "after a reset the app takes its published items back";
    KeepArrived(Find(5));
}

TEST_F(BagRoad, DamagedSharedFilesCostOnlyTheirItems)
{
    SaveGameManager& m = SaveGameManager::Instance();
    BecomeApp("com.example.toy");
    MakeItem("Ball", 5);
    m.Save(nullptr);
    Forget(Find(5));
    BecomeApp("com.example.kit");
    auto* listener = Managed::New<Listener>();

    struct Case
    {
        const char* what;
        void (*damage)(const fs::path& data);
        const char* logged;
    } cases[] = {
        {"record length past the end", [](const fs::path& d) {
             std::fstream f(d, std::ios::in | std::ios::out | std::ios::binary);
             f.write("\xFF\xFF\xFF\x7F", 4);
         }, "has the bad length"},
        {"negative record length", [](const fs::path& d) {
             std::fstream f(d, std::ios::in | std::ios::out | std::ios::binary);
             f.write("\xFF\xFF\xFF\xFF", 4);
         }, "has the bad length"},
        {"data file gone", [](const fs::path& d) { fs::remove(d); }, "is missing"},
    };
    const std::string data = ReadText(Shared("com.example.toy"));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::ofstream(Shared("com.example.toy"), std::ios::binary | std::ios::trunc) << data;
        c.damage(Shared("com.example.toy"));
        TestLog::Clear();
        Calls().clear();
        m.ResetForTests();
        m.add_Loaded(SaveCallback::Create(listener, &Listener::OnLoaded));
        m.Load();
        EXPECT_EQ(TestLog::Count(c.logged), 1u);
        EXPECT_EQ(TestLog::Count("could not be restored"), 0u);
        EXPECT_EQ(Calls(), std::vector<std::string>{"loaded"});
        EXPECT_EQ(Find(5), nullptr);
    }
    // A file in the shared folder that is not named for an app is not read at all.
    std::ofstream(TempRoot() / "root" / "shared" / "..bag.indx") << "junk";
    EXPECT_EQ(m.ListSharedIndexFiles(m.SharedFolder, true), std::vector<std::string>{Shared("com.example.toy", ".bag.indx").string()});
}

TEST_F(BagRoad, KeptObjectsFromOtherAppsStayWithinTheMemoryBudget)
{
    SaveGameManager& m = SaveGameManager::Instance();
    auto* listener = Managed::New<Listener>();
    BagItems().hasExcludedKind = [](VivovEngine::GameObject* go) { return Managed::ToUTF8(go->name()) == "Cloud"; };
    struct Row
    {
        const char* name;
        int32_t id;
        float size;
        bool kept;
    } rows[] = {{"Pebble", 1, 0.5f, true}, {"Mountain", 2, 1.0e12f, false}, {"Cloud", 3, 0.0f, false}};
    for (const Row& r : rows)
    {
        GameObject* go = Make(r.name, 0, 0);
        AddScript<RegisteredObject>(go)->Id = r.id;
        SavedObject* o = AddScript<SavedObject>(go);
        o->Identity->OriginApp = Managed::String::New("com.example.toy");
        o->Identity->Size = r.size;
        o->add_Detached(InteractionHandler::Create(listener, &Listener::OnDetached));
    }
    m.Save(nullptr);
    IdentitySet kept = IdentitySet::Load((AppFolder() / "kept.json").string());
    for (const Row& r : rows)
    {
        IdentityRecord record{"com.example.toy", "com.example.kit", r.id, 0};
        EXPECT_EQ(kept.Contains(record), r.kept) << r.name;
    }
    // Only the object that did not fit leaves the interaction; the excluded kind is left alone.
    EXPECT_EQ(Calls(), std::vector<std::string>{"detached"});
}

TEST_F(BagRoad, AnObjectSentToItsAppIsFiledThereBeforeItIsListed)
{
    SaveGameManager& m = SaveGameManager::Instance();
    // The other app has saved once: its present set exists.
    fs::create_directories(TempRoot() / "root" / "com.example.toy");
    std::ofstream(TempRoot() / "root" / "com.example.toy" / "present.json") << "{\"Entries\":[]}";
    GameObject* go = Make("Boat", 0, 0);
    AddScript<RegisteredObject>(go)->Id = 12;
    SavedObject* boat = AddScript<SavedObject>(go);
    boat->Identity->OriginApp = Managed::String::New("com.example.toy");
    m.SendToApp(boat);
    EXPECT_TRUE(fs::exists(TempRoot() / "root" / "com.example.toy" / "incoming" / "com.example.toy#12.item"));
    EXPECT_NE(ReadText(TempRoot() / "root" / "com.example.toy" / "present.json").find("\"LocalId\":12"), std::string::npos);
    EXPECT_FALSE(m.Store()->IsOpen());
    Forget(boat);

    // The other app takes it in at its next load, in place of the copy it still had.
    BecomeApp("com.example.toy");
    GameObject* old = Make("OldBoat", 0, 0);
    AddScript<RegisteredObject>(old)->Id = 12;
    AddScript<SavedObject>(old);
    m.Load();
    SavedObject* arrived = Find(12);
    ASSERT_NE(arrived, nullptr);
    KeepArrived(arrived);
    EXPECT_EQ(Managed::ToUTF8(arrived->gameObject()->name()), "Boat");
    EXPECT_EQ(Managed::ToUTF8(arrived->Identity->OwnerApp), "com.example.toy");
    EXPECT_EQ(SavedObject::All()->GetCount(), 1);
    m.Save(nullptr);
    EXPECT_FALSE(fs::exists(TempRoot() / "root" / "com.example.toy" / "incoming" / "com.example.toy#12.item"));

    // An origin that is no app id of the series never becomes a path.
    BecomeApp("com.example.kit");
    GameObject* raft = Make("Raft", 0, 0);
    AddScript<RegisteredObject>(raft)->Id = 13;
    boat = AddScript<SavedObject>(raft);
    for (const char* origin : {"../outside", "/tmp", "", "com.example.kit"})
    {
        SCOPED_TRACE(origin);
        boat->Identity->OriginApp = Managed::String::New(origin);
        TestLog::Clear();
        m.SendToApp(boat);
        EXPECT_EQ(TestLog::Count("cannot be sent"), 1u);
    }
    EXPECT_FALSE(fs::exists(TempRoot() / "outside"));
}
} // namespace
