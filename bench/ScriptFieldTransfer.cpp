// bench-deps: vivov_script_serialization
// Script objects' field transfer: compiling a class's command list (paid once per class and kind),
// and writing an object as JSON and as binary with the cached list against a list built for every
// call (what the JSON utility does).

#include <benchmark/benchmark.h>

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/CoreModuleClasses.h"
#include "platform/managed/Collections.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"
#include "serialization/JsonWriteTransfer.h"
#include "serialization/StreamedBinaryWrite.h"
#include "serialization/scripting/JsonUtility.h"
#include "serialization/scripting/ManagedCommands.h"
#include "serialization/scripting/ScriptFieldSerialization.h"

namespace
{
class BenchItem : public Managed::ManagedObject
{
public:
    int32_t id = 0;
    float weight = 0;
    Managed::String* label = nullptr;
};

class BenchFields : public EngineObjectWrapper
{
public:
    int32_t count = 0;
    float speed = 0;
    bool enabled = false;
    double ratio = 0;
    Managed::String* title = nullptr;
    Managed::ArrayOf<int32_t> scores = nullptr;
    BenchItem* main = nullptr;
    Managed::ArrayOf<BenchItem*> items = nullptr;
};

struct Fixture
{
    const Managed::Class* klass = nullptr;
    MonoScriptCache* cache = nullptr;
    BenchFields* object = nullptr;
};

Fixture& Setup()
{
    static Fixture f = [] {
        Fixture r;
        Managed::InitializeRuntime();
        RegisterMonoScriptClasses();
        RegisterCoreModuleClasses();
        Managed::Image* image = Managed::CreateImage("BenchScripts.dll");
        Managed::DefineClass<BenchItem>(image, "Bench", "BenchItem")
            .Serializable()
            .Field("id", &BenchItem::id)
            .Field("weight", &BenchItem::weight)
            .Field("label", &BenchItem::label);
        auto b = Managed::DefineClass<BenchFields>(image, "Bench", "BenchFields");
        Managed::ClassAccess::SetParent(b.Get(), GetMonoBehaviourScriptClass());
        b.Field("count", &BenchFields::count)
            .Field("speed", &BenchFields::speed)
            .Field("enabled", &BenchFields::enabled)
            .Field("ratio", &BenchFields::ratio)
            .Field("title", &BenchFields::title)
            .Field("scores", &BenchFields::scores)
            .Field("main", &BenchFields::main)
            .Field("items", &BenchFields::items);
        r.klass = b.Get();
        r.cache = BuildScriptMethodCache(r.klass, nullptr, 1);
        r.object = static_cast<BenchFields*>(ScriptingObjectNew(r.klass));
        r.object->title = Managed::String::New("bench");
        r.object->scores = Managed::ArrayOf<int32_t>::New(32);
        r.object->items = Managed::ArrayOf<BenchItem*>::New(8);
        return r;
    }();
    return f;
}
} // namespace

static void BM_BuildJsonWriteCommandList(benchmark::State& state)
{
    Fixture& f = Setup();
    for (auto _ : state)
    {
        ManagedCommandList list;
        BuildManagedCommandList(kManagedKeyJsonWrite, f.klass, list);
        benchmark::DoNotOptimize(list.commands.data());
    }
}
BENCHMARK(BM_BuildJsonWriteCommandList);

static void BM_JsonWriteWithTemporaryList(benchmark::State& state)
{
    Fixture& f = Setup();
    for (auto _ : state)
    {
        JsonWriteTransfer writer(0);
        TransferScriptFields(writer, f.object, f.klass, nullptr);
        benchmark::DoNotOptimize(&writer);
    }
}
BENCHMARK(BM_JsonWriteWithTemporaryList);

static void BM_JsonWriteWithCachedList(benchmark::State& state)
{
    Fixture& f = Setup();
    for (auto _ : state)
    {
        JsonWriteTransfer writer(0);
        TransferScriptFields(writer, f.object, f.klass, f.cache);
        benchmark::DoNotOptimize(&writer);
    }
}
BENCHMARK(BM_JsonWriteWithCachedList);

static void BM_BinaryWriteWithCachedList(benchmark::State& state)
{
    Fixture& f = Setup();
    dynamic_array<uint8_t> data(kMemTempAlloc);
    for (auto _ : state)
    {
        data.clear();
        MemoryCacheWriter memory(data);
        BinaryWriteTransfer writer(0);
        writer.BeginWriting(&memory);
        TransferScriptFields(writer, f.object, f.klass, f.cache);
        writer.FinishWriting();
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_BinaryWriteWithCachedList);
