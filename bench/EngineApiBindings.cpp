// bench-deps: vivov_engine_api
// Cost of the script API's hottest paths: a bound internal call after its first resolution, the
// engine-object null test and equality, tolerant vector equality and normalization, and a script
// log message that the logger's filter rejects.
#include <benchmark/benchmark.h>

#include "platform/managed/InternalCalls.h"
#include "platform/managed/TypeTraits.h"
#include "scripting/engine/Bindings.h"
#include "scripting/engine/Debug.h"
#include "scripting/engine/EngineApi.h"
#include "scripting/engine/Object.h"
#include "scripting/engine/Vector.h"

namespace
{
int32_t AddOne(int32_t v)
{
    return v + 1;
}

void SetUp()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    VivovEngine::RegisterEngineApiClasses();
    Managed::AddInternalCall("EngineApiBench.Calls::AddOne", reinterpret_cast<const void*>(&AddOne));
}

void BM_BoundInternalCall(benchmark::State& state)
{
    SetUp();
    int32_t v = 0;
    for (auto _ : state)
    {
        v = VivovEngine::Bound<"EngineApiBench.Calls::AddOne(System.Int32)", int32_t (*)(int32_t)>()(v);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_BoundInternalCall);

void BM_EngineObjectNullTest(benchmark::State& state)
{
    SetUp();
    VivovEngine::Object* alive = Managed::New<VivovEngine::Object>();
    VivovEngine::Object* dead = Managed::New<VivovEngine::Object>();
    int dummy = 0;
    alive->m_CachedPtr = &dummy;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(VivovEngine::Object::op_Implicit(alive));
        benchmark::DoNotOptimize(VivovEngine::Object::op_Equality(dead, nullptr));
        benchmark::DoNotOptimize(VivovEngine::Object::op_Inequality(alive, dead));
    }
}
BENCHMARK(BM_EngineObjectNullTest);

void BM_Vector3EqualityAndNormalize(benchmark::State& state)
{
    VivovEngine::Vector3 a(1.0f, 2.0f, 3.0f);
    VivovEngine::Vector3 b(1.0f, 2.0f, 3.000001f);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(a == b);
        benchmark::DoNotOptimize(VivovEngine::Vector3::Normalize(a));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Vector3EqualityAndNormalize);

void BM_RejectedLogMessage(benchmark::State& state)
{
    SetUp();
    VivovEngine::ScriptLogger* logger = Managed::New<VivovEngine::ScriptLogger>(Managed::New<VivovEngine::DebugLogHandler>());
    logger->filterType = VivovEngine::LogType::Error;
    Managed::String* message = Managed::String::New("dropped");
    for (auto _ : state)
        logger->Log(VivovEngine::LogType::Log, message);
}
BENCHMARK(BM_RejectedLogMessage);
} // namespace
