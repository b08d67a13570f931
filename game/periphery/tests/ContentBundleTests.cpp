// The content-bundle components in a test world: the scene-wide finds of the loader and the host
// scene's controller, the installed entries of each location, downloads through the legacy
// download object (answered by a scripted host connection), and the showcase panels' collection.

#include <gtest/gtest.h>

#include <filesystem>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Modules/VivovWebRequest/Public/VivovWebRequest.h"
#include "Modules/VivovWebRequest/tests/ScriptedConnection.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "game/framework/tests/FrameworkTestSupport.h"
#include "game/periphery/PeripheryRegistration.h"
#include "game/periphery/content/ContentBundleLoader.h"
#include "game/periphery/content/ShowcaseCollections.h"
#include "platform/managed/InternalCalls.h"

using namespace GamePeriphery;
using Managed::String;
namespace fs = std::filesystem;

namespace
{
int32_t g_Reachability = 2;
std::string g_Persistent;

int32_t FakeReachability()
{
    return g_Reachability;
}
float FakeTime()
{
    return static_cast<float>(FrameworkTest::Now());
}
String* FakePersistentPath()
{
    return String::New(g_Persistent);
}

// The active scene as the scene searches see it: handle 1, whose roots are the test's objects
// without a parent, in the order the test made them.
std::vector<GameObject*>* g_SceneObjects = nullptr;
void FakeActiveScene(VivovEngine::SceneManagement::Scene* scene)
{
    scene->m_Handle = 1;
}
bool FakeSceneIsOne(int32_t handle)
{
    return handle == 1;
}
std::vector<VivovEngine::GameObject*> SceneRoots()
{
    std::vector<VivovEngine::GameObject*> roots;
    for (GameObject* go : *g_SceneObjects)
    {
        VivovEngine::GameObject* wrapper = FrameworkTest::WrapObject(go);
        if (wrapper->transform()->parent() == nullptr)
            roots.push_back(wrapper);
    }
    return roots;
}
int32_t FakeRootCount(int32_t)
{
    return static_cast<int32_t>(SceneRoots().size());
}
void FakeRoots(int32_t, Managed::ManagedObject* list)
{
    for (VivovEngine::GameObject* root : SceneRoots())
        static_cast<Managed::List<VivovEngine::GameObject*>*>(list)->Add(root);
}

template<class T>
T* AddScript(GameObject* go)
{
    return static_cast<T*>(AddWorldScript(*go, Managed::ManagedClassOf<T>::Get())->GetInstance());
}

class ContentWorld : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FrameworkTest::InstallFakes();
        RegisterPeripheryClasses();
        static bool s_Bound = false;
        if (!s_Bound)
        {
            s_Bound = true;
            Managed::AddInternalCall("VivovEngine.Application::get_internetReachability", reinterpret_cast<const void*>(&FakeReachability));
            Managed::AddInternalCall("VivovEngine.Application::get_persistentDataPath", reinterpret_cast<const void*>(&FakePersistentPath));
            Managed::AddInternalCall("VivovEngine.Time::get_time", reinterpret_cast<const void*>(&FakeTime));
            Managed::AddInternalCall("VivovEngine.SceneManagement.SceneManager::GetActiveScene_Injected",
                                     reinterpret_cast<const void*>(&FakeActiveScene));
            Managed::AddInternalCall("VivovEngine.SceneManagement.Scene::IsValidInternal", reinterpret_cast<const void*>(&FakeSceneIsOne));
            Managed::AddInternalCall("VivovEngine.SceneManagement.Scene::GetIsLoadedInternal", reinterpret_cast<const void*>(&FakeSceneIsOne));
            Managed::AddInternalCall("VivovEngine.SceneManagement.Scene::GetRootCountInternal", reinterpret_cast<const void*>(&FakeRootCount));
            Managed::AddInternalCall("VivovEngine.SceneManagement.Scene::GetRootGameObjectsInternal", reinterpret_cast<const void*>(&FakeRoots));
        }
        g_SceneObjects = &objects;
        GetWebRequestManager().Initialize();
        g_Reachability = 2;
        g_Persistent = (fs::temp_directory_path() / ("vivov-content-" + std::to_string(::getpid()))).string();
        fs::create_directories(g_Persistent);
        ContentBundleLoader::ResetInstance();
    }
    void TearDown() override
    {
        host::SetUrlConnectionFactory(nullptr);
        // Children before their parents (a parent takes its children with it).
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            DestroyWorldObject(*it);
        fs::remove_all(g_Persistent);
    }
    GameObject* Make(const char* name, bool active = true)
    {
        GameObject* go = MakeWorldObject(name, active);
        objects.push_back(go);
        return go;
    }
    static Managed::ArrayOf<ContentBundleEntry*> Catalog(std::vector<const char*> names)
    {
        auto a = Managed::ArrayOf<ContentBundleEntry*>::New(static_cast<int32_t>(names.size()));
        for (size_t i = 0; i < names.size(); ++i)
            a.GetUnchecked(static_cast<int32_t>(i)) =
                ContentBundleEntry::New(String::New(names[i]), String::New(std::string(names[i]) + " title"), nullptr, String::New("scene"));
        return a;
    }
    // A loader with the catalog, woken at the location.
    ContentBundleLoader* MakeLoader(ContentLocation location, std::vector<const char*> names)
    {
        GameObject* go = Make("content loader", false);
        auto* loader = AddScript<ContentBundleLoader>(go);
        loader->location = location;
        loader->catalog = Catalog(names);
        FrameworkTest::WrapObject(go)->SetActive(true);
        return loader;
    }
    static std::vector<std::string> Names(ContentBundleLoader* loader)
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < loader->installed->GetCount(); ++i)
            out.push_back(Managed::ToUTF8(loader->installed->Get(i)->name));
        return out;
    }
    void MakeEntryFolder(const std::string& name, int files)
    {
        const fs::path folder = fs::path(g_Persistent) / "Content" / name;
        fs::create_directories(folder);
        for (int i = 0; i < files; ++i)
            std::ofstream(folder / ContentBundleLoader::kRequiredFiles[i]) << "x";
    }

    // A request's last steps run on the job workers, so the loader moves on at some frame after the
    // reply: pump frames (little game time each, far below the stall time-out) with real time between
    // them until it has, rather than a fixed number of frames that a loaded machine can outrun.
    bool PumpUntil(const std::function<bool()>& done)
    {
        for (int i = 0; i < 20000 && !done(); ++i)
        {
            FrameworkTest::Frame(frames, 0.0002);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    std::vector<GameObject*> objects;
    WorldFrames frames;
};

std::vector<std::string> g_Results;
std::vector<float> g_Progress;
} // namespace

TEST_F(ContentWorld, BothContentComponentsAreFoundAcrossTheActiveScene)
{
    GameObject* first = Make("first root");
    GameObject* hidden = Make("hidden child", false);
    FrameworkTest::WrapObject(hidden)->transform()->SetParent(FrameworkTest::WrapObject(first)->transform());
    GameObject* second = Make("second root");
    auto* inFirst = AddScript<ContentSceneController>(first);
    auto* inHidden = AddScript<ContentSceneController>(hidden);
    auto* inSecond = AddScript<ContentSceneController>(second);
    auto* controllers = ContentSceneController::FindAllInActiveScene();
    ASSERT_EQ(controllers->GetCount(), 3);
    EXPECT_EQ(controllers->Get(0), inFirst);
    EXPECT_EQ(controllers->Get(1), inHidden) << "inactive objects are searched too";
    EXPECT_EQ(controllers->Get(2), inSecond);

    ContentBundleLoader* loader = MakeLoader(ContentLocation::BuiltIn, {"farm"});
    auto* loaders = ContentBundleLoader::FindAllInActiveScene();
    ASSERT_EQ(loaders->GetCount(), 1);
    EXPECT_EQ(loaders->Get(0), loader);

    EXPECT_EQ(ContentBundleLoader::FindContentController(nullptr), inFirst);
    EXPECT_EQ(inFirst->mode, 2) << "no scene name: the default entry's mode";
    auto* icon = FrameworkTest::MakeSprite({{0, 0}, {1, 0}, {0, 1}});
    loader->catalog[0]->icon = icon;
    loader->Refresh();
    inFirst->iconRenderer = FrameworkTest::WrapObject(first)->AddComponent<VivovEngine::SpriteRenderer>();
    loader->ApplyIcon(String::New("farm"));
    EXPECT_EQ(FrameworkTest::RendererState(inFirst->iconRenderer).sprite, icon);
}

TEST_F(ContentWorld, InstalledEntriesPerLocation)
{
    ContentBundleLoader* builtIn = MakeLoader(ContentLocation::BuiltIn, {"farm", "sea"});
    EXPECT_EQ(Names(builtIn), (std::vector<std::string>{"farm", "sea"})) << "the catalog itself";
    builtIn->set_location(ContentLocation::AppResources);
    builtIn->Refresh();
    EXPECT_EQ(Names(builtIn), (std::vector<std::string>{"farm", "sea"})) << "the default entry is not in the catalog";

    MakeEntryFolder("farm", 4);
    MakeEntryFolder("sea", 3);    // one file missing
    MakeEntryFolder("moon", 4);   // not in the catalog
    ContentBundleLoader* persistent = MakeLoader(ContentLocation::PersistentFolder, {"Default", "farm", "sea", "space"});
    EXPECT_EQ(Managed::ToUTF8(persistent->basePath), g_Persistent + "/Content/");
    EXPECT_EQ(Names(persistent), (std::vector<std::string>{"Default", "farm"}));
    ASSERT_NE(persistent->FindInstalled(String::New("farm")), nullptr);
    EXPECT_EQ(persistent->FindInstalled(String::New("farm"))->sceneName, nullptr) << "entries of folders have no scene";

    EXPECT_TRUE(persistent->Delete(String::New("farm")));
    EXPECT_FALSE(fs::exists(fs::path(g_Persistent) / "Content" / "farm"));
    EXPECT_FALSE(persistent->Delete(String::New("farm"))) << "nothing left to remove";
    EXPECT_EQ(Names(persistent), std::vector<std::string>{"Default"});
}

TEST_F(ContentWorld, DownloadsReportWhyTheyCannotStartThenFetchEveryFile)
{
    WebTest::InstallScriptedConnections();
    ContentBundleLoader* loader = MakeLoader(ContentLocation::PersistentFolder, {"Default", "farm", "sea"});
    g_Results.clear();
    g_Progress.clear();
    loader->add_ResultReported(ContentResultHandler::Create(+[](ContentBundleStatus s, String* name) {
        g_Results.push_back(std::string(ContentBundleStatusName(s)) + " " + Managed::ToUTF8(name));
    }));
    loader->add_ProgressChanged(ContentProgressHandler::Create(+[](float p) { g_Progress.push_back(p); }));

    g_Reachability = 0;
    loader->Download(String::New("Default"));
    g_Reachability = 2;
    loader->Download(String::New("Default"));
    loader->Download(String::New("farm"));
    loader->Download(String::New("sea"));
    EXPECT_EQ(g_Results, (std::vector<std::string>{"NoInternet Default", "AlreadyInstalled Default", "Busy sea"}));

    g_Results.clear();
    for (int file = 0; file < 4; ++file)
    {
        ASSERT_TRUE(WebTest::WaitFor([] { return WebTest::ScriptedConnection::last != nullptr; })) << file;
        EXPECT_EQ(WebTest::ScriptedConnection::lastRequest.url,
                  std::string(ContentBundleLoader::kDefaultBaseUrl) + "farm/" + ContentBundleLoader::kRequiredFiles[file]);
        WebTest::ScriptedConnection::last->Reply(200, {}, "file " + std::to_string(file));
        ASSERT_TRUE(WebTest::WaitFor([] { return WebTest::ScriptedConnection::last == nullptr; }));
        if (file < 3)
            ASSERT_TRUE(PumpUntil([] { return WebTest::ScriptedConnection::last != nullptr; })) << file;
        else
            ASSERT_TRUE(PumpUntil([] { return !g_Results.empty(); }));
    }
    EXPECT_EQ(g_Results, std::vector<std::string>{"Done farm"});
    ASSERT_FALSE(g_Progress.empty());
    EXPECT_EQ(g_Progress.back(), 1.0f);
    EXPECT_EQ(loader->downloadRoutine, nullptr);
    EXPECT_NE(loader->FindInstalled(String::New("farm")), nullptr);
    std::ifstream third(fs::path(g_Persistent) / "Content" / "farm" / ContentBundleLoader::kRequiredFiles[2]);
    std::string text;
    std::getline(third, text);
    EXPECT_EQ(text, "file 2");
}

TEST_F(ContentWorld, AFailedFileLeavesNoPartialEntryAndAStalledDownloadTimesOut)
{
    WebTest::InstallScriptedConnections();
    ContentBundleLoader* loader = MakeLoader(ContentLocation::PersistentFolder, {"farm"});
    g_Results.clear();
    loader->add_ResultReported(ContentResultHandler::Create(+[](ContentBundleStatus s, String* name) {
        g_Results.push_back(std::string(ContentBundleStatusName(s)) + " " + Managed::ToUTF8(name));
    }));
    WorldLogCapture log;
    loader->Download(String::New("farm"));
    ASSERT_TRUE(WebTest::WaitFor([] { return WebTest::ScriptedConnection::last != nullptr; }));
    WebTest::ScriptedConnection::last->Reply(200, {}, "first");
    ASSERT_TRUE(WebTest::WaitFor([] { return WebTest::ScriptedConnection::last == nullptr; }));
    ASSERT_TRUE(PumpUntil([] { return WebTest::ScriptedConnection::last != nullptr; }));
    WebTest::ScriptedConnection::last->Reply(404, {}, "missing");
    ASSERT_TRUE(WebTest::WaitFor([] { return WebTest::ScriptedConnection::last == nullptr; }));
    ASSERT_TRUE(PumpUntil([] { return !g_Results.empty(); }));
    EXPECT_EQ(g_Results, std::vector<std::string>{"Failed farm"});
    EXPECT_EQ(log.Count("404 Not Found"), 1u) << "the request's error is logged";
    EXPECT_FALSE(fs::exists(fs::path(g_Persistent) / "Content" / "farm")) << "the first file went with the entry";
    EXPECT_EQ(loader->downloadRoutine, nullptr);

    // Nobody answers: after the stall time without progress the download gives up.
    g_Results.clear();
    loader->stallTimeout = 2.0f;
    loader->Download(String::New("farm"));
    for (int i = 0; i < 40 && g_Results.empty(); ++i)
        FrameworkTest::Frame(frames, 0.25);
    EXPECT_EQ(g_Results, std::vector<std::string>{"TimedOut farm"});
    EXPECT_EQ(loader->downloadRoutine, nullptr);
}

namespace
{
// Owners of the two panel modes and an item kind the showcase lists.
class Character : public VivovEngine::MonoBehaviour
{
public:
    using Super = VivovEngine::MonoBehaviour;
};
class Holder : public VivovEngine::MonoBehaviour
{
public:
    using Super = VivovEngine::MonoBehaviour;
};
class Item : public VivovEngine::MonoBehaviour
{
public:
    using Super = VivovEngine::MonoBehaviour;
};
struct NamedSpare
{
    bool Drops(Item* item) const { return Managed::ToUTF8(item->gameObject()->name()) == "spare"; }
};
} // namespace

TEST_F(ContentWorld, TheShowcaseCollectionLeavesOutFilteredItemsAndThoseOfItsOwnCopy)
{
    static bool s_Defined = false;
    if (!s_Defined)
    {
        s_Defined = true;
        Managed::Image* image = Managed::CreateImage("VivovGame.dll");
        Managed::DefineClass<Character>(image, "ContentTests", "Character");
        Managed::DefineClass<Holder>(image, "ContentTests", "Holder");
        Managed::DefineClass<Item>(image, "ContentTests", "Item");
    }
    // copy (Character + Holder) > hat; copy > shelf (Holder) > cup; other (Character) > scarf; spare
    GameObject* copy = Make("copy");
    AddScript<Character>(copy);
    AddScript<Holder>(copy);
    GameObject* shelf = Make("shelf");
    AddScript<Holder>(shelf);
    GameObject* other = Make("other");
    AddScript<Character>(other);
    auto parent = [](GameObject* child, GameObject* to) {
        FrameworkTest::WrapObject(child)->transform()->SetParent(FrameworkTest::WrapObject(to)->transform());
    };
    parent(shelf, copy);
    Item* hat = AddScript<Item>(Make("hat"));
    parent(objects.back(), copy);
    Item* cup = AddScript<Item>(Make("cup"));
    parent(objects.back(), shelf);
    Item* scarf = AddScript<Item>(Make("scarf"));
    parent(objects.back(), other);
    Item* spare = AddScript<Item>(Make("spare"));

    auto collect = [&](bool characterMode) {
        auto* found = Managed::List<Item*>::New();
        for (Item* i : {hat, cup, scarf, spare})
            found->Add(i);
        return CollectExcludingOwner<Item, Character, Holder, NamedSpare>(found, characterMode, FrameworkTest::WrapObject(copy));
    };
    auto* characters = collect(true);
    ASSERT_EQ(characters->GetCount(), 1) << "the copy's hat, the cup on the copy's shelf and the filtered spare are left out";
    EXPECT_EQ(characters->Get(0), scarf);
    auto* holders = collect(false);
    ASSERT_EQ(holders->GetCount(), 2) << "in holder mode the cup's nearest holder is the shelf";
    EXPECT_EQ(holders->Get(0), cup);
    EXPECT_EQ(holders->Get(1), scarf);
}
