#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/ComponentRequirements.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerLoopCallbacks.h"
#include "Runtime/Misc/tests/player/PlayerTestSupport.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/PreloadManager/UnusedAssets.h"
#include "Runtime/SceneManager/LoadSceneOperation.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Time/RealtimeClock.h"
#include "Runtime/Time/TimeManager.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "serialization/PersistentManager.h"

namespace
{
std::vector<std::string> g_Console;
bool CaptureConsole(int32_t, const char* format, va_list args)
{
    char buffer[4096];
    va_list copy;
    va_copy(copy, args);
    std::vsnprintf(buffer, sizeof buffer, format, copy);
    va_end(copy);
    g_Console.emplace_back(buffer);
    return false;
}

bool ConsoleHas(const std::string& text)
{
    for (const std::string& line : g_Console)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

std::vector<std::string> g_Order;
void Begin() { g_Order.push_back("begin"); }
void Middle() { g_Order.push_back("middle"); }
void End() { g_Order.push_back("end"); }

int CountObjects(const TypeRecord& type)
{
    dynamic_array<Object*> found(kMemTempAlloc);
    Object::FindObjectsOfType(&type, found);
    return static_cast<int>(found.size());
}

void Step(int frames, double secondsPerFrame)
{
    for (int i = 0; i < frames; ++i)
    {
        AdvanceVirtualClock(secondsPerFrame);
        PlayerLoop();
    }
}
} // namespace

// The whole life of an in-process player over an app folder made by the serialized-file writer: the
// runtime, the engine without and with graphics (the null device stands in for a real back end), the
// first level, frames, scene loads, unused-asset collection and the ordered shutdown.
TEST(PlayerRun, StartRunLoadScenesAndShutDown)
{
    const std::string app = MakeTempFolder("run");
    AppFolderSpec spec;
    spec.level0Objects = 4;
    spec.level1Objects = 3;
    ASSERT_TRUE(WriteAppFolder(app, spec));
    const core::string data = (app + "/Data").c_str();

    SetConsoleHook(&CaptureConsole);
    InstallVirtualClock();
    TestScriptBehaviour::ResetCounters();
    InitializePlayerRuntime();
    InitializePlayerRuntime(); // a second call does nothing
    ASSERT_TRUE(IsPlayerRuntimeStarted());
    BindPlayerTestClasses();

    ASSERT_TRUE(PlayerInitEngineNoGraphics(data, app.c_str()));
    EXPECT_FALSE(ConsoleHas("data.vivov3d"));
    ASSERT_NE(nullptr, InitializeNullGfxDeviceTestDouble());
    ASSERT_TRUE(PlayerInitEngineGraphics());
    EXPECT_TRUE(ConsoleHas("Initialize engine version: 9.4.30f1 (5e1f0b7c9a24)"));
    ASSERT_NE(nullptr, GetTimeManagerPtr());

    // The first level, synchronously: its behaviours are awake when the call returns.
    EXPECT_EQ(nullptr, PlayerLoadFirstLevel(false));
    EXPECT_EQ(4, TestScriptBehaviour::s_Awake.load());
    RuntimeSceneManager& scenes = GetSceneManager();
    RuntimeScene* first = scenes.GetActiveScene();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(0, first->GetBuildIndex());
    EXPECT_EQ(core::string("Main"), first->GetName());
    EXPECT_EQ(4u, first->GetRootCount());
    EXPECT_EQ(1, scenes.GetSceneCount()); // the initial empty scene was replaced

    // Frames: Start once, Update every frame, FixedUpdate as often as the 0.02 s fixed clock needs.
    GetPlayerFrameFlags().renderThisFrame = true;
    Step(1, 0.0);
    Step(10, 0.05);
    EXPECT_EQ(4, TestScriptBehaviour::s_Start.load());
    EXPECT_EQ(4 * 11, TestScriptBehaviour::s_Update.load());
    // Every fixed step of the clock ran each behaviour once: the first step after the reset at time 0,
    // then one per 0.02 s of frame time.
    const TimeManager& time = *GetTimeManagerPtr();
    const int fixedSteps = static_cast<int>(time.GetFixedTime().curFrameTime / 0.02 + 0.5) + 1;
    EXPECT_GE(fixedSteps, 20);
    EXPECT_LE(time.GetFixedTime().curFrameTime, time.GetDynamicTime().curFrameTime);
    EXPECT_EQ(4 * fixedSteps, TestScriptBehaviour::s_FixedUpdate.load());
    EXPECT_GT(GetGfxDevice().GetPresentCount(), 0u);

    // An additive asynchronous load is held at 0.9 while activation is off.
    LoadSceneParameters additive;
    additive.loadMode = LoadSceneParameters::kAdditive;
    LoadSceneOperation* op = scenes.LoadSceneAsyncByNameOrIndex("Second", -1, additive);
    ASSERT_NE(nullptr, op);
    op->SetAllowSceneActivation(false);
    for (int i = 0; i < 200 && op->GetProgress() < 0.9f; ++i)
    {
        Thread::Sleep(0.002);
        Step(1, 0.016);
    }
    Step(3, 0.016);
    EXPECT_FLOAT_EQ(0.9f, op->GetProgress());
    EXPECT_FALSE(op->IsDone());
    op->SetAllowSceneActivation(true);
    for (int i = 0; i < 10 && !op->IsDone(); ++i)
        Step(1, 0.016);
    EXPECT_TRUE(op->IsDone());
    EXPECT_FLOAT_EQ(1.0f, op->GetProgress());
    op->Release();
    EXPECT_EQ(2, scenes.GetSceneCount());
    EXPECT_EQ(first, scenes.GetActiveScene());
    EXPECT_EQ(7, TestScriptBehaviour::s_Awake.load());
    RuntimeScene* second = scenes.GetSceneByName("second");
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(3u, second->GetRootCount());

    // A single-mode load destroys the old roots but keeps what was marked to survive.
    dynamic_array<Transform*> roots(kMemTempAlloc);
    first->GetRoots(roots);
    ASSERT_FALSE(roots.empty());
    GameObject* kept = roots[0]->GetGameObject();
    const int32_t keptID = kept->GetInstanceID();
    EXPECT_TRUE(scenes.DontDestroyOnLoad(kept));
    EXPECT_EQ(3u, first->GetRootCount());
    TestRuntimeAsset* unusedAsset = static_cast<TestRuntimeAsset*>(
        Object::Produce(&NativeType::Flare, &NativeType::Flare, 0, kMemBaseObject, kCreateObjectDefault));
    TestRuntimeAsset* heldAsset = static_cast<TestRuntimeAsset*>(
        Object::Produce(&NativeType::Flare, &NativeType::Flare, 0, kMemBaseObject, kCreateObjectDefault));
    const int32_t unusedID = unusedAsset->GetInstanceID();
    const int32_t heldID = heldAsset->GetInstanceID();
    AddAssetReference(heldID);

    LoadSceneParameters single;
    op = scenes.LoadSceneAsyncByNameOrIndex("", 0, single);
    ASSERT_NE(nullptr, op);
    for (int i = 0; i < 400 && !op->IsDone(); ++i)
    {
        Thread::Sleep(0.002);
        Step(1, 0.016);
    }
    ASSERT_TRUE(op->IsDone());
    op->Release();
    // The unused-asset unload queued behind the single-mode load.
    for (int i = 0; i < 100 && GetPreloadManager().HasPendingOperations(); ++i)
    {
        Thread::Sleep(0.002);
        Step(1, 0.016);
    }
    WaitForBatchDeletes();
    EXPECT_EQ(1, scenes.GetSceneCount());
    EXPECT_EQ(4u, scenes.GetActiveScene()->GetRootCount());
    EXPECT_NE(nullptr, InstanceIDMap::Find(keptID));
    EXPECT_EQ(0u, kept->GetHideFlags() & 4u);
    EXPECT_EQ(1u, scenes.GetDontDestroyOnLoadScene().GetRootCount());
    EXPECT_EQ(4 + 1, CountObjects(NativeType::GameObject));
    // The unload behind a scene load keeps runtime-created assets (they count as roots there).
    EXPECT_TRUE(ConsoleHas("unused Assets to reduce memory usage. Loaded Objects now:"));
    EXPECT_NE(nullptr, InstanceIDMap::Find(unusedID));
    // A full collection removes an unused runtime asset; a held one survives until its reference is
    // released.
    CollectUnusedAssets(false);
    WaitForBatchDeletes();
    EXPECT_EQ(nullptr, InstanceIDMap::Find(unusedID));
    EXPECT_NE(nullptr, InstanceIDMap::Find(heldID));
    EXPECT_NE(nullptr, InstanceIDMap::Find(keptID)); // scene objects are never collected
    ReleaseAssetReference(heldID);
    CollectUnusedAssets(false);
    WaitForBatchDeletes();
    EXPECT_EQ(nullptr, InstanceIDMap::Find(heldID));

    // Built-in resources are looked up by class and name; this app folder has no built-in file.
    EXPECT_EQ(48u, GetBuiltinResourceManager().GetEntries().size());
    EXPECT_EQ(nullptr, GetBuiltinResourceManager().GetResource(&NativeType::Mesh, "Arial.ttf"));
    EXPECT_EQ(nullptr, GetBuiltinResourceManager().GetResource(&NativeType::Texture, "Soft.psd"));
    ASSERT_NE(nullptr, GetResourceManagerPtr()); // stored with the global managers
    ResourceManager::Range found = GetResourceManagerPtr()->FindResources("Sounds/Beep");
    ASSERT_EQ(1, std::distance(found.first, found.second));
    dynamic_array<int32_t> closure(kMemTempAlloc);
    GetResourceManagerPtr()->CollectDependencies(found.first->second.GetInstanceID(), closure);
    EXPECT_EQ(1u, closure.size());

    // Errors of scene resolution.
    EXPECT_EQ(nullptr, scenes.LoadSceneAsyncByNameOrIndex("", 5, single));
    EXPECT_EQ(nullptr, scenes.LoadSceneAsyncByNameOrIndex("Nowhere", -1, single));

    // A script that refuses the quit keeps the player running, unless the quit is forced.
    PlayerApplicationScriptHooks& scriptHooks = GetPlayerApplicationScriptHooks();
    scriptHooks.wantsToQuit = []() { return false; };
    scriptHooks.scriptCallsSuppressed = []() { return false; };
    EXPECT_FALSE(PlayerCleanup(false));
    EXPECT_EQ(kPlayerRunning, GetPlayerState());
    EXPECT_NE(nullptr, GetPreloadManagerPtr());
    Step(1, 0.016);

    // Shutdown: objects in order, every thread ended.
    GlobalCallbacks& globals = GetGlobalCallbacks();
    globals.destroyAllObjectsBegin.Register(&Begin);
    globals.destroyAllObjectsMiddle.Register(&Middle);
    globals.destroyAllObjectsEnd.Register(&End);
    EXPECT_TRUE(PlayerCleanup(true));
    EXPECT_EQ((std::vector<std::string>{"begin", "middle", "end"}), g_Order);
    globals.destroyAllObjectsBegin.Unregister(&Begin);
    globals.destroyAllObjectsMiddle.Unregister(&Middle);
    globals.destroyAllObjectsEnd.Unregister(&End);
    EXPECT_EQ(0u, Object::GetLoadedObjectCount());
    EXPECT_EQ(nullptr, GetPreloadManagerPtr());
    EXPECT_FALSE(IsBatchDeleteThreadRunning());
    EXPECT_EQ(nullptr, GetGlobalJobBatch());
    scriptHooks = PlayerApplicationScriptHooks();
    DestroyGfxDevice();
    CleanupPlayerRuntime();
    EXPECT_FALSE(IsPlayerRuntimeStarted());
    CleanupPlayerRuntime(); // without a start: nothing
    SetConsoleHook(nullptr);
    SetRealtimeClockFunc(nullptr);
}

// Without "globalgamemanagers" the start fails with the data folder (not the file) in its line.
TEST(PlayerRunDeathTest, MissingGlobalGameManagersFailsWithTheDataFolder)
{
    const std::string app = MakeTempFolder("missing");
    AppFolderSpec spec;
    spec.writeGlobalManagers = false;
    ASSERT_TRUE(WriteAppFolder(app, spec));
    const std::string data = app + "/Data";
    EXPECT_EXIT(
        {
            SetConsoleHook(&CaptureConsole);
            InitializePlayerRuntime();
            bool started = PlayerInitEngineNoGraphics(data.c_str(), app.c_str());
            std::string expected = "No GlobalGameManagers file was found at " + data + ", quitting player!\n";
            bool exact = !g_Console.empty() && g_Console.back() == expected;
            std::fprintf(stderr, "%s", g_Console.empty() ? "(nothing)" : g_Console.back().c_str());
            std::exit(!started && exact ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "No GlobalGameManagers file was found at .*/Data, quitting player!");
}

// A settings file whose build settings are missing names the class and its internal index.
TEST(PlayerRunDeathTest, MissingBuildSettingsNamesTheClassAndSlot)
{
    const std::string app = MakeTempFolder("nobuild");
    AppFolderSpec spec;
    spec.omitBuildSettings = true;
    ASSERT_TRUE(WriteAppFolder(app, spec));
    const std::string data = app + "/Data";
    EXPECT_EXIT(
        {
            SetConsoleHook(&CaptureConsole);
            InitializePlayerRuntime();
            BindPlayerTestClasses();
            bool started = PlayerInitEngineNoGraphics(data.c_str(), app.c_str());
            std::fprintf(stderr, "%s", g_Console.empty() ? "(nothing)" : g_Console.back().c_str());
            std::exit(started ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "PlayerInitEngineNoGraphics settings: Failed to load BuildSettings \\(internal index #10\\)");
}

// The component rules of this build's start-up: requirements from the module records, conflicts and
// the classes that may appear several times.
TEST(PlayerRunDeathTest, ComponentRequirementTablesAfterStartUp)
{
    EXPECT_EXIT(
        {
            InitializePlayerRuntime();
            BindPlayerTestClasses();
            InitializeEngine();
            ComponentRequirements& tables = GetComponentRequirementTables();
            auto has = [](const ComponentRequirements::TypeSet& set, const TypeRecord* t) {
                return std::find(set.begin(), set.end(), t) != set.end();
            };
            int failures = 0;
            failures += !has(tables.GetRequiredComponentClasses(&NativeType::Light), &NativeType::Transform);
            failures += !has(tables.GetRequiredComponentClasses(&NativeType::FlareLayer), &NativeType::Camera);
            failures += !has(tables.GetConflictingComponentClasses(&NativeType::SpriteRenderer), &NativeType::MeshRenderer);
            failures += !has(tables.GetConflictingComponentClasses(&NativeType::BoxCollider), &NativeType::Rigidbody2D);
            failures += has(tables.GetConflictingComponentClasses(&NativeType::Rigidbody), &NativeType::Effector2D);
            failures += !has(tables.GetConflictingComponentClasses(&NativeType::Effector2D), &NativeType::Rigidbody);
            failures += !tables.AllowsMultipleComponentInstances(&NativeType::AudioSource);
            failures += tables.AllowsMultipleComponentInstances(&NativeType::Light);
            failures += !tables.GetRequiredComponentClasses(&NativeType::Transform).empty();
            std::fprintf(stderr, "failures %d\n", failures);
            std::exit(failures == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "failures 0");
}
