// bench-deps: vivov_serialization
// Transfer kinds on a list of 10,000 records (a name, three floats, a reference and a short int
// array each): the binary write, the binary read and the converting read (stored layout with the
// fields in another order, so every field is found by name). Reports items and bytes per second.

#include <benchmark/benchmark.h>

#include "serialization/ConvertingRead.h"
#include "serialization/StreamedBinaryRead.h"
#include "serialization/StreamedBinaryWrite.h"
#include "serialization/TypeTreeBuildTransfer.h"

namespace
{
struct Record
{
    core::string name;
    Vector3f position;
    PPtr<Object> target;
    dynamic_array<int32_t> values;
    static const char* GetTypeString() { return "Record"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(position, "position");
        transfer.Transfer(target, "target");
        transfer.Transfer(values, "values");
    }
};

struct ReorderedRecord
{
    dynamic_array<int32_t> values;
    PPtr<Object> target;
    Vector3f position;
    core::string name;
    static const char* GetTypeString() { return "Record"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(values, "values");
        transfer.Transfer(target, "target");
        transfer.Transfer(position, "position");
        transfer.Transfer(name, "name");
    }
};

constexpr int kRecords = 10000;

dynamic_array<Record>& Source()
{
    static dynamic_array<Record> s_Records = [] {
        dynamic_array<Record> records;
        records.resize(kRecords);
        for (int i = 0; i < kRecords; ++i)
        {
            records[i].name = "record name";
            records[i].position = Vector3f(i, i * 0.5f, -i);
            records[i].target = PPtr<Object>(-2 * i);
            for (int j = 0; j < 6; ++j)
                records[i].values.push_back(i + j);
        }
        return records;
    }();
    return s_Records;
}

void Write(dynamic_array<uint8_t>& out)
{
    MemoryCacheWriter writer(out);
    BinaryWriteTransfer transfer;
    transfer.BeginWriting(&writer);
    transfer.Transfer(Source(), "Base");
    transfer.FinishWriting();
}

void BM_BinaryWrite(benchmark::State& state)
{
    Source(); // the records are made before the timed loop
    dynamic_array<uint8_t> out;
    for (auto _ : state)
    {
        out.clear();
        Write(out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(out.size()));
}
BENCHMARK(BM_BinaryWrite);

void BM_BinaryRead(benchmark::State& state)
{
    dynamic_array<uint8_t> image;
    Write(image);
    for (auto _ : state)
    {
        dynamic_array<Record> records;
        MemoryCacheReader reader(image);
        BinaryReadTransfer transfer;
        transfer.BeginReading(&reader, 0, image.size());
        transfer.Transfer(records, "Base");
        transfer.FinishReading();
        benchmark::DoNotOptimize(records.data());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(image.size()));
}
BENCHMARK(BM_BinaryRead);

void BM_ConvertingRead(benchmark::State& state)
{
    dynamic_array<uint8_t> image;
    Write(image);
    TypeTree tree;
    {
        TypeTreeBuildTransfer build(tree, 0);
        build.Transfer(Source(), "Base");
    }
    for (auto _ : state)
    {
        dynamic_array<ReorderedRecord> records;
        MemoryCacheReader reader(image);
        ConvertingReadTransfer transfer;
        transfer.Setup(tree.Root(), 0, image.size(), 0, kMemTempAlloc);
        transfer.BeginReading(&reader);
        transfer.Transfer(records, "Base");
        transfer.FinishReading();
        benchmark::DoNotOptimize(records.data());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(image.size()));
}
BENCHMARK(BM_ConvertingRead);
} // namespace
