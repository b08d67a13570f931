// bench-deps: vivov_baseclasses
// Behaviour update lists: a tick over 10,000 registered behaviours spread over 10 execution orders,
// and the cost of disabling and re-enabling behaviours (unlink and re-enter) between ticks. The
// "per_behaviour" counters give the time per behaviour visited or toggled.

#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/BehaviourManager.h"

namespace
{
class CountingBehaviour : public Behaviour
{
public:
    explicit CountingBehaviour(MemLabelId label) : Behaviour(label), node(this) {}
    void AddToManager() override { GetBehaviourManager().EnterBehaviour(node, order); }
    void RemoveFromManager() override { node.Unlink(); }
    void Update() override { ++calls; }

    IntrusiveListNode node;
    int32_t order = 0;
    uint64_t calls = 0;
};

struct Population
{
    std::vector<CountingBehaviour*> all;

    explicit Population(int count)
    {
        CreateBehaviourManagers();
        for (int i = 0; i < count; ++i)
        {
            CountingBehaviour* b = static_cast<CountingBehaviour*>(ProduceNativeObject<CountingBehaviour>(kMemBaseObject, kCreateObjectDefault));
            b->order = (i % 10) * 100 - 500;
            b->UpdateEnabledState(true);
            all.push_back(b);
        }
        GetBehaviourManager().MergePendingLists();
    }
    ~Population()
    {
        for (CountingBehaviour* b : all)
        {
            b->UpdateEnabledState(false);
            DestroyObjectMemoryOnly(b);
        }
        DestroyBehaviourManagers();
    }
};

void BM_TickTenThousandBehaviours(benchmark::State& state)
{
    Population p(10000);
    for (auto _ : state)
        GetBehaviourManager().Update();
    state.counters["per_behaviour"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 10000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TickTenThousandBehaviours);

void BM_ToggleThousandBehavioursThenTick(benchmark::State& state)
{
    Population p(10000);
    for (auto _ : state)
    {
        for (size_t i = 0; i < p.all.size(); i += 10)
        {
            // Leave and re-enter the lists, as disabling and enabling on an active game object does.
            p.all[i]->UpdateEnabledState(false);
            p.all[i]->UpdateEnabledState(true);
        }
        GetBehaviourManager().Update();
    }
    state.counters["per_behaviour"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 11000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ToggleThousandBehavioursThenTick);
} // namespace
