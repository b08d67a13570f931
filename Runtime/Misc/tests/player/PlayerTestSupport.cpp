#include "Runtime/Misc/tests/player/PlayerTestSupport.h"

#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/PreloadManager/PreloadData.h"
#include "Runtime/Scripting/CoreModuleClasses.h"
#include "Runtime/Time/RealtimeClock.h"
#include "Runtime/Time/TimeManager.h"
#include "platform/managed/Registration.h"
#include "serialization/ObjectTransferRegistration.h"
#include "serialization/PersistentManager.h"

std::atomic<int> LevelScriptCounters::awake{0};
std::atomic<int> LevelScriptCounters::start{0};
std::atomic<int> LevelScriptCounters::update{0};
std::atomic<int> LevelScriptCounters::fixedUpdate{0};
std::atomic<int> LevelScriptCounters::applicationFocus{0};
std::atomic<int> LevelScriptCounters::applicationQuit{0};
std::atomic<int> LevelScriptCounters::levelWasLoaded{0};
std::atomic<int> LevelScriptCounters::lastLevel{-1};

void LevelScriptCounters::Reset()
{
    awake = 0;
    start = 0;
    update = 0;
    fixedUpdate = 0;
    applicationFocus = 0;
    applicationQuit = 0;
    levelWasLoaded = 0;
    lastLevel = -1;
}

namespace
{
const char* const kScriptAssembly = "VivovGame.dll";
const char* const kScriptNamespace = "Tests";
const char* const kScriptName = "LevelScript";

// The managed instance of a level behaviour.
class LevelScript : public EngineObjectWrapper
{
public:
    void Awake() { ++LevelScriptCounters::awake; }
    void Start() { ++LevelScriptCounters::start; }
    void Update() { ++LevelScriptCounters::update; }
    void FixedUpdate() { ++LevelScriptCounters::fixedUpdate; }
    void OnApplicationFocus(bool) { ++LevelScriptCounters::applicationFocus; }
    void OnApplicationQuit() { ++LevelScriptCounters::applicationQuit; }
    void OnLevelWasLoaded(int32_t level)
    {
        ++LevelScriptCounters::levelWasLoaded;
        LevelScriptCounters::lastLevel = level;
    }

    // A private field: no serialization sees it.
    Managed::ManagedObject* m_Held = nullptr;
};
} // namespace

void SetLevelScriptHeldObject(Scripting::ObjectPtr instance, Scripting::ObjectPtr held)
{
    static_cast<LevelScript*>(instance)->m_Held = held;
}

Scripting::ClassPtr DefineLevelScriptClass()
{
    static Scripting::ClassPtr s_Class = nullptr;
    if (s_Class != nullptr)
        return s_Class;
    Managed::ClassBuilder<LevelScript> b =
        Managed::DefineClass<LevelScript>(Managed::CreateImage(kScriptAssembly), kScriptNamespace, kScriptName);
    Managed::ClassAccess::SetParent(b.Get(), GetMonoBehaviourScriptClass());
    s_Class = b.Method("Awake", &LevelScript::Awake)
                  .Method("Start", &LevelScript::Start)
                  .Method("Update", &LevelScript::Update)
                  .Method("FixedUpdate", &LevelScript::FixedUpdate)
                  .Method("OnApplicationFocus", &LevelScript::OnApplicationFocus)
                  .Method("OnApplicationQuit", &LevelScript::OnApplicationQuit)
                  .Method("OnLevelWasLoaded", &LevelScript::OnLevelWasLoaded)
                  .Field("m_Held", &LevelScript::m_Held, Managed::kFieldPrivate)
                  .Get();
    return s_Class;
}

Scripting::ClassPtr EngineWrapperClass(const char* name, Scripting::ClassPtr parent)
{
    if (Scripting::ClassPtr found = FindScriptClass("VivovEngine.CoreModule.dll", "VivovEngine", name))
        return found;
    Managed::ClassBuilder<EngineObjectWrapper> b =
        Managed::DefineClass<EngineObjectWrapper>(Managed::CreateImage("VivovEngine.CoreModule.dll"), "VivovEngine", name);
    Managed::ClassAccess::SetParent(b.Get(), parent);
    return b.Get();
}

void StartTestScriptRuntime()
{
    const char* argv[] = {"misc_player_tests"};
    InitializeScriptingRuntime("", "", 1, argv);
    DefineLevelScriptClass();
    EngineWrapperClass("MonoScript", EngineWrapperClass("TextAsset", GetEngineObjectScriptClass()));
}

void BindPlayerTestClasses()
{
    NativeClassBinding asset;
    asset.factory = &ProduceNativeObject<TestRuntimeAsset>;
    asset.size = sizeof(TestRuntimeAsset);
    BindNativeClass(NativeType::Flare, asset);
    RegisterObjectTransfer<TestRuntimeAsset>();
}

namespace
{
double g_VirtualNow = 0.0;
double VirtualClock()
{
    return g_VirtualNow;
}

template<class T>
T* Make(const TypeRecord& type)
{
    return static_cast<T*>(Object::Produce(&type, &type, 0, kMemBaseObject, kCreateObjectDefault));
}

MonoScript* MakeLevelScriptAsset()
{
    MonoScript* script = Make<MonoScript>(NativeType::MonoScript);
    script->Reset();
    script->SetName(kScriptName);
    script->SetNames(kScriptAssembly, kScriptNamespace, kScriptName);
    script->RebuildCache();
    return script;
}

// Game objects with a transform and a LevelScript behaviour each; every object of the tree in `out`.
bool MakeLevelObjects(int count, const char* prefix, MonoScript& script, std::vector<Object*>& out)
{
    const char* classes[] = {"Transform", nullptr};
    for (int i = 0; i < count; ++i)
    {
        std::string name = std::string(prefix) + std::to_string(i);
        GameObject* go = CreateNamedGameObject(name.c_str(), classes);
        core::string error;
        Vivov::Component* c = AddComponent(*go, &NativeType::MonoBehaviour, const_cast<Managed::Class*>(script.GetClass()), &error);
        MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(c);
        if (behaviour == nullptr)
            return false;
        behaviour->SetScript(&script);
        out.push_back(go);
        for (int k = 0; k < go->GetComponentCount(); ++k)
            out.push_back(go->GetComponentPtrAtIndex(k));
    }
    return true;
}

bool WriteInChild(const std::string& app, const AppFolderSpec& spec)
{
    std::string data = app + "/Data";
    mkdir(app.c_str(), 0755);
    mkdir(data.c_str(), 0755);
    InitializePlayerRuntime();
    StartTestScriptRuntime();
    BindPlayerTestClasses();
    CreatePersistentManager();
    PersistentManager& pm = GetPersistentManager();
    pm.SetDataFolder(data.c_str());
    InitializeEngine();

    // The script manager opens the game's assembly and the engine's core module; the writer's own
    // script assets check their message methods against it too.
    MonoManager* scripts = Make<MonoManager>(NativeType::MonoManager);
    scripts->Reset();
    dynamic_array<core::string> assemblies(kMemTempAlloc);
    assemblies.push_back(core::string(kScriptAssembly));
    assemblies.push_back(core::string("VivovEngine.CoreModule.dll"));
    dynamic_array<int32_t> assemblyTypes(kMemTempAlloc);
    assemblyTypes.push_back(0);
    assemblyTypes.push_back(4);
    scripts->SetAssemblies(assemblies, assemblyTypes);
    SetManagerInContext(ManagerContext::kMonoManager, scripts);
    scripts->AwakeAfterLoad(0);

    if (spec.writeGlobalManagers)
    {
        std::vector<Object*> managers(ManagerContext::kGlobalManagerCount, nullptr);
        auto put = [&](int slot, const TypeRecord& type) {
            Object* o = Make<Object>(type);
            if (o != nullptr)
                o->Reset();
            managers[static_cast<size_t>(slot)] = o;
            return o;
        };
        put(ManagerContext::kPlayerSettings, NativeType::PlayerSettings);
        put(ManagerContext::kInputManager, NativeType::InputManager);
        put(ManagerContext::kTagManager, NativeType::TagManager);
        put(ManagerContext::kGraphicsSettings, NativeType::GraphicsSettings);
        managers[ManagerContext::kMonoManager] = scripts;
        put(ManagerContext::kTimeManager, NativeType::TimeManager);
        put(ManagerContext::kDelayedCallManager, NativeType::DelayedCallManager);
        if (!spec.omitBuildSettings)
        {
            BuildSettings* build = static_cast<BuildSettings*>(put(ManagerContext::kBuildSettings, NativeType::BuildSettings));
            build->scenes = {"Assets/Scenes/Main.vivov", "Assets/Scenes/Second.vivov"};
            build->m_Version = "9.4.30f1";
        }
        put(ManagerContext::kQualitySettings, NativeType::QualitySettings);
        ResourceManager* resources = static_cast<ResourceManager*>(put(ManagerContext::kResourceManager, NativeType::ResourceManager));
        resources->m_Container.insert(std::make_pair(core::string("sounds/beep"), PPtr<Object>(managers[ManagerContext::kTagManager])));
        put(ManagerContext::kRuntimeInitializeOnLoadManager, NativeType::RuntimeInitializeOnLoadManager);
        // Local identifier = slot + 1: the writer numbers objects 1..N in the order given, so fill
        // the empty slots with stand-in assets that the reader skips.
        std::vector<Object*> byID;
        for (int slot = 0; slot < ManagerContext::kGlobalManagerCount; ++slot)
        {
            Object* o = managers[static_cast<size_t>(slot)];
            byID.push_back(o != nullptr ? o : Make<Object>(NativeType::Flare));
        }
        if (!pm.WriteFile("globalgamemanagers", byID.data(), static_cast<int>(byID.size())))
            return false;

        PreloadData* globalPreload = Make<PreloadData>(NativeType::PreloadData);
        Object* preloadObjects[] = {globalPreload};
        if (!pm.WriteFile("globalgamemanagers.assets", preloadObjects, 1))
            return false;
    }

    // The built-in resources file with two of its script assets at their fixed identifiers.
    RegisterBuiltinResourcePaths(app.c_str());
    const core::string builtinPath("Library/vivov default resources");
    std::vector<Object*> builtins;
    for (const auto& entry : {std::make_pair(11994, "TemplateAsset"), std::make_pair(12001, "GUISkin")})
    {
        const int32_t id = pm.InstanceIDForPath(builtinPath, entry.first);
        MonoScript* builtin = static_cast<MonoScript*>(
            Object::Produce(&NativeType::MonoScript, &NativeType::MonoScript, id, kMemBaseObject, kCreateObjectDefault));
        builtin->Reset();
        builtin->SetName(entry.second);
        builtin->SetNames("VivovEngine.CoreModule.dll", "VivovEngine", entry.second);
        builtins.push_back(builtin);
    }
    if (!pm.WriteFile(builtinPath, builtins.data(), static_cast<int>(builtins.size())))
        return false;

    for (int level = 0; level < 2; ++level)
    {
        // The level's shared assets: its preload data (local identifier 1), listing the script asset.
        PreloadData* preload = Make<PreloadData>(NativeType::PreloadData);
        MonoScript* script = MakeLevelScriptAsset();
        if (script->GetClass() == nullptr)
            return false;
        preload->m_Assets.push_back(PPtr<Object>(script));
        Object* sharedObjects[] = {preload, script};
        std::string shared = "sharedassets" + std::to_string(level) + ".assets";
        if (!pm.WriteFile(shared.c_str(), sharedObjects, 2))
            return false;
        std::vector<Object*> objects;
        if (!MakeLevelObjects(level == 0 ? spec.level0Objects : spec.level1Objects, level == 0 ? "L0_" : "L1_", *script, objects))
            return false;
        std::string file = "level" + std::to_string(level);
        if (!pm.WriteFile(file.c_str(), objects.data(), static_cast<int>(objects.size())))
            return false;
    }
    return true;
}
} // namespace

void InstallVirtualClock()
{
    g_VirtualNow = 1.0;
    SetRealtimeClockFunc(&VirtualClock);
}

void AdvanceVirtualClock(double seconds)
{
    g_VirtualNow += seconds;
}

bool WriteAppFolder(const std::string& appFolder, const AppFolderSpec& spec)
{
    pid_t child = fork();
    if (child == 0)
        _exit(WriteInChild(appFolder, spec) ? 0 : 1);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string MakeTempFolder(const char* tag)
{
    std::string pattern = std::string("/tmp/vivov-player-") + tag + "-XXXXXX";
    char* made = mkdtemp(pattern.data());
    return made != nullptr ? std::string(made) : std::string();
}
