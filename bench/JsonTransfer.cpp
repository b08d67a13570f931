// bench-deps: vivov_serialization
// JSON writing and reading of engine values: printing a document of a few hundred values, and parsing
// and reading it back (in place and by copy).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "serialization/JsonReadTransfer.h"
#include "serialization/JsonWriteTransfer.h"
#include "serialization/SerializationTypes.h"

namespace
{
struct Item
{
    core::string name;
    int32_t count = 0;
    Vector3f position = Vector3f(0, 0, 0);
    ColorRGBAf tint = ColorRGBAf(0, 0, 0, 1);
    static const char* GetTypeString() { return "Item"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(count, "count");
        transfer.Transfer(position, "position");
        transfer.Transfer(tint, "tint");
    }
};

dynamic_array<Item> MakeItems(size_t n)
{
    dynamic_array<Item> items(n);
    for (size_t i = 0; i < n; ++i)
    {
        items[i].name = "item";
        items[i].count = static_cast<int32_t>(i);
        items[i].position = Vector3f(0.1f * i, 2.5f, -1.0f / (i + 1));
    }
    return items;
}

std::string Write(dynamic_array<Item>& items, bool pretty)
{
    JsonWriteTransfer writer;
    writer.Transfer(items, "items");
    core::string text;
    writer.OutputToString(text, pretty);
    return std::string(text.c_str(), text.size());
}

void BM_JsonWrite(benchmark::State& state)
{
    dynamic_array<Item> items = MakeItems(static_cast<size_t>(state.range(0)));
    size_t bytes = 0;
    for (auto _ : state)
    {
        std::string text = Write(items, false);
        bytes += text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_JsonWrite)->Arg(16)->Arg(256);

void BM_JsonRead(benchmark::State& state)
{
    dynamic_array<Item> items = MakeItems(static_cast<size_t>(state.range(0)));
    const std::string text = Write(items, false);
    const bool inSitu = state.range(1) != 0;
    std::string copy = text;
    for (auto _ : state)
    {
        // Reading in place overwrites its buffer: a fresh copy is made outside the timed region.
        if (inSitu)
        {
            state.PauseTiming();
            copy = text;
            state.ResumeTiming();
        }
        std::unique_ptr<JsonReadTransfer> reader(inSitu ? new JsonReadTransfer(copy.data(), 0, true) : new JsonReadTransfer(text.c_str(), 0));
        dynamic_array<Item> back;
        reader->Transfer(back, "items");
        benchmark::DoNotOptimize(back.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonRead)->Args({16, 0})->Args({256, 0})->Args({256, 1});
} // namespace
