#pragma once
// Helpers that run one value through a transfer kind: binary image, type tree, binary and converting
// reads.

#include "serialization/ConvertingRead.h"
#include "serialization/StreamedBinaryRead.h"
#include "serialization/StreamedBinaryWrite.h"
#include "serialization/TypeTreeBuildTransfer.h"

template<class T>
std::vector<uint8_t> WriteValueImage(T& value, uint32_t options = 0)
{
    dynamic_array<uint8_t> data(kMemTempAlloc);
    MemoryCacheWriter writer(data);
    BinaryWriteTransfer transfer(options);
    transfer.BeginWriting(&writer);
    transfer.Transfer(value, "Base");
    transfer.FinishWriting();
    return std::vector<uint8_t>(data.begin(), data.end());
}

template<class T>
void BuildValueTree(T& value, TypeTree& tree, uint32_t options = 0)
{
    tree.Clear();
    TypeTreeBuildTransfer transfer(tree, options, &value, sizeof(T));
    transfer.Transfer(value, "Base");
}

// Reads value from bytes with the binary read; returns false when the read failed.
template<class T>
bool ReadValueImage(T& value, const std::vector<uint8_t>& bytes, uint32_t options = 0)
{
    MemoryCacheReader reader(bytes.data(), bytes.size());
    BinaryReadTransfer transfer(options);
    transfer.BeginReading(&reader, 0, bytes.size());
    transfer.Transfer(value, "Base");
    size_t end = transfer.FinishReading();
    return !transfer.DidReadFail() && end <= bytes.size();
}

// Reads value from bytes laid out as `stored` with the converting read.
template<class T>
bool ConvertValueImage(T& value, const TypeTree& stored, const std::vector<uint8_t>& bytes, uint32_t options = 0)
{
    MemoryCacheReader reader(bytes.data(), bytes.size());
    ConvertingReadTransfer transfer;
    transfer.Setup(stored.Root(), 0, bytes.size(), options, kMemTempAlloc);
    transfer.BeginReading(&reader);
    transfer.Transfer(value, "Base");
    transfer.FinishReading();
    return !transfer.DidReadFail();
}

struct NodeView
{
    int depth;
    std::string name;
    std::string type;
    int32_t byteSize;
    int32_t index;
    uint32_t flags;
};

inline std::vector<NodeView> ViewTree(const TypeTree& tree)
{
    std::vector<NodeView> out;
    for (size_t i = 0; i < tree.NodeCount(); ++i)
    {
        TypeTreeIterator it(&tree, i);
        const TypeTreeEntry& e = it.GetNode();
        out.push_back(NodeView{e.m_Depth, it.Name(), it.TypeName(), e.m_ByteSize, e.m_Index, e.m_MetaFlag});
    }
    return out;
}
