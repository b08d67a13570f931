// bench-deps: vivov_baseclasses
// Transform hierarchies: one tree of 10,000 transforms, five levels deep (1, 10, 100, 1,000 and
// 8,889 per level). Setting every local position, reading every world position, re-parenting 1,000
// subtrees, and gathering the changed transforms of one system. The "per_transform" counters give
// the time per transform touched.

#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Utilities/StaticInit.h"

namespace
{
constexpr int kLevels[] = {1, 10, 100, 1000, 8889};

void StartEngineOnce()
{
    static bool s_Started = false;
    if (s_Started)
        return;
    s_Started = true;
    RegisterCoreStaticInitializers();
    RegisterObjectRegistryStaticInit();
    RegisterMessageStaticInit();
    RegisterTransformDispatchStaticInit();
    RegisterTransformAccessRegistryStaticInit();
    StaticInitCallbacks::ExecuteInitializations();
    CreateJobQueue("Job", "Worker", 3);
    BindBaseClasses();
    BindGameObjectClasses();
    BindTransformClasses();
    RegisterAllClasses();
    GetTypeRegistry().InitializeTypeIndices();
    GetMessageHandler().Initialize(&NativeType::Object);
    ManagerContext::Initialize();
    GetTypeRegistry().CallStaticInitialize();
    GetMessageHandler().BuildSupportTable();
}

struct Tree
{
    std::vector<Transform*> all;            // level by level
    std::vector<Transform*> levels[5];
    TransformChangeDispatch::Handle system = -1;

    Tree()
    {
        StartEngineOnce();
        const char* names[] = {"Transform", nullptr};
        for (int level = 0; level < 5; ++level)
        {
            for (int i = 0; i < kLevels[level]; ++i)
            {
                GameObject* go = CreateNamedGameObject("node", names);
                Transform* t = go->QueryComponent<Transform>();
                if (level > 0)
                {
                    const std::vector<Transform*>& parents = levels[level - 1];
                    t->SetParent(parents[static_cast<size_t>(i) % parents.size()], Transform::kLocalPositionStays);
                }
                levels[level].push_back(t);
                all.push_back(t);
            }
        }
        TransformChangeDispatch& d = GetTransformChangeDispatch();
        system = d.RegisterSystem("bench", TransformChangeDispatch::kPosition | TransformChangeDispatch::kRotation);
        for (Transform* t : all)
            d.SetSystemInterested(*t->GetHierarchyInternal(), t->GetTransformIndexInternal(), system, true);
        d.ConsumeAnyChange(~0ull);
    }
};

Tree& GetTree()
{
    static Tree s_Tree;
    return s_Tree;
}

void PerTransform(benchmark::State& state, size_t transformsPerIteration)
{
    const double n = static_cast<double>(transformsPerIteration) * static_cast<double>(state.iterations());
    state.counters["per_transform"] = benchmark::Counter(n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(static_cast<int64_t>(n));
}

void BM_SetEveryLocalPosition(benchmark::State& state)
{
    Tree& tree = GetTree();
    float k = 0.0f;
    for (auto _ : state)
    {
        k += 1.0f;
        for (Transform* t : tree.all)
            t->SetLocalPosition(Vector3f(k, 0.5f, -k));
    }
    PerTransform(state, tree.all.size());
    GetTransformChangeDispatch().ConsumeAnyChange(~0ull);
}
BENCHMARK(BM_SetEveryLocalPosition)->Unit(benchmark::kMicrosecond);

void BM_ReadEveryWorldPosition(benchmark::State& state)
{
    Tree& tree = GetTree();
    for (auto _ : state)
    {
        Vector3f sum(0, 0, 0);
        for (Transform* t : tree.all)
            sum += t->GetPosition();
        benchmark::DoNotOptimize(sum);
    }
    PerTransform(state, tree.all.size());
}
BENCHMARK(BM_ReadEveryWorldPosition)->Unit(benchmark::kMicrosecond);

void BM_SetThenReadEveryTransform(benchmark::State& state)
{
    Tree& tree = GetTree();
    float k = 0.0f;
    for (auto _ : state)
    {
        k += 1.0f;
        for (Transform* t : tree.all)
            t->SetLocalPosition(Vector3f(k, 1.0f, 2.0f));
        Vector3f sum(0, 0, 0);
        for (Transform* t : tree.all)
            sum += t->GetPosition();
        benchmark::DoNotOptimize(sum);
    }
    PerTransform(state, tree.all.size());
    GetTransformChangeDispatch().ConsumeAnyChange(~0ull);
}
BENCHMARK(BM_SetThenReadEveryTransform)->Unit(benchmark::kMicrosecond);

// 1,000 subtrees (the level-3 transforms, about 10 transforms each) move to another level-2 parent
// and back; state.range(0) = 1 keeps world positions.
void BM_Reparent1000Subtrees(benchmark::State& state)
{
    Tree& tree = GetTree();
    const uint32_t options = state.range(0) != 0 ? Transform::kWorldPositionStays : Transform::kLocalPositionStays;
    std::vector<Transform*>& movers = tree.levels[3];
    std::vector<Transform*>& parents = tree.levels[2];
    std::vector<Transform*> home(movers.size());
    for (size_t i = 0; i < movers.size(); ++i)
        home[i] = movers[i]->GetParent();
    bool away = false;
    for (auto _ : state)
    {
        away = !away;
        for (size_t i = 0; i < movers.size(); ++i)
            movers[i]->SetParent(away ? parents[(i * 7 + 3) % parents.size()] : home[i], options);
    }
    if (away)
        for (size_t i = 0; i < movers.size(); ++i)
            movers[i]->SetParent(home[i], Transform::kLocalPositionStays);
    PerTransform(state, movers.size());
    GetTransformChangeDispatch().ConsumeAnyChange(~0ull);
}
BENCHMARK(BM_Reparent1000Subtrees)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Every transform changed; one system gathers (and so clears) its bits.
void BM_GatherChangedForOneSystem(benchmark::State& state)
{
    Tree& tree = GetTree();
    TransformChangeDispatch& d = GetTransformChangeDispatch();
    dynamic_array<TransformAccess> out(kMemTempAlloc);
    size_t gathered = 0;
    float k = 0.0f;
    for (auto _ : state)
    {
        state.PauseTiming();
        k += 1.0f;
        tree.levels[0][0]->SetLocalPosition(Vector3f(k, 0, 0)); // marks the whole tree
        state.ResumeTiming();
        gathered = d.GetChangedTransforms(tree.system, out);
    }
    state.counters["gathered"] = static_cast<double>(gathered);
    PerTransform(state, tree.all.size());
    d.ConsumeAnyChange(~0ull);
}
BENCHMARK(BM_GatherChangedForOneSystem)->Unit(benchmark::kMicrosecond);
} // namespace
