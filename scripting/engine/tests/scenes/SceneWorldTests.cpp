// vivov: own unit (its file-scope names clash with other test files in a batch)
// Scenes, asynchronous operations and application calls of the engine API against the engine's
// own scene manager and loading thread: loads by name and index with the scene-loaded event, a
// failed synchronous load, activation held at 0.9, unloads, created scenes and their roots, the
// application's folders, links and the quit question as the player asks it.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/File/FileUtilities.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "platform/managed/Exceptions.h"
#include "platform/managed/InternalCalls.h"
#include "platform/managed/Runtime.h"
#include "scripting/engine/Application.h"
#include "scripting/engine/ApplicationBodies.h"
#include "scripting/engine/GameObject.h"
#include "scripting/engine/SceneManagement.h"
#include "scripting/engine/tests/scenes/SceneWorldSupport.h"

using Managed::String;
using VivovEngine::Application;
using ScriptOperation = VivovEngine::AsyncOperation;
using VivovEngine::SceneManagement::LoadSceneMode;
using ScriptScene = VivovEngine::SceneManagement::Scene;
using VivovEngine::SceneManagement::SceneManager;

namespace
{
std::vector<std::string> g_Events;

void OnSceneLoaded(ScriptScene scene, LoadSceneMode mode)
{
    Managed::String* name = scene.name();
    g_Events.push_back("loaded:" + (name != nullptr ? Managed::ToUTF8(name) : std::string("?")) + ":" +
                       std::to_string(static_cast<int>(mode)));
}

void OnSceneUnloaded(ScriptScene scene)
{
    g_Events.push_back("unloaded:" + std::to_string(scene.handle()));
}

void OnCompleted(ScriptOperation* operation)
{
    g_Events.push_back("completed:" + std::to_string(operation->progress()));
}

class SceneWorldTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_Events.clear();
        SceneManager::sceneLoaded = nullptr;
        SceneManager::sceneUnloaded = nullptr;
        SceneManager::add_sceneLoaded(SceneManager::SceneLoadedCallback::Create(&OnSceneLoaded));
        SceneManager::add_sceneUnloaded(SceneManager::SceneUnloadedCallback::Create(&OnSceneUnloaded));
    }
    void TearDown() override
    {
        // Back to the one initial scene: every scene these tests added is unloaded again.
        RuntimeSceneManager& manager = GetSceneManager();
        SceneWorldFramesUntil([] { return !GetPreloadManager().HasPendingOperations(); });
        for (int i = manager.GetSceneCount() - 1; i > 0; --i)
            manager.UnloadSceneSync(manager.GetSceneAt(i), 0);
        SceneManager::sceneLoaded = nullptr;
        SceneManager::sceneUnloaded = nullptr;
    }

    static std::string NameOf(ScriptScene scene)
    {
        String* name = scene.name();
        return name != nullptr ? Managed::ToUTF8(name) : std::string();
    }
};

std::string ExceptionClassOf(const Managed::ManagedThrow& t)
{
    return t.GetException()->GetClass()->GetFullName();
}
} // namespace

TEST_F(SceneWorldTest, LoadSceneAppendsTheSceneAndSceneLoadedFiresWhenItIsIntegrated)
{
    SceneWorldLogCapture log;
    const ScriptScene active = SceneManager::GetActiveScene();
    ASSERT_TRUE(active.IsValid());
    const int32_t before = SceneManager::sceneCount();

    ScriptScene forest = SceneManager::LoadScene(String::New("Forest"), LoadSceneMode::Additive);
    ASSERT_TRUE(forest.IsValid());
    EXPECT_EQ(SceneManager::sceneCount(), before + 1);
    EXPECT_EQ(forest, SceneManager::GetSceneAt(before));
    EXPECT_EQ(NameOf(forest), "Forest");
    EXPECT_EQ(Managed::ToUTF8(forest.path()), "Assets/Scenes/Forest.vivov");
    EXPECT_EQ(forest.buildIndex(), 1);
    EXPECT_FALSE(forest.isLoaded());
    EXPECT_TRUE(g_Events.empty());

    // A load that must complete next frame is integrated by the next frame's preloading step.
    SceneWorldFrame();
    EXPECT_TRUE(forest.isLoaded());
    EXPECT_EQ(g_Events, (std::vector<std::string>{"loaded:Forest:1"}));
    EXPECT_EQ(SceneManager::GetActiveScene(), active);
    EXPECT_EQ(SceneManager::GetSceneByName(String::New("forest")), forest);
    EXPECT_EQ(SceneManager::GetSceneByPath(String::New("Assets/Scenes/Forest.vivov")), forest);

    // By build index, the same way.
    g_Events.clear();
    ScriptScene beach = SceneManager::LoadScene(2, LoadSceneMode::Additive);
    EXPECT_EQ(NameOf(beach), "Beach");
    SceneWorldFrame();
    EXPECT_EQ(g_Events, (std::vector<std::string>{"loaded:Beach:1"}));
}

TEST_F(SceneWorldTest, FailedSynchronousLoadGivesNoSceneAndLeavesTheListAlone)
{
    SceneWorldLogCapture log;
    const int32_t before = SceneManager::sceneCount();
    const ScriptScene last = SceneManager::GetSceneAt(before - 1);
    ASSERT_TRUE(last.IsValid());

    ScriptScene missing = SceneManager::LoadScene(String::New("Nowhere"), LoadSceneMode::Additive);
    EXPECT_EQ(missing.handle(), 0);
    EXPECT_NE(missing, last);
    EXPECT_FALSE(missing.IsValid());
    EXPECT_EQ(log.Count("Scene 'Nowhere' couldn't be loaded"), 1u);

    EXPECT_EQ(SceneManager::LoadScene(7).handle(), 0);
    EXPECT_EQ(log.Count("Scene with build index: 7 couldn't be loaded"), 1u);
    EXPECT_EQ(SceneManager::LoadSceneAsync(String::New("Nowhere")), nullptr);
    EXPECT_EQ(SceneManager::sceneCount(), before);
    SceneWorldFrame();
    EXPECT_TRUE(g_Events.empty());
}

TEST_F(SceneWorldTest, AsyncLoadIsHeldAtNineTenthsUntilActivationIsAllowed)
{
    SceneWorldLogCapture log;
    ScriptOperation* operation = SceneManager::LoadSceneAsync(String::New("Forest"), LoadSceneMode::Additive);
    ASSERT_NE(operation, nullptr);
    ASSERT_NE(operation->m_Ptr, nullptr);
    operation->set_allowSceneActivation(false);
    EXPECT_FALSE(operation->allowSceneActivation());
    operation->add_completed(ScriptOperation::CompletedCallback::Create(&OnCompleted));

    ASSERT_TRUE(SceneWorldFramesUntil([&] { return operation->progress() >= 0.9f; }));
    for (int i = 0; i < 5; ++i)
        SceneWorldFrame();
    EXPECT_FLOAT_EQ(operation->progress(), 0.9f);
    EXPECT_FALSE(operation->isDone());
    EXPECT_TRUE(g_Events.empty());

    operation->set_allowSceneActivation(true);
    ASSERT_TRUE(SceneWorldFramesUntil([&] { return operation->isDone(); }));
    EXPECT_FLOAT_EQ(operation->progress(), 1.0f);
    // The scene-loaded event first, then the operation's handlers, each once.
    EXPECT_EQ(g_Events, (std::vector<std::string>{"loaded:Forest:1", "completed:" + std::to_string(1.0f)}));
    SceneWorldFrame();
    EXPECT_EQ(g_Events.size(), 2u);
    // A handler added after completion runs at once.
    operation->add_completed(ScriptOperation::CompletedCallback::Create(&OnCompleted));
    EXPECT_EQ(g_Events.size(), 3u);
}

TEST_F(SceneWorldTest, CreatedSceneTakesRootsAndUnloadsWithItsEvent)
{
    SceneWorldLogCapture log;
    ScriptScene created = SceneManager::CreateScene(String::New("Workshop"));
    ASSERT_TRUE(created.IsValid());
    EXPECT_TRUE(created.isLoaded());
    EXPECT_EQ(NameOf(created), "Workshop");
    EXPECT_EQ(created.rootCount(), 0);
    EXPECT_EQ(created.GetRootGameObjects()->GetLength(), 0);

    // Names are unique among the loaded scenes.
    try
    {
        SceneManager::CreateScene(String::New("Workshop"));
        ADD_FAILURE() << "a second scene of the same name was created";
    }
    catch (const Managed::ManagedThrow& t)
    {
        EXPECT_EQ(ExceptionClassOf(t), "System.ArgumentException");
    }

    const char* classes[] = {"Transform", nullptr};
    ::GameObject* bench = CreateNamedGameObjectWithFlags("Bench", true, 0, classes);
    auto* wrapper = static_cast<VivovEngine::GameObject*>(Scripting::ScriptingWrapperFor(bench));
    SceneManager::MoveGameObjectToScene(wrapper, created);
    EXPECT_EQ(created.rootCount(), 1);
    Managed::ArrayOf<VivovEngine::GameObject*> roots = created.GetRootGameObjects();
    ASSERT_EQ(roots->GetLength(), 1);
    EXPECT_EQ((*roots)[0], wrapper);

    const int32_t handle = created.handle();
    EXPECT_TRUE(SceneManager::UnloadScene(created));
    EXPECT_FALSE(created.IsValid());
    EXPECT_EQ(g_Events, (std::vector<std::string>{"unloaded:" + std::to_string(handle)}));
    // Unloading an unknown scene by name fails without an operation.
    EXPECT_FALSE(SceneManager::UnloadScene(String::New("Workshop")));
    EXPECT_EQ(SceneManager::UnloadSceneAsync(String::New("Workshop")), nullptr);
}

TEST_F(SceneWorldTest, AsyncUnloadByBuildIndexCompletesAfterAFrame)
{
    SceneWorldLogCapture log;
    ScriptScene beach = SceneManager::LoadScene(String::New("Beach"), LoadSceneMode::Additive);
    SceneWorldFrame();
    ASSERT_TRUE(beach.isLoaded());
    g_Events.clear();

    ScriptOperation* unload = SceneManager::UnloadSceneAsync(2);
    ASSERT_NE(unload, nullptr);
    unload->add_completed(ScriptOperation::CompletedCallback::Create(&OnCompleted));
    ASSERT_TRUE(SceneWorldFramesUntil([&] { return unload->isDone(); }));
    EXPECT_FALSE(beach.IsValid());
    ASSERT_EQ(g_Events.size(), 2u);
    EXPECT_EQ(g_Events[0], "unloaded:" + std::to_string(beach.handle()));
    EXPECT_EQ(g_Events[1].rfind("completed:", 0), 0u);
}

TEST_F(SceneWorldTest, SceneCallsRefuseInvalidScenes)
{
    SceneWorldLogCapture log;
    ScriptScene none{};
    EXPECT_FALSE(none.IsValid());
    EXPECT_EQ(none.name(), nullptr);
    EXPECT_EQ(none.buildIndex(), -1);
    auto raised = [](auto&& f) {
        try
        {
            f();
        }
        catch (const Managed::ManagedThrow& t)
        {
            return ExceptionClassOf(t);
        }
        return std::string();
    };
    EXPECT_EQ(raised([&] { SceneManager::SetActiveScene(none); }), "System.ArgumentException");
    EXPECT_EQ(raised([&] { SceneManager::GetSceneAt(SceneManager::sceneCount()); }), "System.ArgumentException");
    EXPECT_EQ(raised([&] { SceneManager::MergeScenes(none, SceneManager::GetActiveScene()); }), "System.ArgumentException");
    // The list is cleared before the invalid scene is refused.
    auto* list = Managed::List<VivovEngine::GameObject*>::New(2);
    list->Add(nullptr);
    EXPECT_EQ(raised([&] { none.GetRootGameObjects(list); }), "System.ArgumentException");
    EXPECT_EQ(list->GetCount(), 0);
}

// ---- application ---------------------------------------------------------------------------------

namespace
{
std::vector<std::string> g_Opened;
void RecordLink(const char* url)
{
    g_Opened.emplace_back(url);
}

std::vector<std::string> g_Asked;
bool AnswerYes()
{
    g_Asked.push_back("yes");
    return true;
}
bool AnswerNo()
{
    g_Asked.push_back("no");
    return false;
}
bool AnswerLate()
{
    g_Asked.push_back("late");
    return true;
}
} // namespace

TEST(SceneWorldApplication, FoldersPlatformAndLinksComeFromThePlayer)
{
    SceneWorldLogCapture log;
    EXPECT_EQ(Managed::ToUTF8(Application::dataPath()), std::string(GetDataFolder().c_str()));
    EXPECT_EQ(Managed::ToUTF8(Application::streamingAssetsPath()), std::string(GetStreamingAssetsFolder().c_str()));
    EXPECT_EQ(Managed::ToUTF8(Application::persistentDataPath()), std::string(GetPersistentDataFolder().c_str()));
    EXPECT_EQ(Managed::ToUTF8(Application::temporaryCachePath()), std::string(GetTemporaryCacheFolder().c_str()));
    EXPECT_EQ(Application::platform(), 8);
    EXPECT_TRUE(Application::isMobilePlatform());
    Application::set_targetFrameRate(30);
    EXPECT_EQ(Application::targetFrameRate(), 30);

    // Without a host handler a link is only reported; with one it goes there unchanged.
    VivovEngine::SetApplicationOpenURLHandler(nullptr);
    Application::OpenURL(String::New("https://example.org/a b"));
    EXPECT_EQ(log.Count("the link is not opened"), 1u);
    VivovEngine::SetApplicationOpenURLHandler(&RecordLink);
    Application::OpenURL(String::New("https://example.org/a b"));
    Application::OpenURL(nullptr);
    EXPECT_EQ(g_Opened, (std::vector<std::string>{"https://example.org/a b"}));
    EXPECT_EQ(log.Count("empty link"), 1u);
    VivovEngine::SetApplicationOpenURLHandler(nullptr);
}

TEST(SceneWorldApplication, PlayerQuitQuestionStopsAtTheFirstScriptThatSaysNo)
{
    SceneWorldLogCapture log;
    PlayerApplicationScriptHooks& hooks = GetPlayerApplicationScriptHooks();
    ASSERT_NE(hooks.wantsToQuit, nullptr);
    Application::wantsToQuit = nullptr;
    g_Asked.clear();
    EXPECT_TRUE(hooks.wantsToQuit());

    Managed::EventAdd(Application::wantsToQuit, Application::WantsToQuitCallback::Create(&AnswerYes));
    Managed::EventAdd(Application::wantsToQuit, Application::WantsToQuitCallback::Create(&AnswerNo));
    Managed::EventAdd(Application::wantsToQuit, Application::WantsToQuitCallback::Create(&AnswerLate));
    // The player asks only while a script manager exists; it asks through the hook.
    EXPECT_FALSE(hooks.wantsToQuit());
    EXPECT_EQ(g_Asked, (std::vector<std::string>{"yes", "no"}));
    Application::wantsToQuit = nullptr;
}

namespace
{
void OnFocus(bool focused)
{
    g_Asked.push_back(focused ? "focus:true" : "focus:false");
}
void OnLowMemory()
{
    g_Asked.push_back("low-memory");
}
void OnQuitting()
{
    g_Asked.push_back("quitting");
}
} // namespace

TEST(SceneWorldApplication, PlayerEventsReachTheApplicationHandlers)
{
    SceneWorldLogCapture log;
    PlayerApplicationScriptHooks& hooks = GetPlayerApplicationScriptHooks();
    ASSERT_NE(hooks.focusChanged, nullptr);
    ASSERT_NE(hooks.lowMemory, nullptr);
    ASSERT_NE(hooks.applicationQuit, nullptr);
    ASSERT_NE(hooks.scriptCallsSuppressed, nullptr);
    g_Asked.clear();
    Application::focusChanged = nullptr;
    Application::lowMemory = nullptr;
    Application::quitting = nullptr;
    // Without handlers nothing happens.
    hooks.focusChanged(true);
    hooks.lowMemory();
    hooks.applicationQuit();
    EXPECT_TRUE(g_Asked.empty());

    Managed::EventAdd(Application::focusChanged, Application::FocusCallback::Create(&OnFocus));
    Managed::EventAdd(Application::lowMemory, Application::LowMemoryCallback::Create(&OnLowMemory));
    Managed::EventAdd(Application::quitting, Application::QuittingCallback::Create(&OnQuitting));
    hooks.focusChanged(false);
    hooks.lowMemory();
    hooks.applicationQuit();
    EXPECT_EQ(g_Asked, (std::vector<std::string>{"focus:false", "low-memory", "quitting"}));
    Application::focusChanged = nullptr;
    Application::lowMemory = nullptr;
    Application::quitting = nullptr;
}

namespace
{
std::atomic<int> g_OperationsDestroyed{0};
std::atomic<bool> g_DestroyedOnMainThread{false};

class CountedOperation : public PreloadManagerOperation
{
public:
    explicit CountedOperation(MemLabelId label) : PreloadManagerOperation(label) {}
    ~CountedOperation() override
    {
        g_DestroyedOnMainThread = Managed::IsMainThread();
        ++g_OperationsDestroyed;
    }
    void Perform() override {}
};
} // namespace

TEST_F(SceneWorldTest, OperationsDroppedByTheCollectorThreadAreReleasedOnTheMainThread)
{
    SceneWorldLogCapture log;
    g_OperationsDestroyed = 0;
    auto* op = VIVOV_NEW(CountedOperation, kMemTempAlloc, kMemTempAlloc);
    using DestroyFn = void (*)(void*);
    auto destroy = reinterpret_cast<DestroyFn>(const_cast<void*>(Managed::ResolveInternalCall("VivovEngine.AsyncOperation::InternalDestroy")));
    ASSERT_NE(destroy, nullptr);
    std::thread finalizer([&] {
        Managed::ThreadAttachScope attach;
        destroy(op);
    });
    finalizer.join();
    EXPECT_EQ(g_OperationsDestroyed.load(), 0);

    // The next operation the main thread starts releases it.
    ScriptOperation* next = SceneManager::LoadSceneAsync(String::New("Forest"), LoadSceneMode::Additive);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(g_OperationsDestroyed.load(), 1);
    EXPECT_TRUE(g_DestroyedOnMainThread.load());
    // On the main thread the release is immediate; a null pointer is ignored.
    destroy(nullptr);
    ASSERT_TRUE(SceneWorldFramesUntil([&] { return next->isDone(); }));
}

TEST_F(SceneWorldTest, SingleModeLoadReplacesTheLoadedScenesAndTheirObjects)
{
    SceneWorldLogCapture log;
    const ScriptScene before = SceneManager::GetActiveScene();
    const char* classes[] = {"Transform", nullptr};
    ::GameObject* old = CreateNamedGameObjectWithFlags("Old", true, 0, classes);
    const int32_t oldID = old->GetInstanceID();
    EXPECT_EQ(before.rootCount() > 0, true);

    ScriptScene main = SceneManager::LoadScene(String::New("Main"));
    EXPECT_EQ(NameOf(main), "Main");
    ASSERT_TRUE(SceneWorldFramesUntil([&] { return main.isLoaded(); }));
    SceneWorldFramesUntil([] { return !GetPreloadManager().HasPendingOperations(); });

    EXPECT_EQ(SceneManager::GetActiveScene(), main);
    EXPECT_EQ(SceneManager::sceneCount(), 1);
    EXPECT_FALSE(before.IsValid());
    EXPECT_EQ(InstanceIDMap::Find(oldID), nullptr);
    ASSERT_FALSE(g_Events.empty());
    EXPECT_EQ(g_Events.back(), "loaded:Main:0");
    EXPECT_NE(std::find(g_Events.begin(), g_Events.end(), "unloaded:" + std::to_string(before.handle())), g_Events.end());
}

namespace
{
void ThrowingHandler(ScriptOperation*)
{
    g_Events.push_back("throwing");
    Managed::RaiseArgument("the completion handler failed");
}
} // namespace

TEST_F(SceneWorldTest, ACompletionHandlerThatThrowsIsLoggedAndTheListIsKept)
{
    SceneWorldLogCapture log;
    ScriptOperation* operation = SceneManager::LoadSceneAsync(String::New("Beach"), LoadSceneMode::Additive);
    ASSERT_NE(operation, nullptr);
    operation->add_completed(ScriptOperation::CompletedCallback::Create(&ThrowingHandler));
    operation->add_completed(ScriptOperation::CompletedCallback::Create(&OnCompleted));
    ASSERT_TRUE(SceneWorldFramesUntil([&] { return operation->isDone(); }));
    // The scene still loaded; the exception ended the handler list and reached the engine's log.
    EXPECT_EQ(g_Events, (std::vector<std::string>{"loaded:Beach:1", "throwing"}));
    // Logged as a script exception (the exception's text is the bridge's to extract).
    size_t exceptions = 0;
    for (const SceneWorldLogEntry& e : log.Entries())
        exceptions += (e.mode & 0x20000u) != 0 ? 1 : 0;
    EXPECT_EQ(exceptions, 1u);
    EXPECT_NE(operation->m_completeCallback, nullptr);
}
