#pragma once
// Test helper: reads an object with the converting read from the image of a structure of another
// layout (data written by an older or different version of the class).

#include <cstdint>

#include "Runtime/BaseClasses/BaseObject.h"
#include "serialization/ConvertingRead.h"
#include "serialization/ObjectTransfer.h"
#include "serialization/StreamedBinaryWrite.h"
#include "serialization/TypeTree.h"
#include "serialization/TypeTreeBuildTransfer.h"

// Reads `object` from the image of `stored` with the converting read, as data of an older layout.
template<class Stored>
bool ConvertInto(Object& object, Stored& stored)
{
    TypeTree tree;
    {
        TypeTreeBuildTransfer build(tree, 0, &stored, sizeof(Stored));
        build.Transfer(stored, "Base");
    }
    dynamic_array<uint8_t> data(kMemTempAlloc);
    {
        MemoryCacheWriter writer(data);
        BinaryWriteTransfer write(0);
        write.BeginWriting(&writer);
        write.Transfer(stored, "Base");
        write.FinishWriting();
    }
    MemoryCacheReader reader(data.data(), data.size());
    ConvertingReadTransfer read;
    read.Setup(tree.Root(), 0, data.size(), 0, kMemTempAlloc);
    read.BeginReading(&reader);
    TransferObject(object, read);
    read.FinishReading();
    return !read.DidReadFail();
}
