// bench-deps: vivov_scripting
// The scripting bridge's hot paths: registering every internal call, resolving a binding by its
// signed name (the first call of a script-side wrapper), building and running a prepared
// invocation, and converting script strings on both sides of the 499-unit stack limit.

#include <benchmark/benchmark.h>

#include <string>

#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "platform/managed/InternalCalls.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"

namespace
{
class BenchTarget : public Managed::ManagedObject
{
public:
    static int32_t Add(int32_t a, int32_t b) { return a + b; }
};

void Setup()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    Managed::InitializeRuntime();
    Managed::DefineClass<BenchTarget>(Managed::CreateImage("Bench.dll"), "Bench", "Target").StaticMethod("Add", &BenchTarget::Add);
    RegisterAllInternalCalls();
}
} // namespace

static void BM_RegisterAllInternalCalls(benchmark::State& state)
{
    Setup();
    for (auto _ : state)
        RegisterAllInternalCalls();
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(GetInternalCallRowCount()));
}
BENCHMARK(BM_RegisterAllInternalCalls);

static void BM_ResolveSignedName(benchmark::State& state)
{
    Setup();
    for (auto _ : state)
        benchmark::DoNotOptimize(Managed::ResolveInternalCall("VivovEngine.Transform::get_position_Injected(VivovEngine.Vector3&)"));
}
BENCHMARK(BM_ResolveSignedName);

static void BM_PreparedInvocation(benchmark::State& state)
{
    Setup();
    Scripting::ClassPtr klass = FindScriptClass("Bench.dll", "Bench", "Target");
    Scripting::MethodPtr method = FindScriptingMethodByName(klass, "Add", 2);
    for (auto _ : state)
    {
        ScriptingInvocation invocation(method);
        invocation.arguments.AddInt(1);
        invocation.arguments.AddInt(2);
        Scripting::ObjectPtr exception = nullptr;
        benchmark::DoNotOptimize(invocation.InvokeInt(&exception));
    }
}
BENCHMARK(BM_PreparedInvocation);

static void BM_ScriptStringToEngineString(benchmark::State& state)
{
    Setup();
    std::string text(static_cast<size_t>(state.range(0)), 'x');
    Scripting::StringPtr s = ScriptingStringNew(text.c_str());
    for (auto _ : state)
        benchmark::DoNotOptimize(ScriptingStringToCoreString(s));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ScriptStringToEngineString)->Arg(32)->Arg(499)->Arg(500)->Arg(4000);
