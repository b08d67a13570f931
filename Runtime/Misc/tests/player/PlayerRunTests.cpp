// vivov: own unit (its file-scope names clash with other test files in a batch)
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <dirent.h>
#include <cstring>
#include <mutex>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/DestroyObjects.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BuiltinResourceScripting.h"
#include "Runtime/Misc/ComponentRequirements.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerLoopCallbacks.h"
#include "Runtime/Misc/tests/player/PlayerTestSupport.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/PreloadManager/AsyncOperation.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/InternalCallBodies.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/PreloadManager/UnusedAssets.h"
#include "Runtime/SceneManager/LoadSceneOperation.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Time/RealtimeClock.h"
#include "Runtime/Time/TimeManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "serialization/PersistentManager.h"
#include "platform/managed/Runtime.h"

namespace
{
// The loading thread prints too, while the main thread does: captures take this lock.
std::mutex g_CaptureMutex;
std::vector<std::string> g_Console;
bool CaptureConsole(int32_t, const char* format, va_list args)
{
    char buffer[4096];
    va_list copy;
    va_copy(copy, args);
    std::vsnprintf(buffer, sizeof buffer, format, copy);
    va_end(copy);
    std::lock_guard<std::mutex> lock(g_CaptureMutex);
    g_Console.emplace_back(buffer);
    return false;
}

bool ConsoleHas(const std::string& text)
{
    std::lock_guard<std::mutex> lock(g_CaptureMutex);
    for (const std::string& line : g_Console)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

int CountObjects(const TypeRecord& type);
int CountManagers()
{
    int n = 0;
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
        n += GetManagerPtrFromContext(slot) != nullptr ? 1 : 0;
    return n;
}

// What is left at each milestone of the shutdown's destruction: game objects, runtime assets,
// managers.
std::vector<std::string> g_Order;
std::string Snapshot(const char* milestone)
{
    return std::string(milestone) + " objects " + std::to_string(CountObjects(NativeType::GameObject)) + " assets " +
           std::to_string(CountObjects(NativeType::Flare)) + " managers " + std::to_string(CountManagers() > 0 ? 1 : 0);
}
void Begin() { g_Order.push_back(Snapshot("begin")); }
void Middle() { g_Order.push_back(Snapshot("middle")); }
void End() { g_Order.push_back(Snapshot("end")); }

// The names of this process's threads (without the script runtime's).
std::vector<std::string> ThreadNames()
{
    std::vector<std::string> names;
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr)
        return names;
    while (dirent* entry = readdir(dir))
    {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        // The script runtime's collector threads belong to the script runtime, which the host
        // starts and ends, not the player.
        if (name.compare(0, 2, "GC") != 0)
            names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

bool HasThread(const std::vector<std::string>& names, const std::string& prefix)
{
    for (const std::string& n : names)
        if (n.compare(0, prefix.size(), prefix) == 0)
            return true;
    return false;
}

// An operation with nothing to do.
class TestOperation : public PreloadManagerOperation
{
public:
    explicit TestOperation(MemLabelId label) : PreloadManagerOperation(label) {}
    void Perform() override {}
};

std::vector<std::string> g_Logged;
void CaptureLog(const LogEntryData& entry)
{
    std::lock_guard<std::mutex> lock(g_CaptureMutex);
    g_Logged.push_back(entry.message);
}

std::vector<std::string> g_Notes;
void Note(const std::string& text) { g_Notes.push_back(text); }
void NotePause(bool paused) { Note(paused ? "paused 1" : "paused 0"); }
std::vector<std::string> TakeNotes()
{
    std::vector<std::string> notes;
    notes.swap(g_Notes);
    return notes;
}
void NoteActiveSceneChanged(RuntimeScene* previous, RuntimeScene* next)
{
    Note("active " + std::string(previous != nullptr ? previous->GetName().c_str() : "(none)") + " -> " +
         (next != nullptr ? next->GetName().c_str() : "(none)") + " with " + std::to_string(CountObjects(NativeType::GameObject)) +
         " objects");
}
void NoteSceneUnloaded(int32_t)
{
    Note("unloaded with " + std::to_string(CountObjects(NativeType::GameObject)) + " objects");
}

CallbackArray<bool>& globalsPauseChanged() { return GetGlobalCallbacks().pauseChanged; }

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

    const std::vector<std::string> threadsBefore = ThreadNames();
    SetConsoleHook(&CaptureConsole);
    InstallVirtualClock();
    LevelScriptCounters::Reset();
    InitializePlayerRuntime();
    InitializePlayerRuntime(); // a second call does nothing
    ASSERT_TRUE(IsPlayerRuntimeStarted());
    // The host starts the script runtime between the runtime and the engine.
    StartTestScriptRuntime();
    BindPlayerTestClasses();

    ASSERT_TRUE(PlayerInitEngineNoGraphics(data, app.c_str()));
    EXPECT_FALSE(ConsoleHas("data.vivov3d"));
    ASSERT_NE(nullptr, InitializeNullGfxDeviceTestDouble());
    ASSERT_TRUE(PlayerInitEngineGraphics());
    EXPECT_TRUE(ConsoleHas("Initialize engine version: 9.4.30f1 (5e1f0b7c9a24)"));
    ASSERT_NE(nullptr, GetTimeManagerPtr());

    // The first level, synchronously: its behaviours are awake when the call returns.
    EXPECT_EQ(nullptr, PlayerLoadFirstLevel(false));
    EXPECT_EQ(4, LevelScriptCounters::awake.load());
    EXPECT_EQ(0, LevelScriptCounters::start.load());
    // The level's behaviours are script components bound through the script asset of its shared
    // assets.
    dynamic_array<MonoBehaviour*> behaviours(kMemTempAlloc);
    Object::FindObjectsOfType(behaviours);
    ASSERT_EQ(4u, behaviours.size());
    for (MonoBehaviour* b : behaviours)
    {
        EXPECT_EQ(DefineLevelScriptClass(), b->GetClass());
        MonoScript* script = dynamic_cast<MonoScript*>(InstanceIDMap::Find(b->GetScriptInstanceID()));
        ASSERT_NE(nullptr, script);
        EXPECT_TRUE(script->IsPersistent());
        EXPECT_EQ(core::string("Tests.LevelScript"), script->GetScriptFullClassName());
    }
    RuntimeSceneManager& scenes = GetSceneManager();
    RuntimeScene* first = scenes.GetActiveScene();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(0, first->GetBuildIndex());
    EXPECT_EQ(core::string("Main"), first->GetName());
    EXPECT_EQ(4u, first->GetRootCount());
    EXPECT_EQ(1, scenes.GetSceneCount()); // the initial empty scene was replaced
    // Scene names hold no folder: the bare name matches in any letter case, a path does not.
    EXPECT_EQ(first, scenes.GetSceneByName("mAIN"));
    EXPECT_EQ(nullptr, scenes.GetSceneByName("Scenes/Main"));
    // The only loaded scene cannot be unloaded; a child cannot be kept across loads on its own.
    g_Logged.clear();
    SetLogEntryHook(&CaptureLog);
    EXPECT_FALSE(scenes.UnloadSceneSync(first, 0));
    EXPECT_TRUE(first->IsLoaded());
    const char* classes[] = {"Transform", nullptr};
    GameObject* child = CreateNamedGameObject("child", classes);
    dynamic_array<Transform*> firstRoots(kMemTempAlloc);
    first->GetRoots(firstRoots);
    ASSERT_FALSE(firstRoots.empty());
    child->QueryTransform()->SetParent(firstRoots[0]);
    EXPECT_FALSE(scenes.DontDestroyOnLoad(child));
    DestroyWithoutChecks(child);
    SetLogEntryHook(nullptr);
    EXPECT_EQ((std::vector<std::string>{"Unloading the last loaded scene Assets/Scenes/Main.vivov(build index: 0), is not "
                                        "supported. Please use SceneManager.LoadScene()/EditorSceneManager.OpenScene() to "
                                        "switch to another scene.",
                                        "DontDestroyOnLoad only work for root GameObjects or components on root GameObjects."}),
              g_Logged);
    EXPECT_EQ(4u, first->GetRootCount());

    // Frames: Start once, Update every frame, FixedUpdate as often as the 0.02 s fixed clock needs.
    GetPlayerFrameFlags().renderThisFrame = true;
    Step(1, 0.0);
    Step(10, 0.05);
    EXPECT_EQ(4, LevelScriptCounters::start.load());
    EXPECT_EQ(4 * 11, LevelScriptCounters::update.load());
    // FixedUpdate ran once per fixed step the frame clock called for: the first step after the reset
    // at time 0, then one per 0.02 s of frame time, so the fixed clock ends within one step behind
    // the frame time.
    const TimeManager& time = *GetTimeManagerPtr();
    const double frameTime = time.GetDynamicTime().curFrameTime;
    const int fixedSteps = 1 + static_cast<int>(frameTime / 0.02 + 1e-6);
    EXPECT_GE(fixedSteps, 20);
    EXPECT_EQ(4 * fixedSteps, LevelScriptCounters::fixedUpdate.load());
    EXPECT_LE(time.GetFixedTime().curFrameTime, frameTime);
    EXPECT_GT(time.GetFixedTime().curFrameTime + 0.02, frameTime);
    // A long frame advances the frame time by at most the maximum allowed step, which bounds the
    // fixed steps it runs.
    const int fixedBefore = LevelScriptCounters::fixedUpdate.load();
    Step(1, 2.0);
    const double longFrame = time.GetDynamicTime().curFrameTime - frameTime;
    EXPECT_NEAR(time.GetMaximumDeltaTime(), longFrame, 1e-4);
    const int longSteps = (LevelScriptCounters::fixedUpdate.load() - fixedBefore) / 4;
    EXPECT_GE(longSteps, static_cast<int>(longFrame / 0.02) - 1);
    EXPECT_LE(longSteps, static_cast<int>(longFrame / 0.02) + 1);
    EXPECT_GT(GetGfxDevice().GetPresentCount(), 0u);

    // The loading thread makes the script instances of the behaviours it reads: it works attached
    // to the managed runtime (the collector sees its stack).
    static std::atomic<int> s_LoadingThreadAttached{-1};
    auto recordAttached = [] { s_LoadingThreadAttached = Managed::IsCurrentThreadAttached() ? 1 : 0; };
    GetGlobalCallbacks().preloadThreadTick.Register(recordAttached);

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
    EXPECT_EQ(7, LevelScriptCounters::awake.load());
    GetGlobalCallbacks().preloadThreadTick.Unregister(recordAttached);
    EXPECT_EQ(1, s_LoadingThreadAttached.load());
    // Neither the player's first scene nor an additive load sends "OnLevelWasLoaded".
    EXPECT_EQ(0, LevelScriptCounters::levelWasLoaded.load());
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
    // Whatever class the flare type is built as, only the objects' IDs are used here.
    Object* unusedAsset = Object::Produce(&NativeType::Flare, &NativeType::Flare, 0, kMemBaseObject, kCreateObjectDefault);
    Object* heldAsset = Object::Produce(&NativeType::Flare, &NativeType::Flare, 0, kMemBaseObject, kCreateObjectDefault);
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
    // The scene's four, the kept one, and the renderers' hidden identity transform.
    EXPECT_EQ(4 + 1 + 1, CountObjects(NativeType::GameObject));
    // A single-mode load sends it, with the build index, to every active game object: the new
    // level's and the kept one.
    EXPECT_EQ(5, LevelScriptCounters::levelWasLoaded.load());
    EXPECT_EQ(0, LevelScriptCounters::lastLevel.load());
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
    // An asset held only by a field of a script (a private one, which no serialization sees) is
    // used while the field holds it.
    {
        dynamic_array<Object*> behaviours(kMemTempAlloc);
        Object::FindObjectsOfType(&NativeType::MonoBehaviour, behaviours, true);
        MonoBehaviour* holder = nullptr;
        for (Object* o : behaviours)
            if (static_cast<MonoBehaviour*>(o)->GetInstance() != nullptr)
                holder = static_cast<MonoBehaviour*>(o);
        ASSERT_NE(nullptr, holder);
        Object* scriptHeld = Object::Produce(&NativeType::Flare, &NativeType::Flare, 0, kMemBaseObject, kCreateObjectDefault);
        const int32_t scriptHeldID = scriptHeld->GetInstanceID();
        SetLevelScriptHeldObject(holder->GetInstance(), Scripting::ScriptingWrapperFor(scriptHeld));
        CollectUnusedAssets(false);
        WaitForBatchDeletes();
        EXPECT_EQ(scriptHeld, InstanceIDMap::Find(scriptHeldID));
        SetLevelScriptHeldObject(holder->GetInstance(), nullptr);
        CollectUnusedAssets(false);
        WaitForBatchDeletes();
        EXPECT_EQ(nullptr, InstanceIDMap::Find(scriptHeldID));
    }
    // An asset marked keep-loaded (hide flags 32) survives every collection.
    Object* keepLoaded = Object::Produce(&NativeType::Flare, &NativeType::Flare, 0, kMemBaseObject, kCreateObjectDefault);
    const int32_t keepLoadedID = keepLoaded->GetInstanceID();
    keepLoaded->SetHideFlags(32);
    CollectUnusedAssets(false);
    CollectUnusedAssets(false);
    WaitForBatchDeletes();
    ASSERT_EQ(keepLoaded, InstanceIDMap::Find(keepLoadedID));
    keepLoaded->SetHideFlags(0);
    CollectUnusedAssets(false);
    WaitForBatchDeletes();
    EXPECT_EQ(nullptr, InstanceIDMap::Find(keepLoadedID));
    // An asset game object that a scene transform belongs to is kept: freeing it would leave the
    // transform pointing at freed memory (read again when the transform is destroyed).
    {
        GameObject* owner = static_cast<GameObject*>(
            Object::Produce(&NativeType::GameObject, &NativeType::GameObject, 0, kMemBaseObject, kCreateObjectDefault));
        Object::SetIsPersistent(owner, true);
        const int32_t ownerID = owner->GetInstanceID();
        Transform* loose = static_cast<Transform*>(
            Object::Produce(&NativeType::Transform, &NativeType::Transform, 0, kMemBaseObject, kCreateObjectDefault));
        loose->SetGameObjectInternal(owner);
        CollectUnusedAssets(false);
        WaitForBatchDeletes();
        EXPECT_EQ(owner, InstanceIDMap::Find(ownerID));
        loose->SetGameObjectInternal(nullptr);
        DestroyWithoutChecks(loose);
        if (InstanceIDMap::Find(ownerID) == owner)
        {
            Object::SetIsPersistent(owner, false);
            DestroyWithoutChecks(owner);
        }
    }
    // Deletion leaves the main thread in batches of at most 256 objects: 600 make three.
    std::vector<int32_t> doomed;
    for (int i = 0; i < 600; ++i)
        doomed.push_back(Object::Produce(&NativeType::Flare, &NativeType::Flare, 0, kMemBaseObject, kCreateObjectDefault)->GetInstanceID());
    const uint64_t batchesBefore = GetCommittedDeleteBatchCount();
    DeleteObjectsBatched(doomed.data(), static_cast<int>(doomed.size()));
    WaitForBatchDeletes();
    EXPECT_EQ(3u, GetCommittedDeleteBatchCount() - batchesBefore);
    EXPECT_EQ(0, CountObjects(NativeType::Flare));

    // Built-in resources are looked up by exact class and name and loaded from the built-in file on
    // first request, through the path remap into the data folder.
    BuiltinResourceManager& builtin = GetBuiltinResourceManager();
    // The sample's build settings keep the default development-build flag, and scripts see it.
    EXPECT_TRUE(DebugBindings::GetIsDebugBuild());
    EXPECT_EQ(62u, builtin.GetEntries().size());
    // The GUI skin textures run from 11001 to 11026 without a gap.
    std::set<int64_t> skinIDs;
    for (const BuiltinResourceManager::Entry& e : builtin.GetEntries())
        if (std::strncmp(e.name, "GameSkin/", 9) == 0 && e.type == &NativeType::Texture2D)
            skinIDs.insert(e.localIdentifier);
    ASSERT_EQ(26u, skinIDs.size());
    EXPECT_EQ(11001, *skinIDs.begin());
    EXPECT_EQ(11026, *skinIDs.rbegin());
    EXPECT_EQ(nullptr, builtin.GetResource(&NativeType::Texture2D, "GameSkin/textfield hover.png")); // listed, not in the file
    Object* templateAsset = builtin.GetResource(&NativeType::MonoScript, "TemplateAsset");
    ASSERT_NE(nullptr, templateAsset);
    EXPECT_EQ(std::string("TemplateAsset"), std::string(templateAsset->GetName()));
    EXPECT_EQ(templateAsset, builtin.GetResource(&NativeType::MonoScript, "TemplateAsset"));
    EXPECT_EQ(nullptr, builtin.GetResource(&NativeType::TextAsset, "TemplateAsset")); // a base class
    EXPECT_EQ(nullptr, builtin.GetResource(&NativeType::Mesh, "Arial.ttf"));
    EXPECT_EQ(nullptr, builtin.GetResource(&NativeType::Texture, "Soft.psd"));
    EXPECT_EQ(nullptr, builtin.GetResource(&NativeType::Mesh, "Cube.fbx")); // listed, not in the file
    // The script call's engine side: by script class; the wrapper must be of the asked class.
    const Scripting::ClassPtr scriptClass = EngineWrapperClass("MonoScript", nullptr);
    bool invalidPath = false;
    EXPECT_EQ(nullptr, GetBuiltinResourceForScripting(scriptClass, "", invalidPath));
    EXPECT_TRUE(invalidPath);
    Scripting::ObjectPtr wrapper = GetBuiltinResourceForScripting(scriptClass, "GUISkin", invalidPath);
    EXPECT_FALSE(invalidPath);
    ASSERT_NE(nullptr, wrapper);
    EXPECT_EQ(builtin.GetResource(&NativeType::MonoScript, "GUISkin"), GetNativePtrFromScriptingWrapper(wrapper));
    EXPECT_EQ(nullptr, GetBuiltinResourceForScripting(GetEngineObjectScriptClass(), "GUISkin", invalidPath));
    EXPECT_EQ(nullptr, GetBuiltinResourceForScripting(DefineLevelScriptClass(), "GUISkin", invalidPath));
    ASSERT_NE(nullptr, GetResourceManagerPtr()); // stored with the global managers
    ResourceManager::Range found = GetResourceManagerPtr()->FindResources("Sounds/Beep");
    ASSERT_EQ(1, std::distance(found.first, found.second));
    dynamic_array<int32_t> closure(kMemTempAlloc);
    GetResourceManagerPtr()->CollectDependencies(found.first->second.GetInstanceID(), closure);
    EXPECT_EQ(1u, closure.size());

    // Completion of an operation: the callback runs only while its context object lives, the
    // clean-up always, and only once; a cancelled registration only cleans up.
    {
        struct Completion
        {
            static void Callback(Object* context, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(context->GetName()); }
            static void Cleanup(void* user) { static_cast<std::vector<std::string>*>(user)->push_back("cleanup"); }
        };
        std::vector<std::string> calls;
        dynamic_array<Transform*> contextRoots(kMemTempAlloc);
        scenes.GetActiveScene()->GetRoots(contextRoots);
        ASSERT_FALSE(contextRoots.empty());
        GameObject* liveContext = contextRoots[0]->GetGameObject();
        GameObject* goneContext = CreateNamedGameObject("gone", classes);
        TestOperation* live = VIVOV_NEW(TestOperation, kMemTempAlloc, kMemDefault);
        TestOperation* gone = VIVOV_NEW(TestOperation, kMemTempAlloc, kMemDefault);
        TestOperation* cancelled = VIVOV_NEW(TestOperation, kMemTempAlloc, kMemDefault);
        live->SetCompletionCallback(&Completion::Callback, liveContext, &calls, &Completion::Cleanup);
        gone->SetCompletionCallback(&Completion::Callback, goneContext, &calls, &Completion::Cleanup);
        cancelled->SetCompletionCallback(&Completion::Callback, liveContext, &calls, &Completion::Cleanup);
        DestroyWithoutChecks(goneContext);
        live->InvokeCompletionEvent();
        live->InvokeCompletionEvent();
        gone->InvokeCompletionEvent();
        cancelled->CancelCompletionCallback();
        cancelled->InvokeCompletionEvent();
        EXPECT_EQ((std::vector<std::string>{liveContext->GetName(), "cleanup", "cleanup", "cleanup"}), calls);
        // Scene activation belongs to scene loads: other operations ignore it.
        cancelled->SetAllowSceneActivation(false);
        EXPECT_TRUE(cancelled->GetAllowSceneActivation());
        live->Release();
        gone->Release();
        cancelled->Release();
    }

    // Errors of scene resolution.
    EXPECT_EQ(nullptr, scenes.LoadSceneAsyncByNameOrIndex("", 5, single));
    EXPECT_EQ(nullptr, scenes.LoadSceneAsyncByNameOrIndex("Nowhere", -1, single));

    // Pause, focus and quit drive audio, playable graphs, the cursor and the touches in order.
    PlayerModuleHooks& modules = GetPlayerModuleHooks();
    modules.setAudioPaused = [](bool paused) { Note(paused ? "audio pause" : "audio resume"); };
    modules.setPlayableGraphsPaused = [](bool paused) { Note(paused ? "graphs pause" : "graphs resume"); };
    modules.shutdownAudioOutput = [] { Note("audio shutdown"); };
    modules.hasScreenManager = [] { return true; };
    modules.hideCursor = [] { Note("hide cursor"); };
    modules.setRequestedCursorLockMode = [](int32_t mode) { Note("lock mode " + std::to_string(mode)); };
    modules.setCursorLockBlockReason = [](uint32_t reason, bool set) {
        Note((set ? "block " : "unblock ") + std::to_string(reason));
    };
    GetPlayerHostHooks().clearTouches = [] { Note("clear touches"); };
    PlayerApplicationScriptHooks& scriptHooks = GetPlayerApplicationScriptHooks();
    // The script side hears of a focus change before the game objects do.
    scriptHooks.focusChanged = [](bool focused) {
        Note(std::string(focused ? "focus script true" : "focus script false") +
             (LevelScriptCounters::applicationFocus.load() % 5 == 0 ? "" : " after objects"));
    };
    LevelScriptCounters::applicationFocus = 0;
    scriptHooks.applicationQuit = [] { Note("quit script"); };
    globalsPauseChanged().Register(&NotePause);

    SetPlayerPause(kPlayerPausedOrQuitting, true);
    EXPECT_EQ(kPlayerPausedOrQuitting, GetPlayerState());
    SetPlayerPause(kPlayerPausedOrQuitting, true); // already paused: nothing
    EXPECT_EQ((std::vector<std::string>{"audio pause", "graphs pause", "hide cursor", "block 1", "paused 1"}), TakeNotes());
    SetPlayerPause(kPlayerRunning, false);
    EXPECT_EQ((std::vector<std::string>{"audio resume", "graphs resume", "unblock 1", "clear touches", "unblock 1"}), TakeNotes());
    EXPECT_EQ(kPlayerRunning, GetPlayerState());
    // The focus starts as gained: only the cursor lock hears about a repeated gain.
    SetPlayerFocus(true, false);
    EXPECT_EQ((std::vector<std::string>{"unblock 4"}), TakeNotes());
    SetPlayerFocus(false, false);
    SetPlayerFocus(false, true); // forced: delivered again
    EXPECT_EQ((std::vector<std::string>{"block 4", "clear touches", "focus script false", "block 4", "clear touches",
                                        "focus script false"}),
              TakeNotes());
    SetPlayerFocus(true, false);
    EXPECT_EQ((std::vector<std::string>{"unblock 4", "focus script true"}), TakeNotes());
    EXPECT_EQ(3 * 5, LevelScriptCounters::applicationFocus.load()); // three changes, five game objects
    globalsPauseChanged().Unregister(&NotePause);

    // A script that refuses the quit keeps the player running, unless the quit is forced; the
    // refusal clears the input manager's quit request, so the host does not end the application.
    scriptHooks.wantsToQuit = []() { return false; };
    scriptHooks.scriptCallsSuppressed = []() { return false; };
    LevelScriptCounters::applicationQuit = 0;
    EXPECT_FALSE(PlayerCleanup(false));
    EXPECT_EQ(5, LevelScriptCounters::applicationQuit.load()); // told before the scripts refused
    EXPECT_EQ(kPlayerRunning, GetPlayerState());
    EXPECT_NE(nullptr, GetPreloadManagerPtr());
    ASSERT_NE(nullptr, GetInputManagerPtr());
    EXPECT_FALSE(GetInputManagerPtr()->ShouldQuit());
    EXPECT_TRUE(TakeNotes().empty());
    Step(1, 0.016);

    // Shutdown: objects in order, every thread ended. A runtime asset that carries hide flag 4
    // outlives the ordinary objects and goes with the managers.
    const std::vector<std::string> running = ThreadNames();
    EXPECT_TRUE(HasThread(running, "VivovPreload")) << ::testing::PrintToString(running);
    EXPECT_TRUE(HasThread(running, "BatchDeleteObj")) << ::testing::PrintToString(running);
    Object::Produce(&NativeType::Flare, &NativeType::Flare, 0, kMemBaseObject, kCreateObjectDefault);
    Object* keptAsset = Object::Produce(&NativeType::Flare, &NativeType::Flare, 0, kMemBaseObject, kCreateObjectDefault);
    keptAsset->SetHideFlags(4);
    GlobalCallbacks& globals = GetGlobalCallbacks();
    globals.destroyAllObjectsBegin.Register(&Begin);
    globals.destroyAllObjectsMiddle.Register(&Middle);
    globals.destroyAllObjectsEnd.Register(&End);
    EXPECT_TRUE(PlayerCleanup(true));
    EXPECT_EQ((std::vector<std::string>{"quit script", "audio shutdown", "hide cursor", "lock mode 0", "block 1"}), TakeNotes());
    EXPECT_EQ((std::vector<std::string>{"begin objects 6 assets 2 managers 1", "middle objects 0 assets 1 managers 1",
                                        "end objects 0 assets 0 managers 0"}),
              g_Order);
    globals.destroyAllObjectsBegin.Unregister(&Begin);
    globals.destroyAllObjectsMiddle.Unregister(&Middle);
    globals.destroyAllObjectsEnd.Unregister(&End);
    EXPECT_EQ(0u, Object::GetLoadedObjectCount());
    EXPECT_EQ(nullptr, GetPreloadManagerPtr());
    EXPECT_FALSE(IsBatchDeleteThreadRunning());
    EXPECT_EQ(nullptr, GetGlobalJobBatch());
    scriptHooks = PlayerApplicationScriptHooks();
    modules = PlayerModuleHooks();
    GetPlayerHostHooks() = PlayerHostHooks();
    DestroyGfxDevice();
    CleanupPlayerRuntime();
    EXPECT_FALSE(IsPlayerRuntimeStarted());
    EXPECT_EQ(threadsBefore, ThreadNames());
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

// A GPU the shader subsystem refuses stops the graphics start before any manager of it is loaded.
TEST(PlayerRunDeathTest, UnsupportedGpuFailsTheGraphicsStart)
{
    const std::string app = MakeTempFolder("gpu");
    ASSERT_TRUE(WriteAppFolder(app, AppFolderSpec()));
    const std::string data = app + "/Data";
    EXPECT_EXIT(
        {
            SetConsoleHook(&CaptureConsole);
            InitializePlayerRuntime();
            StartTestScriptRuntime();
            BindPlayerTestClasses();
            if (!PlayerInitEngineNoGraphics(data.c_str(), app.c_str()) || InitializeNullGfxDeviceTestDouble() == nullptr)
                std::exit(2);
            GetPlayerModuleHooks().checkGPUSupported = [] { return core::string("no compute support"); };
            bool started = PlayerInitEngineGraphics();
            bool exact = !g_Console.empty() && g_Console.back() == "PlayerInitEngineGraphics: GPU not supported; no compute support\n";
            std::fprintf(stderr, "%s", g_Console.empty() ? "(nothing)" : g_Console.back().c_str());
            std::exit(!started && exact ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "GPU not supported; no compute support");
}

// A player data archive that cannot be mounted is reported and the start goes on without it.
TEST(PlayerRunDeathTest, BrokenDataArchiveIsReportedAndTheStartContinues)
{
    const std::string app = MakeTempFolder("archive");
    ASSERT_TRUE(WriteAppFolder(app, AppFolderSpec()));
    const std::string data = app + "/Data";
    {
        std::ofstream archive(data + "/data.vivov3d", std::ios::binary);
        archive << "not an archive";
    }
    EXPECT_EXIT(
        {
            SetConsoleHook(&CaptureConsole);
            InitializePlayerRuntime();
            StartTestScriptRuntime();
            BindPlayerTestClasses();
            bool started = PlayerInitEngineNoGraphics(data.c_str(), app.c_str());
            const std::string archivePath = data + "/data.vivov3d";
            bool reported = std::find(g_Console.begin(), g_Console.end(), "Loading player data from " + archivePath + "\n") != g_Console.end() &&
                            std::find(g_Console.begin(), g_Console.end(), "Failed to install Player data archive: " + archivePath + "!\n") != g_Console.end();
            std::fprintf(stderr, "started %d reported %d\n", started ? 1 : 0, reported ? 1 : 0);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "started 1 reported 1");
}

// An asynchronous first level is an operation that completes in later player-loop steps; its
// scripts wake only then.
TEST(PlayerRunDeathTest, AsynchronousFirstLevelCompletesInLaterSteps)
{
    const std::string app = MakeTempFolder("async");
    ASSERT_TRUE(WriteAppFolder(app, AppFolderSpec()));
    const std::string data = app + "/Data";
    EXPECT_EXIT(
        {
            SetConsoleHook(&CaptureConsole);
            InstallVirtualClock();
            LevelScriptCounters::Reset();
            InitializePlayerRuntime();
            StartTestScriptRuntime();
            BindPlayerTestClasses();
            if (!PlayerInitEngineNoGraphics(data.c_str(), app.c_str()) || InitializeNullGfxDeviceTestDouble() == nullptr ||
                !PlayerInitEngineGraphics())
                std::exit(2);
            LoadSceneOperation* op = PlayerLoadFirstLevel(true);
            if (op == nullptr)
                std::exit(3);
            const bool doneAtOnce = op->IsDone();
            const int awakeAtOnce = LevelScriptCounters::awake.load();
            int steps = 0;
            for (; steps < 500 && !op->IsDone(); ++steps)
            {
                Thread::Sleep(0.002);
                Step(1, 0.016);
            }
            RuntimeScene* active = GetSceneManager().GetActiveScene();
            std::fprintf(stderr, "done at once %d awake at once %d done %d later %d awake %d scene %s\n", doneAtOnce ? 1 : 0,
                         awakeAtOnce, op->IsDone() ? 1 : 0, steps > 0 ? 1 : 0, LevelScriptCounters::awake.load(),
                         active != nullptr ? active->GetName().c_str() : "(none)");
            op->Release();

            // Unloading the active scene activates the first other loaded scene before its roots go.
            RuntimeSceneManager& scenes = GetSceneManager();
            LoadSceneParameters additive;
            additive.loadMode = LoadSceneParameters::kAdditive;
            LoadSceneOperation* second = scenes.LoadSceneAsyncByNameOrIndex("Second", -1, additive);
            for (int i = 0; second != nullptr && i < 500 && !second->IsDone(); ++i)
            {
                Thread::Sleep(0.002);
                Step(1, 0.016);
            }
            if (second == nullptr || !second->IsDone())
                std::exit(4);
            second->Release();
            SceneManagerCallbacks& events = GetSceneManagerCallbacks();
            events.activeSceneChanged.Register(&NoteActiveSceneChanged);
            events.sceneUnloaded.Register(&NoteSceneUnloaded);
            const bool unloaded = scenes.UnloadSceneSync(active, 0);
            std::fprintf(stderr, "unloaded %d active %s |", unloaded ? 1 : 0, scenes.GetActiveScene()->GetName().c_str());
            for (const std::string& n : g_Notes)
                std::fprintf(stderr, " %s;", n.c_str());
            std::fprintf(stderr, "\n");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "done at once 0 awake at once 0 done 1 later 1 awake 3 scene Main\nunloaded 1 active Second \\| "
        "active Main -> Second with 6 objects; unloaded with 3 objects;");
}
