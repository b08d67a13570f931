#include "Runtime/Misc/tests/player/PlayerTestSupport.h"

#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/PreloadManager/PreloadData.h"
#include "Runtime/Time/RealtimeClock.h"
#include "Runtime/Time/TimeManager.h"
#include "serialization/ObjectTransferRegistration.h"
#include "serialization/PersistentManager.h"

std::atomic<int> TestScriptBehaviour::s_Awake{0};
std::atomic<int> TestScriptBehaviour::s_Start{0};
std::atomic<int> TestScriptBehaviour::s_Update{0};
std::atomic<int> TestScriptBehaviour::s_FixedUpdate{0};

TestScriptBehaviour::TestScriptBehaviour(MemLabelId label) : Behaviour(label), updateNode(this), fixedNode(this) {}

void TestScriptBehaviour::ResetCounters()
{
    s_Awake = 0;
    s_Start = 0;
    s_Update = 0;
    s_FixedUpdate = 0;
}

void TestScriptBehaviour::AwakeAfterLoad(int32_t mode)
{
    ++s_Awake;
    Behaviour::AwakeAfterLoad(mode);
}

void TestScriptBehaviour::AddToManager()
{
    GetBehaviourManager().EnterBehaviour(updateNode, 0);
    GetFixedBehaviourManager().EnterBehaviour(fixedNode, 0);
}

void TestScriptBehaviour::RemoveFromManager()
{
    updateNode.Unlink();
    fixedNode.Unlink();
}

void TestScriptBehaviour::Update()
{
    if (!started)
    {
        started = true;
        ++s_Start;
    }
    ++s_Update;
}

void TestScriptBehaviour::FixedUpdate()
{
    ++s_FixedUpdate;
}

void BindPlayerTestClasses()
{
    NativeClassBinding behaviour;
    behaviour.factory = &ProduceNativeObject<TestScriptBehaviour>;
    behaviour.size = sizeof(TestScriptBehaviour);
    BindNativeClass(NativeType::Skybox, behaviour);
    RegisterObjectTransfer<TestScriptBehaviour>();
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

// Game objects with a transform and the test behaviour each; every object of the tree in `out`.
void MakeLevelObjects(int count, const char* prefix, std::vector<Object*>& out)
{
    const char* classes[] = {"Transform", nullptr};
    for (int i = 0; i < count; ++i)
    {
        std::string name = std::string(prefix) + std::to_string(i);
        GameObject* go = CreateNamedGameObject(name.c_str(), classes);
        AddComponent(*go, &NativeType::Skybox, nullptr, nullptr);
        out.push_back(go);
        for (int c = 0; c < go->GetComponentCount(); ++c)
            out.push_back(go->GetComponentPtrAtIndex(c));
    }
}

bool WriteInChild(const std::string& app, const AppFolderSpec& spec)
{
    std::string data = app + "/Data";
    mkdir(app.c_str(), 0755);
    mkdir(data.c_str(), 0755);
    InitializePlayerRuntime();
    BindPlayerTestClasses();
    CreatePersistentManager();
    PersistentManager& pm = GetPersistentManager();
    pm.SetDataFolder(data.c_str());
    InitializeEngine();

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
        // Local identifier = slot + 1: empty slots are written as placeholders of the first manager
        // and then skipped by the reader, so write the file object by object in slot order.
        std::vector<Object*> ordered;
        for (int slot = 0; slot < ManagerContext::kGlobalManagerCount; ++slot)
            if (managers[static_cast<size_t>(slot)] != nullptr)
                ordered.push_back(managers[static_cast<size_t>(slot)]);
        // The writer numbers objects 1..N in the order given; fill the gaps with stand-in assets so
        // that every manager lands on its slot + 1.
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

    for (int level = 0; level < 2; ++level)
    {
        PreloadData* preload = Make<PreloadData>(NativeType::PreloadData);
        Object* sharedObjects[] = {preload};
        std::string shared = "sharedassets" + std::to_string(level) + ".assets";
        if (!pm.WriteFile(shared.c_str(), sharedObjects, 1))
            return false;
        std::vector<Object*> objects;
        MakeLevelObjects(level == 0 ? spec.level0Objects : spec.level1Objects, level == 0 ? "L0_" : "L1_", objects);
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
