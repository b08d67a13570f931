// bench-deps: vivov_game_serializer
// Save format throughput: a save of 10,000 records, each a framed record (instance id, type id,
// back-patched length) whose body holds scalar, vector and string fields, a block-copied int array
// and a nested list of values; written with TaggedBinaryWriter and read back with
// TaggedBinaryReader. Reports bytes per second each way.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/serializer/BlittableSerializers.h"
#include "game/serializer/NestedSerializers.h"

namespace
{
template <class E>
struct BenchVector
{
    std::vector<E> items;
};
} // namespace

template <class E>
struct SaveContainer<BenchVector<E>>
{
    using Element = E;
    static int32_t Count(const BenchVector<E>* c) { return static_cast<int32_t>(c->items.size()); }
    static const E& Get(const BenchVector<E>* c, int32_t i) { return c->items[static_cast<size_t>(i)]; }
    static const E* Data(const BenchVector<E>* c) { return c->items.data(); }
    static BenchVector<E>* CreateForRead(int32_t n)
    {
        auto* c = new BenchVector<E>();
        c->items.reserve(static_cast<size_t>(n));
        return c;
    }
    static void Store(BenchVector<E>* c, int32_t, const E& v) { c->items.push_back(v); }
    static BenchVector<E>* CreateFilled(int32_t n, E** data)
    {
        auto* c = new BenchVector<E>();
        c->items.resize(static_cast<size_t>(n));
        *data = c->items.data();
        return c;
    }
};

namespace
{
constexpr int kRecords = 10000;

struct SaveContext
{
    TaggedBinaryWriter writer;
    TaggedBinaryWriter& GetWriter() { return writer; }
};

struct LoadContext
{
    TaggedBinaryReader reader;
    TaggedBinaryReader& GetReader() { return reader; }
};

struct Slot
{
    int32_t id = 0;
    Vector3f position;
};

struct Record
{
    int32_t instanceId = 0;
    int32_t count = 0;
    float scale = 0.0f;
    Vector3f position;
    std::u16string name;
    BenchVector<int32_t> ids;
    BenchVector<Slot> slots;
};

using SlotSerializer = NestedValueSerializer<Slot, SaveContext, LoadContext>;

void WriteSlot(Slot s, SaveContext& context)
{
    context.writer.WriteInt(0x5A11D001, s.id);
    context.writer.WriteVector3(0x5A11D002, s.position);
}

Slot ReadSlot(LoadContext& context, int32_t end)
{
    Slot s;
    TaggedBinaryReader& r = context.reader;
    while (r.HasMore(end))
    {
        switch (r.ReadInt32())
        {
        case 0x5A11D001: s.id = r.ReadIntField(); break;
        case 0x5A11D002: s.position = r.ReadVector3Field(); break;
        default: r.SkipField(); break;
        }
    }
    return s;
}

std::vector<Record> MakeRecords()
{
    std::vector<Record> records(kRecords);
    for (int i = 0; i < kRecords; ++i)
    {
        Record& r = records[static_cast<size_t>(i)];
        r.instanceId = -2 * (i + 1);
        r.count = i;
        r.scale = 1.0f + static_cast<float>(i % 7);
        r.position = Vector3f(static_cast<float>(i), 2.0f, -1.0f);
        r.name = u"PlayObject_" + std::u16string(static_cast<size_t>(i % 12), u'x');
        r.ids.items = { i, i + 1, i + 2, i + 3, i + 4, i + 5 };
        for (int s = 0; s < 4; ++s)
            r.slots.items.push_back(Slot{ s, Vector3f(0.5f * static_cast<float>(s), 1.0f, 0.0f) });
    }
    return records;
}

void WriteSave(SaveContext& context, const std::vector<Record>& records)
{
    TaggedBinaryWriter& w = context.writer;
    for (const Record& r : records)
    {
        w.WriteInt32(r.instanceId);
        w.WriteInt32(0x1234ABCD);                 // type id
        const int32_t body = w.BeginLength();     // record length, back-patched
        w.WriteInt(1, r.count);
        w.WriteFloat(2, r.scale);
        w.WriteVector3(3, r.position);
        w.WriteString(4, r.name);
        WriteBlittableArray(w, 5, &r.ids);
        SlotSerializer::WriteList(6, &r.slots, context, &WriteSlot);
        w.EndLength(body);
    }
}

int64_t ReadSave(LoadContext& context)
{
    TaggedBinaryReader& r = context.reader;
    int64_t checksum = 0;
    while (r.GetPosition() < r.GetLength())
    {
        checksum += r.ReadInt32();
        r.ReadInt32();
        const int32_t length = r.ReadInt32();
        const int32_t end = r.PayloadEnd(length);
        while (r.HasMore(end))
        {
            switch (r.ReadInt32())
            {
            case 1: checksum += r.ReadIntField(); break;
            case 2: checksum += static_cast<int64_t>(r.ReadFloatField()); break;
            case 3: checksum += static_cast<int64_t>(r.ReadVector3Field().x); break;
            case 4: checksum += static_cast<int64_t>(r.ReadStringField()->size()); break;
            case 5:
            {
                std::unique_ptr<BenchVector<int32_t>> ids(ReadBlittableArray<BenchVector<int32_t>>(r));
                checksum += static_cast<int64_t>(ids->items.size());
                break;
            }
            case 6:
            {
                std::unique_ptr<BenchVector<Slot>> slots(SlotSerializer::ReadList<BenchVector<Slot>>(context, &ReadSlot));
                checksum += slots->items.back().id;
                break;
            }
            default: r.SkipField(); break;
            }
        }
    }
    return checksum;
}

void BM_SaveWrite(benchmark::State& state)
{
    const std::vector<Record> records = MakeRecords();
    SaveContext context;
    for (auto _ : state)
    {
        context.writer.Reset();
        WriteSave(context, records);
        benchmark::DoNotOptimize(context.writer.GetBuffer());
    }
    state.SetBytesProcessed(state.iterations() * context.writer.GetLength());
    state.counters["save_bytes"] = context.writer.GetLength();
}
BENCHMARK(BM_SaveWrite)->Unit(benchmark::kMillisecond);

void BM_SaveWriteFromEmptyWriter(benchmark::State& state)
{
    // A fresh writer per save, as the save driver makes one: growth from 20,480 bytes included.
    const std::vector<Record> records = MakeRecords();
    int64_t bytes = 0;
    for (auto _ : state)
    {
        SaveContext context;
        WriteSave(context, records);
        bytes = context.writer.GetLength();
        benchmark::DoNotOptimize(context.writer.GetBuffer());
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_SaveWriteFromEmptyWriter)->Unit(benchmark::kMillisecond);

void BM_SaveRead(benchmark::State& state)
{
    const std::vector<Record> records = MakeRecords();
    SaveContext save;
    WriteSave(save, records);
    const std::vector<uint8_t> bytes(save.writer.GetBuffer(), save.writer.GetBuffer() + save.writer.GetLength());
    LoadContext context;
    for (auto _ : state)
    {
        context.reader.SetBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
        benchmark::DoNotOptimize(ReadSave(context));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_SaveRead)->Unit(benchmark::kMillisecond);
} // namespace
