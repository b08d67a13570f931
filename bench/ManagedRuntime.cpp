// bench-deps: vivov_managed
// The managed runtime's hot paths: allocation of small objects, a call through a method's
// invoker against the direct C++ call, one coroutine step, and a full collection with
// 1,000,000 live objects.

#include <benchmark/benchmark.h>

#include <mutex>

#include "platform/managed/Coroutine.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"

using namespace Managed;

namespace
{
class Node : public ManagedObject
{
public:
    int64_t m_Value = 0;
    Node* m_Next = nullptr;

    int32_t Add(int32_t a, float b) { return static_cast<int32_t>(m_Value += a + static_cast<int32_t>(b)); }
    void Touch(int32_t a) { m_Value += a; }
};

class Ticker : public ManagedObject
{
public:
    int64_t m_Ticks = 0;
    ScriptCoroutine Run()
    {
        for (;;)
        {
            ++m_Ticks;
            co_yield nullptr;
        }
    }
};

void Setup()
{
    static std::once_flag once;
    std::call_once(once, [] {
        InitializeRuntime();
        Image* image = CreateImage("Bench.dll");
        DefineClass<Node>(image, "Bench", "Node").Field("value", &Node::m_Value).Method("Add", &Node::Add).Method("Touch", &Node::Touch);
        DefineClass<Ticker>(image, "Bench", "Ticker").Method("Run", &Ticker::Run);
    });
}

void BM_ManagedAllocateSmallObject(benchmark::State& state)
{
    Setup();
    for (auto _ : state)
        benchmark::DoNotOptimize(New<Node>());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ManagedAllocateSmallObject);

void BM_ManagedInvokeThroughInvoker(benchmark::State& state)
{
    Setup();
    Node* node = New<Node>();
    const Method* add = ClassOf<Node*>()->FindMethod("Add");
    int32_t a = 1;
    float b = 2.0f;
    void* args[] = {&a, &b};
    ManagedObject* exception = nullptr;
    for (auto _ : state)
        benchmark::DoNotOptimize(Invoke(add, node, args, &exception));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ManagedInvokeThroughInvoker);

// A void method: the invoke boundary without boxing a result.
void BM_ManagedInvokeVoidThroughInvoker(benchmark::State& state)
{
    Setup();
    Node* node = New<Node>();
    const Method* touch = ClassOf<Node*>()->FindMethod("Touch");
    int32_t a = 1;
    void* args[] = {&a};
    ManagedObject* exception = nullptr;
    for (auto _ : state)
        benchmark::DoNotOptimize(Invoke(touch, node, args, &exception));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ManagedInvokeVoidThroughInvoker);

__attribute__((noinline)) int32_t DirectAdd(Node* node, int32_t a, float b)
{
    return node->Add(a, b);
}

void BM_ManagedDirectCall(benchmark::State& state)
{
    Setup();
    Node* node = New<Node>();
    int32_t a = 1;
    float b = 2.0f;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(DirectAdd(node, a, b));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ManagedDirectCall);

void BM_ManagedCoroutineStep(benchmark::State& state)
{
    Setup();
    Ticker* ticker = New<Ticker>();
    CoroutineEnumerator* e = ticker->Run().GetEnumerator();
    for (auto _ : state)
        benchmark::DoNotOptimize(e->MoveNext());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ManagedCoroutineStep);

void BM_ManagedFullCollection1MLive(benchmark::State& state)
{
    Setup();
    Node* head = nullptr;
    for (int i = 0; i < 1000000; ++i)
    {
        Node* n = New<Node>();
        n->m_Value = i;
        n->m_Next = head;
        head = n;
    }
    CollectGarbage();
    for (auto _ : state)
        CollectGarbage();
    benchmark::DoNotOptimize(head);
    state.counters["heap_MB"] = static_cast<double>(GetHeapSize()) / (1024.0 * 1024.0);
    state.counters["used_MB"] = static_cast<double>(GetUsedHeapSize()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ManagedFullCollection1MLive)->Unit(benchmark::kMillisecond)->Iterations(10);
} // namespace
