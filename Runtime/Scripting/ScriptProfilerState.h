#pragma once
// The script profiler's per-process state: made when the script runtime starts, freed when it is
// cleaned up. This player samples no script frames, so nothing reads it beyond the deep-profiling
// switch it records from the boot options.

#include <cstdint>

#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Utilities/dynamic_array.h"

struct ScriptProfilerState
{
    ScriptProfilerState();

    Semaphore sampleSemaphore;
    Semaphore flushSemaphore;
    dynamic_array<void*> methods;
    bool deepProfiling;
};

// Makes the state once; a second call keeps the first.
void CreateScriptProfilerState();
void DestroyScriptProfilerState();
// Null outside the span between creation and destruction.
ScriptProfilerState* GetScriptProfilerState();
