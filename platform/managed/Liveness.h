#pragma once
// Liveness scan for the engine's unused-asset collection: finds every managed object of a class
// (or its subclasses) reachable from given roots and from the static fields of registered
// classes. The walk is conservative, so objects held only by coroutine frames, dictionary
// entries or other blocks without metadata are found too; it may report an object that is not
// really reachable, never miss one that is.

#include <cstdint>

#include "platform/managed/ManagedObject.h"

namespace Managed
{
class Class;
struct LivenessState;

// Receives found objects in batches of at most the maximum count given to LivenessBegin.
using LivenessReportFn = void (*)(ManagedObject** objects, int32_t count, void* userData);
using LivenessWorldFn = void (*)();

// Collections stay off between Begin and End; the callbacks run right after stopping and right
// before restarting them.
LivenessState* LivenessBegin(const Class* filter, int32_t maxCount, LivenessReportFn report, void* userData,
                             LivenessWorldFn onWorldStopped, LivenessWorldFn onWorldStarted);
void LivenessScanFromRoot(ManagedObject* root, LivenessState* state);
void LivenessScanStatics(LivenessState* state);
// Reports what is left and frees the state.
void LivenessEnd(LivenessState* state);

} // namespace Managed
