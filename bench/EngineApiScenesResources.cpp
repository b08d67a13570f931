// bench-deps: vivov_engine_api
// Engine API calls answered by the engine's scene manager and resource table: the active scene and
// its name (a handle lookup over the scene list, then the name copied into a script string), a
// resource load by path over tables of growing size (hit and miss), and interning a property name
// that is already known.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Utilities/StaticInit.h"
#include "platform/managed/Runtime.h"
#include "scripting/engine/CoreTypes.h"
#include "scripting/engine/EngineApi.h"
#include "scripting/engine/Resources.h"
#include "scripting/engine/SceneManagement.h"

namespace
{
ResourceManager* g_Resources = nullptr;
::GameObject* g_Asset = nullptr;

void SetUp()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    CurrentThread::SetMainThread();
    RegisterCoreStaticInitializers();
    RegisterObjectRegistryStaticInit();
    RegisterMessageStaticInit();
    RegisterTransformDispatchStaticInit();
    StaticInitCallbacks::ExecuteInitializations();
    CreateJobQueue("Job", "Worker", 1);
    BindBaseClasses();
    BindGameObjectClasses();
    BindTransformClasses();
    BindTagManagerClass();
    BindInputManagerClass();
    BindBehaviourClasses();
    BindScriptingNativeClasses();
    BindMonoClasses();
    BindResourceManagerClass();
    RegisterAllClasses();
    GetTypeRegistry().InitializeTypeIndices();
    GetMessageHandler().Initialize(&NativeType::Object);
    ManagerContext::Initialize();
    GetTypeRegistry().CallStaticInitialize();
    GetMessageHandler().BuildSupportTable();
    Object* tags = Object::Produce(TypeOf<TagManager>(), TypeOf<TagManager>(), 0, kMemBaseObject, kCreateObjectDefault);
    tags->Reset();
    SetManagerInContext(ManagerContext::kTagManager, tags);
    VivovEngine::RegisterEngineApiClasses();
    RegisterMonoScriptClasses();
    const char* argv[] = {"bench_EngineApiScenesResources"};
    InitializeScriptingRuntime("", "", 1, argv);
    VivovEngine::RegisterEngineApiInternalCalls();

    // Eight scenes, the active one the last in the list.
    CreateSceneManager();
    RuntimeSceneManager& scenes = GetSceneManager();
    scenes.CreateInitialScene();
    RuntimeScene* last = nullptr;
    for (int i = 0; i < 7; ++i)
    {
        last = scenes.CreateScene(0);
        char name[16];
        std::snprintf(name, sizeof name, "Scene%d", i);
        last->SetName(name);
    }
    scenes.SetActiveScene(last);

    g_Resources = static_cast<ResourceManager*>(
        Object::Produce(TypeOf<ResourceManager>(), TypeOf<ResourceManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerInContext(ManagerContext::kResourceManager, g_Resources);
    const char* classes[] = {"Transform", nullptr};
    g_Asset = CreateNamedGameObjectWithFlags("Asset", true, 0, classes);
}

// Fills the table to the given size; every entry names the same asset under its own path.
void FillResources(int64_t count)
{
    g_Resources->m_Container.clear();
    for (int64_t i = 0; i < count; ++i)
    {
        char key[32];
        std::snprintf(key, sizeof key, "props/item%05lld", static_cast<long long>(i));
        g_Resources->m_Container.insert({key, PPtr<Object>(g_Asset)});
    }
}

void BM_ActiveSceneName(benchmark::State& state)
{
    SetUp();
    using VivovEngine::SceneManagement::SceneManager;
    for (auto _ : state)
    {
        VivovEngine::SceneManagement::Scene active = SceneManager::GetActiveScene();
        benchmark::DoNotOptimize(active.name());
    }
}
BENCHMARK(BM_ActiveSceneName);

void BM_ResourcesLoadHit(benchmark::State& state)
{
    SetUp();
    FillResources(state.range(0));
    Managed::String* path = Managed::String::New("Props/Item00007");
    for (auto _ : state)
        benchmark::DoNotOptimize(VivovEngine::Resources::Load<VivovEngine::GameObject>(path));
}
BENCHMARK(BM_ResourcesLoadHit)->Arg(16)->Arg(1024)->Arg(16384);

void BM_ResourcesLoadMiss(benchmark::State& state)
{
    SetUp();
    FillResources(state.range(0));
    Managed::String* path = Managed::String::New("Props/Missing");
    for (auto _ : state)
        benchmark::DoNotOptimize(VivovEngine::Resources::Load(path));
}
BENCHMARK(BM_ResourcesLoadMiss)->Arg(16)->Arg(16384);

void BM_PropertyNameKnown(benchmark::State& state)
{
    SetUp();
    Managed::String* name = Managed::String::New("_MainTex");
    VivovEngine::PropertyName::FromString(name);
    for (auto _ : state)
        benchmark::DoNotOptimize(VivovEngine::PropertyName::FromString(name).id);
}
BENCHMARK(BM_PropertyNameKnown);
} // namespace
