// bench-deps: vivov_baseclasses vivov_core
// Object registry: instance-ID lookups (hit and miss) over 100,000 live objects, and producing and
// deleting 100,000 objects.

#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Utilities/StaticInit.h"

namespace
{
class BenchAsset : public NamedObject
{
public:
    explicit BenchAsset(MemLabelId label) : NamedObject(label) {}
    static const TypeRecord* GetTypeStatic() { return &NativeType::TextAsset; }
    const TypeRecord* GetTypeVirtual() const override { return &NativeType::TextAsset; }
};

constexpr int kObjectCount = 100000;

void StartEngineOnce()
{
    static bool s_Started = false;
    if (s_Started)
        return;
    s_Started = true;
    RegisterCoreStaticInitializers();
    RegisterObjectRegistryStaticInit();
    StaticInitCallbacks::ExecuteInitializations();
    BindBaseClasses();
    NativeClassBinding binding;
    binding.factory = &ProduceNativeObject<BenchAsset>;
    binding.size = sizeof(BenchAsset);
    BindNativeClass(NativeType::TextAsset, binding);
    RegisterAllClasses();
    GetTypeRegistry().InitializeTypeIndices();
}

Object* ProduceAsset()
{
    return Object::Produce(&NativeType::Object, &NativeType::TextAsset, 0, kMemBaseObject, kCreateObjectDefault);
}

struct LiveObjects
{
    std::vector<Object*> objects;
    std::vector<int32_t> ids;
    LiveObjects()
    {
        StartEngineOnce();
        for (int i = 0; i < kObjectCount; ++i)
        {
            objects.push_back(ProduceAsset());
            ids.push_back(objects.back()->GetInstanceID());
        }
    }
    ~LiveObjects()
    {
        for (Object* o : objects)
            DeleteObject(o);
    }
};

void BM_InstanceIDLookupHit(benchmark::State& state)
{
    LiveObjects live;
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(PPtrDereference(live.ids[i]));
        i = (i + 7919) % kObjectCount;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InstanceIDLookupHit);

void BM_InstanceIDLookupMiss(benchmark::State& state)
{
    LiveObjects live;
    size_t i = 0;
    for (auto _ : state)
    {
        // Odd run-time IDs are never handed out: a miss in the map, then no file lookup for IDs <= 0.
        benchmark::DoNotOptimize(PPtrDereference(live.ids[i] - 1));
        i = (i + 7919) % kObjectCount;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InstanceIDLookupMiss);

void BM_ProduceAndDelete100k(benchmark::State& state)
{
    StartEngineOnce();
    std::vector<Object*> objects;
    objects.reserve(kObjectCount);
    for (auto _ : state)
    {
        for (int i = 0; i < kObjectCount; ++i)
            objects.push_back(ProduceAsset());
        for (Object* o : objects)
            DeleteObject(o);
        objects.clear();
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}
BENCHMARK(BM_ProduceAndDelete100k)->Unit(benchmark::kMillisecond);
} // namespace
