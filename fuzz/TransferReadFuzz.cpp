// fuzz-deps: vivov_serialization
// Fuzz target for the transfer readers: object data and stored layouts come from files, so every
// byte sequence must read or be refused with a logged error; nothing may crash, read outside the
// data or allocate from an unchecked count.

#include "fuzz/TransferReadFuzz.h"

#include <cstring>
#include <map>

#include "Runtime/Logging/LogAssert.h"
#include "serialization/ConvertingRead.h"
#include "serialization/StreamedBinaryRead.h"
#include "serialization/StreamedBinaryWrite.h"
#include "serialization/TypeTreeBuildTransfer.h"

namespace
{
struct FuzzItem
{
    core::string name;
    dynamic_array<int32_t> values;
    Vector3f position;
    PPtr<Object> ref;
    static const char* GetTypeString() { return "FuzzItem"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(values, "values");
        transfer.Transfer(position, "position");
        transfer.Transfer(ref, "ref");
    }
};

struct FuzzDocument
{
    int32_t version = 3;
    bool flag = true;
    dynamic_array<FuzzItem> items;
    std::map<core::string, int32_t> table;
    Gradient gradient;
    ColorRGBA32 tint{1, 2, 3, 4};
    dynamic_array<uint8_t> blob;
    static const char* GetTypeString() { return "FuzzDocument"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(version, "version");
        transfer.Transfer(flag, "flag");
        transfer.Align();
        transfer.Transfer(items, "items");
        transfer.Transfer(table, "table");
        transfer.Transfer(gradient, "gradient");
        transfer.Transfer(tint, "tint");
        uint32_t size = static_cast<uint32_t>(blob.size());
        transfer.TransferTypelessDataHeader(size, "blob");
        if constexpr (TransferFunction::kIsReading)
            blob.resize_initialized(size);
        transfer.TransferTypelessDataBytes(size, blob.data());
    }
};

bool SilentConsole(int32_t, const char*, va_list)
{
    return false;
}

FuzzDocument SampleDocument()
{
    FuzzDocument d;
    for (int i = 0; i < 3; ++i)
    {
        FuzzItem it;
        it.name = "item";
        it.values.push_back(i);
        it.values.push_back(i * 3);
        it.position = Vector3f(i, 1, 2);
        d.items.push_back(it);
    }
    d.table[core::string("key")] = 5;
    d.blob.push_back(9);
    return d;
}

std::vector<uint8_t> Image(FuzzDocument& d)
{
    dynamic_array<uint8_t> data;
    MemoryCacheWriter writer(data);
    BinaryWriteTransfer transfer;
    transfer.BeginWriting(&writer);
    transfer.Transfer(d, "Base");
    transfer.FinishWriting();
    return std::vector<uint8_t>(data.begin(), data.end());
}

void BuildTree(FuzzDocument& d, TypeTree& tree)
{
    TypeTreeBuildTransfer transfer(tree, 0);
    transfer.Transfer(d, "Base");
}

bool ConvertingRead(const TypeTree& tree, const uint8_t* data, size_t size, bool swap)
{
    FuzzDocument d;
    MemoryCacheReader reader(data, size);
    ConvertingReadTransfer transfer;
    transfer.Setup(tree.Root(), 0, size, swap ? kSwapEndianess : 0, kMemTempAlloc);
    transfer.BeginReading(&reader);
    transfer.Transfer(d, "Base");
    transfer.FinishReading();
    return !transfer.DidReadFail();
}
} // namespace

bool TransferReadFuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return false;
    SetConsoleHook(&SilentConsole);
    uint8_t mode = data[0] % 4;
    ++data;
    --size;
    bool ok = false;
    if (mode == 0)
    {
        FuzzDocument d;
        MemoryCacheReader reader(data, size);
        BinaryReadTransfer transfer;
        transfer.BeginReading(&reader, 0, size);
        transfer.Transfer(d, "Base");
        ok = !transfer.DidReadFail() && transfer.FinishReading() <= size;
    }
    else if (mode == 1 || mode == 2)
    {
        FuzzDocument sample;
        TypeTree tree;
        BuildTree(sample, tree);
        ok = ConvertingRead(tree, data, size, mode == 2);
    }
    else if (size >= 4)
    {
        // [node count u16][name buffer size u16][nodes x 24][names][object data]
        uint16_t nodeCount, nameSize;
        std::memcpy(&nodeCount, data, 2);
        std::memcpy(&nameSize, data + 2, 2);
        size_t header = 4 + static_cast<size_t>(nodeCount) * sizeof(TypeTreeEntry) + nameSize;
        if (nodeCount > 0 && header <= size)
        {
            TypeTree tree;
            tree.Nodes().resize_uninitialized(nodeCount);
            std::memcpy(tree.Nodes().data(), data + 4, static_cast<size_t>(nodeCount) * sizeof(TypeTreeEntry));
            tree.NameBuffer().resize_uninitialized(nameSize);
            if (nameSize > 0)
                std::memcpy(tree.NameBuffer().data(), data + 4 + nodeCount * sizeof(TypeTreeEntry), nameSize);
            if (IsTypeTreeWellFormed(tree))
                ok = ConvertingRead(tree, data + header, size - header, false);
        }
    }
    SetConsoleHook(nullptr);
    return ok;
}

std::vector<std::vector<uint8_t> > BuildTransferReadSamples()
{
    FuzzDocument d = SampleDocument();
    std::vector<uint8_t> image = Image(d);
    std::vector<std::vector<uint8_t> > samples;
    for (uint8_t mode = 0; mode < 2; ++mode)
    {
        std::vector<uint8_t> s{mode};
        s.insert(s.end(), image.begin(), image.end());
        samples.push_back(s);
    }
    TypeTree tree;
    BuildTree(d, tree);
    std::vector<uint8_t> s{3};
    uint16_t nodeCount = static_cast<uint16_t>(tree.NodeCount());
    uint16_t nameSize = static_cast<uint16_t>(tree.NameBuffer().size());
    s.insert(s.end(), reinterpret_cast<uint8_t*>(&nodeCount), reinterpret_cast<uint8_t*>(&nodeCount) + 2);
    s.insert(s.end(), reinterpret_cast<uint8_t*>(&nameSize), reinterpret_cast<uint8_t*>(&nameSize) + 2);
    const uint8_t* nodes = reinterpret_cast<const uint8_t*>(tree.Nodes().data());
    s.insert(s.end(), nodes, nodes + tree.NodeCount() * sizeof(TypeTreeEntry));
    s.insert(s.end(), tree.NameBuffer().begin(), tree.NameBuffer().end());
    s.insert(s.end(), image.begin(), image.end());
    samples.push_back(s);
    return samples;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TransferReadFuzzOneInput(data, size);
    return 0;
}
