#pragma once
// Execution order of objects woken in bulk (the loader sorts what it wakes by it): a script component
// answers the order of its script class's cache, any other object the order its native type was
// given at start (0 when none was).

#include <cstdint>

struct TypeRecord;

// 0 for an ID that names no object in memory; never loads one.
int32_t GetExecutionOrderForInstanceID(int32_t instanceID);
// The script cache's order for a script component, else the given type's order.
int32_t GetExecutionOrderForType(int32_t instanceID, const TypeRecord* type);
// True when a runs before b.
bool CompareExecutionOrder(int32_t a, int32_t b);
