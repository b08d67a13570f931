#pragma once
// The transform-access registry: which transform-access arrays hold an access to which transform
// (by instance ID), kept current by three structure-dispatch systems: a moved storage rewrites the
// accesses, a destroyed transform empties them and forgets its records, a released storage empties
// them but keeps the records (and remembers the transform as cleared).

#include <cstdint>

#include "Runtime/Transform/TransformHierarchy.h"

// What the registry writes into an access array: its accesses, the position of each element in that
// array, and a flag telling its owner that accesses changed.
struct TransformAccessArrayData
{
    TransformAccess* accesses = nullptr;
    const int32_t* positionOfElement = nullptr;
    uint8_t accessesChanged = 0;
};

namespace TransformAccessRegistry
{
void Insert(int32_t transformInstanceID, TransformAccessArrayData* array, int32_t element);
// Forgets every record of the array.
void EraseArray(const TransformAccessArrayData* array);
size_t CountRecords(int32_t transformInstanceID);
bool WasCleared(int32_t transformInstanceID);
void ForgetCleared(int32_t transformInstanceID);
} // namespace TransformAccessRegistry
