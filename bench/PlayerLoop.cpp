// bench-deps: vivov_misc
// A level of 10,000 game objects, each with a transform and one script component, loaded through
// the scene manager and the preload thread (single mode, so every load also destroys the previous
// copy), then 100 player-loop steps over it. "per_object" is the load time per game object,
// "per_step" the time of one player-loop step.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/PreloadManager/PreloadData.h"
#include "Runtime/Scripting/CoreModuleClasses.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Time/RealtimeClock.h"
#include "serialization/PersistentManager.h"
#include "platform/managed/Registration.h"

namespace
{
constexpr int kObjectCount = 10000;

// The script class "Bench.LevelScript" of "VivovGame.dll": a MonoBehaviour script with an
// Update and a FixedUpdate, bound to the level's behaviours through a script asset in the level's
// shared assets.
uint64_t g_Ticks = 0;
class BenchScript : public EngineObjectWrapper
{
public:
    void Update() { ++g_Ticks; }
    void FixedUpdate() { ++g_Ticks; }
};

Scripting::ClassPtr BenchScriptClass()
{
    static Scripting::ClassPtr s_Class = nullptr;
    if (s_Class == nullptr)
    {
        Managed::ClassBuilder<BenchScript> b =
            Managed::DefineClass<BenchScript>(Managed::CreateImage("VivovGame.dll"), "Bench", "LevelScript");
        Managed::ClassAccess::SetParent(b.Get(), GetMonoBehaviourScriptClass());
        s_Class = b.Method("Update", &BenchScript::Update).Method("FixedUpdate", &BenchScript::FixedUpdate).Get();
    }
    return s_Class;
}

// The host starts the script runtime before the engine.
void StartScripts()
{
    const char* argv[] = {"bench_PlayerLoop"};
    InitializeScriptingRuntime("", "", 1, argv);
    BenchScriptClass();
}

double g_Now = 1.0;
double VirtualClock() { return g_Now; }
bool Quiet(int32_t, const char*, va_list) { return false; }

template<class T>
T* Make(const TypeRecord& type)
{
    return static_cast<T*>(Object::Produce(&type, &type, 0, kMemBaseObject, kCreateObjectDefault));
}

bool WriteLevel(const std::string& app)
{
    std::string data = app + "/Data";
    mkdir(app.c_str(), 0755);
    mkdir(data.c_str(), 0755);
    InitializePlayerRuntime();
    StartScripts();
    CreatePersistentManager();
    PersistentManager& pm = GetPersistentManager();
    pm.SetDataFolder(data.c_str());
    InitializeEngine();

    std::vector<Object*> managers;
    for (int slot = 0; slot < ManagerContext::kGlobalManagerCount; ++slot)
    {
        const TypeRecord* type = &NativeType::Flare;
        switch (slot)
        {
            case ManagerContext::kPlayerSettings: type = &NativeType::PlayerSettings; break;
            case ManagerContext::kInputManager: type = &NativeType::InputManager; break;
            case ManagerContext::kTagManager: type = &NativeType::TagManager; break;
            case ManagerContext::kGraphicsSettings: type = &NativeType::GraphicsSettings; break;
            case ManagerContext::kTimeManager: type = &NativeType::TimeManager; break;
            case ManagerContext::kDelayedCallManager: type = &NativeType::DelayedCallManager; break;
            case ManagerContext::kBuildSettings: type = &NativeType::BuildSettings; break;
            case ManagerContext::kQualitySettings: type = &NativeType::QualitySettings; break;
            case ManagerContext::kRuntimeInitializeOnLoadManager: type = &NativeType::RuntimeInitializeOnLoadManager; break;
            default: break;
        }
        Object* o = type->factory != nullptr ? Make<Object>(*type) : nullptr;
        if (o == nullptr)
            o = Make<Object>(NativeType::PreloadData); // fills the slot's local identifier
        o->Reset();
        if (slot == ManagerContext::kBuildSettings)
        {
            static_cast<BuildSettings*>(o)->scenes = {"Assets/Scenes/Bench.vivov"};
            static_cast<BuildSettings*>(o)->m_Version = "9.4.30f1";
        }
        managers.push_back(o);
    }
    if (!pm.WriteFile("globalgamemanagers", managers.data(), static_cast<int>(managers.size())))
        return false;
    Object* preload[] = {Make<Object>(NativeType::PreloadData)};
    if (!pm.WriteFile("globalgamemanagers.assets", preload, 1))
        return false;
    PreloadData* sharedPreload = Make<PreloadData>(NativeType::PreloadData);
    MonoScript* script = Make<MonoScript>(NativeType::MonoScript);
    script->Reset();
    script->SetName("LevelScript");
    script->SetNames("VivovGame.dll", "Bench", "LevelScript");
    script->RebuildCache();
    if (script->GetClass() == nullptr)
        return false;
    sharedPreload->m_Assets.push_back(PPtr<Object>(script));
    Object* shared[] = {sharedPreload, script};
    if (!pm.WriteFile("sharedassets0.assets", shared, 2))
        return false;

    std::vector<Object*> objects;
    const char* classes[] = {"Transform", nullptr};
    for (int i = 0; i < kObjectCount; ++i)
    {
        GameObject* go = CreateNamedGameObject(("Object" + std::to_string(i)).c_str(), classes);
        MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(
            AddComponent(*go, &NativeType::MonoBehaviour, const_cast<Managed::Class*>(script->GetClass()), nullptr));
        if (behaviour == nullptr)
            return false;
        behaviour->SetScript(script);
        objects.push_back(go);
        for (int c = 0; c < go->GetComponentCount(); ++c)
            objects.push_back(go->GetComponentPtrAtIndex(c));
    }
    return pm.WriteFile("level0", objects.data(), static_cast<int>(objects.size()));
}

// Starts the player once per process over a level written by a child process.
bool StartPlayerOnce()
{
    static int s_Started = -1;
    if (s_Started != -1)
        return s_Started == 1;
    s_Started = 0;
    char pattern[] = "/tmp/vivov-bench-playerloop-XXXXXX";
    const char* folder = mkdtemp(pattern);
    if (folder == nullptr)
        return false;
    std::string app = folder;
    pid_t child = fork();
    if (child == 0)
    {
        SetConsoleHook(&Quiet);
        _exit(WriteLevel(app) ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;

    SetConsoleHook(&Quiet);
    SetRealtimeClockFunc(&VirtualClock);
    InitializePlayerRuntime();
    StartScripts();
    std::string data = app + "/Data";
    if (!PlayerInitEngineNoGraphics(data.c_str(), app.c_str()))
        return false;
    InitializeNullGfxDeviceTestDouble();
    if (!PlayerInitEngineGraphics())
        return false;
    PlayerLoadFirstLevel(false);
    s_Started = 1;
    return true;
}

void LoadLevelSingle()
{
    LoadSceneParameters single;
    GetSceneManager().LoadSceneSync("Assets/Scenes/Bench.vivov", "level0", "sharedassets0.assets", 0, single);
}

void BM_LoadLevelOf10000GameObjects(benchmark::State& state)
{
    if (!StartPlayerOnce())
    {
        state.SkipWithError("player start-up failed");
        return;
    }
    for (auto _ : state)
        LoadLevelSingle();
    state.counters["per_object"] = benchmark::Counter(static_cast<double>(state.iterations()) * kObjectCount,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LoadLevelOf10000GameObjects)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_HundredPlayerLoopStepsOver10000GameObjects(benchmark::State& state)
{
    if (!StartPlayerOnce())
    {
        state.SkipWithError("player start-up failed");
        return;
    }
    const uint64_t ticksBefore = g_Ticks;
    for (auto _ : state)
    {
        for (int i = 0; i < 100; ++i)
        {
            g_Now += 1.0 / 60.0;
            PlayerLoop();
        }
    }
    // Script messages per step (Update and FixedUpdate of every behaviour): shows the scripts ran.
    state.counters["script_calls_per_step"] =
        static_cast<double>(g_Ticks - ticksBefore) / (static_cast<double>(state.iterations()) * 100.0);
    state.counters["per_step"] = benchmark::Counter(static_cast<double>(state.iterations()) * 100.0,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HundredPlayerLoopStepsOver10000GameObjects)->Unit(benchmark::kMillisecond);
} // namespace
