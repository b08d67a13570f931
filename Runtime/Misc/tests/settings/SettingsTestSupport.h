#pragma once
// Helpers of the settings tests: making managers, whole-object images and converting reads of data
// laid out by another structure.

#include <gtest/gtest.h>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "serialization/ConvertingRead.h"
#include "serialization/ObjectTransfer.h"
#include "serialization/StreamedBinaryWrite.h"
#include "serialization/TypeTree.h"
#include "serialization/TypeTreeBuildTransfer.h"

template<class T>
T* MakeManager()
{
    return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
}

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
