// bench-deps: vivov_classes_engine vivov_datawriter vivov_misc
// A level of 10,000 game objects with transforms in 2,000 parent chains of 5, written by the data
// writer's library into two app folders: one with the bare chains, one with a script behaviour on
// every object. Measured, each reported per object ("per_object"):
//   - start-up: a fresh process starting the player on the scripted level, through its first frame
//     (the start-up steps of the player's host, timed inside the child, one child per iteration);
//   - load and make live: an additive load of the chains level through the scene manager (its
//     unload runs outside the timed region);
//   - unload: the unload of that scene (its load runs outside the timed region);
//   - create from code: 10,000 game objects with transforms, parented into the chains;
//   - move and read: one pass setting every local position, then reading every world position;
//   - save: writing the 10,000 game objects and their transforms into a serialized file.
// The start-up benchmark runs first: it needs a process in which no player has started yet.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "Classes/engine/EnginePlayerEntryPoints.h"
#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/DestroyObjects.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Transform/Transform.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"
#include "scripting/engine/MonoBehaviour.h"
#include "serialization/PersistentManager.h"
#include "tools/datawriter/DataWriter.h"

// Under callgrind, each benchmark's measured work is also written out as its own profile
// ("callgrind.out.<pid>.<n>", named after the benchmark), so that instruction counts can be
// compared between builds on a busy machine. Outside valgrind these requests do nothing.
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define VIVOV_PROFILE_BEGIN() CALLGRIND_ZERO_STATS
#define VIVOV_PROFILE_END(name) CALLGRIND_DUMP_STATS_AT(name)
#else
#define VIVOV_PROFILE_BEGIN()
#define VIVOV_PROFILE_END(name)
#endif

namespace
{
constexpr int kObjectCount = 10000;
constexpr int kChainLength = 5;

// The level's script: "Bench.LevelScript" of the game's assembly, with a Start and an Update.
int64_t g_Starts = 0;
int64_t g_Updates = 0;
class LevelScript : public VivovEngine::MonoBehaviour
{
public:
    using Super = VivovEngine::MonoBehaviour;
    void Start() { ++g_Starts; }
    void Update() { ++g_Updates; }
};

void RegisterLevelScript()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    Managed::InitializeRuntime();
    Managed::DefineClass<LevelScript>(Managed::CreateImage("VivovGame.dll"), "Bench", "LevelScript")
        .Method("Start", &LevelScript::Start)
        .Method("Update", &LevelScript::Update);
}

bool Quiet(int32_t, const char*, va_list)
{
    return false;
}

std::string Ref(const std::string& name)
{
    return "{\"ref\":\"" + name + "\"}";
}

// The chains level: game object i is the child of game object i - 1 within its chain of five.
std::string LevelObjects(bool withScripts)
{
    std::string s;
    s.reserve(withScripts ? 4'000'000 : 3'000'000);
    for (int i = 0; i < kObjectCount; ++i)
    {
        const std::string n = std::to_string(i);
        const int inChain = i % kChainLength;
        s += ",{\"name\":\"g" + n + "\",\"class\":\"GameObject\",\"fields\":{\"m_Name\":\"Object" + n +
             "\",\"m_IsActive\":true,\"m_Component\":[{\"component\":" + Ref("t" + n) + "}";
        if (withScripts)
            s += ",{\"component\":" + Ref("b" + n) + "}";
        s += "]}}";
        s += ",{\"name\":\"t" + n + "\",\"class\":\"Transform\",\"fields\":{\"m_GameObject\":" + Ref("g" + n) +
             ",\"m_LocalPosition\":{\"x\":" + std::to_string(i % 97) + ",\"y\":1,\"z\":0}";
        if (inChain > 0)
            s += ",\"m_Father\":" + Ref("t" + std::to_string(i - 1));
        if (inChain < kChainLength - 1)
            s += ",\"m_Children\":[" + Ref("t" + std::to_string(i + 1)) + "]";
        s += "}}";
        if (withScripts)
            s += ",{\"name\":\"b" + n + "\",\"class\":\"MonoBehaviour\",\"fields\":{\"m_GameObject\":" + Ref("g" + n) +
                 ",\"m_Enabled\":1,\"m_Script\":" + Ref("levelScript") + "}}";
    }
    return s;
}

std::string AppSource(bool withScripts)
{
    std::string s = R"({"engineVersion":"9.4.30f1","files":[
{"path":"globalgamemanagers","objects":[
 {"name":"playerSettings","class":"PlayerSettings","fields":{"productName":"Level bench"}},
 {"name":"inputManager","class":"InputManager"},
 {"name":"tagManager","class":"TagManager"},
 {"name":"monoManager","class":"MonoManager","fields":{"m_Scripts":[{"ref":"levelScript"}],
   "m_AssemblyNames":["VivovGame.dll","VivovEngine.CoreModule.dll","VivovEngine.dll"],"m_AssemblyTypes":[0,4,4]}},
 {"name":"graphicsSettings","class":"GraphicsSettings","layout":[]},
 {"name":"timeManager","class":"TimeManager","fields":{"Fixed Timestep":0.02}},
 {"name":"delayedCallManager","class":"DelayedCallManager"},
 {"name":"buildSettings","class":"BuildSettings","fields":{"scenes":["Assets/Scenes/Level.vivov"],"m_Version":"9.4.30f1"}},
 {"name":"qualitySettings","class":"QualitySettings","layout":[["int","m_CurrentQuality"]]},
 {"name":"initializeOnLoad","class":"RuntimeInitializeOnLoadManager"}]},
{"path":"globalgamemanagers.assets","objects":[
 {"name":"globalPreload","class":"PreloadData","id":1,"layout":[["string","m_Name"],["PPtr[]","m_Assets"]],"fields":{"m_Name":""}},
 {"name":"levelScript","class":"MonoScript","id":2,"fields":{"m_Name":"LevelScript","m_ClassName":"LevelScript",
   "m_Namespace":"Bench","m_AssemblyName":"VivovGame.dll"}}]},
{"path":"sharedassets0.assets","objects":[
 {"name":"levelPreload","class":"PreloadData","id":1,"layout":[["string","m_Name"],["PPtr[]","m_Assets"]],
  "fields":{"m_Assets":[{"ref":"levelScript"}]}}]},
{"path":"level0","objects":[{"name":"marker","class":"GameObject","fields":{"m_Name":"Marker","m_IsActive":true,
  "m_Component":[{"component":{"ref":"markerTransform"}}]}},
 {"name":"markerTransform","class":"Transform","fields":{"m_GameObject":{"ref":"marker"}}})";
    s += LevelObjects(withScripts);
    s += "]}]}";
    return s;
}

struct AppFolders
{
    std::string chains;   // the bare chains level
    std::string scripted; // the same level with a script behaviour on every object
    bool ok = false;
};

void RemoveTree(const std::string& path)
{
    if (path.empty())
        return;
    const std::string command = "rm -rf '" + path + "'";
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "could not remove %s\n", path.c_str());
}

struct AppFoldersHolder
{
    AppFolders folders;
    std::string root;
    AppFoldersHolder()
    {
        char pattern[] = "/tmp/vivov-bench-level-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made == nullptr)
            return;
        root = made;
        folders.chains = root + "/chains";
        folders.scripted = root + "/scripted";
        // The writer starts an engine of its own: it runs in a child, so that this process starts
        // the player later on a clean slate.
        const pid_t child = fork();
        if (child == 0)
        {
            SetConsoleHook(&Quiet);
            datawriter::InitializeEngineForWriting(&RegisterLevelScript);
            datawriter::Result a = datawriter::WriteAppFolder(AppSource(false), folders.chains);
            datawriter::Result b = datawriter::WriteAppFolder(AppSource(true), folders.scripted);
            if (!a.ok || !b.ok)
                std::fprintf(stderr, "writing the level failed: %s%s\n", a.error.c_str(), b.error.c_str());
            _exit(a.ok && b.ok ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        folders.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    ~AppFoldersHolder() { RemoveTree(root); }
};

const AppFolders& Folders()
{
    static AppFoldersHolder holder;
    return holder.folders;
}

bool g_PlayerStarted = false;

double Seconds()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

bool Failed(const char* what)
{
    std::fprintf(stderr, "bench_LevelLoad: %s\n", what);
    return false;
}

// The host's start-up steps up to the first frame, in the host's order. Returns false on a failure.
bool StartPlayer(const PlayerEntryPoints& p, const std::string& app)
{
    const std::string data = app + "/Data";
    p.initializePlayerRuntime();
    if (!p.initializeScriptingRuntime(data, data))
        return Failed("the script runtime did not start");
    if (!p.playerInitEngineNoGraphics(data, app))
        return Failed("the engine did not start");
    // The null device: the figures compare the engine's own start-up and loading, like a headless
    // run of another engine, and stay comparable with commits from before the OpenGL ES device
    // (whose driver start-up alone costs more than the rest of the start-up).
    SetGfxBackendFactory(kGfxRendererOpenGLES3x, [](uint32_t) { return CreateNullGfxDeviceTestDouble(); });
    if (!p.createGfxDevice(kHostRenderingAPIOpenGLES3))
        return Failed("no graphics device");
    if (!p.playerInitEngineGraphics())
        return Failed("the engine's graphics did not start");
    return p.playerLoadFirstLevel() || Failed("the first level did not load");
}

PlayerEntryPoints& EntryPoints()
{
    static PlayerEntryPoints s_Points = MakeEnginePlayerEntryPoints(&RegisterLevelScript);
    return s_Points;
}

void PerObject(benchmark::State& state)
{
    state.counters["per_object"] = benchmark::Counter(static_cast<double>(state.iterations()) * kObjectCount,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Each iteration: a child process starts the player on the scripted level and runs one frame; the
// child times itself and reports through a pipe (the fork and the exit are not counted).
void BM_StartUpOnLevelWith10000Scripts(benchmark::State& state)
{
    const AppFolders& folders = Folders();
    if (!folders.ok || g_PlayerStarted)
    {
        state.SkipWithError(g_PlayerStarted ? "the player already runs in this process" : "writing the level failed");
        return;
    }
    int64_t started = 0, updated = 0;
    for (auto _ : state)
    {
        int fds[2];
        if (pipe(fds) != 0)
        {
            state.SkipWithError("no pipe");
            return;
        }
        const pid_t child = fork();
        if (child == 0)
        {
            close(fds[0]);
            SetConsoleHook(&Quiet);
            VIVOV_PROFILE_BEGIN();
            const double begin = Seconds();
            const bool ok = StartPlayer(EntryPoints(), folders.scripted);
            if (ok)
                EntryPoints().playerLoop();
            const double elapsed = Seconds() - begin;
            VIVOV_PROFILE_END("StartUpOnLevelWith10000Scripts");
            const double report[3] = {ok ? elapsed : -1.0, static_cast<double>(g_Starts), static_cast<double>(g_Updates)};
            const ssize_t written = write(fds[1], report, sizeof(report));
            _exit(written == static_cast<ssize_t>(sizeof(report)) ? 0 : 1);
        }
        close(fds[1]);
        double report[3] = {-1.0, 0.0, 0.0};
        const ssize_t got = read(fds[0], report, sizeof(report));
        close(fds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        if (got != static_cast<ssize_t>(sizeof(report)) || report[0] < 0.0)
        {
            state.SkipWithError("player start-up failed");
            return;
        }
        state.SetIterationTime(report[0]);
        started = static_cast<int64_t>(report[1]);
        updated = static_cast<int64_t>(report[2]);
    }
    // Shows that every behaviour started and ran its first update.
    state.counters["scripts_started"] = static_cast<double>(started);
    state.counters["scripts_updated"] = static_cast<double>(updated);
    PerObject(state);
}
BENCHMARK(BM_StartUpOnLevelWith10000Scripts)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// Starts the player once in this process on the chains app folder (its first level is the chains).
bool StartPlayerHere()
{
    static int s_State = -1;
    if (s_State != -1)
        return s_State == 1;
    s_State = 0;
    const AppFolders& folders = Folders();
    if (!folders.ok)
        return false;
    SetConsoleHook(&Quiet);
    g_PlayerStarted = true;
    if (!StartPlayer(EntryPoints(), folders.chains))
        return false;
    EntryPoints().playerLoop();
    s_State = 1;
    return true;
}

RuntimeScene* LoadAdditive()
{
    LoadSceneParameters additive;
    additive.loadMode = LoadSceneParameters::kAdditive;
    return GetSceneManager().LoadSceneSync("Assets/Scenes/Level.vivov", "level0", "sharedassets0.assets", 0, additive);
}

void BM_LoadAndMakeLive10000(benchmark::State& state)
{
    if (!StartPlayerHere())
    {
        state.SkipWithError("player start-up failed");
        return;
    }
    const size_t before = Object::GetLoadedObjectCount();
    size_t loaded = 0;
    for (auto _ : state)
    {
        VIVOV_PROFILE_BEGIN();
        RuntimeScene* scene = LoadAdditive();
        VIVOV_PROFILE_END("LoadAndMakeLive10000");
        state.PauseTiming();
        if (scene == nullptr)
        {
            state.SkipWithError("loading failed");
            break;
        }
        loaded = Object::GetLoadedObjectCount() - before;
        GetSceneManager().UnloadSceneSync(scene, 0);
        state.ResumeTiming();
    }
    state.counters["objects_loaded"] = static_cast<double>(loaded);
    PerObject(state);
}
BENCHMARK(BM_LoadAndMakeLive10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Unload10000(benchmark::State& state)
{
    if (!StartPlayerHere())
    {
        state.SkipWithError("player start-up failed");
        return;
    }
    const size_t before = Object::GetLoadedObjectCount();
    size_t left = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        RuntimeScene* scene = LoadAdditive();
        if (scene == nullptr)
        {
            state.SkipWithError("loading failed");
            break;
        }
        state.ResumeTiming();
        VIVOV_PROFILE_BEGIN();
        GetSceneManager().UnloadSceneSync(scene, 0);
        VIVOV_PROFILE_END("Unload10000");
        state.PauseTiming();
        left = Object::GetLoadedObjectCount() - before;
        state.ResumeTiming();
    }
    state.counters["objects_left"] = static_cast<double>(left);
    PerObject(state);
}
BENCHMARK(BM_Unload10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The chains made from code: 10,000 game objects with transforms.
std::vector<GameObject*> CreateChains()
{
    static const char* const kClasses[] = {"Transform", nullptr};
    std::vector<GameObject*> objects;
    objects.reserve(kObjectCount);
    Transform* parent = nullptr;
    for (int i = 0; i < kObjectCount; ++i)
    {
        GameObject* go = CreateNamedGameObject("Object", kClasses);
        Transform* t = go->QueryComponent<Transform>();
        if (i % kChainLength != 0 && parent != nullptr)
            t->SetParent(parent, Transform::kLocalPositionStays);
        parent = t;
        objects.push_back(go);
    }
    return objects;
}

void DestroyChains(std::vector<GameObject*>& objects)
{
    for (size_t i = 0; i < objects.size(); i += kChainLength)
        DestroyWithoutChecks(objects[i]);
    objects.clear();
}

void BM_CreateFromCode10000(benchmark::State& state)
{
    if (!StartPlayerHere())
    {
        state.SkipWithError("player start-up failed");
        return;
    }
    for (auto _ : state)
    {
        VIVOV_PROFILE_BEGIN();
        std::vector<GameObject*> objects = CreateChains();
        VIVOV_PROFILE_END("CreateFromCode10000");
        state.PauseTiming();
        DestroyChains(objects);
        state.ResumeTiming();
    }
    PerObject(state);
}
BENCHMARK(BM_CreateFromCode10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MoveAndReadPass10000(benchmark::State& state)
{
    if (!StartPlayerHere())
    {
        state.SkipWithError("player start-up failed");
        return;
    }
    std::vector<GameObject*> objects = CreateChains();
    std::vector<Transform*> transforms;
    for (GameObject* go : objects)
        transforms.push_back(go->QueryComponent<Transform>());
    float k = 0.0f;
    for (auto _ : state)
    {
        VIVOV_PROFILE_BEGIN();
        k += 1.0f;
        for (Transform* t : transforms)
            t->SetLocalPosition(Vector3f(k, 1.0f, -k));
        Vector3f sum(0, 0, 0);
        for (Transform* t : transforms)
            sum += t->GetPosition();
        benchmark::DoNotOptimize(sum);
        VIVOV_PROFILE_END("MoveAndReadPass10000");
    }
    DestroyChains(objects);
    PerObject(state);
}
BENCHMARK(BM_MoveAndReadPass10000)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Save10000(benchmark::State& state)
{
    if (!StartPlayerHere())
    {
        state.SkipWithError("player start-up failed");
        return;
    }
    std::vector<GameObject*> made = CreateChains();
    std::vector<Object*> objects;
    for (GameObject* go : made)
    {
        objects.push_back(go);
        objects.push_back(go->QueryComponent<Transform>());
    }
    for (auto _ : state)
    {
        VIVOV_PROFILE_BEGIN();
        const bool written = GetPersistentManager().WriteFile("benchsave.assets", objects.data(), static_cast<int>(objects.size()));
        VIVOV_PROFILE_END("Save10000");
        if (!written)
        {
            state.SkipWithError("writing failed");
            break;
        }
    }
    DestroyChains(made);
    PerObject(state);
}
BENCHMARK(BM_Save10000)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
