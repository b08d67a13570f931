#pragma once
// Per-class serialization entry points. Every serializable class has one templated Transfer
// routine; RegisterObjectTransfer<T>() (ObjectTransferRegistration.h) instantiates it for the five
// object transfer kinds and enters the functions in one registry keyed by the class's type record,
// so that code holding only an Object can write, read, remap and describe it.
//
// TransferObject runs the object's routine inside the "Base" root node for the kinds that name
// fields (type-tree build and converting read).

#include <cstdint>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Utilities/dynamic_array.h"

class BinaryWriteTransfer;
class BinaryReadTransfer;
class PPtrRemapTransfer;
class TypeTreeBuildTransfer;
class ConvertingReadTransfer;
class TypeTree;

struct ObjectTransferFunctions
{
    void (*binaryWrite)(Object& object, BinaryWriteTransfer& transfer) = nullptr;
    void (*binaryRead)(Object& object, BinaryReadTransfer& transfer) = nullptr;
    void (*remap)(Object& object, PPtrRemapTransfer& transfer) = nullptr;
    void (*typeTree)(Object& object, TypeTreeBuildTransfer& transfer) = nullptr;
    void (*convertingRead)(Object& object, ConvertingReadTransfer& transfer) = nullptr;
};

// Enters (or replaces) the functions of exactly this class.
void RegisterObjectTransferFunctions(const TypeRecord* type, const ObjectTransferFunctions& functions);
// The functions of exactly this class, or null when it registered none.
const ObjectTransferFunctions* FindObjectTransferFunctions(const TypeRecord* type);
bool IsObjectTransferRegistered(const TypeRecord* type);

// Run the object's routine. A class without registered functions logs an error and transfers nothing.
void TransferObject(Object& object, BinaryWriteTransfer& transfer);
void TransferObject(Object& object, BinaryReadTransfer& transfer);
void TransferObject(Object& object, PPtrRemapTransfer& transfer);
void TransferObject(Object& object, TypeTreeBuildTransfer& transfer);
void TransferObject(Object& object, ConvertingReadTransfer& transfer);

// The object's current layout: replaces the tree's content. Field offsets are recorded inside the
// object (its class's instance size) and inside the managed instance when one is given.
void BuildObjectTypeTree(Object& object, TypeTree& tree, uint32_t options, const void* managedInstance = nullptr,
                         size_t managedSize = 0);

// The object's binary image in a byte array (the array's old content is released).
void WriteObjectToMemory(Object& object, dynamic_array<uint8_t>& data, uint32_t options);
// Reads an object from its binary image. False when the data ended early or was damaged.
bool ReadObjectFromMemory(Object& object, const dynamic_array<uint8_t>& data, uint32_t options);
// Copies the serialized state of one object onto another of the same class, keeping the
// destination's links into the scene.
void CopyObjectFields(Object& source, Object& destination);
