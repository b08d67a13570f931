// bench-deps: vivov_director vivov_core
// One director frame (clock sampling, operation application, phase evaluation) over 64 playing
// graphs of 16 nodes each: a mixer fed by 15 inputs, prepared on the job workers or on the main
// thread. The graphs are built and played before the timed loop.

#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/Director/GraphScheduler.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/PlayableOutput.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Threads/Thread.h"

namespace
{
constexpr int kGraphs = 64;
constexpr int kInputs = 15;

class BenchOutput : public PlayableOutput
{
public:
    explicit BenchOutput(PlayableGraph* graph) : PlayableOutput(0, graph) {}
    int32_t GetAcceptedNodeKind() const override { return 0; }
    void CollectProcessCallbacks(dynamic_array<PlayableProcessCallbackEntry>&) override {}
    void OnTopologyChanged() override {}
};

class MainThreadNode : public Playable
{
public:
    MainThreadNode() : Playable(nullptr, nullptr, kPlayableKindGeneric) {}
    bool CanPrepareOffMainThread() const override { return false; }
};

void BM_DirectorFrame64GraphsOf16Nodes(benchmark::State& state)
{
    Thread::SetMainThread();
    CreateJobQueue("Job", "Worker", -1);
    const bool onWorkers = state.range(0) != 0;
    GraphScheduler& scheduler = GetGraphScheduler();
    std::vector<HPlayableGraph> graphs;
    for (int g = 0; g < kGraphs; ++g)
    {
        PlayableGraph* graph = scheduler.CreateGraph("bench");
        graph->SetClock(GraphClock::ScaledTime);
        Playable* mixer = onWorkers ? graph->CreateGenericNode() : graph->CreateNode<MainThreadNode>(nullptr);
        for (int i = 0; i < kInputs; ++i)
            Playable::LinkNodes(graph->CreateGenericNode(), mixer, -1, -1);
        graph->CreateOutput<BenchOutput>()->SetSourceNode(mixer);
        graph->Play();
        graphs.push_back(graph->GetHandle());
    }
    scheduler.ApplyPendingOperations();
    const int32_t createdBefore = scheduler.GetPortBlockPool().GetCreatedCount(0);
    for (auto _ : state)
    {
        scheduler.SampleTime(1.0f / 60, 1.0f / 60, 1.0f);
        scheduler.ApplyPendingOperations();
        scheduler.EvaluatePhase(kDirectorUpdate);
    }
    state.SetItemsProcessed(state.iterations() * kGraphs * (kInputs + 1));
    // Port storage is settled once the graphs exist: frames create no blocks.
    state.counters["blocks created in frames"] = scheduler.GetPortBlockPool().GetCreatedCount(0) - createdBefore;
    for (const HPlayableGraph& h : graphs)
        scheduler.DestroyGraph(h);
    scheduler.ApplyPendingOperations();
    DestroyJobQueue();
}
BENCHMARK(BM_DirectorFrame64GraphsOf16Nodes)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
} // namespace

