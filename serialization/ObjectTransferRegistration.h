#pragma once
// Instantiates a class's Transfer routine for the five object transfer kinds. Include it in the one
// source file that registers the class:
//     RegisterObjectTransfer<Transform>();
// (called at start-up, before any object of the class is written or read).

#include "serialization/ConvertingRead.h"
#include "serialization/ObjectTransfer.h"
#include "serialization/RemapPPtrTransfer.h"
#include "serialization/SerializationTypes.h"
#include "serialization/StreamedBinaryRead.h"
#include "serialization/StreamedBinaryWrite.h"
#include "serialization/TypeTreeBuildTransfer.h"

namespace TransferDetail
{
template<class T, class TransferFunction>
void TransferAs(Object& object, TransferFunction& transfer)
{
    static_cast<T&>(object).Transfer(transfer);
}
} // namespace TransferDetail

template<class T>
ObjectTransferFunctions MakeObjectTransferFunctions()
{
    ObjectTransferFunctions f;
    f.binaryWrite = &TransferDetail::TransferAs<T, BinaryWriteTransfer>;
    f.binaryRead = &TransferDetail::TransferAs<T, BinaryReadTransfer>;
    f.remap = &TransferDetail::TransferAs<T, PPtrRemapTransfer>;
    f.typeTree = &TransferDetail::TransferAs<T, TypeTreeBuildTransfer>;
    f.convertingRead = &TransferDetail::TransferAs<T, ConvertingReadTransfer>;
    return f;
}

template<class T>
void RegisterObjectTransfer()
{
    RegisterObjectTransferFunctions(TypeOf<T>(), MakeObjectTransferFunctions<T>());
}
