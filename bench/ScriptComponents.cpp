// bench-deps: vivov_scripting
// Script components' per-class and per-call costs: building a class's message cache (one name
// scan per class), a send-message lookup that hits the name cache, and calling a cached message
// method through a prepared invocation.

#include <benchmark/benchmark.h>

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/CoreModuleClasses.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"

namespace
{
int g_Counter = 0;

class BenchScript : public EngineObjectWrapper
{
public:
    void Awake() { ++g_Counter; }
    void Start() { ++g_Counter; }
    void Update() { ++g_Counter; }
    void LateUpdate() { ++g_Counter; }
    void OnDestroy() { ++g_Counter; }
    void Ping(int32_t v) { g_Counter += v; }
};

const Managed::Class* Setup()
{
    static const Managed::Class* c = [] {
        Managed::InitializeRuntime();
        RegisterMonoScriptClasses();
        RegisterCoreModuleClasses();
        auto b = Managed::DefineClass<BenchScript>(Managed::CreateImage("BenchScripts.dll"), "Bench", "BenchScript");
        Managed::ClassAccess::SetParent(b.Get(), GetMonoBehaviourScriptClass());
        b.Method("Awake", &BenchScript::Awake)
            .Method("Start", &BenchScript::Start)
            .Method("Update", &BenchScript::Update)
            .Method("LateUpdate", &BenchScript::LateUpdate)
            .Method("OnDestroy", &BenchScript::OnDestroy)
            .Method("Ping", &BenchScript::Ping);
        return static_cast<const Managed::Class*>(b.Get());
    }();
    return c;
}
} // namespace

static void BM_BuildScriptMethodCache(benchmark::State& state)
{
    const Managed::Class* c = Setup();
    for (auto _ : state)
    {
        MonoScriptCache* cache = BuildScriptMethodCache(c, nullptr, 1);
        benchmark::DoNotOptimize(cache->methods);
        MonoScriptCache::Release(cache);
    }
}
BENCHMARK(BM_BuildScriptMethodCache);

static void BM_SendMessageLookupHit(benchmark::State& state)
{
    const Managed::Class* c = Setup();
    FindSendMessageMethod(c, "Ping");
    for (auto _ : state)
        benchmark::DoNotOptimize(FindSendMessageMethod(c, "Ping"));
}
BENCHMARK(BM_SendMessageLookupHit);

static void BM_CallCachedUpdate(benchmark::State& state)
{
    const Managed::Class* c = Setup();
    MonoScriptCache* cache = BuildScriptMethodCache(c, nullptr, 1);
    Scripting::ObjectPtr instance = ScriptingObjectNew(c);
    Scripting::MethodPtr update = cache->GetMethod(kSlotUpdate);
    for (auto _ : state)
    {
        ScriptingInvocation invocation(instance, update);
        invocation.logException = false;
        Scripting::ObjectPtr exception = nullptr;
        invocation.Invoke(&exception);
    }
    benchmark::DoNotOptimize(g_Counter);
    MonoScriptCache::Release(cache);
}
BENCHMARK(BM_CallCachedUpdate);
